// The job header's lines and the pages' PostScript: the job-option and print-quality lines,
// the print-mode lines, the accounting lines with the device questions and the job-monitor
// hand-off, and the per-sheet media snippets.
//
// Every header line is ANSI text ending in CR LF, appended to `text`. Texts from outside the
// driver (the device mode, the environment, libraries) lose their control characters before
// they go into a line, so a line can never end early or carry a second command; secrets
// (passwords, box numbers, department codes) are never altered: one holding such a character
// refuses the job instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drvbase/job_text.h"
#include "prndriver/devmode.h"
#include "prndriver/job.h"
#include "prndriver/uicontext.h"

class CMediator;

inline constexpr char kPjlPrint[] = "@PJL COMMENT KOVD PRINT ";

// ---- job-option and print-quality lines

// ORIENTATION ... DATAPROTO. 0 when an argument is null.
int WriteJobOptionLines(std::string& text, DEVMODEW* devmode, HANDLE printer, CMediator* mediator);
// DOCUMENTTYPE, SCREENTYPE, THINLINELIMIT, SMOOTHING. 0 for a null device mode.
int WritePrintQualityLines(std::string& text, DEVMODEW* devmode, HANDLE printer, CMediator* mediator);
// The PRINTMODE lines of the driver block's PrintMode, with the private-print password and
// store-to-box dialogs where they are needed. `user_accounts` is 1 when the device enforces
// user accounts. 0 on a null argument, a dialog not confirmed, or a secret that cannot go
// into a line.
int WritePrintModeLines(std::string& text, UIContext* context, BYTE* driver_block, HMODULE resources,
                        int user_accounts);
// The lines of a box job from the driver block's box number, name and password (the store-to-box
// dialog already confirmed); 0, and nothing written, when a field holds a control character.
int WriteBoxJobLines(std::string& text, const BYTE* driver_block);
// Sets StapleCode and PunchCode from the staple and punch positions.
void ComputeStaplePunchCodes(DEVMODEW* devmode, BYTE* driver_block, HANDLE printer, CMediator* mediator);
bool IsStaplePositionAvailable(int position, CMediator* mediator);
bool IsPunchPositionAvailable(int position, CMediator* mediator);
// The tab value text: hundredths of a millimetre with "%f"; empty for an unknown unit.
std::string TabValueText(double value, std::uint32_t units);

// ---- accounting lines

// The members the accounting worker gets; the result stays 0 until it succeeds.
struct AccountingWork {
  std::string* text = nullptr;
  DEVMODEW* devmode = nullptr;
  HANDLE printer = nullptr;
  CMediator* mediator = nullptr;
  int result = 0;
};
// Runs the worker on a thread of its own and waits for it.
void RunAccountingWorker(AccountingWork* work);
int WriteAccountingLines(std::string& text, DEVMODEW* devmode, HANDLE printer, CMediator* mediator);
// CERTIFIED and DOMAINNAME; the certified result (1 only when the device enforces user
// accounts), the device's user-account answer in `*user_accounts`.
int WriteCertifiedLines(HANDLE printer, DEVMODEW* devmode, std::string& text, CMediator* mediator, int* user_accounts);
// The department code of the job into `code` (at most five characters). False refuses the job.
bool GetJobDepartmentCode(std::u16string& code, HANDLE printer, DEVMODEW* devmode, CMediator* mediator);
// The department code stored in the user's work folder, as the Others tab shows it and the job
// sends it: the file's protected content, else the file read as plain UTF-16 text; at most five
// characters, empty when the file is missing or unreadable.
std::u16string ReadStoredDepartmentCode(HANDLE printer);
// The bytes of the department-code file (at most 4,096; empty when missing or unreadable).
std::vector<BYTE> ReadDepartmentCodeFileBytes(HANDLE printer);
// Empty or exactly five digits.
bool IsWellFormedDepartmentCode(std::u16string_view code);
int GetPrinterName(HANDLE printer, std::u16string& name);
// Starts the job-monitor entry through rundll32 and waits for it (at most kJobMonitorWaitMs).
int StartJobMonitor(const char* submission_id, std::u16string_view printer_name, HANDLE printer, CMediator* mediator);
inline constexpr unsigned kJobMonitorWaitMs = 60000;
inline constexpr std::size_t kJobMonitorCommandChars = 260;


// ---- per-sheet PostScript

// What the sheet's page is printed with.
struct SheetSettings {
  int media_type = 0;
  int paper_source = 0;
  bool duplex = false;
  bool tumble = false;
  int page = 0;
};
// The insert table's entry for the page (all zero when the page has none).
struct InsertSettings {
  int media_type = 0;
  int paper_source = 0;
  bool both_sides = false;
  bool tumble = false;
  int kind = 0;
  int page = 0;
};
// Each appends to `out` and returns the number of bytes it appended.
std::size_t WritePageSizeSnippet(std::string& out, CMediator* mediator, const DEVMODEW* devmode);
std::size_t WriteTrayPageSizeSnippet(std::string& out, CMediator* mediator, int paper_source, const DEVMODEW* devmode,
                                     JobContext* job);
std::size_t WriteBlankBackSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                  CMediator* mediator, const DEVMODEW* devmode, JobContext* job);
std::size_t WriteInsertPageSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                   CMediator* mediator, const DEVMODEW* devmode, JobContext* job);
std::size_t WriteAfterOneSidedInsertSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                            CMediator* mediator, const DEVMODEW* devmode, JobContext* job);
std::size_t WriteAfterTwoSidedInsertSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                            CMediator* mediator, const DEVMODEW* devmode, JobContext* job);
std::size_t WriteFirstOrInsertPageSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                          CMediator* mediator, const DEVMODEW* devmode, JobContext* job);
// The PostScript of one page for the job context (the body of GuiStartSheet after the
// mediator and device settings are in place and the device mode is repaired): the result
// (1 or 4); the text in `out`.
int ComposeSheet(std::string& out, DEVMODEW* devmode, JobContext* job, std::int16_t* duplex_back_side);
