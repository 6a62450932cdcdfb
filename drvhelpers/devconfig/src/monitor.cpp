// The job-monitor hand-off: the rundll32 entry's command line, the submission record under
// the current user and the document monitor's event; and new submission ids.
#include <cstring>
#include <vector>

#include "devconfig/devconfig.h"
#include "mfpquery/address.h"
#include "mfpquery/resolver.h"
#include "plat/codepage.h"
#include "win/handleapi.h"
#include "win/rpcdce.h"
#include "win/synchapi.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace devcfg {

// Passes a print job from its command text to the running document monitor. MonitorJob has the
// text split into three tokens, and HandOverSubmission checks the id, resolves the printer's
// device address, stores both under the id and only then sets the monitor's event, so the record
// exists when the monitor wakes. Without that event or an address, nothing is written. A comma
// inside a printer name makes a fourth token, so such a command is dropped. GetSubmissionId is
// independent of this path and only makes new ids.
std::optional<MonitorCommand> ParseMonitorCommand(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // Equality is allowed for empty text or a trailing comma: that last pass finds an empty piece,
  // adds no token and moves start past the end, which stops the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) {
      // A fourth token, or one that would not fit its buffer: nothing is done (never cut).
      if (tokens.size() == 3 || comma - start >= kTokenSize) return std::nullopt;
      tokens.push_back(text.substr(start, comma - start));
    }
    start = comma + 1;
  }
  if (tokens.size() != 3) return std::nullopt;
  MonitorCommand c;
  c.printer = tokens[0];
  c.submission_id = tokens[1];
  const std::string family(tokens[2]);
  c.family = mfpq::TextToInt(family.c_str());
  return c;
}

bool IsUsableSubmissionId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control-character
    // test; as unsigned they are accepted.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool WriteSubmissionRecord(const std::string& printer, const std::string& submission_id, const std::string& address) {
  const std::string path = std::string(kSubmissionsKey) + "\\" + submission_id;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The stored length counts the terminating NUL, which REG_SZ data is expected to include.
  for (const auto& [name, value] : {std::pair{"Address", &address}, std::pair{"Printer", &printer}})
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>(value->size() + 1));
  RegCloseKey(key);
  return true;
}

void HandOverSubmission(const std::string& printer, const std::string& submission_id, int family) {
  // An id that would name another key (a "\" in it) or hold control characters: refused.
  if (!IsUsableSubmissionId(submission_id)) return;
  const std::u16string event_name = plat::FromAnsi(kMonitorEvent);
  HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, event_name.c_str());
  if (!event) return;  // the document monitor is not running
  std::u16string name = plat::FromAnsi(printer);
  HANDLE handle = nullptr;
  // A failed open leaves the handle null, which skips the lookup; the address then stays empty and
  // the monitor is not signalled.
  if (!OpenPrinterW(name.data(), &handle, nullptr)) handle = nullptr;
  char address[mfpq::kAddressSize] = {};
  if (handle) {
    auto info = mfpq::GetPrinterInfo2(printer.c_str(), mfpq::IsWindows9x() ? nullptr : handle);
    if (info) mfpq::ResolveControllerAddress(&*info, address, family, handle);
    ClosePrinter(handle);
  }
  // The resolver's return code is not looked at here; a non-empty address buffer alone decides.
  if (address[0]) {
    WriteSubmissionRecord(printer, submission_id, std::string(address, strnlen(address, sizeof address - 1)));
    SetEvent(event);
  }
  CloseHandle(event);
}

void MonitorJob(const char* text) {
  if (!text) return;
  if (auto c = ParseMonitorCommand(text)) HandOverSubmission(c->printer, c->submission_id, c->family);
}

int GetSubmissionId(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  UUID uuid{};
  if (UuidCreate(&uuid) != RPC_S_OK) return 0;
  RPC_WSTR text = nullptr;
  if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text) return 0;
  const std::string ansi = plat::ToAnsi(reinterpret_cast<const char16_t*>(text));
  RpcStringFreeW(&text);
  // Clearing comes after the last step that can fail, and it also supplies the terminator. A UUID
  // text has 36 characters, so a size of 37 holds it whole.
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  std::memcpy(buffer, ansi.data(), std::min(ansi.size(), static_cast<std::size_t>(size - 1)));
  return 1;
}

}  // namespace devcfg
