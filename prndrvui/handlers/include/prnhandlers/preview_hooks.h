// What the libraries under the preview (the handlers, the driver's sheets and apply, the pages)
// ask of it at run time: the overlay and profile lists, the profile reader, the preview watcher
// and the panes. The preview library installs the table when it registers
// (RegisterPreviewPanels, prnpreview/register.h), as the deliverable does when it attaches.
// Calling an entry that is not installed is an error: it is written to the standard error with
// the entry's name, the thread's last error becomes ERROR_PROC_NOT_FOUND and the call answers
// as a failure (0, an empty list, no object).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/windef.h"

struct UIContext;
class ContextDialog;
class CProfileHandler;
class COPreviewWindow;

// Which pane of a tab a preview pane is (frame.cpp marks them as it makes them).
enum class PreviewPaneRole { kPaperSource, kConfiguration };

struct PreviewHooks {
  // The overlay services of an overlay job (see preview_hooks:: below).
  void (*prompt_new_overlay)(UIContext* context) = nullptr;
  int (*find_overlay_file)(UIContext* context, const WCHAR* display_name, WCHAR* file_name) = nullptr;
  int (*prepare_overlay_job)(UIContext* context, const WCHAR* file_name) = nullptr;
  int (*delete_overlay)(UIContext* context, const WCHAR* display_name) = nullptr;
  int (*find_overlay_name)(UIContext* context, const WCHAR* file_name, WCHAR* display_name) = nullptr;
  std::vector<std::u16string> (*list_overlay_names)(UIContext* context) = nullptr;
  std::vector<std::u16string> (*list_profile_names)(UIContext* context) = nullptr;
  // The settings-profile reader and writer, and the preview watcher, the mediator asks for.
  std::unique_ptr<CProfileHandler> (*make_profile_handler)() = nullptr;
  COPreviewWindow* (*make_preview_window)() = nullptr;
  // The panes of the tabs.
  void (*update_paper_source_pane)(UIContext* context, ContextDialog* pane) = nullptr;
  void (*mark_preview_pane)(ContextDialog* pane, PreviewPaneRole role) = nullptr;
  // The five custom-margin keys of the profile shipped among the printer's driver files: 0 when
  // there is none or it is not a valid profile, else 1 with each output whose key holds a value
  // written.
  int (*read_shipped_margins)(HANDLE printer, std::int16_t* left, std::int16_t* right, std::int16_t* top,
                              std::int16_t* bottom, std::int16_t* unit) = nullptr;
};

// Installs the table (kept by pointer; null removes it).
void SetPreviewHooks(const PreviewHooks* hooks);

// The calls through the table, each as its entry describes.
namespace preview_hooks {
// Asks for a new overlay name over the print-job panel (sets OverlayNameChosen and
// OverlayDisplayName when the user gives one).
void PromptNewOverlay(UIContext* context);
// The overlay file name of a display name into `file_name` (14 characters); 1 when found.
int FindOverlayFile(UIContext* context, const WCHAR* display_name, WCHAR* file_name);
// Points the private part to the overlay file to write; 1 when done.
int PrepareOverlayJob(UIContext* context, const WCHAR* file_name);
// Removes the overlay of a display name; 1 when the list was rewritten.
int DeleteOverlay(UIContext* context, const WCHAR* display_name);
// The display name (at most 64 characters and the NUL) of an overlay file name; 1 when found.
int FindOverlayName(UIContext* context, const WCHAR* file_name, WCHAR* display_name);
// The display names of the overlay list, in list order.
std::vector<std::u16string> ListOverlayNames(UIContext* context);
// The display names of the profile list, in list order; drops the records whose file is gone.
std::vector<std::u16string> ListProfileNames(UIContext* context);
std::unique_ptr<CProfileHandler> MakeProfileHandler();
COPreviewWindow* MakePreviewWindow();
void UpdatePaperSourcePane(UIContext* context, ContextDialog* pane);
void MarkPreviewPane(ContextDialog* pane, PreviewPaneRole role);
int ReadShippedMargins(HANDLE printer, std::int16_t* left, std::int16_t* right, std::int16_t* top, std::int16_t* bottom,
                       std::int16_t* unit);
}  // namespace preview_hooks
