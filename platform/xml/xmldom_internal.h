// The XML document object model over libxml2 (see plat/xmldom.h).
//
// Memory: a document's state owns its libxml2 tree, every tree it held before a reload, every
// node that was detached from a tree (or created and never inserted), and every namespace
// struct taken out of a declaration list. Nothing is freed before the state itself, which every
// handle keeps alive, so a handle never dangles. libxml2 calls that would free nodes on their
// own (text merging in xmlAddChild, xmlNodeSetContent on elements, xmlRemoveProp) are not
// used; nodes are linked and unlinked here. Trees are parsed without a dictionary, so a node's
// strings belong to the node.
#include "plat/xmldom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "plat/sysroot.h"
#include "plat/unicode.h"

namespace plat::xml {

namespace {

constexpr const char* kXmlnsUri = "http://www.w3.org/2000/xmlns/";

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string S(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }
std::u16string U(const xmlChar* s) { return s ? FromUtf8(reinterpret_cast<const char*>(s)) : std::u16string(); }

// A string libxml2 allocated, freed with xmlFree.
std::u16string TakeU(xmlChar* s) {
  std::u16string r = U(s);
  if (s) xmlFree(s);
  return r;
}

struct ParserCtxtFree {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};
struct XPathCtxtFree {
  void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct XPathObjFree {
  void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};
struct BufferFree {
  void operator()(xmlBufferPtr b) const { xmlBufferFree(b); }
};
struct DocFree {
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using ParserCtxt = std::unique_ptr<xmlParserCtxt, ParserCtxtFree>;
using XPathCtxt = std::unique_ptr<xmlXPathContext, XPathCtxtFree>;
using XPathObj = std::unique_ptr<xmlXPathObject, XPathObjFree>;
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// "p:n" -> ("p", "n"); "n" -> ("", "n").
std::pair<std::string, std::string> SplitQName(const std::string& q) {
  auto c = q.find(':');
  if (c == std::string::npos) return {"", q};
  return {q.substr(0, c), q.substr(c + 1)};
}

bool IsXmlnsName(const std::string& q, std::string* prefix) {
  if (q == "xmlns") {
    prefix->clear();
    return true;
  }
  if (q.rfind("xmlns:", 0) == 0 && q.size() > 6) {
    *prefix = q.substr(6);
    return true;
  }
  return false;
}

bool ValidQName(const std::string& q) { return !q.empty() && xmlValidateQName(X(q), 0) == 0; }

std::string QName(xmlNodePtr n) {
  std::string name = S(n->name);
  if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && n->ns->prefix)
    return S(n->ns->prefix) + ":" + name;
  return name;
}

bool SamePrefix(const xmlChar* a, const xmlChar* b) { return xmlStrEqual(a ? a : BAD_CAST "", b ? b : BAD_CAST ""); }

// Walks an element subtree (elements only), calling f on each.
template <class F>
void ForEachElement(xmlNodePtr root, F&& f) {
  if (!root || root->type != XML_ELEMENT_NODE) return;
  f(root);
  for (xmlNodePtr c = root->children; c; c = c->next) ForEachElement(c, f);
}

bool Connected(xmlNodePtr n) {
  while (n && n->type != XML_DOCUMENT_NODE) n = n->parent;
  return n != nullptr;
}

// Every element and attribute of the subtree names a namespace that is declared in its scope:
// a namespace that was declared outside the subtree (or created with the node) is bound to the
// declaration in scope with the same prefix and URI, or declared on the element.
void FixNamespaces(xmlDocPtr doc, xmlNodePtr root) {
  ForEachElement(root, [doc](xmlNodePtr e) {
    auto bind = [doc, e](xmlNodePtr n) {
      if (!n->ns) {
        // An element in no namespace below a default namespace needs xmlns="".
        if (n == e) {
          xmlNsPtr d = xmlSearchNs(doc, e, nullptr);
          if (d && d->href && d->href[0]) xmlNewNs(e, BAD_CAST "", nullptr);
        }
        return;
      }
      xmlNsPtr found = xmlSearchNs(doc, e, n->ns->prefix);
      if (found == n->ns) return;
      if (found && xmlStrEqual(found->href, n->ns->href)) {
        n->ns = found;
        return;
      }
      const xmlChar* prefix = n->ns->prefix;
      if (n->type == XML_ATTRIBUTE_NODE && !prefix) prefix = BAD_CAST "ns0";  // attributes need a prefix
      xmlNsPtr made = found ? nullptr : xmlNewNs(e, n->ns->href, prefix);
      for (int i = 1; !made && i < 10000; ++i) {
        std::string p = "ns" + std::to_string(i);
        if (!xmlSearchNs(doc, e, X(p))) made = xmlNewNs(e, n->ns->href, X(p));
      }
      if (made) n->ns = made;
    };
    bind(e);
    for (xmlAttrPtr a = e->properties; a; a = a->next) bind(reinterpret_cast<xmlNodePtr>(a));
  });
}

bool NsInUse(xmlNodePtr root, xmlNsPtr ns) {
  bool used = false;
  ForEachElement(root, [&](xmlNodePtr e) {
    if (e->ns == ns) used = true;
    for (xmlAttrPtr a = e->properties; a; a = a->next)
      if (a->ns == ns) used = true;
  });
  return used;
}

// A copy of a subtree may lose the namespace of a name whose namespace was declared nowhere
// (a node created in a namespace and not yet inserted): binds it again, declaring at `top`.
void RestoreNs(xmlDocPtr doc, xmlNodePtr orig, xmlNodePtr copy, xmlNodePtr top) {
  auto fix = [&](xmlNodePtr o, xmlNodePtr c, xmlNodePtr element) {
    if (!o->ns || (c->ns && xmlStrEqual(c->ns->href, o->ns->href) && SamePrefix(c->ns->prefix, o->ns->prefix))) return;
    xmlNsPtr f = xmlSearchNs(doc, element, o->ns->prefix);
    if (f && xmlStrEqual(f->href, o->ns->href)) {
      c->ns = f;
      return;
    }
    xmlNsPtr made = f ? nullptr : xmlNewNs(top, o->ns->href, o->ns->prefix);
    if (!made) made = xmlNewNs(element, o->ns->href, o->ns->prefix);
    if (made) c->ns = made;
  };
  if (orig->type != XML_ELEMENT_NODE || copy->type != XML_ELEMENT_NODE) return;
  fix(orig, copy, copy);
  for (xmlAttrPtr a = orig->properties, b = copy->properties; a && b; a = a->next, b = b->next)
    fix(reinterpret_cast<xmlNodePtr>(a), reinterpret_cast<xmlNodePtr>(b), copy);
  for (xmlNodePtr a = orig->children, b = copy->children; a && b; a = a->next, b = b->next) RestoreNs(doc, a, b, top);
}

std::string Dump(xmlNodePtr n) {
  Buffer buf(xmlBufferCreate());
  if (!buf) return {};
  xmlSaveCtxtPtr s = xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_DECL);
  if (!s) return {};
  xmlSaveTree(s, n);
  xmlSaveClose(s);
  std::string out = S(xmlBufferContent(buf.get()));
  if (n->type == XML_ATTRIBUTE_NODE && !out.empty() && out[0] == ' ') out.erase(0, 1);
  return out;
}

// The line `line` (1-based) of a text, without its line end.
std::string LineOf(std::string_view text, int line, std::size_t* start) {
  std::size_t pos = 0;
  for (int l = 1; l < line && pos != std::string_view::npos; ++l) {
    pos = text.find('\n', pos);
    if (pos != std::string_view::npos) ++pos;
  }
  if (pos == std::string_view::npos || pos > text.size()) pos = text.size();
  *start = pos;
  std::size_t end = text.find('\n', pos);
  std::string r(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
  if (!r.empty() && r.back() == '\r') r.pop_back();
  return r;
}

bool AllBlank(const xmlChar* s) {
  if (!s) return true;
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
  return true;
}

// Drops text nodes of white space only (the platform's preserveWhiteSpace false), except under
// xml:space="preserve". Runs on a freshly parsed tree, before any handle to it exists.
void StripBlankText(xmlNodePtr e) {
  for (xmlNodePtr c = e->children; c;) {
    xmlNodePtr next = c->next;
    if (c->type == XML_TEXT_NODE && AllBlank(c->content) && xmlNodeGetSpacePreserve(e) != 1) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    } else if (c->type == XML_ELEMENT_NODE) {
      StripBlankText(c);
    }
    c = next;
  }
}

void NoXPathError(void*, xmlErrorPtr) {}

// Loading never fetches anything: external entities and subsets resolve to nothing.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void NoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

struct FirstError {
  bool set = false;
  std::string message;
  int line = 0;
  int column = 0;
};

void CaptureError(void* user, xmlErrorPtr err) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  auto* first = ctxt ? static_cast<FirstError*>(ctxt->_private) : nullptr;
  if (!first || first->set || !err || err->level < XML_ERR_ERROR) return;
  first->set = true;
  first->message = err->message ? err->message : "The document is not well formed.";
  while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' '))
    first->message.pop_back();
  first->line = err->line;
  first->column = err->int2;
}

NodeType TypeOf(xmlElementType t) {
  switch (t) {
    case XML_ELEMENT_NODE: return NodeType::Element;
    case XML_ATTRIBUTE_NODE: return NodeType::Attribute;
    case XML_TEXT_NODE: return NodeType::Text;
    case XML_CDATA_SECTION_NODE: return NodeType::CDataSection;
    case XML_ENTITY_REF_NODE: return NodeType::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NodeType::Entity;
    case XML_PI_NODE: return NodeType::ProcessingInstruction;
    case XML_COMMENT_NODE: return NodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE: return NodeType::DocumentFragment;
    case XML_NOTATION_NODE: return NodeType::Notation;
    default: return NodeType::Invalid;
  }
}

// Nodes that may be inserted into, moved within and removed from a tree.
bool Movable(xmlNodePtr n) {
  switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return true;
    default: return false;
  }
}

}  // namespace

namespace detail {

struct DocState {
  DomVersion version;
  xmlDocPtr doc = nullptr;
  std::vector<xmlDocPtr> retired;           // trees replaced by a later load
  std::unordered_set<xmlNodePtr> detached;  // roots of subtrees outside any tree
  std::vector<xmlNsPtr> spare_ns;           // namespace structs in no declaration list
  bool async = true;
  bool resolve_externals;
  bool validate_on_parse = true;
  bool preserve_white_space = false;
  bool prohibit_dtd;
  std::u16string selection_language;
  std::u16string selection_namespaces;
  std::vector<std::pair<std::string, std::string>> selection_ns;  // prefix, URI
  ParseError parse_error;
  bool has_declaration = false;

  explicit DocState(DomVersion v)
      : version(v),
        doc(xmlNewDoc(BAD_CAST "1.0")),
        resolve_externals(v == DomVersion::V3),
        prohibit_dtd(v == DomVersion::V6),
        selection_language(v == DomVersion::V3 ? u"XSLPattern" : u"XPath") {}
  DocState(const DocState&) = delete;
  DocState& operator=(const DocState&) = delete;

  ~DocState() {
    // Detached nodes first: freeing an attribute may look at its document.
    for (xmlNodePtr n : detached) {
      if (n->type == XML_ATTRIBUTE_NODE) xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
      else xmlFreeNode(n);
    }
    if (doc) xmlFreeDoc(doc);
    for (xmlDocPtr d : retired) xmlFreeDoc(d);
    for (xmlNsPtr ns : spare_ns) {
      ns->next = nullptr;
      xmlFreeNs(ns);
    }
  }

  static Node Wrap(const std::shared_ptr<DocState>& s, xmlNodePtr n) {
    if (!n) return Node();
    if (n == reinterpret_cast<xmlNodePtr>(s->doc)) return Node(s, nullptr, nullptr);
    return Node(s, n, nullptr);
  }
  static Node WrapNs(const std::shared_ptr<DocState>& s, xmlNodePtr owner, xmlNsPtr ns) {
    return Node(s, owner, ns);
  }
  static Document WrapDoc(const std::shared_ptr<DocState>& s) { return Document(s); }
  static xmlNodePtr Raw(const Node& n) {
    return n.node_ ? static_cast<xmlNodePtr>(n.node_) : reinterpret_cast<xmlNodePtr>(n.state_->doc);
  }
  static xmlNsPtr Ns(const Node& n) { return static_cast<xmlNsPtr>(n.ns_); }
  static const std::shared_ptr<DocState>& State(const Node& n) { return n.state_; }

  xmlNsPtr NewSpareNs(const std::string& href, const std::string& prefix) {
    if (prefix == "xml") return xmlSearchNs(doc, reinterpret_cast<xmlNodePtr>(doc), BAD_CAST "xml");
    xmlNsPtr ns = xmlNewNs(nullptr, X(href), prefix.empty() ? nullptr : X(prefix));
    if (ns) spare_ns.push_back(ns);
    return ns;
  }
  void TakeSpareNs(xmlNsPtr ns) { spare_ns.erase(std::remove(spare_ns.begin(), spare_ns.end(), ns), spare_ns.end()); }
  bool IsSpareNs(xmlNsPtr ns) const { return std::find(spare_ns.begin(), spare_ns.end(), ns) != spare_ns.end(); }

  void Detach(xmlNodePtr n) {
    xmlUnlinkNode(n);
    detached.insert(n);
  }

  // Links `child` into `parent` before `before` (null: at the end), taking it out of wherever
  // it was. Checks are the caller's.
  void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    if (child->parent) xmlUnlinkNode(child);
    detached.erase(child);
    child->parent = parent;
    if (before) {
      child->next = before;
      child->prev = before->prev;
      if (before->prev) before->prev->next = child;
      else parent->children = child;
      before->prev = child;
    } else {
      child->next = nullptr;
      child->prev = parent->last;
      if (parent->last) parent->last->next = child;
      else parent->children = child;
      parent->last = child;
    }
    if (Connected(parent)) {
      DropRedundantDecls(parent, child);
      FixNamespaces(doc, child);
    }
  }

  // Declarations on an inserted node that repeat one in scope where it now stands (a copy
  // carries the declarations of its names) are dropped; their users bind to the outer one.
  void DropRedundantDecls(xmlNodePtr parent, xmlNodePtr child) {
    if (child->type != XML_ELEMENT_NODE) return;
    xmlNsPtr* link = &child->nsDef;
    while (*link) {
      xmlNsPtr ns = *link;
      xmlNsPtr outer = xmlSearchNs(doc, parent, ns->prefix);
      if (!outer || !xmlStrEqual(outer->href, ns->href)) {
        link = &ns->next;
        continue;
      }
      ForEachElement(child, [ns, outer](xmlNodePtr e) {
        if (e->ns == ns) e->ns = outer;
        for (xmlAttrPtr a = e->properties; a; a = a->next)
          if (a->ns == ns) a->ns = outer;
      });
      *link = ns->next;
      ns->next = nullptr;
      spare_ns.push_back(ns);
    }
  }

  void Retire() {
    if (doc) retired.push_back(doc);
    doc = nullptr;
  }
};

}  // namespace detail

using detail::DocState;

namespace {

// The new value of an attribute, as one text child (no entity parsing of the value).
bool SetAttrValue(xmlAttrPtr a, const std::string& value) {
  xmlNodePtr t = xmlNewDocText(a->doc, X(value));
  if (!t) return false;
  if (a->children) xmlFreeNodeList(a->children);
  a->children = a->last = t;
  t->parent = reinterpret_cast<xmlNodePtr>(a);
  return true;
}

xmlAttrPtr FindAttr(xmlNodePtr e, const std::string& qname) {
  if (!e || e->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = e->properties; a; a = a->next)
    if (QName(reinterpret_cast<xmlNodePtr>(a)) == qname) return a;
  return nullptr;
}

xmlNsPtr FindDecl(xmlNodePtr e, const std::string& prefix) {
  if (!e || e->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next)
    if (SamePrefix(ns->prefix, prefix.empty() ? nullptr : X(prefix))) return ns;
  return nullptr;
}

// The nodes a node shows as children: none for attributes, entity references and DTDs, whose
// libxml2 children are not the platform's.
bool ShowsChildren(xmlNodePtr n) {
  return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE || n->type == XML_DOCUMENT_FRAG_NODE;
}

}  // namespace

// ---- Node ----

NodeType Node::nodeType() const {
  if (!state_) return NodeType::Invalid;
  if (ns_) return NodeType::Attribute;
  return TypeOf(DocState::Raw(*this)->type);
}

std::u16string Node::nodeName() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) return ns->prefix ? u"xmlns:" + U(ns->prefix) : u"xmlns";
  xmlNodePtr n = DocState::Raw(*this);
  switch (n->type) {
    case XML_TEXT_NODE: return u"#text";
    case XML_CDATA_SECTION_NODE: return u"#cdata-section";
    case XML_COMMENT_NODE: return u"#comment";
    case XML_DOCUMENT_NODE: return u"#document";
    case XML_DOCUMENT_FRAG_NODE: return u"#document-fragment";
    default: return FromUtf8(QName(n));
  }
}

std::u16string Node::baseName() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) return ns->prefix ? U(ns->prefix) : u"xmlns";
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) {
    // A name made without a namespace may still carry a prefix in its text.
    std::string name = S(n->name);
    if (!n->ns) name = SplitQName(name).second;
    return FromUtf8(name);
  }
  return nodeName();
}

std::u16string Node::prefix() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) return ns->prefix ? u"xmlns" : u"";
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) return {};
  if (n->ns) return U(n->ns->prefix);
  return FromUtf8(SplitQName(S(n->name)).first);
}

std::u16string Node::namespaceURI() const {
  if (!state_) return {};
  if (ns_) return FromUtf8(kXmlnsUri);
  xmlNodePtr n = DocState::Raw(*this);
  if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns) return U(n->ns->href);
  return {};
}

std::u16string Node::text() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) return U(ns->href);
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_DOCUMENT_NODE) n = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(n));
  if (!n) return {};
  return TakeU(xmlNodeGetContent(n));
}

HRESULT Node::put_text(std::u16string_view text) {
  if (!state_) return E_POINTER;
  const std::string v = ToUtf8(text);
  if (xmlNsPtr ns = DocState::Ns(*this)) {
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = xmlStrdup(X(v));
    return S_OK;
  }
  xmlNodePtr n = DocState::Raw(*this);
  switch (n->type) {
    case XML_ELEMENT_NODE: {
      while (n->children) state_->Detach(n->children);
      if (v.empty()) return S_OK;
      xmlNodePtr t = xmlNewDocText(n->doc, X(v));
      if (!t) return E_OUTOFMEMORY;
      state_->Link(n, t, nullptr);
      return S_OK;
    }
    case XML_ATTRIBUTE_NODE: return SetAttrValue(reinterpret_cast<xmlAttrPtr>(n), v) ? S_OK : E_OUTOFMEMORY;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: xmlNodeSetContent(n, X(v)); return S_OK;
    default: return E_FAIL;
  }
}

std::optional<std::u16string> Node::nodeValue() const {
  if (!state_) return std::nullopt;
  if (ns_) return text();
  switch (DocState::Raw(*this)->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return text();
    default: return std::nullopt;
  }
}

HRESULT Node::put_nodeValue(std::u16string_view value) {
  if (!nodeValue()) return state_ ? E_FAIL : E_POINTER;
  return put_text(value);
}

std::u16string Node::xml() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) {
    std::string v = S(ns->href), esc;
    for (char c : v) {
      if (c == '&') esc += "&amp;";
      else if (c == '<') esc += "&lt;";
      else if (c == '"') esc += "&quot;";
      else esc += c;
    }
    return nodeName() + u"=\"" + FromUtf8(esc) + u"\"";
  }
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_DOCUMENT_NODE) {
    std::string out;
    if (state_->has_declaration && reinterpret_cast<xmlDocPtr>(n) == state_->doc) out += "<?xml version=\"1.0\"?>\r\n";
    for (xmlNodePtr c = n->children; c; c = c->next) out += Dump(c) + "\r\n";
    return FromUtf8(out);
  }
  if (n->type == XML_ELEMENT_NODE && !Connected(n)) {
    // Outside the tree, names may use namespaces declared nowhere in the subtree: a copy gets
    // the declarations it needs at its top.
    xmlNodePtr copy = xmlDocCopyNode(n, n->doc, 1);
    if (!copy) return {};
    RestoreNs(n->doc, n, copy, copy);
    std::string out = Dump(copy);
    xmlFreeNode(copy);
    return FromUtf8(out);
  }
  return FromUtf8(Dump(n));
}

Node Node::parentNode() const {
  if (!state_ || ns_) return Node();
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_ATTRIBUTE_NODE) return Node();
  return DocState::Wrap(state_, n->parent);
}

Node Node::firstChild() const {
  if (!state_ || ns_) return Node();
  xmlNodePtr n = DocState::Raw(*this);
  return ShowsChildren(n) ? DocState::Wrap(state_, n->children) : Node();
}

Node Node::lastChild() const {
  if (!state_ || ns_) return Node();
  xmlNodePtr n = DocState::Raw(*this);
  return ShowsChildren(n) ? DocState::Wrap(state_, n->last) : Node();
}

Node Node::previousSibling() const {
  if (!state_ || ns_) return Node();
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE) return Node();
  return DocState::Wrap(state_, n->prev);
}

Node Node::nextSibling() const {
  if (!state_ || ns_) return Node();
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE) return Node();
  return DocState::Wrap(state_, n->next);
}

bool Node::hasChildNodes() const { return static_cast<bool>(firstChild()); }

NodeList Node::childNodes() const {
  std::vector<Node> v;
  for (Node c = firstChild(); c; c = c.nextSibling()) v.push_back(c);
  return NodeList(std::move(v));
}

Document Node::ownerDocument() const { return state_ ? DocState::WrapDoc(state_) : Document(); }

NodeList Node::attributes() const {
  std::vector<Node> v;
  if (!state_ || ns_) return NodeList();
  xmlNodePtr e = DocState::Raw(*this);
  if (e->type != XML_ELEMENT_NODE) return NodeList();
  for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) v.push_back(DocState::WrapNs(state_, e, ns));
  for (xmlAttrPtr a = e->properties; a; a = a->next) v.push_back(DocState::Wrap(state_, reinterpret_cast<xmlNodePtr>(a)));
  return NodeList(std::move(v));
}

std::optional<std::u16string> Node::getAttribute(std::u16string_view name) const {
  Node a = getAttributeNode(name);
  if (!a) return std::nullopt;
  return a.text();
}

Node Node::getAttributeNode(std::u16string_view name) const {
  if (!state_ || ns_) return Node();
  xmlNodePtr e = DocState::Raw(*this);
  const std::string q = ToUtf8(name);
  std::string prefix;
  if (IsXmlnsName(q, &prefix)) {
    xmlNsPtr ns = FindDecl(e, prefix);
    return ns ? DocState::WrapNs(state_, e, ns) : Node();
  }
  xmlAttrPtr a = FindAttr(e, q);
  return a ? DocState::Wrap(state_, reinterpret_cast<xmlNodePtr>(a)) : Node();
}

HRESULT Node::setAttribute(std::u16string_view name, std::u16string_view value) {
  if (!state_) return E_POINTER;
  if (ns_) return E_FAIL;
  xmlNodePtr e = DocState::Raw(*this);
  if (e->type != XML_ELEMENT_NODE) return E_FAIL;
  const std::string q = ToUtf8(name), v = ToUtf8(value);
  if (!ValidQName(q)) return E_INVALIDARG;
  std::string prefix;
  if (IsXmlnsName(q, &prefix)) {
    if (xmlNsPtr ns = FindDecl(e, prefix)) {
      if (!xmlStrEqual(ns->href, X(v))) {
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(X(v));
      }
      return S_OK;
    }
    return xmlNewNs(e, X(v), prefix.empty() ? nullptr : X(prefix)) ? S_OK : E_OUTOFMEMORY;
  }
  if (xmlAttrPtr a = FindAttr(e, q)) return SetAttrValue(a, v) ? S_OK : E_OUTOFMEMORY;
  auto [p, local] = SplitQName(q);
  xmlNsPtr ns = p.empty() ? nullptr : xmlSearchNs(e->doc, e, X(p));
  // A prefix with no declaration in scope stays part of the name, as given.
  xmlAttrPtr a = ns ? xmlNewNsProp(e, ns, X(local), X(v)) : xmlNewProp(e, X(q), X(v));
  return a ? S_OK : E_OUTOFMEMORY;
}

HRESULT Node::removeAttribute(std::u16string_view name) {
  if (!state_) return E_POINTER;
  if (ns_) return E_FAIL;
  xmlNodePtr e = DocState::Raw(*this);
  if (e->type != XML_ELEMENT_NODE) return E_FAIL;
  const std::string q = ToUtf8(name);
  std::string prefix;
  if (IsXmlnsName(q, &prefix)) {
    xmlNsPtr ns = FindDecl(e, prefix);
    if (!ns) return S_FALSE;
    // A declaration that names of the subtree still use stays: they could not be written
    // without it.
    if (NsInUse(e, ns)) return S_OK;
    xmlNsPtr* link = &e->nsDef;
    while (*link != ns) link = &(*link)->next;
    *link = ns->next;
    ns->next = nullptr;
    state_->spare_ns.push_back(ns);
    return S_OK;
  }
  xmlAttrPtr a = FindAttr(e, q);
  if (!a) return S_FALSE;
  state_->Detach(reinterpret_cast<xmlNodePtr>(a));
  return S_OK;
}

HRESULT Node::setAttributeNode(const Node& attribute, Node* replaced) {
  if (replaced) *replaced = Node();
  if (!state_ || !attribute) return E_INVALIDARG;
  if (ns_ || attribute.state_ != state_ || attribute.nodeType() != NodeType::Attribute) return E_INVALIDARG;
  xmlNodePtr e = DocState::Raw(*this);
  if (e->type != XML_ELEMENT_NODE) return E_FAIL;
  if (xmlNsPtr decl = DocState::Ns(attribute)) {
    const std::string prefix = S(decl->prefix);
    if (xmlNsPtr old = FindDecl(e, prefix)) {
      if (old == decl) return S_OK;
      if (replaced) *replaced = DocState::WrapNs(state_, e, old);
      xmlFree(const_cast<xmlChar*>(old->href));
      old->href = xmlStrdup(decl->href);
      return S_OK;
    }
    if (!state_->IsSpareNs(decl)) return E_INVALIDARG;  // declared on another element
    state_->TakeSpareNs(decl);
    decl->next = nullptr;
    xmlNsPtr* link = &e->nsDef;
    while (*link) link = &(*link)->next;
    *link = decl;
    return S_OK;
  }
  auto* a = reinterpret_cast<xmlAttrPtr>(DocState::Raw(attribute));
  if (a->doc != e->doc) return E_INVALIDARG;
  if (a->parent == e) return S_OK;
  if (a->parent) return E_INVALIDARG;  // belongs to another element
  xmlAttrPtr old = FindAttr(e, QName(reinterpret_cast<xmlNodePtr>(a)));
  xmlAttrPtr after = nullptr;
  if (old) {
    after = old->prev;
    if (replaced) *replaced = DocState::Wrap(state_, reinterpret_cast<xmlNodePtr>(old));
    state_->Detach(reinterpret_cast<xmlNodePtr>(old));
  } else {
    for (after = e->properties; after && after->next;) after = after->next;
  }
  state_->detached.erase(reinterpret_cast<xmlNodePtr>(a));
  a->parent = e;
  if (after) {
    a->next = after->next;
    if (after->next) after->next->prev = a;
    after->next = a;
    a->prev = after;
  } else {
    a->prev = nullptr;
    a->next = e->properties;
    if (e->properties) e->properties->prev = a;
    e->properties = a;
  }
  if (Connected(e)) FixNamespaces(state_->doc, e);
  return S_OK;
}

NodeList Node::getElementsByTagName(std::u16string_view name) const {
  std::vector<Node> v;
  if (!state_ || ns_) return NodeList();
  xmlNodePtr n = DocState::Raw(*this);
  const std::string q = ToUtf8(name);
  auto add = [&](xmlNodePtr e) {
    if (q == "*" || QName(e) == q) v.push_back(DocState::Wrap(state_, e));
  };
  if (n->type == XML_DOCUMENT_NODE) {
    ForEachElement(xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(n)), add);
  } else if (n->type == XML_ELEMENT_NODE) {
    for (xmlNodePtr c = n->children; c; c = c->next) ForEachElement(c, add);
  }
  return NodeList(std::move(v));
}

namespace {

// Checks an insertion of `child` into `parent`; S_OK when allowed.
HRESULT CheckInsert(const std::shared_ptr<DocState>& s, xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replacing) {
  if (parent->doc != s->doc && reinterpret_cast<xmlDocPtr>(parent) != s->doc) return E_INVALIDARG;
  if (child->doc != s->doc) return E_INVALIDARG;
  if (!ShowsChildren(parent)) return E_FAIL;
  if (!Movable(child)) return E_FAIL;
  for (xmlNodePtr p = parent; p; p = p->parent)
    if (p == child) return E_INVALIDARG;  // a node under itself
  if (parent->type == XML_DOCUMENT_NODE) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE || child->type == XML_ENTITY_REF_NODE)
      return E_FAIL;
    if (child->type == XML_ELEMENT_NODE) {
      xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
      if (root && root != child && root != replacing) return E_FAIL;  // one document element
    }
  }
  return S_OK;
}

}  // namespace

HRESULT Node::appendChild(const Node& child, Node* out) { return insertBefore(child, Node(), out); }

HRESULT Node::insertBefore(const Node& child, const Node& ref, Node* out) {
  if (out) *out = Node();
  if (!state_ || !child || child.state_ != state_ || child.ns_ || ns_) return E_INVALIDARG;
  xmlNodePtr parent = DocState::Raw(*this);
  xmlNodePtr c = DocState::Raw(child);
  xmlNodePtr before = nullptr;
  if (ref) {
    if (ref.state_ != state_ || ref.ns_) return E_INVALIDARG;
    before = DocState::Raw(ref);
    if (before->parent != parent) return E_INVALIDARG;
    if (before == c) {
      if (out) *out = child;
      return S_OK;
    }
  }
  if (HRESULT hr = CheckInsert(state_, parent, c, nullptr); FAILED(hr)) return hr;
  state_->Link(parent, c, before);
  if (out) *out = child;
  return S_OK;
}

HRESULT Node::replaceChild(const Node& new_child, const Node& old_child, Node* out) {
  if (out) *out = Node();
  if (!state_ || !new_child || !old_child || new_child.state_ != state_ || old_child.state_ != state_ ||
      new_child.ns_ || old_child.ns_ || ns_)
    return E_INVALIDARG;
  xmlNodePtr parent = DocState::Raw(*this);
  xmlNodePtr n = DocState::Raw(new_child);
  xmlNodePtr o = DocState::Raw(old_child);
  if (o->parent != parent) return E_INVALIDARG;
  if (n == o) {
    if (out) *out = old_child;
    return S_OK;
  }
  if (HRESULT hr = CheckInsert(state_, parent, n, o); FAILED(hr)) return hr;
  state_->Link(parent, n, o);
  state_->Detach(o);
  if (out) *out = old_child;
  return S_OK;
}

HRESULT Node::removeChild(const Node& child, Node* out) {
  if (out) *out = Node();
  if (!state_ || !child || child.state_ != state_ || child.ns_ || ns_) return E_INVALIDARG;
  xmlNodePtr parent = DocState::Raw(*this);
  xmlNodePtr c = DocState::Raw(child);
  if (c->parent != parent || c->type == XML_ATTRIBUTE_NODE || !Movable(c)) return E_INVALIDARG;
  state_->Detach(c);
  if (out) *out = child;
  return S_OK;
}

Node Node::cloneNode(bool deep) const {
  if (!state_) return Node();
  if (xmlNsPtr ns = DocState::Ns(*this)) {
    xmlNsPtr copy = state_->NewSpareNs(S(ns->href), S(ns->prefix));
    return copy ? DocState::WrapNs(state_, nullptr, copy) : Node();
  }
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_DOCUMENT_NODE || !(Movable(n) || n->type == XML_ATTRIBUTE_NODE)) return Node();
  xmlNodePtr copy = xmlDocCopyNode(n, n->doc, deep ? 1 : 2);
  if (!copy) return Node();
  state_->detached.insert(copy);
  return DocState::Wrap(state_, copy);
}

HRESULT Node::selectSingleNode(std::u16string_view xpath, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  NodeList list;
  HRESULT hr = selectNodes(xpath, &list);
  if (FAILED(hr)) return hr;
  if (list.length() == 0) return S_FALSE;
  *out = list.item(0);
  return S_OK;
}

HRESULT Node::selectNodes(std::u16string_view xpath, NodeList* out) const {
  if (!out) return E_POINTER;
  *out = NodeList();
  if (!state_ || ns_) return E_FAIL;
  if (xpath.empty()) return E_INVALIDARG;
  xmlNodePtr n = DocState::Raw(*this);
  XPathCtxt ctx(xmlXPathNewContext(n->doc ? n->doc : state_->doc));
  if (!ctx) return E_OUTOFMEMORY;
  ctx->error = NoXPathError;
  ctx->node = n;
  for (const auto& [prefix, uri] : state_->selection_ns) xmlXPathRegisterNs(ctx.get(), X(prefix), X(uri));
  const std::string expr = ToUtf8(xpath);
  XPathObj res(xmlXPathEvalExpression(X(expr), ctx.get()));
  if (!res || res->type != XPATH_NODESET) return E_FAIL;
  std::vector<Node> v;
  if (xmlNodeSetPtr set = res->nodesetval) {
    xmlXPathNodeSetSort(set);
    for (int i = 0; i < set->nodeNr; ++i) {
      xmlNodePtr m = set->nodeTab[i];
      if (m->type == XML_NAMESPACE_DECL) {
        // libxml2 hands out a copy whose `next` is the element; show the element's declaration.
        auto* copy = reinterpret_cast<xmlNsPtr>(m);
        auto* owner = reinterpret_cast<xmlNodePtr>(copy->next);
        if (owner && owner->type == XML_ELEMENT_NODE)
          if (xmlNsPtr decl = FindDecl(owner, S(copy->prefix))) v.push_back(DocState::WrapNs(state_, owner, decl));
        continue;
      }
      v.push_back(DocState::Wrap(state_, m));
    }
  }
  *out = NodeList(std::move(v));
  return S_OK;
}

// ---- NodeList ----

Node NodeList::item(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return Node();
  return nodes_[static_cast<std::size_t>(index)];
}

Node NodeList::nextNode() {
  if (next_ >= nodes_.size()) return Node();
  return nodes_[next_++];
}

Node NodeList::getNamedItem(std::u16string_view name) const {
  for (const Node& n : nodes_)
    if (n.nodeName() == name) return n;
  return Node();
}

// ---- Document ----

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
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), url.empty() ? nullptr : url.c_str(),
                               encoding, options));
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
