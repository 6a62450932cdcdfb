// The picture gallery: every control kind of the window system (tab strips included), normal,
// disabled and focused, a modal dialog with group boxes, a property sheet of three pages and a
// message box of each icon kind, written as PNG files into <build>/pictures/platform/ for a
// person to look at.
// The checks here are only that each picture was written; the pixel tests carry the rest.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "libs/gallery.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/testing/render.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/prsht.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

std::filesystem::path PictureDir() { return mfptest::PictureDir("platform"); }

// Writes a picture and checks that the file is there and not empty.
void Keep(const plat::Image& img, const std::string& name) {
  const std::filesystem::path file = PictureDir() / (name + ".png");
  // An ASSERT leaves only this function. The calling test goes on, so one picture that fails does
  // not stop the pictures after it.
  ASSERT_GT(img.width, 0) << name;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::WritePng(img, file)) << name;
  ASSERT_GT(std::filesystem::file_size(file), 0u) << name;
  std::cout << "picture: " << file.string() << "\n";
}

void KeepWindow(HWND h, const std::string& name) { Keep(ui::Picture(h), name); }

// Window procedure of the board. Owner-drawn controls send their measure and draw messages to
// their parent, so the drawing for the buttons, lists and combos made with an owner-draw style is
// done here.
LRESULT CALLBACK BoardProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    // One height of 18 pixels serves all owner-drawn items, whatever control asks.
    case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 18; return TRUE;
    case WM_DRAWITEM: {
      // Owner-drawn items: a swatch of the item's colour (its data) and its text.
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      const bool selected = (di->itemState & ODS_SELECTED) != 0;
      // Lists and combos keep this background. The button branch paints over it with the button
      // face colour.
      FillRect(di->hDC, &di->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      if (di->CtlType == ODT_BUTTON) {
        RECT r = di->rcItem;
        FillRect(di->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        // BF_ADJUST shrinks r to the area inside the edge, so the text is centred there and the
        // focus rectangle starts from the inner bounds.
        DrawEdge(di->hDC, &r, (di->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_BUMP, BF_RECT | BF_ADJUST);
        SetBkMode(di->hDC, TRANSPARENT);
        SetTextColor(di->hDC, GetSysColor((di->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        DrawTextW(di->hDC, u"Drawn by parent", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (di->itemState & ODS_FOCUS) {
          InflateRect(&r, -2, -2);
          DrawFocusRect(di->hDC, &r);
        }
        return TRUE;
      }
      // An item id of -1 means there is no item to draw, as in an empty list. Its background is
      // already filled, and there is no text or colour to fetch.
      if (di->itemID == static_cast<UINT>(-1)) return TRUE;
      // The swatch is 20 pixels wide, from 2 to 22. The text starts at 28, which leaves a gap of
      // 6.
      RECT sw{di->rcItem.left + 2, di->rcItem.top + 3, di->rcItem.left + 22, di->rcItem.bottom - 3};
      HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(di->itemData));
      FillRect(di->hDC, &sw, b);
      DeleteObject(b);
      // The messages below take no buffer size, so item texts must stay under 64 characters.
      WCHAR text[64] = {};
      // Combos and lists number their messages differently, so the control type picks the one that
      // fetches the text. The control must store strings (CBS_HASSTRINGS or LBS_HASSTRINGS) for
      // this to return text.
      SendMessageW(di->hwndItem, di->CtlType == ODT_COMBOBOX ? CB_GETLBTEXT : LB_GETTEXT, di->itemID,
                   reinterpret_cast<LPARAM>(text));
      RECT tr = di->rcItem;
      tr.left += 28;
      SetBkMode(di->hDC, TRANSPARENT);
      SetTextColor(di->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      DrawTextW(di->hDC, text, -1, &tr, DT_SINGLELINE | DT_VCENTER);
      if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &di->rcItem);
      return TRUE;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

// The values index kHeads in the Board constructor, so both must keep the same order.
enum Column { kNormal, kDisabled, kFocused };

// A window of rows: a label, then one control per column (normal, disabled, focused). A cell
// that needs a state of its own for its picture (the focus, a dropped list) gets it while its
// part of the picture is taken, so each cell shows what a person would see.
class Board {
 public:
  using Make = std::function<HWND(HWND parent, int column, int x, int y, int w, int h)>;
  using Show = std::function<void(HWND control, int column)>;

  // Registers the window class, creates the hidden window and the font, then writes the column
  // heads. Label uses hwnd_ and font_, so the heads have to come last. The size of 800 by 600 is
  // provisional; Save fits the window to its rows.
  Board(const char16_t* title, std::vector<Column> columns, int column_width = 150)
      : columns_(std::move(columns)), column_width_(column_width) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BoardProc;
    // A class background may be a system colour index plus one instead of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"GalleryBoard";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_DLGMODALFRAME, u"GalleryBoard", title, WS_POPUP | WS_CAPTION | WS_SYSMENU, 50, 50,
                            800, 600, nullptr, nullptr, nullptr, nullptr);
    LOGFONTW lf{};
    // A negative height asks for the character height in pixels: 8 points at 96 dots per inch is 8
    // * 96 / 72, about 11.
    lf.lfHeight = -11;  // 8 points
    std::u16string face = u"MS Shell Dlg";
    // lf was zeroed, so the copied name is followed by a null.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font_ = CreateFontIndirectW(&lf);
    static const char16_t* const kHeads[] = {u"Normal", u"Disabled", u"Focused"};
    // Columns start at 158 and repeat every column width plus gap: with the default width of 150
    // they lie at 158, 316 and 474. Row uses the same formula, which keeps heads and controls
    // aligned.
    for (std::size_t c = 0; c < columns_.size(); ++c)
      Label(kHeads[columns_[c]], kLabelWidth + kGap + static_cast<int>(c) * (column_width_ + kGap), y_, column_width_,
            16);
    y_ += 16 + kGap;
  }
  ~Board() {
    // The window goes first and takes its child controls with it. A class cannot be unregistered
    // while a window of it exists, and the controls use the font until they are gone.
    DestroyWindow(hwnd_);
    UnregisterClassW(u"GalleryBoard", nullptr);
    DeleteObject(font_);
  }
  // A copy would destroy the same window and font a second time.
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  HWND hwnd() const { return hwnd_; }

  // Makes one control per column and remembers it for Save. A make function that returns null
  // records a failure and leaves that cell empty, and the other columns are still made. show and
  // hide are only stored here; they run in Save.
  void Row(const char16_t* label, int height, const Make& make, Show show = nullptr, Show hide = nullptr) {
    Label(label, kGap, y_ + 2, kLabelWidth - kGap, 16);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const int x = kLabelWidth + kGap + static_cast<int>(c) * (column_width_ + kGap);
      HWND h = make(hwnd_, columns_[c], x, y_, column_width_, height);
      if (!h) {
        ADD_FAILURE() << "no control for " << static_cast<int>(c);
        continue;
      }
      SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      // Disabling comes after make, so the control was filled while still enabled.
      if (columns_[c] == kDisabled) EnableWindow(h, FALSE);
      cells_.push_back({h, columns_[c], show, hide});
    }
    y_ += std::max(height, 16) + kGap;
  }

  // Sizes the window to its rows, paints every cell in its own state and writes the picture.
  void Save(const std::string& name) {
    // Three columns of 150 give 158 + 3 * 158 = 632; two of 120 give 158 + 2 * 128 = 414.
    const int width = kLabelWidth + kGap + static_cast<int>(columns_.size()) * (column_width_ + kGap);
    RECT r{0, 0, width, y_};
    // The rows are measured in client coordinates, so caption and frame are added. Style and
    // extended style must match those in the constructor, or the client area comes out wrong.
    AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(hwnd_, SW_SHOWNA);
    // No control may look focused in the base picture, or a cell that is not replaced later would
    // keep that look.
    SetFocus(nullptr);
    plat::Image all = ui::Picture(hwnd_);
    RECT top;
    GetWindowRect(hwnd_, &top);
    for (const Cell& cell : cells_) {
      const bool focus = cell.column == kFocused;
      // Normal and disabled cells without a show step are already right in the base picture.
      if (!focus && !cell.show) continue;
      // The focus is set before show, so an opened list belongs to a control that already has it.
      if (focus) SetFocus(cell.h);
      if (cell.show) cell.show(cell.h, cell.column);
      // The picture has to be taken between show and hide, while the state it is meant to show
      // lasts.
      const plat::Image part = ui::Picture(cell.h);
      if (cell.hide) cell.hide(cell.h, cell.column);
      SetFocus(nullptr);
      RECT cr;
      GetWindowRect(cell.h, &cr);
      for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) {
          // Places are counted from the outer corner of the window, as the base picture includes
          // the caption and frame. Pixels of a cell that would land outside it are dropped.
          const int ax = cr.left - top.left + x, ay = cr.top - top.top + y;
          if (ax >= 0 && ay >= 0 && ax < all.width && ay < all.height)
            all.pixels[static_cast<std::size_t>(ay) * all.width + ax] = part.at(x, y);
        }
    }
    Keep(all, name);
  }

 private:
  static constexpr int kLabelWidth = 150;
  static constexpr int kGap = 8;
  // One control with the state it stands for. show and hide are kept until Save runs, so anything
  // they capture by reference must live that long. The window handle is not released here; the
  // control goes with the board's window.
  struct Cell {
    HWND h;
    Column column;
    Show show;
    Show hide;
  };
  // SS_NOPREFIX makes an ampersand in a label appear as typed. Labels are not put into cells_, so
  // they appear only as the base picture has them.
  void Label(const char16_t* text, int x, int y, int w, int h) {
    HWND s = CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, w, h, hwnd_,
                             nullptr, nullptr, nullptr);
    SendMessageW(s, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }

  std::vector<Column> columns_;
  int column_width_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  // Top of the next row in client coordinates, starting with a margin. After the heads it is 8 +
  // 16 + 8 = 32, and in the end it is the height Save gives the client area.
  int y_ = 8;
  std::vector<Cell> cells_;
};

const std::vector<Column> kAllColumns = {kNormal, kDisabled, kFocused};
const std::vector<Column> kStillColumns = {kNormal, kDisabled};  // controls that take no focus

// Builds the make function for a plain control, which Row then calls once per column. The class
// and text are captured as pointers, so the strings must outlive that Row call; the tests pass
// literals. fill runs for each new control, before the board sets the font or disables it.
Board::Make Control(const char16_t* cls, const char16_t* text, DWORD style, DWORD ex = 0,
                    std::function<void(HWND)> fill = nullptr, int height = 0) {
  return [=](HWND parent, int, int x, int y, int w, int h) {
    HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, height ? height : h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)), nullptr, nullptr);
    if (c && fill) fill(c);
    return c;
  };
}

class GalleryTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // Anything the session reports fails the running test at once; no test here expects such a
    // report.
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    TestRoot::TearDown();
  }
  std::optional<ui::Session> session_;
};

TEST_F(GalleryTest, Buttons) {
  Board b(u"Buttons", kAllColumns);
  // A function that makes functions: check(state) gives the fill step that puts a button into that
  // state.
  auto check = [](UINT state) { return [state](HWND h) { SendMessageW(h, BM_SETCHECK, state, 0); }; };
  b.Row(u"Push button", 23, Control(u"Button", u"Print", BS_PUSHBUTTON | WS_TABSTOP));
  b.Row(u"Default push button", 23, Control(u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP));
  // BM_SETSTATE gives the pressed look without a click, so the button sends no command.
  b.Row(u"Push button, pressed", 23,
        Control(u"Button", u"Print", BS_PUSHBUTTON, 0, [](HWND h) { SendMessageW(h, BM_SETSTATE, TRUE, 0); }));
  b.Row(u"Push-like check box", 23, Control(u"Button", u"Bold", BS_AUTOCHECKBOX | BS_PUSHLIKE, 0, check(BST_CHECKED)));
  // The text stays empty because BoardProc draws both face and caption.
  b.Row(u"Owner-drawn button", 23, Control(u"Button", u"", BS_OWNERDRAW));
  b.Row(u"Check box", 17, Control(u"Button", u"Collate", BS_AUTOCHECKBOX));
  b.Row(u"Check box, checked", 17, Control(u"Button", u"Collate", BS_AUTOCHECKBOX, 0, check(BST_CHECKED)));
  b.Row(u"Check box, indeterminate", 17, Control(u"Button", u"Collate", BS_AUTO3STATE, 0, check(BST_INDETERMINATE)));
  b.Row(u"Check box, text left", 17,
        Control(u"Button", u"Collate", BS_AUTOCHECKBOX | BS_LEFTTEXT, 0, check(BST_CHECKED)));
  b.Row(u"Radio button", 17, Control(u"Button", u"Portrait", BS_AUTORADIOBUTTON));
  b.Row(u"Radio button, checked", 17, Control(u"Button", u"Portrait", BS_AUTORADIOBUTTON, 0, check(BST_CHECKED)));
  b.Row(u"Radio button, pressed", 17,
        Control(u"Button", u"Portrait", BS_RADIOBUTTON, 0, [](HWND h) { SendMessageW(h, BM_SETSTATE, TRUE, 0); }));
  b.Row(u"Group box", 60, Control(u"Button", u"Options", BS_GROUPBOX));
  b.Save("buttons");
}

TEST_F(GalleryTest, Edits) {
  Board b(u"Edit boxes", kAllColumns);
  // Makes the fill step for a selection from one character position up to, but not including,
  // another. An edit box without ES_NOHIDESEL shows its selection only while focused, so it is the
  // third column that displays it.
  auto select = [](int from, int to) {
    return [=](HWND h) { SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(from), to); };
  };
  b.Row(u"Single line", 21, Control(u"Edit", u"Office printer", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE));
  // "Office " is 7 characters long, so 7 to 14 selects "printer".
  b.Row(u"Single line, selection", 21,
        Control(u"Edit", u"Office printer", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, select(7, 14)));
  b.Row(u"Flat border", 21, Control(u"Edit", u"Office printer", ES_AUTOHSCROLL | WS_BORDER));
  b.Row(u"Password", 21, Control(u"Edit", u"secret", ES_PASSWORD, WS_EX_CLIENTEDGE));
  b.Row(u"Read-only", 21, Control(u"Edit", u"Ready", ES_READONLY, WS_EX_CLIENTEDGE));
  b.Row(u"Centred number", 21, Control(u"Edit", u"42", ES_NUMBER | ES_CENTER, WS_EX_CLIENTEDGE));
  // "First floor, " takes 13 characters, so the selection starts at "room 12". It runs across the
  // line break, which counts as two, and ends at 27 after "Next ", which shows a selection over
  // two lines.
  b.Row(u"Multi-line, selection", 64,
        Control(u"Edit", u"First floor, room 12\r\nNext to the stairs\r\nAsk at the desk", ES_MULTILINE | WS_VSCROLL,
                WS_EX_CLIENTEDGE, select(13, 27)));
  b.Save("edits");
}

TEST_F(GalleryTest, Statics) {
  Board b(u"Static controls", kStillColumns);
  b.Row(u"Left text", 16, Control(u"Static", u"Number of copies:", SS_LEFT));
  b.Row(u"Centred text", 16, Control(u"Static", u"Number of copies:", SS_CENTER));
  b.Row(u"Right text", 16, Control(u"Static", u"Number of copies:", SS_RIGHT));
  b.Row(u"Wrapped text", 30, Control(u"Static", u"A text too long for one line wraps at words", SS_LEFT));
  b.Row(u"Simple, with a prefix", 16, Control(u"Static", u"&Name:", SS_SIMPLE));
  b.Row(u"Sunken text", 18, Control(u"Static", u"Ready", SS_LEFT | SS_SUNKEN));
  b.Row(u"Etched frame", 30, Control(u"Static", u"", SS_ETCHEDFRAME));
  b.Row(u"Black frame", 30, Control(u"Static", u"", SS_BLACKFRAME));
  b.Row(u"Grey rectangle", 20, Control(u"Static", u"", SS_GRAYRECT));
  b.Row(u"Etched line", 2, Control(u"Static", u"", SS_ETCHEDHORZ));
  b.Save("statics");
}

TEST_F(GalleryTest, Images) {
  Board b(u"Icons and bitmaps", kStillColumns, 120);
  auto icon = [](LPCWSTR name) {
    // name is a resource id in the form of a pointer, and a null module asks for the system's own
    // icon of that id. These icons are shared and are not destroyed by the caller.
    return [name](HWND h) { SendMessageW(h, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, name)), 0); };
  };
  b.Row(u"Application icon", 32, Control(u"Static", u"", SS_ICON, 0, icon(IDI_APPLICATION)));
  b.Row(u"Error icon", 32, Control(u"Static", u"", SS_ICON, 0, icon(IDI_HAND)));
  b.Row(u"Question icon", 32, Control(u"Static", u"", SS_ICON, 0, icon(IDI_QUESTION)));
  b.Row(u"Warning icon", 32, Control(u"Static", u"", SS_ICON, 0, icon(IDI_EXCLAMATION)));
  b.Row(u"Information icon", 32, Control(u"Static", u"", SS_ICON, 0, icon(IDI_ASTERISK)));
  b.Row(u"Module's icon", 32, Control(u"Static", u"", SS_ICON, 0, [](HWND h) {
          SendMessageW(
              h, STM_SETICON,
              reinterpret_cast<WPARAM>(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_GALLERY_APP))), 0);
        }));
  // A bitmap of the program's own: colour bands over a grey ramp.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 96;
  // A negative height stores the rows from the top down, so row 0 in memory is the top row of the
  // picture. At 32 bits a pixel there is no padding, and a row is exactly 96 values.
  bi.bmiHeader.biHeight = -40;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, bmp);
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 96; ++x) {
      // Runs from 0 at the left to 255 at x = 95; x = 47 gives 126.
      const DWORD grey = static_cast<DWORD>(x * 255 / 95);
      // The pixel value is 0x00RRGGBB: red for rows 0 to 12, green for 13 to 25, blue from 26 on.
      const DWORD band = y < 13 ? 0xC00000u : y < 26 ? 0x00A000u : 0x0000C0u;
      // The first 9 of every 13 rows show the band and the other 4 the grey ramp, so rows 9 to 12,
      // 22 to 25 and 35 to 38 are grey. Row 39 starts a new group and is blue again.
      px[y * 96 + x] = (y % 13 < 9) ? band : (grey << 16 | grey << 8 | grey);
    }
  auto bitmap = [bmp](HWND h) { SendMessageW(h, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)); };
  b.Row(u"Bitmap", 40, Control(u"Static", u"", SS_BITMAP, 0, bitmap));
  b.Row(u"Bitmap, centred", 50, Control(u"Static", u"", SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN, 0, bitmap));
  b.Save("images");
  // The static controls draw from this bitmap while Save takes the picture, so it can go only
  // afterwards.
  DeleteObject(bmp);
}

// The message decides whether a combo box or a list box is filled. None of the controls filled
// this way has a sort style, so the items keep the order given and can be selected by index.
void AddItems(HWND h, UINT msg, std::initializer_list<const char16_t*> items) {
  for (const char16_t* t : items) SendMessageW(h, msg, 0, reinterpret_cast<LPARAM>(t));
}

// Items of an owner-drawn list or combo: colour names with the colour as their data, the second
// one selected.
std::function<void(HWND)> Colours(UINT add, UINT set_data, UINT select) {
  return [=](HWND h) {
    const std::pair<const char16_t*, COLORREF> items[] = {
        {u"Black", RGB(0, 0, 0)}, {u"Cyan", RGB(0, 170, 220)}, {u"Magenta", RGB(210, 0, 120)}};
    for (const auto& [t, c] : items) {
      // The index the control returns ties the colour to the item just added.
      const auto i = SendMessageW(h, add, 0, reinterpret_cast<LPARAM>(t));
      SendMessageW(h, set_data, static_cast<WPARAM>(i), static_cast<LPARAM>(c));
    }
    SendMessageW(h, select, 1, 0);
  };
}

TEST_F(GalleryTest, Combos) {
  Board b(u"Combo boxes", kAllColumns);
  auto fill = [](int sel) {
    return [sel](HWND h) {
      AddItems(h, CB_ADDSTRING, {u"A4", u"A5", u"Letter", u"Legal", u"Envelope"});
      SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
    };
  };
  // Leaves the disabled cell closed, since a person could not open it either. Save calls this for
  // each column, so the choice has to be made here.
  auto drop = [](HWND h, int column) {
    if (column != kDisabled) SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
  };
  // Closing before the next cell is pictured keeps one open list from covering its neighbours.
  auto close = [](HWND h, int) { SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0); };
  // The height of a drop-down combo includes its list, so 100 is the space for the field and the
  // open list together. As the row takes up that much too, the list does not cover the row below.
  b.Row(u"Drop-down list", 100, Control(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 0, fill(0)));
  b.Row(u"Drop-down list, open", 100, Control(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 0, fill(2)), drop,
        close);
  b.Row(u"Drop-down", 100, Control(u"ComboBox", u"", CBS_DROPDOWN | WS_VSCROLL, 0, fill(1)));
  b.Row(u"Drop-down, open", 100, Control(u"ComboBox", u"", CBS_DROPDOWN | WS_VSCROLL, 0, fill(1)), drop, close);
  b.Row(u"Simple", 90, Control(u"ComboBox", u"", CBS_SIMPLE, 0, fill(3)));
  b.Row(u"Owner-drawn, open", 110,
        Control(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0,
                Colours(CB_ADDSTRING, CB_SETITEMDATA, CB_SETCURSEL)),
        drop, close);
  b.Save("combos");
}

TEST_F(GalleryTest, Lists) {
  Board b(u"List boxes", kAllColumns);
  // Adds the same six items for several rows, then runs the step that gives the row its own
  // selection or scroll position.
  auto fill = [](std::function<void(HWND)> then) {
    return [then](HWND h) {
      AddItems(h, LB_ADDSTRING,
               {u"Automatic", u"Tray 1", u"Tray 2", u"Manual feed", u"Envelope feeder", u"Large tray"});
      if (then) then(h);
    };
  };
  b.Row(u"Single selection", 84, Control(u"ListBox", u"", LBS_NOTIFY | WS_VSCROLL, WS_EX_CLIENTEDGE, fill([](HWND h) {
                                           SendMessageW(h, LB_SETCURSEL, 1, 0);
                                         })));
  b.Row(u"Multiple selection", 84,
        Control(u"ListBox", u"", LBS_MULTIPLESEL | WS_VSCROLL, WS_EX_CLIENTEDGE, fill([](HWND h) {
                  // Items 0 and 2 are selected while the caret stands on 3, so the focus rectangle
                  // can be told from the selection.
                  SendMessageW(h, LB_SETSEL, TRUE, 0);
                  SendMessageW(h, LB_SETSEL, TRUE, 2);
                  SendMessageW(h, LB_SETCARETINDEX, 3, 0);
                })));
  b.Row(u"Scrolled, flat border", 52, Control(u"ListBox", u"", WS_VSCROLL | WS_BORDER, 0, fill([](HWND h) {
                                                // Item 2 becomes the top line first, so the selected
                                                // item 3 appears as the second visible one.
                                                SendMessageW(h, LB_SETTOPINDEX, 2, 0);
                                                SendMessageW(h, LB_SETCURSEL, 3, 0);
                                              })));
  // Fills its own items, since the shared ones contain no tabs.
  b.Row(u"Tab stops", 52, Control(u"ListBox", u"", LBS_USETABSTOPS, WS_EX_CLIENTEDGE, [](HWND h) {
          AddItems(h, LB_ADDSTRING, {u"Job 12\tprinting", u"Job 13\twaiting", u"Job 14\tpaused"});
        }));
  b.Row(u"Owner-drawn", 60,
        Control(u"ListBox", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, WS_EX_CLIENTEDGE,
                Colours(LB_ADDSTRING, LB_SETITEMDATA, LB_SETCURSEL)));
  b.Save("lists");
}

TEST_F(GalleryTest, ScrollingControls) {
  Board b(u"Scroll bars, trackbars, up-down, progress", kAllColumns);
  auto range = [](HWND h) {
    // Range 0 to 99, page 20, position 30. The thumb covers a fifth of the track, and the furthest
    // position it can reach is 99 - 20 + 1 = 80.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 30, 0};
    SetScrollInfo(h, SB_CTL, &si, TRUE);
  };
  b.Row(u"Horizontal scroll bar", 17, Control(u"ScrollBar", u"", SBS_HORZ, 0, range));
  // Control would stretch the bar to the column's width, so this row makes its own, 17 pixels
  // wide.
  b.Row(u"Vertical scroll bar", 80, [&](HWND parent, int, int x, int y, int, int h) {
    HWND c = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, x, y, 17, h, parent, nullptr,
                             nullptr, nullptr);
    range(c);
    return c;
  });
  auto track = [](HWND h) {
    // The range is set before the position, so that 4 is taken on the scale from 0 to 10.
    SendMessageW(h, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessageW(h, TBM_SETPOS, TRUE, 4);
  };
  b.Row(u"Trackbar", 30, Control(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS | WS_TABSTOP, 0, track));
  b.Row(u"Trackbar, no ticks", 30, Control(TRACKBAR_CLASSW, u"", TBS_NOTICKS | WS_TABSTOP, 0, track));
  // Returns the up-down and not the edit box, so the up-down is what the board disables, focuses
  // and pictures again.
  b.Row(u"Up-down with buddy", 21, [](HWND parent, int, int x, int y, int, int h) {
    HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"1", WS_CHILD | WS_VISIBLE | ES_NUMBER, x, y, 60, h, parent,
                             nullptr, nullptr, nullptr);
    HWND u =
        CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                        0, 0, 16, h, parent, nullptr, nullptr, nullptr);
    // The buddy must be known before the position is set: UDS_SETBUDDYINT then writes the position
    // into it, and the "1" it was created with becomes "3".
    SendMessageW(u, UDM_SETBUDDY, reinterpret_cast<WPARAM>(e), 0);
    SendMessageW(u, UDM_SETRANGE32, 1, 99);
    SendMessageW(u, UDM_SETPOS32, 0, 3);
    return u;
  });
  // A progress bar runs from 0 to 100 unless told otherwise, so 60 fills three fifths.
  b.Row(u"Progress bar", 18, Control(PROGRESS_CLASSW, u"", 0, 0, [](HWND h) { SendMessageW(h, PBM_SETPOS, 60, 0); }));
  b.Row(u"Progress bar, smooth", 18,
        Control(PROGRESS_CLASSW, u"", PBS_SMOOTH | WS_BORDER, 0, [](HWND h) { SendMessageW(h, PBM_SETPOS, 35, 0); }));
  b.Save("scrolling");
}

TEST_F(GalleryTest, TabStrips) {
  Board b(u"Tab controls", kAllColumns, 200);
  auto tabs = [](int sel) {
    return [sel](HWND h) {
      for (const char16_t* t : {u"General", u"Paper", u"Finishing"}) {
        TCITEMW it{};
        it.mask = TCIF_TEXT;
        // The structure's text pointer is not const because it also serves for reading text back;
        // inserting a tab only reads it.
        it.pszText = const_cast<LPWSTR>(t);
        // The index is beyond the last tab, so each one is added at the end and the order of the
        // list is kept.
        SendMessageW(h, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&it));
      }
      SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(sel), 0);
    };
  };
  b.Row(u"First tab selected", 70, Control(WC_TABCONTROLW, u"", WS_TABSTOP, 0, tabs(0)));
  b.Row(u"Middle tab selected", 70, Control(WC_TABCONTROLW, u"", WS_TABSTOP, 0, tabs(1)));
  b.Save("tabs");
}

TEST_F(GalleryTest, ToolBars) {
  Board b(u"Tool bars", kStillColumns, 200);
  // Four 16 by 15 pictures drawn here: squares of four colours on the see-through grey.
  auto buttons = [](HWND h) {
    HBITMAP bmp = nullptr;
    HDC dc = plat::CreateBitmapDC(64, 15, &bmp);
    RECT all{0, 0, 64, 15};
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    const COLORREF colours[] = {RGB(230, 150, 0), RGB(200, 30, 40), RGB(20, 120, 200), RGB(40, 160, 60)};
    for (int i = 0; i < 4; ++i) {
      // Each picture is 16 wide with the square 3 in from its left: for i = 1 the square runs from
      // 19 to 29 within 16 to 32.
      RECT r{i * 16 + 3, 3, i * 16 + 13, 12};
      HBRUSH br = CreateSolidBrush(colours[i]);
      FillRect(dc, &r, br);
      DeleteObject(br);
    }
    // A bitmap can be selected into only one device context at a time, so this one is given up
    // before the tool bar gets the bitmap.
    DeleteDC(dc);
    // With a null module the second field is a bitmap handle and not a resource id. The 4 in the
    // message is the number of pictures in the strip.
    TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(bmp)};
    SendMessageW(h, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&ab));
    // Each entry begins with picture, command id, state and style. The fourth button is checked,
    // and the fifth has no TBSTATE_ENABLED and so appears disabled, even in the normal column.
    TBBUTTON tb[] = {{0, 1, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
                     {1, 2, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
                     {0, 0, 0, BTNS_SEP, {}, 0, 0},
                     {2, 3, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 0, 0},
                     {3, 4, 0, BTNS_BUTTON, {}, 0, 0}};
    SendMessageW(h, TB_ADDBUTTONSW, std::size(tb), reinterpret_cast<LPARAM>(tb));
    DeleteObject(bmp);
  };
  // A tool bar normally moves itself to the top of its parent and takes its full width. These
  // styles keep it in its cell.
  const DWORD placed = CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
  b.Row(u"Flat (checked, disabled)", 26, Control(TOOLBARCLASSNAMEW, u"", TBSTYLE_FLAT | placed, 0, buttons));
  b.Row(u"Raised buttons", 26, Control(TOOLBARCLASSNAMEW, u"", placed, 0, buttons));
  b.Save("toolbars");
}

TEST_F(GalleryTest, AddressesCheckListsAndTrees) {
  Board b(u"IP address, check list, tree, date-time", kAllColumns, 170);
  // The board's object passes the check lists' drawing back to them.
  CWnd board;
  // Has to come before the check lists are created, since their measure and draw messages go to
  // this window.
  ASSERT_TRUE(board.SubclassWindow(b.hwnd()));
  b.Row(u"IP address, blank", 22, Control(WC_IPADDRESSW, u"", WS_TABSTOP, WS_EX_CLIENTEDGE));
  b.Row(u"IP address", 22, Control(WC_IPADDRESSW, u"", WS_TABSTOP, WS_EX_CLIENTEDGE, [](HWND h) {
          SendMessageW(h, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
        }));
  // A window object must keep its address while its window exists. A deque does not move its
  // elements when it grows at the end, which a vector would do.
  std::deque<CCheckListBox> lists;
  b.Row(u"Check list", 70, [&](HWND parent, int, int x, int y, int w, int h) -> HWND {
    CCheckListBox& l = lists.emplace_back();
    if (!l.Create(WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                  RECT{x, y, x + w, y + h}, CWnd::FromHandle(parent), 100))
      return nullptr;
    // Create takes no extended style, so the sunken edge is added afterwards; SWP_FRAMECHANGED
    // makes the window work out its border again.
    l.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    for (const char16_t* t : {u"Kestrin", u"Brackton", u"Dravo", u"Varneth"}) l.AddString(t);
    l.SetCheck(0, 1);
    l.SetCheck(2, 1);
    l.SetCurSel(1);
    return l.m_hWnd;
  });
  b.Row(u"Tree", 110,
        Control(WC_TREEVIEWW, u"", TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP,
                WS_EX_CLIENTEDGE, [](HWND h) {
                  // Adds an item as the last child of its parent and returns its handle, which
                  // later calls use as parent. children is what the item claims about having
                  // children, whatever is really below it.
                  auto add = [h](const char16_t* text, HTREEITEM parent, int children = 0) {
                    TVINSERTSTRUCTW is{};
                    is.hParent = parent;
                    is.hInsertAfter = TVI_LAST;
                    is.item.mask = TVIF_TEXT | TVIF_CHILDREN;
                    is.item.pszText = const_cast<LPWSTR>(text);
                    is.item.cChildren = children;
                    return TreeView_InsertItem(h, &is);
                  };
                  HTREEITEM root = add(u"Address books", TVI_ROOT);
                  HTREEITEM priv = add(u"Private", root);
                  add(u"Groups", priv);
                  add(u"Contacts", priv);
                  // Claims a child without having one, so the tree draws an expand button on an
                  // item that has nothing under it yet.
                  add(u"Device", root, 1);
                  // Expanding needs children to show, so it follows the inserts.
                  TreeView_Expand(h, root, TVE_EXPAND);
                  TreeView_Expand(h, priv, TVE_EXPAND);
                  TreeView_SelectItem(h, priv);
                }));
  auto when = [](HWND h) {
    // Friday, 15 March 2024, 14:30; the third field is the weekday, with Sunday as 0. A fixed time
    // keeps the picture the same from one run to the next.
    SYSTEMTIME t{2024, 3, 5, 15, 14, 30, 0, 0};
    SendMessageW(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
  };
  b.Row(u"Date-time picker", 22, Control(DATETIMEPICK_CLASSW, u"", WS_TABSTOP, WS_EX_CLIENTEDGE, when));
  b.Row(u"Time, up-down", 22,
        Control(DATETIMEPICK_CLASSW, u"", DTS_UPDOWN | DTS_TIMEFORMAT | WS_TABSTOP, WS_EX_CLIENTEDGE, when));
  b.Save("address-checklist-tree-datetime");
  // The list windows go while their objects still exist. The board is then released because local
  // objects end in reverse order: the wrapper would otherwise end before b while still attached to
  // b's window.
  for (CCheckListBox& l : lists) l.DestroyWindow();
  board.UnsubclassWindow();
}

INT_PTR CALLBACK PrintProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  // The button's id becomes the result of DialogBoxParamW, which is how the test sees the cancel.
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) return EndDialog(dlg, LOWORD(w));
  if (m != WM_INITDIALOG) return FALSE;
  HWND printers = GetDlgItem(dlg, IDC_G_PRINTER);
  AddItems(printers, CB_ADDSTRING, {u"Office printer", u"Colour printer"});
  SendMessageW(printers, CB_SETCURSEL, 0, 0);
  // Checks the last id given and clears the others between the first two, so the ids of a group
  // must be consecutive.
  CheckRadioButton(dlg, IDC_G_RANGE_ALL, IDC_G_RANGE_PAGES, IDC_G_RANGE_ALL);
  CheckRadioButton(dlg, IDC_G_PORTRAIT, IDC_G_LANDSCAPE, IDC_G_PORTRAIT);
  CheckDlgButton(dlg, IDC_G_COLLATE, BST_CHECKED);
  SetDlgItemInt(dlg, IDC_G_COPIES, 2, FALSE);
  // With the whole range chosen the page numbers do not apply, which also puts a disabled edit box
  // into the picture.
  EnableWindow(GetDlgItem(dlg, IDC_G_PAGES), FALSE);
  return TRUE;
}

TEST_F(GalleryTest, ModalDialogWithGroupBoxes) {
  // Queued first, because DialogBoxParamW does not return until the dialog is closed. The callback
  // takes the picture while the dialog is open and then cancels it.
  session_->ExpectDialog(IDD_GALLERY_PRINT, [](ui::DialogDriver& d) {
    KeepWindow(d.hwnd(), "dialog-print");
    d.Cancel();
  });
  EXPECT_EQ(IDCANCEL,
            DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_GALLERY_PRINT), nullptr, PrintProc, 0));
}

// One procedure serves all three pages. GetDlgItem gives null for a control the page does not
// have, so each page fills just its own controls, and the check calls have no effect where their
// ids are missing.
INT_PTR CALLBACK PageProc(HWND page, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  if (HWND name = GetDlgItem(page, IDC_G_NAME)) SetWindowTextW(name, u"First floor");
  if (HWND comment = GetDlgItem(page, IDC_G_COMMENT)) SetWindowTextW(comment, u"Next to the stairs");
  CheckDlgButton(page, IDC_G_DUPLEX, BST_CHECKED);
  if (HWND size = GetDlgItem(page, IDC_G_SIZE)) {
    AddItems(size, CB_ADDSTRING, {u"A4", u"Letter"});
    SendMessageW(size, CB_SETCURSEL, 0, 0);
  }
  if (HWND source = GetDlgItem(page, IDC_G_SOURCE)) {
    AddItems(source, LB_ADDSTRING, {u"Automatic", u"Tray 1", u"Tray 2", u"Manual feed"});
    SendMessageW(source, LB_SETCURSEL, 0, 0);
  }
  CheckRadioButton(page, IDC_G_STAPLE_NONE, IDC_G_STAPLE_TWO, IDC_G_STAPLE_ONE);
  if (HWND density = GetDlgItem(page, IDC_G_DENSITY)) {
    SendMessageW(density, TBM_SETRANGE, TRUE, MAKELPARAM(0, 8));
    SendMessageW(density, TBM_SETPOS, TRUE, 5);
  }
  if (HWND toner = GetDlgItem(page, IDC_G_TONER)) SendMessageW(toner, PBM_SETPOS, 70, 0);
  return TRUE;
}

TEST_F(GalleryTest, PropertySheetOfThreePages) {
  const WORD templates[] = {IDD_GALLERY_GENERAL, IDD_GALLERY_PAPER, IDD_GALLERY_FINISHING};
  std::vector<PROPSHEETPAGEW> pages;
  for (WORD t : templates) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.hInstance = GetModuleHandleW(nullptr);
    p.pszTemplate = MAKEINTRESOURCEW(t);
    p.pfnDlgProc = PageProc;
    pages.push_back(p);
  }
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // PSH_PROPSHEETPAGE says that ppsp points to page structures and not to page handles.
  // PSH_PROPTITLE adds "Properties" to the caption, which makes the title the expectation below
  // looks for.
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
  h.pszCaption = u"Office printer";
  // Must equal the number of templates, which is also the number of pages the loop below visits
  // and names.
  h.nPages = 3;
  h.ppsp = pages.data();
  ui::ExpectSheet(u"Office printer Properties", [](ui::SheetDriver& d) {
    static const char* const kNames[] = {"sheet-general", "sheet-paper", "sheet-finishing"};
    for (int i = 0; i < 3; ++i) {
      // Each picture shows the whole sheet, so the page has to be in front before it is taken.
      d.ChoosePage(i);
      KeepWindow(d.hwnd(), kNames[i]);
    }
    d.Cancel();
  });
  EXPECT_EQ(0, PropertySheetW(&h));
}

TEST_F(GalleryTest, MessageBoxOfEachIconKind) {
  // The text is both what the box shows and what the session matches it by, so the two cannot
  // drift apart.
  struct Box {
    UINT flags;
    const char16_t* text;
    const char* name;
  };
  const Box boxes[] = {
      {MB_OK, u"The settings were saved.", "msgbox-plain"},
      {MB_OK | MB_ICONERROR, u"The printer cannot be reached.", "msgbox-error"},
      {MB_YESNOCANCEL | MB_ICONQUESTION, u"Save the changes to the address book?", "msgbox-question"},
      {MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2,
       u"The address book holds 2,000 entries, the most a device keeps. Entries added now are not sent to the "
       u"device.",
       "msgbox-warning"},
      {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION | MB_HELP, u"Toner is low.", "msgbox-information"},
  };
  for (const Box& box : boxes) {
    // Captured by reference, which works because MessageBoxW returns within the same turn of the
    // loop. It stays false if the callback is not run or gets no visible window, and the check
    // after the call then fails.
    bool seen = false;
    session_->ExpectMessageBox(box.text, [&](HWND w) {
      seen = w != nullptr && IsWindowVisible(w);
      if (w) KeepWindow(w, box.name);
      return IDCANCEL;
    });
    MessageBoxW(nullptr, box.text, u"Printer", box.flags);
    EXPECT_TRUE(seen) << box.name;
  }
}

}  // namespace
