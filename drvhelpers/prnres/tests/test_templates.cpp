// The dialog templates: kind, size and caption of each, the controls the pages and dialogs
// find by id with their classes and styles, and the places of the shared panels' markers.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

using PrnresTemplates = prnrestest::Library;

// One control of a template, with its place and size in dialog units as stored, before any scaling
// to the font.
struct Item {
  uint32_t style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint16_t class_atom = 0;  // 0x80 button ... 0x85 combo box; 0 for a class by name
  // Stays empty when the template gives the control's title as an ordinal instead of a string.
  std::u16string text;
};
struct Template {
  uint32_t style = 0;
  int cx = 0, cy = 0;
  std::u16string caption, face;
  int points = 0;
  // Keyed by control id, so a lookup needs no knowledge of the order in the template; that order,
  // which is also the tab order, is not kept.
  std::map<uint32_t, Item> items;
};

// Reads an extended template as the dialog manager does.
class Reader {
 public:
  Reader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  // A read past the end records a test failure but does not stop: it returns 0 and still moves the
  // offset on, so a damaged template ends in failed checks rather than in a read outside the
  // resource. The memcpy also spares the code any need for p_ + o_ to be aligned.
  uint16_t U16() {
    EXPECT_LE(o_ + 2, n_);
    uint16_t v = 0;
    if (o_ + 2 <= n_) std::memcpy(&v, p_ + o_, 2);
    o_ += 2;
    return v;
  }
  uint32_t U32() {
    // The low word comes first in the resource. Reading it in a statement of its own fixes the
    // order of the two calls, which a single expression would leave open.
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  std::u16string Sz() {
    std::u16string s;
    // Takes in the terminator without appending it, so the offset ends on the field after the
    // string. The test on o_ stops the loop at the end of the data when no terminator is found.
    for (uint16_t c; o_ < n_ && (c = U16()) != 0;) s += static_cast<char16_t>(c);
    return s;
  }
  // A name or an ordinal; the ordinal lands in *ord.
  std::u16string SzOrOrd(uint16_t* ord) {
    // The word 0xFFFF announces an ordinal in the next word, so FF FF 80 00 gives 0x80 and an
    // empty string. Anything else is a string from its first word on; a lone zero word is the
    // empty string and leaves *ord at 0.
    if (o_ + 2 <= n_ && p_[o_] == 0xFF && p_[o_ + 1] == 0xFF) {
      U16();
      *ord = U16();
      return {};
    }
    *ord = 0;
    return Sz();
  }
  // Rounds the offset up to a multiple of four and leaves one that already is: 26 becomes 28, and
  // 28 stays 28. It counts from the start of the resource, not from the address in memory.
  void Align4() { o_ = (o_ + 3) & ~std::size_t{3}; }
  void Skip(std::size_t k) { o_ += k; }
  bool End() const { return o_ >= n_; }

 private:
  // Not owned: the bytes belong to the loaded module, which must stay loaded while the reader is
  // in use.
  const uint8_t* p_;
  std::size_t n_, o_ = 0;
};

// Reads the header and then each control, strictly in the order the fields are stored. Every field
// has to be read or skipped, even those the tests ignore, because one left out would shift all
// that follow.
Template Load(HMODULE m, int id) {
  Template t;
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), RT_DIALOG);
  EXPECT_NE(nullptr, r) << "template " << id;
  // A missing template gives an empty one after the recorded failure, so the caller goes on: its
  // lookups with find or count come up empty, and those with at() throw.
  if (!r) return t;
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
  Reader rd(p, SizeofResource(m, r));
  // Version 1 followed by 0xFFFF marks the extended format. A template in the older format starts
  // with its style instead, and its fields would not line up with the reads below.
  EXPECT_EQ(1, rd.U16());
  EXPECT_EQ(0xFFFF, rd.U16());
  rd.U32();  // help id
  rd.U32();  // extended style
  t.style = rd.U32();
  const int count = rd.U16();
  // These two words are the dialog's own x and y, which no test compares.
  rd.U16();
  rd.U16();
  // Sizes and places are signed 16-bit values, so the cast keeps a negative one negative: 0xFFFF
  // becomes -1 and not 65535.
  t.cx = static_cast<int16_t>(rd.U16());
  t.cy = static_cast<int16_t>(rd.U16());
  uint16_t ord;
  rd.SzOrOrd(&ord);  // menu
  rd.SzOrOrd(&ord);  // class
  t.caption = rd.Sz();
  // The font fields exist only when this style bit is set. Reading them without it would eat into
  // the first control; with the bit clear, points stays 0 and face empty.
  if (t.style & DS_SETFONT) {
    t.points = rd.U16();
    // The font's weight is a word, while the italic flag and the character set are one byte each,
    // hence the skip of two.
    rd.U16();
    rd.Skip(2);
    t.face = rd.Sz();
  }
  for (int i = 0; i < count; ++i) {
    // Each control starts on a four-byte boundary, while the strings and extra data before it can
    // end on any word. Without this step every control after an odd run of words would be read two
    // bytes off.
    rd.Align4();
    Item it;
    rd.U32();  // help id
    it.ex_style = rd.U32();
    it.style = rd.U32();
    it.x = static_cast<int16_t>(rd.U16());
    it.y = static_cast<int16_t>(rd.U16());
    it.cx = static_cast<int16_t>(rd.U16());
    it.cy = static_cast<int16_t>(rd.U16());
    // The id takes 32 bits in the extended format, against 16 in the older one.
    const uint32_t cid = rd.U32();
    rd.SzOrOrd(&it.class_atom);
    it.text = rd.SzOrOrd(&ord);
    // The word read here is the length in bytes of the control's creation data. The argument is
    // evaluated first, so the skip starts after that word; a length of 0 skips nothing.
    rd.Skip(rd.U16());
    // Ids must be unique within a template, because GetDlgItem finds only one control for an id.
    // 0xFFFF is let through as the id shared by controls no code looks up; for those the map keeps
    // the last one read.
    EXPECT_FALSE(t.items.count(cid) && cid != 0xFFFF) << "template " << id << " holds " << cid << " twice";
    t.items[cid] = it;
  }
  return t;
}

// Names the set of window styles a template must have; the switch in the first test turns each
// into a mask. kPage and kPagePanel are held to the same styles, and kEmptyChild also demands that
// there be no controls.
enum Kind { kPage, kPanel, kPagePanel, kDialog, kCentred, kEmptyChild, kPopupPanel };

struct Expect {
  int id;
  Kind kind;
  int cx, cy;
  const char16_t* caption;
  // The ids that must be present. A control in the template but not listed here is no failure,
  // except for kEmptyChild, where the template must hold none.
  std::vector<uint32_t> controls;
};

// Both ends are included, so Span(18525, 18529) gives five ids and Span(18626, 18626) gives one.
std::vector<uint32_t> Span(uint32_t first, uint32_t last) {
  std::vector<uint32_t> v;
  for (uint32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}
// Joins id lists so that table rows can be put together from shared parts. The left side is taken
// by value, so kDocumentColumn is copied and stays as it is for the next row.
std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The ids each of the six document pages starts with; DocumentPagesShareTheLeftColumn checks their
// places.
const std::vector<uint32_t> kDocumentColumn = {18725, 18469, 18179, 18180, 18181};

const std::vector<Expect>& Table() {
  // Built on the first call, which comes from a running test, so kDocumentColumn is already
  // initialised by then.
  static const std::vector<Expect> table = {
      {101, kPage, 395, 262, u"",
       kDocumentColumn + std::vector<uint32_t>{18155, 18047, 18156, 18050, 18048, 18049, 18427, 18165, 18157,
                                               18051, 18158, 18052, 18160, 18054, 18429, 2119,  18159, 2120,
                                               2121,  18056, 2117,  1004,  2151,  1013,  1014,  1012,  1010}},
      {102, kPagePanel, 114, 30, u"", {2153, 18693, 18698}},
      {103, kDialog, 282, 94, u"Twin Color", {1018, 1019, 1020, 1, 2}},
      {104, kCentred, 263, 243, u"Booklet Details", {18706, 18707, 2395,  18717, 18718, 18711, 18712, 18726, 18092,
                                                     18015, 18443, 18715, 18099, 18100, 18444, 18716, 18713, 18714,
                                                     18102, 18719, 18720, 18721, 18722, 1,     2}},
      {106, kPage, 388, 261, u"", kDocumentColumn + std::vector<uint32_t>{18571, 18434}},
      {107, kPage, 395, 260, u"",
       kDocumentColumn + std::vector<uint32_t>{2392, 2385, 19863, 2388, 2387, 2386, 2390, 2391, 2393, 1016}},
      {108, kPage, 388, 246, u"", {18169, 18001, 18171, 18172, 18173, 18454, 18174, 18009, 18037, 18436}},
      {109, kPage, 395, 260, u"", {2140,  2141,  18143, 18012, 18141, 18008, 18142, 18010, 18439, 18437, 2142,
                                   19859, 19860, 19861, 2138,  2137,  18519, 2135,  2136,  18139, 18432, 18469}},
      {120, kDialog, 369, 298, u"", {18205, 18445, 18447, 18184, 18210, 2166,  18185, 18186, 18213, 18214, 18024, 18028,
                                     18032, 18187, 18189, 18723, 18208, 18182, 18449, 18193, 2164,  18194, 18192, 2165,
                                     18195, 18200, 18201, 2162,  2163,  18191, 2161,  18616, 18728, 18204, 1,     2}},
      {121, kDialog, 213, 127, u"PostScript Settings", {18199, 18198, 18003, 18196, 18044, 1, 2, 18197}},
      {122,
       kDialog,
       312,
       161,
       u"Primary Tab Dialog",
       {18537, 18271, 18612, 18704, 18609, 18613, 18535, 18533, 18611, 18536, 19817, 19818, 19819, 18269, 18615, 18616,
        18538, 1, 2}},
      {123, kDialog, 186, 90, u"", {18277, 1, 2}},
      {124, kPage, 394, 260, u"",
       kDocumentColumn + std::vector<uint32_t>{2143,  2144,  18068, 18070, 18072, 18069, 18073, 18071,
                                               18074, 18076, 18075, 18077, 18079, 18084, 18105, 2145,
                                               18248, 18251, 18249, 18250, 18622, 18623, 18624, 19824,
                                               19825, 19826, 1017,  2152,  1011,  2154,  2155,  2157}},
      {127, kEmptyChild, 395, 262, u"Setup", {}},
      {128, kDialog, 231, 101, u"____XML_COMM____", Span(18525, 18529) + std::vector<uint32_t>{1, 2}},
      {129, kPanel, 114, 149, u"", {18226, 18227}},
      {134, kDialog, 183, 209, u"Custom Margin",
       Span(19729, 19749) + std::vector<uint32_t>{18726, 2396, 2397, 2398, 2399, 18614}},
      {135, kDialog, 246, 276, u"", {19758, 19791, 19792, 19759, 19760, 19761, 19762, 19764, 19767, 19768, 19773, 19763,
                                     19765, 19766, 19772, 19769, 19748, 19749, 19774, 19775, 1,     2,     19795}},
      {138, kPanel, 113, 148, u"", {18531}},
      {140, kEmptyChild, 395, 262, u"Setup", {}},  // the holders differ only in id
      {141, kDialog, 233, 58, u"Profile Name", {18594, 18595, 18596, 18597}},
      {142, kDialog, 192, 87, u"Profile Full", {18703, 1}},
      {143, kDialog, 187, 72, u"Confirm Profile Delete", {18601, 1, 2}},
      {144, kDialog, 207, 64, u"Overwrite?", {18604, 1, 2}},
      {145, kDialog, 233, 58, u"Overlay Image Name", {18618, 18619, 18620, 18621}},
      {146, kDialog, 340, 357, u"Insert Tab Papers",
       Span(18626, 18626) + std::vector<uint32_t>{18628, 18630, 18656, 18648, 18650, 18652, 1, 2} + Span(18631, 18646) +
           Span(18657, 18672)},
      {147, kCentred, 253, 114, u"Password", {18681, 18682, 18683, 18684, 18685}},
      {149, kPage, 396, 262, u"",
       kDocumentColumn + std::vector<uint32_t>{1009, 18607, 1007, 1008, 1005, 1006, 18695, 18036, 18688, 18701, 2159}},
      {152, kEmptyChild, 395, 262, u"Setup", {}},
      {153, kPage, 395, 261, u"",
       kDocumentColumn + std::vector<uint32_t>{2123, 1002, 2124, 1003, 2128, 2125, 18689, 2129, 18690, 2130, 2126,
                                               18691, 2127, 18692, 19827, 2131, 1001}},
      {155, kCentred, 365, 220, u"Drawer Settings",
       Span(2204, 2231) + std::vector<uint32_t>{19836, 19837, 19838, 19839, 19828, 1, 2}},
      {156, kPanel, 117, 48, u"", {18179, 18606, 18062, 18061}},
      {157, kPage, 388, 246, u"", {18606, 18062, 18061, 18179, 2153, 18693, 18696, 18180, 18181, 18702, 2122}},
      {158, kPagePanel, 268, 234, u"", {18088, 18089, 18235, 18063, 18236, 18237, 18091, 18005, 18617, 18238, 18002,
                                        18043, 18045, 19831, 19832, 19833, 19834, 19835, 19862, 2158,  2156}},
      {159,
       kPagePanel,
       268,
       234,
       u"",
       {18088, 18089, 18235, 18063, 18236, 18237, 18091, 18005, 18617, 18238, 18002, 2158, 2156}},
      {160, kCentred, 248, 91, u"Password", {2236, 2237, 2235, 2232, 2238, 2233, 2234, 2239}},
      {161,
       kDialog,
       305,
       156,
       u"",
       {18729, 19758, 18520, 18577, 18576, 18578, 19759, 19760, 18579, 18687, 18686, 19829, 19830, 1}},
      {162, kDialog, 353, 201, u"", Span(2241, 2273) + Span(2167, 2170) + std::vector<uint32_t>{1, 2}},
      {164, kPanel, 314, 246, u"", {2276, 2278, 2279, 2287, 2280, 2281, 2284, 2285, 2288, 2291}},
      {165, kPanel, 314, 246, u"", Span(2309, 2319) + std::vector<uint32_t>{2300}},
      {166, kPopupPanel, 314, 246, u"", Span(2324, 2327) + Span(2332, 2336)},
      {167, kDialog, 288, 211, u"Color Balance Detail",
       Span(2347, 2358) + Span(2372, 2383) + Span(2337, 2339) + Span(2359, 2362) + std::vector<uint32_t>{1, 2}},
      {168, kDialog, 255, 146, u"Setting", {2385, 2387, 2388, 2389, 2394, 1, 2}},
  };
  return table;
}

TEST_F(PrnresTemplates, EachHasItsKindSizeCaptionFontAndControls) {
  // Catches a row dropped from or added to the table, which the loop below would pass over in
  // silence.
  ASSERT_EQ(43u, Table().size());
  // Each check masks the style with the bits that must be set plus those that must be clear, then
  // compares with the first group alone. One comparison thus finds both a missing WS_CHILD and an
  // unwanted WS_CAPTION, while bits outside the mask are free to vary.
  const uint32_t page = WS_CHILD | DS_CONTROL | DS_3DLOOK | DS_SETFONT;
  const uint32_t dialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  for (const Expect& e : Table()) {
    SCOPED_TRACE(e.id);
    const Template t = Load(module_, e.id);
    EXPECT_EQ(e.cx, t.cx);
    EXPECT_EQ(e.cy, t.cy);
    EXPECT_EQ(std::u16string(e.caption), t.caption);
    // Checked for every kind, and so it also proves DS_SETFONT where the switch does not ask for
    // it, since Load leaves the face empty without that bit.
    EXPECT_EQ(u"MS Shell Dlg", t.face);
    EXPECT_EQ(8, t.points);
    switch (e.kind) {
      case kPage:
      case kPagePanel: EXPECT_EQ(page, t.style & (page | WS_POPUP | WS_CAPTION | WS_BORDER | WS_VISIBLE)); break;
      case kPanel:
        EXPECT_EQ(WS_CHILD | DS_SETFONT, t.style & (WS_CHILD | WS_POPUP | WS_CAPTION | DS_SETFONT | WS_VISIBLE));
        break;
      case kPopupPanel:
        EXPECT_EQ(WS_POPUP | DS_SETFONT, t.style & (WS_CHILD | WS_POPUP | WS_CAPTION | DS_SETFONT | WS_VISIBLE));
        break;
      // DS_CENTER, WS_VISIBLE and WS_CHILD are in the mask but not in the expected value, so a
      // plain dialog must have none of them. The centred kind below differs by requiring the first
      // two.
      case kDialog: EXPECT_EQ(dialog, t.style & (dialog | DS_CENTER | WS_VISIBLE | WS_CHILD)); break;
      case kCentred:
        EXPECT_EQ(dialog | DS_CENTER | WS_VISIBLE, t.style & (dialog | DS_CENTER | WS_VISIBLE | WS_CHILD));
        break;
      case kEmptyChild: EXPECT_EQ(WS_CHILD | WS_DISABLED, t.style & (WS_CHILD | WS_POPUP | WS_DISABLED)); break;
    }
    if (e.kind == kEmptyChild) EXPECT_TRUE(t.items.empty());
    // The map can only answer 0 or 1 here; an id held twice is reported by Load.
    for (uint32_t id : e.controls) EXPECT_EQ(1u, t.items.count(id)) << "control " << id;
  }
}

// The classes and styles the pages rely on: list and combo kinds the owner-drawn classes
// subclass, spin scroll bars, password edits, hidden and push-like controls.
TEST_F(PrnresTemplates, ControlsHaveTheClassesAndStylesTheirCodeNeeds) {
  // Each bit in set must be on and each bit in clear must be off; 0 in either makes no demand. A
  // style in neither is not checked.
  struct Want {
    int dialog;
    uint32_t id;
    uint16_t atom;
    uint32_t set, clear;
  };
  // Shared by the four picture lists of page 153; two of them need WS_HSCROLL on top of it.
  const uint32_t image_list = LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
  const Want wants[] = {
      {147, 18681, 0x81, ES_PASSWORD, 0},  // the private-print password is never shown
      {160, 2232, 0x81, ES_PASSWORD | ES_NUMBER, 0},
      {103, 1020, 0x85, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CBS_SORT},
      {108, 18454, 0x83,
       LBS_OWNERDRAWFIXED | LBS_SORT | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL, 0},
      {108, 18009, 0x85, CBS_DROPDOWNLIST | CBS_SORT, 0},
      {108, 18037, 0x80, 0, WS_VISIBLE},
      {135, 19759, 0x83, LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, LBS_SORT},
      {153, 1002, 0x83, image_list, 0},
      {153, 18692, 0x83, image_list, 0},
      // a row of pictures wider than its list scrolls sideways to every one
      {153, 18689, 0x83, image_list | WS_HSCROLL, 0},
      {153, 18691, 0x83, image_list | WS_HSCROLL, 0},
      {153, 18180, 0x80, BS_PUSHLIKE | BS_AUTORADIOBUTTON, 0},
      {156, 18606, 0x85, CBS_DROPDOWNLIST | CBS_SORT, 0},
      {129, 18227, 0x83, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, WS_VISIBLE},  // the summary rows keep their texts
      {122, 18609, 0x84, SBS_VERT, 0},
      {122, 18616, 0x82, 0, WS_VISIBLE},
      {122, 18615, 0x82, WS_DISABLED, 0},
      {120, 18186, 0x84, 0, SBS_VERT},
      {120, 18195, 0x84, SBS_VERT, 0},
      {101, 18427, 0x84, SBS_VERT, 0},
      {158, 19832, 0x85, 0, WS_VISIBLE},
      {158, 19862, 0x80, 0, WS_VISIBLE},
      {161, 18686, 0x82, 0, WS_VISIBLE},
      {161, 19829, 0x82, SS_RIGHT, 0},
      {162, 2241, 0x81, ES_NUMBER, 0},
      {162, 2272, 0x85, CBS_DROPDOWNLIST, 0},
  };
  for (const Want& w : wants) {
    const Template t = Load(module_, w.dialog);
    auto it = t.items.find(w.id);
    // Stops the whole test, because the checks below would otherwise go through an end iterator.
    ASSERT_NE(t.items.end(), it) << w.dialog << "/" << w.id;
    EXPECT_EQ(w.atom, it->second.class_atom) << w.dialog << "/" << w.id;
    // Comparing with the full mask matters for styles made of several bits: CBS_DROPDOWNLIST is 3,
    // so a plain CBS_DROPDOWN gives 2 & 3 = 2 and fails, where a test for nonzero would let it
    // pass.
    EXPECT_EQ(w.set, it->second.style & w.set) << w.dialog << "/" << w.id;
    EXPECT_EQ(0u, it->second.style & w.clear) << w.dialog << "/" << w.id;
  }
  // The two lists have the same demands in the table above and are told apart only by this
  // extended style.
  EXPECT_TRUE(Load(module_, 153).items.at(1002).ex_style & WS_EX_STATICEDGE);
  EXPECT_FALSE(Load(module_, 153).items.at(18692).ex_style & WS_EX_STATICEDGE);
}

// The six document pages share a left column: hidden markers where the panels go, the two
// preview buttons and the Restore Defaults button; the page's own controls lie right of it.
TEST_F(PrnresTemplates, DocumentPagesShareTheLeftColumn) {
  struct Rect {
    int x, y, cx, cy;
  };
  // The column spans x 1 to 115: the buttons fill it as 1 + 57 = 58, a gap of one, then 59 + 56 =
  // 115. Downwards, the first marker ends at 31 and the next begins at 32, and the last one, 196 +
  // 45 = 241, ends above the Restore Defaults button at 244.
  const std::map<uint32_t, Rect> column = {{18725, {1, 1, 114, 30}},
                                           {18469, {1, 32, 114, 149}},
                                           {18179, {1, 196, 114, 45}},
                                           {18180, {1, 180, 57, 14}},
                                           {18181, {59, 180, 56, 14}}};
  // The button has an id of its own on each page, but one place on all of them.
  const std::map<int, uint32_t> restore = {{101, 1004},  {153, 1001}, {124, 1017},
                                           {106, 18434}, {107, 1016}, {149, 18701}};
  for (const auto& [page, button] : restore) {
    SCOPED_TRACE(page);
    const Template t = Load(module_, page);
    for (const auto& [id, r] : column) {
      // Throws when the control is absent, which fails the test instead of comparing an Item full
      // of zeros.
      const Item& it = t.items.at(id);
      EXPECT_EQ(r.x, it.x) << id;
      EXPECT_EQ(r.y, it.y) << id;
      EXPECT_EQ(r.cx, it.cx) << id;
      EXPECT_EQ(r.cy, it.cy) << id;
      if (id == 18180 || id == 18181) EXPECT_TRUE(it.style & WS_VISIBLE) << id;
      else EXPECT_FALSE(it.style & WS_VISIBLE) << id << " is a marker, never shown";
    }
    const Item& b = t.items.at(button);
    EXPECT_EQ(2, b.x);
    EXPECT_EQ(244, b.y);
    EXPECT_EQ(113, b.cx);
    EXPECT_EQ(14, b.cy);
    // Goes through all that the template holds, not just the ids in Table(), so a control added to
    // a page later must also keep clear of the column, which ends at 115.
    for (const auto& [id, it] : t.items)
      if (!column.count(id) && id != button) EXPECT_GE(it.x, 118) << id;
  }
  // These two pages are not among the six: their button sits higher, at 227 instead of 244, and on
  // page 109 the marker 18469 has a place and size of its own.
  for (int page : {108, 109}) {
    const Template t = Load(module_, page);
    const Item& b = t.items.at(page == 108 ? 18436 : 18432);
    EXPECT_EQ(2, b.x);
    EXPECT_EQ(227, b.y);
  }
  const Item frame = Load(module_, 109).items.at(18469);  // a copy: the template is a temporary
  EXPECT_EQ(2, frame.x);
  EXPECT_EQ(7, frame.y);
  EXPECT_EQ(113, frame.cx);
  EXPECT_EQ(146, frame.cy);
  // This hidden rectangle begins where the page's own area does, at 118. It is as wide as
  // templates 158 and 159, 268 units, and six taller than their 234; its right edge, 118 + 268 =
  // 386, stays inside the page's 388.
  const Item effect = Load(module_, 106).items.at(18571);
  EXPECT_EQ(118, effect.x);
  EXPECT_EQ(1, effect.y);
  EXPECT_EQ(268, effect.cx);
  EXPECT_EQ(240, effect.cy);
  EXPECT_FALSE(effect.style & WS_VISIBLE);
}

// A page made from its template is a child window without caption or border.
TEST_F(PrnresTemplates, APageIsCreatedAsAChildWithoutCaption) {
  // A child window cannot be created without a parent, so a bare popup that is never shown stands
  // in for the property sheet.
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  for (int page : {101, 153, 124, 106, 107, 149, 108, 109}) {
    // The lambda captures nothing and so converts to a plain dialog procedure. Returning FALSE
    // leaves every message to the default handling, so what is checked comes from the template and
    // the dialog manager alone.
    HWND w = CreateDialogParamW(
        module_, MAKEINTRESOURCEW(page), owner, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(nullptr, w) << page;
    // Asks the live window rather than the template, since the dialog manager may alter the style
    // while creating it.
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD) << page;
    // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so a nonzero result means that at least one
    // of the two is left.
    EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER)) << page;
    if (page != 108 && page != 109) EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, 18469))) << page;
    DestroyWindow(w);
  }
  DestroyWindow(owner);
}

// The store-to-box dialog's folder label stands on the row of the box list it names.
TEST_F(PrnresTemplates, TheFolderLabelNamesTheBoxList) {
  const Template t = Load(module_, 160);
  const Item& label = t.items.at(2239);
  const Item& boxes = t.items.at(2237);
  EXPECT_EQ(u"&Folder:", label.text);
  // The label must end at or before the left edge of the list. The next two checks ask that their
  // rows overlap rather than match: a label at y 20 and 8 high beside a list at y 18 passes, as 18
  // < 28 and 20 < 30.
  EXPECT_LE(label.x + label.cx, boxes.x);
  EXPECT_LT(boxes.y, label.y + label.cy);
  // The height in the template is no use here, because for a drop-down list it takes in the opened
  // part too.
  EXPECT_LT(label.y, boxes.y + 12);  // the closed field of the list
}

}  // namespace
