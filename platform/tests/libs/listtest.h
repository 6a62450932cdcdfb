// Ids of listtest.rc.
#define IDD_LIST_PICK 180
#define IDD_LIST_REPORT 181
#define IDB_LIST_PAPERS 182
// Control ids, numbered well apart from the resources above.
#define IDC_LIST_ITEMS 1801
#define IDC_LIST_NAME 1802
#define IDC_LIST_FLAG 1803
