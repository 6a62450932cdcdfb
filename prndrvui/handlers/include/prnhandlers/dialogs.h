// What the feature handlers call on the open dialogs of the property sheet and the preview.
// The pages, sub-dialogs and the preview implement these interfaces; the context's open-dialog
// slots (UIContext::Dialogs) point to them while a dialog is open and are null otherwise.
#pragma once

#include <string>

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

// Tab-paper dialog.
class CPdPrimaryTabDlg {
 public:
  virtual ~CPdPrimaryTabDlg() = default;
  virtual void OnManufacturerChanged() = 0;
  virtual void ValidateEdit(int control_id) = 0;
  virtual void ConvertImageShiftUnits() = 0;
  virtual void ConvertTabExtensionUnits() = 0;
  virtual void OnStateChanged(const std::u16string& control_id, const CState& state) = 0;
  // The dialog window (its parent is the page, the page's parent the sheet); null without one.
  virtual HWND Window() const { return nullptr; }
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
