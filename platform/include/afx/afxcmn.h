// Wrappers of the common controls (trackbar, up-down, progress bar, list view, header, tab
// control) and CImageList over the window system's image lists.
#pragma once

#include <vector>

#include "afx/afxwin.h"

// Holds no state of its own: position, range and tics live in the trackbar window, and each method
// turns typed arguments into one or two messages and casts the result back. The window therefore
// has to exist, made by Create or attached, before the other calls mean anything. Most control
// wrappers below have the same shape.
class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  using CWnd::Create;
  // WS_CHILD is added here, so dwStyle need not carry it, and nID is the child's control id. The
  // using-declaration above matters: without it this Create would hide the overloads of CWnd.
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, TRACKBAR_CLASSW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // The TRUE in wParam asks the trackbar to redraw with its slider at the new position.
  void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  // Sends two messages, one for each end, so the pair is not read in a single step.
  void GetRange(int& nMin, int& nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
  }
  // Both ends share one LPARAM, 16 bits each. An end of 70000 would arrive as 70000 - 65536 =
  // 4464, so ranges beyond 16 bits go through SetRangeMin and SetRangeMax, which send a whole int.
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) {
    SendMessage(TBM_SETRANGE, static_cast<WPARAM>(bRedraw), MAKELPARAM(nMin, nMax));
  }
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin); }
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax); }
  int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
  // The size goes in lParam with wParam left 0. The result is the previous line size, which lets a
  // caller put it back later.
  int SetLineSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
  int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
  int SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
  // The frequency counts range units between tics and matters only to a trackbar created with
  // TBS_AUTOTICKS; with 10 on a range of 0 to 100 there is a tic at every tenth position.
  void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
  BOOL SetTic(int nTic) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, nTic)); }
  void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(bRedraw)); }
  UINT GetNumTics() const { return static_cast<UINT>(SendMessage(TBM_GETNUMTICS)); }
};

// Wraps two families of messages on the same up-down window: the plain ones pack values into
// 16-bit words, while those ending in 32 carry whole ints. A control whose range was set with
// SetRange32 should be read and moved with GetPos32 and SetPos32, or values beyond 16 bits are
// cut.
class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, UPDOWN_CLASSW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  // Gives the raw message result: the position is in the low word, and a nonzero high word reports
  // an error. Take LOWORD, sign-extended if the range goes below zero, or call GetPos32 for a
  // plain int.
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
  // Only the low 16 bits of nPos travel; the high word is 0.
  int SetPos(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))); }
  // The control reports through lpbError whether the buddy's text could be read as a number. Null
  // is allowed when the caller does not care.
  int GetPos32(BOOL* lpbError = nullptr) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
  }
  int SetPos32(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
  // The upper end goes in the low word and the lower end in the high word, the reverse of
  // CProgressCtrl::SetRange. For SetRange(0, 100) the low word is 100 and the high word 0;
  // swapping them would turn the arrows' direction round.
  void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
  void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  // Both parameters carry addresses, and the control writes the ends through them before
  // SendMessage returns.
  void GetRange32(int& nLower, int& nUpper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper));
  }
  // A null pWndBuddy is sent as a null handle rather than dereferenced. The result wraps the
  // handle of the previous buddy.
  CWnd* SetBuddy(CWnd* pWndBuddy) {
    return FromHandle(reinterpret_cast<HWND>(
        SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
  }
  CWnd* GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  // The base is 10 or 16 and decides how the number is written in the buddy window. The result is
  // the previous base.
  int SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase))); }
  UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
};

// Position, range and step all live in the progress bar window. The calls that change the position
// hand back the position before the change, not the new one.
class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, PROGRESS_CLASSW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  // The lower end goes in the low word here, opposite to CSpinButtonCtrl::SetRange. Both ends are
  // limited to 16 bits; SetRange32 takes whole ints.
  void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
  void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  void GetRange(int& nLower, int& nUpper) const;
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
  // Moves relative to the current position, where SetPos is absolute. A negative nPos keeps its
  // sign through the cast, since WPARAM is as wide as a pointer and the int is sign-extended.
  int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
  int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
  // Advances by the amount last given to SetStep. Going past the upper end starts again from the
  // lower end, so a bar stepped too often does not stay full.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

// The tab control (win/commctrl.h): tabs of text and item data, one selected.
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, WC_TABCONTROLW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  // The caller sets the mask first to say which fields it wants. For TCIF_TEXT it must also supply
  // the buffer in pszText and its length in cchTextMax.
  BOOL GetItem(int nItem, TCITEMW* pTabCtrlItem) const {
    return static_cast<BOOL>(
        SendMessage(TCM_GETITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  BOOL SetItem(int nItem, TCITEMW* pTabCtrlItem) {
    return static_cast<BOOL>(
        SendMessage(TCM_SETITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  // The index of the new tab, or -1.
  LONG InsertItem(int nItem, TCITEMW* pTabCtrlItem) {
    return static_cast<LONG>(
        SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  // Passes five arguments, which selects the overload that builds the item structure. The zeros
  // for image and item data are placeholders: the mask names only TCIF_TEXT, so neither is taken
  // as a value.
  LONG InsertItem(int nItem, LPCWSTR lpszItem) { return InsertItem(TCIF_TEXT, nItem, lpszItem, 0, 0); }
  LONG InsertItem(int nItem, LPCWSTR lpszItem, int nImage) {
    return InsertItem(TCIF_TEXT | TCIF_IMAGE, nItem, lpszItem, nImage, 0);
  }
  // The other text overloads end up here, and this one ends in the structure overload above. Only
  // fields named in nMask count, so an image or lParam passed without TCIF_IMAGE or TCIF_PARAM has
  // no effect.
  LONG InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, int nImage, LPARAM lParam) {
    // Zero-initialised so that the fields not set below hold no stray values.
    TCITEMW it{};
    it.mask = nMask;
    // The same structure serves reading, where pszText is an output buffer, so the field is not
    // const. Insertion only reads the text, which is why the cast is acceptable.
    it.pszText = const_cast<LPWSTR>(lpszItem);
    it.iImage = nImage;
    it.lParam = lParam;
    // The structure is a local, which works because SendMessage returns only after the control has
    // handled the message.
    return InsertItem(nItem, &it);
  }
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previously selected index, or -1. A selection made this way sends the parent no
  // TCN_SELCHANGE, so the caller has to switch the displayed page itself.
  int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
  int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
  void SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem)); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
  }
  // bLarger TRUE: the window rectangle a display area needs; FALSE: the display area of a window.
  void AdjustRect(BOOL bLarger, LPRECT lpRect) {
    SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect));
  }
  // The caller fills in the point, in client coordinates; the control writes the flags and returns
  // the tab's index, or -1 when the point is on no tab.
  int HitTest(TCHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  // Width and height travel as 16-bit words, width low, and the old size comes back packed the
  // same way. A previous size of 96 by 24 returns as 0x00180060, which unpacks to CSize(96, 24).
  CSize SetItemSize(CSize size) {
    const LRESULT r = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
    return CSize(LOWORD(r), HIWORD(r));
  }
  void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
  // A cx of -1 brings back the default minimum width. The result is the previous minimum.
  int SetMinTabWidth(int cx) { return static_cast<int>(SendMessage(TCM_SETMINTABWIDTH, 0, cx)); }
  int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }
  void DeselectAll(BOOL fExcludeFocus) { SendMessage(TCM_DESELECTALL, static_cast<WPARAM>(fExcludeFocus)); }
  // The flag sits in the low word of lParam. Highlighting changes only the tab's look and is
  // separate from the selection.
  BOOL HighlightItem(int idItem, BOOL fHighlight = TRUE) {
    return static_cast<BOOL>(SendMessage(TCM_HIGHLIGHTITEM, static_cast<WPARAM>(idItem), MAKELPARAM(fHighlight, 0)));
  }
};

// An image list object over an HIMAGELIST (win/commctrl.h). An object made by Create, or
// given a list by Attach, owns the list and destroys it with itself; FromHandle gives the
// permanent object of a list, else a temporary one of the calling thread that owns nothing
// (freed at idle time, as the drawing wrappers are).
class CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)
 public:
  // Starts with a null handle; the list itself comes from Create or Attach.
  CImageList() = default;
  ~CImageList() override;
  // Copying is forbidden because two objects holding one handle would each destroy the list. To
  // duplicate the images, use the Create overload that takes another CImageList.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // Null means the object has no list. Assigning it directly bypasses Attach and Detach, which are
  // the calls that move ownership.
  HIMAGELIST m_hImageList = nullptr;
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // Lets an object be passed straight to the ImageList_ functions. The handle is only lent: the
  // object still owns it.
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

  static CImageList* FromHandle(HIMAGELIST h);
  static CImageList* FromHandlePermanent(HIMAGELIST h);
  // Frees the calling thread's temporary objects.
  static void DeleteTempMap();
  // From here on the object destroys the list, so the caller must not destroy the handle as well.
  BOOL Attach(HIMAGELIST hImageList);
  // The reverse of Attach: the handle goes back to the caller, who then has to destroy the list or
  // give it to another owner.
  HIMAGELIST Detach();

  // cx and cy fix the size of every image in the list. nInitial is the room made at the start and
  // nGrow the room added when that runs out; neither is a count of images present.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // From a bitmap resource of the current resource library, cut into images cx wide; with
  // crMask other than CLR_NONE its pixels of that colour are transparent.
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL Create(const char16_t* lpszBitmapID, int cx, int nGrow, COLORREF crMask);
  // A copy of another list.
  BOOL Create(CImageList* pImageList);
  BOOL DeleteImageList();

  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
  BOOL GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }
  BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const {
    return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
  }
  // One image per cx pixels of the bitmap's width: the index of the first, or -1.
  int Add(CBitmap* pbmImage, CBitmap* pbmMask);
  int Add(CBitmap* pbmImage, COLORREF crMask);
  // The index -1 makes ImageList_ReplaceIcon append instead of replace, so Add and Replace for
  // icons are the same call. The result is the image's index, or -1 on failure.
  int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
  BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
  int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
  BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }  // -1 removes all
  // The same handle is both source and destination, so this only rearranges images within one
  // list. ILCF_MOVE copies iSrc over iDst, while ILCF_SWAP exchanges the two.
  BOOL Copy(int iDst, int iSrc, UINT uFlags = ILCF_MOVE) {
    return ImageList_Copy(m_hImageList, iDst, m_hImageList, iSrc, uFlags);
  }
  // Returns the previous colour. CLR_NONE means no background, so images are drawn through their
  // masks.
  COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  // Registers an image that is already in the list under a one-based overlay number. Drawing code
  // then asks for that number with INDEXTOOVERLAYMASK in the draw style.
  BOOL SetOverlayImage(int nImage, int nOverlay) { return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay); }
  // Makes a new icon, independent of the list, that the caller must free with DestroyIcon.
  HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }
  // Draws image nImage with its top-left corner at pt (ImageList_Draw's styles).
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
  BOOL DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle);

  // The image drag (ImageList_BeginDrag ... ImageList_EndDrag); pWndLock null is the desktop.
  BOOL BeginDrag(int nImage, POINT ptHotSpot) {
    // The hot spot is measured from the image's top-left corner and is the point kept under the
    // cursor. BeginDrag comes first, then DragEnter, DragMove for each mouse move, DragLeave and
    // finally EndDrag.
    return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y);
  }
  // The calls after BeginDrag are static because the drag belongs to the image list library and
  // not to an object; only one drag can run at a time. The point is relative to the window's
  // corner, borders and caption included, not to its client area.
  static BOOL DragEnter(CWnd* pWndLock, POINT point);
  static BOOL DragMove(POINT pt) { return ImageList_DragMove(pt.x, pt.y); }
  // Hide the image with FALSE before repainting what lies under it and show it again with TRUE
  // afterwards; otherwise the saved background becomes stale and leaves traces.
  static BOOL DragShowNolock(BOOL bShow) { return ImageList_DragShowNolock(bShow); }
  static BOOL DragLeave(CWnd* pWndLock);
  static void EndDrag() { ImageList_EndDrag(); }
};

// The header control.
class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, WC_HEADERW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  // An nPos at or beyond the item count appends. The result is the new item's index, or -1 on
  // failure.
  int InsertItem(int nPos, HDITEM* phdi) {
    return static_cast<int>(SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi)));
  }
  BOOL DeleteItem(int nPos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos))); }
  BOOL GetItem(int nPos, HDITEM* pHeaderItem) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
  }
  BOOL SetItem(int nPos, HDITEM* pHeaderItem) {
    return static_cast<BOOL>(
        SendMessage(HDM_SETITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
  }
  // The previous list (a temporary object when no object owns it).
  CImageList* SetImageList(CImageList* pImageList);
  CImageList* GetImageList() const;
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
  }
  // The caller points the structure at the rectangle available and at a WINDOWPOS. The control
  // fills in where the header should go and moves the rectangle's top down to leave the rest for
  // content.
  BOOL Layout(HDLAYOUT* pHeaderLayout) {
    return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(pHeaderLayout)));
  }
  int HitTest(LPHDHITTESTINFO pHeaderHitTestInfo) {
    return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(pHeaderHitTestInfo)));
  }
  // Order is the place on screen, from left to right, while the index stays with the item. If item
  // 2 has been dragged to the front, OrderToIndex(0) gives 2.
  int OrderToIndex(int nOrder) const {
    return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(nOrder)));
  }
  // piArray needs room for iCount ints and receives item indexes from left to right. Note that
  // SetOrderArray takes the same two arguments in the opposite order.
  BOOL GetOrderArray(LPINT piArray, int iCount) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
  }
  BOOL SetOrderArray(int iCount, LPINT piArray) {
    return static_cast<BOOL>(
        SendMessage(HDM_SETORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
  }
  int SetBitmapMargin(int nWidth) {
    return static_cast<int>(SendMessage(HDM_SETBITMAPMARGIN, static_cast<WPARAM>(nWidth)));
  }
  int GetBitmapMargin() const { return static_cast<int>(SendMessage(HDM_GETBITMAPMARGIN)); }
};

// The list view control. GetHeaderCtrl gives the header's permanent object when it has one,
// else an object this one keeps for its life (never a temporary that idle time would free).
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  using CWnd::Create;
  // Spelled out because deleting or adding any other constructor would remove the implicit one;
  // header_ begins without a window.
  CListCtrl() = default;
  ~CListCtrl() override;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, WC_LISTVIEWW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }

  // Items.
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // With LVS_OWNERDATA this sets how many items the list claims to have. For an ordinary list it
  // only reserves memory, and items still have to be inserted.
  BOOL SetItemCount(int nItems) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems)));
  }
  // The position comes from iItem inside the structure, which is why wParam is 0. The result is
  // the index given to the item, which can differ from iItem in a sorted list, so use it in later
  // calls.
  int InsertItem(const LVITEM* pItem) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  int InsertItem(int nItem, const char16_t* lpszItem);
  int InsertItem(int nItem, const char16_t* lpszItem, int nImage);
  int InsertItem(UINT nMask, int nItem, const char16_t* lpszItem, UINT nState, UINT nStateMask, int nImage,
                 LPARAM lParam);
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // Row and column are read from iItem and iSubItem in the structure, and its mask says what to
  // fetch. Text needs a buffer and its length set beforehand.
  BOOL GetItem(LVITEM* pItem) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(const LVITEM* pItem) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(int nItem, int nSubItem, UINT nMask, const char16_t* lpszItem, int nImage, UINT nState, UINT nStateMask,
               LPARAM lParam);
  BOOL SetItemText(int nItem, int nSubItem, const char16_t* lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  int GetItemText(int nItem, int nSubItem, char16_t* lpszText, int nLen) const;
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  // The index comes from nItem and not from the structure, of which only state and stateMask are
  // used. An nItem of -1 applies the change to all items.
  BOOL SetItemState(int nItem, LVITEM* pItem) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem)));
  }
  UINT GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
  }
  // The search starts after nItem and leaves it out, so -1 begins at the first item. Repeating the
  // call with LVNI_SELECTED and the last result visits the selected items until it returns -1.
  int GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // The selected items in order: the position stands for the next one (null after the last).
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
  int SetSelectionMark(int iIndex) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex)); }
  int GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
  int SetHotItem(int iIndex) { return static_cast<int>(SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(iIndex))); }
  UINT GetCallbackMask() const { return static_cast<UINT>(SendMessage(LVM_GETCALLBACKMASK)); }
  // The mask names the state bits that the application stores itself; the control then asks for
  // them by notification instead of keeping them.
  BOOL SetCallbackMask(UINT nMask) { return static_cast<BOOL>(SendMessage(LVM_SETCALLBACKMASK, nMask)); }
  // A check is a state image, and those are numbered from one: 1 is the empty box and 2 the ticked
  // one. They sit from bit 12 upwards, so checking sets 0x2000 and clearing sets 0x1000.
  // LVIS_STATEIMAGEMASK keeps the selected and focused bits untouched.
  BOOL SetCheck(int nItem, BOOL fCheck = TRUE) {
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  BOOL GetCheck(int nItem) const { return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) > 0 ? TRUE : FALSE; }
  // nStart itself is left out of the search, so -1 covers the list from its first item. The result
  // is -1 when nothing matches.
  int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const {
    return static_cast<int>(
        SendMessage(LVM_FINDITEMW, static_cast<WPARAM>(nStart), reinterpret_cast<LPARAM>(pFindInfo)));
  }
  // The callback receives the item data of the two rows and dwData, and returns a negative, zero
  // or positive number. Rows have to be told apart by their lParam, so set that before sorting.
  BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
  }
  // Differs from SortItems in what the callback receives: the current indexes of the two rows
  // rather than their item data. That suits a comparison of the rows' text.
  BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMSEX, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
  }

  // Columns.
  int InsertColumn(int nCol, const LVCOLUMN* pColumn) {
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  // nWidth -1: no width given; nSubItem -1: the column's own index.
  int InsertColumn(int nCol, const char16_t* lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol))); }
  BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const {
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  BOOL SetColumn(int nCol, const LVCOLUMN* pColumn) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  int GetColumnWidth(int nCol) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
  }
  // The width occupies the low word only, so it is limited to 16 bits. LVSCW_AUTOSIZE, which is
  // -1, travels as 0xFFFF there, and the receiver has to read that word as signed.
  BOOL SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
  }
  BOOL SetColumnOrderArray(int iCount, LPINT piArray) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
  }
  BOOL GetColumnOrderArray(LPINT piArray, int iCount = -1) const;
  CHeaderCtrl* GetHeaderCtrl() const;

  // Looks and places.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageList) const;
  // The 0 in wParam is the mask, and a zero mask means that all extended styles are replaced. Bits
  // missing from dwNewStyle are therefore cleared; to add one, pass GetExtendedStyle() | bit. The
  // result is the previous set.
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The message answers 1 on success and -1 on failure; through the DWORD cast a failure reads as
  // 0xFFFFFFFF, so testing for nonzero does not detect it.
  DWORD SetView(int iView) { return static_cast<DWORD>(SendMessage(LVM_SETVIEW, static_cast<WPARAM>(iView))); }
  DWORD GetView() const { return static_cast<DWORD>(SendMessage(LVM_GETVIEW)); }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
  BOOL SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr))); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
  BOOL SetTextColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(cr)));
  }
  COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
  BOOL SetTextBkColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(cr)));
  }
  BOOL SetBkImage(LVBKIMAGE* plvbkImage) {
    return static_cast<BOOL>(SendMessage(LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(plvbkImage)));
  }
  BOOL SetBkImage(HBITMAP hBitmap, BOOL fTile = TRUE, int xOffsetPercent = 0, int yOffsetPercent = 0);
  // A bitmap file, by its path.
  BOOL SetBkImage(char16_t* pszUrl, BOOL fTile = TRUE, int xOffsetPercent = 0, int yOffsetPercent = 0);
  BOOL GetBkImage(LVBKIMAGE* plvbkImage) const {
    return static_cast<BOOL>(SendMessage(LVM_GETBKIMAGEW, 0, reinterpret_cast<LPARAM>(plvbkImage)));
  }
  int GetStringWidth(const char16_t* lpsz) const {
    return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(lpsz)));
  }
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
  BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
  BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const {
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpPoint)));
  }
  // Uses the 32 form, which takes the address of a POINT, so coordinates are not squeezed into
  // 16-bit words. Taking the address of the by-value parameter is fine because the send finishes
  // before the method returns.
  BOOL SetItemPosition(int nItem, POINT pt) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMPOSITION32, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&pt)));
  }
  CSize SetIconSpacing(int cx, int cy);
  CSize SetIconSpacing(CSize size) { return SetIconSpacing(size.cx, size.cy); }
  BOOL GetItemSpacing(BOOL fSmall, int* pnHorzSpacing, int* pnVertSpacing) const;
  // lpRect points at an array of nWorkAreas rectangles. A count of 0 removes the work areas.
  void SetWorkAreas(int nWorkAreas, LPRECT lpRect) {
    SendMessage(LVM_SETWORKAREAS, static_cast<WPARAM>(nWorkAreas), reinterpret_cast<LPARAM>(lpRect));
  }
  // prc must have room for nWorkAreas rectangles; GetNumberOfWorkAreas tells how many there are.
  void GetWorkAreas(int nWorkAreas, LPRECT prc) const {
    SendMessage(LVM_GETWORKAREAS, static_cast<WPARAM>(nWorkAreas), reinterpret_cast<LPARAM>(prc));
  }
  UINT GetNumberOfWorkAreas() const;
  BOOL Arrange(UINT nCode) { return static_cast<BOOL>(SendMessage(LVM_ARRANGE, nCode)); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL GetOrigin(LPPOINT lpPoint) const {
    return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(lpPoint)));
  }
  BOOL GetViewRect(LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(lpRect)));
  }
  // With bPartialOK TRUE an item that already shows in part counts as visible and nothing scrolls;
  // FALSE scrolls until the whole item shows.
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
  }
  BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
  // Both ends are included. The rows are only marked for repainting, which happens at the next
  // WM_PAINT.
  BOOL RedrawItems(int nFirst, int nLast) {
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
  }
  BOOL Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem))); }
  int HitTest(LVHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  // Unlike HitTest, this also fills in iSubItem, so it can tell which column of a report row was
  // hit.
  int SubItemHitTest(LPLVHITTESTINFO pInfo) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)));
  }
  // A new image list object (the caller deletes it), or null.
  CImageList* CreateDragImage(int nItem, LPPOINT lpPoint);
  // Gives null in every case, so callers have to be ready for no edit box.
  CEdit* GetEditControl() const { return nullptr; }

 private:
  // Mutable because GetHeaderCtrl is const yet may need to give this object the header's handle. A
  // pointer to it is valid only as long as the list view object.
  mutable CHeaderCtrl header_;  // wraps the header when no object of its own does
};

// The IP address control: four fields, each 0..255 or blank.
class CIPAddressCtrl : public CWnd {
  DECLARE_DYNAMIC(CIPAddressCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, WC_IPADDRESSW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  BOOL IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }
  void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
  // The number of fields that are not blank (blank ones read as 0).
  int GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const;
  // The four fields arrive packed with the first in the highest byte. The result is the number of
  // filled fields, so anything below 4 means that some zero bytes stand for blanks.
  int GetAddress(DWORD& dwAddress) const {
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress)));
  }
  void SetAddress(DWORD dwAddress) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress)); }
  // The first field becomes the highest byte: 192, 168, 0, 1 is sent as 0xC0A80001.
  void SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3) {
    SendMessage(IPM_SETADDRESS, 0, MAKEIPADDRESS(nField0, nField1, nField2, nField3));
  }
  // Fields count from 0 on the left to 3 on the right.
  void SetFieldFocus(WORD nField) { SendMessage(IPM_SETFOCUS, nField); }
  // The two limits are packed into one word with the lower one in the low byte: 10 to 200 is sent
  // as 0xC80A.
  void SetFieldRange(int nField, BYTE nLower, BYTE nUpper) {
    SendMessage(IPM_SETRANGE, static_cast<WPARAM>(nField), MAKEIPRANGE(nLower, nUpper));
  }
};

// A list box whose items each have a check box, drawn by this object (the list box must be
// LBS_OWNERDRAWFIXED or LBS_OWNERDRAWVARIABLE with LBS_HASSTRINGS, its parent a class-library
// window that passes WM_DRAWITEM on to its controls). With the auto styles a person's click on
// an enabled item's box, or Space, steps the check and tells the parent with CLBN_CHKCHANGE;
// a disabled item takes no click. SetCheck tells nobody. The item data stays the caller's: the
// checks are kept beside the items.
#define CLBN_CHKCHANGE 40

// Check and enabled states are matched to rows by index through marks_. Whatever inserts, deletes
// or reorders rows must shift the marks with them, or a check ends up beside another item's text.
class CCheckListBox : public CListBox {
  DECLARE_DYNAMIC(CCheckListBox)
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // BS_CHECKBOX, BS_AUTOCHECKBOX (the default), BS_3STATE or BS_AUTO3STATE; FALSE for others.
  BOOL SetCheckStyle(UINT nStyle);
  UINT GetCheckStyle() const { return style_; }
  // 0 unchecked, 1 checked, 2 indeterminate (three-state styles only). A bad index does nothing.
  void SetCheck(int nIndex, int nCheck);
  // A result of -1 is nonzero, so compare with 1 or 2 instead of using the value as a truth test.
  int GetCheck(int nIndex) const;  // -1 for a bad index
  void Enable(int nIndex, BOOL bEnabled = TRUE);
  BOOL IsEnabled(int nIndex) const;
  // The height every item needs: its text or its box, whichever is higher.
  int CalcMinimumItemHeight();
  // Where the item's box is drawn (and clicked) within its row.
  virtual CRect OnGetCheckPosition(CRect rectItem, CRect rectCheckBox);

  // Reached through the parent, which passes on WM_DRAWITEM for each row; without an owner-draw
  // style the list box sends no such message and no boxes appear.
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Runs as the object takes over a window. That includes a list box made by a dialog template,
  // for which the Create above is not called.
  void PreSubclassWindow() override;

 private:
  // The defaults describe a row nobody has touched: unchecked and enabled. Rows that marks_ does
  // not reach yet can therefore be added later without a change in meaning.
  struct Mark {
    int check = 0;
    bool enabled = true;
  };
  // Asks the list box for its count each time, so it follows insertions and deletions. With 3
  // items it accepts 0 to 2; if GetCount reports an error as -1, no index passes.
  bool Valid(int i) const { return i >= 0 && i < GetCount(); }
  // Const and yet returns a writable reference, which works because marks_ is mutable. Growing the
  // vector can move its elements, so do not keep the reference across another MarkOf call. Check
  // the index with Valid first.
  Mark& MarkOf(int i) const;  // grows the record to the list's items when needed
  CRect CheckRect(int i) const;
  bool Steps() const;
  void Step(int i);
  void TellParent();
  UINT style_ = BS_AUTOCHECKBOX;
  // One entry per row by index, but it may be shorter than the list until MarkOf extends it, so
  // reach it through MarkOf rather than by direct indexing. Mutable so that const readers such as
  // GetCheck can cause that growth.
  mutable std::vector<Mark> marks_;
};

// The tree view control.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, WC_TREEVIEWW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }

  // Items.
  HTREEITEM InsertItem(LPTVINSERTSTRUCTW lpInsertStruct) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
  }
  HTREEITEM InsertItem(UINT nMask, const char16_t* lpszItem, int nImage, int nSelectedImage, UINT nState,
                       UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
  // With the defaults the item becomes the last one at top level. Pass a returned handle as
  // hParent to build deeper levels.
  HTREEITEM InsertItem(const char16_t* lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  HTREEITEM InsertItem(const char16_t* lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);
  // The item's whole subtree goes with it, so handles kept for its descendants become invalid too.
  BOOL DeleteItem(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem)));
  }
  // TVI_ROOT stands for the invisible parent of all top-level items, so deleting it empties the
  // tree.
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  // The structure's hItem selects the item and its mask the fields. Text also needs a buffer and
  // its length.
  BOOL GetItem(TVITEMW* pItem) const {
    return static_cast<BOOL>(SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(TVITEMW* pItem) {
    return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(HTREEITEM hItem, UINT nMask, const char16_t* lpszItem, int nImage, int nSelectedImage, UINT nState,
               UINT nStateMask, LPARAM lParam);
  CString GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, const char16_t* lpszItem);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;  // 0 for a bad item
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  // Here the handle goes in wParam and the mask in lParam, the other way round from the messages
  // that carry a code and an item.
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), nStateMask));
  }
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
  // True when the item has children or says it has (cChildren).
  BOOL ItemHasChildren(HTREEITEM hItem) const;
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  // This is how many rows fit fully in the window, not how many items are showing at the moment;
  // GetCount counts the items, collapsed ones included.
  UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }

  // Walking and choosing.
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
    // The walking methods below all come down to this call, with nCode choosing the relation. To
    // visit an item's children, take GetChildItem and then GetNextSiblingItem until the result is
    // null.
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  // The root, selection, drop target and first visible row are properties of the whole tree, so no
  // starting item is needed and null is passed. This one gives the first top-level item.
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
  // nCode decides what selecting means: the selection itself, the drop highlight or the top row.
  // The three methods below each fix one code.
  BOOL Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
  // Marks the item as a drop target without changing the selection. Passing null removes the mark,
  // which is needed once a drag ends.
  BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
  // Expands collapsed parents as needed and scrolls. The result is nonzero only when it scrolled
  // without expanding anything, so FALSE does not mean failure.
  BOOL EnsureVisible(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem)));
  }
  // Sorts only the direct children of hItem, by text; deeper levels need a call of their own.
  BOOL SortChildren(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hItem)));
  }
  // The structure names the parent, the comparison function and a value for it. The function
  // receives the lParam of two items, so items need meaningful data beforehand.
  BOOL SortChildrenCB(LPTVSORTCB pSort) {
    return static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(pSort)));
  }
  HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;

  // Looks.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageList) const;
  UINT GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
  void SetIndent(UINT nIndent) { SendMessage(TVM_SETINDENT, nIndent); }
  SHORT GetItemHeight() const { return static_cast<SHORT>(SendMessage(TVM_GETITEMHEIGHT)); }
  // A height of -1 restores the default, and the cast to WPARAM keeps its sign. The result is the
  // previous height.
  SHORT SetItemHeight(SHORT cyHeight) {
    return static_cast<SHORT>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(cyHeight)));
  }
  COLORREF SetBkColor(COLORREF clr) {
    return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(clr)));
  }
  // A result of 0xFFFFFFFF, which is -1 as a COLORREF, means that the control uses the system's
  // window colour and none has been set.
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR)); }
  COLORREF SetTextColor(COLORREF clr) {
    return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(clr)));
  }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR)); }
  // Null in every case, as in CListCtrl, so test the result before using it.
  CEdit* GetEditControl() const { return nullptr; }
  // The item's drag picture (TVM_CREATEDRAGIMAGE) in a new object the caller deletes; null
  // for a bad item.
  CImageList* CreateDragImage(HTREEITEM hItem);
};

// The date-time picker. CTime values are local times.
class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, DATETIMEPICK_CLASSW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  // GDT_VALID (the time written), GDT_NONE or GDT_ERROR.
  DWORD GetTime(CTime& timeDest) const;
  // Look at the result before the structure: the time is meaningful only with GDT_VALID.
  DWORD GetTime(LPSYSTEMTIME pTimeDest) const {
    return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
  }
  // Null: no time (DTS_SHOWNONE). FALSE when the time is refused (outside the range).
  BOOL SetTime(const CTime* pTimeNew);
  // Forwards the address of a reference, which is never null, so this overload cannot clear the
  // time.
  BOOL SetTime(const CTime& timeNew) { return SetTime(&timeNew); }
  // One argument decides both parameters: a null pointer sends GDT_NONE and clears the time,
  // anything else sends GDT_VALID. Call SetTime() without arguments to clear, because a bare
  // nullptr matches the CTime pointer overload equally well and does not compile.
  BOOL SetTime(LPSYSTEMTIME pTimeNew = nullptr) {
    return static_cast<BOOL>(
        SendMessage(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(pTimeNew)));
  }
  // The GDTR_* bits of the ends that are set; a null pointer leaves that end open.
  DWORD GetRange(CTime* pMinTime, CTime* pMaxTime) const;
  BOOL SetRange(const CTime* pMinTime, const CTime* pMaxTime);
  // A null format returns the picker to the default one for its style.
  BOOL SetFormat(const char16_t* pstrFormat) {
    return static_cast<BOOL>(SendMessage(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(pstrFormat)));
  }
  CWnd* GetMonthCalCtrl() const { return nullptr; }  // no calendar
};

// The picker's time into a CTime (saving) or the CTime into the picker; a picker showing no time
// saves an empty CTime.
void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value);

// The tool tip control's wrapper. AddTool's text may be LPSTR_TEXTCALLBACKW (asked of the
// tool's window with TTN_NEEDTEXT) or a string resource id of the current resource library.
class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  using CWnd::Create;
  // Takes no rectangle or id, unlike the other wrappers, because a tip is a pop-up that places
  // itself beside its tool.
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // A rectangle `lpRectTool` of `pWnd` (id nIDTool), or with an empty rectangle and id 0 the
  // whole window (TTF_IDISHWND).
  BOOL AddTool(CWnd* pWnd, const char16_t* lpszText = LPSTR_TEXTCALLBACKW, LPCRECT lpRectTool = nullptr,
               UINT_PTR nIDTool = 0);
  BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  // A tool is known by its window and id together, so pass the same pair that AddTool was given;
  // id 0 goes with a tool that is the whole window.
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(const char16_t* lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
  void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  // Switching off only stops tips from appearing; the registered tools stay and work again after
  // Activate(TRUE).
  void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate)); }
  // Hands a mouse message to the control so that it can time the tip. Tools added without
  // TTF_SUBCLASS depend on this, usually from the owner's message filtering.
  void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
  void Pop() { SendMessage(TTM_POP); }
  // Setting a width also lets long text break into several lines; -1 removes the limit and keeps
  // it on one line. The result is the previous width.
  int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
  // Despite its name, dwDuration selects which delay to set, by a TTDT_ code, and iTime is the
  // time in milliseconds. Only 16 bits of iTime travel, read as signed, so stay at or below 32767;
  // -1 becomes 0xFFFF and restores the default.
  void SetDelayTime(DWORD dwDuration, int iTime) {
    SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(static_cast<WORD>(iTime), 0));
  }
  int GetDelayTime(DWORD dwDuration) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, dwDuration)); }

 private:
  void Fill(TTTOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};

// The animation control's wrapper; Open by id takes the "AVI" resource of the current
// resource library, Open by text a resource of that name or else a file.
class CAnimateCtrl : public CWnd {
  DECLARE_DYNAMIC(CAnimateCtrl)
 public:
  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, ANIMATE_CLASSW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
  }
  // The resource module goes along in wParam so that the text can be looked up there as a resource
  // name.
  BOOL Open(const char16_t* lpszFileName) {
    return SendMessage(ACM_OPENW, reinterpret_cast<WPARAM>(AfxGetResourceHandle()),
                       reinterpret_cast<LPARAM>(lpszFileName)) != 0;
  }
  // MAKEINTRESOURCEW stores the id in the pointer value itself, so what reaches the other overload
  // is not readable text and must not be treated as a string.
  BOOL Open(UINT nID) { return Open(MAKEINTRESOURCEW(nID)); }
  // nTo 0xFFFF (or -1): the last frame; nRep -1 (as UINT): until stopped.
  BOOL Play(UINT nFrom, UINT nTo, UINT nRep) {
    // The chain of casts keeps "forever" intact: an nRep of 0xFFFFFFFF becomes int -1 and widens
    // to a WPARAM with all bits set. Converted directly, a 64-bit WPARAM would hold
    // 0x00000000FFFFFFFF, which is not -1. The frames take 16 bits each, so an nTo of -1 becomes
    // 0xFFFF.
    return SendMessage(ACM_PLAY, static_cast<WPARAM>(static_cast<INT_PTR>(static_cast<int>(nRep))),
                       MAKELONG(static_cast<WORD>(nFrom), static_cast<WORD>(nTo))) != 0;
  }
  BOOL Stop() { return SendMessage(ACM_STOP) != 0; }
  // Opening a null name is how the control is told to drop its clip; there is no separate close
  // message.
  BOOL Close() { return SendMessage(ACM_OPENW, 0, 0) != 0; }
  // Plays a range of one frame once, which leaves that frame on display.
  BOOL Seek(UINT nTo) { return Play(nTo, nTo, 1); }
  BOOL IsPlaying() const { return SendMessage(ACM_ISPLAYING) != 0; }
};
