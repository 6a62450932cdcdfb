// The preview's pictures drawn masked into the memory picture, the layers of a composition,
// the device picture and its paper sources.
#include "prnpreview/picture_draw.h"

#include <algorithm>

#include "win/wingdi.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// The work device contexts of one masked drawing, made compatible with the target.
struct WorkDCs {
  HDC source = nullptr, mask = nullptr, scratch = nullptr;
  HBRUSH brush = nullptr;

  // A creation that fails leaves a null handle. Selection refuses a null context, so DrawMasked
  // then returns FALSE before it draws.
  explicit WorkDCs(HDC target) {
    source = CreateCompatibleDC(target);
    mask = CreateCompatibleDC(target);
    scratch = CreateCompatibleDC(target);
    brush = CreateSolidBrush(kMaskColour);
  }
  ~WorkDCs() {
    // The bitmaps and the brush must be out of these contexts by now. They are, because the
    // Selections live inside DrawMasked and this object belongs to its caller.
    if (brush) DeleteObject(brush);
    for (HDC dc : {source, mask, scratch})
      if (dc) DeleteDC(dc);
  }
  WorkDCs(const WorkDCs&) = delete;
  WorkDCs& operator=(const WorkDCs&) = delete;
};

// Counts attempts, failed ones included. The caller owns the bitmap and must delete it.
HBITMAP Load(HMODULE library, int id) {
  ++PreviewPictureCounters().bitmap_loads;
  return LoadBitmapW(library, MAKEINTRESOURCEW(id));
}

// Selects `object` and keeps what was selected before, put back when done.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~Selection() { Restore(); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  // False for a null context, a null object or a failed SelectObject; in these cases there is
  // nothing to put back.
  explicit operator bool() const { return previous_ != nullptr; }
  // May be called early: it forgets the previous object, so the destructor does nothing the second
  // time.
  void Restore() {
    if (previous_) SelectObject(dc_, previous_);
    previous_ = nullptr;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

struct OwnedBitmap {
  HBITMAP handle;
  ~OwnedBitmap() {
    if (handle) DeleteObject(handle);
  }
};

BOOL DrawMasked(const WorkDCs& work, HMODULE library, HDC target, int bitmap_id, bool paper_source_mode) {
  // The bitmaps are deleted after the selections that hold them are undone (declared first).
  OwnedBitmap colour{Load(library, bitmap_id)};
  if (!colour.handle) return FALSE;
  Selection source(work.source, colour.handle);
  if (!source) return FALSE;
  // Loaded just to be measured. One drawing loads its picture three times: for the colours, for
  // the size and for the copy that is flooded, since a bitmap can be selected into only one device
  // context at a time.
  OwnedBitmap sized{Load(library, bitmap_id)};
  BITMAP info{};
  if (!sized.handle || !GetObjectW(sized.handle, sizeof info, &info)) return FALSE;
  const int w = info.bmWidth, h = info.bmHeight;
  // One bit per pixel, which makes the later copy from the scratch picture a conversion to a mask.
  OwnedBitmap mono{CreateBitmap(w, h, 1, 1, nullptr)};
  if (!mono.handle) return FALSE;
  Selection mask(work.mask, mono.handle);
  if (!mask) return FALSE;
  OwnedBitmap copy{Load(library, bitmap_id)};
  if (!copy.handle) return FALSE;
  Selection scratch(work.scratch, copy.handle);
  if (!scratch) return FALSE;
  Selection brush(work.scratch, work.brush);
  if (!brush) return FALSE;

  // The ground: every area of one colour that touches one of the six points.
  const POINT starts[] = {{0, 0}, {w - 1, h - 1}, {w - 1, 0}, {0, h - 1}, {(w - 1) / 2, h - 1}, {w - 1, (h - 1) / 2}};
  // For a picture of 100 by 50 the points are (0,0), (99,49), (99,0), (0,49), (49,49) and (99,24).
  // A point already reached by an earlier fill is filled with the same colour again, which changes
  // nothing.
  for (const POINT& p : starts)
    ExtFloodFill(work.scratch, p.x, p.y, GetPixel(work.scratch, p.x, p.y), FLOODFILLSURFACE);
  brush.Restore();
  // A copy from colour to one bit turns pixels of the source's background colour into 1 and the
  // others into 0. Setting it to the fill colour is what makes the flooded ground the mask.
  SetBkColor(work.scratch, kMaskColour);
  BOOL ok = BitBlt(work.mask, 0, 0, w, h, work.scratch, 0, 0, SRCCOPY);  // 1 where the ground is
  scratch.Restore();

  if (target && work.source && work.mask) {
    // Reading from further down in the picture moves it up on the target by that many rows.
    // Picture and mask must use the same shift, or the mask would not cover its picture.
    const int sy = paper_source_mode ? kPaperSourceShift : 0;
    // The mask's 0 becomes black and its 1 white on the target; the picture's colours leave
    // the target where the mask is 1 and replace it where it is 0.
    const COLORREF text = SetTextColor(target, RGB(0, 0, 0)), ground = SetBkColor(target, RGB(255, 255, 255));
    // XOR, AND, XOR in this order. For a target byte 0xCC and a picture byte 0x0F the first gives
    // 0xC3. Under mask 1 it stays 0xC3 and the last step returns 0xCC; under mask 0 it becomes 0
    // and the last step gives 0x0F.
    ok &= BitBlt(target, 0, 0, w, h, work.source, 0, sy, SRCINVERT);
    ok &= BitBlt(target, 0, 0, w, h, work.mask, 0, sy, SRCAND);
    ok &= BitBlt(target, 0, 0, w, h, work.source, 0, sy, SRCINVERT);
    SetTextColor(target, text);
    SetBkColor(target, ground);
  }
  return ok ? TRUE : FALSE;
}

bool Present(const std::u16string& name) { return !name.empty(); }

}  // namespace

PictureCounters& PreviewPictureCounters() {
  static PictureCounters counters;
  return counters;
}

BOOL DrawMaskedBitmap(HMODULE library, HDC target, int bitmap_id, bool paper_source_mode) {
  // The id is noted before the drawing is tried, so the record holds requests, not successes.
  if (auto* drawn = PreviewPictureCounters().drawn) drawn->push_back(bitmap_id);
  const WorkDCs work(target);
  return DrawMasked(work, library, target, bitmap_id, paper_source_mode);
}

void PictureCanvas::DrawById(int bitmap_id) const {
  if (!library) return;
  DrawMaskedBitmap(library, memory, bitmap_id, paper_source_mode);
}

void PictureCanvas::DrawByName(std::u16string_view name) const {
  if (!table) return;
  // An id of 0 from the table means nothing is drawn.
  if (const int id = table->Find(name)) DrawById(id);
}

void PictureCanvas::DrawBackground() const {
  if (!library || !memory) return;
  OwnedBitmap picture{Load(library, kBackgroundPicture)};
  if (!picture.handle) return;
  HDC dc = CreateCompatibleDC(memory);
  {
    // The block ends the selection before the context is deleted, and the bitmap goes last, at the
    // end of the function.
    Selection s(dc, picture.handle);
    if (s) BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  }
  DeleteDC(dc);
}

void PictureCanvas::FillBackground() const {
  if (!memory) return;
  const RECT all{0, 0, width, height};
  // A system colour brush belongs to Windows and must not be deleted.
  FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
}

// Draws from back to front, so the order of the calls decides what covers what. Returns false
// without drawing when the names equal those in `last`; a caller that needs a redraw must change
// `last` first.
bool DrawPictureLayers(const PictureCanvas& c, const PictureNameSet& set, PictureNameSet& last,
                       const LayerHooks& hooks) {
  if (set.SameAs(last)) return false;
  ++PreviewPictureCounters().compositions;
  if (hooks.clear) hooks.clear();
  else c.DrawBackground();
  auto draw = [&](std::size_t slot) {
    if (Present(set[slot])) c.DrawByName(set[slot]);
  };
  // Either kind of sheet gets the base drawn under it; without both the base is not drawn, even if
  // its name is set.
  for (std::size_t sheets : {kInsertSlot, kInterleaveSlot}) {
    if (!Present(set[sheets])) continue;
    draw(kInsertBaseSlot);
    draw(sheets);
  }
  draw(kLayoutSlot);
  draw(kBordersSlot);
  draw(kOverlaySlot);
  draw(kWatermarkSlot);
  if (Present(set[kFrontCoverSlot])) {
    if (!Present(set[kBookletSlot])) {
      draw(kFrontCoverSlot);
      draw(kFrontCoverSideSlot);
    } else {
      // A booklet's pages lie over its cover.
      draw(Present(set[kFrontCoverSideSlot]) ? kFrontCoverSideSlot : kFrontCoverSlot);
      // Layout, overlay and watermark were already drawn above and are now under the cover, so
      // they are drawn a second time. The borders are not repeated.
      draw(kLayoutSlot);
      draw(kOverlaySlot);
      draw(kWatermarkSlot);
    }
  }
  for (std::size_t slot : {kBackCoverSlot, kCopyHandlingSlot, kStapleSlot, kPunchSlot}) draw(slot);
  if (Present(set[kPrintModeSlot])) {
    draw(kPrintModeSlot);
    if (Present(set[kPrintModeTextSlot]) && hooks.print_mode_text) hooks.print_mode_text(set[kPrintModeTextSlot]);
  }
  // Remembered only after the drawing, so the next call with the same names is skipped.
  last.Assign(set);
  return true;
}

// In each else-if chain the first matching bit wins: 0x1800 draws the pictures for 0x800 and not
// those for 0x1000. kNoFinisherOption suppresses that whole chain, while the duplex picture
// depends on its own bit alone.
void DrawDevicePicture(const PictureCanvas& c, uint32_t bits) {
  if (c.paper_source_mode) c.FillBackground();
  else c.DrawBackground();
  c.DrawById(kDevicePicture);
  if (bits & (0x10 | 0x01)) c.DrawById(20448);
  else if (bits & (0x02 | 0x04)) c.DrawById(20449);
  if (!(bits & kNoFinisherOption)) {
    if (bits & 0x800) {
      c.DrawById(20007);
      c.DrawById(20456);
    } else if (bits & 0x1000) {
      c.DrawById((bits & kNoPunchUnitOption) ? 20004 : 20005);
      c.DrawById(20456);
    } else if (bits & 0x2000) {
      c.DrawById(20452);
      c.DrawById(20456);
    } else if (bits & 0x8000) {
      c.DrawById(20457);
    } else if (bits & 0x200) {
      c.DrawById(20458);
    }
  }
  if (bits & kDuplexUnitOption) c.DrawById(20469);
}

namespace {
struct TrayPictures {
  int label_y;  // in the paper-source picture
  int selected, thick, recycled;
};
// Indexed by tray. The last entry of the caller's array is the bypass, which has no row here
// because it gets neither a label nor a paper type picture.
constexpr TrayPictures kTrays[kTrayCount - 1] = {
    {65, 108, 113, 103}, {78, 109, 114, 104}, {90, 110, 115, 105}, {102, 111, 116, 106}, {95, 107, 117, 102},
};
constexpr int kBypassSelected = 112;
constexpr int kConfigurationLabelDrop = 60;
}  // namespace

// `tray` must be below kTrayCount - 1. Tray 0 has its label at 65 in the paper-source picture and
// at 65 + 60 = 125 in the other.
int TrayLabelY(int tray, bool paper_source_mode) {
  return kTrays[tray].label_y + (paper_source_mode ? 0 : kConfigurationLabelDrop);
}

void DrawTrayPapers(const PictureCanvas& c, const TrayPaper (&trays)[kTrayCount], HMODULE strings, HFONT font) {
  LOGFONTW description{};
  // Text is drawn with a copy of the font, which this function owns and deletes. Without a usable
  // font the one already selected in the context serves.
  HFONT own = font && GetObjectW(font, sizeof description, &description) ? CreateFontIndirectW(&description) : nullptr;
  HGDIOBJ previous = own ? SelectObject(c.memory, own) : nullptr;
  SetBkMode(c.memory, TRANSPARENT);
  for (int i = 0; i < kTrayCount - 1; ++i) {
    const TrayPaper& t = trays[i];
    if (!t.present) continue;
    if (c.paper_source_mode && t.selected) c.DrawById(kTrays[i].selected);
    if (t.paper_type_id == kThickPaper) c.DrawById(kTrays[i].thick);
    else if (t.paper_type_id == kRecycledPaper) c.DrawById(kTrays[i].recycled);
    WCHAR name[256] = {};
    if (strings) LoadStringW(strings, static_cast<UINT>(t.paper_size_id), name, 256);
    const std::u16string label = GetShortPaperLabel(name);
    TextOutW(c.memory, kTrayLabelX, TrayLabelY(i, c.paper_source_mode), label.c_str(), static_cast<int>(label.size()));
  }
  const TrayPaper& bypass = trays[kTrayCount - 1];
  if (c.paper_source_mode && bypass.present && bypass.selected) c.DrawById(kBypassSelected);
  // The old font must be selected back first, as a font in use by a device context must not be
  // deleted.
  if (previous) SelectObject(c.memory, previous);
  if (own) DeleteObject(own);
}

void DrawClippedText(const PictureCanvas& c, HFONT font, const RECT& place, std::u16string_view text) {
  if (!c.memory) return;
  HGDIOBJ previous = font ? SelectObject(c.memory, font) : nullptr;
  SetBkMode(c.memory, TRANSPARENT);
  ExtTextOutW(c.memory, place.left, place.top, ETO_CLIPPED, &place, std::u16string(text).c_str(),
              static_cast<UINT>(text.size()), nullptr);
  if (previous) SelectObject(c.memory, previous);
}

// Reads digits up to the first other character: "150%" gives 150, and "" or "%" gives 0. Capping
// at 2147483647 after each digit keeps a long row of digits from overflowing.
int LeadingNumber(std::u16string_view text) {
  long long n = 0;
  for (char16_t ch : text) {
    if (ch < u'0' || ch > u'9') break;
    n = std::min<long long>(n * 10 + (ch - u'0'), 0x7FFFFFFF);
  }
  return static_cast<int>(n);
}

void DrawScaleArrow(const PictureCanvas& c, const std::u16string* scale_text) {
  if (!c.library || !scale_text) return;
  // "150%" draws the enlarge picture, "70%" the reduce picture, and exactly 100 neither. A text
  // without leading digits counts as 0 and so as a reduction.
  const int scale = LeadingNumber(*scale_text);
  if (scale > 100) c.DrawById(kEnlargePicture);
  else if (scale < 100) c.DrawById(kReducePicture);
}

namespace {
std::u16string PaperText(HMODULE library, int id) {
  WCHAR text[256] = {};
  if (library) LoadStringW(library, static_cast<UINT>(id), text, 256);
  return text;
}
}  // namespace

// `places` is passed by value, so widening the original's rectangle below does not reach the
// caller.
void DrawPaperLabels(const PictureCanvas& c, HFONT font, int original_paper, int print_paper, LabelPlaces places,
                     const std::u16string* scale_text, const PictureNameSet& last) {
  if (!c.library) return;
  const std::u16string original = ShortenPaperLabel(PaperText(c.library, original_paper));
  // When printing on the same paper there is just one label, and it may run to 2 short of the
  // picture's right edge. Otherwise the zoom picture and the second label follow.
  if (print_paper == kSameAsOriginalPaper) places.original.right = places.picture_right - 2;
  DrawClippedText(c, font, places.original, original);
  if (print_paper != kSameAsOriginalPaper) {
    const std::u16string print = ShortenPaperLabel(PaperText(c.library, print_paper));
    c.DrawById(kZoomPicture);
    DrawClippedText(c, font, places.print, print);
  }
  DrawScaleArrow(c, scale_text);
  // Tab papers get an extra picture whose name is built from the prefix and orientation in `last`,
  // so `last` must already hold the names of the composition being labelled.
  if (print_paper == kLetterTabPaper || print_paper == kA4TabPaper)
    c.DrawByName(last[kPrefixSlot] + last[kOrientationSlot] + u"_TAB_PAPER");
}
