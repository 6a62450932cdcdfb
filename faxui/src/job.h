// The fax job start: the job header the rendering kit's plug-in puts in place of
// "@PJL SET GUISTARTJOB=1", composed in memory.
#pragma once

#include <string>

#include "destinations.h"
#include "win/wingdi.h"

namespace fax {

inline constexpr int kJobOk = 1;
inline constexpr int kJobGrowBuffer = 2;
inline constexpr int kJobFailed = -1;

// Resource strings the job start uses.
inline constexpr UINT kWarningCaption = 1505;
inline constexpr UINT kCodeNotValid = 1506;
inline constexpr UINT kNoRecipients = 1512;
inline constexpr UINT kUnknownUser = 1515;
inline constexpr UINT kVersionParts[] = {1516, 1518, 1517};

// GuiStartJob: 1 the header is in the buffer; 2 the buffer is too small and *size holds the
// bytes needed (nothing is consumed: the next call finds the same recipients); -1 no header.
int StartFaxJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record);

// The parts of the header, each appended to `text`.
// CERTIFIED and DOMAINNAME on a network port; 1 when the device enforces user accounts.
int WriteCertifiedLines(HANDLE printer, std::string& text);
// 1 when the job may go on; the device may replace the device mode's department code.
int CheckDepartmentCode(HANDLE printer, DEVMODEW* devmode);
// One line per recipient, then PRINTMODE and the two counts (the entries listed, not the
// file's trailer).
void WriteRecipientLines(const RecipientNode& head, std::string& text);
// Lines XQ to CHARCODE; false when the resource or IP-address library is missing.
bool WriteFaxJobLines(HANDLE printer, DEVMODEW* devmode, std::string& text, std::string* submission_id);
// Starts the job monitor (not waited for); 1 started.
int StartJobMonitor(const std::string& submission_id, std::u16string_view printer_name, HANDLE printer);

}  // namespace fax
