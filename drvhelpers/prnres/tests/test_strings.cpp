// The library's texts: the ones other code compares or shows as they are, every id of the
// tables present, and nothing outside them.
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "win/winresource.h"

namespace {

using PrnresStrings = prnrestest::Library;

// Gives an empty string both for an id without text and for a failed load, since LoadStringW
// returns 0 either way. The count leaves out the terminator, so n is the length of the text.
// Anything over 299 characters would come back cut to fit the buffer.
std::u16string Text(HMODULE m, UINT id) {
  WCHAR buffer[300] = {};
  const int n = LoadStringW(m, id, buffer, 300);
  return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The id ranges of the tables, with the ids inside them that hold no text.
struct Range {
  UINT first, last;
};
// Both ends belong to a range, so these cover 49 + 209 + 259 + 337 + 2 + 6 + 7 + 1 + 68 = 938 ids.
// The 45 ids in Gaps() bring that down to the 893 texts the first test counts, so a string added
// or dropped changes a list and that total together.
const Range kRanges[] = {{4000, 4048}, {4050, 4258}, {4262, 4520}, {4999, 5335},  {5400, 5401},
                         {5468, 5473}, {5589, 5595}, {9999, 9999}, {19750, 19817}};
const std::vector<UINT>& Gaps() {
  // Built once, on the first call, because IsGap asks for it again for each listed id. Twenty ids
  // are written out and the loops add runs of 4, 10, 4 and 7, which makes 45, each inside one of
  // kRanges.
  static const std::vector<UINT> gaps = [] {
    std::vector<UINT> g = {4217, 4222, 4257, 4401, 4445, 4446, 4447, 4450, 4455, 4509,
                           5013, 5052, 5066, 5093, 5197, 5198, 5299, 5300, 5472, 19795};
    for (UINT id = 5311; id <= 5314; ++id) g.push_back(id);
    for (UINT id = 19760; id <= 19769; ++id) g.push_back(id);
    for (UINT id = 19772; id <= 19775; ++id) g.push_back(id);
    for (UINT id = 19786; id <= 19792; ++id) g.push_back(id);
    return g;
  }();
  return gaps;
}
bool IsGap(UINT id) {
  for (UINT g : Gaps())
    if (g == id) return true;
  return false;
}

TEST_F(PrnresStrings, EveryTableIdHasATextAndNothingElseHasOne) {
  int present = 0;
  // Walks the ids between and beyond the ranges as well, so a stray string below 20000 fails just
  // as a missing one does. Ids from 20000 up are not looked at.
  for (UINT id = 0; id < 20000; ++id) {
    bool listed = false;
    for (const Range& r : kRanges) listed = listed || (id >= r.first && id <= r.last);
    const bool wanted = listed && !IsGap(id);
    const std::u16string t = Text(module_, id);
    EXPECT_EQ(wanted, !t.empty()) << id;
    if (!t.empty()) ++present;
  }
  // Holds the total apart from the two lists, so changing a list to match the library is not
  // enough by itself.
  EXPECT_EQ(893, present);
}

TEST_F(PrnresStrings, TextsOthersCompareAreExact) {
  // Trailing blanks and ampersands count as part of a text: 5172 ends in a space, and trimming it
  // would fail the comparison.
  const std::pair<UINT, const char16_t*> texts[] = {
      {4000, u"Setup"},
      {4001, u"Letter (8 1/2 x 11'')"},
      {4021, u"Letter Tab (8 1/2 x 11'')"},
      {4022, u"A4 Tab (210 x 297mm)"},
      {4025, u"(12 x 18'')"},
      {4029, u"Auto"},
      {4032, u"LCF"},
      {4035, u"Sheet Feed Bypass"},
      {4039, u"Thick 2 (Front)"},
      {4043, u"Tab"},
      {4048, u"Rotated Sort Copies"},
      {4056, u"Center:"},
      {4062, u"Short Edge"},
      {4065, u"&Paper Source:"},
      {4088, u"Store to Stashfold"},
      {4091, u"&Time"},
      {4112, u"Specify the page number to insert. Use commas to specify more than one page."},
      {4118, u"A5 on A4"},
      {4134, u"32K on 16K"},
      {4137, u"Out&put Document Layout:"},
      {4151, u"4in1 : Right to Left by Column"},
      {4155, u"16in1"},
      {4174, u"Do not &Print Blank Pages"},
      {4203, u"Download as Soft Font"},
      {4214, u"&Run Font Manager"},
      {4258, u"Retrieval of printer configuration failed"},
      {4267, u"Grap&hics"},
      {4272, u"OK"},
      {4273, u"Cancel"},
      {4285, u"Press 'Continue' to print or 'Abort' to cancel your job."},
      {4321, u"Bold Italic"},
      {4328, u"Blue"},
      {4333, u"Using Adobe DSC"},
      {4353, u"Tab paper sheets can be used from Lower Drawer or Bypass Feeder only"},
      {4387, u"selecting a smaller size or entering less text."},
      {4391, u"None"},
      {4400, u"3.7.51.0"},
      {4406, u"COPY"},
      {4424, u"Korvath"},
      {4427, u"16K-R"},
      {4467, u"Printer is Paused. Please retry after unpausing printer."},
      {4474, u"Maximum number of Overlay Images exceeded.Please retry after deleting some Overlay Images."},
      {4492, u"Tab Bank8"},
      {4502, u"Tab10"},
      {4508, u"Please enter the password for private print. Acceptable number of characters are between 1 and 63."},
      {4516, u"Thick 1(Sheet 2)"},
      {4520, u"Others"},
      {4999, u"5000"},
      {5009, u"dummy"},
      {5045, u"Right to Left by Column"},
      {5050, u"Envelope You-4 (105 x 235mm)"},
      {5078, u"Select the color you want to convert the non-blank part of the document"},
      {5100, u"Text, Graphic & Image"},
      {5142, u"(-4 - 4)"},
      {5171, u"Setting20"},
      {5172, u"Blank "},
      {5173, u"1 Side "},
      {5174, u"2 Sides"},
      {5175, u"Insert Pages "},
      {5186, u"pt    (6-300)"},
      {5204, u"Inserter Unit"},
      {5224, u"Please select the Paper Size and Paper Type that are in the Post Inserter Unit."},
      {5265, u"Drawer 1,2 & Drawer 3,4"},
      {5273, u"64MB"},
      {5298, u"Job Separator Upper"},
      {5309, u"Cho-3"},
      {5324, u"3.7.51.0"},
      {5335, u"Tab (10)"},
      {5595, u"Delete"},
      {9999, u"003.000"},
      {19757, u"inches [0.20 - 3.94]"},
      {19785, u"A(&Length):"},
      {19815, u"Custom Paper 20"},
      {19817, u"Watermark"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(std::u16string(text), Text(module_, id)) << id;
}

TEST_F(PrnresStrings, AShortBufferGetsTheTextCutAndTerminated) {
  // Left uninitialised, so reading it as a string below depends on the terminator that LoadStringW
  // writes.
  WCHAR buffer[6];
  // The size passed in includes the terminator: of the 13 characters of text 5175, a size of 6
  // leaves room for five and the zero. The result is the number copied, not the full length.
  EXPECT_EQ(5, LoadStringW(module_, 5175, buffer, 6));
  EXPECT_EQ(u"Inser", std::u16string(buffer));
}

}  // namespace
