/*
 * Releases the UI context that the property pages share, and gives those pages guarded access to
 * what it holds. Strings come from the context's resource library, and integers are read and
 * written by byte offset in the device configuration. A page finds its context through the pointer
 * kept in its DWLP_USER slot; a change there sets the pending flags and then tells the property
 * sheet, with tabs and holders passing the notice up through their parents. Many helpers accept a
 * null context and then do nothing or return an empty result.
 */
#include "prndriver/uicontext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/libloaderapi.h"
#include "win/prsht.h"
#include "win/sysinfo.h"
#include "win/winnls.h"
#include "win/winresource.h"
#include "win/winspool.h"
#include "win/winuser.h"

namespace {

constexpr UINT kPausedText = 4467;
constexpr UINT kErrorCaption = 4377;
constexpr UINT kSoftFontText = 4203;

// explicit_bzero is used because a plain memset on memory about to be freed may be optimised away.
void Wipe(void* p, std::size_t n) { explicit_bzero(p, n); }

}  // namespace

// The index is checked against the capacity, not the number of records in use, so a free slot can
// be fetched for filling. The pointer goes into the context's own buffer and dies with it.
BYTE* WatermarkRecord(UIContext* c, std::size_t i) {
  if (!c || !c->WatermarkList || i >= c->WatermarkCapacity) return nullptr;
  return c->WatermarkList.get() + i * kWatermarkRecordSize;
}

// The context must come from new, since it is deleted here, and pointers to its buffers are
// invalid afterwards.
void FreeUIContext(UIContext* c) {
  if (!c) return;
  c->DisplayFonts.reset();
  c->FontSubs.reset();
  for (auto& b : c->ExtraBuffers) b.reset();
  std::vector<BYTE>().swap(c->CustomSizes);
  c->XpiDescription.reset();
  // The description has been released by now, so the file is closed after its reader. Null and
  // INVALID_HANDLE_VALUE both mean there is nothing to close.
  if (c->XpiFile && c->XpiFile != INVALID_HANDLE_VALUE) CloseHandle(c->XpiFile);
  c->XpiFile = INVALID_HANDLE_VALUE;
  if (c->ResourceLibrary) FreeLibrary(c->ResourceLibrary);
  c->ResourceLibrary = nullptr;  // never freed twice
  // The wipe has to come before the reset, after which the bytes can no longer be reached.
  if (c->JobSettings) Wipe(c->JobSettings.get(), sizeof(JobSettings));
  c->JobSettings.reset();
  c->DeviceInfo.reset();
  c->WatermarkListExtra.reset();
  c->PrintJobRecord.reset();
  c->OwnedBuffers.reset();
  c->PreviewRecord.reset();
  c->WatermarkList.reset();
  c->PageDialogs.clear();
  // The passwords of the snapshot copies do not outlive the context.
  Wipe(&c->JobSettingsCopy, sizeof(c->JobSettingsCopy));
  Wipe(c->PrivateCopy, sizeof(c->PrivateCopy));
  delete c;
}

// Copies only the colour mode, and leaves the job settings as they are when either side is absent.
void CopyColourModeToContext(UIContext* c) {
  if (c && c->JobSettings && c->PrivateDevmode)
    c->JobSettings->ColourMode = PrivateDevmode(c->PrivateDevmode).ColourMode();
}

// ---- helpers over the context

int UIContext::LoadString(UINT id, WCHAR* buffer, int size) {
  // LoadStringW treats a size of 0 as a request for a pointer to the resource itself, so such
  // sizes are refused here. Emptying the buffer first means a failed load reads as an empty
  // string.
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!ResourceLibrary) return 0;
  return LoadStringW(ResourceLibrary, id, buffer, size);
}

void UIContext::SetDlgItemTextFromId(HWND dialog, UINT id, int item) {
  WCHAR text[256] = {};
  LoadString(id, text, 256);
  SetDlgItemTextW(dialog, item, text);
}

// The buffer must hold 256 characters, because that size is passed on without being asked for. The
// LPCWSTR argument is ignored.
int LoadResourceString(WCHAR* buffer, UINT id, LPCWSTR, UIContext* context) {
  if (!buffer) return 0;
  buffer[0] = 0;
  return context ? context->LoadString(id, buffer, 256) : 0;
}

int UIContext::ShowPrinterPausedWarning(HWND owner) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(PrinterName, &printer, &all)) return 0;
  int shown = 0;
  DWORD needed = 0;
  // The first call only asks for the size. It is larger than the structure, because the strings it
  // points to are stored behind it in the same block.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    std::vector<BYTE> block(needed, 0);
    if (GetPrinterW(printer, 2, block.data(), needed, &needed) &&
        reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->Status == PRINTER_STATUS_PAUSED) {
      WCHAR text[256] = {}, caption[256] = {};
      LoadString(kPausedText, text, 256);
      LoadString(kErrorCaption, caption, 256);
      MessageBoxW(owner, text, caption, MB_ICONWARNING);
      shown = 1;
    }
  }
  ClosePrinter(printer);
  return shown;
}

// The size includes the terminator, so at most size - 1 characters come back.
std::u16string ResourceText(UIContext* context, UINT id, int size) {
  if (!context || size <= 0) return {};
  std::vector<WCHAR> text(static_cast<std::size_t>(size), u'\0');
  context->LoadString(id, text.data(), size);
  return std::u16string(plat::U16View(text.data()));
}

bool WatermarkListFull(const UIContext* c) { return c && c->WatermarkCount >= kWatermarkListFull; }

void NotifySheetChanged(HWND sheet, HWND page) {
  // The page's DWLP_USER slot must hold either a UIContext or zero. With zero, the sheet is still
  // told of the change.
  if (auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(page, DWLP_USER))) {
    c->ApplyPending = 1;
    c->ChangedSinceReset = 1;
  }
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Reads through memcpy because the offset need not be aligned. An offset too near the end gives 0.
// The configuration must hold at least four bytes, since the limit is an unsigned subtraction.
std::int32_t ConfigValue(const UIContext* c, std::size_t offset) {
  std::int32_t v = 0;
  if (c && c->DeviceInfo && offset <= c->DeviceInfo->config.size() - sizeof v)
    std::memcpy(&v, c->DeviceInfo->config.data() + offset, sizeof v);
  return v;
}

void SetConfigValue(UIContext* c, std::size_t offset, std::int32_t value) {
  if (c && c->DeviceInfo && offset <= c->DeviceInfo->config.size() - sizeof value)
    std::memcpy(c->DeviceInfo->config.data() + offset, &value, sizeof value);
}

void NotifyHolderChanged(HWND holder) {
  if (holder) NotifySheetChanged(GetParent(holder), holder);
}

void NotifyTabChanged(HWND tab) { NotifyHolderChanged(tab ? GetParent(tab) : nullptr); }

void FillDeviceFontCombo(HWND dialog, UIContext* c, int combo_id, int font_type) {
  SendDlgItemMessageW(dialog, combo_id, CB_RESETCONTENT, 0, 0);
  if (!c) return;
  const int count = c->XpiDescription ? c->XpiDescription->font_count() : 0;
  // Font numbers start at 1. A face that cannot be read, has no name or is of another type is
  // skipped; a font_type of -1 accepts every type.
  for (int k = 1; k <= count; ++k) {
    std::u16string name;
    int type = 0;
    if (!ReadXpiFontFace(c->XpiFile, k, &name, &type)) continue;
    if (name.empty() || (font_type != -1 && font_type != type)) continue;
    // Several fonts can share a face name, and the exact search keeps the name from being listed
    // twice.
    if (SendDlgItemMessageW(dialog, combo_id, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str())) !=
        CB_ERR)
      continue;
    SendDlgItemMessageW(dialog, combo_id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  WCHAR soft[256] = {};
  c->LoadString(kSoftFontText, soft, 256);
  // Inserting at 0 after the loop puts this text first, whatever the order of the faces.
  SendDlgItemMessageW(dialog, combo_id, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(soft));
}

std::u16string RecordCaption(const BYTE* record) {
  std::u16string caption;
  // Stops after 65 characters even without a terminator. Characters are copied out bytewise
  // because the record may not be aligned.
  for (std::size_t i = 0; i < 65; ++i) {
    char16_t c;
    std::memcpy(&c, record + WatermarkData::kCaption + i * 2, 2);
    if (c == 0) break;
    caption.push_back(c);
  }
  return caption;
}
