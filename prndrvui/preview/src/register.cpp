/*
 * Connects the preview library to the driver. A constant table of function pointers offers the
 * overlay, profile and preview window services, and RegisterPreviewServices hands over its
 * address. RegisterPreviewPanels does that first and then registers the watermark editor, profile
 * panel, preview window and pictures.
 */
#include "prnpreview/register.h"

#include "plat/unicode.h"
#include "prndriver/page_tab.h"
#include "prndriver/utilities.h"
#include "prnhandlers/preview_hooks.h"
#include "prnpreview/name_list.h"
#include "prnpreview/overlay.h"
#include "prnpreview/picture_painter.h"
#include "prnpreview/preview_watcher.h"
#include "prnpreview/preview_window.h"
#include "prnpreview/preview_words.h"
#include "prnpreview/profile.h"
#include "prnpreview/profile_panel.h"
#include "prnpreview/watermark_editor.h"

namespace {

// A dialog without a preview pane is skipped, and any role other than kPaperSource marks a
// configuration pane.
void MarkPane(ContextDialog* dialog, PreviewPaneRole role) {
  PreviewPaneTarget* pane = PreviewPaneOf(dialog);
  if (!pane) return;
  if (role == PreviewPaneRole::kPaperSource) pane->MarkPaperSourcePane();
  else pane->MarkConfigurationPane();
}

// Returns 0 and leaves the outputs untouched if the shipped profile is missing or invalid.
int ReadShippedMargins(HANDLE printer, std::int16_t* left, std::int16_t* right, std::int16_t* top, std::int16_t* bottom,
                       std::int16_t* unit) {
  WCHAR found[260] = {};
  // The size is passed in bytes: 260 two-byte characters make 520.
  if (!FindDriverFile(printer, kShippedProfileName, found, sizeof found)) return 0;
  const std::u16string path(plat::U16View(found));
  CDriverProfileHandler profile;
  if (!profile.IsValidProfile(path)) return 0;
  profile.ReadCustomMargins(left, right, top, bottom, unit, path);
  return 1;
}

// Built at namespace scope because SetPreviewHooks receives its address, which stays valid while
// the library is loaded.
const PreviewHooks kHooks = [] {
  PreviewHooks h;
  h.prompt_new_overlay = &PromptNewOverlay;
  h.find_overlay_file = &FindOverlayFile;
  h.prepare_overlay_job = &PrepareOverlayJob;
  h.delete_overlay = &DeleteOverlay;
  h.find_overlay_name = &FindOverlayName;
  h.list_overlay_names = &ListOverlayNames;
  h.list_profile_names = &ListProfileNames;
  h.make_profile_handler = &MakeDriverProfileHandler;
  h.make_preview_window = &MakeDriverPreviewWindow;
  h.update_paper_source_pane = &UpdatePaperSourcePane;
  h.mark_preview_pane = &MarkPane;
  h.read_shipped_margins = &ReadShippedMargins;
  return h;
}();

}  // namespace

void RegisterPreviewServices() { SetPreviewHooks(&kHooks); }

// The services, the profile handler and the panels the library gives the driver.
void RegisterPreviewPanels() {
  RegisterPreviewServices();
  RegisterWatermarkEditor();
  RegisterProfilePanel();
  RegisterPreviewWindow();
  RegisterPreviewPictures();
}
