// The print-ticket reader: searches by name, value reads (directly or through a parameter
// reference), and the Feature/Option and ParameterRef/ParameterInit pairs of the writers.
#include <cstdio>
#include <cstdlib>

#include "prnhandlers/print_schema.h"

namespace {

constexpr char16_t kPublic[] = u"psk:";

// S_FALSE becomes the reader's not-found code at its boundary.
HRESULT AtBoundary(HRESULT hr) { return hr == S_FALSE ? kElementNotFound : hr; }

}  // namespace

// Reads the number at the front of a value. strtoll skips leading blanks, stops at the first
// character that is no digit and gives 0 if it found none, so 210mm gives 210 and auto gives 0.
// 3000000000 is clamped to 2147483647 instead of wrapping in the cast.
std::int32_t LeadingInteger(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c >= 128) break;
    ascii.push_back(static_cast<char>(c));
  }
  const long long v = std::strtoll(ascii.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

HRESULT CPTHandler::SelectNodes(std::u16string_view name, plat::xml::NodeList* out) const {
  if (!out) return E_POINTER;
  if (name.empty() || !document) return E_FAIL;
  return document.selectNodes(u"//" + Psf() + std::u16string(name), out);
}

// A missing attribute gives S_FALSE and leaves *out as it was. S_FALSE passes SUCCEEDED, so
// callers have to compare with S_OK, as GetNodeValue does.
HRESULT CPTHandler::GetAttributeText(const plat::xml::Node& node, std::u16string_view name, std::u16string* out) const {
  if (!node || !out) return E_POINTER;
  if (name.empty()) return E_INVALIDARG;
  std::optional<std::u16string> v = node.getAttribute(name);
  if (!v) return S_FALSE;
  *out = std::move(*v);
  return S_OK;
}

// Hands back a Feature and an Option that are not linked to each other or to the ticket; the
// caller appends both. Each name takes its own prefix, set through SetKp just before Kp() is read,
// so the SetKp and Kp() lines must stay in pairs.
HRESULT CPTHandler::CreateFeatureOption(std::u16string_view feature, std::u16string_view option,
                                        std::optional<std::u16string> feature_prefix,
                                        std::optional<std::u16string> option_prefix, plat::xml::Node* feature_out,
                                        plat::xml::Node* option_out) {
  if (!feature_out || !option_out) return E_POINTER;
  *feature_out = plat::xml::Node();
  *option_out = plat::xml::Node();
  if (feature.empty()) return E_INVALIDARG;
  RemoveExisting(feature, true);
  SetKp(std::move(feature_prefix));
  const std::u16string feature_name = Kp() + std::u16string(feature);
  SetKp(std::move(option_prefix));
  const std::u16string option_name = Kp() + std::u16string(option);
  HRESULT hr = CreateNamedElement(u"Feature", feature_name, feature_out);
  if (FAILED(hr)) return hr;
  return CreateNamedElement(u"Option", option_name, option_out);
}

// The Option is put inside the Feature but has no name attribute yet; CreateFeatureWithOption adds
// it. The new feature is not inserted in the ticket: that is left to the caller.
HRESULT CPTHandler::CreateFeature(std::u16string_view name, plat::xml::Node* feature_out, plat::xml::Node* option_out) {
  if (!feature_out || !option_out) return E_POINTER;
  *feature_out = plat::xml::Node();
  *option_out = plat::xml::Node();
  if (name.empty()) return E_INVALIDARG;
  RemoveExisting(name, true);
  HRESULT hr = CreateNamedElement(u"Feature", Kp() + std::u16string(name), feature_out);
  if (FAILED(hr)) return hr;
  hr = CreateElement(Psf() + u"Option", kFrameworkNamespace, option_out);
  if (FAILED(hr)) return hr;
  return feature_out->appendChild(*option_out);
}

HRESULT CPTHandler::CreateFeatureWithOption(std::u16string_view feature, std::u16string_view option,
                                            plat::xml::Node* feature_out, plat::xml::Node* option_out) {
  if (!feature_out || !option_out) return E_POINTER;
  // Checked ahead of RemoveExisting, so a call refused for an empty option leaves the ticket's
  // current feature in place.
  if (option.empty()) return E_INVALIDARG;
  RemoveExisting(feature, true);
  HRESULT hr = CreateFeature(feature, feature_out, option_out);
  if (FAILED(hr)) return hr;
  return AddAttribute(*option_out, u"name", u"", Kp() + std::u16string(option));
}

// Makes the two halves of a parameter: a ParameterRef for the element that uses it and a
// ParameterInit with the typed value. GetNodeValue joins them again by comparing name attributes,
// so both must carry the same qualified string.
HRESULT CPTHandler::CreateParameterInit(std::u16string_view name, std::u16string_view type, std::u16string_view value,
                                        plat::xml::Node* ref_out, plat::xml::Node* init_out) {
  RemoveExisting(name, false);
  if (ref_out) *ref_out = plat::xml::Node();
  if (init_out) *init_out = plat::xml::Node();
  if (!ref_out || !init_out) return E_POINTER;
  if (name.empty() || type.empty() || value.empty()) return E_INVALIDARG;
  // These two names take the private prefix whatever Kp() gives. private_prefix is still unset
  // when the CPSHandler constructor returned early, hence the fallback constant.
  const bool forced_private = name == u"PageWatermarkSizeWidth" || name == u"PageWatermarkSizeHeight";
  const std::u16string qualified =
      (forced_private ? private_prefix.value_or(kPrivateKeywordPrefix) : Kp()) + std::u16string(name);
  // Built in locals and handed over after the last step, so a failure leaves both outputs as the
  // empty nodes set above.
  plat::xml::Node ref, init;
  HRESULT hr = CreateNamedElement(u"ParameterRef", qualified, &ref);
  if (SUCCEEDED(hr)) hr = CreateNamedElement(u"ParameterInit", qualified, &init);
  if (SUCCEEDED(hr)) hr = AppendValue(init, type, value);
  if (FAILED(hr)) return hr;
  *ref_out = ref;
  *init_out = init;
  return S_OK;
}

HRESULT CPTHandler::CreateIntegerParameterInit(std::u16string_view name, std::int32_t number, plat::xml::Node* ref_out,
                                               plat::xml::Node* init_out) {
  if (!ref_out || !init_out) return E_POINTER;
  if (name.empty()) return E_INVALIDARG;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%i", number);
  const std::u16string text(buffer, buffer + std::char_traits<char>::length(buffer));
  return CreateParameterInit(name, u"integer", text, ref_out, init_out);
}

// Reads an element's value from its own Value child or, failing that, through its ParameterRef: a
// reference named psk:Copies leads to the ParameterInit named psk:Copies and to its Value, say 3.
// S_FALSE means that the element, or a value or named reference in it, is absent; a reference
// without an initialiser gives E_POINTER. GetFeaturePropertyText relies on that difference.
HRESULT CPTHandler::GetNodeValue(std::u16string_view xpath, std::u16string* out) const {
  if (!out) return E_POINTER;
  plat::xml::Node node;
  HRESULT hr = SelectSingleNode(xpath, &node);
  if (hr != S_OK) return hr;
  std::u16string value;
  plat::xml::Node v;
  // The path has no leading slashes, so it matches a direct child and not a Value inside a nested
  // element.
  if (node.selectSingleNode(Psf() + u"Value", &v) == S_OK && v) {
    value = v.nodeTypedValue();
  } else {
    plat::xml::Node ref;
    hr = node.selectSingleNode(Psf() + u"ParameterRef", &ref);
    if (FAILED(hr)) return hr;
    if (hr != S_OK || !ref) return S_FALSE;
    std::u16string wanted;
    if (GetAttributeText(ref, u"name", &wanted) != S_OK) return S_FALSE;
    plat::xml::NodeList inits;
    if (FAILED(SelectNodes(u"ParameterInit", &inits))) return E_POINTER;
    hr = E_POINTER;  // a reference to an initialiser the ticket lacks
    for (const plat::xml::Node& init : inits) {
      // An initialiser without a name attribute compares unequal to every string and is skipped.
      // The prefix is part of the comparison.
      if (init.getAttribute(u"name") != wanted) continue;
      plat::xml::Node iv;
      if (init.selectSingleNode(Psf() + u"Value", &iv) == S_OK && iv) value = iv.nodeTypedValue();
      hr = S_OK;
      break;
    }
    if (hr != S_OK) return hr;
  }
  // An empty value still returns S_OK, but *out keeps what the caller had in it. The number
  // readers pass in an empty string, so for them this case ends as 0.
  if (!value.empty()) *out = std::move(value);
  return S_OK;
}

// For psk: and X the query is //psf:ParameterInit[@name = "psk:X"]//psf:Value, a Value at any
// depth. Unlike in GetNodeValue, an empty one overwrites *out.
HRESULT CPTHandler::GetParameterInitValue(std::u16string_view name, std::u16string* out) const {
  if (!out) return E_POINTER;
  if (name.empty()) return E_INVALIDARG;
  CPTQueryBuilder q(psf_prefix);
  HRESULT hr = q.AddParameterInit(keyword_prefix, name);
  if (FAILED(hr)) return hr;
  plat::xml::Node v;
  hr = SelectSingleNode(q.Query() + u"//" + Psf() + u"Value", &v);
  if (hr != S_OK) return AtBoundary(hr);
  *out = v.nodeTypedValue();
  return S_OK;
}

// Looks for the property first as psk: and then with the private prefix, while the feature keeps
// the ticket's keyword prefix in both rounds.
HRESULT CPTHandler::GetFeaturePropertyText(std::u16string_view feature, std::u16string_view property,
                                           std::u16string* out) const {
  if (!out) return E_POINTER;
  if (feature.empty() || property.empty()) return E_INVALIDARG;
  HRESULT hr = S_FALSE;
  for (const char16_t* prefix : {kPublic, kPrivateKeywordPrefix}) {
    // Each round needs a new builder: steps add up in the query, and a second AddProperty would
    // search inside the first property.
    CPTQueryBuilder q(psf_prefix);
    hr = q.AddFeature(keyword_prefix, feature);
    if (SUCCEEDED(hr)) hr = q.AddProperty(std::u16string_view(prefix), property);
    if (FAILED(hr)) return hr;
    hr = GetNodeValue(q.Query(), out);
    // S_FALSE alone moves on to the next prefix. A failure, such as a reference with no
    // initialiser, is reported and not hidden by a private property of the same name.
    if (hr != S_FALSE) break;
  }
  return AtBoundary(hr);
}

HRESULT CPTHandler::GetFeaturePropertyInt(std::u16string_view feature, std::u16string_view property,
                                          std::int32_t* out) const {
  if (!out) return E_POINTER;
  std::u16string text;
  const HRESULT hr = GetFeaturePropertyText(feature, property, &text);
  if (hr == S_OK) *out = LeadingInteger(text);
  return hr;
}

// The caller picks the prefixes of option and property. Steps are joined by //, so neither has to
// be a direct child of the one before.
HRESULT CPTHandler::GetOptionPropertyText(std::u16string_view feature, std::u16string_view option,
                                          std::optional<std::u16string> option_prefix,
                                          std::optional<std::u16string> property_prefix, std::u16string_view property,
                                          std::u16string* out) const {
  if (!out) return E_POINTER;
  if (feature.empty()) return E_INVALIDARG;
  CPTQueryBuilder q(psf_prefix);
  HRESULT hr = q.AddFeature(keyword_prefix, feature);
  if (SUCCEEDED(hr)) hr = q.AddOption(option_prefix, option);
  if (SUCCEEDED(hr)) hr = q.AddProperty(property_prefix, property);
  if (FAILED(hr)) return hr;
  return AtBoundary(GetNodeValue(q.Query(), out));
}

HRESULT CPTHandler::GetScoredPropertyText(std::u16string_view feature, std::u16string_view name,
                                          std::u16string* out) const {
  if (!out) return E_POINTER;
  if (feature.empty() || name.empty()) return E_INVALIDARG;
  CPTQueryBuilder q(psf_prefix);
  HRESULT hr = q.AddFeature(keyword_prefix, feature);
  if (SUCCEEDED(hr)) hr = q.AddScoredProperty(keyword_prefix, name);
  if (FAILED(hr)) return hr;
  return AtBoundary(GetNodeValue(q.Query(), out));
}

HRESULT CPTHandler::GetScoredPropertyInt(std::u16string_view feature, std::u16string_view name,
                                         std::int32_t* out) const {
  if (!out) return E_POINTER;
  std::u16string text;
  const HRESULT hr = GetScoredPropertyText(feature, name, &text);
  if (hr == S_OK) *out = LeadingInteger(text);
  return hr;
}

HRESULT CPTHandler::GetScoredPropertyFloat(std::u16string_view feature, std::u16string_view name, float* out) const {
  if (!out) return E_POINTER;
  std::u16string text;
  const HRESULT hr = GetScoredPropertyText(feature, name, &text);
  if (hr != S_OK) return hr;
  std::string ascii;
  // A character outside ASCII becomes ?, which ends the number for strtof just as the break does
  // in LeadingInteger.
  for (char16_t c : text) ascii.push_back(c < 128 ? static_cast<char>(c) : '?');
  *out = std::strtof(ascii.c_str(), nullptr);
  return S_OK;
}

// The query from AddSelectedOption can match an Option, whose name attribute is the answer, or a
// Value, which is read by its text when it has no name. One keyword prefix is then cut off:
// psk:ISOA4 comes back as ISOA4.
HRESULT CPTHandler::SelectedName(const CPTQueryBuilder& query, std::u16string* out) const {
  plat::xml::Node match;
  const HRESULT hr = SelectSingleNode(query.Query(), &match);
  if (hr != S_OK) return hr;
  std::u16string name = match.getAttribute(u"name").value_or(match.nodeTypedValue());
  if (!name.empty()) StripKeywordPrefix(&name);
  *out = std::move(name);
  return S_OK;
}

// The round's prefix matters just for the ScoredProperty half of the query; a plain Option child
// is already found in the first round. Past the argument checks, failures of the search also end
// as kElementNotFound.
HRESULT CPTHandler::GetSelectedOption(std::u16string_view feature, std::u16string* out) const {
  if (!out) return E_POINTER;
  if (feature.empty()) return E_INVALIDARG;
  for (const char16_t* prefix : {kPublic, kPrivateKeywordPrefix}) {
    CPTQueryBuilder q(psf_prefix);
    if (FAILED(q.AddFeature(keyword_prefix, feature)) || FAILED(q.AddSelectedOption(std::u16string_view(prefix))))
      continue;
    if (SelectedName(q, out) == S_OK) return S_OK;
  }
  return kElementNotFound;
}

HRESULT CPTHandler::GetSelectedSubFeatureOption(std::u16string_view feature, std::u16string_view sub_feature,
                                                std::u16string* out) const {
  if (!out) return E_POINTER;
  if (feature.empty() || sub_feature.empty()) return E_INVALIDARG;
  CPTQueryBuilder q(psf_prefix);
  HRESULT hr = q.AddFeature(keyword_prefix, feature);
  if (SUCCEEDED(hr)) hr = q.AddFeature(keyword_prefix, sub_feature);
  if (SUCCEEDED(hr)) hr = q.AddSelectedOption(keyword_prefix);
  if (FAILED(hr)) return hr;
  plat::xml::Node match;
  hr = SelectSingleNode(q.Query(), &match);
  if (hr != S_OK) return AtBoundary(hr);
  std::optional<std::u16string> name = match.getAttribute(u"name");
  if (!name) return kElementNotFound;
  if (!name->empty()) StripKeywordPrefix(&*name);
  *out = std::move(*name);
  return S_OK;
}

// Cuts at most one prefix: the public one if the text has it, otherwise the private one. Text with
// neither is left alone and still gives S_OK.
HRESULT CPTHandler::StripKeywordPrefix(std::u16string* text) {
  if (!text) return E_POINTER;
  if (text->empty()) return E_INVALIDARG;
  for (std::u16string_view prefix : {std::u16string_view(kPublic), std::u16string_view(kPrivateKeywordPrefix)}) {
    const std::size_t at = text->find(prefix);
    if (at == std::u16string::npos) continue;
    text->erase(at, prefix.size());
    break;
  }
  return S_OK;
}
