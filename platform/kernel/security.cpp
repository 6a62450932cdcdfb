// Tokens of the process and its threads, SIDs and impersonation over the layer's identity.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/handles.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "kernel/tokens.h"
#include "base/machine.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/memoryapi.h"
#include "win/security.h"

namespace {

// Implements the Win32 token and SID calls on top of user names: a token holds a name, a type and
// an access mask, and a SID is computed from the name when it is asked for. The open calls put a
// Token in the handle table, and FindToken gets it back with an access check for queries and
// impersonation. Impersonation belongs to the calling thread and is kept by the plat functions;
// while the thread has none, OpenThreadToken fails with ERROR_NO_TOKEN. LookupAccountSidW goes
// from SID to name by computing the SIDs of known users until one matches.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
// The same value GetCurrentThread returns; it is compared directly and not looked up in the handle
// table.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// Has no setters, so a handle keeps the user and rights it was opened with even if the thread
// later impersonates someone else.
class Token : public plat::KernelObject {
 public:
  Token(std::u16string user, TOKEN_TYPE type, ACCESS_MASK access)
      : user_(std::move(user)), type_(type), access_(access) {}
  const std::u16string& user() const { return user_; }
  TOKEN_TYPE type() const { return type_; }
  ACCESS_MASK access() const { return access_; }

 private:
  std::u16string user_;
  TOKEN_TYPE type_;
  ACCESS_MASK access_;
};

// Turns the requested rights into the mask stored in the token. Bits outside TOKEN_ALL_ACCESS are
// dropped rather than refused; a request of 0x80000000 alone masks to 0 and then gains TOKEN_READ.
ACCESS_MASK GrantedAccess(DWORD desired) {
  ACCESS_MASK a = desired & TOKEN_ALL_ACCESS;
  if (desired & (MAXIMUM_ALLOWED | 0x10000000u /* generic all */)) a = TOKEN_ALL_ACCESS;
  if (desired & 0x80000000u /* generic read */) a |= TOKEN_READ;
  return a;
}

// Sub-authorities of this machine's accounts (S-1-5-21-a-b-c-rid).
constexpr DWORD kMachineAuthorities[3] = {3623811015u, 3361044348u, 30300820u};

// Lowercases first, so names that differ only in case get the same number. Hashed names fall in
// 1000 to 1000999 and so stay clear of the fixed 500 and 501.
DWORD RidOf(std::u16string_view user) {
  const std::u16string lower = plat::ToLower(user);
  if (lower == u"administrator") return 500;
  if (lower == u"guest") return 501;
  // A stable number per name, so that every process of the machine gives a user the same SID.
  std::uint32_t h = 2166136261u;
  for (char16_t c : lower) {
    h ^= c;
    h *= 16777619u;
  }
  return 1000 + h % 1000000u;
}

// Lays out a binary SID: revision, sub-authority count, six authority bytes with the highest
// first, then the sub-authorities as 32-bit values in host byte order. One sub-authority, as in
// {18}, gives 12 bytes; the five of a machine account give 28.
std::string MakeSid(const std::vector<DWORD>& subs) {
  std::string s(8 + 4 * subs.size(), '\0');
  s[0] = SID_REVISION;
  s[1] = static_cast<char>(subs.size());
  s[7] = 5;  // the NT authority
  std::memcpy(s.data() + 8, subs.data(), 4 * subs.size());
  return s;
}

// Looks at the first two bytes only. The size of the memory behind the pointer cannot be known
// here, so the caller must provide as many bytes as the count implies.
bool ValidSid(const void* p) {
  if (!p) return false;
  const auto* b = static_cast<const BYTE*>(p);
  return b[0] == SID_REVISION && b[1] <= SID_MAX_SUB_AUTHORITIES;
}

// Call ValidSid first: this reads the count byte without checking the pointer or the range.
std::size_t SidLength(const void* p) { return 8 + 4 * static_cast<std::size_t>(static_cast<const BYTE*>(p)[1]); }

// Sets the last error itself, so callers just return FALSE on null. The shared pointer keeps the
// token alive for the caller even if the handle is closed meanwhile.
std::shared_ptr<Token> FindToken(HANDLE h, ACCESS_MASK needed) {
  auto t = plat::LookupHandleAs<Token>(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((t->access() & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return t;
}

// The users LookupAccountSidW can name.
std::vector<std::u16string> KnownUsers() {
  std::vector<std::u16string> users = {std::u16string(plat::kSystemUser), plat::ProcessUser(), u"Administrator",
                                       u"Guest"};
  // An impersonated user may be in none of the other sources, and its SID could then not be turned
  // back into a name.
  if (auto t = plat::ThreadImpersonation()) users.push_back(*t);
  const std::u16string admins = plat::MachineSetting("Administrators", u"Administrator");
  std::size_t i = 0;
  // Splits at semicolons and skips empty entries. For "a;;b", i goes 0, 2, 3, 5: "a" is added, the
  // empty piece at 2 is skipped, "b" is added, and 5 is past the size of 4.
  while (i <= admins.size()) {
    std::size_t j = admins.find(u';', i);
    if (j == std::u16string::npos) j = admins.size();
    if (j > i) users.emplace_back(admins.substr(i, j - i));
    i = j + 1;
  }
  std::error_code ec;
  // With the error code passed in, a Users directory that cannot be opened gives an empty range
  // instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(plat::SystemRoot() / "drive_c" / "Users", ec)) {
    if (e.is_directory(ec)) users.push_back(plat::FromUtf8(e.path().filename().string()));
  }
  return users;
}

// The size counts characters including the terminator. When the buffer is missing or too short,
// nothing is written.
bool PutName(const std::u16string& s, LPWSTR buf, LPDWORD cch) {
  if (!buf || *cch < s.size() + 1) return false;
  std::memcpy(buf, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

namespace plat {

// Reports failure through the error argument and does not set the last error itself. A null
// argument is pointed at a local, so the failure branches can write without testing it.
std::optional<std::u16string> UserOfToken(void* token, unsigned* error) {
  auto t = LookupHandleAs<Token>(token);
  unsigned dummy = 0;
  if (!error) error = &dummy;
  if (!t) {
    *error = ERROR_INVALID_HANDLE;
    return std::nullopt;
  }
  if (!(t->access() & TOKEN_QUERY)) {
    *error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  return t->user();
}

std::string SidOfUser(std::u16string_view user) {
  if (IsSystemUser(user)) return MakeSid({18});
  return MakeSid({21, kMachineAuthorities[0], kMachineAuthorities[1], kMachineAuthorities[2], RidOf(user)});
}

}  // namespace plat

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the pseudo-handle of the current process is accepted; any other value is refused.
  if (ProcessHandle != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *TokenHandle =
      plat::InsertHandle(std::make_shared<Token>(plat::ProcessUser(), TokenPrimary, GrantedAccess(DesiredAccess)));
  return TRUE;
}

BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle) {
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *TokenHandle = nullptr;
  if (ThreadHandle != kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // OpenAsSelf only changes whose rights the opening is checked against; tokens of this
  // layer are not protected, so both ways open the same token.
  const auto user = plat::ThreadImpersonation();
  if (!user) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *TokenHandle = plat::InsertHandle(std::make_shared<Token>(*user, TokenImpersonation, GrantedAccess(DesiredAccess)));
  return TRUE;
}

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass, LPVOID TokenInformation,
                         DWORD TokenInformationLength, PDWORD ReturnLength) {
  // The length is written on both success and a short buffer, so it is required before anything
  // else is looked at.
  if (!ReturnLength) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  auto t = FindToken(TokenHandle, TOKEN_QUERY);
  if (!t) return FALSE;
  std::string sid = plat::SidOfUser(t->user());
  // Answers the classes whose result is a single DWORD, with the same size check for each.
  auto fixed = [&](DWORD value) -> BOOL {
    *ReturnLength = sizeof(DWORD);
    if (!TokenInformation || TokenInformationLength < sizeof(DWORD)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(TokenInformation, &value, sizeof value);
    return TRUE;
  };
  switch (TokenInformationClass) {
    case TokenUser:
    case TokenOwner: {
      // The record, then the SID it points to, in the caller's buffer.
      const DWORD head = TokenInformationClass == TokenUser ? sizeof(TOKEN_USER) : sizeof(TOKEN_OWNER);
      const DWORD need = head + static_cast<DWORD>(sid.size());
      *ReturnLength = need;
      // The needed size has been stored by now, so a caller can ask first with no buffer, allocate
      // that many bytes and ask again.
      if (!TokenInformation || TokenInformationLength < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      auto* base = static_cast<BYTE*>(TokenInformation);
      // Clears the whole record, because only its SID pointer is filled in below.
      std::memset(base, 0, head);
      std::memcpy(base + head, sid.data(), sid.size());
      if (TokenInformationClass == TokenUser) {
        // Points into the caller's own buffer, so the SID needs no freeing of its own and is valid
        // only as long as that buffer stays in place.
        static_cast<TOKEN_USER*>(TokenInformation)->User.Sid = base + head;
      } else {
        static_cast<TOKEN_OWNER*>(TokenInformation)->Owner = base + head;
      }
      return TRUE;
    }
    case TokenType: return fixed(static_cast<DWORD>(t->type()));
    case TokenImpersonationLevel:
      // A primary token has no impersonation level, so the question itself is treated as a bad
      // parameter.
      if (t->type() != TokenImpersonation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      return fixed(SecurityImpersonation);
    // Judged by the token's user, not by whoever the thread is impersonating at the moment.
    case TokenElevation: return fixed(plat::IsAdministrator(t->user()) ? 1 : 0);
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

BOOL ImpersonateLoggedOnUser(HANDLE hToken) {
  // Asking for no rights means that any token handle is enough, whatever access it was opened
  // with.
  auto t = FindToken(hToken, 0);
  if (!t) return FALSE;
  plat::SetThreadImpersonation(t->user());
  return TRUE;
}

// Makes the process's own user the thread's impersonated identity, so that OpenThreadToken has a
// user to report. The level is not used; GetTokenInformation gives SecurityImpersonation for each
// impersonation token.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel) {
  plat::SetThreadImpersonation(plat::ProcessUser());
  return TRUE;
}

BOOL RevertToSelf() {
  plat::SetThreadImpersonation(std::nullopt);
  return TRUE;
}

// A null Thread means the calling thread, and a null Token ends impersonation just as RevertToSelf
// does.
BOOL SetThreadToken(PHANDLE Thread, HANDLE Token) {
  if (Thread && *Thread != kCurrentThread) {
    // Only the calling thread's identity is reachable from here.
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Token) {
    plat::SetThreadImpersonation(std::nullopt);
    return TRUE;
  }
  return ImpersonateLoggedOnUser(Token);
}

// Finds only names that KnownUsers lists, since a hashed RID cannot be reversed. If several listed
// names give the same SID, the earliest in the list wins. The system name is not used.
BOOL LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName, LPWSTR ReferencedDomainName,
                       LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
  if (!ValidSid(Sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  if (!cchName || !cchReferencedDomainName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string wanted(static_cast<const char*>(Sid), SidLength(Sid));
  std::optional<std::u16string> found;
  for (const auto& u : KnownUsers()) {
    if (plat::SidOfUser(u) == wanted) {
      found = u;
      break;
    }
  }
  if (!found) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  const bool system = plat::IsSystemUser(*found);
  const std::u16string name = system ? std::u16string(plat::kSystemUser) : *found;
  const std::u16string domain = system ? u"NT AUTHORITY" : plat::ComputerName();
  // Both buffers are checked before either is written, so a failed call leaves no half answer.
  // Sizes include the terminator on failure but not on success: for "Guest" the caller is told 6,
  // then 5.
  const bool name_fits = Name && *cchName >= name.size() + 1;
  const bool domain_fits = ReferencedDomainName && *cchReferencedDomainName >= domain.size() + 1;
  if (!name_fits || !domain_fits) {
    *cchName = static_cast<DWORD>(name.size() + 1);
    *cchReferencedDomainName = static_cast<DWORD>(domain.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  PutName(name, Name, cchName);
  PutName(domain, ReferencedDomainName, cchReferencedDomainName);
  *cchName = static_cast<DWORD>(name.size());
  *cchReferencedDomainName = static_cast<DWORD>(domain.size());
  if (peUse) *peUse = system ? SidTypeWellKnownGroup : SidTypeUser;
  return TRUE;
}

BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
  if (!StringSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidSid(Sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  const auto* b = static_cast<const BYTE*>(Sid);
  std::uint64_t authority = 0;
  // The authority is stored with its highest byte first, so the bytes 0, 0, 0, 0, 0, 5 give 5.
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | b[i];
  std::string s = "S-" + std::to_string(b[0]) + "-" + std::to_string(authority);
  for (int i = 0; i < b[1]; ++i) {
    DWORD sub = 0;
    // Copied out because the caller's SID need not be aligned for a DWORD.
    std::memcpy(&sub, b + 8 + 4 * i, 4);
    s += "-" + std::to_string(sub);
  }
  // Comes from LocalAlloc, so the caller releases it with LocalFree.
  auto* out = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (s.size() + 1) * sizeof(WCHAR)));
  if (!out) return FALSE;
  for (std::size_t i = 0; i <= s.size(); ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(s.c_str()[i]));
  *StringSid = out;
  return TRUE;
}

// Reads decimal fields only. "S-1-5-18" gives the parts 1, 5 and 18, hence one sub-authority and a
// 12-byte SID, which the caller releases with LocalFree.
BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) {
  if (!StringSid || !Sid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string text = plat::ToUtf8(plat::U16View(StringSid));
  std::vector<std::uint64_t> parts;
  bool ok = text.size() > 2 && (text[0] == 'S' || text[0] == 's') && text[1] == '-';
  std::size_t i = 2;
  while (ok && i <= text.size()) {
    std::size_t j = text.find('-', i);
    if (j == std::string::npos) j = text.size();
    // An empty field fails, which also catches a trailing dash: in "S-1-5-" the last field starts
    // at the end of the text. At most 15 digits keeps the value below 10^15, so the 64-bit sum
    // cannot overflow.
    if (j == i || j - i > 15) {
      ok = false;
      break;
    }
    std::uint64_t v = 0;
    for (std::size_t k = i; k < j; ++k) {
      if (text[k] < '0' || text[k] > '9') ok = false;
      v = v * 10 + static_cast<std::uint64_t>(text[k] - '0');
    }
    parts.push_back(v);
    i = j + 1;
  }
  // Revision 1, a 48-bit authority, 1 to 15 sub-authorities of 32 bits.
  ok = ok && parts.size() >= 3 && parts.size() <= 2 + SID_MAX_SUB_AUTHORITIES && parts[0] == SID_REVISION &&
       parts[1] < (1ull << 48);
  // Checked before the values are narrowed to DWORD below, where a larger one would be cut
  // silently.
  for (std::size_t k = 2; ok && k < parts.size(); ++k) ok = parts[k] <= 0xFFFFFFFFu;
  if (!ok) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  const std::size_t n = parts.size() - 2;
  auto* b = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 8 + 4 * n));
  if (!b) return FALSE;
  b[0] = SID_REVISION;
  b[1] = static_cast<BYTE>(n);
  // Writes the highest byte first, so authority 5 ends up in b[7] with zeros before it.
  for (int k = 0; k < 6; ++k) b[2 + k] = static_cast<BYTE>(parts[1] >> (8 * (5 - k)));
  for (std::size_t k = 0; k < n; ++k) {
    const DWORD sub = static_cast<DWORD>(parts[2 + k]);
    std::memcpy(b + 8 + 4 * k, &sub, 4);
  }
  *Sid = b;
  return TRUE;
}

BOOL IsValidSid(PSID pSid) { return ValidSid(pSid) ? TRUE : FALSE; }

DWORD GetLengthSid(PSID pSid) { return ValidSid(pSid) ? static_cast<DWORD>(SidLength(pSid)) : 0; }

// FALSE means either different or invalid, and the last error tells which; that is why it is
// cleared once both are valid. Comparing lengths first keeps memcmp from reading past the shorter
// SID.
BOOL EqualSid(PSID pSid1, PSID pSid2) {
  if (!ValidSid(pSid1) || !ValidSid(pSid2)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  SetLastError(NO_ERROR);
  return SidLength(pSid1) == SidLength(pSid2) && std::memcmp(pSid1, pSid2, SidLength(pSid1)) == 0;
}
