/*
 * Turns raw bytes and codes of the printer data into values the pages use. Font substitutions are
 * read from a packed list of UTF-16 strings taken in pairs, and the TrueType choices are copied
 * once into the context, which then owns its table. Device records are converted in place: the
 * mapping functions translate one code each, and the record function applies them slot by slot in
 * passes whose order matters.
 */
#include "prnpages/device_data.h"

#include <cstring>
#include <memory>

#include "prndriver/uicontext.h"

namespace {

// The string starting at character `at` of the `count` characters; false when no NUL ends it
// inside them.
bool ReadString(const BYTE* data, std::size_t count, std::size_t& at, std::u16string& out) {
  out.clear();
  for (; at < count; ++at) {
    // Joins two bytes, low byte first, so the data needs no particular alignment.
    const char16_t ch = static_cast<char16_t>(data[2 * at] | data[2 * at + 1] << 8);
    if (ch == 0) {
      // Steps past the NUL, so the next call starts at the following string.
      ++at;
      return true;
    }
    out.push_back(ch);
  }
  return false;
}

}  // namespace

// Expects face, device, face, device, each ending in a NUL, with an empty face closing the list:
// "A", "B", "" gives one pair. A face whose device string is cut off is dropped, an empty device
// is kept, and an odd last byte is ignored.
std::vector<FontSubstitutionPair> ReadFontSubstitutionPairs(const BYTE* data, std::size_t size_bytes) {
  std::vector<FontSubstitutionPair> pairs;
  if (!data) return pairs;
  const std::size_t count = size_bytes / 2;
  std::size_t at = 0;
  FontSubstitutionPair pair;
  while (at < count) {
    if (!ReadString(data, count, at, pair.face) || pair.face.empty()) break;
    if (!ReadString(data, count, at, pair.device)) break;
    pairs.push_back(pair);
  }
  return pairs;
}

std::vector<FontSubstitutionPair> ContextFontSubstitutions(const UIContext* c) {
  if (!c || !c->FontSubs) return {};
  // The recorded size is a 16-bit byte count.
  return ReadFontSubstitutionPairs(c->FontSubs.get(), static_cast<std::uint16_t>(c->FontSubsSize));
}

const ComboIdEntry kTrueTypeOptions[kTrueTypeOptionEntries] = {
    {-1, -1, 4199, kTrueTypeAsTrueType},
    {-1, -1, 4200, kTrueTypeAsPrinterFonts},
    {-1, -1, kSubstitutionTableString, kTrueTypeBySubstitution},
    {-1, -1, 4202, kTrueTypeAsBitmap},
    {-1, -1, 0, 0},
};

// Makes the context's copy on first use and returns the same one afterwards, so changes to it last
// as long as the context keeps it. Null means no context or no memory.
ComboIdEntry* TrueTypeOptionTable(UIContext* c) {
  if (!c) return nullptr;
  if (!c->FontModeTable) {
    c->FontModeTable.reset(new (std::nothrow) ComboIdEntry[kTrueTypeOptionEntries]);
    if (!c->FontModeTable) return nullptr;
    std::memcpy(c->FontModeTable.get(), kTrueTypeOptions, sizeof kTrueTypeOptions);
  }
  return c->FontModeTable.get();
}

// Entry 0 only fills the index, as codes start at 1: code 2 gives 270 and code 18 gives 263. Codes
// outside 1 to 18 give 1.
int MapTrayPaperSize(int code) {
  static constexpr int kIds[19] = {1, 270, 9, 271, 5, 6, 4, 14, 8, 11, 12, 13, 272, 258, 262, 261, 264, 273, 263};
  return code >= 1 && code <= 18 ? kIds[code] : 1;
}

int MapTrayMediaType(int code) {
  switch (code) {
    case 3: return 2;
    case 12: return 12;
    case 15: return 11;
    case 105: return 13;
    case 107: return 3;
    case 108: return 5;
    default: return 1;
  }
}

int MapTrayMediaKind(int media_code, int attribute_code) { return attribute_code == 4 ? 13 : media_code; }

// Copied bytewise because the record is a plain byte buffer. The caller must make sure that four
// bytes lie at the offset.
std::int32_t RecordField(const BYTE* record, std::size_t offset) {
  std::int32_t v = 0;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

void SetRecordField(BYTE* record, std::size_t offset, std::int32_t value) {
  std::memcpy(record + offset, &value, sizeof value);
}

// Run this once per record, because the results are not valid input: paper code 2 becomes 270, and
// a second run would turn 270 into 1. Slot 1 is left out of the mapping passes.
void ConvertDeviceRecord(BYTE* record) {
  static constexpr std::size_t kConverted[] = {0, 2, 3, 4, 5};
  auto at = [](std::size_t base, std::size_t slot) { return base + 4 * slot; };
  for (std::size_t s : kConverted)
    SetRecordField(record, at(kTrayMediaOffset, s),
                   MapTrayMediaKind(RecordField(record, at(kTrayMediaOffset, s)),
                                    RecordField(record, at(kTrayAttributeOffset, s))));
  for (std::size_t s : kConverted)
    SetRecordField(record, at(kTrayPaperOffset, s), MapTrayPaperSize(RecordField(record, at(kTrayPaperOffset, s))));
  // Set after the paper pass, since MapTrayPaperSize would turn a 0 into 1.
  SetRecordField(record, at(kTrayPaperOffset, kBypassSlot), 0);
  // Works on the media codes the first pass left in the record, so the two media passes cannot
  // change places.
  for (std::size_t s : kConverted)
    SetRecordField(record, at(kTrayMediaOffset, s), MapTrayMediaType(RecordField(record, at(kTrayMediaOffset, s))));
}
