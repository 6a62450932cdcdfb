// Resource ids of the date-and-time picker library.
#pragma once

#define IDD_SCHEDULED_TIME 7000
#define IDC_SCHEDULE_DATE 7001
#define IDC_SCHEDULE_TIME 7002
#define IDC_DATE_LABEL 7003
#define IDC_TIME_LABEL 7004

#define IDS_ELAPSED 1
#define IDS_ERROR 2
#define IDS_CAPTION 7000
#define IDS_DATE 7003
#define IDS_TIME 7004
#define IDS_CANCEL 7005
#define IDS_OK 7006
