// The Custom Paper Size dialog (template 135): names and sizes of the printer's twenty custom
// paper sizes, on a copy of the context's "CustomSizes" value that OK hands back.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "prnpages/custom_sizes.h"
#include "prnpages/frame.h"
#include "prnpages/owner_drawn.h"

class CCustomPaperSizeDlg : public CPageSubDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CCustomPaperSizeDlg();
  BOOL OnInitDialog() override;
  void OnOK() override;
  // Leaves the custom-sizes-changed flag as it was when the dialog opened.
  void OnCancel() override;

  const std::array<CustomPaperSlot, kCustomSlots>& Slots() const { return slots_; }
  // The row texts: name, and "length x width".
  std::pair<std::u16string, std::u16string> Row(std::size_t i) const;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  afx_msg void OnMillimetres() { OnUnit(1); }
  afx_msg void OnInches() { OnUnit(0); }
  afx_msg void OnAdd();
  afx_msg void OnDelete();
  afx_msg void OnNameChange();
  afx_msg void OnSelectSize();
  afx_msg void OnWidthUpdate() { ValidateSizeEdit(true); }
  afx_msg void OnLengthUpdate() { ValidateSizeEdit(false); }
  afx_msg void OnWidthKillFocus() { LeaveSizeEdit(true); }
  afx_msg void OnLengthKillFocus() { LeaveSizeEdit(false); }
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);

 private:
  void FillSizeList();
  void OnUnit(int unit);
  void ResetSelectedSlot();
  void ValidateSizeEdit(bool width);
  void LeaveSizeEdit(bool width);
  // The edit's text and its member set together (the edit's notifications run nested).
  void SetSizeText(bool width, const std::u16string& text);
  void SetRow(std::size_t i, const CustomPaperSlot& slot, int unit);
  int CheckedUnit() const;
  int Selected() const;

  std::array<CustomPaperSlot, kCustomSlots> slots_{};
  std::array<std::u16string, kCustomSlots> default_names_;
  CTwoColumnListBox list_;
  std::u16string width_text_ = u"0.000", length_text_ = u"0.000";
  int unit_ = 1;  // the unit of the two size edits' texts
  int changed_at_open_ = 0;
};

void RegisterCustomPaperSize();
