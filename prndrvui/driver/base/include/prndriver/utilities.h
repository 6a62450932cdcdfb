// Shared driver utilities: finding the driver's own files and the per-user work folder, the
// registry write probe, the device-options file, the paused-printer warning, printer-data
// helpers, fonts and font substitutions, resource strings, the sheet-change report, the
// control-state snapshot and the watermark helpers.
//
// Internal operations report success as 1 and failure as 0 (or null) and raise nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drvbase/driver_file.h"
#include "prndriver/watermark_record.h"
#include "win/windef.h"

class CMediator;
class XpiDescription;

// ---- driver files and folders

// The per-user work folder of the driver: the profile folder of the user the process (or,
// for a process of the system account, the impersonating thread) stands for, followed by the
// maker folder (string 4424 of "prnres.dll"), "QTR-5165" and "PS3"; each folder is created
// when missing. Writes the path (at most 259 characters) into `folder` (260 characters) and
// returns 1; 0 when the resource library, the string, the profile or a folder is missing, or
// the maker name is not a plain folder name.
BOOL GetUserWorkFolder(WCHAR* folder, HANDLE printer);
// 1 when a key can be created under the spooler's printers key of the local machine (the probe
// key "CanWrite2Registry" is deleted again when the key can be opened for setting values).
int CanWriteToRegistry();

// The XML-reader exports as the driver calls them (UTF-16 texts).
using XmlOpenFileFn = int32_t (*)(LPCWSTR path);
using XmlGetValueFn = int32_t (*)(LPCWSTR name);

// True when `path` names a file directly in `folder` (compared without regard to case): no
// further folder, no "." or "..", no drive or stream separator in the name.
bool IsDirectlyInFolder(std::u16string_view path, std::u16string_view folder);

// ---- printer data

// The printer data "FontSubAll" in a new buffer: its size in bytes (0 and null on failure or
// when it is larger than 65,535 bytes).
WORD ReadFontSubAll(HANDLE printer, std::unique_ptr<BYTE[]>* out);
// Stores `text` as the string value "Overlays" (with its NUL); the spooler's result.
DWORD WriteOverlaysPrinterData(HANDLE printer, LPCWSTR text);

// ---- fonts

inline constexpr int32_t kFontKindTrueType = 64018;
inline constexpr int32_t kFontKindDevice = 64062;
inline constexpr std::size_t kFontListNameChars = 32;

// The font families of a device context: TrueType and device families, each face once.
struct FontList {
  int16_t count = 0;               // stored so far (the enumeration's counter)
  int16_t total = 0;               // fonts in the arrays
  std::unique_ptr<WCHAR[]> names;  // 32 characters per font, each name NUL-terminated
  WCHAR* name_cursor = nullptr;
  std::unique_ptr<int32_t[]> kinds;  // kFontKindTrueType or kFontKindDevice
  int32_t* kind_cursor = nullptr;
  std::unique_ptr<int16_t[]> charsets;  // character set of the family's logical font
  int16_t* charset_cursor = nullptr;
  // The face name of font `i` (0 <= i < total).
  std::u16string_view Name(int i) const;
};
// Null when the context has no fonts to list or memory is short.
std::unique_ptr<FontList> EnumerateFonts(HDC dc);
// The character set of the first font named exactly `face`; -2 when there is none.
int16_t GetFontCharset(FontList* list, LPCWSTR face);

// The model's default font substitutions limited to the TrueType fonts of the display: a
// multi-string of pairs (face name, device font name), then one more NUL. A face name of the
// form "Name (Word)" also gives the pair for "Name". Returns the counted size in bytes (pairs
// that were already present still count, so the result may exceed the text; callers size a
// second call by it), 0 when no font list could be made. With a buffer, at most `size_bytes`
// bytes are written: a pair that does not fit is left out.
DWORD BuildFontSubstitutionText(const XpiDescription* description, WCHAR* text, DWORD size_bytes);
// Appends the pair at `end` unless a pair with the same face name is between `start` and `end`
// or it does not fit before `limit` (which leaves room for the final NUL); the new end.
WCHAR* AppendSubstitutionPair(WCHAR* start, WCHAR* end, const WCHAR* limit, LPCWSTR face, LPCWSTR device);

// ---- device mode

// The paper the sheets are printed on, by the private part's OutputSizeMode: 0 or 2 the
// public dmPaperSize, 1 OutputPaperSize, else 0. `devmode` is the whole device mode.
int16_t GetOutputPaperSize(const BYTE* devmode);

// ---- combo boxes

// The text of item `index` of a combo box; empty for a negative index or an item it does not
// have.
std::u16string ComboItemText(HWND combo, LRESULT index);
// The text of the selected item; empty without a combo box or a selection.
std::u16string ComboSelectedText(HWND combo);

// ---- watermark records

inline constexpr std::size_t kWatermarkRecordSize = WatermarkData::kSize;
inline constexpr std::size_t kWatermarkPathChars = WatermarkData::kPathChars;
inline constexpr uint32_t kWatermarkRendered = 32;
inline constexpr uint32_t kWatermarkNotRendered = 64;

// Deletes the record's two rendered files, each only when its name is one the renderer is
// given (eight hexadecimal digits and ".WM" or ".CWM") and it lies directly in the user's work
// folder of `printer`; any other path (another name, elsewhere, or climbing out with "..") is
// left alone. Returns the number of files deleted.
int DeleteRenderedWatermarkFiles(const BYTE* record, HANDLE printer);
// The record's flags word becomes 32 when either rendered-file path is set, else 64.
void MarkWatermarkRendered(HANDLE unused, BYTE* record);
