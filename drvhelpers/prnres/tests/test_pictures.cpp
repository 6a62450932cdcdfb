// The pictures: sizes, colour depths and grounds by group, each one different, preview
// pictures with their ground reachable from the points the preview's flood fill starts at,
// and the red mask of the icons in an image list. Also the version block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "win/commctrl.h"
#include "win/wingdi.h"
#include "win/winresource.h"
#include "win/winuser.h"
#include "win/winver.h"

namespace {

using PrnresPictures = prnrestest::Library;

// One picture as plain pixels, row by row without padding. A picture that could not be loaded has
// zero sizes and an empty rgb; bits stays 0 when the stored header cannot be read.
struct Pixels {
  int w = 0, h = 0, bits = 0;
  std::vector<uint32_t> rgb;  // top-down, 0x00RRGGBB
  // There is no range check: callers keep x and y inside the picture and first make sure that it
  // is not empty.
  uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * w + x]; }
};

// Takes the size from the loaded bitmap and the depth from the stored resource, then lets GDI
// convert the pixels to 32 bits, so that pictures of 4, 8 and 24 bits can be compared by the same
// code.
Pixels Read(HMODULE m, int id) {
  Pixels p;
  HBITMAP b = LoadBitmapW(m, MAKEINTRESOURCEW(id));
  EXPECT_NE(nullptr, b) << "picture " << id;
  if (!b) return p;
  BITMAP bm{};
  GetObjectW(b, sizeof bm, &bm);
  p.w = bm.bmWidth;
  p.h = bm.bmHeight;
  // A loaded picture is in the display's format: the depth is the stored resource's.
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), RT_BITMAP);
  // The resource is its bitmap header followed by the data, with no file header in front. The size
  // is checked before the header is copied out.
  if (r && SizeofResource(m, r) >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, LockResource(LoadResource(m, r)), sizeof h);
    p.bits = h.biBitCount;
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression) << id;
    // A positive stored height equal to the bitmap's also means that the rows are stored
    // bottom-up.
    EXPECT_EQ(p.h, h.biHeight) << id;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.w;
  // The negative height asks for the top row first, which At relies on when it computes y * w + x.
  bi.bmiHeader.biHeight = -p.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels are already whole DWORDs, so w * h elements hold the picture exactly.
  p.rgb.resize(static_cast<std::size_t>(p.w) * p.h);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(p.h, GetDIBits(dc, b, 0, p.h, p.rgb.data(), &bi, DIB_RGB_COLORS)) << id;
  DeleteDC(dc);
  DeleteObject(b);
  // The fourth byte of a 32-bit BI_RGB pixel carries no colour. It is cleared so that pixels can
  // be compared directly with values such as 0xFF0000.
  for (auto& v : p.rgb) v &= 0xFFFFFF;
  return p;
}

// A run of consecutive ids that share depth and ground. The size may grow along the run: 20144 to
// 20146 start at 60 x 48 and add 2 each way, which gives 60 x 48, 62 x 50 and 64 x 52.
struct Group {
  int first, last;
  int w, h, dw, dh;  // size of the first; each later id adds dw, dh
  int bits;
  uint32_t ground;  // 0xRRGGBB; ~0 for a ground of the picture's own
  bool preview;
};
// kOwn cannot be mistaken for a pixel, since Read clears the top byte of each one.
constexpr uint32_t kRed = 0xFF0000, kDarkRed = 0xFC0204, kOwn = ~0u;

// The ranges must not overlap, because a picture read twice would fail as its own duplicate. A
// change here also changes the totals that the first test expects.
const Group kGroups[] = {
    {101, 101, 32, 32, 0, 0, 4, kRed, false},          {102, 102, 153, 177, 0, 0, 8, kRed, false},
    {103, 103, 125, 137, 0, 0, 8, kRed, false},        {104, 104, 132, 150, 0, 0, 8, kRed, false},
    {105, 105, 139, 162, 0, 0, 8, kRed, false},        {106, 106, 146, 174, 0, 0, 8, kRed, false},
    {107, 107, 153, 177, 0, 0, 8, kRed, false},        {108, 108, 125, 137, 0, 0, 8, kRed, false},
    {109, 109, 132, 150, 0, 0, 8, kRed, false},        {110, 110, 139, 162, 0, 0, 8, kRed, false},
    {111, 111, 146, 174, 0, 0, 8, kRed, false},        {112, 112, 156, 157, 0, 0, 8, kRed, false},
    {113, 113, 125, 137, 0, 0, 8, kRed, false},        {114, 114, 132, 150, 0, 0, 8, kRed, false},
    {115, 115, 139, 162, 0, 0, 8, kRed, false},        {116, 116, 146, 174, 0, 0, 8, kRed, false},
    {117, 117, 153, 177, 0, 0, 8, kRed, false},        {137, 160, 32, 32, 0, 0, 8, kRed, false},
    {161, 161, 205, 45, 0, 0, 24, 0xFFFFFF, false},    {162, 163, 123, 43, 0, 0, 24, 0xFFFFFF, false},
    {164, 164, 82, 41, 0, 0, 24, 0xFFFFFF, false},     {165, 165, 247, 45, 0, 0, 24, 0xFFFFFF, false},
    {166, 166, 164, 43, 0, 0, 24, 0xFFFFFF, false},    {167, 190, 32, 32, 0, 0, 8, kRed, false},
    {20000, 20000, 166, 238, 0, 0, 4, kOwn, true},     {20001, 20001, 166, 238, 0, 0, 4, kDarkRed, true},
    {20002, 20003, 20, 22, 2, 2, 4, kDarkRed, true},   {20004, 20005, 48, 106, 0, 0, 4, kDarkRed, true},
    {20006, 20006, 166, 176, 0, 0, 4, kDarkRed, true}, {20007, 20007, 48, 106, 0, 0, 4, kDarkRed, true},
    {20008, 20138, 166, 176, 0, 0, 4, kDarkRed, true}, {20139, 20139, 56, 44, 0, 0, 4, kDarkRed, true},
    {20140, 20140, 166, 176, 0, 0, 4, kDarkRed, true}, {20141, 20141, 58, 46, 0, 0, 4, kDarkRed, true},
    {20142, 20142, 166, 238, 0, 0, 4, kDarkRed, true}, {20143, 20143, 166, 176, 0, 0, 4, kDarkRed, true},
    {20144, 20146, 60, 48, 2, 2, 4, kDarkRed, true},   {20147, 20187, 166, 176, 0, 0, 4, kDarkRed, true},
    {20188, 20195, 166, 176, 0, 0, 4, kRed, true},     {20196, 20196, 166, 176, 0, 0, 8, kDarkRed, true},
    {20197, 20279, 166, 176, 0, 0, 8, kRed, true},     {20280, 20281, 166, 238, 0, 0, 8, kRed, true},
    {20282, 20282, 48, 60, 0, 0, 8, kRed, true},       {20283, 20283, 166, 238, 0, 0, 8, kRed, true},
    {20284, 20285, 50, 62, 2, 2, 8, kRed, true},       {20286, 20287, 166, 238, 0, 0, 8, kRed, true},
    {20288, 20288, 48, 60, 0, 0, 8, kRed, true},       {20289, 20289, 166, 176, 0, 0, 8, kRed, true},
    {20290, 20290, 166, 238, 0, 0, 8, kRed, true},     {20291, 20364, 166, 176, 0, 0, 8, kRed, true},
    {20365, 20365, 167, 144, 0, 0, 8, kRed, true},     {20366, 20373, 166, 176, 0, 0, 8, kRed, true},
    {20374, 20374, 54, 66, 0, 0, 8, kRed, true},       {20375, 20388, 166, 176, 0, 0, 8, kRed, true},
    {20389, 20389, 313, 239, 0, 0, 8, kRed, true},     {20390, 20401, 32, 32, 0, 0, 8, kRed, true},
    {20402, 20402, 32, 32, 0, 0, 24, kOwn, true},      {20403, 20410, 24, 24, 0, 0, 8, kRed, true},
    {20411, 20411, 32, 32, 0, 0, 8, kRed, true},       {20412, 20419, 16, 16, 0, 0, 8, kOwn, true},
    {20420, 20423, 10, 10, 0, 0, 8, kOwn, true},       {20424, 20425, 210, 20, 0, 0, 8, kOwn, true},
    {20426, 20426, 210, 34, 0, 0, 8, kOwn, true},      {20427, 20434, 32, 32, 0, 0, 8, kRed, true},
    {20435, 20435, 100, 78, 0, 0, 8, kRed, true},      {20436, 20438, 10, 10, 0, 0, 8, kOwn, true},
    {20439, 20443, 24, 24, 0, 0, 8, kRed, true},       {20444, 20444, 164, 177, 0, 0, 8, kRed, true},
    {20445, 20445, 76, 104, 0, 0, 8, kRed, true},      {20446, 20469, 164, 177, 0, 0, 8, kRed, true},
    {20470, 20470, 134, 129, 0, 0, 8, kRed, true},     {20471, 20471, 119, 144, 0, 0, 8, kRed, true},
};

// Walks the table once, checks each picture against its group and counts by depth and by ground.
// The totals at the end catch a table row that was dropped or altered together with its picture.
TEST_F(PrnresPictures, EveryPictureHasItsSizeDepthAndGroundAndNoTwoAreAlike) {
  int count = 0, by_bits[25] = {}, red = 0, dark_red = 0, own = 0;
  std::set<std::vector<uint32_t>> seen;
  for (const Group& g : kGroups)
    for (int id = g.first; id <= g.last; ++id) {
      SCOPED_TRACE(id);
      const Pixels p = Read(module_, id);
      const int k = id - g.first;
      // The size checks are fatal because the corner is read next: a picture that failed to load
      // has width 0 and no pixel to read.
      ASSERT_EQ(g.w + k * g.dw, p.w);
      ASSERT_EQ(g.h + k * g.dh, p.h);
      EXPECT_EQ(g.bits, p.bits);
      ++count;
      ++by_bits[g.bits];
      const uint32_t corner = p.At(0, 0);
      // A ground of the picture's own has no fixed colour to compare with, so it is only required
      // to be neither of the two mask reds.
      if (g.ground == kOwn) {
        EXPECT_NE(kRed, corner);
        EXPECT_NE(kDarkRed, corner);
        ++own;
      } else {
        // The white strips have a stated ground but are counted with the own grounds: 6 strips and
        // 20 pictures marked kOwn make the 26 expected below.
        EXPECT_EQ(g.ground, corner);
        (g.ground == kRed ? red : g.ground == kDarkRed ? dark_red : own) += 1;
      }
      // The width joins the key because the pixels alone do not tell the shape: a plain 2 x 8 and
      // a plain 4 x 4 picture have the same 16 values. The height follows from the length.
      std::vector<uint32_t> key = p.rgb;
      key.push_back(static_cast<uint32_t>(p.w));
      EXPECT_TRUE(seen.insert(key).second) << "a picture like " << id << " comes before it";
    }
  // Ids 101 to 117 give 17 pictures, 137 to 190 give 54 and 20000 to 20471 give 472, together 543.
  EXPECT_EQ(543, count);
  EXPECT_EQ(197, by_bits[4]);
  EXPECT_EQ(339, by_bits[8]);
  EXPECT_EQ(7, by_bits[24]);
  EXPECT_EQ(329, red);
  EXPECT_EQ(188, dark_red);
  EXPECT_EQ(26, own);
  // No picture outside the groups.
  for (int id : {100, 118, 136, 191, 19999, 20472}) {
    // These ids lie next to the ends of the three blocks of ids, where a stray picture would
    // extend a block.
    EXPECT_EQ(nullptr, LoadBitmapW(module_, MAKEINTRESOURCEW(id))) << id;
  }
  // Picture 101 is the blank one: ground from edge to edge, with nothing drawn.
  const Pixels empty = Read(module_, 101);
  for (uint32_t v : empty.rgb) EXPECT_EQ(kRed, v);
}

// The preview's flood fill starts at the corners and at the middles of the right and bottom
// edges: the whole outer ring of every preview picture is its ground, so every start point
// reaches the ground, the drawing inside is kept, and no ground is shut in by it.
TEST_F(PrnresPictures, PreviewGroundsAreReachableFromTheSixFloodPoints) {
  for (const Group& g : kGroups) {
    if (!g.preview) continue;
    for (int id = g.first; id <= g.last; ++id) {
      const Pixels p = Read(module_, id);
      ASSERT_FALSE(p.rgb.empty()) << id;
      const uint32_t ground = p.At(0, 0);
      const int w = p.w, h = p.h;
      // For a picture of 166 x 176 the points are the four corners, (82, 175) on the bottom edge
      // and (165, 87) on the right edge. The halves round down.
      const int points[6][2] = {{0, 0},     {w - 1, h - 1},       {w - 1, 0},
                                {0, h - 1}, {(w - 1) / 2, h - 1}, {w - 1, (h - 1) / 2}};
      for (const auto& pt : points) EXPECT_EQ(ground, p.At(pt[0], pt[1])) << id;
      bool ring = true, drawn = false;
      // A ring of one colour also joins the six points to each other, so a fill from one of them
      // can run round the whole edge.
      for (int x = 0; x < w; ++x) ring = ring && p.At(x, 0) == ground && p.At(x, h - 1) == ground;
      for (int y = 0; y < h; ++y) ring = ring && p.At(0, y) == ground && p.At(w - 1, y) == ground;
      // Without this check a picture of nothing but ground would pass the ring check and the fill
      // below.
      for (uint32_t v : p.rgb) drawn = drawn || v != ground;
      EXPECT_TRUE(ring) << id;
      EXPECT_TRUE(drawn) << id;
      if (g.ground == kOwn) continue;  // drawn whole, not masked
      // No area of the ground colour is shut in by the drawing: the flood fill reaches all of
      // it, so none of it is drawn opaque over the layers below.
      std::vector<bool> reached(p.rgb.size());
      // The fill keeps its own stack instead of recursing, since a picture of 166 x 238 has 39508
      // pixels. All six points are seeds, as in the preview.
      std::vector<std::pair<int, int>> todo;
      for (const auto& pt : points) todo.emplace_back(pt[0], pt[1]);
      while (!todo.empty()) {
        // The point is copied, not referenced, because pop_back ends the life of the element.
        const auto [x, y] = todo.back();
        todo.pop_back();
        // The range check has to come before the index is computed: an x of -1 would otherwise
        // land on the last pixel of the row above.
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const std::size_t at = static_cast<std::size_t>(y) * w + x;
        // A pixel can be pushed by several neighbours but is expanded only the first time, which
        // is what makes the loop end.
        if (reached[at] || p.rgb[at] != ground) continue;
        reached[at] = true;
        // Only the four direct neighbours are followed, so the fill does not slip through a
        // diagonal gap between two drawn pixels.
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
      }
      int shut_in = 0;
      // Counts ground pixels that the fill did not reach, such as the inside of a closed ring in
      // the drawing.
      for (std::size_t i = 0; i < p.rgb.size(); ++i) shut_in += p.rgb[i] == ground && !reached[i];
      EXPECT_EQ(0, shut_in) << id;
    }
  }
}

// Icons go into 32 x 32 image lists with pure red as the mask colour: pure red is transparent,
// the nearly pure red (254, 0, 0) of a staple mark is drawn.
TEST_F(PrnresPictures, ARedMaskedImageListDrawsEverythingButPureRed) {
  HIMAGELIST list = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 2);
  ASSERT_NE(nullptr, list);
  constexpr int kStapleUpperLeft = 172;
  HBITMAP icon = LoadBitmapW(module_, MAKEINTRESOURCEW(kStapleUpperLeft));
  ASSERT_NE(nullptr, icon);
  // Read loads a bitmap of its own, so these source pixels are independent of the handle given to
  // the image list.
  const Pixels p = Read(module_, kStapleUpperLeft);
  // The expected result 0 is the index of the first image, which ImageList_Draw uses below. The
  // list keeps its own copy, so the bitmap can be deleted straight after.
  ASSERT_EQ(0, ImageList_AddMasked(list, icon, RGB(255, 0, 0)));
  DeleteObject(icon);

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 32;
  bi.bmiHeader.biHeight = -32;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, target);
  HGDIOBJ old = SelectObject(dc, target);
  // The background must be a known colour: a pixel that the mask leaves out is recognised below by
  // still being white.
  std::memset(bits, 0xFF, 32 * 32 * 4);  // white
  ASSERT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT));
  int red_left = 0, marks = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // The two formats order their bytes differently: Pixels holds 0x00RRGGBB and a COLORREF
      // holds 0x00BBGGRR. The source colour is therefore taken apart and rebuilt with RGB, so
      // 0xFE0000 is expected as RGB(254, 0, 0).
      const uint32_t src = p.At(x, y);
      if (src == kRed) EXPECT_EQ(RGB(255, 255, 255), c) << x << "," << y;
      else EXPECT_EQ(RGB(src >> 16, (src >> 8) & 0xFF, src & 0xFF), c) << x << "," << y;
      red_left += c == RGB(255, 0, 0);
      marks += c == RGB(254, 0, 0);
    }
  EXPECT_EQ(0, red_left);
  // Guards against an icon without the mark, for which the pixel comparison above would pass just
  // as well.
  EXPECT_GT(marks, 3);  // the staple mark, drawn
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ImageList_Destroy(list);
}

// Only the staple and punch marks of the Finishing icons are drawn in (254, 0, 0); no icon
// carries a frame of it, and the mark lies where its position says.
TEST_F(PrnresPictures, OnlyFinishingMarksCarryTheNearlyPureRed) {
  // The box is half-open: right and bottom are the first column and row outside it, so 0, 0, 16,
  // 16 covers pixels 0 to 15 each way.
  struct Mark {
    int id;
    int left, top, right, bottom;  // the quarter or half of the icon that holds the mark
  };
  const Mark marks[] = {
      {172, 0, 0, 16, 16},                        // staple upper left
      {167, 16, 0, 32, 16},                       // staple upper right
      {171, 0, 0, 32, 16},                        // staple centre top
      {170, 0, 0, 16, 32},                        // staple middle left
      {168, 0, 0, 16, 32},                        // two staples at the left edge
      {169, 0, 0, 16, 32},  {175, 0, 0, 32, 16},  // punch centre top
      {174, 0, 0, 16, 32},                        // punch middle left
  };
  for (int id = 137; id <= 190; ++id) {
    // The strips are wider than 32 pixels and would fail the size check below.
    if (id >= 161 && id <= 166) continue;  // the strips
    SCOPED_TRACE(id);
    const Pixels p = Read(module_, id);
    ASSERT_EQ(32, p.w);
    // Stays null for an icon with no row in the table. Each nearly red pixel of such an icon then
    // counts as outside, and none is allowed.
    const Mark* mark = nullptr;
    for (const Mark& m : marks)
      if (m.id == id) mark = &m;
    int inside = 0, outside = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if (p.At(x, y) != 0xFE0000) continue;
        const bool in = mark && x >= mark->left && x < mark->right && y >= mark->top && y < mark->bottom;
        (in ? inside : outside) += 1;
      }
    EXPECT_EQ(0, outside);
    if (mark) {
      EXPECT_GT(inside, 2);
    }
    // Besides the absence of a frame, these two points show that the ground near the edge is the
    // mask red.
    EXPECT_EQ(kRed, p.At(3, 3));  // no frame at the icon's edge
    EXPECT_EQ(kRed, p.At(28, 16));
  }
}

// The strips show the icons of their list side by side on white, each as its own picture.
TEST_F(PrnresPictures, StripsShowTheIconsOfTheirListInOrder) {
  const std::pair<int, std::vector<int>> strips[] = {
      {161, {172, 167, 171, 170, 168}},      {162, {148, 146, 145}},      {163, {140, 139, 138}}, {164, {175, 174}},
      {165, {151, 153, 149, 157, 159, 155}}, {166, {179, 190, 186, 185}},
  };
  auto white = [](uint32_t v) { return v == 0xFFFFFF || v == 0xFEFFFF; };  // the ground, the page
  for (const auto& [strip, icons] : strips) {
    SCOPED_TRACE(strip);
    const Pixels s = Read(module_, strip);
    // Every strip gives a step of 41 pixels per icon: 205 / 5, 123 / 3, 82 / 2, 164 / 4, and 247 /
    // 6 rounded down.
    const int step = s.w / static_cast<int>(icons.size());
    for (std::size_t k = 0; k < icons.size(); ++k) {
      const Pixels icon = Read(module_, icons[k]);
      // Each icon is centred in its step and in the strip's height. In strip 161, 45 pixels high,
      // icon k starts at x = 41 * k + 4 and y = 6.
      const int ox = static_cast<int>(k) * step + (step - 32) / 2, oy = (s.h - 32) / 2;
      int differ = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const uint32_t want = icon.At(x, y), got = s.At(ox + x, oy + y);
          // Where the icon has the mask red or white, the strip must show either white; any other
          // colour must match exactly.
          const bool same = want == kRed || white(want) ? white(got) : got == want;
          differ += !same;
        }
      EXPECT_EQ(0, differ) << "icon " << icons[k];
    }
  }
}

// Reads the version block from the file by path, in the order the API needs: size, block, then
// queries into the block. The pointers that VerQueryValueW returns lie inside block, so it has to
// stay alive while v is used.
TEST_F(PrnresPictures, TheVersionBlockNamesTheDriverAndItsVersion) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));
  LPVOID v = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &v, &len));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, v, sizeof fixed);
  EXPECT_EQ(0x00030007u, fixed.dwFileVersionMS);
  EXPECT_EQ(0x00330000u, fixed.dwFileVersionLS);
  EXPECT_EQ(0x00030007u, fixed.dwProductVersionMS);
  EXPECT_EQ(0x00330000u, fixed.dwProductVersionLS);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &v, &len));
  // Four bytes are a single pair of language and code page. The same two numbers, 0409 and 04B0,
  // form the name of the string table queried below.
  ASSERT_EQ(4u, len);
  WORD tr[2];
  std::memcpy(tr, v, 4);
  EXPECT_EQ(0x0409, tr[0]);
  EXPECT_EQ(0x04B0, tr[1]);
  const std::pair<const char16_t*, const char16_t*> values[] = {
      {u"FileVersion", u"3.7.51.0"},
      {u"ProductVersion", u"3.7.51.0"},
      {u"ProductName", u"Norv Series Printer Driver"},
      {u"FileDescription", u"Norv Series Printer Driver"},
      {u"CompanyName", u"Korvath"},
      {u"InternalName", u"prnres.dll"},
      {u"OriginalFilename", u"prnres.dll"},
  };
  for (const auto& [key, want] : values) {
    const std::u16string q = std::u16string(u"\\StringFileInfo\\040904b0\\") + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), q.c_str(), &v, &len)) << std::string(key, key + 0);
    EXPECT_EQ(std::u16string(want), std::u16string(static_cast<const char16_t*>(v)));
  }
}

// Preview pictures show what their names mean. Each row: a picture of the preview's table and
// what its pixels must show.
struct Drawn {
  // Starts inside out, so that the first pixel found sets all four edges. The edges are inclusive:
  // left 10 and right 19 make a width of 10. If nothing is found, right stays -1, which callers
  // test before they trust the box.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // box of what is not ground
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// Takes the top left pixel as the ground and boxes every pixel that differs from it, so it needs a
// picture whose corner is not drawn on.
Drawn BoxOf(const Pixels& p) {
  Drawn d;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.At(x, y) != p.At(0, 0)) {
        d.left = std::min(d.left, x);
        d.right = std::max(d.right, x);
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
      }
  return d;
}

// Runs of black along a row (or a column) between two points.
int InkRuns(const Pixels& p, int x0, int y0, int dx, int dy, int n) {
  // A run is counted where ink begins, so a thick line counts once, and ink at the very first
  // pixel counts too. Only pure black is ink.
  int runs = 0;
  bool in = false;
  for (int k = 0; k < n; ++k) {
    const bool ink = p.At(x0 + k * dx, y0 + k * dy) == 0;
    runs += ink && !in;
    in = ink;
  }
  return runs;
}

// The small pages of a sheet: a line near the top of the sheet crosses two outlines per
// column, one near its left edge two per row.
int SmallPages(const Pixels& p) {
  // Each page gives two runs, its two outlines, so halving gives columns and rows. Four pages in a
  // 2 x 2 grid give 4 runs each way and 2 * 2 = 4; two pages side by side give 4 and 2, hence 2 *
  // 1 = 2. The lines lie a twelfth of the sheet inside its edge because a line along an outline
  // would be one long run.
  const Drawn d = BoxOf(p);
  const int across = InkRuns(p, d.left, d.top + d.Height() / 12, 1, 0, d.Width());
  const int down = InkRuns(p, d.left + d.Width() / 12, d.top, 0, 1, d.Height());
  return (across / 2) * (down / 2);
}

// Each row pairs a picture with a function that checks its pixels, and the loop at the end reads
// the picture and calls it. A fatal check inside such a function leaves only that function, so the
// remaining rows still run.
TEST_F(PrnresPictures, PreviewPicturesShowWhatTheirNamesSay) {
  struct Row {
    int id;
    const char* name;
    std::function<void(const Pixels&)> holds;
  };
  auto ground = [](const Pixels& p) { return p.At(0, 0); };
  const Row rows[] = {
      {20148, "IDB_PORTRAIT", [](const Pixels& p) { EXPECT_GT(BoxOf(p).Height(), BoxOf(p).Width()); }},
      {20008, "IDB_LANDSCAPE", [](const Pixels& p) { EXPECT_GT(BoxOf(p).Width(), BoxOf(p).Height()); }},
      {20178, "IDB_PORTRAIT_4PAGES_LEFT_TO_RIGHT", [](const Pixels& p) { EXPECT_EQ(4, SmallPages(p)); }},
      {20162, "IDB_PORTRAIT_2PAGES_LEFT_TO_RIGHT",
       [](const Pixels& p) {
         EXPECT_EQ(2, SmallPages(p));
         EXPECT_GT(BoxOf(p).Width(), BoxOf(p).Height());  // two portrait pages turn the sheet
       }},
      {20359, "IDB_G_PORTRAIT_9PAGES_LEFT_TO_RIGHT",
       [&](const Pixels& p) {
         EXPECT_EQ(9, SmallPages(p));
         for (uint32_t v : p.rgb)
           if (v != ground(p)) EXPECT_TRUE((v >> 16) == (v & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF)) << std::hex << v;
       }},
      {20276, "IDB_PORTRAIT_STAPLE_UPPER_LEFT",
       [](const Pixels& p) {
         const Drawn d = BoxOf(p);
         // An empty drawing has right at -1, which would satisfy the upper limit on the next line.
         ASSERT_GE(d.right, 0);
         EXPECT_LT(d.right, p.w / 2);
         EXPECT_LT(d.bottom, p.h / 2);
       }},
      {20250, "IDB_PORTRAIT_HOLE_PUNCH_3HOLES_CENTER_TOP",
       [](const Pixels& p) {
         const Drawn d = BoxOf(p);
         EXPECT_LT(d.bottom, p.h / 4);  // along the top edge
         // The row through the middle of the holes has to cross each as one solid run; a hole
         // drawn only as a black outline would count twice.
         EXPECT_EQ(3, InkRuns(p, 0, (d.top + d.bottom) / 2, 1, 0, p.w));
       }},
      {20344, "IDB_G_PORTRAIT_4PAGES_LEFT_TO_RIGHT: the pane's width, the sheet above the paper labels",
       [](const Pixels& p) {
         EXPECT_EQ(166, p.w);
         EXPECT_EQ(176, p.h);
         const Drawn d = BoxOf(p);
         EXPECT_LT(d.bottom, 175);
         EXPECT_GT(d.Height(), 150);  // most of the pane, not a corner of it
         EXPECT_EQ(4, SmallPages(p));
       }},
      {20290, "IDB_ZOOM: where the pane writes the print paper's label beside it",
       [](const Pixels& p) {
         const Drawn d = BoxOf(p);
         EXPECT_GE(d.left, 79);
         EXPECT_GE(d.top, 177);
         // Together with the left limit this leaves columns 79 to 90 for the drawing.
         EXPECT_LT(d.right, 79 + 12);
       }},
      {20280, "IDB_PRIVATE_PRINT: left of the print mode's text",
       [](const Pixels& p) {
         const Drawn d = BoxOf(p);
         EXPECT_GE(d.top, 222);
         EXPECT_LT(d.right, 3 + 36);
       }},
      {20236, "IDB_PORTRAIT_BOOKLET",
       [](const Pixels& p) {
         // the fold: ink all down the middle of the opened sheet, every other pixel
         const Drawn d = BoxOf(p);
         // The + 1 picks the right one of the two middle columns when the sheet has an even width:
         // edges 10 and 155 give 83.
         const int mid = (d.left + d.right + 1) / 2;
         int dots = 0;
         for (int y = d.top + 1; y < d.bottom; ++y) dots += p.At(mid, y) == 0;
         // The scan leaves out the top and bottom outline, so Height() - 2 rows remain and every
         // other one is ink. With a height of 152 that is 75 dots; one fewer is accepted,
         // depending on where the pattern begins.
         EXPECT_GE(dots, (d.Height() - 2) / 2 - 1);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Pixels p = Read(module_, r.id);
    // The row functions read pixels without a range check, so an empty picture must stop here.
    ASSERT_FALSE(p.rgb.empty());
    r.holds(p);
  }
}

// The symbols, swatches, scales and device pictures show what they stand for. Each row: a
// picture and what its pixels must show.
uint32_t Red(uint32_t v) { return v >> 16; }
uint32_t Green(uint32_t v) { return (v >> 8) & 0xFF; }
uint32_t Blue(uint32_t v) { return v & 0xFF; }
// A weighted brightness from 0 for black to 2550 for white. The steps of 300 asked for below are a
// little under an eighth of that range.
int Luma(uint32_t v) { return static_cast<int>(Red(v) * 3 + Green(v) * 6 + Blue(v)); }

// The box of the pixels of one colour.
Drawn BoxOfColour(const Pixels& p, uint32_t colour) {
  // Compares with one exact colour and not with the ground; if the colour does not occur, right
  // stays -1.
  Drawn d;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.At(x, y) == colour) {
        d.left = std::min(d.left, x);
        d.right = std::max(d.right, x);
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
      }
  return d;
}

int Count(const Pixels& p, uint32_t colour) { return static_cast<int>(std::count(p.rgb.begin(), p.rgb.end(), colour)); }

TEST_F(PrnresPictures, SymbolsSwatchesScalesAndDeviceShowWhatTheyStandFor) {
  struct Row {
    int id;
    const char* what;
    std::function<void(const Pixels&)> holds;
  };
  auto swatch = [](uint32_t colour) {
    // The colour is captured by value, because the returned function runs long after swatch has
    // returned.
    return [colour](const Pixels& p) {
      EXPECT_EQ(colour, p.At(p.w / 2, p.h / 2));
      EXPECT_NE(colour, p.At(1, 1));  // its outline
    };
  };
  auto margin = [](int side) {  // 0 left, 1 right, 2 top, 3 bottom: where the shaded band lies
    return [side](const Pixels& p) {
      const Drawn band = BoxOfColour(p, 0x00FFFF), page = BoxOf(p);
      ASSERT_GE(band.right, 0);
      // The centre of the band is measured from the page's own edge, not the picture's. On a page
      // 24 pixels wide a left margin must have its centre below 8 and a right margin above 16.
      const int cx = (band.left + band.right) / 2 - page.left, cy = (band.top + band.bottom) / 2 - page.top;
      switch (side) {
        case 0: EXPECT_LT(cx, page.Width() / 3); break;
        case 1: EXPECT_GT(cx, page.Width() * 2 / 3); break;
        case 2: EXPECT_LT(cy, page.Height() / 3); break;
        default: EXPECT_GT(cy, page.Height() * 2 / 3);
      }
    };
  };
  // The pages-per-sheet grid of a direction icon: the grey top edges of its first row of pages
  // and the grey left edges of its first column, one run a page.
  auto grid = [](int columns, int rows, bool tall) {
    return [=](const Pixels& p) {
      const Drawn sheet = BoxOf(p);
      EXPECT_EQ(tall, sheet.Height() > sheet.Width());
      // Counts like InkRuns, but for the grey 0x808080 of the page edges instead of black.
      auto runs = [&](int x, int y, int dx, int dy, int n) {
        int count = 0;
        bool in = false;
        for (int k = 0; k < n; ++k) {
          const bool grey = p.At(x + k * dx, y + k * dy) == 0x808080;
          count += grey && !in;
          in = grey;
        }
        return count;
      };
      // One pixel inside the sheet's outline, the row meets the top edges of the first row of
      // pages, and the gaps between pages separate the runs. The next check does the same down the
      // first column.
      EXPECT_EQ(columns, runs(sheet.left, sheet.top + 1, 1, 0, sheet.Width()));
      EXPECT_EQ(rows, runs(sheet.left + 1, sheet.top, 0, 1, sheet.Height()));
    };
  };
  // Read once, because many rows compare positions with the body. They compare raw coordinates, so
  // the pictures are taken to share the same top left point.
  const Pixels body = Read(module_, 20451);
  const Drawn body_box = BoxOf(body);
  const Row rows[] = {
      {20390, "portrait page", [](const Pixels& p) { EXPECT_GT(BoxOf(p).Height(), BoxOf(p).Width()); }},
      {20391, "landscape page", [](const Pixels& p) { EXPECT_GT(BoxOf(p).Width(), BoxOf(p).Height()); }},
      {173, "nine pages on a portrait sheet", grid(3, 3, true)},
      {187, "six pages on a landscape sheet", grid(3, 2, false)},
      {180, "nine pages on a landscape sheet", grid(3, 3, false)},
      {188, "sixteen pages on a portrait sheet", grid(4, 4, true)},
      {20393, "colour: cyan, magenta and yellow",
       [](const Pixels& p) {
         for (uint32_t c : {0x00FFFFu, 0xFF00FFu, 0xFFFF00u}) EXPECT_GT(Count(p, c), 20) << std::hex << c;
       }},
      {20412, "black swatch", swatch(0x000000)},
      {20416, "yellow swatch", swatch(0xFFFF00)},
      {20419, "grey swatch", swatch(0x808080)},
      {20436, "orange swatch", swatch(0xFF8000)},
      {20424, "brightness from dark to light",
       [](const Pixels& p) {
         // The picture is 210 wide, so the samples lie at x = 5, 105 and 205. Both halves have to
         // gain brightness, which rules out a scale that rises only at one end.
         const int y = p.h / 2;
         EXPECT_LT(Luma(p.At(5, y)) + 300, Luma(p.At(p.w / 2, y)));
         EXPECT_LT(Luma(p.At(p.w / 2, y)) + 300, Luma(p.At(p.w - 5, y)));
       }},
      {20425, "saturation from grey to red",
       [](const Pixels& p) {
         const uint32_t grey = p.At(5, p.h / 2), red = p.At(p.w - 5, p.h / 2);
         EXPECT_LT(std::abs(static_cast<int>(Red(grey)) - static_cast<int>(Green(grey))), 20);
         EXPECT_GT(Red(red), Green(red) + 200);
       }},
      {20426, "hues over a brightness scale",
       [](const Pixels& p) {
         // The upper quarter crosses the hues and the lower quarter the brightness scale. At 210 x
         // 34 the hues are sampled in row 8 at x = 4, 70 and 140, and the scale in row 25.
         const int y = p.h / 4;
         const uint32_t red = p.At(4, y), green = p.At(p.w / 3, y), blue = p.At(p.w * 2 / 3, y);
         EXPECT_GT(Red(red), Green(red) + 150);
         EXPECT_GT(Green(green), Red(green) + 150);
         EXPECT_GT(Blue(blue), Red(blue) + 150);
         EXPECT_LT(Luma(p.At(5, p.h * 3 / 4)) + 300, Luma(p.At(p.w - 5, p.h * 3 / 4)));
       }},
      {20432, "left margin", margin(0)},
      {20433, "right margin", margin(1)},
      {20434, "top margin", margin(2)},
      {20431, "bottom margin", margin(3)},
      {20435, "the sheet with A along its length and B along its width",
       [](const Pixels& p) {
         const Drawn sheet = BoxOf(p);
         EXPECT_GT(sheet.Width(), sheet.Height());
         // The longest blue measuring line across and the longest down, under and beside the page.
         int across = 0, across_y = 0, down = 0, down_x = 0;
         // Counts the pure blue pixels of each row and keeps the row with the most; the loop after
         // it does the same for columns. On a tie the first one stays.
         for (int y = 0; y < p.h; ++y) {
           int n = 0;
           for (int x = 0; x < p.w; ++x) n += p.At(x, y) == 0x0000FF;
           if (n > across) across = n, across_y = y;
         }
         for (int x = 0; x < p.w; ++x) {
           int n = 0;
           for (int y = 0; y < p.h; ++y) n += p.At(x, y) == 0x0000FF;
           if (n > down) down = n, down_x = x;
         }
         EXPECT_GT(across, down);  // A, the length, is the longer side
         EXPECT_GT(across, p.w / 2);
         EXPECT_GT(down, p.h / 2);
         EXPECT_GT(across_y, p.h * 3 / 4);
         EXPECT_LT(down_x, p.w / 4);
       }},
      {20448, "a paper-feed unit under the body",
       [&](const Pixels& p) { EXPECT_GE(BoxOf(p).top, body_box.bottom - 1); }},
      {20449, "the other paper-feed unit, two drawers under the body",
       [&](const Pixels& p) {
         // The - 1 lets the unit share one pixel row with the bottom edge of the body.
         EXPECT_GE(BoxOf(p).top, body_box.bottom - 1);
         EXPECT_GT(BoxOf(p).Height(), BoxOf(Read(module_, 20448)).Height());
       }},
      {20004, "a finisher beside the body", [&](const Pixels& p) { EXPECT_LT(BoxOf(p).right, body_box.left); }},
      {20005, "the finisher with its punch unit: the same finisher, its punch unit inside",
       [&](const Pixels& p) {
         const Pixels plain = Read(module_, 20004);
         int differ = 0;
         for (std::size_t i = 0; i < p.rgb.size(); ++i) {
           // Drawn or ground has to agree pixel by pixel, which fixes the outline; the colours
           // inside may differ, and more than 40 of them must. The index runs over both pictures,
           // so they need the same size.
           EXPECT_EQ(plain.rgb[i] == plain.rgb[0], p.rgb[i] == p.rgb[0]) << i;  // the same outline
           differ += p.rgb[i] != plain.rgb[i];
         }
         EXPECT_GT(differ, 40);
       }},
      {20452, "the saddle-stitch finisher, beside the body and taller than the others",
       [&](const Pixels& p) {
         EXPECT_LT(BoxOf(p).right, body_box.left);
         EXPECT_GT(BoxOf(p).Height(), BoxOf(Read(module_, 20004)).Height());
       }},
      {108, "drawer 1 chosen: a plate on the drawer in the body, in the row of its label (125)",
       [&](const Pixels& p) {
         const Drawn d = BoxOf(p);
         // The top at or above row 125 and the bottom at or below row 130 make the plate's box
         // span the label's row. The two checks after them keep it within the body.
         EXPECT_LE(d.top, 125);
         EXPECT_GE(d.bottom, 130);
         EXPECT_LE(d.bottom, body_box.bottom);
         EXPECT_GE(d.left, body_box.left);
       }},
      {116, "thick paper in drawer 4: a mark in the row of its label (162), right of the label",
       [](const Pixels& p) {
         const Drawn d = BoxOf(p);
         EXPECT_LE(d.top, 166);
         EXPECT_GE(d.bottom, 166);
         EXPECT_GT(d.left, 79 + 24);
       }},
      {20449, "the two drawers of the feed unit in the rows of their labels (138 and 150)",
       [](const Pixels& p) {
         const Drawn d = BoxOf(p);
         EXPECT_LE(d.top, 138);
         EXPECT_GE(d.bottom, 160);
       }},
      {20365, "the tab sheet's corner: the tab in magenta beside the sheet",
       [](const Pixels& p) {
         const Drawn tab = BoxOfColour(p, 0xFF00FF), sheet = BoxOfColour(p, 0xFFFFFF);
         ASSERT_GE(tab.right, 0);
         // The tab has to reach further right than the white of the sheet, not merely touch it.
         EXPECT_GT(tab.right, sheet.right);
       }},
      {20469, "the duplexing unit at the body's side",
       [&](const Pixels& p) { EXPECT_GE(BoxOf(p).left, body_box.right - 1); }},
  };
  // Checked before any row runs: if the body were empty, its left edge would still be the huge
  // starting value, and every check for "left of the body" would pass without meaning anything.
  ASSERT_GE(body_box.right, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Pixels p = Read(module_, r.id);
    ASSERT_FALSE(p.rgb.empty());
    r.holds(p);
  }
}

}  // namespace
