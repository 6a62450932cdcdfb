// Ids of the menu tests' resources (menutest.rc).
#pragma once

#define IDM_MAIN 300
#define IDD_MENU_DLG 301
#define IDR_ACCEL 302
#define IDR_TOOLBAR 303
#define IDM_CONTEXT 304
#define IDD_PLAIN_DLG 305
#define IDB_SPLASH 306
#define IDS_TIP_SAVE 4002

// Command ids fit the 16 bits that WM_COMMAND carries but exceed 32767, so code must treat them as
// unsigned.
#define ID_FILE_OPEN 40001
#define ID_FILE_SAVE 40002
#define ID_FILE_EXIT 40003
#define ID_VIEW_LIST 40010
#define ID_VIEW_REPORT 40011
#define ID_SORT_NAME 40020
#define ID_SORT_DATE 40021
#define ID_EDIT_COPY 40030
#define ID_HELP_ABOUT 40040
#define ID_CTX_OPEN 40050
#define ID_CTX_DELETE 40051
// May equal control ids elsewhere, as these need be unique only within one dialog.
#define IDC_MENU_LIST 1001
#define IDS_PANE_STATUS 4000
#define IDS_PANE_MISSING 4001
