/*
 * Looks up one of the files installed with a printer's driver by asking the spooler for the
 * driver's file list and returning the first path that contains the wanted name. Case is ignored,
 * and the path comes back in upper case, cut to the buffer if need be. On failure a given buffer
 * is left zeroed.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plat/unicode.h"
#include "prndriver/utilities.h"
#include "win/winspool.h"

extern "C" BOOL FindDriverFile(HANDLE printer, LPCWSTR name, LPWSTR path, DWORD size_bytes) {
  const DWORD chars = size_bytes / sizeof(WCHAR);
  if (path && size_bytes) std::memset(path, 0, size_bytes);
  if (!path || chars < 2 || !name) return FALSE;  // no room for a character and its NUL
  std::u16string_view wanted_view = plat::U16View(name);
  if (wanted_view.empty() || wanted_view.size() > 127) return FALSE;
  const std::u16string wanted = plat::ToUpper(wanted_view);

  DWORD needed = 0;
  // This call only asks for the size; the block must hold the structure and the strings it points
  // to.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return FALSE;
  std::vector<BYTE> block(needed, 0);
  if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return FALSE;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());

  std::vector<std::u16string_view> candidates;
  // The dependent files are zero-terminated strings in a row, closed by an empty one.
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += plat::U16Len(p) + 1)
    candidates.push_back(plat::U16View(p));
  for (const WCHAR* p : {info->pDataFile, info->pHelpFile, info->pConfigFile})
    if (p && *p) candidates.push_back(plat::U16View(p));

  for (std::u16string_view candidate : candidates) {
    std::u16string upper = plat::ToUpper(candidate);
    if (upper.find(wanted) == std::u16string::npos) continue;
    const std::size_t n = std::min<std::size_t>(upper.size(), chars - 1);
    std::copy_n(upper.data(), n, path);
    path[n] = 0;
    return TRUE;
  }
  return FALSE;
}
