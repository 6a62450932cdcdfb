// Resource numbers of the viewer library.
#pragma once

#define IDD_ADDRESS_VIEWER 3000
#define IDC_BOOK_TREE 3000
#define IDC_CONTACT_LIST 3001
#define IDC_SPLITTER_PLACE 3027
#define IDR_VIEWER_MENU 3006
#define IDD_VIEWER_ABOUT 3024
#define IDI_VIEWER 3018
