// A variable binding: an object identifier and its value with the value's syntax.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snmpbase/addresses.h"
#include "snmpbase/octets.h"

class SNMPBASE_API Vb {
 public:
  Vb() = default;
  explicit Vb(const Oid& oid) : oid_(oid) {}

  void set_oid(const Oid& oid) { oid_ = oid; }
  void get_oid(Oid& out) const { out = oid_; }
  const Oid& get_oid() const { return oid_; }
  const char* get_printable_oid() const { return oid_.get_printable(); }

  // Setting a value sets its syntax.
  void set_value(int value) { SetInteger(sNMP_SYNTAX_INT, value); }
  void set_value(long value) { SetInteger(sNMP_SYNTAX_INT, value); }
  void set_value(const OctetStr& value);
  void set_value(const char* text) { set_value(OctetStr(text)); }
  void set_value(const Oid& value);
  void set_value(const IpAddress& value);
  // Unsigned values of the given syntax: counter, gauge or time ticks (32 bits) or a
  // 64-bit counter.
  void set_unsigned(SmiUINT32 syntax, uint64_t value);
  void set_null();

  SmiUINT32 get_syntax() const { return syntax_; }
  bool valid() const { return oid_.valid() && oid_.len() > 0; }

  // Each getter returns SNMP_CLASS_SUCCESS, or SNMP_CLASS_INVALID and leaves its output as
  // it was when the value has another syntax.
  // Integer (INTEGER syntax only).
  int get_value(int& out) const;
  int get_value(long& out) const;
  // Counter, gauge or time ticks (32 bits).
  int get_value(unsigned int& out) const;
  int get_value(unsigned long& out) const;
  // Octet string (also gives the four bytes of an IP address value).
  int get_value(OctetStr& out) const;
  int get_value(Oid& out) const;
  int get_value(IpAddress& out) const;
  // Octet string into a caller buffer of `max_length` bytes: at most `max_length` bytes are
  // copied (one less with `add_null_byte`, which terminates the copy); `length` gets the
  // count copied. Longer values are cut.
  int get_value(unsigned char* buffer, unsigned long& length, unsigned long max_length,
                bool add_null_byte = false) const;
  // Octet string as text into `buffer` of `buffer_size` bytes, always terminated, cut to fit.
  int get_value(char* buffer, unsigned long buffer_size) const;

  // The value as text: decimal numbers, dotted identifiers and IP addresses, an octet string
  // as its text or hexadecimal form (OctetStr::get_printable), time ticks as
  // "D days, HHh:MMm:SSs.hh", an empty text for NULL.
  const char* get_printable_value() const;

  // Raw access for the codec.
  const std::vector<unsigned char>& raw_bytes() const { return bytes_; }
  uint64_t raw_number() const { return number_; }
  const Oid& raw_oid() const { return oid_value_; }
  void set_raw(SmiUINT32 syntax, uint64_t number, std::vector<unsigned char> bytes, Oid oid_value);

 private:
  void SetInteger(SmiUINT32 syntax, int64_t v);
  Oid oid_;
  SmiUINT32 syntax_ = sNMP_SYNTAX_NULL;
  uint64_t number_ = 0;               // INTEGER (two's complement of int32), unsigned kinds
  std::vector<unsigned char> bytes_;  // octet string, IP address (4 bytes), opaque
  Oid oid_value_;
  mutable std::string printable_;
};

// A protocol data unit: up to PDU_MAX_VBS bindings, the type, request id and, in a reply,
// the error status and index.
class SNMPBASE_API Pdu {
 public:
  Pdu() = default;
  Pdu(const Vb* vbs, int count);

  // Appends a binding; a full PDU becomes invalid.
  Pdu& operator+=(const Vb& vb);
  int get_vb_count() const { return static_cast<int>(vbs_.size()); }
  // Copies binding `index` out; false (and `out` unchanged) outside the PDU.
  bool get_vb(Vb& out, int index) const;
  bool set_vb(const Vb& vb, int index);
  // Removes the last `count` bindings (all when there are fewer); false for count < 1.
  bool trim(int count = 1);
  bool delete_vb(int index);
  void clear();
  bool valid() const { return valid_; }

  int get_error_status() const { return error_status_; }
  int get_error_index() const { return error_index_; }
  void set_error_status(int s) { error_status_ = s; }
  void set_error_index(int i) { error_index_ = i; }
  int32_t get_request_id() const { return request_id_; }
  void set_request_id(int32_t id) { request_id_ = id; }
  unsigned short get_type() const { return type_; }
  void set_type(unsigned short t) { type_ = t; }

  const std::vector<Vb>& vbs() const { return vbs_; }
  std::vector<Vb>& vbs() { return vbs_; }

 private:
  std::vector<Vb> vbs_;
  bool valid_ = true;
  int error_status_ = 0;
  int error_index_ = 0;
  int32_t request_id_ = 0;
  unsigned short type_ = sNMP_PDU_GET;
};
