// The common dialogs and the folder browser (win/commdlg.h, win/shlobj.h): each builds the
// request a person would see, asks the automation session, checks the answer as the dialog
// would, and writes it into the caller's record.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg_internal.h"
#include "winsys/automation_hooks.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/commdlg.h"
#include "win/fileapi.h"
#include "win/shlobj.h"
#include "win/winspool.h"
#include "shell/classes.h"

namespace {

namespace ui = plat::automation;

thread_local DWORD t_error = 0;

BOOL Failed(DWORD code) {
  t_error = code;
  return FALSE;
}

using plat::commdlg::IsFolder;
using plat::commdlg::NameStart;
using plat::commdlg::Text;

// The folder browser's window while its callback runs: it takes the selection the callback
// sets and whether its OK button may be pressed.
struct BrowserState {
  std::u16string selection;
  bool ok_enabled = true;
};

LRESULT BrowserProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* st = reinterpret_cast<BrowserState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == BFFM_SETSELECTIONW && st) {
    if (wp && lp) st->selection = Text(reinterpret_cast<LPCWSTR>(lp));
    return 0;
  }
  if (msg == BFFM_ENABLEOK && st) {
    st->ok_enabled = lp != 0;
    return 0;
  }
  if ((msg == BFFM_SETSTATUSTEXTW || msg == BFFM_SETOKTEXT || msg == BFFM_SETEXPANDED) && st) return 0;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The text an item id list of the browser holds (empty for a damaged one).
std::u16string ListText(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return {};
  USHORT cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  const std::size_t chars = cb > sizeof(USHORT) ? (cb - sizeof(USHORT)) / sizeof(WCHAR) : 0;
  if (chars == 0 || chars > MAX_PATH) return {};
  std::u16string text(chars - 1, u'\0');
  std::memcpy(text.data(), reinterpret_cast<const BYTE*>(pidl) + sizeof(USHORT), (chars - 1) * sizeof(WCHAR));
  return text;
}

// A printer of another print server that the spooler knows ("\\server\printer").
bool IsNetworkPrinter(const std::u16string& name) {
  if (name.size() < 5 || name.compare(0, 2, u"\\\\") != 0) return false;
  HANDLE printer = nullptr;
  std::u16string copy = name;
  if (!OpenPrinterW(copy.data(), &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  const bool network = needed && GetPrinterW(printer, 2, info.data(), needed, &needed) &&
                       (reinterpret_cast<PRINTER_INFO_2W*>(info.data())->Attributes & PRINTER_ATTRIBUTE_NETWORK);
  ClosePrinter(printer);
  return network;
}

}  // namespace

void plat::shell::RegisterFolderBrowserClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BrowserProc;
  wc.lpszClassName = u"MfpFolderBrowser";
  plat::RegisterSystemClass(wc);
}

void plat::commdlg::SetError(DWORD code) { t_error = code; }

BOOL ChooseColorW(LPCHOOSECOLORW cc) {
  t_error = 0;
  if (!cc) return Failed(CDERR_INITIALIZATION);
  if (cc->lStructSize != sizeof(CHOOSECOLORW)) return Failed(CDERR_STRUCTSIZE);
  if (cc->hwndOwner && !IsWindow(cc->hwndOwner)) return Failed(CDERR_DIALOGFAILURE);
  ui::CommonDialogRequest req;
  req.kind = ui::CommonDialog::kColor;
  req.owner = cc->hwndOwner;
  req.flags = cc->Flags;
  req.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
  const ui::CommonDialogAnswer a = ui::AnswerCommonDialog(req);
  if (!a.ok) return FALSE;
  cc->rgbResult = a.color & 0x00FFFFFFu;
  return TRUE;
}

BOOL ChooseFontW(LPCHOOSEFONTW cf) {
  t_error = 0;
  if (!cf) return Failed(CDERR_INITIALIZATION);
  if (cf->lStructSize != sizeof(CHOOSEFONTW)) return Failed(CDERR_STRUCTSIZE);
  if (!cf->lpLogFont) return Failed(CDERR_INITIALIZATION);
  if (cf->hwndOwner && !IsWindow(cf->hwndOwner)) return Failed(CDERR_DIALOGFAILURE);
  if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) return Failed(CFERR_MAXLESSTHANMIN);
  ui::CommonDialogRequest req;
  req.kind = ui::CommonDialog::kFont;
  req.owner = cf->hwndOwner;
  req.flags = cf->Flags;
  if (cf->Flags & CF_INITTOLOGFONTSTRUCT) req.font = *cf->lpLogFont;
  req.color = (cf->Flags & CF_EFFECTS) ? cf->rgbColors : 0;
  const ui::CommonDialogAnswer a = ui::AnswerCommonDialog(req);
  if (!a.ok) return FALSE;
  LOGFONTW lf = a.font;
  // The size in tenths of a point and the height in pixels (96 per inch) follow each other.
  int tenths = a.point_size_tenths;
  if (tenths <= 0 && lf.lfHeight != 0) tenths = (std::abs(lf.lfHeight) * 720 + 48) / 96;
  if (lf.lfHeight == 0 && tenths > 0) lf.lfHeight = -((tenths * 96 + 360) / 720);
  if ((cf->Flags & CF_LIMITSIZE) && (tenths < cf->nSizeMin * 10 || tenths > cf->nSizeMax * 10)) {
    ui::ReportFailure("font size " + std::to_string(tenths / 10) + " is outside " + std::to_string(cf->nSizeMin) +
                      " to " + std::to_string(cf->nSizeMax));
    return FALSE;
  }
  *cf->lpLogFont = lf;
  cf->iPointSize = tenths;
  WORD type = SCREEN_FONTTYPE;
  type |= lf.lfWeight >= FW_BOLD ? BOLD_FONTTYPE : 0;
  type |= lf.lfItalic ? ITALIC_FONTTYPE : 0;
  if (!(type & (BOLD_FONTTYPE | ITALIC_FONTTYPE))) type |= REGULAR_FONTTYPE;
  cf->nFontType = type;
  if (cf->Flags & CF_EFFECTS) cf->rgbColors = a.color & 0x00FFFFFFu;
  return TRUE;
}

DWORD CommDlgExtendedError() { return t_error; }

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi) {
  if (!bi) return nullptr;
  ui::CommonDialogRequest req;
  req.kind = ui::CommonDialog::kFolder;
  req.owner = bi->hwndOwner;
  req.title = Text(bi->lpszTitle);
  req.flags = bi->ulFlags;
  // The root the tree starts at: "\\" for the network neighbourhood, else its folder.
  req.initial_dir = ListText(bi->pidlRoot);
  const bool printers = (bi->ulFlags & BIF_BROWSEFORPRINTER) != 0;
  // The callback meets the browser window as it opens, may choose where it opens, hears of
  // the entry the person chooses and may disable OK for it.
  BrowserState st;
  HWND w = nullptr;
  if (bi->lpfn) {
    w = CreateWindowExW(0, u"MfpFolderBrowser", req.title.c_str(), WS_POPUP, 0, 0, 400, 300, bi->hwndOwner, nullptr,
                        nullptr, nullptr);
    if (w) {
      SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&st));
      bi->lpfn(w, BFFM_INITIALIZED, 0, bi->lParam);
    }
    req.initial = st.selection;
  }
  auto close = [&] {
    if (!w) return;
    SetWindowLongPtrW(w, GWLP_USERDATA, 0);
    DestroyWindow(w);
    w = nullptr;
  };
  const ui::CommonDialogAnswer a = ui::AnswerCommonDialog(req);
  if (!a.ok || a.path.empty()) {
    close();
    return nullptr;
  }
  std::u16string path = a.path;
  if (printers) {
    // Only a printer of another server can be chosen in the network neighbourhood.
    if (!IsNetworkPrinter(path)) {
      ui::ReportFailure("\"" + plat::ToUtf8(path) + "\" is not a network printer the spooler knows");
      close();
      return nullptr;
    }
  } else {
    DWORD err = 0;
    if (auto full = plat::FullWindowsPath(path, &err)) path = *full;
    if (path.size() > 3 && path.back() == u'\\') path.pop_back();
    if ((bi->ulFlags & BIF_RETURNONLYFSDIRS) && !IsFolder(path)) {
      ui::ReportFailure("folder \"" + plat::ToUtf8(path) + "\" does not exist");
      close();
      return nullptr;
    }
  }
  if (path.size() >= MAX_PATH) {
    ui::ReportFailure("folder \"" + plat::ToUtf8(path) + "\" is longer than a path may be");
    close();
    return nullptr;
  }
  PIDLIST_ABSOLUTE chosen = plat::commdlg::MakePathIdList(path);
  if (w && chosen) {
    bi->lpfn(w, BFFM_SELCHANGED, reinterpret_cast<WPARAM>(chosen), bi->lParam);
    if (!st.ok_enabled) {
      // Nobody could have pressed OK on this entry.
      ui::ReportFailure("OK of the folder browser is disabled for \"" + plat::ToUtf8(path) + "\"");
      close();
      ILFree(chosen);
      return nullptr;
    }
  }
  close();
  if (bi->pszDisplayName) {
    std::u16string name = path.substr(NameStart(path));
    if (name.empty()) name = path;
    std::memcpy(bi->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  }
  return chosen;
}

HRESULT SHGetSpecialFolderLocation(HWND hwnd, int csidl, PIDLIST_ABSOLUTE* ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  std::u16string path;
  if (csidl == CSIDL_NETWORK) {
    path = u"\\\\";
  } else {
    WCHAR folder[MAX_PATH];
    if (const HRESULT hr = SHGetFolderPathW(hwnd, csidl, nullptr, 0, folder); FAILED(hr)) return hr;
    path = Text(folder);
  }
  *ppidl = plat::commdlg::MakePathIdList(path);
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}

PIDLIST_ABSOLUTE plat::commdlg::MakePathIdList(const std::u16string& path) {
  // One item holding the path with its terminating NUL, then the zero count.
  const std::size_t item = sizeof(USHORT) + (path.size() + 1) * sizeof(WCHAR);
  auto* mem = static_cast<BYTE*>(std::calloc(1, item + sizeof(USHORT)));
  if (!mem) return nullptr;
  const auto cb = static_cast<USHORT>(item);
  std::memcpy(mem, &cb, sizeof cb);
  std::memcpy(mem + sizeof(USHORT), path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return reinterpret_cast<PIDLIST_ABSOLUTE>(mem);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR out) {
  if (!pidl || !out) return FALSE;
  out[0] = 0;
  // The network neighbourhood is no folder of a drive.
  if (ListText(pidl) == u"\\\\") return FALSE;
  USHORT cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  const std::size_t chars = cb > sizeof(USHORT) ? (cb - sizeof(USHORT)) / sizeof(WCHAR) : 0;
  if (chars == 0 || chars > MAX_PATH) return FALSE;
  std::memcpy(out, reinterpret_cast<const BYTE*>(pidl) + sizeof(USHORT), chars * sizeof(WCHAR));
  out[chars - 1] = 0;
  return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE pidl) { std::free(pidl); }
