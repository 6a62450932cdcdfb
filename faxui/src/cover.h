// The cover sheet of a fax job: at job start the kept template copy "cover.ovl" becomes
// "covertmp.ovl" with the cover's texts appended as PCL XL, through the printer's resident
// fonts or the font download library.
#pragma once

#include <cstdint>
#include <string>

#include "destinations.h"
#include "fontdl/fontdl.h"
#include "win/wingdi.h"

namespace fax {

// Everything the layout needs, gathered at job start.
struct CoverSheetData {
  int style = 0;
  std::u16string subject, short_line, body_face, sender_text, comments;
  std::uint32_t to_section = 0, sender_section = 0, short_line_section = 0;
  std::uint32_t recipient_name = 0, recipient_company = 0, recipient_department = 0, recipient_number = 0;
  std::u16string title, style_face, short_line_label, recipients_label, sender_label, subject_label, comments_label;
  int font_base = 0;
};

// One text of the cover sheet.
struct CoverTextItem {
  std::int16_t style = 1;
  std::u16string text;  // CR-LF pairs end lines
  std::u16string measuring_face;
  std::string printer_font;  // 16 characters
  std::u16string download_face;
  std::int32_t height = 0;
  float char_size = 0;
  std::int32_t x = 0;
  std::int32_t printer_underline = 0;
  std::int32_t bold = 0, italic = 0, download_underline = 0;
  std::u16string output_file;
  std::int32_t download_mode = 0;
  std::int32_t font_id = 0;
  std::int32_t space_width = 0;
};

inline constexpr int kCoverDone = 4, kCoverFailed = 3;

// The font download library's four entries, loaded from the printer's driver files.
struct FontDownload {
  HMODULE module = nullptr;
  FNDLSetCursorProc set_cursor = nullptr;
  FNDLFontDownloadWProc download = nullptr;
  FNDLGetCursorProc get_cursor = nullptr;
  FNDLRemoveFontProc remove = nullptr;
};

// Reads "docsticky.bin": the sender text and the comments, 501 units each (the last always
// zero); false when the file cannot be opened.
bool ReadStickyTexts(HANDLE printer, char16_t (&texts)[2][501]);

// The job start's composition; the job goes on whatever happens here.
void ComposeCoverSheet(const RecipientNode& recipients, const DEVMODEW* devmode, HANDLE printer);
void FillCoverSheetData(CoverSheetData& data, const DEVMODEW* devmode, HANDLE printer);
int LayOutCoverSheet(CoverSheetData& data, const std::u16string& path, HANDLE printer, const RecipientNode& recipients,
                     int fallback);

// The cover text writer: 4 written, 3 failed.
int WriteCoverText(FontDownload& fonts, CoverTextItem item, int* y, int fallback);
// Download mode: the new y, or 0 or 3 on failure; `remove` removes the four fonts.
int WriteDownloadedText(FontDownload& fonts, CoverTextItem* item, int* y, int remove, int fallback);
int LoadFontDownload(HANDLE printer, FontDownload& fonts);
void UnloadFontDownload(FontDownload& fonts);
// The user's EUDC font file for the face (or the system default one) over `face` (256 units).
int FindEudcFont(char16_t* face, int by_face);

// The fixed PCL XL byte strings the writer composes itself.
namespace coverxl {
std::string Rectangle(int x1, int y1, int x2, int y2);
std::string Clip(int x1, int y1, int x2, int y2);
std::string PenSource(int value, int attribute);
std::string Rop(int rop);
std::string PrinterFont(const std::string& name, float char_size, int symbol_set);
std::string Cursor(int x, int y);
// Text codes (low bytes) and their spacing; spacing above 255 dots goes as 16-bit values.
std::string ByteText(const std::u16string& text, const std::vector<int>& widths);
std::string BeginPage();
std::string EndPage();
}  // namespace coverxl

}  // namespace fax
