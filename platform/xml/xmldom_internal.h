// Shared by the XML DOM's files (xmldom.cpp: the libxml2 helpers and a document's state;
// xmldom_node.cpp, xmldom_nodelist.cpp, xmldom_document.cpp: the classes of plat/xmldom.h).
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "plat/xmldom.h"

namespace plat::xml::detail {

inline constexpr const char* kXmlnsUri = "http://www.w3.org/2000/xmlns/";
const xmlChar* X(const std::string& s);
std::string S(const xmlChar* s);
std::u16string U(const xmlChar* s);
// A string libxml2 allocated, freed with xmlFree.
std::u16string TakeU(xmlChar* s);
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
std::pair<std::string, std::string> SplitQName(const std::string& q);
bool IsXmlnsName(const std::string& q, std::string* prefix);
bool ValidQName(const std::string& q);
std::string QName(xmlNodePtr n);
bool SamePrefix(const xmlChar* a, const xmlChar* b);
// Walks an element subtree (elements only), calling f on each.
template <class F>
void ForEachElement(xmlNodePtr root, F&& f) {
  if (!root || root->type != XML_ELEMENT_NODE) return;
  f(root);
  for (xmlNodePtr c = root->children; c; c = c->next) ForEachElement(c, f);
}

bool Connected(xmlNodePtr n);
// Every element and attribute of the subtree names a namespace that is declared in its scope:
// a namespace that was declared outside the subtree (or created with the node) is bound to the
// declaration in scope with the same prefix and URI, or declared on the element.
void FixNamespaces(xmlDocPtr doc, xmlNodePtr root);
bool NsInUse(xmlNodePtr root, xmlNsPtr ns);
// A copy of a subtree may lose the namespace of a name whose namespace was declared nowhere
// (a node created in a namespace and not yet inserted): binds it again, declaring at `top`.
void RestoreNs(xmlDocPtr doc, xmlNodePtr orig, xmlNodePtr copy, xmlNodePtr top);
std::string Dump(xmlNodePtr n);
// The line `line` (1-based) of a text, without its line end.
std::string LineOf(std::string_view text, int line, std::size_t* start);
bool AllBlank(const xmlChar* s);
// Drops text nodes of white space only (the platform's preserveWhiteSpace false), except under
// xml:space="preserve". Runs on a freshly parsed tree, before any handle to it exists.
void StripBlankText(xmlNodePtr e);
void NoXPathError(void*, xmlErrorPtr);
// Loading never fetches anything: external entities and subsets resolve to nothing.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*);
void NoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*);
struct FirstError {
  bool set = false;
  std::string message;
  int line = 0;
  int column = 0;
};

void CaptureError(void* user, xmlErrorPtr err);
NodeType TypeOf(xmlElementType t);
// Nodes that may be inserted into, moved within and removed from a tree.
bool Movable(xmlNodePtr n);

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
  static Node WrapNs(const std::shared_ptr<DocState>& s, xmlNodePtr owner, xmlNsPtr ns) { return Node(s, owner, ns); }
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

// The new value of an attribute, as one text child (no entity parsing of the value).
bool SetAttrValue(xmlAttrPtr a, const std::string& value);
xmlAttrPtr FindAttr(xmlNodePtr e, const std::string& qname);
xmlNsPtr FindDecl(xmlNodePtr e, const std::string& prefix);
// The nodes a node shows as children: none for attributes, entity references and DTDs, whose
// libxml2 children are not the platform's.
bool ShowsChildren(xmlNodePtr n);

}  // namespace plat::xml::detail
