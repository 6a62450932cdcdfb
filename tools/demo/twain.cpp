// The scanner step of the demo: the source "boxtwain.ds" installed beside the browser and its
// language library in the scanner sources' folder, opened by the test application through the
// source manager "TWAIN_32.DLL", set to memory transfer and enabled; a script picks document
// "Contract" of box "Scans", both pages, Transfer, No. The pages are written as PNG files in the
// demo user's documents, the progress dialog saved as a picture, and each page's image
// information, the manager's record and the box service's requests from the lock on printed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <boxservice/service.h>
#include <plat/sysroot.h>
#include <plat/testing/automation.h>
#include <plat/testing/gdi.h>
#include <plat/testing/tree_automation.h>
#include <plat/testing/twain.h>
#include <plat/unicode.h>
#include <win/commctrl.h>
#include <win/winreg.h>

#include "twainapp/browser_script.h"
#include "twainapp/twainapp.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

using twainapp::kSourceFolder;

// Goes two levels up from the running program: /b/bin/demo gives /b. The shipped libraries are
// then looked for in its lib folder.
fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// Writes one text value below the client's key for the current user; `key` is the part after the
// common prefix. If the key cannot be made, nothing is written and the caller is not told.
void SetText(const char* key, const char* name, const std::string& text) {
  HKEY h = nullptr;
  const std::string path = std::string("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\") + key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size of a REG_SZ value includes the terminating zero, hence the + 1.
  RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
  RegCloseKey(h);
}

void AwaitReady(HWND w) { twainapp::AwaitBrowserReady(w); }

// A missing item is printed and returned as false, but it is not added to the step's failures
// here.
bool ClickItem(HWND tree, const std::u16string& text) {
  if (twainapp::ClickTreeItemByText(tree, text)) return true;
  std::printf("  script: no tree item %s\n", plat::ToUtf8(text).c_str());
  return false;
}

// TWAIN's fixed-point number: a signed whole part and a fraction in 1/65536, so Whole 300 with
// Frac 32768 is 300.5.
double Fix32(const TW_FIX32& f) { return f.Whole + f.Frac / 65536.0; }

// A page received in memory as a PNG: 1-bit rows with 0 black (the source's pixel flavour),
// 8-bit grey, or R, G, B.
bool WritePage(const twainapp::MemoryImage& m, const TW_IMAGEINFO& info, const fs::path& path) {
  plat::Image image;
  image.width = info.ImageWidth;
  image.height = info.ImageLength;
  // TWAIN gives -1 for a size that is not known in advance. Such a page is refused before the
  // sizes are cast to unsigned below.
  if (image.width <= 0 || image.height <= 0) return false;
  // Every row read below lies within height * bytes_per_row, so fewer bytes than that mean an
  // incomplete page.
  if (m.bytes.size() < static_cast<std::size_t>(m.bytes_per_row) * image.height) return false;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    // Rows start bytes_per_row apart, which may be more than the pixels need; stepping by the
    // width instead would shear a padded image.
    const BYTE* row = m.bytes.data() + static_cast<std::size_t>(y) * m.bytes_per_row;
    for (int x = 0; x < image.width; ++x) {
      COLORREF c = 0;
      if (info.BitsPerPixel == 24) {
        c = RGB(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
      } else if (info.BitsPerPixel == 8) {
        c = RGB(row[x], row[x], row[x]);
      } else {
        // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5. A set bit is
        // white. Depths other than 24 and 8 also end up here.
        c = (row[x / 8] >> (7 - x % 8)) & 1 ? RGB(255, 255, 255) : RGB(0, 0, 0);
      }
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = c;
    }
  }
  return plat::WritePng(image, path) == ERROR_SUCCESS;
}

}  // namespace

// Runs the scanner step against the box service `service` at `address`.
int RunTwainStep(const boxservice::Service& service, const std::string& address) {
  const fs::path lib = BuildDir() / "lib";
  const bool installed = twainapp::InstallShippedSource(lib);
  if (!installed) {
    std::printf("Scanner source: the source folder could not be made\n");
    return 1;
  }
  std::printf("Scanner source: boxtwain.ds, boxbrowse.dll and boxlang.dll in %s\n",
              plat::ToUtf8(kSourceFolder).c_str());
  // Stored before the source is opened, so that the values are already in place when it starts.
  SetText("Twain", "Last Selected IP", address);
  SetText("Twain", "Last Selected Name", "Demo MFP");
  // Marks where this run's requests begin in the service's list; the listing at the end starts
  // from here.
  const std::size_t before = service.Requests().size();
  // The result is dropped on purpose: messages recorded earlier are taken out, so the record
  // printed at the end belongs to this run.
  plat::testing::TakeTwainSourceMessages();

  const fs::path documents = plat::SystemRoot() / "drive_c/Users/tester/Documents";
  std::error_code ec;
  fs::create_directories(documents, ec);
  int failures = 0;
  twainapp::Application app;
  // The manager has to be open before a source can be. If it is not, OpenSource is not tried.
  if (!app.OpenManager() || app.OpenSource("Box Scanner Source") != TWRC_SUCCESS) {
    std::printf("Scanner source: could not be opened (condition %u)\n", app.Condition());
    return 1;
  }
  std::printf("  opened \"%s\" of \"%s\" through TWAIN_32.DLL\n", app.source().ProductName, app.source().Manufacturer);
  // Capabilities are set while the source is open but not yet enabled. The page loop below relies
  // on memory transfer.
  if (app.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY) != TWRC_SUCCESS) ++failures;
  TW_UINT16 rc = TWRC_FAILURE;
  {
    // Script errors are printed and counted in `failures`, so they make the step return 1 without
    // stopping it.
    ui::Session session([&](const std::string& why) {
      std::printf("  script: %s\n", why.c_str());
      ++failures;
    });
    // The script is registered before Enable, which brings up the browser it drives.
    session.ExpectDialog(4000, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(4004);
      ClickItem(tree, u"001 Scans");
      // Each selection loads what the next click needs, so the script waits for the browser after
      // every one.
      AwaitReady(d.hwnd());
      ClickItem(tree, u"Contract");
      AwaitReady(d.hwnd());
      d.ChooseMenu(32820);  // the page list as a report
      AwaitReady(d.hwnd());
      d.Choose(4005, 0, 0);
      // MK_CONTROL adds the second page to the selection; without it, page 2 would replace page 1.
      d.Choose(4005, 1, MK_CONTROL);
      // Answers for the menu and the message box are registered before the clicks that open them,
      // because those clicks may not return until they are answered.
      session.ExpectPopupMenu(0u);
      d.RightClickItem(4005, 0);
      std::printf("  box \"Scans\", document \"Contract\", pages 1 and 2 chosen, Transfer, No\n");
      session.ExpectMessageBox(u"after the transfer?", IDNO);
      d.Click(4006);
    });
    rc = app.Enable();
  }
  if (rc != TWRC_SUCCESS) {
    std::printf("  enabling failed (%u, condition %u)\n", rc, app.Condition());
    app.CloseSource();
    return 1;
  }
  // Looked for before the events are run, as the dialog may be gone afterwards. Not finding it is
  // no failure.
  if (HWND progress = ui::FindDialog(18000)) {
    const fs::path picture = documents / "twain-progress.png";
    if (ui::SavePicture(progress, picture)) std::printf("  progress dialog saved as %s\n", picture.string().c_str());
  }
  // The source announces through its events that pages are ready, so they are run before the first
  // image is asked for.
  for (TW_UINT16 m : app.RunEvents(5000)) std::printf("  the application hears %s\n", twainapp::MessageName(m).c_str());
  // Starts at 1 so that the first page is tried; EndTransfer then stores how many are left. For
  // two pages it becomes 1, then 0, which ends the loop. The limit of 10 stops the loop if the
  // count never reaches 0.
  TW_UINT16 pending = 1;
  for (int page = 1; pending && page <= 10; ++page) {
    TW_IMAGEINFO info{};
    twainapp::MemoryImage image;
    // For each page the order is image information, transfer, end of transfer. A failure leaves
    // the loop without ending the transfer.
    if (app.ImageInfo(&info) != TWRC_SUCCESS || app.MemoryTransfer(&image) != TWRC_XFERDONE) {
      std::printf("  page %d: transfer failed (condition %u)\n", page, app.Condition());
      ++failures;
      break;
    }
    std::printf("  page %d: %d x %d, %d bit, %.0f x %.0f dpi, %zu buffers of %u rows, %zu bytes\n", page,
                info.ImageWidth, info.ImageLength, info.BitsPerPixel, Fix32(info.XResolution), Fix32(info.YResolution),
                image.rows_per_call.size(), image.rows_per_call.empty() ? 0 : image.rows_per_call[0],
                image.bytes.size());
    const fs::path png = documents / ("Contract-" + std::to_string(page) + ".png");
    if (WritePage(image, info, png)) {
      std::printf("    written as %s\n", png.string().c_str());
    } else {
      ++failures;
    }
    if (app.EndTransfer(&pending) != TWRC_SUCCESS) ++failures;
  }
  // Collects what the source sends after the last page, while it is still enabled.
  for (TW_UINT16 m : app.RunEvents(5000)) std::printf("  the application hears %s\n", twainapp::MessageName(m).c_str());
  // Closes down in the reverse order of the opening: disable, source, manager.
  app.Disable();
  app.CloseSource();
  app.CloseManager();
  std::printf("  the source manager's record:\n");
  for (const auto& m : plat::testing::TakeTwainSourceMessages())
    std::printf("    %u -> %u %s\n", m.origin, m.destination, twainapp::MessageName(m.message).c_str());
  std::printf("  the box service's requests from the lock on:\n");
  const auto requests = service.Requests();
  bool locked = false;
  for (std::size_t i = before; i < requests.size(); ++i) {
    const std::string op = requests[i].Operation();
    // Stays true once the lock is seen, so the lock itself and everything after it are printed,
    // while the browsing before it is skipped.
    locked = locked || op == "boxnwLockDoc";
    if (!locked) continue;
    // A request without an operation name is shown by its path.
    std::string line = op.empty() ? requests[i].path : op;
    if (op == "boxnwUnlockDoc") line += requests[i].query.find("SDF=1") != std::string::npos ? " SDF=1" : " SDF=0";
    std::printf("    %s %s\n", requests[i].method.c_str(), line.c_str());
  }
  return failures ? 1 : 0;
}
