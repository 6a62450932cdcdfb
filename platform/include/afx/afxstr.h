// CString: the class library's UTF-16 string, over std::u16string.
//
// Format takes printf conversions with wide texts: %s and %ls a UTF-16 text (LPCWSTR or a
// CString), %hs and %S an 8-bit text, %c a UTF-16 unit, %d %i %u %x %X %o with h, l, ll, I64
// and z sizes, %f %e %g, %p, %%; flags - + 0 space #, widths and precisions (also *).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "win/windef.h"

class CString {
 public:
  using XCHAR = char16_t;
  using PXSTR = char16_t*;
  using PCXSTR = const char16_t*;

  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString(PCXSTR psz) : s_(psz ? psz : u"") {}  // NOLINT: converts as the class library's does
  CString(PCXSTR pch, int nLength)
      : s_(pch && nLength > 0 ? std::u16string(pch, static_cast<std::size_t>(nLength)) : std::u16string()) {}
  CString(const char* psz);  // NOLINT: 8-bit text read as UTF-8
  CString(XCHAR ch, int nRepeat = 1) : s_(nRepeat > 0 ? static_cast<std::size_t>(nRepeat) : 0, ch) {}
  CString(std::u16string s) : s_(std::move(s)) {}  // NOLINT
  CString(std::u16string_view s) : s_(s) {}        // NOLINT

  CString& operator=(PCXSTR psz) {
    s_ = psz ? psz : u"";
    return *this;
  }
  CString& operator=(XCHAR ch) {
    s_.assign(1, ch);
    return *this;
  }
  CString& operator=(const char* psz) { return *this = CString(psz); }

  operator PCXSTR() const { return s_.c_str(); }  // NOLINT
  PCXSTR GetString() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // Out-of-range indexes read 0 and write nothing.
  XCHAR GetAt(int i) const { return i >= 0 && i < GetLength() ? s_[static_cast<std::size_t>(i)] : XCHAR(0); }
  void SetAt(int i, XCHAR ch) {
    if (i >= 0 && i < GetLength()) s_[static_cast<std::size_t>(i)] = ch;
  }
  XCHAR operator[](int i) const { return GetAt(i); }

  CString& operator+=(const CString& s) {
    s_ += s.s_;
    return *this;
  }
  CString& operator+=(PCXSTR psz) {
    if (psz) s_ += psz;
    return *this;
  }
  CString& operator+=(XCHAR ch) {
    s_ += ch;
    return *this;
  }
  void Append(PCXSTR psz) { *this += psz; }
  void AppendChar(XCHAR ch) { s_ += ch; }

  // <0, 0, >0 by UTF-16 unit; CompareNoCase after the platform's upper-case mapping.
  int Compare(PCXSTR psz) const;
  int CompareNoCase(PCXSTR psz) const;

  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString Mid(int iFirst) const;
  CString Mid(int iFirst, int nCount) const;
  CString SpanIncluding(PCXSTR pszCharSet) const;
  CString SpanExcluding(PCXSTR pszCharSet) const;

  // Index of the first match at or after iStart, or -1.
  int Find(XCHAR ch, int iStart = 0) const;
  int Find(PCXSTR pszSub, int iStart = 0) const;
  int ReverseFind(XCHAR ch) const;
  int FindOneOf(PCXSTR pszCharSet) const;

  // Number of replacements / removals made.
  int Replace(XCHAR chOld, XCHAR chNew);
  int Replace(PCXSTR pszOld, PCXSTR pszNew);
  int Remove(XCHAR ch);
  // New length.
  int Insert(int iIndex, XCHAR ch);
  int Insert(int iIndex, PCXSTR psz);
  int Delete(int iIndex, int nCount = 1);

  CString& Trim();
  CString& Trim(XCHAR chTarget);
  CString& Trim(PCXSTR pszTargets);
  CString& TrimLeft();
  CString& TrimLeft(XCHAR chTarget);
  CString& TrimLeft(PCXSTR pszTargets);
  CString& TrimRight();
  CString& TrimRight(XCHAR chTarget);
  CString& TrimRight(PCXSTR pszTargets);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  // The next token after iStart delimited by any of pszTokens; iStart becomes -1 at the end.
  CString Tokenize(PCXSTR pszTokens, int& iStart) const;

  // Formats into the string; CString arguments may be passed as they are.
  template <class... A>
  void Format(PCXSTR pszFormat, const A&... args) {
    FormatC(pszFormat, Arg(args)...);
  }
  // The format is the string of that id from the current resource library.
  template <class... A>
  void Format(UINT nFormatID, const A&... args) {
    CString f;
    f.LoadString(nFormatID);
    FormatC(f.GetString(), Arg(args)...);
  }
  template <class... A>
  void AppendFormat(PCXSTR pszFormat, const A&... args) {
    CString t;
    t.Format(pszFormat, args...);
    *this += t;
  }
  void FormatV(PCXSTR pszFormat, va_list args);

  // The string of that id from the current resource library (AfxGetResourceHandle); FALSE
  // and empty when there is none.
  BOOL LoadString(UINT nID);
  BOOL LoadString(HINSTANCE hInstance, UINT nID);

  // A writable buffer of at least nMinBufferLength units plus the terminator; the string's
  // length is fixed by ReleaseBuffer (-1: up to the first 0 unit).
  PXSTR GetBuffer(int nMinBufferLength);
  PXSTR GetBuffer() { return GetBuffer(0); }
  PXSTR GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);

  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, PCXSTR b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(PCXSTR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(const CString& a, XCHAR b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(XCHAR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
  }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(PCXSTR a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, PCXSTR b) { return a.Compare(b) != 0; }
  friend bool operator!=(PCXSTR a, const CString& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
  friend bool operator>(const CString& a, const CString& b) { return a.s_ > b.s_; }
  friend bool operator<=(const CString& a, const CString& b) { return a.s_ <= b.s_; }
  friend bool operator>=(const CString& a, const CString& b) { return a.s_ >= b.s_; }

 private:
  template <class T>
  static decltype(auto) Arg(const T& v) {
    if constexpr (std::is_same_v<T, CString>) return v.GetString();
    else if constexpr (std::is_same_v<T, std::u16string>) return v.c_str();
    else if constexpr (std::is_same_v<T, std::string>) return v.c_str();
    else {
      static_assert(std::is_trivially_copyable_v<T>, "pass texts as pointers, CString or std::u16string");
      return (v);
    }
  }
  void FormatC(PCXSTR pszFormat, ...);

  std::u16string s_;
};

// The platform's formatter behind CString::Format, for a va_list.
std::u16string AfxFormatV(const char16_t* format, va_list args);
