// The names of the pictures of one composed preview, the table from picture name to bitmap id
// of the resource library, and the short labels of the paper names. The pane keeps one of each;
// the composition fills and compares them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// 25 texts: slots 0-9 the parts of the names of one composition, slots 10-24 the names of the
// pictures to draw (an empty text: no layer).
inline constexpr int kPictureSlots = 25;
struct PictureNameSet {
  std::array<std::u16string, kPictureSlots> slots;
  // Empties the picture slots 10-18 and 20-24 (slot 19 keeps its text).
  void ClearPictures();
};

// One picture of the table: its name and the bitmap id of the resource library.
struct PictureTableEntry {
  std::u16string name;
  std::int32_t bitmapId = 0;
};
inline constexpr int kPictureTableSize = 375;
using PictureTable = std::array<PictureTableEntry, kPictureTableSize>;

// A paper name and the short label drawn on tray pictures.
struct PaperLabelPair {
  std::u16string paperName;
  std::u16string shortLabel;
};
inline constexpr int kPaperLabelPairs = 22;
