// The pages of the driver's property sheets: one dialog procedure per page kind, registered
// by AddPropertyPages with the page's empty template (127, 140 or 152) of the resource
// library. Each page keeps the sheet's UIContext in its DWLP_USER slot.
#pragma once

#include "win/winuser.h"

struct UIContext;

// Page procedures by page index 0 to 7.
INT_PTR BasicPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR FinishingPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR PaperHandlingPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR EffectPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR ImageQualityPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR OthersPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR FontsPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR ConfigurationPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// The empty page templates: most pages use 127; the Effect page always 140 and the Others
// page always 152, the ids the pages select by PSM_SETCURSELID.
inline constexpr WORD kPageTemplate = 127;
inline constexpr WORD kEffectPageTemplate = 140;
inline constexpr WORD kOthersPageTemplate = 152;

// The help context id of a page index (0x1000 Basic ... 0x8000 Configuration; Image Quality
// 0x4000, Effect 0x5000); 0 outside 0 to 7.
DWORD PageHelpContext(int page_index);
