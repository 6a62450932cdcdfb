#include "prnpreview/register.h"

#include "prndriver/page_tab.h"
#include "prnpreview/overlay.h"
#include "prnpreview/profile.h"

// The pane and the panel add their registration here.
void RegisterPreviewPanels() {
  RegisterOverlayServices();
  RegisterProfileHandler();
}
