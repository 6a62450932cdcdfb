// Shell links: the link file's layout (shell/linkfile.h) and the CLSID_ShellLink object with
// its IShellLinkW and IPersistFile.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "commdlg_internal.h"
#include "plat/codepage.h"
#include "win/winnls.h"
#include "plat/filestream.h"
#include "plat/sysroot.h"
#include "shell/linkfile.h"
#include "shell/shelllink.h"
#include "win/errhandlingapi.h"
#include "win/shlobj.h"

namespace plat::shell {
namespace {

constexpr char kMagic[4] = {'M', 'F', 'P', 'L'};
constexpr std::uint16_t kVersion = 1;
// Magic 4, version 2, text count 2, show command 4, hot key 2, a zero field 2 and icon index 4
// make the 20 bytes. WriteLinkFile and ReadLinkFile must agree on these offsets.
constexpr std::size_t kHeaderBytes = 20;
// Kinds are numbered from 1 to this value, and the loops cast the number straight to LinkText.
// Field needs a case for each of them, since its callers dereference the result unchecked.
constexpr std::size_t kTextKinds = 6;
// A link file holds at most the header and six texts at their limits.
constexpr std::size_t kMaxLinkBytes = 8192;

// Low byte first whatever the host's byte order: 0x1234 goes out as 34 12.
void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
// Built byte by byte, so p needs no alignment. The caller has to know that the bytes are there.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16); }

// The one mapping from a kind to its member, used for writing, reading and setting alike. The
// pointer leads into `link` and lives no longer than it.
std::u16string* Field(LinkData& link, LinkText kind) {
  switch (kind) {
    case LinkText::Target: return &link.target;
    case LinkText::Arguments: return &link.arguments;
    case LinkText::WorkingFolder: return &link.working_folder;
    case LinkText::Description: return &link.description;
    case LinkText::IconFile: return &link.icon_file;
    case LinkText::RelativePath: return &link.relative_path;
  }
  return nullptr;
}

}  // namespace

// The limits leave out the NUL: 1023 characters for arguments and description, 259 for the other
// four. The largest file is then 20 + 6 * 4 + 2 * (4 * 259 + 2 * 1023) = 6208 bytes, within
// kMaxLinkBytes. Raising a limit means checking that sum again.
std::size_t LinkTextLimit(LinkText kind) {
  return kind == LinkText::Arguments || kind == LinkText::Description ? INFOTIPSIZE - 1 : MAX_PATH - 1;
}

std::string WriteLinkFile(const LinkData& link) {
  // Field takes a link it may change, so the const argument is copied to look its texts up.
  LinkData copy = link;
  std::string out(kMagic, 4);
  Put16(out, kVersion);
  std::uint16_t count = 0;
  // The count stands in the header ahead of the texts, so the texts are gone through once for
  // counting and once more for writing.
  for (std::uint16_t k = 1; k <= kTextKinds; ++k)
    if (!Field(copy, static_cast<LinkText>(k))->empty()) ++count;
  Put16(out, count);
  Put32(out, link.show_command);
  Put16(out, link.hot_key);
  // ReadLinkFile refuses a file in which this field is not zero.
  Put16(out, 0);
  // A negative index keeps its bits: -5 is stored as 0xFFFFFFFB and cast back on reading.
  Put32(out, static_cast<std::uint32_t>(link.icon_index));
  for (std::uint16_t k = 1; k <= kTextKinds; ++k) {
    const std::u16string& text = *Field(copy, static_cast<LinkText>(k));
    if (text.empty()) continue;
    // A text is its kind, its length in UTF-16 units and the units, with no NUL. "ab" as kind 1
    // gives 01 00 02 00 61 00 62 00. The length fits 16 bits as long as texts keep to
    // LinkTextLimit.
    Put16(out, k);
    Put16(out, static_cast<std::uint16_t>(text.size()));
    for (char16_t c : text) Put16(out, c);
  }
  return out;
}

// Takes exactly what WriteLinkFile produces. One departure anywhere gives nullopt, and the caller
// never sees a half-filled link.
std::optional<LinkData> ReadLinkFile(const std::uint8_t* data, std::size_t size) {
  // The size is checked first, because the header fields below are read at fixed offsets.
  if (!data || size < kHeaderBytes || size > kMaxLinkBytes) return std::nullopt;
  if (std::memcmp(data, kMagic, 4) != 0 || Get16(data + 4) != kVersion || Get16(data + 14) != 0) return std::nullopt;
  const std::uint16_t count = Get16(data + 6);
  if (count > kTextKinds) return std::nullopt;
  LinkData link;
  link.show_command = Get32(data + 8);
  link.hot_key = Get16(data + 12);
  link.icon_index = static_cast<std::int32_t>(Get32(data + 16));
  std::size_t at = kHeaderBytes;
  std::uint16_t last = 0;  // the texts come in the order of their kinds, each at most once
  for (std::uint16_t i = 0; i < count; ++i) {
    // `at` never passes `size`, as each step forward is checked beforehand, so the unsigned
    // subtraction cannot wrap.
    if (size - at < 4) return std::nullopt;
    const std::uint16_t kind = Get16(data + at);
    const std::uint16_t chars = Get16(data + at + 2);
    at += 4;
    // Kinds must rise strictly: 2 followed by 2 or by 1 is refused. Kind 0 fails as well, since
    // `last` starts at 0.
    if (kind <= last || kind > kTextKinds) return std::nullopt;
    last = kind;
    // An empty text is written as no text at all, so one on file is damage.
    if (chars == 0 || chars > LinkTextLimit(static_cast<LinkText>(kind))) return std::nullopt;
    // Compares in characters: with 5 bytes left, 5 / 2 = 2, so a text of 3 is refused before it is
    // read.
    if ((size - at) / 2 < chars) return std::nullopt;
    std::u16string text(chars, u'\0');
    for (std::uint16_t c = 0; c < chars; ++c) text[c] = static_cast<char16_t>(Get16(data + at + 2 * c));
    // The texts are handed on as NUL-terminated strings, where an inner NUL would silently cut
    // them short.
    if (text.find(u'\0') != std::u16string::npos) return std::nullopt;
    at += 2u * chars;
    *Field(link, static_cast<LinkText>(kind)) = std::move(text);
  }
  // Bytes left over after the counted texts make the file invalid too.
  if (at != size) return std::nullopt;
  return link;
}

namespace {

// Copies `text` into `out` (cch characters, cut to fit and always ended).
HRESULT CopyOut(const std::u16string& text, LPWSTR out, int cch) {
  // A cch of at least 1 is needed for the NUL and keeps cch - 1 below from wrapping.
  if (!out || cch <= 0) return E_INVALIDARG;
  // With cch 5, "abcdefg" comes out as "abcd" and the NUL. Cutting is not reported; the result is
  // still S_OK.
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cch) - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return S_OK;
}

// Copies the text in the ANSI code page into `out` (cch bytes), cut at a character's
// boundary to fit and always ended.
HRESULT CopyOutNarrow(const std::u16string& text, LPSTR out, int cch) {
  if (!out || cch <= 0) return E_INVALIDARG;
  // The cut comes after the conversion because cch counts bytes, and one UTF-16 unit can take more
  // than one byte in the ANSI code page.
  const std::string bytes = plat::CutAtCharacter(CP_ACP, plat::ToAnsi(text), static_cast<std::size_t>(cch) - 1);
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = 0;
  return S_OK;
}

// A narrow text given to the link, in the wide form (an empty result for a null text keeps
// the wide calls' E_INVALIDARG).
struct Widened {
  explicit Widened(LPCSTR text) : given(text != nullptr), wide(text ? plat::FromAnsi(text) : std::u16string()) {}
  // The pointer belongs to this object. In a call such as SetPath(Widened(file).get()) the
  // temporary lives until the full expression ends, which covers the call; the pointer must not be
  // kept beyond that.
  LPCWSTR get() const { return given ? wide.c_str() : nullptr; }
  bool given;
  std::u16string wide;
};

// Declared ahead so that NarrowShellLink can hold a reference. Its methods are defined after
// ShellLink, where the type is complete.
class ShellLink;

// IShellLinkA of a link: every call converts and goes to the wide one.
class NarrowShellLink final : public IShellLinkA {
 public:
  explicit NarrowShellLink(ShellLink& link) : link_(link) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetPath(LPSTR file, int cch, WIN32_FIND_DATAA* fd, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* pidl) override;
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override;
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR out, int cch) override;
  HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR text) override;
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR out, int cch) override;
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR text) override;
  HRESULT STDMETHODCALLTYPE GetArguments(LPSTR out, int cch) override;
  HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR text) override;
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override;
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override;
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override;
  HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override;
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR out, int cch, int* index) override;
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR path, int index) override;
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR path, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR file) override;

 private:
  // The link that contains this object as its narrow_ member. It has no count of its own;
  // references taken here keep the whole link alive.
  ShellLink& link_;
};

// Holds the link's data, the file it is tied to and whether it has changed since. Texts pass
// through Set, which checks them and marks the link dirty; Load replaces the data as a whole, and
// Save writes it out.
class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  ShellLink() : narrow_(*this) {}
  // Lets the narrow interface convert the stored texts directly, without a wide buffer in between.
  const LinkData& data() const { return link_; }
  // IUnknown (through IShellLinkW; IPersistFile's three forward here).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the IShellLinkW pointer whichever interface is asked, as COM
    // compares that pointer to tell objects apart. The casts matter, since each base has its own
    // address within the object.
    if (riid == IID_IUnknown || riid == IID_IShellLinkW) {
      *ppv = static_cast<IShellLinkW*>(this);
    } else if (riid == IID_IShellLinkA) {
      *ppv = static_cast<IShellLinkA*>(&narrow_);
    } else if (riid == IID_IPersistFile || riid == IID_IPersist) {
      *ppv = static_cast<IPersistFile*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local, because the object may be gone by the time it is returned.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // IShellLinkW
  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int cch, WIN32_FIND_DATAW* fd, DWORD) override {
    // A bad buffer ends the call before fd is touched.
    if (HRESULT hr = CopyOut(link_.target, file, cch); FAILED(hr)) return hr;
    if (fd) {
      std::memset(fd, 0, sizeof *fd);
      if (!link_.target.empty()) {
        // Looking up the target is a side matter, so the thread's last error is put back
        // afterwards. A target that cannot be found leaves fd zeroed and does not fail the call.
        const DWORD saved = GetLastError();
        HANDLE h = FindFirstFileW(link_.target.c_str(), fd);
        if (h != INVALID_HANDLE_VALUE) {
          FindClose(h);
        } else {
          std::memset(fd, 0, sizeof *fd);
        }
        SetLastError(saved);
      }
    }
    // An empty target gives S_FALSE with an empty string in `file`.
    return link_.target.empty() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* pidl) override {
    if (!pidl) return E_POINTER;
    *pidl = nullptr;
    if (link_.target.empty()) return S_FALSE;
    *pidl = commdlg::MakePathIdList(link_.target);
    return *pidl ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override {
    WCHAR path[MAX_PATH];
    // The list is turned into a path and goes through SetPath, so it meets the same checks as a
    // typed one. A list that has no path is refused.
    if (!pidl || !SHGetPathFromIDListW(pidl, path)) return E_INVALIDARG;
    return SetPath(path);
  }
  HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR out, int cch) override {
    return CopyOut(link_.description, out, cch);
  }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) override { return Set(LinkText::Description, text); }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR out, int cch) override {
    return CopyOut(link_.working_folder, out, cch);
  }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR text) override { return Set(LinkText::WorkingFolder, text); }
  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR out, int cch) override { return CopyOut(link_.arguments, out, cch); }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR text) override { return Set(LinkText::Arguments, text); }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override {
    if (!key) return E_POINTER;
    *key = link_.hot_key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override {
    link_.hot_key = key;
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override {
    if (!show) return E_POINTER;
    *show = static_cast<int>(link_.show_command);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override {
    link_.show_command = static_cast<std::uint32_t>(show);
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR out, int cch, int* index) override {
    // The index is handed out before the text is copied, so it is set even when the buffer is
    // refused.
    if (!index) return E_POINTER;
    *index = link_.icon_index;
    return CopyOut(link_.icon_file, out, cch);
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR path, int index) override {
    // The path goes first: if Set refuses it, the old index stays with the old file. Set also
    // marks the link dirty.
    if (HRESULT hr = Set(LinkText::IconFile, path); FAILED(hr)) return hr;
    link_.icon_index = index;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR path, DWORD) override { return Set(LinkText::RelativePath, path); }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override {
    // Only reports whether the target exists; it neither searches for a moved file nor changes the
    // link.
    if (link_.target.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const DWORD saved = GetLastError();
    const bool exists = GetFileAttributesW(link_.target.c_str()) != INVALID_FILE_ATTRIBUTES;
    SetLastError(saved);
    return exists ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) override {
    if (!file) return E_INVALIDARG;
    std::u16string path = commdlg::Text(file);
    // An empty path is allowed and clears the target. Anything else is made a full path first, so
    // the link does not depend on the current directory of whoever opens it.
    if (!path.empty()) {
      DWORD err = 0;
      auto full = plat::FullWindowsPath(path, &err);
      // HRESULT_FROM_WIN32(0) would be S_OK, so a failure without a code is given one.
      if (!full) return HRESULT_FROM_WIN32(err ? err : ERROR_INVALID_NAME);
      path = *full;
    }
    // The length limit applies to the full path, so a short relative name can still be refused.
    return Set(LinkText::Target, path.c_str());
  }

  // IPersistFile
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override {
    if (!name || !*name) return E_INVALIDARG;
    // The sharing bits of the STGM mode (mask 0x70) say what others are denied, while the file
    // call wants what they are allowed. Deny-write therefore becomes FILE_SHARE_READ, and a mode
    // without one of the three cases shares both.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if ((mode & 0x70) == STGM_SHARE_EXCLUSIVE) share = 0;
    else if ((mode & 0x70) == STGM_SHARE_DENY_WRITE) share = FILE_SHARE_READ;
    else if ((mode & 0x70) == STGM_SHARE_DENY_READ) share = FILE_SHARE_WRITE;
    plat::FileStream f;
    if (!f.Open(plat::U16View(name), GENERIC_READ, share, OPEN_EXISTING)) return HRESULT_FROM_WIN32(GetLastError());
    const auto size = f.Size();
    if (!size) return HRESULT_FROM_WIN32(GetLastError());
    // Checked before reading, so a large file that is no link is not pulled into memory.
    if (*size > kMaxLinkBytes) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    const auto bytes = f.ReadRest();
    if (!bytes) return HRESULT_FROM_WIN32(GetLastError());
    auto link = ReadLinkFile(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!link) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    // Reached only once the whole file has parsed; a failed Load leaves the data, the current file
    // and the dirty flag as they were.
    link_ = std::move(*link);
    current_ = commdlg::Text(name);
    dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override {
    // A null name saves to the current file; without one the path is empty and the call is
    // refused.
    const bool to_current = !name;
    const std::u16string path = to_current ? current_ : commdlg::Text(name);
    if (path.empty()) return E_INVALIDARG;
    if (!plat::WriteWholeFile(path, WriteLinkFile(link_))) return HRESULT_FROM_WIN32(GetLastError());
    // Saving under a name without `remember` writes a copy: the link stays tied to its old file
    // and stays dirty if it was.
    if (to_current || remember) {
      current_ = path;
      dirty_ = false;
    }
    return S_OK;
  }
  // Nothing is left to do here, as Save has already taken up the name and closed its file work.
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override {
    if (!name) return E_POINTER;
    // The task allocator is the C heap (ILFree relies on the same).
    const std::u16string& text = current_.empty() ? std::u16string(u"*.lnk") : current_;
    *name = static_cast<LPOLESTR>(std::malloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*name) return E_OUTOFMEMORY;
    // The size counts the NUL: "*.lnk" takes (5 + 1) * 2 = 12 bytes. The caller owns the block and
    // frees it.
    std::memcpy(*name, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    // S_FALSE tells the caller that the name is the default pattern and not a file.
    return current_.empty() ? S_FALSE : S_OK;
  }

 private:
  // The way in for the text setters. Null is refused, an empty text clears the field, and one over
  // the limit is refused rather than cut, leaving the old value and the dirty flag alone.
  HRESULT Set(LinkText kind, LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    std::u16string value = commdlg::Text(text);
    if (value.size() > LinkTextLimit(kind)) return E_INVALIDARG;
    *Field(link_, kind) = std::move(value);
    dirty_ = true;
    return S_OK;
  }

  // Starts with the creator's reference, which ShellLinkFactory::CreateInstance gives up.
  std::atomic<ULONG> refs_{1};
  LinkData link_;
  // Empty until a Load succeeds or a Save takes up its name.
  std::u16string current_;
  bool dirty_ = false;
  NarrowShellLink narrow_;
};

// Identity and counting are the link's, so both interfaces lead to the same IUnknown and share one
// count.
HRESULT NarrowShellLink::QueryInterface(REFIID riid, void** ppv) { return link_.QueryInterface(riid, ppv); }
ULONG NarrowShellLink::AddRef() { return link_.AddRef(); }
ULONG NarrowShellLink::Release() { return link_.Release(); }

HRESULT NarrowShellLink::GetPath(LPSTR file, int cch, WIN32_FIND_DATAA* fd, DWORD flags) {
  // Checked here because the wide call below gets a buffer of its own and the result of
  // CopyOutNarrow is not looked at.
  if (!file || cch <= 0) return E_INVALIDARG;
  WIN32_FIND_DATAW wide{};
  // Large enough for the whole target, which LinkTextLimit holds to 259 characters. The caller's
  // text is converted from the stored one, and this copy is dropped.
  WCHAR path[MAX_PATH];
  const HRESULT hr = link_.GetPath(path, MAX_PATH, fd ? &wide : nullptr, flags);
  if (FAILED(hr)) return hr;
  CopyOutNarrow(link_.data().target, file, cch);
  if (fd) {
    std::memset(fd, 0, sizeof *fd);
    fd->dwFileAttributes = wide.dwFileAttributes;
    fd->ftCreationTime = wide.ftCreationTime;
    fd->ftLastAccessTime = wide.ftLastAccessTime;
    fd->ftLastWriteTime = wide.ftLastWriteTime;
    fd->nFileSizeHigh = wide.nFileSizeHigh;
    fd->nFileSizeLow = wide.nFileSizeLow;
    CopyOutNarrow(std::u16string(plat::U16View(wide.cFileName)), fd->cFileName, MAX_PATH);
    // 14 is the length of the cAlternateFileName array.
    CopyOutNarrow(std::u16string(plat::U16View(wide.cAlternateFileName)), fd->cAlternateFileName, 14);
  }
  // Passes on the S_FALSE of an empty target.
  return hr;
}
HRESULT NarrowShellLink::GetIDList(PIDLIST_ABSOLUTE* pidl) { return link_.GetIDList(pidl); }
HRESULT NarrowShellLink::SetIDList(PCIDLIST_ABSOLUTE pidl) { return link_.SetIDList(pidl); }
HRESULT NarrowShellLink::GetDescription(LPSTR out, int cch) {
  return CopyOutNarrow(link_.data().description, out, cch);
}
HRESULT NarrowShellLink::SetDescription(LPCSTR text) { return link_.SetDescription(Widened(text).get()); }
HRESULT NarrowShellLink::GetWorkingDirectory(LPSTR out, int cch) {
  return CopyOutNarrow(link_.data().working_folder, out, cch);
}
HRESULT NarrowShellLink::SetWorkingDirectory(LPCSTR text) { return link_.SetWorkingDirectory(Widened(text).get()); }
HRESULT NarrowShellLink::GetArguments(LPSTR out, int cch) { return CopyOutNarrow(link_.data().arguments, out, cch); }
HRESULT NarrowShellLink::SetArguments(LPCSTR text) { return link_.SetArguments(Widened(text).get()); }
HRESULT NarrowShellLink::GetHotkey(WORD* key) { return link_.GetHotkey(key); }
HRESULT NarrowShellLink::SetHotkey(WORD key) { return link_.SetHotkey(key); }
HRESULT NarrowShellLink::GetShowCmd(int* show) { return link_.GetShowCmd(show); }
HRESULT NarrowShellLink::SetShowCmd(int show) { return link_.SetShowCmd(show); }
HRESULT NarrowShellLink::GetIconLocation(LPSTR out, int cch, int* index) {
  if (!index) return E_POINTER;
  *index = link_.data().icon_index;
  return CopyOutNarrow(link_.data().icon_file, out, cch);
}
HRESULT NarrowShellLink::SetIconLocation(LPCSTR path, int index) {
  return link_.SetIconLocation(Widened(path).get(), index);
}
HRESULT NarrowShellLink::SetRelativePath(LPCSTR path, DWORD reserved) {
  return link_.SetRelativePath(Widened(path).get(), reserved);
}
HRESULT NarrowShellLink::Resolve(HWND hwnd, DWORD flags) { return link_.Resolve(hwnd, flags); }
HRESULT NarrowShellLink::SetPath(LPCSTR file) { return link_.SetPath(Widened(file).get()); }

class ShellLinkFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    // No AddRef is needed, since the counts of this object are constants.
    return S_OK;
  }
  // The class object lives for the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // Never 0, so a caller's last Release does not suggest that the object is gone.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* link = new ShellLink;
    // A successful query adds the caller's reference, and the Release below drops the creator's.
    // If the interface is unknown, that Release brings the count to 0 and deletes the link.
    const HRESULT hr = link->QueryInterface(riid, ppv);
    link->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

HRESULT ShellLinkClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_ShellLink) return CLASS_E_CLASSNOTAVAILABLE;
  // Built on the first request and shared by later ones; C++ makes this initialization
  // thread-safe.
  static ShellLinkFactory factory;
  return factory.QueryInterface(riid, ppv);
}

}  // namespace plat::shell
