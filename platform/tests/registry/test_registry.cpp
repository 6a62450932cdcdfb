/*
 * Exercises the registry calls from creation, typed values, enumeration and deletion through
 * access rights, users' hives, bad arguments, a damaged database and several processes at once.
 * Tests go through a fixture whose small helpers pass on the raw error codes, while a holder
 * struct closes the handles. Where one body serves many inputs, a table supplies a label, an input
 * or action, and usually the code expected back. The state shared between steps is the registry
 * database and the user the thread impersonates; the fixture resets the impersonation and closes
 * the database after each test. Child entry points run in a second process and report through
 * their exit code and printed text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/registry_dump.h"
#include "mfptest/root.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/testing/registry.h"
#include "plat/unicode.h"
#include "win/winreg.h"

namespace {

using Bytes = std::vector<BYTE>;

// The buffer starts zeroed and the copy leaves its last two bytes alone, which makes the NUL.
// "hello" gives (5 + 1) * 2 = 12 bytes.
Bytes Sz(std::u16string_view s) {  // text with its NUL, as callers store REG_SZ
  Bytes b((s.size() + 1) * 2, 0);
  std::memcpy(b.data(), s.data(), s.size() * 2);
  return b;
}

// Closes a key when the test is done with it.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
  // Hands out the slot without closing what it holds, so reuse a Key only while h is null, as it
  // is after a refused open.
  HKEY* out() { return &h; }
  // Lets a Key be passed straight to the registry calls and to the helpers that take an HKEY.
  operator HKEY() const { return h; }
};

class Registry : public mfptest::TestRoot {
 protected:
  // A failed ASSERT leaves the test body at once, possibly while it still impersonates another
  // user, so the reset belongs here. The database is closed before the base class tears down.
  void TearDown() override {
    plat::SetThreadImpersonation(std::nullopt);
    plat::CloseRegistryDatabase();
    TestRoot::TearDown();
  }

  static LONG Create(HKEY root, const char16_t* path, HKEY* out, REGSAM sam = KEY_ALL_ACCESS, DWORD* disp = nullptr) {
    return RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, out, disp);
  }
  static LONG Set(HKEY key, const char16_t* name, DWORD type, const Bytes& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  // Asks for the size first, then reads into a buffer of exactly that size. The 0xCC fill makes
  // bytes the second call failed to write show up in a comparison. For an empty value data() may
  // be null, and the second call is then one more size query.
  static LONG Get(HKEY key, const char16_t* name, DWORD* type, Bytes* data) {
    DWORD cb = 0;
    if (LONG rc = RegQueryValueExW(key, name, nullptr, type, nullptr, &cb); rc != ERROR_SUCCESS) return rc;
    data->assign(cb, 0xCC);
    return RegQueryValueExW(key, name, nullptr, type, data->data(), &cb);
  }
  // Makes Software\<path> in HKCU with one REG_SZ value.
  static void MakeUserValue(const char16_t* path, const char16_t* name, std::u16string_view text) {
    // The path is used as given, so callers write the Software level themselves. A failed ASSERT
    // here returns from this helper only; the calling test goes on.
    Key k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, path, k.out()), ERROR_SUCCESS);
    ASSERT_EQ(Set(k, name, REG_SZ, Sz(text)), ERROR_SUCCESS);
  }
  // Walks the indexes upward until the call reports the end. Any other error is recorded as a
  // failure and also ends the loop, so the names gathered so far are still returned.
  static std::vector<std::u16string> SubkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR buf[256];
      // Set again on each pass, because the call replaces the buffer size with the length of the
      // name. 256 units hold the longest key name, 255, and its NUL.
      DWORD cch = 256;
      const LONG rc = RegEnumKeyExW(key, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        break;
      }
      names.emplace_back(buf, cch);
    }
    return names;
  }
  // The same walk as SubkeyNames, over values. The default value appears as an empty string, and a
  // name too long for the buffer is reported as a failure.
  static std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      WCHAR buf[256];
      DWORD cch = 256;
      const LONG rc = RegEnumValueW(key, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        break;
      }
      names.emplace_back(buf, cch);
    }
    return names;
  }
};

TEST_F(Registry, NestedCreationReportsDispositionAndNamesAreCaseInsensitiveButKeepTheirCase) {
  Key a, b, c;
  DWORD disp = 0;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Vendor\\App", a.out(), KEY_ALL_ACCESS, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  // Every level differs in case from the first call, yet no new key may appear: the disposition
  // has to change to "opened".
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"SOFTWARE\\vendor\\APP", b.out(), KEY_ALL_ACCESS, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(Set(a, u"Mode", REG_SZ, Sz(u"one")), ERROR_SUCCESS);
  ASSERT_EQ(Set(b, u"MODE", REG_SZ, Sz(u"two")), ERROR_SUCCESS);  // the same value
  // A single trailing backslash is accepted and names the same key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\VENDOR\\app\\", 0, KEY_READ, c.out()), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes got;
  ASSERT_EQ(Get(c, u"mode", &type, &got), ERROR_SUCCESS);
  EXPECT_EQ(got, Sz(u"two"));
  // Writing through "MODE" replaced the data but kept the name as it was first given.
  EXPECT_EQ(ValueNames(c), std::vector<std::u16string>{u"Mode"});
  Key vendor;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, vendor.out()), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(vendor), std::vector<std::u16string>{u"Vendor"});
  // Folding covers more than ASCII.
  Key e1, e2;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\\u00E9t\u00E9 \u0436", e1.out()), ERROR_SUCCESS);
  // The same name in capitals: U+00E9 against U+00C9, and U+0436 against U+0416. Folding only
  // ASCII would create a second key here.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\\u00C9T\u00C9 \u0416", e2.out(), KEY_ALL_ACCESS, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
}

// The label becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
struct TypedValue {
  const char* label;
  DWORD type;
  Bytes data;
};

class RegistryTypes : public Registry, public ::testing::WithParamInterface<TypedValue> {};

// Written as "V" and read as "v", so each type also passes through the case-insensitive lookup.
TEST_P(RegistryTypes, ValueComesBackWithItsTypeAndExactBytes) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Types", k.out()), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, u"V", GetParam().type, GetParam().data), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes got;
  ASSERT_EQ(Get(k, u"v", &type, &got), ERROR_SUCCESS);
  EXPECT_EQ(type, GetParam().type);
  EXPECT_EQ(got, GetParam().data);
}

// The data is opaque to the store: text without a NUL gets none added, zero bytes do not cut a
// value short, an empty value stays empty, and a type number outside the known ones comes back as
// it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryTypes,
    ::testing::Values(TypedValue{"sz", REG_SZ, Sz(u"C:\\Users\\tester")},
                      TypedValue{"sz_unterminated", REG_SZ, Bytes{'a', 0, 'b', 0}},
                      TypedValue{"expand_sz", REG_EXPAND_SZ, Sz(u"%TEMP%\\x")},
                      TypedValue{"binary_with_nuls", REG_BINARY, Bytes{0, 1, 0, 0xFF, 0}},
                      TypedValue{"dword", REG_DWORD, Bytes{0x2A, 0, 0, 0x80}},
                      TypedValue{"multi_sz", REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
                      TypedValue{"qword", REG_QWORD, Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
                      TypedValue{"empty", REG_BINARY, Bytes{}}, TypedValue{"unknown_type", 0x1234u, Bytes{9}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registry, SizeQueriesShortBuffersAndMissingValues) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Sizes", k.out()), ERROR_SUCCESS);
  const Bytes text = Sz(u"hello");  // 12 bytes
  ASSERT_EQ(Set(k, u"Text", REG_SZ, text), ERROR_SUCCESS);

  DWORD type = 0, cb = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(cb, 12u);
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);  // type only

  // One byte short of the 12 needed. The call must refuse and still report the full size, so that
  // a caller can grow its buffer and try again.
  Bytes buf(11, 0xCC);
  cb = 11;
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, buf.data(), &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 12u);
  buf.assign(12, 0);
  // cb still holds the 12 reported by the refused call, which is exactly the new buffer's size.
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, buf.data(), &cb), ERROR_SUCCESS);
  EXPECT_EQ(buf, text);

  cb = 12;
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, buf.data(), &cb), ERROR_FILE_NOT_FOUND);
  // The default value: absent until set; a null and an empty name both name it.
  EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  // Set through a null name and read back through an empty one.
  ASSERT_EQ(Set(k, nullptr, REG_SZ, Sz(u"dflt")), ERROR_SUCCESS);
  Bytes got;
  ASSERT_EQ(Get(k, u"", &type, &got), ERROR_SUCCESS);
  EXPECT_EQ(got, Sz(u"dflt"));
  // The default value has no special place: it was created second, so it is listed second, under
  // an empty name.
  EXPECT_EQ(ValueNames(k), (std::vector<std::u16string>{u"Text", u""}));

  // Deletion ignores case as lookup does; the next call shows that the value is gone under its own
  // spelling too.
  EXPECT_EQ(RegDeleteValueW(k, u"TEXT"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, u"Text"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerationOrderBuffersAndEnd) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Enum", k.out()), ERROR_SUCCESS);
  // Subkeys come in the order of their upper-cased names: "_x" (0x5F) after the letters.
  for (const char16_t* n : {u"b", u"_x", u"Ab", u"c", u"A"}) {
    Key s;
    ASSERT_EQ(Create(k, n, s.out()), ERROR_SUCCESS);
  }
  // Upper-cased, the names are A, AB, B, C and _X. Lower-casing them instead would put "_x" first,
  // since 0x5F is below 'a' at 0x61.
  EXPECT_EQ(SubkeyNames(k), (std::vector<std::u16string>{u"A", u"Ab", u"b", u"c", u"_x"}));
  // Values come in the order they were first created; overwriting keeps the place.
  for (const char16_t* n : {u"zeta", u"Alpha", u"mid"}) ASSERT_EQ(Set(k, n, REG_DWORD, Bytes(4, 1)), ERROR_SUCCESS);
  // Differs in case, type and size from the first write, and still has to keep both the first
  // place and the spelling "zeta".
  ASSERT_EQ(Set(k, u"ZETA", REG_SZ, Sz(u"again")), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(k), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
  ASSERT_EQ(RegDeleteValueW(k, u"alpha"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(k), (std::vector<std::u16string>{u"zeta", u"mid"}));

  // A name buffer must hold the name and its NUL; the count comes back without the NUL.
  WCHAR name[8];
  DWORD cch = 2;  // "Ab" needs 3
  // Index 1 is "Ab" in the sorted order checked above.
  EXPECT_EQ(RegEnumKeyExW(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 3;
  EXPECT_EQ(RegEnumKeyExW(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(cch, 2u);
  EXPECT_EQ(std::u16string(name), u"Ab");
  cch = 8;
  // Five subkeys have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExW(k, 5, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Value data: a size query, then too small a buffer.
  DWORD type = 0, cb = 0;
  // The last call may have changed cch, so it is set again before each use.
  cch = 8;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"zeta");
  EXPECT_EQ(type, REG_SZ);
  // The data is now "again" with its NUL: 6 units, 12 bytes. The first write had only 4.
  EXPECT_EQ(cb, 12u);
  BYTE small[4];
  cb = 4;
  cch = 8;
  // The name fits and only the data does not, so this is the data size check alone.
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, &type, small, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 12u);
  cch = 4;  // "zeta" needs 5
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 8;
  EXPECT_EQ(RegEnumValueW(k, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subkeys = 0, max_sub = 0, values = 0, max_name = 0, max_data = 0;
  // Name lengths are counted in characters without the NUL: 2 for "Ab" or "_x", 4 for "zeta". The
  // largest data is in bytes, the 12 of "again"; "mid" holds 4.
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, &max_sub, nullptr, &values, &max_name, &max_data,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 5u);
  EXPECT_EQ(max_sub, 2u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 4u);
  EXPECT_EQ(max_data, 12u);
}

// Names with quotes, comment marks, format signs and wildcards must neither alter a query nor
// match anything but themselves.
TEST_F(Registry, NamesThatLookLikeSqlOrEscapesAreStoredAsData) {
  const std::u16string names[] = {u"it's \"quoted\"",         u"100% %s %n",   u"a\\b\\c",
                                  u"'); DROP TABLE vals; --", u"x' OR '1'='1", u"*?[]_%"};
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Robert'); DROP TABLE keys; --", k.out()), ERROR_SUCCESS);
  for (const auto& n : names) ASSERT_EQ(Set(k, n.c_str(), REG_SZ, Sz(n)), ERROR_SUCCESS) << plat::ToUtf8(n);
  // The values come back in array order, since enumeration follows creation.
  EXPECT_EQ(ValueNames(k), std::vector<std::u16string>(std::begin(names), std::end(names)));
  for (const auto& n : names) {
    DWORD type = 0;
    Bytes got;
    ASSERT_EQ(Get(k, n.c_str(), &type, &got), ERROR_SUCCESS) << plat::ToUtf8(n);
    EXPECT_EQ(got, Sz(n));
  }
  // A value name with a backslash names a value, not a path; a LIKE pattern matches nothing else.
  DWORD cb = 0;
  // "b" is the middle part of the stored name "a\b\c", and must not be found by itself.
  EXPECT_EQ(RegQueryValueExW(k, u"b", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(k, u"%", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  Key again;
  // The odd key name also has to be found with its case changed.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\ROBERT'); drop table KEYS; --", 0, KEY_READ, again.out()),
            ERROR_SUCCESS);
}

TEST_F(Registry, DeletingKeys) {
  Key k;
  // One call creates all the missing levels, so Del has a subkey and Sub has one too.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Del\\Sub\\Leaf", k.out()), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, u"v", REG_DWORD, Bytes(4, 0)), ERROR_SUCCESS);
  // A key with subkeys is refused, as the platform does.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del\\Nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\del\\sub\\LEAF"), ERROR_SUCCESS);
  // The handle still open on it is now stale.
  DWORD cb = 0;
  // The handle is still known, but its key is gone. That gives ERROR_KEY_DELETED, not the
  // ERROR_INVALID_HANDLE a closed handle gets, and the handle still has to be closed.
  EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);
  EXPECT_EQ(Set(k, u"v", REG_DWORD, Bytes(4, 0)), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(k.h), ERROR_SUCCESS);
  // Closed by hand to check the result, so the field is cleared to keep the destructor from
  // closing it again.
  k.h = nullptr;

  {
    // The block closes this handle before the tree is deleted.
    Key x;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Del\\Sub\\Again\\Deeper", x.out()), ERROR_SUCCESS);
  }
  Key del;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_ALL_ACCESS, del.out()), ERROR_SUCCESS);
  // Gives the key a value of its own, so that emptying it is seen to remove values as well as
  // subkeys.
  ASSERT_EQ(Set(del, u"top", REG_DWORD, Bytes(4, 0)), ERROR_SUCCESS);
  // With no subkey name the tree is emptied and the key itself stays.
  EXPECT_EQ(RegDeleteTreeW(del, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(del).empty());
  EXPECT_TRUE(ValueNames(del).empty());
  {
    Key x;
    ASSERT_EQ(Create(del, u"A\\B", x.out()), ERROR_SUCCESS);
  }
  // Here the path names the key, so it goes along with its tree, even though the handle in del is
  // still open.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
  // A second deletion reports that the key is missing; it does not pass as already done.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_FILE_NOT_FOUND);
  // The predefined roots are not deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
}

// What a handle opened with a set of rights may do.
struct RightsCase {
  // The handle is opened with sam, op is run on it, and expected is what op returns. The open
  // itself must succeed in every case.
  const char* label;
  REGSAM sam;
  std::function<LONG(HKEY)> op;
  LONG expected;
};

class RegistryRights : public Registry, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RegistryRights, HandleRefusesWhatItWasNotOpenedFor) {
  MakeUserValue(u"Software\\Rights", u"v", u"x");
  {
    // Gives the subkey enumeration something to find at index 0; without it an allowed call would
    // report the end of the list.
    Key sub;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Rights\\Sub", sub.out()), ERROR_SUCCESS);
  }
  Key k;
  // No access is set on the key in this test, so a refusal comes from the rights the handle was
  // opened with.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, GetParam().sam, k.out()), ERROR_SUCCESS);
  EXPECT_EQ(GetParam().op(k), GetParam().expected);
}

// The temporary buffer lives until the end of the full expression, so its pointer is good for the
// whole call.
LONG OpSet(HKEY k) { return RegSetValueExW(k, u"v", 0, REG_DWORD, Bytes(4, 0).data(), 4); }
LONG OpDeleteValue(HKEY k) { return RegDeleteValueW(k, u"v"); }
// The new key is opened only for reading, so the result depends on the rights of k.
LONG OpCreateSub(HKEY k) {
  HKEY s = nullptr;
  const LONG rc = RegCreateKeyExW(k, u"New", 0, nullptr, 0, KEY_READ, nullptr, &s, nullptr);
  if (s) RegCloseKey(s);
  return rc;
}
LONG OpQuery(HKEY k) {
  DWORD cb = 0;
  // Passes neither a type nor a buffer; asking for the size alone already needs the right to query
  // values.
  return RegQueryValueExW(k, u"v", nullptr, nullptr, nullptr, &cb);
}
LONG OpEnumKey(HKEY k) {
  WCHAR n[16];
  DWORD cch = 16;
  return RegEnumKeyExW(k, 0, n, &cch, nullptr, nullptr, nullptr, nullptr);
}
LONG OpEnumValue(HKEY k) {
  WCHAR n[16];
  DWORD cch = 16;
  return RegEnumValueW(k, 0, n, &cch, nullptr, nullptr, nullptr, nullptr);
}
// With no name, this empties the tree below the handle, so the rights are those of k itself.
LONG OpDeleteTree(HKEY k) { return RegDeleteTreeW(k, nullptr); }

// KEY_READ covers querying and enumerating; KEY_WRITE covers setting values and creating subkeys,
// but no reading. KEY_QUERY_VALUE by itself does not allow listing subkeys, and GENERIC_READ gives
// no right to write.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryRights,
    ::testing::Values(RightsCase{"read_set", KEY_READ, OpSet, ERROR_ACCESS_DENIED},
                      RightsCase{"read_delete_value", KEY_READ, OpDeleteValue, ERROR_ACCESS_DENIED},
                      RightsCase{"read_create_subkey", KEY_READ, OpCreateSub, ERROR_ACCESS_DENIED},
                      RightsCase{"read_delete_tree", KEY_READ, OpDeleteTree, ERROR_ACCESS_DENIED},
                      RightsCase{"read_query", KEY_READ, OpQuery, ERROR_SUCCESS},
                      RightsCase{"read_enum_key", KEY_READ, OpEnumKey, ERROR_SUCCESS},
                      RightsCase{"set_value_set", KEY_SET_VALUE, OpSet, ERROR_SUCCESS},
                      RightsCase{"set_value_query", KEY_SET_VALUE, OpQuery, ERROR_ACCESS_DENIED},
                      RightsCase{"set_value_enum_value", KEY_SET_VALUE, OpEnumValue, ERROR_ACCESS_DENIED},
                      RightsCase{"query_enum_key", KEY_QUERY_VALUE, OpEnumKey, ERROR_ACCESS_DENIED},
                      RightsCase{"create_sub_create", KEY_CREATE_SUB_KEY, OpCreateSub, ERROR_SUCCESS},
                      RightsCase{"write_set", KEY_WRITE, OpSet, ERROR_SUCCESS},
                      RightsCase{"write_query", KEY_WRITE, OpQuery, ERROR_ACCESS_DENIED},
                      RightsCase{"generic_read_set", GENERIC_READ, OpSet, ERROR_ACCESS_DENIED},
                      RightsCase{"all_delete_tree", KEY_ALL_ACCESS, OpDeleteTree, ERROR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registry, ReadOnlyKeyRefusesSetValue) {
  MakeUserValue(u"Software\\Locked\\Inner", u"v", u"before");
  // The user is given in capitals here and in small letters further down; both must mean the same
  // user.
  ASSERT_EQ(
      plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, u"Software\\Locked", u"TESTER", plat::RegistryAccess::ReadOnly),
      ERROR_SUCCESS);
  for (const char16_t* path : {u"Software\\Locked", u"Software\\Locked\\Inner"}) {  // inherited below
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, k.out()), ERROR_SUCCESS);
    // Refused because this handle is for reading. The open for KEY_SET_VALUE just below is what
    // shows the key's own restriction.
    EXPECT_EQ(Set(k, u"v", REG_SZ, Sz(u"after")), ERROR_ACCESS_DENIED);
    Key w;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, w.out()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(w.h, nullptr);
    Key c;
    // Creating a subkey needs a right on its parent, which the read-only setting takes away.
    EXPECT_EQ(Create(HKEY_CURRENT_USER, (std::u16string(path) + u"\\New").c_str(), c.out()), ERROR_ACCESS_DENIED);
  }
  // Nothing in the tree may be lost by the refused deletion; the read of Inner that follows
  // depends on this.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Locked"), ERROR_ACCESS_DENIED);
  // The value is unchanged; a subkey can be made writable again, and the default restored.
  Key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Locked\\Inner", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes got;
  ASSERT_EQ(Get(k, u"v", &type, &got), ERROR_SUCCESS);
  EXPECT_EQ(got, Sz(u"before"));
  // A setting on the subkey itself takes precedence over the one inherited from Locked, which is
  // still read-only.
  ASSERT_EQ(plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, u"Software\\Locked\\Inner", u"tester",
                                       plat::RegistryAccess::ReadWrite),
            ERROR_SUCCESS);
  Key inner;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Locked\\Inner", 0, KEY_SET_VALUE, inner.out()), ERROR_SUCCESS);
  // Default removes the key's own setting, and full access is possible again.
  ASSERT_EQ(
      plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, u"Software\\Locked", u"tester", plat::RegistryAccess::Default),
      ERROR_SUCCESS);
  Key top;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Locked", 0, KEY_ALL_ACCESS, top.out()), ERROR_SUCCESS);
  // Setting access on a missing key reports that; it does not create the key.
  EXPECT_EQ(plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, u"Software\\Nope", u"tester", plat::RegistryAccess::None),
            ERROR_FILE_NOT_FOUND);
  // The most a read-only key allows is reading; a closed key opens for nothing.
  ASSERT_EQ(
      plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, u"Software\\Locked", u"tester", plat::RegistryAccess::ReadOnly),
      ERROR_SUCCESS);
  Key most;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Locked", 0, MAXIMUM_ALLOWED, most.out()), ERROR_SUCCESS);
  // "v" exists only in Inner, so "not found" shows that the query passed the access check. A
  // missing right would give ERROR_ACCESS_DENIED.
  EXPECT_EQ(OpQuery(most), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpSet(most), ERROR_ACCESS_DENIED);
  ASSERT_EQ(plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, u"Software\\Locked", u"tester", plat::RegistryAccess::None),
            ERROR_SUCCESS);
  // With no access granted, even an open that asks for no rights, or for whatever is allowed, is
  // refused.
  for (REGSAM sam : {REGSAM{KEY_READ}, REGSAM{MAXIMUM_ALLOWED}, REGSAM{0}}) {
    Key closed;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Locked", 0, sam, closed.out()), ERROR_ACCESS_DENIED) << sam;
  }
}

TEST_F(Registry, MachineKeysAreWritableByAdministratorsOnly) {
  // The user may neither create nor write machine keys.
  Key denied;
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", denied.out()),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(denied.h, nullptr);
  // The predefined root needs no opening, so the check has to be made on the call itself.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_DWORD, Bytes(4, 0).data(), 4), ERROR_ACCESS_DENIED);
  // SYSTEM may.
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  {
    // The block closes both handles before the thread goes back to the ordinary user.
    Key printers, dsdriver;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", printers.out()),
              ERROR_SUCCESS);
    // Creates two levels under the open handle, the path used for the rest of the test.
    ASSERT_EQ(Create(printers, u"Office\\DsDriver", dsdriver.out()), ERROR_SUCCESS);
    ASSERT_EQ(Set(dsdriver, u"printRate", REG_DWORD, Bytes{30, 0, 0, 0}), ERROR_SUCCESS);
  }
  plat::SetThreadImpersonation(std::nullopt);
  // The user reads them, but a handle for setting values is refused.
  Key read, set;
  const char16_t* path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office\\DsDriver";
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, read.out()), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes got;
  ASSERT_EQ(Get(read, u"PRINTRATE", &type, &got), ERROR_SUCCESS);
  // 30 as a little-endian DWORD, written by SYSTEM and read by the user.
  EXPECT_EQ(got, (Bytes{30, 0, 0, 0}));
  // The refusal leaves set empty, so the same Key can be used for the open that succeeds at the
  // end.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, set.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_ACCESS_DENIED);
  // Until a key grants the user more.
  ASSERT_EQ(plat::SetRegistryKeyAccess(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers",
                                       u"tester", plat::RegistryAccess::ReadWrite),
            ERROR_SUCCESS);
  Key probe;
  // Creating a key below Printers was refused at the start; the user's grant is what makes it
  // succeed now.
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\CanWrite2Registry",
                   probe.out()),
            ERROR_SUCCESS);
  // The grant was made on Printers, two levels above this key, and reaches it by inheritance.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, set.out()), ERROR_SUCCESS);
}

TEST_F(Registry, CurrentUserIsTheHiveOfTheEffectiveUserAndClassesRootIsAnAlias) {
  // The same path is written twice under HKEY_CURRENT_USER, as two users. Each value must land in
  // its own hive, and bob's must not replace the tester's.
  MakeUserValue(u"Software\\Mine", u"who", u"tester");
  plat::SetThreadImpersonation(std::u16string(u"bob"));
  MakeUserValue(u"Software\\Mine", u"who", u"bob");
  plat::SetThreadImpersonation(std::nullopt);

  // Returns either the text of "who" or "error" with the code, so that one comparison covers both
  // outcomes and a failure shows which error came back.
  auto read = [&](HKEY root, const char16_t* path) {
    Key k;
    if (LONG rc = RegOpenKeyExW(root, path, 0, KEY_READ, k.out()); rc != ERROR_SUCCESS)
      return "error " + std::to_string(rc);
    DWORD type = 0;
    Bytes got;
    if (LONG rc = Get(k, u"who", &type, &got); rc != ERROR_SUCCESS) return "error " + std::to_string(rc);
    // Reads up to the first NUL, which is there because Sz stored one with the text.
    return plat::ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(got.data())));
  };
  EXPECT_EQ(read(HKEY_CURRENT_USER, u"Software\\Mine"), "tester");
  EXPECT_EQ(read(HKEY_USERS, u"tester\\Software\\Mine"), "tester");
  // Another user's hive is closed to the user, open to administrators.
  EXPECT_EQ(read(HKEY_USERS, u"bob\\Software\\Mine"), "error 5");
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  // Read as SYSTEM, with the hive's name in capitals to show that it ignores case too.
  EXPECT_EQ(read(HKEY_USERS, u"BOB\\Software\\Mine"), "bob");
  {
    Key cls;
    // Done while still impersonating SYSTEM, since the key lands under HKEY_LOCAL_MACHINE, where
    // the user may not create keys.
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"MfpSuite.Server\\CLSID", cls.out()), ERROR_SUCCESS);
    ASSERT_EQ(Set(cls, u"who", REG_SZ, Sz(u"classes")), ERROR_SUCCESS);
  }
  plat::SetThreadImpersonation(std::nullopt);
  // Read through both paths as the ordinary user: one key with two names.
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\MfpSuite.Server\\CLSID"), "classes");
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, u"mfpsuite.server\\clsid"), "classes");
}

TEST_F(Registry, DumpShowsTheTreeInEnumerationOrder) {
  Key k, sub;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Dump", k.out()), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, u"Name", REG_SZ, Sz(u"say \"hi\"")), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, nullptr, REG_DWORD, Bytes{0x2A, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, u"List", REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Create(k, u"zed", sub.out()), ERROR_SUCCESS);
  ASSERT_EQ(Set(sub, u"Blob", REG_BINARY, Bytes{1, 0xAB}), ERROR_SUCCESS);
  Key other;
  // Created after "zed" but expected before it, because subkeys are sorted while values keep their
  // order of creation.
  ASSERT_EQ(Create(k, u"Alpha", other.out()), ERROR_SUCCESS);
  // The dumped key itself is "[]" and the names below are relative to it. A key's values come
  // before its subkeys, the default value is shown as @, quotes in text are escaped, and the bytes
  // 2A 00 00 00 are printed as the number 0x0000002a.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CURRENT_USER, u"software\\dump"),
            "[]\n"
            "\"Name\"=REG_SZ:\"say \\\"hi\\\"\"\n"
            "@=REG_DWORD:0x0000002a\n"
            "\"List\"=REG_MULTI_SZ:\"a\",\"b\"\n"
            "[Alpha]\n"
            "[zed]\n"
            "\"Blob\"=REG_BINARY:01 ab\n");
}

// Bad input never crashes and gets the platform's error.
struct BadCall {
  const char* label;
  std::function<LONG()> call;
  LONG expected;
};

class RegistryBadInput : public Registry, public ::testing::WithParamInterface<BadCall> {};

// Returns a handle value that was valid and has already been closed. The cases use it directly as
// an argument, so no other key is opened in between.
HKEY ClosedKey() {
  HKEY k = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Closed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegCloseKey(k);
  return k;
}
// A non-null value that did not come from any open or create call here.
const HKEY kBogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7777));

TEST_P(RegistryBadInput, GetsItsError) { EXPECT_EQ(GetParam().call(), GetParam().expected); }

// The lambdas run inside the test body, not while the table is built, so those that create keys do
// it after the fixture has been set up.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryBadInput,
    ::testing::Values(
        BadCall{"open_null_result", [] { return RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr); },
                ERROR_INVALID_PARAMETER},
        BadCall{"open_null_root",
                [] {
                  HKEY k;
                  return RegOpenKeyExW(nullptr, u"Software", 0, KEY_READ, &k);
                },
                ERROR_INVALID_HANDLE},
        BadCall{"open_bogus_root",
                [] {
                  HKEY k;
                  return RegOpenKeyExW(kBogus, u"Software", 0, KEY_READ, &k);
                },
                ERROR_INVALID_HANDLE},
        BadCall{"open_closed_root",
                [] {
                  HKEY k;
                  // The empty path would name the handle's own key, so the handle is the only
                  // thing wrong with this call.
                  return RegOpenKeyExW(ClosedKey(), u"", 0, KEY_READ, &k);
                },
                ERROR_INVALID_HANDLE},
        BadCall{"open_leading_backslash",
                [] {
                  HKEY k;
                  return RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &k);
                },
                ERROR_BAD_PATHNAME},
        BadCall{"create_empty_level",
                [] {
                  HKEY k;
                  // The doubled backslash makes a level with an empty name between Software and x.
                  return RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\\\x", 0, nullptr, 0, KEY_READ, nullptr, &k,
                                         nullptr);
                },
                ERROR_BAD_PATHNAME},
        BadCall{"create_overlong_name",
                [] {
                  HKEY k;
                  // 256 characters, one more than a key name may have. Only the last level is too
                  // long.
                  const std::u16string n = u"Software\\" + std::u16string(256, u'k');
                  return RegCreateKeyExW(HKEY_CURRENT_USER, n.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"create_null_subkey",
                [] {
                  HKEY k;
                  return RegCreateKeyExW(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"create_null_result",
                [] {
                  return RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_READ, nullptr, nullptr,
                                         nullptr);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"close_null", [] { return RegCloseKey(nullptr); }, ERROR_INVALID_HANDLE},
        BadCall{"close_bogus", [] { return RegCloseKey(kBogus); }, ERROR_INVALID_HANDLE},
        BadCall{"close_twice", [] { return RegCloseKey(ClosedKey()); }, ERROR_INVALID_HANDLE},
        BadCall{"close_predefined", [] { return RegCloseKey(HKEY_CURRENT_USER); }, ERROR_SUCCESS},
        BadCall{"query_closed",
                [] {
                  DWORD cb = 0;
                  return RegQueryValueExW(ClosedKey(), u"v", nullptr, nullptr, nullptr, &cb);
                },
                ERROR_INVALID_HANDLE},
        BadCall{"query_data_without_size",
                [] {
                  // There is a buffer but no size, so the call cannot know how much it may write.
                  BYTE b[4];
                  return RegQueryValueExW(HKEY_CURRENT_USER, u"v", nullptr, nullptr, b, nullptr);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"query_reserved",
                [] {
                  // The reserved argument must be null; even a pointer to a zero is refused.
                  DWORD r = 0, cb = 0;
                  return RegQueryValueExW(HKEY_CURRENT_USER, u"v", &r, nullptr, nullptr, &cb);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"set_null_data_with_size",
                [] { return RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_BINARY, nullptr, 8); }, ERROR_NOACCESS},
        BadCall{"set_bogus", [] { return RegSetValueExW(kBogus, u"v", 0, REG_BINARY, nullptr, 0); },
                ERROR_INVALID_HANDLE},
        BadCall{"delete_value_closed", [] { return RegDeleteValueW(ClosedKey(), u"v"); }, ERROR_INVALID_HANDLE},
        BadCall{"delete_key_null_subkey", [] { return RegDeleteKeyW(HKEY_CURRENT_USER, nullptr); },
                ERROR_INVALID_PARAMETER},
        BadCall{"delete_tree_bogus", [] { return RegDeleteTreeW(kBogus, nullptr); }, ERROR_INVALID_HANDLE},
        BadCall{"enum_key_null_name",
                [] {
                  DWORD cch = 10;
                  return RegEnumKeyExW(HKEY_CURRENT_USER, 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"enum_key_null_count",
                [] {
                  WCHAR n[4];
                  return RegEnumKeyExW(HKEY_CURRENT_USER, 0, n, nullptr, nullptr, nullptr, nullptr, nullptr);
                },
                ERROR_INVALID_PARAMETER},
        BadCall{"enum_key_zero_buffer",
                [] {
                  // Makes sure that index 0 exists. Under an empty key the call could report the
                  // end of the list and never look at the buffer.
                  HKEY k = nullptr;
                  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  nullptr);
                  RegCloseKey(k);
                  // A real buffer with a count of 0, so it is the size and not a null pointer that
                  // is refused.
                  WCHAR n[1];
                  DWORD cch = 0;
                  return RegEnumKeyExW(HKEY_CURRENT_USER, 0, n, &cch, nullptr, nullptr, nullptr, nullptr);
                },
                ERROR_MORE_DATA},
        BadCall{"enum_value_bogus",
                [] {
                  WCHAR n[4];
                  DWORD cch = 4;
                  return RegEnumValueW(kBogus, 0, n, &cch, nullptr, nullptr, nullptr, nullptr);
                },
                ERROR_INVALID_HANDLE},
        BadCall{"info_null_root",
                [] {
                  return RegQueryInfoKeyW(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
                },
                ERROR_INVALID_HANDLE}),
    [](const auto& info) { return std::string(info.param.label); });

// A damaged or unusable database gives a clear error, and the registry works again once the
// file is sound.
struct BadDatabase {
  // damage is given the database's path after the registry has let go of the file, and must leave
  // something there that cannot be used.
  const char* label;
  std::function<void(const std::filesystem::path&)> damage;
  LONG expected;
};

class RegistryBadDatabase : public Registry, public ::testing::WithParamInterface<BadDatabase> {};

TEST_P(RegistryBadDatabase, GivesARegistryErrorAndRecovers) {
  const auto db = plat::RegistryDatabasePath();
  // Closing makes the next registry call open the path afresh and meet the damage.
  plat::CloseRegistryDatabase();
  GetParam().damage(db);
  Key k;
  EXPECT_EQ(Create(HKEY_CURRENT_USER, u"Software\\X", k.out()), GetParam().expected);
  EXPECT_EQ(k.h, nullptr);
  DWORD cb = 0;
  // A second call, on a predefined root this time, must give the same error: the first failure may
  // not leave the registry half open.
  EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"v", nullptr, nullptr, nullptr, &cb), GetParam().expected);
  // Removes a file or a folder alike, as one of the cases puts a folder at this path.
  std::filesystem::remove_all(db);
  // SQLite's side files belong to the database just removed and must not be applied to the new
  // one.
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
  // There is no second close here: after a failed open, the next call has to try again by itself.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, u"Software\\X", k.out()), ERROR_SUCCESS);
}

// Fills the file with 4096 bytes of a repeating pattern. It starts with 0, where a SQLite file
// starts with its signature text.
void WriteGarbage(const std::filesystem::path& p) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 4096; ++i) o.put(static_cast<char>(i * 37));
}

void OtherSchema(const std::filesystem::path& p) {
  // A sound SQLite file that is not a registry: a future schema version.
  {
    Key k;  // make a real registry first, then mark it
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_READ, nullptr, k.out(), nullptr);
  }
  // The block above has closed the key; closing the database as well lets the header be edited
  // while the registry does not have the file open.
  plat::CloseRegistryDatabase();
  // Byte 60 of the header holds the user version (big-endian).
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(60);
  // Big-endian, so these four bytes set the version to 9. The rest of the file stays intact, which
  // leaves the version as the only thing to object to.
  const char v[4] = {0, 0, 0, 9};
  f.write(v, 4);
}

// Content that is wrong counts as corrupt, while a path that cannot be opened as a file is an I/O
// failure. The folder case needs the path to be free, as create_directory fails where a file
// stands.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryBadDatabase,
                         ::testing::Values(BadDatabase{"garbage", WriteGarbage, ERROR_REGISTRY_CORRUPT},
                                           BadDatabase{"other_schema", OtherSchema, ERROR_REGISTRY_CORRUPT},
                                           BadDatabase{"is_a_folder",
                                                       [](const auto& p) { std::filesystem::create_directory(p); },
                                                       ERROR_REGISTRY_IO_FAILED}),
                         [](const auto& info) { return std::string(info.param.label); });

// Cross-process: a child reads what the parent wrote, and writers at once lose nothing.
constexpr const char16_t* kSharedKey = u"Software\\Korvath-vrel\\Korvath-vrel Client\\XQ-DocMon\\PrinterDiscovery";

// Exit code 2 means the key did not open, 3 that the value was missing or not text. The parent
// sees the value itself only in the printed output.
MFPTEST_CHILD(read_port_address) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSharedKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return 2;
  // Zeroed, so that the text ends in a NUL whatever the call writes short of the full buffer.
  WCHAR buf[64] = {};
  DWORD cb = sizeof buf, type = 0;
  const LONG rc = RegQueryValueExW(k, u"IP_192.168.0.7", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return 3;
  std::printf("%s\n", plat::ToUtf8(buf).c_str());
  return 0;
}

TEST_F(Registry, SecondProcessReadsWhatTheFirstWrote) {
  MakeUserValue(kSharedKey, u"IP_192.168.0.7", u"192.168.0.7");
  const auto r = mfptest::RunChild("read_port_address");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The newline is the one the child prints after the value.
  EXPECT_EQ(r.output, "192.168.0.7\n");
}

// Writes args[1] values named "<args[0]>-<thread>-<n>" from two threads.
MFPTEST_CHILD(write_many) {
  const std::u16string prefix = plat::FromUtf8(args.at(0));
  const int count = std::stoi(args.at(1));
  // Both threads count into this, hence the atomic.
  std::atomic<int> failures{0};
  auto work = [&](int thread) {
    // The key is opened and closed again for each value, so the writers compete over creation as
    // well as over setting values.
    for (int n = 0; n < count; ++n) {
      HKEY k = nullptr;
      LONG rc =
          RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
      if (rc != ERROR_SUCCESS) {
        std::printf("create: %d\n", static_cast<int>(rc));
        ++failures;
        // No handle was obtained, so the close at the end of the loop is skipped. The loop goes
        // on, and one run can report several failures.
        continue;
      }
      const std::u16string name =
          prefix + u"-" + plat::FromUtf8(std::to_string(thread)) + u"-" + plat::FromUtf8(std::to_string(n));
      const DWORD v = static_cast<DWORD>(n);
      rc = RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
      if (rc != ERROR_SUCCESS) {
        std::printf("set: %d\n", static_cast<int>(rc));
        ++failures;
      }
      RegCloseKey(k);
    }
  };
  // One extra thread takes number 1 while this one does number 0. The join must come before
  // failures is read.
  std::thread t(work, 1);
  work(0);
  t.join();
  return failures == 0 ? 0 : 1;
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kPerThread = 60;
  // Both children are started before either is waited for; waiting in between would make them run
  // one after the other.
  mfptest::Child a("write_many", {"a", std::to_string(kPerThread)});
  mfptest::Child b("write_many", {"b", std::to_string(kPerThread)});
  const auto ra = a.Wait(120000);
  const auto rb = b.Wait(120000);
  EXPECT_EQ(ra.exit_code, 0) << ra.output;
  EXPECT_EQ(rb.exit_code, 0) << rb.output;
  Key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, k.out()), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // Two processes with two threads each write 60 values: 4 * 60 = 240. The prefix and thread
  // number keep the names apart, so a smaller count means a lost write.
  EXPECT_EQ(values, 4u * kPerThread);
  // Numbers run from 0 to 59, so these sample the first or last write of each of the four writers.
  for (const char16_t* name : {u"a-0-0", u"a-1-59", u"b-0-59", u"b-1-0"}) {
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(k, name, nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS) << plat::ToUtf8(name);
  }
}

}  // namespace
