// File version information: the RT_VERSION resource read from the file's resource section
// (the library is not loaded), and the walk of a VS_VERSIONINFO block.
#include <algorithm>
#include <cstring>

#include "loader_internal.h"
#include "plat/resources.h"
#include "plat/unicode.h"
#include "win/winver.h"

namespace {

// Answers the version calls from a file's bytes. VersionBlock finds the file, reads its resource
// section and copies out the first version resource; the size call and the copy call each run it
// anew, so no state is kept between them. VerQueryValueW then works on the caller's copy alone,
// reading a tree of length-prefixed nodes with ReadNode and descending one path component at a
// time. Callers get the size, fetch the block, then query it, and the pointers they receive lie
// inside their own buffer.
std::optional<std::vector<BYTE>> VersionBlock(LPCWSTR name, DWORD* error) {
  if (!name || !*name) {
    *error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  auto host = plat::detail::FindLibraryFile(plat::U16View(name), error);
  if (!host) {
    // The finder and the section reader report errors in loader terms; here and below they are
    // changed to the ones the version calls give.
    if (*error == ERROR_MOD_NOT_FOUND) *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  auto section = plat::ReadResourceSection(*host, error);
  if (!section) {
    if (*error == ERROR_RESOURCE_DATA_NOT_FOUND) *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return std::nullopt;
  }
  auto entries = plat::ParseResourceBlob(*section);
  if (!entries) {
    *error = ERROR_BAD_EXE_FORMAT;
    return std::nullopt;
  }
  for (const auto& e : *entries) {
    // A copy is needed because the entry points into `section`, which is freed on return.
    if (e.type == plat::ResourceKey(WORD{16})) return std::vector<BYTE>(e.data, e.data + e.size);
  }
  *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  return std::nullopt;
}

// One decoded node. All positions are offsets from the start of the whole block, not from the
// node, so they can be used with the same base pointer at any depth.
struct Node {
  std::size_t start = 0, end = 0;  // the node's bytes
  std::u16string key;
  std::size_t value = 0;     // offset of the value
  WORD value_length = 0;     // characters for text values, else bytes
  WORD type = 0;             // 1 text, 0 binary
  std::size_t children = 0;  // offset of the first child
};

WORD W(const BYTE* b, std::size_t off) {
  WORD v;
  std::memcpy(&v, b + off, 2);
  return v;
}

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
std::size_t Align4(std::size_t x) { return (x + 3) & ~std::size_t{3}; }

// Reads the node at `off`, which must lie within [off, limit).
std::optional<Node> ReadNode(const BYTE* b, std::size_t off, std::size_t limit) {
  if (off + 6 > limit) return std::nullopt;
  Node n;
  const WORD len = W(b, off);
  // The six bytes are the three WORDs of the header. Insisting on them also guarantees that a walk
  // over siblings moves forward at each step.
  if (len < 6 || off + len > limit) return std::nullopt;
  n.start = off;
  n.end = off + len;
  n.value_length = W(b, off + 2);
  n.type = W(b, off + 4);
  std::size_t p = off + 6;
  for (;;) {
    if (p + 2 > n.end) return std::nullopt;
    const WORD c = W(b, p);
    p += 2;
    if (!c) break;
    n.key.push_back(static_cast<char16_t>(c));
  }
  n.value = Align4(p);
  // The length counts UTF-16 units for text and bytes for binary data, so a text value of length 5
  // takes 10 bytes.
  const std::size_t value_bytes = n.type == 1 ? std::size_t{n.value_length} * 2 : n.value_length;
  if (n.value + value_bytes > n.end) {
    if (value_bytes) return std::nullopt;
    // A node without a value may end right after its key, before the padding. Its value is then
    // placed at the end, and `children` falls at or past it, so no child is looked for.
    n.value = n.end;
  }
  n.children = Align4(n.value + value_bytes);
  return n;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  DWORD error = 0;
  auto block = VersionBlock(lptstrFilename, &error);
  if (!block) {
    SetLastError(error);
    return 0;
  }
  return static_cast<DWORD>(block->size());
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = 0;
  auto block = VersionBlock(lptstrFilename, &error);
  if (!block) {
    SetLastError(error);
    return FALSE;
  }
  // Copies what fits; a buffer shorter than the block still succeeds with the front part.
  const std::size_t n = std::min<std::size_t>(dwLen, block->size());
  std::memcpy(lpData, block->data(), n);
  // A short copy says so in its root length, so that a later walk stays inside the buffer.
  if (n >= 2 && n < block->size()) {
    const WORD len = static_cast<WORD>(n);
    std::memcpy(lpData, &len, 2);
  }
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* b = static_cast<const BYTE*>(pBlock);
  // The root's own length WORD is the only bound known here, so the caller's block must really
  // hold that many bytes.
  auto node = ReadNode(b, 0, W(b, 0));
  if (!node) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  const std::u16string_view path = plat::U16View(lpSubBlock);
  std::size_t i = 0;
  // Each turn takes one component and replaces `node` with the matching child. Runs of backslashes
  // count as one, and "\\" alone selects the root.
  while (i < path.size()) {
    while (i < path.size() && path[i] == u'\\') ++i;
    if (i >= path.size()) break;
    std::size_t j = path.find(u'\\', i);
    if (j == std::u16string_view::npos) j = path.size();
    const std::u16string_view want = path.substr(i, j - i);
    std::optional<Node> found;
    // Children follow each other on four-byte boundaries. A malformed child ends the search, since
    // its length is what leads to the next one.
    for (std::size_t c = node->children; c + 6 <= node->end;) {
      auto child = ReadNode(b, c, node->end);
      if (!child) break;
      if (plat::EqualsNoCase(child->key, want)) {
        found = child;
        break;
      }
      c = Align4(child->end);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = found;
    i = j;
  }
  if (node->value_length == 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *lplpBuffer = const_cast<BYTE*>(b + node->value);
  // Passes on the stored count unchanged: characters for text, bytes for binary.
  if (puLen) *puLen = node->value_length;
  return TRUE;
}
