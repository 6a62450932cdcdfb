// The settings engine's side of the tab-paper dialog (page 122), free of the class library: the
// states of its controls, the observers that show them and the feature handlers' loads and saves.
// Every function does nothing (or answers empty, 0 or the given default) without a context, its
// mediator or the control's observer.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

struct UIContext;
class CState;

namespace tabpaper {

// The value of print paper 18050 as the Basic page's handler reports it.
int PrintPaper(UIContext* context);
// The item data of the selected item of the combo box bound to `control_id`; -1 without one.
int SelectedItemData(UIContext* context, int control_id);
// The item data at `position` of the combo box bound to `control_id`; -1 without one.
int ItemDataAt(UIContext* context, int control_id, int position);
// Page 122's observers bound to `dialog`, which becomes the page's window; the manufacturer's
// observer forgets its pending state first.
void BindPage(UIContext* context, HWND dialog);
// The text of an edit as page 122's handler reads it (its stored state without the flag).
std::u16string EditText(UIContext* context, int control_id);
// Whether a radio button's stored state is checked.
bool RadioChecked(UIContext* context, int control_id);
// The whole value of a stored state ("" without one).
std::u16string StoredValue(UIContext* context, int control_id);
// The enable letter of a state built from the control's window ('E' without one).
char16_t WindowFlag(UIContext* context, int control_id);
// The text of a state built from the control's window, without its enable letter.
std::u16string WindowText(UIContext* context, int control_id);
// A state built from the edit's window takes `text` behind its own letter; the observer shows it
// and the store takes it.
void StoreEditValue(UIContext* context, int control_id, std::u16string_view text);
// `state` becomes `letter` and `text`.
void SetStateText(CState& state, char16_t letter, std::u16string_view text);
// The stored state of a control shown in its window.
void ShowStored(UIContext* context, int control_id);
// The stored state of a control with its first letter replaced, shown (and so stored).
void ShowWithLetter(UIContext* context, int control_id, char16_t letter);
// The rules adjust and store the control's state, which is then shown.
void AdjustAndShow(UIContext* context, int control_id);
// The combo position of the stored manufacturer of `paper` (266 letter tab, 267 A4 tab), selected
// and stored; `fallback` for another paper or a value the combo does not hold.
int SelectStoredManufacturer(UIContext* context, int paper, int fallback);
// Page 122's handler: the unit and the two edits from, or into, the job settings of the paper.
void LoadTabSettings(UIContext* context);
void SaveTabSettings(UIContext* context);
// Whether page 122 has a feature handler.
bool HasHandler(UIContext* context);

}  // namespace tabpaper
