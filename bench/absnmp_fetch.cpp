// The address-book engine's fetch of a 2,000-contact, 200-group book beside net-snmp's
// snmpwalk -v1 of the same subtree, against one snmpd serving the same profile, in a private
// network namespace the program makes for itself.
//   build/bin/bench_absnmp_fetch [runs]
// The engine asks one object a GET at a time and snmpwalk walks the subtree with GET-NEXT,
// so besides both times it prints the time per object asked and the ratio of those.
// "CreateEngineAB" is the whole export (progress dialog, worker, the caller's pump);
// "fetch" is the worker's part alone.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <absnmp/engine.h>
#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "plat/sysroot.h"
#include "plat/testing/sysroot.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

namespace {

namespace ab = mfpdevice::addressbook;

constexpr int kContacts = 2000;
constexpr int kGroups = 200;
constexpr const char* kSubtree = "1.3.6.1.4.1.7261.2.3.50.1.3.22";
constexpr int kContactColumns = 31;
constexpr int kGroupColumns = 9;
// Counts (2) and the model check (the controller object, then sysObjectID).
constexpr long kEngineObjects = 2L + 2 + kContacts * kContactColumns + kGroups * kGroupColumns;

long CountLines(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  return static_cast<long>(std::count(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>(), '\n'));
}

long WalkWithSnmpwalk(const char* address) {
  std::string out;
  int rc = mfpdevice::RunProgram(
      {"snmpwalk", "-v1", "-c", "public", "-On", "-Oq", "-t", "3", "-r", "1", "-m", "", address, kSubtree}, &out,
      600000);
  if (rc != 0) return -1;
  // One object a line that starts with its identifier (long hexadecimal values wrap).
  long objects = out.rfind(".1.", 0) == 0 ? 1 : 0;
  for (std::size_t at = out.find("\n.1."); at != std::string::npos; at = out.find("\n.1.", at + 1)) ++objects;
  return objects;
}

template <class F>
double BestSeconds(int runs, F work, long& count) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    count = work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  mfpdevice::EnterPrivateNetwork();
  char tmpl[] = "/tmp/bench-absnmp-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::filesystem::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  std::filesystem::path profile_dir = dir / "root/drive_c/Users/tester";
  std::filesystem::create_directories(profile_dir / "abviewer");
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  std::filesystem::copy_file(exe.parent_path().parent_path() / "lib/absnmp.so",
                             dir / "root/drive_c/Windows/System32/absnmp.dll");
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, absnmp::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  DWORD no_log = 0;  // the log is the viewer's concern, not the fetch's cost
  RegSetValueExW(key, u"EnableLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&no_log), sizeof no_log);
  RegCloseKey(key);

  int result = 0;
  {
    mfpdevice::Profile profile;
    profile.Set(ab::kSysObjectId, "oid", ab::kFamilyObjectId);
    ab::AddGeneratedBook(profile, kContacts, kGroups, 1, true);
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.5:161"};
    o.dir = dir / "agent";
    mfpdevice::Agent agent(profile, o);

    HMODULE module = LoadLibraryW(u"absnmp.dll");
    auto create =
        module ? reinterpret_cast<std::int32_t (*)(const char*)>(GetProcAddress(module, "CreateEngineAB")) : nullptr;
    if (!create) {
      std::printf("absnmp.dll could not be loaded\n");
      return 1;
    }
    absnmp::Progress quiet;
    long objects_tool = 0, lines = 0, ignored = 0;
    std::int32_t fetch_result = 0, export_result = 0;
    WalkWithSnmpwalk("127.0.0.5");  // warm-up: starts the agent's pass_persist program
    double tool = BestSeconds(
        runs, [] { return WalkWithSnmpwalk("127.0.0.5"); }, objects_tool);
    double fetch = BestSeconds(
        runs,
        [&] {
          fetch_result = absnmp::Fetch("127.0.0.5", quiet);
          return 0L;
        },
        ignored);
    double whole = BestSeconds(
        runs,
        [&] {
          export_result = create("127.0.0.5");
          return 0L;
        },
        ignored);
    lines =
        CountLines(profile_dir / "fax_SnmpAbv_Contact.dat") + CountLines(profile_dir / "fax_groupSnmpAbv_Group.dat");
    FreeLibrary(module);

    std::printf("Address book of %d contacts and %d groups, best of %d runs\n", kContacts, kGroups, runs);
    std::printf("  fetch              %8.3f s  %6ld GETs      %7.1f us per object\n", fetch, kEngineObjects,
                1e6 * fetch / kEngineObjects);
    std::printf("  CreateEngineAB     %8.3f s  %6ld GETs      %7.1f us per object\n", whole, kEngineObjects,
                1e6 * whole / kEngineObjects);
    std::printf("  snmpwalk -v1       %8.3f s  %6ld GET-NEXTs %7.1f us per object\n", tool, objects_tool,
                objects_tool > 0 ? 1e6 * tool / objects_tool : 0.0);
    if (objects_tool > 0) {
      double per_tool = tool / objects_tool;
      std::printf("  ratio per object   %8.2f (fetch)  %.2f (CreateEngineAB)\n", fetch / kEngineObjects / per_tool,
                  whole / kEngineObjects / per_tool);
    }
    if (fetch_result != absnmp::kFamilyDevice || export_result != absnmp::kFamilyDevice ||
        lines != kContacts + kGroups) {
      std::printf("  unexpected: results %d and %d, %ld lines written\n", fetch_result, export_result, lines);
      result = 1;
    }
  }
  std::filesystem::remove_all(dir);
  return result;
}
