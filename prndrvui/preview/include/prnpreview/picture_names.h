// The names of the pictures of one composed preview: the picture table (a picture name to a
// bitmap id of the resource library), the 25 name slots of one composition and the rules that
// fill them from the preview words, and the short paper labels of the device picture. The pane
// keeps a table and the set it drew last; the composition fills and compares them.
//
//   PictureTable table;  table.Build();                      // once per pane
//   PictureNameSet set;
//   BuildLayoutNames(layout, original, print, set);           // slots 0-18
//   BuildFinishingNames(layout, &facts, original, set);       // slots 19-24
//   table.Find(set[kLayoutSlot]);                             // bitmap id, 0 when not listed
//
// Kept apart from the class library and the engine's headers: plain texts and numbers only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prnpreview/preview_words.h"

// ---- the picture table
inline constexpr int kPictureTableSize = 375;

class PictureTable {
 public:
  struct Entry {
    std::u16string name;
    int32_t bitmap_id = 0;
  };
  // Fills the 375 names with their bitmap ids (a second call changes nothing).
  void Build();
  // The bitmap id of the first entry whose name equals `name` exactly (case counts), else 0.
  int Find(std::u16string_view name) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Bitmaps the pane draws by id.
inline constexpr int kBackgroundPicture = 20000;
inline constexpr int kEnlargePicture = 20001;
inline constexpr int kReducePicture = 20283;
inline constexpr int kZoomPicture = 20290;
inline constexpr int kScheduledPicture = 20287;
inline constexpr int kPrivatePicture = 20280;
inline constexpr int kProofPicture = 20281;

// ---- the name slots of one composition
// Slots 0-9 are the parts names are made of; 10-24 picture names (empty: no layer), but 22,
// which is the print-mode text.
enum PictureSlot : std::size_t {
  kLayoutPrefixSlot = 0,  // "IDB_G_" (grey pictures) or "IDB_"
  kPrefixSlot = 1,        // "IDB_"
  kOrientationSlot = 2,   // "LANDSCAPE", "PORTRAIT" or empty
  kDefaultEdgeSlot = 3,   // "_OPEN_TO_LEFT" with an orientation
  kBindingEdgeSlot = 4,   // "_OPEN_TO_LEFT", "_OPEN_TO_TOP" or empty
  kBookletSlot = 5,       // "_BOOKLET", "_BOOKLET_PAGES_FROM_RIGHT_TO_LEFT" or empty
  kTwoSidedSlot = 6,      // "_2_SIDED" with a binding edge
  kPagesOrderSlot = 7,    // "_4PAGES_LEFT_TO_RIGHT", ...
  kPagesSlot = 8,         // "_2PAGES", ...
  kSpareSlot = 9,
  kLayoutSlot = 10,
  kBordersSlot = 11,
  kFrontCoverSlot = 12,
  kFrontCoverSideSlot = 13,
  kBackCoverSlot = 14,
  kInsertSlot = 15,
  kInterleaveSlot = 16,
  kInsertBaseSlot = 17,
  kWatermarkSlot = 18,
  kOverlaySlot = 19,
  kCopyHandlingSlot = 20,
  kPrintModeSlot = 21,
  kPrintModeTextSlot = 22,
  kStapleSlot = 23,
  kPunchSlot = 24,
};
inline constexpr int kPictureSlots = 25;

struct PictureNameSet {
  std::u16string& operator[](std::size_t slot) { return slots[slot]; }
  const std::u16string& operator[](std::size_t slot) const { return slots[slot]; }
  // True when slots 10 to 24 are equal (the print-mode text included).
  bool SameAs(const PictureNameSet& other) const;
  // Empties slots 10-18 and 20-24 (the overlay mark stays), so the next paint composes anew.
  void ClearPictures();
  void Assign(const PictureNameSet& other) { slots = other.slots; }

  std::array<std::u16string, kPictureSlots> slots;
};

// ---- the name rules
// Paper ids the rules compare.
inline constexpr int kSameAsOriginalPaper = 4024;

// Slots 0-18 from the words and the paper ids (the print paper, or the original one when the
// print paper is 4024, decides the envelope picture).
void BuildLayoutNames(const PreviewLayout& words, int original_paper, int print_paper, PictureNameSet& set);

// What the finishing names take from the sheet.
struct FinishingFacts {
  std::u16string schedule_text;   // the scheduled time as the picker shows it
  bool profile_selected = false;  // the profile combo box has a profile (not item 0) chosen
  int schedule_chosen = 0;        // the time picker returned a time
  std::u16string release_text;    // string 4434, shown for private and proof print
  int punch_unit = 0;             // the string id of the chosen hole punch unit item, 0 when none
};
inline constexpr int kFourHolesF = 4227, kFourHolesS = 4228, kTwoOrThreeHoles = 4229;

// Slots 19-24 (slots 0-9 filled). Null facts (no context or no profile panel) leave them.
void BuildFinishingNames(const PreviewLayout& words, const FinishingFacts* facts, int original_paper,
                         PictureNameSet& set);

// The two-or-three-hole unit's rule by the original paper: Ledger, A3 and 8K take three holes,
// B5 two; other papers and other positions leave `name`.
inline constexpr uint32_t kPunchCenterTop = 0x100000, kPunchMiddleLeft = 0x200000;
void ApplyPunchPaperRule(std::u16string& name, std::u16string_view prefix, std::u16string_view orientation,
                         uint32_t position, int original_paper);

// ---- paper labels
// A paper name and the short label drawn on tray pictures.
struct PaperLabelPair {
  std::u16string paperName;
  std::u16string shortLabel;
};
inline constexpr int kPaperLabelPairs = 22;
// The short label of a paper name for the device picture ("Letter Tab" -> "LT-Tab"); a name not
// in the list comes back as it is.
std::u16string GetShortPaperLabel(std::u16string_view name);
// A paper-size text shortened for the labels beside the picture: "(12 x 18'')" -> "12 x 18''",
// "Letter (8 1/2 x 11'')" -> "Letter "; a text without a usable bracket stays whole.
std::u16string ShortenPaperLabel(std::u16string_view text);
