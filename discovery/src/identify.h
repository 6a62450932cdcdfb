// Identification of one answering address: what its system object identifier names, which
// family switch admits it, and the texts of the device list row; the silent run's variant,
// the detail query behind the web link, and the SNMP session every operation uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "flavour.h"

class Vb;

namespace disc {

// The objects read (all SNMP version 1, community "public", one binding a request).
inline constexpr const char* kSysObjectIdOid = "1.3.6.1.2.1.1.2.0";
inline constexpr const char* kControllerModelOid = "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.3.1";
inline constexpr const char* kDeviceNameOid = "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1";
inline constexpr const char* kDeviceModelColumn = "1.3.6.1.2.1.25.3.2.1.3";
inline constexpr const char* kLocationOid = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1";
inline constexpr const char* kFaxBoardOid = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.11.1.1";
inline constexpr const char* kPortOid = "1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1";
inline constexpr const char* kReadCommunity = "public";
inline constexpr int kDefaultTimeoutCs = 300;
inline constexpr std::size_t kMaxText = 259;  // every device text fits 260 bytes with its terminator

enum class AddressKind { IPv4, IPv6, IPX, None };
AddressKind ClassifyAddress(std::string_view text);

// What a system object identifier names. Family identifiers match as a prefix on whole
// sub-identifiers (…2.3.150.1 is no family 15); Brackton and the PC identifiers are equal.
enum class Ident { Unknown, Windows, NetSnmp, Brackton, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24 };
Ident ClassifyIdentifier(std::string_view oid);
bool IsPcController(Ident id);
bool IsFamily(Ident id);
// The switch that admits a match in a flavour; 0 when the flavour never admits it.
FamilySwitches SwitchOf(Ident id, Flavour f);
// The silent run's acceptance, by caller code alone.
bool SilentAccepts(Ident id, std::int32_t code);
// The web link names the device's address (else its name).
bool LinksToAddress(Ident id);

// A device answer as list text: the value's printed form cut to 259 bytes, whole characters
// of the ANSI code page.
std::string DeviceText(const Vb& vb);

// One address's SNMP session: the target classified from the text, the socket layer started
// for its life. `timeout_cs` empty keeps the library's time-out and retries.
class DeviceSession {
 public:
  DeviceSession(const std::string& address, std::optional<unsigned long> timeout_cs);
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;
  // The answer's binding, or nothing when the request failed.
  std::optional<Vb> Get(const char* oid);
  std::optional<Vb> GetNext(const char* oid);
  // The answer as list text, empty when the request failed.
  std::string GetText(const char* oid);

 private:
  std::optional<Vb> Ask(const char* oid, bool next);
  struct State;
  std::unique_ptr<State> state_;
};

struct ListedDevice {
  std::string name, address, location, model;
  bool family = false;  // a family device (icon 3) rather than a PC controller (icon 2)
};

struct IdentifyOptions {
  Flavour flavour = Flavour::Printer;
  std::int32_t code = 0;
  FamilySwitches switches = 0;
  std::string hv3310_model_a, hv3310_model_b;  // language strings 67 and 68
  unsigned long timeout_cs = kDefaultTimeoutCs;
};

// "TimeOut" under the client key for the flavour's own codes, else 300.
unsigned long ReadIdentifyTimeout(Flavour f, std::int32_t code);

// The row for an accepted address; nothing for one that does not answer or is not admitted.
std::optional<ListedDevice> IdentifyDevice(const IdentifyOptions& options, const std::string& address);
// The silent run: acceptance by caller code, fixed time-out, the name object always with ".1".
std::optional<ListedDevice> IdentifySilently(std::int32_t code, const std::string& address);
// The web link of a listed row: "http://<address>:8080" ("[v6]") for a device of a listed
// family that answers, else "http://<name>".
std::string LinkTextFor(const std::string& address, const std::string& name);
// The device port object's text, read with the library's defaults; nothing on failure.
std::optional<std::string> ReadPortText(const std::string& address);

}  // namespace disc
