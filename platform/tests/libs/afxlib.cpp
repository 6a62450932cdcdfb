// A library with an application object and strings of its own, for the class-library tests:
// its exports report what the class library sees from inside the library.
#include <algorithm>

#include "afx/afxwin.h"
#include "afxtest.h"
#include "win/libloaderapi.h"

namespace {

class CLibApp : public CWinApp {
 public:
  CLibApp() : CWinApp(u"AfxLib") {}
  BOOL InitInstance() override {
    ++inits;
    return TRUE;
  }
  int inits = 0;
};

CLibApp g_app;

// "<string IDS_AFXLIB_GREETING>|<application name>|own or other" into the buffer.
int Report(char16_t* buf, int cap) {
  CString s;
  s.LoadString(IDS_AFXLIB_GREETING);
  s += u"|";
  s += AfxGetAppName();
  s += AfxGetApp() == &g_app ? u"|own" : u"|other";
  if (!buf || cap <= 0) return 0;
  const int n = std::min(s.GetLength(), cap - 1);
  std::copy(s.GetString(), s.GetString() + n, buf);
  buf[n] = 0;
  return n;
}

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}

PLAT_EXPORT int AfxLibReport(char16_t* buf, int cap) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Report(buf, cap);
}

PLAT_EXPORT int AfxLibReportUnswitched(char16_t* buf, int cap) { return Report(buf, cap); }

PLAT_EXPORT int AfxLibInits() { return g_app.inits; }
