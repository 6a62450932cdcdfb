// Test support: a fresh system root with the address-book data folder, a database over it,
// and a byte builder for expected book files written from the documented layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "contactdb/database.h"
#include "mfptest/root.h"

namespace contactdb_test {

using Bytes = std::vector<std::uint8_t>;

// Expected file bytes, placed at literal offsets.
struct Golden {
  Bytes b;
  explicit Golden(std::size_t size) : b(size, 0) {}
  void Text(std::size_t off, const std::string& s) { std::memcpy(&b[off], s.data(), s.size()); }
  void U8(std::size_t off, std::uint8_t v) { b[off] = v; }
  void I32(std::size_t off, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  }
};

inline Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// First difference of two byte strings, with the bytes around it in hex.
inline std::string HexDiff(const Bytes& want, const Bytes& got) {
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  if (i == want.size() && i == got.size()) return "";
  std::ostringstream o;
  o << "sizes " << want.size() << " / " << got.size() << ", first difference at offset " << i << "\n";
  auto dump = [&](const char* tag, const Bytes& v) {
    o << tag;
    for (std::size_t j = i - std::min<std::size_t>(i, 8); j < std::min(v.size(), i + 16); ++j) {
      char h[4];
      std::snprintf(h, sizeof h, "%02x ", v[j]);
      o << h;
    }
    o << "\n";
  };
  dump("want: ", want);
  dump("got:  ", got);
  return o.str();
}

class BookTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    folder_ = Host("drive_c/Users/tester/abviewer");
    std::filesystem::create_directories(folder_);
    db_ = std::make_unique<contactdb::Database>(Texts());
  }
  static contactdb::TextLoader Texts() {
    return [](int id, std::string* text) {
      static const std::pair<int, const char*> kLabels[] = {
          {119, "Display Name"}, {68, "Fax Number"}, {69, "E-mail Address"}, {139, "First Name"},
          {140, "Last Name"},    {130, "Company"},   {239, "Reading"},       {141, "Department"}};
      for (auto& [n, t] : kLabels)
        if (n == id) return *text = t, static_cast<int>(contactdb::kTextLoaded);
      return static_cast<int>(contactdb::kTextMissing);
    };
  }
  std::filesystem::path Book(const std::string& name) const { return folder_ / name; }
  contactdb::Database& db() { return *db_; }

  // A cleared caller record with the given names and fax number.
  static std::unique_ptr<contactdb::ContactRecord> Person(const std::string& first, const std::string& last,
                                                          const std::string& fax = "", const std::string& mail = "") {
    auto r = std::make_unique<contactdb::ContactRecord>();
    std::memset(r.get(), 0, sizeof *r);
    std::memcpy(r->first_name, first.data(), first.size());
    std::memcpy(r->last_name, last.data(), last.size());
    std::memcpy(r->first_fax, fax.data(), fax.size());
    std::memcpy(r->email, mail.data(), mail.size());
    return r;
  }

  // Opens `book` with 'w', adds the contact (group 0 or a group), closes; returns the key.
  std::int32_t Add(const std::string& book, contactdb::ContactRecord& r, std::int32_t group = 0) {
    EXPECT_EQ(1, db().Open(book.c_str(), 'w'));
    std::int32_t result = db().AddNewContact(&r, group, 2, book.c_str());
    db().Close();
    EXPECT_EQ(1, result);
    return r.contact_key;
  }
  void AddGroup(const std::string& book, std::int32_t key, const std::string& name, const std::string& furigana = "",
                const char* extra = nullptr) {
    // The extra field is always 8 bytes; a shorter text is padded with zeros.
    char extra8[8] = {};
    if (extra) std::memcpy(extra8, extra, strnlen(extra, sizeof extra8));
    ASSERT_EQ(1, db().Open(book.c_str(), 'w'));
    EXPECT_EQ(1, db().AddNewGroup(name.c_str(), key, book.c_str(), 5, furigana.c_str(), extra ? extra8 : nullptr));
    db().Close();
  }

  std::filesystem::path folder_;
  std::unique_ptr<contactdb::Database> db_;
};

}  // namespace contactdb_test
