// Message boxes: a window of the dialog class laid out as the platform lays one out (the
// icon, the text beside it, the buttons centred below), shown without taking the activation
// while the automation layer's script answers it, then destroyed. Nobody is at the screen, so
// the answer is the script's (or the default button without a session).
#include <algorithm>
#include <utility>
#include <vector>

#include "winsys/automation_hooks.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/wingdi.h"

namespace {

// Layout in dialog units of the dialog font (6 x 13 base units), as the platform's.
constexpr int kMarginX = 10;  // 7 units across
constexpr int kMarginY = 11;  // 7 units down
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;   // 50 units
constexpr int kButtonHeight = 22;  // 14 units
constexpr int kButtonGap = 6;      // 4 units
constexpr int kMaxTextWidth = 420;
constexpr int kIconId = 20;  // the icon static's id; the text static is 0xFFFF

std::vector<std::pair<int, const char16_t*>> Buttons(UINT flags) {
  std::vector<std::pair<int, const char16_t*>> b;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: b = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: b = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}}; break;
    case MB_YESNOCANCEL: b = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}}; break;
    case MB_YESNO: b = {{IDYES, u"&Yes"}, {IDNO, u"&No"}}; break;
    case MB_RETRYCANCEL: b = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}}; break;
    case MB_CANCELTRYCONTINUE:
      b = {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
      break;
    default: b = {{IDOK, u"OK"}}; break;
  }
  if (flags & MB_HELP) b.push_back({IDHELP, u"Help"});
  return b;
}

LPCWSTR IconOf(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

HWND Child(HWND box, const char16_t* cls, const char16_t* text, DWORD style, const RECT& r, int id) {
  HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  if (c) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return c;
}

// The box's window, hidden; null when it cannot be made.
HWND MakeBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT flags) {
  const std::u16string t(text);
  // The text's size, wrapped at the widest line a box allows.
  RECT tr{0, 0, kMaxTextWidth, 0};
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  const LPCWSTR icon_name = IconOf(flags);
  const int text_left = icon_name ? kMarginX + kIconSize + kMarginX : kMarginX;
  const int content_h = std::max<int>(tr.bottom, icon_name ? kIconSize : 0);
  // A text lower than the icon stands in the middle of the icon's height.
  const int text_top = kMarginY + (content_h - tr.bottom) / 2;
  const auto buttons = Buttons(flags);
  const int row_w = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  const int client_w = std::max<int>(text_left + tr.right + kMarginX, row_w + 2 * kMarginX);
  const int buttons_y = kMarginY + content_h + kMarginY;
  const int client_h = buttons_y + kButtonHeight + kMarginY;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  const DWORD ex = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT wr{0, 0, client_w, client_h};
  AdjustWindowRectEx(&wr, style, FALSE, ex);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const std::u16string title(caption);
  HWND box = CreateWindowExW(ex, u"#32770", title.c_str(), style, (plat::kScreenWidth - w) / 2,
                             (plat::kScreenHeight - h) / 2, w, h, owner, nullptr, nullptr, nullptr);
  if (!box) return nullptr;
  plat::AdoptDialog(box);
  if (icon_name) {
    HWND ic = Child(box, u"Static", u"", SS_ICON, RECT{kMarginX, kMarginY, kMarginX + kIconSize, kMarginY + kIconSize},
                    kIconId);
    if (ic) SendMessageW(ic, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon_name)), 0);
  }
  Child(box, u"Static", t.c_str(), SS_LEFT | SS_NOPREFIX,
        RECT{text_left, text_top, text_left + tr.right, text_top + tr.bottom}, 0xFFFF);
  const UINT def = std::min<UINT>((flags & MB_DEFMASK) >> 8, static_cast<UINT>(buttons.size() - 1));
  int x = (client_w - row_w) / 2;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const bool is_def = i == def;
    HWND b = Child(box, u"Button", buttons[i].second, WS_TABSTOP | (is_def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                   RECT{x, buttons_y, x + kButtonWidth, buttons_y + kButtonHeight}, buttons[i].first);
    if (is_def) {
      SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(buttons[i].first), 0);
      if (b) SetFocus(b);
    }
    x += kButtonWidth + kButtonGap;
  }
  return box;
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::u16string_view text = lpText ? plat::U16View(lpText) : std::u16string_view();
  const std::u16string_view caption = lpCaption ? plat::U16View(lpCaption) : std::u16string_view(u"Error");
  HWND owner = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
  // The focus comes back to where it was when the box is gone.
  HWND focus = GetFocus();
  HWND box = MakeBox(owner, text, caption, uType);
  if (box) ShowWindow(box, SW_SHOWNA);
  const int answer = plat::automation::AnswerMessageBox(hWnd, text, caption, uType, box);
  if (box && IsWindow(box)) DestroyWindow(box);
  if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  return answer;
}
