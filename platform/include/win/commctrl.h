// Common controls of the headless window system: progress bar, trackbar and up-down control,
// with their classes, styles, messages and notifications. Each kind is a window class that
// exists from the start of the process; InitCommonControlsEx only confirms the classes asked
// for. List views, trees, tab strips and toolbars add their sections here when they come.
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
  RECT rcImage;      // where image i lies in them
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
#define ImageList_LoadBitmap(hi, lpbmp, cx, cGrow, crMask) ImageList_LoadImageW(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)
WINBASEAPI HIMAGELIST ImageList_Duplicate(HIMAGELIST himl);
// Within one list: image iSrc copied over iDst (ILCF_MOVE) or the two exchanged (ILCF_SWAP).
WINBASEAPI BOOL ImageList_Copy(HIMAGELIST himlDst, int iDst, HIMAGELIST himlSrc, int iSrc, UINT uFlags);

// ---------------------------------------------------------------------------------------------
// Progress bar
// ---------------------------------------------------------------------------------------------

#define PROGRESS_CLASSW u"msctls_progress32"

#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u
#define PBS_MARQUEE 0x08u

#define PBM_SETRANGE (WM_USER + 1)     // lParam MAKELPARAM(low, high), 0..65535; old range packed
#define PBM_SETPOS (WM_USER + 2)       // old position
#define PBM_DELTAPOS (WM_USER + 3)     // old position
#define PBM_SETSTEP (WM_USER + 4)      // old step
#define PBM_STEPIT (WM_USER + 5)       // old position; past the top it starts again from the bottom
#define PBM_SETRANGE32 (WM_USER + 6)   // wParam low, lParam high; old range packed
#define PBM_GETRANGE (WM_USER + 7)     // wParam TRUE: the low end, FALSE: the high end; lParam PBRANGE*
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
#define TBM_SETPOS (WM_USER + 5)       // wParam TRUE: redraw; lParam the position
#define TBM_SETRANGE (WM_USER + 6)     // lParam MAKELPARAM(min, max)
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

#define UDM_SETRANGE (WM_USER + 101)    // lParam MAKELPARAM(max, min)
#define UDM_GETRANGE (WM_USER + 102)    // MAKELONG(max, min)
#define UDM_SETPOS (WM_USER + 103)      // old position
#define UDM_GETPOS (WM_USER + 104)      // MAKELONG(pos, error): error non-zero when the buddy's text is no number
#define UDM_SETBUDDY (WM_USER + 105)    // old buddy
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)     // 10 or 16; old base, 0 for another value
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
