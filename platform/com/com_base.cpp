// Apartments, the task allocator, GUID texts and ProgIDs.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "com_internal.h"
#include "plat/unicode.h"
#include "win/ole2.h"
#include "win/processenv.h"
#include "win/winreg.h"

namespace plat::com {
namespace {

// Keeps a per-thread count of apartment joins, converts GUIDs to and from their braced text, and
// reads text values under HKEY_CLASSES_ROOT. The ProgID lookups are built from those parts: a
// ProgID becomes a CLSID by reading its CLSID subkey and parsing that text, and the way back
// formats the CLSID into a key path. Strings returned through an LPOLESTR* come from the task
// allocator, so the caller owns them and releases them with CoTaskMemFree. Each successful
// CoInitializeEx needs a CoUninitialize on the same thread, because the count is thread-local.
struct Apartment {
  int joins = 0;  // successful CoInitializeEx calls not yet matched by CoUninitialize
  // Either COINIT_APARTMENTTHREADED or 0. It has meaning while joins is above zero; the next first
  // join overwrites it.
  DWORD model = 0;
};
thread_local Apartment t_apartment;

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool ThreadInApartment() { return t_apartment.joins > 0; }

std::u16string GuidText(REFGUID g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::u16string(buf, buf + 38);
}

bool ParseGuid(std::u16string_view t, GUID* out) {
  // The length is tested first, so the fixed indexes after it stay inside the view.
  if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
      t[24] != u'-')
    return false;
  // Hex digit positions, in byte order of the text.
  std::vector<int> digits;
  for (std::size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const int v = HexValue(t[i]);
    if (v < 0) return false;
    digits.push_back(v);
  }
  // Joins n digits from position `from`, most significant first: the digits 1, A, 2 give 0x1A2.
  auto take = [&](std::size_t from, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 4) | static_cast<std::uint64_t>(digits[from + i]);
    return v;
  };
  // Filled apart from *out, so a text that fails to parse leaves the caller's GUID as it was.
  GUID g{};
  g.Data1 = static_cast<DWORD>(take(0, 8));
  g.Data2 = static_cast<WORD>(take(8, 4));
  g.Data3 = static_cast<WORD>(take(12, 4));
  // Byte i uses digits 16 + 2i and the next one; for i = 2 these are digits 20 and 21, the first
  // pair after the last hyphen.
  for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(take(16 + 2 * i, 2));
  *out = g;
  return true;
}

std::optional<std::u16string> ClassesRootText(std::u16string_view subkey, std::u16string_view value) {
  const std::u16string key(subkey), name(value);
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::u16string> r;
  if (RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // size counts bytes; the extra unit also covers an odd size, so 7 bytes get 4 units.
    std::vector<WCHAR> buf(size / 2 + 1, 0);
    DWORD got = size;
    if (RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS) {
      std::u16string s(buf.data(), got / 2);
      // The stored value may include its terminator, which must not become part of the result.
      if (const auto z = s.find(u'\0'); z != std::u16string::npos) s.resize(z);
      if (type == REG_EXPAND_SZ) {
        const DWORD n = ExpandEnvironmentStringsW(s.c_str(), nullptr, 0);
        std::vector<WCHAR> e(n + 1, 0);
        // The expansion is used if the second call reports the same size as the first; otherwise
        // the unexpanded text is returned.
        if (n && ExpandEnvironmentStringsW(s.c_str(), e.data(), n) == n) s = e.data();
      }
      r = std::move(s);
    }
  }
  RegCloseKey(h);
  return r;
}

bool ClassesRootHas(std::u16string_view subkey) {
  const std::u16string key(subkey);
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

BSTR MakeBstr(std::u16string_view s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

}  // namespace plat::com

using namespace plat::com;

HRESULT CoInitialize(LPVOID) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
  const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  auto& a = t_apartment;
  // A refused call adds no join, so it must not be paired with CoUninitialize.
  if (a.joins > 0 && a.model != model) return RPC_E_CHANGED_MODE;
  const bool first = a.joins == 0;
  a.model = model;
  ++a.joins;
  // S_FALSE is a success too: that join was counted and needs its own CoUninitialize.
  return first ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_apartment.joins > 0) --t_apartment.joins;
}

HRESULT OleInitialize(LPVOID) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void OleUninitialize() { CoUninitialize(); }
HRESULT OleRun(LPUNKNOWN pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

// malloc may return null for zero bytes, which would look like a failed allocation, so at least
// one byte is requested.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // 38 characters and the terminator; with less room nothing is written.
  if (!lpsz || cchMax < 39) return 0;
  const std::u16string t = GuidText(rguid);
  std::memcpy(lpsz, t.data(), 38 * sizeof(OLECHAR));
  lpsz[38] = 0;
  return 39;
}

namespace {
HRESULT TaskText(std::u16string_view t, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((t.size() + 1) * sizeof(OLECHAR)));
  *out = p;
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, t.data(), t.size() * sizeof(OLECHAR));
  p[t.size()] = 0;
  return S_OK;
}
}  // namespace

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return TaskText(GuidText(rclsid), lplpsz); }
HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return TaskText(GuidText(riid), lplpsz); }

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (!lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  const auto t = plat::U16View(lpsz);
  // A leading brace settles the form: a malformed GUID is an error and is not tried as a ProgID.
  if (!t.empty() && t[0] == u'{') return ParseGuid(t, pclsid) ? S_OK : CO_E_CLASSSTRING;
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  return ParseGuid(plat::U16View(lpsz), lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  const auto name = plat::U16View(lpszProgID);
  // A ProgID is one key name: no separator may turn it into a path.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return CO_E_CLASSSTRING;
  const auto text = ClassesRootText(std::u16string(name) + u"\\CLSID");
  if (!text || !ParseGuid(*text, lpclsid)) return CO_E_CLASSSTRING;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  const auto text = ClassesRootText(u"CLSID\\" + GuidText(clsid) + u"\\ProgID");
  // A missing key and a value that is not text both end here.
  if (!text) return REGDB_E_CLASSNOTREG;
  return TaskText(*text, lplpszProgID);
}
