// What the feature handlers call on the open dialogs of the property sheet and the preview.
// The pages, sub-dialogs and the preview implement these interfaces; the context's open-dialog
// slots (UIContext::Dialogs) point to them while a dialog is open and are null otherwise.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

struct UIContext;
class CState;

// Basic tab.
class CPdBasicDlg {
 public:
  virtual ~CPdBasicDlg() = default;
  // Scale scroll bar 18427 enabled exactly while Manual Scale 18048 is checked.
  virtual void UpdateScaleScrollEnable() = 0;
  virtual void OpenTwinColorDialog() = 0;
  // Marks the sheet changed and shows the tab-paper dialog.
  virtual void OpenPrimaryTabDialog() = 0;
  virtual void ValidateNumberEdit(int control_id) = 0;
  virtual void RestoreEmptyNumber(int control_id) = 0;
  // The dialog window (its parent is the page, the page's parent the sheet).
  virtual HWND Window() const { return nullptr; }
};

// Booklet Details dialog.
class CPDBookletDetails {
 public:
  virtual ~CPDBookletDetails() = default;
  virtual void ValidateMarginEdit(int control_id) = 0;
  virtual void ClampMargin(int control_id) = 0;
  virtual void ConvertMargins() = 0;
  virtual void UpdateUnits() = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Configuration tab.
class CPdConfigurationDlg {
 public:
  virtual ~CPdConfigurationDlg() = default;
  virtual void UpdateNow() = 0;
  virtual void ShowVersionDialog() = 0;
  virtual void ShowDrawerSettings() = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Others tab.
class CPdOthersDlg {
 public:
  virtual ~CPdOthersDlg() = default;
  virtual void ValidateDigitsEdit(int control_id) = 0;
  virtual void OpenPSSettings() = 0;
  virtual void OpenVersion() = 0;
  virtual void OpenCustomPaperSize() = 0;
  virtual void DisableCustomPaperButton() = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Finishing tab.
class CPdFinishingDlg {
 public:
  virtual ~CPdFinishingDlg() = default;
  virtual void OpenBookletDetails() = 0;
  virtual void OpenCustomMargin() = 0;
  virtual void RebuildInsertPagesText() = 0;
  // The picture sets follow the orientation (true: portrait); the Basic tab tells it.
  virtual void SelectImageSets(bool portrait) {}
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Paper Handling tab.
class CPdPaperHandlingDlg {
 public:
  virtual ~CPdPaperHandlingDlg() = default;
  virtual void OpenInsertPages() = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Insert Pages dialog.
class CDialog100 {
 public:
  virtual ~CDialog100() = default;
  virtual void ResetInsertPages() = 0;
};

// Image Quality tab (no operation is called on it; the slot tells that it is open).
class CPdImageQualityDlg {
 public:
  virtual ~CPdImageQualityDlg() = default;
  // The black-and-white flag (0 from the tab's start, changed by nothing) and the colour-settings
  // index (0) the settings profiles record.
  virtual int BlackAndWhiteFlag() const { return 0; }
  virtual int ColorSettingsIndex() const { return 0; }
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Print-job panel.
class CPdPrintJobWindowDlg {
 public:
  virtual ~CPdPrintJobWindowDlg() = default;
  virtual void ApplyPrintModeAvailability() = 0;
  virtual void OpenPrivatePrintPassword() = 0;
  // -1 when the picker library or its export is missing, else the picker's result.
  virtual int PickScheduleTime(WCHAR* text, WCHAR* display, HANDLE printer) = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Store-to-box dialog object.
class CStoreToStashfold {
 public:
  virtual ~CStoreToStashfold() = default;
  // 0 accepted (or refused by a device that could not say so), 1 the user cancelled the
  // library's password dialog, 2 a password of 1 to 4 characters (not asked), 3 no context,
  // -1 the device or the library could not be asked.
  virtual int VerifyBoxPassword() = 0;
};

// Tab-paper dialog. The number forms belong to the class: the handler uses them with no dialog
// open.
class CPdPrimaryTabDlg {
 public:
  virtual ~CPdPrimaryTabDlg() = default;
  virtual void OnManufacturerChanged() = 0;
  // A change the user made to edit 18533 or 18704.
  virtual void ValidateEdit(int control_id) = 0;
  // The edit lost the focus: its value raised to its minimum, written with three decimals.
  virtual void NormalizeImageShiftText() = 0;
  virtual void NormalizeTabExtensionText() = 0;
  // The edit's observer is about to show `state` while a unit switch is pending; the dialog
  // puts the converted text into it.
  virtual void OnStateChanged(const std::u16string& control_id, CState& state) = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }

  // A length text in thousandths of its unit: the whole number as the C library's wcstol reads
  // it, then after the context's decimal separator up to three decimals (a blank ends them, a
  // stray character drops those read before it); 0 without a context, for a negative number or
  // for anything but the separator or a blank behind the whole number. A value past the 32-bit
  // range gives INT32_MAX, above every limit, so it is refused like any value too large.
  static int ParseThousandths(std::u16string_view text, const UIContext* context);
  // Thousandths as "%d%s%03d" (cut to a whole number, negative as 0, decimals dropped from 30 on).
  static std::u16string FormatThousandths(const UIContext* context, double thousandths);
  // A value of the unit printed with "%.3f", the point replaced by the context's separator (at
  // most nine characters before it, three after).
  static std::u16string FormatDecimalText(const UIContext* context, double value);
};

// Effect tab.
class CPdEffectPSDlg {
 public:
  virtual ~CPdEffectPSDlg() = default;
  virtual void OpenWatermarkDialog() = 0;
  virtual void DeleteWatermark() = 0;
  virtual void DeleteOverlay() = 0;
  // The panel window (the apply's messages are shown over it); null without one.
  virtual HWND Window() const { return nullptr; }
};

// Watermark editor.
class CPdWatermark {
 public:
  virtual ~CPdWatermark() = default;
  virtual void RestoreDefaults() = 0;
  virtual void OnPositionEdit(int control_id) = 0;
  virtual void InvalidatePreview() = 0;
  virtual void OnTransparencyChanged(int redraw) = 0;
  virtual void ValidateNumberEdit(int control_id) = 0;
  virtual void SyncEditWithScroll(int control_id) = 0;
  virtual void OnCaptionChanged() = 0;
  virtual void UpdatePositionRange() = 0;
};
