// Resource ids of the device configuration library.
#pragma once

#define IDS_CAPTION 2
#define IDS_PROGRESS 3
#define IDS_CANCEL 4
#define IDS_DISCOVERY_QUESTION 6

#define IDD_PROGRESS 8000
#define IDI_DEVICE 8001
#define IDC_PROGRESS_TEXT 8003
