/*
 * Checks the private-profile and profile calls through return values, last errors, buffer contents
 * and the exact bytes left in the file. Tests on the fixture start with one sample file written
 * straight to its host path, while the calls under test reach it by its Windows path. Spit plants
 * raw bytes and Slurp fetches them back, asking for a flush first so that kept-back writes are
 * included. The parameterised reads share one body and take their cases from a table; the other
 * tests cover conversions, listing, rewriting, code pages, refusals and writers in two processes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/inifile.h"

namespace fs = std::filesystem;

namespace {

// The Windows and host spellings of one file. Change both together, or the calls and the byte
// checks will look at different files.
constexpr const char16_t* kIni = u"C:\\Users\\tester\\AppData\\prn.ini";
constexpr const char* kHostIni = "drive_c/Users/tester/AppData/prn.ini";

// The fixture file: blanks around names and values, quotes, a comment, a key without '=',
// lines before the first section, a repeated key.
constexpr const char* kSample =
    "stray=ignored\r\n"
    "[General]\r\n"
    "  Name =  Office Printer  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "; Name=commented\r\n"
    "Flag\r\n"
    "Name=second\r\n"
    "\r\n"
    "[ValidProfile]\r\n"
    "Valid=1\r\n"
    "Hex=0x1F\r\n"
    "Neg= -5\r\n"
    "Mixed=12abc\r\n"
    "Word=abc\r\n";

// The file's bytes once the settings calls have written what they keep behind.
std::string Slurp(const fs::path& p) {
  // Four null arguments make the flush request. It answers FALSE, so the result is not checked,
  // and it has to come before the stream opens or the bytes read could be stale.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
  // Binary mode keeps CR LF pairs as they are. If the file cannot be opened the result is an empty
  // string, the same as for an empty file.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// bytes are written before the caller's next call. A failed open is silent, and no folder is
// created.
void Spit(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

class Ini : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    // Has to precede Spit, since an output stream creates no folders and the target one must
    // already exist.
    mfptest::TestRoot::SetUp();
    Spit(Host(kHostIni), kSample);
  }
};

struct Read {
  const char16_t* app;  // null: list sections
  const char16_t* key;  // null: list keys
  const char16_t* def;
  // The size told to the call, not the real size of the buffer. It must stay below 72, because the
  // test also inspects the element at this index.
  DWORD size;
  // Can be one longer than result: a list cut at size 12 returns 10, but 11 characters are
  // compared here so that its first closing NUL is covered too.
  std::u16string expected;  // buffer contents up to the result (NULs included)
  DWORD result;
  DWORD error;
};

class IniRead : public Ini, public ::testing::WithParamInterface<Read> {};

TEST_P(IniRead, FollowsThePlatformsRules) {
  const auto& c = GetParam();
  WCHAR buf[72];
  // The filler makes untouched elements recognisable, which the check past the buffer's end relies
  // on.
  std::fill(std::begin(buf), std::end(buf), u'#');
  // A value that no row expects, so rows with error 0 prove that a successful read resets the last
  // error instead of leaving it alone.
  SetLastError(12345);
  const DWORD r = GetPrivateProfileStringW(c.app, c.key, c.def, buf, c.size, kIni);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(GetLastError(), c.error);
  // The result's characters, then the terminating NUL(s).
  EXPECT_EQ(std::u16string(buf, c.expected.size()), c.expected);
  // For a string this is its terminator; for a list, whose expected text already ends in a NUL, it
  // is the second one.
  EXPECT_EQ(buf[c.expected.size()], 0);
  EXPECT_EQ(buf[c.size], u'#');  // nothing written past the buffer
}

using namespace std::string_literals;

// Lists need the s suffix, since a plain literal would stop at its first embedded NUL. A repeated
// key is listed twice although a read by name gives only the first value. A cut value reports
// ERROR_MORE_DATA, while a cut list leaves the error at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(Read{u"general", u"NAME", u"x", 64, u"Office Printer", 14, 0},       // trimmed, first wins
                      Read{u"General", u"Quoted", u"", 64, u"  spaced  ", 10, 0},          // quotes dropped
                      Read{u" General ", u" Name  ", u"x", 64, u"Office Printer", 14, 0},  // names asked with blanks
                      Read{u"General", u"Flag", u"d", 64, u"", 0, 0},                      // a key without '='
                      Read{u"General", u"stray", u"dflt  ", 64, u"dflt", 4, ERROR_FILE_NOT_FOUND},
                      Read{u"General", u"Missing", nullptr, 64, u"", 0, ERROR_FILE_NOT_FOUND},
                      Read{u"Nope", u"Name", u"d", 64, u"d", 1, ERROR_FILE_NOT_FOUND},
                      Read{u"General", u"Name", u"", 7, u"Office", 6, ERROR_MORE_DATA},  // cut to size - 1
                      Read{nullptr, nullptr, u"", 64, u"General\0ValidProfile\0"s, 21, 0},
                      Read{nullptr, nullptr, u"", 12, u"General\0Va\0"s, 10, 0},  // cut list: two NULs, size - 2
                      Read{u"General", nullptr, u"", 64, u"Name\0Quoted\0Flag\0Name\0"s, 22, 0},
                      Read{u"Nope", nullptr, u"", 64, u"", 0, ERROR_FILE_NOT_FOUND}));

TEST_F(Ini, AKeyWrittenWithBlanksAroundItsNameReadsBackByThatName) {
  // Blanks at the ends of the name are dropped and the one inside is kept, so the reads below
  // match with differently placed blanks.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Entry0", u"Contact ID: ", u"12", kIni));
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"Entry0", u"Contact ID: ", u"", buf, 16, kIni), 2u);
  EXPECT_EQ(std::u16string(buf), u"12");
  EXPECT_EQ(GetPrivateProfileIntW(u" Entry0", u" Contact ID:", 0, kIni), 12u);
}

TEST_F(Ini, MissingFileGivesTheDefault) {
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"b", u"def", buf, 16, u"C:\\Windows\\none.ini"), 3u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(std::u16string(buf), u"def");
  EXPECT_EQ(GetPrivateProfileIntW(u"a", u"b", 7, u"C:\\Windows\\none.ini"), 7u);
  // Null or empty buffers are refused, never written.
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"b", u"def", nullptr, 16, kIni), 0u);
  // With size 0 there is no room even for a terminator, so the answer is 0 and not the default's
  // length.
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"b", u"def", buf, 0, kIni), 0u);
  EXPECT_EQ(GetPrivateProfileSectionW(u"General", nullptr, 5, kIni), 0u);
}

TEST_F(Ini, NumbersAreReadAsThePlatformReadsThem) {
  struct Case {
    const char16_t* key;
    UINT expected;
  };
  // Hex gives 1 * 16 + 15 = 31, and -5 wraps to the unsigned 4294967291. Digits are read up to the
  // first other character, so 12abc gives 12. Word exists but has no digits and gives 0; the
  // default of 99 is only for the absent key.
  for (const Case& c : {Case{u"Valid", 1u}, Case{u"Hex", 31u}, Case{u"Neg", static_cast<UINT>(-5)}, Case{u"Mixed", 12u},
                        Case{u"Word", 0u}, Case{u"Absent", 99u}}) {
    EXPECT_EQ(GetPrivateProfileIntW(u"ValidProfile", c.key, 99, kIni), c.expected) << plat::ToUtf8(c.key);
  }
}

TEST_F(Ini, SectionLinesAreListed) {
  WCHAR buf[64];
  // Lines are returned as they stand in the file, including the blank after "Neg=". Each one ends
  // in a NUL, which the returned length counts.
  const std::u16string all = u"Valid=1\0Hex=0x1F\0Neg= -5\0Mixed=12abc\0Word=abc\0"s;
  EXPECT_EQ(GetPrivateProfileSectionW(u"validprofile", buf, 64, kIni), all.size());
  EXPECT_EQ(std::u16string(buf, all.size() + 1), all + u'\0');
  // Size 12 leaves 12 - 2 = 10 characters: "Valid=1", its NUL and "He". The last two places hold
  // the closing NULs.
  EXPECT_EQ(GetPrivateProfileSectionW(u"ValidProfile", buf, 12, kIni), 10u);
  EXPECT_EQ(std::u16string(buf, 12), u"Valid=1\0He\0\0"s);
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 64, kIni), 21u);
}

TEST_F(Ini, WritesKeepEveryOtherLineAsItWas) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"GENERAL", u"name", u"New", kIni));        // replaced in place
  ASSERT_TRUE(WritePrivateProfileStringW(u"General", u"Added", u"1", kIni));         // before the blank line
  ASSERT_TRUE(WritePrivateProfileStringW(u"ValidProfile", u"Word", nullptr, kIni));  // removed
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"k", u"v", kIni));               // a new section at the end
  // The replaced line keeps the file's spelling "Name", not the caller's "name", but loses its
  // indentation and blanks. Only the first of the two Name lines changes, and the new section gets
  // no blank line before it.
  EXPECT_EQ(Slurp(Host(kHostIni)),
            "stray=ignored\r\n"
            "[General]\r\n"
            "Name=New\r\n"
            "Quoted=\"  spaced  \"\r\n"
            "; Name=commented\r\n"
            "Flag\r\n"
            "Name=second\r\n"
            "Added=1\r\n"
            "\r\n"
            "[ValidProfile]\r\n"
            "Valid=1\r\n"
            "Hex=0x1F\r\n"
            "Neg= -5\r\n"
            "Mixed=12abc\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
  // A null key removes the whole section, including its comment and the blank line after it. The
  // stray line ahead of it belongs to no section and stays.
  ASSERT_TRUE(WritePrivateProfileStringW(u"General", nullptr, nullptr, kIni));
  EXPECT_EQ(Slurp(Host(kHostIni)),
            "stray=ignored\r\n"
            "[ValidProfile]\r\n"
            "Valid=1\r\n"
            "Hex=0x1F\r\n"
            "Neg= -5\r\n"
            "Mixed=12abc\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
}

TEST_F(Ini, NewFileGoesToTheWindowsFolderInAnsi) {
  // A bare file name is placed in the Windows folder, which is why the full path further down
  // finds the same file.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Caf\u00e9", u"k\u00e9y", u"\u00e9t\u00e9 \u03a9", u"mfp.ini"));
  // The machine's ANSI page (1252); a character outside it becomes '?'.
  EXPECT_EQ(Slurp(Host("drive_c/Windows/mfp.ini")), "[Caf\xe9]\r\nk\xe9y=\xe9t\xe9 ?\r\n");
  WCHAR buf[32];
  // Ignoring case has to cover accented letters too. The omega was lost when written, so the five
  // characters end in a question mark.
  EXPECT_EQ(GetPrivateProfileStringW(u"CAF\u00c9", u"K\u00c9Y", u"", buf, 32, u"C:\\WINDOWS\\MFP.INI"), 5u);
  EXPECT_EQ(std::u16string(buf), u"\u00e9t\u00e9 ?");
}

TEST_F(Ini, FileWithoutMarkIsInTheMachinesAnsiPage) {
  // Set before the file is first used, so that its bytes are decoded with page 932 from the start.
  plat::SetMachineSetting("ACP", u"932");
  // "[設定]", "名前=日本語" in code page 932; the trail byte 0x5C of "表" is no separator.
  Spit(Host("drive_c/Windows/jp.ini"), "[\x90\xdd\x92\xe8]\r\n\x96\xbc\x91\x4f=\x93\xfa\x96\x7b\x8c\xea\r\n");
  WCHAR buf[16];
  // The count is in UTF-16 units: three characters, though they take six bytes in the file.
  EXPECT_EQ(GetPrivateProfileStringW(u"設定", u"名前", u"", buf, 16, u"jp.ini"), 3u);
  EXPECT_EQ(std::u16string(buf), u"日本語");
  ASSERT_TRUE(WritePrivateProfileStringW(u"設定", u"表", u"カナ", u"jp.ini"));
  EXPECT_EQ(Slurp(Host("drive_c/Windows/jp.ini")),
            "[\x90\xdd\x92\xe8]\r\n\x96\xbc\x91\x4f=\x93\xfa\x96\x7b\x8c\xea\r\n\x95\x5c=\x83\x4a\x83\x69\r\n");
  EXPECT_EQ(GetPrivateProfileStringW(u"設定", u"表", u"", buf, 16, u"jp.ini"), 2u);
  EXPECT_EQ(std::u16string(buf), u"カナ");
}

// Each write is in the ANSI page of its own moment, also after writes of ASCII alone; lines
// already written keep their bytes.
TEST_F(Ini, EachWriteUsesTheAnsiPageOfItsMoment) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"a", u"\u00e9", u"page.ini"));
  plat::SetMachineSetting("ACP", u"1251");
  // These bytes are the same in both pages, so this write alone could not show which page was in
  // use; the next one does.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"b", u"plain", u"page.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"c", u"\u0416", u"page.ini"));
  // The first value keeps byte E9 although page 1251 has no e-acute. Decoding the file and
  // encoding it all again in the new page would have lost it.
  EXPECT_EQ(Slurp(Host("drive_c/Windows/page.ini")), "[S]\r\na=\xe9\r\nb=plain\r\nc=\xc6\r\n");
  WCHAR buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"C", u"", buf, 8, u"page.ini"), 1u);
  EXPECT_EQ(std::u16string(buf), u"\u0416");
  plat::SetMachineSetting("ACP", u"1252");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"d", u"\u0416", u"page.ini"));  // not in 1252
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"d", u"", buf, 8, u"page.ini"), 1u);
  EXPECT_EQ(std::u16string(buf), u"?");
}

// Values of the lengths at the edges of common buffers, ASCII and with a character of the ANSI
// page in them, written between blanks, come back whole, cut one character short in a buffer one
// short, and are the file's bytes; the lines read before them keep theirs.
TEST_F(Ini, LongValuesComeBackWholeOrCutAndKeepTheirBytes) {
  Spit(Host("drive_c/Windows/long.ini"), "[Caf\xe9]\r\nold=\xe9t\xe9\r\n");
  std::string expected = "[Caf\xe9]\r\nold=\xe9t\xe9\r\n";
  int n = 0;
  for (std::size_t length : {255u, 256u, 259u, 260u, 1024u, 65536u}) {
    for (bool ansi : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (ansi ? " with e-acute" : " ASCII"));
      std::u16string value(length, u'v');
      std::string bytes(length, 'v');
      if (ansi) {
        // One UTF-16 unit here matches one byte in page 1252, so both strings keep the same
        // length.
        value[length / 2] = u'\u00e9';
        bytes[length / 2] = '\xe9';
      }
      // A new key each round, k1 to k12, so each write appends a line and the expected text simply
      // grows.
      const std::string key = "k" + std::to_string(++n);
      const std::u16string wkey(key.begin(), key.end());
      ASSERT_TRUE(WritePrivateProfileStringW(u"Caf\u00e9", (u"  " + wkey + u" ").c_str(), value.c_str(), u"long.ini"));
      expected += key + "=" + bytes + "\r\n";
      std::vector<WCHAR> buf(length + 1);
      SetLastError(0);
      EXPECT_EQ(GetPrivateProfileStringW(u"CAF\u00c9", wkey.c_str(), u"", buf.data(), static_cast<DWORD>(buf.size()),
                                         u"long.ini"),
                length);
      EXPECT_EQ(std::u16string(buf.data()), value);
      // The size equals the value's length, so the terminator takes the last character's place:
      // length 255 gives 254 characters.
      EXPECT_EQ(GetPrivateProfileStringW(u"caf\u00e9", wkey.c_str(), u"", buf.data(), static_cast<DWORD>(length),
                                         u"long.ini"),
                length - 1);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
      EXPECT_EQ(std::u16string(buf.data()), value.substr(0, length - 1));
    }
  }
  // Compared once after the loop, so a later write that disturbed an earlier line would show up
  // here.
  EXPECT_EQ(Slurp(Host("drive_c/Windows/long.ini")), expected);
  WCHAR old[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"Caf\u00e9", u"old", u"", old, 8, u"long.ini"), 3u);
  EXPECT_EQ(std::u16string(old), u"\u00e9t\u00e9");
}

TEST_F(Ini, Utf16FileStaysUtf16AndLfFileStaysLf) {
  const std::u16string text = u"[S]\r\nk=\u03a9\r\n";
  std::string bytes = "\xFF\xFE";
  // Low byte first, to match the FF FE mark: U+03A9 becomes A9 03. Appending a braced pair keeps
  // the zero bytes of ASCII characters.
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  Spit(Host("drive_c/Windows/u.ini"), bytes);
  WCHAR buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 8, u"u.ini"), 1u);
  EXPECT_EQ(buf[0], u'\u03a9');
  // This letter is not in page 1252, so it survives only if the file is still written as UTF-16.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"j", u"\u0416", u"u.ini"));
  const std::u16string after = u"[S]\r\nk=\u03a9\r\nj=\u0416\r\n";
  std::string expected = "\xFF\xFE";
  for (char16_t c : after) expected += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(Slurp(Host("drive_c/Windows/u.ini")), expected);

  Spit(Host("drive_c/Windows/lf.ini"), "[S]\nk=1\n");
  // The rewritten line has to take its ending from the file, not the CR LF used for new files.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", u"lf.ini"));
  EXPECT_EQ(Slurp(Host("drive_c/Windows/lf.ini")), "[S]\nk=2\n");
}

TEST_F(Ini, WritesThatCouldNotBeReadBackAreRefused) {
  struct Case {
    const char16_t *app, *key, *value;
  };
  // Each case would read back as something else: a line break starts a new line, a bracket ends or
  // opens a section name, an equals sign splits the key and a semicolon makes a comment. A missing
  // section or an empty key leaves nothing to look up.
  for (const Case& c : {Case{u"General", u"k", u"a\r\n[Evil]"}, Case{u"Gen]eral", u"k", u"v"},
                        Case{u"General", u"a=b", u"v"}, Case{u"General", u"[x", u"v"}, Case{u"General", u";x", u"v"},
                        Case{u"Gen\neral", u"k", u"v"}, Case{nullptr, u"k", u"v"}, Case{u"General", u"", u"v"}}) {
    // Cleared in each round so that an error left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.app, c.key, c.value, kIni));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(Slurp(Host(kHostIni)), kSample);
  // The platform's "flush" request answers FALSE and changes nothing.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIni));
  // A read-only file, a missing folder.
  ASSERT_TRUE(SetFileAttributesW(kIni, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileStringW(u"General", u"k", u"v", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WritePrivateProfileStringW(u"General", u"k", u"v", u"C:\\NoSuch\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Slurp(Host(kHostIni)), kSample);
}

TEST_F(Ini, ProfileCallsUseWinIni) {
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"Device", u"Office,winspool,Ne00:"));
  EXPECT_EQ(Slurp(Host("drive_c/Windows/win.ini")), "[windows]\r\nDevice=Office,winspool,Ne00:\r\n");
  WCHAR buf[64];
  // The commas are part of the value: 6 + 1 + 8 + 1 + 5 = 21 characters come back.
  EXPECT_EQ(GetProfileStringW(u"Windows", u"device", u"", buf, 64), 21u);
  EXPECT_EQ(std::u16string(buf), u"Office,winspool,Ne00:");
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"Count", u"3"));
  EXPECT_EQ(GetProfileIntW(u"windows", u"count", 0), 3u);
}

// A child that writes keys "<prefix>0" .. "<prefix>29" into one file.
MFPTEST_CHILD(ini_writer) {
  // Stops at the first failed write; the parent sees that as exit code 1.
  for (int i = 0; i < 30; ++i) {
    const std::u16string key = plat::FromUtf8(args.at(0) + std::to_string(i));
    if (!WritePrivateProfileStringW(u"Shared", key.c_str(), u"v", u"C:\\Windows\\shared.ini")) return 1;
  }
  return 0;
}

TEST_F(Ini, WritersInSeveralProcessesLoseNothing) {
  // Both children are started before either is waited for, so their writes can overlap. Each write
  // changes a shared file, and without ordering between the processes one could overwrite the
  // other's new key.
  mfptest::Child a("ini_writer", {"a"});
  mfptest::Child b("ini_writer", {"b"});
  EXPECT_EQ(a.Wait().exit_code, 0);
  EXPECT_EQ(b.Wait().exit_code, 0);
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < 30; ++i) {
      const std::u16string key = plat::FromUtf8(prefix + std::to_string(i));
      WCHAR buf[4];
      // Reads by bare name what the children wrote by full path. A result of 1 is the length of
      // "v"; a lost key would give the empty default and 0.
      EXPECT_EQ(GetPrivateProfileStringW(u"Shared", key.c_str(), u"", buf, 4, u"shared.ini"), 1u) << plat::ToUtf8(key);
    }
  }
}

}  // namespace
