// The print system's calls the print-dialog extension makes: the print session's data, tickets
// with their PPD dictionary, and the compiled PPD of a printer-info ticket.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaquePMPrintSession* PMPrintSession;
typedef struct OpaquePMTicketRef* PMTicketRef;
typedef struct OpaquePMCompiledPPD* PMCompiledPPD;

static const OSStatus kPMInvalidPDEContext = -9530;
static const OSStatus kPMGeneralError = -30870;
static const OSStatus kPMInvalidTicket = -30891;
static const OSStatus kPMKeyNotFound = -30895;

#define kPDE_PMPrinterInfoRef CFSTR("PMPrinterInfoTicket")
#define kPDE_PMPrintSettingsRef CFSTR("PMPrintSettingsTicket")

// The data stored under a key; not retained for the caller.
OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef* data);
OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data);
OSStatus PMCreateSession(PMPrintSession* out);
OSStatus PMRelease(PMPrintSession session);

// The ticket's PPD dictionary (owned by the ticket).
OSStatus PMTicketGetPPDDict(PMTicketRef ticket, CFMutableDictionaryRef* dict);

// The compiled PPD of a printer-info ticket; main keywords by a length-prefixed name, their
// values length-prefixed (a value longer than 255 characters is not found).
OSStatus PMTicketOpenCompiledPPD(PMTicketRef printerInfo, PMCompiledPPD* out);
OSStatus PMPPDGetMainKeyword(PMCompiledPPD ppd, ConstStr255Param keyword, Str255 value);
OSStatus PMPPDCloseCompiledPPD(PMCompiledPPD ppd);

#ifdef __cplusplus
}
#endif
