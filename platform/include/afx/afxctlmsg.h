// Messages of the list box, scroll bar, trackbar, up-down and progress bar that the control
// wrappers send. The controls' own headers define them; each name here is defined only when
// they have not, with the same value.
#pragma once

#include "win/winuser.h"
#if __has_include("win/commctrl.h")
#include "win/commctrl.h"
#endif

#ifndef LB_OKAY
#define LB_OKAY 0
#endif
#ifndef LB_ERR
#define LB_ERR (-1)
#endif
#ifndef LB_ERRSPACE
#define LB_ERRSPACE (-2)
#endif
#ifndef LB_ADDSTRING
#define LB_ADDSTRING 0x0180u
#endif
#ifndef LB_INSERTSTRING
#define LB_INSERTSTRING 0x0181u
#endif
#ifndef LB_DELETESTRING
#define LB_DELETESTRING 0x0182u
#endif
#ifndef LB_SELITEMRANGEEX
#define LB_SELITEMRANGEEX 0x0183u
#endif
#ifndef LB_RESETCONTENT
#define LB_RESETCONTENT 0x0184u
#endif
#ifndef LB_SETSEL
#define LB_SETSEL 0x0185u
#endif
#ifndef LB_SETCURSEL
#define LB_SETCURSEL 0x0186u
#endif
#ifndef LB_GETSEL
#define LB_GETSEL 0x0187u
#endif
#ifndef LB_GETCURSEL
#define LB_GETCURSEL 0x0188u
#endif
#ifndef LB_GETTEXT
#define LB_GETTEXT 0x0189u
#endif
#ifndef LB_GETTEXTLEN
#define LB_GETTEXTLEN 0x018Au
#endif
#ifndef LB_GETCOUNT
#define LB_GETCOUNT 0x018Bu
#endif
#ifndef LB_SELECTSTRING
#define LB_SELECTSTRING 0x018Cu
#endif
#ifndef LB_GETTOPINDEX
#define LB_GETTOPINDEX 0x018Eu
#endif
#ifndef LB_FINDSTRING
#define LB_FINDSTRING 0x018Fu
#endif
#ifndef LB_GETSELCOUNT
#define LB_GETSELCOUNT 0x0190u
#endif
#ifndef LB_GETSELITEMS
#define LB_GETSELITEMS 0x0191u
#endif
#ifndef LB_SETTABSTOPS
#define LB_SETTABSTOPS 0x0192u
#endif
#ifndef LB_GETHORIZONTALEXTENT
#define LB_GETHORIZONTALEXTENT 0x0193u
#endif
#ifndef LB_SETHORIZONTALEXTENT
#define LB_SETHORIZONTALEXTENT 0x0194u
#endif
#ifndef LB_SETCOLUMNWIDTH
#define LB_SETCOLUMNWIDTH 0x0195u
#endif
#ifndef LB_SETTOPINDEX
#define LB_SETTOPINDEX 0x0197u
#endif
#ifndef LB_GETITEMRECT
#define LB_GETITEMRECT 0x0198u
#endif
#ifndef LB_GETITEMDATA
#define LB_GETITEMDATA 0x0199u
#endif
#ifndef LB_SETITEMDATA
#define LB_SETITEMDATA 0x019Au
#endif
#ifndef LB_SELITEMRANGE
#define LB_SELITEMRANGE 0x019Bu
#endif
#ifndef LB_SETANCHORINDEX
#define LB_SETANCHORINDEX 0x019Cu
#endif
#ifndef LB_GETANCHORINDEX
#define LB_GETANCHORINDEX 0x019Du
#endif
#ifndef LB_SETCARETINDEX
#define LB_SETCARETINDEX 0x019Eu
#endif
#ifndef LB_GETCARETINDEX
#define LB_GETCARETINDEX 0x019Fu
#endif
#ifndef LB_SETITEMHEIGHT
#define LB_SETITEMHEIGHT 0x01A0u
#endif
#ifndef LB_GETITEMHEIGHT
#define LB_GETITEMHEIGHT 0x01A1u
#endif
#ifndef LB_FINDSTRINGEXACT
#define LB_FINDSTRINGEXACT 0x01A2u
#endif
#ifndef LB_ITEMFROMPOINT
#define LB_ITEMFROMPOINT 0x01A9u
#endif
#ifndef LBN_ERRSPACE
#define LBN_ERRSPACE (-2)
#endif
#ifndef LBN_SELCHANGE
#define LBN_SELCHANGE 1
#endif
#ifndef LBN_DBLCLK
#define LBN_DBLCLK 2
#endif
#ifndef LBN_SELCANCEL
#define LBN_SELCANCEL 3
#endif
#ifndef LBN_SETFOCUS
#define LBN_SETFOCUS 4
#endif
#ifndef LBN_KILLFOCUS
#define LBN_KILLFOCUS 5
#endif
#ifndef SBM_SETPOS
#define SBM_SETPOS 0x00E0u
#endif
#ifndef SBM_GETPOS
#define SBM_GETPOS 0x00E1u
#endif
#ifndef SBM_SETRANGE
#define SBM_SETRANGE 0x00E2u
#endif
#ifndef SBM_GETRANGE
#define SBM_GETRANGE 0x00E3u
#endif
#ifndef SBM_ENABLE_ARROWS
#define SBM_ENABLE_ARROWS 0x00E4u
#endif
#ifndef SBM_SETRANGEREDRAW
#define SBM_SETRANGEREDRAW 0x00E6u
#endif
#ifndef SB_HORZ
#define SB_HORZ 0
#endif
#ifndef SB_VERT
#define SB_VERT 1
#endif
#ifndef SB_CTL
#define SB_CTL 2
#endif
#ifndef SB_BOTH
#define SB_BOTH 3
#endif
#ifndef SB_LINEUP
#define SB_LINEUP 0
#endif
#ifndef SB_LINELEFT
#define SB_LINELEFT 0
#endif
#ifndef SB_LINEDOWN
#define SB_LINEDOWN 1
#endif
#ifndef SB_LINERIGHT
#define SB_LINERIGHT 1
#endif
#ifndef SB_PAGEUP
#define SB_PAGEUP 2
#endif
#ifndef SB_PAGELEFT
#define SB_PAGELEFT 2
#endif
#ifndef SB_PAGEDOWN
#define SB_PAGEDOWN 3
#endif
#ifndef SB_PAGERIGHT
#define SB_PAGERIGHT 3
#endif
#ifndef SB_THUMBPOSITION
#define SB_THUMBPOSITION 4
#endif
#ifndef SB_THUMBTRACK
#define SB_THUMBTRACK 5
#endif
#ifndef SB_TOP
#define SB_TOP 6
#endif
#ifndef SB_LEFT
#define SB_LEFT 6
#endif
#ifndef SB_BOTTOM
#define SB_BOTTOM 7
#endif
#ifndef SB_RIGHT
#define SB_RIGHT 7
#endif
#ifndef SB_ENDSCROLL
#define SB_ENDSCROLL 8
#endif
#ifndef ESB_ENABLE_BOTH
#define ESB_ENABLE_BOTH 0x0000u
#endif
#ifndef ESB_DISABLE_BOTH
#define ESB_DISABLE_BOTH 0x0003u
#endif
#ifndef CB_GETDROPPEDWIDTH
#define CB_GETDROPPEDWIDTH 0x015Fu
#endif
#ifndef CB_SETDROPPEDWIDTH
#define CB_SETDROPPEDWIDTH 0x0160u
#endif
#ifndef TBM_GETPOS
#define TBM_GETPOS 0x0400u
#endif
#ifndef TBM_GETRANGEMIN
#define TBM_GETRANGEMIN 0x0401u
#endif
#ifndef TBM_GETRANGEMAX
#define TBM_GETRANGEMAX 0x0402u
#endif
#ifndef TBM_GETTIC
#define TBM_GETTIC 0x0403u
#endif
#ifndef TBM_SETTIC
#define TBM_SETTIC 0x0404u
#endif
#ifndef TBM_SETPOS
#define TBM_SETPOS 0x0405u
#endif
#ifndef TBM_SETRANGE
#define TBM_SETRANGE 0x0406u
#endif
#ifndef TBM_SETRANGEMIN
#define TBM_SETRANGEMIN 0x0407u
#endif
#ifndef TBM_SETRANGEMAX
#define TBM_SETRANGEMAX 0x0408u
#endif
#ifndef TBM_CLEARTICS
#define TBM_CLEARTICS 0x0409u
#endif
#ifndef TBM_SETSEL
#define TBM_SETSEL 0x040Au
#endif
#ifndef TBM_SETSELSTART
#define TBM_SETSELSTART 0x040Bu
#endif
#ifndef TBM_SETSELEND
#define TBM_SETSELEND 0x040Cu
#endif
#ifndef TBM_GETNUMTICS
#define TBM_GETNUMTICS 0x0410u
#endif
#ifndef TBM_GETSELSTART
#define TBM_GETSELSTART 0x0411u
#endif
#ifndef TBM_GETSELEND
#define TBM_GETSELEND 0x0412u
#endif
#ifndef TBM_CLEARSEL
#define TBM_CLEARSEL 0x0413u
#endif
#ifndef TBM_SETTICFREQ
#define TBM_SETTICFREQ 0x0414u
#endif
#ifndef TBM_SETPAGESIZE
#define TBM_SETPAGESIZE 0x0415u
#endif
#ifndef TBM_GETPAGESIZE
#define TBM_GETPAGESIZE 0x0416u
#endif
#ifndef TBM_SETLINESIZE
#define TBM_SETLINESIZE 0x0417u
#endif
#ifndef TBM_GETLINESIZE
#define TBM_GETLINESIZE 0x0418u
#endif
#ifndef UDM_SETRANGE
#define UDM_SETRANGE 0x0465u
#endif
#ifndef UDM_GETRANGE
#define UDM_GETRANGE 0x0466u
#endif
#ifndef UDM_SETPOS
#define UDM_SETPOS 0x0467u
#endif
#ifndef UDM_GETPOS
#define UDM_GETPOS 0x0468u
#endif
#ifndef UDM_SETBUDDY
#define UDM_SETBUDDY 0x0469u
#endif
#ifndef UDM_GETBUDDY
#define UDM_GETBUDDY 0x046Au
#endif
#ifndef UDM_SETBASE
#define UDM_SETBASE 0x046Du
#endif
#ifndef UDM_GETBASE
#define UDM_GETBASE 0x046Eu
#endif
#ifndef UDM_SETRANGE32
#define UDM_SETRANGE32 0x046Fu
#endif
#ifndef UDM_GETRANGE32
#define UDM_GETRANGE32 0x0470u
#endif
#ifndef UDM_SETPOS32
#define UDM_SETPOS32 0x0471u
#endif
#ifndef UDM_GETPOS32
#define UDM_GETPOS32 0x0472u
#endif
#ifndef PBM_SETRANGE
#define PBM_SETRANGE 0x0401u
#endif
#ifndef PBM_SETPOS
#define PBM_SETPOS 0x0402u
#endif
#ifndef PBM_DELTAPOS
#define PBM_DELTAPOS 0x0403u
#endif
#ifndef PBM_SETSTEP
#define PBM_SETSTEP 0x0404u
#endif
#ifndef PBM_STEPIT
#define PBM_STEPIT 0x0405u
#endif
#ifndef PBM_SETRANGE32
#define PBM_SETRANGE32 0x0406u
#endif
#ifndef PBM_GETRANGE
#define PBM_GETRANGE 0x0407u
#endif
#ifndef PBM_GETPOS
#define PBM_GETPOS 0x0408u
#endif

#ifndef TRACKBAR_CLASSW
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#endif
#ifndef UPDOWN_CLASSW
#define UPDOWN_CLASSW u"msctls_updown32"
#endif
#ifndef PROGRESS_CLASSW
#define PROGRESS_CLASSW u"msctls_progress32"
#endif
