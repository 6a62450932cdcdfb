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

#include <optional>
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

  plat::xml::Document document;
  std::u16string root_name;
  std::optional<std::u16string> xsd_prefix, xsi_prefix, psf_prefix;
  std::optional<std::u16string> keyword_prefix;  // the current one; none means no prefix
  std::optional<std::u16string> private_prefix;  // "vrel:" once the four look-ups succeeded
};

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
