// Ids of rctest.rc.
#define IDS_HELLO 1
#define IDS_TAB 17
#define IDS_LAST 4391
#define IDD_SETTINGS 131
#define IDD_OLD 132
#define IDC_NAME 1001
#define IDC_SORT 1002
// Comes to 1003; the parentheses keep the sum whole inside larger expressions.
#define IDC_ITEMS (IDC_NAME + 2)
#define IDC_SPEED 1004
#define IDB_LOGO 200
#define IDI_APP 300
#define IDR_TABLE 400
