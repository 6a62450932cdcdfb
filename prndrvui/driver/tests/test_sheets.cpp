// The property sheets and the document properties without a sheet: size queries, the page
// table and page records, INIT's checks of the input device mode, SET_RESULT's finishing of
// the private part, the no-UI output and the device sheet's port rule.
#include "prndriver/sheets.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "sheet_fixture.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/winresource.h"

namespace {

using namespace drvtest;

// What the recording service saw of one page.
struct AddedPage {
  DWORD size, flags;
  // The template comes as a number in place of a string pointer; this field keeps its low 16 bits.
  WORD template_id;
  // Held as the test's own string, so the title can still be compared after INIT has returned and
  // its page record is gone.
  std::u16string title;
  DLGPROC proc;
  LPARAM param;
  HINSTANCE instance;
};

// RecordingService is a plain function pointer with no way to reach the fixture, so what it saw
// lives at namespace scope. SetUp empties it, which keeps pages of one sheet out of the next.
std::vector<AddedPage> g_added;
int g_refuse_at = -1;  // the number of the added page the service refuses (0 first), -1 none

// Takes the place of the service that would show the sheet. It records a page request and answers
// with a made-up handle, so the tests can check the order of the pages and which slot of the
// context each handle landed in.
LONG_PTR RecordingService(HANDLE, UINT function, LPARAM l1, LPARAM) {
  // Requests other than adding a page are answered with 0 and leave no record.
  if (function != CPSFUNC_ADD_PROPSHEETPAGEW) return 0;
  const auto* p = reinterpret_cast<const PROPSHEETPAGEW*>(l1);
  // Compared before the page is stored, so the count so far is the arriving page's number from 0.
  // With g_refuse_at at 2, two pages are recorded and the third gets 0; at -1 no count can match.
  if (static_cast<int>(g_added.size()) == g_refuse_at) return 0;
  g_added.push_back({p->dwSize, p->dwFlags, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p->pszTemplate)),
                     std::u16string(plat::U16View(p->pszTitle)), p->pfnDlgProc, p->lParam, p->hInstance});
  // Counted after the page is stored: the first page gets 0x101, the second 0x102. The checks of
  // PageHandles rely on these numbers.
  return static_cast<LONG_PTR>(0x100 + g_added.size());
}

std::vector<std::u16string> Titles() {
  std::vector<std::u16string> t;
  for (const auto& p : g_added) t.push_back(p.title);
  return t;
}

// One info_ carries a sheet through INIT, SET_RESULT and DESTROY, as the calls find the context
// again through its UserData. A test does INIT, writes into out_ as a user's choices would, calls
// SetResult and reads out_ back.
class SheetsTest : public SheetFixture {
 protected:
  // Some tests call TearDown and SetUp themselves between cases, so the recorded pages and the
  // refusal are put back here and not in a constructor.
  void SetUp() override {
    SheetFixture::SetUp();
    g_added.clear();
    g_refuse_at = -1;
  }
  // A sheet still open is destroyed before the base fixture takes its printer away. UserData is
  // zero when no context was left or DESTROY has already run, and then no second DESTROY is sent.
  void TearDown() override {
    if (info_.UserData) {
      info_.Reason = PROPSHEETUI_REASON_DESTROY;
      // The context must go back to the procedure that made it; device_ remembers which one that
      // was.
      if (device_) DevicePropertySheets(&info_, 0);
      else DocumentPropertySheets(&info_, 0);
    }
    SheetFixture::TearDown();
  }
  void Install(const mfptest::PrinterBuilder& b = SheetPrinter()) { InstallAndOpen(b); }

  // INIT of a document sheet over the recording service; `in` may be null.
  LONG InitDocument(DEVMODEW* in, DWORD mode = DM_PROMPT | DM_COPY | DM_MODIFY, DWORD out_size = kDevmodeTotalSize) {
    // Both structures are cleared first so that nothing of an earlier sheet reaches this one. They
    // are members because SET_RESULT and DESTROY are later given the same info_, whose lParamInit
    // still points at header_.
    header_ = {};
    header_.cbSize = sizeof header_;
    header_.hPrinter = printer_;
    header_.pszPrinterName = name_.data();
    header_.pdmIn = in;
    header_.pdmOut = out_.Public();
    // The declared size may be smaller than the real buffer, so a test can ask for a short output
    // and still look at the whole of out_ for stray writes.
    header_.cbOut = out_size;
    header_.fMode = mode;
    // This also forgets UserData. A loop that calls InitDocument again must send DESTROY first, or
    // TearDown can no longer reach the earlier context.
    info_ = {};
    info_.cbSize = sizeof info_;
    info_.Reason = PROPSHEETUI_REASON_INIT;
    // A made-up handle; RecordingService ignores it.
    info_.hComPropSheet = reinterpret_cast<HANDLE>(0x5);
    info_.pfnComPropSheet = RecordingService;
    info_.lParamInit = reinterpret_cast<LPARAM>(&header_);
    return DocumentPropertySheets(&info_, 0);
  }
  // The device sheet's printer, opened as the spooler opens it for an administrator.
  LONG InitDevice() {
    // printer_ is overwritten by the open below, so the handle it holds is closed first.
    Close();
    // Set before the open that asks for PRINTER_ALL_ACCESS.
    plat::SetMachineSetting("Administrators", u"tester");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    // From here on TearDown sends DESTROY to DevicePropertySheets.
    device_ = true;
    dev_header_ = {sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_.data()};
    info_ = {};
    info_.Reason = PROPSHEETUI_REASON_INIT;
    info_.hComPropSheet = reinterpret_cast<HANDLE>(0x5);
    info_.pfnComPropSheet = RecordingService;
    info_.lParamInit = reinterpret_cast<LPARAM>(&dev_header_);
    return DevicePropertySheets(&info_, 0);
  }
  // Null before INIT has stored a context and after DESTROY has cleared it; a context can also
  // remain after an INIT that failed.
  UIContext* Context() { return reinterpret_cast<UIContext*>(info_.UserData); }
  // Needs a preceding InitDocument, because it changes just the reason and keeps the rest of info_
  // as INIT left it.
  LONG SetResult() {
    info_.Reason = PROPSHEETUI_REASON_SET_RESULT;
    return DocumentPropertySheets(&info_, 0);
  }

  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  DEVICEPROPERTYHEADER dev_header_{};
  PROPSHEETUI_INFO info_{};
  bool device_ = false;
};

// A size query is a call with mode 0 or with no output. Each case is asked either directly, with
// the header as the parameter, or through an info structure that points to the header.
TEST_F(SheetsTest, SizeQueriesAnswer4088WithAndWithoutInfo) {
  Install();
  struct Case {
    const char* name;
    bool info;
    DWORD mode;
    bool out;
  };
  const Case cases[] = {
      {"mode 0, no info", false, 0, true},
      {"no output, no info", false, DM_COPY, false},
      {"mode 0, info", true, 0, true},
      {"no output, info", true, DM_PROMPT | DM_COPY, false},
      {"GET_INFO_HEADER, mode 0", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // cbOut goes in as 0, so the 4088 read back below was written by the call.
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, name_.data(), nullptr, c.out ? out_.Public() : nullptr, 0, c.mode};
    PROPSHEETUI_INFO info{};
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    // All eight low bits are set so that a cleared one shows: GET_INFO_HEADER has to turn 0xFF
    // into 0xFD, which takes away bit 0x02 and leaves the others.
    info.Flags = 0xFF;
    // The reason is chosen by the case's name: a name that begins with GET asks for the header,
    // the others use 0, which is INIT. Renaming a case can change what it tests.
    info.Reason = std::string(c.name).rfind("GET", 0) == 0 ? PROPSHEETUI_REASON_GET_INFO_HEADER : 0;
    EXPECT_EQ(4088, DocumentPropertySheets(c.info ? &info : nullptr, c.info ? 0 : reinterpret_cast<LPARAM>(&h)));
    EXPECT_EQ(4088u, h.cbOut);
    if (info.Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
      EXPECT_EQ(0xFD, info.Flags);
    }
  }
  // Without DM_PROMPT a sheet call does nothing and answers 1.
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_COPY};
  PROPSHEETUI_INFO info{};
  info.lParamInit = reinterpret_cast<LPARAM>(&h);
  EXPECT_EQ(1, DocumentPropertySheets(&info, 0));
  // UserData still zero shows that no context was made, so there is nothing to destroy.
  EXPECT_EQ(0u, info.UserData);
}

// Each start page puts its page first; an unknown start keeps the order last arranged, also
// for a table that never saw that order.
TEST(PageTable, StartPagesAndTheRememberedOrder) {
  // Lists page indexes up to the first entry with title 0, which ends a table.
  auto order = [](const PageTable& t) {
    std::vector<int> v;
    for (const auto& e : t.entries) {
      if (e.title_id == 0) break;
      v.push_back(e.page_index);
    }
    return v;
  };
  // The row is the start number, the values are page indexes, and the two differ. A start counts
  // places in the default order 0,1,2,4,3,5, so start 3 brings page 4 to the front and start 4
  // brings page 3; the remaining pages keep their order.
  const std::vector<int> want[6] = {
      {0, 1, 2, 4, 3, 5, 6, 7}, {1, 0, 2, 4, 3, 5, 6, 7}, {2, 0, 1, 4, 3, 5, 6, 7},
      {4, 0, 1, 2, 3, 5, 6, 7}, {3, 0, 1, 2, 4, 5, 6, 7}, {5, 0, 1, 2, 4, 3, 6, 7},
  };
  EXPECT_EQ(want[0], order(DefaultPageTable()));
  for (int start = 0; start < 6; ++start) {
    PageTable t;
    EXPECT_EQ(1, ArrangePageTable(t, start));
    EXPECT_EQ(want[start], order(t)) << start;
    // Eight pages fill entries 0 to 7, so entry 8 has to be the end mark.
    EXPECT_EQ(0, t.entries[8].title_id);
  }
  // Leaves start 3 as the last valid arrangement. The fresh tables below were never arranged, yet
  // come out in that order, so it is remembered outside the table.
  PageTable t3;
  ArrangePageTable(t3, 3);
  // 6 is the first number past the valid starts 0 to 5. The answer is 0 for these, but the table
  // is still put in order.
  for (int start : {9, -1, 6}) {
    PageTable fresh = DefaultPageTable();
    EXPECT_EQ(0, ArrangePageTable(fresh, start));
    EXPECT_EQ(want[3], order(fresh)) << start;
  }
  const PageTable d = DefaultPageTable();
  // Titles and procedures stand in default order: entry 3 is Image Quality and entry 4 is Effect,
  // although their page indexes are 4 and 3.
  const int32_t titles[8] = {4517, 4518, 4519, 4175, 4158, 4520, 4198, 4215};
  const DLGPROC procs[8] = {BasicPageProc,  FinishingPageProc, PaperHandlingPageProc, ImageQualityPageProc,
                            EffectPageProc, OthersPageProc,    FontsPageProc,         ConfigurationPageProc};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(titles[i], d.entries[static_cast<std::size_t>(i)].title_id);
    EXPECT_EQ(procs[i], d.entries[static_cast<std::size_t>(i)].proc);
  }
}

// The page records: 104 bytes, title and help, the resource library's templates (the Effect
// page always 140, the Others page always 152, whatever the order), the context as lParam;
// the handles land in the context's slots by page index.
TEST_F(SheetsTest, DocumentPagesInStartOrderWithTheirTemplates) {
  Install();
  struct Case {
    int start;
    std::vector<std::u16string> titles;
    std::vector<WORD> templates;
  };
  const Case cases[] = {
      {3,
       {u"Image Quality", u"Basic", u"Finishing", u"Paper Handling", u"Effect", u"Others"},
       {127, 127, 127, 127, 140, 152}},
      {5,
       {u"Others", u"Basic", u"Finishing", u"Paper Handling", u"Image Quality", u"Effect"},
       {152, 127, 127, 127, 127, 140}},
      {4,
       {u"Effect", u"Basic", u"Finishing", u"Paper Handling", u"Image Quality", u"Others"},
       {140, 127, 127, 127, 127, 152}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // Each case gets a new fixture and an empty page list. The last case's sheet is left to the
    // TearDown that the test framework runs.
    TearDown();
    SetUp();
    Install();
    DevmodeBuffer in = PrinterDevmode();
    in.Private().StartPage() = static_cast<int16_t>(c.start);
    // StartPage lies in the part the checksum covers. Without a new checksum INIT would take the
    // private part from the printer, and the case's start page would be lost.
    UpdatePrivateChecksum(in.PrivateBytes());
    ASSERT_EQ(1, InitDocument(in.Public()));
    EXPECT_EQ(1u, info_.Result);
    EXPECT_EQ(c.titles, Titles());
    UIContext* ctx = Context();
    ASSERT_NE(nullptr, ctx);
    for (std::size_t i = 0; i < g_added.size(); ++i) {
      EXPECT_EQ(c.templates[i], g_added[i].template_id) << i;
      EXPECT_EQ(104u, g_added[i].size);
      EXPECT_EQ(0x28u, g_added[i].flags);
      EXPECT_EQ(reinterpret_cast<LPARAM>(ctx), g_added[i].param);
      EXPECT_EQ(ctx->ResourceLibrary, g_added[i].instance);
    }
    EXPECT_EQ(reinterpret_cast<HANDLE>(0x100 + 2), ctx->PageHandles[0]);  // Basic: second added
    // Index 6 is the Fonts page, which belongs to the device sheet, so its slot stays empty here.
    EXPECT_EQ(nullptr, ctx->PageHandles[6]);
    EXPECT_EQ(1, ctx->IsPropertySheet);
    EXPECT_EQ(u"P1", plat::U16View(ctx->PrinterName));
    EXPECT_EQ(out_.Public(), ctx->SheetDevmode);
    EXPECT_EQ(u"Context Driver", out_.Private().DriverName().Get());
  }
}

TEST_F(SheetsTest, ARefusedPageEndsInitWithZeroAndDestroyFreesOnce) {
  Install();
  // Set after SetUp, which puts it back to -1.
  g_refuse_at = 2;
  EXPECT_EQ(0, InitDocument(nullptr));
  EXPECT_EQ(0u, info_.Result);
  EXPECT_EQ(2u, g_added.size());
  // The context outlives the failed INIT, so a caller still has to send DESTROY when UserData is
  // set.
  ASSERT_NE(nullptr, Context());
  // The library has already been let go and its pointer cleared, which keeps DESTROY from
  // releasing it again.
  EXPECT_EQ(nullptr, Context()->ResourceLibrary);
  // TearDown's DESTROY frees the context and the mediator (the sanitizer build sees a second
  // release of the library or the context).
}

TEST_F(SheetsTest, InitRepairsTheInputDevmode) {
  Install();
  const DevmodeBuffer printer_dm = PrinterDevmode();
  struct Case {
    const char* name;
    short copies;
    bool bad_checksum;
    bool bad_public;
    short want_copies;
    short want_orientation;
  };
  // Copies from 1 to 999 are the range in view: 0 and 1000 both become 1, while 999 stays. A bad
  // checksum costs the input its private part alone; a bad public part costs it both, so the 3
  // copies turn into the printer's 1.
  const Case cases[] = {
      {"0 copies", 0, false, false, 1, 1},
      {"1000 copies", 1000, false, false, 1, 1},
      {"999 copies", 999, false, false, 999, 1},
      {"bad private checksum keeps the public part", 3, true, false, 3, 1},
      {"bad public part takes the printer's", 3, false, true, 1, printer_dm.Public()->dmOrientation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevmodeBuffer in = printer_dm;
    in.Public()->dmCopies = c.copies;
    in.Public()->dmOrientation = 1;
    // A mark in the private part: finding 7 in the output means the input's private part was used.
    in.Private().TonerSave() = 7;
    // The checksum is made right first and then, in one case, put off by one, so that case differs
    // from a good input in the checksum alone.
    UpdatePrivateChecksum(in.PrivateBytes());
    if (c.bad_checksum) in.Private().Checksum() = in.Private().Checksum() + 1;
    if (c.bad_public) in.Public()->dmSpecVersion = 0x0300;
    // Taken after the last change to the input, so the comparison below shows what INIT itself did
    // to it.
    const DevmodeBuffer before = in;
    ASSERT_EQ(1, InitDocument(in.Public()));
    EXPECT_EQ(c.want_copies, out_.Public()->dmCopies);
    EXPECT_EQ(c.want_orientation, out_.Public()->dmOrientation);
    EXPECT_EQ(c.bad_checksum || c.bad_public ? printer_dm.Private().TonerSave() : 7u, out_.Private().TonerSave());
    EXPECT_EQ(0, std::memcmp(before.bytes.data(), in.bytes.data(), kDevmodeSize)) << "input changed";
    // Sent by hand because the next InitDocument clears info_ and with it the pointer to this
    // context.
    info_.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(1, DocumentPropertySheets(&info_, 0));
    EXPECT_EQ(0u, info_.UserData);
  }
}

// An input whose sizes do not cover a whole device mode is never read past them.
TEST_F(SheetsTest, InitWithAShortInputTakesThePrintersDevmode) {
  Install();
  const DevmodeBuffer printer_dm = PrinterDevmode();
  // A heap block of exactly the public size, so reading the missing private part would leave the
  // block, which a sanitizer build reports.
  auto short_in = std::make_unique<BYTE[]>(kPublicDevmodeSize);
  std::memcpy(short_in.get(), printer_dm.bytes.data(), kPublicDevmodeSize);
  auto* dm = reinterpret_cast<DEVMODEW*>(short_in.get());
  dm->dmDriverExtra = 0;
  // Differs from the printer's 2, so the output's orientation tells which device mode was taken.
  // The check below makes sure the printer still has 2.
  dm->dmOrientation = 1;
  ASSERT_EQ(2, printer_dm.Public()->dmOrientation);
  ASSERT_EQ(1, InitDocument(dm));
  EXPECT_EQ(2, out_.Public()->dmOrientation);
  EXPECT_EQ(0, std::memcmp(printer_dm.PrivateBytes(), out_.PrivateBytes(), kPrivateDevmodeSize));
}

// An output buffer declared smaller than a whole device mode is never written: INIT fails, and
// SET_RESULT finds no sheet to finish.
TEST_F(SheetsTest, InitWithAShortOutputWritesNothing) {
  Install();
  // The public part alone, and one byte less than a whole device mode.
  for (DWORD size : {DWORD(220), DWORD(kDevmodeTotalSize - 1)}) {
    SCOPED_TRACE(size);
    // A byte pattern over the real, full-sized buffer makes any write visible, also one past the
    // declared size.
    out_.bytes.fill(0xEE);
    EXPECT_EQ(0, InitDocument(nullptr, DM_PROMPT | DM_COPY, size));
    EXPECT_EQ(0u, info_.Result);
    EXPECT_EQ(0u, info_.UserData);
    // With no context in UserData there is nothing to finish, and the answer is 0.
    EXPECT_EQ(0, SetResult());
    EXPECT_TRUE(std::all_of(out_.bytes.begin(), out_.bytes.end(), [](BYTE b) { return b == 0xEE; }));
    EXPECT_TRUE(g_added.empty());
  }
}

// SET_RESULT finishes the private part of the sheet's device mode.
TEST_F(SheetsTest, SetResultFinishesThePrivatePart) {
  Install();
  struct Case {
    const char* name;
    short orientation, duplex;
    int pages_per_sheet;
    uint32_t duplex_mode;
    short booklet;
    short want_duplex;
  };
  // Mode 1 on portrait gives dmDuplex 2 and mode 2 gives 3; landscape swaps them. 2 up and 8 up
  // turn the page, so portrait with mode 1 becomes 3, while 4 up does not. Mode 0 gives 1,
  // simplex. A booklet gives 3 where the same portrait case gave 2. A dmDuplex of 0 stays 0 even
  // with a booklet, and the unknown mode 7 leaves the 2 it found.
  const Case cases[] = {
      {"portrait, long edge", 1, 1, 1, 1, 0, 2},    {"portrait, short edge", 1, 1, 1, 2, 0, 3},
      {"landscape, long edge", 2, 1, 1, 1, 0, 3},   {"landscape, short edge", 2, 1, 1, 2, 0, 2},
      {"2 up turns portrait", 1, 1, 2, 1, 0, 3},    {"8 up turns landscape", 2, 1, 8, 1, 0, 2},
      {"4 up keeps portrait", 1, 1, 4, 1, 0, 2},    {"simplex mode", 1, 2, 1, 0, 0, 1},
      {"duplex off stays off", 1, 0, 1, 1, 1, 0},   {"booklet forces 3", 1, 1, 1, 1, 1, 3},
      {"unknown mode leaves it", 1, 2, 1, 7, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, InitDocument(nullptr));
    DEVMODEW* dm = out_.Public();
    PrivateDevmode pd = out_.Private();
    dm->dmOrientation = c.orientation;
    dm->dmDuplex = c.duplex;
    pd.PagesPerSheet() = c.pages_per_sheet;
    pd.DuplexMode() = c.duplex_mode;
    pd.BookletMode() = c.booklet;
    // A leftover well behind the text that SET_RESULT writes; it has to read 0 afterwards, so old
    // header bytes do not survive.
    pd.JobHeaderArea()[600] = 'x';
    EXPECT_EQ(1, SetResult());
    EXPECT_EQ(1u, info_.Result);
    EXPECT_EQ(c.want_duplex, dm->dmDuplex);
    // The copy is a 16-bit field, hence the cast of the expected number.
    EXPECT_EQ(static_cast<int16_t>(c.pages_per_sheet), pd.PagesPerSheetCopy());
    const std::string prefix = "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n";
    EXPECT_EQ(0, std::memcmp(prefix.data(), pd.JobHeaderArea().data(), prefix.size()));
    EXPECT_EQ(0, pd.JobHeaderArea()[600]);
    // The fields above were changed without a new checksum, so this holds because SET_RESULT
    // computes one after its own changes.
    EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, pd.data()));
    EXPECT_EQ(-100, pd.KitPresetA());
    EXPECT_EQ(-100, pd.KitPresetB());
    EXPECT_EQ(1u, dm->dmICMMethod);
    EXPECT_EQ(1u, pd.ColourModel());
    info_.Reason = PROPSHEETUI_REASON_DESTROY;
    DocumentPropertySheets(&info_, 0);
  }
}

TEST_F(SheetsTest, SetResultShiftsTheInsertTableForDuplex) {
  Install();
  struct Case {
    const char* name;
    uint32_t duplex_mode;
    int entries;  // pages 1, 5, 9 ... then 0
    std::vector<int16_t> want_pages;
    bool full_table_end = false;
  };
  // With duplex the entry for page 1 is dropped and the rest move up one place: 1, 5, 9 becomes 5,
  // 9, 0. In simplex the table stays as it was.
  const Case cases[] = {
      {"duplex drops page 1", 1, 3, {5, 9, 0, 0}},
      {"short edge drops page 1", 2, 2, {5, 0, 0}},
      {"simplex keeps it", 0, 3, {1, 5, 9, 0}},
      {"50 entries: the last becomes an end entry", 1, 50, {5, 9, 13}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, InitDocument(nullptr));
    PrivateDevmode pd = out_.Private();
    pd.DuplexMode() = c.duplex_mode;
    // The four columns get different values from the same index, so a column that moved without
    // the others would show. Entry 1 holds page 5, kind 2, source 301 and media 11.
    for (int i = 0; i < 50; ++i) {
      const bool used = i < c.entries;
      pd.InsertPage()[i] = used ? static_cast<int16_t>(1 + 4 * i) : 0;
      pd.InsertKind()[i] = used ? static_cast<uint8_t>(i % 3 + 1) : 0;
      pd.InsertSource()[i] = used ? static_cast<int16_t>(300 + i) : 0;
      pd.InsertMedia()[i] = used ? static_cast<uint8_t>(10 + i) : 0;
    }
    EXPECT_EQ(1, SetResult());
    for (std::size_t i = 0; i < c.want_pages.size(); ++i) EXPECT_EQ(c.want_pages[i], pd.InsertPage()[i]) << i;
    if (c.duplex_mode != 0) {
      // The first place now holds what was entry 1, in kind, source and media as well as page.
      EXPECT_EQ(static_cast<uint8_t>(1 % 3 + 1), pd.InsertKind()[0]);
      EXPECT_EQ(301, pd.InsertSource()[0]);
      EXPECT_EQ(11, pd.InsertMedia()[0]);
    }
    if (c.full_table_end) {
      // In a full table the old last entry, page 197, moves from place 49 to 48. No entry follows
      // to fill place 49, so it is given the values of an end entry: page 0, kind 0, source 265,
      // media 1.
      EXPECT_EQ(1 + 4 * 49, pd.InsertPage()[48]);
      EXPECT_EQ(0, pd.InsertPage()[49]);
      EXPECT_EQ(0, pd.InsertKind()[49]);
      EXPECT_EQ(265, pd.InsertSource()[49]);
      EXPECT_EQ(1, pd.InsertMedia()[49]);
    }
    info_.Reason = PROPSHEETUI_REASON_DESTROY;
    DocumentPropertySheets(&info_, 0);
  }
}

TEST_F(SheetsTest, SetResultPapersCoversAndOverlay) {
  Install();
  ASSERT_EQ(1, InitDocument(nullptr));
  DEVMODEW* dm = out_.Public();
  PrivateDevmode pd = out_.Private();
  // Paper sizes are in tenths of a millimetre: code 3 is 2794 by 4318, or 279.4 x 431.8 mm.
  dm->dmPaperSize = 3;
  pd.OutputSizeMode() = 1;
  pd.OutputPaperSize() = 4;  // looked up as 3
  pd.FrontCoverKind() = 1;   // own paper from a drawer: kept
  pd.FrontCoverSource() = 7;
  pd.FrontCoverPaper() = 1;
  // Same kind and paper as the front cover; the source 265 alone makes the difference. A cleared
  // paper reads -1 with dimensions of 0.
  pd.BackCoverKind() = 1;  // from the job's source: cleared
  pd.BackCoverSource() = 265;
  pd.BackCoverPaper() = 1;
  // The source is the front cover's drawer 7 again, so here it is the kind that clears the paper.
  pd.InterleaveKind() = 2;  // kind 2: cleared
  pd.InterleaveSource() = 7;
  pd.InterleavePaper() = 9;
  pd.InsertPaper() = 9;
  // A mode with its file name cleared: the mode comes back as 0 and the name as "#".
  pd.OverlayMode() = 4;
  pd.OverlayFile().Clear();
  EXPECT_EQ(1, SetResult());
  EXPECT_EQ(2794, dm->dmPaperWidth);
  EXPECT_EQ(4318, dm->dmPaperLength);
  EXPECT_EQ(2794, pd.OutputPaperWidth());
  EXPECT_EQ(4318, pd.OutputPaperLength());
  EXPECT_EQ(1, pd.FrontCoverPaper());
  EXPECT_EQ(2159, pd.FrontCoverWidth());
  EXPECT_EQ(2794, pd.FrontCoverLength());
  EXPECT_EQ(-1, pd.BackCoverPaper());
  EXPECT_EQ(0, pd.BackCoverWidth());
  EXPECT_EQ(-1, pd.InterleavePaper());
  EXPECT_EQ(0, pd.InterleaveLength());
  EXPECT_EQ(2100, pd.InsertPaperWidth());
  EXPECT_EQ(2970, pd.InsertPaperLength());
  EXPECT_EQ(0, pd.OverlayMode());
  EXPECT_EQ(u"#", pd.OverlayFile().Get());
  // The mode is 0 by now, yet the size is 1024, because the call began with mode 4. The second
  // SET_RESULT begins with mode 0 and sets the size to 0.
  EXPECT_EQ(1024, pd.OverlayBufferSize());
  pd.OverlayMode() = 0;
  EXPECT_EQ(1, SetResult());
  EXPECT_EQ(0, pd.OverlayBufferSize());
}

// DrvDocumentProperties never shows a sheet: the output size is the input's dmSize, so a
// plain 220-byte input writes nothing.
TEST_F(SheetsTest, DocumentPropertiesWithoutASheet) {
  Install();
  DevmodeBuffer in = PrinterDevmode();
  in.Public()->dmOrientation = 2;
  UpdatePrivateChecksum(in.PrivateBytes());
  DevmodeBuffer out;
  // The pattern tells a call that wrote nothing from one that wrote zeros, since the answer is 1
  // in both situations.
  out.bytes.fill(0xEE);
  EXPECT_EQ(4088, DocumentProperties(nullptr, printer_, name_.data(), out.Public(), in.Public(), 0));
  EXPECT_EQ(1, DocumentProperties(nullptr, printer_, name_.data(), out.Public(), in.Public(), DM_COPY | DM_MODIFY));
  EXPECT_EQ(0xEE, out.bytes[0]) << "dmSize 220 gives no output";
  EXPECT_EQ(1, DocumentProperties(nullptr, printer_, name_.data(), out.Public(), nullptr, DM_COPY | DM_PROMPT));
  EXPECT_EQ(0xEE, out.bytes[0]) << "no input: 220 bytes are too few";
  // The whole size moves into dmSize and the extra goes to 0, so the sum is still 4088 while the
  // output now counts as large enough.
  in.Public()->dmSize = 4088;
  in.Public()->dmDriverExtra = 0;
  EXPECT_EQ(1, DocumentProperties(nullptr, printer_, name_.data(), out.Public(), in.Public(), DM_COPY | DM_MODIFY));
  EXPECT_EQ(2, out.Public()->dmOrientation);
  EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out.PrivateBytes()));
}

}  // namespace

namespace {

// The device sheet: Fonts and Configuration only; the port decides the network flag.
TEST_F(SheetsTest, DeviceSheetPagesAndThePortRule) {
  struct Case {
    const char16_t* port;
    int16_t network;
  };
  // The colon matters for LPT: "LPT1:" is local but "LPT1" counts as network. USB001 is local
  // without one, and names that match no local form, such as NulPort, count as network.
  const Case cases[] = {{u"FILE:", 0}, {u"USB001", 0},       {u"LPT1:", 0},  {u"LPT1", 1},
                        {u"COM2:", 0}, {u"IP_127.0.0.1", 1}, {u"NulPort", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.port));
    TearDown();
    SetUp();
    mfptest::PrinterBuilder b = SheetPrinter();
    // The port has to be set before the printer is installed, as INIT reads it from there.
    b.Port(c.port);
    Install(b);
    ASSERT_EQ(1, InitDevice());
    EXPECT_EQ((std::vector<std::u16string>{u"Fonts", u"Configuration"}), Titles());
    UIContext* ctx = Context();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(c.network, ctx->NetworkPort);
    EXPECT_EQ(1, ctx->IsDeviceSheet);
    // The handles are those of the first and second page added, but they lie at page indexes 6 and
    // 7, not at 0 and 1.
    EXPECT_EQ(reinterpret_cast<HANDLE>(0x101), ctx->PageHandles[6]);
    EXPECT_EQ(reinterpret_cast<HANDLE>(0x102), ctx->PageHandles[7]);
    EXPECT_EQ(nullptr, ctx->PageHandles[0]);
  }
  // SET_RESULT stores the sheet's device settings.
  Context()->DeviceInfo->info.MemoryMB = 512;
  // Works on the sheet of the last case, which is still open after the loop.
  info_.Reason = PROPSHEETUI_REASON_SET_RESULT;
  EXPECT_EQ(1, DevicePropertySheets(&info_, 0));
  DWORD type = 0, needed = 0;
  BYTE stored[40] = {};
  // Read back from the printer's stored data and not from the context, so the value must really
  // have been saved.
  ASSERT_EQ(ERROR_SUCCESS, GetPrinterDataW(printer_, const_cast<LPWSTR>(u"DeviceInfo"), &type, stored, 40, &needed));
  // The low byte comes first: 512 is stored as 0 and 2, and 0 | 2 << 8 gives 512.
  EXPECT_EQ(512u, stored[0] | stored[1] << 8);
}

// The document sheet through the platform's service: the six pages in tab order, OK runs
// SET_RESULT on the sheet's output and DESTROY frees the sheet.
TEST_F(SheetsTest, DocumentSheetThroughTheService) {
  Install();
  plat::automation::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  DevmodeBuffer in = PrinterDevmode();
  in.Private().StartPage() = 3;
  UpdatePrivateChecksum(in.PrivateBytes());
  header_ = {
      sizeof header_, 0, printer_, name_.data(), in.Public(), out_.Public(), 4088, DM_PROMPT | DM_COPY | DM_MODIFY};
  std::vector<std::u16string> titles;
  // Registered before the sheet is opened, because the call below returns after the sheet has
  // closed. These steps run while it is open.
  plat::automation::ExpectSheet(u"", [&](plat::automation::SheetDriver& d) {
    for (int i = 0; i < d.PageCount(); ++i) titles.push_back(d.PageTitle(i));
    d.ChoosePage(u"Effect");
    d.Ok();
  });
  DWORD result = 0;
  EXPECT_EQ(CPSUI_OK,
            CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &result));
  EXPECT_EQ(
      (std::vector<std::u16string>{u"Image Quality", u"Basic", u"Finishing", u"Paper Handling", u"Effect", u"Others"}),
      titles);
  // A valid checksum and a preset of -100 are what SET_RESULT leaves behind, so they show that OK
  // reached it.
  EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out_.PrivateBytes()));
  EXPECT_EQ(-100, out_.Private().KitPresetA());
}

// The no-UI output: the model's colour fields, the device settings' font option, papers
// outside the table and the watermark file, which opens only in the user's work folder.
TEST_F(SheetsTest, NoUIOutputFollowsTheModelAndTheDeviceSettings) {
  struct Case {
    const char* name;
    bool colour;
    int16_t truetype_option;
    uint32_t want_font_count;
    int16_t want_font_option;
  };
  // The font option decides two fields: 1 gives a count of 3 and option 0, 3 gives no fonts and
  // 0x7FFF, and 0 gives 0 for both.
  const Case cases[] = {
      {"colour, device fonts", true, 1, 3, 0},
      {"mono, download", false, 3, 0, 0x7FFF},
      {"colour, TrueType as graphics", true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<BYTE> info(40, 0), config(864, 0);
    // The driver takes its font option from byte 28 of the stored DeviceInfo, so it is written
    // before the printer is installed.
    info[28] = static_cast<BYTE>(c.truetype_option);
    mfptest::PrinterBuilder b = SheetPrinter(c.colour);
    b.Data(u"DeviceInfo", REG_BINARY, info).Data(u"PrinterData", REG_BINARY, config);
    Install(b);
    DevmodeBuffer in = PrinterDevmode();
    in.Public()->dmColor = 0;
    in.Public()->dmICMMethod = 3;
    // No paper of the table has this code; the output falls back to paper 9, 2100 by 2970.
    in.Public()->dmPaperSize = 200;
    for (int i = 0; i < 12; ++i) in.Private().ColourBalance()[i] = 5;
    in.Private().Resolution() = 1200;
    // The input's 9 and 77 match no expected result, so either one in the output would mean the
    // value was copied and not worked out from the device settings.
    in.Private().FontOptionValue() = 9;
    in.Private().DeviceFontCount() = 77;
    UpdatePrivateChecksum(in.PrivateBytes());
    DevmodeBuffer out;
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, name_.data(), in.Public(), out.Public(), 4088, DM_COPY | DM_MODIFY};
    EXPECT_EQ(1, DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)));
    const DEVMODEW* dm = out.Public();
    const DWORD colour_fields = DM_COLOR | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE;
    // The four colour fields are expected together on a colour model and all absent on a mono one.
    EXPECT_EQ(c.colour ? colour_fields : 0u, dm->dmFields & colour_fields);
    EXPECT_EQ(c.colour ? 1u : 0u, out.Private().ColourModel());
    EXPECT_EQ(c.colour ? 3u : 0u, dm->dmICMMethod);
    EXPECT_EQ(c.colour ? 5 : 0, out.Private().ColourBalance()[11]);
    EXPECT_NE(0, dm->dmColor);
    EXPECT_EQ(1200, dm->dmPrintQuality);
    EXPECT_EQ(1200, dm->dmYResolution);
    EXPECT_NE(0u, dm->dmFields & DM_DUPLEX);
    EXPECT_EQ(c.want_font_count, out.Private().DeviceFontCount());
    EXPECT_EQ(c.want_font_option, out.Private().FontOptionValue());
    EXPECT_EQ(9, dm->dmPaperSize);  // 200: the default paper, with its dimensions
    EXPECT_EQ(2100, dm->dmPaperWidth);
    EXPECT_EQ(2970, dm->dmPaperLength);
    EXPECT_EQ(1, ValidatePrivateDevmode(nullptr, out.PrivateBytes()));
  }
}

TEST_F(SheetsTest, NoUIWatermarkFileOpensOnlyInTheWorkFolder) {
  Install();
  WCHAR folder[260] = {};
  ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
  const std::u16string inside = std::u16string(plat::U16View(folder)) + u"\\mark.wmf";
  const std::u16string outside = u"C:\\Windows\\outside.wmf";
  // Both files exist, so the outside one is turned down for where it lies and not because it is
  // missing.
  for (const std::u16string& path : {inside, outside}) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
  }
  struct Case {
    std::u16string file;
    uint32_t flags;
    bool kept;
  };
  // Flags 0x20, 0x40 and 4 make the driver look for a file. A path outside the folder, one that
  // steps out of it with "..", or a missing file clears flags, name and index together. With flag
  // 1 the name is not looked at, so even the outside path stays.
  const Case cases[] = {
      {inside, 0x20, true},
      {outside, 0x20, false},
      {std::u16string(plat::U16View(folder)) + u"\\..\\mark.wmf", 0x40, false},
      {std::u16string(plat::U16View(folder)) + u"\\missing.wmf", 4, false},
      {outside, 1, true},  // no file named by these flags: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.file));
    DevmodeBuffer in = PrinterDevmode();
    in.Private().WatermarkFlags() = c.flags;
    in.Private().WatermarkFile().Set(c.file);
    in.Private().WatermarkIndex() = 2;
    UpdatePrivateChecksum(in.PrivateBytes());
    DevmodeBuffer out;
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, name_.data(), in.Public(), out.Public(), 4088, DM_COPY | DM_MODIFY};
    EXPECT_EQ(1, DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)));
    EXPECT_EQ(c.kept ? c.flags : 0u, out.Private().WatermarkFlags());
    EXPECT_EQ(c.kept ? c.file : u"", out.Private().WatermarkFile().Get());
    EXPECT_EQ(c.kept ? 2 : 0, out.Private().WatermarkIndex());
  }
}

}  // namespace

namespace {

// Gives an empty string when the id is not found, since LoadStringW then answers 0. Text longer
// than 127 characters is cut.
std::u16string StringOf(HMODULE library, UINT id) {
  WCHAR text[128] = {};
  const int n = LoadStringW(library, id, text, 128);
  return std::u16string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The printer reinstalled with other resources while a mediator still holds the old ones: the
// held library stays whole until the mediator frees it, and a new mediator gets the new one.
TEST_F(SheetsTest, AReinstallWhileAMediatorHoldsTheResourcesLeavesThemWhole) {
  Install();
  // Held by pointer so the test can choose the moment at which the mediator lets go of the
  // library.
  auto held = std::make_unique<CMediator>(&DriverMediatorServices());
  held->Init(printer_);
  ASSERT_NE(nullptr, held->GetResourceLibrary());
  EXPECT_EQ(u"Ledger (11 x 17'')", StringOf(held->GetResourceLibrary(), 4003));
  Pieces p;
  p.model = false;
  p.resource_library = "prnres_test";
  mfptest::PrinterBuilder b = ContextPrinter(p, name_);
  // Replaces the printer of the same name, this time with another resource library, while the
  // first mediator is still alive.
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(SheetModelBytes(true))).Replace();
  InstallAndOpen(b);
  // The same string id through the old handle must give the old text, so the reinstall neither
  // unloaded nor swapped the library in use.
  EXPECT_EQ(u"Ledger (11 x 17'')", StringOf(held->GetResourceLibrary(), 4003));
  // Frees the old resources before the new mediator asks for its own. The different text for id
  // 4003 below then proves that it got the new library.
  held.reset();
  CMediator fresh(&DriverMediatorServices());
  fresh.Init(printer_);
  EXPECT_EQ(u"Tabloid 11 x 17 inches (279.4 x 431.8 millimetres), long-edge feed",
            StringOf(fresh.GetResourceLibrary(), 4003));
}

}  // namespace
