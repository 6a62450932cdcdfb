// The XML DOM's documents (plat/xmldom.h): creation, properties, loading, parsing and
// saving.
#include "xmldom_internal.h"

#include <libxml/xmlsave.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace plat::xml {

using namespace detail;

Document::Document(std::shared_ptr<DocState> state) : Node(std::move(state), nullptr, nullptr) {}

Document Document::Create(DomVersion version) {
  auto s = std::make_shared<DocState>(version);
  if (!s->doc) return Document();
  return Document(std::move(s));
}

DomVersion Document::version() const { return state_ ? state_->version : DomVersion::V6; }
bool Document::async() const { return state_ && state_->async; }
void Document::put_async(bool value) {
  if (state_) state_->async = value;
}
bool Document::resolveExternals() const { return state_ && state_->resolve_externals; }
void Document::put_resolveExternals(bool value) {
  if (state_) state_->resolve_externals = value;
}
bool Document::validateOnParse() const { return state_ && state_->validate_on_parse; }
void Document::put_validateOnParse(bool value) {
  if (state_) state_->validate_on_parse = value;
}
bool Document::preserveWhiteSpace() const { return state_ && state_->preserve_white_space; }
void Document::put_preserveWhiteSpace(bool value) {
  if (state_) state_->preserve_white_space = value;
}
const ParseError& Document::parseError() const {
  static const ParseError none;
  return state_ ? state_->parse_error : none;
}

Node Document::documentElement() const {
  if (!state_) return Node();
  return DocState::Wrap(state_, xmlDocGetRootElement(state_->doc));
}

namespace {

// Parses `bytes` into a new tree; on failure fills `*err`.
xmlDocPtr Parse(DocState& s, std::string_view bytes, const std::string& url, bool from_text, ParseError* err) {
  auto fail = [&](LONG code, const std::string& reason, int line, int column) -> xmlDocPtr {
    err->errorCode = code;
    err->reason = FromUtf8(reason) + u"\r\n";
    err->line = line;
    err->linepos = column;
    std::size_t start = 0;
    if (line > 0) {
      err->srcText = FromUtf8(LineOf(bytes, line, &start));
      err->filepos = static_cast<LONG>(FromUtf8(bytes.substr(0, start)).size()) + (column > 0 ? column - 1 : 0);
    }
    return nullptr;
  };
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail(E_OUTOFMEMORY, "The document is too large.", 0, 0);
  ParserCtxt ctxt(xmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) return fail(E_OUTOFMEMORY, "Out of memory.", 0, 0);
  FirstError first;
  ctxt->_private = &first;
  ctxt->sax->serror = CaptureError;
  ctxt->sax->error = nullptr;
  ctxt->sax->warning = nullptr;
  ctxt->sax->resolveEntity = RefuseEntity;
  ctxt->sax->externalSubset = NoExternalSubset;
  ctxt->vctxt.error = nullptr;
  ctxt->vctxt.warning = nullptr;
  // No entity substitution (an outside entity is never read), no DTD loading, no network, no
  // huge documents: libxml2's limits bound entity expansion.
  int options = XML_PARSE_NONET | XML_PARSE_NODICT;
  const char* encoding = nullptr;
  if (from_text) {
    options |= XML_PARSE_IGNORE_ENC;
    encoding = "UTF-8";
  }
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                               url.empty() ? nullptr : url.c_str(), encoding, options));
  if (!doc || !ctxt->wellFormed || first.set) {
    if (!first.set) first.message = "The document is not well formed.";
    return fail(E_FAIL, first.message, first.line, first.column);
  }
  if (!xmlDocGetRootElement(doc.get())) return fail(E_FAIL, "The document has no document element.", 0, 0);
  if (s.prohibit_dtd && doc->intSubset) {
    int line = static_cast<int>(xmlGetLineNo(reinterpret_cast<xmlNodePtr>(doc->intSubset)));
    return fail(E_FAIL, "A DTD is prohibited in this document.", line > 0 ? line : 1, 1);
  }
  if (!s.preserve_white_space) StripBlankText(xmlDocGetRootElement(doc.get()));
  return doc.release();
}

HRESULT FinishLoad(DocState& s, xmlDocPtr doc, bool has_declaration) {
  s.Retire();
  if (doc) {
    s.doc = doc;
    s.has_declaration = has_declaration;
    return S_OK;
  }
  s.doc = xmlNewDoc(BAD_CAST "1.0");
  s.has_declaration = false;
  return s.doc ? S_FALSE : E_OUTOFMEMORY;
}

bool StartsWithDeclaration(std::string_view t) {
  if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.remove_prefix(3);
  return t.size() > 5 && t.substr(0, 5) == "<?xml" && (t[5] == ' ' || t[5] == '\t' || t[5] == '\r' || t[5] == '\n');
}

}  // namespace

HRESULT Document::load(std::u16string_view windows_path) {
  if (!state_) return E_POINTER;
  ParseError err;
  err.url = std::u16string(windows_path);
  DWORD map_error = 0;
  auto mapped = MapPath(windows_path, PathUse::Existing, &map_error);
  std::string bytes;
  bool read = false;
  if (mapped && std::filesystem::is_regular_file(mapped->host)) {
    std::ifstream in(mapped->host, std::ios::binary);
    if (in) {
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      read = !in.bad();
    }
    if (!read) map_error = ERROR_READ_FAULT;
  } else if (mapped) {
    map_error = ERROR_ACCESS_DENIED;  // a folder
  }
  if (!read) {
    err.errorCode = HRESULT_FROM_WIN32(map_error ? map_error : ERROR_FILE_NOT_FOUND);
    err.reason = u"The file could not be opened.\r\n";
    state_->parse_error = err;
    return FinishLoad(*state_, nullptr, false);
  }
  xmlDocPtr doc = Parse(*state_, bytes, ToUtf8(windows_path), false, &err);
  state_->parse_error = err;
  return FinishLoad(*state_, doc, StartsWithDeclaration(bytes));
}

HRESULT Document::loadXML(std::u16string_view text) {
  if (!state_) return E_POINTER;
  ParseError err;
  const std::string bytes = ToUtf8(text);
  xmlDocPtr doc = Parse(*state_, bytes, std::string(), true, &err);
  state_->parse_error = err;
  return FinishLoad(*state_, doc, StartsWithDeclaration(bytes));
}

HRESULT Document::save(std::u16string_view windows_path) const {
  if (!state_) return E_POINTER;
  DWORD error = 0;
  auto mapped = MapPath(windows_path, PathUse::Create, &error);
  if (!mapped) return HRESULT_FROM_WIN32(error);
  Buffer buf(xmlBufferCreate());
  if (!buf) return E_OUTOFMEMORY;
  xmlSaveCtxtPtr s = xmlSaveToBuffer(buf.get(), "UTF-8", 0);
  if (!s) return E_OUTOFMEMORY;
  xmlSaveDoc(s, state_->doc);
  xmlSaveClose(s);
  // Written beside the file and renamed over it, so a failed write loses nothing.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = mapped->host;
  tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(xmlBufferContent(buf.get())), xmlBufferLength(buf.get()));
    o.flush();
    if (!o) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, mapped->host, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  return S_OK;
}

namespace {

// Parses "xmlns:a='x' xmlns:b=\"y\" version='1'"; attributes other than prefixed namespace
// declarations are skipped. False when the text is not a list of attributes.
bool ParseSelectionNamespaces(const std::string& t, std::vector<std::pair<std::string, std::string>>* out) {
  std::size_t i = 0;
  auto blank = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (true) {
    while (i < t.size() && blank(t[i])) ++i;
    if (i >= t.size()) return true;
    std::size_t eq = t.find('=', i);
    if (eq == std::string::npos) return false;
    std::string name = t.substr(i, eq - i);
    while (!name.empty() && blank(name.back())) name.pop_back();
    i = eq + 1;
    while (i < t.size() && blank(t[i])) ++i;
    if (i >= t.size() || (t[i] != '\'' && t[i] != '"')) return false;
    const char q = t[i++];
    std::size_t end = t.find(q, i);
    if (end == std::string::npos || !ValidQName(name)) return false;
    std::string value = t.substr(i, end - i);
    i = end + 1;
    std::string prefix;
    if (IsXmlnsName(name, &prefix) && !prefix.empty()) {
      auto it = std::find_if(out->begin(), out->end(), [&](const auto& p) { return p.first == prefix; });
      if (it != out->end()) it->second = value;
      else out->emplace_back(prefix, value);
    }
  }
}

}  // namespace

HRESULT Document::setProperty(std::u16string_view name, std::u16string_view value) {
  if (!state_) return E_POINTER;
  if (name == u"SelectionLanguage") {
    if (value == u"XPath" || (value == u"XSLPattern" && state_->version == DomVersion::V3)) {
      state_->selection_language = std::u16string(value);
      return S_OK;
    }
    return E_FAIL;
  }
  if (name == u"SelectionNamespaces") {
    std::vector<std::pair<std::string, std::string>> ns;
    if (!ParseSelectionNamespaces(ToUtf8(value), &ns)) return E_FAIL;
    state_->selection_ns = std::move(ns);
    state_->selection_namespaces = std::u16string(value);
    return S_OK;
  }
  if (name == u"ProhibitDTD") {
    if (value == u"true" || value == u"false") return setProperty(name, value == u"true");
    return E_INVALIDARG;
  }
  return E_INVALIDARG;
}

HRESULT Document::setProperty(std::u16string_view name, bool value) {
  if (!state_) return E_POINTER;
  if (name == u"ProhibitDTD") {
    state_->prohibit_dtd = value;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT Document::getProperty(std::u16string_view name, std::u16string* value) const {
  if (!value) return E_POINTER;
  if (!state_) return E_POINTER;
  if (name == u"SelectionLanguage") *value = state_->selection_language;
  else if (name == u"SelectionNamespaces") *value = state_->selection_namespaces;
  else if (name == u"ProhibitDTD") *value = state_->prohibit_dtd ? u"true" : u"false";
  else return E_INVALIDARG;
  return S_OK;
}

Node Document::createElement(std::u16string_view name) { return createNode(NodeType::Element, name, u""); }
Node Document::createAttribute(std::u16string_view name) { return createNode(NodeType::Attribute, name, u""); }

namespace {
Node NewContentNode(const std::shared_ptr<DocState>& s, xmlNodePtr n) {
  if (!n) return Node();
  s->detached.insert(n);
  return DocState::Wrap(s, n);
}
}  // namespace

Node Document::createTextNode(std::u16string_view text) {
  if (!state_) return Node();
  return NewContentNode(state_, xmlNewDocText(state_->doc, X(ToUtf8(text))));
}

Node Document::createComment(std::u16string_view text) {
  if (!state_) return Node();
  return NewContentNode(state_, xmlNewDocComment(state_->doc, X(ToUtf8(text))));
}

Node Document::createCDATASection(std::u16string_view text) {
  if (!state_) return Node();
  const std::string t = ToUtf8(text);
  return NewContentNode(state_, xmlNewCDataBlock(state_->doc, X(t), static_cast<int>(t.size())));
}

Node Document::createNode(NodeType type, std::u16string_view name, std::u16string_view namespace_uri) {
  if (!state_) return Node();
  switch (type) {
    case NodeType::Text: return createTextNode(u"");
    case NodeType::Comment: return createComment(u"");
    case NodeType::CDataSection: return createCDATASection(u"");
    case NodeType::Element:
    case NodeType::Attribute: break;
    default: return Node();
  }
  const std::string q = ToUtf8(name), uri = ToUtf8(namespace_uri);
  if (!ValidQName(q)) return Node();
  auto [prefix, local] = SplitQName(q);
  std::string decl_prefix;
  if (type == NodeType::Attribute && IsXmlnsName(q, &decl_prefix)) {
    // A namespace declaration: its value is the namespace; it declares when set on an element.
    xmlNsPtr ns = state_->NewSpareNs("", decl_prefix);
    return ns ? DocState::WrapNs(state_, nullptr, ns) : Node();
  }
  xmlNsPtr ns = nullptr;
  if (!uri.empty()) {
    ns = state_->NewSpareNs(uri, prefix);
    if (!ns) return Node();
  }
  const std::string stored = ns ? local : q;
  xmlNodePtr n = nullptr;
  if (type == NodeType::Element) {
    n = xmlNewDocNode(state_->doc, ns, X(stored), nullptr);
  } else {
    xmlAttrPtr a = xmlNewDocProp(state_->doc, X(stored), nullptr);
    if (a) a->ns = ns;
    n = reinterpret_cast<xmlNodePtr>(a);
  }
  return NewContentNode(state_, n);
}

}  // namespace plat::xml
