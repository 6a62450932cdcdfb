// The XML DOM's node lists (plat/xmldom.h).
#include "xmldom_internal.h"

namespace plat::xml {

using namespace detail;

// Gives out the nodes of a stored list by index, in turn or by name; beyond the end, or without a
// match, the answer is an empty Node.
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

}  // namespace plat::xml
