// The browser's current device and the device list dialog that changes it.
#pragma once

#include <afx/afxcmn.h>
#include <afx/afxwin.h>

#include <atomic>
#include <string>
#include <vector>

// The browser's current device: name and address, UTF-8 texts of up to 256 characters.
extern char g_szDeviceName[257];
extern char g_szDeviceAddress[257];
// The automatic-download setting in force; 0 once the saved configuration was discarded.
extern std::atomic<int> g_nLastADSetting;
inline constexpr const char* kAutoDownloadKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Automatic DownLoad";

// One device of the last network discovery.
struct DeviceRecord {
  std::string name, address, model, location;
};

// What the discovery handed over under the "Twain" key: the device it chose last and every
// device it listed (the index of the last one read; -1 when none).
extern char g_szChosenAddress[257];
extern char g_szChosenName[257];
extern std::vector<DeviceRecord> g_devices;
extern int g_nLastDeviceIndex;
// The name of the document list's last view.
extern char g_szLastView[257];
inline constexpr const char* kLastSelectedKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\LastSelected";

// Reads the chosen device from the "Twain" key (0, reading nothing more, when its address or
// name is missing), then, for the "LastSelected" key, the device name, view, device address,
// "Shrink To Half" and "Thumbnail Size" (into *thumb_size) in that order, ending with 0 at the
// first value missing; for the "Twain" key, the device list ("Name<n>" and "Address<n>" must
// both be present; a missing model or location is empty). 1 when all was read.
BOOL ReadBrowserSettings(const char* key, int* thumb_size);

// Dialog 4041: the devices of the last discovery in a report list; OK makes the chosen one the
// current device (a different address discards the automatic-download configuration).
// End codes 1 (OK) and 2 (Cancel).
class CSHLIBMfpList : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBMfpList(std::vector<DeviceRecord> devices, CWnd* parent = nullptr)
      : CDialog(4041, parent), m_devices(std::move(devices)) {}
  // The devices of the last discovery as ReadBrowserSettings read them.
  explicit CSHLIBMfpList(CWnd* parent = nullptr) : CSHLIBMfpList(g_devices, parent) {}
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnListSetFocus(NMHDR* header, LRESULT* result);

 private:
  void AddRows();
  void Arrange();

  std::vector<DeviceRecord> m_devices;
  CListCtrl m_list;
  CImageList m_images;
  int m_nSelected = -1;
  int m_nListWidth = 0, m_nListRight = 0, m_nListBottom = 0;
};
