// The pages' PostScript for covers, inserted sheets and the document's media, page by page,
// and the same text run through Ghostscript.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ghostscript.h"
#include "job_fixture.h"
#include "job_sheet_fixture.h"

namespace {

using jobtest::SheetCall;

// The name goes between PostScript parentheses as it stands, so the caller must have escaped it.
std::string MT(const std::string& name) { return "<</MediaType (" + name + ")>> setpagedevice "; }
std::string POS(int n) { return "\n<</MediaPosition " + std::to_string(n) + ">> setpagedevice "; }
// Unlike the other snippets this one ends without a blank, so whatever follows must begin with a
// newline; the cover cases add "\n" before THICK for that.
std::string SIZE(int w, int l) {
  return "\n<</PageSize [" + std::to_string(w) + " " + std::to_string(l) + "] /ImagingBBox null>> setpagedevice";
}
const std::string DFALSE = "\n<</Duplex false>> setpagedevice ";
std::string DTRUE(bool tumble) {
  return std::string("\n<</Duplex true /Tumble ") + (tumble ? "true" : "false") + "\n>> setpagedevice ";
}
// SAVE ends the text of a printed insert's first page, SAVEG the text that returns to the
// document's media. The constants here are built from earlier ones, so their order matters.
const std::string SAVE = "\n/GSpagesave save def\n";
const std::string SAVEG = SAVE + " gsave \n";
const std::string PLAIN = MT("Plain");
const std::string THICK = MT("Thick \\(Heavy\\) \\\\1");  // "Thick (Heavy) \1" escaped
const std::string A4 = SIZE(595, 842);
const std::string LETTER = SIZE(612, 792);
// The document's media: plain paper from the bypass tray (source 257) on A4.
const std::string DOC = PLAIN + POS(1) + A4;

// One devmode setup and the calls it must lead to, each given as page, result, text and back side.
// Result 4 is a blank sheet, after which the same page is asked for again and answers 1.
struct Case {
  const char* name;
  std::function<void(DEVMODEW*, PrivateDevmode)> setup;
  int pages;
  std::vector<SheetCall> calls;
};

// Tests give SheetDevmode() a setup that edits the settings, let RunSheets() play a job of some
// pages, and compare the recorded texts exactly, blanks and line breaks included.
class JobSheetTest : public jobtest::JobTest {
 protected:
  // Fills one slot of the parallel insert arrays. Kind 0 puts a blank sheet before the page, 1
  // prints that page on the insert, 2 prints the following page on its back as well. The source
  // needs 16 bits: 355 does not fit a byte.
  void Insert(PrivateDevmode pd, int slot, int page, int kind, int source, int media) {
    pd.InsertPage()[slot] = static_cast<std::int16_t>(page);
    pd.InsertKind()[slot] = static_cast<std::uint8_t>(kind);
    pd.InsertSource()[slot] = static_cast<std::int16_t>(source);
    pd.InsertMedia()[slot] = static_cast<std::uint8_t>(media);
  }
  // Mode 1 is a blank cover whatever both_sides says; mode 2 prints page 1 on the cover, and page
  // 2 too when both_sides is set. It is static so that setups without a capture can call it.
  static void FrontCover(PrivateDevmode pd, int mode, int both_sides) {
    pd.CoverMode() = static_cast<std::int16_t>(mode);
    pd.CoverBothSides() = static_cast<std::int16_t>(both_sides);
    pd.FrontCoverSource() = 256;  // the upper tray holds Letter
    pd.FrontCoverMedia()[0] = 2;
  }
};

TEST_F(JobSheetTest, PagesGetTheSnippetsOfTheirCoversAndInserts) {
  Install();
  const std::vector<Case> cases = {
      {"letter_first_page",
       [](DEVMODEW* dm, PrivateDevmode) { dm->dmPaperSize = 1; },
       2,
       {{1, 1, PLAIN + POS(1) + LETTER + DFALSE, 0}, {2, 1, "", 0}}},
      {"a4_first_page_duplex",
       [](DEVMODEW*, PrivateDevmode pd) { pd.DuplexMode() = 1; },
       3,
       {{1, 1, DOC + DTRUE(false), 0}, {2, 1, "", 1}, {3, 1, "", 0}}},
      {"landscape_duplex_long_edge_tumbles",
       [](DEVMODEW* dm, PrivateDevmode pd) {
         // Orientation decides what a duplex mode means: mode 1 gives Tumble true in landscape but
         // false in portrait, while PageSize stays [595 842].
         dm->dmOrientation = 2;
         pd.DuplexMode() = 1;
       },
       1,
       {{1, 1, DOC + DTRUE(true), 0}}},
      {"blank_cover",
       [](DEVMODEW*, PrivateDevmode pd) { FrontCover(pd, 1, 0); },
       2,
       {{1, 4, DFALSE + LETTER + "\n" + THICK + POS(0), 0}, {1, 1, DOC + DFALSE, 0}, {2, 1, "", 0}}},
      {"blank_cover_whatever_both_sides_says",
       [](DEVMODEW*, PrivateDevmode pd) { FrontCover(pd, 1, 1); },
       1,
       {{1, 4, DFALSE + LETTER + "\n" + THICK + POS(0), 0}, {1, 1, DOC + DFALSE, 0}}},
      {"printed_one_sided_cover",
       [](DEVMODEW*, PrivateDevmode pd) { FrontCover(pd, 2, 0); },
       3,
       {{1, 1, DFALSE + A4 + "\n" + THICK + POS(0), 0}, {2, 1, DOC + DFALSE, 0}, {3, 1, "", 0}}},
      {"printed_two_sided_cover",
       [](DEVMODEW*, PrivateDevmode pd) {
         // The cover takes pages 1 and 2, so the document's media return at page 3; after a
         // one-sided cover they return at page 2.
         FrontCover(pd, 2, 1);
         pd.DuplexMode() = 2;
       },
       3,
       {{1, 1, DTRUE(true) + A4 + "\n" + THICK + POS(0), 0}, {2, 1, "", 1}, {3, 1, DOC + DTRUE(true), 0}}},
      {"blank_insert_at_5",
       [this](DEVMODEW*, PrivateDevmode pd) { Insert(pd, 0, 5, 0, 256, 2); },
       6,
       {{1, 1, DOC + DFALSE, 0},
        {2, 1, "", 0},
        {3, 1, "", 0},
        {4, 1, "", 0},
        {5, 4, THICK + POS(0) + LETTER, 0},
        {5, 1, DOC + DFALSE, 0},
        {6, 1, "", 0}}},
      {"one_sided_insert_at_3",
       [this](DEVMODEW*, PrivateDevmode pd) { Insert(pd, 0, 3, 1, 261, 2); },
       5,
       {{1, 1, DOC + DFALSE, 0},
        {2, 1, "", 0},
        {3, 1, THICK + POS(5) + SAVE, 0},
        {4, 1, DOC + DFALSE + SAVEG, 0},
        {5, 1, "", 0}}},
      {"two_sided_insert_forcing_a_new_sheet",
       [this](DEVMODEW*, PrivateDevmode pd) {
         // Pages 1 and 2 fill a sheet. Page 3 would share the next one with page 4, where the
         // insert begins, so Duplex goes off for page 3 and on again at page 4. Page 6 returns to
         // the document's media.
         pd.DuplexMode() = 1;
         Insert(pd, 0, 4, 2, 355, 2);
       },
       6,
       {{1, 1, DOC + DTRUE(false), 0},
        {2, 1, "", 1},
        {3, 1, DFALSE, 0},
        {4, 1, THICK + POS(4) + DTRUE(false) + SAVE, 1},
        {5, 1, "", 0},
        {6, 1, DOC + DTRUE(false) + SAVEG, 1}}},
      {"media_type_past_the_list_and_a_driver_source",
       [](DEVMODEW*, PrivateDevmode pd) {
         // Neither value leads to a snippet, so the text holds no MediaType or MediaPosition, just
         // the page size and Duplex.
         pd.MediaType() = 3;
         pd.PaperSource() = 7;
       },
       1,
       {{1, 1, A4 + DFALSE, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevmodeBuffer d = SheetDevmode(c.setup);
    jobtest::SheetRun run = jobtest::RunSheets(printer_, d.Public(), c.pages);
    EXPECT_FALSE(run.overran);
    ASSERT_EQ(c.calls.size(), run.calls.size());
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.calls[i].page, run.calls[i].page);
      EXPECT_EQ(c.calls[i].result, run.calls[i].result);
      EXPECT_EQ(c.calls[i].text, run.calls[i].text);
      EXPECT_EQ(c.calls[i].back_side, run.calls[i].back_side);
    }
  }
}

TEST_F(JobSheetTest, WithoutTheFlagBitsNothingIsWritten) {
  Install();
  // Clearing either bit alone silences the job; with both set, this duplex setup would give page 1
  // a text.
  for (auto clear : {0x10u, 0x10000u}) {
    DevmodeBuffer d = SheetDevmode([](DEVMODEW*, PrivateDevmode pd) { pd.DuplexMode() = 1; });
    if (clear == 0x10u) d.Private().OutputFlags() = d.Private().OutputFlags() & ~0x10u;
    if (clear == 0x10000u) d.Private().JobFlags() = d.Private().JobFlags() & ~0x10000u;
    // The flags changed after SheetDevmode() had built the buffer, so the checksum has to be
    // brought up to date.
    UpdatePrivateChecksum(d.PrivateBytes());
    jobtest::SheetRun run = jobtest::RunSheets(printer_, d.Public(), 3, 1024);
    ASSERT_EQ(3u, run.calls.size());
    for (const SheetCall& c : run.calls) {
      EXPECT_EQ(1, c.result);
      EXPECT_EQ("", c.text);
    }
  }
}

TEST_F(JobSheetTest, ABufferBelow512IsAskedToGrowAndATextLongerThanTheBufferIsNeverWritten) {
  Install();
  DevmodeBuffer d = SheetDevmode([](DEVMODEW*, PrivateDevmode) {});
  // The expected text is 162 characters long, so 100 bytes could not hold it.
  jobtest::SheetRun run = jobtest::RunSheets(printer_, d.Public(), 1, 100);
  EXPECT_EQ(1, run.grow_requests);
  ASSERT_EQ(1u, run.calls.size());
  EXPECT_EQ(DOC + DFALSE, run.calls[0].text);

  // After a blank page the kit offers only the length just written; the longer restoring text
  // is asked for again with a buffer that holds it.
  DevmodeBuffer cover = SheetDevmode([](DEVMODEW*, PrivateDevmode pd) {
    FrontCover(pd, 1, 0);
    // These two must follow FrontCover(), which sets the same fields. They leave the cover's text
    // without media type and position, 90 characters against the 162 that restore the document's
    // media, so the second call needs the one grow request.
    pd.FrontCoverMedia()[0] = 0;
    pd.FrontCoverSource() = 7;
  });
  run = jobtest::RunSheets(printer_, cover.Public(), 1, 512);
  EXPECT_FALSE(run.overran);
  ASSERT_EQ(2u, run.calls.size());
  EXPECT_EQ(DFALSE + A4 + "\n", run.calls[0].text);
  EXPECT_EQ(DOC + DFALSE, run.calls[1].text);
  EXPECT_EQ(1, run.grow_requests);
}

TEST_F(JobSheetTest, GhostscriptAcceptsThePagesOfCoverInsertAndDuplexJobs) {
  if (std::system("command -v gs > /dev/null 2>&1") != 0) GTEST_SKIP() << "gs (Debian package ghostscript) missing";
  Install();
  // The last get has no dup before it and uses up the dictionary, so nothing stays on the stack
  // for the next page.
  const std::string body =
      "currentpagedevice dup /PageSize get == dup /Duplex get == dup /Tumble get == "
      "dup /MediaPosition get == /MediaType get == showpage\n";
  struct Job {
    const char* name;
    std::function<void(DEVMODEW*, PrivateDevmode)> setup;
    int pages;
    std::string values;  // what the bodies print, page after page
  };
  const Job jobs[] = {
      {"blank_cover", [](DEVMODEW*, PrivateDevmode pd) { FrontCover(pd, 1, 0); }, 1,
       "[612 792]\nfalse\nfalse\n0\n(Thick \\(Heavy\\) \\\\1)\n"
       "[595 842]\nfalse\nfalse\n1\n(Plain)\n"},
      {"inserts",
       [this](DEVMODEW*, PrivateDevmode pd) {
         // Four pages give five groups of values: page 1, the blank sheet, page 2, page 3 on thick
         // paper from position 5, and page 4.
         Insert(pd, 0, 2, 0, 256, 2);
         Insert(pd, 1, 3, 1, 261, 2);
       },
       4,
       "[595 842]\nfalse\nfalse\n1\n(Plain)\n"
       "[612 792]\nfalse\nfalse\n0\n(Thick \\(Heavy\\) \\\\1)\n"
       "[595 842]\nfalse\nfalse\n1\n(Plain)\n"
       "[595 842]\nfalse\nfalse\n5\n(Thick \\(Heavy\\) \\\\1)\n"
       "[595 842]\nfalse\nfalse\n1\n(Plain)\n"},
      {"duplex_tumble", [](DEVMODEW*, PrivateDevmode pd) { pd.DuplexMode() = 2; }, 2,
       "[595 842]\ntrue\ntrue\n1\n(Plain)\n[595 842]\ntrue\ntrue\n1\n(Plain)\n"},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    DevmodeBuffer d = SheetDevmode(job.setup);
    jobtest::SheetRun run = jobtest::RunSheets(printer_, d.Public(), job.pages);
    std::string program = "%!PS\n";
    // Blank sheets get a body too, so their settings are printed. Without the newline, a text
    // ending in the page size's setpagedevice would join currentpagedevice into one name.
    for (const SheetCall& c : run.calls) program += c.text + "\n" + body;
    const mfpdevice::ToolOutput printed = jobtest::RunGhostscript(program, Host(std::string("gs/") + job.name));
    EXPECT_EQ(0, printed.exit_code) << printed.out << printed.err;
    EXPECT_EQ(job.values, printed.out) << program << printed.err;
  }
}

}  // namespace
