// The profile panel (template 156) that each of the six document tabs hosts: the profile combo
// box 18606 (sorted; item 0 stands for no profile), Save Profile (18062) and Delete (18061);
// the name dialog (141), the list-full dialog with its temporary profile (142) and the delete
// confirmation (143). The six panels show the same list and the same selection.
//
// Kept apart from the engine's headers: what the panel asks of the settings goes through
// prnpreview/profile_ops.h.
#pragma once

#include "win/windef.h"

struct UIContext;

inline constexpr WORD kProfileNameTemplate = 141;
inline constexpr WORD kProfileFullTemplate = 142;
inline constexpr WORD kDeleteConfirmTemplate = 143;
inline constexpr int kProfileCombo = 18606;
inline constexpr int kSaveProfileButton = 18062;
inline constexpr int kDeleteProfileButton = 18061;

// Refills the six panels' combo boxes from the list and selects the profile saved last (item 0
// and Delete disabled for the temporary profile or a name not listed); nothing unless all six
// document tabs have their panel.
void RefreshProfileCombos(UIContext* context);
// Save Profile: the name dialog while fewer than 20 profiles are listed (or the temporary one
// is chosen among 20 and it), else the list-full dialog, over `parent`.
void PromptNewProfileName(UIContext* context, HWND parent);
// Deletes the profile selected on the Basic tab's panel and resets all six panels.
void DeleteSelectedProfile(UIContext* context);
// The delete confirmation (143) over `parent`: IDOK when the user confirmed.
INT_PTR RunDeleteConfirmation(UIContext* context, HWND parent);
// Registers the panel's class for template 156 with the page hosting.
void RegisterProfilePanel();
