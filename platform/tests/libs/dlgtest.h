// Ids of dlgtest.rc.
#define IDD_FORM 140
#define IDD_PANEL 141
#define IDD_PASSWORD 147
#define IDD_INNER 160
#define IDD_BROKEN 161
// rctest.h gives IDC_NAME and IDC_SORT the same values, so including both headers compiles.
#define IDC_NAME 1001
#define IDC_SORT 1002
#define IDC_COUNT 1003
#define IDC_FIRST 1004
#define IDC_SECOND 1005
#define IDC_MORE 1010
#define IDC_PANEL_EDIT 2001
