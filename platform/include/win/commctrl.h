// Common controls of the headless window system: progress bar, trackbar, up-down and tab control,
// with their classes, styles, messages and notifications. Each kind is a window class that
// exists from the start of the process; InitCommonControlsEx only confirms the classes asked
// for. List views, trees and toolbars add their sections here when they come.
#pragma once

#include "wingdi.h"
#include "winuser.h"
#include "prsht.h"

// ---------------------------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------------------------

#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u  // toolbar, status bar, trackbar, tooltips
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
#define ICC_HOTKEY_CLASS 0x00000040u
#define ICC_ANIMATE_CLASS 0x00000080u
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_USEREX_CLASSES 0x00000200u
#define ICC_COOL_CLASSES 0x00000400u
#define ICC_INTERNET_CLASSES 0x00000800u
#define ICC_PAGESCROLLER_CLASS 0x00001000u
#define ICC_NATIVEFNTCTL_CLASS 0x00002000u
#define ICC_STANDARD_CLASSES 0x00004000u
#define ICC_LINK_CLASS 0x00008000u

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);

WINBASEAPI void InitCommonControls();
// FALSE with ERROR_INVALID_PARAMETER for a null record or a wrong dwSize.
WINBASEAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// ---------------------------------------------------------------------------------------------
// Shared messages and notifications
// ---------------------------------------------------------------------------------------------

#define CCM_FIRST 0x2000u
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

#define NM_FIRST (0u - 0u)
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)
#define NM_KEYDOWN (NM_FIRST - 15)

#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)

// WM_NOTIFYFORMAT: a control asks its parent (NF_QUERY, at creation and on NF_REQUERY) which
// character form its text-carrying notifications take.
#define NF_QUERY 3
#define NF_REQUERY 4
#define NFR_ANSI 1
#define NFR_UNICODE 2

// NM_CUSTOMDRAW: the parent is asked before the control paints (CDDS_PREPAINT) and, when it
// answers CDRF_NOTIFYITEMDRAW, before each item (CDDS_ITEMPREPAINT), where it may change the
// colours, select a font (CDRF_NEWFONT) or draw the item itself (CDRF_SKIPDEFAULT).
#define CDDS_PREPAINT 0x00000001u
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_PREERASE 0x00000003u
#define CDDS_POSTERASE 0x00000004u
#define CDDS_ITEM 0x00010000u
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_SUBITEM 0x00020000u

#define CDRF_DODEFAULT 0x00000000u
#define CDRF_NEWFONT 0x00000002u
#define CDRF_SKIPDEFAULT 0x00000004u
#define CDRF_DOERASE 0x00000008u
#define CDRF_NOTIFYPOSTPAINT 0x00000010u
#define CDRF_NOTIFYITEMDRAW 0x00000020u
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020u
#define CDRF_NOTIFYPOSTERASE 0x00000040u
#define CDRF_SKIPPOSTPAINT 0x00000100u

#define CDIS_SELECTED 0x0001u
#define CDIS_GRAYED 0x0002u
#define CDIS_DISABLED 0x0004u
#define CDIS_CHECKED 0x0008u
#define CDIS_FOCUS 0x0010u
#define CDIS_DEFAULT 0x0020u
#define CDIS_HOT 0x0040u
#define CDIS_MARKED 0x0080u
#define CDIS_INDETERMINATE 0x0100u
#define CDIS_SHOWKEYBOARDCUES 0x0200u

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;  // the item (a list view's index)
  UINT uItemState;       // CDIS_*
  LPARAM lItemlParam;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;
static_assert(sizeof(NMCUSTOMDRAW) == 80);

struct NMKEY {
  NMHDR hdr;
  UINT nVKey;
  UINT uFlags;
};

// ---------------------------------------------------------------------------------------------
// Image lists
// ---------------------------------------------------------------------------------------------

// A row of images of one size, each with a mask when the list was made with ILC_MASK (mask bit
// 1: transparent). Handles are checked: a destroyed or bogus one fails (FALSE, -1 or null with
// ERROR_INVALID_HANDLE) and never reaches another list.
struct IMAGELIST_;
using HIMAGELIST = IMAGELIST_*;

#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u
#define ILC_PALETTE 0x00000800u
#define ILC_MIRROR 0x00002000u

#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_BLEND25 0x00000002u
#define ILD_BLEND50 0x00000004u
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u
#define ILD_ROP 0x00000040u
#define ILD_OVERLAYMASK 0x00000F00u
#define ILD_PRESERVEALPHA 0x00001000u
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND ILD_BLEND50
#define INDEXTOOVERLAYMASK(i) (static_cast<UINT>(i) << 8)
#define CLR_HILIGHT CLR_DEFAULT

#define ILCF_MOVE 0x00000000u
#define ILCF_SWAP 0x00000001u

struct IMAGEINFO {
  HBITMAP hbmImage;  // the list's own bitmaps: not to be deleted or selected elsewhere
  HBITMAP hbmMask;   // null without ILC_MASK
  int Unused1;
  int Unused2;
  RECT rcImage;  // where image i lies in them
};
static_assert(sizeof(IMAGEINFO) == 40);

// cx and cy from 1 to 4096; the images are kept in 32-bit colour whatever the ILC_COLOR*
// flag; cInitial and cGrow only say how room is made. Null with ERROR_INVALID_PARAMETER.
WINBASEAPI HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
WINBASEAPI BOOL ImageList_Destroy(HIMAGELIST himl);
WINBASEAPI int ImageList_GetImageCount(HIMAGELIST himl);
// New images are black and opaque; fewer drops the last ones.
WINBASEAPI BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount);
// One image per cx pixels of the bitmap's width (at least one); the index of the first, or -1.
// With a mask bitmap (1 = transparent) the image's transparent pixels are made black.
WINBASEAPI int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// The mask comes from the pixels of colour crMask (CLR_DEFAULT: the bitmap's top-left pixel),
// which become black in the image; a list without ILC_MASK keeps the images as they are.
WINBASEAPI int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// Image i (-1: a new one at the end) from an icon, scaled to the list's size; its index or -1.
WINBASEAPI int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
// Image i from the bitmap's first cx pixels.
WINBASEAPI BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
// -1 removes every image.
WINBASEAPI BOOL ImageList_Remove(HIMAGELIST himl, int i);
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
// The colour transparent parts show when drawn without ILD_TRANSPARENT (CLR_NONE: none, they
// stay transparent); the old colour.
WINBASEAPI COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
WINBASEAPI COLORREF ImageList_GetBkColor(HIMAGELIST himl);
// Overlay 1 to 15 (INDEXTOOVERLAYMASK in a draw style) is image iImage.
WINBASEAPI BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay);
WINBASEAPI BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
// dx, dy (0: the whole image) cut the image; rgbBk: CLR_DEFAULT the list's colour, CLR_NONE
// none; rgbFg: the colour ILD_BLEND25/ILD_BLEND50 mix in (CLR_DEFAULT: the highlight colour).
WINBASEAPI BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                                 COLORREF rgbFg, UINT fStyle);
WINBASEAPI BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// A new size removes every image.
WINBASEAPI BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
WINBASEAPI BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);
// A new icon (DestroyIcon) of image i.
WINBASEAPI HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
// From a bitmap resource (or a file with LR_LOADFROMFILE), cut into images cx wide; crMask
// other than CLR_NONE gives a masked list (CLR_DEFAULT: the top-left pixel's colour).
WINBASEAPI HIMAGELIST ImageList_LoadImageW(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                                           UINT uFlags);
#define ImageList_LoadBitmap(hi, lpbmp, cx, cGrow, crMask) \
  ImageList_LoadImageW(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)
WINBASEAPI HIMAGELIST ImageList_Duplicate(HIMAGELIST himl);
// Within one list: image iSrc copied over iDst (ILCF_MOVE) or the two exchanged (ILCF_SWAP).
WINBASEAPI BOOL ImageList_Copy(HIMAGELIST himlDst, int iDst, HIMAGELIST himlSrc, int iSrc, UINT uFlags);

// Dragging an image: one drag at a time in the process. BeginDrag copies image i of the list
// (a later change to the list does not reach the drag; a new BeginDrag ends the running one)
// with its hot spot; DragEnter locks it to a window (null: the desktop) and shows it with its
// hot spot at (x, y) of the window's rectangle; DragMove moves it there; DragShowNolock shows
// or hides it; DragLeave hides it and unlocks; EndDrag ends the drag. Nothing is drawn: the
// state is read with ImageList_GetDragImage. Each call but BeginDrag fails (FALSE) when no
// drag runs; BeginDrag fails for a bad list handle or image index.
WINBASEAPI BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot);
WINBASEAPI BOOL ImageList_DragEnter(HWND hwndLock, int x, int y);
WINBASEAPI BOOL ImageList_DragMove(int x, int y);
WINBASEAPI BOOL ImageList_DragShowNolock(BOOL fShow);
WINBASEAPI BOOL ImageList_DragLeave(HWND hwndLock);
WINBASEAPI void ImageList_EndDrag();
// The drag's own image list (one image; the drag keeps it), the place of the hot spot in the
// lock window and the hot spot itself; null when no drag runs.
WINBASEAPI HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot);

// ---------------------------------------------------------------------------------------------
// Header control
// ---------------------------------------------------------------------------------------------

// A row of column titles. A person's click on a title (HDS_BUTTONS) sends HDN_ITEMCLICK; a drag
// of a divider sends HDN_BEGINTRACK (non-zero refuses), HDN_TRACK while moving, HDN_ENDTRACK,
// then HDN_ITEMCHANGING (non-zero refuses) and HDN_ITEMCHANGED with the new width. The A or W
// form of each code follows the parent's answer to WM_NOTIFYFORMAT.
#define WC_HEADERW u"SysHeader32"

#define HDS_HORZ 0x0000u
#define HDS_BUTTONS 0x0002u
#define HDS_HOTTRACK 0x0004u
#define HDS_HIDDEN 0x0008u
#define HDS_DRAGDROP 0x0040u
#define HDS_FULLDRAG 0x0080u
#define HDS_FILTERBAR 0x0100u
#define HDS_FLAT 0x0200u
#define HDS_CHECKBOXES 0x0400u
#define HDS_NOSIZING 0x0800u

#define HDI_WIDTH 0x0001u
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002u
#define HDI_FORMAT 0x0004u
#define HDI_LPARAM 0x0008u
#define HDI_BITMAP 0x0010u
#define HDI_IMAGE 0x0020u
#define HDI_DI_SETITEM 0x0040u
#define HDI_ORDER 0x0080u
#define HDI_FILTER 0x0100u
#define HDI_STATE 0x0200u

#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_JUSTIFYMASK 0x0003
#define HDF_RTLREADING 0x0004
#define HDF_CHECKBOX 0x0040
#define HDF_CHECKED 0x0080
#define HDF_FIXEDWIDTH 0x0100
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000

#define HDSIL_NORMAL 0
#define HDSIL_STATE 1

#define HDM_FIRST 0x1200u
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)  // wParam index (past the end: appended); the index, or -1
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)  // text cut to cchTextMax
#define HDM_SETITEMA (HDM_FIRST + 4)  // sends HDN_ITEMCHANGING, HDN_ITEMCHANGED
#define HDM_LAYOUT (HDM_FIRST + 5)    // lParam HDLAYOUT*: the header's place, and what is left
#define HDM_HITTEST (HDM_FIRST + 6)   // lParam HDHITTESTINFO*; the item or -1
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)  // the old list
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_CREATEDRAGIMAGE (HDM_FIRST + 16)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
#define HDM_SETHOTDIVIDER (HDM_FIRST + 19)
#define HDM_SETBITMAPMARGIN (HDM_FIRST + 20)
#define HDM_GETBITMAPMARGIN (HDM_FIRST + 21)
#define HDM_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define HDM_GETUNICODEFORMAT CCM_GETUNICODEFORMAT
#define HDM_INSERTITEM HDM_INSERTITEMW
#define HDM_GETITEM HDM_GETITEMW
#define HDM_SETITEM HDM_SETITEMW

#define HDN_FIRST (0u - 300u)
#define HDN_ITEMCHANGINGA (HDN_FIRST - 0)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
#define HDN_ITEMDBLCLICKA (HDN_FIRST - 3)
#define HDN_DIVIDERDBLCLICKA (HDN_FIRST - 5)
#define HDN_BEGINTRACKA (HDN_FIRST - 6)
#define HDN_ENDTRACKA (HDN_FIRST - 7)
#define HDN_TRACKA (HDN_FIRST - 8)
#define HDN_GETDISPINFOA (HDN_FIRST - 9)
#define HDN_BEGINDRAG (HDN_FIRST - 10)
#define HDN_ENDDRAG (HDN_FIRST - 11)
#define HDN_ITEMCHANGINGW (HDN_FIRST - 20)
#define HDN_ITEMCHANGEDW (HDN_FIRST - 21)
#define HDN_ITEMCLICKW (HDN_FIRST - 22)
#define HDN_ITEMDBLCLICKW (HDN_FIRST - 23)
#define HDN_DIVIDERDBLCLICKW (HDN_FIRST - 25)
#define HDN_BEGINTRACKW (HDN_FIRST - 26)
#define HDN_ENDTRACKW (HDN_FIRST - 27)
#define HDN_TRACKW (HDN_FIRST - 28)
#define HDN_GETDISPINFOW (HDN_FIRST - 29)
#define HDN_ITEMCHANGING HDN_ITEMCHANGINGW
#define HDN_ITEMCHANGED HDN_ITEMCHANGEDW
#define HDN_ITEMCLICK HDN_ITEMCLICKW
#define HDN_ITEMDBLCLICK HDN_ITEMDBLCLICKW
#define HDN_DIVIDERDBLCLICK HDN_DIVIDERDBLCLICKW
#define HDN_BEGINTRACK HDN_BEGINTRACKW
#define HDN_ENDTRACK HDN_ENDTRACKW
#define HDN_TRACK HDN_TRACKW
#define HDN_GETDISPINFO HDN_GETDISPINFOW

struct HDITEMW {
  UINT mask;
  int cxy;
  LPWSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
  UINT type;
  void* pvFilter;
  UINT state;
};
using LPHDITEMW = HDITEMW*;
static_assert(sizeof(HDITEMW) == 72);
struct HDITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
  UINT type;
  void* pvFilter;
  UINT state;
};
using LPHDITEMA = HDITEMA*;
static_assert(sizeof(HDITEMA) == 72);
using HDITEM = HDITEMW;
using LPHDITEM = HDITEMW*;

struct HDLAYOUT {
  RECT* prc;         // in: the space; out: what is left below the header
  WINDOWPOS* pwpos;  // out: where the header goes
};
using LPHDLAYOUT = HDLAYOUT*;

#define HHT_NOWHERE 0x0001u
#define HHT_ONHEADER 0x0002u
#define HHT_ONDIVIDER 0x0004u
#define HHT_ONDIVOPEN 0x0008u
#define HHT_ABOVE 0x0100u
#define HHT_BELOW 0x0200u
#define HHT_TORIGHT 0x0400u
#define HHT_TOLEFT 0x0800u

struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};
using LPHDHITTESTINFO = HDHITTESTINFO*;

// HDN_*: pitem is an HDITEMW (HDITEMA for the A codes) for the changing, changed and track
// codes, null for clicks.
struct NMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;  // 0 left, 1 right, 2 middle
  HDITEMW* pitem;
};
struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMA* pitem;
};
using NMHEADER = NMHEADERW;
using LPNMHEADER = NMHEADERW*;
static_assert(sizeof(NMHEADERW) == 40);

// ---------------------------------------------------------------------------------------------
// List view
// ---------------------------------------------------------------------------------------------

// Items in one of four views (icons, small icons, a list in columns, a report with a header),
// each with a text per column, an image, a value (lParam) and state bits. Changes to an item's
// state, by code or by a person, send LVN_ITEMCHANGING (non-zero refuses) and LVN_ITEMCHANGED
// with the old and new states; LVN_INSERTITEM follows each insertion. A person's click sends
// NM_CLICK when the button comes up (NM_DBLCLK, NM_RCLICK likewise), a drag past the drag
// distance LVN_BEGINDRAG. Texts given as LPSTR_TEXTCALLBACKW are asked of the parent with
// LVN_GETDISPINFO when needed (A or W form after the parent's WM_NOTIFYFORMAT answer). Header
// notifications reach the list's parent too.
#define WC_LISTVIEWW u"SysListView32"

#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SORTASCENDING 0x0010u
#define LVS_SORTDESCENDING 0x0020u
#define LVS_SHAREIMAGELISTS 0x0040u
#define LVS_NOLABELWRAP 0x0080u
#define LVS_AUTOARRANGE 0x0100u
#define LVS_EDITLABELS 0x0200u
#define LVS_OWNERDRAWFIXED 0x0400u
#define LVS_OWNERDATA 0x1000u
#define LVS_NOSCROLL 0x2000u
#define LVS_TYPESTYLEMASK 0xFC00u
#define LVS_ALIGNTOP 0x0000u
#define LVS_ALIGNLEFT 0x0800u
#define LVS_ALIGNMASK 0x0C00u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_SUBITEMIMAGES 0x00000002u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_TRACKSELECT 0x00000008u
#define LVS_EX_HEADERDRAGDROP 0x00000010u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_ONECLICKACTIVATE 0x00000040u
#define LVS_EX_TWOCLICKACTIVATE 0x00000080u
#define LVS_EX_FLATSB 0x00000100u
#define LVS_EX_REGIONAL 0x00000200u
#define LVS_EX_INFOTIP 0x00000400u
#define LVS_EX_UNDERLINEHOT 0x00000800u
#define LVS_EX_UNDERLINECOLD 0x00001000u
#define LVS_EX_MULTIWORKAREAS 0x00002000u
#define LVS_EX_LABELTIP 0x00004000u
#define LVS_EX_BORDERSELECT 0x00008000u
#define LVS_EX_DOUBLEBUFFER 0x00010000u

#define LV_VIEW_ICON 0x0000u
#define LV_VIEW_DETAILS 0x0001u
#define LV_VIEW_SMALLICON 0x0002u
#define LV_VIEW_LIST 0x0003u

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x00000001u
#define LVIF_IMAGE 0x00000002u
#define LVIF_PARAM 0x00000004u
#define LVIF_STATE 0x00000008u
#define LVIF_INDENT 0x00000010u
#define LVIF_NORECOMPUTE 0x00000800u
#define LVIF_DI_SETITEM 0x00001000u

#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u
#define LVIS_GLOW 0x0010u
#define LVIS_ACTIVATING 0x0020u
#define LVIS_OVERLAYMASK 0x0F00u
#define LVIS_STATEIMAGEMASK 0xF000u
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))
#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<INT_PTR>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKW
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)

struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
  int* piColFmt;
  int iGroup;
};
using LPLVITEMW = LVITEMW*;
static_assert(sizeof(LVITEMW) == 88);
struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  PUINT puColumns;
  int* piColFmt;
  int iGroup;
};
using LPLVITEMA = LVITEMA*;
using LVITEM = LVITEMW;
using LPLVITEM = LVITEMW*;
using LV_ITEM = LVITEMW;

#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCF_IMAGE 0x0010u
#define LVCF_ORDER 0x0020u

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000

struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
};
using LPLVCOLUMNW = LVCOLUMNW*;
static_assert(sizeof(LVCOLUMNW) == 56);
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
};
using LPLVCOLUMNA = LVCOLUMNA*;
using LVCOLUMN = LVCOLUMNW;
using LPLVCOLUMN = LVCOLUMNW*;
using LV_COLUMN = LVCOLUMNW;

#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVNI_CUT 0x0004u
#define LVNI_DROPHILITED 0x0008u
#define LVNI_ABOVE 0x0100u
#define LVNI_BELOW 0x0200u
#define LVNI_TOLEFT 0x0400u
#define LVNI_TORIGHT 0x0800u

#define LVFI_PARAM 0x0001u
#define LVFI_STRING 0x0002u
#define LVFI_SUBSTRING 0x0004u
#define LVFI_PARTIAL 0x0008u
#define LVFI_WRAP 0x0020u
#define LVFI_NEARESTXY 0x0040u

struct LVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
using LPLVFINDINFOW = LVFINDINFOW*;
struct LVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
using LVFINDINFO = LVFINDINFOW;

#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVHT_ABOVE 0x0008u
#define LVHT_BELOW 0x0010u
#define LVHT_TORIGHT 0x0020u
#define LVHT_TOLEFT 0x0040u

struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
};
using LPLVHITTESTINFO = LVHITTESTINFO*;

#define LVA_DEFAULT 0x0000
#define LVA_ALIGNLEFT 0x0001
#define LVA_ALIGNTOP 0x0002
#define LVA_SNAPTOGRID 0x0005

#define LVBKIF_SOURCE_NONE 0x00000000u
#define LVBKIF_SOURCE_HBITMAP 0x00000001u
#define LVBKIF_SOURCE_URL 0x00000002u
#define LVBKIF_SOURCE_MASK 0x00000003u
#define LVBKIF_STYLE_NORMAL 0x00000000u
#define LVBKIF_STYLE_TILE 0x00000010u
#define LVBKIF_STYLE_MASK 0x00000010u
#define LVBKIF_FLAG_TILEOFFSET 0x00000100u

struct LVBKIMAGEW {
  ULONG ulFlags;
  HBITMAP hbm;
  LPWSTR pszImage;  // LVBKIF_SOURCE_URL: a bitmap file's path
  UINT cchImageMax;
  int xOffsetPercent;
  int yOffsetPercent;
};
using LPLVBKIMAGEW = LVBKIMAGEW*;
using LVBKIMAGE = LVBKIMAGEW;

using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

#define LVM_FIRST 0x1000u
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)  // CLR_NONE: no ground is painted
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)  // wParam LVSIL_*; the old list
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)  // wParam start (-1: from the first), LOWORD(lParam) LVNI_*
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)  // lParam RECT* whose left is the LVIR_* code
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_GETSTRINGWIDTHA (LVM_FIRST + 17)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_CREATEDRAGIMAGE (LVM_FIRST + 33)  // lParam POINT*: the image's place; a new image list
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)  // wParam index (-1: every item)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)  // wParam lParamSort, lParam PFNLVCOMPARE on item values
#define LVM_SETITEMPOSITION32 (LVM_FIRST + 49)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_GETITEMSPACING (LVM_FIRST + 51)
#define LVM_SETICONSPACING (LVM_FIRST + 53)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)  // wParam mask (0: all), lParam styles; the old
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_SETCOLUMNORDERARRAY (LVM_FIRST + 58)
#define LVM_GETCOLUMNORDERARRAY (LVM_FIRST + 59)
#define LVM_SETHOTITEM (LVM_FIRST + 60)
#define LVM_GETHOTITEM (LVM_FIRST + 61)
#define LVM_APPROXIMATEVIEWRECT (LVM_FIRST + 64)
#define LVM_SETWORKAREAS (LVM_FIRST + 65)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETWORKAREAS (LVM_FIRST + 70)
#define LVM_GETNUMBEROFWORKAREAS (LVM_FIRST + 73)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)  // as LVM_SORTITEMS, on item indexes
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETSTRINGWIDTHW (LVM_FIRST + 87)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVM_SETBKIMAGEW (LVM_FIRST + 138)
#define LVM_GETBKIMAGEW (LVM_FIRST + 139)
#define LVM_SETVIEW (LVM_FIRST + 142)
#define LVM_GETVIEW (LVM_FIRST + 143)
#define LVM_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define LVM_GETUNICODEFORMAT CCM_GETUNICODEFORMAT
#define LVM_GETITEM LVM_GETITEMW
#define LVM_SETITEM LVM_SETITEMW
#define LVM_INSERTITEM LVM_INSERTITEMW
#define LVM_FINDITEM LVM_FINDITEMW
#define LVM_GETSTRINGWIDTH LVM_GETSTRINGWIDTHW
#define LVM_GETCOLUMN LVM_GETCOLUMNW
#define LVM_SETCOLUMN LVM_SETCOLUMNW
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNW
#define LVM_GETITEMTEXT LVM_GETITEMTEXTW
#define LVM_SETITEMTEXT LVM_SETITEMTEXTW
#define LVM_SETBKIMAGE LVM_SETBKIMAGEW
#define LVM_GETBKIMAGE LVM_GETBKIMAGEW

#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)  // non-zero: no LVN_DELETEITEM for each item
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_HOTTRACK (LVN_FIRST - 21)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETINFOTIPA (LVN_FIRST - 57)
#define LVN_GETINFOTIPW (LVN_FIRST - 58)
#define LVN_BEGINLABELEDITW (LVN_FIRST - 75)
#define LVN_ENDLABELEDITW (LVN_FIRST - 76)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)
#define LVN_SETDISPINFOW (LVN_FIRST - 78)
#define LVN_BEGINSCROLL (LVN_FIRST - 80)
#define LVN_ENDSCROLL (LVN_FIRST - 81)
#define LVN_GETDISPINFO LVN_GETDISPINFOW
#define LVN_SETDISPINFO LVN_SETDISPINFOW

// LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_INSERTITEM, LVN_DELETEITEM, LVN_COLUMNCLICK (iItem -1,
// iSubItem the column), LVN_BEGINDRAG.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;  // LVIF_* of what changed
  POINT ptAction;
  LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;
using NM_LISTVIEW = NMLISTVIEW;
static_assert(sizeof(NMLISTVIEW) == 64);

// NM_CLICK, NM_DBLCLK, NM_RCLICK, LVN_ITEMACTIVATE: iItem -1 on no item.
#define LVKF_ALT 0x0001u
#define LVKF_CONTROL 0x0002u
#define LVKF_SHIFT 0x0004u
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;  // LVKF_*
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
static_assert(sizeof(NMITEMACTIVATE) == 72);

struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;  // what is asked for in item.mask; the text into item.pszText (cchTextMax)
};
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};
using NMLVDISPINFO = NMLVDISPINFOW;
using LV_DISPINFO = NMLVDISPINFOW;

#pragma pack(push, 1)
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
#pragma pack(pop)
using LPNMLVKEYDOWN = NMLVKEYDOWN*;

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;  // with CDDS_SUBITEM
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
};
using LPNMLVCUSTOMDRAW = NMLVCUSTOMDRAW*;
static_assert(sizeof(NMLVCUSTOMDRAW) == 136);

// ---------------------------------------------------------------------------------------------
// Progress bar
// ---------------------------------------------------------------------------------------------

#define PROGRESS_CLASSW u"msctls_progress32"

#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u
#define PBS_MARQUEE 0x08u

#define PBM_SETRANGE (WM_USER + 1)    // lParam MAKELPARAM(low, high), 0..65535; old range packed
#define PBM_SETPOS (WM_USER + 2)      // old position
#define PBM_DELTAPOS (WM_USER + 3)    // old position
#define PBM_SETSTEP (WM_USER + 4)     // old step
#define PBM_STEPIT (WM_USER + 5)      // old position; past the top it starts again from the bottom
#define PBM_SETRANGE32 (WM_USER + 6)  // wParam low, lParam high; old range packed
#define PBM_GETRANGE (WM_USER + 7)    // wParam TRUE: the low end, FALSE: the high end; lParam PBRANGE*
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)  // old colour (CLR_DEFAULT: the system's)
#define PBM_SETMARQUEE (WM_USER + 10)
#define PBM_GETSTEP (WM_USER + 13)
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)
#define PBM_SETSTATE (WM_USER + 16)
#define PBM_GETSTATE (WM_USER + 17)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR

#define PBST_NORMAL 0x0001
#define PBST_ERROR 0x0002
#define PBST_PAUSED 0x0003

struct PBRANGE {
  int iLow;
  int iHigh;
};
using PPBRANGE = PBRANGE*;

// ---------------------------------------------------------------------------------------------
// Trackbar
// ---------------------------------------------------------------------------------------------

#define TRACKBAR_CLASSW u"msctls_trackbar32"

#define TBS_AUTOTICKS 0x0001u
#define TBS_VERT 0x0002u
#define TBS_HORZ 0x0000u
#define TBS_TOP 0x0004u
#define TBS_BOTTOM 0x0000u
#define TBS_LEFT 0x0004u
#define TBS_RIGHT 0x0000u
#define TBS_BOTH 0x0008u
#define TBS_NOTICKS 0x0010u
#define TBS_ENABLESELRANGE 0x0020u
#define TBS_FIXEDLENGTH 0x0040u
#define TBS_NOTHUMB 0x0080u
#define TBS_TOOLTIPS 0x0100u
#define TBS_REVERSED 0x0200u
#define TBS_DOWNISLEFT 0x0400u

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)    // wParam TRUE: redraw; lParam the position
#define TBM_SETRANGE (WM_USER + 6)  // lParam MAKELPARAM(min, max)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)  // old page size
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)  // old line size
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETPOSNOTIFY (WM_USER + 34)

// Codes of WM_HSCROLL / WM_VSCROLL from a trackbar.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---------------------------------------------------------------------------------------------
// Up-down control
// ---------------------------------------------------------------------------------------------

#define UPDOWN_CLASSW u"msctls_updown32"

#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDS_WRAP 0x0001u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_ALIGNLEFT 0x0008u
#define UDS_AUTOBUDDY 0x0010u
#define UDS_ARROWKEYS 0x0020u
#define UDS_HORZ 0x0040u
#define UDS_NOTHOUSANDS 0x0080u
#define UDS_HOTTRACK 0x0100u

#define UDM_SETRANGE (WM_USER + 101)  // lParam MAKELPARAM(max, min)
#define UDM_GETRANGE (WM_USER + 102)  // MAKELONG(max, min)
#define UDM_SETPOS (WM_USER + 103)    // old position
#define UDM_GETPOS (WM_USER + 104)    // MAKELONG(pos, error): error non-zero when the buddy's text is no number
#define UDM_SETBUDDY (WM_USER + 105)  // old buddy
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)  // 10 or 16; old base, 0 for another value
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)  // wParam min, lParam max
#define UDM_GETRANGE32 (WM_USER + 112)  // wParam int* min, lParam int* max
#define UDM_SETPOS32 (WM_USER + 113)    // lParam the position; old position
#define UDM_GETPOS32 (WM_USER + 114)    // lParam BOOL* error (may be null)

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1)

// UDN_DELTAPOS: the position before the change and the step a person asked for. A non-zero
// answer refuses the change.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;

struct UDACCEL {
  UINT nSec;
  UINT nInc;
};
using LPUDACCEL = UDACCEL*;

// ---------------------------------------------------------------------------------------------
// Tab control
// ---------------------------------------------------------------------------------------------

#define WC_TABCONTROLW u"SysTabControl32"

#define TCS_SCROLLOPPOSITE 0x0001u
#define TCS_BOTTOM 0x0002u
#define TCS_RIGHT 0x0002u
#define TCS_MULTISELECT 0x0004u
#define TCS_FLATBUTTONS 0x0008u
#define TCS_FORCEICONLEFT 0x0010u
#define TCS_FORCELABELLEFT 0x0020u
#define TCS_HOTTRACK 0x0040u
#define TCS_VERTICAL 0x0080u
#define TCS_TABS 0x0000u
#define TCS_BUTTONS 0x0100u
#define TCS_SINGLELINE 0x0000u
#define TCS_MULTILINE 0x0200u
#define TCS_RIGHTJUSTIFY 0x0000u
#define TCS_FIXEDWIDTH 0x0400u  // TCM_SETITEMSIZE gives every tab its width
#define TCS_RAGGEDRIGHT 0x0800u
#define TCS_FOCUSONBUTTONDOWN 0x1000u
#define TCS_OWNERDRAWFIXED 0x2000u  // the parent draws each tab (WM_DRAWITEM, ODT_TAB)
#define TCS_TOOLTIPS 0x4000u
#define TCS_FOCUSNEVER 0x8000u  // a click never takes the focus

#define ODT_TAB 101

#define TCM_FIRST 0x1300u
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)  // wParam index; TRUE / FALSE
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)  // wParam index, lParam RECT* in client coordinates
#define TCM_GETCURSEL (TCM_FIRST + 11)    // -1 when none
#define TCM_SETCURSEL (TCM_FIRST + 12)    // the old selection or -1; no notification
#define TCM_HITTEST (TCM_FIRST + 13)      // lParam TCHITTESTINFO*; the tab or -1
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)   // wParam TRUE: display area -> window, FALSE: the reverse
#define TCM_SETITEMSIZE (TCM_FIRST + 41)  // lParam MAKELPARAM(cx, cy); the old size packed
#define TCM_SETPADDING (TCM_FIRST + 43)   // lParam MAKELPARAM(cx, cy)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)  // lParam the width (-1: the default); the old one
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_HIGHLIGHTITEM (TCM_FIRST + 51)  // wParam index, LOWORD(lParam) on or off
#define TCM_GETITEMW (TCM_FIRST + 60)       // wParam index, lParam TCITEMW*
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)  // wParam where, lParam TCITEMW*; the index or -1

#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
#define TCIF_RTLREADING 0x0004u
#define TCIF_PARAM 0x0008u
#define TCIF_STATE 0x0010u

#define TCIS_BUTTONPRESSED 0x0001u
#define TCIS_HIGHLIGHTED 0x0002u

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using LPTCITEMW = TCITEMW*;

#define TCHT_NOWHERE 0x0001u
#define TCHT_ONITEMICON 0x0002u
#define TCHT_ONITEMLABEL 0x0004u
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
using LPTCHITTESTINFO = TCHITTESTINFO*;

#define TCN_FIRST (0u - 550u)
#define TCN_KEYDOWN (TCN_FIRST - 0)      // NMTCKEYDOWN, before the control acts on the key
#define TCN_SELCHANGE (TCN_FIRST - 1)    // the selection changed
#define TCN_SELCHANGING (TCN_FIRST - 2)  // it is about to: a non-zero answer refuses
#define TCN_FOCUSCHANGE (TCN_FIRST - 4)

struct NMTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// ---------------------------------------------------------------------------------------------
// IP address control
// ---------------------------------------------------------------------------------------------

// Four fields of 0..255 (each may be blank). A person types digits (three fill a field and
// move on), '.' or a space to go to the next field, Backspace, Delete, arrows, Home and End.
// A field a person leaves is brought into its range and told to the parent with
// IPN_FIELDCHANGED, whose answer may change the value (again brought into the range).
#define WC_IPADDRESSW u"SysIPAddress32"

#define IPM_CLEARADDRESS (WM_USER + 100)  // every field blank
#define IPM_SETADDRESS (WM_USER + 101)    // lParam the address (MAKEIPADDRESS); every field set
#define IPM_GETADDRESS (WM_USER + 102)    // lParam DWORD* (blank fields 0); the non-blank fields
#define IPM_SETRANGE (WM_USER + 103)      // wParam field 0..3, lParam MAKEIPRANGE; FALSE for a bad field
#define IPM_SETFOCUS (WM_USER + 104)      // wParam field (past 3: the first blank one)
#define IPM_ISBLANK (WM_USER + 105)       // TRUE when every field is blank

#define MAKEIPRANGE(low, high) \
  (static_cast<LPARAM>(static_cast<WORD>((static_cast<BYTE>(high) << 8) + static_cast<BYTE>(low))))
#define MAKEIPADDRESS(b1, b2, b3, b4)                                      \
  (static_cast<LPARAM>((static_cast<DWORD>(static_cast<BYTE>(b1)) << 24) | \
                       (static_cast<DWORD>(static_cast<BYTE>(b2)) << 16) | \
                       (static_cast<DWORD>(static_cast<BYTE>(b3)) << 8) | static_cast<DWORD>(static_cast<BYTE>(b4))))
#define FIRST_IPADDRESS(x) ((static_cast<DWORD>(x) >> 24) & 0xFFu)
#define SECOND_IPADDRESS(x) ((static_cast<DWORD>(x) >> 16) & 0xFFu)
#define THIRD_IPADDRESS(x) ((static_cast<DWORD>(x) >> 8) & 0xFFu)
#define FOURTH_IPADDRESS(x) (static_cast<DWORD>(x) & 0xFFu)

#define IPN_FIRST (0u - 860u)
#define IPN_FIELDCHANGED (IPN_FIRST - 0)  // NMIPADDRESS; iValue -1 for a blank field

struct NMIPADDRESS {
  NMHDR hdr;
  int iField;
  int iValue;
};
using LPNMIPADDRESS = NMIPADDRESS*;

// ---------------------------------------------------------------------------------------------
// Tree view
// ---------------------------------------------------------------------------------------------

// Items in a tree, each with a text, an image and a selected image from the normal image list,
// item data and state bits; an item shows a button ("+" or "-") with TVS_HASBUTTONS when it has
// children or says it has (cChildren 1). Item handles are never reused: a deleted item's handle,
// or another tree's, fails cleanly. Selecting by code (TVM_SELECTITEM) asks and tells the parent
// (TVN_SELCHANGING, non-zero refuses, then TVN_SELCHANGED, action TVC_UNKNOWN) as a person's
// choice does (TVC_BYMOUSE, TVC_BYKEYBOARD). A person's expanding or collapsing sends
// TVN_ITEMEXPANDING (non-zero refuses) and then TVN_ITEMEXPANDED; TVM_EXPAND does so only the
// first time an item expands (until TVE_COLLAPSERESET clears TVIS_EXPANDEDONCE and deletes its
// children). Pressing on an item and moving past the drag distance sends TVN_BEGINDRAG.
// Notifications come in the wide form only.
#define WC_TREEVIEWW u"SysTreeView32"

#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_EDITLABELS 0x0008u
#define TVS_DISABLEDRAGDROP 0x0010u
#define TVS_SHOWSELALWAYS 0x0020u
#define TVS_RTLREADING 0x0040u
#define TVS_NOTOOLTIPS 0x0080u
#define TVS_CHECKBOXES 0x0100u
#define TVS_TRACKSELECT 0x0200u
#define TVS_SINGLEEXPAND 0x0400u
#define TVS_INFOTIP 0x0800u
#define TVS_FULLROWSELECT 0x1000u
#define TVS_NOSCROLL 0x2000u
#define TVS_NONEVENHEIGHT 0x4000u
#define TVS_NOHSCROLL 0x8000u

struct TREEITEM_;
using HTREEITEM = TREEITEM_*;

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u
#define TVIF_INTEGRAL 0x0080u
#define TVIF_DI_SETITEM 0x1000u

#define TVIS_SELECTED 0x0002u
#define TVIS_CUT 0x0004u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_EXPANDEDONCE 0x0040u
#define TVIS_EXPANDPARTIAL 0x0080u
#define TVIS_OVERLAYMASK 0x0F00u
#define TVIS_STATEIMAGEMASK 0xF000u
#define TVIS_USERMASK 0xF000u

#define I_CHILDRENCALLBACK (-1)

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
using LPTVITEMW = TVITEMW*;
using TVITEM = TVITEMW;
static_assert(sizeof(TVITEMW) == 56);

struct TVITEMEXW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
  UINT uStateEx;
  HWND hwnd;
  int iExpandedImage;
  int iReserved;
};
static_assert(sizeof(TVITEMEXW) == 80);

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  union {
    TVITEMEXW itemex;
    TVITEMW item;
  };
};
using LPTVINSERTSTRUCTW = TVINSERTSTRUCTW*;
using TVINSERTSTRUCT = TVINSERTSTRUCTW;
static_assert(sizeof(TVINSERTSTRUCTW) == 96);

#define TV_FIRST 0x1100u
#define TVM_DELETEITEM (TV_FIRST + 1)   // lParam the item (TVI_ROOT: all); FALSE for a bad handle
#define TVM_EXPAND (TV_FIRST + 2)       // wParam TVE_*, lParam the item
#define TVM_GETITEMRECT (TV_FIRST + 4)  // wParam TRUE: the label only; lParam RECT* holding the item
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)  // wParam TVSIL_*
#define TVM_SETIMAGELIST (TV_FIRST + 9)  // wParam TVSIL_*, lParam the list; the old one
#define TVM_GETNEXTITEM (TV_FIRST + 10)  // wParam TVGN_*, lParam the item
#define TVM_SELECTITEM (TV_FIRST + 11)   // wParam TVGN_CARET / TVGN_DROPHILITE / TVGN_FIRSTVISIBLE
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)  // lParam TVHITTESTINFO*; the item or null
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_SORTCHILDREN (TV_FIRST + 19)  // wParam recurse, lParam the parent; by text, ignoring case
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)  // lParam TVSORTCB*
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETBKCOLOR (TV_FIRST + 31)
#define TVM_GETTEXTCOLOR (TV_FIRST + 32)
#define TVM_GETITEMSTATE (TV_FIRST + 39)  // wParam the item, lParam the mask
#define TVM_INSERTITEMW (TV_FIRST + 50)   // lParam TVINSERTSTRUCTW*; the new item or null
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVM_EDITLABELW (TV_FIRST + 65)
// Label editing: TVM_EDITLABELW (lParam the item) asks TVN_BEGINLABELEDITW, then puts an edit
// box with the item's text over its label and gives it the focus (its handle is the answer and
// TVM_GETEDITCONTROL's). Return or the edit box losing the focus ends the edit, Escape cancels
// it, as TVM_ENDEDITLABELNOW does (wParam TRUE: cancel); TVN_ENDLABELEDITW tells the parent.
// A label kept by the parent (LPSTR_TEXTCALLBACKW) is not changed by the tree.
// TVM_CREATEDRAGIMAGE (lParam the item): a new image list (the caller destroys it) of one
// image, the item's image and its text; null for a bad item.
#define TVM_INSERTITEM TVM_INSERTITEMW
#define TVM_GETITEM TVM_GETITEMW
#define TVM_SETITEM TVM_SETITEMW

#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
#define TVE_TOGGLE 0x0003u
#define TVE_EXPANDPARTIAL 0x4000u
#define TVE_COLLAPSERESET 0x8000u

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
#define TVGN_CARET 0x0009u
#define TVGN_LASTVISIBLE 0x000Au

#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u

struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
using LPTVHITTESTINFO = TVHITTESTINFO*;

using PFNTVCOMPARE = int(CALLBACK*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
struct TVSORTCB {
  HTREEITEM hParent;
  PFNTVCOMPARE lpfnCompare;
  LPARAM lParam;
};
using LPTVSORTCB = TVSORTCB*;

#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u

#define TVN_FIRST (0u - 400u)
#define TVN_KEYDOWN (TVN_FIRST - 12)       // NMTVKEYDOWN, before the tree acts on the key
#define TVN_SELCHANGINGW (TVN_FIRST - 50)  // NMTREEVIEWW: non-zero keeps the selection
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_GETDISPINFOW (TVN_FIRST - 52)  // NMTVDISPINFOW: a text, image or child count asked for
#define TVN_SETDISPINFOW (TVN_FIRST - 53)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)  // non-zero keeps the item as it is
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_BEGINDRAGW (TVN_FIRST - 56)
#define TVN_BEGINRDRAGW (TVN_FIRST - 57)
#define TVN_DELETEITEMW (TVN_FIRST - 58)  // itemOld: the item going (its children went first)
// NMTVDISPINFOW with the item and its text: non-zero refuses the edit (TVM_EDITLABELW gives null).
#define TVN_BEGINLABELEDITW (TVN_FIRST - 59)
// NMTVDISPINFOW: pszText the edited text, null when the edit was cancelled; non-zero keeps the
// text as the item's.
#define TVN_ENDLABELEDITW (TVN_FIRST - 60)
#define TVN_BEGINLABELEDIT TVN_BEGINLABELEDITW
#define TVN_ENDLABELEDIT TVN_ENDLABELEDITW
#define TVN_SELCHANGING TVN_SELCHANGINGW
#define TVN_SELCHANGED TVN_SELCHANGEDW
#define TVN_GETDISPINFO TVN_GETDISPINFOW
#define TVN_SETDISPINFO TVN_SETDISPINFOW
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGW
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDW
#define TVN_BEGINDRAG TVN_BEGINDRAGW
#define TVN_BEGINRDRAG TVN_BEGINRDRAGW
#define TVN_DELETEITEM TVN_DELETEITEMW

// action: TVC_* for the selection, TVE_EXPAND / TVE_COLLAPSE for expanding.
struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
using LPNMTREEVIEWW = NMTREEVIEWW*;
using NMTREEVIEW = NMTREEVIEWW;
using LPNMTREEVIEW = NMTREEVIEWW*;
static_assert(sizeof(NMTREEVIEWW) == 152);

struct NMTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
};
using LPNMTVDISPINFOW = NMTVDISPINFOW*;
using NMTVDISPINFO = NMTVDISPINFOW;

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
using LPNMTVKEYDOWN = NMTVKEYDOWN*;

#define TreeView_InsertItem(hwnd, lpis) \
  reinterpret_cast<HTREEITEM>(SendMessageW((hwnd), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(lpis)))
#define TreeView_GetNextItem(hwnd, hitem, code) \
  reinterpret_cast<HTREEITEM>(SendMessageW((hwnd), TVM_GETNEXTITEM, (code), reinterpret_cast<LPARAM>(hitem)))
#define TreeView_GetChild(hwnd, hitem) TreeView_GetNextItem(hwnd, hitem, TVGN_CHILD)
#define TreeView_GetNextSibling(hwnd, hitem) TreeView_GetNextItem(hwnd, hitem, TVGN_NEXT)
#define TreeView_GetParent(hwnd, hitem) TreeView_GetNextItem(hwnd, hitem, TVGN_PARENT)
#define TreeView_GetRoot(hwnd) TreeView_GetNextItem(hwnd, nullptr, TVGN_ROOT)
#define TreeView_GetSelection(hwnd) TreeView_GetNextItem(hwnd, nullptr, TVGN_CARET)
#define TreeView_SelectItem(hwnd, hitem) \
  static_cast<BOOL>(SendMessageW((hwnd), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hitem)))
#define TreeView_Expand(hwnd, hitem, code) \
  static_cast<BOOL>(SendMessageW((hwnd), TVM_EXPAND, (code), reinterpret_cast<LPARAM>(hitem)))

// ---------------------------------------------------------------------------------------------
// Date-time picker
// ---------------------------------------------------------------------------------------------

// A date or time shown as fields of a format (DTM_SETFORMAT's picture letters d dd ddd dddd,
// M MM MMM MMMM, y yy yyy yyyy, h hh H HH, m mm, s ss, t tt; other characters and text in single
// quotes shown as they are, '' for a quote), the default one the locale's short date, long date
// or time (DTS_TIMEFORMAT). A person picks a field with the mouse or Left/Right and changes it
// with Up/Down (each field turns round on its own), Home/End, digits, or the up-down arrows
// (DTS_UPDOWN); the value stays inside DTM_SETRANGE's range and each change is told to the
// parent (DTN_DATETIMECHANGE). Code's changes tell nobody; a time outside the range is
// refused. There is no drop-down calendar: the drop-down button is drawn and does nothing.
#define DATETIMEPICK_CLASSW u"SysDateTimePick32"

#define DTS_UPDOWN 0x0001u
#define DTS_SHOWNONE 0x0002u
#define DTS_SHORTDATEFORMAT 0x0000u
#define DTS_LONGDATEFORMAT 0x0004u
#define DTS_SHORTDATECENTURYFORMAT 0x000Cu
#define DTS_TIMEFORMAT 0x0009u
#define DTS_APPCANPARSE 0x0010u
#define DTS_RIGHTALIGN 0x0020u

#define DTM_FIRST 0x1000u
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)  // lParam SYSTEMTIME*; GDT_VALID, GDT_NONE or GDT_ERROR
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)  // wParam GDT_VALID / GDT_NONE, lParam SYSTEMTIME*; FALSE when refused
#define DTM_GETRANGE (DTM_FIRST + 3)       // lParam SYSTEMTIME[2]; the GDTR_* bits set
#define DTM_SETRANGE (DTM_FIRST + 4)       // wParam GDTR_* bits, lParam SYSTEMTIME[2] (minimum, maximum)
#define DTM_SETMCCOLOR (DTM_FIRST + 6)
#define DTM_GETMONTHCAL (DTM_FIRST + 8)  // null: there is no calendar
#define DTM_SETFORMATW (DTM_FIRST + 50)  // lParam the format (null: the style's default)
#define DTM_SETFORMAT DTM_SETFORMATW

#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
#define GDTR_MIN 0x0001u
#define GDTR_MAX 0x0002u

#define DTN_FIRST (0u - 740u)
#define DTN_FIRST2 (0u - 753u)
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)  // NMDATETIMECHANGE
#define DTN_DROPDOWN (DTN_FIRST2 - 1)
#define DTN_CLOSEUP (DTN_FIRST2)

struct NMDATETIMECHANGE {
  NMHDR hdr;
  DWORD dwFlags;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;

#define DateTime_GetSystemtime(hdp, pst) \
  static_cast<DWORD>(SendMessageW((hdp), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pst)))
#define DateTime_SetSystemtime(hdp, gd, pst) \
  static_cast<BOOL>(SendMessageW((hdp), DTM_SETSYSTEMTIME, (gd), reinterpret_cast<LPARAM>(pst)))
#define DateTime_SetRange(hdp, gd, rgst) \
  static_cast<BOOL>(SendMessageW((hdp), DTM_SETRANGE, (gd), reinterpret_cast<LPARAM>(rgst)))
#define DateTime_SetFormat(hdp, sz) \
  static_cast<BOOL>(SendMessageW((hdp), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(sz)))

// ---------------------------------------------------------------------------------------------
// Status bar
// ---------------------------------------------------------------------------------------------
// Up to 256 parts, each ending at a right edge (-1: the bar's right end); a part's text with
// tabs: the piece after the first tab is centred, after the second right-aligned. Unless
// CCS_NORESIZE or CCS_NOPARENTALIGN, the bar lays itself along its parent's bottom whenever it
// is sized (forward the parent's WM_SIZE to it). SB_GETTEXTW copies the whole text: size the
// buffer from SB_GETTEXTLENGTHW.

#define STATUSCLASSNAMEW u"msctls_statusbar32"

#define CCS_TOP 0x00000001u
#define CCS_NOMOVEY 0x00000002u
#define CCS_BOTTOM 0x00000003u
#define CCS_NORESIZE 0x00000004u
#define CCS_NOPARENTALIGN 0x00000008u
#define CCS_NODIVIDER 0x00000040u
#define SBARS_SIZEGRIP 0x0100u
#define SBARS_TOOLTIPS 0x0800u

#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_GETICON (WM_USER + 20)
#define SB_SETBKCOLOR CCM_SETBKCOLOR

#define SBT_OWNERDRAW 0x1000u
#define SBT_NOBORDERS 0x0100u
#define SBT_POPOUT 0x0200u
#define SBT_RTLREADING 0x0400u
#define SBT_NOTABPARSING 0x0800u
#define SB_SIMPLEID 0x00FFu

WINBASEAPI HWND CreateStatusWindowW(LONG style, LPCWSTR lpszText, HWND hwndParent, UINT wID);

// ---------------------------------------------------------------------------------------------
// Tool bar: a row of buttons showing images of one image list (TB_ADDBITMAP adds a bitmap's
// images, cut at the bitmap size), with separators between groups. A click on an enabled
// button (down and up on it) toggles a check button (a check group keeps one checked), then
// sends the parent NM_CLICK (NMMOUSE, dwItemSpec the command) and WM_COMMAND (the command,
// BN_CLICKED, the tool bar); a drop-down button sends TBN_DROPDOWN on the press instead. With
// TBSTYLE_TOOLTIPS the bar keeps a tool tip control with one tool per button (the button's
// command as its id, the text asked for) and passes its TTN_GETDISPINFO on to the parent.
#define TOOLBARCLASSNAMEW u"ToolbarWindow32"

#define TBSTATE_CHECKED 0x01u
#define TBSTATE_PRESSED 0x02u
#define TBSTATE_ENABLED 0x04u
#define TBSTATE_HIDDEN 0x08u
#define TBSTATE_INDETERMINATE 0x10u
#define TBSTATE_WRAP 0x20u

#define BTNS_BUTTON 0x00u
#define BTNS_SEP 0x01u
#define BTNS_CHECK 0x02u
#define BTNS_GROUP 0x04u
#define BTNS_CHECKGROUP (BTNS_GROUP | BTNS_CHECK)
#define BTNS_DROPDOWN 0x08u
#define BTNS_AUTOSIZE 0x10u
#define BTNS_NOPREFIX 0x20u
#define TBSTYLE_BUTTON BTNS_BUTTON
#define TBSTYLE_SEP BTNS_SEP
#define TBSTYLE_CHECK BTNS_CHECK
#define TBSTYLE_GROUP BTNS_GROUP
#define TBSTYLE_CHECKGROUP BTNS_CHECKGROUP
#define TBSTYLE_DROPDOWN BTNS_DROPDOWN

#define TBSTYLE_TOOLTIPS 0x0100u
#define TBSTYLE_WRAPABLE 0x0200u
#define TBSTYLE_FLAT 0x0800u
#define TBSTYLE_LIST 0x1000u
#define TBSTYLE_TRANSPARENT 0x8000u
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001u

struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

struct TBADDBITMAP {
  HINSTANCE hInst;
  UINT_PTR nID;
};

#define TBIF_IMAGE 0x00000001u
#define TBIF_TEXT 0x00000002u
#define TBIF_STATE 0x00000004u
#define TBIF_STYLE 0x00000008u
#define TBIF_LPARAM 0x00000010u
#define TBIF_COMMAND 0x00000020u
#define TBIF_SIZE 0x00000040u
#define TBIF_BYINDEX 0x80000000u

struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  int cchText;
};

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_ISBUTTONINDETERMINATE (WM_USER + 13)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETCMDID (WM_USER + 42)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_INSERTBUTTONW (WM_USER + 67)
// Button texts: TB_ADDSTRINGW adds texts to the bar's list (wParam a module and lParam a
// string id, or wParam 0 and lParam texts each ended by a NUL, the last by two) and answers
// the index of the first, -1 on failure; a button's iString is such an index, or a text of
// its own (a pointer, copied). TBIF_TEXT reads and sets a button's text (cut to cchText).
#define TB_ADDSTRINGW (WM_USER + 77)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_HITTEST (WM_USER + 69)
#define TB_GETHOTITEM (WM_USER + 71)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)

#define TBN_FIRST (0u - 700u)
#define TBN_BEGINDRAG (TBN_FIRST - 1)
#define TBN_ENDDRAG (TBN_FIRST - 2)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBN_HOTITEMCHANGE (TBN_FIRST - 13)

struct NMTOOLBARW {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPWSTR pszText;
  RECT rcButton;
};

struct NMMOUSE {
  NMHDR hdr;
  DWORD_PTR dwItemSpec;
  DWORD_PTR dwItemData;
  POINT pt;
  LPARAM dwHitInfo;
};

// ---------------------------------------------------------------------------------------------
// Tool tips: a pop-up showing the text of the tool under the mouse. The tool's window relays
// its mouse messages (TTM_RELAYEVENT); resting on a tool for the initial delay (a window timer)
// shows the tip below the pointer, a press or leaving the tool hides it. A text given as
// LPSTR_TEXTCALLBACKW is asked of the tool's window with TTN_GETDISPINFOW (idFrom the tool's
// id), and with TTN_GETDISPINFOA when that gave none.
#define TOOLTIPS_CLASSW u"tooltips_class32"

#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u

#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

struct TTTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
using TOOLINFOW = TTTOOLINFOW;
using LPTTTOOLINFOW = TTTOOLINFOW*;

struct TTHITTESTINFOW {
  HWND hwnd;
  POINT pt;
  TTTOOLINFOW ti;
};

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)

#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_NEEDTEXT TTN_NEEDTEXTW

struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
using TOOLTIPTEXTW = NMTTDISPINFOW;
using TOOLTIPTEXTA = NMTTDISPINFOA;

// ---------------------------------------------------------------------------------------------
// Animation: plays a clip (plat/avi.h) from a resource of type "AVI" (ACM_OPENW with the
// module in wParam) or from a file, frame by frame on a window timer at the clip's rate.
// ACM_PLAY's wParam is the repeat count (-1: until stopped), lParam MAKELONG(first, last)
// with last -1 for the clip's last frame; the parent gets WM_COMMAND ACN_START and ACN_STOP.
// The control takes the clip's size unless ACS_CENTER, which centres the frame in it.
#define ANIMATE_CLASSW u"SysAnimate32"
#define ACS_CENTER 0x0001u
#define ACS_TRANSPARENT 0x0002u
#define ACS_AUTOPLAY 0x0004u
#define ACS_TIMER 0x0008u
#define ACM_OPENA (WM_USER + 100)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_OPENW (WM_USER + 103)
#define ACM_ISPLAYING (WM_USER + 104)
#define ACN_START 1
#define ACN_STOP 2
