// The common property-sheet service (win/compstui.h): a page procedure of the caller adds
// its pages through the service callback, the service runs them as one property sheet and
// reports the outcome back through the same procedure.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "propsheet_internal.h"
#include "win/compstui.h"

namespace {

// One run of the service. The page procedure fills it through ComPropSheet while it handles
// PROPSHEETUI_REASON_INIT, then CommonPropertySheetUIW moves the pages out to the sheet and reads
// start and the result back. Page handles still in `pages` at the end belong to the service and
// are destroyed there.
struct ServiceSheet {
  std::vector<HPROPSHEETPAGE> pages;
  int start = 0;
  std::size_t handed = 0;    // pages given to the running sheet
  bool have_result = false;  // CPSFUNC_SET_RESULT was called
  LONG result = CPSUI_CANCEL;
};

// Guards the map alone; a record's fields are used outside it.
std::mutex g_mu;
// The map is allocated once and kept until the process ends, so no static destructor can take it
// away from a late call.
std::unordered_map<HANDLE, std::shared_ptr<ServiceSheet>>& Services() {
  static auto* m = new std::unordered_map<HANDLE, std::shared_ptr<ServiceSheet>>;
  return *m;
}

// Hands out a shared reference, so the record outlives the lock even if its entry is erased
// meanwhile. An unknown handle gives null.
std::shared_ptr<ServiceSheet> ServiceOf(HANDLE h) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = Services().find(h);
  return it == Services().end() ? nullptr : it->second;
}

// Position of a page by its handle value, or -1. Pages already moved to the running sheet are not
// found.
int IndexOf(const ServiceSheet& s, LPARAM page) {
  for (std::size_t i = 0; i < s.pages.size(); ++i)
    if (reinterpret_cast<LPARAM>(s.pages[i]) == page) return static_cast<int>(i);
  return -1;
}

// The service callback the page procedure calls with the handle from its info record. 0 means
// refused for every function; success is a page handle, 1 or a count.
LONG_PTR ComPropSheet(HANDLE h, UINT fn, LPARAM lp1, LPARAM lp2) {
  auto s = ServiceOf(h);
  if (!s) return 0;
  switch (fn) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      // The limit is checked before the page is made, so no page is created that could not be
      // stored.
      if (!lp1 || s->pages.size() >= MAXPROPPAGES) return 0;
      HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<const PROPSHEETPAGEW*>(lp1));
      if (!page) return 0;
      s->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lp1);
      // A handle listed twice would be destroyed twice at the end, so a duplicate is refused.
      if (!plat::sheets::IsPageHandle(page) || IndexOf(*s, lp1) >= 0 || s->pages.size() >= MAXPROPPAGES) return 0;
      s->pages.push_back(page);
      return lp1;
    }
    case CPSFUNC_DELETE_HCOMPROPSHEET: {
      const int i = IndexOf(*s, lp1);
      if (i < 0) return 0;
      DestroyPropertySheetPage(s->pages[static_cast<std::size_t>(i)]);
      s->pages.erase(s->pages.begin() + i);
      if (s->start >= static_cast<int>(s->pages.size())) s->start = 0;
      return 1;
    }
    case CPSFUNC_SET_HSTARTPAGE: {
      const int i = IndexOf(*s, lp1);
      if (i < 0) return 0;
      s->start = i;
      return 1;
    }
    // Counts both sides of the handover: pages still held here and those the sheet took.
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(s->pages.size() + s->handed);
    case CPSFUNC_SET_RESULT:
      if (lp1 != reinterpret_cast<LPARAM>(h) && IndexOf(*s, lp1) < 0) return 0;
      s->have_result = true;
      s->result = static_cast<LONG>(lp2);
      return 1;
    default: return 0;  // not offered by this service
  }
}

// The same info record goes into each call of a run, so what the procedure stores in it lasts to
// the next reason, and its Result is still there when finish reads it.
LONG CallProc(PFNPROPSHEETUI proc, PROPSHEETUI_INFO& info, WORD reason, LPARAM lp) {
  info.Reason = reason;
  return proc(&info, lp);
}

}  // namespace

LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
  if (pResult) *pResult = 0;
  if (!pfnPropSheetUI) return ERR_CPSUI_INVALID_PDATA;
  auto s = std::make_shared<ServiceSheet>();
  // The service handle is the record's own address: unique while the sheet lives.
  HANDLE handle = s.get();
  {
    std::lock_guard<std::mutex> l(g_mu);
    Services()[handle] = s;
  }
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.Flags = PSUIINFO_UNICODE;
  info.hComPropSheet = handle;
  info.pfnComPropSheet = &ComPropSheet;
  info.lParamInit = lParam;

  // Every exit after registration passes through here. The procedure gets its DESTROY call while
  // the handle is still registered, so it can still use the service; only then is the entry erased
  // and the remaining pages freed.
  auto finish = [&](LONG outcome) {
    CallProc(pfnPropSheetUI, info, PROPSHEETUI_REASON_DESTROY, outcome > CPSUI_CANCEL ? TRUE : FALSE);
    {
      std::lock_guard<std::mutex> l(g_mu);
      Services().erase(handle);
    }
    // Pages that never reached a sheet are the service's to free.
    for (HPROPSHEETPAGE p : s->pages) DestroyPropertySheetPage(p);
    if (pResult) *pResult = static_cast<DWORD>(info.Result);
    return outcome;
  };

  if (CallProc(pfnPropSheetUI, info, PROPSHEETUI_REASON_INIT, lParam) <= 0) return finish(ERR_CPSUI_GETLASTERROR);
  if (s->pages.empty()) return finish(ERR_CPSUI_NO_PROPSHEETPAGE);

  PROPSHEETUI_INFO_HEADER hdr{};
  hdr.cbSize = sizeof hdr;
  hdr.hWndParent = hWndOwner;
  CallProc(pfnPropSheetUI, info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&hdr));

  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  if (hdr.Flags & PSUIHDRF_NOAPPLYNOW) h.dwFlags |= PSH_NOAPPLYNOW;
  if (hdr.Flags & PSUIHDRF_PROPTITLE) h.dwFlags |= PSH_PROPTITLE;
  // The header went out with the owner already filled in; the owner is used again if the procedure
  // cleared that field.
  h.hwndParent = hdr.hWndParent ? hdr.hWndParent : hWndOwner;
  h.hInstance = hdr.hInst;
  h.pszCaption = hdr.pTitle;
  std::vector<HPROPSHEETPAGE> pages;
  // Leaves s->pages empty, so finish cannot destroy these pages a second time. The local vector
  // must live through RunSheet because h.phpage points into it.
  pages.swap(s->pages);  // the sheet owns them from here on
  s->handed = pages.size();
  h.nPages = static_cast<UINT>(pages.size());
  h.nStartPage = static_cast<UINT>(s->start);
  h.phpage = pages.data();

  plat::sheets::SheetOptions opt;
  opt.page_host = true;
  opt.on_applied = [&] {
    SETRESULT_INFO sr{};
    sr.cbSize = sizeof sr;
    sr.hSetResult = handle;
    sr.Result = CPSUI_OK;
    CallProc(pfnPropSheetUI, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&sr));
  };
  const INT_PTR r = plat::sheets::RunSheet(h, opt);
  if (r < 0) return finish(ERR_CPSUI_CREATEPROPPAGE_FAILED);
  // The two restart codes are positive as well, so they are tested before the general r > 0.
  LONG outcome = r == ID_PSREBOOTSYSTEM     ? CPSUI_REBOOTSYSTEM
                 : r == ID_PSRESTARTWINDOWS ? CPSUI_RESTARTWINDOWS
                 : r > 0                    ? CPSUI_OK
                                            : CPSUI_CANCEL;
  // Cancel outranks a result set by the procedure: with 7 set, r = 1 returns 7 but r = 0 still
  // returns CPSUI_CANCEL.
  if (s->have_result && outcome != CPSUI_CANCEL) outcome = s->result;
  return finish(outcome);
}
