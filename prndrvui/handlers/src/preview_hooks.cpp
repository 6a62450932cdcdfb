/*
 * Forwards overlay, profile, preview and margin calls to functions that another library supplies
 * at run time in a table of pointers. SetPreviewHooks installs the table, and each wrapper asks
 * Entry for its own pointer at every call. When the table or the pointer is absent, Entry reports
 * it and the wrapper does nothing or returns 0, null or an empty list. The table therefore has to
 * be installed before the first call that matters.
 */
#include "prnhandlers/preview_hooks.h"

#include <atomic>
#include <cstdio>

#include "prnengine/neighbours.h"
#include "win/errhandlingapi.h"
#include "win/winerror.h"

namespace {

// Only the address is kept, so the installed table must outlive its use.
std::atomic<const PreviewHooks*> g_hooks{nullptr};

// The entry when installed; else the error written and set, and null.
template <typename F>
F Entry(F PreviewHooks::*entry, const char* name) {
  // Loaded once, so the test and the returned pointer come from the same table even if another
  // thread installs a new one. The acquire pairs with the release in SetPreviewHooks, which makes
  // the table's contents visible together with its address.
  const PreviewHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks && hooks->*entry) return hooks->*entry;
  std::fprintf(stderr, "prndrvui: the preview library has not registered %s\n", name);
  ::SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace

// A null argument takes the table away, and later calls fall back to their neutral results.
void SetPreviewHooks(const PreviewHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }

namespace preview_hooks {

void PromptNewOverlay(UIContext* context) {
  if (auto f = Entry(&PreviewHooks::prompt_new_overlay, "PromptNewOverlay")) f(context);
}

int FindOverlayFile(UIContext* context, const WCHAR* display_name, WCHAR* file_name) {
  auto f = Entry(&PreviewHooks::find_overlay_file, "FindOverlayFile");
  return f ? f(context, display_name, file_name) : 0;
}

int PrepareOverlayJob(UIContext* context, const WCHAR* file_name) {
  auto f = Entry(&PreviewHooks::prepare_overlay_job, "PrepareOverlayJob");
  return f ? f(context, file_name) : 0;
}

int DeleteOverlay(UIContext* context, const WCHAR* display_name) {
  auto f = Entry(&PreviewHooks::delete_overlay, "DeleteOverlay");
  return f ? f(context, display_name) : 0;
}

int FindOverlayName(UIContext* context, const WCHAR* file_name, WCHAR* display_name) {
  auto f = Entry(&PreviewHooks::find_overlay_name, "FindOverlayName");
  return f ? f(context, file_name, display_name) : 0;
}

std::vector<std::u16string> ListOverlayNames(UIContext* context) {
  auto f = Entry(&PreviewHooks::list_overlay_names, "ListOverlayNames");
  return f ? f(context) : std::vector<std::u16string>{};
}

std::vector<std::u16string> ListProfileNames(UIContext* context) {
  auto f = Entry(&PreviewHooks::list_profile_names, "ListProfileNames");
  return f ? f(context) : std::vector<std::u16string>{};
}

std::unique_ptr<CProfileHandler> MakeProfileHandler() {
  auto f = Entry(&PreviewHooks::make_profile_handler, "MakeProfileHandler");
  return f ? f() : nullptr;
}

COPreviewWindow* MakePreviewWindow() {
  auto f = Entry(&PreviewHooks::make_preview_window, "MakePreviewWindow");
  return f ? f() : nullptr;
}

void UpdatePaperSourcePane(UIContext* context, ContextDialog* pane) {
  if (auto f = Entry(&PreviewHooks::update_paper_source_pane, "UpdatePaperSourcePane")) f(context, pane);
}

void MarkPreviewPane(ContextDialog* pane, PreviewPaneRole role) {
  if (auto f = Entry(&PreviewHooks::mark_preview_pane, "MarkPreviewPane")) f(pane, role);
}

int ReadShippedMargins(HANDLE printer, std::int16_t* left, std::int16_t* right, std::int16_t* top, std::int16_t* bottom,
                       std::int16_t* unit) {
  auto f = Entry(&PreviewHooks::read_shipped_margins, "ReadShippedMargins");
  // Without an entry the five outputs are not written, so callers have to test the result before
  // using them.
  return f ? f(printer, left, right, top, bottom, unit) : 0;
}

}  // namespace preview_hooks
