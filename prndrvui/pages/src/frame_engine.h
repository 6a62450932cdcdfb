// The settings engine's side of the frame, kept out of the files that include the class
// library (their object base and the engine's model classes share names).
#pragma once

#include "win/windef.h"

struct UIContext;

namespace prnframe {

// The mediator's preview watcher draws into `pane` from now on (null: none).
void SetPreviewDialog(UIContext* context, void* pane);
// The preview repaints everything.
void RefreshPreview(UIContext* context);

}  // namespace prnframe
