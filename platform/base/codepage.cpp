// Code-page conversions over iconv. Each character is converted on its own, so the platform's
// rules hold exactly: a character the target page cannot hold becomes the default character,
// an invalid or cut double-byte sequence becomes the page's Unicode default character (or an
// error when asked), and no double-byte character is ever split at the end of a buffer.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "plat/codepage.h"
#include "locale_internal.h"
#include "base/machine.h"
#include "plat/unicode.h"
#include "plat/utf8.h"
#include "win/winnls.h"

namespace plat {
namespace {

struct LeadRange {
  unsigned char first, last;
};

struct PageInfo {
  UINT cp;
  const char* iconv_name;  // null: UTF-8, converted by the layer itself
  char16_t unicode_default;
  LeadRange leads[2];
  const char16_t* name;
};

constexpr PageInfo kPages[] = {
    {437, "CP437", u'?', {}, u"437   (OEM - United States)"},
    {850, "CP850", u'?', {}, u"850   (OEM - Multilingual Latin I)"},
    {852, "CP852", u'?', {}, u"852   (OEM - Latin II)"},
    {866, "CP866", u'?', {}, u"866   (OEM - Russian)"},
    {932, "CP932", 0x30FB, {{0x81, 0x9F}, {0xE0, 0xFC}}, u"932   (ANSI/OEM - Japanese Shift-JIS)"},
    {936, "CP936", u'?', {{0x81, 0xFE}, {}}, u"936   (ANSI/OEM - Simplified Chinese GBK)"},
    {949, "CP949", u'?', {{0x81, 0xFE}, {}}, u"949   (ANSI/OEM - Korean)"},
    {950, "CP950", u'?', {{0x81, 0xFE}, {}}, u"950   (ANSI/OEM - Traditional Chinese Big5)"},
    {1250, "CP1250", u'?', {}, u"1250  (ANSI - Central Europe)"},
    {1251, "CP1251", u'?', {}, u"1251  (ANSI - Cyrillic)"},
    {1252, "CP1252", u'?', {}, u"1252  (ANSI - Latin I)"},
    {1253, "CP1253", u'?', {}, u"1253  (ANSI - Greek)"},
    {1254, "CP1254", u'?', {}, u"1254  (ANSI - Turkish)"},
    {1255, "CP1255", u'?', {}, u"1255  (ANSI - Hebrew)"},
    {1256, "CP1256", u'?', {}, u"1256  (ANSI - Arabic)"},
    {1257, "CP1257", u'?', {}, u"1257  (ANSI - Baltic)"},
    {1258, "CP1258", u'?', {}, u"1258  (ANSI/OEM - Viet Nam)"},
    {20127, "ASCII", u'?', {}, u"20127 (US-ASCII)"},
    {28591, "ISO-8859-1", u'?', {}, u"28591 (ISO 8859-1 Latin I)"},
    {CP_UTF8, nullptr, 0xFFFD, {}, u"65001 (UTF-8)"},
};

const PageInfo* FindPage(UINT cp) {
  for (const auto& p : kPages)
    if (p.cp == cp) return &p;
  return nullptr;
}

bool IsLead(const PageInfo& p, unsigned char b) {
  for (const auto& r : p.leads)
    if (r.first && b >= r.first && b <= r.last) return true;
  return false;
}

bool IsDoubleByte(const PageInfo& p) { return p.leads[0].first != 0; }

// One iconv descriptor per thread, page and direction, opened at its first use and kept: an
// open costs far more than the short conversions the callers make. Each conversion starts from
// the initial state.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts one complete unit of input; false when it has no mapping or is invalid.
  bool One(const char* in, std::size_t n, char* out, std::size_t cap, std::size_t* written) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = n;
    char* dst = out;
    std::size_t room = cap;
    if (::iconv(cd_, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0) return false;
    // Flush a stateful converter (1258 holds a base letter back for a combining mark).
    if (::iconv(cd_, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) return false;
    *written = cap - room;
    return true;
  }

 private:
  iconv_t cd_;
};

// The thread's descriptor from (`decode`) or to the page; null when iconv cannot convert it.
// After the thread's kept descriptors are gone (exit handlers run after them), one made for the
// call and held in `own`.
Iconv* Converter(const PageInfo& p, bool decode, std::unique_ptr<Iconv>& own) {
  constexpr std::size_t kCount = sizeof kPages / sizeof kPages[0];
  thread_local bool gone = false;  // no destructor: still readable during the exit handlers
  struct Kept {
    std::unique_ptr<Iconv> cv[kCount][2];
    ~Kept() { gone = true; }
  };
  thread_local Kept kept;
  std::unique_ptr<Iconv>& cv = gone ? own : kept.cv[&p - kPages][decode ? 1 : 0];
  if (!cv) cv = decode ? std::make_unique<Iconv>("UTF-16LE", p.iconv_name) : std::make_unique<Iconv>(p.iconv_name, "UTF-16LE");
  return cv->ok() ? cv.get() : nullptr;
}

// UTF-8 (plat/utf8.h): each maximal subpart of an ill-formed sequence becomes one U+FFFD, or
// makes the result nullopt when `strict`.
std::optional<std::u16string> DecodeUtf8(std::string_view s, bool strict) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8Char(s.substr(i));
    if (!c.valid && strict) return std::nullopt;
    AppendUtf16(out, c.code);
    i += c.length;
  }
  return out;
}

std::optional<std::string> EncodeUtf8(std::u16string_view s, bool strict) {
  if (strict) {
    // A surrogate without its partner has no UTF-8 form.
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char16_t c = s[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        return std::nullopt;
      }
    }
  }
  return ToUtf8(s);  // a lone surrogate becomes U+FFFD
}

std::optional<std::u16string> Decode(const PageInfo& p, std::string_view s, bool strict) {
  if (!p.iconv_name) return DecodeUtf8(s, strict);
  std::unique_ptr<Iconv> own;
  Iconv* cv = Converter(p, true, own);
  if (!cv) return std::nullopt;
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // ASCII is the same in every page the layer knows: a run of it is copied at once.
      std::size_t j = i + 1;
      while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
      const std::size_t at = out.size();
      out.resize(at + (j - i));
      for (std::size_t k = i; k < j; ++k) out[at + (k - i)] = static_cast<char16_t>(static_cast<unsigned char>(s[k]));
      i = j;
      continue;
    }
    const std::size_t n = IsLead(p, b) ? 2 : 1;
    char buf[16];
    std::size_t got = 0;
    if (i + n <= s.size() && cv->One(s.data() + i, n, buf, sizeof buf, &got) && got >= 2) {
      for (std::size_t k = 0; k + 1 < got; k += 2)
        out +=
            static_cast<char16_t>(static_cast<unsigned char>(buf[k]) | (static_cast<unsigned char>(buf[k + 1]) << 8));
      i += n;
      continue;
    }
    if (!IsDoubleByte(p) && p.cp != 20127) {
      // The platform's single-byte tables map every byte: the holes stand for the C1 and
      // Latin-1 values of the same number.
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    if (strict) return std::nullopt;
    out += p.unicode_default;
    // A lead byte whose trail is not valid: the trail is read again on its own unless it is
    // itself a lead byte of a complete pair; a lead byte at the end stands alone.
    i += (n == 2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x40 &&
          static_cast<unsigned char>(s[i + 1]) != 0x7F)
             ? 2
             : 1;
  }
  return out;
}

std::optional<std::string> Encode(const PageInfo& p, std::u16string_view s, std::string_view default_char,
                                  bool* used_default) {
  if (used_default) *used_default = false;
  if (!p.iconv_name) return EncodeUtf8(s, false);
  std::unique_ptr<Iconv> own;
  Iconv* cv = Converter(p, false, own);
  if (!cv) return std::nullopt;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c < 0x80) {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] < 0x80) ++j;
      const std::size_t at = out.size();
      out.resize(at + (j - i));
      for (std::size_t k = i; k < j; ++k) out[at + (k - i)] = static_cast<char>(s[k]);
      i = j - 1;
      continue;
    }
    std::size_t n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) n = 2;
    char in[4];
    for (std::size_t k = 0; k < n; ++k) {
      in[2 * k] = static_cast<char>(s[i + k] & 0xFF);
      in[2 * k + 1] = static_cast<char>(s[i + k] >> 8);
    }
    char buf[16];
    std::size_t got = 0;
    const bool lone_surrogate = n == 1 && c >= 0xD800 && c <= 0xDFFF;
    if (!lone_surrogate && cv->One(in, 2 * n, buf, sizeof buf, &got) && got > 0) {
      out.append(buf, got);
    } else {
      out.append(default_char);
      if (used_default) *used_default = true;
    }
    i += n - 1;
  }
  return out;
}

thread_local std::optional<LCID> t_thread_locale;

}  // namespace

std::optional<UINT> ResolveCodePage(UINT cp) {
  switch (cp) {
    case CP_ACP: cp = GetACP(); break;
    case CP_OEMCP: cp = GetOEMCP(); break;
    case CP_THREAD_ACP: {
      // The thread's locale only matters when it was chosen apart from the machine's.
      cp = t_thread_locale ? LocaleAnsiCodePage(*t_thread_locale) : GetACP();
      break;
    }
    default: break;
  }
  if (!FindPage(cp)) return std::nullopt;
  return cp;
}

std::optional<std::u16string> DecodeCodePage(UINT cp, std::string_view bytes, bool strict) {
  const auto real = ResolveCodePage(cp);
  if (!real) return std::nullopt;
  return Decode(*FindPage(*real), bytes, strict);
}

std::optional<std::string> EncodeCodePage(UINT cp, std::u16string_view text, bool* used_default) {
  const auto real = ResolveCodePage(cp);
  if (!real) return std::nullopt;
  return Encode(*FindPage(*real), text, "?", used_default);
}

std::u16string FromAnsi(std::string_view bytes) { return DecodeCodePage(CP_ACP, bytes).value_or(std::u16string()); }
std::string ToAnsi(std::u16string_view text) { return EncodeCodePage(CP_ACP, text).value_or(std::string()); }
std::u16string FromOem(std::string_view bytes) { return DecodeCodePage(CP_OEMCP, bytes).value_or(std::u16string()); }
std::string ToOem(std::u16string_view text) { return EncodeCodePage(CP_OEMCP, text).value_or(std::string()); }

bool IsLeadByteOf(UINT cp, unsigned char b) {
  const auto real = ResolveCodePage(cp);
  return real && IsLead(*FindPage(*real), b);
}

void SetThreadLocaleOverride(std::optional<LCID> lcid) { t_thread_locale = lcid; }
std::optional<LCID> ThreadLocaleOverride() { return t_thread_locale; }

}  // namespace plat

namespace {

// The machine's ANSI and OEM pages, worked out again only when the machine settings have
// changed: the settings are still checked against their file at every call.
struct MachinePages {
  std::uint64_t state = ~std::uint64_t{0};
  UINT acp = 0, oemcp = 0;
};

const MachinePages& CurrentPages() {
  const plat::MachineSettingsOnce once;
  thread_local MachinePages pages;
  const std::uint64_t state = plat::MachineSettingsState();
  if (state != pages.state) {
    const unsigned acp = plat::MachineSettingNumber("ACP", 0);
    const unsigned oemcp = plat::MachineSettingNumber("OEMCP", 0);
    pages.acp = acp ? acp : plat::LocaleAnsiCodePage(GetUserDefaultLCID());
    pages.oemcp = oemcp ? oemcp : plat::LocaleOemCodePage(GetUserDefaultLCID());
    pages.state = state;
  }
  return pages;
}

}  // namespace

UINT GetACP() { return CurrentPages().acp; }

UINT GetOEMCP() { return CurrentPages().oemcp; }

BOOL IsValidCodePage(UINT CodePage) {
  return CodePage != CP_ACP && CodePage != CP_OEMCP && CodePage != CP_THREAD_ACP && plat::FindPage(CodePage) ? TRUE
                                                                                                             : FALSE;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (!lpWideCharStr && cchWideChar) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto cp = plat::ResolveCodePage(CodePage);
  if (!cp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD allowed =
      *cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
  if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
  const auto text =
      plat::Decode(*plat::FindPage(*cp), std::string_view(lpMultiByteStr, n), (dwFlags & MB_ERR_INVALID_CHARS) != 0);
  if (!text) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(text->size());
  if (text->size() > static_cast<std::size_t>(cchWideChar)) {
    std::size_t fit = static_cast<std::size_t>(cchWideChar);
    if (fit > 0 && (*text)[fit - 1] >= 0xD800 && (*text)[fit - 1] <= 0xDBFF) --fit;  // never half a pair
    std::memcpy(lpWideCharStr, text->data(), fit * sizeof(WCHAR));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpWideCharStr, text->data(), text->size() * sizeof(WCHAR));
  return static_cast<int>(text->size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (!lpMultiByteStr && cbMultiByte) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto cp = plat::ResolveCodePage(CodePage);
  if (!cp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const plat::PageInfo& page = *plat::FindPage(*cp);
  if (*cp == CP_UTF8) {
    if (dwFlags & ~WC_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if (dwFlags & ~(WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t n = cchWideChar == -1 ? plat::U16Len(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
  const std::u16string_view in(lpWideCharStr, n);
  std::optional<std::string> bytes;
  BOOL used = FALSE;
  if (*cp == CP_UTF8) {
    bytes = plat::EncodeUtf8(in, (dwFlags & WC_ERR_INVALID_CHARS) != 0);
    if (!bytes) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    // The default character is the first character of lpDefaultChar (two bytes for a lead byte).
    std::size_t def_len = 1;
    if (lpDefaultChar && *lpDefaultChar && plat::IsLead(page, static_cast<unsigned char>(lpDefaultChar[0])) &&
        lpDefaultChar[1])
      def_len = 2;
    const std::string def = (lpDefaultChar && *lpDefaultChar) ? std::string(lpDefaultChar, def_len) : std::string("?");
    bool u = false;
    bytes = plat::Encode(page, in, def, &u);
    if (!bytes) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    used = u ? TRUE : FALSE;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used;
  if (cbMultiByte == 0) return static_cast<int>(bytes->size());
  if (bytes->size() > static_cast<std::size_t>(cbMultiByte)) {
    // Write the whole characters that fit, never the first byte of a pair alone.
    std::size_t fit = 0;
    const std::size_t cap = static_cast<std::size_t>(cbMultiByte);
    while (fit < bytes->size()) {
      std::size_t len = 1;
      const auto b = static_cast<unsigned char>((*bytes)[fit]);
      if (*cp == CP_UTF8) {
        len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      } else if (plat::IsLead(page, b)) {
        len = 2;
      }
      if (fit + len > cap) break;
      fit += len;
    }
    std::memcpy(lpMultiByteStr, bytes->data(), fit);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, bytes->data(), bytes->size());
  return static_cast<int>(bytes->size());
}

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const auto cp = plat::ResolveCodePage(CodePage);
  if (!cp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return plat::IsLead(*plat::FindPage(*cp), TestChar) ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

BOOL GetCPInfoExW(UINT CodePage, DWORD dwFlags, LPCPINFOEXW lpCPInfoEx) {
  const auto cp = plat::ResolveCodePage(CodePage);
  if (!lpCPInfoEx || !cp || dwFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const plat::PageInfo& p = *plat::FindPage(*cp);
  std::memset(lpCPInfoEx, 0, sizeof *lpCPInfoEx);
  lpCPInfoEx->MaxCharSize = *cp == CP_UTF8 ? 4 : plat::IsDoubleByte(p) ? 2 : 1;
  lpCPInfoEx->DefaultChar[0] = '?';
  int k = 0;
  for (const auto& r : p.leads) {
    if (!r.first) continue;
    lpCPInfoEx->LeadByte[k++] = r.first;
    lpCPInfoEx->LeadByte[k++] = r.last;
  }
  lpCPInfoEx->UnicodeDefaultChar = p.unicode_default == 0xFFFD ? u'?' : p.unicode_default;
  lpCPInfoEx->CodePage = *cp;
  const std::u16string_view name(p.name);
  std::memcpy(lpCPInfoEx->CodePageName, name.data(), name.size() * sizeof(WCHAR));
  return TRUE;
}

BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  if (!lpCPInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CPINFOEXW ex;
  if (!GetCPInfoExW(CodePage, 0, &ex)) return FALSE;
  lpCPInfo->MaxCharSize = ex.MaxCharSize;
  std::memcpy(lpCPInfo->DefaultChar, ex.DefaultChar, sizeof ex.DefaultChar);
  std::memcpy(lpCPInfo->LeadByte, ex.LeadByte, sizeof ex.LeadByte);
  return TRUE;
}
