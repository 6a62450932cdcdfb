// The apply steps of two tabs: the Effect tab's watermark and custom paper sizes, and the
// Fonts tab's font option and substitution lists.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/measure.h"
#include "prndriver/pages.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "drvbase/xpi.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnhandlers/dialogs.h"
#include "win/wingdi.h"
#include "win/winspool.h"

namespace {

constexpr int kWatermarkControl = 18089, kColourMode = 18056;
constexpr WORD kTooLargeTemplate = 128;
constexpr UINT kSoftFont = 4203;
// Byte offsets of the two position fields in a watermark record. ApplyWatermark reads both as
// signed 32-bit values and scales them by resolution / 254.
constexpr std::size_t kWatermarkX = 288, kWatermarkY = 292;

// Copies the value out instead of casting the pointer, because a record is plain bytes and gives
// no promise of alignment. The caller must keep offset + sizeof(T) inside the record; nothing here
// checks it.
template <class T>
T Field(const BYTE* record, std::size_t offset) {
  T v{};
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}
template <class T>
void SetField(BYTE* record, std::size_t offset, T v) {
  std::memcpy(record + offset, &v, sizeof v);
}

// Stops at the first NUL or after kWatermarkPathChars characters, so a field without a terminator
// cannot run into the next one.
std::u16string RecordPath(const BYTE* record, std::size_t offset) {
  std::u16string path;
  for (std::size_t i = 0; i < kWatermarkPathChars; ++i) {
    const auto ch = Field<char16_t>(record, offset + 2 * i);
    if (ch == 0) break;
    path.push_back(ch);
  }
  return path;
}

// Message boxes need a live owner: the Effect dialog's window when there is one, else the tab
// window in slot 3.
HWND EffectOwner(UIContext* c) {
  HWND panel = c->Dialogs.Effect ? c->Dialogs.Effect->Window() : nullptr;
  return panel ? panel : c->TabWindows[3];
}

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

bool HasFace(const Pairs& pairs, std::u16string_view face) {
  for (const auto& p : pairs)
    if (p.first == face) return true;
  return false;
}

// The pairs as a multi-string: each string and its NUL, then two NULs.
std::vector<WCHAR> MultiString(const Pairs& pairs) {
  // An empty device still adds its NUL, so the strings stay in pairs and a reader has to walk them
  // two at a time.
  std::vector<WCHAR> list;
  for (const auto& [face, device] : pairs) {
    list.insert(list.end(), face.begin(), face.end());
    list.push_back(0);
    list.insert(list.end(), device.begin(), device.end());
    list.push_back(0);
  }
  list.push_back(0);
  list.push_back(0);
  return list;
}

// Replaces the context's copy of the list. recorded_size is stored as given and not derived from
// bytes: the table path passes the byte count, the default-list path passes 0.
void KeepFontSubs(UIContext* c, const WCHAR* list, std::size_t bytes, int16_t recorded_size) {
  c->FontSubs = std::make_unique<BYTE[]>(bytes);
  std::memcpy(c->FontSubs.get(), list, bytes);
  c->FontSubsSize = recorded_size;
}

std::u16string Clip(std::u16string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

}  // namespace

// Reads the model's fonts by number, starting at 1, and skips those that cannot be read. Only a
// repeat directly after the same name is dropped, with the first one's type kept: A, A, B, A gives
// A, B, A.
std::vector<std::pair<std::u16string, int>> ModelFonts(UIContext* c) {
  std::vector<std::pair<std::u16string, int>> fonts;
  const int count = c && c->XpiDescription ? c->XpiDescription->font_count() : 0;
  std::u16string previous;
  for (int k = 1; k <= count; ++k) {
    std::u16string name;
    int type = 0;
    if (!ReadXpiFontFace(c->XpiFile, k, &name, &type)) continue;
    // The k > 1 test keeps an empty first name from matching the initial empty `previous`.
    if (k > 1 && name == previous) continue;
    previous = name;
    fonts.emplace_back(name, type);
  }
  return fonts;
}

// ---- Effect tab

INT_PTR CALLBACK WatermarkTooLargeProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* c = reinterpret_cast<UIContext*>(lparam);
    // The context is kept in the dialog's user slot, and WM_COMMAND is ignored until that slot is
    // filled.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    if (!c) return 1;
    WCHAR text[256] = {};
    c->LoadString(19817, text, 256);
    SetWindowTextW(dialog, text);
    // Strings 4383 to 4387 go to controls 18525 to 18529, one for one.
    for (int i = 0; i < 5; ++i) c->SetDlgItemTextFromId(dialog, static_cast<UINT>(4383 + i), 18525 + i);
    c->SetDlgItemTextFromId(dialog, 4273, IDCANCEL);
    c->SetDlgItemTextFromId(dialog, 4287, IDOK);
    return 1;
  }
  if (message == WM_COMMAND && GetWindowLongPtrW(dialog, DWLP_USER)) {
    const WORD id = LOWORD(wparam);
    // The result matters to ApplyEffectTab: 1 (Cancel or close) refuses the apply, 0 (OK) accepts
    // the oversized watermark.
    if (id == IDOK) EndDialog(dialog, 0);
    else if (id == IDCANCEL || id == 8) EndDialog(dialog, 1);
  }
  return 0;
}

// Stores the chosen index, renders the record again if it changed, saves the list and then copies
// the chosen record's data into the private devmode. Returns 0 only when the paused-printer
// warning stops it, otherwise 1. A device sheet stores just the index.
int ApplyWatermark(UIContext* c) {
  PrivateDevmode pd(c->PrivateDevmode);
  if (CInterfaceHandler* effect = c->Mediator ? c->Mediator->GetInterfaceHandler(106) : nullptr)
    pd.WatermarkIndex() = static_cast<int16_t>(effect->GetDynamicComboValue(kWatermarkControl));
  if (c->IsDeviceSheet) return 1;
  const int index = pd.WatermarkIndex();
  if (BYTE* record = index >= 0 ? WatermarkRecord(c, static_cast<std::size_t>(index)) : nullptr) {
    // kChanged marks a record whose rendered files no longer match its settings. The old files are
    // deleted before the renderer runs, so the new output is not removed with them.
    if (Field<int32_t>(record, WatermarkData::kChanged)) {
      if (Field<uint32_t>(record, WatermarkData::kFlags) & kWatermarkRendered)
        DeleteRenderedWatermarkFiles(record, c->Printer);
      if (Field<int32_t>(record, WatermarkData::kOutline) == 1 || c->IsPropertySheet) {
        // Leaving here keeps kChanged set and skips the list write, so a later apply tries this
        // record again.
        if (c->ShowPrinterPausedWarning(EffectOwner(c))) return 0;
        RunWatermarkRenderer(c, record);
        MarkWatermarkRendered(nullptr, record);
      }
      // Cleared before WriteWatermarkList below, so the stored record does not ask for another
      // rendering.
      SetField<int32_t>(record, WatermarkData::kChanged, 0);
    }
  }
  // Records taken out of the list may still own rendered files. These are deleted while the
  // records still exist, since the records are what identify them; only then is the array
  // released.
  if (c->WatermarkListExtra) {
    for (int i = 0; i < c->WatermarkExtraCount; ++i) {
      const BYTE* removed = c->WatermarkListExtra.get() + static_cast<std::size_t>(i) * kWatermarkRecordSize;
      if (Field<uint32_t>(removed, WatermarkData::kFlags) & kWatermarkRendered)
        DeleteRenderedWatermarkFiles(removed, c->Printer);
    }
  }
  c->WatermarkListExtra.reset();
  c->WatermarkExtraCount = 0;
  WriteWatermarkList(c, c->WatermarkList.get(), c->WatermarkCount);
  c->WatermarkCountCopy = c->WatermarkCount;
  const BYTE* chosen = index > 0 ? WatermarkRecord(c, static_cast<std::size_t>(index)) : nullptr;
  if (!chosen) {
    // Index 0 (or none) is no watermark.
    pd.WatermarkFlags() = 0;
    return 1;
  }
  // Bit 4 is added to the record's own flags, so a chosen watermark never yields 0, the value used
  // for none.
  pd.WatermarkFlags() = Field<uint32_t>(chosen, WatermarkData::kFlags) | 4u;
  CInterfaceHandler* basic = c->Mediator ? c->Mediator->GetInterfaceHandler(101) : nullptr;
  const int colour = basic ? basic->GetComboValue(kColourMode) : 0;
  // Colour modes 2, 3 and 4 take the file at kColorFile; other modes, or a missing handler, take
  // the one at kFile.
  const bool second = colour == 2 || colour == 3 || colour == 4;
  // The path's first 96 characters fill the field; one that long leaves it without a terminator.
  const std::u16string path = RecordPath(chosen, second ? WatermarkData::kColorFile : WatermarkData::kFile);
  pd.WatermarkFile().Clear();
  std::memcpy(pd.WatermarkFile().data(), path.data(),
              std::min(path.size(), pd.WatermarkFile().capacity()) * sizeof(char16_t));
  pd.WatermarkRenderWidth() = Field<uint32_t>(chosen, WatermarkData::kRenderedCx);
  pd.WatermarkRenderHeight() = Field<uint32_t>(chosen, WatermarkData::kRenderedCy);
  pd.WatermarkRenderResolution() = Field<int16_t>(chosen, WatermarkData::kResolution);
  // Positions count 254 units to the inch, and adding 127 rounds to the nearest dot: 100 at
  // resolution 600 gives (60000 + 127) / 254 = 236. The 64-bit type keeps the product from
  // overflowing. Y is stored with its sign reversed, so 100 becomes -236.
  const int64_t resolution = pd.Resolution();
  const int64_t x = Field<int32_t>(chosen, kWatermarkX), y = Field<int32_t>(chosen, kWatermarkY);
  pd.WatermarkX() = static_cast<int32_t>((x * resolution + 127) / 254);
  pd.WatermarkY() = y == 0 ? 0 : static_cast<int32_t>(-((y * resolution + 127) / 254));
  return 1;
}

// Opens its own printer handle and closes it again. If the printer cannot be opened or there is no
// paper-size handler, the stored value stays as it was.
void WritePaperSizes(UIContext* c) {
  HANDLE printer = OpenPrinterForDriver(c->PrinterName, PRINTER_ALL_ACCESS);
  if (!IsOpenPrinter(printer)) return;
  CPaperSizeHandler* papers = c->Mediator && c->Mediator->GetDataLayer()
                                  ? c->Mediator->GetDataLayer()->GetPaperSizeHandler(u"600,600")
                                  : nullptr;
  if (papers) {
    std::vector<BYTE> value = BuildPaperSizesValue(papers);
    std::u16string name = u"PaperSizes";
    SetPrinterDataW(printer, name.data(), REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
  }
  ClosePrinterHandle(printer);
}

// Returns 1 to go on and 0 to refuse, which ApplyDocument turns into kApplyEffectRefused. Without
// an Effect dialog there is nothing to apply, so the answer is 1.
int ApplyEffectTab(UIContext* c) {
  if (!c->Dialogs.Effect) return 1;
  int r = ApplyWatermark(c);
  // Asked only after the watermark went through. A dialog that fails to open returns -1, not 1,
  // and so does not block the apply.
  if (r == 1 && c->WatermarkExceedsPaper() &&
      DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kTooLargeTemplate), EffectOwner(c), WatermarkTooLargeProc,
                      reinterpret_cast<LPARAM>(c)) == 1)
    r = 0;
  if (c->CustomSizesChanged == 1) {
    HANDLE printer = OpenPrinterForDriver(c->PrinterName, PRINTER_ALL_ACCESS);
    if (IsOpenPrinter(printer)) {
      // Each custom size takes 144 bytes. A negative count becomes 0, and the total is capped at
      // the array's size so the write cannot read past it.
      const std::size_t bytes =
          std::min(c->CustomSizes.size(), static_cast<std::size_t>(std::max<int16_t>(c->CustomSizeCount, 0)) * 144);
      std::u16string name = u"CustomSizes";
      SetPrinterDataW(printer, name.data(), REG_BINARY, c->CustomSizes.data(), static_cast<DWORD>(bytes));
      WritePaperSizes(c);
      ClosePrinterHandle(printer);
    }
  }
  c->PageApplied[3] = 1;
  return r;
}

// ---- Fonts tab

DWORD WriteFontSubs(HANDLE printer, const WCHAR* list, DWORD size) {
  // The name is a local copy because SetPrinterDataW takes a non-const pointer. size is in bytes
  // and includes the closing NULs; the result is a Windows error code, 0 for success.
  std::u16string name = u"FontSubs";
  return SetPrinterDataW(printer, name.data(), REG_MULTI_SZ, reinterpret_cast<BYTE*>(const_cast<WCHAR*>(list)), size);
}
DWORD WriteFontSubAll(HANDLE printer, const WCHAR* list, DWORD size) {
  std::u16string name = u"FontSubAll";
  return SetPrinterDataW(printer, name.data(), REG_MULTI_SZ, reinterpret_cast<BYTE*>(const_cast<WCHAR*>(list)), size);
}

// Pairs each model font installed on the display with itself. Returns the full size in bytes even
// when the buffer is null or too small, so callers can measure first. One match, Arial, gives 5 +
// 1 + 5 + 1 + 1 = 13 characters, 26 bytes; no match gives 2 bytes, and 0 means no display context.
int BuildDefaultFontSubstitutions(UIContext* c, WCHAR* buffer, int size_bytes) {
  std::u16string display = u"DISPLAY";
  HDC dc = CreateDCW(display.c_str(), nullptr, nullptr, nullptr);
  if (!dc) return 0;
  std::unique_ptr<FontList> fonts = EnumerateFonts(dc);
  DeleteDC(dc);
  Pairs pairs;
  for (const auto& [name, type] : ModelFonts(c)) {
    (void)type;
    for (int i = 0; fonts && i < fonts->total; ++i)
      if (fonts->Name(i) == name) {
        pairs.emplace_back(name, name);
        break;
      }
  }
  std::vector<WCHAR> list = MultiString(pairs);
  list.pop_back();  // the list ends with one NUL after its last pair
  const int size = static_cast<int>(list.size() * sizeof(WCHAR));
  if (buffer && size_bytes > 0) {
    std::memset(buffer, 0, static_cast<std::size_t>(size_bytes));
    std::memcpy(buffer, list.data(), static_cast<std::size_t>(std::min(size, size_bytes)));
  }
  return size;
}

namespace {

void SaveSubstitutionTable(UIContext* c, const std::vector<FontSubstitutionRow>& rows) {
  WCHAR soft[256] = {};
  // Without this text, rows set to the soft font cannot be told from real substitutes, so nothing
  // is written.
  if (c->LoadString(kSoftFont, soft, 256) <= 0) return;
  const std::u16string_view soft_text = plat::U16View(soft);
  Pairs pairs;
  for (const FontSubstitutionRow& row : rows)
    if (row.device != soft_text) pairs.emplace_back(Clip(row.face, 255), Clip(row.device, 255));
  // A model font installed on the display (same name, its type byte the display font's
  // character set) that the table does not name goes in without a substitute.
  FontList* display = c->DisplayFonts.get();
  for (const auto& [name, type] : ModelFonts(c)) {
    for (int i = 0; display && i < display->total; ++i) {
      if (display->Name(i) != name || display->charsets[static_cast<std::size_t>(i)] != type) continue;
      // A row dropped above as soft font is not in pairs either, so its model font comes back here
      // with an empty device.
      if (!HasFace(pairs, name)) pairs.emplace_back(name, u"");
      break;
    }
  }
  // A font that stands for itself needs no entry.
  Pairs kept;
  for (auto& p : pairs)
    if (p.first != p.second) kept.push_back(std::move(p));
  // The stored list is the pairs with their NULs, then two NULs: 2 x (n + 2) bytes for n
  // characters of pairs, so an empty list is four zero bytes.
  const std::vector<WCHAR> list = MultiString(kept);
  const auto bytes = static_cast<DWORD>(list.size() * sizeof(WCHAR));
  WriteFontSubs(c->Printer, list.data(), bytes);
  WriteFontSubAll(c->Printer, list.data(), bytes);
  KeepFontSubs(c, list.data(), bytes, static_cast<int16_t>(bytes));
}

}  // namespace

// Option 1 stores the default list under FontSubs only; any other option stores the table under
// FontSubs and FontSubAll. Nothing is stored when the tab cannot be read.
void SaveFontSubstitutions(UIContext* c, int option) {
  std::vector<FontSubstitutionRow> rows;
  int index = -1;
  if (!ReadFontsTab(c, &rows, &index)) return;
  if (option != 1) {
    SaveSubstitutionTable(c, rows);
    return;
  }
  if (rows.empty()) return;
  const int size = BuildDefaultFontSubstitutions(c, nullptr, 0);
  if (size <= 0) {
    static const WCHAR kEmpty[2] = {0, 0};
    WriteFontSubs(c->Printer, kEmpty, sizeof kEmpty);
    return;
  }
  // The extra element leaves a NUL after the list in memory; only size bytes are filled and
  // written. The second call builds the list afresh but is capped at the measured size.
  std::vector<WCHAR> list(static_cast<std::size_t>(size) / sizeof(WCHAR) + 1, 0);
  BuildDefaultFontSubstitutions(c, list.data(), size);
  WriteFontSubs(c->Printer, list.data(), static_cast<DWORD>(size));
  KeepFontSubs(c, list.data(), static_cast<std::size_t>(size), 0);
}

// Turns the selected mode into devmode values: option 3 sets 0x7FFF with no device fonts, option 0
// clears both, and the rest set 0 with the model's font count. If the tab cannot be read, the page
// is neither marked applied nor reported.
void ApplyFontsTab(UIContext* c) {
  std::vector<FontSubstitutionRow> rows;
  int index = -1;
  if (!ReadFontsTab(c, &rows, &index)) return;
  const int option = ValueFromComboIndex(index, c->FontModeTable.get());
  PrivateDevmode pd(c->PrivateDevmode);
  if (option == 3) {
    pd.FontOptionValue() = 0x7FFF;
    pd.DeviceFontCount() = 0;
  } else if (option == 0) {
    pd.FontOptionValue() = 0;
    pd.DeviceFontCount() = 0;
  } else {
    pd.FontOptionValue() = 0;
    pd.DeviceFontCount() = static_cast<uint32_t>(c->XpiDescription ? c->XpiDescription->font_count() : 0);
  }
  // With read-only printer data the substitution lists are left alone, while the devmode values
  // above still take effect.
  if (c->PrinterDataReadOnly == 0) SaveFontSubstitutions(c, option);
  if (c->DeviceInfo) c->DeviceInfo->info.TrueTypeOption = static_cast<int16_t>(option);
  c->PageApplied[6] = 1;
  ReportPageResult(c, 6);
}
