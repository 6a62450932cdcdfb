// The settings engine's side of the Basic tab, kept apart from the class-library headers (the
// engine's model classes and the class library's object base share names). Every function
// does nothing (or answers empty) without a context or its mediator.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

struct UIContext;

namespace basic_tab {

// The number rules of an edit (scale 18049, copies 18054) from its observer's control record.
struct NumberRecord {
  bool found = false;  // the edit has an observer with a control record, and page 101 a handler
  int minimum = 0;
  int maximum = 0;
  std::u16string minimum_text;
  bool read_only = false;
};
NumberRecord NumberRecordOf(UIContext* context, int control_id);

// The text of the edit's stored state (its enable letter left out).
std::u16string NumberText(UIContext* context, int control_id);
// The text read as a decimal number (leading blanks and a sign allowed; 0 when it does not
// begin with one).
int NumberValue(std::u16string_view text);
// The edit's state keeps its enable letter and takes `text`; shown and stored, the rules run
// when asked. False when the edit has no observer.
bool SetNumberState(UIContext* context, int control_id, std::u16string_view text, bool run_rules);

// Page 101's handler: whether there is one, a check box of its page ticked, the value of a
// combo box, and the fit-to-page scale (empty without a handler).
bool HasBasicHandler(UIContext* context);
int BasicCheck(UIContext* context, int control_id);
int ComboValue(UIContext* context, int control_id);
std::u16string FitToPageScale(UIContext* context);

// The first item of the paper source (18051) becomes the selected one in its stored state,
// every other selected item available; no rule runs.
void SelectFirstPaperSource(UIContext* context);

}  // namespace basic_tab
