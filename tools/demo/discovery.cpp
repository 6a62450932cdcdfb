// The discovery step of the demo: three devices of the lab (a family-20 device, a Varneth
// device and a stock agent) in namespaces of their own, the 64-bit printer build's dialog run
// as the device-configuration library runs it (code 85 with the demo printer's port), Start
// pressed twice, the family-20 row chosen and OK; then the rows, the port's value and the
// dialog as a picture.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "discovery/exports.h"
#include "job_checks.h"
#include "mfpdevice/agent.h"
#include "mfpdevice/netlab.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

namespace demo {

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

std::string PortValue(const char* port) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return "(no key)";
  char value[260] = {};
  DWORD size = sizeof value - 1, type = 0;
  const LONG rc = RegQueryValueExA(key, port, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(value) : "(not set)";
}

}  // namespace

// Copies the build's library "<name>.so" into the system folder as "<name>.dll".
bool InstallBuildLibrary(const std::string& name) {
  return InstallBuildLibrary(name, plat::SystemDirectory(), name + ".dll");
}

void RunDiscoveryStep(const char* port) {
  std::printf("Discovery (prndisc6, DoNetworkDiscoveryFax 85, port %s):\n", port);
  if (!mfpdevice::InPrivateNetwork()) {
    std::printf("  (skipped: no private network for the lab's devices)\n");
    return;
  }
  if (!InstallBuildLibrary("prndisc6", plat::SystemDirectory(), "prndisc6.dll") ||
      !InstallBuildLibrary("prndiscl6", plat::SystemDirectory(), "prndiscl6.dll")) {
    std::printf("  (skipped: the discovery library could not be installed)\n");
    return;
  }
  std::unique_ptr<mfpdevice::Lab> lab;
  std::vector<std::unique_ptr<mfpdevice::Agent>> devices;
  try {
    lab = std::make_unique<mfpdevice::Lab>();
    for (const char* p : {"family-20", "varneth-18", "stock-controller"}) {
      mfpdevice::AgentOptions o;
      o.listen = {"udp:161", "udp6:161"};
      o.placement = lab->NextDevice();
      o.dir = plat::SystemRoot() / "run" / "discovery-lab" / p;
      o.stock = std::string(p) == "stock-controller";
      devices.push_back(std::make_unique<mfpdevice::Agent>(
          mfpdevice::Profile::Load(fs::path(DISC_PROFILES) / (std::string(p) + ".profile")), o));
    }
  } catch (const std::exception& e) {
    std::printf("  (skipped: the lab did not start: %s)\n", e.what());
    return;
  }
  HMODULE library = LoadLibraryW(u"prndisc6.dll");
  auto discover =
      library ? reinterpret_cast<DoNetworkDiscoveryFaxFn>(GetProcAddress(library, "DoNetworkDiscoveryFax")) : nullptr;
  if (!discover) {
    std::printf("  (skipped: prndisc6.dll has no DoNetworkDiscoveryFax)\n");
    return;
  }
  const fs::path picture = plat::SystemRoot() / "demo" / "discovery-dialog.png";
  fs::create_directories(picture.parent_path());
  std::vector<std::vector<std::u16string>> rows;
  bool chosen = false;
  {
    ui::Session session([](const std::string& why) { std::printf("  script: %s\n", why.c_str()); });
    session.ExpectDialog(15010, [&](ui::DialogDriver& d) {
      d.Click(301);
      d.Click(301);
      rows = d.Rows(1022);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].at(0) == u"Family 20") {
          d.Choose(1022, static_cast<int>(i));
          chosen = true;
          break;
        }
      }
      ui::SavePicture(d.hwnd(), picture);
      if (chosen) d.Ok();
      else d.Cancel();
    });
    const std::int32_t result = discover(85, port);
    std::printf("  result %d\n", result);
  }
  std::printf("  rows (%zu):\n", rows.size());
  for (const auto& r : rows) {
    std::printf("   ");
    for (const auto& cell : r) std::printf(" | %-24s", plat::ToUtf8(cell).c_str());
    std::printf("\n");
  }
  std::printf("  XQ-DocMon\\PrinterDiscovery\\%s = %s\n", port, PortValue(port).c_str());
  std::printf("  dialog picture: %s\n", picture.string().c_str());
  FreeLibrary(library);
}

}  // namespace demo
