// The narrow menu calls over the wide ones: texts through the ANSI code page.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "plat/codepage.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// The wide text of an item given with MF_* flags: none for separators, bitmaps and owner-drawn
// items (lpNewItem is then not text).
std::optional<std::u16string> ItemText(UINT flags, LPCSTR text) {
  if ((flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) || !text) return std::nullopt;
  return plat::FromAnsi(text);
}

// Without converted text the pointer goes through unchanged, since it may be a bitmap handle or
// the owner's data. The result can point into `wide`, which must live until the wide call returns.
LPCWSTR TextOrValue(LPCSTR text, const std::optional<std::u16string>& wide) {
  return wide ? wide->c_str() : reinterpret_cast<LPCWSTR>(text);
}

// Copies `text` into `out` of `size` bytes, cut and ended; the bytes copied.
std::size_t CopyNarrow(const std::string& text, LPSTR out, std::size_t size) {
  // `size` must be at least 1, or the subtraction would wrap; both callers check this first.
  // "Paste" into four bytes gives "Pas", a zero and the result 3.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

// The same test as GetMenuItemInfoW and Apply make on the wide side. They must agree, or a narrow
// pointer would be read as wide text.
bool WantsText(UINT mask, UINT type) {
  return (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
}

// The wide form of a narrow item description; `text` holds the converted text it points at.
MENUITEMINFOW Widen(const MENUITEMINFOA& a, std::u16string& text) {
  MENUITEMINFOW w{};
  // The two structures have the same layout and differ only in what dwTypeData points at, so a
  // byte copy carries the fields over. The size is capped in case the caller's structure claims to
  // be larger.
  std::memcpy(&w, &a, std::min<std::size_t>(a.cbSize, sizeof w));
  w.cbSize = std::min<UINT>(a.cbSize, sizeof w);
  if (WantsText(a.fMask, a.fType) && a.dwTypeData) {
    text = plat::FromAnsi(a.dwTypeData);
    w.dwTypeData = text.data();
    w.cch = static_cast<UINT>(text.size());
  }
  return w;
}

// The same lower limit as the wide calls use. A description that fails it is passed on as null, so
// that the wide call sets the last error.
bool Described(LPCMENUITEMINFOA mii) { return mii && mii->cbSize >= offsetof(MENUITEMINFOA, hbmpItem); }

}  // namespace

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  const auto wide = ItemText(uFlags, lpNewItem);
  return AppendMenuW(hMenu, uFlags, uIDNewItem, TextOrValue(lpNewItem, wide));
}

BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  const auto wide = ItemText(uFlags, lpNewItem);
  return InsertMenuW(hMenu, uPosition, uFlags, uIDNewItem, TextOrValue(lpNewItem, wide));
}

BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  const auto wide = ItemText(uFlags, lpNewItem);
  return ModifyMenuW(hMnu, uPosition, uFlags, uIDNewItem, TextOrValue(lpNewItem, wide));
}

int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  if (lpString && cchMax > 0) lpString[0] = 0;
  // First the length, then the text. The caller's limit is applied only after conversion, because
  // the narrow text can have a different length: in a double-byte code page one wide character may
  // take two bytes.
  const int length = GetMenuStringW(hMenu, uIDItem, nullptr, 0, flags);
  // One more than the length, for the terminator the wide call writes; the resize below cuts it
  // off again.
  std::u16string wide(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
  if (length > 0) GetMenuStringW(hMenu, uIDItem, wide.data(), length + 1, flags);
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  const std::string narrow = plat::ToAnsi(wide);
  if (!lpString) return static_cast<int>(narrow.size());
  if (cchMax <= 0) return 0;
  return static_cast<int>(CopyNarrow(narrow, lpString, static_cast<std::size_t>(cchMax)));
}

BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA mii) {
  if (!Described(mii)) return GetMenuItemInfoW(hmenu, item, fByPosition, nullptr);
  // First everything but the text, with its length; then the text into a buffer of that size.
  MENUITEMINFOW w{};
  std::memcpy(&w, mii, std::min<std::size_t>(mii->cbSize, sizeof w));
  w.cbSize = std::min<UINT>(mii->cbSize, sizeof w);
  // The caller's buffer is narrow, so the wide call must not write to it. With no buffer it
  // reports the text's length in w.cch instead.
  w.dwTypeData = nullptr;
  w.cch = 0;
  if (!GetMenuItemInfoW(hmenu, item, fByPosition, &w)) return FALSE;
  LPSTR out = mii->dwTypeData;
  const UINT room = mii->cch;
  const UINT size = mii->cbSize;
  // Under MIIM_TYPE the call above has filled w.fType with the item's real type, so the choice
  // does not rest on what the caller left in the field.
  const bool text = WantsText(mii->fMask, w.fType);
  std::u16string wide;
  if (text && w.cch > 0) {
    // For a text of five characters the buffer and t.cch are six; the call returns five in t.cch,
    // and the resize drops the terminator.
    wide.assign(w.cch + 1, u'\0');
    MENUITEMINFOW t{};
    t.cbSize = w.cbSize;
    t.fMask = MIIM_STRING;
    t.dwTypeData = wide.data();
    t.cch = static_cast<UINT>(wide.size());
    if (!GetMenuItemInfoW(hmenu, item, fByPosition, &t)) return FALSE;
    wide.resize(t.cch);
  }
  std::memcpy(mii, &w, std::min<std::size_t>(size, sizeof w));
  // The copy above overwrote the caller's size, buffer and room with the working values, so they
  // are put back before the text is written.
  mii->cbSize = size;
  mii->dwTypeData = out;
  mii->cch = room;
  if (text) {
    const std::string narrow = plat::ToAnsi(wide);
    // With a buffer, cch becomes the bytes copied; without one, the full narrow length, so a
    // caller can ask for the size first.
    if (out && room > 0) mii->cch = static_cast<UINT>(CopyNarrow(narrow, out, room));
    else mii->cch = static_cast<UINT>(narrow.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA mii) {
  if (!Described(mii)) return SetMenuItemInfoW(hmenu, item, fByPositon, nullptr);
  // Owns the converted text that `w` points into, so it has to outlive the wide call.
  std::u16string text;
  const MENUITEMINFOW w = Widen(*mii, text);
  return SetMenuItemInfoW(hmenu, item, fByPositon, &w);
}

BOOL InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA mii) {
  if (!Described(mii)) return InsertMenuItemW(hmenu, item, fByPosition, nullptr);
  std::u16string text;
  const MENUITEMINFOW w = Widen(*mii, text);
  return InsertMenuItemW(hmenu, item, fByPosition, &w);
}

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
  // A small integer id is not a string and must not be converted. Null also counts as one and is
  // refused by LoadMenuW.
  if (IS_INTRESOURCE(lpMenuName)) return LoadMenuW(hInstance, reinterpret_cast<LPCWSTR>(lpMenuName));
  const std::u16string name = plat::FromAnsi(lpMenuName);
  return LoadMenuW(hInstance, name.c_str());
}
