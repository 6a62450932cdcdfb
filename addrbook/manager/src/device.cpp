// Registry values of the fetch paths and the SNMP requests to the device.
#include "device.h"

#include <algorithm>
#include <cstring>

#include "plat/codepage.h"
#include "snmpbase/snmpbase.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace abmanager {

namespace {

// Reads and writes per-user registry values for a device fetch and asks the device for single
// values over SNMP. StartDeviceFetch looks up the numbered address and name of a device and
// records them as the last ones retrieved, showing a message when a step fails. DeviceQuery then
// works on its own: Open sorts the address by kind, opens the sessions and picks one, and
// GetInteger and GetText send their requests through it. They fail until Open has returned kOk.
std::u16string Numbered(const char16_t* name, std::int32_t n) {
  std::string digits = std::to_string(n);
  return std::u16string(name) + std::u16string(digits.begin(), digits.end());
}

enum class Kind { kNone, kIpv4, kIpv6, kIpx };

Kind Classify(const std::string& text) {
  if (IsIPv6Literal(text.c_str())) return Kind::kIpv6;
  auto colons = std::count(text.begin(), text.end(), ':');
  if (colons == 1 && text.size() >= 16 && text.size() <= 21) return Kind::kIpx;
  if (colons == 0 && text.size() <= 15) return Kind::kIpv4;
  return Kind::kNone;
}

}  // namespace

std::optional<std::string> ReadText(const char16_t* key_name, const std::u16string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  // The extra element stays zero, as the query may fill only 128 characters. A longer value makes
  // the query fail and is not cut.
  char16_t buffer[129] = {};  // 256 bytes of text
  DWORD type = 0, size = 256;
  LONG rc = RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::u16string text(buffer, size / sizeof(char16_t));
  if (auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return plat::ToAnsi(text);
}

std::optional<std::uint32_t> ReadDword(const char16_t* key_name, const char16_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, data = 0, size = sizeof data;
  LONG rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return data;
}

EntryStatus ReadDeviceEntry(std::int32_t index, DeviceEntry* entry) {
  HKEY key = nullptr;
  // The key is opened only to tell a missing key from a missing value, since ReadText gives
  // nullopt for both.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kClientBookKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return EntryStatus::kNoKey;
  RegCloseKey(key);
  auto address = ReadText(kClientBookKey, Numbered(u"Address", index));
  auto name = address ? ReadText(kClientBookKey, Numbered(u"Name", index)) : std::nullopt;
  // Index 3 needs both Address3 and Name3. The entry is filled only when both were read, so a
  // failure leaves it as it was.
  if (!address || !name) return EntryStatus::kMissingValue;
  entry->address = *address;
  entry->name = *name;
  return EntryStatus::kOk;
}

namespace {
bool SetText(HKEY key, const char16_t* value, const std::string& text) {
  std::u16string wide = plat::FromAnsi(text);
  // The size is in bytes and leaves out the terminator, so readers must go by the stored size as
  // ReadText does.
  return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.data()),
                        static_cast<DWORD>(wide.size() * sizeof(char16_t))) == ERROR_SUCCESS;
}
}  // namespace

bool WriteLastRetrieved(Language& language, const DeviceEntry& entry) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    language.Show(text::kRegistryFailed, Box::kWarning);
    return false;
  }
  // The name is written only after the address succeeded. If the name then fails, the new address
  // stays in the registry.
  bool ok = SetText(key, u"Last Retrieved", entry.address) && SetText(key, u"Last RetName", entry.name);
  RegCloseKey(key);
  if (!ok) language.Show(text::kRegistryFailed, Box::kErrorModeless);
  return ok;
}

bool StartDeviceFetch(Language& language, std::int32_t index, DeviceEntry* entry) {
  if (index == -1) {
    language.Show(text::kNoDevice, Box::kWarning);
    return false;
  }
  switch (ReadDeviceEntry(index, entry)) {
    case EntryStatus::kNoKey: language.Show(text::kNoDevice, Box::kWarning); return false;
    case EntryStatus::kMissingValue: language.Show(text::kRegistryFailed, Box::kError); return false;
    case EntryStatus::kOk: break;
  }
  // The entry is already filled at this point, even if this write fails and the result is false.
  return WriteLastRetrieved(language, *entry);
}

// Shows no message on failure, unlike WriteLastRetrieved, and does not create a missing key.
bool WriteSettingText(const char16_t* value, const std::string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  bool ok = SetText(key, value, text);
  RegCloseKey(key);
  return ok;
}

std::uint32_t ReadTimeoutSetting() {
  constexpr DWORD kDefault = 300;
  HKEY key = nullptr;
  // Write access is requested as well, so that a missing value can be filled in below. If the key
  // can be neither opened nor created, 300 (3 seconds) is returned and nothing is stored.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return kDefault;
    RegSetValueExW(key, u"TimeOut", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kDefault), sizeof kDefault);
  }
  DWORD type = 0, value = 0, size = sizeof value;
  // A value of another type or size is replaced by the default too. A stored 0 is a valid DWORD
  // and is returned as it is.
  if (RegQueryValueExW(key, u"TimeOut", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    value = kDefault;
    RegSetValueExW(key, u"TimeOut", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
  return value;
}

struct DeviceQuery::State {
  bool started = false;
  Kind kind = Kind::kNone;
  int udp_status = SNMP_CLASS_TL_FAILED, ipx_status = SNMP_CLASS_TL_FAILED;
  std::unique_ptr<Snmp> udp, ipx;
  CTarget target;
  Snmp* session = nullptr;
};

DeviceQuery::DeviceQuery() : state_(std::make_unique<State>()) {}

DeviceQuery::~DeviceQuery() {
  // The sessions hold sockets, so they must go before socket_cleanup, which runs only if Open
  // called socket_startup.
  state_->udp.reset();
  state_->ipx.reset();
  if (state_->started) Snmp::socket_cleanup();
}

DeviceQuery::Start DeviceQuery::Open(const std::string& address) {
  State& s = *state_;
  Snmp::socket_startup();
  s.started = true;
  s.kind = Classify(address);
  if (s.kind == Kind::kIpv4 || s.kind == Kind::kIpv6) s.target.set_address(UdpAddress(address.c_str()));
  if (s.kind == Kind::kIpx) s.target.set_address(IpxSockAddress(address.c_str()));
  s.udp = std::make_unique<Snmp>(s.udp_status, 0, s.kind == Kind::kIpv6);
  s.ipx = std::make_unique<Snmp>(s.ipx_status, IpxSockAddress());
  // Both transports are tried whatever the address kind, and this result needs both to fail. It is
  // tested before the address, so a bad address on a machine without either transport gives
  // kNoSocket.
  if (s.udp_status != SNMP_CLASS_SUCCESS && s.ipx_status != SNMP_CLASS_SUCCESS) return Start::kNoSocket;
  if (s.kind == Kind::kNone || !s.target.valid() || !*s.target.address().get_printable()) return Start::kNoAddress;
  // The session is set only after all checks, so after a failed first Open it is still null and
  // GetOne refuses to send.
  s.session = s.kind == Kind::kIpx ? s.ipx.get() : s.udp.get();
  s.target.set_timeout(ReadTimeoutSetting());
  return Start::kOk;
}

namespace {
bool GetOne(Snmp* session, CTarget& target, const char* oid, Vb* out) {
  if (!session) return false;
  Pdu pdu;
  pdu += Vb(Oid(oid));
  // The call blocks until an answer or the time-out, and the answer replaces the contents of the
  // same Pdu, from which the first value is taken.
  if (session->get(pdu, target) != SNMP_CLASS_SUCCESS) return false;
  return pdu.get_vb(*out, 0);
}
}  // namespace

bool DeviceQuery::GetInteger(const char* oid, std::int32_t* value) {
  Vb vb;
  if (!GetOne(state_->session, state_->target, oid, &vb)) return false;
  long v = 0;
  // A value that is not an integer fails here, and the caller's variable keeps its old content.
  if (vb.get_value(v) != SNMP_CLASS_SUCCESS) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

bool DeviceQuery::GetText(const char* oid, std::size_t max, std::string* value) {
  Vb vb;
  if (!GetOne(state_->session, state_->target, oid, &vb)) return false;
  unsigned char buffer[256] = {};
  unsigned long length = 0;
  if (vb.get_value(buffer, length, sizeof buffer) != SNMP_CLASS_SUCCESS) return false;
  std::string text(reinterpret_cast<const char*>(buffer), length);
  // The NUL cut comes before the limit: eight bytes made of HV3320 and two NULs become HV3320, and
  // a max of 4 then leaves HV33.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.size() > max) text.resize(max);
  *value = std::move(text);
  explicit_bzero(buffer, sizeof buffer);
  return true;
}

}  // namespace abmanager
