/*
 * Asks an address over SNMP what it is, decides whether it may be listed, and reads the texts of
 * its row. IdentifyDevice turns the system object identifier into an Ident, the Ident into a
 * family switch, and reads the row only once that switch is found on; IdentifySilently takes the
 * same path with a table of caller codes in place of the switches. Each operation builds its own
 * DeviceSession, so they share no state, and a request that fails simply gives no value.
 */
#include "identify.h"

#include <cctype>
#include <cstring>

#include "address_text.h"
#include "docmon_settings.h"
#include "link.h"
#include "plat/codepage.h"
#include "snmpbase/snmpbase.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace disc {
namespace {

constexpr const char* kWindowsId = "1.3.6.1.4.1.311.1.1.3.1.2";
constexpr const char* kNetSnmpId = "1.3.6.1.4.1.8072.3.2.10";
constexpr const char* kBracktonIds[] = {"1.3.6.1.4.1.7261.2.3.14.1", "1.3.6.1.4.1.7261.2.3.14.2"};
constexpr const char* kFamilyBase = "1.3.6.1.4.1.7261.2.3.";
constexpr const char* kHV3320Model = "HV-3320";

// `oid` is `prefix` or lies below it.
bool UnderPrefix(std::string_view oid, std::string_view prefix) {
  // Equal lengths are settled first, so the character after the prefix is read only when there is
  // one.
  return oid.size() >= prefix.size() && oid.compare(0, prefix.size(), prefix) == 0 &&
         (oid.size() == prefix.size() || oid[prefix.size()] == '.');
}

bool InCodes(std::int32_t code, std::initializer_list<std::int32_t> codes) {
  for (std::int32_t c : codes)
    if (c == code) return true;
  return false;
}

}  // namespace

// Apart from IPv6 only the length decides: 15 is the longest dotted IPv4 address, 255.255.255.255.
// The content is not checked here, so a short host name also comes out as IPv4.
AddressKind ClassifyAddress(std::string_view text) {
  if (IsIPv6Text(text)) return AddressKind::IPv6;
  if (text.size() <= 15) return AddressKind::IPv4;
  if (text.size() <= 21) return AddressKind::IPX;
  return AddressKind::None;
}

Ident ClassifyIdentifier(std::string_view oid) {
  // The printed form may begin with a dot, which the constants above do not have.
  if (!oid.empty() && oid.front() == '.') oid.remove_prefix(1);
  if (EqualNoCase(oid, kWindowsId)) return Ident::Windows;
  if (EqualNoCase(oid, kNetSnmpId)) return Ident::NetSnmp;
  for (const char* b : kBracktonIds)
    if (EqualNoCase(oid, b)) return Ident::Brackton;
  // Families in the order they are tested: 15 to 21, then 24, then 22, then 23.
  struct Row {
    const char* number;
    Ident id;
  };
  static constexpr Row kFamilies[] = {{"15", Ident::F15}, {"16", Ident::F16}, {"17", Ident::F17}, {"18", Ident::F18},
                                      {"19", Ident::F19}, {"20", Ident::F20}, {"21", Ident::F21}, {"24", Ident::F24},
                                      {"22", Ident::F22}, {"23", Ident::F23}};
  // Whole sub-identifiers are compared, so at most one row can match. For example, the family base
  // followed by 15.4 gives F15.
  for (const Row& r : kFamilies)
    if (UnderPrefix(oid, std::string(kFamilyBase) + r.number)) return r.id;
  return Ident::Unknown;
}

bool IsPcController(Ident id) { return id == Ident::Windows || id == Ident::NetSnmp; }

// Brackton counts as a family too, although it is matched by whole identifiers and not under the
// family base.
bool IsFamily(Ident id) { return id != Ident::Unknown && !IsPcController(id); }

// NetSnmp falls to the default 0, so such a controller gets in only through the model check in
// IdentifyDevice. F24 shares the switch of family 21, and F23 that of family 22, in the flavours
// named here.
FamilySwitches SwitchOf(Ident id, Flavour f) {
  switch (id) {
    case Ident::Windows: return kXQ2;
    case Ident::Brackton: return kBrackton;
    case Ident::F15: return kKestrin;
    case Ident::F16: return kDravo;
    case Ident::F17: return kUstrelMavo;
    case Ident::F18: return kVarneth;
    case Ident::F19: return kFamily19;
    case Ident::F20: return kFamily20;
    case Ident::F21: return kFamily21;
    case Ident::F24: return f == Flavour::Twain || f == Flavour::AddressBook ? kFamily21 : 0;
    case Ident::F22: return kFamily22;
    case Ident::F23: return f == Flavour::Twain ? kFamily22 : 0;
    default: return 0;
  }
}

// Code 5 takes Brackton alone, while 103 takes all eight kinds listed. PC controllers, F21, F23
// and F24 are refused for every code.
bool SilentAccepts(Ident id, std::int32_t code) {
  switch (id) {
    case Ident::Brackton: return InCodes(code, {5, 94, 103});
    case Ident::F15: return InCodes(code, {4, 94, 103});
    case Ident::F16: return InCodes(code, {12, 94, 103});
    case Ident::F17: return InCodes(code, {19, 93, 94, 102, 103});
    case Ident::F18: return InCodes(code, {28, 92, 93, 94, 100, 101, 102, 103});
    case Ident::F19: return InCodes(code, {88, 91, 92, 93, 94, 100, 101, 102, 103});
    case Ident::F20: return InCodes(code, {89, 91, 92, 93, 94, 101, 102, 103});
    case Ident::F22: return InCodes(code, {96, 100, 101, 102, 103});
    default: return false;
  }
}

bool LinksToAddress(Ident id) { return IsFamily(id) && id != Ident::F23; }

std::string DeviceText(const Vb& vb) { return plat::CutAtCharacter(CP_ACP, vb.get_printable_value(), kMaxText); }

// Kept out of the header so that its users do not need the SNMP library's types.
struct DeviceSession::State {
  int udp_status = 0, ipx_status = 0;
  std::unique_ptr<Snmp> udp, ipx;
  CTarget target;
  bool use_ipx = false;
};

DeviceSession::DeviceSession(const std::string& address, std::optional<unsigned long> timeout_cs)
    : state_(std::make_unique<State>()) {
  // The socket layer must be up before the first Snmp object is made; the destructor undoes both
  // in reverse.
  Snmp::socket_startup();
  const AddressKind kind = ClassifyAddress(address);
  state_->udp = std::make_unique<Snmp>(state_->udp_status, 0, kind == AddressKind::IPv6);
  state_->ipx = std::make_unique<Snmp>(state_->ipx_status, IpxSockAddress());
  state_->target.set_readcommunity(kReadCommunity);
  state_->target.set_version(version1);
  // Counted in hundredths of a second, so the default of 300 is three seconds.
  if (timeout_cs) state_->target.set_timeout(*timeout_cs);
  switch (kind) {
    case AddressKind::IPv4:
    case AddressKind::IPv6: state_->target.set_address(UdpAddress(address.c_str())); break;
    case AddressKind::IPX:
      state_->use_ipx = true;
      state_->target.set_address(IpxAddress(address.c_str()));
      break;
    case AddressKind::None: break;  // no address: every request fails
  }
}

DeviceSession::~DeviceSession() {
  // Both sessions are dropped by hand because the members would otherwise be destroyed only after
  // socket_cleanup.
  state_->udp.reset();
  state_->ipx.reset();
  Snmp::socket_cleanup();
}

std::optional<Vb> DeviceSession::Get(const char* oid) { return Ask(oid, false); }
std::optional<Vb> DeviceSession::GetNext(const char* oid) { return Ask(oid, true); }

std::optional<Vb> DeviceSession::Ask(const char* oid, bool next) {
  // An address of no known kind leaves the target without one, so the request ends here and
  // nothing is sent.
  if (!state_->target.valid()) return std::nullopt;
  Pdu pdu;
  pdu += Vb(Oid(oid));
  Snmp& snmp = state_->use_ipx ? *state_->ipx : *state_->udp;
  const int status = next ? snmp.get_next(pdu, state_->target) : snmp.get(pdu, state_->target);
  Vb vb;
  // A request that succeeds but carries no binding counts as a failure too.
  if (status != SNMP_CLASS_SUCCESS || !pdu.get_vb(vb, 0)) return std::nullopt;
  return vb;
}

// Failure and an empty answer look alike here; use Get where the difference matters.
std::string DeviceSession::GetText(const char* oid) {
  const auto vb = Get(oid);
  return vb ? DeviceText(*vb) : std::string();
}

unsigned long ReadIdentifyTimeout(Flavour f, std::int32_t code) {
  if (!AcceptsCode(f, code)) return kDefaultTimeoutCs;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kClientKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return kDefaultTimeoutCs;
  DWORD value = 0, cb = sizeof value;
  // A stored value longer than 4 bytes makes the query fail and gives the default. A stored 0 is
  // returned as 0.
  const LONG rc = RegQueryValueExA(key, "TimeOut", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cb);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? value : kDefaultTimeoutCs;
}

namespace {

// The three reads of an accepted device.
ListedDevice ReadRow(DeviceSession& session, const std::string& address, bool family) {
  ListedDevice row;
  row.address = address;
  row.family = family;
  // Family devices answer the name object one sub-identifier deeper. The temporary string lives
  // until GetText returns, so its pointer stays valid for the call.
  row.name = session.GetText(family ? (std::string(kDeviceNameOid) + ".1").c_str() : kDeviceNameOid);
  // The constant names a column without an instance, so get-next is used to reach the first entry
  // after it.
  if (const auto next = session.GetNext(kDeviceModelColumn)) row.model = DeviceText(*next);
  row.location = session.GetText(kLocationOid);
  return row;
}

}  // namespace

// The checks run from cheap to costly: one request for the identifier, one more for a PC
// controller's model, then the fax board, and the three row texts only for an accepted device.
std::optional<ListedDevice> IdentifyDevice(const IdentifyOptions& o, const std::string& address) {
  DeviceSession session(address, o.timeout_cs);
  const auto sys = session.Get(kSysObjectIdOid);
  if (!sys) return std::nullopt;
  const std::string oid = sys->get_printable_value();
  if (oid.empty()) return std::nullopt;
  const Ident id = ClassifyIdentifier(oid);
  bool admitted = false;
  if (IsPcController(id)) {
    if (const auto model = session.Get(kControllerModelOid)) {
      const std::string text = DeviceText(*model);
      // An empty language string (no language library) marks nothing.
      const bool hv3310 = (!o.hv3310_model_a.empty() && EqualNoCase(text, o.hv3310_model_a)) ||
                          (!o.hv3310_model_b.empty() && EqualNoCase(text, o.hv3310_model_b));
      if (hv3310 || EqualNoCase(text, kHV3320Model)) {
        // A recognised model is decided by its own switch alone. A Windows controller that reports
        // HV-3320 is refused when only kXQ2 is on, and does not fall through to the test below.
        if (!(o.switches & (hv3310 ? kHV3310 : kHV3320))) return std::nullopt;
        admitted = true;
      }
    }
  }
  // Families arrive here, as do controllers whose model was not read or not recognised; a Windows
  // one can still enter by kXQ2.
  if (!admitted) {
    const FamilySwitches sw = SwitchOf(id, o.flavour);
    if (!sw || !(o.switches & sw)) return std::nullopt;
  }
  // The address book lists a PC controller only when it has a fax board.
  if (IsPcController(id) && o.flavour == Flavour::AddressBook && AcceptsCode(o.flavour, o.code)) {
    const auto fax = session.Get(kFaxBoardOid);
    int board = 0;
    // No answer, a value that is not a number, and 4 all count as having no fax board.
    if (!fax || fax->get_value(board) != SNMP_CLASS_SUCCESS || board == 4) return std::nullopt;
  }
  return ReadRow(session, address, IsFamily(id));
}

std::optional<ListedDevice> IdentifySilently(std::int32_t code, const std::string& address) {
  DeviceSession session(address, kDefaultTimeoutCs);
  const auto sys = session.Get(kSysObjectIdOid);
  if (!sys) return std::nullopt;
  const std::string oid = sys->get_printable_value();
  if (oid.empty() || !SilentAccepts(ClassifyIdentifier(oid), code)) return std::nullopt;
  // SilentAccepts refuses PC controllers and unknown identifiers, so whatever gets this far is a
  // family device.
  return ReadRow(session, address, true);
}

// Sends a request each time it is called, and waits out the library's time-out if the device is
// silent. No answer and a kind that LinksToAddress refuses both lead to the name.
std::string LinkTextFor(const std::string& address, const std::string& name) {
  DeviceSession session(address, std::nullopt);
  const auto sys = session.Get(kSysObjectIdOid);
  if (sys && LinksToAddress(ClassifyIdentifier(sys->get_printable_value())))
    return DeviceLinkUrl(address);
  return "http://" + name;
}

// An answer with empty text is still a value, so callers can tell it from a device that did not
// answer.
std::optional<std::string> ReadPortText(const std::string& address) {
  DeviceSession session(address, std::nullopt);
  const auto vb = session.Get(kPortOid);
  if (!vb) return std::nullopt;
  return DeviceText(*vb);
}

}  // namespace disc
