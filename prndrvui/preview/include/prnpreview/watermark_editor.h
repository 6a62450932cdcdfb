// The watermark editor (template 120): one record of the context's watermark list edited in
// place (caption, font, style, size, angle, print form, colour, position and its unit) with a
// live preview of the rotated caption on a scaled sheet of the chosen paper. One object per
// context serves every opening; the feature handler of page 120 moves the record to and from
// the control states and hands the page's notifications to the object while it is open.
//
//   RegisterWatermarkEditor();                      // from RegisterPreviewPanels
//   RunSubDialog(120, holder_page, context);        // the Effect panel's Edit and Add
//
// This header includes the class library; the engine's model headers must not be included in
// the same file (prndriver/page_tab.h explains why).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"
#include "prnpages/owner_drawn.h"
#include "prndriver/watermark.h"

class CWatermarkEditor : public CPageSubDialog, public CPdWatermark {
  DECLARE_MESSAGE_MAP()
 public:
  CWatermarkEditor();
  ~CWatermarkEditor() override;
  BOOL OnInitDialog() override;
  // Stores the controls into the current record (the face and, unless the colour mode is black
  // and white, the chosen colour with it), compacts the list, selects the record in the
  // watermark combo and, with 21 records named, makes Add unavailable.
  void OnOK() override;
  // The current record as it was at the opening; the context's current index becomes 0.
  void OnCancel() override;

  // What the page-120 handler calls.
  void RestoreDefaults() override;
  // The unit radio buttons 2162 (inches) and 2163 (millimetres).
  void OnPositionEdit(int control_id) override;
  void InvalidatePreview() override;
  // `by_command` 1 for a click of a print-form radio button, 0 at the start.
  void OnTransparencyChanged(int by_command) override;
  // The check when a number field is left (EN_KILLFOCUS).
  void ValidateNumberEdit(int control_id) override;
  // The check while a number field is typed in.
  void SyncEditWithScroll(int control_id) override;
  void OnCaptionChanged() override;
  // Center Watermark (18191).
  void UpdatePositionRange() override;

  // The preview's geometry: millimetres of paper per pixel, the paper's rectangle in dialog
  // coordinates, the point the caption's centre is drawn at, the unit of the position fields
  // (1 millimetres, 2 inches) and the position ranges in whole millimetres.
  int Scale() const { return scale_; }
  RECT PaperRect() const { return paper_; }
  POINT TextCentre() const { return centre_; }
  int Unit() const { return unit_; }
  int RangeX() const { return range_x_; }
  int RangeY() const { return range_y_; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnDrawItem(int control, LPDRAWITEMSTRUCT item);
  afx_msg void OnBrowseColour();
  // A colour or face chosen: the preview is drawn again.
  afx_msg void OnChoiceChanged();

 private:
  BYTE* Record() const;
  HWND Item(int id) const { return ::GetDlgItem(GetSafeHwnd(), id); }
  std::u16string ItemText(int id) const;
  // The text of a field through its control state (enable flag kept, stored, rules run); the
  // number fields' last-accepted text follows.
  void SetFieldText(int id, const std::u16string& text);
  std::u16string& Accepted(int id);
  bool IsNumberField(int id) const;
  void FillFaces();
  void SelectFace();
  void FillColours();
  void SelectRecordColour();
  void SetUpPreview();
  void PullInPosition();
  void SetPositionRanges();
  void PositionsFromTexts();
  void SetUnitLabels();
  void NumberBarsFromStates();
  void ShowPositionText(bool x, int tenths_or_thousandths);
  // A position bar's step: 50 thousandths of an inch or 10 tenths of a millimetre.
  int PositionStep() const { return unit_ == 2 ? 50 : 10; }
  // A bar position (thousandths of an inch or tenths of a millimetre) in millimetres.
  double BarMillimetres(int position) const { return unit_ == 2 ? position / 1000.0 * 25.4 : position / 10.0; }
  void MoveCentreX(double millimetres);
  void MoveCentreY(double millimetres);
  void CheckNumberTyping(int id);
  void CheckPositionTyping(int id);
  void PaintPreview(HDC dc);

  WatermarkColorTable colours_;
  CColorPickerCB colour_combo_;
  std::vector<BYTE> opening_copy_;
  int scale_ = 1;
  int range_x_ = 0, range_y_ = 0;
  RECT frame_{}, paper_{};
  POINT centre_{};
  int unit_ = 1;
  // Last-accepted texts of X, Y, angle, transparency and size.
  std::array<std::u16string, 5> accepted_;
  bool checking_ = false;
};

void RegisterWatermarkEditor();
