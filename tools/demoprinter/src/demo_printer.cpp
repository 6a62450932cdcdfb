/*
 * Installs a printer from a build folder's files, then drives its driver through the entry points
 * that the print system and applications call, and returns what came back in plain result structs.
 * BuildFiles names the host files and Install puts them in and runs the driver's initialise event,
 * so both come before the Run steps. Each step then opens the printer again by name and loads the
 * library it needs from the installed driver files, so the steps depend on the installed printer
 * and not on each other. Windows that block their caller are answered by handlers registered
 * before the call that opens them. A step that cannot go on puts the reason in its error text and
 * returns what it has so far.
 */
#include "demoprinter/demo_printer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "devconfig/devconfig.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/testing/identity.h"
#include "plat/testing/spooladmin.h"
#include "plat/codepage.h"
#include "plat/printticket.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/utilities.h"
#include "prndriver/provider.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/compstui.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/winddiui.h"
#include "win/winreg.h"
#include "win/winspool.h"
#include "win/winuser.h"

// POSIX leaves this declaration to the program; RunProgram passes it on so that the job host gets
// the demo's own environment.
extern char** environ;

namespace demoprinter {
namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

// The built library the printer carries as "prnres.dll" (chosen in tools/CMakeLists.txt).
constexpr const char* kResourceLibrary = DEMO_PRINTER_RESOURCES;

// The model data file goes in under each region's name, so every user language finds it.
constexpr const char16_t* kModelNames[] = {u"prndrvuc.bin", u"prndrveu.bin", u"prndrvjp.bin"};

// A job host that takes longer than this is stopped (the device's questions are bounded).
constexpr auto kJobHostLimit = std::chrono::seconds(120);

// The bytes carry no terminating null, since they become the whole content of an installed file.
std::vector<BYTE> Text(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

// An open printer, closed with its scope.
struct Printer {
  // A failed open leaves the handle null instead of throwing, so every user of this type tests the
  // handle before going on. The default access is enough to use the printer; Install asks for more
  // because it writes printer data.
  explicit Printer(const std::u16string& name, DWORD access = PRINTER_ACCESS_USE) {
    // OpenPrinterW takes a pointer to writable characters, so it gets a copy of the name.
    std::u16string n = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(n.data(), &handle, &defaults)) handle = nullptr;
  }
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }
  // A copy would close the same handle twice.
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE handle = nullptr;
};

// The printer's configuration file, loaded by its full path as the print system loads it.
struct ConfigLibrary {
  // A null printer is accepted and leaves the module null, so a caller may build this first and
  // check the printer handle afterwards.
  explicit ConfigLibrary(HANDLE printer) {
    if (!printer) return;
    DWORD needed = 0;
    // The first call has no buffer and only reports the size needed; the second fills a block of
    // that size. The strings of the structure lie in the same block, so the block must live until
    // LoadLibraryW has read the path.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (!needed) return;
    std::vector<BYTE> block(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, block.data(), needed, &needed)) return;
    const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(block.data());
    if (d->pConfigFile) module = LoadLibraryW(d->pConfigFile);
  }
  ~ConfigLibrary() {
    if (module) FreeLibrary(module);
  }
  ConfigLibrary(const ConfigLibrary&) = delete;
  ConfigLibrary& operator=(const ConfigLibrary&) = delete;
  // Gives null both when the library did not load and when it lacks the name. F is not checked
  // against the real function, so the caller must spell out the exact signature. The pointer is
  // valid only while this object lives.
  template <class F>
  F Export(const char* name) const {
    return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
  }
  HMODULE module = nullptr;
};

// Turns the stored device settings' SNMP communication on.
bool EnableSnmp(HANDLE printer) {
  // The whole record is read, one field changed and the record written back, so the other device
  // settings survive. It fails unless the stored record has exactly the size of DeviceInfo, which
  // means the driver's initialise event must have stored it before.
  DeviceInfo info{};
  DWORD type = 0, needed = 0;
  std::u16string value = u"DeviceInfo";
  if (GetPrinterDataW(printer, value.data(), &type, reinterpret_cast<BYTE*>(&info), sizeof info, &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof info)
    return false;
  info.SnmpEnabled = 1;
  return SetPrinterDataW(printer, value.data(), REG_BINARY, reinterpret_cast<BYTE*>(&info), sizeof info) ==
         ERROR_SUCCESS;
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the bytes as they are, which matters because RunJobStep searches for a line
  // ending in CR LF. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `argv` to its end, at most `limit`; the exit code, or -1 when it was stopped or died.
int RunProgram(const std::vector<std::string>& args, std::chrono::seconds limit) {
  // The pointers refer to the strings in args, which outlive the call, and the list must end in a
  // null. posix_spawn does not search PATH, so the first argument has to be a path to the program.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid answers 0 while the child still runs, so the loop polls about every 20
  // ms until the child ends or the limit passes.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be ignored, so this wait ends soon; it also collects the child, which would
      // otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The prefix has no dot at its end, so each part appended to it starts with one.
constexpr const char* kP = "1.3.6.1.4.1.7261.2.3.50";

}  // namespace

mfpdevice::Profile LabDevice() {
  mfpdevice::Profile p;
  p.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3.15.1");
  p.Set(std::string(kP) + ".1.3.21.3.1.10.1.1", "string", "3");
  p.Set(std::string(kP) + ".1.3.21.3.1.9.1.1", "string", "3");
  // The department code is the last number of the object id: 12345 is set to 1, while the prefix
  // without a code gets the default -1.
  p.Set(std::string(kP) + ".1.3.21.4.1.2.1.12345", "integer", "1");
  p.Default(std::string(kP) + ".1.3.21.4.1.2.1", "integer", "-1");
  p.Set(std::string(kP) + ".1.3.21.7.1.2.1.1", "string", "1");
  // What the device configuration query reads: reachable, the model, option and duplex
  // units, the output bins, memory and two paper trays.
  p.Set(std::string(kP) + ".1.3.7.1.1.2.1.1", "integer", "1");
  p.Set(std::string(kP) + ".1.2.4.1.3.1.1", "string", "Korvath QTR-5160 PS");
  p.Set(std::string(kP) + ".1.3.20.1.1.6.1.1", "integer", "5");
  p.Set(std::string(kP) + ".1.2.4.1.9.1.1", "integer", "3");
  p.Set(std::string(kP) + ".1.2.4.1.10.1.1", "integer", "3");
  p.Set("1.3.6.1.2.1.43.9.2.1.7.1.1", "string", "FINISHER BIN1");
  p.Set("1.3.6.1.2.1.43.9.2.1.7.1.2", "string", "OFFSET CATCH TRAY");
  p.Set("1.3.6.1.2.1.25.2.2.0", "integer", "262144");
  // Tray rows: kind, paper, media, attribute.
  const int trays[][5] = {{1, 3, 5, 4, 7}, {2, 4, 11, 5, 8}};
  // The first number of a row is the index that ends the object id, and the other four are the
  // values. The second row thus sets columns 4, 1, 2 and 6 of tray 2 to 4, 11, 5 and 8.
  for (const auto& t : trays) {
    const std::string row = "." + std::to_string(t[0]);
    p.Set(std::string(kP) + ".1.3.5.1.1.4.1" + row, "integer", std::to_string(t[1]));
    p.Set(std::string(kP) + ".1.3.5.1.1.1.1" + row, "integer", std::to_string(t[2]));
    p.Set(std::string(kP) + ".1.3.5.1.1.2.1" + row, "integer", std::to_string(t[3]));
    p.Set(std::string(kP) + ".1.3.5.1.1.6.1" + row, "integer", std::to_string(t[4]));
  }
  return p;
}

// The port name is the value's name, so storing again for the same port replaces the address. The
// key belongs to the user the thread runs as, and a key that cannot be opened leaves nothing
// stored and reports nothing.
void StoreDeviceAddress(const std::u16string& port, const std::u16string& address) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The size is in bytes and includes the terminating null, as REG_SZ data should: an address of 9
  // characters is stored as (9 + 1) * 2 = 20 bytes.
  RegSetValueExW(key, port.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                 static_cast<DWORD>((address.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

Files BuildFiles(const fs::path& build_dir) {
  // Only paths are put together here; none is checked to exist. The resource library is a bare
  // name, to which Install adds the folder and ".so".
  Files f;
  f.libraries = build_dir / "lib";
  f.model = build_dir / "tools" / "demo_printer_model.bin";
  f.xpi = build_dir / "tools" / "demo_printer.xpi";
  f.job_host = build_dir / "bin" / "mfpjobhost";
  f.renderer = build_dir / "bin" / "wmrender";
  f.profile = build_dir / "prndrvui" / "preview" / "prndrvpr.gps";
  f.resource_library = kResourceLibrary;
  return f;
}

// These are the dependent files only; Install names the driver, data, configuration and help files
// separately. Install also adds a source for each name listed here, so a new name needs a change
// in both places.
std::vector<std::u16string> DriverFileNames() {
  std::vector<std::u16string> names(std::begin(kModelNames), std::end(kModelNames));
  for (const char16_t* n : {u"prndrv.xpi", u"prnres.dll", u"WM.EXE", u"mfpquery.dll", u"ipquery.dll", u"prndrvum.dll",
                            u"devconfig.dll", u"dtpicker.dll", u"prndrvpr.gps"})
    names.push_back(n);
  return names;
}

DWORD Install(const std::u16string& name, const Files& files, bool replace) {
  plat::PrinterInstall p;
  p.name = name;
  p.port = {u"IP_127.0.0.1", u"Standard TCP/IP Port", u"Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ};
  p.driver.name = u"Demo MFP PS";
  // The rendering kit's files (its driver, the user-mode rendering file the driver names in
  // the printer's data) are not part of this system: small stand-ins hold their names.
  p.driver.driver_path = u"prndrvgr.dll";
  p.driver.data_file = u"prndrv.pdf";
  p.driver.config_file = u"prndrvui.dll";
  p.driver.help_file = u"prndrv.chm";
  p.driver.dependent_files = DriverFileNames();
  // Maps a library's bare name to its built file: "prndrvui" becomes prndrvui.so in the libraries
  // folder. The first field, the installed name, stays empty here and is filled in by add.
  const auto built = [&](const std::string& library) {
    return plat::DriverFileSource{{}, files.libraries / (library + ".so"), {}};
  };
  const auto add = [&](std::u16string file, plat::DriverFileSource source) {
    source.name = std::move(file);
    p.files.push_back(std::move(source));
  };
  add(u"prndrvgr.dll", {{}, std::nullopt, Text("rendering driver stand-in\n")});
  add(u"prndrvum.dll", {{}, std::nullopt, Text("user-mode rendering stand-in\n")});
  add(u"prndrv.pdf", {{}, std::nullopt, {}});
  add(u"prndrvui.dll", built("prndrvui"));
  add(u"prndrv.chm", {{}, std::nullopt, Text("Demo MFP help\n")});
  // The same host file is installed once under each model name.
  for (const char16_t* model : kModelNames) add(model, {{}, files.model, {}});
  add(u"prndrv.xpi", {{}, files.xpi, {}});
  add(u"prnres.dll", built(files.resource_library));
  // The watermark renderer (not part of this system): the test stand-in renders the sheet's
  // watermarks, and its presence lets jobs carry the driver's header.
  add(u"WM.EXE", {{}, files.renderer, {}});
  add(u"mfpquery.dll", built("mfpquery"));
  add(u"ipquery.dll", built("ipquery"));
  add(u"devconfig.dll", built("devconfig"));
  add(u"dtpicker.dll", built("dtpicker"));
  add(u"prndrvpr.gps", {{}, files.profile, {}});
  p.replace = replace;
  p.location = u"Demo lab";
  p.comment = u"Installed by the demo";
  // This return comes before the thread changes its user, so there is nothing to undo.
  if (const DWORD rc = plat::InstallPrinter(p); rc != ERROR_SUCCESS) return rc;

  // What the print system does once a printer is added: the driver's initialise event, run as
  // the system account as the spooler runs it, stores the factory device mode and the
  // printer data; then an administrator turns SNMP on.
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  // Stays the answer when the library has no event entry, the event reports failure or SNMP cannot
  // be turned on. Only a printer that does not open gets a different error.
  DWORD rc = ERROR_GEN_FAILURE;
  {
    // The inner block makes the library unload and the printer close while the thread still acts
    // as the system account. The library goes first, being declared last.
    Printer printer(name, PRINTER_ALL_ACCESS);
    ConfigLibrary config(printer.handle);
    auto event = config.Export<BOOL (*)(LPWSTR, INT, DWORD, LPARAM)>("DrvPrinterEvent");
    std::u16string n = name;
    // The chain below runs in a fixed order: the event stores the device settings that EnableSnmp
    // then reads, so swapping the two would make EnableSnmp fail on a fresh printer.
    if (!printer.handle) rc = ERROR_INVALID_PRINTER_NAME;
    else if (event && event(n.data(), kPrinterEventInitialize, 0, 0) && EnableSnmp(printer.handle)) rc = ERROR_SUCCESS;
  }
  // Must be reached on every path after the impersonation began, or later calls on this thread
  // would keep running as the system account. This is why the block above sets rc instead of
  // returning.
  plat::SetThreadImpersonation(std::nullopt);
  return rc;
}

BOOL StoreDepartmentCode(const std::u16string& name, std::u16string_view code) {
  Printer printer(name);
  // FALSE also covers a printer that does not open; the code file is not touched then.
  return printer.handle && WriteDepartmentCodeFile(printer.handle, code) ? TRUE : FALSE;
}

namespace {

// The first descendant of `window` with the control id, or null.
HWND FindDescendant(HWND window, int id) {
  // The callback has to be a plain function pointer, so it cannot capture anything; the id and the
  // result travel through the LPARAM instead.
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  // EnumChildWindows also visits the children of children, which is needed because the controls
  // sit on tab windows inside the page, where GetDlgItem on the page would not find them.
  // Returning FALSE stops at the first match.
  EnumChildWindows(
      window,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The Basic page with its Text button (18181) chosen: the preview pane shows the settings
// summary; saved as "<out>/sheet-basic-text.png", then Graphics (18180) is chosen again.
void SaveBasicSummary(ui::SheetDriver& d, const fs::path& out, SheetStep& step) {
  // Without a page titled "Basic", or without the button on it, the summary keeps its empty title
  // and path.
  for (int i = 0; i < d.PageCount(); ++i) {
    if (d.PageTitle(i) != u"Basic") continue;
    d.ChoosePage(i);
    HWND text = FindDescendant(d.Page().hwnd(), 18181);
    if (!text) return;
    // The click goes through the button's direct parent, since that window and not the sheet page
    // owns the control.
    ui::DialogDriver tab(GetParent(text));
    tab.Click(18181);
    step.summary = {d.PageTitle(i) + u" (Text)", out / "sheet-basic-text.png"};
    if (!ui::SavePicture(d.hwnd(), step.summary.picture)) step.summary.picture.clear();
    // Going back to Graphics matters for later pictures: SaveFinishingChoices saves the Basic page
    // again and expects the graphic preview.
    tab.Click(18180);
    return;
  }
}

// The tab window that holds control `id` on page `title`, shown; null when there is none.
HWND ShowTabWith(ui::SheetDriver& d, std::u16string_view title, int id) {
  // The page is chosen first because the search looks in the sheet's current page. Returning the
  // parent lets a caller reach the other controls of the same tab by their ids.
  d.ChoosePage(title);
  HWND control = FindDescendant(d.Page().hwnd(), id);
  return control ? GetParent(control) : nullptr;
}

// Choices a person makes on the Finishing page, and what the pages then show: 4 pages per
// sheet (saved with the Basic page), then stapling and punching on (the rules choose the first
// offered positions), saved with the Finishing page.
void SaveFinishingChoices(ui::SheetDriver& d, const fs::path& out, SheetStep& step) {
  // Every early return leaves the choices made so far in the result, so step.choices ends with no,
  // one or two entries.
  HWND finishing = ShowTabWith(d, u"Finishing", 18689);
  if (!finishing) return;
  ui::DialogDriver tab(finishing);
  tab.SetChecked(2125, true);
  tab.Choose(18689, 1);  // 4in1
  if (!ShowTabWith(d, u"Basic", 18180)) return;
  SheetPage basic{u"Basic (4 pages per sheet)", out / "sheet-basic-4-pages.png"};
  // A picture that fails to save clears its path but the entry is still added, so the title tells
  // which picture is missing.
  if (!ui::SavePicture(d.hwnd(), basic.picture)) basic.picture.clear();
  step.choices.push_back(std::move(basic));
  // Brings the Finishing page back to the front and checks that it is still there. The clicks
  // below go on through tab, which holds the window found at the start.
  if (!ShowTabWith(d, u"Finishing", 18689)) return;
  tab.SetChecked(2126, true);
  tab.SetChecked(2127, true);
  SheetPage staple{u"Finishing (staple, hole punch)", out / "sheet-finishing-staple-punch.png"};
  if (!ui::SavePicture(d.hwnd(), staple.picture)) staple.picture.clear();
  step.choices.push_back(std::move(staple));
}

// One picture of every page of a sheet, three to a row on a light ground, as `file`; empty when
// no page was saved or the file cannot be written.
fs::path SaveGallery(const std::vector<SheetPage>& pages, const fs::path& file) {
  constexpr int kColumns = 3, kGap = 8;
  constexpr COLORREF kGround = RGB(224, 224, 232);
  std::vector<plat::Image> shots;
  for (const SheetPage& p : pages) {
    plat::Image shot;
    // Pages without a readable picture are skipped and the later ones move up, so a place in the
    // gallery need not match the page number.
    if (!p.picture.empty() && plat::ReadPng(p.picture, &shot) == ERROR_SUCCESS) shots.push_back(std::move(shot));
  }
  if (shots.empty()) return {};
  // All cells take the largest width and the largest height, so sheets of different sizes still
  // line up.
  int cell_w = 0, cell_h = 0;
  for (const plat::Image& i : shots) {
    cell_w = std::max(cell_w, i.width);
    cell_h = std::max(cell_h, i.height);
  }
  // Fewer than three pictures make a narrower gallery, and the rows are rounded up. Five pictures
  // of 400 by 300 give 3 columns and (5 + 2) / 3 = 2 rows, so the gallery is 8 + 3 * 408 = 1232
  // wide and 8 + 2 * 308 = 624 high.
  const int columns = std::min<int>(kColumns, static_cast<int>(shots.size()));
  const int rows = (static_cast<int>(shots.size()) + columns - 1) / columns;
  plat::Image gallery;
  gallery.width = kGap + columns * (cell_w + kGap);
  gallery.height = kGap + rows * (cell_h + kGap);
  gallery.pixels.assign(static_cast<std::size_t>(gallery.width) * gallery.height, kGround);
  for (std::size_t k = 0; k < shots.size(); ++k) {
    // For the fifth picture of that size k is 4, column 1 of row 1, so its corner lies at 8 + 408
    // = 416 across and 8 + 308 = 316 down.
    const int ox = kGap + static_cast<int>(k % columns) * (cell_w + kGap);
    const int oy = kGap + static_cast<int>(k / columns) * (cell_h + kGap);
    const plat::Image& i = shots[k];
    // Copies line by line because the two images have different widths. A picture smaller than its
    // cell sits at the top left and the ground colour shows around it.
    for (int y = 0; y < i.height; ++y)
      std::copy_n(i.pixels.begin() + static_cast<std::ptrdiff_t>(y) * i.width, i.width,
                  gallery.pixels.begin() + static_cast<std::ptrdiff_t>(oy + y) * gallery.width + ox);
  }
  return plat::WritePng(gallery, file) == ERROR_SUCCESS ? file : fs::path();
}

// The item texts of the combo box `id` on page `title`.
std::vector<std::u16string> ComboItems(ui::SheetDriver& d, std::u16string_view title, int id) {
  std::vector<std::u16string> items;
  HWND tab = ShowTabWith(d, title, id);
  HWND combo = tab ? GetDlgItem(tab, id) : nullptr;
  // A missing combo box counts as 0 and an error answer is negative, so both give an empty list.
  const LRESULT count = combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < count; ++i) {
    // The length excludes the terminating null, which lands on the string's own terminator when
    // the text is fetched. An error answer of -1 is raised to 0, as it would otherwise turn into a
    // huge size.
    std::u16string text(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(combo, CB_GETLBTEXTLEN, i, 0))),
                        u'\0');
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    items.push_back(text.c_str());
  }
  return items;
}

}  // namespace

SheetStep RunSheetStep(const std::u16string& name, const fs::path& out) {
  SheetStep step;
  Printer printer(name);
  if (!printer.handle) {
    step.error = "the printer does not open";
    return step;
  }
  ConfigLibrary config(printer.handle);
  auto sheets = config.Export<PFNPROPSHEETUI>("DrvDocumentPropertySheets");
  auto caps = config.Export<DWORD (*)(HANDLE, LPWSTR, WORD, LPVOID, PDEVMODEW)>("DrvDeviceCapabilities");
  if (!sheets || !caps) {
    step.error = "the configuration file has no sheet or capability entry";
    return step;
  }
  // A folder that cannot be made does not stop the step; it shows up as pages with empty picture
  // paths.
  std::error_code ec;
  fs::create_directories(out, ec);
  std::u16string device = name;
  // Receives the device mode because DM_COPY asks for one; the step does not read it. DM_PROMPT is
  // what brings up the sheet.
  std::vector<BYTE> devmode(kDevmodeSize, 0);
  DOCUMENTPROPERTYHEADER header{sizeof header,
                                0,
                                printer.handle,
                                device.data(),
                                nullptr,
                                reinterpret_cast<PDEVMODEW>(devmode.data()),
                                static_cast<DWORD>(kDevmodeSize),
                                DM_PROMPT | DM_COPY};
  {
    // Only the first complaint is kept, since later ones often follow from it.
    ui::Session session([&](const std::string& why) {
      if (step.error.empty()) step.error = why;
    });
    // The order inside matters: the plain pages and their gallery are saved before anything is
    // changed, the finishing choices come last, and Cancel ends the sheet so that the call below
    // can return.
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      for (int i = 0; i < d.PageCount(); ++i) {
        d.ChoosePage(i);
        SheetPage page{d.PageTitle(i), out / ("sheet-" + std::to_string(i + 1) + ".png")};
        if (!ui::SavePicture(d.hwnd(), page.picture)) page.picture.clear();
        step.pages.push_back(std::move(page));
      }
      step.gallery = {u"Document sheet", SaveGallery(step.pages, out / "sheet-gallery.png")};
      SaveBasicSummary(d, out, step);
      step.watermarks = ComboItems(d, u"Effect", 18089);
      step.overlays = ComboItems(d, u"Effect", 18005);
      SaveFinishingChoices(d, out, step);
      d.Cancel();
    });
    DWORD result = 0;
    // Returns only after the handler has closed the sheet. The step keeps the return value; the
    // separate result written through the last argument is dropped.
    step.result = CommonPropertySheetUIW(nullptr, sheets, reinterpret_cast<LPARAM>(&header), &result);
  }

  // The device sheet (Fonts, Configuration) the same way, as "<out>/device-<n>.png".
  if (auto device_sheets = config.Export<PFNPROPSHEETUI>("DrvDevicePropertySheets")) {
    // A driver without this entry is no error: the device pages stay empty and the capability
    // questions still follow.
    DEVICEPROPERTYHEADER device_header{sizeof device_header, 0, printer.handle, device.data()};
    ui::Session session([&](const std::string& why) {
      if (step.error.empty()) step.error = why;
    });
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      for (int i = 0; i < d.PageCount(); ++i) {
        d.ChoosePage(i);
        SheetPage page{d.PageTitle(i), out / ("device-" + std::to_string(i + 1) + ".png")};
        if (!ui::SavePicture(d.hwnd(), page.picture)) page.picture.clear();
        step.device_pages.push_back(std::move(page));
      }
      step.device_gallery = {u"Device sheet", SaveGallery(step.device_pages, out / "device-gallery.png")};
      d.Cancel();
    });
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, device_sheets, reinterpret_cast<LPARAM>(&device_header), &result);
  }

  // Asked without a buffer, the entry answers with the count, and -1 means failure. The buffer is
  // sized from that count before the second call fills it.
  const DWORD papers = caps(printer.handle, device.data(), DC_PAPERS, nullptr, nullptr);
  if (papers != static_cast<DWORD>(-1) && papers > 0) {
    step.papers.resize(papers);
    caps(printer.handle, device.data(), DC_PAPERS, step.papers.data(), nullptr);
  }
  // Names in fixed fields of `width` characters: the bins' 24, the papers' 64.
  auto names = [&](WORD capability, std::size_t width) {
    // This list hides the folder parameter of the same name inside the lambda.
    std::vector<std::u16string> out;
    const DWORD count = caps(printer.handle, device.data(), capability, nullptr, nullptr);
    if (count == static_cast<DWORD>(-1) || count == 0) return out;
    std::vector<WCHAR> fields(static_cast<std::size_t>(count) * width, 0);
    caps(printer.handle, device.data(), capability, fields.data(), nullptr);
    for (DWORD i = 0; i < count; ++i) {
      const WCHAR* n = fields.data() + static_cast<std::size_t>(i) * width;
      // The search stops at the field's width because a name that fills its field has no
      // terminating null. With 24 characters a field, the third bin name starts at character 48
      // and ends at 72 at the latest.
      out.emplace_back(n, std::find(n, n + width, u'\0'));
    }
    return out;
  };
  step.bin_names = names(DC_BINNAMES, 24);
  step.paper_names = names(DC_PAPERNAMES, 64);
  // This answer is the value itself and not a count. It is stored unchecked, so a failure shows as
  // 4294967295, which is -1 as a DWORD.
  step.print_rate = caps(printer.handle, device.data(), DC_PRINTRATE, nullptr, nullptr);
  return step;
}

JobStep RunJobStep(const std::u16string& name, const fs::path& job_host, int pages, const fs::path& work,
                   const fs::path& devmode, const std::string& job_name) {
  JobStep step;
  std::error_code ec;
  fs::create_directories(work, ec);
  const fs::path stream = work / "job.prn";
  // Removes the stream of an earlier run, so that old output cannot be taken for this job's.
  fs::remove(stream, ec);
  std::vector<std::string> args{job_host.string(), plat::ToUtf8(name), "--pages", std::to_string(pages),
                                "--job-name",      job_name,           "--out",   stream.string()};
  if (!devmode.empty()) args.insert(args.end(), {"--devmode", devmode.string()});
  step.exit_code = RunProgram(args, kJobHostLimit);
  // A negative code is RunProgram's own: the host did not start, was stopped at the limit or died
  // from a signal. A positive code comes from the host itself.
  if (step.exit_code != 0) {
    step.error = step.exit_code < 0 ? "the job host did not finish" : "the job host failed";
    return step;
  }
  const std::string text = ReadFile(stream);
  const std::string language = "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n";
  // The switch must match with its CR LF. The header is the text before it, without the switch
  // line.
  const std::size_t end = text.find(language);
  if (end == std::string::npos) {
    step.error = "the stream has no language switch";
    return step;
  }
  step.header = text.substr(0, end);
  // Counts the word "showpage" from the switch onwards, so the header cannot add to the count.
  // Each search starts one character after the last match, which keeps it from finding the same
  // one again.
  for (std::size_t at = text.find("showpage", end); at != std::string::npos; at = text.find("showpage", at + 1))
    ++step.pages;
  return step;
}

DeviceConfigStep RunDeviceConfigStep(const std::u16string& name, std::int32_t family) {
  DeviceConfigStep step;
  Printer printer(name);
  if (!printer.handle) {
    step.error = "the printer does not open";
    return step;
  }
  // The library among the printer's driver files, loaded by its path as the driver loads it.
  WCHAR path[MAX_PATH] = {};
  // The last argument is the buffer's size in bytes, not in characters.
  if (!FindDriverFile(printer.handle, u"devconfig.dll", path, sizeof path)) {
    step.error = "the printer has no devconfig.dll";
    return step;
  }
  HMODULE library = LoadLibraryW(path);
  auto query =
      library ? reinterpret_cast<std::int32_t (*)(void*, HANDLE)>(GetProcAddress(library, "GetXQ3DeviceCfg")) : nullptr;
  if (!query) {
    // The library has no guard object here, so each way out after loading it must free it by hand.
    if (library) FreeLibrary(library);
    step.error = "devconfig.dll does not load or has no GetXQ3DeviceCfg";
    return step;
  }
  // The record as the driver hands it in: the printer name (ANSI) at 0, the family at 376.
  step.record.assign(devcfg::kRecordSize, 0);
  const std::string ansi = plat::ToAnsi(name);
  // Copies at most one byte less than the field, so a long name is cut and the zero from the
  // assign above still ends it.
  std::memcpy(step.record.data(), ansi.data(), std::min(ansi.size(), devcfg::kPrinterNameSize - 1));
  // Writes the family with its lowest byte first, whatever the host's byte order: 15 becomes 15,
  // 0, 0, 0 and 300 becomes 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i)
    step.record[devcfg::kFamily + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(family) >> (8 * i));
  {
    // The progress dialog runs on this thread while the worker asks; the worker closes it.
    ui::Session session([&](const std::string& why) {
      if (step.error.empty()) step.error = why;
    });
    session.ExpectDialog(8000, [&](ui::DialogDriver& d) {
      step.dialog_seen = true;
      const auto end = std::chrono::steady_clock::now() + kJobHostLimit;
      // Waits until the dialog is hidden or the limit has passed. The messages must be pumped
      // meanwhile, because the dialog belongs to this thread and the worker's request to close it
      // would otherwise not be handled.
      while (IsWindowVisible(d.hwnd()) && std::chrono::steady_clock::now() < end) {
        ui::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    // Stays outside the handler on purpose: this call opens the dialog and returns after the
    // handler is done.
    step.result = query(step.record.data(), printer.handle);
  }
  FreeLibrary(library);
  return step;
}

TicketStep RunTicketStep(const std::u16string& name, const fs::path& out) {
  TicketStep step;
  Printer printer(name);
  if (!printer.handle) {
    step.error = "the printer does not open";
    return step;
  }
  ConfigLibrary config(printer.handle);
  auto get_class = config.Export<HRESULT (*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
  auto sheets = config.Export<PFNPROPSHEETUI>("DrvDocumentPropertySheets");
  if (!get_class || !sheets) {
    step.error = "the configuration file has no class object or sheet entry";
    return step;
  }
  // The printer's own device mode, as an application gets it: document properties without a
  // sheet.
  std::u16string device = name;
  step.devmode.assign(kDevmodeSize, 0);
  // Without DM_PROMPT the entry shows nothing and only fills the device mode, which is why it can
  // be called directly with no property-sheet information.
  DOCUMENTPROPERTYHEADER header{sizeof header,
                                0,
                                printer.handle,
                                device.data(),
                                nullptr,
                                reinterpret_cast<PDEVMODEW>(step.devmode.data()),
                                static_cast<DWORD>(kDevmodeSize),
                                DM_COPY};
  if (sheets(nullptr, reinterpret_cast<LPARAM>(&header)) <= 0) {
    step.error = "the driver gave no device mode";
    // Clears the zero-filled buffer, so a device mode that is not empty in the result is one the
    // driver gave.
    step.devmode.clear();
    return step;
  }
  IClassFactory* factory = nullptr;
  IPrintTicketProvider* provider = nullptr;
  if (FAILED(get_class(kProviderClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
    step.error = "the driver has no print-ticket provider";
    return step;
  }
  const HRESULT made = factory->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&provider));
  // The factory is not needed once the provider is asked for, so it is released before the outcome
  // is checked and no path leaks it.
  factory->Release();
  if (FAILED(made) || !provider) {
    step.error = "the provider could not be made";
    return step;
  }
  SHIMOPTS options = SHIMOPTS_DEFAULT;
  INT count = 0;
  BSTR* namespaces = nullptr;
  step.bound = provider->BindPrinter(printer.handle, 1, &options, nullptr, &count, &namespaces);
  // Only the first declaration is kept, but each string is freed here and the array after the
  // loop, as the caller owns both.
  for (INT i = 0; namespaces && i < count; ++i) {
    if (i == 0 && namespaces[i]) step.device_namespace = plat::U16View(namespaces[i]);
    SysFreeString(namespaces[i]);
  }
  if (namespaces) CoTaskMemFree(namespaces);
  std::error_code ec;
  fs::create_directories(out, ec);
  const auto save = [](const plat::xml::Document& d, const fs::path& file) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << plat::ToUtf8(d.xml());
    return f ? file : fs::path();
  };
  plat::xml::Document caps;
  // Compares with S_OK and not with SUCCEEDED, so another success code such as S_FALSE counts as a
  // failure here. Capabilities are not asked for when the bind failed.
  if (step.bound == S_OK && provider->GetPrintCapabilities(nullptr, &caps) == S_OK) {
    // The psf prefix in the query below has to be declared to the document first, or the query
    // cannot be resolved.
    caps.setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    plat::xml::NodeList features;
    // Matches only features directly under the root, so features nested in others are not counted.
    caps.selectNodes(u"/psf:PrintCapabilities/psf:Feature", &features);
    step.features = static_cast<int>(features.length());
    step.capabilities = save(caps, out / "capabilities.xml");
    plat::xml::Document ticket = plat::xml::Document::Create(plat::xml::DomVersion::V6);
    // The provider gets a ticket to fill: a root with the namespaces and one snapshot parameter
    // whose value is empty.
    ticket.loadXML(u"<psf:PrintTicket " + ProviderNamespaceList() + u" xmlns:ns0000='" + PrivateSchemaUri() +
                   u"'><psf:ParameterInit name='ns0000:PageDevmodeSnapshot'><psf:Value xsi:type='xsd:string'>"
                   u"</psf:Value></psf:ParameterInit></psf:PrintTicket>");
    if (provider->ConvertDevModeToPrintTicket(static_cast<ULONG>(kDevmodeSize),
                                              reinterpret_cast<DEVMODEW*>(step.devmode.data()), &ticket) == S_OK)
      step.ticket = save(ticket, out / "ticket.xml");
    else step.error = "the device mode gave no ticket";
  } else {
    step.error = step.bound == S_OK ? "the provider gave no capabilities" : "the provider did not bind";
  }
  // Must come before the return, where config unloads the library that holds the provider's code.
  provider->Release();
  return step;
}

}  // namespace demoprinter
