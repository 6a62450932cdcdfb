#include "apple-utilities.h"

#include <cstring>

// The session keeps the ticket reference as data of a pointer's width; data of any other length
// is no ticket.
OSStatus GetTicketFromSession(PMPrintSession session, CFStringRef key, PMTicketRef* ticket) {
  if (!ticket) return paramErr;
  *ticket = nullptr;
  CFTypeRef data = nullptr;
  if (PMSessionGetDataFromSession(session, key, &data) != noErr || !data || CFGetTypeID(data) != CFDataGetTypeID() ||
      CFDataGetLength(static_cast<CFDataRef>(data)) != static_cast<CFIndex>(sizeof(PMTicketRef)))
    return kPMInvalidTicket;
  std::memcpy(ticket, CFDataGetBytePtr(static_cast<CFDataRef>(data)), sizeof(PMTicketRef));
  return *ticket ? noErr : kPMInvalidTicket;
}
