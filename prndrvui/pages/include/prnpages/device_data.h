// The data of the device sheet's two tabs apart from their windows: the stored font
// substitution list, the TrueType option table, and the conversion of the configuration record
// that the device-configuration library fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "prndriver/combo_id.h"
#include "win/windef.h"

struct UIContext;

// ---- the font substitution list ("FontSubAll", "FontSubs")

// A pair of the stored list: the TrueType face and its printer font (empty: downloaded).
struct FontSubstitutionPair {
  std::u16string face, device;
};
// The pairs of a stored list of `size_bytes` bytes (UTF-16, little-endian), in order. The walk
// ends at the first empty face or at the value's end, whichever comes first; a pair whose two
// strings do not both end inside the value is left out, so nothing past the value is read.
std::vector<FontSubstitutionPair> ReadFontSubstitutionPairs(const BYTE* data, std::size_t size_bytes);
// The pairs of the context's copy of "FontSubAll" (bounded by its recorded size).
std::vector<FontSubstitutionPair> ContextFontSubstitutions(const UIContext* context);

// ---- the TrueType options of the Fonts tab

// Values of the option (DeviceInfo offset 28).
inline constexpr int kTrueTypeAsTrueType = 0, kTrueTypeAsPrinterFonts = 1, kTrueTypeBySubstitution = 2,
                     kTrueTypeAsBitmap = 3;
inline constexpr int kSubstitutionTableString = 4201;
// The built-in table: four entries (values 0 to 3, strings 4199 to 4202, combo index and mask
// -1) and the closing entry with string id 0.
inline constexpr std::size_t kTrueTypeOptionEntries = 5;
extern const ComboIdEntry kTrueTypeOptions[kTrueTypeOptionEntries];
// The context's option table, made on first use as a copy of the built-in table; null
// without a context or memory.
ComboIdEntry* TrueTypeOptionTable(UIContext* context);

// ---- the device configuration record (864 bytes)

inline constexpr std::size_t kTraySlots = 7;  // Drawer1, Bypass Tray, Drawer2-4, LCF, External LCF
inline constexpr std::size_t kTrayPaperOffset = 284, kTrayMediaOffset = 312, kTrayAttributeOffset = 344;
inline constexpr std::size_t kConfigMemoryKbOffset = 280, kConfigFamilyOffset = 376;
inline constexpr std::size_t kBypassSlot = 1;

// The driver's paper id of a device paper-size code (Letter, 1, for a code outside the table).
int MapTrayPaperSize(int device_code);
// The driver's media id of a device media code (1 for a code outside the table, 13 included).
int MapTrayMediaType(int device_code);
// Media code 13 for attribute code 4, else the media code unchanged.
int MapTrayMediaKind(int media_code, int attribute_code);
// A record as the device gave it into the driver's terms: for Drawer1 to LCF (slots 0 and 2
// to 5) the media kind, then the paper id, then the media id; the Bypass Tray's paper 0; the
// External LCF and the Bypass Tray's media and attribute as the device gave them.
void ConvertDeviceRecord(BYTE* record);

std::int32_t RecordField(const BYTE* record, std::size_t offset);
void SetRecordField(BYTE* record, std::size_t offset, std::int32_t value);
