// Any text as the job-monitor entry's command line, in a root with one printer "P" whose port
// has an address and with the document monitor's event: a command is handed over only when it
// holds exactly three tokens (none longer than 259 characters) naming that printer and an id
// that names one key; then exactly that key is written and the event set, otherwise nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../fuzz_root.h"
#include "devconfig/devconfig.h"
#include "plat/testing/machine.h"
#include "plat/testing/spooladmin.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winreg.h"

namespace {

constexpr const char* kSubmissions = "Software\\Korvath-vrel\\Submissions";

HANDLE Setup() {
  fuzzroot::Profile("monitor_cmdline");
  plat::SetMachineSetting("Administrators", u"tester");
  plat::PrinterInstall p;
  p.name = u"P";
  p.port.name = u"IP_127.0.0.5";
  p.driver.name = u"Fuzz Driver";
  p.driver.driver_path = u"fuzzdrv.dll";
  p.driver.data_file = u"fuzzdrv.dat";
  p.driver.config_file = u"fuzzui.dll";
  for (const char16_t* f : {u"fuzzdrv.dll", u"fuzzdrv.dat", u"fuzzui.dll"}) p.files.push_back({f, std::nullopt, {}});
  if (const DWORD e = plat::InstallPrinter(p); e != ERROR_SUCCESS) {
    std::fprintf(stderr, "printer not installed: %lu\n", static_cast<unsigned long>(e));
    std::abort();
  }
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.5",
                      0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    std::abort();
  RegSetValueExA(key, "IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>("127.0.0.5"), 10);
  RegCloseKey(key);
  return CreateEventW(nullptr, FALSE, FALSE, u"XQDOCMON_MONITOR_DOCUMENT");
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

DWORD SubmissionCount() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSubmissions, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD subkeys = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return subkeys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HANDLE event = Setup();
  const std::string text(reinterpret_cast<const char*>(data), size);  // the entry sees it up to a NUL
  const auto parsed = devcfg::ParseMonitorCommand(text.c_str());
  if (parsed) {
    for (const std::string* token : {&parsed->printer, &parsed->submission_id})
      if (token->empty() || token->size() >= devcfg::kTokenSize || token->find(',') != std::string::npos)
        __builtin_trap();
  }
  devcfg::MonitorJob(text.c_str());
  const bool handed = parsed && Upper(parsed->printer) == "P" && devcfg::IsUsableSubmissionId(parsed->submission_id);
  if ((WaitForSingleObject(event, 0) == WAIT_OBJECT_0) != handed) __builtin_trap();
  if (!handed) {
    if (SubmissionCount() != 0) __builtin_trap();
    return 0;
  }
  // Key names of the registry end at 255 characters: a longer id leaves nothing written.
  const std::string key = std::string(kSubmissions) + "\\" + parsed->submission_id;
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
    char printer[300] = {};
    DWORD bytes = sizeof printer - 1;
    if (RegQueryValueExA(k, "Printer", nullptr, nullptr, reinterpret_cast<BYTE*>(printer), &bytes) != ERROR_SUCCESS ||
        parsed->printer != printer)
      __builtin_trap();
    RegCloseKey(k);
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
  } else if (parsed->submission_id.size() <= 255) {
    __builtin_trap();
  }
  if (SubmissionCount() != 0) __builtin_trap();
  return 0;
}
