// The preview library's entry into the driver's page hosting.
#pragma once

// Registers the creators of the preview pane (129) and the profile panel (156) with the page
// hosting (prndriver/page_tab.h). Idempotent.
void RegisterPreviewPanels();
