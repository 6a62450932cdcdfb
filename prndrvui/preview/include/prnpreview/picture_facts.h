// What the composed preview reads from the sheet besides the preview words: the profile
// panel's selection, the scheduled time, the release text, the installed hole punch unit and
// the Basic tab's scale.
#pragma once

#include <string>

#include "prnpreview/picture_names.h"
#include "win/windef.h"

class CMediator;
struct UIContext;

// The finishing facts of the sheet; false, with nothing filled, without a context or without
// the context's profile panel.
bool GatherFinishingFacts(UIContext* context, FinishingFacts* facts);
// The string id (the label, not the device value) of the item chosen in the hole punch unit
// list (control 18010): the item of the first '2' in its state; 0 without its observer, its
// state or such an item.
int ChosenPunchUnit(UIContext* context);
// String `id` of the mediator's resource library (at most 254 characters); empty without.
std::u16string MediatorText(UIContext* context, UINT id);
// The mediator's resource library (the paper names of the trays); null without.
HMODULE MediatorLibrary(CMediator* mediator);
// The text of the Basic tab's scale field (control 18049); false without the Basic tab.
bool BasicScaleText(UIContext* context, std::u16string* text);

inline constexpr UINT kReleaseAtPanelText = 4434;
