// The device-query library's exports beside net-snmp's snmpget -v1 of the same objects,
// against one snmpd in a private network namespace the program makes for itself:
//   build/bin/bench_query_checks [runs]
// Runs of the accounting checks (user accounts, department codes, a known code),
// AbvPrinterCheck and GetBoxInfo over a 100-row box table, each loaded by name as the drivers
// do; the SNMP requests each run makes are counted from the agent's log, so the time per
// request can stand beside snmpget's (one process per object, its start included, one run).
// Then 10,000 address resolutions over seeded printers (best of the runs), beside bare SQLite
// queries of the rows one resolution reads: the printer's row in the spooler's database and
// its port's key with its values in the registry's, through statements prepared once.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfptest/printer_builder.h>

#include "mfpquery/query.h"
#include "timing.h"
#include "mfpquery/resolver.h"
#include "plat/testing/machine.h"
#include "plat/testing/sysroot.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

constexpr const char* kAddress = "127.0.0.5";
const std::string kP = "1.3.6.1.4.1.7261.2.3.50";
constexpr int kBoxes = 100;

void SetText(const std::u16string& path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
}

mfpdevice::Profile DeviceProfile() {
  mfpdevice::Profile p;
  p.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3.15.1");
  for (const char* n : {"11", "12", "30", "33", "34"}) p.Set(kP + ".1.2.4.1." + n + ".1.1", "integer", "3");
  p.Set(kP + ".1.3.21.3.1.10.1.1", "string", "3");
  p.Set(kP + ".1.3.21.3.1.9.1.1", "string", "3");
  p.Set(kP + ".1.3.21.4.1.2.1.12345", "integer", "1");
  p.Set(kP + ".1.3.21.7.1.2.1.1", "string", "3");
  p.Rows(kP + ".1.3.23.1.1.2", 0, kBoxes - 1, "string", "{i}");
  p.Rows(kP + ".1.3.23.1.1.3", 0, kBoxes - 1, "hex", "42 00 6f 00 78 00");
  p.Set(kP + ".9.9.0", "integer", "1");
  return p;
}

bool Installed(const mfptest::PrinterBuilder& printer) {
  if (printer.Install() == ERROR_SUCCESS) return true;
  std::printf("a printer could not be installed\n");
  return false;
}

struct Run {
  const char* name;
  std::function<void()> work;
  std::vector<std::string> objects;  // what snmpget asks for the same run
};

using bench::Best;

// A key name as the registry's database folds it: UTF-16, upper case, high byte first (the
// names here are ASCII).
std::string FoldAscii(std::string_view name) {
  std::string out;
  for (char c : name) {
    out.push_back('\0');
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// One prepared statement over a database opened read-only, stepped to its end per call.
class Bare {
 public:
  Bare(const std::filesystem::path& db, const char* sql) {
    if (sqlite3_open_v2(db.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, sql, -1, &s_, nullptr) != SQLITE_OK)
      std::printf("  bare query not prepared: %s\n", sqlite3_errmsg(db_));
  }
  ~Bare() {
    sqlite3_finalize(s_);
    sqlite3_close_v2(db_);
  }
  sqlite3_stmt* get() { return s_; }
  // Steps through every row and starts again; the rows read.
  int Rows() {
    int n = 0;
    while (sqlite3_step(s_) == SQLITE_ROW) ++n;
    sqlite3_reset(s_);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  mfpdevice::EnterPrivateNetwork();
  const std::filesystem::path dir = bench::MakeRoot("/tmp/bench-query-XXXXXX");
  if (dir.empty()) return 1;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  std::filesystem::copy_file(exe.parent_path().parent_path() / "lib/mfpquery.so",
                             dir / "root/drive_c/Windows/System32/mfpquery.dll");
  const std::u16string ports = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
  if (!Installed(mfptest::PrinterBuilder(u"bench").Port(u"IP_127.0.0.5"))) return 1;
  SetText(ports + u"IP_127.0.0.5", u"IPAddress", u"127.0.0.5");
  int result = 0;
  {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.5:161"};
    o.dir = dir / "agent";
    mfpdevice::Agent agent(DeviceProfile(), o);
    HMODULE module = LoadLibraryW(u"mfpquery.dll");
    if (!module) {
      std::printf("mfpquery.dll could not be loaded\n");
      return 1;
    }
    using Check = int (*)(const char*, const char*, HANDLE);
    auto user = reinterpret_cast<Check>(GetProcAddress(module, "IsUserAccountenforced"));
    auto dept = reinterpret_cast<Check>(GetProcAddress(module, "IsDeptCodeEnforced"));
    auto valid = reinterpret_cast<int (*)(const char*, const char*, char*, HANDLE)>(
        GetProcAddress(module, "IsValidDeptCodeBrk"));
    auto abv =
        reinterpret_cast<void (*)(const char*, const char*, char*, HANDLE)>(GetProcAddress(module, "AbvPrinterCheck"));
    auto boxes =
        reinterpret_cast<int (*)(const char*, int, mfpq::BoxInfoNode**, HANDLE)>(GetProcAddress(module, "GetBoxInfo"));
    int answers[5] = {};
    std::vector<std::string> box_objects;
    for (int i = 0; i <= kBoxes; ++i) box_objects.push_back(kP + ".1.3.23.1.1.2." + std::to_string(i));
    for (int i = 0; i < kBoxes; ++i) box_objects.push_back(kP + ".1.3.23.1.1.3." + std::to_string(i));
    const Run work[] = {
        {"accounting checks",
         [&] {
           char code[6] = "12345";
           answers[0] = user("bench", "7", nullptr) + dept("bench", "7", nullptr) + valid("bench", "7", code, nullptr);
         },
         {kP + ".1.3.21.7.1.2.1.1", kP + ".1.3.21.3.1.10.1.1", kP + ".1.3.21.3.1.9.1.1", kP + ".1.3.21.4.1.2.1.12345"}},
        {"AbvPrinterCheck",
         [&] {
           char out[5] = {};
           abv("bench", "7", out, nullptr);
           answers[1] = out[1] == 't';
         },
         {"1.3.6.1.2.1.1.2.0", kP + ".1.2.4.1.30.1.1", kP + ".1.2.4.1.12.1.1", kP + ".1.2.4.1.11.1.1"}},
        {"GetBoxInfo, 100 rows",
         [&] {
           mfpq::BoxInfoNode* first = nullptr;
           answers[2] = boxes("bench", 7, &first, nullptr);
           while (first) {
             mfpq::BoxInfoNode* next = first->next;
             GlobalFree(first);
             first = next;
           }
         },
         box_objects},
    };
    std::printf("Device queries against snmpd on %s, best of %d runs\n", kAddress, runs);
    for (const Run& r : work) {
      r.work();  // warm-up, and the request count of one run
      const std::size_t before = agent.Requests().size();
      r.work();
      const std::size_t requests = agent.Requests().size() - before;
      const double ours = Best(runs, r.work);
      const double tool = Best(1, [&] {
        for (const std::string& oid : r.objects)
          mfpdevice::RunProgram(
              {"snmpget", "-v1", "-c", "public", "-On", "-Oq", "-t", "3", "-r", "1", "-m", "", kAddress, oid});
      });
      const double per_ours = ours / static_cast<double>(requests);
      const double per_tool = tool / static_cast<double>(r.objects.size());
      std::printf(
          "  %-22s %8.4f s  %4zu requests %8.1f us each | snmpget -v1 %8.4f s  %4zu objects %8.1f us each | ratio "
          "%.3f\n",
          r.name, ours, requests, 1e6 * per_ours, tool, r.objects.size(), 1e6 * per_tool, per_ours / per_tool);
    }
    FreeLibrary(module);
    if (answers[0] != 3 || answers[1] != 1 || answers[2] != kBoxes - 1) {
      std::printf("  unexpected answers %d %d %d\n", answers[0], answers[1], answers[2]);
      result = 1;
    }
  }
  // Resolutions over seeded printers: a Standard TCP/IP port, a host and port, a UNC port, a
  // discovery value; host names answer from a table, never the network.
  mfpq::SetHostResolver([](const std::string& host) {
    return host == "host1" ? std::vector<std::string>{"10.0.0.7"} : std::vector<std::string>{};
  });
  if (!Installed(mfptest::PrinterBuilder(u"seed-tcp").Port(u"IP_10.1.2.3"))) return 1;
  SetText(ports + u"IP_10.1.2.3", u"IPAddress", u"10.1.2.3");
  if (!Installed(mfptest::PrinterBuilder(u"seed-hostport").Port(u"host1:9100"))) return 1;
  if (!Installed(mfptest::PrinterBuilder(u"seed-unc").Port(u"\\\\10.4.4.4\\queue"))) return 1;
  if (!Installed(mfptest::PrinterBuilder(u"seed-ipp").Port(u"ipp://printers/x"))) return 1;
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const std::u16string found = u"10.5.5.5";
  RegSetValueExW(key, u"ipp://printers/x", 0, REG_SZ, reinterpret_cast<const BYTE*>(found.c_str()), 18);
  RegCloseKey(key);
  struct Seed {
    const char* printer;
    const char* port_key;  // the port's key under the Standard TCP/IP ports (none: no rows)
  };
  const Seed seeds[] = {{"seed-tcp", "IP_10.1.2.3"},
                        {"seed-hostport", "host1:9100"},
                        {"seed-unc", "\\\\10.4.4.4\\queue"},
                        {"seed-ipp", "ipp://printers/x"}};
  // The Ports key's row id, walked once: the bare queries look its children up by index.
  Bare walk(dir / "root/registry.db", "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  sqlite3_int64 ports_id = 0;
  for (const char* name :
       {"MACHINE", "SYSTEM", "CurrentControlSet", "Control", "Print", "Monitors", "Standard TCP/IP Port", "Ports"}) {
    const std::string fold = FoldAscii(name);
    sqlite3_bind_int64(walk.get(), 1, ports_id);
    sqlite3_bind_blob(walk.get(), 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    ports_id = sqlite3_step(walk.get()) == SQLITE_ROW ? sqlite3_column_int64(walk.get(), 0) : -1;
    sqlite3_reset(walk.get());
  }
  Bare printer_row(dir / "root/spooler.db", "SELECT * FROM printers WHERE key = upper(?)");
  Bare port_rows(dir / "root/registry.db",
                 "SELECT v.type, v.data FROM keys k JOIN vals v ON v.key = k.id WHERE k.parent = ? AND k.fold = ?");
  // 10,000 calls, a quarter on each seed.
  constexpr int kCallsPerSeed = 2500;
  double total = 0, bare_total = 0;
  for (const Seed& seed : seeds) {
    char address[mfpq::kAddressSize] = {};
    int r = -1;
    const double seconds = Best(runs, [&] {
      for (int i = 0; i < kCallsPerSeed; ++i) {
        auto info = mfpq::GetPrinterInfo2(seed.printer, nullptr);
        r = info ? mfpq::ResolveControllerAddress(&*info, address, 7, nullptr) : -1;
      }
    });
    const std::string fold = FoldAscii(seed.port_key);
    sqlite3_bind_text(printer_row.get(), 1, seed.printer, -1, SQLITE_STATIC);
    sqlite3_bind_int64(port_rows.get(), 1, ports_id);
    sqlite3_bind_blob(port_rows.get(), 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
    int rows = 0;
    const double bare = Best(runs, [&] {
      rows = 0;
      for (int i = 0; i < kCallsPerSeed; ++i) rows = printer_row.Rows() + port_rows.Rows();
    });
    total += seconds;
    bare_total += bare;
    std::printf("  resolve %-14s %6d calls %8.3f s %8.1f us each -> %d \"%s\" | bare SQLite %2d rows %6.1f us each\n",
                seed.printer, kCallsPerSeed, seconds, 1e6 * seconds / kCallsPerSeed, r, address, rows,
                1e6 * bare / kCallsPerSeed);
  }
  std::printf("  resolve, all seeds   %6d calls %8.3f s %8.1f us each (target: under 500 us)\n", 4 * kCallsPerSeed,
              total, 1e6 * total / (4 * kCallsPerSeed));
  std::printf("  bare SQLite queries of the same rows      %8.1f us each | ratio %.1f\n",
              1e6 * bare_total / (4 * kCallsPerSeed), bare_total > 0 ? total / bare_total : 0.0);
  std::filesystem::remove_all(dir);
  return result;
}
