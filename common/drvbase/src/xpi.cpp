/*
 * Reads a driver's XPI file and appends its pattern and font data to the driver's PDF file.
 * ReadXpiDescription loads and checks the description block, whose pattern entries and font count
 * steer the reads of that data. BuildAppendedData joins both kinds in memory, which lets
 * GetPdfShippedSize recognise a file that already ends with them and lets ExtendPdfFile write them
 * in one piece at the shipped size. XPI handles stay with the caller, while PDF handles are opened
 * without sharing and closed again by the function that uses them.
 */
#include "drvbase/xpi.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "drvbase/driver_file.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

// Assembled byte by byte in little-endian order, so the pointer needs no alignment.
uint32_t U32(const BYTE* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

bool Valid(HANDLE file) { return file && file != INVALID_HANDLE_VALUE; }

// The file's size, or -1.
int64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  if (!Valid(file) || !GetFileSizeEx(file, &size)) return -1;
  return size.QuadPart;
}

// Reads exactly `n` bytes at `offset`; false when they are not all in the file.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, std::size_t n) {
  const int64_t size = FileSize(file);
  // The offset is tested first so that the subtraction cannot wrap; adding offset and n instead
  // could overflow.
  if (size < 0 || offset > uint64_t(size) || n > uint64_t(size) - offset) return false;
  if (n == 0) return true;
  LARGE_INTEGER pos{};
  pos.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
  BYTE* out = static_cast<BYTE*>(buffer);
  while (n > 0) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count and may return less than asked, so large reads go in steps of
    // at most 1 GiB until n is used up.
    const DWORD want = DWORD(std::min<std::size_t>(n, 1u << 30));
    if (!ReadFile(file, out, want, &got, nullptr) || got == 0) return false;
    out += got;
    n -= got;
  }
  return true;
}

// Leaves the file pointer just after the written bytes, or at the offset when n is 0;
// ExtendPdfFile relies on this to set the end of the file.
bool WriteAt(HANDLE file, uint64_t offset, const void* buffer, std::size_t n) {
  LARGE_INTEGER pos{};
  pos.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
  DWORD written = 0;
  return n == 0 || (WriteFile(file, buffer, DWORD(n), &written, nullptr) && written == n);
}

// The font offset table's (count + 1) offsets, each checked to lie in the file after the font
// data base; empty on failure. At most `limit` offsets are read.
std::vector<uint32_t> ReadFontOffsets(HANDLE file, const XpiHeader& header, std::size_t count,
                                      std::size_t limit = 32768 + 1) {
  count = std::min(count, limit);
  std::vector<BYTE> raw(count * 4);
  if (count == 0 || !ReadAt(file, header.font_table(), raw.data(), raw.size())) return {};
  const int64_t size = FileSize(file);
  std::vector<uint32_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) {
    offsets[i] = U32(&raw[i * 4]);
    // Added in 64 bits so that the sum cannot wrap. An offset equal to the file's end is accepted,
    // since the last one marks where the data stops.
    if (uint64_t(header.font_data()) + offsets[i] > uint64_t(size)) return {};
  }
  return offsets;
}

// Everything written after the shipped bytes: patterns of non-zero size, then the font data.
bool BuildAppendedData(HANDLE xpi, const XpiDescription* description, std::vector<BYTE>* patterns,
                       std::vector<BYTE>* fonts) {
  // On failure the two vectors may already hold part of the data, so callers use them only after
  // true.
  if (!Valid(xpi) || !description) return false;
  for (const XpiPatternEntry& e : description->patterns()) {
    if (e.bytes() == 0) continue;
    const std::size_t at = patterns->size();
    patterns->resize(at + e.bytes());
    bool ok = false;
    // ReadXpiPattern returns the offset even when the data could not be read, so ok has to be
    // tested as well.
    if (ReadXpiPattern(xpi, e.number, patterns->data() + at, e.bytes(), &ok) < 0 || !ok) return false;
  }
  const int16_t count = description->font_count();
  if (count <= 0) return true;
  auto header = ReadXpiFileHeader(xpi);
  if (!header) return false;
  std::vector<uint32_t> offsets = ReadFontOffsets(xpi, *header, std::size_t(count) + 1);
  if (offsets.empty()) return false;
  // The font data from the base up to the last offset, as the records lie back to back.
  fonts->resize(offsets.back());
  return ReadAt(xpi, header->font_data(), fonts->data(), fonts->size());
}

}  // namespace

uint32_t XpiHeader::description_start() const { return U32(raw + 8); }
uint32_t XpiHeader::description_end() const { return U32(raw + 12); }
uint32_t XpiHeader::font_table() const { return U32(raw + 32); }
uint32_t XpiHeader::font_data() const { return U32(raw + 36); }
uint32_t XpiHeader::pattern_table() const { return U32(raw + 56); }
uint32_t XpiHeader::pattern_data() const { return U32(raw + 60); }
uint16_t XpiHeader::description_size() const {
  // Only the low 16 bits are subtracted, and a carry between the two cancels out: start 0x1FF00
  // and end 0x20100 give 0x0100 - 0xFF00 = 0x0200.
  return uint16_t(uint16_t(description_end() & 0xFFFF) - uint16_t(description_start() & 0xFFFF));
}

uint16_t XpiDescription::kind() const { return U16(block_.get() + 2); }
int16_t XpiDescription::default_pattern_index() const { return int16_t(U16(block_.get() + 120)); }
int16_t XpiDescription::font_count() const { return int16_t(U16(block_.get() + 156)); }

const BYTE* XpiDescription::Reference(std::size_t slot_offset) const {
  // Only the resolved slots hold addresses.
  const bool resolved =
      slot_offset == kXpiPatternTableSlot ||
      std::find(kXpiReferenceSlots.begin(), kXpiReferenceSlots.end(), slot_offset) != kXpiReferenceSlots.end() ||
      std::find(kXpiKindSlots.begin(), kXpiKindSlots.end(), slot_offset) != kXpiKindSlots.end();
  // The address takes 8 bytes, so the whole slot must lie inside the block before it is copied
  // out.
  if (!resolved || slot_offset + 8 > size_) return nullptr;
  const BYTE* p = nullptr;
  std::memcpy(&p, block_.get() + slot_offset, sizeof(p));
  return p;
}

const char* XpiDescription::substitution_list() const {
  return reinterpret_cast<const char*>(Reference(kXpiSubstitutionSlot));
}

HANDLE OpenXpiFile(HANDLE printer) {
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, u".XPI", path, sizeof(path))) return INVALID_HANDLE_VALUE;
  // A failed open also gives INVALID_HANDLE_VALUE, so callers have one value to test for both
  // failures.
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::unique_ptr<XpiHeader> ReadXpiFileHeader(HANDLE file) {
  auto header = std::make_unique<XpiHeader>();
  std::memset(header->raw, 0, sizeof(header->raw));
  if (!ReadAt(file, 0, header->raw, sizeof(header->raw))) return nullptr;
  return header;
}

// Returns a description only when every check passes. The block is loaded first, then its slots
// are turned from offsets into addresses, and only then can Reference be used to walk the pattern
// table and the substitution list.
std::unique_ptr<XpiDescription> ReadXpiDescription(HANDLE file) {
  auto header = ReadXpiFileHeader(file);
  if (!header) return nullptr;
  const std::size_t size = header->description_size();
  if (size < kXpiMinDescriptionSize) return nullptr;
  std::unique_ptr<XpiDescription> d(new XpiDescription);
  d->block_ = std::make_unique<BYTE[]>(size);
  d->size_ = size;
  BYTE* block = d->block_.get();
  if (!ReadAt(file, header->description_start(), block, size)) return nullptr;

  // The block is at most 65,535 bytes long, so a value with its top bit set fails the range test
  // whether it is read as signed or unsigned.
  const bool unsigned_kind_slots = d->kind() == 3;
  // Replaces a slot by the address it denotes; false for a reference outside the block.
  auto resolve = [&](std::size_t slot, bool is_unsigned, bool always) {
    const uint32_t low = U32(block + slot);
    const int64_t offset = is_unsigned ? int64_t(low) : int64_t(int32_t(low));
    const BYTE* address = nullptr;
    // Zero means no reference and becomes a null address, except for the pattern table, where it
    // denotes the start of the block.
    if (low != 0 || always) {
      if (offset < 0 || offset >= int64_t(size)) return false;
      address = block + offset;
    }
    // Eight bytes of address overwrite the four-byte offset just read, so a slot must be resolved
    // only once. The addresses point into the heap block and stay valid for as long as the
    // description owns it.
    std::memcpy(block + slot, &address, sizeof(address));
    return true;
  };
  for (std::size_t slot : kXpiReferenceSlots)
    if (!resolve(slot, false, false)) return nullptr;
  for (std::size_t slot : kXpiKindSlots)
    if (!resolve(slot, unsigned_kind_slots, false)) return nullptr;
  if (!resolve(kXpiPatternTableSlot, false, true)) return nullptr;

  // The pattern table: entries inside the block up to the end entry; their data must fit in
  // the file.
  const int64_t file_size = FileSize(file);
  const std::size_t table = std::size_t(d->Reference(kXpiPatternTableSlot) - block);
  uint64_t pattern_bytes = 0;
  for (std::size_t at = table;; at += kXpiPatternEntrySize) {
    // The end entry needs only its four zero bytes inside the block; a real entry must fit whole,
    // which is tested after the end check.
    if (at + 4 > size) return nullptr;  // no end entry in the block
    if (U32(block + at) == 0) break;
    if (at + kXpiPatternEntrySize > size) return nullptr;
    XpiPatternEntry e{int16_t(U16(block + at + 14)), int16_t(U16(block + at + 16))};
    if (e.size < 0) return nullptr;
    pattern_bytes += e.bytes();
    // Limiting the running total to the file size also bounds the memory BuildAppendedData later
    // reserves for patterns.
    if (pattern_bytes > uint64_t(file_size)) return nullptr;
    d->patterns_.push_back(e);
  }

  // The substitution list, when present, must end inside the block.
  if (const BYTE* list = d->Reference(kXpiSubstitutionSlot)) {
    std::size_t at = std::size_t(list - block);
    // Names come in pairs, and an empty one ends the list only at an even position. For "A", "B"
    // and an empty name, the bytes A 0 B 0 0 end the list after five bytes; an empty second name
    // of a pair is simply stepped over.
    for (int name = 0;; ++name) {
      const BYTE* nul = static_cast<const BYTE*>(std::memchr(block + at, 0, size - at));
      if (!nul) return nullptr;
      const bool empty = nul == block + at;
      at = std::size_t(nul - block) + 1;
      if (empty && name % 2 == 0) break;  // an empty face name ends the list
      if (at >= size) return nullptr;
    }
    // An offset from the start of the block, one past the NUL that ended the list.
    d->substitution_end_ = at;
  }
  return d;
}

// Reads the given record, counted from 1, plus as many whole records after it as fit in
// kXpiMaxFontRead. A null buffer only asks for the size; 0 means failure or nothing to read. With
// offsets 0, 100 and 250, record 1 gives 100 + 150 = 250 bytes.
WORD ReadXpiFontRecord(HANDLE file, BYTE* buffer, int record, std::size_t buffer_size) {
  auto d = ReadXpiDescription(file);
  auto header = ReadXpiFileHeader(file);
  if (!d || !header || record < 1 || record > d->font_count()) return 0;
  const std::size_t count = std::size_t(d->font_count()) + 1;
  std::vector<uint32_t> offsets = ReadFontOffsets(file, *header, count, 512);  // 2,048 bytes of the table
  // A record ends at the offset with its own number, so that entry must have been read; with 512
  // offsets the highest reachable record is 511.
  if (offsets.size() <= std::size_t(record)) return 0;
  std::size_t sum = 0;
  for (std::size_t k = std::size_t(record); k < offsets.size(); ++k) {
    // The length is taken modulo 65,536, as in description_size: offsets 0xFFF0 and 0x10010 give
    // 0x20.
    const uint16_t len = uint16_t(uint16_t(offsets[k] & 0xFFFF) - uint16_t(offsets[k - 1] & 0xFFFF));
    // Stops before a record that would pass the limit, so none is cut; if the first one is already
    // too long, the sum stays 0.
    if (sum + len > kXpiMaxFontRead) break;
    sum += len;
  }
  if (!buffer || sum == 0) return WORD(sum);
  // A buffer that is too small gets nothing instead of a shortened record.
  if (sum > buffer_size) return 0;
  std::memset(buffer, 0, sum);
  if (!ReadAt(file, uint64_t(header->font_data()) + offsets[std::size_t(record) - 1], buffer, sum)) return 0;
  return WORD(sum);
}

// Follows two offsets: the one at byte 12 of the record leads to a block, and the one at byte 8 of
// that block, counted from the block's start, leads to the face name. The name and type are set
// only after all checks pass, so a failure leaves the caller's values alone.
bool ReadXpiFontFace(HANDLE file, int record, std::u16string* name, int* type) {
  std::vector<BYTE> buffer(kXpiMaxFontRead);
  const std::size_t n = ReadXpiFontRecord(file, buffer.data(), record, buffer.size());
  if (n < 16) return false;
  uint32_t block = 0, face = 0;
  std::memcpy(&block, buffer.data() + 12, 4);
  // Comparing block with n first keeps n - block from wrapping; the 48 bytes cover the face offset
  // at 8 and the type byte at 44.
  if (block > n || n - block < 48) return false;
  std::memcpy(&face, buffer.data() + block + 8, 4);
  if (face > n - block) return false;
  name->clear();
  // The name ends at a NUL or, without one, at the last whole character that was read.
  for (std::size_t at = block + face; at + 1 < n; at += 2) {
    const char16_t ch = char16_t(buffer[at] | buffer[at + 1] << 8);
    if (ch == 0) break;
    name->push_back(ch);
  }
  *type = buffer[block + 44];
  return true;
}

// Returns the pattern's offset from the pattern data base, or -1 when the header or table entry
// cannot be read. A failed read of the data itself shows only in read_ok, and a null buffer
// fetches the offset alone.
int64_t ReadXpiPattern(HANDLE file, int number, BYTE* buffer, DWORD byte_count, bool* read_ok) {
  if (read_ok) *read_ok = false;
  auto header = ReadXpiFileHeader(file);
  if (!header || number < 0) return -1;
  BYTE raw[4];
  // Table entries are four bytes each, so pattern 3 is found 12 bytes into the table.
  if (!ReadAt(file, uint64_t(header->pattern_table()) + 4u * uint64_t(number), raw, 4)) return -1;
  const uint32_t offset = U32(raw);
  if (buffer && byte_count > 0) {
    const bool ok = ReadAt(file, uint64_t(header->pattern_data()) + offset, buffer, byte_count);
    if (read_ok) *read_ok = ok;
  }
  return offset;
}

// Subtracts the first offset from the last, so 0, 100 and 250 give 250. The result 0 stands both
// for a model without fonts and for a table that cannot be read.
DWORD GetXpiFontDataSize(HANDLE file, const XpiDescription* description) {
  if (!description || description->font_count() <= 0) return 0;
  auto header = ReadXpiFileHeader(file);
  if (!header) return 0;
  std::vector<uint32_t> offsets = ReadFontOffsets(file, *header, std::size_t(description->font_count()) + 1);
  if (offsets.empty() || offsets.back() < offsets.front()) return 0;
  return offsets.back() - offsets.front();
}

DWORD SumPatternBytes(const XpiDescription* description) {
  if (!description) return 0;
  uint64_t sum = 0;
  for (const XpiPatternEntry& e : description->patterns()) sum += e.bytes();
  return DWORD(std::min<uint64_t>(sum, std::numeric_limits<DWORD>::max()));  // bounded by the file size
}

void ClearReadOnly(LPCWSTR path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

HANDLE OpenPdfFile(HANDLE printer, DWORD access) {
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, u".PDF", path, sizeof(path))) return INVALID_HANDLE_VALUE;
  // Windows refuses write access to a file marked read-only, so the mark has to go before the
  // open.
  if (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) ClearReadOnly(path);
  // Share mode 0 keeps the file exclusive: while this handle is open, another open for reading or
  // writing fails, so each user closes it before the next open.
  return CreateFileW(path, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

LONG GetPdfFileSize(HANDLE printer) {
  HANDLE file = OpenPdfFile(printer, FILE_READ_ATTRIBUTES);
  if (!Valid(file)) return -1;
  const int64_t size = FileSize(file);
  CloseHandle(file);
  // A size that does not fit in a LONG is reported as -1, like a file that cannot be opened.
  return size < 0 || size > std::numeric_limits<LONG>::max() ? -1 : LONG(size);
}

// The result 0 can mean either that there is nothing to append or that the model could not be
// read.
DWORD XpiAppendedSize(HANDLE xpi, const XpiDescription* description) {
  std::vector<BYTE> patterns, fonts;
  if (!BuildAppendedData(xpi, description, &patterns, &fonts)) return 0;
  return DWORD(patterns.size() + fonts.size());
}

// Finds the length the PDF file had before it was extended, by comparing its tail with the data
// the model would append: 1,000 bytes ending in a matching 300 give 700. When the comparison
// cannot be made or does not match, the whole size is returned; -1 means that the size itself
// could not be read.
LONG GetPdfShippedSize(HANDLE printer, HANDLE xpi, const XpiDescription* description) {
  const LONG size = GetPdfFileSize(printer);
  if (size < 0) return -1;
  std::vector<BYTE> patterns, fonts;
  if (!description || description->kind() == 3 || !BuildAppendedData(xpi, description, &patterns, &fonts)) return size;
  patterns.insert(patterns.end(), fonts.begin(), fonts.end());
  if (patterns.empty() || patterns.size() > std::size_t(size)) return size;
  HANDLE pdf = OpenPdfFile(printer, GENERIC_READ);
  if (!Valid(pdf)) return size;
  std::vector<BYTE> tail(patterns.size());
  const bool ends_with_ours = ReadAt(pdf, uint64_t(size) - tail.size(), tail.data(), tail.size()) && tail == patterns;
  CloseHandle(pdf);
  return ends_with_ours ? LONG(size - LONG(tail.size())) : size;
}

// Returns the bytes of the patterns written in full before the first failure, so a caller can tell
// how far it got by comparing with SumPatternBytes.
DWORD AppendXpiPatterns(HANDLE printer, HANDLE xpi, const XpiDescription* description, DWORD position) {
  if (!Valid(xpi) || !description) return 0;
  DWORD written = 0;
  std::vector<BYTE> bytes;
  for (const XpiPatternEntry& e : description->patterns()) {
    if (e.bytes() == 0) continue;
    bytes.assign(e.bytes(), 0);
    bool ok = false;
    if (ReadXpiPattern(xpi, e.number, bytes.data(), e.bytes(), &ok) < 0 || !ok) break;
    // Opened and closed for each pattern, so the exclusive handle is not held while the next one
    // is read from the XPI file.
    HANDLE pdf = OpenPdfFile(printer, GENERIC_WRITE);
    if (!Valid(pdf)) break;
    const bool done = WriteAt(pdf, uint64_t(position) + written, bytes.data(), bytes.size());
    CloseHandle(pdf);
    if (!done) break;
    written += e.bytes();
  }
  return written;
}

bool AppendXpiFonts(HANDLE printer, HANDLE xpi, const XpiDescription* description, DWORD position) {
  if (!Valid(xpi) || !description) return false;
  if (description->font_count() <= 0) return true;
  auto header = ReadXpiFileHeader(xpi);
  if (!header) return false;
  std::vector<uint32_t> offsets = ReadFontOffsets(xpi, *header, std::size_t(description->font_count()) + 1);
  if (offsets.empty()) return false;
  // The last offset is the end of the font data, so this buffer covers everything from the base up
  // to it.
  std::vector<BYTE> data(offsets.back());
  if (!ReadAt(xpi, header->font_data(), data.data(), data.size())) return false;
  HANDLE pdf = OpenPdfFile(printer, GENERIC_WRITE);
  if (!Valid(pdf)) return false;
  // Each record in order, back to back.
  uint64_t at = position;
  bool ok = true;
  for (std::size_t k = 1; k < offsets.size() && ok; ++k) {
    // Both ends are clamped to the buffer and kept in order, so an offset that jumps back cannot
    // cause a read outside it: 0, 300, 200 writes bytes 0 to 200 and then nothing.
    const uint32_t from = std::min(offsets[k - 1], offsets.back());
    const uint32_t to = std::clamp(offsets[k], from, offsets.back());
    ok = WriteAt(pdf, at, data.data() + from, to - from);
    at += to - from;
  }
  CloseHandle(pdf);
  return ok;
}

// Returns true also when there is nothing to do or the file is left alone on purpose; false means
// that the PDF file could not be opened or written.
bool ExtendPdfFile(HANDLE printer, HANDLE xpi, const XpiDescription* description, DWORD shipped_size) {
  if (!Valid(xpi) || !description || description->kind() == 3) return true;
  const LONG current = GetPdfFileSize(printer);
  if (current < 0 || DWORD(current) < shipped_size) return true;  // never write past a gap
  // Everything is read before anything is written: a model that cannot be read whole leaves
  // the per-printer data file as it is.
  std::vector<BYTE> data, fonts;
  if (!BuildAppendedData(xpi, description, &data, &fonts)) return true;
  // Patterns come first and fonts after them, the same order GetPdfShippedSize compares against.
  data.insert(data.end(), fonts.begin(), fonts.end());
  HANDLE pdf = OpenPdfFile(printer, GENERIC_READ | GENERIC_WRITE);
  if (!Valid(pdf)) return false;
  // A "shipped" size that is the whole file and already ends with the model's data was
  // measured on an extended file while the model could not be read: appending would leave two
  // copies, for good (later measures find one copy at the end and keep the first).
  if (DWORD(current) == shipped_size && shipped_size >= data.size() && !data.empty()) {
    std::vector<BYTE> tail(data.size());
    if (ReadAt(pdf, uint64_t(shipped_size) - tail.size(), tail.data(), tail.size()) && tail == data) {
      CloseHandle(pdf);
      return true;
    }
  }
  // Written at the shipped size and the file ended after it, so that a second extension (or
  // a longer earlier one) leaves exactly one copy.
  const bool written = WriteAt(pdf, shipped_size, data.data(), data.size()) && SetEndOfFile(pdf);
  CloseHandle(pdf);
  return written;
}
