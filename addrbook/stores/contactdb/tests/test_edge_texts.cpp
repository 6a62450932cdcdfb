// The loaded library's exports that take text, with texts at the edges (0 to 65,536 bytes,
// double-byte text of code page 932 cut at every position, line breaks and separators): each
// answers one of its results, stores at most what its field holds, writes nothing past the
// caller's records and leaves books its own reader still reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "contactdb/records.h"
#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"

namespace ui = plat::automation;

namespace {

using contactdb::ContactRecord;
using contactdb::ContactSearchCriterion;
using contactdb::ContactSearchResult;

// Copies as much of `text` as `field` holds, its last byte the terminating zero.
template <std::size_t N>
void Fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A record allocated at its exact size, so the sanitizer sees a write past it.
template <class T>
std::unique_ptr<T> Exact() {
  auto p = std::make_unique<T>();
  std::memset(p.get(), 0, sizeof(T));
  return p;
}

class ContactdbEdgeTexts : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    lib_ = std::make_unique<mfptest::LoadedLibrary>("contactdb");
  }
  void TearDown() override {
    lib_.reset();
    TestRoot::TearDown();
  }
  std::unique_ptr<mfptest::LoadedLibrary> lib_;
};

TEST_F(ContactdbEdgeTexts, EveryTextExportKeepsToItsFields) {
  auto open = lib_->Fn<std::int32_t (*)(const char*, char)>("Open");
  auto close = lib_->Fn<void (*)()>("Close");
  auto add_contact =
      lib_->Fn<std::int32_t (*)(ContactRecord*, std::int32_t, std::int32_t, const char*)>("AddNewContact");
  auto add_group =
      lib_->Fn<std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, const char*, const void*)>(
          "AddNewGroup");
  auto find_person =
      lib_->Fn<std::int32_t (*)(const char*, const char*, const char*, ContactSearchResult*, const char*)>(
          "FindByPerson");
  auto find_detail =
      lib_->Fn<std::int32_t (*)(ContactSearchCriterion*, std::int32_t, ContactSearchResult*, const char*)>(
          "FindDetailContact");
  auto group_name = lib_->Fn<std::int32_t (*)(char*, std::int32_t*, char*)>("GetGroupName");
  auto group_count = lib_->Fn<std::int32_t (*)()>("GetGroupCount");
  auto contact_count = lib_->Fn<std::int32_t (*)()>("GetContactCount");
  auto paste = lib_->Fn<std::int32_t (*)(std::int32_t, const char*, std::int32_t)>("GroupPaste");
  ASSERT_TRUE(open && close && add_contact && add_group && find_person && find_detail && group_name && group_count &&
              contact_count && paste);
  ui::Session s([](const std::string&) {});

  // Book names of every length: opened, or refused with an error.
  for (const auto& text : mfptest::EdgeTexts()) {
    SCOPED_TRACE("Open " + text.label);
    const std::int32_t r = open(text.bytes.c_str(), 'w');
    close();
    EXPECT_LE(r, 1);
  }

  std::int32_t added = 0, groups_added = 0, group_key = 0;
  for (const auto& text : mfptest::EdgeTexts()) {
    SCOPED_TRACE(text.label);
    const std::string& t = text.bytes;
    // A contact with every field as full as it can be, in the contact book.
    ASSERT_EQ(1, open("ZKConDB", 'w'));
    auto record = Exact<ContactRecord>();
    Fill(record->first_name, t), Fill(record->last_name, t), Fill(record->company_name, t);
    Fill(record->department_name, t), Fill(record->first_fax, t), Fill(record->second_fax, t);
    Fill(record->email, t), Fill(record->notes, t), Fill(record->furigana, t), Fill(record->display_name, t);
    Fill(record->sub_address, t), Fill(record->sender_id, t), Fill(record->sep, t), Fill(record->password, t);
    const std::int32_t r = add_contact(record.get(), 0, 2, t.c_str());
    EXPECT_TRUE(r == 1 || r < 0) << r;
    if (r == 1) ++added;
    EXPECT_EQ(added, contact_count()) << "the book reads back whole";

    auto result = Exact<ContactSearchResult>();
    const std::int32_t found = find_person(t.c_str(), t.c_str(), t.c_str(), result.get(), t.c_str());
    EXPECT_GE(found, -10) << found;
    auto criterion = Exact<ContactSearchCriterion>();
    Fill(criterion->label, t), Fill(criterion->value, t);
    auto detail = Exact<ContactSearchResult>();
    EXPECT_GE(find_detail(criterion.get(), 1, detail.get(), t.c_str()), -10);
    close();

    // A group named by the text, in the group book.
    ASSERT_EQ(1, open("ZKGrpDB", 'w'));
    const std::int32_t g = add_group(t.c_str(), ++group_key, "ZKGrpDB", 5, t.c_str(), nullptr);
    EXPECT_TRUE(g == 1 || g < 0) << g;
    if (g == 1) ++groups_added;
    EXPECT_EQ(groups_added, group_count());
    EXPECT_GE(paste(1, t.c_str(), 2), -10);
    close();
  }

  // Every group name read back fits the caller's 65 bytes.
  ASSERT_EQ(1, open("ZKGrpDB", 'r'));
  for (std::int32_t i = 0; i < groups_added; ++i) {
    mfptest::GuardedBuffer name(65, 0), furigana(65, 0);
    std::int32_t key = 0;
    if (group_name(name.data(), &key, furigana.data()) != 1) break;
    EXPECT_FALSE(name.Overrun());
    EXPECT_FALSE(furigana.Overrun());
    EXPECT_TRUE(name.Terminated());
    // A name cut to the field's 64 bytes is cut at a whole character.
    if (name.Text().size() >= 63) {
      EXPECT_FALSE(mfptest::EndsInLeadByte932(name.Text())) << i;
    }
  }
  close();
}

}  // namespace
