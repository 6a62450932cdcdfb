// Snapshots of what the capability answers read of a model, and their cache.
#include "prndriver/capability_model.h"

#include <mutex>

#include "plat/unicode.h"
#include "prndriver/devcaps.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prndriver/mediator_services.h"
#include "win/fileapi.h"
#include "win/winresource.h"

namespace {

std::u16string String(HMODULE library, int id, int max_chars) {
  if (!library || id <= 0) return {};
  std::vector<WCHAR> buffer(static_cast<std::size_t>(max_chars) + 1, 0);
  const int n = LoadStringW(library, static_cast<UINT>(id), buffer.data(), max_chars + 1);
  return n > 0 ? std::u16string(buffer.data(), static_cast<std::size_t>(n)) : std::u16string();
}

int Decimal(const std::u16string& text) {
  int v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9' || v > 100000000) return v;
    v = v * 10 + (c - u'0');
  }
  return v;
}

constexpr int kDrawerControls[] = {2207, 2208, 2209, 2210, 2211};

// What the key of a printer's snapshot is made of: one file's path, size and write time.
std::u16string FileStamp(const std::u16string& path) {
  if (path.empty()) return {};
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return {};
  return path + u"|" + DecimalText(static_cast<int>(a.nFileSizeHigh)) + u"." +
         DecimalText(static_cast<int>(a.nFileSizeLow)) + u"|" +
         DecimalText(static_cast<int>(a.ftLastWriteTime.dwHighDateTime)) + u"." +
         DecimalText(static_cast<int>(a.ftLastWriteTime.dwLowDateTime));
}

std::mutex g_lock;
std::map<std::u16string, std::shared_ptr<const CapabilityModel>> g_cache;
// Per model data file name: the name of the device-options reader library its model gives.
std::map<std::u16string, std::u16string> g_reader_names;
constexpr char16_t kDefaultProfileFile[] = u"prndrvpr.gps";
constexpr char16_t kDeviceOptionsFile[] = u"prndrvval.xml";
int g_builds = 0;
constexpr std::size_t kMaxCached = 32;

}  // namespace

std::shared_ptr<const CapabilityModel> BuildCapabilityModel(CMediator& m) {
  auto c = std::make_shared<CapabilityModel>();
  {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_builds;
  }
  CPalDataLayer* model = m.GetDataLayer();
  CPaperSizeHandler* papers = model ? model->GetPaperSizeHandler(u"") : nullptr;
  if (!papers || !m.GetDefaults()) return c;
  HMODULE strings = m.GetResourceLibrary();
  c->usable = true;
  c->has_strings = strings != nullptr;
  c->colour = model->GetCapabilityInfo().colour == 1;
  c->max_copies = model->GetCapabilityInfo().max_copies;
  c->paper_tables = model->GetPrinterInfo().paper_tables.size();
  c->resolution_key = papers->GetResolutionKey();
  for (int i = 0; i < papers->GetCount(); ++i) {
    const CPaperDimensionInfo& p = papers->GetPaper(i);
    c->papers.push_back({p.paper_id, p.width_tenth_mm, p.length_tenth_mm, String(strings, p.name_id, 64)});
  }
  if (CPalControlInfo* sources = model->GetControlInfo(u"18051"))
    for (const auto& v : sources->values)
      c->sources.push_back({Decimal(v.value), String(strings, Decimal(v.label), 24)});
  c->model_selection = ModelSelectionIndex(&m);
  c->default_device_info = DefaultDeviceInfo(nullptr, &m);
  if (CPaperSizeHandler* media = model->GetPaperSizeHandler(u"600,600"))
    for (int i = 0; i < media->GetCount(); ++i)
      c->media_papers.push_back(String(strings, media->GetPaper(i).name_id, 63));
  for (int control : kDrawerControls)
    if (CPalControlInfo* d = model->GetControlInfo(DecimalText(control)))
      for (const auto& v : d->values)
        c->drawer_names[control].emplace(Decimal(v.value), String(strings, Decimal(v.label), 255));
  return c;
}

std::shared_ptr<const CapabilityModel> CachedCapabilityModel(HANDLE printer) {
  std::u16string model_file;
  CMediator::RegionOf(DriverMediatorServices().GetUserDefaultLangID(), model_file);
  // The key covers every driver file a mediator reads when it starts: the model data file, the
  // resource library, the default profile, the device-options file and the library that reads
  // it, and the printer's stored custom sizes. That library's name comes from the model data,
  // so it is known once a snapshot of the model file was built; all files come from one reading
  // of the driver's files per call.
  std::u16string reader;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (auto it = g_reader_names.find(model_file); it != g_reader_names.end()) reader = it->second;
  }
  std::vector<std::u16string_view> names = {model_file, u"prnres.dll", kDefaultProfileFile, kDeviceOptionsFile};
  if (!reader.empty()) names.push_back(reader);
  const std::vector<std::u16string> paths = FindDriverFilePaths(printer, names);
  const std::u16string model_stamp = FileStamp(paths[0]);
  if (model_stamp.empty()) return nullptr;
  // The custom papers carry the printer's own stored sizes, so their bytes are part of the key.
  std::vector<BYTE> custom_sizes;
  LoadCustomSizes(printer, custom_sizes);
  std::u16string custom_part(u"|");
  for (BYTE b : custom_sizes) custom_part += static_cast<char16_t>(0x100 + b);
  auto key_of = [&](const std::u16string& reader_stamp) {
    std::u16string key = model_stamp;
    for (std::size_t i = 1; i < 4; ++i) key += u"|" + FileStamp(paths[i]);
    return key + u"|" + reader_stamp + custom_part;
  };
  std::u16string key = key_of(reader.empty() ? std::u16string() : FileStamp(paths[4]));
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second;
  }
  CMediator m(&DriverMediatorServices());
  m.InitWithoutPages(printer);
  std::shared_ptr<const CapabilityModel> built = BuildCapabilityModel(m);
  const std::u16string used_reader =
      m.GetDataLayer() ? m.GetDataLayer()->GetPrinterFileInfo().GetDateTimeDll() : std::u16string();
  if (used_reader != reader) {
    const std::u16string reader_path =
        used_reader.empty() ? std::u16string() : FindDriverFilePaths(printer, {used_reader})[0];
    key = key_of(FileStamp(reader_path));
  }
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_cache.size() >= kMaxCached) g_cache.clear();
  g_cache[key] = built;
  g_reader_names[model_file] = used_reader;
  return built;
}

void ClearCapabilityModelCache() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_cache.clear();
  g_reader_names.clear();
}

int CapabilityModelBuilds() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_builds;
}
