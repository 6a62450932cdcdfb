// The mediator's factory-default block: fixed, model and region values, then the handlers'
// save pass through a scratch context bound to the block.
#include <cstring>
#include <memory>

#include "plat/codepage.h"
#include "prndriver/devmode.h"
#include "prndriver/device_info.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prnengine/table.h"
#include "prnhandlers/driver_defaults.h"
#include "win/inifile.h"

namespace {

// Builds a complete set of default settings in raw byte records and serves default paper data from
// it. The constructor writes fixed values first, then those that depend on the model, then the
// region's, and ends by copying the work area into the driver block of the device mode.
// RunHandlersPass is a separate later step: it copies that block back into the work area, lets the
// mediator save through a temporary context, and collects the results. The free functions at the
// end reach this object through the mediator and look up paper dimensions.
constexpr char16_t kModelName[] = u"Brackton";
constexpr char kPjlTrailer[] = "@PJL EOJ\r\n";
constexpr char kCopies[] = "COPIES";

// Copies the value bytewise, so the offset needs no alignment. The template argument fixes how
// many bytes are written, so callers name it explicitly; offset plus that size must stay inside
// the record.
template <typename T>
void Put(BYTE* base, std::size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof value);
}

// Clears the whole field, then copies at most chars - 1 units, so the text stays terminated and no
// old bytes remain behind it. The size counts 16-bit units, not bytes, and must be at least 1:
// "Courier" in a field of 32 fills 14 bytes and leaves 50 zero.
void PutText16(BYTE* base, std::size_t offset, std::size_t chars, std::u16string_view text) {
  std::memset(base + offset, 0, chars * 2);
  std::memcpy(base + offset, text.data(), std::min(text.size(), chars - 1) * 2);
}

// The 8-bit counterpart, with its size in bytes; longer text is cut to leave room for the
// terminator.
void PutText8(BYTE* base, std::size_t offset, std::size_t bytes, std::string_view text) {
  std::memset(base + offset, 0, bytes);
  std::memcpy(base + offset, text.data(), std::min(text.size(), bytes - 1));
}

// Without a mediator or data layer the model counts as monochrome.
bool ColourModel(CMediator* m) { return m && m->GetDataLayer() && m->GetDataLayer()->GetCapabilityInfo().colour == 1; }

}  // namespace

// The order matters: the model step reads the resolution and pages per sheet set by the fill, and
// the region step overwrites a work area field that the model step has set.
CDriverDefaultValues::CDriverDefaultValues(CMediator* owner) : mediator(owner) {
  FillDefaults();
  ApplyModelDefaults();
  ApplyRegion();
  // Until the handlers' pass the device mode's driver block is the work area as filled; what
  // the model defaults (profile, device options) write into it before the pass is kept.
  std::memcpy(devmode.PrivateBytes() + kDriverBlockOffset, work_area.data(), kDriverBlockSize);
}

void CDriverDefaultValues::FillDefaults() {
  DEVMODEW* dm = devmode.Public();
  std::memset(dm->dmDeviceName, 0, sizeof dm->dmDeviceName);
  // The array holds 9 units with its terminator, so 16 bytes are copied; the clearing above
  // supplies the terminator.
  std::memcpy(dm->dmDeviceName, kModelName, (sizeof kModelName / 2 - 1) * 2);
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmDriverVersion = kDevmodeDriverVersion;
  dm->dmSize = kPublicDevmodeSize;
  dm->dmDriverExtra = kPrivateDevmodeSize;
  dm->dmFields = 0xFF0F;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPaperSize = 1;
  // The two values of a letter sheet stand the other way round until the Basic save.
  dm->dmPaperLength = 2159;
  dm->dmPaperWidth = 2794;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = 265;
  dm->dmColor = DMCOLOR_MONOCHROME;
  dm->dmTTOption = 2;
  dm->dmCollate = 0;
  dm->dmICMMethod = 1;

  BYTE* p = devmode.PrivateBytes();
  PrivateDevmode pd(p);
  pd.Signature() = kPrivateDevmodeSignature;
  PutText16(p, 12, 32, u"Courier");
  PutText16(p, 76, 32, u"Arial");
  Put<std::int32_t>(p, 140, 10);
  pd.Resolution() = 600;
  pd.PagesPerSheet() = 1;
  // These two loops fill three pairs of adjacent 16-bit fields: the dmDefaultSource value, then -1
  // two bytes after it.
  for (std::size_t at : {430u, 444u, 454u}) Put<std::int16_t>(p, at, 265);
  for (std::size_t at : {432u, 446u, 456u}) Put<std::int16_t>(p, at, -1);
  pd.CustomMarginOn() = 2;
  PutText8(p, 464, 12, kCopies);
  PutText8(p, PrivateDevmode::kJobHeaderArea, 640, kCopies);  // rewritten by the model step
  // Also replaced in the model step, by the PJL end-of-job line.
  PutText8(p, PrivateDevmode::kJobTrailerArea, 256, kCopies);
  Put<std::int16_t>(p, 1504, 1);
  for (std::size_t at : {1520u, 1536u, 1552u}) Put<std::int32_t>(p, at, 1);
  pd.KitPresetA() = -100;
  pd.KitPresetB() = -100;
  Put<std::int16_t>(p, 1668, 265);
  Put<std::int16_t>(p, 1670, 1);
  pd.InsertPaper() = -1;

  BYTE* w = work_area.data();
  PutText16(w, 0, 32, kModelName);
  PutText8(w, 70, 10, "Brackton");
  Put<std::int32_t>(w, 84, 1);
  Put<std::int32_t>(w, 108, 1);
  Put<std::int32_t>(w, 112, 3);
  Put<std::int32_t>(w, 128, 1);
  Put<std::int32_t>(w, 588, 2);
  Put<std::int32_t>(w, 604, -2);
  Put<std::int32_t>(w, 612, 600);
  for (std::size_t at : {640u, 648u, 656u, 664u}) Put<double>(w, at, -1.0);
  Put<std::int32_t>(w, 676, 265);
  Put<std::int32_t>(w, 684, 1);
  for (std::size_t at : {712u, 714u, 716u, 718u}) Put<std::int16_t>(w, at, 1);
  // Two parallel arrays of 50 entries lie end to end: 16-bit values from 870 to 969, then one byte
  // per entry from 970 to 1019.
  for (std::size_t i = 0; i < 50; ++i) {
    Put<std::int16_t>(w, 870 + 2 * i, 265);
    w[970 + i] = 1;
  }
  Put<std::int16_t>(w, 1020, 265);
  Put<std::int16_t>(w, 1022, 1);
  Put<std::int32_t>(w, 1348, 1);
  Put<std::int16_t>(w, 1352, 1);
  w[1355] = 1;
  // Sets one bit and leaves the rest of the byte alone.
  w[1834] |= 0x01;

  JobSettingsFields& job = *reinterpret_cast<JobSettingsFields*>(job_settings.data());
  static_assert(sizeof(JobSettingsFields) <= sizeof job_settings);
  job.TabManufacturer[0] = 1;
  job.TabManufacturer[1] = 3;
  job.TabImageShift[0] = job.TabImageShift[1] = job.TabExtension[0] = job.TabExtension[1] = -1.0;

  // ConfigPointer (+8) stays 0: the configuration travels beside the record, not behind a
  // pointer.
  BYTE* info = device_info.data();
  Put<std::uint32_t>(info, 0, 128);
  Put<std::int16_t>(info, 16, 1);
  Put<std::int16_t>(info, 18, 1);
  Put<std::int16_t>(info, 20, 1);
  Put<std::int16_t>(info, 28, 2);

  BYTE* cfg = device_config.data();
  Put<std::int32_t>(cfg, 268, 9);
  Put<std::int32_t>(cfg, 272, 3);
  Put<std::int32_t>(cfg, 276, 2);
  Put<std::int32_t>(cfg, 280, 128);
  // The offsets 288, 308 and 336 are left out of this run on purpose of the list, so it can't be
  // folded into a plain stepped loop.
  for (std::size_t at : {284u, 292u, 296u, 300u, 304u, 312u, 316u, 320u, 324u, 328u, 332u, 340u})
    Put<std::int32_t>(cfg, at, 1);
  for (std::size_t at = 344; at <= 368; at += 4) Put<std::int32_t>(cfg, at, 3);
}

// Needs FillDefaults to have run. Without a data layer it still completes, using monochrome, a
// model setting of 0 and a model code of 0.
void CDriverDefaultValues::ApplyModelDefaults() {
  DEVMODEW* dm = devmode.Public();
  BYTE* p = devmode.PrivateBytes();
  PrivateDevmode pd(p);
  BYTE* w = work_area.data();
  dm->dmDuplex = DMDUP_SIMPLEX;
  dm->dmPrintQuality = static_cast<short>(pd.Resolution());
  dm->dmYResolution = static_cast<short>(pd.Resolution());
  pd.PagesPerSheetCopy() = static_cast<std::int16_t>(pd.PagesPerSheet());
  // The whole area is cleared first, so nothing of the earlier text survives behind the prefix.
  std::memset(pd.JobHeaderArea().data(), 0, pd.JobHeaderArea().size());
  WritePjlAreaPrefix(pd.JobHeaderArea().data());
  PutText8(p, PrivateDevmode::kJobTrailerArea, 256, kPjlTrailer);
  const bool colour = ColourModel(mediator);
  pd.ColourModel() = colour ? 1 : 0;
  Put<std::int32_t>(w, 92, colour ? 2 : 1);
  CPalDataLayer* data = mediator ? mediator->GetDataLayer() : nullptr;
  pd.ModelSetting() = static_cast<std::int16_t>(data ? data->GetGeneralPrinterInfo().model_setting : 0);
  pd.OverlayBufferSize() = 0;
  Put<std::int16_t>(p, 1584, 0);
  pd.JobFlags() = kDefaultJobFlags;
  Put<std::int32_t>(device_config.data(), 376, data ? ParseDecimal(data->GetMiscPrinterInfo().GetModelCode()) : 0);
  // Must come before the appends, which find their place by searching for the first zero byte. The
  // order of the ids is the order of the entries.
  std::memset(w + 1504, 0, kControlSnapshotSize);
  for (int id : {18050, 1003, 2124}) AppendDefaultControlState(id);
  for (std::size_t i = 0; i < 4; ++i) pd.CustomMargins()[i] = 120;
  Put<std::int16_t>(w, 1280, 1);
  std::memset(w + 1284, 0, 1336 - 1284);
  // Has to follow the clearing of bytes 1284 to 1335, which would wipe these bits.
  w[1300] |= 0x1B;
  Put<std::int32_t>(w, 1336, 0);
  Put<std::int32_t>(w, 1340, 0);
  w[1340] = 4;
  // Stops at byte 1831, short of the bit FillDefaults set in byte 1834.
  std::memset(w + 1804, 0, 1832 - 1804);
}

// A missing mediator is treated as region 0, which stores 0 and 2 in the two fields; any other
// region stores 1 in both.
void CDriverDefaultValues::ApplyRegion() {
  const bool first = !mediator || mediator->GetRegion() == 0;
  Put<std::int16_t>(work_area.data(), 1360, first ? 0 : 1);
  Put<std::int16_t>(work_area.data(), 1280, first ? 2 : 1);
}

// Adds one "id,value," entry to the text in the control snapshot; a default of 1 for control 18050
// would give "18050,1,", 8 bytes plus the terminator. Controls the data layer doesn't know are
// skipped. If the area holds no terminator, the used length equals its full size and nothing is
// added.
void CDriverDefaultValues::AppendDefaultControlState(int control_id) {
  CPalDataLayer* data = mediator ? mediator->GetDataLayer() : nullptr;
  CPalControlInfo* info = data ? data->GetControlInfo(DecimalText(control_id)) : nullptr;
  if (!info) return;
  const std::string piece = plat::ToOem(DecimalText(control_id) + u"," + info->default_value + u",");
  BYTE* area = work_area.data() + 1504;
  const std::size_t used = strnlen(reinterpret_cast<const char*>(area), kControlSnapshotSize);
  // A piece that does not fit whole with the terminator is left out.
  if (used + piece.size() + 1 > kControlSnapshotSize) return;
  std::memcpy(area + used, piece.data(), piece.size());
  area[used + piece.size()] = 0;
}

// Returns 1 only if the mediator's save succeeds. The context points straight at this object's
// device mode and work area, while job settings and device information are copies that have to be
// brought back afterwards.
int CDriverDefaultValues::RunHandlersPass() {
  if (!mediator) return 0;
  // Picks up changes made to the device mode's driver block since construction; without this the
  // copy at the end would overwrite them with old work area data.
  std::memcpy(work_area.data(), devmode.PrivateBytes() + kDriverBlockOffset, kDriverBlockSize);
  auto context = std::unique_ptr<UIContext>(new (std::nothrow) UIContext());
  auto block = std::unique_ptr<DeviceInfoBlock>(new (std::nothrow) DeviceInfoBlock());
  auto job = std::unique_ptr<JobSettings>(new (std::nothrow) JobSettings());
  // The nothrow allocations give null on failure, which ends the pass before any handler runs.
  if (!context || !block || !job) return 0;
  context->Mediator = mediator;
  context->PublicDevmode = devmode.Public();
  context->PrivateDevmode = devmode.PrivateBytes();
  context->DriverBlock = work_area.data();
  // Filled before the move below, after which job no longer holds the record.
  std::memcpy(job.get(), job_settings.data(), sizeof(JobSettings));
  context->JobSettings = std::move(job);
  std::memcpy(&block->info, device_info.data(), kDeviceInfoSize);
  block->config = device_config;
  context->DeviceInfo = std::move(block);
  ::GetProfileStringW(u"intl", u"sDecimal", u".", context->DecimalSeparator, 3);
  const int saved = mediator->SaveToDevmode(context.get());
  // What the pass wrote into the scratch records goes back into the block.
  std::memcpy(job_settings.data(), context->JobSettings.get(), sizeof(JobSettings));
  DeviceInfo info = context->DeviceInfo->info;
  // Keeps the stored record free of a pointer into the context, which is destroyed on return.
  info.ConfigPointer = 0;
  std::memcpy(device_info.data(), &info, kDeviceInfoSize);
  device_config = context->DeviceInfo->config;
  // On failure the driver block keeps its previous contents, though the job and device records
  // above have already been copied back.
  if (!saved) return 0;
  std::memcpy(devmode.PrivateBytes() + kDriverBlockOffset, work_area.data(), kDriverBlockSize);
  return 1;
}

// Gives null when the mediator's defaults object is of another type, so callers must check the
// result.
CDriverDefaultValues* DriverDefaults(CMediator* mediator) {
  if (!mediator) return nullptr;
  return dynamic_cast<CDriverDefaultValues*>(mediator->GetDefaults());
}

// ---- paper helpers of the model's paper list

namespace {

CPaperSizeHandler* PaperList(CMediator* m) {
  if (!m || !m->GetDataLayer()) return nullptr;
  return m->GetDataLayer()->GetPaperSizeHandler(u"");
}

// Paper 4 is looked up as 3, so both ids report the same dimensions. Either output pointer may be
// null, and on failure neither output is written.
bool FindDimensions(CPaperSizeHandler* list, int id, SHORT* width, SHORT* length) {
  if (!list) return false;
  CPaperDimensionInfo* p = list->FindPaper(id == 4 ? 3 : id);
  if (!p) return false;
  if (width) *width = static_cast<SHORT>(p->width_tenth_mm);
  if (length) *length = static_cast<SHORT>(p->length_tenth_mm);
  return true;
}

}  // namespace

int GetDefaultPaperSize(CMediator* mediator) {
  CDriverDefaultValues* d = DriverDefaults(mediator);
  return d ? d->devmode.Public()->dmPaperSize : 0;
}

// Id 256 stands for the default paper, and an unknown id falls back to it too, except -1, which
// gets no fallback. If nothing is found the outputs stay untouched, so callers should initialise
// them.
void GetPaperDimensions(int paper_id, SHORT* width, SHORT* length, CMediator* mediator) {
  CPaperSizeHandler* list = PaperList(mediator);
  if (paper_id == 256) paper_id = GetDefaultPaperSize(mediator);
  if (FindDimensions(list, paper_id, width, length)) return;
  if (paper_id != -1) FindDimensions(list, GetDefaultPaperSize(mediator), width, length);
}
