// The values the device sheet leaves for the directory service under the printer's
// "DsDriver" key, and the list of loaded papers they share with DrvDeviceCapabilities.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plat/unicode.h"
#include "prndriver/capability_model.h"
#include "prndriver/devcaps.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "win/winreg.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// The printer's "DsDriver" key opened for setting values, or null: the key is never created,
// and a printer name with "\" (which would name another key) opens nothing.
HKEY OpenDsDriverKey(LPCWSTR printer_name) {
  if (!printer_name || !*printer_name) return nullptr;
  const std::u16string_view name = plat::U16View(printer_name);
  if (name.find(u'\\') != std::u16string_view::npos) return nullptr;
  const std::u16string path =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + std::u16string(name) + u"\\DsDriver";
  // The open handle passes to the caller, which must close it with RegCloseKey. It grants only the
  // right to set values, so nothing can be read back through it.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Copies one 32-bit word out of the configuration bytes, so the offset needs no alignment. The
// offset is not checked: all four bytes must lie inside the block.
std::uint32_t ConfigWord(const DeviceInfoBlock& b, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.config.data() + offset, sizeof v);
  return v;
}

// Tray controls of the drawer settings and the configuration slot of each tray's paper.
struct Tray {
  int control;
  int slot;
};
// Slots count 32-bit words from byte 284 of the configuration: slot 3 is read at 284 + 12 = 296.
// No tray here has slot 1, so a slot cannot be worked out from the control number.
constexpr Tray kDrawer1{2207, 0}, kDrawer2{2208, 2}, kDrawer3{2209, 3}, kDrawer4{2210, 4}, kFeeder{2211, 5};

// The combination is a plain code, not a bit mask. A code outside 4 to 11 gives no trays and so an
// empty paper list; otherwise the order here is the order of the listed names.
std::vector<Tray> TraysOf(std::uint32_t combination) {
  switch (combination) {
    case 4: return {kDrawer1};
    case 5: return {kDrawer1, kFeeder};
    case 6: return {kDrawer1, kDrawer3};
    case 7: return {kDrawer1, kDrawer3, kDrawer4};
    case 8: return {kDrawer1, kDrawer2};
    case 9: return {kDrawer1, kDrawer2, kFeeder};
    case 10: return {kDrawer1, kDrawer2, kDrawer3};
    case 11: return {kDrawer1, kDrawer2, kDrawer3, kDrawer4};
    default: return {};
  }
}

}  // namespace

int PagesPerMinute(int model, int other) {
  static constexpr int kRates[5] = {30, 28, 25, 23, 20};
  return model >= 0 && model < 5 ? kRates[model] : other;
}

// The place of the first "2" in the state's value after its leading character, counted from 0:
// "0020" has it at position 2 and gives 1. A missing handler or state, a value under two
// characters or one without that "2" gives -1.
int ModelSelectionIndex(CMediator* m) {
  if (!m || !m->FindInterfaceHandler(u"109")) return -1;
  CState* s = m->GetState(u"2141");
  if (!s || s->Value().size() < 2) return -1;
  const std::size_t at = s->Value().find(u'2', 1);
  return at == std::u16string::npos ? -1 : static_cast<int>(at - 1);
}

namespace {

// The name cut at its first "-", then the first of the model's paper names that contains it.
void NormalizeMediaName(const CapabilityModel& model, std::u16string& name) {
  const std::size_t dash = name.find(u'-');
  if (dash != std::u16string::npos) name.resize(dash);
  // An empty name is found inside every string and would turn into the first paper of the list.
  if (name.empty()) return;
  for (const std::u16string& paper : model.media_papers)
    if (paper.find(name) != std::u16string::npos) {
      name = paper;
      return;
    }
}

}  // namespace

void NormalizeMediaName(CMediator* m, std::u16string& name) {
  if (!m) return;
  NormalizeMediaName(*BuildCapabilityModel(*m), name);
}

int ListMediaReady(const CapabilityModel& model, HANDLE printer, WCHAR* output, LPCWSTR printer_name) {
  std::unique_ptr<DeviceInfoBlock> stored = LoadDeviceInfo(printer, nullptr);
  const DeviceInfoBlock* info = stored ? stored.get() : model.default_device_info.get();
  if (!info) return 0;
  std::vector<std::u16string> names;
  // A word of 9 at byte 268 gives the slots 0, 2 and 5, whose paper codes are read at bytes 284,
  // 292 and 304.
  for (const Tray& t : TraysOf(ConfigWord(*info, 268))) {
    const int code = static_cast<int>(ConfigWord(*info, 284 + 4 * static_cast<std::size_t>(t.slot)));
    std::u16string name;
    if (auto d = model.drawer_names.find(t.control); d != model.drawer_names.end())
      if (auto n = d->second.find(code); n != d->second.end()) name = n->second;
    NormalizeMediaName(model, name);
    // Duplicates are looked for after the names are normalised, so two trays whose names end up as
    // the same paper count once.
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (output) {
      // The size of the list so far is the index of this entry. The caller's buffer must have room
      // for up to four entries; a long name is cut so that the zeroed last character still ends
      // it.
      WCHAR* entry = output + names.size() * kMediaNameChars;
      std::memset(entry, 0, kMediaNameChars * sizeof(WCHAR));
      std::memcpy(entry, name.data(), std::min(name.size(), kMediaNameChars - 1) * sizeof(WCHAR));
    }
    names.push_back(name);
  }
  if (printer_name) {
    // A key that does not open only skips the publishing: the list and the count are returned all
    // the same.
    if (HKEY key = OpenDsDriverKey(printer_name)) {
      std::u16string multi;
      for (const auto& n : names) multi += n + u'\0';
      RegSetValueExW(key, u"printMediaReady", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                     static_cast<DWORD>(multi.size() * sizeof(char16_t)));
      RegCloseKey(key);
    }
  }
  return static_cast<int>(names.size());
}

int BuildMediaReadyList(CMediator* m, HANDLE printer, WCHAR* output, LPCWSTR printer_name) {
  if (!m || !m->GetDataLayer()) return 0;
  return ListMediaReady(*BuildCapabilityModel(*m), printer, output, printer_name);
}

void PublishPagesPerMinute(UIContext* c) {
  if (!c || !c->Mediator) return;
  CInterfaceHandler* h = c->Mediator->FindInterfaceHandler(u"109");
  // The combo value reads 0 for no selection, which is no model: none gives 0.
  const int model = h && ModelSelectionIndex(c->Mediator) >= 0 ? h->GetComboValue(2141) : -1;
  const DWORD ppm = static_cast<DWORD>(PagesPerMinute(model, 0));
  HKEY key = OpenDsDriverKey(c->PrinterName);
  if (!key) return;
  if (RegSetValueExW(key, u"printPagesPerMinute", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ppm), sizeof ppm) ==
      ERROR_SUCCESS)
    RegSetValueExW(key, u"printRate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ppm), sizeof ppm);
  RegCloseKey(key);
}
