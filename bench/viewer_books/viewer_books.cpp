// The viewer over a private book of 2,000 contacts with a 400-member group, through the shipped
// "abviewer.dll", language library and private database: selecting the book's contacts (2,000
// rows listed and sorted, best of three), and Selection -> Destinations OK over the group's 400
// chosen fax destinations (the result file written). Beside them, python3 (its start included)
// reads the same book file with struct and sorts the names case-insensitively, and reads the
// same selection files with configparser and writes the same 400 records. Prints both times and
// the ratios (targets: at most 4 for the listing, 5 for the Destinations run).
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <mfptest/viewer_script.h>

#include "../viewer_bench.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "win/fileapi.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;
using namespace mfptest::viewer;
using Clock = std::chrono::steady_clock;

// Gives the seconds since t as a double, on the steady clock, so a change of the system time
// during a run cannot bend a measurement.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// kContacts is the whole book with the group's kMembers in it, so 1,600 contacts are made outside
// the group. The script repeats both figures as literals (range(1, 2001) and '<400i'), so a change
// here has to be made there too.
constexpr int kContacts = 2000, kMembers = 400;

// Reads the contact book (argv 2) with struct and sorts the listing's names; with the selection
// files and the group book it writes the fax records of the chosen destinations.
const char* kScript = R"(import sys, struct, configparser
mode, book = sys.argv[1], sys.argv[2]
H, S, USE, LAST, FIRST, PRE, SUF, DISP, COMP, DEPT, FAX = (int(v) for v in sys.argv[3].split(','))
data = open(book, 'rb').read()
def text(at, off, n):
    return data[at + off:at + off + n].split(b'\0', 1)[0].decode('cp1252')
def slot(k):
    return H + (k - 1) * S
if mode == 'list':
    rows = []
    for k in range(1, 2001):
        at = slot(k)
        if at + S > len(data): break
        if data[at + USE] != 1: continue
        name = text(at, DISP, 101) or (text(at, PRE, 6) + ' ' + text(at, FIRST, 33) + ' ' + text(at, LAST, 33) + ' ' + text(at, SUF, 6)).strip()
        rows.append((name, k))
    rows.sort(key=lambda r: r[0].casefold())
    print(len(rows))
else:
    groups, sel, grpsel, out = sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7]
    GH, GS, GKEY, GUSE, GMEM = (int(v) for v in sys.argv[8].split(','))
    gdata = open(groups, 'rb').read()
    def field(t, n):
        return t.encode('utf-16-le')[:2 * (n - 1)].ljust(2 * n, b'\0')
    def record(k):
        a = slot(k)
        names = (field(text(a, PRE, 6), 6) + field(text(a, FIRST, 33), 33) + field(text(a, LAST, 33), 33) +
                 field(text(a, SUF, 6), 6) + field(text(a, DISP, 101), 101) + field(text(a, COMP, 65), 65) +
                 field(text(a, DEPT, 65), 65))
        return (names + field(text(a, FAX, 129), 129)).ljust(1308, b'\0')
    def sections(path):
        c = configparser.ConfigParser(delimiters=('=',), strict=False, interpolation=None)
        c.optionxform = str
        c.read(path, encoding='cp1252')
        return [c[s] for s in c.sections()]
    records = []
    # Contact entries name their contact; group entries stand for their group's members.
    for s in sections(sel):
        k = int(s.get('Contact ID:', '0'))
        if k > 0: records.append(record(k))
    for s in sections(grpsel):
        g = int(s.get('Group Key:', '0'))
        for slot_g in range(1, 201):
            at = GH + (slot_g - 1) * GS
            if at + GS > len(gdata): break
            if gdata[at + GUSE] != 1 or struct.unpack_from('<i', gdata, at + GKEY)[0] != g: continue
            for m in struct.unpack_from('<400i', gdata, at + GMEM):
                if m > 0: records.append(record(m))
            break
    with open(out, 'wb') as f:
        f.write(struct.pack('<II', 0, len(records)))
        for r in records: f.write(r)
    print(len(records))
)";

}  // namespace

// Builds the book, drives the viewer through its dialogs, then runs the script on the files this
// leaves. The order matters: the script reads the book files and the two selection copies made
// while the viewer was open. The exit code reflects setup, script failures and result counts; the
// ratios are printed but do not decide it.
int main() {
  const fs::path work = viewerbench::MakeViewerRoot("/tmp/bench-viewer-books-XXXXXX");
  if (work.empty()) return 1;
  const fs::path profile = plat::SystemRoot() / "drive_c/Users/tester";
  // The viewer is later told to write its result file in this folder. This overload throws when
  // the folder cannot be created.
  fs::create_directories(profile / "Fax");

  // 1,600 contacts of their own and the group "Members" (key 1) with 400 more.
  std::vector<contactdb::ContactRecord> plain, members;
  for (int i = 0; i < kContacts - kMembers; ++i) {
    // 7919 shares no factor with 10000, so the 1,600 numbers are all different and come out of
    // order: i = 1 gives First7919, i = 2 gives First5838. The listing therefore has real sorting
    // to do. The last names mix lower and upper case.
    const std::string first = "First" + std::to_string((i * 7919) % 10000), last = i % 2 ? "lee" : "Berg";
    plain.push_back(Contact(first.c_str(), last.c_str(), ("555" + std::to_string(i)).c_str(), ""));
  }
  // Each member gets a number of its own, from 7770 to 777399, so no two of the 400 chosen
  // destinations share one.
  for (int i = 0; i < kMembers; ++i)
    members.push_back(Contact(("Member" + std::to_string(i)).c_str(), "Ray", ("777" + std::to_string(i)).c_str(), ""));
  const auto built = Clock::now();
  // The group is tried only when the plain contacts went in. Its key, 1, is also the tree node
  // selected further down, so the two must stay the same.
  if (!AddContacts("ZKConDB", plain) || !AddGroupWithMembers("Members", 1, members)) {
    std::fprintf(stderr, "the book could not be built\n");
    return 1;
  }
  std::printf("book built: %d contacts, a group of %d, in %.2f s (not timed below)\n", BookCount("ZKConDB"),
              BookCount("ZKGrpDB", 1), Since(built));

  HMODULE module = LoadLibraryW(u"abviewer.dll");
  // GetProcAddress returns an untyped pointer, so the compiler cannot check these signatures
  // against the library's exports. A changed parameter list there has to be repeated in the cast
  // by hand.
  auto plain_open = reinterpret_cast<std::int32_t (*)(const char*, std::int32_t, const char*)>(
      GetProcAddress(module, "OpenAddressViewer"));
  auto new_open = reinterpret_cast<std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t)>(
      GetProcAddress(module, "OpenAddressViewerNew"));
  if (!plain_open || !new_open) return 1;
  int failures = 0;
  // A start value far above any real run, so the first std::min below takes the first measured
  // time.
  double listing = 1e9;
  std::size_t rows = 0;
  // Stays -1 when the Selection command is never reached, which shows as a negative time in the
  // output.
  double destinations = -1;
  std::size_t destination_rows = 0;
  {
    // Problems met while driving the dialogs are printed and counted instead of stopping the run,
    // and a single one makes the exit code 1. The enclosing block ends the session before the
    // library is freed and before the count is read.
    ui::Session session([&](const std::string& why) {
      std::fprintf(stderr, "script: %s\n", why.c_str());
      ++failures;
    });
    // The handler has to be in place before plain_open is called, since it does all the work on
    // the window that call opens.
    session.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(kTree);
      for (int run = 0; run < 3; ++run) {
        // Moves the selection away, untimed, so that selecting 1013 next is a real change and
        // fills the list again in each of the three runs.
        SelectNode(tree, 1001);
        const auto start = Clock::now();
        SelectNode(tree, 1013);
        // Keeping the smallest of the three times drops delays from a cold first run or other load
        // on the machine.
        listing = std::min(listing, Since(start));
      }
      // Rows are counted after the last timed run, so reading the list adds nothing to the
      // measurement.
      rows = ui::Rows(d.Control(kList)).size();
      ui::Close(d.hwnd());
    });
    plain_open("", 0, "");
    // Registered before the main window's handler although its dialog opens later: the Selection
    // command inside that handler brings it up. Counting the rows and pressing OK here therefore
    // fall within the time measured around that command.
    session.ExpectDialog(kDestinations, [&](ui::DialogDriver& d) {
      destination_rows = ui::Rows(d.Control(kDestList)).size();
      d.Ok();
    });
    session.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(kTree);
      // The group's members, all chosen for their fax numbers.
      SelectNode(tree, 1);
      Command(d, kSelectAll);
      Command(d, kSelectFax);
      // The selection files as the Destinations dialog reads them, for the script (copied
      // through the layer, which writes what the viewer's profile calls still hold).
      CopyFileW(u"C:\\Users\\tester\\TempSel.dat", u"C:\\Users\\tester\\BenchSel.dat", FALSE);
      // FALSE lets the copy replace an existing file. Both copies are made after the fax numbers
      // are chosen and before the Selection command, so they hold the choice the dialog starts
      // from and stay outside the timed span.
      CopyFileW(u"C:\\Users\\tester\\TempGrpSel.dat", u"C:\\Users\\tester\\BenchGrpSel.dat", FALSE);
      const auto start = Clock::now();
      Command(d, kSelection);
      destinations = Since(start);
      // The Selection command may already have ended the main window, so it is closed only if it
      // still exists.
      if (IsWindow(d.hwnd())) ui::Close(d.hwnd());
    });
    // This path is the same file as Fax/FaxData under the profile folder, whose size is checked
    // below.
    new_open("Office", kMembers, "C:\\Users\\tester\\Fax\\FaxData", 1, 1);
  }
  FreeLibrary(module);
  // Testing for the file first keeps file_size from throwing when it is missing; the size is then
  // 0 and the final check fails.
  const auto result_size = fs::exists(profile / "Fax/FaxData") ? fs::file_size(profile / "Fax/FaxData") : 0;

  const fs::path script = work / "books.py";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
  // script before python opens it.
  std::ofstream(script) << kScript;
  using contactdb::ContactBookRecord;
  using contactdb::GroupRecord;
  // The script unpacks these eleven numbers by position into H, S, USE, LAST, FIRST, PRE, SUF,
  // DISP, COMP, DEPT and FAX, so the order must match. Offsets follow the struct by themselves,
  // but the field widths, such as 33 for a first name, are written out in the script.
  const std::string offsets =
      std::to_string(contactdb::kContactHeaderSize) + "," + std::to_string(contactdb::kContactSlotSize) + "," +
      std::to_string(offsetof(ContactBookRecord, in_use)) + "," + std::to_string(offsetof(ContactBookRecord, last_name)) +
      "," + std::to_string(offsetof(ContactBookRecord, first_name)) + "," +
      std::to_string(offsetof(ContactBookRecord, prefix)) + "," + std::to_string(offsetof(ContactBookRecord, suffix)) +
      "," + std::to_string(offsetof(ContactBookRecord, display_name)) + "," +
      std::to_string(offsetof(ContactBookRecord, company_name)) + "," +
      std::to_string(offsetof(ContactBookRecord, department_name)) + "," +
      std::to_string(offsetof(ContactBookRecord, first_fax));
  // Unpacked by position as GH, GS, GKEY, GUSE and GMEM. The script finds group slot n at GH + (n
  // - 1) * GS.
  const std::string group_offsets = std::to_string(contactdb::kGroupHeaderSize) + "," +
                                    std::to_string(contactdb::kGroupSlotSize) + "," +
                                    std::to_string(offsetof(GroupRecord, group_key)) + "," +
                                    std::to_string(offsetof(GroupRecord, in_use)) + "," +
                                    std::to_string(offsetof(GroupRecord, members));
  const std::string book = "'" + (profile / "abviewer/ZKConDB").string() + "'";
  int py_rows = 0, py_records = 0;
  const double py_listing = viewerbench::RunPython(script, "list " + book + " " + offsets, &py_rows);
  // The arguments after the offsets are the group book, the two selection copies, the output file
  // and the group offsets, read as argv 4 to 8. The output goes to the work folder, so the
  // viewer's own result file is left alone.
  const double py_destinations =
      viewerbench::RunPython(script,
             "write " + book + " " + offsets + " '" + (profile / "abviewer/ZKGrpDB").string() + "' '" +
                 (profile / "BenchSel.dat").string() + "' '" + (profile / "BenchGrpSel.dat").string() + "' '" +
                 (work / "FaxData.py").string() + "' " + group_offsets,
             &py_records);

  // Measured only to be printed; it is not subtracted from python's times or from the ratios.
  const double bare = viewerbench::PythonStart();
  std::printf("python3 start alone (python3 -c pass): %.1f ms\n", bare * 1000);
  // The ratio is the viewer's time over python's: 40 ms against 20 ms prints 2.00, and a value
  // below 1 means the viewer was faster.
  std::printf("listing the private book:   ours %8.1f ms (%zu rows)   python3 %8.1f ms (%d rows)   ratio %.2f (target at most 4)\n",
              listing * 1000, rows, py_listing * 1000, py_rows, listing / py_listing);
  std::printf("Selection -> Destinations OK: ours %8.1f ms (%zu rows, %llu bytes)   python3 %8.1f ms (%d records)   ratio %.2f (target at most 5)\n",
              destinations * 1000, destination_rows, static_cast<unsigned long long>(result_size), py_destinations * 1000,
              py_records, destinations / py_destinations);
  std::error_code ec;
  // With an error code passed, a failed cleanup neither throws nor changes the exit code.
  fs::remove_all(work, ec);
  // The listing must show all 2,000 contacts, group members included. The result file must be 8
  // bytes of header plus 400 records; the script likewise writes two 32-bit numbers before its
  // records.
  const bool whole = rows == static_cast<std::size_t>(kContacts) && destination_rows == static_cast<std::size_t>(kMembers) &&
                     result_size == 8 + kMembers * kFaxRecord && py_records == kMembers;
  return failures || !whole ? 1 : 0;
}
