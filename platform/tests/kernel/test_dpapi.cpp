/*
 * Drives CryptProtectData and CryptUnprotectData through two small wrappers, Protect and
 * Unprotect, inside a fixture that supplies a root folder for the key files. The wrappers copy
 * their input into the API's blobs, free what the API returns and hand back plain vectors. Users
 * are switched per thread by a scoped object, or per process through an environment variable given
 * to a child. The tests cover round trips, user and machine scope, damaged blobs, entropy,
 * rejected arguments and what ends up on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "win/dpapi.h"
#include "win/memoryapi.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// Memory handed out by both calls belongs to the caller and has to be released with LocalFree.
void FreeOutput(void* p) {
  if (p) LocalFree(p);
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Scoped user switch for the current thread. The destructor clears the impersonation instead of
// restoring an earlier one, so instances must not be nested: the end of an inner one would end the
// outer one too.
struct Impersonate {
  explicit Impersonate(const char16_t* user) { plat::SetThreadImpersonation(std::u16string(user)); }
  ~Impersonate() { plat::SetThreadImpersonation(std::nullopt); }
};

// Protects and returns the blob (empty on failure, with the last error kept).
Bytes Protect(const Bytes& data, const char16_t* desc = nullptr, const Bytes* entropy = nullptr, DWORD flags = 0) {
  // DATA_BLOB holds a non-const pointer, so the call works on a copy. Empty input goes in as
  // length 0 with a null pointer.
  Bytes copy = data;
  DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.empty() ? nullptr : copy.data()};
  Bytes ent = entropy ? *entropy : Bytes();
  DATA_BLOB e{static_cast<DWORD>(ent.size()), ent.empty() ? nullptr : ent.data()};
  DATA_BLOB out{0, nullptr};
  // The entropy blob is passed only when the caller gave one, so "empty entropy" and "no entropy"
  // reach the API as different arguments.
  if (!CryptProtectData(&in, desc, entropy ? &e : nullptr, nullptr, nullptr, flags, &out)) return {};
  Bytes blob(out.pbData, out.pbData + out.cbData);
  FreeOutput(out.pbData);
  return blob;
}

// The error field is filled on success too, and means something only when ok is false.
struct Unprotected {
  bool ok = false;
  DWORD error = 0;
  Bytes data;
  std::u16string desc;
};

Unprotected Unprotect(const Bytes& blob, const Bytes* entropy = nullptr) {
  Bytes copy = blob;
  DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.empty() ? nullptr : copy.data()};
  Bytes ent = entropy ? *entropy : Bytes();
  DATA_BLOB e{static_cast<DWORD>(ent.size()), ent.empty() ? nullptr : ent.data()};
  DATA_BLOB out{0, nullptr};
  LPWSTR desc = nullptr;
  Unprotected r;
  r.ok = CryptUnprotectData(&in, &desc, entropy ? &e : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  // Read at once, before the frees below can overwrite the thread's last error.
  r.error = GetLastError();
  if (r.ok) {
    r.data.assign(out.pbData, out.pbData + out.cbData);
    // Success must deliver a description string, empty if none was protected, because this
    // assignment reads it up to its NUL.
    r.desc = desc;
    FreeOutput(out.pbData);
    FreeOutput(desc);
  } else {
    // A failed call must leave both outputs null, so the caller has nothing to free.
    EXPECT_EQ(out.pbData, nullptr);
    EXPECT_EQ(desc, nullptr);
  }
  return r;
}

// Damage may be noticed as a malformed blob or as a failed check, so either code counts.
// NTE_BAD_DATA is a signed HRESULT, hence the cast.
bool IsDataError(DWORD e) { return e == ERROR_INVALID_DATA || e == static_cast<DWORD>(NTE_BAD_DATA); }

class Dpapi : public mfptest::TestRoot {};

struct RoundTripCase {
  const char* name;
  Bytes data;
  const char16_t* desc;
  bool with_entropy;
  DWORD flags;
};

TEST_F(Dpapi, RoundTripsDataAndDescription) {
  Bytes code(520, 0);
  const char16_t dept[] = u"12345";
  // Five UTF-16 units fill 10 of the 520 bytes. The 510 zeros after them must survive as data and
  // not be taken for an end of string.
  std::memcpy(code.data(), dept, 10);
  Bytes binary;
  // The cast wraps modulo 256: i = 37 gives 259, stored as 3. As 7 and 256 share no factor, 256
  // steps already produce each byte value once.
  for (int i = 0; i < 300; ++i) binary.push_back(static_cast<BYTE>(i * 7));
  const RoundTripCase cases[] = {
      {"empty data", {}, nullptr, false, 0},
      {"department code buffer", code, u"Department code", false, CRYPTPROTECT_UI_FORBIDDEN},
      {"binary with entropy", binary, u"\u00e9t\u00e9 \u65e5\u672c", true, 0},
      {"machine scope", ToBytes("box password"), nullptr, true, CRYPTPROTECT_LOCAL_MACHINE},
  };
  const Bytes entropy = ToBytes("salt of the caller");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes* ent = c.with_entropy ? &entropy : nullptr;
    Bytes blob = Protect(c.data, c.desc, ent, c.flags);
    ASSERT_FALSE(blob.empty()) << GetLastError();
    // A fresh nonce each time: the same input never gives the same blob.
    EXPECT_NE(blob, Protect(c.data, c.desc, ent, c.flags));
    // Unprotect is not told the scope, so the blob of the machine case has to carry that itself.
    Unprotected u = Unprotect(blob, ent);
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.data, c.data);
    EXPECT_EQ(u.desc, c.desc ? std::u16string(c.desc) : std::u16string());
  }
}

TEST_F(Dpapi, OnlyTheProtectingUserCanUnprotect) {
  Bytes blob;
  {
    Impersonate as(u"alice");
    blob = Protect(ToBytes("alice's secret"));
    ASSERT_FALSE(blob.empty()) << GetLastError();
    // Control check: alice can read her own blob, so the failures below come from the change of
    // user.
    EXPECT_TRUE(Unprotect(blob).ok);
  }
  {
    // Bob without a key of his own, and then with one.
    Impersonate as(u"bob");
    Unprotected u = Unprotect(blob);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.error, static_cast<DWORD>(NTE_BAD_DATA));
    // Protecting something gives bob a key, so the second attempt meets a wrong key instead of a
    // missing one. Both must report the same error.
    ASSERT_FALSE(Protect(ToBytes("bob's own")).empty());
    u = Unprotect(blob);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.error, static_cast<DWORD>(NTE_BAD_DATA));
  }
  // The process user "tester" is not alice either.
  EXPECT_FALSE(Unprotect(blob).ok);
}

TEST_F(Dpapi, MachineScopeIsSharedByTheUsersOfTheMachine) {
  Bytes blob;
  {
    Impersonate as(u"alice");
    blob = Protect(ToBytes("shared"), nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE);
    ASSERT_FALSE(blob.empty());
  }
  Impersonate as(u"bob");
  Unprotected u = Unprotect(blob);
  ASSERT_TRUE(u.ok) << u.error;
  EXPECT_EQ(u.data, ToBytes("shared"));
  struct stat st {};
  ASSERT_EQ(::stat(Host("drive_c/ProgramData/Protect/machinekey").c_str(), &st), 0);
  // The mask drops the file type bits. Any user may use the machine key through the API, yet the
  // file is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Dpapi, AnyChangedByteIsDetected) {
  const Bytes entropy = ToBytes("e");
  const Bytes blob = Protect(ToBytes("pw"), u"d", &entropy);
  ASSERT_FALSE(blob.empty());
  for (std::size_t i = 0; i < blob.size(); ++i) {
    // Flips the lowest and then the highest bit: 0x41 becomes 0x40 and 0xC1. XOR with a non-zero
    // mask changes every value, so bad always differs from blob.
    for (BYTE mask : {BYTE{0x01}, BYTE{0x80}}) {
      Bytes bad = blob;
      bad[i] ^= mask;
      Unprotected u = Unprotect(bad, &entropy);
      EXPECT_FALSE(u.ok) << "byte " << i;
      EXPECT_TRUE(IsDataError(u.error)) << "byte " << i << " error " << u.error;
    }
  }
  // Cut short or lengthened.
  for (std::size_t n : {std::size_t{0}, std::size_t{10}, blob.size() - 1}) {
    Unprotected u = Unprotect(Bytes(blob.begin(), blob.begin() + static_cast<long>(n)), &entropy);
    EXPECT_FALSE(u.ok) << n;
    EXPECT_TRUE(IsDataError(u.error)) << n;
  }
  // One surplus byte at the end must be refused as well, so the length has to fit exactly.
  Bytes longer = blob;
  longer.push_back(0);
  EXPECT_FALSE(Unprotect(longer, &entropy).ok);
}

TEST_F(Dpapi, EntropyMustMatch) {
  const Bytes entropy = ToBytes("right");
  const Bytes wrong = ToBytes("wrong");
  const Bytes empty;
  const Bytes blob = Protect(ToBytes("secret"), nullptr, &entropy);
  ASSERT_FALSE(blob.empty());
  // Wrong, empty and absent entropy must fail alike, with the code for a failed check and not the
  // one for a malformed blob.
  for (const Bytes* e : {&wrong, &empty, static_cast<const Bytes*>(nullptr)}) {
    Unprotected u = Unprotect(blob, e);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.error, static_cast<DWORD>(NTE_BAD_DATA));
  }
  // And entropy where none was given.
  const Bytes plain_blob = Protect(ToBytes("secret"));
  EXPECT_FALSE(Unprotect(plain_blob, &entropy).ok);
  EXPECT_TRUE(Unprotect(plain_blob, &empty).ok);  // empty entropy is no entropy
}

bool FileContains(const fs::path& file, const std::string& needle) {
  // Binary mode and a needle that carries its length let the search match text containing zero
  // bytes, such as UTF-16.
  std::ifstream in(file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(needle) != std::string::npos;
}

TEST_F(Dpapi, KeyIsOwnerOnlyAndNothingSecretIsStoredInTheClear) {
  const std::string secret = "Zq7-very-secret-Zq7";
  const std::u16string desc16 = u"Descr-Xk9-label";
  const Bytes blob = Protect(ToBytes(secret), desc16.c_str());
  ASSERT_FALSE(blob.empty());
  // The system stores the blob in a file of the root, as it stores enk.wsp.
  std::ofstream(Host("drive_c/Users/tester/AppData/Roaming/enk.wsp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));

  const fs::path folder = Host("drive_c/Users/tester/AppData/Roaming/Protect");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "userkey").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string secret16, desc8 = "Descr-Xk9-label",
                        descw(reinterpret_cast<const char*>(desc16.data()), desc16.size() * 2);
  // Widens ASCII to little-endian UTF-16 by adding a zero byte: 'Z' becomes 5A 00.
  for (char c : secret) secret16 += std::string{c, '\0'};
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root())) {
    if (!e.is_regular_file()) continue;
    ++files;
    for (const std::string& needle : {secret, secret16, desc8, descw})
      EXPECT_FALSE(FileContains(e.path(), needle)) << e.path();
  }
  // At least the key file and the stored blob must have been scanned, or the loop above would pass
  // without looking at anything.
  EXPECT_GE(files, 2);
}

TEST_F(Dpapi, BadArgumentsAndForeignDataAreRefused) {
  BYTE byte = 1;
  // null_data claims 4 bytes but has no pointer, which must be refused before anything is read
  // through it.
  DATA_BLOB in{1, &byte}, out{0, nullptr}, null_data{4, nullptr};
  struct Case {
    DATA_BLOB* in;
    DWORD flags;
    DATA_BLOB* out;
  } cases[] = {{nullptr, 0, &out}, {&in, 0, nullptr}, {&null_data, 0, &out}, {&in, 0x10000, &out}};
  for (const auto& c : cases) {
    EXPECT_FALSE(CryptProtectData(c.in, nullptr, nullptr, nullptr, nullptr, c.flags, c.out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CryptUnprotectData(c.in, nullptr, nullptr, nullptr, nullptr, c.flags, c.out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Plain UTF-16 text (an unprotected department-code file) is not a blob.
  Bytes plain(520, 0);
  std::memcpy(plain.data(), u"12345", 10);
  Unprotected u = Unprotect(plain);
  EXPECT_FALSE(u.ok);
  // Stricter than IsDataError: data without the form of a blob has to be told apart from a blob
  // that fails its check.
  EXPECT_EQ(u.error, static_cast<DWORD>(ERROR_INVALID_DATA));
}

// Another process, running as the user given, unprotects the blob file given.
MFPTEST_CHILD(unprotect_file) {
  std::ifstream in(args.at(0), std::ios::binary);
  Bytes blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Unprotected u = Unprotect(blob);
  return u.ok && u.data == ToBytes("across processes") ? 0 : 1;
}

TEST_F(Dpapi, AnotherProcessOfTheSameUserUnprotectsAndOfAnotherUserDoesNot) {
  Bytes blob;
  {
    Impersonate as(u"alice");
    blob = Protect(ToBytes("across processes"));
    ASSERT_FALSE(blob.empty());
  }
  const fs::path file = Host("blob.bin");
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // child opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  for (const auto& [user, code] : {std::pair{"alice", 0}, std::pair{"bob", 1}}) {
    // Alice's impersonation ended with its block, so the child's user is set through its
    // environment.
    const std::string env = std::string(plat::kUserEnv) + "=" + user;
    EXPECT_EQ(mfptest::RunChild("unprotect_file", {file.string()}, 30000, {env}).exit_code, code) << user;
  }
}

}  // namespace
