// Computer and user names and the system's version, from the machine settings and the
// calling thread's identity.
#include <cstdio>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/identity.h"
#include "base/machine.h"
#include "plat/unicode.h"
#include "win/sysinfo.h"

std::u16string plat::ComputerName() {
  std::u16string n = MachineSetting("ComputerName", u"MFPHOST");
  // Cut so that the name and its terminator fit the buffer of MAX_COMPUTERNAME_LENGTH + 1
  // characters that callers of GetComputerNameW commonly pass.
  if (n.size() > MAX_COMPUTERNAME_LENGTH) n.resize(MAX_COMPUTERNAME_LENGTH);
  return n;
}

namespace {

// The defaults stand when the OSVersion setting has no leading number. GetVersion and the
// GetVersionEx pair all report from this one record.
struct Version {
  DWORD major = 10, minor = 0, build = 19045, platform = VER_PLATFORM_WIN32_NT;
};

Version MachineVersion() {
  Version v;
  const std::string s = plat::ToUtf8(plat::MachineSetting("OSVersion", u""));
  unsigned a = 0, b = 0, c = 0;
  const int n = std::sscanf(s.c_str(), "%u.%u.%u", &a, &b, &c);
  // One number is enough to replace the whole default: "6.1" gives 6, 1 and build 0, not 6.1 with
  // build 19045.
  if (n >= 1) v.major = a, v.minor = 0, v.build = 0;
  if (n >= 2) v.minor = b;
  if (n >= 3) v.build = c;
  v.platform = plat::MachineSettingNumber("OSPlatformId", VER_PLATFORM_WIN32_NT);
  return v;
}

}  // namespace

// The size is in characters and means two things: on failure the room needed with the terminator,
// on success the length without it. For "MFPHOST" a short or null buffer gets 8 back, a large
// enough one 7.
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string n = plat::ComputerName();
  if (!lpBuffer || *nSize < n.size() + 1) {
    *nSize = static_cast<DWORD>(n.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(lpBuffer, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  *nSize = static_cast<DWORD>(n.size());
  return TRUE;
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Measured after conversion, since the count is in ANSI bytes and need not equal the number of
  // UTF-16 units.
  const std::string n = plat::ToAnsi(plat::ComputerName());
  if (!lpBuffer || *nSize < n.size() + 1) {
    *nSize = static_cast<DWORD>(n.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(lpBuffer, n.c_str(), n.size() + 1);
  *nSize = static_cast<DWORD>(n.size());
  return TRUE;
}

// Unlike GetComputerNameW, the length stored on success counts the terminator too, and a short
// buffer gives ERROR_INSUFFICIENT_BUFFER. For a user "scan" both outcomes store 5.
BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string n = plat::EffectiveUser();
  if (!lpBuffer || *pcbBuffer < n.size() + 1) {
    *pcbBuffer = static_cast<DWORD>(n.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  *pcbBuffer = static_cast<DWORD>(n.size() + 1);
  return TRUE;
}

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string n = plat::ToAnsi(plat::EffectiveUser());
  if (!lpBuffer || *pcbBuffer < n.size() + 1) {
    *pcbBuffer = static_cast<DWORD>(n.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, n.c_str(), n.size() + 1);
  *pcbBuffer = static_cast<DWORD>(n.size() + 1);
  return TRUE;
}

// Reports through its return value and does not set the last error itself. The length is written
// only when the buffer is too small; on success the caller's value stays as it was.
DWORD WNetGetUserW(LPCWSTR lpName, LPWSTR lpUserName, LPDWORD lpnLength) {
  if (!lpnLength) return ERROR_INVALID_PARAMETER;
  // The machine has no network connections: only the current user can be asked for.
  if (lpName && *lpName) return ERROR_NOT_CONNECTED;
  const std::u16string n = plat::EffectiveUser();
  if (!lpUserName || *lpnLength < n.size() + 1) {
    *lpnLength = static_cast<DWORD>(n.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpUserName, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  return NO_ERROR;
}

// Packs the version into one DWORD: major in the low byte, minor in the next, build in the high
// word. 10.0.19045 becomes 0x4A65000A, as 19045 is 0x4A65.
DWORD GetVersion() {
  const Version v = MachineVersion();
  DWORD r = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
  if (v.platform == VER_PLATFORM_WIN32_NT) {
    // Fifteen bits of build leave the top bit clear, which is how callers tell NT from the other
    // platforms.
    r |= (v.build & 0x7FFF) << 16;
  } else {
    r |= 0x80000000u;
  }
  return r;
}

BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const Version v = MachineVersion();
  // Clears all but the size field, so the service pack text and, in the larger form, the extra
  // fields read as empty or zero unless set below.
  std::memset(reinterpret_cast<BYTE*>(lpVersionInformation) + sizeof(DWORD), 0, size - sizeof(DWORD));
  lpVersionInformation->dwMajorVersion = v.major;
  lpVersionInformation->dwMinorVersion = v.minor;
  lpVersionInformation->dwBuildNumber = v.build;
  lpVersionInformation->dwPlatformId = v.platform;
  // wProductType exists only in the larger structure; writing it to the smaller one would run past
  // its end.
  if (size == sizeof(OSVERSIONINFOEXW))
    reinterpret_cast<OSVERSIONINFOEXW*>(lpVersionInformation)->wProductType = VER_NT_WORKSTATION;
  return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const Version v = MachineVersion();
  // The other fields are assigned below, so only the text needs clearing here.
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
  lpVersionInformation->dwMajorVersion = v.major;
  lpVersionInformation->dwMinorVersion = v.minor;
  lpVersionInformation->dwBuildNumber = v.build;
  lpVersionInformation->dwPlatformId = v.platform;
  return TRUE;
}
