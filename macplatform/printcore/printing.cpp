// The print session, tickets with their PPD dictionary and the compiled PPD of a printer-info
// ticket. A ticket reference is a number above 4 GiB that the shim looks up in its table, so
// a reference cut to 32 bits finds nothing.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "cf/object.h"
#include <mactesting/printing.h>

// Keeps each session as a list of retained key and value pairs, and tickets in one process-wide
// table keyed by made-up reference numbers. A ticket is registered by CreateTicket, and PutTicket
// stores its number as data in a session; a client reads the number back and passes it to the
// ticket calls, which look it up with Find. g_lock guards the ticket table, while sessions and
// opened PPDs have no lock of their own.
struct OpaquePMPrintSession {
  std::vector<std::pair<CFStringRef, CFTypeRef>> data;
};

// Holds a copy of the ticket's keywords, so it stays usable after the ticket is released.
struct OpaquePMCompiledPPD {
  std::map<std::string, std::string> keywords;
};

namespace {

// The low 32 bits are zero, so a reference cut to 32 bits becomes 0, 0x40, 0x80 and so on, far
// below the numbers in the table.
constexpr std::uintptr_t kTicketBase = 0x7A5500000000;  // well above 4 GiB

struct Ticket {
  Ticket() = default;
  // A copy would hold the same dictionary without a retain of its own, and the two destructors
  // would release it twice.
  Ticket(const Ticket&) = delete;
  ~Ticket() {
    if (ppd) CFRelease(ppd);
  }
  CFMutableDictionaryRef ppd = nullptr;
  bool hasCompiledPPD = false;
  std::map<std::string, std::string> keywords;
};

std::mutex g_lock;
std::map<std::uintptr_t, std::unique_ptr<Ticket>> g_tickets;
std::uintptr_t g_next = kTicketBase;
std::atomic<bool> g_failClose{false};

// The caller holds g_lock, and the pointer is good only while it does, since ReleaseTicket may
// erase the entry. The reference is compared as a number and not dereferenced, so a null or stale
// one simply gives null.
Ticket* Find(PMTicketRef ref) {
  auto it = g_tickets.find(reinterpret_cast<std::uintptr_t>(ref));
  return it == g_tickets.end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" {

OSStatus PMCreateSession(PMPrintSession* out) {
  if (!out) return paramErr;
  *out = new OpaquePMPrintSession();
  return noErr;
}

OSStatus PMRelease(PMPrintSession s) {
  if (!s) return paramErr;
  for (auto& [k, v] : s->data) {
    CFRelease(k);
    CFRelease(v);
  }
  delete s;
  return noErr;
}

OSStatus PMSessionSetDataInSession(PMPrintSession s, CFStringRef key, CFTypeRef data) {
  if (!s || !key || !data) return paramErr;
  // Retained before the old value is released: when the same object is stored again and the
  // session has the last reference, the other order would free it.
  CFRetain(data);
  for (auto& e : s->data) {
    if (CFEqual(e.first, key)) {
      CFRelease(e.second);
      e.second = data;
      return noErr;
    }
  }
  s->data.emplace_back(static_cast<CFStringRef>(CFRetain(key)), data);
  return noErr;
}

OSStatus PMSessionGetDataFromSession(PMPrintSession s, CFStringRef key, CFTypeRef* data) {
  if (data) *data = nullptr;
  if (!s || !key || !data) return paramErr;
  for (auto& e : s->data) {
    if (CFEqual(e.first, key)) {
      *data = e.second;
      return noErr;
    }
  }
  return kPMKeyNotFound;
}

OSStatus PMTicketGetPPDDict(PMTicketRef ref, CFMutableDictionaryRef* dict) {
  if (dict) *dict = nullptr;
  if (!dict) return paramErr;
  std::lock_guard<std::mutex> lock(g_lock);
  Ticket* t = Find(ref);
  if (!t) return kPMInvalidTicket;
  *dict = t->ppd;
  return noErr;
}

OSStatus PMTicketOpenCompiledPPD(PMTicketRef ref, PMCompiledPPD* out) {
  if (out) *out = nullptr;
  if (!out) return paramErr;
  std::lock_guard<std::mutex> lock(g_lock);
  Ticket* t = Find(ref);
  if (!t) return kPMInvalidTicket;
  // The flag tells a plain ticket from a printer-info ticket whose PPD yielded no keywords; the
  // latter still opens.
  if (!t->hasCompiledPPD) return kPMKeyNotFound;
  *out = new OpaquePMCompiledPPD{t->keywords};
  return noErr;
}

OSStatus PMPPDGetMainKeyword(PMCompiledPPD ppd, ConstStr255Param keyword, Str255 value) {
  if (!ppd || !keyword || !value) return paramErr;
  // The first byte is the length and the text starts after it, so 05 followed by "Model" looks up
  // those five characters.
  auto it = ppd->keywords.find(std::string(reinterpret_cast<const char*>(keyword + 1), keyword[0]));
  if (it == ppd->keywords.end()) return kPMKeyNotFound;
  // The length must fit in one byte: 256 would be stored as 0. The buffer is left untouched in
  // this case.
  if (it->second.size() > 255) return kPMGeneralError;
  value[0] = static_cast<unsigned char>(it->second.size());
  std::copy(it->second.begin(), it->second.end(), value + 1);
  return noErr;
}

OSStatus PMPPDCloseCompiledPPD(PMCompiledPPD ppd) {
  if (!ppd) return paramErr;
  delete ppd;
  // The PPD is already deleted even when an error is reported, so the caller must not close it
  // again. The exchange clears the flag, so one request fails one close.
  return g_failClose.exchange(false) ? kPMGeneralError : noErr;
}

}  // extern "C"

std::map<std::string, std::string> mactest::PPDMainKeywords(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    std::size_t next = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line[0] == '*' && line[1] != '%') {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::string key = line.substr(1, colon - 1);
        // A key with an option, such as "PageSize A4", is not stored, but its value is still
        // parsed, so that the further lines of a quoted value are not taken for keywords.
        const bool main = !key.empty() && key.find_first_of(" \t/") == std::string::npos;
        std::size_t v = colon + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
        std::string value;
        if (v < line.size() && line[v] == '"') {
          // A quoted value may run over lines; it ends at the next quote.
          const std::size_t start = i + v + 1;
          // Searched in the whole text, because line ends at the first newline; start is the
          // line's offset plus the position after the opening quote.
          const std::size_t close = text.find('"', start);
          value = text.substr(start, close == std::string::npos ? std::string::npos : close - start);
          if (close == std::string::npos) {
            next = text.size();
          } else {
            const std::size_t eol = text.find('\n', close);
            next = eol == std::string::npos ? text.size() : eol + 1;
          }
        } else {
          value = line.substr(v);
          while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        }
        // The first occurrence of a keyword wins; later ones are ignored.
        if (main && !out.count(key)) out[key] = value;
      }
    }
    i = next;
  }
  return out;
}

PMTicketRef mactest::CreateTicket() {
  std::lock_guard<std::mutex> lock(g_lock);
  auto t = std::make_unique<Ticket>();
  t->ppd = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const std::uintptr_t ref = g_next;
  // Numbers are not used again after a release, so an old reference cannot reach a newer ticket.
  g_next += 0x40;
  g_tickets[ref] = std::move(t);
  return reinterpret_cast<PMTicketRef>(ref);
}

PMTicketRef mactest::CreatePrinterInfoTicket(const std::string& ppdText) {
  PMTicketRef ref = CreateTicket();
  // Taken only after CreateTicket has returned: that function locks the same mutex, which is not
  // recursive, and would otherwise deadlock.
  std::lock_guard<std::mutex> lock(g_lock);
  Ticket* t = Find(ref);
  t->hasCompiledPPD = true;
  t->keywords = PPDMainKeywords(ppdText);
  return ref;
}

void mactest::ReleaseTicket(PMTicketRef ref) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_tickets.find(reinterpret_cast<std::uintptr_t>(ref));
  if (it == g_tickets.end()) return;
  g_tickets.erase(it);
}

int mactest::LiveTickets() {
  std::lock_guard<std::mutex> lock(g_lock);
  return static_cast<int>(g_tickets.size());
}

void mactest::PutTicket(PMPrintSession session, CFStringRef key, PMTicketRef ticket) {
  // Copies the eight bytes of the reference itself, so the data does not depend on the local
  // variable. The session retains the object, which is why it is released here.
  CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&ticket), sizeof ticket);
  PMSessionSetDataInSession(session, key, d);
  CFRelease(d);
}

void mactest::FailNextPPDClose() { g_failClose = true; }
