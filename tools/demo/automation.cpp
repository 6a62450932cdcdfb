// The automation step: the device-check server registered by an administrator, then asked
// through its class by ProgID for the demo printer's port against the lab's device, and its
// end five seconds after the last object went.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <mfpdevice/agent.h>
#include <mfpdevice/processes.h>

#include "demoprinter/demo_printer.h"
#include "job_checks.h"
#include "plat/sysroot.h"
#include "plat/testing/processes.h"
#include "win/handleapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace demo {
namespace {

namespace fs = std::filesystem;
constexpr const char16_t* kServer = u"C:\\Program Files\\mfpquery\\mfpquerysvr.exe";
// {BE49153D-7F26-4ECE-9C49-61FA3D280826}'s interface ISnmpCalls, by DISPID through IDispatch.
constexpr DISPID kPrintScanFaxBoardCheck = 1, kDeptCodeValidation = 8;

// The BSTR holds plain bytes, not UTF-16: "12345" gets a byte length of 5, not 10. An empty string
// still gives a non-null BSTR, which Arg needs to tell text from a number. The caller frees it
// with SysFreeString.
BSTR Narrow(const std::string& s) { return SysAllocStringByteLen(s.data(), static_cast<UINT>(s.size())); }

// Arguments last first, the out VARIANT by reference before them.
HRESULT Call(IDispatch* d, DISPID id, std::initializer_list<VARIANT> in, VARIANT* answer) {
  std::vector<VARIANT> args(in.begin(), in.end());
  // Callers list arguments in the method's order; {a, b, c} becomes c, b, a here, and the out
  // VARIANT then goes in front, which makes it the method's last parameter.
  std::reverse(args.begin(), args.end());
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_VARIANT | VT_BYREF;
  // The result lands in the caller's VARIANT, so that must be initialised before the call and
  // cleared after it.
  out.pvarVal = answer;
  args.insert(args.begin(), out);
  // No argument is named. Nothing in args is cleared here: the strings stay the caller's, so one
  // BSTR can serve several calls.
  DISPPARAMS p{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  return d->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
}
// A long or a text argument.
VARIANT Arg(LONG n, BSTR text = nullptr) {
  VARIANT v;
  VariantInit(&v);
  // A non-null text wins and n is then ignored, so Arg(0, empty) is an empty string and not the
  // number 0.
  v.vt = text ? VT_BSTR : VT_I4;
  if (text) v.bstrVal = text;
  else v.lVal = n;
  return v;
}

}  // namespace

void RunAutomationStep(const char16_t* port) {
  std::printf("Automation server (mfpquery.SnmpCalls):\n");
  if (!LabAvailable()) {
    std::printf("  (skipped: no private network for the lab's device)\n");
    return;
  }
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path dir = plat::SystemRoot() / "drive_c" / "Program Files" / "mfpquery";
  std::error_code ec;
  fs::create_directories(dir, ec);
  ReplaceByCopy(build / "bin" / "mfpquerysvr", dir / "mfpquerysvr.exe");
  std::printf("  mfpquerysvr.exe /RegServer (as Administrator): exit code %d\n",
              plat::RunProgramToEnd(kServer, u"/RegServer", u"Administrator"));

  auto device = StartLabDevice("lab-automation");
  if (!device) return;
  // The port is pointed at the lab's device on loopback before the calls that name it.
  demoprinter::StoreDeviceAddress(port, u"127.0.0.1");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid{};
  IDispatch* calls = nullptr;
  HRESULT hr = CLSIDFromProgID(u"mfpquery.SnmpCalls", &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&calls));
  // From here on CoInitializeEx has to be balanced on this early return as well as at the end.
  if (FAILED(hr) || !calls) {
    std::printf("  (the class could not be created: 0x%08X)\n", static_cast<unsigned>(hr));
    CoUninitialize();
    return;
  }
  const fs::path exe = fs::canonical(dir / "mfpquerysvr.exe", ec);
  // Looked up while the object is still held, since the server ends some time after its release.
  const auto pids = mfpdevice::ProcessesRunning(exe);
  std::printf("  server process: %s\n", pids.size() == 1 ? std::to_string(pids[0]).c_str() : "?");
  // Each char16_t is cut to one char, which keeps the name intact only for ASCII port names.
  const std::string port_text(port, port + std::char_traits<char16_t>::length(port));
  BSTR empty = Narrow(""), port_b = Narrow(port_text), code = Narrow("12345");
  VARIANT answer;
  VariantInit(&answer);
  hr = Call(calls, kPrintScanFaxBoardCheck, {Arg(0, empty), Arg(0), Arg(0, port_b), Arg(0, empty), Arg(0x40)}, &answer);
  std::printf("  PrintScanFaxBoardCheck(%s, local) = 0x%08X, \"%s\"\n", port_text.c_str(), static_cast<unsigned>(hr),
              answer.vt == VT_BSTR ? std::string(reinterpret_cast<const char*>(answer.bstrVal), 4).c_str() : "?");
  // Frees the first answer and leaves the VARIANT empty, ready to receive the second one.
  VariantClear(&answer);
  hr = Call(calls, kDeptCodeValidation, {Arg(0, code), Arg(0), Arg(0, port_b), Arg(0, empty), Arg(0x40)}, &answer);
  // -99 stands for an answer that is not a long.
  std::printf("  DeptCodeValidation(\"12345\") = 0x%08X, %d\n", static_cast<unsigned>(hr),
              answer.vt == VT_I4 ? static_cast<int>(answer.lVal) : -99);
  SysFreeString(empty);
  SysFreeString(port_b);
  SysFreeString(code);
  // The proxy has to go before CoUninitialize, and the time measured below starts after both.
  calls->Release();
  CoUninitialize();
  const auto start = std::chrono::steady_clock::now();
  // pids[0] is read only when exactly one process was found.
  bool ended = pids.size() != 1;
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Signal 0 delivers nothing and only tests whether the process can be signalled. The test runs
    // every 100 ms, so the printed time can be late by about that much.
    ended = ::kill(pids[0], 0) != 0;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("  last object released; the server %s after %.1f s\n", ended ? "ended" : "is still running",
              static_cast<double>(ms.count()) / 1000.0);
}

}  // namespace demo
