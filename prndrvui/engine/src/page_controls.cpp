/*
 * Extends two MFC controls: a combo box whose dropped list widens to fit its longest text, and an
 * owner-drawn list box that shows pictures and screens clicks and keys against unavailable items.
 * The combo tracks the widest text as strings are added and applies it when the list asks for its
 * colour. The list box keeps a heap record behind the item data; its window procedure shows
 * callers only the record's value, while its own code goes through CListBox::DefWindowProc to
 * reach the pointer. Records are freed with their item, with the window or in the destructor.
 */
#include "prnengine/page_controls.h"

#include <algorithm>

#include "win/commctrl.h"
#include "win/wingdi.h"

// Measures in the font the control reports, since a fresh DC starts with the system font. When the
// control reports none, SelectObject returns null, so the DC's default font is used and there is
// nothing to restore. Without a DC the width is 0.
int ControlTextWidth(HWND control, std::u16string_view text) {
  HDC dc = ::GetDC(control);
  if (!dc) return 0;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::u16string s(text);
  int width = 0;
  if (::GetWindowLongPtrW(control, GWL_STYLE) & 0x80) {
    // The tabbed extent comes back packed in one value with the width in the low word, so tabs
    // count at their expanded size.
    width = LOWORD(::GetTabbedTextExtentW(dc, s.c_str(), static_cast<int>(s.size()), 0, nullptr)) + 2;
  } else {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    width = size.cx + 3;
  }
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return width;
}

// ---- CExpandingCB

void ExpandingCBDeleter::operator()(CExpandingCB* wrapper) const { delete wrapper; }

// Returns null for a dead handle or one that already has a permanent CWnd, because a window can be
// attached to only one such object. If subclassing fails, the smart pointer destroys the new
// wrapper.
ExpandingCBPtr SubclassExpandingCB(HWND combo) {
  if (!combo || !::IsWindow(combo) || CWnd::FromHandlePermanent(combo)) return nullptr;
  ExpandingCBPtr w(new CExpandingCB());
  if (!w->SubclassWindow(combo)) return nullptr;
  return w;
}

BEGIN_MESSAGE_MAP(CExpandingCB, CComboBox)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CExpandingCB::CExpandingCB() { Reset(); }
CExpandingCB::~CExpandingCB() { Reset(); }

void CExpandingCB::Reset() {
  m_nMaxTextWidth = 0;
  m_nItemCount = 0;
  m_rcOriginal = {};
  m_bFirstDrop = 1;
}

LRESULT CExpandingCB::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != CB_ADDSTRING && message != CB_INSERTSTRING) return CComboBox::WindowProc(message, wparam, lparam);
  // The default handling runs first so that GetCount below already includes the new item.
  const LRESULT r = CComboBox::WindowProc(message, wparam, lparam);
  m_nItemCount = GetCount();
  // A count of one means the list was empty before this add, so widths of removed texts are
  // forgotten. Removing single items does not shrink the maximum.
  if (m_nItemCount <= 1) m_nMaxTextWidth = 0;
  // Only a combo that keeps strings was handed a text.
  const auto style = static_cast<DWORD>(GetStyle());
  const bool strings = !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
  if (r != CB_ERR && r != CB_ERRSPACE && strings && lparam)
    m_nMaxTextWidth = std::max(m_nMaxTextWidth, ControlTextWidth(m_hWnd, reinterpret_cast<const char16_t*>(lparam)));
  return r;
}

// Resizes the drop-down list as a side effect of its colour request, which arrives just before it
// paints. The brush is always the default one.
HBRUSH CExpandingCB::OnCtlColor(CDC*, CWnd* window, UINT kind) {
  auto brush = reinterpret_cast<HBRUSH>(Default());
  HWND list = window ? window->GetSafeHwnd() : nullptr;
  if (kind != CTLCOLOR_LISTBOX || !list) return brush;
  // The first rectangle is kept as the natural width; later calls may see a list that was already
  // widened.
  if (m_bFirstDrop) {
    ::GetWindowRect(list, &m_rcOriginal);
    m_bFirstDrop = 0;
  }
  RECT now{};
  ::GetWindowRect(list, &now);
  const int original = m_rcOriginal.right - m_rcOriginal.left;
  int width = original;
  // With an original width of 100, a text of 60 gives 63, below 83, and the list stays at 100. A
  // text of 120 with six items gives 123 + 17 = 140.
  if (m_nMaxTextWidth + 3 >= original - 17) width = m_nMaxTextWidth + 3 + (m_nItemCount > 4 ? 17 : 0);
  // The list keeps its place (in its parent's coordinates when it is a child) and height.
  POINT at{now.left, now.top};
  if (HWND parent = ::GetParent(list); parent && (::GetWindowLongPtrW(list, GWL_STYLE) & WS_CHILD))
    ::ScreenToClient(parent, &at);
  // Moving the list repaints it and brings another colour request; comparing with the current
  // width ends that cycle once the size fits.
  if (width != now.right - now.left) ::MoveWindow(list, at.x, at.y, width, now.bottom - now.top, TRUE);
  return brush;
}

// ---- CImageListBox

IMPLEMENT_DYNAMIC(CImageListBox, CListBox)

BEGIN_MESSAGE_MAP(CImageListBox, CListBox)
END_MESSAGE_MAP()

CImageListBox::~CImageListBox() {
  // Records still attached (the window outlives the object) are freed here.
  FreeRecords();
}

// Setting the item data to zero after each delete lets this run again, or a WM_DELETEITEM follow,
// without freeing a record twice.
void CImageListBox::FreeRecords() {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  for (int i = 0, n = static_cast<int>(CListBox::DefWindowProc(LB_GETCOUNT, 0, 0)); i < n; ++i) {
    delete RecordOf(i);
    CListBox::DefWindowProc(LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
  }
}

CImageListBox* CImageListBox::FromWindow(HWND window) {
  return dynamic_cast<CImageListBox*>(CWnd::FromHandlePermanent(window));
}

// Casts across from the CWnd to the access interface, so any window class that implements it is
// found. A handle without a permanent object gives null.
ImageListBoxAccess* FindImageListBox(HWND window) {
  return dynamic_cast<ImageListBoxAccess*>(CWnd::FromHandlePermanent(window));
}

int CImageListBox::PictureCount() const {
  return m_pImageList && m_pImageList->GetSafeHandle() ? m_pImageList->GetImageCount() : 0;
}

// Only an explicit u'0' blocks an item; an index with no state entry counts as available.
bool CImageListBox::Unavailable(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_pItemStates.size() &&
         m_pItemStates[static_cast<std::size_t>(index)].state == u'0';
}

char16_t CImageListBox::ItemAvailability(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_pItemStates.size()
             ? m_pItemStates[static_cast<std::size_t>(index)].state
             : u'1';
}

std::u16string CImageListBox::ItemCaption(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_pItemStates.size()
             ? m_pItemStates[static_cast<std::size_t>(index)].text
             : std::u16string();
}

// Calls DefWindowProc because the class's own LB_GETITEMDATA handler returns the record's value
// instead of its pointer. Null means either a bad index or an item with no record yet.
ImageData* CImageListBox::RecordOf(int index) const {
  if (!m_hWnd) return nullptr;
  const LRESULT r =
      const_cast<CImageListBox*>(this)->CListBox::DefWindowProc(LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return r == LB_ERR ? nullptr : reinterpret_cast<ImageData*>(r);
}

// Returns the new index, or a negative number on failure. A negative picture is accepted and
// simply draws nothing. The item exists briefly before its record is attached, so handlers must
// tolerate null item data.
int CImageListBox::AddImageItem(int picture, int value) {
  if (picture >= PictureCount() || !m_hWnd) return -1;
  const bool strings = (GetStyle() & LBS_HASSTRINGS) != 0;
  const auto at =
      static_cast<int>(CListBox::DefWindowProc(LB_ADDSTRING, 0, strings ? reinterpret_cast<LPARAM>(u"") : 0));
  if (at < 0) return at;
  auto* record = new ImageData{picture, value};
  if (CListBox::DefWindowProc(LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(record)) == LB_ERR)
    delete record;
  return at;
}

// Returns the previous list without freeing it. A null or empty list leaves the stored image size
// unchanged.
CImageList* CImageListBox::SetImageList(CImageList* list) {
  CImageList* previous = m_pImageList;
  m_pImageList = list;
  IMAGEINFO info{};
  if (list && list->GetSafeHandle() && list->GetImageInfo(0, &info)) {
    m_nImageWidth = info.rcImage.right;
    m_nImageHeight = info.rcImage.bottom;
  }
  // Asking for height 0 makes the LB_SETITEMHEIGHT handler raise it to the image height plus 3,
  // for example 35 for 32-pixel images.
  if (m_hWnd) SendMessage(LB_SETITEMHEIGHT, 0, 0);
  return previous;
}

BOOL CImageListBox::SelectImageSet(bool flag) {
  SetImageList(flag ? &m_imageListA : &m_imageListB);
  if (m_hWnd) Invalidate(TRUE);
  return TRUE;
}

// Points at a member whose count is refreshed on each call, so the result lives no longer than
// this object.
const ImageListBoxAccess::ImageList* CImageListBox::GetImageList() const {
  if (!m_pImageList) return nullptr;
  view_.count = PictureCount();
  return &view_;
}

BOOL CImageListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!(style & LBS_OWNERDRAWVARIABLE)) style |= LBS_OWNERDRAWFIXED;
  return CListBox::Create(style, rect, parent, id);
}

void CImageListBox::DrawImageItem(const DRAWITEMSTRUCT& d) {
  const int i = static_cast<int>(d.itemID);
  // An itemID of -1, sent when an empty list box gets the focus, ends here.
  if (i < 0) return;
  HDC dc = d.hDC;
  const int n = PictureCount();
  if (d.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    COLORREF ground = enabled ? ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW)
                              : (selected ? RGB(230, 230, 230) : ::GetSysColor(COLOR_INACTIVEBORDER));
    if (Unavailable(i) && i < n) ground = ::GetSysColor(COLOR_INACTIVEBORDER);
    const COLORREF old_ground = ::SetBkColor(dc, ground);
    const RECT& r = d.rcItem;
    // Centres the image and shifts it by one pixel: a 32-pixel image in a 40-pixel cell starts at
    // offset 4 + 1 = 5. An image larger than the cell starts at offset 1.
    const int x = r.left + std::max(0, (r.right - r.left - m_nImageWidth) / 2) + 1;
    const int y = r.top + std::max(0, (r.bottom - r.top - m_nImageHeight) / 2) + 1;
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    const ImageData* record = reinterpret_cast<const ImageData*>(d.itemData);
    if (record && m_pImageList && m_pImageList->GetSafeHandle() && record->image >= 0)
      ImageList_Draw(m_pImageList->GetSafeHandle(), record->image, dc, x, y, ILD_NORMAL);
    ::SetBkColor(dc, old_ground);
  }
  // DrawFocusRect works by XOR, so a second call on losing the focus erases the frame.
  if ((d.itemAction & ODA_FOCUS) && !Unavailable(i)) ::DrawFocusRect(dc, &d.rcItem);
}

// Handles owner-draw messages reflected by the parent. The virtual MeasureItem, DeleteItem and
// CompareItem receive copies holding the record's value, so overrides never see the internal
// pointer.
BOOL CImageListBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM: DrawImageItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam)); break;
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      MEASUREITEMSTRUCT ask = *m;
      const auto least = static_cast<UINT>(m_nImageHeight + 3);
      ask.itemHeight = least;
      ask.itemWidth = static_cast<UINT>(-1);
      if (GetStyle() & LBS_OWNERDRAWVARIABLE) {
        const ImageData* record = RecordOf(static_cast<int>(m->itemID));
        ask.itemData = record ? static_cast<ULONG_PTR>(record->value) : 0;
      }
      MeasureItem(&ask);
      m->itemHeight = std::max(least, ask.itemHeight);
      m->itemWidth = ask.itemWidth;
      break;
    }
    case WM_DELETEITEM: {
      auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lparam);
      auto* record = reinterpret_cast<ImageData*>(d->itemData);
      DELETEITEMSTRUCT told = *d;
      // The value is copied out before the record is deleted, because DeleteItem still needs it
      // afterwards.
      told.itemData = record ? static_cast<ULONG_PTR>(record->value) : 0;
      delete record;
      d->itemData = 0;
      DeleteItem(&told);
      break;
    }
    case WM_COMPAREITEM: {
      auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lparam);
      COMPAREITEMSTRUCT ask = *c;
      const auto* a = reinterpret_cast<const ImageData*>(c->itemData1);
      const auto* b = reinterpret_cast<const ImageData*>(c->itemData2);
      ask.itemData1 = a ? static_cast<ULONG_PTR>(a->value) : 0;
      ask.itemData2 = b ? static_cast<ULONG_PTR>(b->value) : 0;
      // The comparison result itself must reach the list box, hence the early return past the
      // shared TRUE.
      if (result) *result = CompareItem(&ask);
      return TRUE;
    }
    default: return CListBox::OnChildNotify(message, wparam, lparam, result);
  }
  if (result) *result = TRUE;
  return TRUE;
}

// Decides from the neighbours of the current item whether a key reaches the list box. Right at the
// last picture just reselects it. Page Down and End are always swallowed; Left needs an available
// previous item, and other keys apart from Right need both neighbours free. With item 3
// unavailable and item 2 current, Right does nothing.
LRESULT CImageListBox::OnKeyDown(WPARAM key, LPARAM lparam) {
  const auto cur = static_cast<int>(CListBox::DefWindowProc(LB_GETCURSEL, 0, 0));
  const int n = PictureCount();
  if (key == VK_RIGHT) {
    if (cur + 1 >= n) {
      CListBox::DefWindowProc(LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
      return 0;
    }
    if (Unavailable(cur + 1)) return 0;
  } else if (cur >= 1 && Unavailable(cur - 1)) {
    return 0;
  }
  const bool onward = cur + 1 < n && key != VK_NEXT && key != VK_END && !Unavailable(cur + 1);
  if (onward || key == VK_LEFT) return CListBox::DefWindowProc(WM_KEYDOWN, key, lparam);
  return 0;
}

void CImageListBox::PaintBorder() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
  // The previous pen is remembered so the new one can be taken out of the DC before it is deleted.
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::Rectangle(dc, c.left - 1, c.top - 1, c.right + 1, c.bottom + 1);
  ::MoveToEx(dc, c.right, c.top - 1, nullptr);
  ::LineTo(dc, c.right, c.bottom + 1);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
  ::ReleaseDC(m_hWnd, dc);
}

LRESULT CImageListBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      if (CListBox::WindowProc(message, wparam, lparam) == -1) return -1;
      const auto style = static_cast<DWORD>(GetStyle());
      if ((style & LBS_OWNERDRAWFIXED) && (style & LBS_HASSTRINGS))
        SendMessage(LB_SETITEMHEIGHT, 0, MAKELPARAM(m_nImageHeight + 3, 0));
      return 0;
    }
    case WM_SETFONT: CListBox::WindowProc(message, wparam, lparam); return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_GETTEXT:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    // Outside callers cannot add or look up strings; AddImageItem gets past this by calling
    // DefWindowProc directly.
    case LB_SELECTSTRING: return LB_ERR;
    case LB_GETITEMDATA: {
      const LRESULT r = CListBox::DefWindowProc(message, wparam, lparam);
      return r == LB_ERR || r == 0 ? r : reinterpret_cast<const ImageData*>(r)->value;
    }
    case LB_SETITEMDATA: {
      const LRESULT r = CListBox::DefWindowProc(LB_GETITEMDATA, wparam, 0);
      if (r == LB_ERR) return LB_ERR;
      auto* record = reinterpret_cast<ImageData*>(r);
      const bool made = !record;
      // An item without a record gets one with image -1, which stores the value but draws no
      // picture. If storing fails, only this new record is deleted, since an existing one still
      // belongs to its item.
      if (made) record = new ImageData{-1, 0};
      record->value = static_cast<int>(lparam);
      const LRESULT set = CListBox::DefWindowProc(LB_SETITEMDATA, wparam, reinterpret_cast<LPARAM>(record));
      if (set == LB_ERR && made) delete record;
      return set;
    }
    case LB_SETITEMHEIGHT: {
      const int height = std::max<int>(LOWORD(lparam), m_nImageHeight + 3);
      CListBox::DefWindowProc(LB_SETCOLUMNWIDTH, 40, 0);
      return CListBox::DefWindowProc(LB_SETITEMHEIGHT, wparam, MAKELPARAM(height, 0));
    }
    case WM_LBUTTONDOWN: {
      const LRESULT hit = CListBox::DefWindowProc(LB_ITEMFROMPOINT, 0, lparam);
      const int item = LOWORD(hit);
      const auto count = static_cast<int>(CListBox::DefWindowProc(LB_GETCOUNT, 0, 0));
      // Clicks on an unavailable item, or in an empty list, are dropped before the default
      // handling can change the selection.
      if (item < count && !Unavailable(item)) return CListBox::WindowProc(message, wparam, lparam);
      return 0;
    }
    // The default handler would move the selection while dragging with the button down, bypassing
    // the check made on the click.
    case WM_MOUSEMOVE: return 0;
    case WM_KEYDOWN: return OnKeyDown(wparam, lparam);
    case WM_NCPAINT: PaintBorder(); return 0;
    case WM_DESTROY:
      // The records go with the window even when its parent has no object to reflect
      // WM_DELETEITEM to.
      FreeRecords();
      return CListBox::WindowProc(message, wparam, lparam);
    default: return CListBox::WindowProc(message, wparam, lparam);
  }
}
