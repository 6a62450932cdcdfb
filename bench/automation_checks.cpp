// The automation server's checks through the running server beside net-snmp's snmpget -v1 of
// the same objects, against one snmpd in a private network namespace the program makes:
//   build/bin/bench_automation_checks [calls]
// A client calls PrintScanFaxBoardCheck (a group B device: five GETs) and DeptCodeValidation
// (one GET) through the server's proxy; snmpget asks each check's objects in one process per
// check, its start included. Prints the time per call of each and their ratio (target: at
// most 0.5).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "mfpquerysvr/snmpcalls.h"
#include "plat/testing/machine.h"
#include "plat/testing/processes.h"
#include "plat/testing/sysroot.h"
#include "timing.h"
#include "win/handleapi.h"
#include "win/objbase.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winreg.h"

namespace {

constexpr const char* kAddress = "127.0.0.5";
// Prefix shared by the profile's objects and the snmpget arguments, so both sides ask for the same
// OIDs.
const std::string kP = "1.3.6.1.4.1.7261.2.3.50";
constexpr const char16_t* kServer = u"C:\\Program Files\\mfpquery\\mfpquerysvr.exe";

mfpdevice::Profile DeviceProfile() {
  mfpdevice::Profile p;
  p.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3.15.1");
  // The gate opened by .33, mail by .12, then the fax object: five GETs in all.
  p.Set(kP + ".1.2.4.1.30.1.1", "integer", "1");
  p.Set(kP + ".1.2.4.1.33.1.1", "integer", "1");
  p.Set(kP + ".1.2.4.1.12.1.1", "integer", "3");
  p.Set(kP + ".1.2.4.1.11.1.1", "integer", "3");
  // The last number is the code main passes to DeptCodeValidation, 12345; changing one means
  // changing the other.
  p.Set(kP + ".1.3.21.4.1.2.1.12345", "integer", "1");
  return p;
}

// Packs 8-bit text into a BSTR whose length counts bytes, not UTF-16 units, so "12345" takes 5
// bytes. The caller frees it with SysFreeString.
BSTR Narrow(const std::string& s) { return SysAllocStringByteLen(s.data(), static_cast<UINT>(s.size())); }

}  // namespace

int main(int argc, char** argv) {
  // Text or 0 becomes 1, so the later division by calls never divides by zero.
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  // Comes before the agent and the server start, so both run inside the private network, where the
  // agent can take port 161.
  mfpdevice::EnterPrivateNetwork();
  const std::filesystem::path dir = bench::MakeRoot("/tmp/bench-automation-XXXXXX");
  if (dir.empty()) return 1;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  std::filesystem::create_directories(dir / "root/drive_c/Program Files/mfpquery");
  // The server program must sit in the same build folder as this one. The target is the host side
  // of kServer, so the two paths have to agree.
  std::filesystem::copy_file(exe.parent_path() / "mfpquerysvr",
                             dir / "root/drive_c/Program Files/mfpquery/mfpquerysvr.exe");
  // Registration has to come before CoCreateInstance, which finds a local server's program through
  // its registered class.
  if (plat::RunProgramToEnd(kServer, u"/RegServer") != 0) {
    std::printf("the server did not register\n");
    return 1;
  }
  int result = 0;
  {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.5:161"};
    o.dir = dir / "agent";
    // Lives in this inner block so that it has stopped before its folder is removed below.
    mfpdevice::Agent agent(DeviceProfile(), o);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    mfpsvr::ISnmpCalls* server = nullptr;
    if (FAILED(CoCreateInstance(mfpsvr::CLSID_SnmpCalls, nullptr, CLSCTX_LOCAL_SERVER, mfpsvr::IID_ISnmpCalls,
                                reinterpret_cast<void**>(&server)))) {
      std::printf("the server could not be started\n");
      return 1;
    }
    // The variable port carries the device address, the same text as kAddress.
    BSTR empty = Narrow(""), port = Narrow("127.0.0.5"), code = Narrow("12345");
    std::string fax_code;
    LONG known = 0;
    struct Check {
      const char* name;
      std::function<void()> call;
      std::vector<std::string> objects;
    };
    // The lambdas hold references to server, the strings and the two results, so these must stay
    // valid until the last call.
    const Check checks[] = {
        {"PrintScanFaxBoardCheck",
         [&] {
           VARIANT v;
           VariantInit(&v);
           server->PrintScanFaxBoardCheck(empty, 0, port, empty, 0x40, &v);
           // The answer is read back as raw bytes, four of them. With any other result type
           // fax_code keeps its value, so if no call returns a string it stays empty and the check
           // at the end fails.
           if (v.vt == VT_BSTR) fax_code.assign(reinterpret_cast<const char*>(v.bstrVal), 4);
           VariantClear(&v);
         },
         {"1.3.6.1.2.1.1.2.0", kP + ".1.2.4.1.30.1.1", kP + ".1.2.4.1.33.1.1", kP + ".1.2.4.1.12.1.1",
          kP + ".1.2.4.1.11.1.1"}},
        {"DeptCodeValidation",
         [&] {
           VARIANT v;
           VariantInit(&v);
           server->DeptCodeValidation(code, 0, port, empty, 0x40, &v);
           known = v.lVal;
         },
         {kP + ".1.3.21.4.1.2.1.12345"}},
    };
    std::printf("Automation server checks against snmpd on %s, %d calls each\n", kAddress, calls);
    for (const Check& c : checks) {
      c.call();  // warm-up, and the request count of one call
      // Requests are counted around one untimed call, as the growth of the agent's log, which
      // keeps the counting out of the measurement.
      const std::size_t before = agent.Requests().size();
      c.call();
      const std::size_t requests = agent.Requests().size() - before;
      // One pass of all calls divided by their number gives a mean: 50 calls in 0.02 s are 400 us
      // each.
      const double ours = bench::Best(1,
                                      [&] {
                                        for (int i = 0; i < calls; ++i) c.call();
                                      }) /
                          calls;
      std::vector<std::string> argv_tool = {"snmpget", "-v1", "-c", "public", "-On", "-Oq",   "-t",
                                            "3",       "-r",  "1",  "-m",     "",    kAddress};
      // The objects follow the address, all in one command, so the tool pays for one process start
      // per check however many objects it has.
      argv_tool.insert(argv_tool.end(), c.objects.begin(), c.objects.end());
      const int tool_runs = 10;
      const double tool = bench::Best(1,
                                      [&] {
                                        for (int i = 0; i < tool_runs; ++i) mfpdevice::RunProgram(argv_tool);
                                      }) /
                          tool_runs;
      // Times are in seconds, hence 1e6 for microseconds. 400 us against 1000 us prints ratio
      // 0.400; the ratio does not affect the exit code.
      std::printf("  %-24s %8.1f us per call (%zu requests) | snmpget -v1 %8.1f us per check | ratio %.3f\n", c.name,
                  1e6 * ours, requests, 1e6 * tool, ours / tool);
    }
    // Guards against timing calls that failed quickly: the answers left by the last calls must
    // match what the profile leads to, otherwise the program exits with 1.
    if (fax_code != "ftmt" || known != 1) {
      std::printf("  unexpected answers \"%s\" %d\n", fax_code.c_str(), static_cast<int>(known));
      result = 1;
    }
    SysFreeString(empty);
    SysFreeString(port);
    SysFreeString(code);
    // The proxy is released before CoUninitialize, while COM is still available to it.
    server->Release();
    CoUninitialize();
  }
  std::error_code ec;
  // With the error code overload a failed removal neither throws nor changes the result.
  std::filesystem::remove_all(dir, ec);
  return result;
}
