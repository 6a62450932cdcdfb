// The overlay and profile name lists in a printer's work folder: record bytes, the operations
// and their limits, files held open or missing, names from outside the folder, file names.
#include "prnpreview/name_list.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver_fixture.h"
#include "mfptest/sweep.h"
#include "plat/testing/draws.h"
#include "plat/unicode.h"
#include "prndriver/uicontext.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

namespace fs = std::filesystem;

// The record of {"Form A", "123.ops"}, written out by hand.
std::vector<BYTE> FormARecord() {
  std::vector<BYTE> r(154, 0);
  const char name[] = "Form A";
  for (int i = 0; i < 6; ++i) r[2 * i] = static_cast<BYTE>(name[i]);
  const char file[] = "123.ops";
  for (int i = 0; i < 7; ++i) r[128 + 2 * i] = static_cast<BYTE>(file[i]);
  return r;
}

TEST(NameFileEntry, RecordBytes) {
  EXPECT_EQ(FormARecord(), EncodeNameFileEntry(u"Form A", u"123.ops"));
  // Full fields carry no terminator; longer texts are cut at the field's end.
  const std::u16string long_name(70, u'n'), long_file = u"12345678901234.ops";
  const std::vector<BYTE> r = EncodeNameFileEntry(long_name, long_file);
  ASSERT_EQ(154u, r.size());
  for (int i = 0; i < 64; ++i) EXPECT_EQ('n', r[2 * i]) << i;
  for (int i = 0; i < 13; ++i) EXPECT_EQ(long_file[i], r[128 + 2 * i]) << i;
  const std::vector<NameFileEntry> back = DecodeNameList(r.data(), r.size());
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(std::u16string(64, u'n'), back[0].display_name);
  EXPECT_EQ(u"1234567890123", back[0].file_name);
  // A trailing partial record is not a record.
  std::vector<BYTE> two = r;
  two.resize(154 + 100, 'x');
  EXPECT_EQ(1u, DecodeNameList(two.data(), two.size()).size());
}

TEST(NameFileEntry, GeneratedNames) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"0.ops", true},      {u"32767.ops", true}, {u"123456.ops", false}, {u".ops", false},
      {u"12.gps", false},    {u"12.OPS", false},   {u"..\\x.ops", false},  {u"1a.ops", false},
      {u"C:\\1.ops", false}, {u"", false},         {u"12.ops ", false},
  };
  for (const auto& [name, ok] : cases)
    EXPECT_EQ(ok, IsGeneratedFileName(name, NameListKind::kOverlays)) << plat::ToUtf8(name);
  EXPECT_TRUE(IsGeneratedFileName(u"7.gps", NameListKind::kProfiles));
  EXPECT_FALSE(IsGeneratedFileName(u"7.ops", NameListKind::kProfiles));
}

class NameListTest : public drvtest::ContextTest {
 protected:
  void SetUp() override {
    drvtest::ContextTest::SetUp();
    InstallAndOpen(drvtest::ContextPrinter());
    context_.Printer = printer_;
    WCHAR folder[260] = {};
    ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
    work_ = plat::U16View(folder);
    host_ = Host("drive_c/Users/tester/Korvath/QTR-5165/PS3");
  }
  std::vector<BYTE> FileBytes(const std::string& name) {
    std::ifstream in(host_ / name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  void PutFile(const std::string& name, const std::vector<BYTE>& bytes) {
    std::ofstream out(host_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Touch(const std::string& name) { std::ofstream(host_ / name) << "x"; }
  static std::vector<BYTE> Records(std::initializer_list<std::pair<std::u16string, std::u16string>> entries) {
    std::vector<BYTE> bytes;
    for (const auto& [d, f] : entries) {
      const std::vector<BYTE> r = EncodeNameFileEntry(d, f);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
  }
  HANDLE HoldOpen(const std::string& name) {
    const std::u16string path = work_ + u"\\" + plat::FromUtf8(name);
    return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  UIContext context_;
  std::u16string work_;
  fs::path host_;
};

TEST_F(NameListTest, PathsInTheWorkFolder) {
  WCHAR path[260];
  EXPECT_EQ(1, BuildUserFilePath(&context_, u"1.gps", path));
  EXPECT_EQ(work_ + u"\\1.gps", plat::U16View(path));
  UIContext no_printer;
  EXPECT_EQ(1, BuildUserFilePath(&no_printer, u"1.gps", path));
  EXPECT_EQ(u"\\1.gps", plat::U16View(path));
}

// Adding, looking up and deleting; the list's bytes after each step.
TEST_F(NameListTest, OverlayOperations) {
  UIContext* c = &context_;
  EXPECT_EQ(0, OverlayNameExists(c, u"Form"));
  EXPECT_EQ(1, AddOverlay(c, u"Form A", u"123.ops"));
  EXPECT_EQ(FormARecord(), FileBytes("ovlNmFl.flo"));
  EXPECT_EQ(1, AddOverlay(c, u"form a", u"9.ops"));
  const std::u16string name63(63, u'x');
  EXPECT_EQ(1, AddOverlay(c, name63.c_str(), u"77.ops"));
  EXPECT_EQ(Records({{u"Form A", u"123.ops"}, {u"form a", u"9.ops"}, {name63, u"77.ops"}}), FileBytes("ovlNmFl.flo"));

  // Existence is exact; finding takes the exact name first, and only without one folds A to Z
  // (the first added wins then).
  EXPECT_EQ(1, OverlayNameExists(c, u"form a"));
  EXPECT_EQ(0, OverlayNameExists(c, u"FORM A"));
  struct Find {
    std::u16string display;
    int found;
    std::u16string file;
  };
  const Find finds[] = {{u"Form A", 1, u"123.ops"},
                        {u"form a", 1, u"9.ops"},
                        {u"FORM A", 1, u"123.ops"},
                        {name63, 1, u"77.ops"},
                        {u"Form", 0, u""}};
  for (const Find& f : finds) {
    WCHAR file[14];
    std::memset(file, 0x55, sizeof file);
    EXPECT_EQ(f.found, FindOverlayFile(c, f.display.c_str(), file)) << plat::ToUtf8(f.display);
    EXPECT_EQ(f.file, plat::U16View(file));
  }
  WCHAR display[65] = {};
  EXPECT_EQ(1, FindOverlayName(c, u"9.OPS", display));
  EXPECT_EQ(u"form a", plat::U16View(display));
  EXPECT_EQ(1, FindOverlayName(c, u"77.ops", display));
  EXPECT_EQ(name63, plat::U16View(display));

  // Deleting an unlisted name rewrites the list unchanged and reports 1.
  const std::vector<BYTE> before = FileBytes("ovlNmFl.flo");
  EXPECT_EQ(1, DeleteOverlay(c, u"nobody"));
  EXPECT_EQ(before, FileBytes("ovlNmFl.flo"));

  // Deleting removes the exact name's records and its own file, not the other spelling's.
  Touch("123.ops");
  Touch("9.ops");
  EXPECT_EQ(1, DeleteOverlay(c, u"form a"));
  EXPECT_TRUE(fs::exists(host_ / "123.ops"));
  EXPECT_FALSE(fs::exists(host_ / "9.ops"));
  EXPECT_EQ(Records({{u"Form A", u"123.ops"}, {name63, u"77.ops"}}), FileBytes("ovlNmFl.flo"));
  EXPECT_EQ(1, DeleteOverlay(c, u"Form A"));
  EXPECT_EQ(1, DeleteOverlay(c, name63.c_str()));
  // The last record gone: one record of zeros, which a listing drops and writes again.
  EXPECT_EQ(std::vector<BYTE>(154, 0), FileBytes("ovlNmFl.flo"));
  EXPECT_TRUE(ListOverlayNames(c).empty());
  EXPECT_EQ(std::vector<BYTE>(154, 0), FileBytes("ovlNmFl.flo"));
}

// A file name's lookup also takes the exact spelling first and folds A to Z only without one.
TEST_F(NameListTest, OverlayFileNamesDifferingInCase) {
  UIContext* c = &context_;
  ASSERT_EQ(1, AddOverlay(c, u"Upper", u"5.OPS"));
  ASSERT_EQ(1, AddOverlay(c, u"Lower", u"5.ops"));
  const std::pair<std::u16string, std::u16string> finds[] = {
      {u"5.ops", u"Lower"}, {u"5.OPS", u"Upper"}, {u"5.Ops", u"Upper"}};
  for (const auto& [file, shown] : finds) {
    WCHAR display[65] = {};
    EXPECT_EQ(1, FindOverlayName(c, file.c_str(), display)) << plat::ToUtf8(file);
    EXPECT_EQ(shown, plat::U16View(display)) << plat::ToUtf8(file);
  }
}

TEST_F(NameListTest, ProfileOperations) {
  UIContext* c = &context_;
  EXPECT_EQ(1, AddProfile(c, u"Office", u"5.gps"));
  EXPECT_EQ(1, AddProfile(c, u"office", u"6.gps"));
  WCHAR path[260] = {};
  EXPECT_EQ(1, GetProfilePath(c, u"office", path));
  EXPECT_EQ(work_ + u"\\6.gps", plat::U16View(path));
  EXPECT_EQ(0, GetProfilePath(c, u"OFFICE", path));
  EXPECT_EQ(0, ProfileNameExists(c, u"OFFICE"));
  const std::vector<BYTE> before = FileBytes("prfNmFl.flp");
  EXPECT_EQ(0, DeleteProfile(c, u"Home")) << "not listed";
  EXPECT_EQ(before, FileBytes("prfNmFl.flp"));
  Touch("5.gps");
  EXPECT_EQ(1, DeleteProfile(c, u"Office"));
  EXPECT_FALSE(fs::exists(host_ / "5.gps"));
  EXPECT_EQ(Records({{u"office", u"6.gps"}}), FileBytes("prfNmFl.flp"));
}

// The readers' limits; a list that exists but cannot be read fails an add and stays.
TEST_F(NameListTest, SizeLimits) {
  struct Case {
    const char* list;
    std::size_t size;
    int readable;
  };
  const Case cases[] = {{"ovlNmFl.flo", 3180, 1}, {"ovlNmFl.flo", 3181, 0}, {"prfNmFl.flp", 3334, 1},
                        {"prfNmFl.flp", 3335, 0}, {"ovlNmFl.flo", 0, 0},    {"prfNmFl.flp", 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " " + std::to_string(k.size));
    const std::vector<BYTE> bytes(k.size, 0);
    PutFile(k.list, bytes);
    std::vector<BYTE> buffer(3334);
    DWORD count = 0;
    const bool overlays = k.list[0] == 'o';
    EXPECT_EQ(k.readable, overlays ? ReadOverlayList(&context_, buffer.data(), &count)
                                   : ReadProfileList(&context_, buffer.data(), &count));
    EXPECT_EQ(k.readable ? k.size : 0u, count);
    if (k.readable) continue;
    const int added = overlays ? AddOverlay(&context_, u"N", u"1.ops") : AddProfile(&context_, u"N", u"1.gps");
    if (k.size == 0) {
      EXPECT_EQ(1, added) << "an empty file is no list";
    } else {
      EXPECT_EQ(0, added);
      EXPECT_EQ(bytes, FileBytes(k.list)) << "nothing lost";
    }
    fs::remove(host_ / k.list);
  }
}

// 20 overlays and 21 profiles fit; one more is refused, as the readers would refuse the list.
TEST_F(NameListTest, FullLists) {
  for (int i = 0; i < 21; ++i) {
    const std::u16string n = plat::FromUtf8(std::to_string(i));
    EXPECT_EQ(i < 20 ? 1 : 0, AddOverlay(&context_, n.c_str(), (n + u".ops").c_str())) << i;
    EXPECT_EQ(1, AddProfile(&context_, n.c_str(), (n + u".gps").c_str())) << i;
    Touch(std::to_string(i) + ".ops");
  }
  EXPECT_EQ(0, AddProfile(&context_, u"22nd", u"99.gps"));
  EXPECT_EQ(20u, ListOverlayNames(&context_).size());
  EXPECT_EQ(3080u, FileBytes("ovlNmFl.flo").size());
  EXPECT_EQ(21u * 154, FileBytes("prfNmFl.flp").size());
}

// A listing drops the records of missing files and of names that are not ours; a file another
// program holds open keeps its record; nothing outside the folder is opened or deleted.
TEST_F(NameListTest, ListingAndNamesFromOutside) {
  PutFile("prfNmFl.flp", Records({{u"kept", u"1.gps"},
                                  {u"held", u"2.gps"},
                                  {u"gone", u"3.gps"},
                                  {u"climber", u"..\\x.gps"},
                                  {u"absolute", u"C:\\y.gps"}}));
  Touch("1.gps");
  Touch("2.gps");
  std::ofstream(Host("drive_c/Users/tester/Korvath/QTR-5165/x.gps")) << "victim";
  WCHAR path[260] = {};
  EXPECT_EQ(0, GetProfilePath(&context_, u"climber", path));
  EXPECT_EQ(u"", plat::U16View(path));
  EXPECT_EQ(1, DeleteProfile(&context_, u"climber"));
  EXPECT_TRUE(fs::exists(Host("drive_c/Users/tester/Korvath/QTR-5165/x.gps")));

  HANDLE held = HoldOpen("2.gps");
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const std::vector<std::u16string> names = ListProfileNames(&context_);
  CloseHandle(held);
  EXPECT_EQ((std::vector<std::u16string>{u"kept", u"held"}), names);
  EXPECT_EQ(Records({{u"kept", u"1.gps"}, {u"held", u"2.gps"}}), FileBytes("prfNmFl.flp"));

  // An overlay name that is not ours is never handed out.
  PutFile("ovlNmFl.flo", Records({{u"evil", u"..\\x.ops"}}));
  WCHAR file[14] = {};
  EXPECT_EQ(0, FindOverlayFile(&context_, u"evil", file));
}

// A list that another program holds open cannot be read: the add fails and nothing is lost.
TEST_F(NameListTest, ListHeldOpenFailsTheAdd) {
  ASSERT_EQ(1, AddOverlay(&context_, u"one", u"1.ops"));
  const std::vector<BYTE> before = FileBytes("ovlNmFl.flo");
  HANDLE held = HoldOpen("ovlNmFl.flo");
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(0, AddOverlay(&context_, u"two", u"2.ops"));
  CloseHandle(held);
  EXPECT_EQ(before, FileBytes("ovlNmFl.flo"));
}

// A read-only list is made writable before it is rewritten.
TEST_F(NameListTest, ReadOnlyListIsRewritten) {
  ASSERT_EQ(1, AddProfile(&context_, u"one", u"1.gps"));
  const std::u16string list = work_ + u"\\prfNmFl.flp";
  ASSERT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(1, AddProfile(&context_, u"two", u"2.gps"));
  EXPECT_EQ(Records({{u"one", u"1.gps"}, {u"two", u"2.gps"}}), FileBytes("prfNmFl.flp"));
}

// File names: draws that name an existing file or a listed record are skipped; 50 taken draws
// give no name at all.
TEST_F(NameListTest, FileNames) {
  Touch("5.ops");
  ASSERT_EQ(1, AddOverlay(&context_, u"listed", u"6.ops"));
  plat::ScriptDraws({5, 6, 32767});
  WCHAR path[260] = {}, file[14] = {};
  EXPECT_EQ(1, MakeOverlayFileName(&context_, path, file));
  EXPECT_EQ(u"32767.ops", plat::U16View(file));
  EXPECT_EQ(work_ + u"\\32767.ops", plat::U16View(path));
  plat::ScriptDraws({0});
  EXPECT_EQ(1, MakeProfileFileName(&context_, path, file));
  EXPECT_EQ(u"0.gps", plat::U16View(file));

  plat::ScriptDraws(std::vector<int>(50, 5));
  EXPECT_EQ(0, MakeOverlayFileName(&context_, path, file));
  EXPECT_EQ(u"", plat::U16View(file));
  EXPECT_EQ(u"", plat::U16View(path));
  plat::ClearScriptedDraws();
}

}  // namespace

// A list write that fails at any of its file calls (a torn write among them) leaves the old
// list whole and nothing else in the folder; one that succeeds leaves the whole new list.
TEST_F(NameListTest, AWriteFailedAtAnyCallLeavesTheOldListWhole) {
  ASSERT_EQ(1, AddOverlay(&context_, u"one", u"1.ops"));
  const std::vector<BYTE> before = FileBytes("ovlNmFl.flo");
  const std::vector<BYTE> after = Records({{u"one", u"1.ops"}, {u"two", u"2.ops"}});
  const auto report = mfptest::SweepCalls(
      "overlay list add", [&] { PutFile("ovlNmFl.flo", before); },
      [&] { return AddOverlay(&context_, u"two", u"2.ops") == 1; },
      [&](const mfptest::SweptCall&, bool ok) {
        EXPECT_EQ(ok ? after : before, FileBytes("ovlNmFl.flo"));
        EXPECT_TRUE(mfptest::StrayTemporaries(host_).empty());
      },
      {mfptest::kFileCalls});
  EXPECT_GT(report.road_failed, 0u);
}
