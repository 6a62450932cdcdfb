// Test controls of the shim's print system: tickets as the print dialog makes them.
#pragma once
#include <PrintCore/PrintCore.h>

#include <map>
#include <string>

namespace mactest {

// A ticket with an empty PPD dictionary. Ticket references lie above 4 GiB.
PMTicketRef CreateTicket();
// A printer-info ticket whose compiled PPD is the PPD text given.
PMTicketRef CreatePrinterInfoTicket(const std::string& ppdText);
void ReleaseTicket(PMTicketRef ticket);
// Tickets alive now.
int LiveTickets();
// The session's data under the key: the ticket reference at its full width, as the print
// system stores it.
void PutTicket(PMPrintSession session, CFStringRef key, PMTicketRef ticket);
// The next close of a compiled PPD fails.
void FailNextPPDClose();
// The main keywords of a PPD text: *Keyword: "value" (quoted, over lines) or a word; keywords
// with an option, comments and other lines are skipped.
std::map<std::string, std::string> PPDMainKeywords(const std::string& text);

}  // namespace mactest
