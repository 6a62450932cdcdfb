#include "prnpreview/register.h"

#include "prndriver/page_tab.h"
#include "prnpreview/overlay.h"
#include "prnpreview/profile.h"
#include "prnpreview/preview_window.h"
#include "prnpreview/profile_panel.h"
#include "prnpreview/watermark_editor.h"

// The services, the profile handler and the panels the library gives the driver.
void RegisterPreviewPanels() {
  RegisterWatermarkEditor();
  RegisterOverlayServices();
  RegisterProfileHandler();
  RegisterProfilePanel();
  RegisterPreviewWindow();
}
