// Watermarks: the 1,396-byte record, the user's list file "BrkPS.wmf", the factory list and
// the template record, the colour table, and the exchange with the outside renderer "WM.EXE".
//
// Records stay bytes (little-endian, UTF-16LE texts ended within their field): the same
// layout is the context's list in memory and the file, so `WatermarkData` is a view over
// those bytes (prndriver/watermark_record.h, in the driver base), never a C++ struct laid
// over them.
//
//   std::unique_ptr<BYTE[]> list;
//   const int n = ReadWatermarkList(&list, printer);   // 0: no usable list
//   WatermarkData last(list.get() + n * WatermarkData::kSize);   // the template
//
// The list calls the driver base names (ReadWatermarkList, WriteWatermarkList,
// CreateDefaultWatermarkList, InitWatermarkTemplate, RunWatermarkRenderer) are declared in
// prndriver's headers; what is declared here serves them and their tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prndriver/watermark_record.h"
#include "win/windef.h"

class CMediator;
struct UIContext;

// Transparency as stored: a percentage p (0 to 100) becomes the grey g = ((p * 255 + 50) / 100)
// & 0xFF, written as g * 0x010101; read back as (g * 100 + 128) / 255 of the low byte.
COLORREF WatermarkGreyOfPercent(int percent);
int WatermarkPercentOfGrey(COLORREF grey);

// The colours of the editor's colour combo, in item order: ten fixed entries and the
// "Custom" slot (10), whose colour the editor's Browse replaces.
class WatermarkColorTable {
 public:
  struct Entry {
    COLORREF color;
    UINT name_id;
  };
  static constexpr std::size_t kCount = 11, kFixed = 10, kCustom = 10;
  WatermarkColorTable();
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  void SetCustom(COLORREF color) { entries_[kCustom].color = color; }
  // The colour of the entry named by string `name_id`; none for an id outside the table.
  std::optional<COLORREF> ColorOfName(int name_id) const;
  // The first of the ten fixed entries with this colour; -1 when none has it.
  int IndexOfColor(COLORREF color) const;

 private:
  std::array<Entry, kCount> entries_;
};

// ---- the list file

inline constexpr char16_t kWatermarkListName[] = u"BrkPS.wmf";
// A list of more records than the 16-bit index of its last record can name is not used.
inline constexpr std::size_t kMaxWatermarkRecords = 32768;

// The list in a file's `size` bytes: the index of its last record, with the records (every
// text ended within its field) moved to `*out`; -1 when the bytes are no whole number of
// records or more than kMaxWatermarkRecords.
int TakeWatermarkList(std::unique_ptr<BYTE[]> bytes, std::size_t size, std::unique_ptr<BYTE[]>* out);
// The list file's path in the user's work folder of `printer`; empty when there is no work
// folder or the path would not fit in MAX_PATH with its NUL (259 characters at most, the
// longest path the file calls open).
std::u16string WatermarkListPath(HANDLE printer);
// The same path in a given work folder.
std::u16string WatermarkListPathIn(std::u16string_view folder);
// Writes `records` records over the list file: to a temporary file in the work folder first,
// moved over the old list only when written whole, so a reader never meets a half-written
// list. 1 when the list was replaced.
int WriteWatermarkListFile(HANDLE printer, const BYTE* list, std::size_t records);
// What the default list of a printer's model holds: None, the factory watermarks, the
// template. Empty when `prnres.dll` is not among the driver files, cannot be loaded or the
// mediator has no model.
std::vector<BYTE> BuildDefaultWatermarkList(HANDLE printer, CMediator* mediator);
// The number of factory watermarks of the mediator's model.
int FactoryWatermarkCount(CMediator* mediator);
// The record takes factory watermark `index` (0-based): caption and face from the resource
// library, size, angle, print form, transparency, position, metric flag, render option, the
// colour when its id is in the colour table (else the record keeps its own) and bold and
// italic from the style id. False, changing nothing, without the library or that watermark.
bool RestoreFactoryWatermark(WatermarkData record, HANDLE printer, CMediator* mediator, int index);

// ---- the renderer exchange

// The 732-byte request "WM.EXE" reads and answers in place.
class WatermarkRenderRequest {
 public:
  static constexpr std::size_t kSize = 732;
  static constexpr std::size_t kPrinterName = 0, kOutputPath = 256, kCaption = 512, kFace = 640, kCharSet = 672,
                               kWidth = 676, kHeight = 680, kOutline = 684, kPointSize = 688, kAngle = 692,
                               kColor = 696, kBold = 700, kItalic = 704, kResolution = 708, kResult = 712,
                               kReserved = 716, kRequestMark = 720, kFaceReplaced = 724, kRenderOption = 728;
  std::array<BYTE, kSize> bytes{};

  template <class T>
  T Get(std::size_t offset) const {
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }
  template <class T>
  void Set(std::size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
  }
  // The text in the system's ANSI code page, cut to whole characters that fit the field with
  // its NUL; the rest of the field zeroed.
  void SetAnsi(std::size_t offset, std::size_t field, std::u16string_view text);
  // The ANSI text of a field up to its NUL, never past the field, as UTF-16.
  std::u16string Ansi(std::size_t offset, std::size_t field) const;
};

// The first pass's request for a record: output path `tcWMFile`, the grey of the record's
// transparency as colour, the angle kept within 0 to 3599, the outline flag only for print
// form 1, charset `charset`.
WatermarkRenderRequest BuildRenderRequest(const std::u16string& printer_name, WatermarkData record, int charset);
// The colour of the second pass: each of red, green and blue of the record's colour moved
// towards white by the record's transparency percentage.
COLORREF TintedWatermarkColor(COLORREF color, COLORREF transparency);
// What an answer gives the record: the replaced face (when the flag at 724 is 1) and the
// rendered size as the low 16 bits of each value; the result code at 712.
struct RenderAnswer {
  int32_t result = 0;
  uint16_t width = 0, height = 0;
  std::optional<std::u16string> face;
};
RenderAnswer ReadRenderAnswer(const WatermarkRenderRequest& answer);

// How long one renderer run may take before it is ended and the rendering fails (ms).
inline constexpr DWORD kRendererWaitMs = 60000;
// Tests shorten the wait; 0 restores kRendererWaitMs.
void SetRendererWaitForTesting(DWORD ms);
