// A tab of the driver's sheets as a class-library dialog, and the panels a tab hosts. Kept
// apart from prndriver/pages.h: the class library's object base and the settings engine's
// model classes share names, so a file includes either this header or the engine's model
// headers, never both.
#pragma once

#include <memory>
#include <vector>

#include "afx/afxwin.h"
#include "prndriver/apply.h"
#include "prndriver/uicontext.h"
#include "win/winuser.h"

class CPagePanel;

// A tab of a sheet: what the page hosting and the apply call on it.
class CPageTab : public CDialog, public ContextDialog {
 public:
  CPageTab(int page_index, UIContext* context) : page_index_(page_index), context_(context) {}
  int PageIndex() const override { return page_index_; }
  UIContext* Context() const { return context_; }
  // The page's WM_COMMAND reaches the tab through CWnd::OnCommand.
  // The Finishing tab's image-list bitmaps, freed at teardown.
  virtual void FreeBitmaps() {}
  // The Fonts tab's background brush, deleted at teardown.
  virtual void DeleteBackgroundBrush() {}
  // The Configuration tab's refresh when its page is shown.
  virtual void AutoUpdateOnActivate() {}
  // 1 when the department code typed on the Others tab is acceptable (empty, or exactly five
  // digits other than "00000"), 0 when not or without a context.
  virtual int AcceptDepartmentCode() { return context_ ? AcceptDepartmentCodeOf(context_) : 0; }
  // The Fonts tab: the combo index selected in its option combo (18001; -1 none) and the rows
  // of its substitution table.
  virtual int FontOptionIndex();
  virtual std::vector<FontSubstitutionRow> SubstitutionRows() { return {}; }
  // The Effect tab's PostScript effect panel and the Finishing tab's custom-margin dialog,
  // which receive the page's commands; null while they do not exist.
  virtual CWnd* EffectPSPanel() { return nullptr; }
  virtual CWnd* CustomMarginDialog() { return nullptr; }
  // Binds the tab's observers to its controls; a document tab then creates its print-job and
  // profile panels (the context's CurrentTab is this tab meanwhile).
  BOOL OnInitDialog() override;
  // A command of the tab's controls goes to the observer of its control; without an observer
  // group, to the class library.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

  // The panels this tab hosts (owned), destroyed at teardown.
  void HostPanel(CPagePanel* panel);
  void DestroyPanels();
  const std::vector<std::unique_ptr<CPagePanel>>& Panels() const { return panels_; }

 private:
  int page_index_;
  UIContext* context_;
  std::vector<std::unique_ptr<CPagePanel>> panels_;
};

// A panel a tab hosts: the preview pane (template 129), the print-job panel (102) or the
// profile panel (156). Until their classes are registered, plain panels stand in.
class CPagePanel : public CDialog, public ContextDialog {
 public:
  CPagePanel(WORD panel_template, UIContext* context) : template_(panel_template), context_(context) {}
  WORD Template() const { return template_; }
  UIContext* Context() const { return context_; }
  void SetContext(UIContext* context) { context_ = context; }
  // Binds the panel's observers (the model's page of its template) to its controls.
  BOOL OnInitDialog() override;
  // The observer of the command's control first; when there is none, the class library.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

 private:
  WORD template_;
  UIContext* context_;
};

using PanelCreator = CPagePanel* (*)(WORD panel_template, UIContext* context);
// The creator of panel template 102, 129 or 156 (a later registration replaces an earlier one).
void RegisterPanelCreator(WORD panel_template, PanelCreator creator);

// The numeric edit box of the Insert Pages dialog's page numbers: no clipboard cut, copy or
// paste (WM_CUT, WM_COPY and WM_PASTE answer 0 unprocessed); everything else as any edit box.
class CValEdit : public CEdit {
 public:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
};

// ---- drawing helpers of the pages
// The dialog's control keeps its top-left corner and takes the size of bitmap `bitmap_id` of
// the resource library; nothing without the dialog, the library, the bitmap or the control.
void SizeControlToBitmap(CWnd* dialog, int control_id, int bitmap_id, UIContext* context);
// Draws the bitmap at the control's (0, 0) with pure red transparent.
void DrawBitmapInControl(CWnd* dialog, int control_id, int bitmap_id, UIContext* context);
// Draws `width` x `height` of the bitmap from (source_x, source_y) at (x, y) of the target,
// leaving the target's pixels where the bitmap has `transparent`; only while the context has
// its preview pane.
void DrawTransparentBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int source_x, int source_y,
                           COLORREF transparent, UIContext* context);
