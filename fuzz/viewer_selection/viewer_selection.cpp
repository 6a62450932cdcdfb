// The contact selection file from any bytes, read as the listing marks and the Destinations
// dialog read it, and the result file written from what was read: every entry read is an
// active chosen entry of a known book, sections come in ascending order inside the count,
// and the file's size is exactly its two counts and its records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../fuzz_root.h"
#include "result.h"
#include "selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto profile = fuzzroot::Profile("viewer_selection");
  {
    std::ofstream out(profile / "TempSel.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::vector<abviewer::SelectionBook> books = {{"Private Address Book", "ZKConDB", "ZKGrpDB", true},
                                                      {"Device Address Book", "PublicConDB", "PublicGrpDB", true},
                                                      {"MAPI Address Book", "MapiConDB", "", false},
                                                      {"Imported Address Book", "ImportConDB", "ImportGrpDB", true}};
  const abviewer::SelectionStore store(u"C:\\Users\\tester", "Entry%d");
  constexpr std::int32_t kCount = 16;

  const auto marks = abviewer::ReadSelectionMarks(store, kCount, "ZKConDB");
  if (marks.size() > static_cast<std::size_t>(kCount)) std::abort();
  // A contact listed takes its own image or that of an active mark of its key.
  for (const auto& m : marks) {
    const int image = abviewer::MarkedImage(marks, m.contact_id, -1);
    bool from_mark = false;
    for (const auto& other : marks)
      from_mark = from_mark || (other.contact_id == m.contact_id && other.removal == 0 && other.image == image);
    if (image != -1 && !from_mark) std::abort();
  }

  const auto entries = abviewer::ReadChosenEntries(store, kCount, books);
  std::vector<abviewer::Destination> mail, fax;
  std::int32_t last = -1;
  for (const auto& e : entries) {
    if (e.section <= last || e.section >= kCount || !(e.fax || e.mail)) std::abort();
    last = e.section;
    bool known = false;
    for (const auto& b : books) known = known || b.contacts == e.db_file;
    if (!known || e.group_name.size() > 255) std::abort();
    abviewer::Destination d;
    std::strncpy(d.contact.first_name, e.group_name.c_str(), sizeof d.contact.first_name - 1);
    std::strncpy(d.contact.email, e.group_name.c_str(), sizeof d.contact.email - 1);
    d.group_name = e.group_name;
    if (e.mail) mail.push_back(d);
    if (e.fax) fax.push_back(d);
  }
  for (unsigned cp : {1252u, 932u}) {
    const std::string bytes = abviewer::ResultFileBytes(mail, fax, cp);
    if (bytes.size() != 8 + mail.size() * 1268 + fax.size() * 1308) std::abort();
    std::uint32_t counts[2];
    std::memcpy(counts, bytes.data(), sizeof counts);
    if (counts[0] != mail.size() || counts[1] != fax.size()) std::abort();
    // Every group name field ends with its terminator.
    for (std::size_t i = 0; i < mail.size(); ++i)
      if (bytes[8 + i * 1268 + 1004 + 128] != 0 || bytes[8 + i * 1268 + 1004 + 129] != 0) std::abort();
  }
  return 0;
}
