// The model description file (a driver file whose name contains ".XPI") and the per-printer
// data file (a driver file whose name contains ".PDF").
//
// Model description file, little-endian throughout:
//   header (64 bytes at 0): @8 description block start, @12 its end (size = low 16 bits of the
//   end minus low 16 bits of the start, as an unsigned 16-bit number), @32 font offset table,
//   @36 font data base, @56 pattern offset table (u32 per pattern number), @60 pattern data base.
//   font offset table: (font count + 1) u32 offsets from the font data base; record k (from 1)
//   spans offsets k-1 to k.
//   description block: @2 u16 kind, @120 i16 default pattern index, @156 i16 font count,
//   8-byte self-relative reference slots (see kXpiReferenceSlots, @174 the pattern table,
//   @188 and @196 unsigned when the kind is 3), pattern table of 30-byte entries ended by an
//   entry whose first u32 is 0 (@14 i16 size s: 32*s*s bytes, 0 none; @16 i16 pattern number).
//
// Reading is defensive: every offset and count taken from the file is checked against the
// file's size (and every reference against the block) before it is used, so a damaged file is
// refused (null, 0 or -1) and never read out of bounds or made to allocate more than it holds.
//
// The per-printer data file keeps its shipped bytes; after them the driver writes the patterns
// of non-zero size (pattern-table order), then all font records back to back. Writing always
// starts at the shipped size and ends the file after the written data, so extending a file
// twice gives the same file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/windef.h"

inline constexpr std::size_t kXpiHeaderSize = 64;
inline constexpr std::size_t kXpiPatternEntrySize = 30;
// Offsets in the description block of the 8-byte self-relative references resolved on reading
// (0 means none). The pattern table's slot is resolved even when 0.
inline constexpr std::array<std::size_t, 20> kXpiReferenceSlots = {8,   24,  32,  40,  48,  96,  104, 124, 132, 140,
                                                                   148, 158, 166, 220, 228, 236, 244, 252, 260, 268};
inline constexpr std::size_t kXpiPatternTableSlot = 174;
inline constexpr std::array<std::size_t, 2> kXpiKindSlots = {188, 196};
// The smallest block that holds every field the driver reads.
inline constexpr std::size_t kXpiMinDescriptionSize = 276;
// The reference of the model's default font-substitution list (ANSI pairs of a TrueType face
// name and a device font name, each NUL-terminated, ended by an empty name).
inline constexpr std::size_t kXpiSubstitutionSlot = 8;
// The longest font record (or run of records) read at once.
inline constexpr std::size_t kXpiMaxFontRead = 32767;

struct XpiHeader {
  BYTE raw[kXpiHeaderSize];
  uint32_t description_start() const;
  uint32_t description_end() const;
  uint32_t font_table() const;
  uint32_t font_data() const;
  uint32_t pattern_table() const;
  uint32_t pattern_data() const;
  // The description block's size as the header states it.
  uint16_t description_size() const;
};

struct XpiPatternEntry {
  int16_t size;    // s: the pattern takes 32*s*s bytes; 0 no pattern
  int16_t number;  // index into the pattern offset table
  uint32_t bytes() const { return size > 0 ? 32u * uint32_t(size) * uint32_t(size) : 0; }
};

// The description block read whole, its references resolved: each non-zero slot holds the
// 64-bit address it denotes inside the block. Not copyable: the addresses point into it.
class XpiDescription {
 public:
  XpiDescription(const XpiDescription&) = delete;
  XpiDescription& operator=(const XpiDescription&) = delete;

  const BYTE* data() const { return block_.get(); }
  std::size_t size() const { return size_; }
  uint16_t kind() const;
  int16_t default_pattern_index() const;
  int16_t font_count() const;
  // The address a slot holds after resolution; null for a slot that held 0 or is not one of
  // the reference slots.
  const BYTE* Reference(std::size_t slot_offset) const;
  // The pattern table's entries before its end entry.
  const std::vector<XpiPatternEntry>& patterns() const { return patterns_; }
  // The default substitution list; null when the model has none.
  const char* substitution_list() const;

 private:
  friend std::unique_ptr<XpiDescription> ReadXpiDescription(HANDLE file);
  XpiDescription() = default;
  std::unique_ptr<BYTE[]> block_;
  std::size_t size_ = 0;
  std::size_t substitution_end_ = 0;  // end of the validated substitution list in the block
  std::vector<XpiPatternEntry> patterns_;
};

// The model description file among the printer's driver files, open for reading (read
// sharing); INVALID_HANDLE_VALUE when not found or not opened. Close with CloseHandle.
HANDLE OpenXpiFile(HANDLE printer);
// The first 64 bytes; null when the file is shorter or unreadable.
std::unique_ptr<XpiHeader> ReadXpiFileHeader(HANDLE file);
// The description block with its references resolved; null for an invalid or damaged file
// (a block outside the file or smaller than kXpiMinDescriptionSize, a reference outside the
// block, a pattern table without its end entry, a negative pattern size, patterns or a
// substitution list the file cannot hold).
std::unique_ptr<XpiDescription> ReadXpiDescription(HANDLE file);
// Bytes of font record `record` (from 1) and the records after it, summed while the total stays
// at most 32,767 and records remain (at most 511 records are addressable); 0 when the first
// record alone is longer, the number is out of range or the file is damaged. With a buffer
// (of `buffer_size` bytes; too small gives 0) the bytes are read into it and the result is the
// sum only when all were read.
WORD ReadXpiFontRecord(HANDLE file, BYTE* buffer, int record, std::size_t buffer_size = kXpiMaxFontRead);
// The face name and type byte of font record `record` (from 1): the record's font block (its
// offset at 12), the face name (its offset at 8 of the block) and the type (byte 44 of the
// block), each checked to lie inside the record. False when the record cannot be read so.
bool ReadXpiFontFace(HANDLE file, int record, std::u16string* name, int* type);
// The offset of pattern `number` from the pattern data base; with a buffer and a positive
// count, that many bytes are read from there (false in `*read_ok` when they are not all in
// the file). -1 when the number's table entry is not in the file.
int64_t ReadXpiPattern(HANDLE file, int number, BYTE* buffer, DWORD byte_count, bool* read_ok = nullptr);
// Bytes of all font records (last offset minus the first); 0 on failure.
DWORD GetXpiFontDataSize(HANDLE file, const XpiDescription* description);
// Sum of 32*s*s over the pattern table.
DWORD SumPatternBytes(const XpiDescription* description);

// The per-printer data file among the driver files, opened with `access` and no sharing (its
// read-only attribute cleared first when `access` includes writing); INVALID_HANDLE_VALUE when
// not found or not opened.
HANDLE OpenPdfFile(HANDLE printer, DWORD access);
// Its size in bytes, or -1.
LONG GetPdfFileSize(HANDLE printer);
// Clears the read-only attribute of the file at the Windows path when it is set.
void ClearReadOnly(LPCWSTR path);
// The bytes the model's patterns and fonts take in the per-printer data file.
DWORD XpiAppendedSize(HANDLE xpi, const XpiDescription* description);
// The shipped size of the per-printer data file: its size, less the model's data when the
// file already ends with exactly what ExtendPdfFile writes. -1 when there is no file.
LONG GetPdfShippedSize(HANDLE printer, HANDLE xpi, const XpiDescription* description);
// Writes each pattern of non-zero size at `position` onwards; the bytes written.
DWORD AppendXpiPatterns(HANDLE printer, HANDLE xpi, const XpiDescription* description, DWORD position);
// Writes all font records at `position`; true when written (or there are none).
bool AppendXpiFonts(HANDLE printer, HANDLE xpi, const XpiDescription* description, DWORD position);
// With an open model description file whose description is present and whose kind is not 3:
// reads the patterns and fonts whole, writes them at `shipped_size` and ends the file after
// them. A model that cannot be read whole changes nothing. False only when the file had to
// be written and could not be (it cannot be opened for writing, or a write failed).
bool ExtendPdfFile(HANDLE printer, HANDLE xpi, const XpiDescription* description, DWORD shipped_size);
