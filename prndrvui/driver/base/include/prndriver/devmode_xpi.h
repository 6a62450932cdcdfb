// What the device mode and the printer data take from the model description file and the
// driver's other files, over the driver utilities' readers. Internal to the driver base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

class XpiDescription;

// The full path of a driver file found for `name` by the driver's search, empty when none.
std::u16string FindDriverFilePath(HANDLE printer, std::u16string_view name);
// The current size of the per-printer data file, -1 when it cannot be had.
LONG PdfFileSize(HANDLE printer);

// The printer's model description file, open with its description block for one operation.
class ModelDescription {
 public:
  ModelDescription();
  ~ModelDescription();
  ModelDescription(const ModelDescription&) = delete;
  ModelDescription& operator=(const ModelDescription&) = delete;

  // False when the file cannot be found or opened.
  bool Open(HANDLE printer);
  bool HasDescription() const;
  int Kind() const;
  // The size of the pattern entry at the default-pattern index (0 when it has none).
  std::uint32_t DefaultPatternSize() const;
  // 32 x s x s summed over the pattern entries, modulo 2^32.
  std::uint32_t PatternBytes() const;
  std::uint32_t FontCount() const;
  // Appends the patterns and fonts to the per-printer data file after `shipped_size`
  // (nothing for a negative size: there is no such file); false when writing it failed.
  bool ExtendPdf(HANDLE printer, LONG shipped_size) const;
  // The per-printer data file's size without what an earlier extension appended; -1 when
  // there is no file.
  LONG ShippedPdfSize(HANDLE printer) const;
  const XpiDescription* Description() const { return description_.get(); }

 private:
  HANDLE file_ = nullptr;
  std::unique_ptr<XpiDescription> description_;
};

struct XpiDevmodeFacts {
  bool has_description = false;
  int kind = 0;
  std::uint32_t default_pattern_size = 0;
  std::uint32_t pattern_bytes = 0;
  std::uint32_t font_count = 0;
};
// False when the model description file cannot be opened.
bool ReadXpiDevmodeFacts(HANDLE printer, XpiDevmodeFacts& facts);
