// The Basic tab (template 101): paper sizes and scale, paper source and type, copies,
// orientation, colour mode; its two number edits with their scroll bars and typing rules, the
// paper-path pane, the check of the paper source against the device's trays at start, and the
// Twin Color (103) and tab-paper (122) dialogs it opens.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"
#include "prnpages/owner_drawn.h"

inline constexpr WORD kBasicTemplate = 101;
inline constexpr WORD kTwinColorTemplate = 103;
inline constexpr WORD kTabPaperTemplate = 122;
inline constexpr int kScaleEdit = 18049;
inline constexpr int kCopiesEdit = 18054;

// What the paper-path pane is handed: the preview watcher's flags (0 to start from) and six
// tray entries of four 32-bit values (each -1, -1, 0, 0 to start from; 96 bytes).
struct PaperPathParameters {
  DWORD flags = 0;
  std::array<std::int32_t, 24> trays{-1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0,
                                     -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0};
};

class CPdBasicTab : public CPageFrameTab, public CPdBasicDlg {
  DECLARE_MESSAGE_MAP()
 public:
  CPdBasicTab(int page_index, UIContext* context) : CPageFrameTab(page_index, context) {}
  ~CPdBasicTab() override;
  // The frame's set-up with the last accepted numbers taken first; then the fit-to-page scale
  // (scaling modes 0 and 1), the orientation label, the box and time texts of the preview
  // summary and the paper source check.
  BOOL OnInitDialog() override;
  // The frame's route, then the paper-path parameters and the orientation for the Finishing
  // tab; 1.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void DoDataExchange(CDataExchange* dx) override;

  void UpdateScaleScrollEnable() override;
  void OpenTwinColorDialog() override;
  void OpenPrimaryTabDialog() override;
  // While typing: digits only, at most three, not above the maximum; else the last accepted
  // text comes back. No lower bound here.
  void ValidateNumberEdit(int control_id) override;
  // On leaving the edit: an empty or too small scale becomes "100", copies the minimum.
  void RestoreEmptyNumber(int control_id) override;
  HWND Window() const override { return GetSafeHwnd(); }

  // The edit's state keeps its enable letter and takes `text` (shown, stored, the rules run
  // when asked); the text becomes the edit's last accepted one.
  void SetNumberEditState(int control_id, std::u16string_view text, bool run_rules);
  void InitLastAcceptedNumbers();
  // Selects the first paper source when the device's tray cannot serve the chosen paper.
  void CheckPaperSourceAgainstTrays(UIContext* context);
  const std::u16string& LastAccepted(int control_id) const {
    return control_id == kScaleEdit ? last_scale_ : last_copies_;
  }
  // The parameters handed over through a registered link (prnpages/testing/paper_path.h) last.
  const PaperPathParameters& PaperPathSent() const { return paper_path_sent_; }

 protected:
  // Shown: the paper-path parameters and the orientation again, the tab invalidated.
  void OnPreviewFollowed() override;
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);

 private:
  void SendPaperPathAndOrientation();
  HWND HolderPage() const { return ::GetParent(GetSafeHwnd()); }
  void MarkSheetChanged();

  std::u16string last_scale_, last_copies_;
  CScrollBar scale_scroll_, copies_scroll_;
  CButton graphics_button_;
  PaperPathParameters paper_path_sent_;
};

// The Twin Color colours in list order: the colour (the item data) and its name's string.
struct TwinColorEntry {
  COLORREF colour;
  UINT name;
};
inline constexpr TwinColorEntry kTwinColorTable[] = {
    {RGB(255, 0, 0), 5191},   {RGB(0, 255, 0), 5192},   {RGB(0, 0, 255), 5193},     {RGB(0, 255, 255), 5080},
    {RGB(255, 0, 255), 5194}, {RGB(255, 255, 0), 5195}, {RGB(255, 255, 255), 5081},
};

// The Twin Color dialog: the colour list opens on the stored position (private offset 3164;
// one outside the table opens on the first colour), OK stores the chosen position, Cancel
// changes nothing. No state of the settings engine is involved.
class CPdTwinColorDlg : public CPageSubDialog {
 public:
  CPdTwinColorDlg() : CPageSubDialog(kTwinColorTemplate) {}
  BOOL OnInitDialog() override;
  // The chosen position into the device mode (nothing without a choice), then closes.
  void OnOK() override;
  // A click of OK or Cancel runs it; the list's own notifications change nothing. TRUE.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void DoDataExchange(CDataExchange* dx) override;
  CColorPickerCB& Picker() { return picker_; }

 private:
  CColorPickerCB picker_;
};

void RegisterBasicTab();
