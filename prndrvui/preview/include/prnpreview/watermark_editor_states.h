// The settings engine's side of the watermark editor (template 120), kept apart from the class
// library (a file includes either the class library or the engine's model headers): the control
// states it reads and sets, the ranges of its number fields, the paper it shows, the page's
// handler moving the current record to and from the states, and the factory watermarks.
// Every function does nothing (or answers empty, 0 or false) without a context or its mediator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/windef.h"

struct UIContext;

namespace wmeditor {

// The whole value text of a control's stored state (enable flag first); empty without one.
std::u16string StateValue(UIContext* context, int control_id);
// The state takes `value` whole: pushed into the control, stored and the rules run for it.
void SetStateValue(UIContext* context, int control_id, std::u16string_view value);
// The stored state becomes what the control shows (the radio buttons of a group the control
// unchecked as another was clicked).
void StoreFromControl(UIContext* context, int control_id);
// The minimum and maximum texts of a control's model description; empty when it has none.
std::u16string MinimumText(UIContext* context, int control_id);
std::u16string MaximumText(UIContext* context, int control_id);

// What the Basic tab's states say about the paper: the chosen paper's size in whole
// millimetres (the print paper, or the original one when manual scale is checked or the print
// paper is 257), its orientation, and the largest width and length of the model's paper table.
struct PaperView {
  int width_mm = 0, length_mm = 0;
  bool portrait = true;
  int largest_width_mm = 0, largest_length_mm = 0;
};
PaperView ChosenPaper(UIContext* context);
// The colour mode of the Basic tab (control 18056's value; 1 is black and white).
int ColourMode(UIContext* context);

// The page-120 handler's load (the current record into the states) and save (the states into
// the current record); false without the handler or when it refuses.
bool LoadCurrentRecord(UIContext* context);
bool SaveCurrentRecord(UIContext* context);
// Every control of page 120 carries its state to its dependants and is shown again.
void RefreshEditorPage(UIContext* context);

// The number of factory watermarks of the model (F).
int FactoryWatermarkCount(UIContext* context);
// The current record takes factory watermark `index` (0-based) with its style; false when
// the model or the resource library cannot give it.
bool RestoreFactoryWatermark(UIContext* context, BYTE* record, int index);

}  // namespace wmeditor
