// The construction of the user-interface context over the mediator: the model's files, the
// printer's data, the device mode's records and the watermark list.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/mediator_services.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prndriver/watermark.h"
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

// The output is cleared before the copy, so the text must not lie in the same buffer. At least one
// zero unit is left at the end, whatever the length of the text.
void CopyText(WCHAR* out, std::size_t capacity, std::u16string_view text) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::fill(out, out + capacity, u'\0');
  std::copy_n(text.data(), n, out);
}

void FillJobSettings(JobSettings& js, ConstPrivateDevmode pd) {
  // Fields that are not assigned below stay 0, and so do the unused ends of the text arrays.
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
  // Box names are kept as ANSI bytes, unlike the wide texts above. The length comes from the cut
  // string, so a shorter name leaves the zeros of the memset behind it.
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

// The zeroing matters for callers with uninitialised memory and for the case where the template's
// texts cannot be loaded, when the remaining fields are not written.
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
    std::memcpy(r + WatermarkData::kOutline, &zero, 4);
  }
  // Limits the name to 64 units so that the 65th stays as the terminator. Clearing all 130 bytes
  // first removes whatever the template put into the caption.
  const std::size_t n = std::min<std::size_t>(none.size(), 64);
  std::memset(list.get() + WatermarkData::kCaption, 0, 65 * 2);
  std::memcpy(list.get() + WatermarkData::kCaption, none.data(), n * 2);
  c->WatermarkList = std::move(list);
  // Two records are allocated but the count is 1, because the blank template at the end is not
  // counted.
  c->WatermarkCapacity = 2;
  c->WatermarkCount = 1;
  c->WatermarkCountCopy = 1;
  c->WatermarkExtraCount = 0;
  // Selects the first entry in the caller's device mode, as the former index belonged to a list
  // that is no longer used.
  PrivateDevmode(c->PrivateDevmode).WatermarkIndex() = 0;
  return true;
}

// Fails the creation: frees what was built.
UIContext* Fail(UIContext* c) {
  // FreeUIContext deletes the object itself, so the pointer passed in must not be used afterwards.
  FreeUIContext(c);
  return nullptr;
}

}  // namespace

std::u16string GetHelpFileName(const CPrinterFileInfo& files) { return files.GetHelpFileName(); }

// The steps depend on each other: texts need the resource library, the job records need the
// private part, and the snapshots need all edits to be finished. Any return after the allocation
// and before the end has to go through Fail, or the file handle and the library would leak.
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
  DWORD chars = 16;
  WCHAR computer[16] = {};
  if (GetComputerNameW(computer, &chars)) CopyText(c->ComputerName, 16, plat::U16View(computer).substr(0, 15));
  c->Printer = printer;
  c->Printer2 = printer2;
  c->PublicDevmode = public_part;
  c->PrivateDevmode = private_part;
  // An alias into the private part that is valid as long as that block is.
  c->DriverBlock = private_part + kDriverBlockOffset;
  c->SizeCursor = LoadCursorW(nullptr, IDC_SIZEWE);
  c->InfoIcon = LoadIconW(nullptr, IDI_INFORMATION);
  // 5. The model description file.
  c->XpiFile = OpenXpiFile(printer);
  // The failed handle is stored in the context at this point; FreeUIContext recognises the value
  // and does not close it.
  if (c->XpiFile == INVALID_HANDLE_VALUE) return Fail(c);
  c->XpiDescription = ReadXpiDescription(c->XpiFile);
  // 6. The resource library.
  WCHAR res_path[260] = {};
  // The buffer size is passed in bytes, as with the help file in step 16.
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
  // Two equal copies are kept beside the live value, so that later edits of the device mode leave
  // them unchanged. The 50 insert pages below are treated the same way.
  c->BookletUnitsCopy[0] = c->BookletUnitsCopy[1] = pd.BookletUnits();
  for (std::size_t i = 0; i < 50; ++i) c->InsertPagesCopy[i] = c->InsertPagesCopy2[i] = pd.InsertPage()[i];
  // 9. The overlay.
  std::fill(std::begin(c->OverlayPath), std::end(c->OverlayPath), u'\0');
  // The path is copied for a nonzero mode alone. In mode 0 the name serves as a marker: "#form"
  // would set mode 4 and leave OverlayPath empty.
  const std::u16string overlay = pd.OverlayFile().Get();
  if (pd.OverlayMode() != 0) CopyText(c->OverlayPath, 128, overlay);
  else if (!overlay.empty() && overlay[0] == u'#') pd.OverlayMode() = 4;
  // 10. The display's fonts.
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return Fail(c);
  c->DisplayFonts = EnumerateFonts(display);
  // The font list is tested after this call so that the display context is released in both
  // outcomes.
  DeleteDC(display);
  if (!c->DisplayFonts) return Fail(c);
  // 11.
  GetProfileStringW(u"intl", u"sDecimal", u".", c->DecimalSeparator, 3);
  // 12.
  c->FontSubsSize = int16_t(ReadFontSubAll(printer, &c->FontSubs));
  c->CustomSizeCount = int16_t(LoadCustomSizes(printer, c->CustomSizes));
  // 13. The watermark list, or the fallback of one record named "None".
  WCHAR none[256] = {};
  // The text is used three times: to recognise a valid list, to name the fallback record and as
  // NoneText in the context.
  c->LoadString(kNoneString, none, 256);
  const std::u16string none_text(plat::U16View(none));
  {
    // The reader gives the index of the last record: the block holds one record more.
    std::unique_ptr<BYTE[]> list;
    const int last = ReadWatermarkList(&list, printer);
    // The list is taken over when it has at least two records and its last index fits in 16 bits.
    // Otherwise the count stays 0 and the block is freed at the end of this scope.
    if (last > 0 && last <= INT16_MAX && list) {
      c->WatermarkList = std::move(list);
      c->WatermarkCapacity = std::size_t(last) + 1;
      c->WatermarkCount = int16_t(last);
    }
  }
  // A list whose first caption does not start with the "None" text is replaced as a whole, for
  // instance one stored under another display language. Testing the count first avoids reading a
  // list that is not there.
  if (c->WatermarkCount == 0 || RecordCaption(c->WatermarkList.get()).rfind(none_text, 0) != 0)
    MakeDefaultWatermarkList(c, none_text);
  else c->WatermarkCountCopy = c->WatermarkCount;
  // 14. The snapshot copies.
  CopyText(c->NoneText, 256, none_text);
  // These copies must follow every write to the private part above, since they are the state the
  // dialog started with.
  std::memcpy(c->PrivateCopy, private_part, kPrivateDevmodeSize);
  c->PrivateCopyDriverBlock = c->PrivateCopy + kDriverBlockOffset;
  std::memcpy(c->PublicCopy, public_part, kPublicDevmodeSize);
  c->JobSettingsCopy = *c->JobSettings;
  c->DeviceInfoCopy = c->DeviceInfo->info;
  c->PrintJobCopy = *c->PrintJobRecord;
  c->TrueTypeOption = c->TrueTypeOptionCopy = c->DeviceInfo->info.TrueTypeOption;
  // 15.
  const LANGID lang = GetUserDefaultLangID();
  // Splits the language identifier into 10 bits of primary language and 6 bits of sublanguage:
  // 0x0411 becomes 17 and 1.
  c->LanguageId = int16_t(lang & 0x3FF);
  c->SubLanguageId = int16_t(lang >> 10);
  // 16. The help file.
  const std::u16string help = GetHelpFileName(mediator->GetDataLayer()->GetPrinterFileInfo());
  // The last step that can fail. An empty name is caught before the search is tried.
  if (help.empty() || !FindDriverFile(printer, help.c_str(), c->HelpFile, sizeof(c->HelpFile))) return Fail(c);
  // 17.
  c->TabCreated.fill(0);
  c->PageApplied.fill(0);
  // The context starts out marked as changed, the same state that NotifySheetChanged sets after an
  // edit.
  c->ApplyPending = 1;
  c->ChangedSinceReset = 1;
  c->TornDown = 0;
  c->TabPaperUnits = 2;
  c->CustomSizesChanged = c->CustomSizesFlag2 = 0;
  return c;
}

// Works in two passes: the first counts the named records to size the new block, the second copies
// them. The blank template is dropped along with other unnamed records and written anew at the
// end, so the list ends with one template.
void UIContext::CompactWatermarkList() {
  // A negative count is treated as 0, and the block's capacity has the last word over the count.
  const std::size_t records =
      std::min<std::size_t>(std::size_t(std::max<int>(WatermarkCount, 0)) + 1, WatermarkCapacity);
  std::size_t named = 0;
  for (std::size_t i = 0; i < records; ++i)
    if (!RecordCaption(WatermarkList.get() + i * kWatermarkRecordSize).empty()) ++named;
  auto list = std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[(named + 1) * kWatermarkRecordSize]);
  // Returning here keeps list, capacity and count consistent, because none of them has been
  // changed yet.
  if (!list) return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < records; ++i) {
    const BYTE* r = WatermarkList.get() + i * kWatermarkRecordSize;
    // Must be the same test as in the counting pass; otherwise the copies could run past the new
    // block.
    if (RecordCaption(r).empty()) continue;
    std::memcpy(list.get() + at * kWatermarkRecordSize, r, kWatermarkRecordSize);
    ++at;
  }
  FillTemplateRecord(list.get() + named * kWatermarkRecordSize, Printer, Mediator);
  WatermarkList = std::move(list);
  // Capacity and count are updated together with the block, with the count one lower since it
  // leaves out the template.
  WatermarkCapacity = named + 1;
  WatermarkCount = int16_t(named);
}
