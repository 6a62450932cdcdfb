// The user's watermark list "BrkPS.wmf": reading (a list of a broken size is rebuilt from the
// model's factory watermarks), writing through a temporary file, the default list and the
// template record.
#include <algorithm>
#include <memory>
#include <new>

#include "plat/filestream.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prndriver/watermark.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/winnls.h"
#include "win/winresource.h"

namespace {

constexpr UINT kNoneText = 4391, kJapaneseFace = 4421, kDefaultFace = 4422;
constexpr int kJapanese = 17;
constexpr BYTE kShiftJisCharSet = 128;
constexpr int kLetter = 1;
// Limits the retry loop of ReadWatermarkList to two rebuilds, and so to three attempts at opening
// the file.
constexpr int kMaxRebuilds = 2;

// The driver's resource library, loaded for as long as the object lives.
class ResourceLibrary {
 public:
  // A missing file or a failed load leaves module_ null, so users test the object before asking it
  // for a string.
  explicit ResourceLibrary(HANDLE printer) {
    WCHAR path[260] = {};
    if (FindDriverFile(printer, u"prnres.dll", path, sizeof path)) module_ = LoadLibraryW(path);
  }
  ~ResourceLibrary() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module a second time in its destructor.
  ResourceLibrary(const ResourceLibrary&) = delete;
  ResourceLibrary& operator=(const ResourceLibrary&) = delete;
  explicit operator bool() const { return module_ != nullptr; }
  std::u16string String(UINT id) const {
    WCHAR text[256] = {};
    const int n = LoadStringW(module_, id, text, 256);
    // Built from the returned length, so a text that is not found yields an empty string.
    return std::u16string(text, static_cast<std::size_t>(std::max(n, 0)));
  }

 private:
  HMODULE module_ = nullptr;
};

// Writes the values of a new, unnamed watermark. The empty caption is what marks the record as
// unused, and CompactWatermarkList goes by it.
void FillTemplate(WatermarkData r, const ResourceLibrary& resources, CMediator* mediator) {
  r.SetCaption(u"");
  // Just the primary language is compared, so the sublanguage does not matter: 0x0411 & 0x3FF is
  // 17.
  const bool japanese = (GetUserDefaultLangID() & 0x3FF) == kJapanese;
  r.SetFace(resources.String(japanese ? kJapaneseFace : kDefaultFace));
  r.bytes()[WatermarkData::kCharSet] = japanese ? kShiftJisCharSet : 0;
  r.Set<int16_t>(WatermarkData::kAngle, 0);
  r.Set<int16_t>(WatermarkData::kPtSize, 72);
  r.Set<uint32_t>(WatermarkData::kColor, 0x808080);
  r.Set<uint32_t>(WatermarkData::kTransparency, 0);
  r.Set<int32_t>(WatermarkData::kPositionX, 0);
  r.Set<int32_t>(WatermarkData::kPositionY, 0);
  r.Set<uint32_t>(WatermarkData::kBold, 0);
  r.Set<uint32_t>(WatermarkData::kItalic, 0);
  r.Set<uint32_t>(WatermarkData::kRenderOption, 0);
  r.Set<uint32_t>(WatermarkData::kOutline, 0);
  // Letter as the default paper selects metric 0, every other size 1.
  r.Set<uint32_t>(WatermarkData::kMetric, GetDefaultPaperSize(mediator) == kLetter ? 0 : 1);
}

// Factory watermark `i` into the record: texts from the library, the numbers as the model
// gives them, the colour only when its id is in the colour table; bold and italic only with
// `style`.
void FillFactory(WatermarkData r, const ResourceLibrary& resources, const CDefaultWatermarkInfo& factory, int i,
                 bool style) {
  r.SetCaption(resources.String(static_cast<UINT>(factory.GetCaptionId(i))));
  r.SetFace(resources.String(static_cast<UINT>(factory.GetFaceId(i))));
  r.Set<int16_t>(WatermarkData::kPtSize, static_cast<int16_t>(factory.GetPointSize(i)));
  // A colour that is not in the table leaves the record's present value: 0 in a freshly built
  // list, the former colour when a record is restored.
  if (auto color = WatermarkColorTable().ColorOfName(factory.GetColor(i)))
    r.Set<uint32_t>(WatermarkData::kColor, *color);
  // The record holds tenths of a degree, so 45 becomes 450. The product is formed in 64 bits to
  // keep it from overflowing before it is narrowed.
  r.Set<int16_t>(WatermarkData::kAngle, static_cast<int16_t>(int64_t{factory.GetAngle(i)} * 10));
  r.Set<int32_t>(WatermarkData::kOutline, factory.GetOutline(i));
  r.Set<int32_t>(WatermarkData::kTransparency, factory.GetTransparency(i));
  r.Set<int32_t>(WatermarkData::kPositionX, factory.GetPositionX(i));
  r.Set<int32_t>(WatermarkData::kPositionY, factory.GetPositionY(i));
  r.Set<int32_t>(WatermarkData::kMetric, factory.GetMetric(i));
  r.Set<int32_t>(WatermarkData::kRenderOption, factory.GetRendererValue(i));
  if (style) {
    // Style 4319 sets bold, 4320 italic and 4321 both; any other clears the two flags.
    const int id = WatermarkStyle(factory.GetStyleId(i));
    r.Set<uint32_t>(WatermarkData::kBold, id == 4319 || id == 4321 ? 1 : 0);
    r.Set<uint32_t>(WatermarkData::kItalic, id == 4320 || id == 4321 ? 1 : 0);
  }
}

std::size_t FactoryCount(const CDefaultWatermarkInfo& factory) {
  // The values come in groups of 12 per watermark. A count larger than the complete groups is
  // reduced, so 5 with 48 values gives 4, and a negative count gives 0.
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(factory.count, 0)), factory.values.size() / 12);
}

// Reads the whole file; false on any failure.
bool ReadWhole(HANDLE f, BYTE* buffer, std::size_t size) {
  // ReadFile may deliver less than asked for, so the loop goes on until the buffer is full. Zero
  // bytes mean the file ended early and count as a failure.
  std::size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    if (!ReadFile(f, buffer + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

std::u16string WatermarkListPathIn(std::u16string_view folder) {
  if (folder.empty()) return {};
  std::u16string path = std::u16string(folder) + u"\\" + kWatermarkListName;
  // MAX_PATH includes the NUL, so a path of exactly that length is refused. Callers see an empty
  // string as having no path.
  return path.size() < MAX_PATH ? path : std::u16string();
}

std::u16string WatermarkListPath(HANDLE printer) {
  WCHAR folder[260] = {};
  if (!GetUserWorkFolder(folder, printer)) return {};
  return WatermarkListPathIn(plat::U16View(folder));
}

// Returns the index of the last record, so 5 records give 4. The result 0 stands for a missing or
// unusable file and also for a list of a single record; in that last case *out is set.
int ReadWatermarkList(std::unique_ptr<BYTE[]>* out, HANDLE printer) {
  if (!out) return 0;
  out->reset();
  const std::u16string path = WatermarkListPath(printer);
  if (path.empty()) return 0;
  for (int rebuilds = 0;; ++rebuilds) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that does not exist is not created here; the caller falls back to its own default.
    if (f == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f, &size) || size.QuadPart <= 0) {
      CloseHandle(f);
      return 0;
    }
    const auto bytes = static_cast<std::size_t>(size.QuadPart);
    if (bytes % WatermarkData::kSize != 0) {
      // The handle has to be closed before the rebuild, because it was opened without delete
      // sharing and would block DeleteFileW.
      CloseHandle(f);
      if (rebuilds == kMaxRebuilds) return 0;
      CMediator mediator(&DriverMediatorServices());
      mediator.Init(printer);
      DeleteFileW(path.c_str());
      // The result needs no test: if no file was written, the next pass fails to open it and
      // returns 0.
      CreateDefaultWatermarkList(printer, &mediator);
      continue;
    }
    // The record limit is checked before memory is requested, so an oversized file leads to a null
    // buffer and the result 0.
    std::unique_ptr<BYTE[]> buffer(
        bytes / WatermarkData::kSize <= kMaxWatermarkRecords ? new (std::nothrow) BYTE[bytes]() : nullptr);
    const bool read = buffer && ReadWhole(f, buffer.get(), bytes);
    CloseHandle(f);
    if (!read) return 0;
    return std::max(TakeWatermarkList(std::move(buffer), bytes, out), 0);
  }
}

// Takes ownership of the bytes in every case: they move to *out on success and are freed on
// rejection. A rejected block returns -1 and leaves *out untouched, which sets it apart from a
// valid single record with the result 0.
int TakeWatermarkList(std::unique_ptr<BYTE[]> bytes, std::size_t size, std::unique_ptr<BYTE[]>* out) {
  if (!bytes || !out || size == 0 || size % WatermarkData::kSize != 0) return -1;
  const std::size_t records = size / WatermarkData::kSize;
  if (records > kMaxWatermarkRecords) return -1;
  // Texts from the file end within their fields, whatever the file held.
  for (std::size_t i = 0; i < records; ++i) WatermarkData(bytes.get() + i * WatermarkData::kSize).TerminateTexts();
  *out = std::move(bytes);
  return static_cast<int>(records - 1);
}

int WriteWatermarkListFile(HANDLE printer, const BYTE* list, std::size_t records) {
  const std::u16string path = WatermarkListPath(printer);
  if (!list || records == 0 || path.empty()) return 0;
  const std::size_t bytes = records * WatermarkData::kSize;
  // Sizes that do not fit in 32 bits are refused before anything is written.
  if (bytes > 0xFFFFFFFFu) return 0;
  return plat::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(list), bytes)) ? 1 : 0;
}

int WriteWatermarkList(UIContext* context, const BYTE* list, int count) {
  if (!context || !list || count < 0) return 0;
  // The count leaves out the trailing template, so one more record is written: count 4 stores 5
  // records. A list from elsewhere must really hold that many.
  std::size_t records = static_cast<std::size_t>(count) + 1;
  // The context's own list is written no further than its block reaches.
  if (list == context->WatermarkList.get()) records = std::min(records, context->WatermarkCapacity);
  return WriteWatermarkListFile(context->Printer, list, records);
}

// Without the resource library just the caption is emptied and the other fields stay as they are,
// so callers clear the record beforehand.
void InitWatermarkTemplate(BYTE* record, HANDLE printer, CMediator* mediator) {
  if (!record) return;
  WatermarkData r(record);
  r.SetCaption(u"");
  ResourceLibrary resources(printer);
  if (resources) FillTemplate(r, resources, mediator);
}

// Lays the list out as the "None" entry, the factory watermarks and a blank template. With 3
// factory entries that makes 5 records, for which ReadWatermarkList returns 4. An empty vector
// means that the library or the model's watermark data is not available.
std::vector<BYTE> BuildDefaultWatermarkList(HANDLE printer, CMediator* mediator) {
  ResourceLibrary resources(printer);
  CPalDataLayer* data = mediator ? mediator->GetDataLayer() : nullptr;
  if (!resources || !data || !data->watermarks) return {};
  const CDefaultWatermarkInfo& factory = data->GetDefaultWatermarkInfo();
  const std::size_t count = FactoryCount(factory);
  // The zeros are part of the result: record 0 receives nothing but a caption, and FillFactory
  // leaves some fields unset, such as the character set and, without style, bold and italic.
  std::vector<BYTE> list((count + 2) * WatermarkData::kSize, 0);
  auto record = [&](std::size_t i) { return WatermarkData(list.data() + i * WatermarkData::kSize); };
  FillTemplate(record(count + 1), resources, mediator);
  record(0).SetCaption(resources.String(kNoneText));
  for (std::size_t k = 0; k < count; ++k) {
    // Factory entry k goes to record k + 1, because record 0 is the "None" entry.
    FillFactory(record(k + 1), resources, factory, static_cast<int>(k), false);
    record(k + 1).Set<int32_t>(WatermarkData::kChanged, 1);
  }
  return list;
}

int FactoryWatermarkCount(CMediator* mediator) {
  CPalDataLayer* data = mediator ? mediator->GetDataLayer() : nullptr;
  return data && data->watermarks ? static_cast<int>(FactoryCount(data->GetDefaultWatermarkInfo())) : 0;
}

// Overwrites one record with factory entry `index`, counted from 0 without the "None" entry.
// Returns false and leaves the record alone if the index is out of range or the library cannot be
// loaded.
bool RestoreFactoryWatermark(WatermarkData r, HANDLE printer, CMediator* mediator, int index) {
  // Also covers a null mediator or absent watermark data, for which the count is 0, so the calls
  // through the mediator below need no tests of their own.
  if (index < 0 || index >= FactoryWatermarkCount(mediator)) return false;
  ResourceLibrary resources(printer);
  if (!resources) return false;
  FillFactory(r, resources, mediator->GetDataLayer()->GetDefaultWatermarkInfo(), index, true);
  return true;
}

int CreateDefaultWatermarkList(HANDLE printer, CMediator* mediator) {
  const std::vector<BYTE> list = BuildDefaultWatermarkList(printer, mediator);
  // An empty list is not written, so a failed build does not replace an existing file.
  if (list.empty()) return 0;
  return WriteWatermarkListFile(printer, list.data(), list.size() / WatermarkData::kSize);
}
