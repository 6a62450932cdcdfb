// Libraries loaded by name over the dynamic linker. A module record stands behind every
// HMODULE (the record's address is the handle); one record per loaded file (device and inode),
// reference-counted, so two loads and two frees give one attach and one detach.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/faults.h"
#include "loader_internal.h"
#include "loader/builtin_modules.h"
#include "plat/codepage.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/processenv.h"

namespace fs = std::filesystem;

namespace plat {

// Built-in module tables (builtin_modules.cpp).
namespace detail {
std::optional<std::u16string> BuiltinCanonicalName(std::u16string_view file_name);
void* BuiltinExportByName(std::u16string_view module, std::string_view name);
void* BuiltinExportByOrdinal(std::u16string_view module, WORD ordinal);
}  // namespace detail

namespace {

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

enum class Kind { Program, Library, DataFile, Builtin };

struct Module {
  Kind kind = Kind::Library;
  std::u16string windows_path;  // full Windows path it was loaded from
  std::u16string file_name;     // its last component
  dev_t dev = 0;
  ino_t ino = 0;
  void* dl = nullptr;
  const void* link_map = nullptr;
  DllMainFn entry = nullptr;
  std::vector<BYTE> blob;  // a data-file load: the file's resources
  std::vector<ResourceEntry> entries;
  int refs = 0;
};

std::recursive_mutex g_mu;
std::vector<std::unique_ptr<Module>>& Modules() {
  static auto* m = new std::vector<std::unique_ptr<Module>>();  // lives as long as any library
  return *m;
}
Module* g_program = nullptr;
std::mutex g_prog_mu;
std::optional<std::u16string> g_program_path;

HMODULE HandleOf(Module* m) { return reinterpret_cast<HMODULE>(m); }

Module* Find(HMODULE h) {
  for (auto& m : Modules())
    if (HandleOf(m.get()) == h) return m.get();
  return nullptr;
}

Module* Program() {
  if (!g_program) {
    auto m = std::make_unique<Module>();
    m->kind = Kind::Program;
    m->dl = ::dlopen(nullptr, RTLD_NOW);
    struct link_map* lm = nullptr;
    if (m->dl && ::dlinfo(m->dl, RTLD_DI_LINKMAP, &lm) == 0) m->link_map = lm;
    m->refs = 1;
    g_program = m.get();
    Modules().push_back(std::move(m));
  }
  return g_program;
}

// Module for a handle, null meaning the program.
Module* Resolve(HMODULE h) { return h ? Find(h) : Program(); }

std::u16string_view LastComponent(std::u16string_view p) {
  const auto i = p.find_last_of(u"\\/");
  return i == std::u16string_view::npos ? p : p.substr(i + 1);
}

bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

// "x" -> "x.dll"; "x." -> "x" (a trailing dot means: no extension).
std::u16string WithDefaultExtension(std::u16string_view name) {
  std::u16string s(name);
  const std::u16string_view last = LastComponent(s);
  if (!last.empty() && last.back() == u'.') {
    s.pop_back();
  } else if (last.find(u'.') == std::u16string_view::npos) {
    s += u".dll";
  }
  return s;
}

std::vector<std::u16string> PathFolders() {
  std::vector<std::u16string> out;
  std::u16string buf(1024, u'\0');
  DWORD n = GetEnvironmentVariableW(u"PATH", buf.data(), static_cast<DWORD>(buf.size()));
  if (n >= buf.size()) {
    buf.assign(n + 1, u'\0');
    n = GetEnvironmentVariableW(u"PATH", buf.data(), static_cast<DWORD>(buf.size()));
  }
  if (n == 0 || n >= buf.size()) return out;
  buf.resize(n);
  std::size_t i = 0;
  while (i <= buf.size()) {
    std::size_t j = buf.find(u';', i);
    if (j == std::u16string::npos) j = buf.size();
    std::u16string part = buf.substr(i, j - i);
    part.erase(std::remove(part.begin(), part.end(), u'"'), part.end());
    if (!part.empty()) out.push_back(part);
    i = j + 1;
  }
  return out;
}

std::u16string FolderOf(std::u16string_view windows_path) {
  const auto i = windows_path.find_last_of(u'\\');
  return std::u16string(i == std::u16string_view::npos ? windows_path : windows_path.substr(0, i));
}

// Maps a candidate; true when it is an existing regular file.
bool TryFile(std::u16string_view windows_path, fs::path* host, DWORD* error) {
  auto mapped = MapPath(windows_path, PathUse::Existing, error);
  if (!mapped) return false;
  std::error_code ec;
  if (!fs::is_regular_file(mapped->host, ec)) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  *host = mapped->host;
  return true;
}

DWORD NotFound(DWORD path_error) {
  switch (path_error) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE: return path_error;
    default: return ERROR_MOD_NOT_FOUND;
  }
}

struct Located {
  std::optional<std::u16string> builtin;  // canonical name of a built-in module
  fs::path host;
};

std::optional<Located> Locate(std::u16string_view raw, DWORD* error) {
  const std::u16string name = WithDefaultExtension(raw);
  if (!HasFolder(name)) {
    if (auto b = detail::BuiltinCanonicalName(name)) return Located{b, {}};
    std::vector<std::u16string> folders = {FolderOf(ProgramWindowsPath()), SystemDirectory(), WindowsDirectory(),
                                           CurrentDirectory()};
    for (auto& f : PathFolders()) folders.push_back(f);
    DWORD err = ERROR_MOD_NOT_FOUND;
    for (const auto& f : folders) {
      fs::path host;
      DWORD e = 0;
      if (TryFile(f + u"\\" + name, &host, &e)) return Located{std::nullopt, host};
    }
    *error = err;
    return std::nullopt;
  }
  fs::path host;
  DWORD e = 0;
  if (TryFile(name, &host, &e)) return Located{std::nullopt, host};
  // "C:\Windows\System32\USERENV.DLL" names the built-in module when no such file exists.
  DWORD fe = 0;
  if (auto full = FullWindowsPath(name, &fe); full && EqualsNoCase(FolderOf(*full), SystemDirectory())) {
    if (auto b = detail::BuiltinCanonicalName(LastComponent(*full))) return Located{b, {}};
  }
  *error = NotFound(e);
  return std::nullopt;
}

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "unsupported machine"
#endif

// A shared object of this machine: ELF, 64-bit, little-endian, ET_DYN of our machine type.
bool IsSharedObject(const fs::path& host) {
  std::ifstream in(host, std::ios::binary);
  Elf64_Ehdr h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return false;
  return std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS64 &&
         h.e_ident[EI_DATA] == ELFDATA2LSB && h.e_type == ET_DYN && h.e_machine == kMachine;
}

// A symbol defined by the module itself (dlsym also searches its dependencies).
void* OwnSymbol(const Module& m, const char* name) {
  if (!m.dl || !name) return nullptr;
  ::dlerror();
  void* p = ::dlsym(m.dl, name);
  if (!p) return nullptr;
  Dl_info info{};
  struct link_map* owner = nullptr;
  if (!::dladdr1(p, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return nullptr;
  return owner == m.link_map ? p : nullptr;
}

// "_Name@16" or "Name@16" -> "Name"; empty when the name carries no such decoration.
std::string PlainOfDecorated(std::string_view name) {
  const auto at = name.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == name.size()) return {};
  for (std::size_t i = at + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return {};
  std::string_view plain = name.substr(0, at);
  if (plain.size() > 1 && plain[0] == '_') plain.remove_prefix(1);
  return std::string(plain);
}

void* OrdinalSymbol(const Module& m, WORD ordinal) {
  const auto* table = static_cast<const PLAT_ORDINAL_EXPORT*>(OwnSymbol(m, PLAT_ORDINAL_TABLE_SYMBOL));
  if (!table) return nullptr;
  for (int i = 0; i < 65536 && table[i].name; ++i)
    if (table[i].ordinal == ordinal) return OwnSymbol(m, table[i].name);
  return nullptr;
}

void Unload(Module* m) {
  void* dl = m->dl;
  auto& mods = Modules();
  mods.erase(std::remove_if(mods.begin(), mods.end(), [&](auto& p) { return p.get() == m; }), mods.end());
  if (dl) ::dlclose(dl);
}

HMODULE Load(std::u16string_view name, DWORD flags) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool as_data =
      flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  std::lock_guard lock(g_mu);
  DWORD error = ERROR_MOD_NOT_FOUND;
  auto where = Locate(name, &error);
  if (!where) {
    SetLastError(error);
    return nullptr;
  }
  if (where->builtin) {
    for (auto& m : Modules()) {
      if (m->kind == Kind::Builtin && m->file_name == *where->builtin) {
        ++m->refs;
        return HandleOf(m.get());
      }
    }
    auto m = std::make_unique<Module>();
    m->kind = Kind::Builtin;
    m->file_name = *where->builtin;
    m->windows_path = SystemDirectory() + u"\\" + *where->builtin;
    m->refs = 1;
    Module* raw = m.get();
    Modules().push_back(std::move(m));
    return HandleOf(raw);
  }
  struct stat st {};
  if (::stat(where->host.c_str(), &st) != 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // One module per file: a data-file load of a loaded library shares the library's record.
  for (auto& m : Modules()) {
    if (m->dev == st.st_dev && m->ino == st.st_ino &&
        (m->kind == Kind::Library || (as_data && m->kind == Kind::DataFile))) {
      ++m->refs;
      return HandleOf(m.get());
    }
  }
  if (!IsSharedObject(where->host)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto m = std::make_unique<Module>();
  m->dev = st.st_dev;
  m->ino = st.st_ino;
  m->windows_path = WindowsPathOf(where->host).value_or(std::u16string(name));
  m->file_name = std::u16string(LastComponent(m->windows_path));
  m->refs = 1;
  if (as_data) {
    // Resources only: the file's code is never run.
    m->kind = Kind::DataFile;
    DWORD e = 0;
    if (auto blob = ReadResourceSection(where->host, &e)) {
      m->blob = std::move(*blob);
      if (auto entries = ParseResourceBlob(m->blob)) m->entries = std::move(*entries);
    }
    Module* raw = m.get();
    Modules().push_back(std::move(m));
    return HandleOf(raw);
  }
  m->kind = Kind::Library;
  m->dl = ::dlopen(where->host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->dl) {
    const char* why = ::dlerror();
    const std::string text = why ? why : "";
    SetLastError(text.find("undefined symbol") != std::string::npos            ? ERROR_PROC_NOT_FOUND
                 : text.find("cannot open shared object") != std::string::npos ? ERROR_MOD_NOT_FOUND
                                                                               : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // The dynamic linker may already hold this object under another record (a path that
  // names the same loaded object): keep one module per object.
  for (auto& other : Modules()) {
    if (other->dl == m->dl && other->kind == Kind::Library) {
      ::dlclose(m->dl);
      ++other->refs;
      return HandleOf(other.get());
    }
  }
  struct link_map* lm = nullptr;
  if (::dlinfo(m->dl, RTLD_DI_LINKMAP, &lm) == 0) m->link_map = lm;
  Module* raw = m.get();
  Modules().push_back(std::move(m));
  if (!(flags & DONT_RESOLVE_DLL_REFERENCES)) {
    raw->entry = reinterpret_cast<DllMainFn>(OwnSymbol(*raw, "DllMain"));
    if (raw->entry && !raw->entry(HandleOf(raw), DLL_PROCESS_ATTACH, nullptr)) {
      // A refused attach is followed by a detach, then the library is unloaded.
      raw->entry(HandleOf(raw), DLL_PROCESS_DETACH, nullptr);
      Unload(raw);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return HandleOf(raw);
}

Module* FindByName(std::u16string_view raw) {
  const std::u16string name = WithDefaultExtension(raw);
  DWORD e = 0;
  std::optional<std::u16string> full;
  if (HasFolder(name)) full = FullWindowsPath(name, &e);
  for (auto& m : Modules()) {
    if (m->kind == Kind::DataFile || m->kind == Kind::Program) continue;
    if (full ? EqualsNoCase(m->windows_path, *full) : EqualsNoCase(m->file_name, name)) return m.get();
  }
  if (full || EqualsNoCase(name, LastComponent(ProgramWindowsPath()))) {
    if (!full || EqualsNoCase(*full, ProgramWindowsPath())) return Program();
  }
  return nullptr;
}

DWORD CopyOut(std::u16string_view path, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buf);
    buf[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
  }
  std::copy(path.begin(), path.begin() + (size - 1), buf);
  buf[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

std::u16string ProgramWindowsPath() {
  {
    std::lock_guard lock(g_prog_mu);
    if (g_program_path) return *g_program_path;
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    if (auto w = WindowsPathOf(exe)) return *w;
  }
  std::u16string name = ec ? u"program" : FromUtf8(exe.filename().string());
  if (name.find(u'.') == std::u16string::npos) name += u".exe";
  return SystemDirectory() + u"\\" + name;
}

void SetProgramWindowsPath(std::u16string_view windows_path) {
  std::lock_guard lock(g_prog_mu);
  g_program_path = std::u16string(windows_path);
}

namespace detail {

const std::vector<ResourceEntry>* ModuleResourceEntries(HMODULE module, DWORD* error) {
  std::lock_guard lock(g_mu);
  Module* m = Resolve(module);
  if (!m) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (m->kind == Kind::DataFile) return &m->entries;
  if (m->kind == Kind::Builtin || !m->link_map) {
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  const auto* r = RegisteredResources(m->link_map);
  if (!r) *error = ERROR_RESOURCE_DATA_NOT_FOUND;
  return r;
}

std::optional<fs::path> FindLibraryFile(std::u16string_view name, DWORD* error) {
  if (name.empty()) {
    *error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  auto where = Locate(name, error);
  if (!where) return std::nullopt;
  if (where->builtin) {
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return std::nullopt;
  }
  return where->host;
}

}  // namespace detail
}  // namespace plat

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (plat::FailCall(plat::FaultCall::LibraryLoad)) return nullptr;
  return plat::Load(plat::U16View(lpLibFileName), dwFlags);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string w = plat::FromAnsi(lpLibFileName);
  return LoadLibraryExW(w.c_str(), hFile, dwFlags);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE hLibModule) {
  std::lock_guard lock(plat::g_mu);
  plat::Module* m = hLibModule ? plat::Find(hLibModule) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->kind == plat::Kind::Program) return TRUE;
  if (--m->refs > 0) return TRUE;
  if (m->entry) m->entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
  plat::Unload(m);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard lock(plat::g_mu);
  plat::Module* m = plat::Resolve(hModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!lpProcName) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* p = nullptr;
  const bool by_ordinal = IS_INTRESOURCE(lpProcName);
  const WORD ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName));
  if (m->kind == plat::Kind::Builtin) {
    if (by_ordinal) {
      p = plat::detail::BuiltinExportByOrdinal(m->file_name, ordinal);
    } else {
      p = plat::detail::BuiltinExportByName(m->file_name, lpProcName);
      if (!p) {
        const std::string plain = plat::PlainOfDecorated(lpProcName);
        if (!plain.empty()) p = plat::detail::BuiltinExportByName(m->file_name, plain);
      }
    }
  } else if (m->kind != plat::Kind::DataFile) {
    if (by_ordinal) {
      p = plat::OrdinalSymbol(*m, ordinal);
    } else {
      p = plat::OwnSymbol(*m, lpProcName);
      if (!p) {
        const std::string plain = plat::PlainOfDecorated(lpProcName);
        if (!plain.empty()) p = plat::OwnSymbol(*m, plain.c_str());
      }
    }
  }
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  std::lock_guard lock(plat::g_mu);
  if (!lpModuleName) return plat::HandleOf(plat::Program());
  plat::Module* m = plat::FindByName(plat::U16View(lpModuleName));
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return plat::HandleOf(m);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  const std::u16string w = plat::FromAnsi(lpModuleName);
  return GetModuleHandleW(w.c_str());
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  {
    std::lock_guard lock(plat::g_mu);
    plat::Module* m = plat::Resolve(hModule);
    if (!m) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = m->kind == plat::Kind::Program ? plat::ProgramWindowsPath() : m->windows_path;
  }
  return plat::CopyOut(path, lpFilename, nSize);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::u16string wide(MAX_PATH * 4, u'\0');
  const DWORD n = GetModuleFileNameW(hModule, wide.data(), static_cast<DWORD>(wide.size()));
  if (n == 0 && GetLastError() != ERROR_SUCCESS) return 0;
  const std::string a = plat::ToAnsi(std::u16string_view(wide.data(), n));
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (a.size() < nSize) {
    std::memcpy(lpFilename, a.data(), a.size());
    lpFilename[a.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(a.size());
  }
  std::memcpy(lpFilename, a.data(), nSize - 1);
  lpFilename[nSize - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
  std::lock_guard lock(plat::g_mu);
  plat::Module* m = hLibModule ? plat::Find(hLibModule) : nullptr;
  if (!m || m->kind != plat::Kind::Library) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
