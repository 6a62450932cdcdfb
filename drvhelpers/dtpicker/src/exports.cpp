// The exports of the date-and-time picker library (UTF-16 texts in caller-owned buffers): the
// scheduled-time dialog for a printer or a fax job and the current time in the same two forms,
// the help wrappers, a program started and waited for, the code page and language checks and
// the XML value reader's two entries.
#include <cstdint>
#include <cstring>

#include "afx/afxwin.h"
#include "schedule.h"
#include "schedule_dialog.h"
#include "win/handleapi.h"
#include "win/htmlhelp.h"
#include "win/processthreadsapi.h"
#include "win/sysinfoapi.h"
#include "win/synchapi.h"
#include "win/winnls.h"
#include "xmlvalue/xmlvalue.h"

namespace {

class CDateTimePickerApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  CDateTimePickerApp() : CWinApp(nullptr) {}
};

BEGIN_MESSAGE_MAP(CDateTimePickerApp, CWinApp)
END_MESSAGE_MAP()

CDateTimePickerApp theApp;

#define DTP_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

void ClearDisplay(char16_t* display) { std::memset(display, 0, dtpicker::kDisplayChars * sizeof(char16_t)); }

void WriteStamp(char16_t* stamp, const SYSTEMTIME& t) {
  const std::u16string text = dtpicker::StampText(t);
  stamp[text.copy(stamp, dtpicker::kStampChars - 1)] = 0;
}

std::int32_t ShowScheduleDialog(char16_t* display, char16_t* stamp, bool fax) {
  dtpicker::CScheduledTimeDlg dialog(fax, CWnd::FromHandle(GetActiveWindow()));
  const INT_PTR end = dialog.DoModal();
  if (end != IDOK) {
    ClearDisplay(display);
    return static_cast<std::int32_t>(end);
  }
  const SYSTEMTIME chosen = dialog.Chosen();
  dtpicker::AppendDisplay(display, dtpicker::DisplayText(chosen));
  WriteStamp(stamp, chosen);
  return 1;
}

// The help context: the decimal digits the text begins with (after blanks).
DWORD_PTR ContextNumber(const char16_t* text) {
  std::uint32_t n = 0;
  if (!text) return n;
  while (*text == u' ' || *text == u'\t') ++text;
  for (; *text >= u'0' && *text <= u'9'; ++text) n = n * 10 + static_cast<std::uint32_t>(*text - u'0');
  return n;
}

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}

PLAT_EXPORT std::int32_t DateTimePickerPrinter(char16_t* display, char16_t* stamp) {
  DTP_STATE;
  return ShowScheduleDialog(display, stamp, false);
}

PLAT_EXPORT std::int32_t DateTimePickerFax(char16_t* display, char16_t* stamp) {
  DTP_STATE;
  return ShowScheduleDialog(display, stamp, true);
}

PLAT_EXPORT std::int32_t GetCurrTime(char16_t* display, char16_t* stamp) {
  DTP_STATE;
  ClearDisplay(display);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  dtpicker::AppendDisplay(display, dtpicker::DisplayText(now));
  WriteStamp(stamp, now);
  return 1;
}

PLAT_EXPORT std::int32_t DisplayHtmlHelp(const char16_t* file, const char16_t* context) {
  DTP_STATE;
  return static_cast<std::int32_t>(
      reinterpret_cast<std::intptr_t>(HtmlHelpW(nullptr, file, HH_HELP_CONTEXT, ContextNumber(context))));
}

PLAT_EXPORT std::int32_t CloseHtmlHelp(const char16_t* file, const char16_t* context) {
  DTP_STATE;
  return static_cast<std::int32_t>(
      reinterpret_cast<std::intptr_t>(HtmlHelpW(nullptr, file, HH_CLOSE_ALL, ContextNumber(context))));
}

// Starts the command line hidden and waits until it signals the named event: 1 then. 0 when it
// cannot start, or when it ends without having signalled (a wait for ever otherwise).
PLAT_EXPORT std::int32_t PelvMakeActualWatermark(const char16_t* event_name, const char16_t* command_line) {
  DTP_STATE;
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, event_name);
  if (!done) return 0;
  std::u16string line = command_line ? command_line : u"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (line.empty() || !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(done);
    return 0;
  }
  CloseHandle(pi.hThread);
  const HANDLE waits[2] = {done, pi.hProcess};
  DWORD got = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  // A program that signals as its last act may be seen ending first.
  if (got == WAIT_OBJECT_0 + 1) got = WaitForSingleObject(done, 0);
  CloseHandle(pi.hProcess);
  CloseHandle(done);
  return got == WAIT_OBJECT_0 ? 1 : 0;
}

// The ANSI code page when it is a multibyte one, else 0.
PLAT_EXPORT std::int32_t GetMBCP16() {
  CPINFO info{};
  const UINT page = GetACP();
  if (!GetCPInfo(page, &info) || info.MaxCharSize < 2) return 0;
  return static_cast<std::int32_t>(page);
}

PLAT_EXPORT std::int32_t isEnglish16() { return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_ENGLISH ? 1 : 0; }

PLAT_EXPORT std::int32_t fnOpenXmlFile(const char16_t* path) { return xmlvalue::OpenXmlFile(path ? path : u""); }

PLAT_EXPORT std::int32_t fnGetXmlVal(const char16_t* name) { return xmlvalue::GetXmlVal(name ? name : u""); }
