// The tab-paper dialog (template 122): the tab manufacturer, tab extension and image shift of
// the two tab papers (print paper 266 Letter Tab, 267 A4 Tab), in inches or millimetres, bound to
// page 122 and cancellable. The Basic tab opens it when a tab paper is chosen; its feature handler
// routes the edits' notifications and a pending unit switch here.
#pragma once

#include <string>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"

class CPdPrimaryTabDialog : public CPageSubDialog, public CPdPrimaryTabDlg {
  DECLARE_MESSAGE_MAP()
 public:
  CPdPrimaryTabDialog();
  ~CPdPrimaryTabDialog() override;

  // Binds the page, the stored settings of the paper when it was confirmed before, the unit
  // mode, the arrows' enable; then the page's states are kept for Cancel.
  BOOL OnInitDialog() override;
  // The edits raised to their minimums, the paper's settings saved and marked confirmed.
  void OnOK() override;
  // The kept states come back and reach their dependants; nothing is saved.
  void OnCancel() override;
  void DoDataExchange(CDataExchange* dx) override;

  void OnManufacturerChanged() override;
  void ValidateEdit(int control_id) override;
  void NormalizeImageShiftText() override;
  void NormalizeTabExtensionText() override;
  void OnStateChanged(const std::u16string& control_id, CState& state) override;
  HWND Window() const override { return GetSafeHwnd(); }

  // The edit's state takes `text` behind its enable letter, is shown and stored; the text is the
  // edit's last accepted one.
  void StoreEditText(int control_id, const std::u16string& text);
  // `state` takes `text` behind the letter of the edit's window; the text is the last accepted.
  void SetEditStateText(int control_id, const std::u16string& text, CState& state);
  // The combo position of the stored manufacturer of the paper, selected and stored; `fallback`
  // when there is none.
  int SelectStoredManufacturer(int paper, int fallback);
  // The tab extension edit enabled exactly when the maker at `position` is "Custom".
  void ApplyManufacturerToTabExtension(int position);
  void RefreshUnitButtons();
  void RefreshImageShift();
  void RefreshRangeCaptions();
  // The range statics 18536 and 18613 show the strings their states name.
  void ShowRangeCaptions();
  // The picture 20365 and its three captions, placed from statics 18615 and 18616.
  void DrawExplanation();
  // Draws the bitmap area with `key` transparent; nothing while the context has no preview pane.
  static void DrawTransparentBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int source_x,
                                    int source_y, COLORREF key, UIContext* context);

  // 0 inches, 1 millimetres, 2 closed.
  int UnitMode() const { return unit_mode_; }
  const std::u16string& LastImageShiftText() const { return last_shift_; }
  const std::u16string& LastTabExtensionText() const { return last_extension_; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);

 private:
  UIContext* LiveContext() const { return GetDlgUIContext(GetSafeHwnd()); }
  std::u16string& LastText(int control_id);
  // The edit's value in the unit.
  double ValueOf(int control_id) const;

  int unit_mode_ = 2;
  int extension_converted_ = 0, shift_converted_ = 0;
  std::u16string last_shift_, last_extension_;
  CStatic caption_anchor_, picture_origin_;
  CScrollBar extension_bar_, shift_bar_;
  CButton ok_, cancel_;
};

void RegisterTabPaperDialog();
