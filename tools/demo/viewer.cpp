// The address-book viewer's steps of the demo: "abviewer.dll" loaded by name with the shipped
// language library, private database, manager and SNMP engine, its windows answered by
// scripts (the helpers the viewer's tests use). Pictures go to <root>/demo.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfptest/programs.h>
#include <mfptest/viewer_script.h>

#include "job_checks.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "viewer_steps.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

namespace demo {

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;
using namespace mfptest::viewer;

// Devices are listed under this key by index, as "Name0" and "Address0"; the selection step fills
// in entry 0.
constexpr const char* kDeviceList = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";
// The browse step deletes this key before the viewer starts and reads SplitOffset from it
// afterwards.
constexpr const char* kSplitter = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SplitterOffset";
// Used both for the simulated device's socket and for the viewer's device list; the two must agree
// or the viewer asks an address where nothing listens.
constexpr const char* kDeviceAddress = "127.0.0.9";

std::string U8(const std::u16string& s) { return plat::ToUtf8(s); }

// The host path of a file of the demo user's profile folder.
fs::path UserFile(const std::string& relative) {
  // `relative` is written with backslashes, as the viewer sees it. A path that cannot be mapped
  // gives an empty path.
  DWORD err = 0;
  const auto mapped = plat::MapPath(u"C:\\Users\\tester\\" + plat::FromUtf8(relative), plat::PathUse::Any, &err);
  return mapped ? mapped->host : fs::path();
}

// Binary mode keeps zero bytes and CRLF as they are. A missing file gives an empty string, which
// the callers report as a missing or empty result.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The viewer's libraries in the system folder and its folder in the demo user's profile. Once a
// run: a library loaded since must not be written over.
bool InstallViewerLibraries() {
  // The static makes the lambda run on the first call only, whichever step comes first. A failure
  // is remembered as well, so the later step is skipped without another attempt.
  static const bool installed = [] {
    for (const char* name : {"abviewer", "ablang", "contactdb", "abmanager", "absnmp"})
      if (!InstallBuildLibrary(name)) return false;
    std::error_code ec;
    fs::create_directories(UserFile("abviewer"), ec);
    return !ec;
  }();
  return installed;
}

// Writes a REG_SZ value for the current user, its size counting the terminating zero. If the key
// cannot be opened or made, nothing is written.
void SetUserText(const char* key_name, const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// Returns a text in brackets in place of an error, so that the caller can print the result
// directly.
std::string UserText(const char* key_name, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  char value[260] = {};
  // One byte less than the zero-filled buffer, so data stored without a terminating zero still
  // ends. Data longer than 259 bytes fails to read and shows as "(not set)".
  DWORD size = sizeof value - 1, type = 0;
  const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(value) : "(not set)";
}

// The viewer's own books of an earlier run removed, so each run starts from the same state.
void RemoveBooks(std::initializer_list<const char*> names) {
  std::error_code ec;
  // A file that does not exist is no error here, and the error code keeps other failures from
  // throwing.
  for (const char* name : names) fs::remove(UserFile(std::string("abviewer\\") + name), ec);
}

void PrintRows(const char* indent, const std::vector<std::vector<std::u16string>>& rows) {
  for (const auto& row : rows) {
    std::printf("%s", indent);
    for (const auto& cell : row) std::printf("| %-18s", U8(cell).c_str());
    std::printf("|\n");
  }
}

// The path is printed only when the picture was written; a failure is neither printed nor counted.
void Save(HWND window, const char* name) {
  const fs::path picture = plat::SystemRoot() / "demo" / name;
  std::error_code ec;
  fs::create_directories(picture.parent_path(), ec);
  if (ui::SavePicture(window, picture)) std::printf("  picture: %s\n", picture.string().c_str());
}

// The simulated device of the step: a family device whose book holds three contacts.
mfpdevice::Profile SmallBookDevice() {
  namespace ab = mfpdevice::addressbook;
  mfpdevice::Profile p;
  p.Set(ab::kSysObjectId, "oid", ab::kFamilyObjectId);
  p.Set("1.3.6.1.2.1.1.5.0", "string", "demo-mfp");
  p.Set("1.3.6.1.2.1.43.5.1.1.16.1", "string", "Demo MFP");
  p.Set("1.3.6.1.2.1.25.3.2.1.3.1", "string", "Demo multifunction device");
  // Must equal the number of contact rows added below.
  p.Set(ab::kContactCount, "integer", "3");
  // The text cells are keyed by column: 3 holds the full name, 4 the fax number, 10 the last name,
  // 11 the first name and 22 the e-mail address. A contact without one leaves the cell out: Bo has
  // no 22 and Cy no 4, which is why the selection step takes Bo's fax number and Cy's e-mail
  // address.
  ab::AddContactRow(p, 1, {{3, u"Anna Berg"}, {4, u"5550101"}, {10, u"Berg"}, {11, u"Anna"}, {22, u"anna@example.com"}},
                    {{8, 1}, {37, 1}}, true);
  ab::AddContactRow(p, 2, {{3, u"Bo Lind"}, {4, u"5550102"}, {10, u"Lind"}, {11, u"Bo"}}, {{8, 2}, {37, 2}}, true);
  ab::AddContactRow(p, 3, {{3, u"Cy Holm"}, {10, u"Holm"}, {11, u"Cy"}, {22, u"cy@example.com"}}, {{8, 3}, {37, 3}},
                    true);
  p.Set(ab::kGroupCount, "integer", "0");
  return p;
}

// The row whose first cell is `name` (-1 when none).
int RowOf(HWND list, const std::u16string& name) {
  // The match is exact, and the first of several equal names wins.
  const auto rows = ui::Rows(list);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].empty() && rows[i][0] == name) return static_cast<int>(i);
  return -1;
}

std::string CsvLine(const std::string& group, int key, const std::string& first, const std::string& last,
                    const std::string& fax, const std::string& mail) {
  // The runs of commas put each value in its column of the header that RunViewerBrowseStep writes:
  // the fax number is the tenth, the e-mail address the twelfth. Values are not quoted, so they
  // must hold no comma. A change to the header needs the same change here.
  return group + "," + std::to_string(key) + ",," + first + "," + last + ",,,,," + fax + ",," + mail +
         ",,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,,\r\n";
}

}  // namespace

// Starts a simulated device, lets the viewer fetch its book, has scripts choose three
// destinations, and reads back the file the viewer leaves. Anything that cannot be set up skips
// the step with a message instead of failing the demo.
void RunViewerSelectionStep(const char* printer) {
  std::printf("Address-book viewer, destination selection (OpenAddressViewerNew, \"%s\"):\n", printer);
  // The device listens on the standard SNMP port, 161, so it is started only inside a private
  // network.
  if (!mfpdevice::InPrivateNetwork()) {
    std::printf("  (skipped: no private network for the simulated device)\n");
    return;
  }
  if (!InstallViewerLibraries()) {
    std::printf("  (skipped: the viewer's libraries could not be installed)\n");
    return;
  }
  std::unique_ptr<mfpdevice::Agent> device;
  // The agent reports a failed start by throwing. `device` is declared outside the block because
  // it must answer during the viewer's call and still give its request count afterwards.
  try {
    mfpdevice::AgentOptions o;
    o.listen = {std::string("udp:") + kDeviceAddress + ":161"};
    o.dir = plat::SystemRoot() / "run" / "viewer-device";
    device = std::make_unique<mfpdevice::Agent>(SmallBookDevice(), o);
  } catch (const std::exception& e) {
    std::printf("  (skipped: the simulated device did not start: %s)\n", e.what());
    return;
  }
  // Device 0 of the discovery list; no book of an earlier run, so the device book is fetched.
  SetUserText(kDeviceList, "Name0", "demo-mfp");
  SetUserText(kDeviceList, "Address0", kDeviceAddress);
  RemoveBooks({"PublicConDB", "PublicGrpDB"});
  std::error_code ec;
  fs::create_directories(UserFile("Fax"), ec);
  // Without this, a file left by an earlier run could be taken for this run's result.
  fs::remove(UserFile("Fax\\FaxData"), ec);
  // Loaded by name alone, so InstallViewerLibraries has to come first.
  HMODULE module = LoadLibraryW(u"abviewer.dll");
  auto open = module ? reinterpret_cast<std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t,
                                                         std::int32_t)>(GetProcAddress(module, "OpenAddressViewerNew"))
                     : nullptr;
  if (!open) {
    std::printf("  (skipped: abviewer.dll has no OpenAddressViewerNew)\n");
    return;
  }
  int failures = 0;
  // Filled by the scripts while the windows exist and printed once they are gone.
  std::vector<std::vector<std::u16string>> book_rows, destinations;
  {
    ui::Session session([&](const std::string& why) {
      std::printf("  script: %s\n", why.c_str());
      ++failures;
    });
    // Registered before the main window's script, since that script opens this dialog with its
    // kSelection command. The rows are read before OK closes the dialog.
    session.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
      destinations = d.Rows(kDestList);
      Save(d.hwnd(), "viewer-destinations.png");
      d.Ok();
    });
    session.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(kTree), list = d.Control(kList);
      // The list shows the book of the selected node, so the rows are read only after the
      // selection.
      if (!SelectNode(tree, 1003)) ++failures;
      book_rows = d.Rows(kList);
      const struct {
        const char16_t* name;
        UINT command;
      } choices[] = {{u"Anna Berg", kSelectFax}, {u"Bo Lind", kSelectFax}, {u"Cy Holm", kSelectMail}};
      for (const auto& c : choices) {
        // Rows are found by name, so the script does not depend on the order of the list. A
        // missing contact counts as a failure and the others are still tried.
        const int row = RowOf(list, c.name);
        if (row < 0) {
          ++failures;
          continue;
        }
        ui::Choose(list, row);
        Command(d, c.command);
      }
      Save(d.hwnd(), "viewer-selection.png");
      Command(d, kSelection);  // the Destinations dialog's OK ends the window
      // Closes the window if the dialog's OK did not end it, so that the viewer's call can return.
      if (IsWindow(d.hwnd())) ui::Close(d.hwnd());
    });
    // The scripts above run inside this call; the file named here is the one read back below.
    std::printf("  OpenAddressViewerNew(\"%s\", 5, \"C:\\Users\\tester\\Fax\\FaxData\", 1, 1) = %d\n", printer,
                open(printer, 5, "C:\\Users\\tester\\Fax\\FaxData", 1, 1));
  }
  // `open` points into the library and must not be called after this.
  FreeLibrary(module);
  std::printf("  the device book (%zu rows, fetched over SNMP from %s: %zu requests):\n", book_rows.size(),
              kDeviceAddress, device->Requests().size());
  PrintRows("    ", book_rows);
  std::printf("  chosen: Anna Berg's and Bo Lind's fax numbers, Cy Holm's e-mail address; Selection\n");
  std::printf("  the Destinations dialog (%zu rows), OK:\n", destinations.size());
  PrintRows("    ", destinations);
  const std::string result = ReadBytes(UserFile("Fax\\FaxData"));
  // Too short even for the two counts at the front of the file.
  if (result.size() < kCountsSize) {
    std::printf("  no result file\n");
    ++failures;
  } else {
    const std::uint32_t mails = U32At(result, 0), faxes = U32At(result, 4);
    std::printf("  C:\\Users\\tester\\Fax\\FaxData: %zu bytes, %u e-mail and %u fax destinations\n", result.size(),
                mails, faxes);
    // The e-mail records come first and the fax records follow, each kind with its own size. With
    // 1 e-mail and 2 fax destinations, i = 2 is the second fax, at kCountsSize + kMailRecord +
    // kFaxRecord.
    for (std::uint32_t i = 0; i < mails + faxes; ++i) {
      const std::size_t at =
          kCountsSize + (i < mails ? i * kMailRecord : mails * kMailRecord + (i - mails) * kFaxRecord);
      // The counts come from the file itself, so each record is checked against the real size; a
      // cut-off file ends the listing early.
      if (at + (i < mails ? kMailRecord : kFaxRecord) > result.size()) break;
      std::printf("    %-6s %s %s <%s>\n", i < mails ? "e-mail" : "fax", U8(TextAt(result, at + kFirstNameAt)).c_str(),
                  U8(TextAt(result, at + kLastNameAt)).c_str(), U8(TextAt(result, at + kAddressAt)).c_str());
    }
  }
  if (failures) std::printf("  %d script failures\n", failures);
}

// Prepares a private book and a CSV file, then one script imports, drags, moves the bar and
// exports in a single viewer window. The results are read from files and the registry after the
// window has closed.
void RunViewerBrowseStep() {
  std::printf("Address-book viewer, browse mode (OpenAddressViewer without a printer):\n");
  if (!InstallViewerLibraries()) {
    std::printf("  (skipped: the viewer's libraries could not be installed)\n");
    return;
  }
  // The vCard components, registered as an administrator does.
  DWORD err = 0;
  // Gives no value if the system folder cannot be mapped; `copied` is then false and the copy is
  // not tried.
  const auto system = plat::MapPath(plat::SystemDirectory(), plat::PathUse::Any, &err);
  std::error_code ec;
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const bool copied = system && ReplaceByCopy(build / "bin" / "regsvr32", system->host / "regsvr32.exe");
  // The 1 stands in for the exit code when there was no program to run. The step goes on whatever
  // the code is.
  const DWORD registered = copied ? mfptest::RunRegsvr32AsAdministrator(plat::SystemDirectory() + u"\\regsvr32.exe") : 1;
  std::printf("  regsvr32 /s CDOSYS.DLL (as an administrator): exit code %u\n", registered);

  // The private book: three contacts and the group "Team" with one member.
  RemoveBooks({"ZKConDB", "ZKGrpDB", "ImportConDB", "ImportGrpDB"});
  // Removes the saved bar position, so that the SplitOffset printed later can only come from this
  // run.
  RegDeleteKeyA(HKEY_CURRENT_USER, kSplitter);
  fs::create_directories(UserFile("Documents"), ec);
  // Old exports are removed because an empty or missing file is how a failed export is noticed at
  // the end.
  for (const char* file : {"Documents\\private.csv", "Documents\\ann.vcf"}) fs::remove(UserFile(file), ec);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the viewer imports it. Binary mode keeps the CRLF line ends as written.
  std::ofstream(UserFile("Documents\\contacts.csv"), std::ios::binary)
      << "Group Name,Contact Key,Prefix,First Name,Last Name,Suffix,Display Name,Company Name,Department Name,"
         "First Fax Number,Second Fax Number,Email Address,Furigana,One Touch ID,Notes,Attenuation,"
         "Error Correction Mode,Fax Mode,Line Monitor,Line Selection,Option Type,Oversea Calls,"
         "Print Transmission Report,Short Protocol,Transmission Type,UseDeviceSettings,UseSubAddSID,Compression,"
         "PageWidth,Resolution,Password,SenderIdentification,SEP,SubAddress\r\n"
      << CsvLine("", 1, "Eva", "Nord", "5550201", "eva@example.com") << CsvLine("", 2, "Finn", "Sund", "5550202", "")
      << CsvLine("", 3, "Gus", "Wik", "", "gus@example.com") << "Sales,1,1,\r\nSales,1,2,\r\n";
  // The group is made only if the contacts were. Its number 9 is used again to find the drop
  // target and to count the members.
  const bool books = AddContacts("ZKConDB", {Contact("Ann", "Lee", "5550301", "ann@example.com"),
                                             Contact("Bob", "Ray", "5550302", ""), Contact("Cy", "Moe", "", "cy@x.org")}) &&
                     AddGroupWithMembers("Team", 9, {Contact("Dee", "Fox", "5550304", "")});
  if (!books) {
    std::printf("  (skipped: the private book could not be made)\n");
    return;
  }
  HMODULE module = LoadLibraryW(u"abviewer.dll");
  auto open = module ? reinterpret_cast<std::int32_t (*)(const char*, std::int32_t, const char*)>(
                           GetProcAddress(module, "OpenAddressViewer"))
                     : nullptr;
  if (!open) {
    std::printf("  (skipped: abviewer.dll has no OpenAddressViewer)\n");
    return;
  }
  int failures = 0;
  std::vector<std::vector<std::u16string>> imported, import_groups, members;
  {
    ui::Session session([&](const std::string& why) {
      std::printf("  script: %s\n", why.c_str());
      ++failures;
    });
    ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile,
                           ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\contacts.csv"));
    // The two save answers are given in the order the script exports: first the CSV file, then the
    // vCard. Changing one order without the other would swap the file names.
    ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile,
                           ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\private.csv"));
    ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile,
                           ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\Documents\\ann.vcf"));
    session.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(kTree), list = d.Control(kList);
      // Waits for the import to finish, since the Import book is read straight after it.
      if (!RunAndWait(d, kImportCsv)) ++failures;
      if (!SelectNode(tree, 1017)) ++failures;
      imported = d.Rows(kList);
      if (!SelectNode(tree, 1012)) ++failures;
      import_groups = d.Rows(kList);
      // Ann and Bob (rows 0 and 1 of the private book's contacts) dropped onto "Team".
      if (!SelectNode(tree, 1013)) ++failures;
      ui::Choose(list, 0);
      // MK_CONTROL keeps Ann selected as well, so the drag that starts on row 0 takes both
      // contacts.
      ui::Choose(list, 1, MK_CONTROL);
      ui::DragItem(list, 0, OnScreen(tree, NodePoint(tree, 9)));
      // Read without selecting a node first: this relies on the list showing "Team" after the
      // drop.
      members = d.Rows(kList);
      Save(d.hwnd(), "viewer-after-drop.png");
      if (HWND bar = SplitterBar(d.hwnd())) DragSplitter(bar, 40);
      else ++failures;
      Save(d.hwnd(), "viewer-bar-moved.png");
      // The export runs only if its node could be selected; either problem counts as one failure.
      if (!SelectNode(tree, 1002) || !RunAndWait(d, kExportCsv)) ++failures;
      // The export moved the selection to another node, so the contacts are selected again before
      // Ann is looked up.
      if (!SelectNode(tree, 1013)) ++failures;
      ui::Choose(list, RowOf(list, u"Ann Lee"));
      d.ChooseMenu(kExportVCard);
      // Ends the viewer's window, so that OpenAddressViewer can return.
      ui::Close(d.hwnd());
    });
    std::printf("  OpenAddressViewer(\"\", 0, \"\") = %d\n", open("", 0, ""));
  }
  FreeLibrary(module);
  std::printf("  imported C:\\Users\\tester\\Documents\\contacts.csv; the Import book (%zu rows):\n", imported.size());
  PrintRows("    ", imported);
  std::printf("  its groups (%zu):\n", import_groups.size());
  PrintRows("    ", import_groups);
  // Gives the members twice, from the window's list and from the stored group book. Both should be
  // 3: the one made at the start and the two dropped.
  std::printf("  Ann Lee and Bob Ray dragged onto the private group \"Team\"; its members (%zu, %d in the book):\n",
              members.size(), BookCount("ZKGrpDB", 9));
  PrintRows("    ", members);
  std::printf("  the bar moved 40 px: SplitOffset = \"%s\"\n", UserText(kSplitter, "SplitOffset").c_str());
  const std::string csv = ReadBytes(UserFile("Documents\\private.csv"));
  std::size_t lines = 0;
  // Adds 1 for each line feed, so a last line without one is not counted.
  for (char c : csv) lines += c == '\n';
  std::printf("  the private book exported to C:\\Users\\tester\\Documents\\private.csv: %zu lines, header:\n", lines);
  // Without a CRLF, find gives npos and the whole text is printed.
  std::printf("    %s\n", csv.substr(0, csv.find("\r\n")).c_str());
  std::printf("  Ann Lee exported to C:\\Users\\tester\\Documents\\ann.vcf:\n");
  std::istringstream card(ReadBytes(UserFile("Documents\\ann.vcf")));
  std::size_t card_lines = 0;
  for (std::string line; std::getline(card, line); ++card_lines) {
    // getline splits at the line feed, which leaves the carriage return of a CRLF at the end of
    // the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("    %s\n", line.c_str());
  }
  // An export that wrote nothing raises no script error by itself, so it is counted here.
  if (lines == 0 || card_lines == 0) ++failures;
  if (failures) std::printf("  %d script failures\n", failures);
}

}  // namespace demo
