// The composed preview's painter of the preview panes: the picture table built when a pane
// initialises, and each paint (the device picture of the paper-source and configuration panes;
// the composed picture or the settings summary of a document pane, as the tab's buttons
// choose; the memory picture copied to the picture control).
#pragma once

// Makes the composed preview the panes' painter (called by RegisterPreviewPanels).
void RegisterPreviewPictures();
