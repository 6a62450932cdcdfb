// Looking a ticket up in the print session.
#pragma once
#include <PrintCore/PrintCore.h>

// The ticket stored under the key ("PMPrintSettingsTicket", "PMPrinterInfoTicket"):
// kPMInvalidTicket when the session holds none.
OSStatus GetTicketFromSession(PMPrintSession session, CFStringRef key, PMTicketRef* ticket);
