// The Effect tab's calls into the settings engine, kept out of the files that include the class
// library (their object base and the engine's model classes share names).
#pragma once

#include <string_view>

#include "win/windef.h"

struct UIContext;

namespace prneffect {

// The value of the watermark combo box (18089) as the effect panel's handler reads it: the
// selected record's index, 0 for none or without the handler.
int WatermarkComboValue(UIContext* context);
// The control's stored state takes `text` and is pushed into the control.
void PushControlState(UIContext* context, int control_id, std::u16string_view text);
// The same, then the state is stored again and the control's rules run.
void SetControlState(UIContext* context, int control_id, std::u16string_view text);
// The window of the control's observer, null without one.
HWND ObservedWindow(UIContext* context, int control_id);

}  // namespace prneffect
