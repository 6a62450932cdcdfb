#include "drvbase/driver_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "win/winerror.h"
#include "win/winspool.h"

namespace {

// The files of the printer's driver in search order: the dependent files, then the data, help
// and configuration files; empty when the driver cannot be read.
struct DriverFiles {
  std::vector<BYTE> block;
  std::vector<std::u16string_view> candidates;
  std::vector<std::u16string> upper;  // the candidates in upper case, made on the first match
};
// One spooler read in the usual case: a block that holds most drivers' record is offered
// first, and only a larger record is read again at its size.
constexpr DWORD kUsualDriverInfoSize = 4096;
bool ReadDriverFiles(HANDLE printer, DriverFiles& files) {
  DWORD needed = 0;
  files.block.assign(kUsualDriverInfoSize, 0);
  if (!GetPrinterDriverW(printer, nullptr, 3, files.block.data(), kUsualDriverInfoSize, &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(DRIVER_INFO_3W)) return false;
    files.block.assign(needed, 0);
    if (!GetPrinterDriverW(printer, nullptr, 3, files.block.data(), needed, &needed)) return false;
  }
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(files.block.data());
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += plat::U16Len(p) + 1)
    files.candidates.push_back(plat::U16View(p));
  for (const WCHAR* p : {info->pDataFile, info->pHelpFile, info->pConfigFile})
    if (p && *p) files.candidates.push_back(plat::U16View(p));
  return true;
}

// The first file whose upper-case path contains the upper-case name, in upper case (or as the
// driver lists it); empty when none does or the name is empty or longer than 127 characters.
std::u16string MatchDriverFile(DriverFiles& files, std::u16string_view name, bool listed_case = false) {
  if (name.empty() || name.size() > 127) return {};
  const std::u16string wanted = plat::ToUpper(name);
  if (files.upper.size() != files.candidates.size()) {
    files.upper.clear();
    for (std::u16string_view candidate : files.candidates) files.upper.push_back(plat::ToUpper(candidate));
  }
  for (std::size_t i = 0; i < files.candidates.size(); ++i)
    if (files.upper[i].find(wanted) != std::u16string::npos)
      return listed_case ? std::u16string(files.candidates[i]) : files.upper[i];
  return {};
}

}  // namespace

extern "C" BOOL FindDriverFile(HANDLE printer, LPCWSTR name, LPWSTR path, DWORD size_bytes) {
  const DWORD chars = size_bytes / sizeof(WCHAR);
  if (path && size_bytes) std::memset(path, 0, size_bytes);
  if (!path || chars < 2 || !name) return FALSE;  // no room for a character and its NUL
  std::u16string_view wanted_view = plat::U16View(name);
  if (wanted_view.empty() || wanted_view.size() > 127) return FALSE;
  DriverFiles files;
  if (!ReadDriverFiles(printer, files)) return FALSE;
  const std::u16string found = MatchDriverFile(files, wanted_view);
  if (found.empty()) return FALSE;
  const std::size_t n = std::min<std::size_t>(found.size(), chars - 1);
  std::copy_n(found.data(), n, path);
  path[n] = 0;
  return TRUE;
}

std::vector<std::u16string> FindDriverFilePaths(HANDLE printer, const std::vector<std::u16string_view>& names) {
  std::vector<std::u16string> paths(names.size());
  DriverFiles files;
  if (!ReadDriverFiles(printer, files)) return paths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    paths[i] = MatchDriverFile(files, names[i], true);
    if (paths[i].size() > 259) paths[i].resize(259);
  }
  return paths;
}
