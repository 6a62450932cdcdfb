/*
 * Paints list and combo rows: two text columns, a coloured row with text, or a colour swatch with
 * a name; a further list swaps its picture set by what a companion list has selected. Each row's
 * data travels in the window's item data, as a pointer to an owned record in the two-column list
 * and as a plain colour value in the colour controls. The two-column list also keeps a set of its
 * live records, which it consults before following or deleting such a pointer. The device context
 * belongs to the control being drawn, so the drawing methods put back the colours and background
 * mode they change.
 */
#include "prnpages/owner_drawn.h"

#include <algorithm>
#include <cstring>

#include "win/wingdi.h"

namespace {

// Inverts each channel by itself: RGB(255, 0, 10) gives RGB(0, 255, 245).
COLORREF Complement(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

// An opaque text output without characters fills the rectangle with the background colour, so no
// brush has to be created and deleted. The previous background colour is put back for the caller.
void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  const COLORREF old = SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

}  // namespace

// ---- CTwoColumnListBox

BEGIN_MESSAGE_MAP(CTwoColumnListBox, CListBox)
END_MESSAGE_MAP()

CTwoColumnListBox::~CTwoColumnListBox() {
  // Records whose deletion never reached the list (its parent reflects nothing) go here.
  for (TwoColumnItem* r : records_) delete r;
}

// The pointer in the item data is followed only if the record set knows it. A row that has no
// record yet, such as one between AddString and SetItemData, therefore gives null, as does an
// index out of range.
TwoColumnItem* CTwoColumnListBox::ItemAt(int index) const {
  if (!m_hWnd || index < 0 || index >= GetCount()) return nullptr;
  auto* r = reinterpret_cast<TwoColumnItem*>(GetItemData(index));
  return records_.count(r) ? r : nullptr;
}

// Takes ownership of the record. If the list refuses the string, the unique_ptr still holds the
// record and deletes it on return; only after success does it pass to the set and the item data.
int CTwoColumnListBox::AddItem(std::unique_ptr<TwoColumnItem> item) {
  if (!item) return LB_ERR;
  // In a sorted list this is the sorted position, not the end, and a later insertion above it
  // moves the row. Callers should not keep the index across further additions.
  const int index = AddString(item->left.c_str());
  if (index < 0) return index;
  TwoColumnItem* r = item.release();
  records_.insert(r);
  SetItemData(index, reinterpret_cast<DWORD_PTR>(r));
  FitItemHeight(index, r->left);
  return index;
}

int CTwoColumnListBox::AddItem(std::u16string left, std::u16string right) {
  return AddItem(std::make_unique<TwoColumnItem>(TwoColumnItem{std::move(left), std::move(right)}));
}

// Wraps the left text in half the client width and takes the height that results: a client 200
// wide measures in a column of 100. The right text is drawn on a single line and has no say in the
// height.
void CTwoColumnListBox::FitItemHeight(int index, const std::u16string& text) {
  if (!m_hWnd) return;
  RECT client{};
  GetClientRect(&client);
  RECT r{0, 0, (client.right - client.left) / 2, 0};
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  ::DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
  ::ReleaseDC(m_hWnd, dc);
  SetItemHeight(index, static_cast<UINT>(r.bottom - r.top));
}

void CTwoColumnListBox::GetLeftText(int index, std::u16string& out) const {
  out.clear();
  if (const TwoColumnItem* r = ItemAt(index)) out = r->left;
}

void CTwoColumnListBox::GetRightText(int index, std::u16string& out) const {
  out.clear();
  if (const TwoColumnItem* r = ItemAt(index)) out = r->right;
}

// The whole buffer is zeroed first, so it is terminated even when the index has no record. With a
// capacity of 4, "abcdef" is cut to "abc" and the terminator.
void CTwoColumnListBox::CopyLeftText(int index, WCHAR* buffer, int capacity) const {
  if (!buffer || capacity <= 0) return;
  std::fill(buffer, buffer + capacity, u'\0');
  const TwoColumnItem* r = ItemAt(index);
  if (!r) return;
  const std::size_t n = std::min(r->left.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(r->left.begin(), n, buffer);
}

// The first argument is ignored: the search runs from row 0 and wants an exact match on the
// record's left text, case included.
int CTwoColumnListBox::FindLeftText(int, const char16_t* text) const {
  if (!text || !m_hWnd) return -1;
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (const TwoColumnItem* r = ItemAt(i); r && r->left == text) return i;
  return -1;
}

void CTwoColumnListBox::SetRightText(int index, const std::u16string& text) {
  TwoColumnItem* r = ItemAt(index);
  if (!r) return;
  r->right = text;
  Invalidate(TRUE);
  UpdateWindow();
}

// Note the order of the arguments, right before left. Only the record changes: the string given to
// AddString stays in the window, so the row keeps its sorted place even if the left text would now
// belong elsewhere.
void CTwoColumnListBox::SetItemTexts(int index, const std::u16string& right, const std::u16string& left) {
  TwoColumnItem* r = ItemAt(index);
  if (!r) return;
  r->right = right;
  r->left = left;
  FitItemHeight(index, left);
  Invalidate(TRUE);
  UpdateWindow();
}

BOOL CTwoColumnListBox::PreCreateWindow(CREATESTRUCTW& cs) {
  // With LBS_HASSTRINGS the window keeps the strings itself and can sort by them; an owner-drawn
  // list without it would have to answer WM_COMPAREITEM.
  cs.style |= LBS_SORT | LBS_HASSTRINGS;
  m_nSplit = 0;
  return CListBox::PreCreateWindow(cs);
}

LRESULT CTwoColumnListBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_MOUSEWHEEL && m_bWheelLocked) return 0;
  if (message == WM_CREATE) {
    if (CListBox::WindowProc(message, wparam, lparam) == -1) return -1;
    m_nSplit = 0;
    return 0;
  }
  return CListBox::WindowProc(message, wparam, lparam);
}

void CTwoColumnListBox::MeasureItem(LPMEASUREITEMSTRUCT item) {
  item->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENUCHECK));
}

// Erasing from the set first tells whether the record is still owned here. It is then deleted
// once, and the destructor no longer finds it.
void CTwoColumnListBox::DeleteItem(LPDELETEITEMSTRUCT item) {
  auto* r = reinterpret_cast<TwoColumnItem*>(item->itemData);
  if (r && records_.erase(r)) delete r;
  item->itemData = 0;
}

void CTwoColumnListBox::DrawItem(LPDRAWITEMSTRUCT d) {
  // An empty list that gets the focus is drawn with item -1, which has no row behind it.
  if (static_cast<int>(d->itemID) < 0) return;
  HDC dc = d->hDC;
  const RECT& r = d->rcItem;
  // Zero means the split is not yet known. The first row drawn sets it and it then stays: a row
  // from 0 to 200 gives 100, so the left column ends at 99 and the right one starts at 100.
  if (m_nSplit == 0) m_nSplit = (r.right - r.left) / 2;
  RECT left = r, right = r;
  left.right = m_nSplit - 1;
  right.left = m_nSplit;
  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  const bool disabled = (d->itemState & ODS_DISABLED) != 0;
  // Selection wins over the disabled look. An ordinary unselected row is filled only when its
  // selection has just changed, to remove the highlight; otherwise its background is left as it
  // is.
  if (selected && (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
  else if (disabled) FillSolid(dc, r, GetSysColor(COLOR_BTNFACE));
  else if (!selected && (d->itemAction & ODA_SELECT)) FillSolid(dc, r, GetSysColor(COLOR_WINDOW));
  // DrawFocusRect inverts pixels, so the same call draws the frame when the focus arrives and
  // removes it when the focus leaves.
  if (d->itemAction & ODA_FOCUS) DrawFocusRect(dc, &r);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_text = SetTextColor(dc, GetSysColor(selected   ? COLOR_HIGHLIGHTTEXT
                                                         : disabled ? COLOR_GRAYTEXT
                                                                    : COLOR_WINDOWTEXT));
  if (const TwoColumnItem* item = reinterpret_cast<const TwoColumnItem*>(d->itemData);
      item && records_.count(const_cast<TwoColumnItem*>(item))) {
    RECT measured = left;
    DrawTextW(dc, item->left.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    DrawTextW(dc, item->left.c_str(), -1, &left, DT_WORDBREAK | DT_EDITCONTROL);
    measured = right;
    DrawTextW(dc, item->right.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(dc, item->right.c_str(), -1, &right, DT_SINGLELINE);
  }
  SetTextColor(dc, old_text);
  SetBkMode(dc, old_mode);
}

// ---- CColorListBox

int CColorListBox::AddColorItem(const char16_t* text, int32_t colour) {
  const int index = AddString(text);
  if (index < 0) return index;
  // Going through uint32_t prevents sign extension: -1 is stored as 0xFFFFFFFF also where
  // DWORD_PTR has 64 bits. DrawItem takes the low 32 bits and gets -1 back.
  SetItemData(index, static_cast<DWORD_PTR>(static_cast<uint32_t>(colour)));
  return index;
}

LRESULT CColorListBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The base class handles the message first, so the new row is already in the list when the
  // widths are measured below. The scroll extent then follows the widest text, with 50 pixels to
  // spare.
  const LRESULT r = CListBox::WindowProc(message, wparam, lparam);
  if (message == LB_ADDSTRING && r != LB_ERR && r != LB_ERRSPACE) {
    int widest = lparam ? ControlTextWidth(m_hWnd, reinterpret_cast<const char16_t*>(lparam)) : 0;
    for (int i = 0, n = GetCount(); i < n; ++i) {
      CString text;
      GetText(i, text);
      widest = std::max(widest, ControlTextWidth(m_hWnd, text.GetString()));
    }
    SetHorizontalExtent(widest + 50);
  }
  return r;
}

void CColorListBox::MeasureItem(LPMEASUREITEMSTRUCT item) {
  item->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENUCHECK));
}

void CColorListBox::DrawItem(LPDRAWITEMSTRUCT d) {
  const int index = static_cast<int>(d->itemID);
  if (index < 0) return;
  HDC dc = d->hDC;
  const auto c = static_cast<int32_t>(static_cast<uint32_t>(d->itemData & 0xFFFFFFFFu));
  // A negative value means the row has no colour of its own and takes the window background.
  FillSolid(dc, d->rcItem, c >= 0 ? static_cast<COLORREF>(c) : GetSysColor(COLOR_WINDOW));
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  // Black rows get white text and white rows black. The value computed for a negative colour is
  // replaced on the next line, and a row in the system highlight colour gets white instead of its
  // complement.
  COLORREF text_colour = Complement(static_cast<COLORREF>(c));
  if (c < 0) text_colour = GetSysColor(COLOR_WINDOWTEXT);
  else if (static_cast<COLORREF>(c) == GetSysColor(COLOR_HIGHLIGHT)) text_colour = RGB(255, 255, 255);
  const COLORREF old_text = SetTextColor(dc, text_colour);
  CString text;
  GetText(index, text);
  RECT r = d->rcItem;
  DrawTextW(dc, text.GetString(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_VCENTER);
  DrawTextW(dc, text.GetString(), -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_VCENTER);
  SetTextColor(dc, old_text);
  SetBkMode(dc, old_mode);
}

// ---- CColorPickerCB

void CColorPickerCB::AddColor(const std::u16string& name, COLORREF colour) {
  const int index = AddString(name.c_str());
  if (index >= 0) SetItemData(index, colour);
}

// With nothing selected the index is CB_ERR, and the result is then an error value and not a
// colour, so callers have to test for it.
DWORD_PTR CColorPickerCB::GetSelectedColor() const { return GetItemData(GetCurSel()); }

void CColorPickerCB::DrawItem(LPDRAWITEMSTRUCT d) {
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF window_text = GetSysColor(COLOR_WINDOWTEXT);
  HDC dc = d->hDC;
  const RECT& r = d->rcItem;
  const bool disabled = (d->itemState & ODS_DISABLED) != 0;
  COLORREF text = window_text, ground = window;
  if (d->itemState & ODS_SELECTED) {
    // Selected text is the inverse of the window text colour, not the system's highlight text:
    // black, 0x000000, becomes 0xFFFFFF. The mask clears the top byte, which an RGB value leaves
    // at zero.
    text = ~window_text & 0xFFFFFFu;
    ground = highlight;
  } else if (disabled) {
    text = GetSysColor(COLOR_GRAYTEXT);
    ground = GetSysColor(COLOR_BTNFACE);
  }
  const COLORREF old_text = SetTextColor(dc, text);
  const COLORREF old_ground = SetBkColor(dc, ground);
  FillSolid(dc, r, ground);
  if (d->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
  // The swatch's right edge is fixed, whatever the item's left edge.
  RECT swatch{r.left + 2, r.top + 2, 22, r.bottom - 2};
  // Item -1 is the combo's empty selection field: it gets its background and focus frame, but no
  // name or swatch.
  if (d->itemID != static_cast<UINT>(-1)) {
    CString name;
    GetLBText(static_cast<int>(d->itemID), name);
    COLORREF swatch_colour = static_cast<COLORREF>(d->itemData);
    if (disabled) {
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      swatch_colour = GetSysColor(COLOR_BTNTEXT);
    }
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    // For a row starting at x 0 the name begins at 24, two pixels past the swatch's edge at 22.
    TextOutW(dc, r.left + 24, r.top + 2, name.GetString(), name.GetLength());
    SetBkMode(dc, old_mode);
    FillSolid(dc, swatch, swatch_colour);
    FrameRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  SetTextColor(dc, old_text);
  SetBkColor(dc, old_ground);
}

// ---- CImageListBoxEx

int CImageListBoxEx::PairOf(int value) {
  // Gives a set number counted from 1. Two values share set 1, and any value not listed, LB_ERR
  // included, falls to set 2.
  switch (value) {
    case 4146:
    case 4147: return 1;
    case 4152: return 3;
    case 4153: return 4;
    case 4154: return 5;
    case 4155: return 6;
    default: return 2;
  }
}

BOOL CImageListBoxEx::SelectImageSet(bool flag) {
  int value = LB_ERR;
  if (m_pCompanion && m_pCompanion->GetSafeHwnd())
    value = static_cast<int>(m_pCompanion->GetItemData(m_pCompanion->GetCurSel()));
  // The set number counts from 1 and the array from 0: value 4152 gives set 3 and so m_pairs[2].
  // Within a pair, true takes the first image list and false the second. Without a companion
  // window the value stays LB_ERR, which leads to set 2.
  SetImageList(&m_pairs[PairOf(value) - 1][flag ? 0 : 1]);
  if (m_hWnd) Invalidate(TRUE);
  return TRUE;
}
