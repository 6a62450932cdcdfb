// The XML document object model of the platform, over libxml2: documents of versions 3 and 6,
// nodes, attributes, XPath selection with selection namespaces, creation and tree changes, and
// serialisation. Names follow the platform's DOM (documentElement, selectSingleNode,
// setProperty("SelectionNamespaces", ...), createNode, replaceChild, nodeTypedValue, parseError,
// ...) so that code written against it reads the same; texts are UTF-16.
//
// A document and its nodes are used by one thread at a time.
//
// Handles: `Node`, `Document` and `NodeList` are cheap copyable handles. Every handle keeps its
// document alive, and no node is freed while any handle of the document exists: a removed or
// replaced node stays valid (detached) and may be inserted again. Several handles may name the
// same node; `==` compares the nodes.
//
// Safety: loading never reads anything outside the given text or file: no external entity, no
// external DTD subset, no network, no XInclude; entity expansion is bounded by libxml2's limits.
// A document of version 6 refuses a DTD unless "ProhibitDTD" is set to false, as the platform's.
//
// Differences between the versions: version 3 selects with "XSLPattern" by default, version 6
// with "XPath" (and refuses "XSLPattern"); both are evaluated as XPath 1.0, which agrees with the
// patterns the system uses (paths, predicates on attributes). Version 6 prohibits DTDs by default.
//
// Attributes: an element's namespace declarations are shown among its attributes, first, as
// the platform shows them ("xmlns:psf" with the namespace as value, namespaceURI
// "http://www.w3.org/2000/xmlns/"), followed by the other attributes in document order.
// Setting "xmlns:p" declares a namespace; removing it drops the declaration, except while names
// of the element's subtree still use it (they could not be written without it), so the
// document always serialises. A prefix used only inside attribute values ("ns0000:Snapshot")
// does not count as a use.
//
// Errors are HRESULTs: S_OK, S_FALSE (nothing found / not loaded), E_INVALIDARG (bad argument,
// a node of another document, a node under itself), E_FAIL (an operation the node type does not
// have, a bad XPath expression), E_POINTER (missing out parameter), E_OUTOFMEMORY.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/winerror.h"

namespace plat::xml {

namespace detail {
struct DocState;
}

enum class DomVersion { V3, V6 };

// The platform's node type numbers.
enum class NodeType : int {
  Invalid = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  CDataSection = 4,
  EntityReference = 5,
  Entity = 6,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  DocumentFragment = 11,
  Notation = 12,
};

class Document;
class NodeList;

class Node {
 public:
  Node() = default;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const Node& a, const Node& b) {
    return a.state_ == b.state_ && a.node_ == b.node_ && a.ns_ == b.ns_;
  }

  NodeType nodeType() const;
  // "psf:Value", "#text", "#comment", "#cdata-section", "#document", "xmlns:psf", ...
  std::u16string nodeName() const;
  std::u16string baseName() const;      // local part: "Value", "psf" for "xmlns:psf"
  std::u16string prefix() const;        // "psf", "" without prefix
  std::u16string namespaceURI() const;  // "" when in no namespace

  // Text of the node and every descendant (an attribute's value).
  std::u16string text() const;
  // Replaces the children of an element by one text node (or sets an attribute's value).
  HRESULT put_text(std::u16string_view text);
  // Value of an attribute, text, comment, CDATA or processing instruction; nullopt otherwise.
  std::optional<std::u16string> nodeValue() const;
  HRESULT put_nodeValue(std::u16string_view value);
  // The typed value: without a declared data type, the text.
  std::u16string nodeTypedValue() const { return text(); }
  // The node as XML text. A document gives every top-level node followed by CR LF.
  std::u16string xml() const;

  Node parentNode() const;
  Node firstChild() const;
  Node lastChild() const;
  Node previousSibling() const;
  Node nextSibling() const;
  bool hasChildNodes() const;
  NodeList childNodes() const;
  Document ownerDocument() const;

  // Attributes of an element (namespace declarations first); empty for other nodes.
  NodeList attributes() const;
  // nullopt when the element has no such attribute (qualified name, "xmlns:p" included).
  std::optional<std::u16string> getAttribute(std::u16string_view name) const;
  HRESULT setAttribute(std::u16string_view name, std::u16string_view value);
  // S_FALSE when there was no such attribute.
  HRESULT removeAttribute(std::u16string_view name);
  Node getAttributeNode(std::u16string_view name) const;
  // Puts an attribute node (from createAttribute/createNode) on the element; an attribute of
  // the same name is replaced and handed back in `*replaced`.
  HRESULT setAttributeNode(const Node& attribute, Node* replaced = nullptr);
  // Descendant elements (not the node itself) named `name`, "*" for all, in document order.
  NodeList getElementsByTagName(std::u16string_view name) const;

  // Tree changes. The new child must belong to the same document, must not be the node or one
  // of its ancestors, and is moved when it is already in the tree. `*out` gets the inserted or
  // removed node.
  HRESULT appendChild(const Node& child, Node* out = nullptr);
  // `ref` null appends.
  HRESULT insertBefore(const Node& child, const Node& ref, Node* out = nullptr);
  HRESULT replaceChild(const Node& new_child, const Node& old_child, Node* out = nullptr);
  HRESULT removeChild(const Node& child, Node* out = nullptr);
  // A detached copy (with the descendants when `deep`).
  Node cloneNode(bool deep) const;

  // XPath from this node, with the document's selection namespaces. S_OK with the first node in
  // document order, S_FALSE and a null node when nothing matches, E_FAIL for a bad expression
  // (or one that does not give nodes, or an unregistered prefix), E_INVALIDARG for an empty one.
  HRESULT selectSingleNode(std::u16string_view xpath, Node* out) const;
  HRESULT selectNodes(std::u16string_view xpath, NodeList* out) const;

 protected:
  friend struct detail::DocState;
  friend class NodeList;
  friend class Document;
  Node(std::shared_ptr<detail::DocState> state, void* node, void* ns)
      : state_(std::move(state)), node_(node), ns_(ns) {}

  std::shared_ptr<detail::DocState> state_;
  void* node_ = nullptr;  // xmlNode (or xmlDoc) of the node; the owner element of a declaration
  void* ns_ = nullptr;    // xmlNs of a namespace declaration shown as an attribute
};

// A list of nodes taken when it is asked for (later tree changes do not change it).
class NodeList {
 public:
  NodeList() = default;
  explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
  LONG length() const { return static_cast<LONG>(nodes_.size()); }
  // A null node past the end.
  Node item(LONG index) const;
  // The platform's iteration: nextNode() gives the nodes in order, then a null node.
  Node nextNode();
  void reset() { next_ = 0; }
  // The attribute (or node) of that name in the list.
  Node getNamedItem(std::u16string_view name) const;
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

 private:
  std::vector<Node> nodes_;
  std::size_t next_ = 0;
};

struct ParseError {
  LONG errorCode = 0;      // 0 when the last load succeeded
  std::u16string reason;   // what is wrong, followed by CR LF
  std::u16string srcText;  // the text of the line in error
  std::u16string url;      // the path given to load, empty for loadXML
  LONG line = 0;           // 1-based
  LONG linepos = 0;        // 1-based character position in the line
  LONG filepos = 0;        // 0-based character position in the text
};

class Document : public Node {
 public:
  Document() = default;
  // A new empty document.
  static Document Create(DomVersion version);

  DomVersion version() const;

  // Loading is synchronous whatever `async` says; the property is kept for callers that set it.
  bool async() const;
  void put_async(bool value);
  // Kept for callers; external resources are never resolved and no DTD validation is done.
  bool resolveExternals() const;
  void put_resolveExternals(bool value);
  bool validateOnParse() const;
  void put_validateOnParse(bool value);
  // false (the default): text nodes of white space only are dropped while loading, unless
  // inside xml:space="preserve".
  bool preserveWhiteSpace() const;
  void put_preserveWhiteSpace(bool value);

  // Loads a file by its Windows path (mapped into the system root), or a text. S_OK when loaded;
  // S_FALSE when not, with parseError() telling why and the document left empty.
  HRESULT load(std::u16string_view windows_path);
  HRESULT loadXML(std::u16string_view text);
  const ParseError& parseError() const;

  // Writes the document (UTF-8, with an XML declaration) to a Windows path, replacing the file
  // as a whole. HRESULT_FROM_WIN32 of the path or write error on failure.
  HRESULT save(std::u16string_view windows_path) const;

  Node documentElement() const;

  // "SelectionLanguage" ("XPath" or, version 3 only, "XSLPattern"), "SelectionNamespaces"
  // (space-separated xmlns:p='uri' declarations; other attributes in the text are ignored),
  // "ProhibitDTD" ("true"/"false"). Other names: E_INVALIDARG.
  HRESULT setProperty(std::u16string_view name, std::u16string_view value);
  HRESULT setProperty(std::u16string_view name, bool value);
  HRESULT setProperty(std::u16string_view name, const char16_t* value) {
    return setProperty(name, std::u16string_view(value));
  }
  HRESULT getProperty(std::u16string_view name, std::u16string* value) const;

  // New detached nodes. A qualified name "p:n" with a namespace URI puts the node in that
  // namespace; the declaration is made where the node is inserted when none is in scope there.
  // Null node with a bad name (or a text node with a name).
  Node createElement(std::u16string_view name);
  Node createAttribute(std::u16string_view name);
  Node createTextNode(std::u16string_view text);
  Node createComment(std::u16string_view text);
  Node createCDATASection(std::u16string_view text);
  Node createNode(NodeType type, std::u16string_view name, std::u16string_view namespace_uri);

 private:
  friend class Node;
  friend struct detail::DocState;
  explicit Document(std::shared_ptr<detail::DocState> state);
};

}  // namespace plat::xml
