// The Others tab (template 149): default menu, toner save, blank pages, the department code,
// and the PostScript Settings (121), Version (161) and Custom Paper Size (135) dialogs.
#pragma once

#include <string>
#include <string_view>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"

inline constexpr WORD kOthersTemplate = 149;
inline constexpr WORD kPSSettingsTemplate = 121;
inline constexpr WORD kVersionTemplate = 161;
inline constexpr WORD kCustomPaperTemplate = 135;
inline constexpr int kCustomPaperButton = 18695;

class COthersTab : public CPageFrameTab, public CPdOthersDlg {
 public:
  COthersTab(int page_index, UIContext* context) : CPageFrameTab(page_index, context) {}
  ~COthersTab() override;
  BOOL OnInitDialog() override;
  // A user who may not write the printer's settings loses Custom Paper Size at every command;
  // then the frame's route.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

  void ValidateDigitsEdit(int control_id) override;
  void OpenPSSettings() override;
  void OpenVersion() override;
  void OpenCustomPaperSize() override;
  void DisableCustomPaperButton() override;
  HWND Window() const override { return GetSafeHwnd(); }

 private:
  bool may_write_ = true;
};

void RegisterOthersTab();
