// The pane's calls into the settings engine, kept out of the files that include the class
// library (their object base and the engine's model classes share names).
#pragma once

#include "win/windef.h"

class ContextDialog;
struct UIContext;

namespace prnpane {

// The context's mediator's watcher drives `pane` from now on.
void RegisterWithWatcher(UIContext* context, ContextDialog* pane);
// A preview command (WM_COMMAND word) to the watcher of the context's mediator; TRUE.
BOOL RunPreviewCommand(UIContext* context, WPARAM command);

}  // namespace prnpane
