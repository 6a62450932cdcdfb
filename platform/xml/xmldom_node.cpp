// The XML DOM's nodes (plat/xmldom.h): reading them, their attributes and namespaces,
// selection, and changes to the tree.
#include "xmldom_internal.h"

#include <libxml/xpathInternals.h>

#include "plat/unicode.h"

namespace plat::xml {

using namespace detail;

// Presents a libxml2 tree as DOM nodes. A Node pairs the shared document state with a raw libxml2
// pointer or with a namespace declaration, which libxml2 keeps apart from the attributes and which
// is shown here as an xmlns attribute. The methods therefore mostly test for a missing state
// first, then for a declaration, and only then look at the raw node's type. Tree changes go
// through the state, whose detached set and spare declarations hold what belongs to no parent,
// such as a fresh clone; setAttributeNode takes entries out again when it attaches them.
NodeType Node::nodeType() const {
  if (!state_) return NodeType::Invalid;
  if (ns_) return NodeType::Attribute;
  return TypeOf(DocState::Raw(*this)->type);
}

std::u16string Node::nodeName() const {
  if (!state_) return {};
  // A default declaration has a null prefix and is called plain xmlns; one that binds the prefix a
  // is called xmlns:a.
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
  // The local part of xmlns:a is a. The default declaration has no colon, so its whole name is the
  // local part.
  if (xmlNsPtr ns = DocState::Ns(*this)) return ns->prefix ? U(ns->prefix) : u"xmlns";
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) {
    // A name made without a namespace may still carry a prefix in its text.
    std::string name = S(n->name);
    // With a bound namespace libxml2 keeps only the local part in name, so the split is needed
    // just when ns is null: an unbound p:item gives item.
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
  // Without a bound namespace the prefix can only come from the name's own text, as in baseName:
  // p:item gives p.
  return FromUtf8(SplitQName(S(n->name)).first);
}

std::u16string Node::namespaceURI() const {
  if (!state_) return {};
  // A declaration is itself in the fixed xmlns namespace, whatever URI it binds; the bound URI is
  // what text() returns.
  if (ns_) return FromUtf8(kXmlnsUri);
  xmlNodePtr n = DocState::Raw(*this);
  if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns) return U(n->ns->href);
  return {};
}

std::u16string Node::text() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) return U(ns->href);
  xmlNodePtr n = DocState::Raw(*this);
  // A document answers with the text of its root element, so comments beside the root do not
  // count. Without a root the result is empty.
  if (n->type == XML_DOCUMENT_NODE) n = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(n));
  if (!n) return {};
  // xmlNodeGetContent returns a newly allocated string that the caller owns, hence TakeU here and
  // plain U for strings that stay in the tree.
  return TakeU(xmlNodeGetContent(n));
}

HRESULT Node::put_text(std::u16string_view text) {
  if (!state_) return E_POINTER;
  const std::string v = ToUtf8(text);
  if (xmlNsPtr ns = DocState::Ns(*this)) {
    // The declaration owns its href, so the old string is freed and a copy put in. Names in the
    // namespace point to the xmlNs itself and so take on the new URI at once.
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = xmlStrdup(X(v));
    return S_OK;
  }
  xmlNodePtr n = DocState::Raw(*this);
  switch (n->type) {
    // The loop reads the first child again each time, so it ends only because Detach unlinks that
    // child. Old children leave as they do in removeChild; they are not freed here.
    case XML_ELEMENT_NODE: {
      while (n->children) state_->Detach(n->children);
      // Empty text leaves the element with no children rather than with an empty text node.
      if (v.empty()) return S_OK;
      // xmlNewDocText takes the string literally. Setting the content of the element directly
      // would make libxml2 read an & as the start of an entity reference.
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

// Elements and documents have no value, and nullopt tells that apart from an empty value. text()
// does answer for them.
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
  // nodeValue() serves as the test for kinds that have a value, so an element never reaches
  // put_text from here and keeps its children.
  if (!nodeValue()) return state_ ? E_FAIL : E_POINTER;
  return put_text(value);
}

std::u16string Node::xml() const {
  if (!state_) return {};
  if (xmlNsPtr ns = DocState::Ns(*this)) {
    // The URI is escaped to stand between double quotes: x&y becomes x&amp;y. Going byte by byte
    // is sound in UTF-8, because the bytes of a longer character are all 0x80 or above and match
    // none of the three.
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
    // The XML declaration is written only if the state records one and this node is the state's
    // own document. It names no encoding.
    if (state_->has_declaration && reinterpret_cast<xmlDocPtr>(n) == state_->doc) out += "<?xml version=\"1.0\"?>\r\n";
    // Each top-level node, the last one too, is followed by a line break.
    for (xmlNodePtr c = n->children; c; c = c->next) out += Dump(c) + "\r\n";
    return FromUtf8(out);
  }
  if (n->type == XML_ELEMENT_NODE && !Connected(n)) {
    // Outside the tree, names may use namespaces declared nowhere in the subtree: a copy gets
    // the declarations it needs at its top.
    xmlNodePtr copy = xmlDocCopyNode(n, n->doc, 1);
    // The copy is in neither the tree nor the detached set, so this block has to free it itself
    // once it is written out.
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
  // libxml2 sets an attribute's parent to its element, but in the DOM an attribute has no parent.
  if (n->type == XML_ATTRIBUTE_NODE) return Node();
  return DocState::Wrap(state_, n->parent);
}

Node Node::firstChild() const {
  if (!state_ || ns_) return Node();
  xmlNodePtr n = DocState::Raw(*this);
  // ShowsChildren decides for which kinds the children in libxml2's tree are visible. lastChild
  // asks the same question, so both ends of the list agree.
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
  // libxml2 chains attributes through prev and next as well. Those links are hidden, so that a
  // sibling walk cannot run through an element's attributes.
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

// The list is a snapshot: later changes to the tree neither add nodes to it nor drop any. An empty
// Node gives an empty list, as firstChild does the check.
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
  // libxml2 keeps declarations and attributes in two lists. Declarations come first here, so an
  // element written with a="1" and then xmlns:p="u" lists xmlns:p before a.
  for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) v.push_back(DocState::WrapNs(state_, e, ns));
  for (xmlAttrPtr a = e->properties; a; a = a->next)
    v.push_back(DocState::Wrap(state_, reinterpret_cast<xmlNodePtr>(a)));
  return NodeList(std::move(v));
}

// A missing attribute gives nullopt, one that is present but empty gives an empty string.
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
  // Names such as xmlns and xmlns:p are looked up among the element's declarations, since libxml2
  // does not list them as attributes.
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
  // The name is checked before anything changes, so a refused call leaves the element as it was.
  if (!ValidQName(q)) return E_INVALIDARG;
  std::string prefix;
  if (IsXmlnsName(q, &prefix)) {
    if (xmlNsPtr ns = FindDecl(e, prefix)) {
      // A new URI goes into the existing xmlNs, which moves every name already bound to that
      // declaration into the new namespace.
      if (!xmlStrEqual(ns->href, X(v))) {
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(X(v));
      }
      return S_OK;
    }
    // xmlNewNs adds the declaration to the element; a null prefix makes it the default namespace.
    return xmlNewNs(e, X(v), prefix.empty() ? nullptr : X(prefix)) ? S_OK : E_OUTOFMEMORY;
  }
  if (xmlAttrPtr a = FindAttr(e, q)) return SetAttrValue(a, v) ? S_OK : E_OUTOFMEMORY;
  auto [p, local] = SplitQName(q);
  // The search also covers the ancestors and knows the built-in prefix xml, so xml:lang is bound
  // without a declaration. An unprefixed attribute is in no namespace, even where a default one is
  // declared.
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
    // S_FALSE tells the caller that there was nothing to remove.
    if (!ns) return S_FALSE;
    // A declaration that names of the subtree still use stays: they could not be written
    // without it.
    if (NsInUse(e, ns)) return S_OK;
    // The walk has no test for the list's end: it relies on FindDecl having returned a declaration
    // from this element's own nsDef list.
    xmlNsPtr* link = &e->nsDef;
    while (*link != ns) link = &(*link)->next;
    *link = ns->next;
    ns->next = nullptr;
    // The declaration is not freed but handed to the state, from where setAttributeNode can put it
    // on an element again.
    state_->spare_ns.push_back(ns);
    return S_OK;
  }
  xmlAttrPtr a = FindAttr(e, q);
  if (!a) return S_FALSE;
  state_->Detach(reinterpret_cast<xmlNodePtr>(a));
  return S_OK;
}

// Attaches a free attribute or declaration of the same document state. One that this element
// already has is accepted without a change, one that sits on another element is refused.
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
    // The state gives the declaration up before the element takes it, so that it has one owner. It
    // then goes to the end of the nsDef list.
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
    // The place must be read before Detach unlinks the old attribute. Null means that the old one
    // was first.
    after = old->prev;
    if (replaced) *replaced = DocState::Wrap(state_, reinterpret_cast<xmlNodePtr>(old));
    state_->Detach(reinterpret_cast<xmlNodePtr>(old));
  } else {
    // With nothing to replace, the new attribute goes after the last one; after stays null when
    // the element has none.
    for (after = e->properties; after && after->next;) after = after->next;
  }
  // From here on the element owns the attribute, so it must leave the state's detached set.
  state_->detached.erase(reinterpret_cast<xmlNodePtr>(a));
  a->parent = e;
  if (after) {
    // Replacing y in x, y, z: after is x, whose next is z once y is detached, so the new attribute
    // lands between x and z.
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
  // The attribute may be bound to a declaration that is not in scope here. Only a connected
  // element is put right now; xml() adds missing declarations for a subtree outside the tree.
  if (Connected(e)) FixNamespaces(state_->doc, e);
  return S_OK;
}

NodeList Node::getElementsByTagName(std::u16string_view name) const {
  std::vector<Node> v;
  if (!state_ || ns_) return NodeList();
  xmlNodePtr n = DocState::Raw(*this);
  const std::string q = ToUtf8(name);
  auto add = [&](xmlNodePtr e) {
    // The name is compared as written, prefix included, and namespaces play no part: item does not
    // find p:item.
    if (q == "*" || QName(e) == q) v.push_back(DocState::Wrap(state_, e));
  };
  // On a document the root element itself can match; on an element only its descendants can.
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
  // The walk starts at the parent itself, so putting a node into itself is refused as well as
  // putting it under a descendant.
  for (xmlNodePtr p = parent; p; p = p->parent)
    if (p == child) return E_INVALIDARG;  // a node under itself
  if (parent->type == XML_DOCUMENT_NODE) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE || child->type == XML_ENTITY_REF_NODE)
      return E_FAIL;
    if (child->type == XML_ELEMENT_NODE) {
      xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
      // The existing root is no obstacle when it is the node being moved, or when it is about to
      // be replaced: replaceChild links the new root while the old one is still in place.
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
    // A node placed before itself stays where it is. Link must not get the moved node as its own
    // anchor.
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
  // The old child marks the place, so it leaves last: a, o, b becomes a, n, o, b and then a, n, b.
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
  // The parent test alone would let attributes through, because libxml2 gives them their element
  // as parent.
  if (c->parent != parent || c->type == XML_ATTRIBUTE_NODE || !Movable(c)) return E_INVALIDARG;
  state_->Detach(c);
  if (out) *out = child;
  return S_OK;
}

Node Node::cloneNode(bool deep) const {
  if (!state_) return Node();
  if (xmlNsPtr ns = DocState::Ns(*this)) {
    // The copied declaration belongs to no element, so it starts out as a spare one and is wrapped
    // with a null owner.
    xmlNsPtr copy = state_->NewSpareNs(S(ns->href), S(ns->prefix));
    return copy ? DocState::WrapNs(state_, nullptr, copy) : Node();
  }
  xmlNodePtr n = DocState::Raw(*this);
  if (n->type == XML_DOCUMENT_NODE || !(Movable(n) || n->type == XML_ATTRIBUTE_NODE)) return Node();
  // For libxml2, 1 copies everything below the node, while 2 copies attributes and declarations
  // but no children.
  xmlNodePtr copy = xmlDocCopyNode(n, n->doc, deep ? 1 : 2);
  if (!copy) return Node();
  // The copy has no parent that would own it, so the state has to keep track of it.
  state_->detached.insert(copy);
  return DocState::Wrap(state_, copy);
}

HRESULT Node::selectSingleNode(std::u16string_view xpath, Node* out) const {
  if (!out) return E_POINTER;
  *out = Node();
  NodeList list;
  HRESULT hr = selectNodes(xpath, &list);
  if (FAILED(hr)) return hr;
  // No match is S_FALSE, which still passes SUCCEEDED; callers who need a node must check for S_OK
  // or look at out.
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
  // Relative expressions start at this node; one that begins with a slash starts at the root of
  // its tree.
  ctx->node = n;
  // In XPath 1.0 an unprefixed name matches only names in no namespace. Elements in a namespace
  // are therefore reached through prefixes registered here.
  for (const auto& [prefix, uri] : state_->selection_ns) xmlXPathRegisterNs(ctx.get(), X(prefix), X(uri));
  const std::string expr = ToUtf8(xpath);
  XPathObj res(xmlXPathEvalExpression(X(expr), ctx.get()));
  // An expression such as count(//a) evaluates well but yields a number, so it fails here too. An
  // empty node set is a success.
  if (!res || res->type != XPATH_NODESET) return E_FAIL;
  std::vector<Node> v;
  if (xmlNodeSetPtr set = res->nodesetval) {
    // Evaluation does not promise an order. Sorting gives document order, which selectSingleNode
    // relies on to return the first match.
    xmlXPathNodeSetSort(set);
    for (int i = 0; i < set->nodeNr; ++i) {
      xmlNodePtr m = set->nodeTab[i];
      if (m->type == XML_NAMESPACE_DECL) {
        // libxml2 hands out a copy whose `next` is the element; show the element's declaration.
        auto* copy = reinterpret_cast<xmlNsPtr>(m);
        // The copy is freed together with the result object, so no Node may keep a pointer to it.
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

}  // namespace plat::xml
