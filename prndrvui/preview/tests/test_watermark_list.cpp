// The watermark list file: the default list and the template against golden bytes written at
// literal offsets, the damaged-list table, the context's list, the writer's temporary file,
// the printer-deleted clean-up; the transparency encoding and the colour table.
#include <algorithm>
#include <cstring>

#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "mfptest/sweep.h"
#include "watermark_fixture.h"

namespace {

using namespace wmtest;

constexpr std::size_t kRecord = 1396;

// The template of the watermark model with Letter (inches) or another paper.
Golden TemplateRecord(bool letter, bool japanese = false) {
  Golden g(kRecord);
  g.text(134, japanese ? u"MS Pgothic" : u"Arial").u8(262, japanese ? 128 : 0).u16(272, 72).u32(284, 0x808080);
  g.u32(300, letter ? 0 : 1);
  return g;
}

// None, the three factory watermarks of the model, the template: by hand from the record table.
std::vector<BYTE> DefaultListGolden() {
  Golden none(kRecord);
  none.text(4, u"None");
  Golden confidential(kRecord);  // colour id 4999 is outside the table: the colour stays 0
  confidential.text(4, u"CONFIDENTIAL").text(134, u"Arial").u16(272, 72).u32(276, 2).u16(280, 450);
  confidential.u32(288, 10).u32(292, 0xFFFFFFEC).u32(296, 7).u32(300, 1).u32(1356, 1).u32(1392, 0x808080);
  Golden draft(kRecord);  // 40,000 points wrap in 16 bits; -45 degrees is -450
  draft.text(4, u"DRAFT").text(134, u"Arial").u16(272, 0x9C40).u32(276, 1).u16(280, 0xFE3E).u32(284, 0x0000FF);
  draft.u32(1356, 1);
  Golden copy(kRecord);
  copy.text(4, u"COPY").text(134, u"MS Pgothic").u16(272, 36).u32(284, 0x808080).u32(288, 0xFFFFFF9C);
  copy.u32(292, 250).u32(300, 1).u32(1356, 1);
  std::vector<BYTE> list;
  for (const Golden* g : {&none, &confidential, &draft, &copy}) list.insert(list.end(), g->b.begin(), g->b.end());
  const Golden last = TemplateRecord(true);
  list.insert(list.end(), last.b.begin(), last.b.end());
  return list;
}

std::vector<BYTE> RecordWithCaption(std::u16string_view caption) {
  Golden g(kRecord);
  g.text(4, caption);
  return g.b;
}

std::vector<BYTE> Join(const std::vector<std::vector<BYTE>>& records) {
  std::vector<BYTE> all;
  for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

class WatermarkListTest : public WatermarkTest {
 protected:
  CMediator& LetterMediator(const mfptest::PrinterBuilder& b = WatermarkPrinter()) {
    CMediator& m = Mediator(b);
    DriverDefaults(&m)->devmode.Public()->dmPaperSize = 1;
    return m;
  }
};

// The list's path may take 259 characters, the longest path the file calls open; one more,
// or no work folder, gives none.
TEST(WatermarkListPath, LongestPathTheFileCallsOpen) {
  const std::u16string name = u"\\BrkPS.wmf";
  for (std::size_t length : {std::size_t{200}, std::size_t{259}, std::size_t{260}}) {
    SCOPED_TRACE(length);
    const std::u16string folder = u"C:\\" + std::u16string(length - name.size() - 3, u'w');
    const std::u16string path = WatermarkListPathIn(folder);
    EXPECT_EQ(length < MAX_PATH ? folder + name : u"", path);
  }
  EXPECT_EQ(u"", WatermarkListPathIn(u""));
}

TEST(WatermarkEncoding, TransparencyAndColourTable) {
  const std::pair<int, COLORREF> greys[] = {{0, 0}, {1, 0x030303}, {50, 0x808080}, {99, 0xFCFCFC}, {100, 0xFFFFFF}};
  for (auto [percent, grey] : greys) {
    EXPECT_EQ(grey, WatermarkGreyOfPercent(percent)) << percent;
    EXPECT_EQ(percent, WatermarkPercentOfGrey(grey)) << percent;
  }
  WatermarkColorTable table;
  EXPECT_EQ(0x1891FFu, table.ColorOfName(4324));
  EXPECT_EQ(0xFFFFFFu, table.ColorOfName(4314)) << "Custom until replaced";
  EXPECT_FALSE(table.ColorOfName(4999));
  EXPECT_EQ(5, table.IndexOfColor(0x82C800));
  EXPECT_EQ(-1, table.IndexOfColor(0xFFFFFF)) << "the Custom slot is not searched by colour";
  table.SetCustom(0x123456);
  EXPECT_EQ(0x123456u, table.ColorOfName(4314));
  EXPECT_EQ(-1, table.IndexOfColor(0x123456));
}

// A fresh default list: None, the factory watermarks in model order, the template; written
// whole, with no temporary file left beside it.
TEST_F(WatermarkListTest, DefaultListGoldenBytes) {
  CMediator& m = LetterMediator();
  EXPECT_EQ(1, CreateDefaultWatermarkList(printer_, &m));
  const std::vector<BYTE> file = ReadHost(ListHost());
  EXPECT_EQ("", FirstDifference(DefaultListGolden(), file));
  EXPECT_EQ(std::vector<std::string>{"BrkPS.wmf"}, WorkFiles());
}

// Without the resource library nothing is written and the builder says so; a template made
// then is left as the caller zeroed it.
TEST_F(WatermarkListTest, NoResourceLibrary) {
  PrinterPieces p;
  p.resources = false;
  CMediator& m = Mediator(WatermarkPrinter(p));
  EXPECT_EQ(0, CreateDefaultWatermarkList(printer_, &m));
  std::vector<BYTE> record(kRecord, 0);
  InitWatermarkTemplate(record.data(), printer_, &m);
  EXPECT_EQ(std::vector<BYTE>(kRecord, 0), record);
  std::unique_ptr<BYTE[]> list;
  EXPECT_EQ(0, ReadWatermarkList(&list, printer_));
  EXPECT_FALSE(list);
}

TEST_F(WatermarkListTest, TemplateByLanguageAndDefaultPaper) {
  struct Case {
    const char16_t* lcid;
    int paper;
    bool japanese, letter;
  };
  const Case cases[] = {{u"1033", 1, false, true}, {u"1041", 9, true, false}, {u"1036", 9, false, false}};
  CMediator& m = Mediator(WatermarkPrinter());
  for (const Case& k : cases) {
    SCOPED_TRACE(plat::ToUtf8(k.lcid));
    plat::SetMachineSetting("LCID", k.lcid);
    DriverDefaults(&m)->devmode.Public()->dmPaperSize = static_cast<short>(k.paper);
    std::vector<BYTE> record(kRecord, 0);
    InitWatermarkTemplate(record.data(), printer_, &m);
    EXPECT_EQ("", FirstDifference(TemplateRecord(k.letter, k.japanese).b, record));
  }
}

// What the reader makes of damaged or odd list files: the index of the last record, and the
// records handed out.
TEST_F(WatermarkListTest, DamagedListTable) {
  LetterMediator();
  Golden unterminated(kRecord);  // caption and face fill their fields with no NUL
  unterminated.text(4, std::u16string(65, u'A')).text(134, std::u16string(64, u'B'));
  std::vector<std::vector<BYTE>> full(23, RecordWithCaption(u"x"));
  full[0] = RecordWithCaption(u"None");
  struct Case {
    const char* what;
    std::optional<std::vector<BYTE>> file;
    int last;
    bool handed_out;
    std::u16string caption1;  // caption of record 1 after reading
    std::size_t file_size;    // the list file afterwards
  };
  const std::vector<BYTE> none = RecordWithCaption(u"None"), blank(kRecord, 0);
  const Case cases[] = {
      {"no file", std::nullopt, 0, false, u"", 0},
      {"empty file", std::vector<BYTE>(), 0, false, u"", 0},
      {"one record", none, 0, true, u"", kRecord},
      {"1,397 bytes: rebuilt", std::vector<BYTE>(kRecord + 1, 0x41), 4, true, u"CONFIDENTIAL", 5 * kRecord},
      {"another language", Join({RecordWithCaption(u"Aucun"), blank}), 1, true, u"", 2 * kRecord},
      {"unterminated texts", Join({none, unterminated.b}), 1, true, std::u16string(64, u'A'), 2 * kRecord},
      {"23 records", Join(full), 22, true, u"x", 23 * kRecord},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(ListHost());
    if (k.file) WriteHost(ListHost(), *k.file);
    std::unique_ptr<BYTE[]> list;
    EXPECT_EQ(k.last, ReadWatermarkList(&list, printer_));
    EXPECT_EQ(k.handed_out, list != nullptr);
    if (list && k.last >= 1) {
      WatermarkData one(list.get() + kRecord);
      EXPECT_EQ(k.caption1, one.Caption());
      if (k.caption1.size() == 64) {
        EXPECT_EQ(std::u16string(63, u'B'), one.Face());
      }
    }
    std::error_code ec;
    EXPECT_EQ(k.file_size, fs::exists(ListHost()) ? fs::file_size(ListHost(), ec) : 0);
  }
}

// The context takes the list with its template (n + 1 records); a list of another language
// is replaced by None and the template.
TEST_F(WatermarkListTest, ContextTakesTheWholeList) {
  CMediator& m = LetterMediator();
  const std::vector<BYTE> last = TemplateRecord(true).b;
  struct Case {
    std::u16string first;
    int count;
    std::u16string first_after;
  };
  const Case cases[] = {{u"None", 2, u"None"}, {u"None of these", 2, u"None of these"}, {u"Aucun", 1, u"None"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(plat::ToUtf8(k.first));
    WriteHost(ListHost(), Join({RecordWithCaption(k.first), RecordWithCaption(u"Mine"), last}));
    DevmodeBuffer d;
    GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
    UIContext* c = CreateUIContext(printer_, printer_, d.Public(), d.PrivateBytes(), &m);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(k.count, c->WatermarkCount);
    ASSERT_NE(nullptr, WatermarkRecord(c, std::size_t(c->WatermarkCount))) << "the template is in the block";
    EXPECT_EQ(k.first_after, WatermarkData(WatermarkRecord(c, 0)).Caption());
    EXPECT_EQ(u"", WatermarkData(WatermarkRecord(c, std::size_t(c->WatermarkCount))).Caption());
    FreeUIContext(c);
  }
}

// The context's list is written whole through a temporary file that replaces the list; a
// count past the context's block writes only what the block holds.
TEST_F(WatermarkListTest, WriterReplacesTheListWhole) {
  CMediator& m = LetterMediator();
  WriteHost(ListHost(), Join({RecordWithCaption(u"None"), RecordWithCaption(u"Old"), TemplateRecord(true).b}));
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
  UIContext* c = CreateUIContext(printer_, printer_, d.Public(), d.PrivateBytes(), &m);
  ASSERT_NE(nullptr, c);
  WatermarkData(WatermarkRecord(c, 1)).SetCaption(u"New");
  EXPECT_EQ(1, WriteWatermarkList(c, c->WatermarkList.get(), c->WatermarkCount));
  const std::vector<BYTE> want = Join({RecordWithCaption(u"None"), RecordWithCaption(u"New"), TemplateRecord(true).b});
  EXPECT_EQ("", FirstDifference(want, ReadHost(ListHost())));
  EXPECT_EQ(std::vector<std::string>{"BrkPS.wmf"}, WorkFiles()) << "no temporary file left";
  EXPECT_EQ(1, WriteWatermarkList(c, c->WatermarkList.get(), 40));
  EXPECT_EQ(3 * kRecord, ReadHost(ListHost()).size());
  FreeUIContext(c);
}

// A list write failed at any of its file calls, a torn write among them, leaves the old list
// whole and no temporary beside it.
TEST_F(WatermarkListTest, AWriteFailedAtAnyCallLeavesTheOldListWhole) {
  CMediator& m = LetterMediator();
  const std::vector<BYTE> before =
      Join({RecordWithCaption(u"None"), RecordWithCaption(u"Old"), TemplateRecord(true).b});
  WriteHost(ListHost(), before);
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
  UIContext* c = CreateUIContext(printer_, printer_, d.Public(), d.PrivateBytes(), &m);
  ASSERT_NE(nullptr, c);
  WatermarkData(WatermarkRecord(c, 1)).SetCaption(u"New");
  const std::vector<BYTE> after = Join({RecordWithCaption(u"None"), RecordWithCaption(u"New"), TemplateRecord(true).b});
  const auto report = mfptest::SweepCalls(
      "watermark list write", [&] { WriteHost(ListHost(), before); },
      [&] { return WriteWatermarkList(c, c->WatermarkList.get(), c->WatermarkCount) == 1; },
      [&](const mfptest::SweptCall&, bool ok) {
        EXPECT_EQ("", FirstDifference(ok ? after : before, ReadHost(ListHost())));
        EXPECT_EQ(std::vector<std::string>{"BrkPS.wmf"}, WorkFiles());
      },
      {mfptest::kFileCalls});
  EXPECT_GT(report.road_failed, 0u);
  FreeUIContext(c);
}

// The printer-deleted event deletes the rendered files of records 0 to n - 1; the template's
// name, names of another form and the list itself stay.
TEST_F(WatermarkListTest, PrinterDeletedRemovesRenderedFiles) {
  LetterMediator();
  const std::u16string work = WorkFolder();
  for (const char* f : {"0000000A.WM", "0000000A.CWM", "0000000B.WM", "0000000C.WM", "notmine.WM"})
    std::ofstream(WorkHost() / f) << "x";
  std::ofstream(Host("drive_c/Users/tester/victim.WM")) << "x";
  auto named = [&](std::u16string caption, std::u16string a, std::u16string b) {
    Golden g(kRecord);
    g.u32(0, 0x20).text(4, caption).text(316, a).text(836, b);
    return g.b;
  };
  WriteHost(ListHost(),
            Join({RecordWithCaption(u"None"), named(u"One", work + u"\\0000000A.WM", work + u"\\0000000A.CWM"),
                  named(u"Two", work + u"\\0000000B.WM", work + u"\\..\\..\\..\\victim.WM"),
                  named(u"", work + u"\\notmine.WM", u""), named(u"", work + u"\\0000000C.WM", u"")}));
  EXPECT_TRUE(HandlePrinterEvent(u"P1", kPrinterEventDelete, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"0000000C.WM", "BrkPS.wmf", "notmine.WM"}), WorkFiles());
  EXPECT_TRUE(fs::exists(Host("drive_c/Users/tester/victim.WM")));
}

}  // namespace
