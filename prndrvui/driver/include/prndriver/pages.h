// The pages of the driver's property sheets: one dialog procedure per page kind, registered
// by AddPropertyPages with the page's empty template (127, 140 or 152) of the resource
// library. Each page keeps the sheet's UIContext in its DWLP_USER slot.
//
// The visible content of a page is its tab: a class-library dialog (template 101, 153, 124,
// 106, 107, 149, 108 or 109) that the first page of a sheet to initialise creates, for every
// page of that sheet, as its own child; each page takes its tab over when it is first shown.
// A table from tab template to creator makes the tab objects; a template without a creator
// gets a placeholder that binds the tab's observers to the tab's controls.
#pragma once

#include "prndriver/apply.h"
#include "win/winuser.h"

struct UIContext;
class CPageTab;  // prndriver/page_tab.h

using TabCreator = CPageTab* (*)(int page_index, UIContext* context);
// The creator of tab template `tab_template` (a later registration replaces an earlier one).
void RegisterTabCreator(WORD tab_template, TabCreator creator);
// The tab template of a page index (101 Basic, 153 Finishing, 124 Paper Handling, 106 Effect,
// 107 Image Quality, 149 Others, 108 Fonts, 109 Configuration); 0 outside 0 to 7.
WORD TabTemplate(int page_index);
// The context's tab object of a page index, or null.
CPageTab* PageTabOf(UIContext* context, int page_index);
// Once per sheet: destroys the panels the created tabs host and frees what the tabs hold beyond
// their windows (the Finishing tab's bitmaps, the Fonts tab's option table and brush), then
// marks the context torn down.
void TeardownAllTabs(UIContext* context);

// The mediator's side of the hosting (kept apart from the class-library headers): the tab's
// observers bound to its window, and the context attached to every feature handler.
void AttachTabObservers(UIContext* context, int tab_id, HWND tab);
// A command of a tab's or panel's control to the observer of its page: the observer's answer,
// or -1 when the page has no observer group.
int RouteTabCommand(UIContext* context, int tab_id, WPARAM wparam, LPARAM lparam);
void AttachContextToHandlers(UIContext* context);

// Page procedures by page index 0 to 7.
INT_PTR BasicPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR FinishingPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR PaperHandlingPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR EffectPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR ImageQualityPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR OthersPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR FontsPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR ConfigurationPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

// Panel procedures: the preview pane at control 18469 of the tab creating it (its own size)
// or over control 1010 of its parent's object (the anchor's size), the print-job panel at
// 18725 and the profile panel at 18179 of the tab creating them, placed in the tab order after
// a control of the tab's kind. In a device sheet the panels are made but neither placed nor
// shown.
INT_PTR PreviewPaneProc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR PreviewPaneFitProc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR PrintJobPanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR ProfilePanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam);
// Creates the print-job panel (template 102) and then the profile panel (156) as children of
// the tab; nonzero when both were created.
int CreateJobAndProfilePanels(HINSTANCE resources, HWND tab, UIContext* context);
inline constexpr WORD kPreviewPaneTemplate = 129;
inline constexpr WORD kPrintJobPanelTemplate = 102;
inline constexpr WORD kProfilePanelTemplate = 156;

// The empty page templates: most pages use 127; the Effect page always 140 and the Others
// page always 152, the ids the pages select by PSM_SETCURSELID.
inline constexpr WORD kPageTemplate = 127;
inline constexpr WORD kEffectPageTemplate = 140;
inline constexpr WORD kOthersPageTemplate = 152;

// The help context id of a page index (0x1000 Basic ... 0x8000 Configuration; Image Quality
// 0x4000, Effect 0x5000); 0 outside 0 to 7.
DWORD PageHelpContext(int page_index);
