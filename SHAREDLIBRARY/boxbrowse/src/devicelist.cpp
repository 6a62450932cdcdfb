// The device list dialog (4041): the devices of the last discovery, the current one chosen.
#include <win/sysinfo.h>

#include <algorithm>
#include <cstring>

#include "boxbrowse/devices.h"
#include "texts.h"

// Shows the discovered devices in a four-column list and stores the chosen name and address in
// these global UTF-8 buffers. OnInitDialog builds the columns, then AddRows fills them from
// m_devices, which must be ready by then, and Arrange fits the list, dialog and buttons to the
// final column widths. OnOK alone writes the globals; when the address changes it also drops the
// saved download setting. Both ways of closing release the image list first.
char g_szDeviceName[257] = {};
char g_szDeviceAddress[257] = {};
std::atomic<int> g_nLastADSetting{0};

namespace {

using boxui::Text;

constexpr int kList = 4000;
constexpr UINT kDeviceBitmap = 4261;

// A fresh device context holds the system font, so the control's own font is selected before
// measuring; the old one goes back in before the context is released.
int AverageCharWidth(CWnd& wnd) {
  HDC dc = ::GetDC(wnd.GetSafeHwnd());
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(wnd.SendMessage(WM_GETFONT)));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(wnd.GetSafeHwnd(), dc);
  return tm.tmAveCharWidth;
}

CRect ChildRect(CWnd& parent, CWnd& child) {
  CRect r;
  child.GetWindowRect(&r);
  parent.ScreenToClient(&r);
  return r;
}

void Resize(CWnd& wnd, int width, int height) {
  wnd.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// At most 256 characters of `text` into a 257-byte UTF-8 buffer, never a character cut.
void CopyDeviceText(char* out, std::u16string text) {
  // This bounds UTF-16 units, while the loop below bounds bytes, since one unit can take up to
  // three bytes in UTF-8.
  if (text.size() > 256) text.resize(256);
  std::string utf8 = plat::ToUtf8(text);
  while (utf8.size() > 256) {
    // Removes the last byte, then any continuation bytes left at the end and their lead byte. With
    // 100 three-byte characters, 300 bytes shrink by 3 per pass to 255, leaving 85 whole
    // characters.
    utf8.pop_back();
    while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80) utf8.pop_back();
    if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) >= 0xC0) utf8.pop_back();
  }
  std::memcpy(out, utf8.c_str(), utf8.size() + 1);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSHLIBMfpList, CDialog)
ON_NOTIFY(NM_SETFOCUS, kList, &CSHLIBMfpList::OnListSetFocus)
END_MESSAGE_MAP()

BOOL CSHLIBMfpList::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kList, this);
  if (boxui::LanguagePresent(m_hWnd)) {
    const int avg = AverageCharWidth(m_list);
    m_list.InsertColumn(0, Text(180).c_str(), LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, Text(73).c_str(), LVCFMT_LEFT, 15 * avg);
    m_list.InsertColumn(2, Text(491).c_str(), LVCFMT_LEFT, 20 * avg + 5);
    m_list.InsertColumn(3, Text(492).c_str(), LVCFMT_LEFT, 180);
    // The list is widened for the columns and the dialog by as much.
    const CRect list = ChildRect(*this, m_list);
    // With an average width of 6 the columns take 120 + 90 + 125 + 180 = 515 pixels and the list
    // gets 528. This is provisional: Arrange measures again once the rows are in.
    const int width = 38 * avg + 300;
    CRect dialog;
    GetWindowRect(&dialog);
    Resize(m_list, width, list.Height());
    Resize(*this, dialog.Width() + width - list.Width(), dialog.Height());
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    SetWindowText(Text(328).c_str());
    SetDlgItemText(IDOK, Text(10).c_str());
    SetDlgItemText(IDCANCEL, Text(3).c_str());
  }
  AddRows();
  return TRUE;
}

// Leaves the list empty if the image list or its bitmap cannot be set up, because the rows are
// added only after that.
void CSHLIBMfpList::AddRows() {
  m_list.DeleteAllItems();
  CBitmap picture;
  if (!m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1)) return;
  // Magenta pixels of the bitmap become transparent; the picture is image 0, which each row refers
  // to.
  if (!picture.LoadBitmap(kDeviceBitmap) || m_images.Add(&picture, RGB(255, 0, 255)) < 0) {
    m_images.DeleteImageList();
    return;
  }
  m_list.SetImageList(&m_images, LVSIL_SMALL);

  CRect client;
  m_list.GetClientRect(&client);
  const CRect list = ChildRect(*this, m_list);
  m_nListWidth = client.Width();
  m_nListRight = list.right;
  // Arrange needs this bottom edge to place the buttons, so it is recorded before that call; the
  // resizing there keeps the height.
  m_nListBottom = list.bottom;
  const std::u16string current = plat::FromUtf8(g_szDeviceAddress);
  int widest = 0;
  for (const DeviceRecord& d : m_devices) {
    const std::u16string address = plat::FromUtf8(d.address);
    const int row = m_list.InsertItem(m_list.GetItemCount(), plat::FromUtf8(d.name).c_str(), 0);
    m_list.SetItemText(row, 1, address.c_str());
    m_list.SetItemText(row, 2, plat::FromUtf8(d.model).c_str());
    m_list.SetItemText(row, 3, plat::FromUtf8(d.location).c_str());
    // The current device is recognised by address, ignoring case. If several rows match,
    // m_nSelected keeps the last.
    if (plat::EqualsNoCase(address, current)) {
      m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      m_nSelected = row;
    }
    widest = std::max(widest, m_list.GetStringWidth(address.c_str()));
  }
  m_list.SetColumnWidth(1, static_cast<short>(widest + 20));
  // The low byte of GetVersion is the major Windows version; for 6 the model column gets a fixed
  // width in place of the one based on the font.
  if (LOBYTE(LOWORD(GetVersion())) == 6) m_list.SetColumnWidth(2, 175);
  Arrange();
}

void CSHLIBMfpList::Arrange() {
  int columns = 0;
  for (int c = 0; c < 4; ++c) columns += std::max(0, m_list.GetColumnWidth(c));
  const CRect list = ChildRect(*this, m_list);
  CRect dialog;
  // Both window sizes are read before either is changed, so the dialog grows or shrinks by exactly
  // as much as the list.
  GetWindowRect(&dialog);
  CRect list_window;
  m_list.GetWindowRect(&list_window);
  Resize(m_list, columns + 23, list.Height());
  Resize(*this, dialog.Width() - list_window.Width() + columns + 23, dialog.Height());

  // The buttons below the list, Cancel at its right end and OK to its left.
  CRect client;
  GetClientRect(&client);
  CWnd* ok = GetDlgItem(IDOK);
  CWnd* cancel = GetDlgItem(IDCANCEL);
  if (ok && cancel) {
    CRect button;
    cancel->GetWindowRect(&button);
    // With columns of 500 and a button 80 wide, Cancel starts at 523 - 68 = 455 and OK at 455 - 80
    // - 10 = 365.
    const int cancel_left = static_cast<int>(columns + 23 - 0.85 * button.Width());
    const int top = static_cast<int>((m_nListBottom + client.Height()) / 2 - 0.3 * button.Height());
    cancel->SetWindowPos(nullptr, cancel_left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ok->SetWindowPos(nullptr, cancel_left - button.Width() - 10, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (m_nSelected >= 0) m_list.SetItemState(m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Resize(m_list, columns + 4, list.Height());
}

// Gives keyboard users a selected row as soon as the list gets the focus; an existing selection is
// left alone.
void CSHLIBMfpList::OnListSetFocus(NMHDR*, LRESULT* result) {
  if (m_list.GetSelectedCount() == 0 && m_list.GetItemCount() > 0)
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  *result = 0;
}

void CSHLIBMfpList::OnOK() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0) {
    // The old address is copied before CopyDeviceText overwrites the buffer, otherwise the
    // comparison below could not detect a change.
    const std::u16string before = plat::FromUtf8(g_szDeviceAddress);
    const std::u16string address(m_list.GetItemText(row, 1).GetString());
    CopyDeviceText(g_szDeviceName, std::u16string(m_list.GetItemText(row, 0).GetString()));
    CopyDeviceText(g_szDeviceAddress, address);
    // Another device: its saved automatic-download configuration no longer applies.
    if (!plat::EqualsNoCase(address, before)) {
      g_nLastADSetting = 0;
      // An exception while deleting the setting is swallowed, so the dialog still closes and the
      // new device stays chosen.
      try {
        CSHLIBException error;
        if (g_pBackEnd) g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
      } catch (...) {
      }
    }
  }
  // A list control destroys its image list with itself unless it has the shared style, so the list
  // is detached before m_images deletes it. This path also runs with no row selected, leaving the
  // device unchanged.
  m_list.SetImageList(nullptr, LVSIL_SMALL);
  m_images.DeleteImageList();
  EndDialog(1);
}

// Leaves the device globals as they were and ends with 2, where OnOK ends with 1.
void CSHLIBMfpList::OnCancel() {
  m_list.SetImageList(nullptr, LVSIL_SMALL);
  m_images.DeleteImageList();
  EndDialog(2);
}
