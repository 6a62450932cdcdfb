// The vCard commands through the shipped viewer, language library and private database, with
// the vCard components registered by regsvr32: cards another program wrote (python3-vobject)
// imported into the Import book, contacts exported and read by that program, the refusals.
#include <mfptest/programs.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "viewer_fixture.h"
#include "win/commdlg.h"

using namespace viewertest;

namespace {

// Drives the viewer's two card commands from end to end and checks what is left on disk and in the
// books. A test puts cards or contacts in place, queues the answers to the file dialogs and
// message boxes, and hands ExpectWindow the steps to take in the window; the call of plain_ then
// starts the viewer, which runs those steps. Books and exported files are read back once plain_
// has returned. Answers must be queued before the command that uses them, and they are used up in
// that order. Cards pass to and from the outside program as hex, so no value can upset the line
// format between the two.
constexpr UINT kImport = 32836, kExport = 32838;

// The outside reader and writer. "write <file> <fields>" writes a card of the fields (lines
// "key=hex", the UTF-8 in hex); "read <file>" prints each property of the card as "key hex".
constexpr const char* kOutside = R"(import sys, vobject
mode, path = sys.argv[1], sys.argv[2]
if mode == 'write':
    f = {}
    for a in open(sys.argv[3]).read().split():
        k, v = a.split('=', 1)
        f[k] = bytes.fromhex(v).decode('utf-8')
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family=f.get('last', ''), given=f.get('first', ''),
                                          prefix=f.get('prefix', ''), suffix=f.get('suffix', ''))
    c.add('fn').value = f.get('fn', '')
    if 'org' in f:
        c.add('org').value = [f['org']]
    for kind in ('work', 'home'):
        if kind + 'fax' in f:
            t = c.add('tel')
            t.value = f[kind + 'fax']
            t.type_paramlist = [kind.upper(), 'FAX']
    if 'email' in f:
        c.add('email').value = f['email']
    open(path, 'wb').write(c.serialize().encode('utf-8'))
else:
    c = vobject.readOne(open(path, encoding='utf-8', newline='').read())
    def out(k, v):
        print(k, v.encode('utf-8').hex())
    n = c.n.value
    for k, v in (('last', n.family), ('first', n.given), ('prefix', n.prefix), ('suffix', n.suffix)):
        out(k, v if isinstance(v, str) else ' '.join(v))
    out('fn', c.fn.value)
    if hasattr(c, 'org'):
        out('org', ';'.join(c.org.value))
    for t in c.contents.get('tel', []):
        types = sorted(x.upper() for x in t.params.get('TYPE', []))
        out('tel:' + ','.join(types), t.value)
    for e in c.contents.get('email', []):
        out('email', e.value)
)";

// Gives two lower-case digits per byte, high half first: 0xe9 gives 14 and 9, so "e9". The loop
// variable is unsigned because a negative char would index before the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// The inverse of Hex: each pair of digits becomes a byte, and an odd digit at the end is dropped.
// Text that is not hex makes std::stoi throw, which ends the test instead of yielding a wrong
// value.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

using Fields = std::vector<std::pair<std::string, std::string>>;  // key, UTF-8

class VCardCommands : public ViewerTest {
 protected:
  // The base runs first, as the components and the script go into the environment it prepares. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    ViewerTest::SetUp();
    ASSERT_TRUE(mfptest::RegisterVCardComponents());
    // The unnamed stream is destroyed at the end of the statement, so the script is flushed and
    // closed before Python first reads it.
    std::ofstream(Host("outside.py")) << kOutside;
  }
  // Runs the script through the shell and returns what it printed. Error output is merged in, so a
  // Python traceback shows up in the failure message below.
  std::string Python(const std::string& args) {
    const std::string command = "/usr/bin/python3 '" + Host("outside.py").string() + "' " + args + " 2>&1";
    std::string output;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
      // pclose gives the exit status of the command; anything but 0, such as an uncaught Python
      // exception, fails the test but still returns the output.
      EXPECT_EQ(0, pclose(p)) << output;
    }
    return output;
  }
  // A card of `fields` written by the outside program into the profile folder.
  void WriteCard(const char* name, const Fields& fields) {
    {
      // The inner block closes the list before Python opens it; otherwise the last lines could
      // still sit in the stream's buffer. An empty value gives "key=", which the script reads as
      // an empty text.
      std::ofstream list(Host("fields.txt"));
      for (const auto& [k, v] : fields) list << k << "=" << Hex(v) << "\n";
    }
    Python("write '" + Host(std::string("drive_c/Users/tester/") + name).string() + "' '" +
           Host("fields.txt").string() + "'");
  }
  // Turns the script's "key hex" lines into pairs, in the order printed. That order is fixed by
  // the script and the phone types are sorted there, so a test can compare the whole list at once.
  Fields ReadCard(const char* name) {
    std::istringstream lines(Python("read '" + Host(std::string("drive_c/Users/tester/") + name).string() + "'"));
    Fields out;
    std::string key, hex;
    while (lines >> key) {
      // The rest of the line still starts with the blank after the key, so " 4c6565" is cut to
      // "4c6565". An empty value leaves just the blank and gives "". The check for an empty rest
      // keeps substr from being asked for a position past the end.
      std::getline(lines, hex);
      out.emplace_back(key, Unhex(hex.substr(hex.empty() ? 0 : 1)));
    }
    return out;
  }
  // The contacts of a book, read through the shipped private database.
  static std::vector<contactdb::ContactRecord> Book(const char* book) {
    std::vector<contactdb::ContactRecord> out;
    // The library is loaded and freed on each call, so no open book is held between two runs of
    // the viewer.
    HMODULE db = LoadLibraryW(u"contactdb.dll");
    auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
    auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
    auto populate =
        reinterpret_cast<std::int32_t (*)(contactdb::ContactRecord*)>(GetProcAddress(db, "PopulateContact"));
    // A book that does not open gives an empty list, so callers assert the size before they take
    // the first record.
    if (open(book, 'r') == 1) {
      // Reads until the library reports no further record. The record is cleared before each call,
      // so nothing of the previous contact can show through in the next.
      for (contactdb::ContactRecord r{}; populate(&r) > 0; r = {}) out.push_back(r);
    }
    close();
    FreeLibrary(db);
    return out;
  }
  // Tests for the book's path on disk and not for contacts, which tells a removed book from an
  // empty one.
  bool ImportBookThere() { return std::filesystem::exists(Host("drive_c/Users/tester/abviewer/ImportConDB")); }
  static HWND TreeOf(ui::DialogDriver& d) { return GetDlgItem(d.hwnd(), 3000); }
  // Imports `file` by the menu command (the file dialog answered).
  static void Import(ui::DialogDriver& d, const std::u16string& file) {
    // The answer is queued first because the command opens the dialog at once and needs it there.
    ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\" + file));
    d.ChooseMenu(kImport);
    ui::Pump();
  }
  // Exports the first row of the list of node `node` to `file` (the list's context command).
  static void Export(ui::DialogDriver& d, LPARAM node, const std::u16string& file, bool select_row = true) {
    // A failed assertion leaves only this helper; the calling test goes on with its next step.
    ASSERT_TRUE(SelectNode(TreeOf(d), node));
    HWND list = GetDlgItem(d.hwnd(), 3001);
    if (select_row) {
      LVITEMW state{};
      // Mask and state are the same two bits, so the row becomes both selected and focused and its
      // other states stay untouched.
      state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
    ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\" + file));
    // The command goes straight to the window, so a grey menu item does not stop it; the export
    // without a selected row relies on this. Being posted, it runs from the message loop in Pump.
    PostMessageW(d.hwnd(), WM_COMMAND, kExport, 0);
    ui::Pump();
  }
};

// A field filled to its last byte has no terminating zero, so the length is bounded by the width:
// 32 letters in a 32-byte field come back as 32 and reading stops there.
std::string Field(const char* field, std::size_t width) { return std::string(field, strnlen(field, width)); }
// The width comes from the member's array type, as sizeof here applies to the whole of (r).name.
// It would give the size of a pointer if the member were one.
#define FIELD(r, name) Field((r).name, sizeof(r).name)

TEST_F(VCardCommands, TheCommandsAreOfferedOnceTheComponentsAreRegistered) {
  std::vector<ui::MenuItem> menu;
  ExpectWindow([&](ui::DialogDriver& d) { menu = d.Menu(); });
  EXPECT_EQ(1, plain_("", 0, ""));
  // Looks two levels below the menu bar, since both commands sit in submenus. The result points
  // into `menu`, a copy that outlives the window.
  auto find = [&](UINT id) -> const ui::MenuItem* {
    for (const auto& top : menu)
      for (const auto& item : top.items)
        for (const auto& sub : item.items)
          if (sub.id == id) return &sub;
    return nullptr;
  };
  ASSERT_NE(nullptr, find(kImport));
  EXPECT_EQ(u"&vCard File...", find(kImport)->text);
  ASSERT_NE(nullptr, find(kExport));
  EXPECT_FALSE(find(kExport)->enabled) << "the export starts grey";
}

TEST_F(VCardCommands, ACardOfTheOutsideWriterImportsIntoTheImportBook) {
  // A first card that must vanish: the second import in the same window replaces the book's
  // content.
  WriteCard("first.vcf", {{"first", "Old"}, {"last", "One"}, {"email", "o@x"}});
  // Commas and semicolons are separators in a card, so these values come through whole only if
  // they are escaped when written and unescaped when read.
  WriteCard("in.vcf", {{"first", "Ann"},
                       {"last", "Lee"},
                       {"prefix", "Dr."},
                       {"suffix", "Jr."},
                       {"fn", "Lee, Ann; \xc3\xa9"},
                       {"org", "Acme, Inc."},
                       {"workfax", "+1-555,0100"},
                       {"homefax", "12 ab"},
                       {"email", "a@x"}});
  std::vector<std::vector<std::u16string>> rows;
  LPARAM caret = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    Import(d, u"first.vcf");
    Import(d, u"in.vcf");
    rows = d.Rows(3001);
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    // The caret is the selected tree item; its lParam holds the node number that SelectNode also
    // takes.
    it.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(TreeOf(d), TVM_GETNEXTITEM, TVGN_CARET, 0));
    SendMessageW(TreeOf(d), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    caret = it.lParam;
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(1007, caret) << "the Import book selected";
  EXPECT_EQ(1u, rows.size());
  const auto requests = ui::CommonDialogs();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(u"Importing", requests[0].title);
  EXPECT_EQ(u"vcf", requests[0].default_ext);
  EXPECT_NE(std::u16string::npos, requests[0].filter.find(u"vCard files (*.vcf)")) << plat::ToAnsi(requests[0].filter);
  EXPECT_NE(std::u16string::npos, requests[0].filter.find(u"All files (*.*)"));
  const auto book = Book("ImportConDB");
  ASSERT_EQ(1u, book.size()) << "the second import replaces the first";
  const auto& r = book[0];
  EXPECT_EQ("Ann", FIELD(r, first_name));
  EXPECT_EQ("Lee", FIELD(r, last_name));
  EXPECT_EQ("Dr.", FIELD(r, prefix));
  EXPECT_EQ("Jr.", FIELD(r, suffix));
  EXPECT_EQ("Lee, Ann; \xe9", FIELD(r, display_name)) << "UTF-8 to the ANSI code page";
  EXPECT_EQ("Acme, Inc.", FIELD(r, company_name));
  // The work fax goes into the first fax field and the home fax into the second. Digits, plus,
  // hyphen and comma are kept, while the letters in "12 ab" empty the whole field.
  EXPECT_EQ("+1-555,0100", FIELD(r, first_fax));
  EXPECT_EQ("", FIELD(r, second_fax)) << "a home fax with letters is cleared";
  EXPECT_EQ("a@x", FIELD(r, email));
  EXPECT_EQ("", FIELD(r, notes));
  EXPECT_EQ("", FIELD(r, department_name));
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// Cards of other versions, written by hand: 2.1 with QUOTED-PRINTABLE and CHARSET=SHIFT_JIS
// under code page 932, and 4.0 with its quoted types and PREF.
TEST_F(VCardCommands, CardsOfVersionsTwoOneAndFourImport) {
  // Set before the window starts, because the names expected below are code page 932 bytes.
  plat::SetMachineSetting("ACP", u"932");
  // In the first card the "=" at the line's end is a soft break, so the given name joins up as 91
  // BE 98 59 and the semicolon parts it from the family name 8E 52 93 63. In the second the quoted
  // "work,fax" counts as two types, "tel:" is dropped from the number, and PREF=1 makes the later
  // address win over c@x.
  const struct {
    std::string card, first, last, fax, email;
  } cases[] = {
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;=91=BE=\r\n"
       "=98=59\r\nTEL;WORK;FAX:03-1234\r\nEND:VCARD\r\n",
       "\x91\xbe\x98\x59", "\x8e\x52\x93\x63", "03-1234", ""},
      {"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ray;Bob;;;\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:+1-555\r\n"
       "EMAIL:c@x\r\nEMAIL;PREF=1:d@x\r\nEND:VCARD\r\n",
       "Bob", "Ray", "+1-555", "d@x"},
  };
  for (const auto& c : cases) {
    WriteUserFile("in.vcf", c.card);
    ExpectWindow([&](ui::DialogDriver& d) { Import(d, u"in.vcf"); });
    EXPECT_EQ(1, plain_("", 0, ""));
    const auto book = Book("ImportConDB");
    ASSERT_EQ(1u, book.size()) << c.last;
    EXPECT_EQ(c.first, FIELD(book[0], first_name));
    EXPECT_EQ(c.last, FIELD(book[0], last_name));
    EXPECT_EQ(c.fax, FIELD(book[0], first_fax));
    EXPECT_EQ(c.email, FIELD(book[0], email));
  }
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// Cards that store nothing, each with its message; the private book stays as it was.
TEST_F(VCardCommands, RefusedAndDamagedFilesStoreNothing) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Kept", "Here", "1", "")}));
  WriteCard("upper.VCF", {{"first", "A"}, {"last", "B"}, {"email", "a@x"}});
  WriteCard("noname.vcf", {{"email", "a@x"}});
  // This card has a first name, but its only number is made of letters and it has no e-mail; it is
  // refused with the same message as a card without a name.
  WriteCard("letters.vcf", {{"first", "A"}, {"workfax", "call me"}});
  // The data starts with a zero byte, so the length is passed on explicitly; a string built from
  // the pointer alone would be empty. The subtraction drops only the literal's own terminator.
  const char damaged[] = "\x00\xff\x1a:;;BEGIN:VCARD\r\n \t=\r";
  WriteUserFile("damaged.vcf", std::string(damaged, sizeof damaged - 1));
  // A whole card, one byte over 1 MiB.
  const std::string card = "BEGIN:VCARD\r\nN:Lee;Ann\r\nEMAIL:a@x\r\nEND:VCARD\r\n";
  // Blanks fill the file up to 1,048,577 bytes. The card itself is complete and valid, so only the
  // size can cause the refusal.
  WriteUserFile("big.vcf", card + std::string((1 << 20) + 1 - card.size(), ' '));
  // `box` is a part of the message's text. The wrong extension leaves the earlier Import book in
  // place, while the other four refusals come after that book has been removed.
  const struct {
    const char16_t* file;
    const char16_t* box;
    bool import_book_kept;
  } cases[] = {{u"upper.VCF", u"extension vcf", true},
               {u"noname.vcf", u"first or last name", false},
               {u"letters.vcf", u"first or last name", false},
               {u"damaged.vcf", u"first or last name", false},
               {u"big.vcf", u"first or last name", false}};
  for (const auto& c : cases) {
    // Filled again for every case, since most cases remove the book and its absence afterwards
    // must be the work of this import.
    ASSERT_TRUE(AddContacts("ImportConDB", {Contact("Old", "Import", "2", "")}));
    session_.ExpectMessageBox(c.box, IDOK);
    ExpectWindow([&](ui::DialogDriver& d) { Import(d, c.file); });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.import_book_kept, ImportBookThere()) << plat::ToAnsi(c.file);
    EXPECT_EQ(0u, session_.PendingExpectations()) << plat::ToAnsi(c.file);
    ASSERT_EQ(1u, Book("ZKConDB").size());
  }
  const auto boxes = session_.MessageBoxes();
  // One box per case, in the order of the table: the first is the refused extension, the second
  // the card without a name.
  ASSERT_EQ(5u, boxes.size());
  EXPECT_TRUE(boxes[0].flags & MB_ICONERROR);
  EXPECT_TRUE(boxes[1].flags & MB_ICONEXCLAMATION);
  EXPECT_EQ(u"Address Book Viewer", boxes[1].caption);
}

// Values at their edges: each field cut at its width (at a character under 932), line breaks
// and separators kept.
TEST_F(VCardCommands, LongDoubleByteAndBrokenValuesAreCutAtTheirFields) {
  plat::SetMachineSetting("ACP", u"932");
  // Three bytes in UTF-8 but two, 8E 52, in code page 932, so the widths below count the converted
  // bytes.
  const std::string kanji = "\xe5\xb1\xb1";  // one double-byte character in code page 932
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += kanji;
  struct Case {
    std::string first, company, email;
    std::string want_first, want_company, want_email;
  };
  std::vector<Case> cases;
  // Even the shortest value, 255, is longer than the widest field here, 192, so every length gives
  // the same cut result and the "@x" is always lost.
  for (std::size_t n : {255, 256, 259, 260, 1024, 65536})
    cases.push_back({std::string(n, 'f'), std::string(n, 'c'), std::string(n, 'e') + "@x", std::string(32, 'f'),
                     std::string(64, 'c'), std::string(192, 'e')});
  // Sixteen characters fill the 32-byte name exactly. In the next case the company is "a" and 34
  // characters, 69 bytes: 31 characters fit after the "a", which makes 63 bytes, and the 64th
  // stays unused rather than take half a character.
  std::string sixteen_sjis;
  for (int i = 0; i < 16; ++i) sixteen_sjis += "\x8e\x52";
  // 34 bytes in 932: the 17th character does not fit in 32 and is left out whole.
  cases.push_back({seventeen, "a" + seventeen + seventeen, "m@x", sixteen_sjis,
                   "a" + sixteen_sjis + sixteen_sjis.substr(0, 30), "m@x"});
  // The bare line feed comes back as CR LF, while the separators and the backslash at the end
  // survive unchanged.
  cases.push_back(
      {"A;B,C", "line one\nline two; three, four\\", "m@x", "A;B,C", "line one\r\nline two; three, four\\", "m@x"});
  for (const auto& c : cases) {
    WriteCard("edge.vcf", {{"first", c.first}, {"last", "L"}, {"org", c.company}, {"email", c.email}});
    ExpectWindow([&](ui::DialogDriver& d) { Import(d, u"edge.vcf"); });
    EXPECT_EQ(1, plain_("", 0, ""));
    const auto book = Book("ImportConDB");
    ASSERT_EQ(1u, book.size()) << c.first.size();
    EXPECT_EQ(c.want_first, FIELD(book[0], first_name)) << c.first.size();
    EXPECT_EQ(c.want_company, FIELD(book[0], company_name)) << c.first.size();
    EXPECT_EQ(c.want_email, FIELD(book[0], email)) << c.first.size();
  }
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

TEST_F(VCardCommands, AnExportedContactReadsInTheOutsideReaderAndImportsBack) {
  // The display name holds all that needs care in a card: a comma, a semicolon, a character
  // outside ASCII and a line break.
  auto ann = Contact("Ann", "Lee", "+1,555", "a@x", "Lee, Ann; \xe9\r\nsecond", "Dr.", "Jr.");
  std::strcpy(ann.company_name, "Acme");
  std::strcpy(ann.second_fax, "222");
  // Filled in so that the empty notes after the import prove that the export left them out.
  std::strcpy(ann.notes, "not exported");
  ASSERT_TRUE(AddContacts("ZKConDB", {ann}));
  std::vector<std::vector<std::u16string>> rows;
  ExpectWindow([&](ui::DialogDriver& d) {
    Export(d, 1002, u"out.vcf");
    Import(d, u"out.vcf");
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(session_.MessageBoxes().empty());
  const std::string bytes = ReadUserFile("out.vcf");
  // Every line ends with CR LF; the formatted name is the third line.
  std::size_t lines = 0;
  // Takes one line per turn: a line feed must follow, a CR must stand right before it, and no
  // other CR may occur within the line.
  for (std::size_t at = 0; at < bytes.size(); ++lines) {
    const std::size_t end = bytes.find('\n', at);
    ASSERT_NE(std::string::npos, end);
    EXPECT_EQ('\r', bytes[end - 1]);
    EXPECT_EQ(std::string::npos, bytes.substr(at, end - 1 - at).find('\r'));
    at = end + 1;
  }
  // Position 0 means the file begins with this text. The empty part between "Ann" and "Dr." is the
  // place of the middle name.
  EXPECT_EQ(0u,
            bytes.find("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lee\\, Ann\\; \xc3\xa9\\nsecond\r\nN:Lee;Ann;;Dr.;Jr.\r\n"))
      << bytes;
  EXPECT_EQ((Fields{{"last", "Lee"},
                    {"first", "Ann"},
                    {"prefix", "Dr."},
                    {"suffix", "Jr."},
                    {"fn", "Lee, Ann; \xc3\xa9\nsecond"},
                    {"org", "Acme"},
                    {"tel:FAX,WORK", "+1,555"},
                    {"tel:FAX,HOME", "222"},
                    {"email", "a@x"}}),
            ReadCard("out.vcf"));
  // No Temp.vcf may stay behind in the profile folder after the export.
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/Temp.vcf")));
  const auto book = Book("ImportConDB");
  ASSERT_EQ(1u, book.size());
  ann.contact_key = book[0].contact_key;
  // The break was stored as CR LF, written to the card as \n and is CR LF again after the import.
  EXPECT_EQ("Lee, Ann; \xe9\r\nsecond", FIELD(book[0], display_name));
  EXPECT_EQ("Acme", FIELD(book[0], company_name));
  EXPECT_EQ("222", FIELD(book[0], second_fax));
  EXPECT_EQ("", FIELD(book[0], notes));
}

// The components unregistered while the window is open: both commands say so and end.
TEST_F(VCardCommands, ComponentsGoneSinceTheStartEndTheCommandsWithTheirMessages) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Bob", "Ray", "1", "")}));
  WriteCard("in.vcf", {{"first", "A"}, {"last", "B"}, {"email", "a@x"}});
  session_.ExpectMessageBox(u"components are not available", IDOK);
  session_.ExpectMessageBox(u"could not be written", IDOK);
  ExpectWindow([&](ui::DialogDriver& d) {
    // The registration is machine-wide, so the user is made an administrator before it is removed.
    plat::SetMachineSetting("Administrators", u"tester");
    HMODULE module = LoadLibraryW(u"cdosys.dll");
    ASSERT_NE(nullptr, module);
    // DllUnregisterServer is the standard export that regsvr32 calls with /u. The window is
    // already open, so its menu was built while the components were still registered.
    auto unregister = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_EQ(S_OK, unregister());
    FreeLibrary(module);
    Import(d, u"in.vcf");
    Export(d, 1002, u"out.vcf");
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_FALSE(ImportBookThere());
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/out.vcf")));
}

TEST_F(VCardCommands, ExportEdges) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Bob", "Ray", "1", "")}));
  // "C:\Users\tester\" has 16 characters and ".vcf" has 4, so 233 letters make a path of 253, the
  // longest accepted here; one letter more makes the 254 that is refused.
  const std::u16string at_253 = std::u16string(253 - 16 - 4, u'x') + u".vcf";
  const std::u16string at_254 = std::u16string(254 - 16 - 4, u'x') + u".vcf";
  // Queued in the order of the steps below: the long path, the export without a selected row, the
  // groups folder.
  session_.ExpectMessageBox(u"too long", IDOK);
  session_.ExpectMessageBox(u"could not be searched", IDOK);
  session_.ExpectMessageBox(u"cannot be opened", IDOK);
  ExpectWindow([&](ui::DialogDriver& d) {
    // An empty display name: "FN:" alone; the 254-character path asks again.
    ui::ExpectCommonDialog(ui::CommonDialog::kSaveFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\" + at_254));
    // Export queues the 253-character answer behind the 254-character one, so this single command
    // uses both: the first is refused with the message, and the dialog shown again gets the
    // second.
    Export(d, 1013, at_253);
    // No selected row; then a groups folder, which names no book.
    Export(d, 1002, u"none.vcf", false);
    Export(d, 1008, u"folder.vcf", false);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  const std::string bytes = ReadUserFile(plat::ToAnsi(at_253).c_str());
  EXPECT_EQ(0u, bytes.find("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:Ray;Bob;;;\r\n")) << bytes;
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/none.vcf")));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/folder.vcf")));
  const auto requests = ui::CommonDialogs();
  // Two requests from the first export, because of the repeated question, and one from each of the
  // other two, which fail only after a file has been chosen.
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ(u"Exporting", requests[0].title);
  EXPECT_TRUE(requests[0].flags & OFN_NOREADONLYRETURN);
  EXPECT_TRUE(requests[0].flags & OFN_OVERWRITEPROMPT);
}

}  // namespace
