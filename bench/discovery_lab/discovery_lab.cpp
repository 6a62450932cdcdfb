// The discovery dialog's search through the real dialog code (the printer build loaded by
// name, Start pressed twice, IPv4 only) over N = 5, 20 and 50 device namespaces of a bridge
// lab, beside snmpget -v1 of the same four objects from each device in turn:
//   build/bin/bench_discovery_lab
// For each N: the answers of the first broadcast after the devices started (cold) and of one
// after the dialog's search (must equal N), its collection time, the
// identification time (the dialog's search less the collection and the 101 ms pump), the
// total, the total over the broadcast's 3-second window (should stay flat in N), the snmpget
// time and the identification time over it. Every namespace ends with the program.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "discovery/exports.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/testing/sysroot.h"
#include "search.h"
#include "win/libloaderapi.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

mfpdevice::Profile Device(int n) {
  mfpdevice::Profile p;
  const std::string name = "Kestrin " + std::to_string(n);
  p.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3.15.1");
  p.Set("1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1", "string", name);
  p.Set("1.3.6.1.2.1.25.3.2.1.3.1", "string", "Model " + name);
  p.Set("1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1", "string", "Floor " + name);
  return p;
}

struct Result {
  int n = 0;
  std::size_t cold = 0, answers = 0, rows = 0;
  double collection = 0, search = 0, snmpget = 0;
};

Result Run(int n, const fs::path& dir) {
  Result r;
  r.n = n;
  mfpdevice::Lab lab;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents;
  for (int i = 1; i <= n; ++i) {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:161"};
    o.placement = lab.NextDevice();
    o.dir = dir / ("n" + std::to_string(n)) / std::to_string(i);
    agents.push_back(std::make_unique<mfpdevice::Agent>(Device(i), o));
  }
  // The first broadcast after the devices started also waits for their neighbour lookups.
  r.cold = disc::BroadcastIPv4().size();

  HMODULE module = LoadLibraryW(u"prndisc.dll");
  auto discover =
      module ? reinterpret_cast<DoNetworkDiscoveryFn>(GetProcAddress(module, "DoNetworkDiscovery")) : nullptr;
  if (discover) {
    ui::Session session([](const std::string& why) { std::fprintf(stderr, "script: %s\n", why.c_str()); });
    session.ExpectDialog(15010, [&](ui::DialogDriver& d) {
      d.Click(3);
      d.Click(301);
      const auto s0 = Clock::now();
      d.Click(301);
      r.search = Seconds(Clock::now() - s0);
      r.rows = d.Rows(1022).size();
      d.Cancel();
    });
    session.ExpectDialog(15011, [](ui::DialogDriver& s) {
      s.SetChecked(3006, false);  // IPv4 only: one answer per device
      s.Ok();
    });
    discover(0);
  }
  if (module) FreeLibrary(module);

  const auto c0 = Clock::now();
  r.answers = disc::BroadcastIPv4().size();
  r.collection = Seconds(Clock::now() - c0);

  const auto g0 = Clock::now();
  for (int i = 1; i <= n; ++i) {
    std::string out;
    mfpdevice::RunProgram(
        {"snmpget", "-v1", "-c", "public", mfpdevice::Lab::DeviceIPv4(i), "1.3.6.1.2.1.1.2.0",
         "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1", "1.3.6.1.2.1.25.3.2.1.3.1", "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1"},
        &out);
  }
  r.snmpget = Seconds(Clock::now() - g0);
  return r;
}

}  // namespace

int main() {
  mfpdevice::EnterPrivateNetwork();
  char tmpl[] = "/tmp/bench-discovery-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  const fs::path lib = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib";
  for (const char* name : {"prndisc", "prndisclg"})
    fs::copy_file(lib / (std::string(name) + ".so"),
                  dir / "root/drive_c/Windows/System32" / (std::string(name) + ".dll"));

  std::printf("%4s %5s %8s %6s %11s %15s %8s %10s %9s %10s\n", "N", "cold", "answers", "rows", "collect s",
              "identify s", "total s", "total/3s", "snmpget s", "ratio");
  int failures = 0;
  for (int n : {5, 20, 50}) {
    const Result r = Run(n, dir);
    const double pump = 0.101;
    const double identify = r.search - r.collection - pump;
    std::printf("%4d %5zu %8zu %6zu %11.3f %15.3f %8.3f %10.3f %9.3f %10.2f\n", r.n, r.cold, r.answers, r.rows,
                r.collection, identify, r.search, r.search / 3.0, r.snmpget,
                r.snmpget > 0 ? identify / r.snmpget : 0.0);
    if (r.answers != static_cast<std::size_t>(n) || r.rows != static_cast<std::size_t>(n)) ++failures;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return failures == 0 ? 0 : 1;
}
