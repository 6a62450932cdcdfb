// The preview library's entry into the driver's page hosting.
#pragma once

// Installs the preview's hooks (prnhandlers/preview_hooks.h: the overlay and profile lists, the
// profile handler, the preview watcher, the panes) and registers the creators of the preview
// pane (129) and the profile panel (156) with the page hosting (prndriver/page_tab.h).
// Idempotent.
void RegisterPreviewPanels();

// Installs the preview's hooks alone (RegisterPreviewPanels does it too): for programs that
// drive the libraries below the preview without its panels.
void RegisterPreviewServices();
