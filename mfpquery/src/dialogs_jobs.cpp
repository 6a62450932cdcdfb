// The scheduled time and the inserter paper dialogs, and the time texts of the exports.
#include <cstdio>
#include <cstring>

#include "dialogs.h"
#include "jobs.h"
#include "machine.h"
#include "mfpquery/address.h"
#include "mfpquery/options.h"
#include "res/resource.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"

namespace mfpq {
namespace {

// Lets the user pick a scheduled time and an inserter paper, and turns the answers into texts and
// codes for C-style callers. For the time, the dialog limits the date, checks the choice against
// the clock and leaves it in two time members, which the run function formats; after a cancel it
// formats the current time instead. For the paper, one table ties list row, picture, texts and
// returned value together. The range mode and the initial paper must be set before the dialog
// opens, because its initialisation reads them.
SYSTEMTIME LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now;
}

// The user's date (default format) and time (without seconds) of two readings.
std::string DisplayText(const SYSTEMTIME& date, const SYSTEMTIME& time) {
  // Both buffers start zeroed, so a format call that fails adds an empty part instead of stray
  // bytes.
  char d[256] = {}, t[256] = {};
  GetDateFormatA(GetUserDefaultLCID(), 0, &date, nullptr, d, sizeof d);
  GetTimeFormatA(GetUserDefaultLCID(), TIME_NOSECONDS, &time, nullptr, t, sizeof t);
  return std::string(d) + " " + t;
}

// A null out means that the caller does not want this text. The size is the room the caller must
// provide: 512 bytes for a display text and 16 for a job time.
void Put(char* out, std::size_t size, const std::string& text) {
  if (out) CopyText(out, size, text);
}

SYSTEMTIME AsSystemTime(const CTime& t) {
  SYSTEMTIME st{};
  t.GetAsSystemTime(st);
  return st;
}

}  // namespace

// Returns 1 even when output is null and nothing is written.
int CurrentTimeText(char* output) {
  const SYSTEMTIME date = LocalNow();
  const SYSTEMTIME time = LocalNow();
  Put(output, 512, DisplayText(date, time));
  return 1;
}

// ---------------------------------------------------------------- scheduled time

BEGIN_MESSAGE_MAP(CScheduleTime, CDialog)
END_MESSAGE_MAP()

CScheduleTime::CScheduleTime() : CDialog(IDD_SCHEDULE_TIME, nullptr) { m_date = m_time = CTime::GetCurrentTime(); }

void CScheduleTime::DoDataExchange(CDataExchange* pDX) {
  DDX_DateTimeCtrl(pDX, IDC_SCHEDULE_DATE, m_date);
  DDX_DateTimeCtrl(pDX, IDC_SCHEDULE_TIME, m_time);
}

BOOL CScheduleTime::OnInitDialog() {
  CDialog::OnInitDialog();
  // The date picker takes entry 0 as the earliest date and entry 1 as the latest; the latter is
  // worked out from now and the range mode.
  SYSTEMTIME range[2] = {LocalNow(), LocalNow()};
  range[1] = ScheduleUpperBound(range[1], m_nRangeMode);
  HWND date = ::GetDlgItem(m_hWnd, IDC_SCHEDULE_DATE);
  HWND time = ::GetDlgItem(m_hWnd, IDC_SCHEDULE_TIME);
  ::SendMessageW(date, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
  std::string format;
  // The time format in the user's registry settings comes first, and the locale's format is used
  // when it cannot be read. Either one goes through PickerTimeFormat before the picker gets it.
  if (auto user = machine::ReadText(HKEY_CURRENT_USER, "control panel\\international", "sTimeFormat", 32)) {
    format = *user;
  } else {
    char text[32] = {};
    GetLocaleInfoA(GetUserDefaultLCID(), LOCALE_STIMEFORMAT, text, sizeof text);
    format = text;
  }
  const CString picker = Wide(PickerTimeFormat(format).c_str());
  ::SendMessageW(date, DTM_SETFORMATW, 0, 0);
  SYSTEMTIME now = LocalNow();
  ::SendMessageW(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
  ::SendMessageW(time, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(picker.GetString()));
  return TRUE;
}

// Reads the pickers directly, because m_date and m_time receive the new choice only when
// CDialog::OnOK runs the data exchange. A refused time brings a message and sets the time picker
// back to now; the chosen date stays and the dialog remains open.
void CScheduleTime::OnOK() {
  SYSTEMTIME date{}, time{};
  ::SendMessageW(::GetDlgItem(m_hWnd, IDC_SCHEDULE_DATE), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
  HWND time_picker = ::GetDlgItem(m_hWnd, IDC_SCHEDULE_TIME);
  ::SendMessageW(time_picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  SYSTEMTIME now = LocalNow();
  if (ScheduleAccepted(date, time.wHour, time.wMinute, now)) {
    CDialog::OnOK();
    return;
  }
  ShowMessage(LoadText(IDS_SCHEDULE_ELAPSED), kBoxCaption);
  now = LocalNow();
  ::SendMessageW(time_picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
}

// Fills display and job whether or not the user confirms; the result, 1 or 0, tells the two cases
// apart. With stamp set, job gets a plain date and time, otherwise the text that JobTimeText
// builds.
int RunScheduleDialog(char* display, char* job, int mode, bool stamp) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CScheduleTime dialog;
  dialog.m_nRangeMode = mode;
  const bool ok = dialog.DoModal() == IDOK;
  char text[32] = {};
  if (ok) {
    const SYSTEMTIME date = AsSystemTime(dialog.m_date);
    const SYSTEMTIME time = AsSystemTime(dialog.m_time);
    Put(display, 512, DisplayText(date, time));
    if (stamp) {
      // For 5 March 2024, 09:07, this gives "20240305 0907": 13 characters and the terminator,
      // which fit the 16 bytes of job.
      std::snprintf(text, sizeof text, "%04d%02d%02d %02d%02d", date.wYear, date.wMonth, date.wDay, time.wHour,
                    time.wMinute);
      Put(job, 16, text);
    } else {
      Put(job, 16, JobTimeText(date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, 0, CurrentDstFlag()));
    }
    return 1;
  }
  // One reading serves date and time, so both texts describe the same moment.
  const SYSTEMTIME now = LocalNow();
  Put(display, 512, DisplayText(now, now));
  if (stamp) {
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    Put(job, 16, text);
  } else {
    // A cancelled choice keeps the seconds and converts without daylight saving.
    Put(job, 16, JobTimeText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, 0));
  }
  return 0;
}

// ---------------------------------------------------------------- inserter paper

namespace {

// The value is what the caller receives; the other two are string resources, one for the list and
// one for the name shown below a selection.
struct PaperRow {
  int value;
  UINT list_text;
  UINT long_name;
};
// The position in this table is also the list row and the picture index, so the order must follow
// the pictures in the bitmap. The values skip 3 and 7 and cannot serve as row numbers: row 3 holds
// value 4.
constexpr PaperRow kPapers[] = {{0, 5027, 5016}, {1, 5028, 5017}, {2, 5029, 5018}, {4, 5030, 5020}, {5, 5031, 5021},
                                {6, 5032, 5022}, {8, 5033, 5024}, {9, 5034, 5025}, {10, 5035, 5026}};

}  // namespace

BEGIN_MESSAGE_MAP(CInserterPaperSelectionDlg, CDialog)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_INSERTER_LIST, &CInserterPaperSelectionDlg::OnItemChanged)
ON_BN_CLICKED(IDC_INSERTER_INVERTED, &CInserterPaperSelectionDlg::OnInverted)
END_MESSAGE_MAP()

CInserterPaperSelectionDlg::CInserterPaperSelectionDlg() : CDialog(IDD_INSERTER_PAPER, nullptr) {}

void CInserterPaperSelectionDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_INSERTER_LIST, m_list); }

BOOL CInserterPaperSelectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pictures.Create(32, 32, ILC_COLOR4 | ILC_MASK, 4, 4);
  CBitmap bitmap;
  // Green of this exact shade becomes transparent in the pictures. If the bitmap cannot be loaded
  // or added, the user is told and the dialog opens with an empty list.
  if (!bitmap.LoadBitmap(IDB_INSERTER_PAPERS) || m_pictures.Add(&bitmap, RGB(0, 128, 0)) < 0) {
    ShowMessage(LoadText(IDS_BITMAP_FAILURE), LoadText(IDS_FAILURE));
  } else {
    m_list.SetImageList(&m_pictures, LVSIL_NORMAL);
    m_list.ModifyStyle(0, LVS_SINGLESEL);
    for (int i = 0; i < static_cast<int>(std::size(kPapers)); ++i) {
      // An initial value that is not in the table leaves no row preselected.
      const bool chosen = kPapers[i].value == m_nInitial;
      const CString text = LoadText(kPapers[i].list_text);
      m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | (chosen ? LVIF_STATE : 0u), i, text, chosen ? LVIS_SELECTED : 0u,
                        LVIS_SELECTED, i, 0);
      if (chosen) m_list.EnsureVisible(i, FALSE);
    }
  }
  SetDlgItemText(IDC_INSERTER_SIZE_LABEL, LoadText(IDS_INSERTER_SIZE));
  SetDlgItemText(IDC_INSERTER_PROMPT, LoadText(IDS_INSERTER_PROMPT));
  SetDlgItemText(IDC_INSERTER_INVERTED, LoadText(IDS_INSERTER_INVERTED));
  return TRUE;
}

void CInserterPaperSelectionDlg::OnItemChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  POSITION pos = m_list.GetFirstSelectedItemPosition();
  // A notification can arrive while no row is selected; the last chosen value then stays in force.
  if (!pos) return;
  const int row = m_list.GetNextSelectedItem(pos);
  // Keeps the table access below within its bounds.
  if (row < 0 || row >= static_cast<int>(std::size(kPapers))) return;
  m_nSelected = kPapers[row].value;
  SetDlgItemText(IDC_INSERTER_NAME, LoadText(kPapers[row].long_name));
}

// Reduces the button state to 1 for checked and 0 for anything else.
void CInserterPaperSelectionDlg::OnInverted() {
  m_nInverted =
      static_cast<int>(::SendMessageW(::GetDlgItem(m_hWnd, IDC_INSERTER_INVERTED), BM_GETCHECK, 0, 0)) == BST_CHECKED
          ? 1
          : 0;
}

// Either output pointer may be null. A cancel returns 0 and leaves both outputs as they were.
int RunInserterDialog(int* selected, int* inverted, int initial) {
  CInserterPaperSelectionDlg dialog;
  dialog.m_nInitial = initial;
  if (dialog.DoModal() != IDOK) return 0;
  if (selected) *selected = dialog.m_nSelected;
  if (inverted) *inverted = dialog.m_nInverted;
  return 1;
}

}  // namespace mfpq
