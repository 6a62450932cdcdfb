// The sheet's working settings: the value tables behind the pages' combo boxes, the settings
// loaded from and stored into the fax settings block, the commit, and the cover files an
// apply prepares.
#include <algorithm>
#include <cstring>

#include "drvbase/driver_file.h"
#include "faxdriver.h"
#include "sheet.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/winresource.h"

namespace fax {

namespace {

// Offsets of the cover flags in the block, in the order of CoverSheetSettings' flags.
constexpr std::size_t kToSection = 1764, kSenderSection = 1768, kShortLineSection = 1772, kRecipientName = 1776,
                      kRecipientCompany = 1780, kRecipientDepartment = 1784, kRecipientNumber = 1788;

// Zero-fills the whole array before copying, so a shorter text leaves nothing of the old one
// behind, and takes at most N - 1 characters so that the last element stays zero. Array and field
// share N: the six-element access code receives at most five characters.
template <std::size_t N>
void FromBlock(char16_t (&to)[N], devmode_detail::Text<char16_t, N, BYTE> field) {
  const std::u16string s = field.Get();
  std::fill_n(to, N, u'\0');
  std::copy_n(s.data(), std::min(s.size(), N - 1), to);
}

// The search for the end stops at M, so an array without a zero is taken whole instead of being
// read past its end.
template <std::size_t M, std::size_t N>
void ToBlock(const char16_t (&from)[M], devmode_detail::Text<char16_t, N, BYTE> field) {
  field.Set(std::u16string_view(from, static_cast<std::size_t>(std::find(from, from + M, u'\0') - from)));
}

// Uses memcpy rather than a cast because the block is a plain byte buffer, which promises no
// alignment for a 32-bit read.
std::uint32_t U32(const BYTE* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutU32(BYTE* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(BYTE* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// Rows start at position -1 until FillValueCombo lists them, and a default row with string id 0
// ends the table, which is what stops the loops below. `masks` runs parallel to `rows` and needs
// at least as many entries.
ComboValueTable Rows(std::initializer_list<std::pair<std::uint16_t, std::int32_t>> rows, const int* masks = nullptr) {
  ComboValueTable t;
  int i = 0;
  for (const auto& [id, value] : rows) t.push_back({-1, masks ? masks[i++] : -1, id, value});
  t.push_back({});
  return t;
}

}  // namespace

ComboValueTable SendPageTable(ComboTable which) {
  // Parallel to the file-format rows below: filter 1 admits strings 1078, 1080 and 1079, filter 2
  // only 1081.
  static const int kFormatMasks[] = {1, 1, 1, 2};
  switch (which) {
    case kResolutionTable: return Rows({{1036, 0}, {1037, 1}, {1038, 2}, {1039, 3}});
    case kPaperTable: {
      ComboValueTable t;
      for (const FaxPaper& p : kFaxPaperTable) t.push_back({-1, -1, p.name_id, p.code});
      t.push_back({});
      return t;
    }
    case kOrientationTable: return Rows({{1006, 1}, {1007, 2}});
    case kSendTimeTable: return Rows({{1001, 0}, {1002, 1}});
    case kFileFormatTable: return Rows({{1078, 0}, {1080, 1}, {1079, 2}, {1081, 3}}, kFormatMasks);
    default: return CoverTemplateTable();
  }
}

ComboValueTable CoverTemplateTable() { return Rows({{1101, 0}, {1102, 1}, {1103, 2}, {1104, 3}}); }

void FillValueCombo(HWND page, int combo_id, ComboValueTable& table, int model_filter, HMODULE resources) {
  HWND box = GetDlgItem(page, combo_id);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (ComboValueRow& row : table) {
    if (!row.string_id) break;
    // Reset before the filter test, so a row that a new filter hides does not keep its position
    // from an earlier fill.
    row.position = -1;
    // A -1 on either side switches the test off; otherwise one shared bit is enough to list the
    // row.
    if (row.model_mask != -1 && model_filter != -1 && !(row.model_mask & model_filter)) continue;
    WCHAR text[256] = {};
    if (resources) LoadStringW(resources, row.string_id, text, 256);
    const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // CB_ADDSTRING reports a failure as a negative number, which is recorded as "not listed".
    row.position = at >= 0 ? static_cast<std::int32_t>(at) : -1;
  }
}

// Falls back to 0, the first item, for a value that is unknown or filtered out. With filter 2 the
// file-format box holds only value 3, at position 0, so value 1 also gives 0.
int ValueToComboPosition(int value, const ComboValueTable& table) {
  for (const ComboValueRow& row : table) {
    if (!row.string_id) break;
    if (row.value == value && row.position != -1) return row.position;
  }
  return 0;
}

int ComboPositionToValue(int position, const ComboValueTable& table) {
  for (const ComboValueRow& row : table) {
    if (!row.string_id) break;
    if (row.position == position) return row.value;
  }
  return 0;
}

// Here a result of 0 is unambiguous, since no listed row can have string id 0.
int ComboPositionToStringId(int position, const ComboValueTable& table) {
  for (const ComboValueRow& row : table) {
    if (!row.string_id) break;
    if (row.position == position) return row.string_id;
  }
  return 0;
}

// `s.cover` must already exist. The sender text and the comments are not read here: they come from
// "docsticky.bin" through LoadStickyTexts. The const_cast only satisfies the block wrapper's
// constructor; the fields are just read.
void LoadSheetSettings(const BYTE* block_bytes, FaxSheetSettings& s) {
  FaxSettingsBlock b(const_cast<BYTE*>(block_bytes));
  s.cover_template = b.CoverTemplate();
  s.recipient_count = b.RecipientCount();
  s.send_time = b.SendTime();
  s.send_as_file = b.SendAsFile();
  FromBlock(s.access_code, b.AccessCode());
  s.resolution = b.Resolution();
  s.file_format = b.FileFormat();
  CoverSheetSettings& c = *s.cover;
  FromBlock(c.subject, b.CoverSubject());
  FromBlock(c.short_line, b.CoverShortLine());
  FromBlock(c.body_face, b.CoverBodyFace());
  c.to_section = U32(block_bytes + kToSection);
  c.sender_section = U32(block_bytes + kSenderSection);
  c.short_line_section = U32(block_bytes + kShortLineSection);
  c.recipient_name = U32(block_bytes + kRecipientName);
  c.recipient_company = U32(block_bytes + kRecipientCompany);
  c.recipient_department = U32(block_bytes + kRecipientDepartment);
  c.recipient_number = U32(block_bytes + kRecipientNumber);
}

// Writes only the fields named here and leaves the rest of the block, such as the fax folder, as
// it was. Like the load, it needs `s.cover`.
void StoreSheetSettings(const FaxSheetSettings& s, BYTE* block_bytes) {
  FaxSettingsBlock b(block_bytes);
  b.CoverTemplate() = s.cover_template;
  b.RecipientCount() = s.recipient_count;
  b.SendTime() = s.send_time;
  b.SendAsFile() = s.send_as_file;
  ToBlock(s.scheduled_stamp, b.ScheduledTime());
  ToBlock(s.access_code, b.AccessCode());
  b.Resolution() = s.resolution;
  b.FileFormat() = s.file_format;
  const CoverSheetSettings& c = *s.cover;
  ToBlock(c.subject, b.CoverSubject());
  ToBlock(c.short_line, b.CoverShortLine());
  ToBlock(c.body_face, b.CoverBodyFace());
  PutU32(block_bytes + kToSection, c.to_section);
  PutU32(block_bytes + kSenderSection, c.sender_section);
  PutU32(block_bytes + kShortLineSection, c.short_line_section);
  PutU32(block_bytes + kRecipientName, c.recipient_name);
  PutU32(block_bytes + kRecipientCompany, c.recipient_company);
  PutU32(block_bytes + kRecipientDepartment, c.recipient_department);
  PutU32(block_bytes + kRecipientNumber, c.recipient_number);
}

void CommitSheetSettings(FaxSheetContext* c, int page_index) {
  if (!c || page_index < 0 || page_index > 3) return;
  c->page_dirty[page_index] = 0;
  // With flags {1, 1, 0, 0}, page 0's call clears its own flag and returns here; page 1's call
  // then finds all four zero and goes on to store. The block therefore never receives the settings
  // while another page is still dirty.
  for (std::uint32_t dirty : c->page_dirty)
    if (dirty) return;
  StoreSheetSettings(*c->settings, c->block);
  PrepareCoverSheet(c);
  // The result is reported under the handle of the page that cleared the last flag, as AddFaxPages
  // recorded it.
  if (c->service)
    c->service(c->service_handle, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(c->page_handles[page_index]), CPSUI_OK);
}

std::u16string_view CoverTemplateFile(int style) {
  switch (style) {
    case 1: return u"faxcoverst.ovl";
    case 2: return u"faxcoverbu.ovl";
    case 3: return u"faxcoverpr.ovl";
    default: return {};
  }
}

void PrepareCoverSheet(FaxSheetContext* c) {
  const std::u16string folder = GetFaxUserFolder(c->printer);
  // Without a folder, or when the file below cannot be created, the function returns before it
  // touches the private part, so the overlay fields keep their earlier values.
  if (folder.empty() || !CreateFolderPath(folder)) return;
  HANDLE sticky =
      CreateFileW((folder + u"docsticky.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (sticky == INVALID_HANDLE_VALUE) return;
  // Two fixed records without lengths: 2 x 501 characters of 2 bytes make the 2004 bytes of
  // kStickyBytes. LoadStickyTexts expects the same layout, sender text first.
  char16_t texts[2][501] = {};
  std::copy_n(c->settings->sender_text, 501, texts[0]);
  std::copy_n(c->settings->cover->comments, 501, texts[1]);
  // Forces an end into both records even if a source array was filled to its last element.
  texts[0][500] = texts[1][500] = 0;
  DWORD written = 0;
  WriteFile(sticky, texts, sizeof texts, &written, nullptr);
  BYTE* p = c->private_part;
  const int style = c->settings->cover_template;
  if (style < 1 || style > 3) {
    PutU16(p + 1608, 0);
    std::memset(p + 1610, 0, 26);  // the whole name field, not half of it
    PutU16(p + 428, 0);
  } else {
    PutU16(p + 1608, 3);
    std::memset(p + 1610, 0, 26);
    // Twelve characters take 24 bytes; the remaining 2 of the 26 cleared above are the terminating
    // zero.
    std::memcpy(p + 1610, u"covertmp.ovl", 24);
    PutU16(p + 428, 1);
    PutU16(p + 432, 9);
    WCHAR source[260] = {};
    const std::u16string name(CoverTemplateFile(style));
    if (FindDriverFile(c->printer, name.c_str(), source, sizeof source)) {
      const std::u16string target = folder + u"cover.ovl";
      // FALSE lets the copy replace the "cover.ovl" of an earlier apply.
      CopyFileW(source, target.c_str(), FALSE);
      // CopyFileW carries the template's attributes over. A read-only copy would make the next
      // apply's overwrite fail, so they are reset.
      SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  CloseHandle(sticky);
}

}  // namespace fax
