// The port page step: two devices of the lab in namespaces of their own, the installer's page
// (fnLaunchSelectPort) over the real installer discovery, the second row chosen and Next; then
// the stored "PORT", the page as a picture, and the machine restarted: the volatile key gone.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "job_checks.h"
#include "mfpdevice/agent.h"
#include "mfpdevice/netlab.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

namespace demo {

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

using LaunchFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*);
// Control numbers of the page's dialog, used by the script in RunPortPageStep.
constexpr int kDeviceList = 1006, kNext = 1001, kPath = 1003;

// Gives the value in quotes, or a note that tells a key that does not open from a value that
// cannot be read. It is called before and after the restart, so the two printed lines can be
// compared.
std::string StoredPort() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath SelectPort\\PORT", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "(no key)";
  char value[520] = {};
  // One byte less than the array is offered, so the zeroed last byte always ends the string, even
  // if the stored data has no zero of its own.
  DWORD size = sizeof value - 1, type = 0;
  const LONG rc = RegQueryValueExA(key, "PORT", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? "\"" + std::string(value) + "\"" : "(no value)";
}

}  // namespace

// Each precondition is checked in turn and a failed one prints its reason and ends the step, so
// the restart at the end happens only after the page was run.
void RunPortPageStep() {
  std::printf("Port page (portselect, fnLaunchSelectPort with caller code 94):\n");
  if (!mfpdevice::InPrivateNetwork()) {
    std::printf("  (skipped: no private network for the lab's devices)\n");
    return;
  }
  const std::u16string windows = plat::WindowsDirectory();
  if (!InstallBuildLibrary("portselect", u"C:\\Program Files\\Setup", "portselect.dll") ||
      !InstallBuildLibrary("portlang", windows, "portlang.dll") ||
      !InstallBuildLibrary("instdisc", windows, "instdisc.dll") ||
      !InstallBuildLibrary("instdisclg", plat::SystemDirectory(), "instdisclg.dll")) {
    std::printf("  (skipped: the page's libraries could not be installed)\n");
    return;
  }
  // Declared before devices, so that on an early return the agents are destroyed first and the lab
  // they were placed in afterwards.
  auto lab = std::make_unique<mfpdevice::Lab>();
  std::vector<std::unique_ptr<mfpdevice::Agent>> devices;
  try {
    for (const char* p : {"kestrin-15", "varneth-18"}) {
      mfpdevice::AgentOptions o;
      o.listen = {"udp:161", "udp6:161"};
      // Each agent gets its own place, which lets both listen on port 161.
      o.placement = lab->NextDevice();
      o.dir = plat::SystemRoot() / "run" / "port-lab" / p;
      devices.push_back(std::make_unique<mfpdevice::Agent>(
          mfpdevice::Profile::Load(fs::path(DISC_PROFILES) / (std::string(p) + ".profile")), o));
    }
  } catch (const std::exception& e) {
    std::printf("  (skipped: the lab did not start: %s)\n", e.what());
    return;
  }
  HMODULE page = LoadLibraryW(u"C:\\Program Files\\Setup\\portselect.dll");
  auto launch = page ? reinterpret_cast<LaunchFn>(GetProcAddress(page, "fnLaunchSelectPort")) : nullptr;
  if (!launch) {
    std::printf("  (skipped: portselect.dll has no fnLaunchSelectPort)\n");
    return;
  }
  const fs::path picture = plat::SystemRoot() / "demo" / "port-page.png";
  fs::create_directories(picture.parent_path());
  std::vector<std::vector<std::u16string>> rows;
  std::u16string path;
  std::int32_t result = 0;
  {
    ui::Session session([](const std::string& why) { std::printf("  script: %s\n", why.c_str()); });
    // The script has to be registered before launch is called, because the page is answered while
    // that call is running.
    session.ExpectDialog(1000, [&](ui::DialogDriver& d) {
      ui::Pump();  // the page's first search
      rows = d.Rows(kDeviceList);
      // Index 1 is the second row. With fewer than two rows nothing is chosen, yet the picture is
      // still taken and Next is still clicked.
      if (rows.size() >= 2) d.Choose(kDeviceList, 1);
      // Read after the choice, so the text is the one that belongs to the chosen row.
      path = d.Text(kPath);
      ui::SavePicture(d.hwnd(), picture);
      d.Click(kNext);
    });
    result = launch(1, 1, 94, 0, "Printer Setup");
  }
  std::printf("  result %d\n", result);
  std::printf("  rows (%zu):\n", rows.size());
  for (const auto& r : rows) {
    std::printf("   ");
    for (const auto& cell : r) std::printf(" | %-24s", plat::ToUtf8(cell).c_str());
    std::printf("\n");
  }
  std::printf("  path box: %s\n", plat::ToUtf8(path).c_str());
  std::printf("  HKCU\\Software\\Korvath SelectPort\\PORT, PORT = %s\n", StoredPort().c_str());
  std::printf("  page picture: %s\n", picture.string().c_str());
  FreeLibrary(page);
  // The agents go before the lab, and both before the restart, which clears the run folder that
  // holds the agents' files.
  devices.clear();
  lab.reset();
  // A statement of its own, so that StoredPort in the line printed next reads the registry after
  // the restart.
  const bool restarted = plat::RestartMachine();
  std::printf("  machine restarted (%s): PORT = %s\n", restarted ? "volatile keys and run folder cleared" : "failed",
              StoredPort().c_str());
}

}  // namespace demo
