// The device check of the fax pages: which kinds of destination the device accepts, asked of
// the device-query library, and whether the model offers every send-as-file format.
#include <algorithm>

#include "drvbase/job_text.h"
#include "faxdriver.h"
#include "sheet.h"
#include "win/winuser.h"

namespace fax {

namespace {

constexpr int kProductLine = 7;

using AddressFn = int (*)(int, char*, const char*, HANDLE);
using DiscoveryFn = int (*)(const char*, HANDLE);
using CheckFn = void (*)(const char*, const char*, char*, HANDLE);
using ModelFn = int (*)(const char*, const char*, HANDLE);

std::string AnsiName(const FaxSheetContext* c) {
  // The search stops at the end of the array, so a name that fills all 260 units is not read past
  // its end.
  const char16_t* end = std::find(c->printer_name, c->printer_name + 260, u'\0');
  return jobtext::ToCodePage(std::u16string_view(c->printer_name, static_cast<std::size_t>(end - c->printer_name)),
                             CP_ACP, 259);
}

}  // namespace

// Starts with both kinds allowed and lets the device's answer only take kinds away. A printer that
// is not on a network port skips the query, keeps both and counts as checked.
void CheckFaxDevice(FaxSheetContext* c) {
  if (!c) return;
  c->fax_allowed = 1;
  c->mail_allowed = 1;
  std::string answer;
  if (IsNetworkPort(c->printer) == 1) {
    jobtext::DriverLibrary query(c->printer, u"mfpquery.dll");
    auto address = query.Export<AddressFn>("GetControllerAddressforFax");
    if (!address) return;  // the check stays due
    const std::string name = AnsiName(c);
    char buffer[260] = {};
    if (address(kProductLine, buffer, name.c_str(), c->printer) == 0) {
      const std::u16string text = SheetString(c, 1615), caption = SheetString(c, 1516);
      // Yes runs the discovery; the device check below follows after either answer.
      if (MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_TOPMOST) == IDYES) {
        auto discover = query.Export<DiscoveryFn>("PnpFaxLocalDiscovery");
        if (!discover) return;
        discover(name.c_str(), c->printer);
      }
    }
    auto check = query.Export<CheckFn>("AbvPrinterCheck");
    if (!check) return;
    char reply[260] = {};
    check(name.c_str(), "7", reply, c->printer);
    // Forces an end on the reply before it is read as a string.
    reply[259] = 0;
    answer = reply;
  }
  // Whole answers are compared: "ffmt" leaves only mail and "ftmf" only fax. Any other answer, an
  // empty one included, leaves both allowed.
  if (answer == "ffmf") {
    c->fax_allowed = 0;
    c->mail_allowed = 0;
  } else if (answer == "ffmt") {
    c->fax_allowed = 0;
  } else if (answer == "ftmf") {
    c->mail_allowed = 0;
  }
  // Reached only when no export was missing; the early returns leave the flag as it was, so the
  // check can be repeated.
  c->device_check_due = 0;
}

int IsSupportedModel(FaxSheetContext* c) {
  if (!c) return 0;
  jobtext::DriverLibrary query(c->printer, u"mfpquery.dll");
  auto model = query.Export<ModelFn>("GetMFPModel");
  if (!model) return 0;
  // Only the result 1 counts as supported; a missing library or export has already given 0.
  return model(AnsiName(c).c_str(), "7", c->printer) == 1 ? 1 : 0;
}

}  // namespace fax
