// The name rules of the composed preview: which picture each layer takes from the preview
// words, and the short paper labels.
#include <algorithm>
#include <iterator>
#include <utility>

#include "prnpreview/pictures.h"

namespace {

using Text = std::u16string;

// Turns the layout and finishing bit words into picture names, one per slot of a PictureNameSet,
// and maps paper names to short labels. BuildLayoutNames first fills the word slots (orientation,
// edge, booklet, pages) and then joins those words into the layout, border, cover, insert and
// watermark names. BuildFinishingNames has to run after it on the same set, because it reads those
// word slots back to choose the copy handling, staple and punch names. An empty name stands for no
// picture.
constexpr std::u16string_view kLandscape = u"LANDSCAPE", kPortrait = u"PORTRAIT";
constexpr std::u16string_view kOpenToLeft = u"_OPEN_TO_LEFT", kOpenToTop = u"_OPEN_TO_TOP";
constexpr std::u16string_view kBooklet = u"_BOOKLET", kBookletRightToLeft = u"_BOOKLET_PAGES_FROM_RIGHT_TO_LEFT";
constexpr std::u16string_view k2Pages = u"_2PAGES", k4Pages = u"_4PAGES";
constexpr std::u16string_view kWatermark = u"_WATERMARK";

Text Join(std::initializer_list<std::u16string_view> parts) {
  Text t;
  for (auto p : parts) t += p;
  return t;
}

bool OneOf(std::u16string_view v, std::initializer_list<std::u16string_view> options) {
  return std::find(options.begin(), options.end(), v) != options.end();
}

// "LANDSCAPE" for portrait, else "PORTRAIT" (no orientation included).
std::u16string_view Other(std::u16string_view o) { return o == kPortrait ? kLandscape : kPortrait; }

// The two bits are compared as one value, so neither bit or both bits (0x6) give an empty
// orientation.
std::u16string_view OrientationOf(uint32_t layout_bits) {
  switch (layout_bits & 0x6) {
    case 0x2: return kLandscape;
    case 0x4: return kPortrait;
    default: return {};
  }
}

// The views refer to string literals, so a copy returned by value stays valid.
struct PagesNames {
  std::u16string_view pages;
  std::u16string_view by_order[4];  // page orders 0-3; empty where the order has no picture
};

// The four bits form one code and are not separate flags: 0x3000 is four pages, while 0x2000 has
// no entry and gives empty names. From six pages up only by_order[0] is filled.
PagesNames PagesOf(uint32_t layout_bits) {
  switch (layout_bits & 0xF000) {
    case 0x1000: return {k2Pages, {u"_2PAGES_LEFT_TO_RIGHT", u"_2PAGES_RIGHT_TO_LEFT", {}, {}}};
    case 0x3000:
      return {k4Pages,
              {u"_4PAGES_LEFT_TO_RIGHT", u"_4PAGES_RIGHT_TO_LEFT", u"_4PAGES_LEFT_TO_RIGHT_COLUM",
               u"_4PAGES_RIGHT_TO_LEFT_COLUM"}};
    case 0x7000: return {u"_6PAGES", {u"_6PAGES_LEFT_TO_RIGHT"}};
    case 0x8000: return {u"_8PAGES", {u"_8PAGES_LEFT_TO_RIGHT"}};
    case 0x9000: return {u"_9PAGES", {u"_9PAGES_LEFT_TO_RIGHT"}};
    case 0xA000: return {u"_16PAGES", {u"_16PAGES_LEFT_TO_RIGHT"}};
    default: return {};
  }
}

std::u16string_view PagesAndOrder(uint32_t layout_bits, int32_t order) {
  const PagesNames p = PagesOf(layout_bits);
  if (p.pages.empty()) return {};
  if (p.pages != k2Pages && p.pages != k4Pages) return p.by_order[0];  // the order is not shown
  // The order is signed and indexes the array, so it is range-checked first. Two pages with order
  // 2 give an empty name although the pages word itself is set.
  return order >= 0 && order < 4 ? p.by_order[order] : std::u16string_view{};
}

// The sheet shows turned: two pages, or six or eight pages in a row.
bool SheetTurned(std::u16string_view pages, std::u16string_view pages_order) {
  return pages == k2Pages || pages_order == u"_6PAGES_LEFT_TO_RIGHT" || pages_order == u"_8PAGES_LEFT_TO_RIGHT";
}

// Bit 0x8 (all pages) wins over the first-page form, and a booklet wins over the page order. One
// page without a booklet gets the plain suffix in both forms.
Text WatermarkSuffix(uint32_t finishing_bits, std::u16string_view booklet, std::u16string_view pages_order) {
  if (finishing_bits & 0x8) return Text(booklet.empty() ? kWatermark : u"_BOOKLET_WATERMARK");
  Text w(pages_order.empty() ? kWatermark : u"_WATERMARK_FOR_FIRST_PAGES");
  if (!booklet.empty())
    w = booklet == kBookletRightToLeft ? u"_BOOKLET_WATERMARK_FOR_FIRST_PAGES_RIGHT_TO_LEFT"
                                       : u"_BOOKLET_WATERMARK_FOR_FIRST_PAGES";
  return w;
}

// Reads the word slots, so they must be filled before the call. Example: portrait, four pages in
// order 2, open to left, first page only gives
// IDB_PORTRAIT_4PAGES_LEFT_TO_RIGHT_WATERMARK_FOR_FIRST_PAGES, since the column order shares the
// row order's mark.
Text WatermarkName(const PictureNameSet& s, std::u16string_view w) {
  const std::u16string_view p = s[kPrefixSlot], o = s[kOrientationSlot], e = s[kBindingEdgeSlot], b = s[kBookletSlot],
                            n = s[kPagesOrderSlot], k = s[kPagesSlot];
  // Compares the suffix text, not the bit: a booklet's suffix differs from the plain one, so this
  // is false for booklets even with bit 0x8 set.
  const bool all_pages = w == kWatermark;
  const bool n_left_to_right = OneOf(n, {u"_4PAGES_LEFT_TO_RIGHT", u"_4PAGES_LEFT_TO_RIGHT_COLUM"});
  if (!n.empty() && e == kOpenToLeft) {
    if (all_pages) return o == kLandscape && k == k2Pages ? Join({p, o, k, w}) : Join({p, o, k, e, w});
    if (k == k2Pages) return Join({p, o, n, w});
    // Of the four-page names for the first page, only the right-to-left one carries the edge here.
    if (k == k4Pages)
      return n_left_to_right ? Join({p, o, u"_4PAGES_LEFT_TO_RIGHT", w}) : Join({p, o, u"_4PAGES_RIGHT_TO_LEFT", e, w});
    return Join({p, o, k, w});
  }
  if (!n.empty() && e == kOpenToTop) {
    if (all_pages) {
      // The edge is part of the name for portrait with 6, 8 or 16 pages and for landscape with 4,
      // 8, 9 or 16. Portrait with 9 pages, for example, goes without it.
      const bool with_edge = (o == kPortrait && OneOf(k, {u"_6PAGES", u"_8PAGES", u"_16PAGES"})) ||
                             (o == kLandscape && OneOf(k, {k4Pages, u"_8PAGES", u"_9PAGES"})) || k == u"_16PAGES";
      return with_edge ? Join({p, o, k, e, w}) : Join({p, o, k, w});
    }
    if (k == k2Pages) return Join({p, o, n, w});
    if (k == k4Pages) {
      // Column orders fold into the row order of the same direction; the two row orders keep their
      // own name below.
      if (n == u"_4PAGES_RIGHT_TO_LEFT_COLUM") return Join({p, o, u"_4PAGES_RIGHT_TO_LEFT", w});
      if (n == u"_4PAGES_LEFT_TO_RIGHT_COLUM") return Join({p, o, u"_4PAGES_LEFT_TO_RIGHT", w});
      return Join({p, o, n, w});
    }
    return Join({p, o, k, w});
  }
  if (!b.empty()) return Join({p, o, w});
  if (!n.empty()) {
    if (k == k2Pages) return all_pages ? Join({p, o, k, w}) : Join({p, o, n, w});
    if (k == k4Pages) {
      if (all_pages) return Join({p, o, k, w});
      return n_left_to_right ? Join({p, o, u"_4PAGES_LEFT_TO_RIGHT", w}) : Join({p, o, u"_4PAGES_RIGHT_TO_LEFT", w});
    }
    return Join({p, o, k, w});
  }
  return Join({u"IDB", w});  // one page: the same mark for all pages and the first page
}

// The code is a number from 1 to 5; other values give no picture. os is the orientation of the
// sheet as shown and o that of the document, which differ when the page layout turns the sheet.
Text StapleName(uint32_t code, std::u16string_view o, std::u16string_view os, std::u16string_view e,
                std::u16string_view b) {
  const std::u16string_view p = u"IDB_";
  switch (code) {
    case 1: return Join({p, os, u"_STAPLE_UPPER_LEFT"});
    case 2: return Join({p, os, e == kOpenToLeft ? u"_STAPLE_UPPER_RIGHT_OPEN_TO_LEFT" : u"_STAPLE_UPPER_RIGHT"});
    case 3:
      return Join(
          {p, os, e == kOpenToLeft && os == kPortrait ? u"_STAPLE_CENTER_TOP_OPEN_TO_LEFT" : u"_STAPLE_CENTER_TOP"});
    case 4:
      return Join(
          {p, os, e == kOpenToTop && os == kLandscape ? u"_STAPLE_MIDDLE_LEFT_OPEN_TO_TOP" : u"_STAPLE_MIDDLE_LEFT"});
    // The edge is tested before the booklet, so a booklet open to left on a portrait sheet gets
    // the double staple at the edge, not the one down the center.
    case 5:
      if (e == kOpenToLeft && os == kPortrait) return Join({p, os, u"_STAPLE_CENTER_DOUBLE_OPEN_TO_LEFT"});
      if (e == kOpenToTop && os == kLandscape) return Join({p, os, u"_STAPLE_CENTER_DOUBLE_OPEN_TO_TOP"});
      if (b == kBooklet) return Join({p, o, u"_STAPLE_DOWN_THE_CENTER"});  // the document's orientation
      if (b == kBookletRightToLeft) return Join({p, os, u"_STAPLE_DOWN_THE_CENTER"});
      return Join({p, os, u"_STAPLE_CENTER_DOUBLE"});
    default: return {};
  }
}

// A position that equals neither constant gives an empty name. An unknown punch unit, or 0, keeps
// the plain name, and only the two-or-three-hole unit looks at the pages and the paper.
Text PunchName(uint32_t position, const FinishingFacts& facts, std::u16string_view o, std::u16string_view op,
               std::u16string_view e, std::u16string_view k, int original_paper) {
  const std::u16string_view p = u"IDB_";
  const bool top = position == kPunchCenterTop;
  if (position != kPunchCenterTop && position != kPunchMiddleLeft) return {};
  Text name = Join({p, op, top ? u"_HOLE_PUNCH_CENTER_TOP" : u"_HOLE_PUNCH_MIDDLE_LEFT"});
  // The four-hole units return here, so the paper rule below doesn't touch their names.
  if (facts.punch_unit == kFourHolesF || facts.punch_unit == kFourHolesS) {
    const std::u16string_view kind =
        facts.punch_unit == kFourHolesF ? u"_HOLE_PUNCH_4HOLES_F_" : u"_HOLE_PUNCH_4HOLES_S_";
    if (top) return Join({p, op, kind, e == kOpenToLeft ? u"CENTER_TOP_OPEN_TO_LEFT" : u"CENTER_TOP"});
    return Join({p, op, kind, e == kOpenToTop ? u"MIDDLE_LEFT_OPEN_TO_TOP" : u"MIDDLE_LEFT"});
  }
  if (facts.punch_unit != kTwoOrThreeHoles) return name;
  const bool turned_pages = OneOf(k, {k2Pages, u"_6PAGES", u"_8PAGES"});
  const bool square_pages = OneOf(k, {k4Pages, u"_9PAGES", u"_16PAGES"});
  // Three holes are chosen when the punched edge is the long side of the sheet as shown. Center
  // top with one landscape page qualifies; so does center top with two portrait pages, because
  // that sheet is turned to landscape.
  const std::u16string_view long_top = top ? kPortrait : kLandscape, long_other = top ? kLandscape : kPortrait;
  const bool three =
      (turned_pages && o == long_top) || (square_pages && o == long_other) || (k.empty() && o == long_other);
  if (three) name = Join({p, op, top ? u"_HOLE_PUNCH_3HOLES_CENTER_TOP" : u"_HOLE_PUNCH_3HOLES_MIDDLE_LEFT"});
  // Runs last because the paper can overrule the choice just made, in either direction.
  ApplyPunchPaperRule(name, p, op, position, original_paper);
  return name;
}

}  // namespace

// Slots before kLayoutSlot hold only the words the names are built from, so a difference there
// alone doesn't count as a changed picture.
bool PictureNameSet::SameAs(const PictureNameSet& other) const {
  return std::equal(slots_.begin() + kLayoutSlot, slots_.end(), other.slots_.begin() + kLayoutSlot);
}

// The overlay name is kept on purpose of the loop's test: BuildFinishingNames sets that slot but
// doesn't empty it.
void PictureNameSet::ClearPictures() {
  for (std::size_t i = kLayoutSlot; i < kPictureSlots; ++i)
    if (i != kOverlaySlot) slots_[i].clear();
}

// Each slot handled here is assigned or cleared, so a reused set keeps no earlier layout names.
// The finishing slots are left alone.
void BuildLayoutNames(const LayoutWords& words, int original_paper, int print_paper, PictureNameSet& s) {
  const uint32_t lb = words.layout_bits, fb = words.finishing_bits;
  s[kLayoutPrefixSlot] = (lb & 0x1) ? u"IDB_G_" : u"IDB_";
  s[kPrefixSlot] = u"IDB_";
  s[kOrientationSlot] = OrientationOf(lb);
  s[kDefaultEdgeSlot] = s[kOrientationSlot].empty() ? u"" : kOpenToLeft;
  // Two-bit fields are compared whole: 0x8 is open to left, 0x10 open to top, and 0x18 counts as
  // no edge. The booklet field below works the same way.
  s[kBindingEdgeSlot] = (lb & 0x18) == 0x8 ? kOpenToLeft : (lb & 0x18) == 0x10 ? kOpenToTop : u"";
  s[kBookletSlot] = (lb & 0x180) == 0x80 ? kBooklet : (lb & 0x180) == 0x100 ? kBookletRightToLeft : u"";
  s[kTwoSidedSlot] = s[kBindingEdgeSlot].empty() ? u"" : u"_2_SIDED";
  s[kPagesOrderSlot] = PagesAndOrder(lb, words.page_order);
  s[kPagesSlot] = PagesOf(lb).pages;
  s[kSpareSlot].clear();

  // These views point into the set's own strings. The steps below may write only to other slots,
  // or the views would dangle.
  const std::u16string_view l = s[kLayoutPrefixSlot], p = s[kPrefixSlot], o = s[kOrientationSlot],
                            d = s[kDefaultEdgeSlot], e = s[kBindingEdgeSlot], b = s[kBookletSlot],
                            two = s[kTwoSidedSlot], n = s[kPagesOrderSlot], k = s[kPagesSlot];
  // Two, six and eight pages turn the cover; four, nine and sixteen don't. A portrait document
  // with two pages left to right gets a landscape cover.
  const bool cover_turned =
      !n.empty() && n != u"_9PAGES_LEFT_TO_RIGHT" && n != u"_16PAGES_LEFT_TO_RIGHT" && k != k4Pages;
  const bool sheet_turned = SheetTurned(k, n);
  const std::u16string_view oc = cover_turned ? Other(o) : o, os = sheet_turned ? Other(o) : o;

  const int paper = print_paper == kSameAsOriginalPaper ? original_paper : print_paper;
  // The first match wins: booklet, binding edge, envelope paper, then pages. An envelope name
  // leaves out the page order.
  if (!b.empty()) s[kLayoutSlot] = Join({l, o, b});
  else if (!e.empty()) s[kLayoutSlot] = n.empty() ? Join({l, o, two, e}) : Join({l, o, n, e});
  else if (paper == 4019 || paper == 4020 || (paper >= 5048 && paper <= 5050))
    s[kLayoutSlot] = Join({l, o, u"_ENVELOPE"});
  else s[kLayoutSlot] = Join({l, o, n});

  s[kBordersSlot] = (lb & 0x10000) && !k.empty() ? Join({p, o, k, e, u"_BORDERS"}) : Text();

  s[kFrontCoverSlot].clear();
  s[kFrontCoverSideSlot].clear();
  // The side name is kept in its own slot beside the plain cover name. Portrait, two pages left to
  // right, no edge and bits 0x500 give IDB_LANDSCAPE_COVER_OPEN_TO_LEFT and the same name with
  // _SINGLE.
  if (fb & 0x100) {
    s[kFrontCoverSlot] = !b.empty() ? Join({p, o, u"_COVER"}) : Join({p, oc, u"_COVER", e.empty() ? d : e});
    if (fb & 0x400) s[kFrontCoverSideSlot] = s[kFrontCoverSlot] + u"_SINGLE";
    else if (fb & 0x800) s[kFrontCoverSideSlot] = s[kFrontCoverSlot] + u"_DUPLEX";
  }

  // Unlike the front cover, one name carries the edge, the side and whether inserted or
  // interleaved pages are present.
  s[kBackCoverSlot] = (fb & 0x8000) ? Join({p, os, u"_BACK_COVER", e.empty() ? d : e,
                                            (fb & 0x8000000)    ? u"_SINGLE"
                                            : (fb & 0x10000000) ? u"_DUPLEX"
                                                                : u"",
                                            (fb & 0x3000) ? u"_INSERT_PAGES_INTERLEAVE_PAGES" : u""})
                                    : Text();

  s[kInsertSlot].clear();
  s[kInterleaveSlot].clear();
  s[kInsertBaseSlot].clear();
  // Inserted pages win: with both bits (0x3000) the insert name takes the _INTERLEAVE ending and
  // the interleave slot stays empty.
  if (fb & 0x1000) {
    s[kInsertSlot] = Join({p, os, u"_INSERT_PAGES", (fb & 0x2000) ? u"_INTERLEAVE" : u""});
    s[kInsertBaseSlot] = Join({p, os, u"_BASE_INSERT_PAGES_INTERLEAVE_PAGES"});
  } else if (fb & 0x2000) {
    s[kInterleaveSlot] = Join({p, os, u"_INTERLEAVE"});
    s[kInsertBaseSlot] = Join({p, os, u"_BASE_INSERT_PAGES_INTERLEAVE_PAGES"});
  }

  s[kWatermarkSlot] = (fb & 0x18) ? WatermarkName(s, WatermarkSuffix(fb, b, n)) : Text();
}

// Papers 4002, 4007 and 4017 force the three-hole name and 4012 the plain one; other papers leave
// the name as it came. The name is rebuilt from its parts, so its earlier content doesn't matter.
void ApplyPunchPaperRule(std::u16string& name, std::u16string_view prefix, std::u16string_view orientation,
                         uint32_t position, int original_paper) {
  if (position != kPunchCenterTop && position != kPunchMiddleLeft) return;
  const bool top = position == kPunchCenterTop;
  if (original_paper == 4002 || original_paper == 4007 || original_paper == 4017)
    name = Join({prefix, orientation, top ? u"_HOLE_PUNCH_3HOLES_CENTER_TOP" : u"_HOLE_PUNCH_3HOLES_MIDDLE_LEFT"});
  else if (original_paper == 4012)
    name = Join({prefix, orientation, top ? u"_HOLE_PUNCH_CENTER_TOP" : u"_HOLE_PUNCH_MIDDLE_LEFT"});
}

// Null facts leave every slot untouched. Names are worked out in locals first and stored at the
// end.
void BuildFinishingNames(const LayoutWords& words, const FinishingFacts* facts, int original_paper, PictureNameSet& s) {
  if (!facts) return;
  const uint32_t lb = words.layout_bits, fb = words.finishing_bits;
  const std::u16string_view o = OrientationOf(lb), e = s[kBindingEdgeSlot], b = s[kBookletSlot], n = s[kPagesOrderSlot],
                            k = s[kPagesSlot];
  const std::u16string_view os = SheetTurned(k, n) ? Other(o) : o;

  // Copy handling: the turned sheet for two, six and eight pages. Without one of the three
  // values there is no copy-handling picture (a bare page name would draw a page over the
  // layout).
  const std::u16string_view oc =
      OneOf(k, {k2Pages, u"_6PAGES", u"_8PAGES"}) ? (s[kOrientationSlot] == kLandscape ? kPortrait : kLandscape) : o;
  std::u16string_view handling;
  // The three bits exclude each other; a mix such as 0x60 gives no picture.
  switch (lb & 0x80060) {
    case 0x20: handling = u"_COPYHANDLING_SORT"; break;
    case 0x40: handling = u"_COPYHANDLING_GROUP"; break;
    case 0x80000: handling = u"_COPYHANDLING_ALTERNATION"; break;
  }
  Text copy_handling = handling.empty() ? Text() : Join({u"IDB_", oc, handling});

  Text mode, mode_text;
  // A three-bit number, not flags: 0x60 is proof print, not scheduled and private print together.
  // 0, 0xC0 and 0xE0 leave both mode and text empty.
  switch (fb & 0xE0) {
    case 0x20:
      mode = u"IDB_SCHEDULED_PRINT";
      // The time is held back only when a profile is selected and no schedule was chosen.
      if (!(facts->profile_selected && facts->schedule_chosen == 0)) mode_text = facts->schedule_text;
      break;
    case 0x40: mode = u"IDB_PRIVATE_PRINT", mode_text = facts->release_text; break;
    case 0x60: mode = u"IDB_PROOF_PRINT", mode_text = facts->release_text; break;
    case 0x80: mode = u"IDB_OVERLAY_FILE"; break;
    case 0xA0: mode = u"IDB_SAVE_TO_BOX"; break;
  }

  Text staple = StapleName(fb & 7, o, os, e, b);
  Text punch = PunchName(fb & 0x300000, *facts, o, os, e, k, original_paper);
  if (fb & 0x4000000) s[kOverlaySlot] = u"IDB_OVERLAY";
  s[kCopyHandlingSlot] = std::move(copy_handling);
  s[kPrintModeSlot] = std::move(mode);
  s[kPrintModeTextSlot] = std::move(mode_text);
  s[kStapleSlot] = std::move(staple);
  s[kPunchSlot] = std::move(punch);
}

namespace {
struct LabelPair {
  std::u16string_view name, label;
};
constexpr LabelPair kPaperLabels[] = {
    {u"Letter", u"LT"},      {u"Letter-R", u"LT-R"},   {u"Legal", u"LG"},
    {u"Ledger", u"LD"},      {u"A4", u"A4"},           {u"A4-R", u"A4-R"},
    {u"A5", u"A5"},          {u"A5-R", u"A5-R"},       {u"A3", u"A3"},
    {u"B4", u"B4"},          {u"B5", u"B5"},           {u"B5-R", u"B5-R"},
    {u"Statement", u"ST-R"}, {u"Computer", u"COMP"},   {u"Folio", u"FOLIO"},
    {u"13\"LG", u"13\"LG"},  {u"8.5\"SQ", u"8.5\"SQ"}, {u"8K", u"8K"},
    {u"16K", u"16K"},        {u"16K-R", u"16K-R"},     {u"Letter Tab", u"LT-Tab"},
    {u"A4 Tab", u"A4-Tab"},
};
// Adding or removing a row means changing this count too.
static_assert(std::size(kPaperLabels) == 22);
}  // namespace

// The match is exact, including case and the -R ending; a name without a row comes back unchanged.
std::u16string GetShortPaperLabel(std::u16string_view name) {
  for (const LabelPair& p : kPaperLabels)
    if (p.name == name) return Text(p.label);
  return Text(name);
}

// A leading parenthesis yields its content, so "(A4) Plain" gives "A4"; without a closing one the
// whole text returns. Otherwise the text is cut at the first parenthesis and the space before it
// stays: "A4 (Plain)" gives "A4 ".
std::u16string ShortenPaperLabel(std::u16string_view text) {
  if (!text.empty() && text.front() == u'(') {
    const std::size_t close = text.find(u')');
    return close == std::u16string_view::npos ? Text(text) : Text(text.substr(1, close - 1));
  }
  const std::size_t open = text.find(u'(');
  return Text(open == std::u16string_view::npos ? text : text.substr(0, open));
}
