// BSTR texts and variants: allocation, copies, clearing and type conversion.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "com_internal.h"
#include "plat/unicode.h"

namespace {

// A BSTR block: the 32-bit byte length, the bytes, then two zero bytes (one more keeps an
// odd length's terminator whole).
constexpr std::size_t kPrefix = sizeof(DWORD);
// Keeps the whole block, with its prefix and three closing bytes, below 2^31 bytes.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

// Returns a pointer just past the length prefix, so the text can be used as a plain terminated
// string while its length, embedded NULs included, sits in front of it. A null src gives a block
// of len zero bytes.
BSTR AllocBytes(const void* src, UINT len) {
  if (len > kMaxBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + len + 3));
  if (!block) return nullptr;
  const DWORD n = len;
  std::memcpy(block, &n, kPrefix);
  if (src) std::memcpy(block + kPrefix, src, len);
  else std::memset(block + kPrefix, 0, len);
  std::memset(block + kPrefix + len, 0, 3);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

// b must be non-null and come from AllocBytes, since the length is read from the bytes before it.
DWORD ByteLen(BSTR b) {
  DWORD n;
  std::memcpy(&n, reinterpret_cast<const unsigned char*>(b) - kPrefix, kPrefix);
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  const std::size_t n = plat::U16Len(psz);
  // Tested before the doubling and the cast, either of which could lose high bits of a huge
  // length.
  if (n > kMaxBytes / 2) return nullptr;
  return AllocBytes(psz, static_cast<UINT>(n * 2));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // Without this test a ui of 0x80000001 would double to 2 in 32 bits and give a block far too
  // short.
  if (ui > kMaxBytes / 2) return nullptr;
  return AllocBytes(strIn, ui * 2);
}

// len counts bytes and may be odd; the bytes are stored without any character conversion.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // The new string is made before the old one is freed, so psz may point into *pbstr, and a failed
  // allocation leaves *pbstr unchanged.
  BSTR n = SysAllocString(psz);
  // A null psz is a success: the old string is freed and *pbstr becomes null.
  if (!n && psz) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = n;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // Here a null psz gives len zero characters, not a null BSTR, so a null result can only mean
  // failure.
  BSTR n = SysAllocStringLen(psz, len);
  if (!n) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = n;
  return TRUE;
}

void SysFreeString(BSTR bstrString) {
  // The allocation starts at the prefix, so that address must go to free, not the BSTR itself.
  if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

// An odd byte length rounds down: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR pbstr) { return pbstr ? ByteLen(pbstr) / 2 : 0; }
UINT SysStringByteLen(BSTR bstr) { return bstr ? ByteLen(bstr) : 0; }

// --- Variants

namespace {

// Tells whether the routines below accept a type. VT_VARIANT passes just as a reference, since a
// variant cannot hold another one by value.
bool KnownType(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: break;
    default: return false;
  }
  if (vt & VT_ARRAY) return false;  // no safe arrays here
  if ((vt & VT_TYPEMASK) == VT_VARIANT && !(vt & VT_BYREF)) return false;
  return true;
}

// The value a reference points at, as a variant that owns nothing.
bool ReadThrough(const VARIANT* src, VARIANT* out) {
  *out = *src;
  // A plain value is passed on as a bitwise copy that shares its BSTR or interface pointer with
  // src, so callers must not clear the result.
  if (!(src->vt & VT_BYREF)) return true;
  const VARTYPE base = src->vt & VT_TYPEMASK;
  VARIANT v{};
  v.vt = base;
  if (!src->byref) return false;
  // Types of equal width share a case: the bits are copied, and v.vt, already set, says how to
  // read them.
  switch (base) {
    case VT_I1:
    case VT_UI1: v.bVal = *src->pbVal; break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: v.iVal = *src->piVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: v.lVal = *src->plVal; break;
    case VT_R4: v.fltVal = *src->pfltVal; break;
    case VT_R8:
    case VT_DATE: v.dblVal = *src->pdblVal; break;
    case VT_I8:
    case VT_UI8:
    case VT_CY: v.llVal = *src->pllVal; break;
    case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: v.punkVal = *src->ppunkVal; break;
    case VT_VARIANT:
      if (src->pvarVal->vt & VT_BYREF) return false;  // one level of reference only
      // This replaces vt as well, so the result has the inner variant's type.
      v = *src->pvarVal;
      break;
    default: return false;
  }
  *out = v;
  return true;
}

// A number held in the one field that kind names: i, u or d. Keeping 64-bit integers apart from
// doubles avoids rounding them above 2^53.
struct Num {
  enum Kind { Int, UInt, Real } kind = Int;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
};

// Decimal text with optional sign, fraction and exponent, blanks around it allowed.
HRESULT ParseNumber(BSTR b, Num* n) {
  // strtod and the integer parsers take char text, so the characters are narrowed first and
  // anything outside ASCII is refused. A null BSTR has length 0 and fails the blank test below.
  std::string s;
  for (UINT k = 0; k < SysStringLen(b); ++k) {
    const char16_t c = b[k];
    if (c > 0x7F) return DISP_E_TYPEMISMATCH;
    s.push_back(static_cast<char>(c));
  }
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
  s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  std::size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  const std::size_t digits_from = p;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
  // Digits alone take the exact integer path: "12" is integral, while "12." and "1e3" are parsed
  // as reals.
  bool integral = p == s.size() && p > digits_from;
  if (!integral) {
    std::size_t q = p;
    // Set once a digit is seen on either side of the point, so ".5" and "5." pass but "." fails.
    bool any = p > digits_from;
    if (q < s.size() && s[q] == '.') {
      ++q;
      while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q]))) ++q, any = true;
    }
    if (any && q < s.size() && (s[q] == 'e' || s[q] == 'E')) {
      std::size_t r = q + 1;
      if (r < s.size() && (s[r] == '+' || s[r] == '-')) ++r;
      const std::size_t e_from = r;
      while (r < s.size() && std::isdigit(static_cast<unsigned char>(s[r]))) ++r;
      // An exponent needs at least one digit; "1e" and "1e+" are refused.
      if (r == e_from) return DISP_E_TYPEMISMATCH;
      q = r;
    }
    if (!any || q != s.size()) return DISP_E_TYPEMISMATCH;
    n->kind = Num::Real;
    // The scan above has already refused other forms that strtod accepts, such as "inf" and
    // "0x10". A value too large comes back infinite and is reported as overflow.
    n->d = std::strtod(s.c_str(), nullptr);
    return std::isfinite(n->d) ? S_OK : DISP_E_OVERFLOW;
  }
  // The parsers set errno on failure but do not reset it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  if (s[0] == '-') {
    n->kind = Num::Int;
    n->i = std::strtoll(s.c_str(), nullptr, 10);
  } else {
    // Text without a minus sign is read as unsigned, so values up to 18446744073709551615 fit.
    n->kind = Num::UInt;
    n->u = std::strtoull(s.c_str(), nullptr, 10);
  }
  return errno == ERANGE ? DISP_E_OVERFLOW : S_OK;
}

// Expects a freshly constructed Num: most integer cases set just i and rely on kind starting as
// Int. Types without a case here, VT_NULL among them, give a type mismatch.
HRESULT ToNum(const VARIANT& v, Num* n) {
  switch (v.vt) {
    case VT_EMPTY:
      n->kind = Num::Int;
      n->i = 0;
      return S_OK;
    case VT_I1: n->i = v.cVal; return S_OK;
    case VT_UI1: n->i = v.bVal; return S_OK;
    case VT_I2: n->i = v.iVal; return S_OK;
    case VT_UI2: n->i = v.uiVal; return S_OK;
    case VT_I4:
    case VT_INT: n->i = v.lVal; return S_OK;
    case VT_UI4:
    case VT_UINT: n->i = v.ulVal; return S_OK;
    case VT_I8: n->i = v.llVal; return S_OK;
    case VT_UI8:
      n->kind = Num::UInt;
      n->u = v.ullVal;
      return S_OK;
    // True counts as -1, whichever nonzero value boolVal holds.
    case VT_BOOL: n->i = v.boolVal ? -1 : 0; return S_OK;
    case VT_R4:
      n->kind = Num::Real;
      n->d = v.fltVal;
      return S_OK;
    case VT_R8:
    case VT_DATE:
      n->kind = Num::Real;
      n->d = v.dblVal;
      return S_OK;
    case VT_CY:
      n->kind = Num::Real;
      // Currency is an integer count of ten-thousandths: 12500 becomes 1.25.
      n->d = static_cast<double>(v.cyVal.int64) / 10000.0;
      return S_OK;
    case VT_BSTR: return ParseNumber(v.bstrVal, n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// The number as an integer in [lo, hi]; reals round half to even.
HRESULT ToRange(const Num& n, long double lo, long double hi, std::int64_t* i, std::uint64_t* u) {
  long double x;
  if (n.kind == Num::Real) {
    if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
    // Rounding comes before the range test. In the default rounding mode 255.4 becomes 255 and
    // fits a VT_UI1, while 255.5 becomes 256 and overflows.
    x = std::nearbyint(static_cast<long double>(n.d));
  } else if (n.kind == Num::UInt) {
    x = static_cast<long double>(n.u);
  } else {
    x = static_cast<long double>(n.i);
  }
  if (x < lo || x > hi) return DISP_E_OVERFLOW;
  // Both outputs receive the same 64 bits, so the caller can take whichever signedness suits its
  // target.
  if (n.kind == Num::UInt) {
    *u = n.u;
    *i = static_cast<std::int64_t>(n.u);
  } else if (n.kind == Num::Int) {
    *i = n.i;
    *u = static_cast<std::uint64_t>(n.i);
  } else {
    // Converting a negative real straight to unsigned is undefined, so it goes through the signed
    // type. Other reals go through unsigned, which keeps values above the signed maximum for
    // VT_UI8.
    if (x < 0) {
      *i = static_cast<std::int64_t>(x);
      *u = static_cast<std::uint64_t>(*i);
    } else {
      *u = static_cast<std::uint64_t>(x);
      *i = static_cast<std::int64_t>(*u);
    }
  }
  return S_OK;
}

double NumAsDouble(const Num& n) {
  return n.kind == Num::Real ? n.d : n.kind == Num::UInt ? static_cast<double>(n.u) : static_cast<double>(n.i);
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string RealText(double d, int digits) {
  char buf[64];
  // G notation gives up to `digits` significant digits, drops trailing zeros and turns to an
  // exponent for large values: 1e20 with 15 digits prints as 1E+20.
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  return buf;
}

// For a BSTR source this leaves out alone and sets copy_bytes, telling Convert to duplicate the
// original string bytes.
HRESULT ToText(const VARIANT& v, USHORT flags, std::u16string* out, bool* copy_bytes) {
  *copy_bytes = false;
  switch (v.vt) {
    case VT_EMPTY: out->clear(); return S_OK;
    case VT_BSTR: *copy_bytes = true; return S_OK;
    case VT_BOOL:
      *out = (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) ? (v.boolVal ? u"True" : u"False")
                                                               : (v.boolVal ? u"-1" : u"0");
      return S_OK;
    case VT_R4: *out = Ascii(RealText(v.fltVal, 7)); return S_OK;
    case VT_R8: *out = Ascii(RealText(v.dblVal, 15)); return S_OK;
    case VT_CY: {
      const std::int64_t c = v.cyVal.int64;
      // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not
      // fit the signed type.
      const std::uint64_t a = c < 0 ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
      std::string s = std::to_string(a / 10000);
      // Adding 10000 preserves leading zeros: for c = 10500 the remainder 500 becomes "10500",
      // then "0500", then "05" after trimming, giving 1.05.
      std::string frac = std::to_string(10000 + a % 10000).substr(1);
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      if (!frac.empty()) s += "." + frac;
      *out = Ascii((c < 0 ? "-" : "") + s);
      return S_OK;
    }
    default: {
      Num n;
      // ToNum would accept a date as a real, but the text below is made from the integer fields,
      // so dates must be turned away first.
      if (v.vt == VT_DATE || v.vt == VT_NULL || v.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
      if (HRESULT hr = ToNum(v, &n); FAILED(hr)) return hr;
      *out = Ascii(n.kind == Num::UInt ? std::to_string(n.u) : std::to_string(n.i));
      return S_OK;
    }
  }
}

// Builds an independent value in r, which the caller then owns; s is just read. On failure r is
// left as VT_EMPTY, with nothing to release.
HRESULT Convert(const VARIANT& s, USHORT flags, VARTYPE vt, VARIANT* r) {
  VariantInit(r);
  // Strings and interface pointers are excluded because a bitwise copy would leave two owners of
  // one string or one reference.
  if (s.vt == vt && vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH) {
    *r = s;
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY: return S_OK;
    case VT_NULL: return s.vt == VT_NULL ? (r->vt = VT_NULL, S_OK) : DISP_E_TYPEMISMATCH;
    case VT_ERROR: return DISP_E_TYPEMISMATCH;  // only an error converts to an error
    case VT_BSTR: {
      std::u16string t;
      bool copy = false;
      if (HRESULT hr = ToText(s, flags, &t, &copy); FAILED(hr)) return hr;
      // Copying by byte length keeps embedded NULs and an odd final byte.
      BSTR b = copy ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s.bstrVal), SysStringByteLen(s.bstrVal))
                    : plat::com::MakeBstr(t);
      if (!b && !(copy && !s.bstrVal)) return E_OUTOFMEMORY;
      r->vt = VT_BSTR;
      r->bstrVal = b;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      if (s.vt != VT_UNKNOWN && s.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
      IUnknown* p = s.punkVal;
      void* q = nullptr;
      // A successful QueryInterface supplies the reference that r will own. A null pointer skips
      // the query and stays null under the new type.
      if (p && FAILED(p->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &q)))
        return DISP_E_TYPEMISMATCH;
      r->vt = vt;
      r->punkVal = static_cast<IUnknown*>(q);
      return S_OK;
    }
    default: break;
  }
  if (s.vt == VT_NULL || s.vt == VT_ERROR || s.vt == VT_UNKNOWN || s.vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  // ParseNumber knows no words, so True and False are matched here in any case. Other text falls
  // through and must be a number: "2" becomes true.
  if (vt == VT_BOOL && s.vt == VT_BSTR) {
    const auto t = std::u16string_view(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal));
    if (plat::EqualsNoCase(t, u"True") || plat::EqualsNoCase(t, u"False")) {
      r->vt = VT_BOOL;
      r->boolVal = plat::EqualsNoCase(t, u"True") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  Num n;
  if (HRESULT hr = ToNum(s, &n); FAILED(hr)) return hr;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  HRESULT hr = S_OK;
  using L = std::numeric_limits<std::int64_t>;
  // The cases may store a value even when hr reports an error; r->vt is set after the switch, once
  // hr has been checked.
  switch (vt) {
    case VT_I1:
      hr = ToRange(n, -128, 127, &i, &u);
      r->cVal = static_cast<CHAR>(i);
      break;
    case VT_UI1:
      hr = ToRange(n, 0, 255, &i, &u);
      r->bVal = static_cast<BYTE>(i);
      break;
    case VT_I2:
      hr = ToRange(n, -32768, 32767, &i, &u);
      r->iVal = static_cast<SHORT>(i);
      break;
    case VT_UI2:
      hr = ToRange(n, 0, 65535, &i, &u);
      r->uiVal = static_cast<USHORT>(i);
      break;
    case VT_I4:
    case VT_INT:
      hr = ToRange(n, -2147483648.0L, 2147483647.0L, &i, &u);
      r->lVal = static_cast<LONG>(i);
      break;
    case VT_UI4:
    case VT_UINT:
      hr = ToRange(n, 0, 4294967295.0L, &i, &u);
      r->ulVal = static_cast<ULONG>(u);
      break;
    case VT_I8:
      hr = ToRange(n, static_cast<long double>(L::min()), static_cast<long double>(L::max()), &i, &u);
      r->llVal = i;
      break;
    case VT_UI8:
      hr = ToRange(n, 0, 18446744073709551615.0L, &i, &u);
      r->ullVal = u;
      break;
    // Compared without rounding, so 0.4 is true.
    case VT_BOOL: r->boolVal = NumAsDouble(n) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: {
      const double d = NumAsDouble(n);
      // An infinity from a VT_R8 counts as overflow here, while a NaN passes.
      if (std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
      r->fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8:
    case VT_DATE: r->dblVal = NumAsDouble(n); break;
    case VT_CY: {
      // Used for reals: 1.23456 scales to 12345.6 and is stored as 12346.
      const long double c = std::nearbyint(static_cast<long double>(NumAsDouble(n)) * 10000.0L);
      // Integers are scaled in integer arithmetic to stay exact, so the limit is tested before
      // multiplying: 922337203685477 fits, and one more overflows.
      if (n.kind != Num::Real) {
        if ((n.kind == Num::UInt && n.u > static_cast<std::uint64_t>(L::max() / 10000)) ||
            (n.kind == Num::Int && (n.i > L::max() / 10000 || n.i < L::min() / 10000)))
          hr = DISP_E_OVERFLOW;
        else r->cyVal.int64 = (n.kind == Num::UInt ? static_cast<std::int64_t>(n.u) : n.i) * 10000;
      } else if (c < static_cast<long double>(L::min()) || c > static_cast<long double>(L::max())) {
        hr = DISP_E_OVERFLOW;
      } else {
        r->cyVal.int64 = static_cast<std::int64_t>(c);
      }
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) {
    VariantInit(r);
    return hr;
  }
  r->vt = vt;
  return S_OK;
}

}  // namespace

// Sets just the type and releases nothing, so calling it on a variant that owns a string or a
// reference would leak it.
void VariantInit(VARIANTARG* pvarg) {
  if (pvarg) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // An unknown type is refused and the variant left as it is, because its ownership cannot be
  // told.
  if (pvarg->vt != VT_EMPTY && !KnownType(pvarg->vt) && pvarg->vt != VT_NULL) return DISP_E_BADVARTYPE;
  // A reference does not own what it points at, so it is dropped without freeing the target.
  if (!(pvarg->vt & VT_BYREF)) {
    switch (pvarg->vt) {
      case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvarg->punkVal) pvarg->punkVal->Release();
        break;
      default: break;
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!KnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  // The copy is completed before the destination is cleared, so running out of memory leaves the
  // destination intact. A VT_BYREF source keeps its pointer, and both variants then refer to the
  // same target.
  VARIANT c = *pvargSrc;
  if (!(c.vt & VT_BYREF)) {
    if (c.vt == VT_BSTR && c.bstrVal) {
      c.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(c.bstrVal), SysStringByteLen(c.bstrVal));
      if (!c.bstrVal) return E_OUTOFMEMORY;
    } else if ((c.vt == VT_UNKNOWN || c.vt == VT_DISPATCH) && c.punkVal) {
      c.punkVal->AddRef();
    }
  }
  // The destination must be initialised beforehand: a type that VariantClear rejects fails the
  // call, and the new copy is released again.
  if (HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
    VariantClear(&c);
    return hr;
  }
  *pvargDest = c;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!KnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT through;
  // Fails for a null reference, or for a variant reference whose target is itself a reference.
  if (!ReadThrough(pvargSrc, &through)) return E_INVALIDARG;
  VARIANT copy;
  VariantInit(&copy);
  // The value is duplicated before pvarDest is cleared, because the source may be pvarDest itself
  // or point into what it owns.
  if (HRESULT hr = VariantCopy(&copy, &through); FAILED(hr)) return hr;
  if (HRESULT hr = VariantClear(pvarDest); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!KnownType(pvarSrc->vt) || (vt & (VT_BYREF | VT_ARRAY)) || (vt != VT_EMPTY && !KnownType(vt)))
    return DISP_E_BADVARTYPE;
  VARIANT s;
  if (!ReadThrough(pvarSrc, &s)) return DISP_E_TYPEMISMATCH;
  VARIANT r;
  // Converting into a local lets the source and destination be the same variant, and a failed
  // conversion leaves the destination unchanged.
  if (HRESULT hr = Convert(s, wFlags, vt, &r); FAILED(hr)) return hr;
  if (HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
    VariantClear(&r);
    return hr;
  }
  *pvargDest = r;
  return S_OK;
}

// The locale id is ignored; conversion is the same as in VariantChangeType.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags, VARTYPE vt) {
  return VariantChangeType(pvargDest, pvarSrc, wFlags, vt);
}
