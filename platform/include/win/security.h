// Access tokens of the process and its threads, the security identifiers of the users they
// stand for, and impersonation. Tokens are kernel objects: close them with CloseHandle.
//
// The current process's pseudo handle is (HANDLE)(LONG_PTR)-1 and the current thread's
// (HANDLE)(LONG_PTR)-2 (what GetCurrentProcess and GetCurrentThread return).
#pragma once

#include "winerror.h"

using PSID = void*;
using ACCESS_MASK = DWORD;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
// The self-relative form: 8 bytes and one DWORD per sub-authority.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
#define SECURITY_MAX_SID_SIZE 68

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_OWNER {
  PSID Owner;
};
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};
static_assert(sizeof(TOKEN_USER) == 16);

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType,
  TokenImpersonationLevel,
  TokenStatistics,
  TokenElevation = 20,
};
enum TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation };
enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
};
enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
};
using PSID_NAME_USE = SID_NAME_USE*;

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_QUERY_SOURCE 0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS 0x0040u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_ADJUST_SESSIONID 0x0100u
#define TOKEN_READ 0x00020008u
#define TOKEN_ALL_ACCESS 0x000F01FFu
#define MAXIMUM_ALLOWED 0x02000000u

// ERROR_INVALID_HANDLE for a process other than the current one.
WINBASEAPI BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// ERROR_NO_TOKEN (and *TokenHandle null) when the thread does not impersonate anyone.
WINBASEAPI BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// TokenUser, TokenOwner, TokenType, TokenImpersonationLevel, TokenElevation. Needs TOKEN_QUERY
// (ERROR_ACCESS_DENIED). A short buffer: ERROR_INSUFFICIENT_BUFFER with *ReturnLength needed.
WINBASEAPI BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                    LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength);
// The calling thread stands for the token's user until RevertToSelf.
WINBASEAPI BOOL ImpersonateLoggedOnUser(HANDLE hToken);
WINBASEAPI BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel);
WINBASEAPI BOOL RevertToSelf();
// Thread null is the calling thread; token null ends its impersonation.
WINBASEAPI BOOL SetThreadToken(PHANDLE Thread, HANDLE Token);

// The account of a SID: SYSTEM ("NT AUTHORITY"), or a user of the machine (domain = computer
// name): the process's and the thread's users, the administrators and every user with a
// profile folder. ERROR_NONE_MAPPED for another SID, ERROR_INSUFFICIENT_BUFFER (with the
// sizes needed, terminators included) for short buffers.
WINBASEAPI BOOL LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                                  LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse);
// "S-1-5-18"; the text is LocalAlloc'ed (LocalFree it).
WINBASEAPI BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid);
// The SID is LocalAlloc'ed (LocalFree it).
WINBASEAPI BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid);
WINBASEAPI BOOL IsValidSid(PSID pSid);
WINBASEAPI DWORD GetLengthSid(PSID pSid);
WINBASEAPI BOOL EqualSid(PSID pSid1, PSID pSid2);
