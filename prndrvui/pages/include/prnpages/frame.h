// What every tab and modal dialog of the property pages shares: the tab base over the page
// hosting's CPageTab (binding, preview pane and panels, bitmap statics, command routing, the
// preview following the visible tab), the modal sub-dialog base with its dialog procedures and
// the objects kept per sheet, the snapshot and restore of the cancellable dialogs, and the
// process-wide preview mode flag.
//
//   class CMyTab : public CPageFrameTab { ... };          // a tab; OnInitDialog calls the base first
//   RegisterTabCreator(101, [](int i, UIContext* c) -> CPageTab* { return new CMyTab(i, c); });
//   class CMyDialog : public CPageSubDialog { ... };       // a modal dialog of the pages
//   RegisterSubDialog(104, [](UIContext*) -> CPageSubDialog* { return new CMyDialog(104); });
//   RunSubDialog(104, holder_page, context);               // opens it; the object is kept
//
// This header includes the class library; the engine's model headers must not be included in
// the same file (page_tab.h explains why).
#pragma once

#include <memory>
#include <span>

#include "prndriver/page_tab.h"
#include "prndriver/pages.h"
#include "prnpages/state_snapshot.h"

// ---- the preview mode flag: 1 while the preview panes show the picture, 0 while they show
// the settings summary. One value for the process, 1 at start.
int PreviewModeFlag();
void SetPreviewModeFlag(int flag);

// The context kept in a dialog window's DWLP_USER slot, or null.
UIContext* GetDlgUIContext(HWND dialog);

// ---- bitmap statics: static controls of a template that show a bitmap of the resource
// library, with pure red transparent.
struct BitmapStatic {
  int control_id;
  int bitmap_id;
};
// The bitmap statics of a dialog template (empty for a template without).
std::span<const BitmapStatic> BitmapStaticsOf(WORD template_id);
// Sizes every bitmap static of the template in `dialog` to its bitmap.
void SizeBitmapStatics(CWnd* dialog, WORD template_id, UIContext* context);
// Draws every bitmap static of the template in `dialog`.
void DrawBitmapStatics(CWnd* dialog, WORD template_id, UIContext* context);
// The stock null brush when `control` is a bitmap static of the template in `dialog`, else null.
HBRUSH BitmapStaticBrush(CWnd* dialog, WORD template_id, CWnd* control);

// ---- the preview buttons 18180 (picture) and 18181 (summary)
// Handles a preview command of a tab: the watcher's answer. A later registration replaces the
// built-in handling, which ignores every notification but a click, sets the preview mode flag
// (18180: 1, 18181: 0), refreshes the preview and answers 1.
using PreviewCommandHandler = BOOL (*)(UIContext* context, WPARAM wparam, LPARAM lparam);
void RegisterPreviewCommandHandler(PreviewCommandHandler handler);
BOOL RoutePreviewCommand(UIContext* context, WPARAM wparam, LPARAM lparam);

// A tab of the document or device sheet. OnInitDialog runs the common set-up; a tab's own
// additions follow a TRUE answer of the base. Commands of 18180/18181 go to the preview, every
// other one to the observer group of the tab's page.
class CPageFrameTab : public CPageTab {
  DECLARE_MESSAGE_MAP()
 public:
  CPageFrameTab(int page_index, UIContext* context);

  // The tab's page id (its template id).
  WORD Template() const { return TabTemplate(PageIndex()); }
  // In order: the context (none: FALSE); the class library's OnInitDialog (unless
  // SkipsBaseInitDialog); the observers bound; this tab the context's current tab; the preview
  // pane (the Basic tab's paper-path pane first; a failure answers FALSE here); the print-job
  // and profile panels (document tabs); the bitmap statics sized; the preview buttons' texts
  // (document tabs but Basic); TRUE.
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  // WM_WINDOWPOSCHANGING: the watcher draws into this tab's pane (CMediator::SetPreviewDialog
  // gets the pane as its ContextDialog*, null without one), the preview is refreshed,
  // OnPreviewFollowed runs and the preview buttons show the flag; then the default.
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  // This tab's own panes and panels (null when not made or already torn down).
  CPagePanel* PreviewPane() const { return Owned(preview_pane_); }
  CPagePanel* PaperPathPane() const { return Owned(paper_path_pane_); }
  CPagePanel* PrintJobPanel() const { return Owned(print_job_panel_); }
  CPagePanel* ProfilePanel() const { return Owned(profile_panel_); }
  HWND PreviewWindow() const override;
  HWND ProfilePanelWindow() const override;

 protected:
  // The Paper Handling tab does not run the class library's OnInitDialog.
  virtual bool SkipsBaseInitDialog() const { return false; }
  // Step 3 of WM_WINDOWPOSCHANGING (the Basic tab re-sends its preview parameters).
  virtual void OnPreviewFollowed() {}
  // Step 4: 18180 checked when the flag is 1, else 18181 (the Configuration tab invalidates its
  // pane instead).
  virtual void ShowPreviewMode();
  // The Image Quality tab paints its windows first and the bitmaps after.
  virtual bool PaintsDefaultFirst() const { return false; }
  bool IsDocumentTab() const { return PageIndex() >= 0 && PageIndex() < 6; }

  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

 private:
  CPagePanel* Owned(CPagePanel* panel) const;
  CPagePanel* preview_pane_ = nullptr;
  CPagePanel* paper_path_pane_ = nullptr;
  CPagePanel* print_job_panel_ = nullptr;
  CPagePanel* profile_panel_ = nullptr;
};

// A modal dialog of the property pages (Twin Color, tab paper, Booklet Details, Custom Margin,
// Drawer Settings, PostScript Settings, Version, Custom Paper Size, Insert Pages, store-to-box,
// private-print password, and the preview's). One object per template and sheet serves every
// opening (the password dialog excepted), so members keep their values between openings.
class CPageSubDialog : public CDialog, public ContextDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CPageSubDialog(WORD template_id) : template_(template_id) {}
  WORD Template() const { return template_; }
  // The context in the window's DWLP_USER slot, else the one handed over by SetContext.
  UIContext* Context() const;
  void SetContext(UIContext* context) { context_ = context; }
  // The window that opened the dialog this time (the tab or its holder page), and the holder
  // page of the opening tab.
  HWND Opener() const { return opener_; }
  void SetOpener(HWND opener) { opener_ = opener; }
  HWND OpenerHolderPage() const;
  // The observer group of the dialog's page first; when it is missing or answers 0, the class
  // library (so IDOK and IDCANCEL reach OnOK and OnCancel).
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

  // Snapshot and restore of the dialog's page (template id).
  void SaveTabStates();
  void RestoreStates();
  // Marks the sheet changed through the holder page of the opening tab.
  void NotifySheetChanged();
  const StateSnapshot& Snapshot() const { return snapshot_; }

 protected:
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

 private:
  WORD template_;
  UIContext* context_ = nullptr;
  HWND opener_ = nullptr;
  StateSnapshot snapshot_;
};

// ---- the sub-dialog procedures
using SubDialogFactory = CPageSubDialog* (*)(UIContext* context);
// The object maker of a sub-dialog template (a later registration replaces an earlier one; null
// removes it).
void RegisterSubDialog(WORD template_id, SubDialogFactory factory);
// The context's object of a sub-dialog template, null before its first opening.
CPageSubDialog* SubDialogOf(UIContext* context, WORD template_id);
// The number of objects made for the template in this process (every opening of 147 makes one).
int SubDialogObjectsMade(WORD template_id);
// The dialog procedure of a sub-dialog template, with the template's variant: 134, 135 close
// when the object cannot be made; 121, 161 answer WM_NOTIFY with TRUE and run without a
// context; 162 hands the object the context before OnInitDialog; 160 is placed topmost; 147
// makes a new object at every opening, leaves DWLP_USER empty, hands the object the context,
// is placed topmost and closes without an object. Null for a template that is no sub-dialog.
DLGPROC SubDialogProc(WORD template_id);
// Runs the sub-dialog modally over `opener` with the context as parameter; the dialog's result
// (-1 when it could not be made or the template is no sub-dialog).
INT_PTR RunSubDialog(WORD template_id, HWND opener, UIContext* context);

// A stand-in preview pane until the preview registers its own: it sets the preview mode flag
// to 1 when made, as every pane does.
class CPreviewPanePlaceholder : public CPagePanel {
 public:
  CPreviewPanePlaceholder(WORD panel_template, UIContext* context);
};
// Registers the frame's own creators (the stand-in pane).
void RegisterFrame();
