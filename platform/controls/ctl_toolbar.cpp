// The tool bar: buttons and separators in a row, images from one image list, texts under the
// images, check buttons and groups, presses with the mouse, and a tool tip control with one
// tool per button.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/classes.h"
#include "ctl_internal.h"
#include "win/commctrl.h"
#include "win/winresource.h"

namespace {

// Implements the tool bar's window class around one heap-allocated Bar per window, kept in slot 0
// from WM_NCCREATE to WM_NCDESTROY. Buttons live in a vector in display order and hold no
// positions: ItemRect derives them from widths and hidden states, and painting, hit testing and
// tool tips all go through it. Edits that can move buttons or change their texts end in Changed,
// which measures, renews the tips, repaints and, if need be, realigns. A mouse press runs from
// ButtonDown through capture to ButtonUp, which notifies the owner and then sends the command.
// Owner calls may alter or destroy the bar, so state needed afterwards is copied first.
constexpr int kSeparatorWidth = 8;
constexpr int kTopGap = 2;                            // above the buttons
constexpr COLORREF kMaskColour = RGB(192, 192, 192);  // a tool bar bitmap's see-through colour

struct Button {
  // Index into the image list; for a separator, its width in pixels instead.
  int image = 0;
  // Messages that take a command find the button through IndexOf, which returns the first match.
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = BTNS_BUTTON;
  DWORD_PTR data = 0;
  INT_PTR string = -1;  // an index into the bar's texts, -1 for none
  std::u16string text;  // a text of the button's own (given by pointer)
  // Chooses between text and string; the setters reset the one not in use.
  bool own_text = false;
};

struct Bar {
  std::vector<Button> buttons;
  // Size of one image, used to cut added bitmaps and to centre pictures on their buttons.
  SIZE bitmap{16, 15};
  // The size as set, before texts are counted; Cell gives the size on screen.
  SIZE button{23, 22};
  HIMAGELIST images = nullptr;
  bool own_images = false;  // made from TB_ADDBITMAP, destroyed with the bar
  HWND tips = nullptr;
  // Remembered because a button's command may have changed or the button gone by the next
  // SyncTools, which must still delete the old tools by their old ids.
  std::vector<UINT_PTR> tool_ids;  // the tools the bar gave its tool tip control
  HWND notify = nullptr;           // TB_SETPARENT; else the parent
  DWORD ex_style = 0;
  // Insertions and deletions shift this index with the buttons; -1 means none is held.
  int pressed = -1;  // index held down with the mouse
  bool aligning = false;
  std::vector<std::u16string> strings;  // TB_ADDSTRINGW
  SIZE text_cell{0, 0};                 // what the texts add to a button: the widest, one row
};

Bar* St(HWND h) { return reinterpret_cast<Bar*>(plat::ctl::Slot(h, 0)); }

HWND NotifyTarget(HWND h, const Bar& b) { return b.notify ? b.notify : GetParent(h); }

bool Valid(const Bar& b, int i) { return i >= 0 && i < static_cast<int>(b.buttons.size()); }

// Separators and hidden buttons are searched too, so a command value they share with a later
// button finds them first.
int IndexOf(const Bar& b, int command) {
  for (std::size_t i = 0; i < b.buttons.size(); ++i)
    if (b.buttons[i].command == command) return static_cast<int>(i);
  return -1;
}

// The button's own text goes before the shared list, and an index outside the list counts as no
// text. The pointer lasts only until the buttons or strings change.
const std::u16string* TextOf(const Bar& b, const Button& btn) {
  if (btn.own_text) return &btn.text;
  if (btn.string >= 0 && btn.string < static_cast<INT_PTR>(b.strings.size()))
    return &b.strings[static_cast<std::size_t>(btn.string)];
  return nullptr;
}

// A button is the set size, wider for the widest text and taller by a row of text when any
// button has one.
SIZE Cell(const Bar& b) { return SIZE{std::max<LONG>(b.button.cx, b.text_cell.cx), b.button.cy + b.text_cell.cy}; }

int ButtonWidth(const Bar& b, const Button& btn) {
  // A separator with image 12 is 12 pixels wide; with 0 it takes the default 8.
  if (btn.style & BTNS_SEP) return btn.image > 0 ? btn.image : kSeparatorWidth;
  return Cell(b).cx;
}

constexpr int kTextPad = 3;  // each side of a text

// Finds one cell large enough for every text, hidden buttons included, so hiding a button leaves
// the others' size alone. A widest text of 30 by 13 gives a text cell of 36 by 13, and a set
// button size of 23 by 22 then becomes 36 by 35.
void MeasureTexts(HWND h, Bar& b) {
  b.text_cell = plat::ctl::WithFont(h, [&](HDC dc) {
    SIZE cell{0, 0};
    for (const Button& btn : b.buttons) {
      const std::u16string* t = (btn.style & BTNS_SEP) ? nullptr : TextOf(b, btn);
      if (!t || t->empty()) continue;
      RECT r{0, 0, 0, 0};
      // DT_CALCRECT draws nothing and only grows the rectangle to the text's size.
      DrawTextW(dc, t->c_str(), static_cast<int>(t->size()), &r, DT_CALCRECT | DT_SINGLELINE);
      cell.cx = std::max<LONG>(cell.cx, r.right + 2 * kTextPad);
      cell.cy = std::max<LONG>(cell.cy, r.bottom);
    }
    return cell;
  });
}

// The rectangle of button `i`; false for a hidden or missing one.
bool ItemRect(const Bar& b, int i, RECT* out) {
  if (!Valid(b, i) || (b.buttons[static_cast<std::size_t>(i)].state & TBSTATE_HIDDEN)) return false;
  int x = 0;
  // Adds up the widths of the visible buttons before this one. At the default size, with no texts,
  // a button after one button and one default separator lies at x 31 to 54 and y 2 to 24.
  for (int k = 0; k < i; ++k) {
    const Button& o = b.buttons[static_cast<std::size_t>(k)];
    if (!(o.state & TBSTATE_HIDDEN)) x += ButtonWidth(b, o);
  }
  *out = {x, kTopGap, x + ButtonWidth(b, b.buttons[static_cast<std::size_t>(i)]), kTopGap + Cell(b).cy};
  return true;
}

// Returns the button's index, or a negative value for a separator or a miss: a separator at index
// 2 gives -3. Callers wanting a button need only test for a value below zero.
int HitTest(const Bar& b, POINT p) {
  RECT r;
  for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i)
    if (ItemRect(b, i, &r) && PtInRect(&r, p))
      return (b.buttons[static_cast<std::size_t>(i)].style & BTNS_SEP) ? -1 - i : i;
  return -1;
}

// One tool per visible button, with the button's rectangle; texts are asked for.
void SyncTools(HWND h, Bar& b) {
  if (!b.tips) return;
  // Everything is taken out and added again, which spares comparing old and new rectangles. A tool
  // is identified by its window and id together, so both are filled in.
  for (UINT_PTR id : b.tool_ids) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = h;
    ti.uId = id;
    SendMessageW(b.tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  b.tool_ids.clear();
  RECT r;
  for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i) {
    const Button& btn = b.buttons[static_cast<std::size_t>(i)];
    if ((btn.style & BTNS_SEP) || !ItemRect(b, i, &r)) continue;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = h;
    ti.uId = static_cast<UINT_PTR>(btn.command);
    ti.rect = r;
    // The tip control asks for the text when it is about to show it. The question reaches this bar
    // as WM_NOTIFY and is passed on to the owner.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    // Only tools the control accepted are recorded, so the next round deletes just those.
    if (SendMessageW(b.tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) b.tool_ids.push_back(ti.uId);
  }
}

// Lays the bar along its parent's top at its buttons' height.
void Align(HWND h) {
  // Without texts the default buttons give 22 + 2 * 2 = 26 pixels.
  if (Bar* b = St(h)) plat::ctl::AlignBar(h, &St, Cell(*b).cy + 2 * kTopGap, false);
}

// Call after any edit that can change widths, visibility, texts or commands. Measuring comes first
// because the tool rectangles depend on the text cell. The bar is realigned only when that cell
// changed, so a caller that changes the height in another way must call Align itself.
void Changed(HWND h, Bar& b) {
  const SIZE before = b.text_cell;
  MeasureTexts(h, b);
  SyncTools(h, b);
  InvalidateRect(h, nullptr, TRUE);
  if (before.cx != b.text_cell.cx || before.cy != b.text_cell.cy) Align(h);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Bar* b = St(h);
  if (dc && b) {
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    const bool flat = plat::ctl::StyleOf(h) & TBSTYLE_FLAT;
    RECT r;
    for (int i = 0; i < static_cast<int>(b->buttons.size()); ++i) {
      const Button& btn = b->buttons[static_cast<std::size_t>(i)];
      // Hidden buttons have no rectangle and are passed over.
      if (!ItemRect(*b, i, &r)) continue;
      if (btn.style & BTNS_SEP) {
        const int x = (r.left + r.right) / 2;
        RECT line{x - 1, r.top + 2, x + 1, r.bottom - 2};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        continue;
      }
      // A checked button looks the same as one being pressed: sunken, with text and picture moved
      // one pixel right and down.
      const bool down = btn.state & (TBSTATE_PRESSED | TBSTATE_CHECKED);
      if (down) DrawEdge(dc, &r, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
      else if (!flat) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
      const bool enabled = btn.state & TBSTATE_ENABLED;
      // The text takes the button's last row; the picture is centred above it.
      const int image_bottom = r.bottom - b->text_cell.cy;
      if (const std::u16string* t = TextOf(*b, btn); t && !t->empty()) {
        RECT tr{r.left + kTextPad, image_bottom - 2, r.right - kTextPad, r.bottom - 2};
        if (down) OffsetRect(&tr, 1, 1);
        HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, t->c_str(), static_cast<int>(t->size()), &tr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (old) SelectObject(dc, old);
      }
      // Goes on to the next button instead of leaving, since a bar without images still shows its
      // texts.
      if (!b->images) continue;
      // A 16 by 15 image on a 23 by 22 button at (0, 2) without text lands at (3, 5), or at (4, 6)
      // when down.
      const int x = r.left + (r.right - r.left - b->bitmap.cx) / 2 + (down ? 1 : 0);
      const int y = r.top + (image_bottom - r.top - b->bitmap.cy) / 2 + (down ? 1 : 0);
      // A disabled button's image is faded into the bar's colour.
      if (enabled) ImageList_Draw(b->images, btn.image, dc, x, y, ILD_TRANSPARENT);
      else
        ImageList_DrawEx(b->images, btn.image, dc, x, y, 0, 0, CLR_NONE, GetSysColor(COLOR_BTNFACE),
                         ILD_TRANSPARENT | ILD_BLEND50);
    }
  }
  EndPaint(h, &ps);
}

// The images of bitmap `id` of module `inst` (or a bitmap handle when `inst` is null), cut at
// the bar's bitmap size; the index of the first, -1 when there is no such bitmap.
int AddBitmap(Bar& b, const TBADDBITMAP& ab) {
  HBITMAP bmp = ab.hInst ? LoadBitmapW(ab.hInst, MAKEINTRESOURCEW(ab.nID)) : reinterpret_cast<HBITMAP>(ab.nID);
  if (!bmp) return -1;
  // The first bitmap creates the list at the current bitmap size, so TB_SETBITMAPSIZE has to come
  // before it. When a list was given with TB_SETIMAGELIST, the images are appended to that one.
  if (!b.images) {
    b.images = ImageList_Create(b.bitmap.cx, b.bitmap.cy, ILC_COLOR24 | ILC_MASK, 8, 8);
    b.own_images = true;
  }
  // The count before adding is the index of the first new image.
  const int first = ImageList_GetImageCount(b.images);
  const int r = ImageList_AddMasked(b.images, bmp, kMaskColour);
  // The image list copies the pixels, so a bitmap loaded above is released; a handle passed in
  // stays the caller's.
  if (ab.hInst) DeleteObject(bmp);
  return r < 0 ? -1 : first;
}

// iString is an index into the bar's texts when it is small, else the button's own text.
void SetString(Button& btn, INT_PTR s) {
  // A value with bits above the low 16 is a pointer, so 3 is an index. -1 has those bits set as
  // well and needs its own test, or it would be read as an address.
  btn.own_text = (static_cast<ULONG_PTR>(s) >> 16) != 0 && s != -1;
  // The text is copied, so the caller's string need not outlive the call.
  btn.text = btn.own_text ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
  btn.string = btn.own_text ? -1 : s;
}

// The texts of TB_ADDSTRINGW; the index of the first, -1 when none could be added.
LRESULT AddStrings(Bar& b, WPARAM w, LPARAM l) {
  const auto first = static_cast<LRESULT>(b.strings.size());
  // With a module in w, l is the id of one string resource; without one, l points to a list of
  // strings.
  if (w) {
    WCHAR buf[1024];
    const int n = LoadStringW(reinterpret_cast<HINSTANCE>(w), static_cast<UINT>(l), buf, 1024);
    if (n <= 0) return -1;
    b.strings.emplace_back(buf, static_cast<std::size_t>(n));
    return first;
  }
  const auto* p = reinterpret_cast<const char16_t*>(l);
  if (!p) return -1;
  // Strings follow one another, each with its null, and an empty one ends the list: "Open", null,
  // "Save", null, null adds two. Without the second null at the end the loop would read past the
  // list.
  for (; *p; p += std::char_traits<char16_t>::length(p) + 1) b.strings.emplace_back(p);
  return static_cast<LRESULT>(b.strings.size()) == first ? -1 : first;
}

bool Insert(HWND h, Bar& b, int at, const TBBUTTON* src, std::size_t n) {
  if (!src) return false;
  // An index past the end appends and a negative one inserts at the front.
  at = std::clamp(at, 0, static_cast<int>(b.buttons.size()));
  for (std::size_t i = 0; i < n; ++i) {
    Button btn;
    btn.image = src[i].iBitmap;
    btn.command = src[i].idCommand;
    btn.state = src[i].fsState;
    btn.style = src[i].fsStyle;
    btn.data = src[i].dwData;
    SetString(btn, src[i].iString);
    // Adding i keeps the source order: two buttons inserted at 1 end up at 1 and 2.
    b.buttons.insert(b.buttons.begin() + at + static_cast<std::ptrdiff_t>(i), btn);
  }
  // A button held with the mouse keeps being the one held.
  if (b.pressed >= at) b.pressed += static_cast<int>(n);
  // Once for the whole batch, so texts and tools are not redone for each button.
  Changed(h, b);
  return true;
}

void Fill(const Button& btn, TBBUTTON* out) {
  *out = TBBUTTON{};
  out->iBitmap = btn.image;
  out->idCommand = btn.command;
  out->fsState = btn.state;
  out->fsStyle = btn.style;
  out->dwData = btn.data;
  // For a text of its own this points into the button, so the receiver must use or copy it before
  // the button changes or goes.
  out->iString = btn.own_text ? reinterpret_cast<INT_PTR>(btn.text.c_str()) : btn.string;
}

// Sets or clears `bit` of the button with command `command`; false for no such button.
LRESULT SetStateBit(HWND h, Bar& b, WPARAM command, BYTE bit, bool on) {
  const int i = IndexOf(b, static_cast<int>(command));
  if (i < 0) return FALSE;
  Button& btn = b.buttons[static_cast<std::size_t>(i)];
  const BYTE before = btn.state;
  btn.state = on ? static_cast<BYTE>(btn.state | bit) : static_cast<BYTE>(btn.state & ~bit);
  if (btn.state != before) {
    // Hiding or showing moves the buttons after it, so the tools need new rectangles; the other
    // bits only alter the look.
    if (bit == TBSTATE_HIDDEN) Changed(h, b);
    else InvalidateRect(h, nullptr, TRUE);
  }
  return TRUE;
}

// A button of a check group was checked: the others of its run of group buttons let go.
void CheckInGroup(Bar& b, int i) {
  auto in_group = [&](int k) {
    // BTNS_CHECKGROUP combines two style bits and both must be present: a plain check button is
    // not part of a group. A separator or another kind of button ends the run, as do the ends of
    // the bar.
    return Valid(b, k) && (b.buttons[static_cast<std::size_t>(k)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
  };
  for (int k = i - 1; in_group(k); --k)
    b.buttons[static_cast<std::size_t>(k)].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
  for (int k = i + 1; in_group(k); ++k)
    b.buttons[static_cast<std::size_t>(k)].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
}

// `n` is the header at the start of a larger structure, so the receiver can cast it back to the
// type that goes with the code. The result is the owner's answer.
LRESULT Notify(HWND h, Bar& b, NMHDR* n, UINT code) {
  n->hwndFrom = h;
  n->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
  n->code = code;
  return SendMessageW(NotifyTarget(h, b), WM_NOTIFY, n->idFrom, reinterpret_cast<LPARAM>(n));
}

void Relay(HWND h, Bar* b, UINT m, WPARAM w, LPARAM l) {
  // The mouse messages go to the bar's window, so the tip control learns of them only through this
  // relay.
  if (!b || !b->tips) return;
  MSG msg{h, m, w, l, static_cast<DWORD>(GetMessageTime()), {GET_X_LPARAM(l), GET_Y_LPARAM(l)}};
  SendMessageW(b->tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void ButtonDown(HWND h, Bar& b, POINT p) {
  const int i = HitTest(b, p);
  if (i < 0) return;
  Button& btn = b.buttons[static_cast<std::size_t>(i)];
  if (!(btn.state & TBSTATE_ENABLED)) return;
  // A drop-down button reports on the press itself and is not held, so its release sends no
  // command.
  if (btn.style & BTNS_DROPDOWN) {
    NMTOOLBARW nt{};
    nt.iItem = btn.command;
    Fill(btn, &nt.tbButton);
    ItemRect(b, i, &nt.rcButton);
    Notify(h, b, &nt.hdr, TBN_DROPDOWN);
    // Leaves at once: the owner may have changed the buttons while it handled the notification, so
    // `btn` may no longer be valid.
    return;
  }
  b.pressed = i;
  btn.state |= TBSTATE_PRESSED;
  // With the capture the release arrives even when the pointer has left the bar, so the press can
  // end.
  SetCapture(h);
  InvalidateRect(h, nullptr, TRUE);
}

void ButtonUp(HWND h, Bar& b, POINT p) {
  const int i = b.pressed;
  if (i < 0) return;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED straight away,
  // and that case then finds no held button to cancel.
  b.pressed = -1;
  if (GetCapture() == h) ReleaseCapture();
  if (!Valid(b, i)) return;
  Button& btn = b.buttons[static_cast<std::size_t>(i)];
  btn.state &= static_cast<BYTE>(~TBSTATE_PRESSED);
  InvalidateRect(h, nullptr, TRUE);
  // Letting go elsewhere, or on a button disabled in the meantime, cancels the click.
  if (HitTest(b, p) != i || !(btn.state & TBSTATE_ENABLED)) return;
  // Tested before the plain check style, whose bit a group button also has. A click on the checked
  // button of a group thus leaves it checked, where the other branch would turn it off.
  if ((btn.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
    btn.state |= TBSTATE_CHECKED;
    CheckInGroup(b, i);
  } else if (btn.style & BTNS_CHECK) {
    btn.state ^= TBSTATE_CHECKED;
  }
  // Copied before the owner is told, because its handler may insert or delete buttons and leave
  // `btn` dangling.
  const int command = btn.command;
  NMMOUSE nm{};
  nm.dwItemSpec = static_cast<DWORD_PTR>(command);
  nm.dwItemData = btn.data;
  nm.pt = p;
  Notify(h, b, &nm.hdr, NM_CLICK);
  // The NM_CLICK handler may have destroyed the bar and its Bar with it; the command is sent only
  // if the window is still there.
  if (IsWindow(h))
    SendMessageW(NotifyTarget(h, b), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                 reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK ToolbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Bar* b = St(h);
  switch (m) {
    case WM_NCCREATE: plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Bar)); return DefWindowProcW(h, m, w, l);
    case WM_CREATE:
      // The style is looked at only on creation; a tip control can be supplied later with
      // TB_SETTOOLTIPS.
      if (b && (plat::ctl::StyleOf(h) & TBSTYLE_TOOLTIPS)) {
        b->tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr,
                                  nullptr, nullptr);
      }
      Align(h);
      return 0;
    case WM_DESTROY:
      if (b && b->tips) {
        // Applies to whichever tip control is set at this point, one supplied by TB_SETTOOLTIPS
        // included.
        DestroyWindow(b->tips);
        b->tips = nullptr;
      }
      return DefWindowProcW(h, m, w, l);
    case WM_NCDESTROY:
      // A list given by the application is left to it; only the one AddBitmap created is
      // destroyed.
      if (b && b->own_images) ImageList_Destroy(b->images);
      delete b;
      plat::ctl::SetSlot(h, 0, 0);
      return DefWindowProcW(h, m, w, l);
    case WM_SIZE: Align(h); return 0;
    case WM_PAINT: Paint(h); return 0;
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick presses arrives as this
    // message; treated as a press, it keeps fast clicking from losing every other click.
    case WM_LBUTTONDBLCLK:
      Relay(h, b, m, w, l);
      if (b) ButtonDown(h, *b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_LBUTTONUP:
      Relay(h, b, m, w, l);
      if (b) ButtonUp(h, *b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_MOUSEMOVE:
      Relay(h, b, m, w, l);
      if (b && Valid(*b, b->pressed)) {
        // A held button shows pressed only while the pointer is on it.
        Button& btn = b->buttons[static_cast<std::size_t>(b->pressed)];
        // `pressed` stays set while the pointer is away, so returning to the button pushes it in
        // again.
        const bool on = HitTest(*b, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) == b->pressed;
        const BYTE s =
            on ? static_cast<BYTE>(btn.state | TBSTATE_PRESSED) : static_cast<BYTE>(btn.state & ~TBSTATE_PRESSED);
        if (s != btn.state) {
          btn.state = s;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_RBUTTONDOWN:
    // Still goes to the default procedure, which turns the release of the right button into
    // WM_CONTEXTMENU.
    case WM_RBUTTONUP: Relay(h, b, m, w, l); return DefWindowProcW(h, m, w, l);
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is dropped without a command. l names the
      // window that gains it; the bar itself in that place is no loss.
      if (b && Valid(*b, b->pressed) && reinterpret_cast<HWND>(l) != h) {
        b->buttons[static_cast<std::size_t>(b->pressed)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
        b->pressed = -1;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_NOTIFY: {
      // The tool tip asks for a button's text: the bar's owner answers.
      auto* n = reinterpret_cast<NMHDR*>(l);
      if (b && n && n->hwndFrom == b->tips) return SendMessageW(NotifyTarget(h, *b), WM_NOTIFY, w, l);
      return 0;
    }
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBITMAPSIZE:
      if (!b || LOWORD(l) == 0 || HIWORD(l) == 0) return FALSE;
      // An existing image list keeps the size it was made with; this affects a list created later
      // and the centring of pictures.
      b->bitmap = {LOWORD(l), HIWORD(l)};
      return TRUE;
    case TB_SETBUTTONSIZE:
      if (!b || LOWORD(l) == 0 || HIWORD(l) == 0) return FALSE;
      b->button = {LOWORD(l), HIWORD(l)};
      Changed(h, *b);
      // Called outright because Changed realigns only for a new text cell, and it is the button
      // height that may differ here.
      Align(h);
      return TRUE;
    // Gives the size as set, without what the texts add.
    case TB_GETBUTTONSIZE: return b ? MAKELONG(b->button.cx, b->button.cy) : 0;
    case TB_ADDBITMAP: {
      const auto* ab = reinterpret_cast<const TBADDBITMAP*>(l);
      return b && ab ? AddBitmap(*b, *ab) : -1;
    }
    case TB_SETIMAGELIST: {
      if (!b) return 0;
      // The bar's own list is destroyed on the next line, so it is never returned as the old one;
      // the caller gets back only a list it can still use.
      HIMAGELIST old = b->own_images ? nullptr : b->images;
      if (b->own_images) ImageList_Destroy(b->images);
      b->images = reinterpret_cast<HIMAGELIST>(l);
      b->own_images = false;
      if (b->images) {
        int cx = 0, cy = 0;
        // Takes over the new list's image size, so pictures are centred by their real size.
        if (ImageList_GetIconSize(b->images, &cx, &cy)) b->bitmap = {cx, cy};
      }
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return b ? reinterpret_cast<LRESULT>(b->images) : 0;
    case TB_ADDBUTTONSW:
      return b && Insert(h, *b, static_cast<int>(b->buttons.size()), reinterpret_cast<const TBBUTTON*>(l), w);
    case TB_INSERTBUTTONW: return b && Insert(h, *b, static_cast<int>(w), reinterpret_cast<const TBBUTTON*>(l), 1);
    case TB_DELETEBUTTON:
      if (!b || !Valid(*b, static_cast<int>(w))) return FALSE;
      b->buttons.erase(b->buttons.begin() + static_cast<std::ptrdiff_t>(w));
      // With button 3 held, deleting button 1 makes the held index 2, and deleting 3 itself leaves
      // none held.
      if (b->pressed == static_cast<int>(w)) b->pressed = -1;
      else if (b->pressed > static_cast<int>(w)) --b->pressed;
      Changed(h, *b);
      return TRUE;
    case TB_BUTTONCOUNT: return b ? static_cast<LRESULT>(b->buttons.size()) : 0;
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(l);
      if (!b || !out || !Valid(*b, static_cast<int>(w))) return FALSE;
      Fill(b->buttons[w], out);
      return TRUE;
    }
    case TB_COMMANDTOINDEX: return b ? IndexOf(*b, static_cast<int>(w)) : -1;
    case TB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(l);
      return b && out && ItemRect(*b, static_cast<int>(w), out);
    }
    case TB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(l);
      const int i = b ? IndexOf(*b, static_cast<int>(w)) : -1;
      return out && i >= 0 && ItemRect(*b, i, out);
    }
    case TB_HITTEST: {
      const auto* p = reinterpret_cast<const POINT*>(l);
      return b && p ? HitTest(*b, *p) : -1;
    }
    case TB_ENABLEBUTTON: return b ? SetStateBit(h, *b, w, TBSTATE_ENABLED, LOWORD(l) != 0) : FALSE;
    case TB_CHECKBUTTON: {
      if (!b) return FALSE;
      const LRESULT r = SetStateBit(h, *b, w, TBSTATE_CHECKED, LOWORD(l) != 0);
      const int i = IndexOf(*b, static_cast<int>(w));
      // A true result means the command was found, so `i` is a valid index. Only checking affects
      // the neighbours: unchecking may leave a group with none checked.
      if (r && LOWORD(l) && (b->buttons[static_cast<std::size_t>(i)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
        CheckInGroup(*b, i);
      return r;
    }
    case TB_PRESSBUTTON: return b ? SetStateBit(h, *b, w, TBSTATE_PRESSED, LOWORD(l) != 0) : FALSE;
    case TB_HIDEBUTTON: return b ? SetStateBit(h, *b, w, TBSTATE_HIDDEN, LOWORD(l) != 0) : FALSE;
    case TB_INDETERMINATE: return b ? SetStateBit(h, *b, w, TBSTATE_INDETERMINATE, LOWORD(l) != 0) : FALSE;
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
    case TB_ISBUTTONINDETERMINATE: {
      // Must stay in the order of the message numbers, which follow one another from
      // TB_ISBUTTONENABLED; the difference is used as the index below.
      static constexpr BYTE kBits[] = {TBSTATE_ENABLED, TBSTATE_CHECKED, TBSTATE_PRESSED, TBSTATE_HIDDEN,
                                       TBSTATE_INDETERMINATE};
      const int i = b ? IndexOf(*b, static_cast<int>(w)) : -1;
      // -1 tells an unknown command from a bit that is off, which gives 0.
      if (i < 0) return -1;
      return (b->buttons[static_cast<std::size_t>(i)].state & kBits[m - TB_ISBUTTONENABLED]) != 0;
    }
    case TB_GETSTATE: {
      const int i = b ? IndexOf(*b, static_cast<int>(w)) : -1;
      return i < 0 ? -1 : b->buttons[static_cast<std::size_t>(i)].state;
    }
    case TB_SETSTATE: {
      const int i = b ? IndexOf(*b, static_cast<int>(w)) : -1;
      if (i < 0) return FALSE;
      b->buttons[static_cast<std::size_t>(i)].state = static_cast<BYTE>(LOWORD(l));
      // The hidden bit may have changed with the rest of the state, so a repaint alone is not
      // enough.
      Changed(h, *b);
      return TRUE;
    }
    case TB_SETCMDID: {
      if (!b || !Valid(*b, static_cast<int>(w))) return FALSE;
      // w is a position here, not a command. Changed then registers the button's tool under its
      // new id.
      b->buttons[w].command = static_cast<int>(l);
      Changed(h, *b);
      return TRUE;
    }
    case TB_GETBITMAP: {
      const int i = b ? IndexOf(*b, static_cast<int>(w)) : -1;
      return i < 0 ? 0 : b->buttons[static_cast<std::size_t>(i)].image;
    }
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW: {
      auto* bi = reinterpret_cast<TBBUTTONINFOW*>(l);
      if (!b || !bi || bi->cbSize < sizeof(TBBUTTONINFOW)) return -1;
      // w is a position when TBIF_BYINDEX is set, otherwise a command.
      const int i = (bi->dwMask & TBIF_BYINDEX) ? (Valid(*b, static_cast<int>(w)) ? static_cast<int>(w) : -1)
                                                : IndexOf(*b, static_cast<int>(w));
      if (i < 0) return -1;
      Button& btn = b->buttons[static_cast<std::size_t>(i)];
      const bool get = m == TB_GETBUTTONINFOW;
      // One branch serves both messages: each field named in the mask is copied out for a get and
      // in for a set.
      if (bi->dwMask & TBIF_COMMAND) get ? void(bi->idCommand = btn.command) : void(btn.command = bi->idCommand);
      if (bi->dwMask & TBIF_IMAGE) get ? void(bi->iImage = btn.image) : void(btn.image = bi->iImage);
      if (bi->dwMask & TBIF_STATE) get ? void(bi->fsState = btn.state) : void(btn.state = bi->fsState);
      if (bi->dwMask & TBIF_STYLE) get ? void(bi->fsStyle = btn.style) : void(btn.style = bi->fsStyle);
      if (bi->dwMask & TBIF_LPARAM) get ? void(bi->lParam = btn.data) : void(btn.data = bi->lParam);
      // Handled after the style, so a call that sets both is judged by the new style. Reading
      // gives the width on screen; writing works only for separators, whose width is kept in
      // `image`.
      if (bi->dwMask & TBIF_SIZE) {
        if (get) bi->cx = static_cast<WORD>(ButtonWidth(*b, btn));
        else if (btn.style & BTNS_SEP) btn.image = bi->cx;
      }
      if (bi->dwMask & TBIF_TEXT) {
        if (!get) {
          // A null pointer removes the text. Either way the index into the shared strings is
          // dropped, so it cannot show through.
          btn.own_text = bi->pszText != nullptr;
          btn.text = bi->pszText ? std::u16string(bi->pszText) : std::u16string();
          btn.string = -1;
        } else if (bi->pszText && bi->cchText > 0) {
          const std::u16string* t = TextOf(*b, btn);
          plat::ctl::CopyText(t ? *t : std::u16string(), static_cast<WPARAM>(bi->cchText),
                              reinterpret_cast<LPARAM>(bi->pszText));
        }
      }
      if (!get) Changed(h, *b);
      // Reading returns the button's index, which a caller that asked by command may not know yet.
      return get ? i : TRUE;
    }
    case TB_ADDSTRINGW: {
      if (!b) return -1;
      const LRESULT r = AddStrings(*b, w, l);
      // A button may already refer to an index that only now has a string, so the cells are
      // measured again.
      if (r >= 0) Changed(h, *b);
      return r;
    }
    case TB_AUTOSIZE: Align(h); return 0;
    case TB_GETTOOLTIPS: return b ? reinterpret_cast<LRESULT>(b->tips) : 0;
    case TB_SETTOOLTIPS:
      if (b) {
        // These ids belonged to the former control; kept, they would make SyncTools delete tools
        // that the new one never received.
        b->tool_ids.clear();
        b->tips = reinterpret_cast<HWND>(w);
        SyncTools(h, *b);
      }
      return 0;
    case TB_SETPARENT: {
      if (!b) return 0;
      // Reports the window that received notifications until now, which is the parent when none
      // was set. Passing null in w goes back to the parent.
      HWND old = NotifyTarget(h, *b);
      b->notify = reinterpret_cast<HWND>(w);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETSTYLE: SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(l)); return 0;
    case TB_GETSTYLE: return plat::ctl::StyleOf(h);
    case TB_SETEXTENDEDSTYLE: {
      if (!b) return 0;
      const DWORD old = b->ex_style;
      b->ex_style = static_cast<DWORD>(l);
      return old;
    }
    case TB_GETEXTENDEDSTYLE: return b ? b->ex_style : 0;
    case TB_GETHOTITEM: return -1;
    default: {
      LRESULT r;
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterToolbarClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // No redraw on resizing is asked for: buttons are laid out from the left and stay put when the
  // width changes.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = ToolbarProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = TOOLBARCLASSNAMEW;
  plat::RegisterSystemClass(wc);
}
