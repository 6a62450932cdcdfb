// The dialog keyboard order (tab stops and groups).
#include <algorithm>
#include <functional>

#include "win_internal.h"

// The rectangle helpers themselves live with the drawing calls (gdi/gdi_rect.cpp).

namespace {

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
DWORD ExStyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)); }
bool Usable(HWND h) {
  const DWORD s = StyleOf(h);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The dialog's controls in keyboard order: the z-order, with the controls of child dialogs
// that carry WS_EX_CONTROLPARENT in place of the child dialog itself.
void Flatten(HWND parent, std::vector<HWND>* out) {
  for (HWND c : plat::ChildrenOf(parent)) {
    if ((ExStyleOf(c) & WS_EX_CONTROLPARENT) && !plat::ChildrenOf(c).empty()) {
      if (Usable(c)) Flatten(c, out);
      continue;
    }
    out->push_back(c);
  }
}

}  // namespace

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<HWND> all;
  Flatten(hDlg, &all);
  if (all.empty()) return nullptr;
  const auto n = static_cast<std::ptrdiff_t>(all.size());
  std::ptrdiff_t at = -1;
  if (hCtl) {
    auto it = std::find(all.begin(), all.end(), hCtl);
    if (it != all.end()) at = it - all.begin();
  }
  const std::ptrdiff_t step = bPrevious ? -1 : 1;
  std::ptrdiff_t i = at < 0 ? (bPrevious ? n : -1) : at;
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (i == at) break;
    if ((StyleOf(all[static_cast<std::size_t>(i)]) & WS_TABSTOP) && Usable(all[static_cast<std::size_t>(i)]))
      return all[static_cast<std::size_t>(i)];
  }
  return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!hCtl) return GetNextDlgTabItem(hDlg, nullptr, bPrevious);
  std::vector<HWND> sib = plat::ChildrenOf(GetParent(hCtl));
  auto it = std::find(sib.begin(), sib.end(), hCtl);
  if (it == sib.end()) return hCtl;
  // The group: from the nearest WS_GROUP at or above hCtl to the next WS_GROUP below.
  std::size_t pos = static_cast<std::size_t>(it - sib.begin());
  std::size_t first = pos;
  while (first > 0 && !(StyleOf(sib[first]) & WS_GROUP)) --first;
  std::size_t last = pos + 1;
  while (last < sib.size() && !(StyleOf(sib[last]) & WS_GROUP)) ++last;
  const std::size_t n = last - first;
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t i = bPrevious ? first + (pos - first + n - k) % n : first + (pos - first + k) % n;
    if (Usable(sib[i])) return sib[i];
  }
  return hCtl;
}
