// The base of the print-schema document handlers and the XPath query builder. A handler binds
// to one print ticket or print capabilities document, makes XPath its selection language and
// learns the prefixes the root element declares for the framework, keyword, schema-instance
// and schema namespaces.
//
//   CPSHandler h(u"PrintTicket", ticket);
//   CPTQueryBuilder q(h.psf_prefix);
//   q.AddFeature(h.keyword_prefix, u"PageMediaSize");
//   q.AddSelectedOption(h.keyword_prefix);
//   plat::xml::Node option;
//   if (h.SelectSingleNode(q.GetQuery(), &option) == S_OK) ...
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include "plat/xmldom.h"
#include "win/windef.h"

inline constexpr char16_t kFrameworkNamespace[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr char16_t kKeywordsNamespace[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr char16_t kSchemaInstanceNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char16_t kSchemaNamespace[] = u"http://www.w3.org/2001/XMLSchema";
inline constexpr char16_t kPrivateKeywordPrefix[] = u"vrel:";

// Appends `tail` to `text`; E_OUTOFMEMORY, with `text` as it was, when it cannot grow.
HRESULT BstrAppend(std::u16string& text, std::u16string_view tail);

class CPTQueryBuilder;

class CPSHandler {
 public:
  CPSHandler(std::u16string root_name, plat::xml::Document document);
  virtual ~CPSHandler() = default;
  CPSHandler(const CPSHandler&) = delete;
  CPSHandler& operator=(const CPSHandler&) = delete;

  // S_OK with the first node the expression selects, S_FALSE (no node) when none; E_POINTER
  // without `out`, E_PENDING without a document (out untouched), E_INVALIDARG for "".
  HRESULT SelectSingleNode(std::u16string_view xpath, plat::xml::Node* out) const;
  // Detaches the node; S_FALSE for a node without parent.
  HRESULT RemoveNode(const plat::xml::Node& node) const;
  // A new element in a namespace, not yet in the tree.
  HRESULT CreateElement(std::u16string_view qualified_name, std::u16string_view namespace_uri,
                        plat::xml::Node* out) const;
  // Sets an attribute (in `namespace_uri`, none for a plain one) with `value` on the element.
  HRESULT AddAttribute(const plat::xml::Node& element, std::u16string_view qualified_name,
                       std::u16string_view namespace_uri, std::optional<std::u16string_view> value) const;
  // The prefix with ":" of the root's first declaration of `uri` (exact comparison); S_FALSE
  // when the root is not found or declares none (prefix untouched), E_FAIL for a default
  // declaration ("xmlns" alone); E_POINTER without prefix, E_INVALIDARG for an empty URI.
  HRESULT GetNamespacePrefix(std::u16string_view uri, std::optional<std::u16string>* prefix) const;

  // ---- node writers. Each hands out a new element in `*out` without putting it in the tree;
  // names are the current keyword prefix followed by the caller's name.
  // psf:Option; with a display name it holds psk:DisplayName and the prefix becomes "psk:".
  HRESULT CreateOption(std::u16string_view name, std::u16string_view display_name, plat::xml::Node* out);
  // Detaches the first feature of that name, then makes a psf:Feature.
  HRESULT ReplaceFeature(std::u16string_view name, plat::xml::Node* out);
  HRESULT CreateProperty(std::u16string_view name, plat::xml::Node* out);
  HRESULT CreateFrameworkProperty(std::u16string_view name, plat::xml::Node* out);
  HRESULT CreateScoredProperty(std::u16string_view name, plat::xml::Node* out);
  // The same holding one psf:Value of xsd type `type`; E_INVALIDARG for an empty name, type or
  // value. The property form first detaches a parameter initialiser of the same name.
  HRESULT CreatePropertyWithValue(std::u16string_view name, std::u16string_view type, std::u16string_view value,
                                  plat::xml::Node* out);
  HRESULT CreateFrameworkPropertyWithValue(std::u16string_view name, std::u16string_view type,
                                           std::u16string_view value, plat::xml::Node* out);
  HRESULT CreateScoredPropertyWithValue(std::u16string_view name, std::u16string_view type, std::u16string_view value,
                                        plat::xml::Node* out);
  HRESULT CreateStringScoredProperty(std::u16string_view name, std::u16string_view value, plat::xml::Node* out);
  HRESULT CreateIntegerScoredProperty(std::u16string_view name, std::int32_t number, plat::xml::Node* out);
  // Detaches the first psf:Feature (`feature`) or psf:ParameterInit named kp + name; S_FALSE
  // when there is none.
  HRESULT RemoveExisting(std::u16string_view name, bool feature);
  // Appends `child` to `parent`; the writers' callers attach what they were handed.
  static HRESULT Append(plat::xml::Node parent, const plat::xml::Node& child);

  // The current keyword prefix as text ("" for none).
  std::u16string Kp() const { return keyword_prefix.value_or(u""); }
  void SetKp(std::optional<std::u16string> prefix) { keyword_prefix = std::move(prefix); }

  plat::xml::Document document;
  std::u16string root_name;
  std::optional<std::u16string> xsd_prefix, xsi_prefix, psf_prefix;
  std::optional<std::u16string> keyword_prefix;  // the current one; none means no prefix
  std::optional<std::u16string> private_prefix;  // "vrel:" once the four look-ups succeeded

 protected:
  // An element psf-prefix + `local` whose attribute "name" is `name_value`.
  HRESULT CreateNamedElement(std::u16string_view local, std::u16string_view name_value, plat::xml::Node* out);
  // An element named prefix + name (E_INVALIDARG for an empty name), and the same holding a value.
  HRESULT ElementOnly(std::u16string_view local, std::u16string_view name, std::u16string_view prefix,
                      plat::xml::Node* out);
  HRESULT ElementWithValue(std::u16string_view local, std::u16string_view name, std::u16string_view prefix,
                           std::u16string_view type, std::u16string_view value, plat::xml::Node* out);
  // A psf:Value of xsd type `type` holding `value`, appended to `parent`.
  HRESULT AppendValue(plat::xml::Node parent, std::u16string_view type, std::u16string_view value);
  std::u16string Psf() const { return psf_prefix.value_or(u""); }
};

// Not found at the reader's boundaries: the platform's element-not-found code.
inline constexpr HRESULT kElementNotFound = static_cast<HRESULT>(0x80070490L);

// The print-capabilities writer: plain and pick-one features, parameter references and
// definitions. Binds with the root name "PrintCapabilities".
class CPCHandler : public CPSHandler {
 public:
  explicit CPCHandler(plat::xml::Document document) : CPSHandler(u"PrintCapabilities", std::move(document)) {}
  HRESULT CreateFeature(std::u16string_view name, plat::xml::Node* out);
  // A feature holding psf:SelectionType psk:PickOne; the prefix is "psk:" afterwards.
  HRESULT CreatePickOneFeature(std::u16string_view name, plat::xml::Node* out);
  HRESULT CreateParameterRef(std::u16string_view name, plat::xml::Node* out);
  // psf:ParameterDef of an integer: DataType, DefaultValue, MaxValue, MinValue, Mandatory,
  // UnitType, then Multiple when above 0. The prefix is "psk:" afterwards, whatever the result.
  HRESULT CreateIntegerParameterDef(std::u16string_view name, std::int32_t default_value, std::int32_t minimum,
                                    std::int32_t maximum, std::int32_t multiple, std::u16string_view unit,
                                    plat::xml::Node* out);
  HRESULT CreateUnconditionalIntegerParameterDef(std::u16string_view name, std::int32_t default_value,
                                                 std::int32_t minimum, std::int32_t maximum, std::int32_t multiple,
                                                 std::u16string_view unit, plat::xml::Node* out);
  // psf:ParameterDef of a text: DataType, DefaultValue, MaxLength, MinLength, Mandatory, UnitType.
  HRESULT CreateStringParameterDef(std::u16string_view name, std::u16string_view default_text, std::int32_t min_length,
                                   std::int32_t max_length, std::u16string_view unit, plat::xml::Node* out);

 private:
  static constexpr int kDefProperties = 6;
  struct DefProperty {
    std::u16string_view name, type;
    std::u16string value;
  };
  HRESULT ParameterDef(std::u16string_view name, const DefProperty* properties, std::int32_t multiple,
                       plat::xml::Node* out);
  HRESULT IntegerDef(std::u16string_view name, std::u16string_view mandatory, std::int32_t default_value,
                     std::int32_t minimum, std::int32_t maximum, std::int32_t multiple, std::u16string_view unit,
                     plat::xml::Node* out);
};

// The print-ticket reader: finds features, options, properties and parameters by name and
// reads their values; makes the Feature/Option and ParameterRef/ParameterInit pairs the
// ticket writers insert. Binds with the root name "PrintTicket".
class CPTHandler : public CPSHandler {
 public:
  explicit CPTHandler(plat::xml::Document document) : CPSHandler(u"PrintTicket", std::move(document)) {}

  // Every node "//" + psf prefix + name.
  HRESULT SelectNodes(std::u16string_view name, plat::xml::NodeList* out) const;
  // S_FALSE when the node has no such attribute.
  HRESULT GetAttributeText(const plat::xml::Node& node, std::u16string_view name, std::u16string* out) const;
  // A feature named feature prefix + name and an option named option prefix + option name,
  // not joined; the current prefix is the option prefix afterwards.
  HRESULT CreateFeatureOption(std::u16string_view feature, std::u16string_view option,
                              std::optional<std::u16string> feature_prefix, std::optional<std::u16string> option_prefix,
                              plat::xml::Node* feature_out, plat::xml::Node* option_out);
  // A feature kp + name (an existing one removed) holding an unnamed option.
  HRESULT CreateFeature(std::u16string_view name, plat::xml::Node* feature_out, plat::xml::Node* option_out);
  HRESULT CreateFeatureWithOption(std::u16string_view feature, std::u16string_view option, plat::xml::Node* feature_out,
                                  plat::xml::Node* option_out);
  // A ParameterRef and a ParameterInit holding a Value (an existing initialiser of the name is
  // removed first). PageWatermarkSizeWidth/Height are always named with the private prefix.
  HRESULT CreateParameterInit(std::u16string_view name, std::u16string_view type, std::u16string_view value,
                              plat::xml::Node* ref_out, plat::xml::Node* init_out);
  HRESULT CreateIntegerParameterInit(std::u16string_view name, std::int32_t number, plat::xml::Node* ref_out,
                                     plat::xml::Node* init_out);
  // The Value of the node an expression selects, or of the ParameterInit its ParameterRef
  // names (E_POINTER when that initialiser is missing). S_FALSE when nothing is selected.
  HRESULT GetNodeValue(std::u16string_view xpath, std::u16string* out) const;
  // These give kElementNotFound when nothing is found.
  HRESULT GetParameterInitValue(std::u16string_view name, std::u16string* out) const;
  HRESULT GetFeaturePropertyText(std::u16string_view feature, std::u16string_view property, std::u16string* out) const;
  HRESULT GetFeaturePropertyInt(std::u16string_view feature, std::u16string_view property, std::int32_t* out) const;
  HRESULT GetOptionPropertyText(std::u16string_view feature, std::u16string_view option,
                                std::optional<std::u16string> option_prefix,
                                std::optional<std::u16string> property_prefix, std::u16string_view property,
                                std::u16string* out) const;
  HRESULT GetScoredPropertyText(std::u16string_view feature, std::u16string_view name, std::u16string* out) const;
  HRESULT GetScoredPropertyInt(std::u16string_view feature, std::u16string_view name, std::int32_t* out) const;
  HRESULT GetScoredPropertyFloat(std::u16string_view feature, std::u16string_view name, float* out) const;
  // The selected option's name without its keyword prefix (psk:OptionName values count too).
  HRESULT GetSelectedOption(std::u16string_view feature, std::u16string* out) const;
  HRESULT GetSelectedSubFeatureOption(std::u16string_view feature, std::u16string_view sub_feature,
                                      std::u16string* out) const;
  // Removes the first "psk:" anywhere in the text, else the first "vrel:".
  static HRESULT StripKeywordPrefix(std::u16string* text);

 private:
  HRESULT SelectedName(const CPTQueryBuilder& query, std::u16string* out) const;
};

// A text read as a base-10 integer the way the readers do: leading blanks and sign, then
// digits; 0 when there are none.
std::int32_t LeadingInteger(std::u16string_view text);

// Builds the XPath texts of the handlers' searches. Names holding a double quote would end
// the quoted name early and change the query: they are refused (the search finds nothing).
class CPTQueryBuilder {
 public:
  explicit CPTQueryBuilder(std::optional<std::u16string> framework_prefix)
      : framework_prefix_(std::move(framework_prefix)) {}
  virtual ~CPTQueryBuilder() = default;

  HRESULT AddFeature(std::optional<std::u16string_view> keyword_prefix, std::u16string_view name);
  // S_OK and nothing appended without a framework prefix.
  HRESULT AddProperty(std::optional<std::u16string_view> keyword_prefix, std::u16string_view name);
  HRESULT AddScoredProperty(std::optional<std::u16string_view> keyword_prefix, std::u16string_view name);
  HRESULT AddParameterInit(std::optional<std::u16string_view> keyword_prefix, std::u16string_view name);
  HRESULT AddOption(std::optional<std::u16string_view> keyword_prefix, std::u16string_view name);
  // The union of the Option elements under the query and the Value of its scored property
  // "<keyword prefix>OptionName".
  HRESULT AddSelectedOption(std::optional<std::u16string_view> keyword_prefix);
  HRESULT Reset() {
    query_.clear();
    return S_OK;
  }
  HRESULT GetQuery(std::u16string* out) const;
  const std::u16string& Query() const { return query_; }

 private:
  HRESULT AddStep(std::u16string_view element, std::optional<std::u16string_view> keyword_prefix,
                  std::u16string_view name);
  std::u16string query_;
  std::optional<std::u16string> framework_prefix_;
};
