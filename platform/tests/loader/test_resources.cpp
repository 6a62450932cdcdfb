/*
 * Checks that resources compiled from a script can be found, loaded and parsed with the platform's
 * layouts and error codes, and that the resource compiler rejects bad scripts. The main fixture
 * installs and loads the rctest library before each test and frees it afterwards; most tests then
 * read strings, dialogs, icons or raw data through that handle. Version information takes another
 * road, since it is read from a file by path without loading it. The compiler tests stand apart:
 * they run the tool as a separate process on a small script and look at its exit code, its output
 * and the absence of a result file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "loader/dlgtemplate.h"
#include "plat/resources.h"
#include "plat/unicode.h"
#include "spawn.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/winver.h"

namespace {

// The script compiled into rctest: platform/tests/libs/rctest.rc.
class Resources : public mfptest::TestRoot {
 protected:
  // The base set-up comes first because the installation needs the test root. A failed load stops
  // the test here, before its body uses the handle.
  void SetUp() override {
    TestRoot::SetUp();
    path_ = mfptest::InstallLibrary("rctest", u"C:\\Windows\\System32");
    lib_ = LoadLibraryW(u"rctest.dll");
    ASSERT_NE(lib_, nullptr) << GetLastError();
  }
  // The library is freed while the root still exists, before the base class takes it down. The
  // handle is null if the load failed.
  void TearDown() override {
    if (lib_) FreeLibrary(lib_);
    TestRoot::TearDown();
  }
  // Finds, loads and locks a resource in one step, or gives an empty span if it is absent. The
  // bytes lie in the module's own memory, so the span is good only while lib_ stays loaded. Type
  // comes before name here, the reverse of FindResourceW.
  std::span<const BYTE> Data(LPCWSTR type, LPCWSTR name) {
    HRSRC r = FindResourceW(lib_, name, type);
    if (!r) return {};
    return {static_cast<const BYTE*>(LockResource(LoadResource(lib_, r))), SizeofResource(lib_, r)};
  }
  // The Windows path the library was installed at, kept so that a test can load the same file
  // again.
  std::u16string path_;
  HMODULE lib_ = nullptr;
};

// String tables are stored in blocks of 16: id n lies in block n / 16 + 1 at place n % 16. So 1 is
// in block 1, 17 in block 2 at place 1, and 4391 in block 275 at place 7.
TEST_F(Resources, StringsLoadAsTheScriptWritesThem) {
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(lib_, 1, buf, 64), 12);
  EXPECT_EQ(std::u16string(buf), u"Hello, world");
  EXPECT_EQ(LoadStringW(lib_, 17, buf, 64), 19);
  EXPECT_EQ(std::u16string(buf), u"Tab\there \"quoted\" A");
  EXPECT_EQ(LoadStringW(lib_, 4391, buf, 64), 11);
  EXPECT_EQ(std::u16string(buf), u"Caf\u00e9 joined");
  // A string the table lacks (in a block that exists and in one that does not).
  for (UINT missing : {2u, 16u, 4390u, 9999u}) {
    // Filled beforehand so that the zero checked below must have been written by the call. Ids 2,
    // 16 and 4390 fall into blocks that exist, 9999 into block 625, which does not.
    buf[0] = u'x';
    EXPECT_EQ(LoadStringW(lib_, missing, buf, 64), 0) << missing;
    EXPECT_EQ(buf[0], 0) << missing;
  }
  // Truncation keeps room for the NUL.
  EXPECT_EQ(LoadStringW(lib_, 1, buf, 6), 5);
  EXPECT_EQ(std::u16string(buf), u"Hello");
  // Buffer size 0: a read-only pointer to the string itself.
  const WCHAR* direct = nullptr;
  // With size 0 the buffer argument is taken as the place to store a pointer, hence the cast. The
  // stored string carries a length and no NUL, so the next check passes 12 explicitly.
  EXPECT_EQ(LoadStringW(lib_, 1, reinterpret_cast<LPWSTR>(&direct), 0), 12);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::u16string(direct, 12), u"Hello, world");
  char a[8];
  // Eight bytes hold seven characters and the NUL. The accented letter is the single byte 0xE9 of
  // the ANSI code page; in UTF-8 it would take two bytes and leave room for one letter less.
  EXPECT_EQ(LoadStringA(lib_, 4391, a, sizeof a), 7);
  EXPECT_STREQ(a, "Caf\xe9 jo");
}

TEST_F(Resources, TheDialogTemplateParsesBackToTheScriptsControls) {
  // Template 131 is in the extended format and 132, further down, in the older one. The parser has
  // to tell them apart by the header, as the call is the same for both.
  auto t = Data(RT_DIALOG, MAKEINTRESOURCEW(131));
  ASSERT_FALSE(t.empty());
  auto d = plat::ParseDialogTemplate(t);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->extended);
  EXPECT_EQ(d->style, 0x80C800C0u);  // DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
  EXPECT_EQ(d->ex_style, 0x400u);
  EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{10, 20, 200, 120}));
  EXPECT_EQ(d->caption, u"Settings");
  EXPECT_TRUE(d->has_font);
  EXPECT_EQ(d->point_size, 8);
  EXPECT_EQ(d->weight, 400);
  EXPECT_EQ(d->charset, 1);
  EXPECT_EQ(d->face, u"MS Shell Dlg");
  // The expected fields of one control. The class is compared by name even where the template
  // stores a predefined class as a number.
  struct Want {
    std::u16string cls;
    DWORD id;
    std::u16string text;
    std::vector<int> rect;
    DWORD style;
    DWORD ex_style;
  };
  const std::vector<Want> want = {
      {u"Static", 0xFFFFFFFFu, u"&Name:", {7, 9, 40, 8}, 0x50020000u, 0},
      {u"Edit", 1001, u"", {50, 7, 100, 14}, 0x50010080u, 0x200u},  // WS_BORDER removed by NOT
      {u"Button", 1002, u"Sort", {7, 30, 60, 10}, 0x50010003u, 0},
      {u"ComboBox", 1003, u"", {7, 45, 100, 60}, 0x50210003u, 0},
      {u"msctls_trackbar32", 1004, u"", {7, 65, 100, 15}, 0x50010001u, 0},
      {u"Static", 0xFFFFFFFFu, u"", {160, 7, 21, 20}, 0x50000003u, 0},
      {u"Button", 1, u"OK", {90, 100, 50, 14}, 0x50010001u, 0},
      {u"Button", 2, u"Cancel", {143, 100, 50, 14}, 0x50010000u, 0},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(d->controls.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& c = d->controls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.class_name, want[i].cls);
    EXPECT_EQ(c.id, want[i].id);
    EXPECT_EQ(c.text.text, want[i].text);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), want[i].rect);
    EXPECT_EQ(c.style, want[i].style);
    EXPECT_EQ(c.ex_style, want[i].ex_style);
  }
  // This control's caption is a resource number, so its text is empty in the table above and the
  // number is checked here.
  EXPECT_TRUE(d->controls[5].text.is_ordinal);  // the icon control names icon 300
  EXPECT_EQ(d->controls[5].text.ordinal, 300);
  // A predefined class yields both its number and its name: 0x82 goes with "Static" here, and 0x80
  // with "Button" below.
  EXPECT_EQ(d->controls[0].class_atom, 0x82);

  auto old = plat::ParseDialogTemplate(Data(RT_DIALOG, MAKEINTRESOURCEW(132)));
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->extended);
  EXPECT_EQ(old->style, 0x80C80000u);  // the default popup style with WS_CAPTION
  EXPECT_FALSE(old->has_font);
  ASSERT_EQ(old->controls.size(), 2u);
  EXPECT_EQ(old->controls[0].style, 0x50020001u);
  EXPECT_EQ(old->controls[1].class_name, u"Button");
  EXPECT_EQ(old->controls[1].class_atom, 0x80);
  EXPECT_EQ(old->controls[1].id, 11u);
}

TEST_F(Resources, EveryTruncatedTemplateIsRejected) {
  auto t = Data(RT_DIALOG, MAKEINTRESOURCEW(131));
  ASSERT_FALSE(t.empty());
  // Lengths run from 0 to the size minus 3; cuts that lose just the last one or two bytes are not
  // tried.
  for (std::size_t n = 0; n < t.size() - 2; ++n) {
    // Copied so that a read past the end is caught by the sanitizer.
    std::vector<BYTE> part(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(plat::ParseDialogTemplate(part)) << n;
  }
}

TEST_F(Resources, TheProgramsOwnResourcesAreFoundWithANullInstance) {
  WCHAR buf[32];
  EXPECT_EQ(LoadStringW(nullptr, 7, buf, 32), 14);
  EXPECT_EQ(std::u16string(buf), u"Program string");
  // Id 7 falls into block 1, which the library has as well, but its place 7 is unused there. A
  // lookup that mixed up the two modules would return the program's string.
  EXPECT_EQ(LoadStringW(lib_, 7, buf, 32), 0);  // not the library's
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 7, buf, 32), 14);
}

TEST_F(Resources, BitmapsIconsAndRawDataKeepThePlatformsLayouts) {
  auto bmp = Data(RT_BITMAP, MAKEINTRESOURCEW(200));
  ASSERT_EQ(bmp.size(), 48u);  // the file without its 14-byte header
  // The low byte of the header's own size field, 40, which shows that the data begins at the
  // bitmap info header. The 48 bytes are that header and 8 more.
  EXPECT_EQ(bmp[0], 40);
  auto group = Data(RT_GROUP_ICON, MAKEINTRESOURCEW(300));
  // A 6-byte directory header and 14 bytes for each of two images make 34.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(group[4], 2);
  EXPECT_EQ(group[6], 16);                           // first image 16 pixels wide
  // In an icon file the entry ends with a 4-byte offset, but in the resource with a 2-byte id. It
  // is read low byte first from offsets 18 and 19, and RT_ICON 1 is then fetched by it.
  EXPECT_EQ(group[6 + 12] | group[6 + 13] << 8, 1);  // its RT_ICON id
  auto icon = Data(RT_ICON, MAKEINTRESOURCEW(1));
  ASSERT_EQ(icon.size(), 40u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.data()), 8), "IMG-ONE-");
  // A name written as "#400" stands for the number 400, so it finds a resource whose id is an
  // integer.
  auto raw = Data(RT_RCDATA, u"#400");
  const std::vector<BYTE> want = {1, 0, 2, 0, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 'c', 0};
  EXPECT_EQ(std::vector<BYTE>(raw.begin(), raw.end()), want);
}

TEST_F(Resources, LookupFailuresNameWhatIsMissing) {
  // The lookup narrows from type to name to language, and the code names the first level that
  // fails: no menu at all, then no dialog 133, then no dialog 131 in the language asked for.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(lib_, MAKEINTRESOURCEW(1), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(FindResourceW(lib_, MAKEINTRESOURCEW(133), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(lib_, MAKEINTRESOURCEW(999), RT_DIALOG), nullptr);  // inside #ifdef NOT_DEFINED
  EXPECT_EQ(FindResourceExW(lib_, RT_DIALOG, MAKEINTRESOURCEW(131), MAKELANGID(0x07, 1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_NE(FindResourceExW(lib_, RT_DIALOG, MAKEINTRESOURCEW(131), MAKELANGID(0x09, 1)), nullptr);
  // A module without resources.
  HMODULE plain = LoadLibraryW(mfptest::InstallLibrary("ldtest", u"C:\\Windows\\System32").c_str());
  ASSERT_NE(plain, nullptr);
  // With no resources in the module the answer is that there is no resource data, not that the
  // type is absent.
  EXPECT_EQ(FindResourceW(plain, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  FreeLibrary(plain);
  // A resource handle of another module is refused.
  HRSRC r = FindResourceW(lib_, MAKEINTRESOURCEW(131), RT_DIALOG);
  // The null instance means the program itself, while the handle was found in the library.
  EXPECT_EQ(LoadResource(nullptr, r), nullptr);
}

TEST_F(Resources, ADataFileLoadReadsTheResourcesWithoutRunningTheLibrary) {
  // Installed under another path so that the load makes a module of its own; the same file would
  // share the fixture's module, as the end of this test shows.
  mfptest::InstallLibrary("rctest", u"C:\\Data", u"lang.dll");
  HMODULE data = LoadLibraryExW(u"C:\\Data\\lang.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  EXPECT_NE(data, lib_);
  WCHAR buf[32];
  EXPECT_EQ(LoadStringW(data, 1, buf, 32), 12);
  EXPECT_EQ(std::u16string(buf), u"Hello, world");
  FreeLibrary(data);
  // A data-file load of a loaded library shares its module.
  HMODULE same = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(same, lib_);
  // Gives back the extra reference. The fixture's own reference keeps lib_ loaded until TearDown.
  FreeLibrary(same);
}

TEST_F(Resources, VersionInformationIsReadFromTheFile) {
  mfptest::InstallLibrary("rctest", u"C:\\Data", u"other.dll");
  // Starts nonzero so that the check for 0 shows the call wrote to it.
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeW(u"C:\\Data\\other.dll", &handle);
  ASSERT_GT(size, 0u) << GetLastError();
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Data\\other.dll", 0, size, block.data()));
  LPVOID p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  // Copied out because the pointer leads into a plain byte block, which need not be aligned for
  // the structure.
  std::memcpy(&fixed, p, sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00020005u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x0011012Du);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00020005u);
  EXPECT_EQ(fixed.dwFileOS, VOS_NT_WINDOWS32);
  EXPECT_EQ(fixed.dwFileType, VFT_DLL);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  WORD tr[2];
  std::memcpy(tr, p, 4);
  // Language and code page together form the string table's key: 0x409 and 1200, which is 0x04B0,
  // give "040904b0".
  EXPECT_EQ(tr[0], 0x409);
  EXPECT_EQ(tr[1], 1200);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &p, &len));
  EXPECT_EQ(len, 11u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p)), u"2.5.17.301");
  // Keys compare without regard to case; an explicit "\0" is not doubled.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\stringfileinfo\\040904B0\\productname", &p, &len));
  EXPECT_EQ(len, 14u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p)), u"Resource Test");
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\Comments", &p, &len));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\041104b0\\FileVersion", &p, &len));
  // A short copy stays walkable inside its own bytes.
  for (DWORD n : {8u, 40u, 100u, size - 4}) {
    // Exactly n bytes, so that a walk beyond the shortened copy leaves the vector's storage. The
    // result of the query is ignored, since what matters is that the walk stays inside.
    std::vector<BYTE> part(n);
    ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Data\\other.dll", 0, n, part.data()));
    VerQueryValueW(part.data(), u"\\StringFileInfo\\040904b0\\ProductName", &p, &len);
  }
}

TEST_F(Resources, VersionInformationFailsWithTheReason) {
  mfptest::InstallLibrary("ldtest", u"C:\\Data");
  std::ofstream(Host("drive_c/Data/notes.txt")) << "plain text, long enough to be read as a header";
  struct Case {
    const char16_t* path;
    DWORD error;
  };
  for (const Case& c : {Case{u"C:\\Data\\missing.dll", ERROR_FILE_NOT_FOUND},
                        Case{u"C:\\Data\\ldtest.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
                        Case{u"C:\\Data\\notes.txt", ERROR_BAD_EXE_FORMAT}}) {
    // Reset for each case, so that a code left by the one before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(c.path, nullptr), 0u) << plat::ToUtf8(c.path);
    EXPECT_EQ(GetLastError(), c.error) << plat::ToUtf8(c.path);
  }
}

// The resource compiler refuses a bad script with the place and the reason.
struct BadScript {
  const char* label;
  const char* text;
  // A part of the expected output. Some cases include the place: in the first, the bad symbol
  // stands on the script's third line, hence "bad.rc:3".
  const char* message;
};

class ResourceCompiler : public ::testing::TestWithParam<BadScript> {};

TEST_P(ResourceCompiler, RefusesABadScriptAndWritesNothing) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("mfprc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bad.rc") << GetParam().text;
  const auto out = dir / "bad.cpp";
  auto r =
      Spawn((mfptest::BuildDir() / "bin" / "mfprc").string(), {"mfprc", "-o", out.string(), (dir / "bad.rc").string()});
  // The exact code sets a refusal apart from a crash or a failure to start, and the output check
  // below confirms the reason.
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceCompiler,
    ::testing::Values(
        BadScript{"undefined", "STRINGTABLE\nBEGIN\n  IDS_NOPE \"x\"\nEND\n", "bad.rc:3: undefined symbol IDS_NOPE"},
        BadScript{"twice", "STRINGTABLE\nBEGIN\n 5 \"a\"\n 5 \"b\"\nEND\n", "string 5 is defined twice"},
        BadScript{"unterminated", "STRINGTABLE\nBEGIN\n 5 \"a\nEND\n", "bad.rc:3: unterminated string"},
        BadScript{"include", "#include \"nothere.h\"\n", "cannot find include file \"nothere.h\""},
        BadScript{"open if", "#ifdef X\n1 RCDATA { 1 }\n", "#if without #endif"},
        BadScript{"control", "1 DIALOG 0,0,10,10\nBEGIN\n  SLIDER \"x\", 1, 0, 0, 1, 1\nEND\n",
                  "unknown control statement SLIDER"},
        BadScript{"bitmap", "1 BITMAP \"none.bmp\"\n", "cannot find file \"none.bmp\""},
        BadScript{"duplicate", "1 RCDATA { 1 }\n1 RCDATA { 2 }\n", "defined twice"},
        BadScript{"empty pop-up", "1 MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n  END\nEND\n",
                  "a menu or pop-up without items"},
        BadScript{"menu item", "1 MENU\nBEGIN\n  ITEM \"x\", 1\nEND\n", "bad.rc:3: POPUP or MENUITEM expected"},
        BadScript{"accelerator option", "1 ACCELERATORS\nBEGIN\n  \"a\", 1, VIRTKEY, META\nEND\n",
                  "unknown accelerator option META"},
        BadScript{"ascii with control", "1 ACCELERATORS\nBEGIN\n  \"a\", 1, CONTROL\nEND\n",
                  "SHIFT and CONTROL need VIRTKEY"},
        BadScript{"control character", "1 ACCELERATORS\nBEGIN\n  \"^1\", 1\nEND\n",
                  "control character ^1 is not valid"},
        BadScript{"tool bar", "1 TOOLBAR 16, 15\nBEGIN\n  BUTTON 0\nEND\n", "tool bar button id out of range"},
        BadScript{"extended empty pop-up", "1 MENUEX\nBEGIN\n  POPUP \"x\", 0, 0, 0, 5\n  BEGIN\n  END\nEND\n",
                  "a menu or pop-up without items"},
        BadScript{"extended state", "1 MENUEX\nBEGIN\n  MENUITEM \"x\", 1, 0, -1\nEND\n",
                  "menu item type, state or help id out of range"},
        BadScript{"extended id", "1 MENUEX\nBEGIN\n  MENUITEM \"x\", -0x80000001\nEND\n",
                  "menu item id out of range"}));

}  // namespace
