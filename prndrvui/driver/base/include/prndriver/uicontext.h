// The user-interface context: the working record of one property sheet, print job or
// conversion. It ties together the printer, the device mode being edited (borrowed), the
// resource library, the model description file, the printer's DeviceInfo, the lists the pages
// show, the page windows and dialog objects, and the mediator (which its owner creates and
// destroys).
//
//   UIContext* ctx = CreateUIContext(printer, printer2, public_part, private_part, mediator);
//   if (!ctx) ...;   // a missing piece: no page is added, no job text written
//   FreeUIContext(ctx);
//
// Owned members are released by FreeUIContext in its fixed order; the device-mode parts and
// the mediator are never freed by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "prndriver/devmode.h"
#include "prndriver/combo_id.h"
#include "prndriver/device_info.h"
#include "prndriver/utilities.h"
#include "drvbase/xpi.h"
#include "win/wingdi.h"

class CMediator;
class CPrinterFileInfo;
// The open dialogs the feature handlers call (prnhandlers/dialogs.h).
class CPdBasicDlg;
class CPdFinishingDlg;
class CPdPaperHandlingDlg;
class CPdOthersDlg;
class CPdConfigurationDlg;
class CPdImageQualityDlg;
class CPdPrintJobWindowDlg;
class CPdPrimaryTabDlg;
class CDialog100;
class CPDBookletDetails;
class CPdEffectPSDlg;
class CPdWatermark;
class CStoreToStashfold;

inline constexpr int kPageCount = 8;  // 0 Basic ... 7 Configuration
inline constexpr std::size_t kJobSettingsSize = 608;
inline constexpr std::size_t kPrintJobRecordSize = 20;
inline constexpr std::size_t kPreviewRecordSize = 1160;
inline constexpr UINT kNoneString = 4391;

// The job settings copied from the driver block at creation, in this order.
struct JobSettingsFields {
  uint32_t SheetOrientation, Collate, Alternation, ColourMode, StapleCode, PunchCode, DuplexMode;
  uint32_t TabManufacturer[2], TabUnits[2];
  uint32_t PrintMode;
  char16_t PrivatePassword[126];  // at most 125 characters
  char16_t BoxNumber[7];          // at most 6
  char16_t BoxPassword[6];        // at most 5
  char BoxName[68];               // ANSI, at most 67 bytes and the NUL
  int16_t StoreToBox;
  uint32_t OutputBin, TonerSave, SkipBlankPages;
  int16_t JobSettingsValue1;
  uint32_t JobSettingsWords[3];
  int32_t StaplePosition, PunchPosition;
  double BookletCenterMargin, BookletOuterMargin;
  double TabImageShift[2], TabExtension[2];
  uint32_t OutputFlags, FrontCoverStyle, BackCoverStyle, InterleaveStyle;
};
struct JobSettings : JobSettingsFields {
  BYTE reserved[kJobSettingsSize - sizeof(JobSettingsFields)];
};
static_assert(sizeof(JobSettings) == kJobSettingsSize);

// PrintJobValues of the driver block: an i16, two u32 and three i16.
struct PrintJobRecord {
  int16_t value1;
  uint32_t words[2];
  int16_t shorts[3];
};
static_assert(sizeof(PrintJobRecord) == kPrintJobRecordSize);

// One colour-settings record of a profile (the keys of the profile file's colour group).
inline constexpr std::size_t kColorSettingsRecords = 24;
struct ColorSettingsRecord {
  int32_t InUse;
  char16_t Name[64];  // zero-ended
  int32_t ImageType, HalfTone, ApplyTo, PureBlack, Resolution, UseBlack, BlackOverPrint, PureGray, DistinguishThinLines;
  int16_t Sharpness, Brightness, Contrast, Saturation;
  int32_t ColorBalanceDetail;
  int16_t ColorBalance[4];         // cyan, magenta, yellow, black
  int16_t DetailColorBalance[12];  // cyan low, medium, high; magenta ...; yellow ...; black ...
  BYTE Remainder[256];
};

// A page or sub-dialog object that the context owns (the pages' dialogs, the preview window).
// The tab dialogs answer what the restore-defaults button reaches through them.
class ContextDialog {
 public:
  virtual ~ContextDialog() = default;
  // The page index of a tab dialog (0 Basic ... 7 Configuration), -1 for other dialogs.
  virtual int PageIndex() const { return -1; }
  // A document page's profile panel window (combo box 18606, Delete button 18061), or null.
  virtual HWND ProfilePanelWindow() const { return nullptr; }
  // The Basic page's preview window, or null.
  virtual HWND PreviewWindow() const { return nullptr; }
};

struct OwnedBufferPair {
  std::unique_ptr<BYTE[]> first, second;
};

// The dialogs open on a context, each null while closed; not owned (the dialog sets its slot
// when it opens and clears it when it closes).
struct OpenDialogs {
  HWND PropertyPage = nullptr;
  CPdBasicDlg* Basic = nullptr;
  CPdFinishingDlg* Finishing = nullptr;
  CPdPaperHandlingDlg* PaperHandling = nullptr;
  CPdOthersDlg* Others = nullptr;
  CPdConfigurationDlg* Configuration = nullptr;
  CPdImageQualityDlg* ImageQuality = nullptr;
  CPdPrintJobWindowDlg* PrintJob = nullptr;
  CPdPrimaryTabDlg* TabPaper = nullptr;
  CDialog100* InsertPages = nullptr;
  CPDBookletDetails* BookletDetails = nullptr;
  CPdEffectPSDlg* Effect = nullptr;
  CPdWatermark* Watermark = nullptr;
  CStoreToStashfold* StoreToBox = nullptr;
};

struct UIContext {
  WCHAR PrinterName[260]{};
  WCHAR ComputerName[16]{};
  int32_t IsPropertySheet = 0;
  int32_t IsDeviceSheet = 0;
  int32_t PrinterDataWritable = 0;
  int32_t PrinterDataReadOnly = 0;
  int32_t TabPaperUnits = 0;  // 0 inches, 1 millimetres, 2 not yet recorded
  HANDLE Printer = nullptr;
  HANDLE Printer2 = nullptr;
  int16_t LanguageId = 0;
  int16_t SubLanguageId = 0;
  HMODULE ResourceLibrary = nullptr;  // owned
  WCHAR HelpFile[260]{};
  WCHAR DecimalSeparator[3]{};
  void* SheetDevmode = nullptr;
  DEVMODEW* PublicDevmode = nullptr;                 // borrowed
  BYTE* PrivateDevmode = nullptr;                    // borrowed
  BYTE* DriverBlock = nullptr;                       // PrivateDevmode + 1,820
  std::unique_ptr<DeviceInfoBlock> DeviceInfo;       // owned, with its device configuration record
  HANDLE XpiFile = INVALID_HANDLE_VALUE;             // owned
  std::unique_ptr<::XpiDescription> XpiDescription;  // owned, may be null
  HANDLE ComPropSheet = nullptr;
  void* ComPropSheetFunction = nullptr;
  int16_t CustomSizeCount = 0;
  int16_t WatermarkCount = 0;
  int16_t WatermarkExtraCount = 0;
  int16_t FontSubsSize = 0;
  std::vector<BYTE> CustomSizes;               // owned: 144-byte entries
  std::unique_ptr<BYTE[]> WatermarkList;       // owned: 1,396-byte records
  std::size_t WatermarkCapacity = 0;           // records the list's block holds
  std::unique_ptr<BYTE[]> WatermarkListExtra;  // owned
  std::unique_ptr<std::array<BYTE, kPreviewRecordSize>> PreviewRecord;
  WCHAR OverlayPath[128]{};
  std::unique_ptr<FontList> DisplayFonts;
  std::array<HANDLE, kPageCount> PageHandles{};
  std::array<HWND, kPageCount> TabWindows{};
  std::array<int32_t, kPageCount> TabCreated{};
  std::array<int32_t, kPageCount> PageApplied{};
  WCHAR PageTitles[kPageCount][256]{};
  int16_t TrueTypeOption = 0;
  std::unique_ptr<OwnedBufferPair> OwnedBuffers;
  std::vector<std::unique_ptr<ContextDialog>> PageDialogs;
  std::unique_ptr<::JobSettings> JobSettings;
  std::unique_ptr<::PrintJobRecord> PrintJobRecord;
  ::JobSettings JobSettingsCopy{};
  BYTE PublicCopy[kPublicDevmodeSize]{};
  BYTE PrivateCopy[kPrivateDevmodeSize]{};
  BYTE* PrivateCopyDriverBlock = nullptr;
  ::DeviceInfo DeviceInfoCopy{};
  ::PrintJobRecord PrintJobCopy{};
  int16_t TrueTypeOptionCopy = 0;
  std::array<std::unique_ptr<BYTE[]>, 3> ExtraBuffers;
  std::unique_ptr<BYTE[]> FontSubs;  // "FontSubAll"
  int16_t WatermarkCountCopy = 0;
  HCURSOR SizeCursor = nullptr;
  HICON InfoIcon = nullptr;
  WCHAR NoneText[256]{};
  int16_t NetworkPort = 0;
  int16_t InsertPagesCopy[50]{};
  int16_t InsertPagesCopy2[50]{};
  uint8_t ApplyPending = 0;
  uint8_t ChangedSinceReset = 0;
  int16_t BookletUnitsCopy[2]{};
  int32_t TornDown = 0;
  int32_t LastApplyResult = 0;
  CMediator* Mediator = nullptr;  // not owned
  int32_t CustomSizesChanged = 0;
  int32_t CustomSizesFlag2 = 0;
  // The black-and-white settings a profile gives (keys "BW Half Tone", "BW Use Black",
  // "BW Distinguish Thin Lines", "Smoothing").
  int32_t BwHalfTone = 0;
  int32_t BwUseBlack = 0;
  int32_t BwDistinguishThinLines = 0;
  int32_t BwSmoothing = 0;
  OpenDialogs Dialogs;
  // The watermark record the editor works on (0 stands for no watermark).
  int16_t CurrentWatermark = 0;
  // Set when the schedule time picker returned a time; cleared by Restore Defaults.
  int32_t ScheduleChosen = 0;
  // The box name shown for store-to-box jobs (at most 255 characters).
  WCHAR BoxNameText[256]{};
  // The context's copy of the schedule time text.
  WCHAR ScheduleTimeCopy[50]{};
  // The scheduled time as the picker showed it (at most 255 characters), for the summary.
  WCHAR ScheduleDisplayText[256]{};
  // 1 when the device reported that it keeps document boxes (the box status query).
  int32_t BoxSupport = 0;
  // Set when an overlay name was chosen for an overlay job (print mode 9), with its name.
  int32_t OverlayNameChosen = 0;
  WCHAR OverlayDisplayName[260]{};
  // The print-job panel's answer to the overlay name dialog: 1 while the overlay job it asked
  // for is accepted.
  int32_t OverlayAccepted = 0;
  // The profile saved last in this sheet (empty stands for string 4391, no profile).
  WCHAR CurrentProfileName[256]{};
  // The colour settings a profile gives; index 0 to 23, zeroed (not in use) at creation.
  std::array<ColorSettingsRecord, kColorSettingsRecords> ColorSettings{};
  // The tab whose OnInitDialog is creating its panels (the panel procedures read its anchors).
  ContextDialog* CurrentTab = nullptr;
  // The panels created last of each kind (not owned: the hosting tab owns them).
  ContextDialog* PreviewPane = nullptr;
  ContextDialog* PrintJobPanel = nullptr;
  ContextDialog* ProfilePanel = nullptr;
  // The Fonts tab's option table: {combo index, mask, string id, option value} entries ended by
  // string id 0; made by the Fonts tab, freed at teardown.
  std::unique_ptr<ComboIdEntry[]> FontModeTable;
  // The property pages' modal dialog objects, one per dialog template, kept from their first
  // opening to the release of the context.
  std::unique_ptr<ContextDialog> SubDialogs;

  // 1 when the printer named by PrinterName is paused (status exactly PRINTER_STATUS_PAUSED)
  // and the warning was shown (strings 4467 and 4377, warning icon), else 0.
  int ShowPrinterPausedWarning(HWND owner);
  // String `id` of the resource library into `buffer` (`size` characters); its length.
  int LoadString(UINT id, WCHAR* buffer, int size);
  // The item's text becomes string `id` (at most 255 characters; empty when missing).
  void SetDlgItemTextFromId(HWND dialog, UINT id, int item);
  // Drops the unnamed records of the watermark list and appends a fresh template record.
  void CompactWatermarkList();
  // 1 when the chosen watermark's rendered size exceeds the print paper at the watermark's
  // resolution, else 0 (prnpreview).
  int WatermarkExceedsPaper();
};

// The context's watermark record `i`; null past the list.
BYTE* WatermarkRecord(UIContext* context, std::size_t i);
// The caption of a watermark record (at most its 65 characters, to the first NUL).
std::u16string RecordCaption(const BYTE* record);

// Frees the context and what it owns (a null context does nothing). Password texts in the
// job-settings copies are wiped first.
void FreeUIContext(UIContext* context);
// Copies the driver block's ColourMode into JobSettings.
void CopyColourModeToContext(UIContext* context);

// String `id` of the context's resource library, at most 256 characters with the NUL;
// `section` is not used. The length loaded.
int LoadResourceString(WCHAR* buffer, UINT id, LPCWSTR section, UIContext* context);
// String `id` of the context's resource library as text, at most `size` characters with the
// NUL; empty without a context or without the string.
std::u16string ResourceText(UIContext* context, UINT id, int size = 256);
// Marks the context of `page` (its DWLP_USER data) changed and sends PSM_CHANGED to `sheet`.
void NotifySheetChanged(HWND sheet, HWND page);
// Records a watermark list holds at the most: "None" and twenty named watermarks.
inline constexpr int kWatermarkListFull = 21;
// Whether the context's watermark list has no room for another watermark (Add is disabled).
bool WatermarkListFull(const UIContext* context);
// The 32-bit field at `offset` of the context's device configuration record; 0 without a
// context, without a record or for a field past its end, which the setter leaves alone.
std::int32_t ConfigValue(const UIContext* context, std::size_t offset);
void SetConfigValue(UIContext* context, std::size_t offset, std::int32_t value);
// Marks the sheet around the holder page `holder` (its parent is the sheet) changed, as
// NotifySheetChanged; nothing without a holder.
void NotifyHolderChanged(HWND holder);
// The same for the holder page around the tab dialog `tab` (its parent is the holder page).
void NotifyTabChanged(HWND tab);
// Fills the combo box with the model's device font names of `font_type` (-1 all), each once,
// then inserts string 4203 first.
void FillDeviceFontCombo(HWND dialog, UIContext* context, int combo_id, int font_type);
