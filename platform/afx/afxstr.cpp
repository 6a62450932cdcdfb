// CString operations and its printf-shaped formatter.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "afx/afxstr.h"
#include "afx/afxwin.h"
#include "plat/unicode.h"
#include "win/winresource.h"

namespace {

using u16 = std::u16string;

// Implements a UTF-16 string class over one std::u16string, s_, together with the formatter behind
// its Format functions. Lengths and positions count UTF-16 units, and most positions outside the
// string are clamped or answered with -1 instead of failing. AfxFormatV reads the format itself,
// leaves the digits of numbers to snprintf and pads most results through Pad. GetBuffer and
// ReleaseBuffer form a pair: the first may lengthen the string to make room, and the second cuts
// it back to the text written.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x3000; }

std::size_t Len(const char16_t* p) { return p ? std::char_traits<char16_t>::length(p) : 0; }

// A null or empty set matches nothing, so SpanExcluding with a null set returns the whole string
// and the trimming functions leave it alone.
bool InSet(char16_t c, const char16_t* set) {
  for (; set && *set; ++set)
    if (*set == c) return true;
  return false;
}

// Pads `body` to `width` on the left (or right with '-'); '0' pads after a sign or 0x.
void Pad(u16& out, u16 body, int width, bool left, bool zero) {
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  // Width is a minimum: longer text is never cut.
  if (body.size() >= w) {
    out += body;
    return;
  }
  const std::size_t fill = w - body.size();
  if (left) {
    out += body;
    out.append(fill, u' ');
  } else if (zero) {
    // The zeros go between the prefix and the digits: "-42" at width 6 becomes "-00042", and
    // "0x1F" at width 8 becomes "0x00001F".
    std::size_t prefix = 0;
    if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) prefix = 1;
    if (body.size() >= prefix + 2 && body[prefix] == u'0' && (body[prefix + 1] == u'x' || body[prefix + 1] == u'X'))
      prefix += 2;
    out += body.substr(0, prefix);
    out.append(fill, u'0');
    out += body.substr(prefix);
  } else {
    out.append(fill, u' ');
    out += body;
  }
}

u16 Widen(const char* s) {
  u16 r;
  // The step through unsigned char keeps bytes above 127 from being sign-extended into large
  // units.
  for (; *s; ++s) r += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return r;
}

}  // namespace

// Reads each conversion as flags, width, precision, size and letter, then takes one argument of
// the matching type. The arguments must agree with the format, as a wrong size puts the later ones
// out of step. A null format gives an empty string.
std::u16string AfxFormatV(const char16_t* f, va_list ap) {
  u16 out;
  if (!f) return out;
  va_list args;
  // Works on a copy, so the caller's list is not advanced and the caller still ends it.
  va_copy(args, ap);
  while (*f) {
    if (*f != u'%') {
      out += *f++;
      continue;
    }
    ++f;
    if (*f == u'%') {
      out += *f++;
      continue;
    }
    std::string flags;
    while (*f == u'-' || *f == u'+' || *f == u'0' || *f == u' ' || *f == u'#') flags += static_cast<char>(*f++);
    int width = -1;
    if (*f == u'*') {
      width = va_arg(args, int);
      // A negative width passed through '*' means left alignment, as in printf: "%*d" with -5 acts
      // like "%-5d".
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++f;
    } else if (*f >= u'0' && *f <= u'9') {
      // The cap of 100000 is applied at each digit, so a long run of digits cannot overflow the
      // int.
      width = 0;
      while (*f >= u'0' && *f <= u'9') width = std::min(width * 10 + (*f++ - u'0'), 100000);
    }
    int precision = -1;
    if (*f == u'.') {
      ++f;
      // A dot with no digits after it means precision 0, so "%.s" prints nothing.
      precision = 0;
      if (*f == u'*') {
        // A negative value counts as no precision, because the later tests all ask for precision
        // >= 0.
        precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= u'0' && *f <= u'9') precision = std::min(precision * 10 + (*f++ - u'0'), 100000);
      }
    }
    enum { kInt, kShort, kLong, kLongLong, kSize } size = kInt;
    bool narrow = false, wide = false;
    if (*f == u'h') {
      ++f;
      size = kShort;
      narrow = true;
      if (*f == u'h') ++f;
    } else if (*f == u'l') {
      ++f;
      size = kLong;
      wide = true;
      if (*f == u'l') {
        ++f;
        size = kLongLong;
      }
    } else if (*f == u'I' && f[1] == u'6' && f[2] == u'4') {
      f += 3;
      size = kLongLong;
    } else if (*f == u'I' && f[1] == u'3' && f[2] == u'2') {
      f += 3;
    } else if (*f == u'z' || *f == u'I') {
      ++f;
      size = kSize;
    }
    const char16_t conv = *f;
    // The format ended inside a conversion. The unfinished part is dropped, so "100%" gives "100".
    if (!conv) break;
    ++f;
    const bool left = flags.find('-') != std::string::npos;
    // Left alignment overrides zero padding, since zeros after the digits would change the number.
    const bool zero = flags.find('0') != std::string::npos && !left;
    char spec[64];
    char buf[512];
    switch (conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        const bool is_signed = conv == u'd' || conv == u'i';
        // DWORD and LONG are 32-bit here: "l" is the platform's 32-bit size.
        std::int64_t sv = 0;
        std::uint64_t uv = 0;
        if (size == kLongLong || size == kSize) {
          if (is_signed)
            sv = size == kSize ? static_cast<std::int64_t>(va_arg(args, std::intptr_t)) : va_arg(args, long long);
          else
            uv = size == kSize ? static_cast<std::uint64_t>(va_arg(args, std::size_t))
                               : va_arg(args, unsigned long long);
        } else {
          // A short arrives widened to int, so 32 bits are read and then cut back: 65535 prints as
          // -1 with %hd and as 65535 with %hu.
          const unsigned int raw = va_arg(args, unsigned int);
          if (size == kShort) {
            if (is_signed) sv = static_cast<short>(raw);
            else uv = static_cast<unsigned short>(raw);
          } else {
            if (is_signed) sv = static_cast<int>(raw);
            else uv = raw;
          }
        }
        std::string fl = flags;
        // Alignment and zero fill are left to Pad, so these two flags must not reach snprintf. The
        // flags '+', ' ' and '#' do.
        fl.erase(std::remove(fl.begin(), fl.end(), '-'), fl.end());
        fl.erase(std::remove(fl.begin(), fl.end(), '0'), fl.end());
        std::snprintf(spec, sizeof spec, "%%%s%s%s%c", fl.c_str(), precision >= 0 ? "." : "",
                      precision >= 0 ? std::to_string(precision).c_str() : "",
                      is_signed ? 'd' : static_cast<char>(conv));
        std::string s2(spec);
        // The value is held in 64 bits whatever its size, so "ll" goes in before the letter:
        // "%+.3d" becomes "%+.3lld".
        s2.insert(s2.size() - 1, "ll");
        if (is_signed) std::snprintf(buf, sizeof buf, s2.c_str(), static_cast<long long>(sv));
        else std::snprintf(buf, sizeof buf, s2.c_str(), static_cast<unsigned long long>(uv));
        // A precision switches zero padding off, as in printf: "%08.3d" with 5 gives five spaces
        // and "005".
        Pad(out, Widen(buf), width, left, zero && precision < 0);
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        const double v = va_arg(args, double);
        // Here snprintf gets the flags and the width too, so Pad is not called for floating-point
        // values.
        std::snprintf(spec, sizeof spec, "%%%s%s%s%c", flags.c_str(), width >= 0 ? std::to_string(width).c_str() : "",
                      precision >= 0 ? ("." + std::to_string(std::min(precision, 300))).c_str() : "",
                      static_cast<char>(conv));
        std::snprintf(buf, sizeof buf, spec, v);
        out += Widen(buf);
        break;
      }
      case u'c':
      case u'C': {
        const unsigned int raw = va_arg(args, unsigned int);
        // %c is a UTF-16 unit; %hc and %C an 8-bit character.
        const char16_t ch = (narrow || conv == u'C') && !wide ? static_cast<char16_t>(static_cast<unsigned char>(raw))
                                                              : static_cast<char16_t>(raw);
        Pad(out, u16(1, ch), width, left, false);
        break;
      }
      case u's':
      case u'S': {
        u16 body;
        // Plain %s takes UTF-16 text, and so do %ls and %lS. %hs and plain %S take 8-bit text,
        // which is decoded as UTF-8.
        if ((conv == u's' && !narrow) || (conv == u'S' && wide)) {
          const char16_t* p = va_arg(args, const char16_t*);
          body = p ? u16(p) : u16(u"(null)");
        } else {
          const char* p = va_arg(args, const char*);
          body = p ? plat::FromUtf8(p) : u16(u"(null)");
        }
        // Precision counts UTF-16 units and is applied after the whole argument has been read, so
        // the argument needs its terminator even with a precision.
        if (precision >= 0 && body.size() > static_cast<std::size_t>(precision))
          body.resize(static_cast<std::size_t>(precision));
        Pad(out, std::move(body), width, left, false);
        break;
      }
      case u'p': {
        const void* p = va_arg(args, void*);
        // Pointers print as 16 upper-case hex digits with no 0x, whatever the precision.
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
        Pad(out, Widen(buf), width, left, false);
        break;
      }
      default:  // unknown conversion: shown as it was written
        out += u'%';
        out += conv;
        break;
    }
  }
  va_end(args);
  return out;
}

CString::CString(const char* psz) : s_(psz ? plat::FromUtf8(psz) : u16()) {}

// Compares unit by unit, without regard to language, and reduces the result to -1, 0 or 1. A null
// argument counts as an empty string.
int CString::Compare(PCXSTR psz) const {
  const int r = s_.compare(psz ? psz : u"");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(PCXSTR psz) const {
  const int r = plat::CompareNoCase(s_, psz ? psz : u"");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

CString CString::Left(int n) const {
  // The clamp accepts any count: on "abc", Left(-1) is empty and Left(99) is the whole string.
  return CString(s_.substr(0, static_cast<std::size_t>(std::clamp(n, 0, GetLength()))));
}

CString CString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CString(s_.substr(static_cast<std::size_t>(GetLength() - n)));
}

CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const {
  iFirst = std::clamp(iFirst, 0, GetLength());
  // The start must be clamped first, as the room left depends on it. Mid(4, 10) on "abcdef" gets a
  // count of 2 and returns "ef".
  nCount = std::clamp(nCount, 0, GetLength() - iFirst);
  return CString(s_.substr(static_cast<std::size_t>(iFirst), static_cast<std::size_t>(nCount)));
}

CString CString::SpanIncluding(PCXSTR set) const {
  std::size_t i = 0;
  while (i < s_.size() && InSet(s_[i], set)) ++i;
  return CString(s_.substr(0, i));
}

CString CString::SpanExcluding(PCXSTR set) const {
  std::size_t i = 0;
  while (i < s_.size() && !InSet(s_[i], set)) ++i;
  return CString(s_.substr(0, i));
}

int CString::Find(XCHAR ch, int iStart) const {
  if (iStart < 0 || iStart >= GetLength()) return -1;
  const auto p = s_.find(ch, static_cast<std::size_t>(iStart));
  return p == u16::npos ? -1 : static_cast<int>(p);
}

int CString::Find(PCXSTR sub, int iStart) const {
  // Unlike the search for a single character, a start equal to the length is allowed here: an
  // empty sub is found there.
  if (!sub || iStart < 0 || iStart > GetLength()) return -1;
  const auto p = s_.find(sub, static_cast<std::size_t>(iStart));
  return p == u16::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(XCHAR ch) const {
  const auto p = s_.rfind(ch);
  return p == u16::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(PCXSTR set) const {
  for (std::size_t i = 0; i < s_.size(); ++i)
    if (InSet(s_[i], set)) return static_cast<int>(i);
  return -1;
}

int CString::Replace(XCHAR chOld, XCHAR chNew) {
  int n = 0;
  for (auto& c : s_)
    if (c == chOld) {
      c = chNew;
      ++n;
    }
  return n;
}

int CString::Replace(PCXSTR pszOld, PCXSTR pszNew) {
  const std::size_t lo = Len(pszOld);
  // An empty search text would match at the same place forever, so it is refused.
  if (lo == 0) return 0;
  const u16 neu = pszNew ? pszNew : u"";
  int n = 0;
  // The result is built apart from s_, so inserted text is not searched again: replacing "a" by
  // "aa" in "aaa" gives six letters and returns 3. It also lets both arguments point into this
  // string.
  u16 r;
  std::size_t i = 0;
  for (;;) {
    const auto p = s_.find(pszOld, i, lo);
    if (p == u16::npos) break;
    r.append(s_, i, p - i);
    r += neu;
    i = p + lo;
    ++n;
  }
  r.append(s_, i, u16::npos);
  s_ = std::move(r);
  return n;
}

int CString::Remove(XCHAR ch) {
  const auto before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int iIndex, XCHAR ch) {
  // A negative index inserts at the front and one past the end appends.
  s_.insert(static_cast<std::size_t>(std::clamp(iIndex, 0, GetLength())), 1, ch);
  return GetLength();
}

int CString::Insert(int iIndex, PCXSTR psz) {
  if (psz) s_.insert(static_cast<std::size_t>(std::clamp(iIndex, 0, GetLength())), psz);
  return GetLength();
}

// Returns the new length. A count past the end removes the rest, so Delete(4, 10) on "abcdef"
// leaves "abcd" and returns 4; a bad index or count changes nothing.
int CString::Delete(int iIndex, int nCount) {
  if (iIndex >= 0 && iIndex < GetLength() && nCount > 0)
    s_.erase(static_cast<std::size_t>(iIndex), static_cast<std::size_t>(nCount));
  return GetLength();
}

CString& CString::TrimLeft() {
  std::size_t i = 0;
  while (i < s_.size() && IsSpace(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}
CString& CString::TrimRight() {
  std::size_t n = s_.size();
  while (n > 0 && IsSpace(s_[n - 1])) --n;
  s_.resize(n);
  return *this;
}
CString& CString::TrimLeft(PCXSTR set) {
  std::size_t i = 0;
  while (i < s_.size() && InSet(s_[i], set)) ++i;
  s_.erase(0, i);
  return *this;
}
CString& CString::TrimRight(PCXSTR set) {
  std::size_t n = s_.size();
  while (n > 0 && InSet(s_[n - 1], set)) --n;
  s_.resize(n);
  return *this;
}
CString& CString::TrimLeft(XCHAR ch) {
  // Makes a terminated set of one character. A zero character makes the set empty, so nothing is
  // trimmed.
  const char16_t set[2] = {ch, 0};
  return TrimLeft(set);
}
CString& CString::TrimRight(XCHAR ch) {
  const char16_t set[2] = {ch, 0};
  return TrimRight(set);
}
// The right end is cut first, which leaves fewer units to move when the front is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(XCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(PCXSTR set) { return TrimRight(set).TrimLeft(set); }

CString& CString::MakeUpper() {
  s_ = plat::ToUpper(s_);
  return *this;
}
CString& CString::MakeLower() {
  s_ = plat::ToLower(s_);
  return *this;
}
CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

// The caller starts iStart at 0 and passes it back unchanged until it turns -1. On "a,,b" with ","
// the calls return "a" (iStart 2), "b" (iStart 4), then an empty string with -1. Runs of
// separators are skipped, so an empty token is never returned.
CString CString::Tokenize(PCXSTR tokens, int& iStart) const {
  if (iStart < 0) return CString();
  std::size_t i = static_cast<std::size_t>(iStart);
  while (i < s_.size() && InSet(s_[i], tokens)) ++i;
  if (i >= s_.size()) {
    iStart = -1;
    return CString();
  }
  std::size_t e = i;
  while (e < s_.size() && !InSet(s_[e], tokens)) ++e;
  iStart = static_cast<int>(e < s_.size() ? e + 1 : e);
  return CString(s_.substr(i, e - i));
}

// The new text is complete before s_ is assigned, so this string's own characters may be among the
// arguments.
void CString::FormatV(PCXSTR pszFormat, va_list args) { s_ = AfxFormatV(pszFormat, args); }

void CString::FormatC(PCXSTR pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  s_ = AfxFormatV(pszFormat, ap);
  va_end(ap);
}

BOOL CString::LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
  // A string resource holds at most 65535 units.
  std::u16string buf(65536, u'\0');
  const int n = LoadStringW(hInstance, nID, buf.data(), static_cast<int>(buf.size()));
  // Zero covers both a missing and an empty resource: either way the string is emptied and the
  // result is FALSE.
  if (n <= 0) {
    s_.clear();
    return FALSE;
  }
  buf.resize(static_cast<std::size_t>(n));
  s_ = std::move(buf);
  return TRUE;
}

// Any growth counts as length at once, filled with zeros, until ReleaseBuffer corrects it. After
// GetBuffer(10) on "abc" and writing "hello" with its terminator, ReleaseBuffer(-1) sets the
// length to 5. The pointer is good only until the string next changes.
CString::PXSTR CString::GetBuffer(int nMinBufferLength) {
  if (nMinBufferLength > GetLength()) s_.resize(static_cast<std::size_t>(nMinBufferLength));
  return s_.data();
}

// Sets the exact length, so it can also shorten the string; negative values count as 0.
CString::PXSTR CString::GetBufferSetLength(int nNewLength) {
  s_.resize(static_cast<std::size_t>(std::max(nNewLength, 0)));
  return s_.data();
}

void CString::ReleaseBuffer(int nNewLength) {
  // A negative length means up to the first zero, so text written without a terminator needs its
  // length passed in. The limit below only lets the string shrink.
  if (nNewLength < 0) nNewLength = static_cast<int>(Len(s_.c_str()));
  s_.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}
