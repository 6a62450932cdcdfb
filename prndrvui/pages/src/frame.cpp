// The common frame of the tabs and modal dialogs of the property pages.
#include "prnpages/frame.h"

#include <atomic>
#include <map>
#include <mutex>

#include "frame_engine.h"
#include "prndriver/measure.h"
#include "prnhandlers/preview_hooks.h"
#include "win/wingdi.h"

namespace {

// Supplies what the tabs and modal dialogs share: preview panes, bitmap statics, command routing
// and the life of the sub-dialog objects. A dialog finds its context in DWLP_USER, and most of the
// functions here start from that. For a sub-dialog, RunSubDialog notes the opener and starts the
// modal loop; on WM_INITDIALOG the procedure finds or makes the object, stores it in the context's
// table and subclasses the window with it, after which the object handles the messages. A factory
// therefore has to be registered before its dialog is first run. The preview mode, the preview
// handler and the factories are shared by the whole process.
std::atomic<int> g_preview_mode{1};

// ---- bitmap statics by template
constexpr BitmapStatic kBasicBitmaps[] = {{2151, 20390}, {1013, 20391}, {1014, 20392}, {1012, 20393}};
constexpr BitmapStatic kPaperHandlingBitmaps[] = {
    {2152, 20394}, {1011, 20395}, {2154, 20396}, {2155, 20397}, {2157, 20398}};
constexpr BitmapStatic kImageQualityBitmaps[] = {{2393, 20411}};
constexpr BitmapStatic kOthersBitmaps[] = {{2159, 20401}};
constexpr BitmapStatic kEffectPanelBitmaps[] = {{2158, 20399}, {2156, 20400}};
constexpr BitmapStatic kBookletBitmaps[] = {{18712, 20428}, {18711, 20430}, {18713, 20427}, {18714, 20429}};
constexpr BitmapStatic kCustomMarginBitmaps[] = {{2396, 20432}, {2397, 20433}, {2398, 20434}, {2399, 20431}};
constexpr BitmapStatic kCustomPaperBitmaps[] = {{19795, 20435}};
constexpr BitmapStatic kVersionBitmaps[] = {{18729, 20288}};

struct TemplateBitmaps {
  WORD template_id;
  std::span<const BitmapStatic> pairs;
};
// Searched from the top by template id. A template without an entry gets an empty span, so sizing
// and drawing do nothing for it.
constexpr TemplateBitmaps kTemplateBitmaps[] = {
    {101, kBasicBitmaps},        {124, kPaperHandlingBitmaps}, {107, kImageQualityBitmaps},
    {149, kOthersBitmaps},       {158, kEffectPanelBitmaps},   {104, kBookletBitmaps},
    {134, kCustomMarginBitmaps}, {135, kCustomPaperBitmaps},   {161, kVersionBitmaps},
};

// ---- the preview commands
BOOL BuiltInPreviewCommand(UIContext* c, WPARAM wparam, LPARAM) {
  // Notifications other than a click are reported as handled and change nothing.
  if (HIWORD(wparam) != BN_CLICKED) return TRUE;
  // Button 18180 chooses mode 1 and any other preview command mode 0. The flag is set before the
  // refresh so that the refresh can see it.
  SetPreviewModeFlag(LOWORD(wparam) == 18180 ? 1 : 0);
  prnframe::RefreshPreview(c);
  return TRUE;
}
// Null means that the built-in handler above is used.
std::atomic<PreviewCommandHandler> g_preview_handler{nullptr};

// ---- the sub-dialog objects of a context, by template
class SubDialogTable : public ContextDialog {
 public:
  // Owns the objects. Except for templates made anew at each opening, an object stays here after
  // its dialog closes and serves the next opening.
  std::map<WORD, std::unique_ptr<CPageSubDialog>> objects;
  // Written by RunSubDialog before the dialog exists and read while it is being initialised.
  std::map<WORD, HWND> openers;
};

// The context must not be null. The table is created on first use, and anything of another type in
// the slot is replaced.
SubDialogTable& TableOf(UIContext* c) {
  auto* table = dynamic_cast<SubDialogTable*>(c->SubDialogs.get());
  if (!table) {
    c->SubDialogs = std::make_unique<SubDialogTable>();
    table = static_cast<SubDialogTable*>(c->SubDialogs.get());
  }
  return *table;
}

// Guards both maps below.
std::mutex g_factories_lock;
std::map<WORD, SubDialogFactory> g_factories;
std::map<WORD, int> g_made;

// The caller takes ownership of the result. The factory is copied under the lock but called
// outside it, because std::mutex is not recursive and a factory that registers another one would
// otherwise block itself. Only objects really made are counted.
CPageSubDialog* MakeSubDialog(WORD id, UIContext* c) {
  SubDialogFactory factory = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_factories_lock);
    auto it = g_factories.find(id);
    if (it != g_factories.end()) factory = it->second;
  }
  CPageSubDialog* object = factory ? factory(c) : nullptr;
  if (object) {
    std::lock_guard<std::mutex> lock(g_factories_lock);
    ++g_made[id];
  }
  return object;
}

// The variants of the sub-dialog procedure.
enum : unsigned {
  kCloseWithoutObject = 1,  // the dialog is closed when its object cannot be made
  kNotifyTrue = 2,          // WM_NOTIFY answers TRUE; no context is required
  kContextFirst = 4,        // the object gets the context before OnInitDialog
  kTopmost = 8,             // placed above every other window
  kNewEachOpening = 16,     // a new object at every opening; DWLP_USER stays empty
};
struct SubDialogVariant {
  WORD template_id;
  unsigned flags;
};

// Does its work on WM_INITDIALOG, where lparam carries the context given to DialogBoxParamW. TRUE
// is returned even if no object could be made.
INT_PTR SubDialogMessage(WORD id, unsigned flags, HWND dialog, UINT message, LPARAM lparam) {
  if (message == WM_NOTIFY) return (flags & kNotifyTrue) ? TRUE : FALSE;
  if (message != WM_INITDIALOG) return FALSE;
  auto* c = reinterpret_cast<UIContext*>(lparam);
  // Without a context there is no slot to keep an object in: the dialog stays empty.
  if (!c) return TRUE;
  SubDialogTable& table = TableOf(c);
  CPageSubDialog* object = nullptr;
  if (flags & kNewEachOpening) {
    // The previous opening's object is released by the next one (the last with the context).
    table.objects.erase(id);
  } else {
    auto it = table.objects.find(id);
    if (it != table.objects.end()) object = it->second.get();
  }
  if (!object) {
    object = MakeSubDialog(id, c);
    // The table owns the object from here on, before any of its methods run.
    if (object) table.objects[id].reset(object);
  }
  // This is how the object and GetDlgUIContext find the context later. For a template made anew at
  // each opening the slot stays empty, and CPageSubDialog::Context falls back to the pointer set
  // below.
  if (!(flags & kNewEachOpening)) SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  if (!object) {
    if (flags & kCloseWithoutObject) {
      PostMessageW(dialog, WM_DESTROY, 0, 0);
      DestroyWindow(dialog);
    }
    return TRUE;
  }
  auto opener = table.openers.find(id);
  // Set at every opening, since a kept object may be opened from a different window this time.
  object->SetOpener(opener != table.openers.end() ? opener->second : nullptr);
  object->SetContext(c);
  // Must come before OnInitDialog, which needs the window. MFC detaches the object when the window
  // is destroyed, so a kept object can be attached again.
  object->SubclassWindow(dialog);
  if (flags & kTopmost) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  object->OnInitDialog();
  return TRUE;
}

template <WORD Id, unsigned Flags>
INT_PTR SubDialogProcOf(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  return SubDialogMessage(Id, Flags, dialog, message, lparam);
}

struct SubDialogEntry {
  WORD template_id;
  DLGPROC proc;
};
// A template missing from this table cannot be run: SubDialogProc returns null for it and
// RunSubDialog gives -1, even if a factory is registered.
constexpr SubDialogEntry kSubDialogs[] = {
    {103, SubDialogProcOf<103, 0>},
    {122, SubDialogProcOf<122, 0>},
    {104, SubDialogProcOf<104, 0>},
    {134, SubDialogProcOf<134, kCloseWithoutObject>},
    {155, SubDialogProcOf<155, 0>},
    {121, SubDialogProcOf<121, kNotifyTrue>},
    {161, SubDialogProcOf<161, kNotifyTrue>},
    {135, SubDialogProcOf<135, kCloseWithoutObject>},
    {162, SubDialogProcOf<162, kContextFirst>},
    {160, SubDialogProcOf<160, kTopmost>},
    {147, SubDialogProcOf<147, kNewEachOpening | kTopmost | kCloseWithoutObject>},
    // The preview's dialogs: the watermark editor, the profile deletion and the overlay name.
    {120, SubDialogProcOf<120, 0>},
    {143, SubDialogProcOf<143, 0>},
    {145, SubDialogProcOf<145, 0>},
};

// A stock object, so nobody has to delete it. A control given this brush does not fill its
// background, and what is already painted there stays visible.
HBRUSH NullBrush() { return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }

}  // namespace

// Relaxed order is enough because the flag stands alone and no other data is published through it.
int PreviewModeFlag() { return g_preview_mode.load(std::memory_order_relaxed); }
void SetPreviewModeFlag(int flag) { g_preview_mode.store(flag, std::memory_order_relaxed); }

UIContext* GetDlgUIContext(HWND dialog) {
  // Null for a window that is gone, and for a dialog that has not stored its context yet.
  return dialog && IsWindow(dialog) ? reinterpret_cast<UIContext*>(GetWindowLongPtrW(dialog, DWLP_USER)) : nullptr;
}

std::span<const BitmapStatic> BitmapStaticsOf(WORD template_id) {
  for (const TemplateBitmaps& t : kTemplateBitmaps)
    if (t.template_id == template_id) return t.pairs;
  return {};
}

void SizeBitmapStatics(CWnd* dialog, WORD template_id, UIContext* c) {
  for (const BitmapStatic& b : BitmapStaticsOf(template_id)) SizeControlToBitmap(dialog, b.control_id, b.bitmap_id, c);
}

void DrawBitmapStatics(CWnd* dialog, WORD template_id, UIContext* c) {
  for (const BitmapStatic& b : BitmapStaticsOf(template_id)) DrawBitmapInControl(dialog, b.control_id, b.bitmap_id, c);
}

// Answers only for direct children of the dialog that are listed for its template. Null tells the
// caller to use the default colours.
HBRUSH BitmapStaticBrush(CWnd* dialog, WORD template_id, CWnd* control) {
  if (!dialog || !control || !control->GetSafeHwnd()) return nullptr;
  HWND window = control->GetSafeHwnd();
  if (GetParent(window) != dialog->GetSafeHwnd()) return nullptr;
  const int id = GetDlgCtrlID(window);
  for (const BitmapStatic& b : BitmapStaticsOf(template_id))
    if (b.control_id == id) return NullBrush();
  return nullptr;
}

void RegisterPreviewCommandHandler(PreviewCommandHandler handler) { g_preview_handler.store(handler); }

BOOL RoutePreviewCommand(UIContext* c, WPARAM wparam, LPARAM lparam) {
  // Loaded once, so the pointer tested is the pointer called even if another thread registers a
  // handler in between.
  PreviewCommandHandler handler = g_preview_handler.load();
  return handler ? handler(c, wparam, lparam) : BuiltInPreviewCommand(c, wparam, lparam);
}

// ---- the tab base

BEGIN_MESSAGE_MAP(CPageFrameTab, CDialog)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPageFrameTab::CPageFrameTab(int page_index, UIContext* context) : CPageTab(page_index, context) {}

// Compares addresses without looking into the panel, so a pointer to a panel that is already gone
// gives null.
CPagePanel* CPageFrameTab::Owned(CPagePanel* panel) const {
  if (!panel) return nullptr;
  for (const auto& p : Panels())
    if (p.get() == panel) return panel;
  return nullptr;
}

HWND CPageFrameTab::PreviewWindow() const {
  CPagePanel* pane = PreviewPane();
  return pane ? pane->GetSafeHwnd() : nullptr;
}

HWND CPageFrameTab::ProfilePanelWindow() const {
  CPagePanel* panel = ProfilePanel();
  return panel ? panel->GetSafeHwnd() : nullptr;
}

// The order matters: the base set-up binds the controls before the observers are attached to them,
// and the panes are created last. FALSE is returned without a context or when a pane cannot be
// created.
BOOL CPageFrameTab::OnInitDialog() {
  HWND tab = GetSafeHwnd();
  UIContext* c = GetDlgUIContext(tab);
  if (!c) return FALSE;
  if (!SkipsBaseInitDialog()) CDialog::OnInitDialog();
  // Page 6 has neither observers nor a preview pane and is finished early.
  const bool fonts = PageIndex() == 6;
  if (!fonts) AttachTabObservers(c, Template(), tab);
  c->CurrentTab = this;
  if (fonts) return TRUE;
  const auto param = reinterpret_cast<LPARAM>(c);
  if (PageIndex() == 0) {
    if (!CreateDialogParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kPreviewPaneTemplate), tab, PreviewPaneFitProc, param))
      return FALSE;
    // Page 0 has two panes from the same template, and both are picked up from c->PreviewPane. The
    // first must be saved here, before the second is created.
    paper_path_pane_ = dynamic_cast<CPagePanel*>(c->PreviewPane);
    if (paper_path_pane_) preview_hooks::MarkPreviewPane(paper_path_pane_, PreviewPaneRole::kPaperSource);
  }
  if (!CreateDialogParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kPreviewPaneTemplate), tab, PreviewPaneProc, param))
    return FALSE;
  preview_pane_ = dynamic_cast<CPagePanel*>(c->PreviewPane);
  if (PageIndex() == 7)
    if (preview_pane_) preview_hooks::MarkPreviewPane(preview_pane_, PreviewPaneRole::kConfiguration);
  if (IsDocumentTab()) {
    CreateJobAndProfilePanels(c->ResourceLibrary, tab, c);
    print_job_panel_ = dynamic_cast<CPagePanel*>(c->PrintJobPanel);
    profile_panel_ = dynamic_cast<CPagePanel*>(c->ProfilePanel);
  }
  SizeBitmapStatics(this, Template(), c);
  // Labels the two buttons that ShowPreviewMode checks; page 0 is left out.
  if (IsDocumentTab() && PageIndex() != 0) {
    c->SetDlgItemTextFromId(tab, 4267, 18180);
    c->SetDlgItemTextFromId(tab, 4268, 18181);
  }
  return TRUE;
}

BOOL CPageFrameTab::OnCommand(WPARAM wparam, LPARAM lparam) {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  if (IsPreviewCommand(LOWORD(wparam))) return RoutePreviewCommand(c, wparam, lparam);
  const int routed = RouteTabCommand(c, Template(), wparam, lparam);
  // A result of 0 is returned as it is; only a negative one lets the message map see the command.
  return routed < 0 ? CWnd::OnCommand(wparam, lparam) : routed;
}

void CPageFrameTab::ShowPreviewMode() {
  // Exactly one of the two buttons is checked; any flag other than 1 checks the second.
  const bool picture = PreviewModeFlag() == 1;
  ::CheckDlgButton(GetSafeHwnd(), 18180, picture ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(GetSafeHwnd(), 18181, picture ? BST_UNCHECKED : BST_CHECKED);
}

LRESULT CPageFrameTab::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Windows sends this before a window is shown, moved or reordered, so the tab coming to the
  // front makes its own pane the context's preview and redraws it. Page 6 has no pane and is left
  // out.
  if (message == WM_WINDOWPOSCHANGING) {
    UIContext* c = GetDlgUIContext(GetSafeHwnd());
    // Once the sheet is torn down its panes are gone; the windows are only closing.
    if (c && !c->TornDown && PageIndex() != 6) {
      prnframe::SetPreviewDialog(c, static_cast<ContextDialog*>(PreviewPane()));
      prnframe::RefreshPreview(c);
      OnPreviewFollowed();
      ShowPreviewMode();
    }
  }
  return CPageTab::DefWindowProc(message, wparam, lparam);
}

void CPageFrameTab::OnPaint() {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  // Tabs of this kind let the default painting run first and draw their bitmaps over it; the
  // others draw the bitmaps first.
  if (PaintsDefaultFirst()) {
    Default();
    DrawBitmapStatics(this, Template(), c);
    return;
  }
  {
    // The inner scope ends this paint before Default starts its own.
    CPaintDC dc(this);
    DrawBitmapStatics(this, Template(), c);
  }
  Default();
}

HBRUSH CPageFrameTab::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  if (HBRUSH b = BitmapStaticBrush(this, Template(), control)) return b;
  return CDialog::OnCtlColor(dc, control, kind);
}

// ---- the sub-dialog base

BEGIN_MESSAGE_MAP(CPageSubDialog, CDialog)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

UIContext* CPageSubDialog::Context() const {
  // The window's own slot comes first. The stored pointer serves while there is no window and for
  // dialogs whose slot stays empty.
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  return c ? c : context_;
}

// The opener is either a tab or already a holder page. It is matched against the context's tab
// windows; without a match, or without a context, it is returned unchanged.
HWND CPageSubDialog::OpenerHolderPage() const {
  UIContext* c = Context();
  if (!opener_ || !c) return opener_;
  // A tab opened it: its holder page is the tab's parent.
  for (HWND tab : c->TabWindows)
    if (tab && tab == opener_) return ::GetParent(opener_);
  return opener_;
}

BOOL CPageSubDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int routed = RouteTabCommand(Context(), template_, wparam, lparam);
  // Unlike in the tabs, only a positive result ends the routing; 0 still reaches the base class.
  return routed > 0 ? TRUE : CDialog::OnCommand(wparam, lparam);
}

// Works on the same snapshot and template as RestoreStates, so it has to run before the states are
// changed.
void CPageSubDialog::SaveTabStates() { snapshot_.Save(Context(), template_); }

void CPageSubDialog::RestoreStates() { snapshot_.Restore(Context(), template_); }

void CPageSubDialog::NotifySheetChanged() { NotifyHolderChanged(OpenerHolderPage()); }

void CPageSubDialog::OnPaint() {
  {
    CPaintDC dc(this);
    DrawBitmapStatics(this, template_, Context());
  }
  Default();
}

HBRUSH CPageSubDialog::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  if (HBRUSH b = BitmapStaticBrush(this, template_, control)) return b;
  return CDialog::OnCtlColor(dc, control, kind);
}

// A second registration replaces the first, and a null factory removes it. Objects already made
// stay in their contexts' tables.
void RegisterSubDialog(WORD template_id, SubDialogFactory factory) {
  std::lock_guard<std::mutex> lock(g_factories_lock);
  if (factory) g_factories[template_id] = factory;
  else g_factories.erase(template_id);
}

// Never creates anything. The object returned may have no window if its dialog is closed.
CPageSubDialog* SubDialogOf(UIContext* c, WORD template_id) {
  auto* table = c ? dynamic_cast<SubDialogTable*>(c->SubDialogs.get()) : nullptr;
  if (!table) return nullptr;
  auto it = table->objects.find(template_id);
  return it != table->objects.end() ? it->second.get() : nullptr;
}

// Counts over all contexts of the process; reusing a kept object adds nothing.
int SubDialogObjectsMade(WORD template_id) {
  std::lock_guard<std::mutex> lock(g_factories_lock);
  auto it = g_made.find(template_id);
  return it != g_made.end() ? it->second : 0;
}

DLGPROC SubDialogProc(WORD template_id) {
  for (const SubDialogEntry& e : kSubDialogs)
    if (e.template_id == template_id) return e.proc;
  return nullptr;
}

// Returns -1 for an unknown template or a missing context, otherwise the result of
// DialogBoxParamW, which comes back only when the dialog has closed. The opener is recorded first
// because the procedure reads it during WM_INITDIALOG.
INT_PTR RunSubDialog(WORD template_id, HWND opener, UIContext* c) {
  DLGPROC proc = SubDialogProc(template_id);
  if (!proc || !c) return -1;
  TableOf(c).openers[template_id] = opener;
  return DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(template_id), opener, proc, reinterpret_cast<LPARAM>(c));
}

// ---- the stand-in preview pane

CPreviewPanePlaceholder::CPreviewPanePlaceholder(WORD panel_template, UIContext* context)
    : CPagePanel(panel_template, context) {
  // Every new placeholder pane puts the process-wide preview mode back to 1, whatever was chosen
  // before.
  SetPreviewModeFlag(1);
}

void RegisterFrame() {
  RegisterPanelCreator(kPreviewPaneTemplate,
                       [](WORD t, UIContext* c) -> CPagePanel* { return new CPreviewPanePlaceholder(t, c); });
}
