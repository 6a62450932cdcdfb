// Per-user data protection over OpenSSL AES-256-GCM; see win/dpapi.h for the blob layout.
#include "win/dpapi.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/memoryapi.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<BYTE, 4> kBlobMagic = {'M', 'P', 'D', 'B'};
constexpr std::array<BYTE, 4> kKeyMagic = {'M', 'P', 'D', 'K'};
// Key files and blobs both carry this byte at offset 4, and both readers refuse another value, so
// changing it makes existing keys and existing blobs unreadable together.
constexpr BYTE kVersion = 1;
constexpr BYTE kScopeUser = 0;
constexpr BYTE kScopeMachine = 1;
constexpr std::size_t kKeyIdSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Offsets: magic 0, version 4, scope 5, two zero bytes 6, key id 8, nonce 24. The ciphertext
// starts at 36 and the tag follows it.
constexpr std::size_t kHeaderSize = 4 + 1 + 1 + 2 + kKeyIdSize + kNonceSize;  // 36
// Offsets: magic 0, version 4, three zero bytes 5, key id 8, key 24. ReadKeyFile accepts exactly
// this size.
constexpr std::size_t kKeyFileSize = 4 + 1 + 3 + kKeyIdSize + kKeySize;       // 56
// A flag outside this mask fails the call. Of those inside it, only CRYPTPROTECT_LOCAL_MACHINE
// changes the result, and only when protecting.
constexpr DWORD kKnownFlags = CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_CRED_SYNC |
                              CRYPTPROTECT_AUDIT | CRYPTPROTECT_NO_RECOVERY | CRYPTPROTECT_VERIFY_PROTECTION |
                              CRYPTPROTECT_CRED_REGENERATE;

// Output memory of the two calls: LocalAlloc fixed memory, never a zero-size block, so
// LocalFree always has one.
BYTE* AllocOutput(std::size_t size) {
  if (size == 0) size = 1;
  return static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
}

// Bytes that must not outlive their use: wiped when released.
class SecretBytes {
 public:
  explicit SecretBytes(std::size_t n = 0) : v_(n) {}
  // Not copyable, so a Key, which holds one, cannot be copied by accident and travels by pointer.
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { Wipe(); }
  void Wipe() {
    // OPENSSL_cleanse is not optimized away as a plain memset before a free may be. The buffer
    // keeps its size, so wiping early and again in the destructor is harmless.
    if (!v_.empty()) OPENSSL_cleanse(v_.data(), v_.size());
  }
  void resize(std::size_t n) {
    Wipe();
    v_.assign(n, 0);
  }
  BYTE* data() { return v_.data(); }
  const BYTE* data() const { return v_.data(); }
  std::size_t size() const { return v_.size(); }

 private:
  std::vector<BYTE> v_;
};

// The id is not secret: it is written in clear into each blob header, so that unprotecting can
// tell whether the loaded key is the one that made the blob.
struct Key {
  std::array<BYTE, kKeyIdSize> id{};
  SecretBytes bytes{kKeySize};
};

// Lets the context be released on every return path, including the early failures.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Appends low byte first whatever the host order: 0x00000102 becomes 02 01 00 00.
void PutU32(std::vector<BYTE>& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Each byte is widened to DWORD before the shift; as a promoted int, a top byte of 0x80 or more
// would be shifted into the sign bit.
DWORD GetU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

// A user name that names one folder under C:\Users.
bool UsableUserName(std::u16string_view user) {
  // The name is pasted into a path by KeyFolder, so a separator, a drive colon or ".." would lead
  // the key out of the user's own folder.
  if (user.empty() || user == u"." || user == u"..") return false;
  for (char16_t c : user)
    if (c == u'\\' || c == u'/' || c == u':' || c == 0) return false;
  return true;
}

// The Windows folder holding the key of a scope, and the key file's name in it.
std::u16string KeyFolder(bool machine, std::u16string_view user) {
  if (machine) return u"C:\\ProgramData\\Protect";
  return plat::ProfileDirectoryOf(user) + u"\\AppData\\Roaming\\Protect";
}
constexpr const char* KeyFileName(bool machine) { return machine ? "machinekey" : "userkey"; }

std::optional<fs::path> HostFolder(const std::u16string& windows_folder, DWORD* error) {
  auto m = plat::MapPath(windows_folder, plat::PathUse::Any, error);
  if (!m) return std::nullopt;
  return m->host;
}

// A read may deliver fewer bytes than asked, so it loops until n have arrived. An interrupted call
// is retried; end of file before n bytes counts as failure.
bool ReadAll(int fd, BYTE* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}
// Continues after partial writes and interruptions. A write that returns 0 is a failure, which
// keeps the loop from spinning.
bool WriteAll(int fd, const BYTE* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Reads a key file; false when it is missing or not a key file.
bool ReadKeyFile(const fs::path& file, Key* key) {
  // O_NOFOLLOW refuses a symbolic link in place of the key file, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  SecretBytes buf(kKeyFileSize);
  struct stat st {};
  // The checks use the open descriptor, not the path, so the file examined is the file read even
  // if the name is replaced meanwhile.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == kKeyFileSize &&
            ReadAll(fd, buf.data(), buf.size());
  ::close(fd);
  // The caller's key is filled only after size, magic and version have passed, so a failed read
  // leaves it unchanged.
  if (!ok || std::memcmp(buf.data(), kKeyMagic.data(), 4) != 0 || buf.data()[4] != kVersion) return false;
  std::memcpy(key->id.data(), buf.data() + 8, kKeyIdSize);
  std::memcpy(key->bytes.data(), buf.data() + 8 + kKeyIdSize, kKeySize);
  return true;
}

// Creates the folder owner-only and a fresh key in it. Two processes making the first key at
// the same time agree on one: the key is written to a private temporary file and linked into
// place, and the loser of the race reads the winner's key.
bool CreateKeyFile(const fs::path& folder, const fs::path& file, Key* key, DWORD* error) {
  std::error_code ec;
  // The error code is not looked at here: if the parents are missing, the mkdir below fails and
  // reports it. The last folder is made separately to get its own mode.
  fs::create_directories(folder.parent_path(), ec);
  // An existing folder is fine; the chmod that follows narrows its mode too.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  ::chmod(folder.c_str(), 0700);
  if (RAND_bytes(key->id.data(), static_cast<int>(kKeyIdSize)) != 1 ||
      RAND_bytes(key->bytes.data(), static_cast<int>(kKeySize)) != 1) {
    *error = static_cast<DWORD>(NTE_BAD_DATA);
    return false;
  }
  // Starts zeroed, which gives bytes 5 to 7 their zero value.
  SecretBytes buf(kKeyFileSize);
  std::memcpy(buf.data(), kKeyMagic.data(), 4);
  buf.data()[4] = kVersion;
  std::memcpy(buf.data() + 8, key->id.data(), kKeyIdSize);
  std::memcpy(buf.data() + 8 + kKeyIdSize, key->bytes.data(), kKeySize);

  std::array<BYTE, 8> rnd{};
  RAND_bytes(rnd.data(), static_cast<int>(rnd.size()));
  std::string tmp_name = std::string(file.filename().string()) + ".tmp";
  // The low four bits of each random byte pick one hex digit, so eight bytes give eight digits, as
  // in "userkey.tmp3fa0917c".
  for (BYTE b : rnd) tmp_name += "0123456789abcdef"[b & 15];
  const fs::path tmp = folder / tmp_name;
  // O_EXCL makes a name collision fail instead of overwriting another process's temporary file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  ::fchmod(fd, 0600);
  // The data is synced before the file gets its final name, so that name does not appear over
  // contents still waiting to reach the disk.
  bool ok = WriteAll(fd, buf.data(), buf.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    *error = ERROR_CANTWRITE;
    return false;
  }
  // link fails when the name exists, whereas rename would replace the other process's key and
  // leave blobs already made with it unopenable.
  int linked = ::link(tmp.c_str(), file.c_str());
  // Saved at once because the unlink may change errno.
  int link_errno = errno;
  ::unlink(tmp.c_str());
  if (linked == 0) return true;
  // The winner's id and bytes replace the ones generated above. An existing file that is not a
  // valid key file is never overwritten; the call fails instead.
  if (link_errno == EEXIST && ReadKeyFile(file, key)) return true;
  *error = ERROR_CANTWRITE;
  return false;
}

// The key of a scope: the machine's, or the effective user's. `create` makes it when missing.
bool LoadKey(bool machine, bool create, Key* key, DWORD* error) {
  std::u16string user;
  if (!machine) {
    user = plat::EffectiveUser();
    if (!UsableUserName(user)) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    // Only protecting asks for a profile to be made; unprotecting has no use for a new one.
    if (create) plat::EnsureUserProfile(user);
  }
  auto folder = HostFolder(KeyFolder(machine, user), error);
  if (!folder) {
    // When unprotecting, a folder that cannot be mapped reports the same error as a missing key.
    if (!create) *error = static_cast<DWORD>(NTE_BAD_DATA);
    return false;
  }
  const fs::path file = *folder / KeyFileName(machine);
  if (ReadKeyFile(file, key)) return true;
  if (!create) {
    *error = static_cast<DWORD>(NTE_BAD_DATA);
    return false;
  }
  return CreateKeyFile(*folder, file, key, error);
}

// EVP updates take int lengths: large inputs go in pieces. `out` null feeds authenticated data.
bool Update(EVP_CIPHER_CTX* ctx, bool encrypt, BYTE* out, const BYTE* in, std::size_t n) {
  // 1 GiB fits in an int. An input of 2.5 GiB goes as 1, 1 and 0.5 GiB.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (n > 0) {
    const int piece = static_cast<int>(n < kPiece ? n : kPiece);
    int len = 0;
    const int ok =
        encrypt ? EVP_EncryptUpdate(ctx, out, &len, in, piece) : EVP_DecryptUpdate(ctx, out, &len, in, piece);
    // GCM works as a stream cipher, so each update must yield as many bytes as it took. The length
    // is not compared for authenticated data, which has no output.
    if (ok != 1 || (out && len != piece)) return false;
    if (out) out += piece;
    in += piece;
    n -= static_cast<std::size_t>(piece);
  }
  return true;
}

// Authenticated data: the 36 header bytes, the entropy length, the entropy. Changing the scope,
// key id, nonce or entropy therefore makes decryption fail. Null and empty entropy give the same
// 40 bytes and are interchangeable; five bytes of entropy give 45.
std::vector<BYTE> Aad(const BYTE* header, const DATA_BLOB* entropy) {
  std::vector<BYTE> aad(header, header + kHeaderSize);
  const DWORD n = entropy ? entropy->cbData : 0;
  PutU32(aad, n);
  if (n) aad.insert(aad.end(), entropy->pbData, entropy->pbData + n);
  return aad;
}

// A null pointer is allowed only with a zero length, which is a valid empty input.
bool BlobOk(const DATA_BLOB* b) { return b && (b->cbData == 0 || b->pbData); }

}  // namespace

BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID,
                      CRYPTPROTECT_PROMPTSTRUCT*, DWORD dwFlags, DATA_BLOB* pDataOut) {
  if (!BlobOk(pDataIn) || !pDataOut || (pOptionalEntropy && !BlobOk(pOptionalEntropy)) || (dwFlags & ~kKnownFlags)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool machine = (dwFlags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
  const std::size_t desc_units = plat::U16Len(szDataDescr);
  const std::size_t desc_bytes = desc_units * 2;
  // With a two-character description and 10 bytes of data, the plaintext is 4 + 4 + 10 = 18 bytes
  // and the blob 36 + 18 + 16 = 70.
  const std::size_t plain_size = 4 + desc_bytes + pDataIn->cbData;
  const std::size_t blob_size = kHeaderSize + plain_size + kTagSize;
  // The output length and the stored description size are 32-bit fields, so larger sizes are
  // refused before the casts below could truncate them.
  if (desc_bytes > 0xFFFFFFFFu || blob_size > 0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  Key key;
  DWORD error = 0;
  if (!LoadKey(machine, true, &key, &error)) {
    SetLastError(error);
    return FALSE;
  }

  // Zeroed so that bytes 6 and 7 are 0, which CryptUnprotectData requires.
  std::array<BYTE, kHeaderSize> header{};
  std::memcpy(header.data(), kBlobMagic.data(), 4);
  header[4] = kVersion;
  header[5] = machine ? kScopeMachine : kScopeUser;
  std::memcpy(header.data() + 8, key.id.data(), kKeyIdSize);
  BYTE* nonce = header.data() + 8 + kKeyIdSize;
  // Each blob needs a fresh nonce: repeating one under the same key breaks both the secrecy and
  // the authentication of GCM.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
    SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }

  // The plaintext: description size, description as UTF-16LE, the data.
  SecretBytes plain(plain_size);
  BYTE* p = plain.data();
  for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(static_cast<DWORD>(desc_bytes) >> (8 * i));
  for (std::size_t i = 0; i < desc_units; ++i) {
    *p++ = static_cast<BYTE>(szDataDescr[i] & 0xFF);
    *p++ = static_cast<BYTE>(szDataDescr[i] >> 8);
  }
  if (pDataIn->cbData) std::memcpy(p, pDataIn->pbData, pDataIn->cbData);

  // Built only once the nonce is in the header, since it covers the nonce as well.
  const std::vector<BYTE> aad = Aad(header.data(), pOptionalEntropy);
  std::vector<BYTE> blob(blob_size);
  std::memcpy(blob.data(), header.data(), kHeaderSize);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The order matters: cipher, nonce length, then key and nonce; authenticated data before
  // plaintext; the tag only after the final step. That step adds no bytes in GCM, so len must be 0
  // and the tag lands directly behind the ciphertext.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
            Update(ctx.get(), true, nullptr, aad.data(), aad.size()) &&
            Update(ctx.get(), true, blob.data() + kHeaderSize, plain.data(), plain.size()) &&
            EVP_EncryptFinal_ex(ctx.get(), blob.data() + kHeaderSize + plain.size(), &len) == 1 && len == 0 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                blob.data() + kHeaderSize + plain.size()) == 1;
  key.bytes.Wipe();
  plain.Wipe();
  if (!ok) {
    SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }
  // Allocated only after encryption succeeded, so the earlier failures have nothing to free and
  // leave pDataOut untouched. The caller releases the block with LocalFree.
  BYTE* out = AllocOutput(blob.size());
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::memcpy(out, blob.data(), blob.size());
  pDataOut->cbData = static_cast<DWORD>(blob.size());
  pDataOut->pbData = out;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID,
                        CRYPTPROTECT_PROMPTSTRUCT*, DWORD dwFlags, DATA_BLOB* pDataOut) {
  if (!BlobOk(pDataIn) || !pDataOut || (pOptionalEntropy && !BlobOk(pOptionalEntropy)) || (dwFlags & ~kKnownFlags)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* in = pDataIn->pbData;
  const std::size_t in_size = pDataIn->cbData;
  // The size test comes first, so an empty blob with a null pointer is never read. The minimum of
  // 36 + 4 + 16 = 56 also keeps the subtractions below from wrapping and guarantees the four bytes
  // of the description size.
  if (in_size < kHeaderSize + 4 + kTagSize || std::memcmp(in, kBlobMagic.data(), 4) != 0 || in[4] != kVersion ||
      (in[5] != kScopeUser && in[5] != kScopeMachine) || in[6] != 0 || in[7] != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The scope comes from the blob, not from dwFlags, so callers need not repeat the machine flag.
  const bool machine = in[5] == kScopeMachine;
  Key key;
  DWORD error = 0;
  // Does not create a key: a new one could not open an existing blob.
  if (!LoadKey(machine, false, &key, &error)) {
    SetLastError(error);
    return FALSE;
  }
  // A blob of another key (another user's) cannot authenticate; say so without trying.
  if (std::memcmp(in + 8, key.id.data(), kKeyIdSize) != 0) {
    SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }

  // For a blob of 70 bytes: 70 - 36 - 16 = 18.
  const std::size_t cipher_size = in_size - kHeaderSize - kTagSize;
  const std::vector<BYTE> aad = Aad(in, pOptionalEntropy);
  std::array<BYTE, kTagSize> tag{};
  std::memcpy(tag.data(), in + kHeaderSize + cipher_size, kTagSize);
  SecretBytes plain(cipher_size);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The updates write plaintext before it is verified; only the final step compares the tag, which
  // must be set by then. Nothing in plain may be used until ok is true.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), in + 8 + kKeyIdSize) == 1 &&
            Update(ctx.get(), false, nullptr, aad.data(), aad.size()) &&
            Update(ctx.get(), false, plain.data(), in + kHeaderSize, cipher_size) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain.data() + cipher_size, &len) == 1;
  key.bytes.Wipe();
  if (!ok) {
    SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }
  // Authenticated, so the sizes were written by us; still checked before use.
  const DWORD desc_bytes = GetU32(plain.data());
  // The subtraction cannot wrap because cipher_size is at least 4. With 18 bytes and a 4-byte
  // description, 4 is within 14 and 10 bytes of data remain.
  if (desc_bytes % 2 != 0 || desc_bytes > cipher_size - 4) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::size_t data_size = cipher_size - 4 - desc_bytes;
  BYTE* out = AllocOutput(data_size);
  LPWSTR desc = nullptr;
  // Two more bytes for the terminating NUL, so a blob without a description yields an empty
  // string, not a null pointer.
  if (ppszDataDescr) desc = reinterpret_cast<LPWSTR>(AllocOutput(desc_bytes + 2));
  if (!out || (ppszDataDescr && !desc)) {
    // One allocation may have succeeded while the other failed.
    for (void* m : {static_cast<void*>(out), static_cast<void*>(desc)})
      if (m) LocalFree(m);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const BYTE* d = plain.data() + 4;
  if (desc) {
    // Joined from single bytes, low byte first, so neither the alignment of d nor the host byte
    // order matters.
    for (DWORD i = 0; i < desc_bytes / 2; ++i) desc[i] = static_cast<char16_t>(d[2 * i] | (d[2 * i + 1] << 8));
    desc[desc_bytes / 2] = 0;
    *ppszDataDescr = desc;
  }
  if (data_size) std::memcpy(out, d + desc_bytes, data_size);
  // Set last, so a failed call leaves the caller's output unchanged. Empty data gives length 0
  // with a non-null pointer that still has to be freed.
  pDataOut->cbData = static_cast<DWORD>(data_size);
  pDataOut->pbData = out;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
