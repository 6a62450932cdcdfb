// Resource blobs of shared objects: their registration at load, the ELF section reader, and
// the resource calls (LoadStringW, FindResourceW, ...).
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "loader_internal.h"
#include "plat/codepage.h"
#include "plat/resources.h"
#include "plat/unicode.h"
#include "win/winresource.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

// Parses blobs of resource entries and answers the Win32 resource calls from them. A blob reaches
// the code in two ways: RegisterResourceBlob files it under the link map of the shared object
// holding it, while ReadResourceSection copies it out of an ELF file on disk. ParseResourceBlob
// serves both and yields entries that point into the blob's bytes. The lookup calls get a module's
// entries from ModuleResourceEntries, and an HRSRC is the address of one such entry, so
// FindResourceExW must come before LoadResource or SizeofResource. g_mu guards the table of
// registered blobs.
constexpr std::size_t kHeaderSize = 16;
// Two DWORDs, two WORDs and two more DWORDs: 4 + 4 + 2 + 2 + 4 + 4 = 20 bytes, read at those
// offsets in ParseOne.
constexpr std::size_t kEntrySize = 20;

// Copies the value out instead of casting the pointer, so `off` needs no alignment. The caller
// must have checked that the whole value lies within `b`.
template <class T>
T Get(std::span<const BYTE> b, std::size_t off) {
  T v{};
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// Reads a WORD count of UTF-16 units followed by the units, without a terminator. The offset must
// be even, and both the count and the text must fit: a count of 3 at offset 40 needs bytes 40 to
// 47.
std::optional<std::u16string> NameAt(std::span<const BYTE> blob, std::size_t off) {
  if (off % 2 || off + 2 > blob.size()) return std::nullopt;
  const WORD len = Get<WORD>(blob, off);
  if (off + 2 + std::size_t{len} * 2 > blob.size()) return std::nullopt;
  std::u16string s(len, u'\0');
  std::memcpy(s.data(), blob.data() + off + 2, std::size_t{len} * 2);
  return s;
}

// One blob at the start of `blob`; its total size in `*used`.
bool ParseOne(std::span<const BYTE> all, std::vector<ResourceEntry>* out, std::size_t* used) {
  if (all.size() < kHeaderSize || std::memcmp(all.data(), kResourceMagic, 8) != 0) return false;
  const DWORD count = Get<DWORD>(all, 8);
  const DWORD total = Get<DWORD>(all, 12);
  // The blob may be shorter than the bytes given, since others can follow it, but never longer or
  // smaller than its own header.
  if (total < kHeaderSize || total > all.size()) return false;
  std::span<const BYTE> blob = all.first(total);
  // Dividing the space left avoids multiplying an unchecked count. A total of 56 leaves 40 bytes
  // after the header, so at most two entries are accepted.
  if ((blob.size() - kHeaderSize) / kEntrySize < count) return false;
  for (DWORD i = 0; i < count; ++i) {
    const std::size_t e = kHeaderSize + std::size_t{i} * kEntrySize;
    const DWORD type = Get<DWORD>(blob, e);
    const DWORD name = Get<DWORD>(blob, e + 4);
    const WORD lang = Get<WORD>(blob, e + 8);
    const WORD flags = Get<WORD>(blob, e + 10);
    const DWORD off = Get<DWORD>(blob, e + 12);
    const DWORD size = Get<DWORD>(blob, e + 16);
    // Tested by subtraction because `off + size` is a 32-bit sum and could wrap round to a small
    // number.
    if (off > blob.size() || size > blob.size() - off) return false;
    ResourceEntry r;
    // Bit 0 of the flags makes `type` the offset of a string and bit 1 does the same for `name`.
    // Without the bit the field is the numeric id itself, which must fit a WORD.
    if (flags & 1) {
      auto s = NameAt(blob, type);
      if (!s) return false;
      r.type = *s;
    } else {
      if (type > 0xFFFF) return false;
      r.type = static_cast<WORD>(type);
    }
    if (flags & 2) {
      auto s = NameAt(blob, name);
      if (!s) return false;
      r.name = *s;
    } else {
      if (name > 0xFFFF) return false;
      r.name = static_cast<WORD>(name);
    }
    r.language = lang;
    // The entry borrows the blob's bytes, so the blob must outlive every use of `data`.
    r.data = blob.data() + off;
    r.size = size;
    out->push_back(std::move(r));
  }
  *used = total;
  return true;
}

// What one shared object has registered. `blobs[i]` and `sizes[i]` describe the same blob, so both
// vectors change together, and `entries` is derived from them by Rebuild.
struct Registered {
  std::vector<const void*> blobs;
  std::vector<std::size_t> sizes;
  std::vector<ResourceEntry> entries;
};

std::mutex g_mu;
// Allocated once and never freed, so no destructor removes the table while calls made during
// program exit may still need it. Callers hold g_mu.
std::map<const void*, std::unique_ptr<Registered>>& Table() {
  static auto* t = new std::map<const void*, std::unique_ptr<Registered>>();
  return *t;
}

// Asks the dynamic linker which loaded object contains the address; null when none does. The link
// map serves as that object's key in Table().
const void* LinkMapOf(const void* address) {
  Dl_info info{};
  struct link_map* lm = nullptr;
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

// Parses all blobs again from their memory, so each must stay readable until it is unregistered.
// One that does not parse adds no entries and leaves the others in place. Callers hold g_mu.
void Rebuild(Registered* r) {
  r->entries.clear();
  for (std::size_t i = 0; i < r->blobs.size(); ++i) {
    auto parsed = ParseResourceBlob({static_cast<const BYTE*>(r->blobs[i]), r->sizes[i]});
    if (parsed) r->entries.insert(r->entries.end(), parsed->begin(), parsed->end());
  }
}

bool SameKey(const ResourceKey& a, const ResourceKey& b) { return a == b; }

// Language preference: `want` exactly, its primary language, neutral, US English, any.
const ResourceEntry* Pick(const std::vector<const ResourceEntry*>& c, WORD want) {
  if (c.empty()) return nullptr;
  auto find = [&](auto pred) -> const ResourceEntry* {
    for (const auto* e : c)
      if (pred(e->language)) return e;
    return nullptr;
  };
  // With 0x0809 wanted and only 0x0409 present, the exact test fails but the primary languages
  // agree (both 9), so 0x0409 is chosen. A `want` of zero goes straight to the neutral test.
  if (want) {
    if (auto* e = find([&](WORD l) { return l == want; })) return e;
    if (auto* e = find([&](WORD l) { return PRIMARYLANGID(l) == PRIMARYLANGID(want); })) return e;
  }
  if (auto* e = find([](WORD l) { return l == 0; })) return e;
  if (auto* e = find([](WORD l) { return l == 0x0409; })) return e;
  return c.front();
}

// Finds a resource; `exact_language` fails when that language is absent.
const ResourceEntry* Lookup(HMODULE module, const ResourceKey& type, const ResourceKey& name, WORD language,
                            bool exact_language, DWORD* error) {
  const auto* entries = detail::ModuleResourceEntries(module, error);
  if (!entries) return nullptr;
  bool type_seen = false;
  std::vector<const ResourceEntry*> candidates;
  for (const auto& e : *entries) {
    if (!SameKey(e.type, type)) continue;
    // Remembered apart from the name match, so that the error can tell an unknown type from a
    // known type lacking this name.
    type_seen = true;
    if (SameKey(e.name, name)) candidates.push_back(&e);
  }
  if (candidates.empty()) {
    *error = type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
  }
  if (exact_language) {
    for (const auto* e : candidates)
      if (e->language == language) return e;
    *error = ERROR_RESOURCE_LANG_NOT_FOUND;
    return nullptr;
  }
  return Pick(candidates, language);
}

// True when the address falls inside the module's own entry array, which rejects an HRSRC obtained
// from a different module. The entry itself is not read for this test.
bool Owns(HMODULE module, const ResourceEntry* entry) {
  DWORD e = 0;
  const auto* entries = detail::ModuleResourceEntries(module, &e);
  if (!entries || entries->empty()) return false;
  return entry >= entries->data() && entry < entries->data() + entries->size();
}

}  // namespace

// The entries point into `blob` and live only as long as it does. Empty input gives an empty list,
// but input with bytes and no blob in it is a failure, as is one malformed blob among good ones.
std::optional<std::vector<ResourceEntry>> ParseResourceBlob(std::span<const BYTE> blob) {
  std::vector<ResourceEntry> out;
  std::size_t off = 0;
  bool any = false;
  // A section may hold several blobs, each aligned, with padding between them.
  while (off + kHeaderSize <= blob.size()) {
    if (std::memcmp(blob.data() + off, kResourceMagic, 8) == 0) {
      std::size_t used = 0;
      if (!ParseOne(blob.subspan(off), &out, &used)) return std::nullopt;
      any = true;
      // Rounds up to the next multiple of eight, where the next blob may begin: 61 bytes used
      // advance by 64.
      off += (used + 7) / 8 * 8;
    } else {
      off += 8;
    }
  }
  if (!any && !blob.empty()) return std::nullopt;
  return out;
}

// Works on the bytes of the file alone, so nothing from it is mapped or run. Accepts 64-bit
// little-endian ELF, and tells a malformed file (ERROR_BAD_EXE_FORMAT) from one without the
// section (ERROR_RESOURCE_DATA_NOT_FOUND); VersionBlock depends on that difference.
std::optional<std::vector<BYTE>> ReadResourceSection(const fs::path& host_file, DWORD* error) {
  std::ifstream in(host_file, std::ios::binary);
  if (!in) {
    *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::span<const BYTE> f(file);
  Elf64_Ehdr h{};
  if (f.size() < sizeof h) {
    *error = ERROR_BAD_EXE_FORMAT;
    return std::nullopt;
  }
  std::memcpy(&h, f.data(), sizeof h);
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
      h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_shentsize != sizeof(Elf64_Shdr)) {
    *error = ERROR_BAD_EXE_FORMAT;
    return std::nullopt;
  }
  auto section = [&](std::size_t i, Elf64_Shdr* s) {
    const std::size_t off = h.e_shoff + i * sizeof(Elf64_Shdr);
    // The last test catches a sum that wrapped past the top of size_t, which would otherwise look
    // like a small, valid offset.
    if (h.e_shoff > f.size() || off + sizeof(Elf64_Shdr) > f.size() || off < h.e_shoff) return false;
    std::memcpy(s, f.data() + off, sizeof *s);
    return true;
  };
  Elf64_Shdr names{};
  // Section names are offsets into this one string section, so it must be found and lie wholly
  // inside the file before the loop below can compare names.
  if (h.e_shstrndx >= h.e_shnum || !section(h.e_shstrndx, &names) || names.sh_offset > f.size() ||
      names.sh_size > f.size() - names.sh_offset) {
    *error = ERROR_BAD_EXE_FORMAT;
    return std::nullopt;
  }
  const std::string_view wanted = kResourceSection;
  for (std::size_t i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr s{};
    if (!section(i, &s)) break;
    if (s.sh_name >= names.sh_size) continue;
    const char* n = reinterpret_cast<const char*>(f.data() + names.sh_offset + s.sh_name);
    const std::size_t max = names.sh_size - s.sh_name;
    // strnlen stops at the end of the name table, so a last name without a terminator cannot run
    // on into other bytes.
    if (std::string_view(n, strnlen(n, max)) != wanted) continue;
    // A SHT_NOBITS section takes up no bytes in the file, so there would be nothing to copy.
    if (s.sh_type == SHT_NOBITS || s.sh_offset > f.size() || s.sh_size > f.size() - s.sh_offset) {
      *error = ERROR_BAD_EXE_FORMAT;
      return std::nullopt;
    }
    return std::vector<BYTE>(f.begin() + static_cast<std::ptrdiff_t>(s.sh_offset),
                             f.begin() + static_cast<std::ptrdiff_t>(s.sh_offset + s.sh_size));
  }
  *error = ERROR_RESOURCE_DATA_NOT_FOUND;
  return std::nullopt;
}

void RegisterResourceBlob(const void* blob, std::size_t size) {
  // Looked up before the lock is taken, so g_mu is not held during the call into the dynamic
  // linker.
  const void* lm = LinkMapOf(blob);
  std::lock_guard lock(g_mu);
  auto& slot = Table()[lm];
  if (!slot) slot = std::make_unique<Registered>();
  slot->blobs.push_back(blob);
  slot->sizes.push_back(size);
  Rebuild(slot.get());
}

void UnregisterResourceBlob(const void* blob) {
  std::lock_guard lock(g_mu);
  auto& t = Table();
  for (auto it = t.begin(); it != t.end(); ++it) {
    auto& r = *it->second;
    auto pos = std::find(r.blobs.begin(), r.blobs.end(), blob);
    if (pos == r.blobs.end()) continue;
    // The size goes first because `pos` points into `blobs`, and erasing there would invalidate it
    // before the index is computed.
    r.sizes.erase(r.sizes.begin() + (pos - r.blobs.begin()));
    r.blobs.erase(pos);
    if (r.blobs.empty()) {
      // With its last blob gone the object leaves the table, and RegisteredResources answers null
      // for it again. The return below ends the loop, as `it` is no longer valid.
      t.erase(it);
    } else {
      Rebuild(&r);
    }
    return;
  }
}

namespace detail {
const std::vector<ResourceEntry>* RegisteredResources(const void* link_map) {
  std::lock_guard lock(g_mu);
  auto it = Table().find(link_map);
  return it == Table().end() ? nullptr : &it->second->entries;
}
}  // namespace detail

// Turns the three Win32 spellings into one key: an integer disguised as a pointer, "#123" as the
// number 123, or a name in upper case. "#70000" exceeds a WORD and "#12a" has a letter, so both
// stay names.
ResourceKey KeyFromArgument(LPCWSTR arg) {
  if (IS_INTRESOURCE(arg)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg));
  std::u16string_view s = U16View(arg);
  if (s.size() > 1 && s[0] == u'#') {
    unsigned v = 0;
    // A hash and five digits are enough for 65535; longer text is refused here, so a sum that
    // wrapped in the loop is never used.
    bool ok = s.size() <= 6;
    for (char16_t c : s.substr(1)) {
      if (c < u'0' || c > u'9') ok = false;
      v = v * 10 + static_cast<unsigned>(c - u'0');
    }
    if (ok && v <= 0xFFFF) return static_cast<WORD>(v);
  }
  return ToUpper(s);
}

std::optional<std::span<const BYTE>> FindModuleResource(HMODULE module, const ResourceKey& type,
                                                        const ResourceKey& name, WORD language) {
  DWORD e = 0;
  const ResourceEntry* r = Lookup(module, type, name, language, false, &e);
  if (!r) return std::nullopt;
  return std::span<const BYTE>(r->data, r->size);
}

std::optional<std::u16string_view> FindModuleString(HMODULE module, UINT id) {
  if (id > 0xFFFF) return std::nullopt;
  // Strings are stored in blocks of sixteen numbered from one. Id 100 is in block (100 >> 4) + 1 =
  // 7, at position 100 & 15 = 4, and the loop steps over the four length-prefixed strings before
  // it.
  auto block = FindModuleResource(module, WORD{6}, static_cast<WORD>((id >> 4) + 1));
  if (!block) return std::nullopt;
  std::size_t off = 0;
  for (UINT i = 0; i <= (id & 15); ++i) {
    if (off + 2 > block->size()) return std::nullopt;
    WORD len = 0;
    std::memcpy(&len, block->data() + off, 2);
    off += 2;
    if (off + std::size_t{len} * 2 > block->size()) return std::nullopt;
    if (i == (id & 15)) {
      // An empty slot only holds the place of an id that has no string, so it counts as not found.
      if (len == 0) return std::nullopt;
      // The view points into the module's data and has no terminator after it; callers must use
      // its length.
      return std::u16string_view(reinterpret_cast<const char16_t*>(block->data() + off), len);
    }
    off += std::size_t{len} * 2;
  }
  return std::nullopt;
}

}  // namespace plat

// Copies at most `cchBufferMax - 1` units, adds the terminator and returns the number copied
// without it. A size of 1 therefore yields an empty string and 0.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto s = plat::FindModuleString(hInstance, uID);
  if (cchBufferMax == 0) {
    // The read-only form: the buffer receives a pointer to the string itself.
    const WCHAR* p = s ? s->data() : nullptr;
    std::memcpy(lpBuffer, &p, sizeof p);
    if (!s) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return s ? static_cast<int>(s->size()) : 0;
  }
  if (!s) {
    lpBuffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const std::size_t n = std::min<std::size_t>(s->size(), static_cast<std::size_t>(cchBufferMax - 1));
  std::copy_n(s->data(), n, lpBuffer);
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

// Has no read-only form, so a size of zero is refused. The text is converted first and the limit
// then applies to the converted bytes.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto s = plat::FindModuleString(hInstance, uID);
  if (!s) {
    lpBuffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const std::string a = plat::ToAnsi(*s);
  const std::size_t n = std::min<std::size_t>(a.size(), static_cast<std::size_t>(cchBufferMax - 1));
  std::memcpy(lpBuffer, a.data(), n);
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  if (!lpType || !lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD e = 0;
  // A nonzero language must be present exactly; zero leaves the choice to the preference order in
  // Pick.
  const auto* r = plat::Lookup(hModule, plat::KeyFromArgument(lpType), plat::KeyFromArgument(lpName), wLanguage,
                               wLanguage != 0, &e);
  if (!r) {
    SetLastError(e);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<plat::ResourceEntry*>(r));
}

// Name and type come in the opposite order to FindResourceExW, hence the swap.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return FindResourceExW(hModule, lpType, lpName, 0);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const auto* r = reinterpret_cast<const plat::ResourceEntry*>(hResInfo);
  if (!r || !plat::Owns(hModule, r)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The handle is the data's own address, which is why LockResource can hand it straight back and
  // FreeResource has nothing to release.
  return const_cast<BYTE*>(r->data);
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const auto* r = reinterpret_cast<const plat::ResourceEntry*>(hResInfo);
  if (!r || !plat::Owns(hModule, r)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return r->size;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

// In the Win32 contract zero means success for this call.
BOOL FreeResource(HGLOBAL) { return FALSE; }
