/*
 * Holds SNMP variable bindings and the PDUs that group them. A Vb keeps a syntax tag beside three
 * stores: a number, a byte vector and an Oid. The tag decides which store counts, so the setters
 * here write the tag and all three stores together, and no stale value survives a change of
 * syntax. The typed getters check the tag first and leave the output untouched on a mismatch. A
 * Pdu is a bounded list of Vb values with a validity flag that an oversized or null input turns
 * off.
 */
#include "snmpbase/binding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Cuts v to 32 bits, then sign-extends it into the 64-bit store: -1 becomes 0xFFFFFFFFFFFFFFFF.
// The decoder stores -1 as 0x00000000FFFFFFFF instead, which is why readers of an integer must
// look at the low 32 bits only.
void Vb::SetInteger(SmiUINT32 syntax, int64_t v) {
  syntax_ = syntax;
  number_ = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
  bytes_.clear();
  oid_value_ = Oid();
}

void Vb::set_value(const OctetStr& value) {
  syntax_ = sNMP_SYNTAX_OCTETS;
  number_ = 0;
  bytes_.assign(value.data(), value.data() + value.len());
  oid_value_ = Oid();
}

void Vb::set_value(const Oid& value) {
  syntax_ = sNMP_SYNTAX_OID;
  number_ = 0;
  bytes_.clear();
  oid_value_ = value;
}

// Keeps the address as four bytes in the order bytes() gives. An invalid or non-IPv4 address still
// gets the IP address syntax, with four zero bytes as its value.
void Vb::set_value(const IpAddress& value) {
  syntax_ = sNMP_SYNTAX_IPADDR;
  number_ = 0;
  bytes_.assign(4, 0);
  if (value.valid() && value.get_ip_version() == IpAddress::version_ipv4) std::memcpy(bytes_.data(), value.bytes(), 4);
  oid_value_ = Oid();
}

// Masks everything but a 64-bit counter to 32 bits, so 0x100000005 stored as a gauge reads back as
// 5.
void Vb::set_unsigned(SmiUINT32 syntax, uint64_t value) {
  syntax_ = syntax;
  number_ = syntax == sNMP_SYNTAX_CNTR64 ? value : (value & 0xFFFFFFFFull);
  bytes_.clear();
  oid_value_ = Oid();
}

void Vb::set_null() {
  syntax_ = sNMP_SYNTAX_NULL;
  number_ = 0;
  bytes_.clear();
  oid_value_ = Oid();
}

// Stores the parts as given, with no masking and no check that they suit the syntax. The caller
// must pass a consistent set, as the message decoder does.
void Vb::set_raw(SmiUINT32 syntax, uint64_t number, std::vector<unsigned char> bytes, Oid oid_value) {
  syntax_ = syntax;
  number_ = number;
  bytes_ = std::move(bytes);
  oid_value_ = std::move(oid_value);
}

namespace {
bool IsUnsigned32(SmiUINT32 s) {
  return s == sNMP_SYNTAX_CNTR32 || s == sNMP_SYNTAX_GAUGE32 || s == sNMP_SYNTAX_TIMETICKS;
}
}  // namespace

// Going through uint32_t first drops the upper half of the store, so both stored forms of a
// negative number give the same result.
int Vb::get_value(int& out) const {
  if (syntax_ != sNMP_SYNTAX_INT) return SNMP_CLASS_INVALID;
  out = static_cast<int32_t>(static_cast<uint32_t>(number_));
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(long& out) const {
  if (syntax_ != sNMP_SYNTAX_INT) return SNMP_CLASS_INVALID;
  out = static_cast<int32_t>(static_cast<uint32_t>(number_));
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(unsigned int& out) const {
  if (!IsUnsigned32(syntax_)) return SNMP_CLASS_INVALID;
  out = static_cast<unsigned int>(number_);
  return SNMP_CLASS_SUCCESS;
}

// Takes the 32-bit unsigned kinds as well as the 64-bit counter, whereas the unsigned int overload
// refuses the counter because it could not hold it.
int Vb::get_value(unsigned long& out) const {
  if (!IsUnsigned32(syntax_) && syntax_ != sNMP_SYNTAX_CNTR64) return SNMP_CLASS_INVALID;
  out = static_cast<unsigned long>(number_);
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(OctetStr& out) const {
  if (syntax_ != sNMP_SYNTAX_OCTETS && syntax_ != sNMP_SYNTAX_IPADDR && syntax_ != sNMP_SYNTAX_OPAQUE)
    return SNMP_CLASS_INVALID;
  out.set_data(bytes_.data(), static_cast<unsigned long>(bytes_.size()));
  return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(Oid& out) const {
  if (syntax_ != sNMP_SYNTAX_OID) return SNMP_CLASS_INVALID;
  out = oid_value_;
  return SNMP_CLASS_SUCCESS;
}

// Rebuilds the address by formatting the four bytes as dotted text and assigning that. The longest
// text has 15 characters, so 16 with the terminator is enough.
int Vb::get_value(IpAddress& out) const {
  if (syntax_ != sNMP_SYNTAX_IPADDR || bytes_.size() != 4) return SNMP_CLASS_INVALID;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
  out = text;
  return SNMP_CLASS_SUCCESS;
}

// Copies what fits and reports success even when the value is cut. With 10 stored bytes,
// max_length 8 and a terminator wanted, room is 7, seven bytes are copied, buffer[7] is 0 and
// length is 7; the terminator is not counted. IP addresses are refused here, though the OctetStr
// overload takes them.
int Vb::get_value(unsigned char* buffer, unsigned long& length, unsigned long max_length, bool add_null_byte) const {
  if (syntax_ != sNMP_SYNTAX_OCTETS && syntax_ != sNMP_SYNTAX_OPAQUE) return SNMP_CLASS_INVALID;
  if (buffer == nullptr || max_length == 0) {
    length = 0;
    return SNMP_CLASS_SUCCESS;
  }
  unsigned long room = add_null_byte ? max_length - 1 : max_length;
  unsigned long n = std::min<unsigned long>(room, static_cast<unsigned long>(bytes_.size()));
  if (n) std::memcpy(buffer, bytes_.data(), n);
  if (add_null_byte) buffer[n] = 0;
  length = n;
  return SNMP_CLASS_SUCCESS;
}

// Always asks for a terminator, so a successful call with a non-empty buffer leaves a C string. On
// a syntax mismatch the buffer is not touched.
int Vb::get_value(char* buffer, unsigned long buffer_size) const {
  unsigned long length = 0;
  return get_value(reinterpret_cast<unsigned char*>(buffer), length, buffer_size, true);
}

// The text lives in printable_, so the returned pointer is good until the next call on the same Vb
// or the end of that Vb. An unhandled syntax, null included, gives an empty string.
const char* Vb::get_printable_value() const {
  char b[64];
  switch (syntax_) {
    case sNMP_SYNTAX_INT: printable_ = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(number_))); break;
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_GAUGE32:
    case sNMP_SYNTAX_CNTR64: printable_ = std::to_string(number_); break;
    // Ticks are hundredths of a second. 12345678 ticks give 1 day, then 34 % 24 = 10 hours, 2057 %
    // 60 = 17 minutes, 123456 % 60 = 36 seconds and 78 hundredths: "1 days, 10:17:36.78".
    case sNMP_SYNTAX_TIMETICKS: {
      uint64_t t = number_;
      std::snprintf(b, sizeof b, "%llu days, %02lluh:%02llum:%02llus.%02llu",
                    static_cast<unsigned long long>(t / 8640000), static_cast<unsigned long long>(t / 360000 % 24),
                    static_cast<unsigned long long>(t / 6000 % 60), static_cast<unsigned long long>(t / 100 % 60),
                    static_cast<unsigned long long>(t % 100));
      printable_ = b;
      break;
    }
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_OPAQUE:
      printable_ = OctetStr(bytes_.data(), static_cast<unsigned long>(bytes_.size())).get_printable();
      break;
    case sNMP_SYNTAX_OID: printable_ = oid_value_.get_printable(); break;
    case sNMP_SYNTAX_IPADDR:
      if (bytes_.size() == 4) {
        std::snprintf(b, sizeof b, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
        printable_ = b;
      } else {
        printable_.clear();
      }
      break;
    default: printable_.clear();
  }
  return printable_.c_str();
}

// A bad count, or a null array with a positive count, leaves an empty PDU marked invalid. A count
// of 0 is accepted even with a null array.
Pdu::Pdu(const Vb* vbs, int count) {
  if (count < 0 || count > PDU_MAX_VBS || (count > 0 && vbs == nullptr)) {
    valid_ = false;
    return;
  }
  vbs_.assign(vbs, vbs + count);
}

// When the list is full the new binding is dropped and the PDU turns invalid, but the bindings
// already held stay.
Pdu& Pdu::operator+=(const Vb& vb) {
  if (vbs_.size() >= PDU_MAX_VBS) {
    valid_ = false;
    return *this;
  }
  vbs_.push_back(vb);
  return *this;
}

bool Pdu::get_vb(Vb& out, int index) const {
  if (index < 0 || index >= get_vb_count()) return false;
  out = vbs_[static_cast<size_t>(index)];
  return true;
}

bool Pdu::set_vb(const Vb& vb, int index) {
  if (index < 0 || index >= get_vb_count()) return false;
  vbs_[static_cast<size_t>(index)] = vb;
  return true;
}

// Removes bindings from the end; a count at or above the size empties the list. It also makes the
// PDU valid again, so one that overflowed can be used after trimming.
bool Pdu::trim(int count) {
  if (count < 1) return false;
  size_t n = static_cast<size_t>(count);
  vbs_.resize(n >= vbs_.size() ? 0 : vbs_.size() - n);
  valid_ = true;
  return true;
}

bool Pdu::delete_vb(int index) {
  if (index < 0 || index >= get_vb_count()) return false;
  vbs_.erase(vbs_.begin() + index);
  return true;
}

void Pdu::clear() {
  vbs_.clear();
  valid_ = true;
  error_status_ = error_index_ = 0;
  request_id_ = 0;
}
