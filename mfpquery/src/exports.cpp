// The exports of the device-query library, its module object and its ordinals. Each export
// builds what it needs and releases it before it returns; the query exports and the dialogs
// run in the library's module state, so strings and templates come from its own resources.
#include <cstring>

#include "afx/afxwin.h"
#include "dialogs.h"
#include "jobs.h"
#include "mfpquery/ipx.h"
#include "mfpquery/options.h"
#include "mfpquery/query.h"
#include "mfpquery/resolver.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"

namespace {

class CXq3PrCfgApp : public CWinApp {
 public:
  CXq3PrCfgApp() : CWinApp(nullptr) {}
};

// MFC expects one global application object per module. It is constructed when the library loads,
// and nothing here refers to it by name.
CXq3PrCfgApp theApp;

// Declares a local that switches the module state and restores the caller's on return. It
// therefore has to be the first statement of an export, before anything that loads a string or
// opens a dialog.
#define MFPQ_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

}  // namespace

// The result goes back to the loader; FALSE on process attach makes the load of the library fail.
PLAT_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return AfxDllMain(instance, reason, reserved);
}

// Callers may import by number, so an existing ordinal must keep its name and a new export takes
// the next free number, 29. The names have to match the exported functions letter for letter, odd
// capitals included.
PLAT_ORDINALS({1, "AbvPrinterCheck"}, {2, "CheckBoxPassword"}, {3, "GetBoxInfo9x"}, {4, "GetBoxInfo"},
              {5, "GetBoxStatus"}, {6, "GetControllerAddress"}, {7, "GetControllerAddressforFax"}, {8, "GetHSPStatus"},
              {9, "GetIPAddressForAddrBk"}, {10, "GetMFPModel"}, {11, "IsBlackFreeModeEnabled"},
              {12, "IsDeptCodeEnforced"}, {13, "IsBracktonPrinter"}, {14, "IsUserAccountenforced"},
              {15, "IsValidDeptCodeBrk"}, {16, "PnpFaxLocalDiscovery"}, {17, "GetCurrentTimePJL"},
              {18, "GetCurrentTimeS"}, {19, "GetInserterPaperSelected"}, {20, "GetShortPathNameFromDll"},
              {21, "IsPennawayUser16"}, {22, "IsPennawayUser"}, {23, "ScheduleDateTime16"}, {24, "ScheduleDateTime"},
              {25, "TabPrinting"}, {26, "ValidateDIN1"}, {27, "ValidateDIN"}, {28, "ValidateDepartmentCode"});

// ---------------------------------------------------------------- device queries

PLAT_EXPORT void AbvPrinterCheck(const char* printer, const char* family, char* output, HANDLE handle) {
  MFPQ_STATE;
  mfpq::AbvPrinterCheck(printer, family, output, handle);
}

PLAT_EXPORT int CheckBoxPassword(const char* printer, const char* family, const char* box, const char* password,
                                 char* output, HANDLE handle) {
  MFPQ_STATE;
  // The prompt object lives on the stack for this one call and is passed by reference, so the
  // query must not keep it. It is created after the state switch, as in the other exports that
  // pass one.
  mfpq::DialogUi ui;
  return mfpq::CheckBoxPassword(printer, family, box, password, output, handle, ui);
}

// The unnamed last parameter is ignored, but it belongs to the signature callers use and has to
// stay.
PLAT_EXPORT int GetBoxInfo9x(const char* printer, const char* family, const char* path, void*) {
  MFPQ_STATE;
  return mfpq::GetBoxInfo9x(printer, family, path);
}

// The family is a number here and in the two controller address exports, while the other queries
// that take one expect text.
PLAT_EXPORT int GetBoxInfo(const char* printer, int family, mfpq::BoxInfoNode** first, HANDLE handle) {
  MFPQ_STATE;
  return mfpq::GetBoxInfo(printer, family, first, handle);
}

PLAT_EXPORT int GetBoxStatus(const char* printer, const char* family, HANDLE handle) {
  MFPQ_STATE;
  return mfpq::GetBoxStatus(printer, family, handle);
}

PLAT_EXPORT int GetControllerAddress(HANDLE handle, int family, char* address) {
  MFPQ_STATE;
  return mfpq::GetControllerAddress(handle, family, address);
}

// The parameter order differs from GetControllerAddress, which starts with the handle.
PLAT_EXPORT int GetControllerAddressforFax(int family, char* address, const char* printer, HANDLE handle) {
  MFPQ_STATE;
  return mfpq::GetControllerAddressforFax(family, address, printer, handle);
}

PLAT_EXPORT int GetHSPStatus(const char* printer, const char* family, HANDLE handle) {
  MFPQ_STATE;
  return mfpq::GetHSPStatus(printer, family, handle);
}

// The caller supplies at least 16 bytes with the last one already zero, because the query fills
// the first 15 and writes no terminator.
PLAT_EXPORT int GetIPAddressForAddrBk(const char* printer, char* output) {
  MFPQ_STATE;
  return mfpq::GetIPAddressForAddrBk(printer, output);
}

PLAT_EXPORT int GetMFPModel(const char* printer, const char* family, HANDLE handle) {
  MFPQ_STATE;
  return mfpq::GetMFPModel(printer, family, handle);
}

PLAT_EXPORT int IsBlackFreeModeEnabled(const char* printer, const char* family, HANDLE handle) {
  MFPQ_STATE;
  mfpq::DialogUi ui;
  return mfpq::IsBlackFreeModeEnabled(printer, family, handle, ui);
}

PLAT_EXPORT int IsDeptCodeEnforced(const char* printer, const char* family, HANDLE handle) {
  MFPQ_STATE;
  mfpq::DialogUi ui;
  return mfpq::IsDeptCodeEnforced(printer, family, handle, ui);
}

// Takes a device address, not a printer name like its neighbours.
PLAT_EXPORT int IsBracktonPrinter(const char* address) {
  MFPQ_STATE;
  return mfpq::IsBracktonPrinter(address);
}

// The exported name has a small e in "enforced", unlike the function it calls. The ordinal table
// uses the exported spelling.
PLAT_EXPORT int IsUserAccountenforced(const char* printer, const char* family, HANDLE handle) {
  MFPQ_STATE;
  mfpq::DialogUi ui;
  return mfpq::IsUserAccountEnforced(printer, family, handle, ui);
}

PLAT_EXPORT int IsValidDeptCodeBrk(const char* printer, const char* family, char* code, HANDLE handle) {
  MFPQ_STATE;
  mfpq::DialogUi ui;
  return mfpq::IsValidDeptCodeBrk(printer, family, code, handle, ui);
}

PLAT_EXPORT int PnpFaxLocalDiscovery(const char* printer, HANDLE handle) {
  // Runs in the caller's module state, unlike the other device queries.
  return mfpq::PnpFaxLocalDiscovery(printer, handle);
}

// ---------------------------------------------------------------- time and paths

PLAT_EXPORT int GetCurrentTimePJL(char* output) {
  // The caller's buffer has to hold 16 bytes. A null buffer is skipped, and the result is 1 all
  // the same.
  if (output) mfpq::CopyText(output, 16, mfpq::CurrentTimePjl());
  return 1;
}

PLAT_EXPORT int GetCurrentTimeS(char* output) { return mfpq::CurrentTimeText(output); }

PLAT_EXPORT int GetShortPathNameFromDll(const char* long_path, char* output) {
  // The buffer must hold 260 characters. The result is the length without the terminator, 0 on
  // failure, or the size needed when the short path does not fit.
  return static_cast<int>(GetShortPathNameA(long_path, output, 260));
}

// ---------------------------------------------------------------- job-option dialogs

PLAT_EXPORT int GetInserterPaperSelected(int* selected, int* inverted, int initial) {
  // The dialog's template and pictures are the library's own.
  MFPQ_STATE;
  return mfpq::RunInserterDialog(selected, inverted, initial);
}

PLAT_EXPORT int IsPennawayUser16(char* user, char* password, const char* printer, void*, int* folder) {
  MFPQ_STATE;
  // This variant gets the folder through a pointer, with null counting as folder 0, and asks for a
  // missing server to be reported. IsPennawayUser takes the folder by value and passes false for
  // the report.
  return mfpq::RunLogin(user, password, printer, folder ? *folder : 0, true);
}

PLAT_EXPORT int IsPennawayUser(char* user, char* password, const char* printer, void*, int folder) {
  MFPQ_STATE;
  return mfpq::RunLogin(user, password, printer, folder, false);
}

PLAT_EXPORT int ScheduleDateTime16(char* display, char* stamp) {
  MFPQ_STATE;
  // The mode is fixed at 2 and the stamp flag is set, whereas ScheduleDateTime passes the caller's
  // mode and leaves the flag off.
  return mfpq::RunScheduleDialog(display, stamp, 2, true);
}

PLAT_EXPORT int ScheduleDateTime(char* display, char* job, int mode) {
  MFPQ_STATE;
  return mfpq::RunScheduleDialog(display, job, mode, false);
}

// The page list buffer holds at least 512 bytes, the image shift text at least 32.
PLAT_EXPORT int TabPrinting(int mode, char* page_list, int* manufacturer, int* source, char* image_shift,
                            const char* page_list_in, char* printer) {
  // No state switch here, because RunTabPrinting makes it itself.
  return mfpq::RunTabPrinting(mode, page_list, manufacturer, source, image_shift, page_list_in, printer);
}

// The buffer stored comes from the process heap; the caller frees it with HeapFree.
PLAT_EXPORT int ValidateDIN1(char** number) {
  MFPQ_STATE;
  // Both DIN exports share one dialog function, and the argument that is not null selects the way
  // the number is returned: a new buffer here, the caller's own buffer in ValidateDIN.
  return mfpq::RunValidateDin(nullptr, number);
}

PLAT_EXPORT int ValidateDIN(char* number) {
  MFPQ_STATE;
  return mfpq::RunValidateDin(number, nullptr);
}

PLAT_EXPORT int ValidateDepartmentCode(char* code) {
  MFPQ_STATE;
  return mfpq::ValidateDepartmentCode(code);
}
