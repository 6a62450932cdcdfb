/*
 * Turns a fax document's settings and recipients into the PJL header of its print job. StartFaxJob
 * drives the work: it opens the printer named in the job record, settles user account or
 * department code on a network port, collects the recipients, composes the cover sheet and gathers
 * the lines in one string. That string reaches the caller's buffer only when it fits; otherwise
 * the needed size goes back and the caller tries again. On the successful path the job's
 * recipients are therefore deleted, and the monitor started, after the copy.
 */
#include "job.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cover.h"
#include "drvbase/driver_file.h"
#include "drvbase/job_record.h"
#include "drvbase/job_text.h"
#include "drvbase/printer_info.h"
#include "faxdriver.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processenv.h"
#include "win/winnls.h"
#include "win/winspool.h"
#include "win/winuser.h"

namespace fax {

namespace {

using jobtext::DriverLibrary;
using DeviceQueryFn = int (*)(const char* printer, const char* family, HANDLE handle);
using CodeCheckFn = int (*)(const char* printer, const char* family, char* code, HANDLE handle);
using AddressFn = int (*)(char* buffer);
using UserFn = DWORD (*)(LPCWSTR, LPWSTR, LPDWORD);

constexpr char kFamily[] = "7";
constexpr char kFaxLine[] = "@PJL COMMENT KOVD FAX ";

// The limit applies to the converted bytes, before PjlSafeText sees them, so characters that take
// two bytes in the code page use up twice the room.
std::string Ansi(std::u16string_view text, std::size_t max_bytes) {
  return PjlSafeText(jobtext::ToCodePage(text, CP_ACP, max_bytes));
}

void FaxLine(std::string& text, std::string_view key, std::string_view value) {
  text.append(kFaxLine).append(key).append("=").append(value).append("\r\n");
}

// Windows leaves the name of an undefined variable as it stands, so "%USERDOMAIN%" coming back
// unchanged tells the caller that it is not set.
std::u16string Expand(const char16_t* name) {
  WCHAR buffer[510] = {};
  ExpandEnvironmentStringsW(name, buffer, 510);
  return std::u16string(plat::U16View(buffer));
}

void ShowMessage(HWND owner, HMODULE resources, UINT id, UINT style) {
  const std::u16string text = jobtext::ResourceString(resources, id);
  const std::u16string caption = jobtext::ResourceString(resources, kWarningCaption);
  MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

// No code at all is fine, since nothing enforces one here; otherwise it must be exactly five
// digits. "12345" passes, while "1234" and "12a45" bring up the message and fail.
bool LocalCodeCheck(const std::u16string& code, HMODULE resources) {
  bool digits = code.size() == 5;
  for (char16_t c : code) digits = digits && c >= u'0' && c <= u'9';
  if (code.empty() || digits) return true;
  ShowMessage(nullptr, resources, kCodeNotValid, MB_ICONWARNING | MB_OK);
  return false;
}

// The record holds the name's address as an integer. The view borrows that memory, so StartFaxJob
// copies it into a string of its own.
std::u16string_view PrinterNameOf(BYTE* record) {
  const auto* name = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(JobRecordView(record).PrinterName().get()));
  return name ? plat::U16View(name) : std::u16string_view();
}

}  // namespace

// Returns 1 when the device enforces user accounts, and StartFaxJob then skips the department
// code. The CERTIFIED line is written either way; DOMAINNAME needs both enforcement and a domain
// user.
int WriteCertifiedLines(HANDLE printer, std::string& text) {
  std::u16string domain = Expand(u"%USERDNSDOMAIN%");
  bool certified = domain != u"%USERDNSDOMAIN%";
  if (!certified) {
    domain = Expand(u"%USERDOMAIN%");
    // On a computer outside a domain %USERDOMAIN% is the computer's own name, so equality means a
    // local account.
    certified = domain != u"%USERDOMAIN%" && domain != Expand(u"%COMPUTERNAME%");
  }
  jobtext::PrintLine(text, "CERTIFIED", certified ? "1" : "0");
  DriverLibrary query(printer, u"mfpquery.dll");
  auto enforced = query.Export<DeviceQueryFn>("IsUserAccountenforced");
  // If the export is missing, the device counts as not enforcing accounts.
  if (!enforced || enforced("", kFamily, printer) != 1) return 0;
  if (certified) jobtext::PrintLine(text, "DOMAINNAME", Ansi(domain, 255));
  return 1;
}

// Returns 1 to let the job go on and 0 to stop it. The device is asked when both exports exist and
// it enforces codes; in other cases the local format check decides.
int CheckDepartmentCode(HANDLE printer, DEVMODEW* devmode) {
  FaxSettingsBlock block = FaxSettingsBlock::Of(devmode);
  std::u16string code = block.AccessCode().Get().substr(0, 5);
  DriverLibrary resources(printer, u"faxres.dll");
  // The message texts come from this library, so the check fails without it.
  if (!resources) return 0;
  DriverLibrary query(printer, u"mfpquery.dll");
  auto enforced = query.Export<DeviceQueryFn>("IsDeptCodeEnforced");
  auto valid = query.Export<CodeCheckFn>("IsValidDeptCodeBrk");
  if (enforced && valid && enforced("", kFamily, printer) == 1) {
    // Five bytes for the code and one for the terminator; the conversion below is capped at five,
    // so the last byte stays zero.
    char buffer[6] = {};
    const std::string ansi = jobtext::ToCodePage(code, CP_ACP, 5);
    std::memcpy(buffer, ansi.data(), ansi.size());
    // 0 refuses the code, 1 accepts it, 2 leaves the decision to the local check, and other
    // results accept it without touching the device mode.
    switch (valid("", kFamily, buffer, printer)) {
      case 0: return 0;
      case 1:
        // The call gets a writable buffer and may have changed the code, so what it holds now goes
        // back into the device mode. The length is capped at 5 in case no terminator is left.
        block.AccessCode().Set(jobtext::FromCodePage(std::string_view(buffer, strnlen(buffer, 5)), CP_ACP), 5);
        return 1;
      case 2: break;
      default: return 1;
    }
  }
  return LocalCodeCheck(code, resources.get()) ? 1 : 0;
}

void WriteRecipientLines(const RecipientNode& head, std::string& text) {
  int faxes = 0, mails = 0;
  for (const RecipientNode* n = &head; n; n = n->next.get()) {
    // A node without a record, possibly the head itself, is passed over and not counted.
    if (!n->record) continue;
    if (const FaxRecipientEntry* f = n->record->fax.get()) {
      std::string number;
      for (char c : Ansi(plat::U16View(f->fax_number), 128)) {
        // "+49 30,12" becomes "4930-12"; without the other fields the line then reads
        // PHONE=M4930-12;;;OFF.
        if (c == ' ' || c == '+') continue;
        number.push_back(c == ',' ? '-' : c);
      }
      text += std::string(kFaxLine) + "PHONE=M" + number + ";" + Ansi(plat::U16View(f->sub_address), 20) + ";" +
              Ansi(plat::U16View(f->sender_id), 20) + ";" + (f->use_device_settings == 1 ? "ON" : "OFF") + "\r\n";
      ++faxes;
    } else if (const MailRecipientEntry* m = n->record->mail.get()) {
      text += "@PJL COMMENT KOVD IFAX ADR=<" + Ansi(plat::U16View(m->mail_address), 192) + ">;;;" +
              (m->use_device_settings == 1 ? "ON" : "OFF") + "\r\n";
      ++mails;
    }
  }
  // Left out when there are no recipients, while both NUM lines are written even for zero.
  if (faxes || mails) jobtext::PrintLine(text, "PRINTMODE", faxes && mails ? "FAX&IFAX" : faxes ? "FAX" : "IFAX");
  FaxLine(text, "NUM", std::to_string(faxes));
  text += "@PJL COMMENT KOVD IFAX NUM=" + std::to_string(mails) + "\r\n";
}

// Its needs are tested before the first line is added, so on false `text` is unchanged. On success
// the submission id is also handed back, because StartJobMonitor must name the same id as the
// header.
bool WriteFaxJobLines(HANDLE printer, DEVMODEW* devmode, std::string& text, std::string* submission_id) {
  DriverLibrary resources(printer, u"faxres.dll");
  DriverLibrary ip(printer, u"ipquery.dll");
  auto get_address = ip.Export<AddressFn>("GetIPAddress");
  if (!printer || !resources || !get_address) return false;
  FaxSettingsBlock block = FaxSettingsBlock::Of(devmode);
  static constexpr const char* kResolutions[] = {"STD", "FINE", "SFINE", "UFINE"};
  static constexpr const char* kFormats[] = {"MTIFF", "STIFF", "PDF", "SPDF"};
  FaxLine(text, "XQ", "5");
  // A value past the table is held to the last entry: 7 gives "UFINE". The file format below is
  // limited in the same way.
  FaxLine(text, "RESOLUTION", kResolutions[std::min<int>(block.Resolution(), 3)]);
  const bool as_file = block.SendAsFile() == 1;
  FaxLine(text, "FAXFILE", as_file ? "1" : "0");
  FaxLine(text, "ACCESSCODE", Ansi(block.AccessCode().Get().substr(0, 5), 5));
  if (as_file) FaxLine(text, "FILEFORMAT", kFormats[std::min<int>(block.FileFormat(), 3)]);
  // A send time of 0 means no schedule, so the line is left out.
  if (block.SendTime() != 0) jobtext::PrintLine(text, "SCHEDULETIME", Ansi(block.ScheduledTime().Get(), 255));
  std::string version;
  for (std::size_t i = 0; i < 3; ++i)
    version += Ansi(jobtext::ResourceString(resources.get(), kVersionParts[i]).substr(0, 128), 128) + (i < 2 ? " " : "");
  jobtext::PrintLine(text, "VERSIONNUMBER", version);
  std::u16string user;
  // Loaded at run time. Without the library or its function the name stays empty; when the call
  // itself fails, a resource text stands in.
  if (HMODULE mpr = LoadLibraryW(u"MPR.DLL")) {
    if (auto get_user = reinterpret_cast<UserFn>(GetProcAddress(mpr, "WNetGetUserW"))) {
      WCHAR name[256] = {};
      DWORD length = 256;
      user = get_user(nullptr, name, &length) == 0 ? std::u16string(plat::U16View(name))
                                                   : jobtext::ResourceString(resources.get(), kUnknownUser);
    }
    FreeLibrary(mpr);
  }
  jobtext::PrintLine(text, "USERLOGIN", Ansi(user, 255));
  jobtext::PrintLine(text, "TIME", static_cast<long long>(NowSeconds()));
  char id[256];
  MakeSubmissionId(id, sizeof id);
  *submission_id = id;
  jobtext::PrintLine(text, "SUBMISSIONID", id);
  char address[260] = {};
  get_address(address);
  // The buffer starts as zeros and the length is bounded, so a query that writes nothing gives an
  // empty location.
  jobtext::PrintLine(text, "SUBMISSIONLOC", PjlSafeText(std::string_view(address, strnlen(address, sizeof address))));
  jobtext::PrintLine(text, "CHARCODE", "CP" + std::to_string(GetACP()));
  return true;
}

// Starts the monitor in a separate rundll32 process. StartFaxJob ignores the result, so a monitor
// that cannot start does not fail the fax.
int StartJobMonitor(const std::string& submission_id, std::u16string_view printer_name, HANDLE printer) {
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, u"devconfig.dll", path, sizeof path)) return 0;
  // The library must load from the path found, as the monitor will load it.
  HMODULE library = LoadLibraryW(path);
  if (!library) return 0;
  FreeLibrary(library);
  std::u16string command = u"rundll32.exe " + std::u16string(plat::U16View(path)) + u",_YrmMonitorJobA@16 " +
                           std::u16string(printer_name) + u"," + jobtext::FromCodePage(submission_id, CP_ACP) + u",7";
  // The limit is 1,300 bytes in the ANSI code page. Converting up to 1,301 lets an overlong
  // command show itself; a cap of 1,300 would cut it and hide the excess.
  if (jobtext::ToCodePage(command, CP_ACP, 1301).size() > 1300) return 0;
  HANDLE process = jobtext::StartSystemRundll32(std::move(command));
  if (!process) return 0;
  CloseHandle(process);  // not waited for
  return 1;
}

// May be called twice for one job. kJobGrowBuffer reports the needed size in *size, and the next
// call builds the header afresh from recipients that are still there.
int StartFaxJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record) {
  if (!devmode || !record || !size) return kJobFailed;
  std::u16string name(PrinterNameOf(record));
  HANDLE printer = nullptr;
  if (name.empty() || !OpenPrinterW(name.data(), &printer, nullptr)) return kJobFailed;
  // Closes the printer on each of the many returns below.
  std::unique_ptr<void, decltype(&ClosePrinter)> hold(printer, &ClosePrinter);
  const bool network = IsNetworkPort(printer) == 1;
  std::string header;
  if (network) {
    // The account check runs first because it also writes the CERTIFIED line; the department code
    // matters only when accounts are not enforced.
    if (WriteCertifiedLines(printer, header) != 1 && CheckDepartmentCode(printer, devmode) == 0) return kJobFailed;
  } else {
    jobtext::PrintLine(header, "CERTIFIED", "0");
  }
  // The recipients: the document's job file, else the kept list.
  DriverLibrary resources(printer, u"faxres.dll");
  RecipientNode recipients;
  const HWND owner = GetActiveWindow();
  const int job_file = ReadJobRecipients(recipients, printer);
  // 2 means recipients were read. With 1 the job fails without trying the kept list, and the job
  // file is removed; other results fall back on the kept list, which must itself return 2.
  if (job_file != 2 && (job_file == 1 || ReadSenderInfo(recipients, printer) != 2)) {
    ShowMessage(owner, resources.get(), kNoRecipients, MB_OK);
    if (job_file == 1) DeleteJobRecipients(printer);
    return kJobFailed;
  }
  WriteRecipientLines(recipients, header);
  ComposeCoverSheet(recipients, devmode, printer);
  std::string submission_id;
  if (!WriteFaxJobLines(printer, devmode, header, &submission_id)) return kJobFailed;
  // A negative size is a buffer that holds nothing.
  const std::size_t capacity = *size > 0 ? static_cast<std::size_t>(*size) : 0;
  // The size is that of the text alone, without a terminator. A null buffer with size 0 ends here
  // too and so works as a size query.
  if (header.size() > capacity) {
    *size = static_cast<int>(header.size());
    return kJobGrowBuffer;
  }
  if (!buffer) return kJobFailed;
  // The rest of the buffer is zeroed, so no old bytes follow the header.
  std::memset(buffer, 0, capacity);
  std::memcpy(buffer, header.data(), header.size());
  // Only the call that hands the header out consumes the job's recipients and starts the
  // monitor, so that a retry with a larger buffer sends the same fax once.
  if (job_file == 2) DeleteJobRecipients(printer);
  if (network) {
    std::unique_ptr<PrinterInfo2Copy> info = GetPrinterInfo2(printer);
    const std::u16string_view printer_name =
        info && (*info)->pPrinterName ? plat::U16View((*info)->pPrinterName) : std::u16string_view();
    // A printer whose name contains this text gets no monitor; the job is still reported as
    // started.
    if (printer_name.find(u"000.000.000.000") == std::u16string_view::npos)
      StartJobMonitor(submission_id, printer_name, printer);
  }
  return kJobOk;
}

}  // namespace fax
