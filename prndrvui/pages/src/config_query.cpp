/*
 * Reads the printer's configuration record through a library that belongs to the driver and hands
 * it to the caller as raw bytes. The names of two libraries and a family number come from the
 * device data: one library fills the record, the other reports whether the device has box storage.
 * The record goes in with the printer's name and the family, and comes back filled and then
 * converted. On the way the box flags of the context are brought up to date, whatever the query
 * itself answers.
 */
#include "config_query.h"

#include <cstring>
#include <string>

#include "device_engine.h"
#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnpages/device_data.h"
#include "win/libloaderapi.h"
#include "win/winnls.h"
#include "win/winuser.h"

namespace {

constexpr UINT kErrorTitle = 4377, kLibraryMissing = 4256, kQueryFailed = 4258;
constexpr std::size_t kRecordSize = 864, kNameBytes = 260;

using GetDeviceConfigFn = int (*)(void* record, HANDLE printer);
using GetBoxStatusFn = int (*)(const char* printer, const char* family, HANDLE printer_handle);

void ShowError(UIContext* c, HWND owner, UINT text_id) {
  WCHAR title[256] = {}, text[256] = {};
  c->LoadString(kErrorTitle, title, 256);
  c->LoadString(text_id, text, 256);
  MessageBoxW(owner, text, title, MB_OK);
}

// The library among the driver's files, loaded by its full path.
HMODULE LoadDriverLibrary(UIContext* c, const std::u16string& name) {
  WCHAR path[260] = {};
  // The size goes in as bytes, 520 for the 260 characters. The caller frees the returned library.
  if (name.empty() || !FindDriverFile(c->Printer, name.c_str(), path, sizeof path)) return nullptr;
  return LoadLibraryW(path);
}

// The device's box status into the device information (kept when the library or its export
// is missing).
void UpdateBoxFlag(UIContext* c, const std::u16string& library, const char* printer, int family) {
  HMODULE lib = LoadDriverLibrary(c, library);
  if (!lib) return;
  if (auto status = reinterpret_cast<GetBoxStatusFn>(GetProcAddress(lib, "GetBoxStatus"))) {
    std::string family_text = std::to_string(family);
    // The family is passed as at most five characters: 123456 goes out as "12345".
    if (family_text.size() > 5) family_text.resize(5);
    const int r = status(printer, family_text.c_str(), c->Printer);
    if (c->DeviceInfo) c->DeviceInfo->info.BoxStorage = static_cast<std::int16_t>(r != 0 ? 1 : 0);
    c->BoxSupport = r != 0 ? 1 : 0;
  }
  FreeLibrary(lib);
}

}  // namespace

// Returns 1 with the record in `out`, else 0 with `out` empty; an earlier record is dropped even
// when there is no context. `out` itself must not be null.
int QueryDeviceConfiguration(UIContext* c, HWND owner, std::unique_ptr<BYTE[]>* out) {
  out->reset();
  if (!c) return 0;
  std::u16string config_library, query_library;
  int family = 0;
  if (!DeviceLibraryNames(c, &config_library, &query_library, &family)) return 0;
  HMODULE lib = LoadDriverLibrary(c, config_library);
  if (!lib) {
    ShowError(c, owner, kLibraryMissing);
    return 0;
  }
  auto query = reinterpret_cast<GetDeviceConfigFn>(GetProcAddress(lib, "GetXQ3DeviceCfg"));
  if (!query || !c->Printer) {
    FreeLibrary(lib);
    return 0;
  }
  auto record = std::make_unique<BYTE[]>(kRecordSize);
  std::memset(record.get(), 0, kRecordSize);
  SetRecordField(record.get(), kConfigFamilyOffset, family);
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Cut to 259 bytes without splitting a double-byte character, so the zeroed record still ends
  // the name with a null.
  const std::string name = plat::CutAtCharacter(CP_OEMCP, plat::ToOem(plat::U16View(c->PrinterName)), kNameBytes - 1);
  std::memcpy(record.get(), name.data(), name.size());
  UpdateBoxFlag(c, query_library, name.c_str(), family);
  const int result = query(record.get(), c->Printer);
  FreeLibrary(lib);
  // Only 0 brings up a message; other results besides 1 fail silently.
  if (result != 1) {
    if (result == 0) ShowError(c, owner, kQueryFailed);
    return 0;
  }
  ConvertDeviceRecord(record.get());
  *out = std::move(record);
  return 1;
}
