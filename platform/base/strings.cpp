// String calls over UTF-16 and ANSI text.
#include <cstdint>
#include <cstring>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "win/winnls.h"
#include "win/winstring.h"

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The platform's word order for letters: case-insensitive first, then lower case first.
int CompareWords(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  // Case decides only between strings that are otherwise equal. The loop indexes b by the length
  // of a, so it relies on a result of 0 meaning equal lengths.
  const int ci = plat::CompareNoCase(a, b);
  if (ci != 0 || ignore_case) return Sign(ci);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // The first differing position settles it: "aB" sorts before "Ab" because its first letter is
    // the lower-case one.
    const bool a_lower = plat::UpperChar(a[i]) != a[i];
    return a_lower ? -1 : 1;
  }
  return 0;
}

// Called only when at least one pointer is null. Null equals null and sorts before any string,
// even an empty one.
int CompareNullable(const void* a, const void* b) {
  if (!a && !b) return 0;
  return !a ? -1 : 1;
}

// The character calls take either a string or a single character in the low 16 bits of the
// pointer. 0x0061 counts as a character, 0x10000 as a pointer, and null as character 0.
bool IsCharPointer(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

}  // namespace

int lstrlenW(LPCWSTR lpString) { return static_cast<int>(plat::U16Len(lpString)); }
// Counts bytes, so a double-byte character adds two.
int lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

// The destination must have room for the text and its terminator: "hello" moves 6 units, 12 bytes.
// memmove keeps the result right when the two ranges overlap.
LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1, lpString2, (plat::U16Len(lpString2) + 1) * sizeof(WCHAR));
  return lpString1;
}

LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

// The limit includes the terminator: "hello" with a limit of 4 becomes "hel" plus a zero, and a
// limit of 1 writes only the zero. A limit of 0 or less leaves the destination untouched.
LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}

// The copy starts on the old terminator. The caller provides room for both texts and one
// terminator.
LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  lstrcpyW(lpString1 + plat::U16Len(lpString1), lpString2);
  return lpString1;
}

LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  lstrcpyA(lpString1 + std::strlen(lpString1), lpString2);
  return lpString1;
}

int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return CompareNullable(lpString1, lpString2);
  return CompareWords(plat::U16View(lpString1), plat::U16View(lpString2), false);
}

int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return CompareNullable(lpString1, lpString2);
  return CompareWords(plat::U16View(lpString1), plat::U16View(lpString2), true);
}

// Both texts are converted to UTF-16 first, so ANSI and wide strings sort by the same rules.
int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return CompareNullable(lpString1, lpString2);
  return CompareWords(plat::FromAnsi(lpString1), plat::FromAnsi(lpString2), false);
}

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return CompareNullable(lpString1, lpString2);
  return CompareWords(plat::FromAnsi(lpString1), plat::FromAnsi(lpString2), true);
}

LPWSTR CharUpperW(LPWSTR lpsz) {
  if (IsCharPointer(lpsz)) {
    const auto c = static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(lpsz));
    // The converted character goes back the way it came, in the low bits of the returned pointer,
    // which must not be read through.
    return reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(plat::UpperChar(c)));
  }
  for (LPWSTR p = lpsz; *p; ++p) *p = plat::UpperChar(*p);
  return lpsz;
}

LPWSTR CharLowerW(LPWSTR lpsz) {
  if (IsCharPointer(lpsz)) {
    const auto c = static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(lpsz));
    return reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(plat::LowerChar(c)));
  }
  for (LPWSTR p = lpsz; *p; ++p) *p = plat::LowerChar(*p);
  return lpsz;
}

// The count alone sets the end: zeros inside the buffer do not stop it, and no terminator is
// needed.
DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = plat::UpperChar(lpsz[i]);
  return cchLength;
}

DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = plat::LowerChar(lpsz[i]);
  return cchLength;
}

// Stays on the terminator, so a loop cannot step past the end. It moves by one UTF-16 unit, so a
// surrogate pair takes two steps.
LPWSTR CharNextW(LPCWSTR lpsz) {
  if (!lpsz) return nullptr;
  return const_cast<LPWSTR>(*lpsz ? lpsz + 1 : lpsz);
}

// Never goes back beyond the start.
LPWSTR CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent) {
  if (!lpszStart || !lpszCurrent) return nullptr;
  return const_cast<LPWSTR>(lpszCurrent > lpszStart ? lpszCurrent - 1 : lpszStart);
}

LPSTR CharNextA(LPCSTR lpsz) {
  if (!lpsz) return nullptr;
  if (!*lpsz) return const_cast<LPSTR>(lpsz);
  // A lead byte directly before the terminator advances by one only; stepping by two would jump
  // over the end.
  if (IsDBCSLeadByte(static_cast<BYTE>(*lpsz)) && lpsz[1]) return const_cast<LPSTR>(lpsz + 2);
  return const_cast<LPSTR>(lpsz + 1);
}

// Results are the CSTR_ values 1, 2 and 3, leaving 0 for failure; subtracting 2 gives the usual
// sign. Locale and flags other than NORM_IGNORECASE do not affect the order.
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto view = [](LPCWSTR s, int n) {
    // A count of -1 means the string ends at its terminator. Any other count is taken as given, so
    // 0 compares as empty and embedded zeros take part.
    return n == -1 ? plat::U16View(s) : std::u16string_view(s, static_cast<std::size_t>(n));
  };
  const int r = CompareWords(view(lpString1, cchCount1), view(lpString2, cchCount2), dwCmpFlags & NORM_IGNORECASE);
  return r < 0 ? CSTR_LESS_THAN : r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}
