// The print-schema document base and the query builder.
#include "prnhandlers/print_schema.h"

#include <new>

namespace {

#ifndef E_PENDING
// The Windows headers define this name as a macro, so the constant is made just where they have
// not. Here it means that the handler has no document.
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000AL);
#endif

// A query that matches no element: a name that would break out of its quotes is refused.
constexpr char16_t kNothing[] = u"/*[false()]";

std::u16string Declaration(std::u16string_view prefix, std::u16string_view uri) {
  return u"xmlns:" + std::u16string(prefix) + u"='" + std::u16string(uri) + u"'";
}

}  // namespace

HRESULT BstrAppend(std::u16string& text, std::u16string_view tail) {
  try {
    text.append(tail);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The order matters: psf has to be bound before the first query, and root_name has to be settled
// before GetNamespacePrefix, which searches for that element. An early return leaves the later
// prefixes unset, so users of those fields need a fallback.
CPSHandler::CPSHandler(std::u16string root, plat::xml::Document doc)
    : document(std::move(doc)), root_name(std::move(root)) {
  if (!document) return;
  if (FAILED(document.setProperty(u"SelectionLanguage", u"XPath"))) return;
  if (FAILED(document.setProperty(u"SelectionNamespaces", Declaration(u"psf", kFrameworkNamespace)))) return;
  plat::xml::Node found;
  if (document.selectSingleNode(u"//psf:PrintCapabilities", &found) != S_OK) {
    root_name = u"PrintTicket";
    document.selectSingleNode(u"//psf:PrintTicket", &found);
  }
  // The tests are for negative codes because a namespace that the root does not declare gives
  // S_FALSE; its prefix then stays unset and the next lookup still runs.
  if (GetNamespacePrefix(kFrameworkNamespace, &psf_prefix) < 0) return;
  if (GetNamespacePrefix(kKeywordsNamespace, &keyword_prefix) < 0) return;
  if (GetNamespacePrefix(kSchemaInstanceNamespace, &xsi_prefix) < 0) return;
  if (GetNamespacePrefix(kSchemaNamespace, &xsd_prefix) < 0) return;
  private_prefix = kPrivateKeywordPrefix;
  // Queries built from psf_prefix use the document's own prefix, which XPath must know as well.
  // The field holds it with its colon, say ns0:, and the declaration needs ns0. This comes last
  // because the lookups above spell out psf: themselves.
  if (psf_prefix) {
    std::u16string bare = *psf_prefix;
    if (const std::size_t colon = bare.find(u':'); colon != std::u16string::npos) bare.erase(colon, 1);
    if (!bare.empty()) document.setProperty(u"SelectionNamespaces", Declaration(bare, kFrameworkNamespace));
  }
}

HRESULT CPSHandler::SelectSingleNode(std::u16string_view xpath, plat::xml::Node* out) const {
  if (!out) return E_POINTER;
  if (!document) return E_PENDING;
  *out = plat::xml::Node();
  if (xpath.empty()) return E_INVALIDARG;
  return document.selectSingleNode(xpath, out);
}

HRESULT CPSHandler::RemoveNode(const plat::xml::Node& node) const {
  if (!node) return E_POINTER;
  plat::xml::Node parent = node.parentNode();
  // A node with no parent is in no tree, so there is nothing to remove and S_FALSE is not a
  // failure.
  if (!parent) return S_FALSE;
  plat::xml::Node removed;
  const HRESULT hr = parent.removeChild(node, &removed);
  if (FAILED(hr)) return hr;
  return removed ? S_OK : E_FAIL;
}

HRESULT CPSHandler::CreateElement(std::u16string_view qualified_name, std::u16string_view namespace_uri,
                                  plat::xml::Node* out) const {
  if (qualified_name.empty() || namespace_uri.empty()) return E_INVALIDARG;
  if (!document) return E_PENDING;
  plat::xml::Document doc = document;
  plat::xml::Node element = doc.createNode(plat::xml::NodeType::Element, qualified_name, namespace_uri);
  if (!element) return E_FAIL;
  if (out) *out = element;
  return S_OK;
}

// An absent value is refused, but an empty string is accepted. An empty namespace_uri makes a
// plain attribute such as name, which the @name tests in the queries can match.
HRESULT CPSHandler::AddAttribute(const plat::xml::Node& element, std::u16string_view qualified_name,
                                 std::u16string_view namespace_uri, std::optional<std::u16string_view> value) const {
  if (!element || qualified_name.empty() || !value) return E_INVALIDARG;
  if (!document) return E_PENDING;
  plat::xml::Document doc = document;
  plat::xml::Node attribute = doc.createNode(plat::xml::NodeType::Attribute, qualified_name, namespace_uri);
  if (!attribute) return E_FAIL;
  HRESULT hr = attribute.put_nodeValue(*value);
  if (FAILED(hr)) return hr;
  plat::xml::Node target = element;
  return target.setAttributeNode(attribute);
}

// Searches the root's attributes for a declaration of uri and returns its prefix with a colon:
// xmlns:psk bound to uri gives psk:. A default xmlns declaration has no prefix to return and gives
// E_FAIL. On S_FALSE *prefix is untouched.
HRESULT CPSHandler::GetNamespacePrefix(std::u16string_view uri, std::optional<std::u16string>* prefix) const {
  if (!prefix) return E_POINTER;
  if (uri.empty()) return E_INVALIDARG;
  if (!document) return E_PENDING;
  plat::xml::Node root;
  const HRESULT hr = document.selectSingleNode(u"//psf:" + root_name, &root);
  if (hr != S_OK) return hr;
  for (const plat::xml::Node& a : root.attributes()) {
    const std::optional<std::u16string> value = a.nodeValue();
    if (!value || *value != uri) continue;
    std::u16string name = a.nodeName();
    if (name.rfind(u"xmlns:", 0) != 0) return E_FAIL;
    name.erase(0, 6);
    if (name.empty()) return E_FAIL;
    *prefix = name + u":";
    return S_OK;
  }
  return S_FALSE;
}

// Adds one search step, such as //psf:Feature[@name = "psk:X"]. Calls chain, and each looks at any
// depth inside the match of the step before.
HRESULT CPTQueryBuilder::AddStep(std::u16string_view element, std::optional<std::u16string_view> keyword_prefix,
                                 std::u16string_view name) {
  if (!framework_prefix_ || framework_prefix_->empty()) return E_FAIL;
  const std::u16string full = std::u16string(keyword_prefix.value_or(u"")) + std::u16string(name);
  // XPath 1.0 has no escape for a quote inside a literal. The whole query is replaced, and steps
  // added afterwards still select nothing, so the caller sees no match and not an error.
  if (full.find(u'"') != std::u16string::npos) {
    query_ = kNothing;
    return S_OK;
  }
  return BstrAppend(query_, u"//" + *framework_prefix_ + std::u16string(element) + u"[@name = \"" + full + u"\"]");
}

HRESULT CPTQueryBuilder::AddFeature(std::optional<std::u16string_view> k, std::u16string_view name) {
  return AddStep(u"Feature", k, name);
}
HRESULT CPTQueryBuilder::AddProperty(std::optional<std::u16string_view> k, std::u16string_view name) {
  if (!framework_prefix_ || framework_prefix_->empty()) return S_OK;
  return AddStep(u"Property", k, name);
}
HRESULT CPTQueryBuilder::AddScoredProperty(std::optional<std::u16string_view> k, std::u16string_view name) {
  return AddStep(u"ScoredProperty", k, name);
}
HRESULT CPTQueryBuilder::AddParameterInit(std::optional<std::u16string_view> k, std::u16string_view name) {
  return AddStep(u"ParameterInit", k, name);
}
HRESULT CPTQueryBuilder::AddOption(std::optional<std::u16string_view> k, std::u16string_view name) {
  return AddStep(u"Option", k, name);
}

// After a feature step F the query becomes F/psf:Option | F/psf:ScoredProperty[@name =
// "psk:OptionName"]/psf:Value. Each side of the union needs the full path. This has to be the last
// step, since a further one would extend the right side alone.
HRESULT CPTQueryBuilder::AddSelectedOption(std::optional<std::u16string_view> keyword_prefix) {
  if (!framework_prefix_ || framework_prefix_->empty()) return E_FAIL;
  if (query_ == kNothing) return S_OK;
  const std::u16string& f = *framework_prefix_;
  const std::u16string q = query_;
  const std::u16string k(keyword_prefix.value_or(u""));
  if (k.find(u'"') != std::u16string::npos) {
    query_ = kNothing;
    return S_OK;
  }
  return BstrAppend(query_, u"/" + f + u"Option | " + q + u"/" + f + u"ScoredProperty[@name = \"" + k +
                                u"OptionName\"]/" + f + u"Value");
}

HRESULT CPTQueryBuilder::GetQuery(std::u16string* out) const {
  if (!out) return E_POINTER;
  return BstrAppend(*out = std::u16string(), query_);
}
