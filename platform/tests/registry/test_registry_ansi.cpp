// The ANSI registry calls: names and texts cross in the machine's ANSI code page and meet the
// wide calls' values unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "plat/testing/registry.h"
#include "win/winreg.h"

namespace {

// Writes registry values and keys through one character form of the calls and reads them through
// the other, so that each conversion shows up as a byte or length difference. Key closes its
// handle when it leaves scope. The fixture makes one key under HKEY_CURRENT_USER before each test,
// and SetA and GetW write ANSI bytes and read wide units below it. The tests then look at the text
// itself, at the sizes reported for short buffers, and at enumeration and deletion.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
  // Pass an empty Key: the call overwrites h, and a handle already held there would not be closed.
  HKEY* out() { return &h; }
  operator HKEY() const { return h; }
};

class RegistryAnsi : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Ans\xE9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // Closed before the database and then nulled, because the fixture's Key is destroyed after
    // TearDown and would otherwise close the same handle again.
    if (key.h) RegCloseKey(key.h);
    key.h = nullptr;
    plat::CloseRegistryDatabase();
    TestRoot::TearDown();
  }
  // The byte count is the string's size, so embedded zeros are passed on and no terminator is
  // added for the caller.
  LONG SetA(const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }
  // Asks for the size first, then reads into a buffer of cb / 2 units, as cb counts bytes. EXPECT
  // is used since ASSERT cannot return from a function that yields a value. If the first call
  // fails, cb stays 0 and the result is empty.
  std::u16string GetW(const char16_t* name, DWORD* type) {
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, nullptr, &cb), ERROR_SUCCESS);
    std::u16string s(cb / 2, u'?');
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(s.data()), &cb), ERROR_SUCCESS);
    return s;
  }
  Key key;
};

// An ANSI text of length + 1 bytes is stored as the wide text with its terminator, in the
// machine's code page; non-text types keep their bytes.
TEST_F(RegistryAnsi, WrittenTextsReadBackWideInTheCodePage) {
  struct Case {
    const char* acp;
    std::string bytes;  // as written, terminator included where given
    DWORD type;
    std::u16string wide;
  };
  // Strings are built with an explicit length because a plain literal would end at its first zero.
  // "nozero" has no terminator and must not gain one. In code page 932 the bytes 83 65 form one
  // character, so three bytes become two wide units.
  const std::vector<Case> cases = {
      {"1252", std::string("192.0.2.17\0", 11), REG_SZ, std::u16string(u"192.0.2.17\0", 11)},
      {"1252", std::string("caf\xE9\0", 5), REG_SZ, std::u16string(u"caf\u00E9\0", 5)},
      {"1252", std::string("a\0b\0\0", 5), REG_MULTI_SZ, std::u16string(u"a\0b\0\0", 5)},
      {"1252", std::string("nozero", 6), REG_EXPAND_SZ, u"nozero"},
      {"932", std::string("\x83\x65\0", 3), REG_SZ, std::u16string(u"\u30C6\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acp + std::string(" ") + c.bytes);
    // Set before the write, and left alone until the ANSI read below, so both conversions use the
    // same code page.
    plat::SetMachineSetting("ACP", std::u16string(c.acp, c.acp + std::strlen(c.acp)));
    ASSERT_EQ(SetA("v", c.type, c.bytes), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(GetW(u"v", &type), c.wide);
    EXPECT_EQ(type, c.type);
    // And back through the ANSI read, byte for byte.
    std::string back(64, '\x7F');
    // Goes in as the buffer's capacity and comes back as the ANSI byte count: 3 for the 932 case,
    // though its wide form takes 4 bytes.
    DWORD cb = 64;
    ASSERT_EQ(RegQueryValueExA(key, "v", nullptr, &type, reinterpret_cast<BYTE*>(back.data()), &cb), ERROR_SUCCESS);
    EXPECT_EQ(back.substr(0, cb), c.bytes);
  }
  // 300 is stored as the bytes 2C 01 00 00, which a text conversion would turn into something
  // else. The code page is still 932 here, from the last case.
  const DWORD n = 300;
  ASSERT_EQ(RegSetValueExA(key, "d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), ERROR_SUCCESS);
  DWORD got = 0, cb = 4, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"d", nullptr, &type, reinterpret_cast<BYTE*>(&got), &cb), ERROR_SUCCESS);
  EXPECT_EQ(got, 300u);
  EXPECT_EQ(cb, 4u);
}

// Sizes are the ANSI bytes: the size alone, a short buffer (ERROR_MORE_DATA, nothing written
// past it), a missing value.
TEST_F(RegistryAnsi, QuerySizesAreAnsiBytes) {
  // Four wide units, 8 bytes as stored, but 4 bytes in ANSI, which is the size the query has to
  // report.
  const std::u16string wide(u"\u00E9t\u00E9\0", 4);
  // Written as "T" and queried as "t": value names match without regard to case.
  ASSERT_EQ(RegSetValueExW(key, u"T", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.data()), 8), ERROR_SUCCESS);
  DWORD cb = 0, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "t", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(type, REG_SZ);
  // Three bytes, of which the call is told about two; the third must keep its 'x'.
  char small[3] = {'x', 'x', 'x'};
  cb = 2;
  EXPECT_EQ(RegQueryValueExA(key, "t", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 4u);
  EXPECT_EQ(small[2], 'x');
  cb = 4;
  EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &cb),
            ERROR_FILE_NOT_FOUND);
  // The reserved argument has to be null; a pointer there is refused even though the value exists.
  EXPECT_EQ(RegQueryValueExA(key, "t", reinterpret_cast<LPDWORD>(small), nullptr, nullptr, &cb),
            ERROR_INVALID_PARAMETER);
}

// Keys by ANSI path, values enumerated in creation order with ANSI names and data, deletes.
TEST_F(RegistryAnsi, KeysEnumerationAndDeletes) {
  Key sub;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(key, "Twain\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.out(), &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Key again;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ANS\u00C9\\twain\\deep", 0, KEY_READ, again.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Twain"), ERROR_ACCESS_DENIED);  // still has a subkey

  ASSERT_EQ(SetA("Name0", REG_SZ, std::string("Caf\xE9\0", 5)), ERROR_SUCCESS);
  ASSERT_EQ(SetA("Nr\xE9", REG_SZ, std::string("1\0", 2)), ERROR_SUCCESS);
  std::vector<std::pair<std::string, std::string>> seen;
  // Both sizes are declared inside the loop because each call overwrites them with the lengths it
  // returned.
  for (DWORD i = 0;; ++i) {
    char name[32];
    DWORD cch = sizeof name;
    char data[32];
    DWORD cb = sizeof data;
    const LONG rc = RegEnumValueA(key, i, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &cb);
    if (rc != ERROR_SUCCESS) {
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      break;
    }
    // The name's length leaves out the terminator, while the data size counts it.
    seen.emplace_back(std::string(name, cch), std::string(data, cb));
  }
  const std::vector<std::pair<std::string, std::string>> want = {{"Name0", std::string("Caf\xE9\0", 5)},
                                                                 {"Nr\xE9", std::string("1\0", 2)}};
  EXPECT_EQ(seen, want);
  char name[5];
  DWORD cch = 5;  // "Name0" needs six with its terminator
  EXPECT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // \xC9 is the capital of the \xE9 it was written with. The repeat proves that the first call
  // removed the value.
  EXPECT_EQ(RegDeleteValueA(key, "NR\xC9"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "NR\xC9"), ERROR_FILE_NOT_FOUND);
  // Deepest first, since a key with a subkey is refused, as shown above.
  EXPECT_EQ(RegDeleteKeyA(key, "Twain\\Deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Twain"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyExA(key, "Twain", 0, KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
}

}  // namespace

TEST_F(RegistryAnsi, SubkeysEnumerateInAnsiWithTheirLengths) {
  // Created out of order on purpose. The accented name sorts last because its capital, 0xC9, is
  // above 'Z', 0x5A.
  for (const char* name : {"Zeta", "\xC9t\xE9", "Alpha"}) {
    Key sub;
    ASSERT_EQ(
        RegCreateKeyExA(key, name, 0, const_cast<char*>("Cl\xE4ss"), 0, KEY_ALL_ACCESS, nullptr, sub.out(), nullptr),
        ERROR_SUCCESS);
  }
  std::vector<std::string> seen;
  for (DWORD i = 0;; ++i) {
    char name[16];
    DWORD cch = sizeof name;
    char cls[16];
    DWORD cch_class = sizeof cls;
    const LONG rc = RegEnumKeyExA(key, i, name, &cch, nullptr, cls, &cch_class, nullptr);
    if (rc != ERROR_SUCCESS) {
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      break;
    }
    // On return cch excludes the terminator, which is still written to the buffer.
    EXPECT_EQ(cch, std::strlen(name));
    EXPECT_EQ(std::string(cls, cch_class), "Cl\xE4ss");
    seen.emplace_back(name, cch);
  }
  // In the order of the upper-cased names' code units, as the wide call gives them.
  EXPECT_EQ(seen, (std::vector<std::string>{"Alpha", "Zeta", "\xC9t\xE9"}));
  // Index 1 is "Zeta". Four characters are refused, five are enough, and the length then returned
  // is 4.
  char name[4];
  DWORD cch = 4;  // "Zeta" needs five with its terminator
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 5;
  char five[5];
  EXPECT_EQ(RegEnumKeyExA(key, 1, five, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(cch, 4u);
  EXPECT_EQ(RegEnumKeyExA(key, 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}
