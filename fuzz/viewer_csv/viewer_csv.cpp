// Any bytes as a CSV import under a single-byte and a double-byte code page, over books in
// memory: no book stays open, the limits hold, every stored text ends inside its field and
// never in a cut character; and the contacts stored, exported as viewer lines and imported
// again, come back equal to what was stored.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../addrbook/viewer/tests/memory_books.h"
#include "csv.h"
#include "plat/codepage.h"

namespace {

using contactdb::ContactRecord;
namespace csv = abviewer::csv;

// Each input goes through ImportBytes once per code page into fresh in-memory books. The contacts
// this leaves in ImportConDB are checked field by field, then those accepted by PassesViewerChecks
// are written as CSV lines and imported a second time into another set of books. The two sets are
// compared record by record in the order they are walked. A broken rule ends in abort, which the
// fuzzer reports as a crash.
void CheckText(const char* field, std::size_t width, unsigned cp) {
  const std::size_t n = strnlen(field, width);
  if (n == width) std::abort();
  // A lead byte takes the next byte with it, so trail bytes are not tested as characters of their
  // own. Under 932 the two bytes 41 83 hex give n = 2: at i = 1 the lead byte moves i to 2, which
  // is not below n, so the character is cut and the run aborts.
  for (std::size_t i = 0; i < n; ++i)
    if (plat::IsLeadByteOf(cp, static_cast<unsigned char>(field[i])) && ++i >= n) std::abort();
}

void CheckRecord(const ContactRecord& r, unsigned cp) {
  for (auto [f, w] : {std::pair{r.first_name, sizeof r.first_name},
                      {r.last_name, sizeof r.last_name},
                      {r.company_name, sizeof r.company_name},
                      {r.department_name, sizeof r.department_name},
                      {r.first_fax, sizeof r.first_fax},
                      {r.second_fax, sizeof r.second_fax},
                      {r.email, sizeof r.email},
                      {r.notes, sizeof r.notes},
                      {r.furigana, sizeof r.furigana},
                      {r.prefix, sizeof r.prefix},
                      {r.suffix, sizeof r.suffix},
                      {r.display_name, sizeof r.display_name},
                      {r.sub_address, sizeof r.sub_address},
                      {r.sender_id, sizeof r.sender_id},
                      {r.sep, sizeof r.sep},
                      {r.password, sizeof r.password}})
    CheckText(f, w, cp);
  if (r.display_name[79] != 0 || r.compression < 0 || r.compression > 3) std::abort();
}

// Chooses the contacts for the second import. That import must store exactly as many contacts as
// were kept, so one it would turn down has to be left out here.
bool PassesViewerChecks(const ContactRecord& r, unsigned cp) {
  if ((!r.first_name[0] && !r.last_name[0]) || csv::IsBlankText(r.first_name, cp) || csv::IsBlankText(r.last_name, cp))
    return false;
  return r.first_fax[0] || r.email[0];
}

csvtest::MemoryBooks ImportBytes(const std::string& bytes, unsigned cp) {
  csvtest::MemoryBooks books;
  csvtest::RecordingHost host;
  host.books = &books;
  csv::StringSource source(bytes);
  csv::TextReader file(&source);
  csv::ImportCsvFile(file, books, host, csvtest::kImportNames, 0, cp);
  if (!books.open.empty()) std::abort();
  return books;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (unsigned cp : {1252u, 932u}) {
    auto books = ImportBytes(bytes, cp);
    auto& book = books.books["ImportConDB"];
    if (book.contacts.size() > 2000 || book.groups.size() > 200) std::abort();
    std::string file = std::string(csv::kFullHeader) + "\n";
    std::vector<ContactRecord> kept;
    for (const auto& [key, r] : book.contacts) {
      CheckRecord(r, cp);
      if (!PassesViewerChecks(r, cp)) continue;
      kept.push_back(r);
      file += csv::ContactLine(r, csv::kPrivateBook);
    }
    if (kept.empty()) continue;
    auto again = ImportBytes(csv::ToCrLf(file), cp);
    const auto& back = again.books["ImportConDB"].contacts;
    if (back.size() != kept.size()) std::abort();
    std::size_t i = 0;
    for (const auto& [key, r] : back) {
      ContactRecord want = kept[i++];
      // The key and the device-settings flag may differ between the two imports, so they are
      // evened out before the raw comparison.
      want.contact_key = r.contact_key;
      want.use_device_settings = 0;
      // Compares only the bytes ahead of group_keys, including whatever lies behind each text's
      // terminator.
      if (std::memcmp(&want, &r, offsetof(ContactRecord, group_keys)) != 0) std::abort();
    }
  }
  return 0;
}
