// The class library's tree control.
#include "afx/afxcmn.h"

// Turns calls on tree items into the control's item structures and messages. The longer forms of
// InsertItem and SetItem fill a whole structure, and the short setters go through them with a mask
// naming the fields that count; the zeros and nulls they pass for the rest are ignored. The
// getters ask for one kind of field the same way and fall back to an empty or zero value, or
// FALSE, when the control refuses.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, const char16_t* lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCTW is{};
  is.hParent = hParent;
  is.hInsertAfter = hInsertAfter;
  // The mask decides which of the fields below the control reads, so a value without its TVIF bit
  // has no effect.
  is.item.mask = nMask;
  is.item.pszText = const_cast<LPWSTR>(lpszItem);
  is.item.iImage = nImage;
  is.item.iSelectedImage = nSelectedImage;
  is.item.state = nState;
  is.item.stateMask = nStateMask;
  is.item.lParam = lParam;
  return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(const char16_t* lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(const char16_t* lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                    hInsertAfter);
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, const char16_t* lpszItem, int nImage, int nSelectedImage,
                        UINT nState, UINT nStateMask, LPARAM lParam) {
  TVITEMW it{};
  it.hItem = hItem;
  it.mask = nMask;
  it.pszText = const_cast<LPWSTR>(lpszItem);
  it.iImage = nImage;
  it.iSelectedImage = nSelectedImage;
  it.state = nState;
  it.stateMask = nStateMask;
  it.lParam = lParam;
  return SetItem(&it);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  // Longer texts are read again with a larger buffer until they fit.
  for (int size = 256;; size *= 4) {
    std::u16string buf(static_cast<std::size_t>(size), u'\0');
    TVITEMW it{};
    it.hItem = hItem;
    it.mask = TVIF_TEXT;
    it.pszText = buf.data();
    it.cchTextMax = size;
    if (!GetItem(&it)) return CString();
    const std::size_t n = std::char_traits<char16_t>::length(buf.c_str());
    // A text that fills the buffer may have been cut, so it is read again: 255 characters in a
    // buffer of 256 lead to a second read with 1024. Growth stops at 1 << 20, where whatever
    // fitted is returned.
    if (static_cast<int>(n) < size - 1 || size >= (1 << 20)) {
      buf.resize(n);
      return CString(std::move(buf));
    }
  }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, const char16_t* lpszItem) {
  return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEMW it{};
  it.hItem = hItem;
  it.mask = TVIF_PARAM;
  // A result of 0 may mean a failed read as well as a stored 0.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  // nStateMask names the state bits to change; bits outside it keep their value.
  return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEMW it{};
  it.hItem = hItem;
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // On failure both output arguments keep what the caller put in them.
  if (!GetItem(&it)) return FALSE;
  nImage = it.iImage;
  nSelectedImage = it.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
  return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  // Real children settle it at once. Otherwise cChildren is asked, since an item can be declared a
  // parent before its children are inserted.
  if (GetChildItem(hItem)) return TRUE;
  TVITEMW it{};
  it.hItem = hItem;
  it.mask = TVIF_CHILDREN;
  return GetItem(&it) && it.cChildren != 0 ? TRUE : FALSE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO hi{};
  hi.pt = pt;
  HTREEITEM item = HitTest(&hi);
  // The flags are handed over even when no item was hit, as they tell where the point lies.
  if (pFlags) *pFlags = hi.flags;
  return item;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  if (!lpRect) return FALSE;
  *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
  // The message reads the item handle from the start of the rectangle and then writes the result
  // over it. After FALSE the rectangle may still hold the handle's bytes, so check the result
  // before using it.
  return static_cast<BOOL>(
      SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), reinterpret_cast<LPARAM>(lpRect)));
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // A null list detaches the current one. The return value wraps the list that was set before, not
  // the new one.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                  reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr))));
}

CImageList* CTreeCtrl::GetImageList(int nImageList) const {
  return CImageList::FromHandle(
      reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
  auto h = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem)));
  if (!h) return nullptr;
  // The caller owns the returned object and has to delete it; the control creates a new image list
  // for each such request and does not keep it.
  auto* list = new CImageList;
  list->Attach(h);
  return list;
}
