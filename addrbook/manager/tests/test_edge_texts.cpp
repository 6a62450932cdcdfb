// The loaded manager's exports that take text, with texts at the edges (0 to 65,536 bytes,
// double-byte text of code page 932 cut at every position, line breaks and separators): each
// answers one of its results and writes nothing past the caller's group-name buffer (65 bytes)
// or contact record (its allocation). Windows the calls open are closed unanswered unless a
// case drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "contactdb/records.h"
#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"

namespace ui = plat::automation;

namespace {

using mfptest::EdgeTexts;
using mfptest::GuardedBuffer;

constexpr int kGroupName = 1093;

using OpenXmlFn = std::int32_t (*)(const char*);
using XmlValFn = std::int32_t (*)(const char*, const char*);
using XmlAttrFn = std::int32_t (*)(const char*);
using ConvertFn = std::int32_t (*)(const char*, const char*, const char*, const char*);
using GroupFn = std::int32_t (*)(const char*, char*, std::int32_t, std::int32_t);
using ContactFn = std::uint8_t (*)(contactdb::ContactRecord*, const char*, std::int32_t, std::int32_t);

template <std::size_t N>
void Fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

class ManagerEdgeTexts : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    for (const char* lib : {"ablang", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    lib_ = std::make_unique<mfptest::LoadedLibrary>("abmanager");
  }
  void TearDown() override {
    lib_.reset();
    TestRoot::TearDown();
  }
  // A settings file at a Windows path of exactly `length` characters under C:\.
  std::string SettingsFileOfLength(std::size_t length) {
    const std::string folder(200, 'd');
    std::string name(length - 3 - folder.size() - 1 - 4, 'f');
    std::filesystem::create_directories(Host("drive_c/" + folder));
    std::ofstream(Host("drive_c/" + folder + "/" + name + ".xml"))
        << "<Settings><NewGroup><FuriganaG Default=\"1\">1</FuriganaG></NewGroup></Settings>";
    return "C:\\" + folder + "\\" + name + ".xml";
  }
  std::unique_ptr<mfptest::LoadedLibrary> lib_;
};

TEST_F(ManagerEdgeTexts, TheSettingsReaderAndTheBackupConversionTakeEveryText) {
  auto open = lib_->Fn<OpenXmlFn>("fnOpenXmlFile");
  auto value = lib_->Fn<XmlValFn>("fnGetXmlVal");
  auto attribute = lib_->Fn<XmlAttrFn>("fnGetXmlAttrVal");
  auto convert = lib_->Fn<ConvertFn>("fnGetAddrBook");
  ASSERT_TRUE(open && value && attribute && convert);
  ui::Session s([](const std::string&) {});

  // No file is named by any of the texts.
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    EXPECT_EQ(0, open(text.bytes.c_str()));
    EXPECT_EQ(0, convert(text.bytes.c_str(), "ADR", "ADRGRP", "ADRGRPSET"));
  }
  // A path of 259 characters is the longest a file can have.
  const std::string path = SettingsFileOfLength(259);
  ASSERT_EQ(259u, path.size());
  ASSERT_NE(0, open(path.c_str()));
  EXPECT_EQ(1, value("NewGroup", "FuriganaG"));
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    EXPECT_EQ(0, value(text.bytes.c_str(), text.bytes.c_str()));
    EXPECT_EQ(0, value("NewGroup", text.bytes.c_str()));
    EXPECT_EQ(0, attribute(text.bytes.c_str()));
  }
  EXPECT_EQ(1, value("NewGroup", "FuriganaG")) << "the remembered file is still the one opened";
  EXPECT_EQ(0, open((path.substr(0, 3) + "x" + path.substr(3)).c_str())) << "260 characters";
}

// Every book name and current group name, then every name entered: the 65-byte buffer keeps
// the stored name of at most 20 characters, cut at a whole character.
TEST_F(ManagerEdgeTexts, GroupsKeepToTheCallersBuffer) {
  auto group = lib_->Fn<GroupFn>("AddOrGetGroup");
  ASSERT_TRUE(group);
  ui::Session s([](const std::string&) {});
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    GuardedBuffer name(65, 0);
    std::memcpy(name.data(), text.bytes.data(), std::min<std::size_t>(text.bytes.size(), 64));
    const std::int32_t r = group(text.bytes.c_str(), name.data(), 1, 1);
    EXPECT_EQ(0, r) << "no group 1 is stored";
    EXPECT_FALSE(name.Overrun());
  }
  int stored = 0;
  for (const auto& text : mfptest::EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    ui::ExpectSheet(u"", [&text](ui::SheetDriver& sheet) {
      sheet.Page().SetText(kGroupName, text.text);
      sheet.Ok();
      if (sheet.IsOpen()) sheet.Cancel();
    });
    GuardedBuffer name(65, 'n');
    name.data()[0] = '\0';
    const std::int32_t r = group("", name.data(), 0, 0);
    EXPECT_TRUE(r == 0 || (r >= 1 && r <= contactdb::kMaxGroups)) << r;
    EXPECT_FALSE(name.Overrun());
    if (r > 0) {
      ++stored;
      ASSERT_TRUE(name.Terminated());
      EXPECT_LE(name.Text().size(), 40u);
      EXPECT_FALSE(mfptest::EndsInLeadByte932(name.Text())) << name.Text().size();
    }
  }
  EXPECT_GT(stored, 0);
}

// Every text in every field of the caller's record and as the book's name: the record's
// allocation is all that is written.
TEST_F(ManagerEdgeTexts, ContactsKeepToTheCallersRecord) {
  auto contact = lib_->Fn<ContactFn>("AddOrGetContact");
  ASSERT_TRUE(contact);
  ui::Session s([](const std::string&) {});
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    for (std::int32_t mode : {0, 1}) {
      GuardedBuffer bytes(contactdb::kContactRecordAlloc, 0);
      auto* r = reinterpret_cast<contactdb::ContactRecord*>(bytes.data());
      const std::string& t = text.bytes;
      Fill(r->first_name, t), Fill(r->last_name, t), Fill(r->company_name, t), Fill(r->department_name, t);
      Fill(r->first_fax, t), Fill(r->second_fax, t), Fill(r->email, t), Fill(r->notes, t);
      Fill(r->furigana, t), Fill(r->display_name, t), Fill(r->sub_address, t), Fill(r->sender_id, t);
      Fill(r->sep, t), Fill(r->password, t);
      // Mode 0 stores what the sheet holds on OK.
      if (mode == 0)
        ui::ExpectSheet(u"", [](ui::SheetDriver& sheet) {
          sheet.Ok();
          if (sheet.IsOpen()) sheet.Cancel();
        });
      const std::uint8_t result = contact(r, t.c_str(), 0, mode);
      EXPECT_LE(result, 1) << int(result);
      EXPECT_FALSE(bytes.Overrun());
    }
  }
}

}  // namespace
