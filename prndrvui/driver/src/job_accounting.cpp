// The accounting lines of the job header, the device questions through the device-query
// library, the department code and the job-monitor hand-off.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "drvbase/job_text.h"
#include "plat/draws.h"
#include "plat/unicode.h"
#include "prndriver/job_lines.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prndriver/mediator_services.h"
#include "win/dpapi.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "win/processenv.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/sysinfo.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"
#include "win/winuser.h"

using jobtext::DriverLibrary;
using jobtext::PrintLine;

namespace {

using DeviceQueryFn = int (*)(const char* printer, const char* family, HANDLE handle);
using CodeCheckFn = int (*)(const char* printer, const char* family, char* code, HANDLE handle);
using AddressFn = int (*)(char* buffer);

constexpr UINT kErrorCaption = 4377;
constexpr UINT kCodeNotValid = 4378;
constexpr UINT kUnknownUser = 4390;
constexpr UINT kModelName = 5251;
constexpr UINT kDriverVersion = 5324;
constexpr std::size_t kAddressBufferSize = 260;
// Matches the five digits that IsWellFormedDepartmentCode demands. Raising one without the other
// would let the stored text be cut to a length that the check refuses.
constexpr std::size_t kDepartmentCodeChars = 5;

CPalDataLayer* Layer(CMediator* mediator) { return mediator ? mediator->GetDataLayer() : nullptr; }

// The printer-family code of the model data as a number ("%d" of its decimal text).
int FamilyCode(CMediator* mediator) {
  CPalDataLayer* layer = Layer(mediator);
  // Without a data layer the code is 0. Text that does not begin with a number also gives 0,
  // because strtol then converts nothing.
  if (!layer) return 0;
  const std::string digits = jobtext::ToCodePage(layer->GetMiscPrinterInfo().GetModelCode(), CP_ACP, 32);
  return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
}

std::string FamilyText(CMediator* mediator) { return std::to_string(FamilyCode(mediator)); }

// A variable that is not defined stays in the result as its own "%NAME%" text. WriteCertifiedLines
// relies on this to tell an unset variable from a set one.
std::u16string Expand(const char16_t* name) {
  WCHAR buffer[260] = {};
  ::ExpandEnvironmentStringsW(name, buffer, 260);
  return std::u16string(plat::U16View(buffer));
}

void ShowCodeNotValid(HMODULE resources) {
  const std::u16string text = jobtext::ResourceString(resources, kCodeNotValid);
  const std::u16string caption = jobtext::ResourceString(resources, kErrorCaption);
  ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_OK);
}

// The check made without the device: empty or five digits.
bool CheckCodeLocally(std::u16string& code, const std::u16string& stored, HMODULE resources) {
  // On failure the user is told and `code` keeps what it held before. An empty stored code passes,
  // so having no code is not an error here.
  if (!IsWellFormedDepartmentCode(stored)) {
    ShowCodeNotValid(resources);
    return false;
  }
  code = stored;
  return true;
}

// The outcome travels in work->result, not in the thread's exit code, which is 0 on every path. An
// early return leaves work->result as the caller set it.
DWORD WINAPI AccountingThread(LPVOID parameter) {
  auto* work = static_cast<AccountingWork*>(parameter);
  if (!work->text || !work->devmode || !work->printer || !work->mediator) return 0;
  // The private part begins kPublicDevmodeSize bytes after the start of the DEVMODE, so the
  // caller's buffer must hold both parts in one block.
  BYTE* private_part = reinterpret_cast<BYTE*>(work->devmode) + kPublicDevmodeSize;
  UIContext* context = CreateUIContext(work->printer, work->printer, work->devmode, private_part, work->mediator);
  if (!context) return 0;
  work->result = WriteAccountingLines(*work->text, work->devmode, work->printer, work->mediator);
  FreeUIContext(context);
  return 0;
}

// Little-endian UTF-16 text up to its first NUL.
std::u16string Utf16Text(const BYTE* data, std::size_t size) {
  std::u16string text;
  // The bound i + 1 < size keeps the second byte of a pair inside the buffer, so an odd last byte
  // is ignored. The bytes 0x31 0x00 give the character '1'.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!ch) break;
    text.push_back(ch);
  }
  return text;
}

}  // namespace

// Empty text counts as well formed and stands for no code. Otherwise exactly five ASCII digits are
// needed: "01234" passes, while "1234" and "12a45" fail.
bool IsWellFormedDepartmentCode(std::u16string_view code) {
  if (code.empty()) return true;
  if (code.size() != 5) return false;
  for (char16_t c : code)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Returns at most the first 4096 bytes. A missing work folder, a file that cannot be opened and a
// failed read all give an empty vector, which ReadStoredDepartmentCode takes as no code.
std::vector<BYTE> ReadDepartmentCodeFileBytes(HANDLE printer) {
  WCHAR folder[260] = {};
  if (!GetUserWorkFolder(folder, printer)) return {};
  const std::u16string path = std::u16string(plat::U16View(folder)) + u"\\enk.wsp";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<BYTE> blob(4096);
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, blob.data(), static_cast<DWORD>(blob.size()), &read, nullptr);
  ::CloseHandle(file);
  // Shrinks the vector to the bytes really read, so the padding zeros are not handed to the
  // decryption as part of the blob.
  blob.resize(ok ? read : 0);
  return blob;
}

// Tries the file as a DPAPI blob first and takes it as plain UTF-16 text when Windows reports that
// the data is not such a blob. The raw bytes and the decrypted buffer are wiped before the
// function returns.
std::u16string ReadStoredDepartmentCode(HANDLE printer) {
  std::vector<BYTE> blob = ReadDepartmentCodeFileBytes(printer);
  if (blob.empty()) return {};
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB out{};
  std::u16string code;
  if (::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    code = Utf16Text(out.pbData, out.cbData);
    explicit_bzero(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
  } else if (::GetLastError() == ERROR_INVALID_DATA) {
    // Not a protected blob at all: a code written as plain text.
    code = Utf16Text(blob.data(), blob.size());
  }
  // A blob that does not authenticate (damaged, or another user's) gives no code.
  explicit_bzero(blob.data(), blob.size());
  // The min matters because resize also grows a string. Without it "123" would be padded with NUL
  // characters to five; with it "123" stays as it is and later fails the five-digit check. Longer
  // text is cut, so "1234567" becomes "12345".
  code.resize(std::min<std::size_t>(code.size(), kDepartmentCodeChars));
  return code;
}

// Blocks until the worker ends, so `work` and all it points to need to live just as long as this
// call. If the thread cannot be created, work->result stays untouched and the caller's initial
// value is what it sees.
void RunAccountingWorker(AccountingWork* work) {
  if (!work) return;
  HANDLE thread = ::CreateThread(nullptr, 0, AccountingThread, work, 0, nullptr);
  if (!thread) return;
  // The worker's dialogs wait for the user: no time limit.
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

// Decides from the port name alone, with case-sensitive prefixes. "LPT1:", "FILE:" and "USB001"
// give 0. An LPT or COM name that lacks the final colon gives 1, as does another name unless it
// contains "NulPort". Failing to read the printer info gives 0.
int IsNetworkPort(HANDLE printer) {
  std::unique_ptr<PrinterInfo2Copy> info = GetPrinterInfo2(printer);
  if (!info) return 0;
  const std::u16string port(plat::U16View((*info)->pPortName));
  auto starts = [&](std::u16string_view p) { return port.compare(0, p.size(), p) == 0; };
  if (starts(u"LPT") || starts(u"COM")) return port.back() != u':' ? 1 : 0;
  if (starts(u"FILE:") || starts(u"USB")) return 0;
  return port.find(u"NulPort") == std::u16string::npos ? 1 : 0;
}

// `name` is assigned on success alone; a return of 0 leaves it as it was.
int GetPrinterName(HANDLE printer, std::u16string& name) {
  std::unique_ptr<PrinterInfo2Copy> info = GetPrinterInfo2(printer);
  if (!info) return 0;
  name = std::u16string(plat::U16View((*info)->pPrinterName));
  return 1;
}

// Builds a rundll32 command line that passes the printer name, submission id and family code as
// comma-separated arguments, then waits for the process for a limited time. Returns 0 when nothing
// was started.
int StartJobMonitor(const char* submission_id, std::u16string_view printer_name, HANDLE printer, CMediator* mediator) {
  CPalDataLayer* layer = Layer(mediator);
  if (!layer || !submission_id) return 0;
  // The family code is narrowed to 16 bits before it goes on the command line, so values above
  // 32767 would not come through unchanged.
  const auto family = static_cast<std::int16_t>(FamilyCode(mediator));
  const std::u16string dll = layer->GetPrinterFileInfo().GetJobMonitorDll();
  WCHAR path[260] = {};
  if (dll.empty() || !FindDriverFile(printer, dll.c_str(), path, sizeof path)) return 0;
  const std::u16string id = jobtext::FromCodePage(submission_id, CP_ACP).substr(0, 260);
  const std::string command_utf8 = "rundll32.exe " + plat::ToUtf8(plat::U16View(path)) + ",YrmMonitorJobA " +
                                   plat::ToUtf8(printer_name) + "," + plat::ToUtf8(id) + "," + std::to_string(family);
  // The length test that follows runs on this UTF-16 form, as that is what gets launched, and adds
  // one for the terminating NUL.
  std::u16string command = plat::FromUtf8(command_utf8);
  // A command line that does not fit the 260-character buffer would be cut: nothing starts.
  if (command.size() + 1 > kJobMonitorCommandChars) return 0;
  HANDLE process = jobtext::StartSystemRundll32(std::move(command));
  if (!process) return 0;
  // A monitor that hangs holds the job start for a minute at most.
  ::WaitForSingleObject(process, kJobMonitorWaitMs);
  ::CloseHandle(process);
  // Means that the process was started. The wait's result is not looked at, so a monitor still
  // running after the time limit counts as success too.
  return 1;
}

// Returns 1 only if the device query answers 1, whatever the CERTIFIED line says. The raw answer
// goes to *user_accounts, which stays as the caller set it when the query is not reached. A
// CERTIFIED line is written on each path.
int WriteCertifiedLines(HANDLE printer, DEVMODEW* devmode, std::string& text, CMediator* mediator, int* user_accounts) {
  const std::string family = FamilyText(mediator);
  CPalDataLayer* layer = Layer(mediator);
  std::unique_ptr<DriverLibrary> library;
  // The library is loaded when all the inputs are present, so the null test on `user_accounts`
  // here also covers the writes through it further down.
  if (layer && printer && devmode && user_accounts)
    library = std::make_unique<DriverLibrary>(printer, layer->GetPrinterFileInfo().GetAccountingDll());
  if (!library || !*library) {
    PrintLine(text, "CERTIFIED", "0");
    return 0;
  }
  bool certified = false;
  std::u16string domain;
  const std::u16string dns = Expand(u"%USERDNSDOMAIN%");
  // The unexpanded name is 15 characters long, so the text is taken as a real domain unless it is
  // exactly "%USERDNSDOMAIN%".
  if (dns.compare(0, 16, u"%USERDNSDOMAIN%") != 0 || dns.size() != 15) {
    certified = true;
    domain = dns;
  } else {
    const std::u16string user_domain = Expand(u"%USERDOMAIN%");
    const std::u16string computer = Expand(u"%COMPUTERNAME%");
    // For a local account Windows gives the computer name as the user domain. With both equal to
    // "PC7" the user is not in a domain and the line says 0.
    if (user_domain != u"%USERDOMAIN%" && user_domain != computer) {
      certified = true;
      domain = user_domain;
    }
  }
  PrintLine(text, "CERTIFIED", certified ? "1" : "0");
  std::unique_ptr<DeviceInfoBlock> device = LoadDeviceInfo(printer, mediator);
  auto ask = library->Export<DeviceQueryFn>("IsUserAccountenforced");
  if (!device || device->info.SnmpEnabled != 1 || !ask) return 0;
  *user_accounts = 0;
  *user_accounts = ask("", family.c_str(), printer);
  if (*user_accounts != 1) return 0;
  if (certified) PrintLine(text, "DOMAINNAME", PjlSafeText(jobtext::ToCodePage(domain, CP_OEMCP, 259)));
  return 1;
}

// Lets the device judge the stored code when it enforces codes, and otherwise falls back to
// CheckCodeLocally. `code` is cleared first, so a false return leaves it empty.
bool GetJobDepartmentCode(std::u16string& code, HANDLE printer, DEVMODEW* devmode, CMediator* mediator) {
  code.clear();
  CPalDataLayer* layer = Layer(mediator);
  if (!layer || !devmode) return false;
  const std::u16string stored = ReadStoredDepartmentCode(printer);
  DriverLibrary resources(printer, u"prnres.dll");
  if (!resources) return false;
  DriverLibrary query(printer, layer->GetPrinterFileInfo().GetAccountingDll());
  auto enforced = query.Export<DeviceQueryFn>("IsDeptCodeEnforced");
  const std::string family = jobtext::ToCodePage(jobtext::FromCodePage(FamilyText(mediator), CP_ACP), CP_OEMCP, 32);
  // A missing export or an answer other than 1 means that the device does not take part, so the
  // local check decides.
  if (!enforced || enforced("", family.c_str(), printer) != 1) return CheckCodeLocally(code, stored, resources.get());
  auto check = query.Export<CodeCheckFn>("IsValidDeptCodeBrk");
  if (!check) return CheckCodeLocally(code, stored, resources.get());
  // The code goes to the device only when it is one it can hold.
  if (!IsWellFormedDepartmentCode(stored)) return CheckCodeLocally(code, stored, resources.get());
  // Five digits and a NUL. The form check above keeps the copy within bounds, and an empty code
  // reaches the device as an empty string.
  char buffer[6] = {};
  const std::string oem = jobtext::ToCodePage(stored, CP_OEMCP, 5);
  std::memcpy(buffer, oem.data(), oem.size());
  const int r = check("", family.c_str(), buffer, printer);
  if (r == 0) return false;
  // Answer 0 refuses the job, 2 falls back to the stored code and 1 takes back what the buffer now
  // holds. Any other answer lets the job go on with an empty code.
  if (r == 2) return CheckCodeLocally(code, stored, resources.get());
  if (r != 1) return true;
  // The device may have had the user type another code: it is taken back only when well formed.
  const std::u16string typed = jobtext::FromCodePage(std::string_view(buffer, strnlen(buffer, 5)), CP_OEMCP);
  return CheckCodeLocally(code, typed, resources.get());
}

// Appends to `text` as it goes, so a return of 0 can leave some lines already written. The caller
// has to drop the header in that case rather than send it.
int WriteAccountingLines(std::string& text, DEVMODEW* devmode, HANDLE printer, CMediator* mediator) {
  if (!printer || !mediator || !devmode) return 0;
  const bool network = IsNetworkPort(printer) == 1;
  int user_accounts = 0;
  int certified = 0;
  if (network) {
    certified = WriteCertifiedLines(printer, devmode, text, mediator, &user_accounts);
  } else {
    PrintLine(text, "CERTIFIED", "0");
  }
  DriverLibrary resources(printer, u"prnres.dll");
  if (!resources) return 0;
  std::unique_ptr<DeviceInfoBlock> device = LoadDeviceInfo(printer, mediator);
  BYTE* private_part = reinterpret_cast<BYTE*>(devmode) + kPublicDevmodeSize;
  if (UIContext* context = CreateUIContext(printer, printer, devmode, private_part, mediator)) {
    // The handle is closed before the print-mode dialogs can run, and the field is reset so that
    // the context does not keep a closed handle.
    if (context->XpiFile != INVALID_HANDLE_VALUE) ::CloseHandle(context->XpiFile);
    context->XpiFile = INVALID_HANDLE_VALUE;
    // `certified` decides whether an empty private-print password opens a dialog: with 1, none is
    // shown. The context is freed before the result is tested, so the failing path does not leak
    // it.
    const int r = WritePrintModeLines(text, context, private_part + kDriverBlockOffset, resources.get(), certified);
    FreeUIContext(context);
    if (!r) return 0;
  }

  std::u16string code;
  // Without device information, or with an answer of -5, no code is looked up and ACCESSCODE is
  // written with an empty value.
  if (device && user_accounts != -5) {
    // The device is asked when the port is a network one, `certified` is 0 and SnmpEnabled is not
    // 0. In the other cases the stored code needs to pass only the local form check.
    if (certified == 1 || device->info.SnmpEnabled == 0 || !network) {
      if (!CheckCodeLocally(code, ReadStoredDepartmentCode(printer), resources.get())) return 0;
    } else if (!GetJobDepartmentCode(code, printer, devmode, mediator)) {
      return 0;
    }
  }
  PrintLine(text, "ACCESSCODE", jobtext::ToCodePage(code, CP_OEMCP, 5));

  // The loopback address stays in the line unless the library exports GetIPAddress and that call
  // returns 1.
  std::string address = "127.0.0.1";
  {
    DriverLibrary ip(printer, Layer(mediator)->GetPrinterFileInfo().GetAddressDll());
    if (auto get = ip.Export<AddressFn>("GetIPAddress")) {
      char buffer[kAddressBufferSize] = {};
      if (get(buffer) == 1) address = PjlSafeText(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
    }
  }
  PrintLine(text, "SUBMISSIONLOC", address);

  WCHAR user[256] = {};
  DWORD length = 256;
  // WNetGetUserW returns 0 on success. On failure the name comes from a string resource, so
  // USERLOGIN is still written.
  std::u16string user_name = ::WNetGetUserW(nullptr, user, &length) == 0
                                 ? std::u16string(plat::U16View(user))
                                 : jobtext::ResourceString(resources.get(), kUnknownUser);
  PrintLine(text, "USERLOGIN", PjlSafeText(jobtext::ToCodePage(user_name, CP_OEMCP, 255)));
  PrintLine(text, "TIME", static_cast<int>(NowSeconds()));
  PrintLine(text, "XQ", "5");
  PrintLine(
      text, "VERSIONNUMBER",
      PjlSafeText(jobtext::ToCodePage(jobtext::ResourceString(resources.get(), kModelName), CP_OEMCP, 255)) + " PS3 " +
          PjlSafeText(jobtext::ToCodePage(jobtext::ResourceString(resources.get(), kDriverVersion), CP_OEMCP, 255)));
  text.append("@PJL COMMENT KOVD PRINT CHARCODE=CP" + std::to_string(::GetACP()) + "\r\n");
  text.append("@PJL SET RESOLUTION=600\r\n");
  // The same id goes into the SUBMISSIONID line and to StartJobMonitor, so the monitor is given
  // the id that the job carries.
  char id[260];
  MakeSubmissionId(id, sizeof id);
  PrintLine(text, "SUBMISSIONID", id);

  std::u16string name;
  // The tests run left to right, so the printer name is fetched last and `name` is filled before
  // it is searched. The result of StartJobMonitor is ignored: a monitor that does not start does
  // not stop the job.
  if (device && user_accounts != -5 && device->info.SnmpEnabled == 1 && network && GetPrinterName(printer, name) &&
      name.find(u"000.000.000.000") == std::u16string::npos)
    StartJobMonitor(id, name, printer, mediator);
  PrintLine(text, "NUPCOUNT", PrivateDevmode(private_part).PagesPerSheet().get());
  return 1;
}
