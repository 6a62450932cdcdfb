// The save dialog of a download (child template 4348) and the download command's use of it.
#include "boxbrowse/savedialog.h"

#include <win/fileapi.h>
#include <win/objbase.h>
#include <win/objidl.h>
#include <win/shlobj.h>

#include <algorithm>

#include "boxbrowse/download.h"
#include "texts.h"

// Runs the save dialog of a download and hands the result over in globals. RunSaveDialog builds
// the type list and a cleaned file name, shows CSaveFileDialog modally and, on OK, stores path,
// extension and type number. The dialog adds a compression list and a check box to the standard
// one; the two flags here decide whether these show, so they must be set before it opens.
// OnFileNameOK checks the path and replaces folder shortcuts before the dialog may close.
std::atomic<int> g_bOtherSource{0}, g_bOtherSourceNotMono{0};

namespace {

using boxui::Text;

constexpr int kNameLabel = 1090, kNameEdit = 1152, kTypeLabel = 1089, kTypeList = 1136;
constexpr int kCompressionLabel = 4144, kCompression = 4143, kHalve = 4217;
constexpr size_t kLongestPath = 256;

std::u16string Strip(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u'"'), text.end());
  return text;
}

// Any folder, whatever other attributes (read-only, hidden, system) it carries.
bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

RECT ScreenRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// Moves `w` so that its left edge is at screen x `left`, keeping its right edge.
void SetLeft(HWND w, int left) {
  RECT r = ScreenRect(w);
  HWND parent = GetParent(w);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  POINT p{left, 0};
  ScreenToClient(parent, &p);
  SetWindowPos(w, nullptr, p.x, r.top, r.right - p.x, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The literal 4143 has to stay equal to kCompression, or changes of the list no longer reach
// OnCompressionChange.
BEGIN_MESSAGE_MAP(CSaveFileDialog, CFileDialog)
ON_WM_SIZE()
ON_CBN_SELCHANGE(4143, &CSaveFileDialog::OnCompressionChange)
END_MESSAGE_MAP()

CSaveFileDialog::CSaveFileDialog(BOOL open, const char16_t* def_ext, const char16_t* file_name, DWORD flags,
                                 const char16_t* filter, CWnd* parent, HMODULE language)
    : CFileDialog(open, def_ext, file_name, flags, filter, parent), m_hLanguage(language) {
  SetTemplate(0, 4348);
  m_ofn.nFilterIndex = g_bAllMonochrome ? 2 : 3;
  // "Shown|pattern|...": the pattern of each type, for the extension of the one chosen.
  std::u16string rest = filter ? filter : u"";
  // A lone bar at the front ends the list: "A|*.tif|B|*.pdf||" gives two pairs and leaves "|".
  // Pair i belongs to filter index i + 1.
  while (!rest.empty() && rest[0] != u'|') {
    const size_t a = rest.find(u'|'), b = a == std::u16string::npos ? a : rest.find(u'|', a + 1);
    if (b == std::u16string::npos) break;
    m_types.emplace_back(rest.substr(0, a), rest.substr(a + 1, b - a - 1));
    rest = rest.substr(b + 1);
  }
}

BOOL CSaveFileDialog::OnInitDialog() {
  CFileDialog::OnInitDialog();
  // Matches the first entry, selected below; CB_SETCURSEL sends no CBN_SELCHANGE, so the value has
  // to be set here.
  g_nSaveCompression = 0;
  // The template's window is a child of the real dialog, so the name and type controls are looked
  // up in the parent.
  HWND frame = ::GetParent(m_hWnd);
  HWND label = ::GetDlgItem(m_hWnd, kCompressionLabel), list = ::GetDlgItem(m_hWnd, kCompression),
       halve = ::GetDlgItem(m_hWnd, kHalve), name_label = ::GetDlgItem(frame, kNameLabel),
       name = ::GetDlgItem(frame, kNameEdit), types = ::GetDlgItem(frame, kTypeList);
  if (!label || !list || !halve || !name_label || !name || !types || !::GetDlgItem(frame, kTypeLabel)) {
    MessageBoxW(m_hWnd, Text(330).c_str(), Text(355).c_str(), MB_ICONSTOP);
    ::EndDialog(frame, 3);
    return TRUE;
  }
  const WPARAM font = static_cast<WPARAM>(::SendMessageW(frame, WM_GETFONT, 0, 0));
  for (HWND w : {list, halve, label}) ::SendMessageW(w, WM_SETFONT, font, TRUE);
  if (m_hLanguage) {
    ::SetWindowTextW(label, Text(281).c_str());
    // The index in this list is the value stored in g_nSaveCompression, so the order of the texts
    // must stay.
    for (UINT id : {332u, 331u, 333u})
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).c_str()));
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    ::SetWindowTextW(halve, Text(141).c_str());
  } else {
    MessageBoxW(m_hWnd, u"Loading boxlang.dll is failed", u"Error", MB_ICONSTOP);
  }
  ::SendMessageW(name, EM_LIMITTEXT, 145, 0);
  // The rightmost of the left edges is taken: with 90, 90 and 120 all start at 120. As SetLeft
  // keeps right edges, these three can only get narrower and do not spread to the left over their
  // labels.
  const int left = std::max({ScreenRect(name).left, ScreenRect(types).left, ScreenRect(list).left});
  for (HWND w : {name, types, list, halve}) SetLeft(w, left);
  SetLeft(label, ScreenRect(name_label).left);
  if (!g_bOtherSourceNotMono) {
    ::ShowWindow(list, SW_HIDE);
    ::ShowWindow(label, SW_HIDE);
  }
  if (!g_bOtherSource) {
    ::ShowWindow(halve, SW_HIDE);
  } else {
    ::SendMessageW(halve, BM_SETCHECK, g_bShrinkToHalf ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

void CSaveFileDialog::OnSize(UINT type, int cx, int cy) {
  CFileDialog::OnSize(type, cx, cy);
  HWND list = ::GetDlgItem(m_hWnd, kCompression), types = ::GetDlgItem(::GetParent(m_hWnd), kTypeList);
  if (!list || !types) return;
  RECT r = ScreenRect(list);
  const int right = ScreenRect(types).right;
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  POINT p{right, 0};
  ::ScreenToClient(m_hWnd, &p);
  ::SetWindowPos(list, nullptr, r.left, r.top, p.x - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSaveFileDialog::OnCompressionChange() {
  const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, kCompression, CB_GETCURSEL, 0, 0);
  // CB_ERR is -1 when nothing is selected; the earlier value then stays. The choice is stored at
  // once, so cancelling the dialog does not undo it.
  if (sel >= 0) g_nSaveCompression = static_cast<int>(sel);
}

// Returns the target of the .lnk file, or an empty text on any failure. COM must already be
// initialised on the thread, as OnFileNameOK does.
std::u16string CSaveFileDialog::ResolveShortcut(std::u16string path) {
  if (path.find(u".lnk") == std::u16string::npos) path += u".lnk";
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return std::u16string();
  std::u16string target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    char16_t buffer[1024] = {};
    // S_OK is asked for because GetPath returns S_FALSE, also a success code, when the link holds
    // no path.
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        link->GetPath(buffer, 1024, nullptr, SLGP_UNCPRIORITY) == S_OK)
      target = buffer;
    file->Release();
  }
  link->Release();
  return target;
}

// Looks for a target.lnk in the folder, then in its parents, and swaps the first level that has
// one for its target. For C:\Net\share\sub with the link in C:\Net\share pointing to D:\data, the
// tail \sub is kept and the result is D:\data\sub.
std::u16string CSaveFileDialog::ResolveFolderShortcuts(const std::u16string& folder) {
  auto trim = [](std::u16string* f) {
    while (!f->empty() && (f->back() == u'.' || f->back() == u'\\')) f->pop_back();
  };
  std::u16string level = folder, tail;
  while (level.find(u'\\', 1) != std::u16string::npos) {
    trim(&level);
    const std::u16string target = ResolveShortcut(level + u"\\target.lnk");
    if (!target.empty()) return target + tail;
    const size_t slash = level.rfind(u'\\');
    if (slash == std::u16string::npos || slash == 0) break;
    tail = level.substr(slash) + tail;
    level.resize(slash);
    trim(&level);
  }
  return folder;
}

BOOL CSaveFileDialog::OnFileNameOK() {
  // TRUE keeps the dialog open, FALSE accepts. The checks below need the language library for
  // their messages; without it the base class decides.
  if (m_ofn.lpstrDefExt || (m_ofn.Flags & OFN_OVERWRITEPROMPT) || !m_hLanguage) return CFileDialog::OnFileNameOK();
  const HRESULT com = CoInitialize(nullptr);
  // Balances CoInitialize on every return below. S_FALSE, COM already initialised, also needs its
  // CoUninitialize; a failed call must not get one.
  struct ComScope {
    HRESULT hr;
    ~ComScope() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } scope{com};
  std::u16string path = Strip(m_ofn.lpstrFile);
  if (path.empty() || path.size() > kLongestPath || IsFolder(path)) {
    MessageBoxW(m_hWnd, Text(452).c_str(), Text(6).c_str(), MB_ICONINFORMATION);
    return TRUE;
  }
  const size_t slash = path.rfind(u'\\');
  if (slash != std::u16string::npos && path.compare(0, 2, u"\\\\") != 0)
    path = ResolveFolderShortcuts(path.substr(0, slash)) + path.substr(slash);
  const size_t type = m_ofn.nFilterIndex;
  const std::u16string pattern = type >= 1 && type <= m_types.size() ? m_types[type - 1].second : std::u16string();
  m_strExtension = plat::ToUtf8(pattern.size() > 2 ? pattern.substr(2) : std::u16string());
  if (g_pBackEnd) {
    const LRESULT checked = ::SendDlgItemMessageW(m_hWnd, kHalve, BM_GETCHECK, 0, 0);
    g_pBackEnd->m_nShrinkOverride = checked == BST_CHECKED ? 100 : -100;
  }
  const bool uniform = g_bAllMonochrome || g_bAllColourKind0 || g_bAllColourKind1;
  // When this is true the question about an existing file is not asked: three mixed pages skip it
  // as type 2, but not as type 3, PDF.
  const bool several = g_nChosenPageCount > 1 && (type == 1 || type == 4 || (type == 2 && !uniform));
  if (!several && Exists(path + u"." + plat::FromUtf8(m_strExtension)) &&
      MessageBoxW(m_hWnd, Text(353).c_str(), Text(6).c_str(), MB_YESNO | MB_ICONQUESTION) == IDNO)
    return TRUE;
  // nMaxFile counts the terminator, so with 260 at most 259 characters fit. Length is checked
  // again because a shortcut's target can be longer than the folder it replaces.
  if (path.size() >= m_ofn.nMaxFile) {
    MessageBoxW(m_hWnd, Text(452).c_str(), Text(6).c_str(), MB_ICONINFORMATION);
    return TRUE;
  }
  std::copy(path.begin(), path.end(), m_ofn.lpstrFile);
  m_ofn.lpstrFile[path.size()] = u'\0';
  return FALSE;
}

// The order sets the type numbers used by the constructor, OnFileNameOK and g_nSaveType: 1 and 2
// TIFF, 3 PDF, 4 JPEG, the last left out when all pages are monochrome. Either ending closes the
// list with two bars.
std::u16string BuildSaveTypeList() {
  std::u16string list = Text(226) + u"(*.tif)|*.tif|" + Text(225) + u"(*.tif)|*.tif|" + Text(224) + u" (*.pdf)|*.pdf|";
  return list + (g_bAllMonochrome ? u"|" : Text(306) + u"(*.jpg)|*.jpg||");
}

std::u16string ProposedFileName(const std::string& document_name) {
  std::u16string name = plat::FromUtf8(document_name);
  if (name == u"." || name == u"..") return u"_";
  for (char16_t& c : name)
    if (c < 0x20 || c == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
  return name;
}

BOOL RunSaveDialog(CWnd* parent, const std::string& document_name) {
  // Both texts are named locals because the dialog is given pointers into them, which must stay
  // valid through DoModal.
  const std::u16string types = BuildSaveTypeList(), proposed = ProposedFileName(document_name);
  CSaveFileDialog dialog(FALSE, nullptr, proposed.c_str(), OFN_HIDEREADONLY | OFN_CREATEPROMPT, types.c_str(), parent,
                         g_pBackEnd ? g_pBackEnd->GetLanguageModule() : nullptr);
  if (dialog.DoModal() != IDOK) return FALSE;
  g_strSavePath = plat::ToUtf8(Strip(dialog.GetPathName().str()));
  g_strSaveExtension = dialog.Extension();
  g_nSaveType = static_cast<int>(dialog.m_ofn.nFilterIndex);
  return TRUE;
}
