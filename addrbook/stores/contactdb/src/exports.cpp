// The exported functions: each forwards to the library's one Database. An allocation
// failure inside an operation gives -8.
#include <new>

#include "contactdb/contactdb.h"
#include "contactdb/database.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// Text `id` of the language library, loaded by its plain name and freed again; trailing
// blanks removed. A text the library lacks is reported in a message box and counts as empty.
int LoadLanguageText(int id, std::string* text) {
  // Each call loads and frees the module afresh, so no handle outlives the function. A failed load
  // returns kLanguageMissing without a message box; only a text missing from a loaded library
  // shows one.
  HMODULE module = LoadLibraryW(u"ablang.dll");
  if (!module) return contactdb::kLanguageMissing;
  char buffer[256] = {};
  // LoadStringA cuts a longer text to fit the buffer and ends it with a zero, so at most 255 bytes
  // arrive. It returns 0 when the library has no such text.
  int n = LoadStringA(module, static_cast<UINT>(id), buffer, sizeof buffer);
  // Freed before the result is looked at, so both paths below release the module; the text already
  // lies in the local buffer.
  FreeLibrary(module);
  if (n <= 0) {
    MessageBoxW(nullptr, u"Failed to load the string from the Language Dll", u"Korvath Norv AddressBook",
                MB_OK | MB_ICONERROR);
    return contactdb::kTextMissing;
  }
  text->assign(buffer);
  while (!text->empty() && (text->back() == ' ' || text->back() == '\t')) text->pop_back();
  return contactdb::kTextLoaded;
}

// The one instance is built at the first exported call that needs it, not while the library is
// being loaded. The exports share its open book and its enumeration positions, so a call made by
// one caller affects the next.
contactdb::Database& Db() {
  static contactdb::Database db(LoadLanguageText);
  return db;
}

// Runs one operation and turns only std::bad_alloc into a result code; any other exception passes
// on. The exports that use it call Db() inside the lambda, so an allocation failure while the
// database itself is being built is covered too, and the next call tries that construction again.
template <typename F>
std::int32_t Guard(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return contactdb::kNoMemory;
  }
}

}  // namespace

using contactdb::ContactRecord;
using contactdb::ContactSearchCriterion;
using contactdb::ContactSearchResult;

std::int32_t Open(const char* name, char mode) {
  return Guard([&] { return Db().Open(name, mode); });
}
// Returns nothing, so there is no result that could carry kNoMemory, and the call goes to the
// database without Guard.
void Close() { Db().Close(); }
std::int32_t AddNewContact(ContactRecord* r, std::int32_t g, std::int32_t mode, const char* book) {
  return Guard([&] { return Db().AddNewContact(r, g, mode, book); });
}
std::int32_t AddNewGroup(const char* name, std::int32_t g, const char* book, std::int32_t mode, const char* furigana,
                         const void* extra) {
  return Guard([&] { return Db().AddNewGroup(name, g, book, mode, furigana, extra); });
}
std::int32_t GetContact(ContactRecord* r) {
  return Guard([&] { return Db().GetContact(r); });
}
std::int32_t DeleteContact(std::int32_t g, std::int32_t k) {
  return Guard([&] { return Db().DeleteContact(g, k); });
}
std::int32_t DeleteGroup(std::int32_t g) {
  return Guard([&] { return Db().DeleteGroup(g); });
}
std::int32_t GetGroupCount() {
  return Guard([&] { return Db().GetGroupCount(); });
}
std::int32_t GetFirstContact(std::int32_t g) {
  return Guard([&] { return Db().GetFirstContact(g); });
}
std::int32_t GetNextContact(std::int32_t g, std::int32_t* members, char* furigana, char* extra) {
  return Guard([&] { return Db().GetNextContact(g, members, furigana, extra); });
}
std::int32_t GetContactCount() {
  return Guard([&] { return Db().GetContactCount(); });
}
std::int32_t FindByPerson(const char* first, const char* fax, const char* email, ContactSearchResult* result,
                          const char* book) {
  return Guard([&] { return Db().FindByPerson(first, fax, email, result, book); });
}
std::int32_t GetGroupName(char* name, std::int32_t* g, char* furigana) {
  return Guard([&] { return Db().GetGroupName(name, g, furigana); });
}
std::int32_t PopulateContact(ContactRecord* r) {
  return Guard([&] { return Db().PopulateContact(r); });
}
std::int32_t RetriveNewGroupKey() {
  return Guard([&] { return Db().RetriveNewGroupKey(); });
}
std::int32_t RetriveOneTouchId(ContactRecord* r) {
  return Guard([&] { return Db().RetriveOneTouchId(r); });
}
std::int32_t FindDetailContact(ContactSearchCriterion* c, std::int32_t count, ContactSearchResult* result,
                               const char* book) {
  return Guard([&] { return Db().FindDetailContact(c, count, result, book); });
}
std::int32_t DeleteFromGroup(std::int32_t k) {
  return Guard([&] { return Db().DeleteFromGroup(k); });
}
std::int32_t GroupPaste(std::int32_t src, const char* book, std::int32_t dst) {
  return Guard([&] { return Db().GroupPaste(src, book, dst); });
}
std::int32_t RetrivePublicOneTouchId(ContactRecord* r) {
  return Guard([&] { return Db().RetrivePublicOneTouchId(r); });
}
