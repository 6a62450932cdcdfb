// The device queries: printer to device address, address to SNMP sessions, reads under the
// maker's private MIB, result. Each call builds and releases everything it uses. The dialogs
// and messages a query shows come through a QueryUi, so the course runs without windows too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mfpquery/address.h"
#include "win/windef.h"

namespace mfpq {

class QueryUi {
 public:
  virtual ~QueryUi() = default;
  // "Could not connect to the MFP device".
  virtual void ShowConnectError() = 0;
  // The department-code dialog on `code` (at least 6 bytes): true with the confirmed code in
  // the buffer, false when cancelled (buffer unchanged).
  virtual bool AskDepartmentCode(char* code) = 0;
  // The box-password dialog: true with the text entered, false when cancelled.
  virtual bool AskBoxPassword(const std::string& current, std::string* entered) = 0;
};

// One box of the list GetBoxInfo hands out, in global memory; the caller frees every node.
struct BoxInfoNode {
  char number[64];
  char name[68];
  BoxInfoNode* next;
};
static_assert(sizeof(BoxInfoNode) == (sizeof(void*) == 8 ? 144 : 136));

inline constexpr const char* kPrivateMib = "1.3.6.1.4.1.7261.2.3.50";

int IsUserAccountEnforced(const char* printer, const char* family, HANDLE handle, QueryUi& ui);
int IsDeptCodeEnforced(const char* printer, const char* family, HANDLE handle, QueryUi& ui);
int IsValidDeptCodeBrk(const char* printer, const char* family, char* code, HANDLE handle, QueryUi& ui);

int GetBoxInfo(const char* printer, int family, BoxInfoNode** first, HANDLE handle);
int GetBoxInfo9x(const char* printer, const char* family, const char* path);
int GetBoxStatus(const char* printer, const char* family, HANDLE handle);
int CheckBoxPassword(const char* printer, const char* family, const char* box, const char* password, char* output,
                     HANDLE handle, QueryUi& ui);
std::string BuildBoxPasswordOid(int value);
int TestBoxBit(int box, const unsigned char* bitmap);
// A department code that may become an OID instance: 0 to 5 ASCII digits.
bool IsDepartmentCodeText(const char* code);

void AbvPrinterCheck(const char* printer, const char* family, char* output, HANDLE handle);
class DeviceQuery;
// The fax and mail course of AbvPrinterCheck on a query whose address is already resolved:
// the code ("f", 't'/'f', "m", 't'/'f') into `output` (5 bytes); the sessions are opened on
// `channel` when given, else on the address's own.
void AbvCheckOn(DeviceQuery& q, char* output, std::optional<Channel> channel = std::nullopt);
int GetMFPModel(const char* printer, const char* family, HANDLE handle);
int GetHSPStatus(const char* printer, const char* family, HANDLE handle);
int IsBlackFreeModeEnabled(const char* printer, const char* family, HANDLE handle, QueryUi& ui);
int IsBracktonPrinter(const char* address);

int GetControllerAddress(HANDLE handle, int family, char* address);
int GetControllerAddressforFax(int family, char* address, const char* printer, HANDLE handle);

}  // namespace mfpq
