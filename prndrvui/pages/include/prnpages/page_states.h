// The settings engine's side of the Others tab and its dialogs, kept apart from the class
// library (a file includes either the class library or the engine's model headers): the states
// of their controls, the rules run for them, the feature handlers' saves and the model data's
// identification texts. Every function does nothing (or answers empty) without a context or
// its mediator.
#pragma once

#include <string>
#include <string_view>

#include "win/windef.h"

struct UIContext;

// The preview redraws (CMediator::NotifyPreview with no control).
void NotifyPreviewOf(UIContext* context);
// The text of an edit's stored state (the enable flag left out).
std::u16string EditStateText(UIContext* context, int control_id);
// The edit's state keeps its enable flag and takes `text`; shown, stored and the rules run.
void SetEditStateText(UIContext* context, int control_id, std::u16string_view text);
// The edit's state becomes "E" and `text`, shown and stored; no rule runs.
void ShowEditStateEnabled(UIContext* context, int control_id, std::u16string_view text);
// The window of a control's observer, or null.
HWND ObserverWindow(UIContext* context, int control_id);
// The rules for the observer of `control_id` (refresh 0).
void RunRulesFor(UIContext* context, int control_id);
// The feature handler of `page_id` writes its page into the device mode; false without one.
bool SaveHandlerPage(UIContext* context, int page_id);
// Every control of the page (its tab record) carries its restored state to its dependants.
void PropagatePage(UIContext* context, int page_id);
// The control's combo box is built again from a state made from its own window.
void RebuildFromControl(UIContext* context, int control_id);
// Identification text `n` (0 to 2) of the model data file.
std::u16string ModelIdText(UIContext* context, int n);
