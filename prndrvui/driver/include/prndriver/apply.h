// The apply of the driver's sheets: what OK and Apply turn into the device mode and the
// printer data. A document sheet checks the print mode's prompts and the department code,
// writes the department-code file, runs the Effect tab's step, copies the black-and-white
// settings, lets every feature handler save its page, computes the staple and punch codes,
// seals the private part and reports page 0 to the property-sheet service. A device sheet lets
// the handlers save and runs the Fonts (page 6) and Configuration (page 7) steps.
//
// Kept apart from the class-library headers (prndriver/page_tab.h): the tab objects are
// reached through the hosting's functions declared here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <memory>

#include "win/windef.h"
#include "win/winuser.h"

struct UIContext;
class CMediator;
class CObserver;

// Apply results: accepted, the Effect page refused, the department code refused, a print-mode
// prompt cancelled. A result equal to a page index names the refusing page.
inline constexpr int kApplyAccepted = -1;
inline constexpr int kApplyEffectRefused = 3;
inline constexpr int kApplyDepartmentCodeRefused = 5;
inline constexpr int kApplyPromptCancelled = 28;

// The department code's edit box on the Others tab, and the file it goes to in the user's
// work folder: 520 bytes (the code as UTF-16, at most 259 characters, zero-filled), protected
// for the current user.
inline constexpr int kDepartmentCodeControl = 1006;
inline constexpr char16_t kDepartmentCodeFileName[] = u"enk.wsp";
inline constexpr std::size_t kDepartmentCodeBytes = 520;

// The sheet's apply (UIContext::Apply); `focus_dialog` and `focus_control` are set only with
// result 5 (the Others tab and its department-code edit).
class CPageTab;
int ApplyContext(UIContext* context, CPageTab** focus_dialog, HWND* focus_control);

// Every handler's save and the control snapshot, the staple and punch codes, the media fields'
// last bytes, the marks, the checksum and the page's result to the service.
void FinishDevmodeApply(UIContext* context, int page_index);
// The staple word (low byte L, high byte H, each a 7-bit value with a flag in its top bit) for
// the orientation, the 1-based staple position, the device paper code, the 1-based punch
// position and the device's output option code; `fixed_corner` (staple position value 5 in the
// job settings) gives 0x0400 before the punch and output option rules.
std::uint16_t StapleWord(bool portrait, int position, int paper_code, int punch_position, int output_option,
                         bool fixed_corner);
// The word from the controls' states into the context's job settings and the private part.
void ComputeStapleWord(UIContext* context);
void ComputePunchCode(UIContext* context);
// The device paper code of a paper name's string id (4006 A4 -> 1 ...; 2 for any other).
int PaperCodeOfStringId(int string_id);
// The paper code of a combo item: its item data's code; the index itself without a combo window.
int PaperCodeOfItem(CObserver* combo, int item_index);
// CPSFUNC_SET_RESULT with CPSUI_OK for the page; what the service returns (0 without one).
LONG_PTR ReportPageResult(UIContext* context, int page_index);
// Replaces the department-code file with `code` protected for the user: written to a
// temporary file first and moved over the old one, which is removed when the new one cannot
// be written (a job never takes a stale code). 1 when written; 0 with the thread's last error
// saying why.
int WriteDepartmentCodeFile(UIContext* context, std::u16string_view code);
int WriteDepartmentCodeFile(HANDLE printer, std::u16string_view code);

// The Others tab's rule over the department code in the state of its edit box: what the job
// accepts (empty, or exactly five digits) other than "00000"; 0 without a context.
int AcceptDepartmentCodeOf(UIContext* context);

// ---- tab steps
// The device sheet's Configuration step: the loaded papers and the pages per minute under the
// printer's directory-service key, then page 7 reported.
void ApplyConfigurationTab(UIContext* context);
// The Effect step: 1 to go on, 0 when the watermark step refused (the apply then gives 3).
int ApplyEffectTab(UIContext* context);
// The chosen watermark rendered when it must be, the list written, the device mode's watermark
// fields set; 0 when the printer is paused and a watermark had to be rendered.
int ApplyWatermark(UIContext* context);
// The "may be too large" dialog (template 128): 0 to continue, 1 to correct the watermark.
INT_PTR CALLBACK WatermarkTooLargeProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// "PaperSizes": 6 bytes per paper of the model's table for "600,600".
void WritePaperSizes(UIContext* context);
// The Fonts step: the font option into the device mode and DeviceInfo, the substitution
// lists into the printer data, page 6 reported.
void ApplyFontsTab(UIContext* context);
void SaveFontSubstitutions(UIContext* context, int option);
// The default list (pairs of model fonts installed on the display, each mapped to itself);
// its size in bytes, written into `buffer` when given (zeroed first).
int BuildDefaultFontSubstitutions(UIContext* context, WCHAR* buffer, int size_bytes);
// Face names of the model description file's font records with their type bytes, a record
// named as the one before it left out.
std::vector<std::pair<std::u16string, int>> ModelFonts(UIContext* context);
DWORD WriteFontSubs(HANDLE printer, const WCHAR* list, DWORD size_bytes);
DWORD WriteFontSubAll(HANDLE printer, const WCHAR* list, DWORD size_bytes);

// ---- what the apply asks of the tabs (pages.cpp)
// The Others tab's answer for the department code: 1 acceptable, 0 not (also without a tab).
int OthersTabAcceptsDepartmentCode(UIContext* context);
// One row of the Fonts tab's substitution table: the TrueType face and its device font (string
// 4203 when the face is downloaded).
struct FontSubstitutionRow {
  std::u16string face, device;
};
// The rows of the Fonts tab's table and the combo index selected in its option combo (18001);
// -1 when none is selected. False without a Fonts tab object.
bool ReadFontsTab(UIContext* context, std::vector<FontSubstitutionRow>* rows, int* option_index);

// ---- the watermark renderer and list (watermark_render.cpp, watermark_list.cpp)
// The watermark list: the user's list file of the printer read into `list`; the
// index of its last record (the template), 0 when there is no usable list. And the template
// record's fill of a zeroed record.
int ReadWatermarkList(std::unique_ptr<BYTE[]>* list, HANDLE printer);

void InitWatermarkTemplate(BYTE* record, HANDLE printer, CMediator* mediator);

// Renders the watermark record through the driver's "WM.EXE": 1 when the monochrome pass
// rendered (the renderer's own result code, whose meaning is the renderer's, in
// `*renderer_result` when given), 0 when the exchange failed. Afterwards the record's paths
// name only rendered files that exist.
int RunWatermarkRenderer(UIContext* context, BYTE* record, int32_t* renderer_result = nullptr);
// Writes records 0 to `count` of `list` over the user's list file (never past the context's
// block when `list` is the context's); 1 when written.
int WriteWatermarkList(UIContext* context, const BYTE* list, int count);
// The overlay and profile services of the preview library: prnhandlers/preview_hooks.h.
