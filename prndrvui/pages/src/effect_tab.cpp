// The Effect tab (template 106): a frame with the preview, its panels and Restore Defaults that
// holds the PostScript effect panel (template 158), where the watermark, overlay and image
// effect controls live; and the Image Quality tab (template 107), whose controls are all bound
// to the settings engine.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "effect_engine.h"
#include "frame_engine.h"
#include "prndriver/apply.h"
#include "prndriver/pages.h"
#include "prndriver/utilities.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/preview_hooks.h"
#include "prnpages/confirm_delete.h"
#include "prnpages/effect_tab.h"
#include "prnpages/frame.h"

namespace {

constexpr WORD kEffectTemplate = 106, kEffectPanelTemplate = 158, kImageQualityTemplate = 107;
constexpr WORD kWatermarkEditorTemplate = 120;
constexpr int kPanelAnchor = 18571, kWatermarkCombo = 18089, kAdd = 18235, kOverlayCombo = 18005;
constexpr int kOverlayDelete = 18238;
constexpr UINT kDeleteText = 5177;
constexpr std::size_t kCaptionAt = 4;

class CPdEffectTab;

// The PostScript effect panel: a child of the Effect tab placed over the tab's hidden group box
// 18571, with the observers of page 158. It shares the pages' dialog base for its commands
// (to the page's observer group), its pictures and its context.
class CPdEffectPanel : public CPageSubDialog, public CPdEffectPSDlg {
 public:
  CPdEffectPanel() : CPageSubDialog(kEffectPanelTemplate) {}
  ~CPdEffectPanel() override {
    UIContext* c = Context();
    if (c && c->Dialogs.Effect == this) c->Dialogs.Effect = nullptr;
  }
  HWND Window() const override { return GetSafeHwnd(); }

  BOOL OnInitDialog() override;

  // Marks the sheet changed and runs the watermark editor over the Effect tab; the editor
  // edits the context's current record.
  void OpenWatermarkDialog() override;
  // After the user confirms: the selected watermark goes to the removed list (its rendered
  // files are deleted at apply) and leaves the list.
  void DeleteWatermark() override;
  void RemoveSelectedWatermark();
  // After the user confirms: the selected overlay's file and record are deleted.
  void DeleteOverlay() override;

 private:
  HWND Tab() const { return ::GetParent(GetSafeHwnd()); }
  // The sheet around the Effect tab's holder page hears of a change.
  void MarkSheetChanged() const { NotifyTabChanged(Tab()); }
};

class CPdEffectTab : public CPageFrameTab {
 public:
  using CPageFrameTab::CPageFrameTab;
  ~CPdEffectTab() override {
    if (panel_ && panel_->GetSafeHwnd() && ::IsWindow(panel_->GetSafeHwnd())) panel_->DestroyWindow();
  }

  BOOL OnInitDialog() override;
  CWnd* EffectPSPanel() override { return panel_.get(); }

  // The panel object its dialog procedure made, kept until the tab goes.
  void AdoptPanel(CPdEffectPanel* panel) { panel_.reset(panel); }
  // Where the panel goes: the top-left corner of group box 18571 in the tab's client area.
  POINT PanelOrigin() const {
    POINT at{anchor_.left, anchor_.top};
    ::ScreenToClient(GetSafeHwnd(), &at);
    return at;
  }

 private:
  RECT anchor_{};
  std::unique_ptr<CPdEffectPanel> panel_;
};

// The dialog procedure of template 158: on WM_INITDIALOG the panel object is made and, with a
// context, recorded in the context, placed over 18571 at the top of the Z order, initialised
// and shown.
INT_PTR CALLBACK EffectPanelProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_DESTROY || message == WM_NOTIFY) return TRUE;
  if (message != WM_INITDIALOG) return FALSE;
  auto* c = reinterpret_cast<UIContext*>(lparam);
  auto* tab = dynamic_cast<CPdEffectTab*>(CWnd::FromHandlePermanent(::GetParent(dialog)));
  if (!c || !tab) return TRUE;
  auto* panel = new (std::nothrow) CPdEffectPanel();
  if (!panel) return TRUE;
  tab->AdoptPanel(panel);
  c->Dialogs.Effect = panel;
  panel->SetContext(c);
  ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  panel->SubclassWindow(dialog);
  const POINT at = tab->PanelOrigin();
  ::SetWindowPos(dialog, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE);
  panel->OnInitDialog();
  ::ShowWindow(dialog, SW_SHOW);
  return TRUE;
}

BOOL CPdEffectTab::OnInitDialog() {
  if (!CPageFrameTab::OnInitDialog()) return FALSE;
  UIContext* c = Context();
  HWND self = GetSafeHwnd();
  ::GetWindowRect(::GetDlgItem(self, kPanelAnchor), &anchor_);
  HWND panel = ::CreateDialogParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kEffectPanelTemplate), self, EffectPanelProc,
                                    reinterpret_cast<LPARAM>(c));
  return panel && panel_ ? TRUE : FALSE;
}

// ---- the panel

BOOL CPdEffectPanel::OnInitDialog() {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  if (!c) return FALSE;
  CDialog::OnInitDialog();
  HWND self = GetSafeHwnd();
  AttachTabObservers(c, kEffectPanelTemplate, self);
  c->CurrentTab = this;
  SizeBitmapStatics(this, kEffectPanelTemplate, c);
  c->SetDlgItemTextFromId(self, kDeleteText, kOverlayDelete);
  if (WatermarkListFull(c)) prneffect::PushControlState(c, kAdd, u"D");
  if (::SendDlgItemMessageW(self, kWatermarkCombo, CB_GETCURSEL, 0, 0) == CB_ERR)
    prneffect::PushControlState(c, kWatermarkCombo, u"E2C");
  return TRUE;
}

void CPdEffectPanel::OpenWatermarkDialog() {
  UIContext* c = Context();
  if (!c) return;
  MarkSheetChanged();
  RunSubDialog(kWatermarkEditorTemplate, Tab(), c);
}

void CPdEffectPanel::DeleteWatermark() {
  UIContext* c = Context();
  if (!c || !c->Dialogs.Effect) return;
  if (prneffect::WatermarkComboValue(c) == 0) return;
  if (RunConfirmDeleteDialog(GetSafeHwnd(), c) != IDOK) return;
  RemoveSelectedWatermark();
  MarkSheetChanged();
  ::SetFocus(::GetDlgItem(GetSafeHwnd(), kWatermarkCombo));
}

void CPdEffectPanel::RemoveSelectedWatermark() {
  UIContext* c = Context();
  if (!c) return;
  const LRESULT selected = ::SendDlgItemMessageW(GetSafeHwnd(), kWatermarkCombo, CB_GETCURSEL, 0, 0);
  // Record 0 stands for no watermark and the template past the count is no listed one.
  if (selected < 1 || selected >= c->WatermarkCount) return;
  BYTE* record = WatermarkRecord(c, static_cast<std::size_t>(selected));
  if (!record) return;
  const std::size_t kept =
      c->WatermarkListExtra ? static_cast<std::size_t>(std::max<int>(c->WatermarkExtraCount, 0)) : 0;
  std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[(kept + 1) * kWatermarkRecordSize]);
  if (!grown) return;
  if (kept) std::memcpy(grown.get(), c->WatermarkListExtra.get(), kept * kWatermarkRecordSize);
  std::memcpy(grown.get() + kept * kWatermarkRecordSize, record, kWatermarkRecordSize);
  c->WatermarkListExtra = std::move(grown);
  c->WatermarkExtraCount = static_cast<int16_t>(kept + 1);
  record[kCaptionAt] = 0;
  record[kCaptionAt + 1] = 0;
  c->CompactWatermarkList();
  prneffect::SetControlState(c, kWatermarkCombo, u"E2C");
}

void CPdEffectPanel::DeleteOverlay() {
  UIContext* c = Context();
  if (!c) return;
  HWND combo = prneffect::ObservedWindow(c, kOverlayCombo);
  const LRESULT selected = combo ? ::SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (selected == CB_ERR || selected < 0) return;
  if (RunConfirmDeleteDialog(GetSafeHwnd(), c) != IDOK) return;
  const std::u16string name = ComboItemText(combo, selected);
  preview_hooks::DeleteOverlay(c, name.c_str());
  prneffect::SetControlState(c, kOverlayCombo, u"E2C");
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  ::SetFocus(combo);
  prnframe::RefreshPreview(c);
  MarkSheetChanged();
}

// ---- Image Quality

class CPdImageQualityTab : public CPageFrameTab, public CPdImageQualityDlg {
 public:
  using CPageFrameTab::CPageFrameTab;
  ~CPdImageQualityTab() override {
    if (Context() && Context()->Dialogs.ImageQuality == this) Context()->Dialogs.ImageQuality = nullptr;
  }
  HWND Window() const override { return GetSafeHwnd(); }
  int BlackAndWhiteFlag() const override { return black_and_white_; }
  int ColorSettingsIndex() const override { return 0; }

  BOOL OnInitDialog() override {
    if (!CPageFrameTab::OnInitDialog()) return FALSE;
    Context()->Dialogs.ImageQuality = this;
    return TRUE;
  }

 protected:
  // The tab's windows are painted first, its bitmap after them.
  bool PaintsDefaultFirst() const override { return true; }

 private:
  std::int32_t black_and_white_ = 0;
};

}  // namespace

void RegisterEffectTab() {
  RegisterTabCreator(kEffectTemplate, [](int i, UIContext* c) -> CPageTab* { return new CPdEffectTab(i, c); });
}

void RegisterImageQualityTab() {
  RegisterTabCreator(kImageQualityTemplate,
                     [](int i, UIContext* c) -> CPageTab* { return new CPdImageQualityTab(i, c); });
}
