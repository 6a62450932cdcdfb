// The automatic download's status dialog.
#include "AutoDownload/summary.h"

#include <win/winuser.h>

#include <cstdio>

#include "AutoDownload/engine.h"
#include "AutoDownload/settings.h"
#include "AutoDownload/wizard.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "src/texts.h"

using boxui::Text;

namespace {

// Shows the automatic download's settings in two dialogs: CADSumry, which adds the state and
// figures of a run, and CADWizardDlgSmry, which ends the wizard with a result code. Both call
// FillSettingsSummary, which reads g_adSettings and puts text 408 before each value. It also
// resets the run fields, so CADSumry writes its own values after that call. PlaceBottomButtons
// lays out the buttons of both dialogs.
std::u16string Value(const std::u16string& text) { return Text(408) + text; }
std::u16string Value(const std::string& text) { return Value(plat::FromUtf8(text)); }

}  // namespace

BEGIN_MESSAGE_MAP(CADSumry, CDialog)
ON_COMMAND(1012, &CADSumry::OnViewLog)
END_MESSAGE_MAP()

void FillSettingsSummary(CDialog* d) {
  const AutoDownloadSettings& s = g_adSettings;
  const UINT labels[][2] = {{4210, 391}, {4186, 74},  {4187, 392}, {4188, 95},  {4189, 393},
                            {4190, 394}, {4191, 141}, {4192, 395}, {4255, 510}, {4211, 396},
                            {4193, 397}, {4194, 398}, {4195, 399}, {4196, 400}, {4197, 401}};
  for (const auto& [control, text] : labels) d->SetDlgItemText(control, Text(text).c_str());
  d->SetDlgItemText(4263, Value(std::string(g_szDeviceName)).c_str());
  d->SetDlgItemText(4199, Value(s.boxText).c_str());
  d->SetDlgItemText(4200, Value(s.targetFolder).c_str());
  // Formats 1 to 4 use texts 433 to 436, so format 3 shows text 435; a value outside that range,
  // such as the initial -1, shows the prefix alone.
  d->SetDlgItemText(4201, Value(s.fileFormat >= 1 && s.fileFormat <= 4 ? Text(432 + s.fileFormat) : u"").c_str());
  // 0 stands for "no text": an unset or unknown compression then shows only the prefix.
  const UINT compression = s.compression == 0 ? 332 : s.compression == 1 ? 331 : s.compression == 2 ? 333 : 0;
  d->SetDlgItemText(4202, Value(compression ? Text(compression) + u" " + Text(394) : std::u16string()).c_str());
  d->SetDlgItemText(4203, Value(Text(g_bShrinkToHalf ? 142 : 143)).c_str());
  d->SetDlgItemText(4204, Value(plat::FromUtf8(std::to_string(s.pollingInterval)) + u" " + Text(118)).c_str());
  d->SetDlgItemText(4256, Value(Text(s.deleteAfterDownload ? 511 : 517)).c_str());
  // The run fields get the bare prefix; CADSumry overwrites them, while the wizard page leaves
  // them so.
  for (UINT control : {4205u, 4206u, 4207u, 4208u, 4209u}) d->SetDlgItemText(control, Text(408).c_str());
}

// Wraps the text to the list box's width and adds one list entry per line, since a list box entry
// does not wrap by itself.
void AddPanelText(HWND list, const std::u16string& text) {
  if (!list) return;
  RECT client;
  ::GetClientRect(list, &client);
  const int width = client.right - client.left - 6;
  HDC dc = ::GetDC(list);
  // The list's own font must be selected before measuring, or the widths would belong to the
  // device context's default font. The old object is put back before the context is released.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  auto fits = [&](const std::u16string& line) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    return size.cx <= width;
  };
  auto add = [&](const std::u16string& line) {
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  };
  // Words go on a line while it fits; a word too long for a line of its own is cut.
  std::u16string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u' ', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string word = text.substr(at, end - at);
    // Steps over the blank. A second blank in a row yields an empty word, so double blanks inside
    // a line survive.
    at = end + 1;
    const std::u16string joined = line.empty() ? word : line + u" " + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.empty()) add(line);
    line.clear();
    // At least one character leaves the word each round, so the loop ends even when a single
    // character is too wide. If four characters fit, a word of ten equally wide ones gives entries
    // of 4 and 4, and the last 2 start the next line.
    while (word.size() > 1 && !fits(word)) {
      size_t cut = word.size() - 1;
      while (cut > 1 && !fits(word.substr(0, cut))) --cut;
      add(word.substr(0, cut));
      word.erase(0, cut);
    }
    line = word;
  }
  if (!line.empty()) add(line);
  ::SelectObject(dc, old);
  ::ReleaseDC(list, dc);
}

// Measures are in dialog units. A negative left counts from the left edge, a positive one from the
// right edge to the button's left side: 105 with width 95 ends 10 units before the right edge.
void PlaceBottomButtons(CDialog* d, const int* ids, const int* lefts, const int* widths, int count) {
  RECT client;
  ::GetClientRect(d->GetSafeHwnd(), &client);
  for (int i = 0; i < count; ++i) {
    HWND button = ::GetDlgItem(d->GetSafeHwnd(), ids[i]);
    if (!button) continue;
    // The rectangle only carries measures through MapDialogRect: `top` is the distance from the
    // bottom edge and `right` the horizontal offset. 35 up with a height of 27 leaves 8 units
    // below the button.
    RECT units{0, 35, lefts[i] < 0 ? -lefts[i] : lefts[i], 27};
    ::MapDialogRect(d->GetSafeHwnd(), &units);
    RECT size{0, 0, widths[i], 27};
    ::MapDialogRect(d->GetSafeHwnd(), &size);
    const int x = lefts[i] < 0 ? units.right : client.right - units.right;
    ::SetWindowPos(button, nullptr, x, client.bottom - units.top, size.right, size.bottom,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

BOOL CADSumry::OnInitDialog() {
  CDialog::OnInitDialog();
  // A positive state means a run in progress; 0 and -1 choose separate state texts further down.
  const bool running = m_nState > 0;
  SetWindowText(Text(running ? 389 : 390).c_str());
  SetDlgItemText(IDOK, Text(running ? 3 : 10).c_str());
  for (int id : {1013, 4184})
    if (HWND w = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(w, SW_HIDE);
  SetDlgItemText(1012, Text(402).c_str());
  FillSettingsSummary(this);
  // Must follow FillSettingsSummary, which resets these controls to the bare prefix.
  SetDlgItemText(4205, Value(m_strStart).c_str());
  SetDlgItemText(4206, Value(m_strStop).c_str());
  SetDlgItemText(4207, Value(m_strTotals).c_str());
  SetDlgItemText(4208, Value(m_strSize).c_str());
  SetDlgItemText(4209, Value(Text(m_nState == 0 ? 437 : m_nState == -1 ? 438 : 439)).c_str());
  const int ids[] = {1012, IDOK}, lefts[] = {-10, 105}, widths[] = {105, 95};
  PlaceBottomButtons(this, ids, lefts, widths, 2);
  return TRUE;
}

// The object must come from new, because PostNcDestroy deletes it in this mode. The flag is set
// before the window exists so that closing it takes the modeless path from the start.
BOOL CADSumry::CreateModeless(CWnd* parent) {
  m_bModeless = true;
  if (!CDialog::Create(135, parent)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CADSumry::OnViewLog() { OpenLogFileInEditor(); }

void CADSumry::OnOK() {
  // The base class ends a dialog with EndDialog, which would only hide a modeless window without
  // destroying it.
  if (m_bModeless) DestroyWindow();
  else CDialog::OnOK();
}

void CADSumry::OnCancel() {
  if (m_bModeless) DestroyWindow();
  else CDialog::OnCancel();
}

void CADSumry::PostNcDestroy() {
  // Last message of the window's life, so the object can go now; a modal dialog belongs to its
  // caller.
  if (m_bModeless) delete this;
}

BEGIN_MESSAGE_MAP(CADWizardDlgSmry, CDialog)
ON_COMMAND(1013, &CADWizardDlgSmry::OnBack)
ON_COMMAND(4184, &CADWizardDlgSmry::OnFinish)
ON_BN_CLICKED(IDOK, &CADWizardDlgSmry::OnButtonOne)
END_MESSAGE_MAP()

BOOL CADWizardDlgSmry::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(407).c_str());
  AddPanelText(::GetDlgItem(m_hWnd, 4043), Text(477));
  SetDlgItemText(1013, Text(383).c_str());
  SetDlgItemText(4184, Text(385).c_str());
  SetDlgItemText(IDOK, Text(3).c_str());
  // This page has no handler for the log button, so it is hidden.
  if (HWND log = ::GetDlgItem(m_hWnd, 1012)) ::ShowWindow(log, SW_HIDE);
  FillSettingsSummary(this);
  const int ids[] = {1013, 4184, IDOK}, lefts[] = {315, 210, 105}, widths[] = {95, 95, 95};
  PlaceBottomButtons(this, ids, lefts, widths, 3);
  return TRUE;
}

// Keeps the folder choice in g_adSettings, unlike OnCancel, and hands kFinish to the caller.
void CADWizardDlgSmry::OnFinish() {
  // The first pass lists the whole box.
  g_bFirstPass = 1;
  FreeModuleCollection();
  EndDialog(kFinish);
}

// Leaves the module collection and the folder choice in place, so going back loses neither.
void CADWizardDlgSmry::OnBack() {
  g_bFirstPass = 0;
  EndDialog(kBack);
}

// Ends with IDOK, distinct from kFinish and kBack, and leaves the first-pass flag and the settings
// as they are.
void CADWizardDlgSmry::OnButtonOne() { EndDialog(IDOK); }

void CADWizardDlgSmry::OnCancel() {
  g_bFirstPass = 0;
  FreeModuleCollection();
  // Both vectors and the count are cleared together because they describe the same folders; the
  // other settings keep their values.
  g_adSettings.folderNumbers.clear();
  g_adSettings.folderKinds.clear();
  g_adSettings.folderCount = 0;
  CDialog::OnCancel();
}
