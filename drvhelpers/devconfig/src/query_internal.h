// What one call of the device query shares between the calling thread and the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "devconfig/devconfig.h"
#include "win/windef.h"

namespace devcfg {

// String ids of the library's texts.
inline constexpr UINT kCaptionText = 2, kProgressText = 3, kCancelText = 4, kDiscoveryQuestion = 6;
inline constexpr WORD kProgressDialog = 8000;
inline constexpr int kProgressStatic = 8003;

struct DeviceConfigQuery {
  std::string printer_name;        // as the record holds it (at most 259 characters)
  std::uint8_t* record = nullptr;  // the caller's record; only the worker writes it
  HANDLE printer = nullptr;
  HINSTANCE module = nullptr;  // the library's texts
  HANDLE ready = nullptr;      // the dialog exists
  HANDLE cancel = nullptr;     // named after the printer; only signalled here

  // The open progress dialog: set before the ready event, cleared once the dialog has ended,
  // so the worker's closing command only ever reaches the dialog of this call while it is open.
  std::mutex dialog_lock;
  HWND dialog = nullptr;
  std::atomic<bool> failed{false};
  std::atomic<int> worker_result{0};

  // The SNMP target.
  std::string address;
  bool ipx = false, ipv6 = false;
};

// One GET each: 1 with the value, 0 without. An index of -1 is left out of the identifier.
int ReadSnmpInteger(const DeviceConfigQuery& q, const char* oid, int first, int second, int* value);
int ReadSnmpText(const DeviceConfigQuery& q, const char* oid, int first, int second, std::string* value);

// The Yes/No question and the discovery call: 1 when the discovery dialog ran.
int OfferDeviceDiscovery(DeviceConfigQuery& q, const std::string& port, const std::string& driver);

std::u16string LoadText(HINSTANCE module, UINT id);

}  // namespace devcfg
