// The viewer's CSV commands over a private book of 2,000 contacts and 200 groups with 4,000
// memberships, through the shipped "abviewer.dll", language library and private database: the
// export of the private book and the import of the file written, each timed from the command to
// its worker's end. Beside them python3 (its start included) with struct and csv reads the same
// book files and writes the same lines, then reads them back into book-shaped files, opening and
// closing a file around each record as the books are. Prints both times per phase, the ratios
// (target at most 3 each) and whether the two CSV files are equal.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <mfptest/viewer_script.h>

#include "../viewer_bench.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;
using namespace mfptest::viewer;
using Clock = std::chrono::steady_clock;
using contactdb::ContactBookRecord;
using contactdb::GroupRecord;

// Gives the seconds since t as a double, on the steady clock, which a change of the system time
// does not move.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// 200 groups of 20 make 4,000 memberships, two for each of the 2,000 contacts. The script has the
// contact and group counts as literals in its loops, so both places change together.
constexpr int kContacts = 2000, kGroups = 200, kPerGroup = 20;

// Copies at most size - 1 characters and never writes the last byte, so the field must be zeroed
// beforehand to end in a null. Longer text is cut: a 33-byte field keeps 32 characters.
void Put(char* field, std::size_t size, const std::string& text) { std::strncpy(field, text.c_str(), size - 1); }

// The private book's two files as the database keeps them: every contact in two groups of 20.
void WriteBooks(const fs::path& folder) {
  // Slots are numbered from 1, so the offset of the slot after the last one is the size of the
  // full file. Filling with zeros leaves every byte not written later at 0.
  std::string contacts(static_cast<std::size_t>(contactdb::ContactSlotOffset(kContacts + 1)), '\0');
  contactdb::ContactBookHeader ch{};
  ch.used_count = kContacts;
  std::string groups(static_cast<std::size_t>(contactdb::GroupSlotOffset(kGroups + 1)), '\0');
  contactdb::GroupBookHeader gh{};
  gh.used_count = kGroups;
  // The records are kept apart from the file image until the groups are made, because the group
  // loop still sets membership fields in them.
  std::vector<ContactBookRecord> records(kContacts);
  for (int k = 1; k <= kContacts; ++k) {
    ContactBookRecord& r = records[k - 1];
    r = ContactBookRecord{};
    Put(r.first_name, sizeof r.first_name, "First" + std::to_string(k));
    // Only 50 last names occur, each shared by 40 contacts; k = 50 gives Last0.
    Put(r.last_name, sizeof r.last_name, "Last" + std::to_string(k % 50));
    Put(r.first_fax, sizeof r.first_fax, "555" + std::to_string(1000 + k));
    // Every third contact has an address, 666 in all, so the export meets both filled and empty
    // fields.
    if (k % 3 == 0) Put(r.email, sizeof r.email, "c" + std::to_string(k) + "@example.com");
    // The comma in this text forces quotes around the field, so 200 lines exercise the quoting on
    // export and the unquoting on import.
    if (k % 10 == 0) Put(r.company_name, sizeof r.company_name, "Acme, Inc.");
    // The key equals the slot number. The script relies on this: it exports the slot number as the
    // contact's key and, on import, seeks to the slot that the key names.
    r.contact_key = k;
    r.in_use = 1;
    // The header's flags count from 0 while keys count from 1, so contact k has flag k - 1.
    ch.flags[k - 1] = 1;
  }
  for (int g = 1; g <= kGroups; ++g) {
    GroupRecord gr{};
    Put(gr.name, sizeof gr.name, "Group " + std::to_string(g));
    gr.group_key = g;
    gr.in_use = 1;
    for (int j = 0; j < kPerGroup; ++j) {
      // Each group starts 10 contacts after the one before and takes 20, so neighbours overlap by
      // half: group 1 has 1 to 20 and group 2 has 11 to 30. The remainder wraps group 200 round to
      // 1991 to 2000 and then 1 to 10, which gives every contact exactly two groups.
      const int k = ((g - 1) * 10 + j) % kContacts + 1;
      // Members are stored as contact keys. Entries past the 20th stay 0, which the script takes
      // as empty.
      gr.members[j] = k;
      // Membership is recorded on both sides: the group lists the contact, and the contact marks
      // the group at index g - 1. The two must agree.
      records[k - 1].group_member = 1;
      records[k - 1].group_keys[g - 1] = 1;
    }
    gh.flags[g - 1] = 1;
    std::memcpy(groups.data() + contactdb::GroupSlotOffset(g), &gr, sizeof gr);
  }
  // Copied only now, when the group loop has finished changing the records; an earlier copy would
  // lack the memberships.
  for (int k = 1; k <= kContacts; ++k)
    std::memcpy(contacts.data() + contactdb::ContactSlotOffset(k), &records[k - 1], sizeof records[k - 1]);
  // The headers go in after the loops that fill their flags.
  std::memcpy(contacts.data(), &ch, sizeof ch);
  std::memcpy(groups.data(), &gh, sizeof gh);
  // Binary mode keeps the bytes as they are, and each unnamed stream closes its file at the end of
  // its statement.
  std::ofstream(folder / "ZKConDB", std::ios::binary) << contacts;
  std::ofstream(folder / "ZKGrpDB", std::ios::binary) << groups;
}

// Phase "export": the book files to the viewer's CSV lines; phase "import": the lines back into
// book-shaped files, each record written with its file opened and closed around it.
const char* kScript = R"(import sys, struct, csv
phase = sys.argv[1]
O = dict(kv.split('=') for kv in sys.argv[2].split(','))
O = {k: int(v) for k, v in O.items()}
TEXTS = [('prefix', 6), ('first_name', 33), ('last_name', 33), ('suffix', 6), ('display_name', 101),
         ('company_name', 65), ('department_name', 65), ('first_fax', 129), ('second_fax', 129), ('email', 193),
         ('furigana', 65), ('one_touch_id', 6)]
BYTES = ['attenuation', 'error_correction_mode', 'fax_mode', 'line_monitor', 'line_selection', 'option_type',
         'oversea_calls', 'print_transmission_report', 'short_protocol', 'transmission_type']
TAIL = [('password', 21), ('sender_id', 21), ('sep', 21), ('sub_address', 21)]
def q(v):
    if any(c in v for c in ',"\r\n'):
        return '"' + v.replace('"', '""') + '"'
    return v
if phase == 'export':
    con, grp, out = sys.argv[3], sys.argv[4], sys.argv[5]
    data, gdata = open(con, 'rb').read(), open(grp, 'rb').read()
    def text(at, name, n):
        return data[at + O[name]:at + O[name] + n].split(b'\0', 1)[0].decode('cp1252')
    lines = [sys.argv[6] + '\r\n']
    for k in range(1, 2001):
        at = O['H'] + (k - 1) * O['S']
        if at + O['S'] > len(data) or data[at + O['in_use']] != 1: continue
        f = ['', str(k)] + [q(text(at, n, s)) for n, s in TEXTS]
        f.append('"' + text(at, 'notes', 257).replace('\r\n', '\n').replace('"', '""') + '"')
        f += [str(data[at + O[b]]) for b in BYTES]
        f += ['0', str(data[at + O['use_sub_add_sid']])]
        f += [str(struct.unpack_from('<i', data, at + O[n])[0]) for n in ('compression', 'page_width', 'resolution')]
        f += [q(text(at, n, s)) for n, s in TAIL]
        lines.append(','.join(f).replace('\n', '\r\n') + '\r\n')
    for g in range(1, 201):
        at = O['GH'] + (g - 1) * O['GS']
        if at + O['GS'] > len(gdata) or gdata[at + O['g_in_use']] != 1: continue
        name = gdata[at:at + 65].split(b'\0', 1)[0].decode('cp1252')
        key = struct.unpack_from('<i', gdata, at + O['group_key'])[0]
        furigana = gdata[at + 65:at + 130].split(b'\0', 1)[0].decode('cp1252')
        members = [m for m in struct.unpack_from('<400i', gdata, at + O['members']) if m > 0]
        if not members:
            lines.append(q(name) + ',' + str(key) + ',0,' + q(furigana) + ',' * 30 + '\r\n')
        for m in members:
            lines.append(q(name) + ',' + str(key) + ',' + str(m) + ',' + q(furigana) + '\r\n')
    with open(out, 'w', encoding='cp1252', newline='') as f:
        f.write(''.join(lines))
    print(len(lines))
else:
    src, con, grp = sys.argv[3], sys.argv[4], sys.argv[5]
    open(con, 'wb').close()
    open(grp, 'wb').close()
    groups, records = {}, 0
    with open(src, encoding='cp1252', newline='') as f:
        rows = csv.reader(f)
        next(rows)
        for row in rows:
            if len(row) >= 34 and row[0] == '':
                slot = bytearray(O['S'])
                for (n, s), v in zip(TEXTS, row[2:14]):
                    b = v.encode('cp1252')[:s - 1]
                    slot[O[n]:O[n] + len(b)] = b
                b = row[14].encode('cp1252')[:256]
                slot[O['notes']:O['notes'] + len(b)] = b
                struct.pack_into('<i', slot, O['contact_key'], int(row[1]))
                slot[O['in_use']] = 1
                with open(con, 'r+b') as book:
                    book.seek(O['H'] + (int(row[1]) - 1) * O['S'])
                    book.write(slot)
                records += 1
            elif len(row) >= 3:
                key = int(row[1])
                members = groups.setdefault(key, [])
                if int(row[2]) > 0: members.append(int(row[2]))
                slot = bytearray(O['GS'])
                b = row[0].encode('cp1252')[:64]
                slot[0:len(b)] = b
                struct.pack_into('<i', slot, O['group_key'], key)
                slot[O['g_in_use']] = 1
                struct.pack_into('<%di' % len(members), slot, O['members'], *members)
                with open(grp, 'r+b') as book:
                    book.seek(O['GH'] + (key - 1) * O['GS'])
                    book.write(slot)
                records += 1
    print(records)
)";

// Returns the file's bytes unchanged, line ends included, so that two files can be compared
// exactly. A file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns a member's name into "name=offset,", so the script looks offsets up under the very names
// used in the struct. The trailing comma lets the pieces be joined with +.
#define OFFSET(name) (std::string(#name) + "=" + std::to_string(offsetof(ContactBookRecord, name)) + ",")

}  // namespace

// Writes the books, has the viewer export and import them, then gives the script the same work. It
// exits with 0 when the dialogs ran without failures and both CSV files are equal; times and
// ratios are only printed.
int main() {
  const fs::path work = viewerbench::MakeViewerRoot("/tmp/bench-viewer-csv-XXXXXX");
  if (work.empty()) return 1;
  const fs::path profile = plat::SystemRoot() / "drive_c/Users/tester";
  // The books must be on disk before the viewer is opened on them. MakeViewerRoot has already
  // created the folder.
  WriteBooks(profile / "abviewer");
  std::printf("book: %d contacts, %d groups, %d memberships\n", BookCount("ZKConDB"), kGroups, kGroups * kPerGroup);

  HMODULE module = LoadLibraryW(u"abviewer.dll");
  auto open = reinterpret_cast<std::int32_t (*)(const char*, std::int32_t, const char*)>(
      GetProcAddress(module, "OpenAddressViewer"));
  if (!open) return 1;
  int failures = 0;
  // A phase that is never reached keeps -1, which shows in the printed times.
  double export_time = -1, import_time = -1;
  std::size_t imported_rows = 0;
  {
    // Problems in the dialogs are printed and counted, and a single one makes the exit code 1.
    ui::Session session([&](const std::string& why) {
      std::fprintf(stderr, "script: %s\n", why.c_str());
      ++failures;
    });
    // The answers to both file dialogs are set up before the commands that open them. They name
    // the same file, so the import reads what the export has just written.
    ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv"));
    ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\out.csv"));
    session.ExpectDialog(kMainWindow, [&](ui::DialogDriver& d) {
      HWND tree = d.Control(kTree);
      // Selected before the clock starts, so the time to list this node is not part of the export.
      SelectNode(tree, 1002);
      auto start = Clock::now();
      // Waiting for the worker matters twice: the time covers the whole export, and the import
      // below does not start on a half-written file. A false result counts as a failure.
      if (!RunAndWait(d, kExportCsv)) ++failures;
      export_time = Since(start);
      start = Clock::now();
      if (!RunAndWait(d, kImportCsv)) ++failures;
      import_time = Since(start);
      // Done after the import time is taken, so listing the imported rows is not measured with it.
      SelectNode(tree, 1017);
      imported_rows = ui::Rows(d.Control(kList)).size();
      ui::Close(d.hwnd());
    });
    open("", 0, "");
  }
  // Freed only after the block has ended the session; the open pointer must not be used from here
  // on.
  FreeLibrary(module);

  const fs::path script = work / "csvbench.py";
  // The unnamed stream closes at the end of the statement, so the script is complete before python
  // reads it.
  std::ofstream(script) << kScript;
  // Passed as name=value pairs that the script puts in a dict, so their order is free. The group's
  // in_use is sent as g_in_use because the contact record has a member of the same name.
  std::string offsets = "H=" + std::to_string(contactdb::kContactHeaderSize) +
                        ",S=" + std::to_string(contactdb::kContactSlotSize) +
                        ",GH=" + std::to_string(contactdb::kGroupHeaderSize) +
                        ",GS=" + std::to_string(contactdb::kGroupSlotSize) +
                        ",g_in_use=" + std::to_string(offsetof(GroupRecord, in_use)) +
                        ",group_key=" + std::to_string(offsetof(GroupRecord, group_key)) +
                        ",members=" + std::to_string(offsetof(GroupRecord, members)) + ",";
  offsets += OFFSET(prefix) + OFFSET(first_name) + OFFSET(last_name) + OFFSET(suffix) + OFFSET(display_name) +
             OFFSET(company_name) + OFFSET(department_name) + OFFSET(first_fax) + OFFSET(second_fax) + OFFSET(email) +
             OFFSET(furigana) + OFFSET(one_touch_id) + OFFSET(notes) + OFFSET(attenuation) +
             OFFSET(error_correction_mode) + OFFSET(fax_mode) + OFFSET(line_monitor) + OFFSET(line_selection) +
             OFFSET(option_type) + OFFSET(oversea_calls) + OFFSET(print_transmission_report) + OFFSET(short_protocol) +
             OFFSET(transmission_type) + OFFSET(use_sub_add_sid) + OFFSET(compression) + OFFSET(page_width) +
             OFFSET(resolution) + OFFSET(password) + OFFSET(sender_id) + OFFSET(sep) + OFFSET(sub_address) +
             OFFSET(in_use);
  // The last pair has no comma after it: the script splits on commas, and an empty last piece
  // would make its dict() call fail.
  offsets += "contact_key=" + std::to_string(offsetof(ContactBookRecord, contact_key));
  const std::string ours = Bytes(profile / "out.csv");
  // The viewer's first line is handed to the script, which writes it back as its own. The
  // comparison below therefore tests the rows, not the header text.
  const std::string header = ours.substr(0, ours.find("\r\n"));
  int py_lines = 0, py_records = 0;
  // The script reads the contact book, the group book, the output path and the header as argv 3 to
  // 6. It prints its line count: 1 header, 2,000 contacts and 4,000 memberships make 6,001.
  const double py_export = viewerbench::RunPython(script,
                                  "export '" + offsets + "' '" + (profile / "abviewer/ZKConDB").string() + "' '" +
                                      (profile / "abviewer/ZKGrpDB").string() + "' '" + (work / "py.csv").string() +
                                      "' '" + header + "'",
                                  &py_lines);
  // The input is the viewer's file, not the script's own, so both imports read the same bytes. The
  // books it writes go to the work folder under other names. It counts 6,000 records, as the
  // header is skipped.
  const double py_import = viewerbench::RunPython(script,
                                  "import '" + offsets + "' '" + (profile / "out.csv").string() + "' '" +
                                      (work / "PyConDB").string() + "' '" + (work / "PyGrpDB").string() + "'",
                                  &py_records);
  std::size_t lines = 0;
  // Each comparison adds 1 for a line feed and 0 otherwise, which gives the number of lines.
  for (char c : ours) lines += c == '\n';
  // A byte-for-byte comparison: a difference in quoting, row order or line ends is enough to fail
  // the bench.
  const bool equal = ours == Bytes(work / "py.csv");
  const double bare = viewerbench::PythonStart();
  std::printf("python3 start alone (python3 -c pass): %.1f ms\n", bare * 1000);
  // The viewer's time is divided by python's, whose start is included, so a value below 1 means
  // the viewer was faster.
  std::printf("export: ours %8.1f ms (%zu lines)   python3 %8.1f ms (%d lines)   ratio %.2f (target at most 3)\n",
              export_time * 1000, lines, py_export * 1000, py_lines, export_time / py_export);
  std::printf("import: ours %8.1f ms (%zu rows in the Import book)   python3 %8.1f ms (%d records)   ratio %.2f (target at most 3)\n",
              import_time * 1000, imported_rows, py_import * 1000, py_records, import_time / py_import);
  std::printf("the two CSV files are %s\n", equal ? "equal" : "different");
  std::error_code ec;
  // Removes the script and its output. With an error code passed, a failure here neither throws
  // nor affects the result.
  fs::remove_all(work, ec);
  return failures || !equal ? 1 : 0;
}
