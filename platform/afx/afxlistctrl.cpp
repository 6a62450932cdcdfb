// The list view and header control wrappers of the class library.
#include <vector>

#include "afx/afxcmn.h"

// Drives list view and header controls by packing arguments into the control's structures and
// sending them as messages. Convenience overloads fill a structure and pass it to the overload
// that takes one. Image lists reported by a control come back through CImageList::FromHandle, so
// they may be temporary wrappers. The header is reached through header_, which borrows the window
// handle, and selected items are walked with a POSITION holding the index plus one.
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

CImageList* CHeaderCtrl::SetImageList(CImageList* pImageList) {
  // The control answers with the list it used before, so the result is null when there was none.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(
      HDM_SETIMAGELIST, HDSIL_NORMAL, reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
}

CImageList* CHeaderCtrl::GetImageList() const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST, HDSIL_NORMAL)));
}

// header_ only borrows its window, so the handle is dropped before the member's own destructor
// runs.
CListCtrl::~CListCtrl() { header_.m_hWnd = nullptr; }

int CListCtrl::InsertItem(int nItem, const char16_t* lpszItem) {
  // The mask tells the control which fields to read, so the zeros for state, image and data are
  // ignored rather than stored.
  return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, const char16_t* lpszItem, int nImage) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, const char16_t* lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
  LVITEM it{};
  it.mask = nMask;
  it.iItem = nItem;
  // The structure has one pointer type for reading and writing; the control only reads the text on
  // insertion.
  it.pszText = const_cast<LPWSTR>(lpszItem);
  it.state = nState;
  it.stateMask = nStateMask;
  it.iImage = nImage;
  it.lParam = lParam;
  return InsertItem(&it);
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, const char16_t* lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
  LVITEM it{};
  it.mask = nMask;
  it.iItem = nItem;
  it.iSubItem = nSubItem;
  it.pszText = const_cast<LPWSTR>(lpszItem);
  it.iImage = nImage;
  it.state = nState;
  it.stateMask = nStateMask;
  it.lParam = lParam;
  return SetItem(&it);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char16_t* lpszText) {
  // The mask can stay zero: this message takes the item from wParam and uses just the sub-item and
  // the text.
  LVITEM it{};
  it.iSubItem = nSubItem;
  it.pszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int nItem, int nSubItem, char16_t* lpszText, int nLen) const {
  LVITEM it{};
  it.iSubItem = nSubItem;
  it.pszText = lpszText;
  it.cchTextMax = nLen;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // A buffer that grows until the text no longer fills it.
  for (int cap = 256;; cap *= 4) {
    std::vector<char16_t> buf(static_cast<std::size_t>(cap), u'\0');
    const int n = GetItemText(nItem, nSubItem, buf.data(), cap);
    // A count of cap - 1 may mean the text was cut, so it is read again: exactly 255 characters
    // fill the 256 buffer and are fetched once more with 1024. Growth stops at 1048576, reached on
    // the seventh pass, where longer text is accepted truncated.
    if (n < cap - 1 || cap >= (1 << 20)) return CString(buf.data());
  }
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  // A result of 0 can mean either stored zero or a failed lookup.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  // Only bits in nMask change: nState 0 with LVIS_SELECTED as mask deselects and leaves focus
  // alone.
  LVITEM it{};
  it.state = nState;
  it.stateMask = nMask;
  return SetItemState(nItem, &it);
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int first = GetNextItem(-1, LVNI_SELECTED);
  // Offset by one because POSITION uses null for "no more", and item 0 would otherwise look like
  // the end.
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(first) + 1);
}

// Returns the item pos stands for and moves pos to the next selected one; pos must not be null on
// entry. With items 0 and 3 selected, pos 1 returns 0 and becomes 4, then returns 3 and becomes
// null. The next item is looked up during the call, so selection changes between calls affect the
// walk.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  const int item = static_cast<int>(reinterpret_cast<std::uintptr_t>(pos)) - 1;
  const int next = GetNextItem(item, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(next) + 1);
  return item;
}

int CListCtrl::InsertColumn(int nCol, const char16_t* lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = nFormat;
  c.pszText = const_cast<LPWSTR>(lpszColumnHeading);
  // -1 means "not given"; leaving out the mask bit lets the control choose, instead of storing -1.
  // The sub-item below works the same way.
  if (nWidth != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = nWidth;
  }
  if (nSubItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &c);
}

BOOL CListCtrl::GetColumnOrderArray(LPINT piArray, int iCount) const {
  // -1 asks the header for the number of columns, so piArray must have room for that many entries.
  if (iCount == -1) {
    CHeaderCtrl* h = GetHeaderCtrl();
    iCount = h ? h->GetItemCount() : 0;
  }
  return static_cast<BOOL>(
      SendMessage(LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (!h) return nullptr;
  // A header the program has attached to its own CHeaderCtrl is preferred, so callers reach that
  // object and its overrides.
  if (CWnd* own = CWnd::FromHandlePermanent(h)) {
    if (auto* header = dynamic_cast<CHeaderCtrl*>(own)) return header;
  }
  // The same member is pointed at the window again on each call, so the returned pointer belongs
  // to this object and must not be deleted.
  header_.m_hWnd = h;
  return &header_;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                  reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
}

CImageList* CListCtrl::GetImageList(int nImageList) const {
  return CImageList::FromHandle(
      reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
}

BOOL CListCtrl::SetBkImage(HBITMAP hBitmap, BOOL fTile, int xOffsetPercent, int yOffsetPercent) {
  LVBKIMAGE bi{};
  bi.ulFlags = LVBKIF_SOURCE_HBITMAP | (fTile ? LVBKIF_STYLE_TILE : LVBKIF_STYLE_NORMAL);
  bi.hbm = hBitmap;
  bi.xOffsetPercent = xOffsetPercent;
  bi.yOffsetPercent = yOffsetPercent;
  return SetBkImage(&bi);
}

BOOL CListCtrl::SetBkImage(char16_t* pszUrl, BOOL fTile, int xOffsetPercent, int yOffsetPercent) {
  LVBKIMAGE bi{};
  // A null URL selects the "no source" flag, which removes the background image.
  bi.ulFlags = (pszUrl ? LVBKIF_SOURCE_URL : LVBKIF_SOURCE_NONE) | (fTile ? LVBKIF_STYLE_TILE : LVBKIF_STYLE_NORMAL);
  bi.pszImage = pszUrl;
  bi.xOffsetPercent = xOffsetPercent;
  bi.yOffsetPercent = yOffsetPercent;
  return SetBkImage(&bi);
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (!lpRect) return FALSE;
  // The rectangle is input as well as output: left carries the requested part to the control,
  // which then overwrites it.
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
  // As in GetItemRect, the request travels in the output rectangle: left holds the area and top
  // the sub-item.
  ref.left = nArea;
  ref.top = iSubItem;
  return static_cast<BOOL>(
      SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(static_cast<RECT*>(&ref))));
}

CSize CListCtrl::SetIconSpacing(int cx, int cy) {
  // The previous spacing comes back packed in one value, horizontal in the low word and vertical
  // in the high word.
  const auto old = static_cast<DWORD>(SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(cx, cy)));
  return CSize(LOWORD(old), HIWORD(old));
}

BOOL CListCtrl::GetItemSpacing(BOOL fSmall, int* pnHorzSpacing, int* pnVertSpacing) const {
  if (!pnHorzSpacing || !pnVertSpacing) return FALSE;
  const auto s = static_cast<DWORD>(SendMessage(LVM_GETITEMSPACING, static_cast<WPARAM>(fSmall)));
  *pnHorzSpacing = LOWORD(s);
  *pnVertSpacing = HIWORD(s);
  return TRUE;
}

UINT CListCtrl::GetNumberOfWorkAreas() const {
  // Starts at zero so that a control that does not fill it in reports no work areas.
  UINT n = 0;
  SendMessage(LVM_GETNUMBEROFWORKAREAS, 0, reinterpret_cast<LPARAM>(&n));
  return n;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO ht{};
  ht.pt = pt;
  const int i = HitTest(&ht);
  // Copied even when no item was hit, since the flags then tell where the point lies.
  if (pFlags) *pFlags = ht.flags;
  return i;
}

CImageList* CListCtrl::CreateDragImage(int nItem, LPPOINT lpPoint) {
  auto h = reinterpret_cast<HIMAGELIST>(
      SendMessage(LVM_CREATEDRAGIMAGE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpPoint)));
  if (!h) return nullptr;
  // The caller owns the returned object and must delete it; Attach makes its destructor destroy
  // the native list as well. lpPoint receives the image's initial position from the control.
  auto* list = new CImageList;
  list->Attach(h);
  return list;
}
