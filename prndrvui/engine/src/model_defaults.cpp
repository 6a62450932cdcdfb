// The model defaults refined by the shipped default profile and the device-options file.
#include <cstring>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "scratch_context.h"
#include "win/inifile.h"
#include "win/libloaderapi.h"

namespace {

constexpr char16_t kDefaultProfile[] = u"prndrvpr.gps";
// This combo takes its value from the profile whatever its profile_flag says, and
// LoadDefaultProfile reads it back from its control.
constexpr int kWatermarkCombo = 18089;
constexpr int kSnapshotControls[] = {18050, 1003, 2124};

// Byte offsets of the device configuration record the device options fill.
constexpr std::size_t kModelIndex = 264, kTrayCombination = 268, kFinisherCode = 272, kOptionCode = 276,
                      kMemorySize = 280, kTrayPapers = 284, kTrayMedia = 312, kDuplexUnit = 340, kTrayExtras = 344;

// Copies four bytes in the machine's own order, which works at any alignment of the buffer. The
// offset is not checked, so offset + 4 must lie within config.
void Put32(DeviceInfoBlock& block, std::size_t offset, std::uint32_t value) {
  std::memcpy(block.config.data() + offset, &value, sizeof value);
}

// 0 or 1 as given; anything else is 0.
std::int16_t Flag(std::int32_t v) { return v == 0 || v == 1 ? static_cast<std::int16_t>(v) : 0; }

}  // namespace

// ---- the scratch context

ScratchContext::ScratchContext(CMediator& mediator, HANDLE printer)
    : defaults_(dynamic_cast<DriverDefaultRecords*>(mediator.GetDefaults())) {
  // Without default records of the expected type the context stays null; callers test get() before
  // doing anything.
  if (!defaults_) return;
  context_.reset(new (std::nothrow) UIContext());
  auto block = std::unique_ptr<DeviceInfoBlock>(new (std::nothrow) DeviceInfoBlock());
  if (!context_ || !block) {
    // Both objects or neither: the destructor reads DeviceInfo whenever a context exists.
    context_.reset();
    return;
  }
  context_->Mediator = &mediator;
  context_->Printer = printer;
  // The devmode pointers lead straight into the defaults, so a write through them takes effect at
  // once. The device information is different: it is copied into a block below and reaches the
  // defaults only when the destructor runs.
  context_->PublicDevmode = defaults_->devmode.Public();
  context_->PrivateDevmode = defaults_->devmode.PrivateBytes();
  context_->DriverBlock = context_->PrivateDevmode + kDriverBlockOffset;
  std::memcpy(&block->info, defaults_->device_info.data(), kDeviceInfoSize);
  block->config = defaults_->device_config;
  context_->DeviceInfo = std::move(block);
}

ScratchContext::~ScratchContext() {
  // Nothing was borrowed when construction stopped early, so there is nothing to write back.
  if (!context_) return;
  // What was written into the context's device information goes back into the block.
  DeviceInfo info = context_->DeviceInfo->info;
  // Cleared in the local copy, so that no address from this run is kept in the stored record.
  info.ConfigPointer = 0;
  std::memcpy(defaults_->device_info.data(), &info, kDeviceInfoSize);
  defaults_->device_config = context_->DeviceInfo->config;
}

// ---- profile and device options

int CMediator::ApplyDefaultProfileToDefaults(HANDLE printer) {
  // Has to live for the whole method: its end is what carries device information written by the
  // profile back into the defaults.
  ScratchContext scratch(*this, printer);
  UIContext* context = scratch.get();
  if (!context) return 0;
  const std::u16string path = services_->FindDriverFile(printer, kDefaultProfile);
  std::unique_ptr<CProfileHandler> profile = path.empty() ? nullptr : services_->CreateProfileHandler();
  // A missing or invalid profile still counts as success and leaves the defaults as they were; 0
  // is returned only when there is no context.
  if (!profile || !profile->IsValidProfile(path)) return 1;
  profile->LoadProfile(path, context);
  for (auto& tab : data_layer_->tabs)
    for (auto& c : tab->controls) {
      // Takes the controls flagged with 1, plus the watermark combo.
      if (c->profile_flag != 1 && ParseDecimal(c->id) != kWatermarkCombo) continue;
      WCHAR value[1024] = {};
      ::GetPrivateProfileStringW(c->id.c_str(), c->id.c_str(), u"", value, 1024, path.c_str());
      // The control id serves as both section and key. A missing or empty entry reads as an empty
      // text and keeps the default the model already has.
      if (!value[0]) continue;
      c->default_value = value;
      // A control that already has a state gets the new default there too; otherwise the store
      // would go on giving out the old text.
      if (CState* s = store_.GetState(c->id)) {
        s->SetValue(c->default_value);
        store_.SetState(c->id, s);
      }
    }
  PrivateDevmode pd(context->PrivateDevmode);
  // Cleared before the states are appended, so nothing of an earlier snapshot stays behind.
  std::memset(pd.ControlSnapshot().data(), 0, kControlSnapshotSize);
  for (int id : kSnapshotControls) services_->AppendControlStateToDevmode(context, id);
  pd.Halftone() = static_cast<std::uint32_t>(context->BwHalfTone);
  // The three switches replace the low three bits and the upper five are kept: 0x8F with black and
  // smoothing on and thin lines off becomes 0x88, then 0x8D. A switch counts as on only when it is
  // exactly 1.
  std::uint8_t flags = pd.ImageQualityFlags() & ~0x07u;
  if (context->BwUseBlack == 1) flags |= 0x01;
  if (context->BwDistinguishThinLines == 1) flags |= 0x02;
  if (context->BwSmoothing == 1) flags |= 0x04;
  pd.ImageQualityFlags() = flags;
  return 1;
}

// Returns 1 only when the options were valid and the interface handlers could be created; the
// cleanup at the end runs on the other paths too.
int CMediator::ApplyDeviceOptions(HANDLE printer) {
  int result = 0;
  HMODULE library = nullptr;
  if (services_->OpenDeviceOptionsXml(printer, &library, this) && library) {
    auto get = reinterpret_cast<std::int32_t (*)(LPCWSTR)>(::GetProcAddress(library, "fnGetXmlVal"));
    // The export may be absent, so the pointer is tested before its first call; nothing else is
    // read unless "Valid" answers 1.
    if (get && get(u"Valid") == 1) {
      ScratchContext scratch(*this, printer);
      if (UIContext* context = scratch.get()) {
        DeviceInfoBlock& block = *context->DeviceInfo;
        Put32(block, kDuplexUnit, static_cast<std::uint32_t>(get(u"ADUunit")));
        Put32(block, kTrayCombination, static_cast<std::uint32_t>(get(u"Pedestal")));
        Put32(block, kFinisherCode, static_cast<std::uint32_t>(get(u"Finisher")));
        Put32(block, kOptionCode, static_cast<std::uint32_t>(get(u"PunchUnit")));
        const auto memory = static_cast<std::uint32_t>(get(u"MemSize"));
        block.info.MemoryMB = memory;
        // info keeps the number as read and the record holds it times 1024: 512 is stored as 512
        // and 524288.
        Put32(block, kMemorySize, memory * 1024u);
        block.info.SnmpEnabled = Flag(get(u"EnableSNMP"));
        block.info.OverrideSource = Flag(get(u"OverrideDriverPaperSettings"));
        // Tray slots: 0 upper, 1 bypass, 2 lower, 3 and 4 pedestals, 5 large-capacity feeder.
        const std::u16string suffix = region_ == 0 ? u"E" : u"J";
        // Bypass is missing here because its paper key has no region suffix; it is read on its own
        // after the loop. The others become names such as "UpperPaperE" for region 0 and
        // "UpperPaperJ" for the rest.
        const struct {
          const char16_t* name;
          std::size_t slot;
        } trays[] = {{u"Upper", 0}, {u"Lower", 2}, {u"Pedestal1", 3}, {u"Pedestal2", 4}, {u"LCF", 5}};
        for (const auto& t : trays) {
          const std::u16string key = std::u16string(t.name) + u"Paper" + suffix;
          // Four bytes per slot: LCF in slot 5 goes to 284 + 20 = 304, bypass in slot 1 to 288.
          Put32(block, kTrayPapers + 4 * t.slot, static_cast<std::uint32_t>(get(key.c_str())));
        }
        Put32(block, kTrayPapers + 4, static_cast<std::uint32_t>(get(u"BypassPaper")));
        // The media and input-kind keys carry no suffix, so all six trays share one list; the slot
        // numbers match those used for the papers.
        const struct {
          const char16_t* name;
          std::size_t slot;
        } all[] = {{u"Upper", 0}, {u"Lower", 2}, {u"Pedestal1", 3}, {u"Pedestal2", 4}, {u"LCF", 5}, {u"Bypass", 1}};
        for (const auto& t : all) {
          const std::u16string key = std::u16string(t.name) + u"Media";
          Put32(block, kTrayMedia + 4 * t.slot, static_cast<std::uint32_t>(get(key.c_str())));
        }
        for (const auto& t : all) {
          const std::u16string key = std::u16string(t.name) + u"InputKind";
          Put32(block, kTrayExtras + 4 * t.slot, static_cast<std::uint32_t>(get(key.c_str())));
        }
        Put32(block, kModelIndex, static_cast<std::uint32_t>(get(u"ModelName")));
        block.info.IEPrintMode = static_cast<std::uint32_t>(get(u"IEPrintMode"));
        if (CreateInterfaceHandlers()) {
          // The handlers need the context before LoadFromDevmode is called, and the option values
          // must already be in its block, which is why this comes after the Put32 calls.
          for (auto& h : handlers_)
            if (h) h->SetUIContext(context);
          for (int page : {155, 109})
            if (CInterfaceHandler* h = GetInterfaceHandler(page)) h->LoadFromDevmode();
          // What the two pages loaded becomes the model default of their controls; a control
          // without a state keeps the default it had.
          for (int tab_id : {109, 155})
            if (CPalGUITabInfo* tab = data_layer_->GetTabInfo(DecimalText(tab_id)))
              for (auto& c : tab->controls)
                if (CState* s = store_.GetState(c->id)) c->default_value = s->GetValue();
          result = 1;
        }
      }
    }
  }
  // The handlers were given the scratch context, which ended with its block, so they must not stay
  // for later use. This happens before the library is released.
  DeleteInterfaceHandlers();
  if (library) services_->FreeLibrary(library);
  return result;
}

int CMediator::LoadDefaultProfile(HANDLE printer, UIContext* context) {
  const std::u16string path = services_->FindDriverFile(printer, kDefaultProfile);
  std::unique_ptr<CProfileHandler> profile = path.empty() ? nullptr : services_->CreateProfileHandler();
  // The profile only sets the watermark choice here. The combo's default is refreshed below with
  // or without a profile, as long as its observer can produce a state.
  if (profile && profile->IsValidProfile(path)) profile->SelectSavedWatermark(path, context);
  if (CObserver* o = FindObserver(DecimalText(kWatermarkCombo)))
    if (CState* s = o->CreateStateFromControl())
      if (CPalControlInfo* info = data_layer_->GetControlInfo(DecimalText(kWatermarkCombo)))
        info->default_value = s->GetValue();
  return 1;
}
