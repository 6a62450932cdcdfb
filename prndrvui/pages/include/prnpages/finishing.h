// The Finishing tab (template 153): copy handling, two-sided and booklet printing, pages per
// sheet, direction of print, stapling and hole punching as rows of pictures, and its two
// dialogs, Booklet Details (104, here) and Custom Margin (134).
//
// Every picture list holds 32 x 32 pictures of the resource library (pure red transparent)
// for portrait and for landscape sheets; the lists that follow the pages-per-sheet choice hold
// six such pairs, because 2, 6 or 8 pages on a sheet turn it.
#pragma once

#include <vector>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"
#include "prnpages/owner_drawn.h"

inline constexpr WORD kFinishingTemplate = 153;
inline constexpr WORD kBookletTemplate = 104;
inline constexpr WORD kCustomMarginTemplate = 134;

class CPdFinishingTab : public CPageFrameTab, public CPdFinishingDlg {
 public:
  CPdFinishingTab(int page_index, UIContext* context);
  ~CPdFinishingTab() override;

  // The frame's set-up with the picture lists bound, filled and given their value maps before
  // the observers are bound. FALSE in every case.
  BOOL OnInitDialog() override;
  // Preview commands to the preview; the rest to the page's observer group, after which the
  // pictures follow the orientation (TRUE). Without an observer group, the class library.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void DoDataExchange(CDataExchange* dx) override;
  // Paints and background erasures invalidate the six lists; once Restore Defaults (1001) has
  // been coloured the pictures follow the orientation. Invalidations only: nothing repaints
  // while the tab paints.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  // Every list's picture set for portrait (true) or landscape sheets, in the order 1002, 1003,
  // 18689, 18690, 18691, 18692.
  void SelectImageSets(bool portrait);
  // RefreshPictures with the Portrait radio button's state (exactly "E1").
  void RefreshForOrientation();
  // Copy handling and 2-sided pictures for a turned sheet when the pages-per-sheet choice turns
  // it (and its list is enabled); booklet staple pictures while Booklet is chosen on an enabled
  // 2-sided list; the pages-per-sheet selection taken from its stored state.
  void RefreshPictures(bool portrait);
  // Booklet Details over the holder page; TRUE when it ran and ended with a positive result.
  BOOL RunBookletDetails();

  // ---- what the feature handler calls
  void OpenBookletDetails() override { RunBookletDetails(); }
  void OpenCustomMargin() override;
  // The insert table of the device mode as the Pages text of 18105, sheets printed on both
  // sides turned into blank ones.
  void RebuildInsertPagesText() override;
  HWND Window() const override { return GetSafeHwnd(); }

  // ---- what the hosting calls
  void FreeBitmaps() override;
  CWnd* CustomMarginDialog() override;

  // The bitmaps loaded for the picture lists (null entries are none).
  const std::vector<HBITMAP>& Bitmaps() const { return bitmaps_; }
  CImageListBoxEx& CopyHandling() { return copy_handling_; }
  CImageListBoxEx& TwoSided() { return two_sided_; }
  CImageListBox& PagesPerSheet() { return pages_per_sheet_; }
  CImageListBoxEx& Direction() { return direction_; }
  CImageListBoxEx& Staple() { return staple_; }
  CImageListBox& Punch() { return punch_; }

 private:
  void BuildPictureLists();
  void FillImageMaps();
  void AddPictures(CImageList& list, const std::vector<int>& bitmap_ids);
  CImageListBox* ListOf(int index);

  CImageListBoxEx copy_handling_;  // 1002
  CImageListBoxEx two_sided_;      // 1003
  CImageListBox pages_per_sheet_;  // 18689
  CImageListBoxEx direction_;      // 18690
  CImageListBoxEx staple_;         // 18691
  CImageListBox punch_;            // 18692
  std::vector<HBITMAP> bitmaps_;
  bool lists_built_ = false;
};

// The Finishing tab of the sheet follows the Basic tab's orientation (SelectImageSets), when
// its window exists.
void SelectFinishingImageSets(UIContext* context, bool portrait);
// The Finishing tab's pictures follow the orientation (RefreshForOrientation), when its window
// exists.
void RefreshFinishingPictures(UIContext* context);

// The Booklet Details dialog (template 104), bound to page 104: layout, page order, the centre
// and outer margins in inches or millimetres with their typing and spin rules, and stapling
// down the centre. Cancel brings the page's states back; OK writes the page and refreshes the
// Basic tab's fit-to-page scale.
class CBookletDetailsDlg : public CPageSubDialog, public CPDBookletDetails {
  DECLARE_MESSAGE_MAP()
 public:
  CBookletDetailsDlg();
  ~CBookletDetailsDlg() override;

  BOOL OnInitDialog() override;
  // The observer group first (then the Finishing pictures follow), else the class library.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  // ---- what the feature handler calls
  // Leaving a margin edit: an empty entry, the separator alone or one below the minimum
  // becomes the model's minimum text; any other is rewritten with two decimals.
  void ValidateMarginEdit(int control_id) override;
  // While a margin is typed: characters other than digits and the separator go; an entry
  // over seven characters, with more than two digits before the separator or more than two
  // after it, with a second separator, or above the maximum in the current unit gives the last
  // accepted text back.
  void ClampMargin(int control_id) override;
  // After a unit radio button was clicked: both margins in the unit now chosen, with two
  // decimals.
  void ConvertMargins() override;
  // The unit from the radio buttons (the model's default when both or neither are checked).
  void UpdateUnits() override;
  HWND Window() const override { return GetSafeHwnd(); }

  // The unit and the last accepted texts from the device mode.
  void InitMarginTexts();
  // The one way the dialog changes a margin: shown, stored, the rules run, remembered.
  void SetMarginText(int control_id, const std::u16string& text);

  int Unit() const { return unit_; }  // 1 millimetres, 2 inches
  const std::u16string& LastCenter() const { return last_center_; }
  const std::u16string& LastOuter() const { return last_outer_; }

 protected:
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);

 private:
  CScrollBar outer_spin_;   // 18444
  CScrollBar center_spin_;  // 18443
  int unit_ = 0;
  std::u16string last_center_;
  std::u16string last_outer_;
};

// Gives the page hosting the tab's creator and the dialogs their makers.
void RegisterFinishingTab();
