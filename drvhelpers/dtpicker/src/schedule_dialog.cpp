/*
 * Lets the user pick a day and a time of day in two controls and hands them back as one moment.
 * The constructor reads the clock once into both members, OnInitDialog fills the controls from
 * them, and OnOK reads the controls back before it checks the result. The members therefore hold
 * the user's choice only once OnOK has run, and callers should use Chosen after DoModal has
 * returned IDOK.
 */
#include "schedule_dialog.h"

#include "resource.h"
#include "schedule.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"

namespace dtpicker {

BEGIN_MESSAGE_MAP(CScheduledTimeDlg, CDialog)
END_MESSAGE_MAP()

namespace {

CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

std::u16string LocaleText(LCTYPE type) {
  char16_t text[80] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 80);
  return text;
}

// Minutes since year 0, for comparing moments to the minute.
long long Minutes(const SYSTEMTIME& t) {
  FILETIME f{};
  SYSTEMTIME whole = t;
  whole.wSecond = whole.wMilliseconds = 0;
  whole.wDayOfWeek = 0;
  // A date that cannot be converted counts as 0, so OnOK treats it as long past and refuses it.
  if (!SystemTimeToFileTime(&whole, &f)) return 0;
  // A FILETIME counts units of 100 ns, 600,000,000 to the minute.
  return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32 | f.dwLowDateTime) /
                                600'000'000ull);
}

}  // namespace

CScheduledTimeDlg::CScheduledTimeDlg(bool fax, CWnd* parent) : CDialog(IDD_SCHEDULED_TIME, parent), fax_(fax) {
  GetLocalTime(&m_date);
  m_time = m_date;
}

SYSTEMTIME CScheduledTimeDlg::Chosen() const {
  SYSTEMTIME t = m_date;
  t.wHour = m_time.wHour;
  t.wMinute = m_time.wMinute;
  t.wSecond = t.wMilliseconds = 0;
  return t;
}

BOOL CScheduledTimeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_CAPTION));
  SetDlgItemText(IDC_DATE_LABEL, Text(IDS_DATE));
  SetDlgItemText(IDC_TIME_LABEL, Text(IDS_TIME));
  SetDlgItemText(IDCANCEL, Text(IDS_CANCEL));
  SetDlgItemText(IDOK, Text(IDS_OK));
  date_.SubclassDlgItem(IDC_SCHEDULE_DATE, this);
  time_.SubclassDlgItem(IDC_SCHEDULE_TIME, this);
  const std::u16string format = PickerTimeFormat(LocaleText(LOCALE_STIMEFORMAT), LocaleText(LOCALE_STIME));
  time_.SetFormat(format.c_str());
  SYSTEMTIME range[2] = {m_date, LatestDay(m_date, fax_)};
  date_.SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
  date_.SetTime(&m_date);
  time_.SetTime(&m_time);
  return TRUE;
}

void CScheduledTimeDlg::OnOK() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  date_.GetTime(&m_date);
  time_.GetTime(&m_time);
  // The current minute still passes: at 9:05:30 a choice of 9:05 is accepted and 9:04 refused.
  if (Minutes(Chosen()) < Minutes(now)) {
    MessageBox(Text(IDS_ELAPSED), Text(IDS_ERROR), MB_OK | MB_ICONWARNING);
    time_.SetFocus();
    // Without EndDialog the dialog stays open for another try.
    return;
  }
  EndDialog(IDOK);
}

}  // namespace dtpicker
