// The print-schema node writers: features, options, properties with typed values, parameter
// references and definitions.
#include <cstdio>

#include "prnhandlers/print_schema.h"

namespace {

constexpr char16_t kPublic[] = u"psk:";

// The longest result, -2147483648, has 11 characters plus the terminator, so 16 are enough. The
// text is never empty, so it passes the empty-value checks of the typed writers.
std::u16string Decimal(std::int32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%i", n);
  return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

}  // namespace

HRESULT CPSHandler::Append(plat::xml::Node parent, const plat::xml::Node& child) {
  if (!parent || !child) return E_POINTER;
  return parent.appendChild(child);
}

// The base of the named writers: name_value must already carry its prefix, since just the element
// name gets one here. The node is not attached to anything; the caller appends it.
HRESULT CPSHandler::CreateNamedElement(std::u16string_view local, std::u16string_view name_value,
                                       plat::xml::Node* out) {
  if (!out) return E_POINTER;
  HRESULT hr = CreateElement(Psf() + std::u16string(local), kFrameworkNamespace, out);
  if (FAILED(hr)) return hr;
  return AddAttribute(*out, u"name", u"", name_value);
}

// Adds a child such as <psf:Value xsi:type="xsd:integer">5</psf:Value>. It is appended last, once
// type and text are set, so a failure on the way leaves parent without a half-made Value.
HRESULT CPSHandler::AppendValue(plat::xml::Node parent, std::u16string_view type, std::u16string_view value) {
  plat::xml::Node v;
  HRESULT hr = CreateElement(Psf() + u"Value", kFrameworkNamespace, &v);
  if (FAILED(hr)) return hr;
  const std::u16string type_name = xsd_prefix.value_or(u"") + std::u16string(type);
  hr = AddAttribute(v, xsi_prefix.value_or(u"") + u"type", kSchemaInstanceNamespace, std::u16string_view(type_name));
  if (FAILED(hr)) return hr;
  hr = v.put_text(value);
  if (FAILED(hr)) return hr;
  return parent.appendChild(v);
}

HRESULT CPSHandler::CreateOption(std::u16string_view name, std::u16string_view display_name, plat::xml::Node* out) {
  HRESULT hr = CreateNamedElement(u"Option", Kp() + std::u16string(name), out);
  if (FAILED(hr) || display_name.empty()) return hr;
  // Comes after the option got its name from the earlier prefix, and makes the property
  // psk:DisplayName. The public prefix stays in force afterwards; without a display name the
  // earlier one is kept.
  SetKp(kPublic);
  plat::xml::Node property;
  hr = CreatePropertyWithValue(u"DisplayName", u"string", display_name, &property);
  if (FAILED(hr)) return hr;
  return out->appendChild(property);
}

// Takes the old feature out of the document but does not put the new one in its place: the caller
// has to append *out.
HRESULT CPSHandler::ReplaceFeature(std::u16string_view name, plat::xml::Node* out) {
  RemoveExisting(name, true);
  return CreateNamedElement(u"Feature", Kp() + std::u16string(name), out);
}

// The prefix is a parameter so that one routine serves both keyword names and framework names. A
// success code without a node is turned into E_FAIL, so callers can use *out after any success.
HRESULT CPSHandler::ElementOnly(std::u16string_view local, std::u16string_view name, std::u16string_view prefix,
                                plat::xml::Node* out) {
  if (!out) return E_POINTER;
  *out = plat::xml::Node();
  if (name.empty()) return E_INVALIDARG;
  HRESULT hr = CreateNamedElement(local, std::u16string(prefix) + std::u16string(name), out);
  return SUCCEEDED(hr) && !*out ? E_FAIL : hr;
}

// If the value cannot be added, *out still holds the bare element, so callers have to go by the
// result and not by the node.
HRESULT CPSHandler::ElementWithValue(std::u16string_view local, std::u16string_view name, std::u16string_view prefix,
                                     std::u16string_view type, std::u16string_view value, plat::xml::Node* out) {
  HRESULT hr = ElementOnly(local, name, prefix, out);
  if (FAILED(hr)) return hr;
  return AppendValue(*out, type, value);
}

HRESULT CPSHandler::CreateProperty(std::u16string_view name, plat::xml::Node* out) {
  return ElementOnly(u"Property", name, Kp(), out);
}

// The name takes the framework prefix whatever SetKp was last given, as in psf:SelectionType.
HRESULT CPSHandler::CreateFrameworkProperty(std::u16string_view name, plat::xml::Node* out) {
  return ElementOnly(u"Property", name, Psf(), out);
}

HRESULT CPSHandler::CreateScoredProperty(std::u16string_view name, plat::xml::Node* out) {
  return ElementOnly(u"ScoredProperty", name, Kp(), out);
}

// Every typed-value form refuses an empty name, type or value before it makes or removes
// anything.
HRESULT CPSHandler::CreatePropertyWithValue(std::u16string_view name, std::u16string_view type,
                                            std::u16string_view value, plat::xml::Node* out) {
  if (!out) return E_POINTER;
  if (name.empty() || type.empty() || value.empty()) return E_INVALIDARG;
  RemoveExisting(name, false);
  return ElementWithValue(u"Property", name, Kp(), type, value, out);
}

HRESULT CPSHandler::CreateFrameworkPropertyWithValue(std::u16string_view name, std::u16string_view type,
                                                     std::u16string_view value, plat::xml::Node* out) {
  if (!out) return E_POINTER;
  if (name.empty() || type.empty() || value.empty()) return E_INVALIDARG;
  return ElementWithValue(u"Property", name, Psf(), type, value, out);
}

HRESULT CPSHandler::CreateScoredPropertyWithValue(std::u16string_view name, std::u16string_view type,
                                                  std::u16string_view value, plat::xml::Node* out) {
  if (!out) return E_POINTER;
  if (name.empty() || type.empty() || value.empty()) return E_INVALIDARG;
  return ElementWithValue(u"ScoredProperty", name, Kp(), type, value, out);
}

HRESULT CPSHandler::CreateStringScoredProperty(std::u16string_view name, std::u16string_view value,
                                               plat::xml::Node* out) {
  if (!out) return E_POINTER;
  if (name.empty() || value.empty()) return E_INVALIDARG;
  return CreateScoredPropertyWithValue(name, u"string", value, out);
}

HRESULT CPSHandler::CreateIntegerScoredProperty(std::u16string_view name, std::int32_t number, plat::xml::Node* out) {
  if (!out) return E_POINTER;
  if (name.empty()) return E_INVALIDARG;
  return CreateScoredPropertyWithValue(name, u"integer", Decimal(number), out);
}

// Removes the first Feature or ParameterInit whose name is the current keyword prefix plus name;
// further matches stay. The result depends on the last SetKp: after SetKp with psk:, X finds psk:X
// and no other prefix's X. S_FALSE means that nothing was removed, and the writers go on
// regardless of the result.
HRESULT CPSHandler::RemoveExisting(std::u16string_view name, bool feature) {
  CPTQueryBuilder q(psf_prefix);
  const std::u16string kp = Kp();
  const HRESULT built = feature ? q.AddFeature(kp, name) : q.AddParameterInit(kp, name);
  std::u16string query;
  // A builder without a framework prefix fails here, so a document that declares none has nothing
  // removed.
  if (FAILED(built) || FAILED(q.GetQuery(&query)) || query.empty()) return S_FALSE;
  plat::xml::Node found;
  if (SelectSingleNode(query, &found) != S_OK || !found) return S_FALSE;
  return RemoveNode(found);
}

// ---- capabilities writer

HRESULT CPCHandler::CreateFeature(std::u16string_view name, plat::xml::Node* out) {
  // Unlike the ticket's CreateFeature, this does not remove an earlier feature of the same name.
  return CreateNamedElement(u"Feature", Kp() + std::u16string(name), out);
}

// The feature is named with the prefix in force on entry; SetKp then switches to the public one,
// which stays for later calls. SelectionType itself does not depend on that switch, as its name
// uses the framework prefix and its value spells out psk:PickOne.
HRESULT CPCHandler::CreatePickOneFeature(std::u16string_view name, plat::xml::Node* out) {
  HRESULT hr = CreateFeature(name, out);
  if (FAILED(hr)) return hr;
  SetKp(kPublic);
  plat::xml::Node selection;
  hr = CreateFrameworkPropertyWithValue(u"SelectionType", u"string", u"psk:PickOne", &selection);
  if (FAILED(hr)) return hr;
  return out->appendChild(selection);
}

HRESULT CPCHandler::CreateParameterRef(std::u16string_view name, plat::xml::Node* out) {
  return CreateNamedElement(u"ParameterRef", Kp() + std::u16string(name), out);
}

// Names the definition with the prefix in force on entry, then switches to psf: so that
// CreatePropertyWithValue writes names such as psf:DataType. properties must point to
// kDefProperties entries, as no length is passed.
HRESULT CPCHandler::ParameterDef(std::u16string_view name, const DefProperty* properties, std::int32_t multiple,
                                 plat::xml::Node* out) {
  // The destructor sets the public prefix on every way out, early failures included; otherwise
  // psf: would stay in force and end up on the caller's next names. It does not bring back the
  // prefix from before the call.
  struct PrefixAfter {
    CPCHandler* h;
    ~PrefixAfter() { h->SetKp(kPublic); }
  } after{this};
  HRESULT hr = CreateNamedElement(u"ParameterDef", Kp() + std::u16string(name), out);
  if (FAILED(hr)) return hr;
  // The definition's own properties are framework names.
  SetKp(u"psf:");
  // The properties are made first and appended afterwards, so if one is refused the definition has
  // none of them. Their order in the table is their order in the document.
  plat::xml::Node made[kDefProperties];
  for (int i = 0; i < kDefProperties; ++i) {
    hr = CreatePropertyWithValue(properties[i].name, properties[i].type, properties[i].value, &made[i]);
    if (FAILED(hr)) return hr;
  }
  for (const plat::xml::Node& p : made)
    if (FAILED(hr = out->appendChild(p))) return hr;
  // Zero or less means no Multiple property; CreateStringParameterDef passes 0 for that reason.
  if (multiple > 0) {
    plat::xml::Node p;
    hr = CreatePropertyWithValue(u"Multiple", u"integer", Decimal(multiple), &p);
    if (FAILED(hr)) return hr;
    hr = out->appendChild(p);
  }
  return hr;
}

// Fills the table for both integer forms, which differ just in mandatory. The type is written as
// text with the schema prefix, for example xsd:integer, while the Value holding that text is
// itself a string. The numbers are written as given, without comparing default, minimum and
// maximum.
HRESULT CPCHandler::IntegerDef(std::u16string_view name, std::u16string_view mandatory, std::int32_t default_value,
                               std::int32_t minimum, std::int32_t maximum, std::int32_t multiple,
                               std::u16string_view unit, plat::xml::Node* out) {
  const std::u16string data_type = xsd_prefix.value_or(u"") + u"integer";
  const DefProperty properties[kDefProperties] = {
      {u"DataType", u"string", data_type},
      {u"DefaultValue", u"integer", Decimal(default_value)},
      {u"MaxValue", u"integer", Decimal(maximum)},
      {u"MinValue", u"integer", Decimal(minimum)},
      {u"Mandatory", u"string", std::u16string(kPublic) + std::u16string(mandatory)},
      {u"UnitType", u"string", std::u16string(unit)},
  };
  return ParameterDef(name, properties, multiple, out);
}

HRESULT CPCHandler::CreateIntegerParameterDef(std::u16string_view name, std::int32_t default_value,
                                              std::int32_t minimum, std::int32_t maximum, std::int32_t multiple,
                                              std::u16string_view unit, plat::xml::Node* out) {
  return IntegerDef(name, u"Conditional", default_value, minimum, maximum, multiple, unit, out);
}

HRESULT CPCHandler::CreateUnconditionalIntegerParameterDef(std::u16string_view name, std::int32_t default_value,
                                                           std::int32_t minimum, std::int32_t maximum,
                                                           std::int32_t multiple, std::u16string_view unit,
                                                           plat::xml::Node* out) {
  return IntegerDef(name, u"Unconditional", default_value, minimum, maximum, multiple, unit, out);
}

// The limits here are lengths of the text, not values. default_text and unit must not be empty:
// CreatePropertyWithValue refuses an empty value, and the whole call then returns E_INVALIDARG
// with a bare definition in *out.
HRESULT CPCHandler::CreateStringParameterDef(std::u16string_view name, std::u16string_view default_text,
                                             std::int32_t min_length, std::int32_t max_length, std::u16string_view unit,
                                             plat::xml::Node* out) {
  const std::u16string data_type = xsd_prefix.value_or(u"") + u"string";
  const DefProperty properties[kDefProperties] = {
      {u"DataType", u"string", data_type},
      {u"DefaultValue", u"string", std::u16string(default_text)},
      {u"MaxLength", u"integer", Decimal(max_length)},
      {u"MinLength", u"integer", Decimal(min_length)},
      {u"Mandatory", u"string", u"psk:Conditional"},
      {u"UnitType", u"string", std::u16string(unit)},
  };
  return ParameterDef(name, properties, 0, out);
}
