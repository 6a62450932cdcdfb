// Book files from outside: the input is the contact book and, from the offset its first two
// bytes give, the group book of the private pair. Every reading and writing operation runs
// over them; none may crash, read out of bounds or loop without end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "contactdb/database.h"
#include "../fuzz_root.h"

namespace {

// Turns one fuzz input into a contact book and a group book and runs the database operations over
// both. Folder makes the directory once per process, Write replaces both files for each input, and
// Labels supplies the texts the database asks for. The reading operations come first, because the
// later openings for writing may change the files and would hide the raw input from them. Each
// opening is followed by a Close before the next book is opened.
std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto f = fuzzroot::Profile("addrbook_bookfile") / "abviewer";
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

void Write(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size) {
  // Truncating removes what the previous input and its writing operations left. The stream closes
  // on return, so the database opens a complete file.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Id 140 gives the same "Last Name" that the detailed search below uses as its label.
int Labels(int id, std::string* text) {
  *text = id == 140 ? "Last Name" : "Display Name";
  return contactdb::kTextLoaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto folder = Folder();
  // With first bytes 3 and 0 and a size of 20, split is 2 + 3 = 5: bytes 0 to 4, the offset
  // included, form the contact book and the other 15 the group book. An offset past the end leaves
  // the group book empty, as does an input under two bytes.
  std::size_t split = size >= 2 ? std::min<std::size_t>(size, 2 + (data[0] | data[1] << 8)) : size;
  Write(folder / "ZKConDB", data, split);
  Write(folder / "ZKGrpDB", data + split, size - split);

  contactdb::Database db(Labels);
  auto record = std::make_unique<contactdb::ContactRecord>();
  auto result = std::make_unique<contactdb::ContactSearchResult>();
  std::memset(record.get(), 0, sizeof *record);
  std::memset(result.get(), 0, sizeof *result);

  if (db.Open("ZKConDB", 'r') == 1) {
    db.GetContactCount();
    // The cap ends the walk even if a damaged book reports success for ever.
    for (int i = 0; i < 2002 && db.PopulateContact(record.get()) > 0; ++i) {
    }
    for (int i = 0; i < 2002 && db.RetriveOneTouchId(record.get()) == 1; ++i) {
    }
    for (int i = 0; i < 2002 && db.RetrivePublicOneTouchId(record.get()) == 1; ++i) {
    }
    for (int i = 0; i < 2002 && db.FindByPerson("a", nullptr, nullptr, result.get(), "ZKConDB") == 1; ++i) {
    }
    contactdb::ContactSearchCriterion c{};
    std::strcpy(c.label, "Last Name");
    std::strcpy(c.value, "a");
    c.match_kind = 2;
    for (int i = 0; i < 2002 && db.FindDetailContact(&c, 1, result.get(), "ZKConDB") == 1; ++i) {
    }
    // The walks above may have left any key in the record, so a fixed one is set for the lookup.
    record->contact_key = 1;
    db.GetContact(record.get());
  }
  db.Close();
  if (db.Open("ZKGrpDB", 'r') == 1) {
    db.GetGroupCount();
    db.RetriveNewGroupKey();
    char name[65], furigana[65], extra[8];
    std::int32_t key = 0, members[400];
    for (int i = 0; i < 202 && db.GetGroupName(name, &key, furigana) == 1; ++i) {
    }
    for (int g = 1; g <= 3; ++g) {
      db.GetFirstContact(g);
      db.GetNextContact(g, members, furigana, extra);
    }
  }
  db.Close();
  if (db.Open("ZKConDB", 'w') == 1) {
    // The record still holds data from the reads, so it is cleared to add the same blank contact
    // each time.
    std::memset(record.get(), 0, sizeof *record);
    db.AddNewContact(record.get(), 0, 2, "ZKConDB");
    db.DeleteContact(0, 1);
  }
  db.Close();
  if (db.Open("ZKGrpDB", 'w') == 1) {
    db.DeleteFromGroup(1);
    db.DeleteContact(1, 2);
  }
  db.Close();
  if (db.Open("ZKGrpDB", 'w') == 1) db.AddNewGroup("g", 2, "ZKGrpDB", 5, "", "12345678");
  db.Close();
  if (db.Open("ZKGrpDB", 'w') == 1) db.DeleteGroup(1);
  db.Close();
  return 0;
}
