// SNMPv1 messages through net-snmp's BER encoder and decoder. The outer message (version,
// community) and the PDU are coded separately so that no net-snmp session is needed.
#include "snmpbase/codec.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmp_impl.h>
#include <net-snmp/library/snmp_logging.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace snmpbase {
namespace {

// Releases the PDU together with its variable list, so each early return in the encoder and
// decoder frees whatever was added so far.
struct PduFree {
  void operator()(netsnmp_pdu* p) const { snmp_free_pdu(p); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduFree>;

// A zeroed PDU of our own: net-snmp's constructor draws ids from unguarded globals, which
// would race between threads that encode at the same time.
PduPtr NewPdu(int command) {
  // The memory must come from calloc because snmp_free_pdu hands it back with free. The zeroing
  // matters too: the variable list has to start as a null pointer for net-snmp to append to it.
  auto* p = static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu)));
  if (p != nullptr) {
    p->command = command;
    p->version = SNMP_VERSION_1;
  }
  return PduPtr(p);
}

constexpr size_t kMaxMessage = 65507;  // largest UDP payload

// net-snmp reports each bad packet on standard error (with no handler at all it falls back
// to it); a caller sees "no message" instead, so a discarding handler is set once.
void Quiet() {
  // A function-local static is initialised once even when several threads arrive together, so the
  // handler is not registered again for every message.
  static const bool quiet = [] {
    snmp_disable_log();
    return netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG) != nullptr;
  }();
  (void)quiet;
}

// Used in both directions: the encoder refuses to build other PDU types and the decoder drops
// them, so traps and bulk requests do not get through.
bool IsKnownPdu(int command) {
  return command == SNMP_MSG_GET || command == SNMP_MSG_GETNEXT || command == SNMP_MSG_RESPONSE ||
         command == SNMP_MSG_SET;
}

// Appends one binding to the PDU, choosing the C type that net-snmp expects for the syntax. The
// locals may go out of scope afterwards because snmp_pdu_add_variable copies both name and value.
// False means the binding cannot be encoded, and the caller then gives up the whole message.
bool AddBinding(netsnmp_pdu* pdu, const Vb& vb) {
  const Oid& id = vb.get_oid();
  // BER packs the first two sub-identifiers into one number, so a shorter name has no proper
  // encoding. The upper limit protects the fixed array filled below.
  if (!id.valid() || id.len() < 2 || id.len() > MAX_OID_LEN) return false;
  oid name[MAX_OID_LEN];
  for (unsigned long i = 0; i < id.len(); ++i) name[i] = id[i];
  size_t name_len = id.len();
  netsnmp_variable_list* v = nullptr;
  switch (vb.get_syntax()) {
    case sNMP_SYNTAX_INT: {
      // net-snmp reads an integer value as a long, so the low 32 bits are made signed first and
      // then widened: 0xFFFFFFFF goes out as -1, not 4294967295.
      long value = static_cast<int32_t>(static_cast<uint32_t>(vb.raw_number()));
      v = snmp_pdu_add_variable(pdu, name, name_len, ASN_INTEGER, &value, sizeof value);
      break;
    }
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_GAUGE32:
    case sNMP_SYNTAX_TIMETICKS: {
      u_long value = static_cast<u_long>(vb.raw_number() & 0xFFFFFFFFull);
      // The syntax constant is passed on as the BER type tag, so the two must have the same value.
      v = snmp_pdu_add_variable(pdu, name, name_len, static_cast<u_char>(vb.get_syntax()), &value, sizeof value);
      break;
    }
    case sNMP_SYNTAX_CNTR64: {
      counter64 value{};
      // net-snmp keeps a 64-bit counter as two halves: 0x0000000100000002 becomes high 1 and low
      // 2.
      value.high = static_cast<u_long>(vb.raw_number() >> 32);
      value.low = static_cast<u_long>(vb.raw_number() & 0xFFFFFFFFull);
      v = snmp_pdu_add_variable(pdu, name, name_len, ASN_COUNTER64, &value, sizeof value);
      break;
    }
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_OPAQUE:
      v = snmp_pdu_add_variable(pdu, name, name_len, static_cast<u_char>(vb.get_syntax()), vb.raw_bytes().data(),
                                vb.raw_bytes().size());
      break;
    case sNMP_SYNTAX_IPADDR: {
      if (vb.raw_bytes().size() != 4) return false;
      // The bytes are copied unchanged into the integer, so they keep their order in memory
      // whatever the byte order of the host.
      in_addr_t value;
      std::memcpy(&value, vb.raw_bytes().data(), 4);
      v = snmp_pdu_add_variable(pdu, name, name_len, ASN_IPADDRESS, &value, 4);
      break;
    }
    case sNMP_SYNTAX_OID: {
      const Oid& value = vb.raw_oid();
      if (value.len() > MAX_OID_LEN) return false;
      oid raw[MAX_OID_LEN];
      for (unsigned long i = 0; i < value.len(); ++i) raw[i] = value[i];
      // The length is given in bytes, not in sub-identifiers.
      v = snmp_pdu_add_variable(pdu, name, name_len, ASN_OBJECT_ID, raw, value.len() * sizeof(oid));
      break;
    }
    case sNMP_SYNTAX_NULL: v = snmp_pdu_add_variable(pdu, name, name_len, ASN_NULL, nullptr, 0); break;
    default: return false;
  }
  return v != nullptr;
}

// The reverse of AddBinding: turns one parsed variable into a Vb. It returns false for a name,
// value or type that a Vb cannot represent, and the decoder then drops the whole message.
bool TakeBinding(const netsnmp_variable_list* var, Vb& out) {
  Oid id(reinterpret_cast<const unsigned long*>(var->name), static_cast<int>(var->name_length));
  if (!id.valid() || id.len() == 0) return false;
  static_assert(sizeof(oid) == sizeof(unsigned long), "net-snmp sub-identifiers are unsigned long");
  out = Vb(id);
  switch (var->type) {
    case ASN_INTEGER:
      if (var->val.integer == nullptr) return false;
      // Keeps the low 32 bits without sign extension, so -1 is stored as 4294967295. The Vb
      // getters turn it back into -1.
      out.set_raw(sNMP_SYNTAX_INT, static_cast<uint32_t>(static_cast<int32_t>(*var->val.integer)), {}, Oid());
      return true;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
      if (var->val.integer == nullptr) return false;
      // The mask removes any upper bits of the long, so a counter above 0x7FFFFFFF does not show
      // up as a huge 64-bit number.
      out.set_raw(var->type, static_cast<uint64_t>(*var->val.integer) & 0xFFFFFFFFull, {}, Oid());
      return true;
    case ASN_COUNTER64:
      if (var->val.counter64 == nullptr) return false;
      out.set_raw(sNMP_SYNTAX_CNTR64,
                  (static_cast<uint64_t>(var->val.counter64->high & 0xFFFFFFFFul) << 32) |
                      (var->val.counter64->low & 0xFFFFFFFFul),
                  {}, Oid());
      return true;
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
    case ASN_IPADDRESS: {
      // A zero-length string may come with a null pointer and is accepted as an empty value; a
      // null pointer with a length is not.
      if (var->val_len > 0 && var->val.string == nullptr) return false;
      if (var->type == ASN_IPADDRESS && var->val_len != 4) return false;
      std::vector<unsigned char> bytes(var->val.string, var->val.string + var->val_len);
      out.set_raw(var->type, 0, std::move(bytes), Oid());
      return true;
    }
    case ASN_OBJECT_ID: {
      // val_len counts bytes, so it is divided by the size of one sub-identifier: 72 bytes at 8
      // each are 9 of them.
      Oid value(reinterpret_cast<const unsigned long*>(var->val.objid), static_cast<int>(var->val_len / sizeof(oid)));
      if (!value.valid()) return false;
      out.set_raw(sNMP_SYNTAX_OID, 0, {}, value);
      return true;
    }
    case ASN_NULL: out.set_null(); return true;
    default: return false;  // not a value SNMPv1 carries
  }
}

}  // namespace

// Builds the PDU in one buffer and the version and community in another, then joins them behind a
// sequence header, since that header needs the total length. Any failure gives an empty vector, so
// a caller needs to test only for that.
std::vector<unsigned char> EncodeMessage(const Message& message) {
  Quiet();
  // The community limit keeps the header fields within the 300-byte head buffer below.
  if (message.community.size() > 255 || !IsKnownPdu(message.pdu_type)) return {};
  PduPtr pdu = NewPdu(message.pdu_type);
  if (!pdu) return {};
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = message.request_id;
  pdu->errstat = message.error_status;
  pdu->errindex = message.error_index;
  for (const Vb& vb : message.vbs)
    if (!AddBinding(pdu.get(), vb)) return {};

  std::vector<unsigned char> body(kMaxMessage);
  size_t room = body.size();
  // On success the return value points just past the last byte written, which gives the length of
  // the body.
  u_char* end = snmp_pdu_build(pdu.get(), body.data(), &room);
  if (end == nullptr) return {};
  size_t body_len = static_cast<size_t>(end - body.data());

  // Version and community, then the PDU, inside one sequence.
  std::vector<unsigned char> head(300);
  size_t head_room = head.size();
  long version = message.version;
  u_char* p =
      asn_build_int(head.data() + 4, &head_room, ASN_UNIVERSAL | ASN_PRIMITIVE | ASN_INTEGER, &version, sizeof version);
  if (p == nullptr) return {};
  p = asn_build_string(p, &head_room, ASN_UNIVERSAL | ASN_PRIMITIVE | ASN_OCTET_STR,
                       reinterpret_cast<const u_char*>(message.community.data()), message.community.size());
  if (p == nullptr) return {};
  size_t fields_len = static_cast<size_t>(p - (head.data() + 4));
  // The four header bytes count towards the datagram limit as well.
  if (fields_len + body_len > kMaxMessage - 4) return {};
  size_t seq_room = 4;
  if (asn_build_sequence(head.data(), &seq_room, ASN_SEQUENCE | ASN_CONSTRUCTOR, fields_len + body_len) == nullptr)
    return {};
  std::vector<unsigned char> out(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(4 + fields_len));
  out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(body_len));
  return out;
}

// Peels off the outer sequence, version and community first, then hands the remaining bytes to the
// PDU parser. The result is all or nothing: one bad binding, an unexpected version or an unknown
// PDU type gives nullopt.
std::optional<Message> DecodeMessage(const unsigned char* data, size_t length) {
  Quiet();
  if (data == nullptr || length < 2 || length > kMaxMessage) return std::nullopt;
  std::vector<u_char> copy(data, data + length);  // the parser takes non-const bytes
  size_t left = copy.size();
  u_char community[256];
  // In and out: the room on entry, the length found on return. The community is later copied by
  // this length, so it may contain zero bytes.
  size_t community_len = sizeof community;
  long version = -1;
  u_char* p = snmp_comstr_parse(copy.data(), &left, community, &community_len, &version);
  if (p == nullptr || version != SNMP_VERSION_1 || community_len > sizeof community) return std::nullopt;

  PduPtr pdu = NewPdu(0);
  if (!pdu) return std::nullopt;
  pdu->version = SNMP_VERSION_1;
  if (snmp_pdu_parse(pdu.get(), p, &left) != 0) return std::nullopt;
  // The command is known only after parsing, because the parser fills it in from the PDU's tag.
  if (!IsKnownPdu(pdu->command)) return std::nullopt;

  Message m;
  m.version = version;
  m.community.assign(reinterpret_cast<const char*>(community), community_len);
  m.pdu_type = static_cast<unsigned char>(pdu->command);
  m.request_id = static_cast<int32_t>(pdu->reqid);
  m.error_status = static_cast<int32_t>(pdu->errstat);
  m.error_index = static_cast<int32_t>(pdu->errindex);
  int count = 0;
  for (const netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable) {
    // Applies the same limit as Pdu, so a decoded list can be moved into one without overflowing
    // it.
    if (++count > PDU_MAX_VBS) return std::nullopt;
    Vb vb;
    if (!TakeBinding(v, vb)) return std::nullopt;
    m.vbs.push_back(std::move(vb));
  }
  return m;
}

}  // namespace snmpbase
