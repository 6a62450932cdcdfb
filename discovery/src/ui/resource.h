// Resource numbers of the discovery library (templates, pictures, controls) and of the strings
// its dialog-and-language library supplies.
#pragma once

// Templates.
#define IDD_DISCOVERY 15010
// The numbers must match the templates, as GetDlgItem finds nothing for an id the template lacks.
#define IDD_DISCOVERY_SETTINGS 15011
#define IDD_MANUAL_SELECTION 102

// Pictures.
#define IDB_DEVICE_ICONS 302
#define IDB_SEARCHING 139
// Shown on the fold button while the list is folded; IDB_FOLD takes its place once it is unfolded.
#define IDB_UNFOLD 205
#define IDB_FOLD 206

// Discovery dialog.
#define IDC_START 301
// This value and the next equal the standard IDABORT and IDRETRY, so those buttons cannot be added
// beside them.
#define IDC_ADVANCED 3
#define IDC_MANUAL 4
#define IDC_DEVICES 1022
// Shared by the discovery and the settings dialog.
#define IDC_HELP_BUTTON 9
#define IDC_STATUS 208
// Hidden at setup; only its top left corner counts, as the place of the frames.
#define IDC_ANIMATION 307
#define IDC_LINK 600
#define IDC_DEVICE_INFO 217

// Settings dialog.
#define IDC_IP_SEARCH 303
#define IDC_IPX_SEARCH 321
#define IDC_IPV4 3007
#define IDC_IPV6 3006
#define IDC_LOCAL_SUBNET 308
#define IDC_RANGE 311
#define IDC_IPV4_FROM 316
#define IDC_IPV4_TO 320
#define IDC_IPV6_FROM 3008
#define IDC_IPV6_TO 3009
#define IDC_FOLD 204
#define IDC_FAMILIES 3017
#define IDC_IPV4_FROM_LABEL 211
#define IDC_IPV4_TO_LABEL 212
#define IDC_IPV6_FROM_LABEL 3015
#define IDC_IPV6_TO_LABEL 3016
#define IDC_FAMILY_GROUP 209
#define IDC_PROTOCOL_GROUP 210

// Manual selection.
#define IDC_MANUAL_IPV4 1004
#define IDC_MANUAL_IPV6 3014
#define IDC_MANUAL_IPX_NETWORK 219
#define IDC_MANUAL_IPX_NODE 220
#define IDC_MANUAL_IPX_COLON 221
#define IDC_MANUAL_NAME 1000
#define IDC_MANUAL_LOCATION 1002
#define IDC_MANUAL_IPV4_MODE 3012
#define IDC_MANUAL_IPV6_MODE 3013
#define IDC_MANUAL_IPV4_LABEL 215
#define IDC_MANUAL_IPV6_LABEL 222
#define IDC_MANUAL_IPX_LABEL 218
#define IDC_MANUAL_NAME_LABEL 214
#define IDC_MANUAL_LOCATION_LABEL 216
