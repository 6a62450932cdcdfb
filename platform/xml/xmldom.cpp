// The XML document object model over libxml2 (see plat/xmldom.h).
//
// Memory: a document's state owns its libxml2 tree, every tree it held before a reload, every
// node that was detached from a tree (or created and never inserted), and every namespace
// struct taken out of a declaration list. Nothing is freed before the state itself, which every
// handle keeps alive, so a handle never dangles. libxml2 calls that would free nodes on their
// own (text merging in xmlAddChild, xmlNodeSetContent on elements, xmlRemoveProp) are not
// used; nodes are linked and unlinked here. Trees are parsed without a dictionary, so a node's
// strings belong to the node.
//
// This file holds the libxml2 helpers the DOM's files share (xmldom_internal.h).
#include "xmldom_internal.h"

#include <libxml/xmlsave.h>

#include "plat/unicode.h"

namespace plat::xml::detail {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string S(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }
std::u16string U(const xmlChar* s) { return s ? FromUtf8(reinterpret_cast<const char*>(s)) : std::u16string(); }

// A string libxml2 allocated, freed with xmlFree.
std::u16string TakeU(xmlChar* s) {
  std::u16string r = U(s);
  if (s) xmlFree(s);
  return r;
}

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

}  // namespace plat::xml::detail
