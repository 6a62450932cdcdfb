// Drawing the preview's pictures into a memory picture: one bitmap of the resource library
// drawn masked (its plain ground, found by flood fill, left transparent), by id or by name, the
// layers of a composition in their order, the device picture with its options and the paper
// sources over it.
//
//   PictureCanvas canvas{library, memory_dc, width, height, paper_source_mode, &table};
//   canvas.DrawByName(u"IDB_G_PORTRAIT");
//   DrawPictureLayers(canvas, set, last_set, hooks);   // composes only when the names changed
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "prnpreview/pictures.h"
#include "win/windef.h"

// The mask colour the flood fill paints the ground with (red 128, green 128, blue 0).
inline constexpr COLORREF kMaskColour = 0x008080;
// In the Basic tab's paper-source picture every bitmap shows shifted up by this many rows.
inline constexpr int kPaperSourceShift = 60;

// What the drawing did in this process, for tests and the benchmark.
struct PictureCounters {
  long bitmap_loads = 0;              // bitmaps loaded from the resource library
  long compositions = 0;              // layer stacks drawn (an unchanged name set draws none)
  long screen_copies = 0;             // memory picture copied to the screen
  std::vector<int>* drawn = nullptr;  // when set, the id of every bitmap drawn masked
};
PictureCounters& PreviewPictureCounters();

// Draws bitmap `bitmap_id` of `library` with its top-left corner at (0, 0) of `target` at its
// own size, its ground transparent: the ground is what a surface flood fill in olive reaches
// from the corners, the middle of the bottom edge and the middle of the right edge. With
// `paper_source_mode` the bitmap's rows from 60 on are drawn. TRUE when every step succeeded;
// a missing bitmap or a failed step draws nothing.
BOOL DrawMaskedBitmap(HMODULE library, HDC target, int bitmap_id, bool paper_source_mode);

// The memory picture and what draws into it.
struct PictureCanvas {
  HMODULE library = nullptr;  // the context's resource library; null draws nothing
  HDC memory = nullptr;
  int width = 0, height = 0;  // the memory picture's size
  bool paper_source_mode = false;
  const PictureTable* table = nullptr;

  void DrawById(int bitmap_id) const;
  // The table's picture of that exact name; a name not listed draws nothing.
  void DrawByName(std::u16string_view name) const;
  // The background picture copied over the whole memory picture.
  void DrawBackground() const;
  // The memory picture filled with the system's button-face colour.
  void FillBackground() const;
};

// The window's share of a composition.
struct LayerHooks {
  // Clears the memory picture before the layers (null: the background picture).
  std::function<void()> clear;
  // Draws the print-mode text (slot 22) after the print-mode picture.
  std::function<void(const std::u16string&)> print_mode_text;
};

// Draws the layers of `set` over the background and keeps a copy in `last`; nothing when `set`
// shows the same pictures as `last`. True when it composed.
bool DrawPictureLayers(const PictureCanvas& canvas, const PictureNameSet& set, PictureNameSet& last,
                       const LayerHooks& hooks = {});

// ---- the device picture (the Basic tab's paper-source picture, the Configuration tab's)
inline constexpr int kDevicePicture = 20451;
// Option bits of the device picture.
inline constexpr uint32_t kNoFinisherOption = 0x400, kDuplexUnitOption = 0x8000000, kNoPunchUnitOption = 0x100000;

// The background (button face in paper-source mode, else the background picture), the device,
// the paper feed unit, the finisher and the duplexing unit the option bits name.
void DrawDevicePicture(const PictureCanvas& canvas, uint32_t option_bits);

// One paper source of the device picture: drawers 1 to 4, the large-capacity feeder and the
// bypass tray, in this order.
struct TrayPaper {
  int paper_size_id = 0;  // string id of the paper's name
  int paper_type_id = 0;
  bool selected = false;  // the job's paper source
  bool present = false;   // the tray's page size is known
};
inline constexpr int kTrayCount = 6;
inline constexpr int kTrayLabelX = 79;
inline constexpr int kThickPaper = 4038, kRecycledPaper = 5031;

// The selected-source marks (paper-source picture only), the thick or recycled paper pictures
// and the short size labels at x 79 (60 rows lower in the configuration picture), in `font`,
// with the paper names from `strings` (the mediator's resource library).
void DrawTrayPapers(const PictureCanvas& canvas, const TrayPaper (&trays)[kTrayCount], HMODULE strings, HFONT font);
// The label row of a tray (0-4), for the paper-source or configuration picture.
int TrayLabelY(int tray, bool paper_source_mode);

// ---- the marks around the composed picture
// `text` in `font`, transparent, at the rectangle's top-left corner and clipped to it.
void DrawClippedText(const PictureCanvas& canvas, HFONT font, const RECT& place, std::u16string_view text);

// The enlarge arrow for a scale above 100, the reduce arrow below (the leading digits of the
// Basic tab's scale field; none count as 0); null (no Basic tab) draws nothing.
void DrawScaleArrow(const PictureCanvas& canvas, const std::u16string* scale_text);
// The leading decimal digits of `text` as a number (0 without).
int LeadingNumber(std::u16string_view text);

// Where the paper labels go (the window's share).
struct LabelPlaces {
  RECT original{};     // the original size's label
  RECT print{};        // the print size's label
  LONG picture_right;  // the picture control's right edge
};
// The original paper's label (alone and wider when the print paper is 4024), else the zoom
// mark and the print paper's label; the scale arrow; the tab-paper picture of `last`'s
// orientation for tab paper (4021, 4022). Labels are the resource library's paper names,
// shortened.
void DrawPaperLabels(const PictureCanvas& canvas, HFONT font, int original_paper, int print_paper, LabelPlaces places,
                     const std::u16string* scale_text, const PictureNameSet& last);
inline constexpr int kLetterTabPaper = 4021, kA4TabPaper = 4022;
