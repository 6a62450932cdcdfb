/*
 * Builds the context that the driver's property pages share, keeps parts of it up to date and
 * tears it down again. CreateUIContext gathers handles, model files, device data, fonts and the
 * watermark list into one heap object, in an order where later steps use earlier ones, and takes
 * its snapshot copies near the end. A required step that fails goes through Fail to FreeUIContext,
 * which therefore has to cope with a half-built object. The helpers after it load texts from the
 * context's resource library, edit its watermark list, and pass control states between the
 * mediator and the private device mode, which the context points to but does not own.
 */
#include "prndriver/uicontext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prnengine/mediator.h"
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

// Cuts the text to capacity - 1 units and fills the rest with zeros, so the result ends in a NUL
// and no old characters remain behind it. Capacity must be at least 1, because 0 would wrap in the
// subtraction. With capacity 6, "1234567" is stored as "12345" plus the NUL.
void CopyText(WCHAR* out, std::size_t capacity, std::u16string_view text) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::fill(out, out + capacity, u'\0');
  std::copy_n(text.data(), n, out);
}

// explicit_bzero is used because a plain memset just before memory is released may be dropped by
// the optimiser.
void Wipe(void* p, std::size_t n) { explicit_bzero(p, n); }

void FillJobSettings(JobSettings& js, ConstPrivateDevmode pd) {
  // Zeroing the whole structure first also clears array tails and padding, and the box name below
  // relies on it for its terminator.
  std::memset(&js, 0, sizeof(js));
  js.SheetOrientation = pd.SheetOrientation();
  js.Collate = pd.Collate();
  js.Alternation = pd.Alternation();
  js.ColourMode = pd.ColourMode();
  js.StapleCode = pd.StapleCode();
  js.PunchCode = pd.PunchCode();
  js.DuplexMode = pd.DuplexMode();
  for (int i = 0; i < 2; ++i) {
    js.TabManufacturer[i] = pd.TabManufacturer()[std::size_t(i)];
    js.TabUnits[i] = pd.TabUnits()[std::size_t(i)];
  }
  js.PrintMode = pd.PrintMode();
  CopyText(js.PrivatePassword, 126, pd.PrivatePassword().Get());
  CopyText(js.BoxNumber, 7, pd.BoxNumber().Get());
  CopyText(js.BoxPassword, 6, pd.BoxPassword().Get());
  // A field without a zero reads as all 68 bytes; the cut keeps whole ANSI characters.
  const std::string box_name = plat::CutAtCharacter(CP_ACP, pd.BoxName().Get(), sizeof(js.BoxName) - 1);
  // The copy brings no NUL of its own. The cut to sizeof - 1 bytes leaves at least one zero byte
  // from the memset behind the name.
  std::memcpy(js.BoxName, box_name.data(), box_name.size());
  js.StoreToBox = pd.StoreToBox();
  js.OutputBin = pd.OutputBin();
  js.TonerSave = pd.TonerSave();
  js.SkipBlankPages = pd.SkipBlankPages();
  js.JobSettingsValue1 = pd.JobSettingsValue1();
  for (std::size_t i = 0; i < 3; ++i) js.JobSettingsWords[i] = pd.JobSettingsWords()[i];
  js.StaplePosition = pd.StaplePosition();
  js.PunchPosition = pd.PunchPosition();
  js.BookletCenterMargin = pd.BookletCenterMargin();
  js.BookletOuterMargin = pd.BookletOuterMargin();
  for (std::size_t i = 0; i < 2; ++i) {
    js.TabImageShift[i] = pd.TabImageShift()[i];
    js.TabExtension[i] = pd.TabExtension()[i];
  }
  js.OutputFlags = pd.OutputFlags();
  js.FrontCoverStyle = pd.FrontCoverStyle();
  js.BackCoverStyle = pd.BackCoverStyle();
  js.InterleaveStyle = pd.InterleaveStyle();
}

void FillPrintJobRecord(PrintJobRecord& r, ConstPrivateDevmode pd) {
  std::memset(&r, 0, sizeof(r));
  r.value1 = pd.PrintJobValue1();
  for (std::size_t i = 0; i < 2; ++i) r.words[i] = pd.PrintJobWords()[i];
  for (std::size_t i = 0; i < 3; ++i) r.shorts[i] = pd.PrintJobShorts()[i];
}

// Clears the record before the template is written, because InitWatermarkTemplate sets nothing but
// the caption when the resource library cannot be loaded. CompactWatermarkList passes
// uninitialised memory here and would otherwise keep random bytes.
void FillTemplateRecord(BYTE* record, HANDLE printer, CMediator* mediator) {
  std::memset(record, 0, kWatermarkRecordSize);
  InitWatermarkTemplate(record, printer, mediator);
}

// The fallback list: two records filled as defaults, the first named `none`.
bool MakeDefaultWatermarkList(UIContext* c, std::u16string_view none) {
  auto list = std::make_unique<BYTE[]>(2 * kWatermarkRecordSize);
  for (std::size_t i = 0; i < 2; ++i) {
    BYTE* r = list.get() + i * kWatermarkRecordSize;
    FillTemplateRecord(r, c->Printer, c->Mediator);
    const int32_t zero = 0;
    std::memcpy(r + WatermarkField::kOutline, &zero, 4);
  }
  // The caption field holds 65 units, so at most 64 are copied into the cleared field and the last
  // one stays zero. "None" copies 8 of the 130 bytes.
  const std::size_t n = std::min<std::size_t>(none.size(), 64);
  std::memset(list.get() + WatermarkField::kCaption, 0, 65 * 2);
  std::memcpy(list.get() + WatermarkField::kCaption, none.data(), n * 2);
  c->WatermarkList = std::move(list);
  c->WatermarkCapacity = 2;
  // The count is the index of the last record, not the number of records: record 0 is the named
  // entry and record 1 the blank template, hence capacity 2 and count 1.
  c->WatermarkCount = 1;
  c->WatermarkCountCopy = 1;
  c->WatermarkExtraCount = 0;
  // Writes through to the caller's device mode, since an index into the replaced list would no
  // longer fit. CreateUIContext takes its private snapshot later, so the copy holds the 0 too.
  PrivateDevmode(c->PrivateDevmode).WatermarkIndex() = 0;
  return true;
}

// Fails the creation: frees what was built.
UIContext* Fail(UIContext* c) {
  FreeUIContext(c);
  return nullptr;
}

}  // namespace

std::u16string GetHelpFileName(const CPrinterFileInfo& files) { return files.GetHelpFileName(); }

// The limit is the capacity and not WatermarkCount, so the template record behind the last listed
// one can be reached as well. The pointer goes stale as soon as the list block is replaced, for
// example by CompactWatermarkList.
BYTE* WatermarkRecord(UIContext* c, std::size_t i) {
  if (!c || !c->WatermarkList || i >= c->WatermarkCapacity) return nullptr;
  return c->WatermarkList.get() + i * kWatermarkRecordSize;
}

// Returns a context to be released with FreeUIContext, or null if a required step fails. The
// printer handles, both device mode parts and the mediator are stored as plain pointers or
// handles, so they must outlive the context. The private part is also changed here: the overlay
// mode and the watermark index may be rewritten.
UIContext* CreateUIContext(HANDLE printer, HANDLE printer2, DEVMODEW* public_part, BYTE* private_part,
                           CMediator* mediator) {
  // 1. The model data's support-library names.
  if (!mediator || !mediator->GetDataLayer() || !public_part || !private_part) return nullptr;
  // 2.
  auto* c = new (std::nothrow) UIContext();
  if (!c) return nullptr;
  // 3. Printer-data write probe.
  if (IsPrinterDataReadOnly(printer) == 0) c->PrinterDataWritable = 1;
  else c->PrinterDataReadOnly = 1;
  // 4.
  c->Mediator = mediator;
  // A computer name has at most 15 characters plus the NUL. If the call fails, the name in the
  // context is left as it was constructed.
  DWORD chars = 16;
  WCHAR computer[16] = {};
  if (GetComputerNameW(computer, &chars)) CopyText(c->ComputerName, 16, plat::U16View(computer).substr(0, 15));
  c->Printer = printer;
  c->Printer2 = printer2;
  c->PublicDevmode = public_part;
  c->PrivateDevmode = private_part;
  // Points into the caller's private part, so it is not a block of its own to free.
  c->DriverBlock = private_part + kDriverBlockOffset;
  c->SizeCursor = LoadCursorW(nullptr, IDC_SIZEWE);
  c->InfoIcon = LoadIconW(nullptr, IDI_INFORMATION);
  // 5. The model description file.
  c->XpiFile = OpenXpiFile(printer);
  if (c->XpiFile == INVALID_HANDLE_VALUE) return Fail(c);
  c->XpiDescription = ReadXpiDescription(c->XpiFile);
  // 6. The resource library.
  WCHAR res_path[260] = {};
  // The last argument is a size in bytes, 520 here, and not the 260 characters of the array.
  if (!FindDriverFile(printer, u"prnres.dll", res_path, sizeof(res_path))) return Fail(c);
  c->ResourceLibrary = LoadLibraryW(res_path);
  if (!c->ResourceLibrary) return Fail(c);
  // 7.
  PrivateDevmode pd(private_part);
  c->JobSettings = std::make_unique<JobSettings>();
  c->PrintJobRecord = std::make_unique<PrintJobRecord>();
  c->OwnedBuffers = std::make_unique<OwnedBufferPair>();
  c->PreviewRecord = std::make_unique<std::array<BYTE, kPreviewRecordSize>>();
  c->PreviewRecord->fill(0);
  FillJobSettings(*c->JobSettings, ConstPrivateDevmode(private_part));
  // 8.
  c->DeviceInfo = LoadDeviceInfo(printer, mediator);
  if (!c->DeviceInfo) return Fail(c);
  FillPrintJobRecord(*c->PrintJobRecord, ConstPrivateDevmode(private_part));
  c->BookletUnitsCopy[0] = c->BookletUnitsCopy[1] = pd.BookletUnits();
  for (std::size_t i = 0; i < 50; ++i) c->InsertPagesCopy[i] = c->InsertPagesCopy2[i] = pd.InsertPage()[i];
  // 9. The overlay.
  std::fill(std::begin(c->OverlayPath), std::end(c->OverlayPath), u'\0');
  // A nonzero overlay mode copies the file name into the context. With mode 0, a name that starts
  // with '#' turns the mode into 4 in the caller's device mode and leaves the path empty; any
  // other name is ignored.
  const std::u16string overlay = pd.OverlayFile().Get();
  if (pd.OverlayMode() != 0) CopyText(c->OverlayPath, 128, overlay);
  else if (!overlay.empty() && overlay[0] == u'#') pd.OverlayMode() = 4;
  // 10. The display's fonts.
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return Fail(c);
  c->DisplayFonts = EnumerateFonts(display);
  // The device context is released before the result is tested, so the failing path does not leak
  // it.
  DeleteDC(display);
  if (!c->DisplayFonts) return Fail(c);
  // 11.
  GetProfileStringW(u"intl", u"sDecimal", u".", c->DecimalSeparator, 3);
  // 12.
  c->FontSubsSize = int16_t(ReadFontSubAll(printer, &c->FontSubs));
  c->CustomSizeCount = int16_t(LoadCustomSizes(printer, c->CustomSizes));
  // 13. The watermark list, or the fallback of one record named "None".
  WCHAR none[256] = {};
  // Needs the resource library from step 6. If the text cannot be loaded it stays empty, and an
  // empty text counts as a prefix of every caption in the test below.
  c->LoadString(kNoneString, none, 256);
  const std::u16string none_text(plat::U16View(none));
  {
    // The reader gives the index of the last record: the block holds one record more.
    std::unique_ptr<BYTE[]> list;
    const int last = ReadWatermarkList(&list, printer);
    // A result of 0 means no list or one with a single record, and both lead to the fallback. The
    // upper limit is there because the count is stored in 16 bits. A file of 5 records gives last
    // 4, capacity 5 and count 4.
    if (last > 0 && last <= INT16_MAX && list) {
      c->WatermarkList = std::move(list);
      c->WatermarkCapacity = std::size_t(last) + 1;
      c->WatermarkCount = int16_t(last);
    }
  }
  // rfind with position 0 is a starts-with test: the first record has to begin with the "None"
  // text. The count is tested first so that RecordCaption is not called when no list was read.
  if (c->WatermarkCount == 0 || RecordCaption(c->WatermarkList.get()).rfind(none_text, 0) != 0)
    MakeDefaultWatermarkList(c, none_text);
  else c->WatermarkCountCopy = c->WatermarkCount;
  // 14. The snapshot copies.
  CopyText(c->NoneText, 256, none_text);
  // The snapshots come after the overlay and watermark steps, which may edit the private part.
  // Taken earlier, they would differ from the live data before the user changed anything.
  std::memcpy(c->PrivateCopy, private_part, kPrivateDevmodeSize);
  // Points into the snapshot, not into the caller's block, so the two driver blocks can be
  // compared or restored separately.
  c->PrivateCopyDriverBlock = c->PrivateCopy + kDriverBlockOffset;
  std::memcpy(c->PublicCopy, public_part, kPublicDevmodeSize);
  c->JobSettingsCopy = *c->JobSettings;
  c->DeviceInfoCopy = c->DeviceInfo->info;
  c->PrintJobCopy = *c->PrintJobRecord;
  c->TrueTypeOption = c->TrueTypeOptionCopy = c->DeviceInfo->info.TrueTypeOption;
  // 15.
  const LANGID lang = GetUserDefaultLangID();
  // The low 10 bits of a LANGID are the primary language, the upper 6 the sublanguage. 0x0409
  // gives 9 and 1.
  c->LanguageId = int16_t(lang & 0x3FF);
  c->SubLanguageId = int16_t(lang >> 10);
  // 16. The help file.
  const std::u16string help = GetHelpFileName(mediator->GetDataLayer()->GetPrinterFileInfo());
  // A help file is required: without its name or path the whole context is given up, although
  // everything else is built by now.
  if (help.empty() || !FindDriverFile(printer, help.c_str(), c->HelpFile, sizeof(c->HelpFile))) return Fail(c);
  // 17.
  c->TabCreated.fill(0);
  c->PageApplied.fill(0);
  c->ApplyPending = 1;
  c->ChangedSinceReset = 1;
  c->TornDown = 0;
  c->TabPaperUnits = 2;
  c->CustomSizesChanged = c->CustomSizesFlag2 = 0;
  return c;
}

// Accepts null and a context that was abandoned at any step of CreateUIContext, since each
// resource is tested or is an owner that may be empty. The printer handles, the mediator and the
// caller's device mode parts are left alone.
void FreeUIContext(UIContext* c) {
  if (!c) return;
  c->DisplayFonts.reset();
  c->FontSubs.reset();
  for (auto& b : c->ExtraBuffers) b.reset();
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  std::vector<BYTE>().swap(c->CustomSizes);
  c->XpiDescription.reset();
  if (c->XpiFile && c->XpiFile != INVALID_HANDLE_VALUE) CloseHandle(c->XpiFile);
  c->XpiFile = INVALID_HANDLE_VALUE;
  if (c->ResourceLibrary) FreeLibrary(c->ResourceLibrary);
  c->ResourceLibrary = nullptr;  // never freed twice
  // The wipe has to come before the reset, while the block still belongs to the context.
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
  // The private snapshot is a full copy of the private device mode and so carries the password
  // fields as well.
  Wipe(c->PrivateCopy, sizeof(c->PrivateCopy));
  delete c;
}

// Refreshes this one field of the working job settings from the live device mode. JobSettingsCopy
// keeps its old value. Without a context, settings or device mode nothing happens.
void CopyColourModeToContext(UIContext* c) {
  if (c && c->JobSettings && c->PrivateDevmode)
    c->JobSettings->ColourMode = PrivateDevmode(c->PrivateDevmode).ColourMode();
}

// ---- helpers over the context

int UIContext::LoadString(UINT id, WCHAR* buffer, int size) {
  // A size of 0 must not reach LoadStringW, which would then store a pointer to the resource in
  // the buffer instead of copying text.
  if (!buffer || size <= 0) return 0;
  // Emptied first, so that callers who ignore the return value still get a valid string when the
  // library or the text is absent.
  buffer[0] = 0;
  if (!ResourceLibrary) return 0;
  return LoadStringW(ResourceLibrary, id, buffer, size);
}

// A text that cannot be loaded clears the dialog item, because the buffer starts empty. Longer
// texts are cut to 255 characters.
void UIContext::SetDlgItemTextFromId(HWND dialog, UINT id, int item) {
  WCHAR text[256] = {};
  LoadString(id, text, 256);
  SetDlgItemTextW(dialog, item, text);
}

// The buffer must have room for 256 characters; that size is assumed here and not passed in.
int LoadResourceString(WCHAR* buffer, UINT id, LPCWSTR, UIContext* context) {
  if (!buffer) return 0;
  buffer[0] = 0;
  return context ? context->LoadString(id, buffer, 256) : 0;
}

// Returns 1 if the message was shown and 0 otherwise, which includes every failure to open or
// query the printer.
int UIContext::ShowPrinterPausedWarning(HWND owner) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(PrinterName, &printer, &all)) return 0;
  int shown = 0;
  DWORD needed = 0;
  // The first call is expected to fail and just reports the size needed. The test below also
  // covers the case where it reports nothing and needed stays 0.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    std::vector<BYTE> block(needed, 0);
    // The status is compared as a whole, so a queue that is paused and has further status bits set
    // shows no message.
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

// Drops the records with an empty caption, keeps the others in order and puts one fresh template
// at the end. With captions "None", "", "Draft" and the empty template (count 3), two are kept,
// giving capacity 3 and count 2. Indexes of later records may shift, and pointers into the old
// block become invalid.
void UIContext::CompactWatermarkList() {
  // The count is an index, so one more record is read, but not past the block. Without a list the
  // capacity is 0 and neither loop touches the null pointer.
  const std::size_t records =
      std::min<std::size_t>(std::size_t(std::max<int>(WatermarkCount, 0)) + 1, WatermarkCapacity);
  std::size_t named = 0;
  for (std::size_t i = 0; i < records; ++i)
    if (!RecordCaption(WatermarkList.get() + i * kWatermarkRecordSize).empty()) ++named;
  // If memory runs out, the old list stays in place unchanged.
  auto list = std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[(named + 1) * kWatermarkRecordSize]);
  if (!list) return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < records; ++i) {
    const BYTE* r = WatermarkList.get() + i * kWatermarkRecordSize;
    if (RecordCaption(r).empty()) continue;
    std::memcpy(list.get() + at * kWatermarkRecordSize, r, kWatermarkRecordSize);
    ++at;
  }
  FillTemplateRecord(list.get() + named * kWatermarkRecordSize, Printer, Mediator);
  // The old block is released here, after the last read from it.
  WatermarkList = std::move(list);
  WatermarkCapacity = named + 1;
  WatermarkCount = int16_t(named);
}

// Expects the page to keep its context pointer in DWLP_USER. Before that is set the flags are
// skipped, but the sheet is still told, which enables its Apply button.
void NotifySheetChanged(HWND sheet, HWND page) {
  if (auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(page, DWLP_USER))) {
    c->ApplyPending = 1;
    c->ChangedSinceReset = 1;
  }
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Turns each 'E' in the state value of these controls into 'D', so a value "E" becomes "D".
// Controls without a state or with an empty value are skipped.
void DisableDeviceOptionControls(UIContext* c) {
  if (!c || !c->Mediator) return;
  for (int id : {2135, 2136, 18139}) {
    const std::u16string key = plat::FromUtf8(std::to_string(id));
    CState* state = c->Mediator->GetState(key);
    if (!state) continue;
    std::u16string value = state->GetValue();
    if (value.empty()) continue;
    std::replace(value.begin(), value.end(), u'E', u'D');
    // The new value is stored before the observer is notified, so that the update works from the
    // changed state.
    state->SetValue(value);
    c->Mediator->UpdateObserver(key, state);
  }
}

// Adds "id,value," to the text collected in the device mode's snapshot area and returns 1, or
// returns 0 and leaves the area unchanged. Control 2135 with the value "E" appends the 7 bytes
// "2135,E,".
int AppendControlStateToDevmode(UIContext* c, int control_id) {
  if (!c || !c->Mediator || !c->PrivateDevmode) return 0;
  const std::u16string key = plat::FromUtf8(std::to_string(control_id));
  CState* state = c->Mediator->GetState(key);
  if (!state) return 0;
  std::u16string piece = key + u"," + state->GetValue() + u",";
  // This limits UTF-16 units. The next line limits bytes, since one unit may take more than one
  // byte in the OEM code page.
  if (piece.size() > 299) piece.resize(299);
  const std::string bytes = plat::CutAtCharacter(CP_OEMCP, plat::ToOem(piece), 299);
  auto area = PrivateDevmode(c->PrivateDevmode).ControlSnapshot();
  // An area without a NUL gives its full size here, so the room test below refuses the addition.
  const std::size_t used = strnlen(reinterpret_cast<const char*>(area.data()), area.size());
  // The area is never written past its end: the text and its NUL stay within 300 bytes.
  if (used + bytes.size() + 1 > area.size()) return 0;
  std::memcpy(area.data() + used, bytes.data(), bytes.size());
  area[used + bytes.size()] = 0;
  return 1;
}

// Empties the combo box, even without a context, then adds each matching face name once. A
// font_type of -1 accepts all types. Faces are numbered from 1, and those that cannot be read are
// passed over.
void FillDeviceFontCombo(HWND dialog, UIContext* c, int combo_id, int font_type) {
  SendDlgItemMessageW(dialog, combo_id, CB_RESETCONTENT, 0, 0);
  if (!c) return;
  const int count = c->XpiDescription ? c->XpiDescription->font_count() : 0;
  for (int k = 1; k <= count; ++k) {
    std::u16string name;
    int type = 0;
    if (!ReadXpiFontFace(c->XpiFile, k, &name, &type)) continue;
    if (name.empty() || (font_type != -1 && font_type != type)) continue;
    // Searching from -1 covers the whole list, and the comparison ignores case, so names that
    // differ in case alone appear once.
    if (SendDlgItemMessageW(dialog, combo_id, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str())) !=
        CB_ERR)
      continue;
    SendDlgItemMessageW(dialog, combo_id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  WCHAR soft[256] = {};
  c->LoadString(kSoftFontText, soft, 256);
  // CB_INSERTSTRING puts the entry at the top even in a sorted combo box, where CB_ADDSTRING would
  // sort it in among the faces.
  SendDlgItemMessageW(dialog, combo_id, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(soft));
}

// Stops at the NUL or after 65 units, so a caption field without a terminator is not read beyond
// its end.
std::u16string RecordCaption(const BYTE* record) {
  std::u16string caption;
  for (std::size_t i = 0; i < 65; ++i) {
    char16_t c;
    // Copied bytewise, because a record is a plain byte block with no promised alignment for
    // 16-bit reads.
    std::memcpy(&c, record + WatermarkField::kCaption + i * 2, 2);
    if (c == 0) break;
    caption.push_back(c);
  }
  return caption;
}
