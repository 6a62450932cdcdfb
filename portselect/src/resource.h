// Resource ids of the port page library and of its language library `portlang`.
#pragma once

// Templates.
#define IDD_PORT_SELECTION 1000
// Bitmap and control ids reuse template numbers such as 1007 and 1008 without clashing, since
// Windows looks each kind up separately.
#define IDD_NO_DEVICE_FOUND 1007
#define IDD_TROUBLESHOOT 1008

// Bitmaps.
#define IDB_SEPARATOR 1006
#define IDB_BANNER 1013

// The page (template 1000).
#define IDC_BACK 1000
#define IDC_NEXT 1001
// Differs from the standard IDCANCEL (2), so the button needs its own handler beside `OnCancel`,
// which serves Escape.
#define IDC_CANCEL 1002
#define IDC_PATH 1003
#define IDC_BROWSE 1004
#define IDC_NETWORK_DEVICES 1005
#define IDC_DEVICE_LIST 1006
#define IDC_LOCAL_PORT 1007
#define IDC_PORT_COMBO 1008
#define IDC_PATH_LABEL 1012
#define IDC_INSTRUCTION 1013
#define IDC_DEVICE_GROUP 1029
#define IDC_BANNER 1031
#define IDC_SUBTITLE 1038
#define IDC_TITLE 1039

// The message dialog (template 1007).
#define IDC_CONTINUE 1011
// 1012 and 1013 are also the page's path label and instruction; control ids need be unique only
// within one dialog.
#define IDC_RETRY 1012
#define IDC_TROUBLESHOOT 1013
#define IDC_MESSAGE_TEXT 1024

// The troubleshooting dialog (template 1008).
#define IDC_TROUBLE_HEAD 1025
#define IDC_TROUBLE_1 1026
#define IDC_TROUBLE_2 1027
#define IDC_TROUBLE_3 1028

// Texts of `portlang`.
#define IDS_INSTRUCTION 1
#define IDS_PATH_LABEL 2
#define IDS_BROWSE 3
#define IDS_NETWORK_DEVICES 4
#define IDS_COLUMN_NAME 5
#define IDS_COLUMN_ADDRESS 6
#define IDS_COLUMN_LOCATION 7
#define IDS_COLUMN_MODEL 8
#define IDS_CONTINUE 9
#define IDS_RETRY 10
#define IDS_TROUBLESHOOT 11
#define IDS_MESSAGE_CAPTION 12
#define IDS_MESSAGE_TEXT 13
#define IDS_TROUBLE_HEAD 14
#define IDS_TROUBLE_1 15
#define IDS_TROUBLE_2 16
#define IDS_TROUBLE_3 17
#define IDS_TROUBLE_OK 18
#define IDS_LOCAL_PORT 10020
#define IDS_BACK 10021
#define IDS_NEXT 10022
#define IDS_CANCEL 10023
// Shown with 88 blanks appended; the subtitle gets 216 blanks and a full stop.
#define IDS_TITLE 10024
#define IDS_SUBTITLE 10025
// Precedes the message dialog when discovery is installed but cannot search; a missing library
// skips it.
#define IDS_DISCOVERY_FAILED 10026
