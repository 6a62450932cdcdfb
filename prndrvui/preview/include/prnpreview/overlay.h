// The overlay side of the sheet: asking for a new overlay's name when the overlay print mode is
// chosen (template 145), the list-full notice (142), the overwrite question (144, shared with
// the profiles), and pointing the private part to the overlay file the job writes.
//
// PromptNewOverlay and PrepareOverlayJob are the preview's overlay hooks (prnhandlers/preview_hooks.h),
// with the name lists' (prnpreview/name_list.h).
#pragma once

#include "win/windef.h"

struct UIContext;

// The overlay combo box of the effect panel (item 0 stands for no overlay) and the print mode.
inline constexpr int kOverlayCombo = 18005;
inline constexpr int kPrintModeCombo = 18693;
inline constexpr int kOverlayPrintMode = 9;

// Templates of the resource library.
inline constexpr WORD kOverlayFullTemplate = 142;
inline constexpr WORD kOverwriteTemplate = 144;
inline constexpr WORD kNewOverlayNameTemplate = 145;

// Asks for a new overlay name over `parent`. 0 without a context, without the effect panel or
// without an observer of the overlay combo box; 1 without a print-job panel; otherwise the
// print-job panel's overlay-accepted flag after OK, 0 after Cancel or after the list-full
// notice (20 overlays listed), 1 when the dialog could not be shown.
int PromptNewOverlayName(UIContext* context, HWND parent);

// The overwrite question (144) over `parent`: IDOK or IDCANCEL (-1 when it could not be shown).
INT_PTR RunOverwriteDialog(UIContext* context, HWND parent);

// Asks for a new overlay name over the print-job panel (nothing without a context).
void PromptNewOverlay(UIContext* context);
// Points the private part to the overlay file to write: its name, its base name and the work
// folder; 1 when done.
int PrepareOverlayJob(UIContext* context, const WCHAR* file_name);
