// The driver's own files as the device mode and the printer data use them: the search of the
// driver files and the model description file over the utilities' readers.
#include "prndriver/devmode_xpi.h"
#include "plat/unicode.h"
#include "prndriver/utilities.h"
#include "drvbase/xpi.h"
#include "win/handleapi.h"

// Returns an empty string when the search fails, so callers test for empty rather than a separate
// flag. FindDriverFile is given the buffer size in bytes, not characters.
std::u16string FindDriverFilePath(HANDLE printer, std::u16string_view name) {
  std::u16string wanted(name);
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, wanted.c_str(), path, sizeof path)) return {};
  return std::u16string(plat::U16View(path));
}

LONG PdfFileSize(HANDLE printer) { return GetPdfFileSize(printer); }

namespace {
// Null and INVALID_HANDLE_VALUE both count as no file. Open stores whatever OpenXpiFile returned,
// and the destructor must close neither of them.
bool ValidFile(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
}  // namespace

ModelDescription::ModelDescription() = default;

ModelDescription::~ModelDescription() {
  // The description is released while the file it was read from is still open.
  description_.reset();
  if (ValidFile(file_)) CloseHandle(file_);
}

// True means only that the file opened. The description can still be null, which HasDescription
// reports.
bool ModelDescription::Open(HANDLE printer) {
  file_ = OpenXpiFile(printer);
  if (!ValidFile(file_)) return false;
  description_ = ReadXpiDescription(file_);
  return true;
}

bool ModelDescription::HasDescription() const { return description_ != nullptr; }
int ModelDescription::Kind() const { return description_ ? description_.get()->kind() : 0; }

std::uint32_t ModelDescription::DefaultPatternSize() const {
  if (!description_) return 0;
  const XpiDescription* d = description_.get();
  int index = d->default_pattern_index();
  // An index past the table (or negative) names no entry: no default pattern.
  if (index < 0 || static_cast<std::size_t>(index) >= d->patterns().size()) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(d->patterns()[static_cast<std::size_t>(index)].size));
}

std::uint32_t ModelDescription::PatternBytes() const { return description_ ? SumPatternBytes(description_.get()) : 0; }

std::uint32_t ModelDescription::FontCount() const {
  if (!description_) return 0;
  int n = description_.get()->font_count();
  // A negative count must not reach the cast, where -1 would become 4294967295.
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

bool ModelDescription::ExtendPdf(HANDLE printer, LONG shipped_size) const {
  if (!description_ || shipped_size < 0) return true;  // no per-printer data file to extend
  return ExtendPdfFile(printer, file_, description_.get(), static_cast<DWORD>(shipped_size));
}

LONG ModelDescription::ShippedPdfSize(HANDLE printer) const {
  return GetPdfShippedSize(printer, file_, description_.get());
}

// False leaves facts untouched. True with has_description unset means the file opened but gave no
// description, and the other facts then keep their defaults.
bool ReadXpiDevmodeFacts(HANDLE printer, XpiDevmodeFacts& facts) {
  ModelDescription xpi;
  if (!xpi.Open(printer)) return false;
  facts = {};
  if (!xpi.HasDescription()) return true;
  facts.has_description = true;
  facts.kind = xpi.Kind();
  facts.default_pattern_size = xpi.DefaultPatternSize();
  facts.pattern_bytes = xpi.PatternBytes();
  facts.font_count = xpi.FontCount();
  return true;
}
