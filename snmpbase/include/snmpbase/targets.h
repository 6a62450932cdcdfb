// Where a request goes and how it is retried: address, read community, SNMP version,
// time-out in hundredths of a second per try, and the number of retries after the first try.
#pragma once

#include "snmpbase/addresses.h"
#include "snmpbase/octets.h"

class SNMPBASE_API SnmpTarget {
 public:
  SnmpTarget() = default;
  explicit SnmpTarget(const Address& address) { set_address(address); }
  virtual ~SnmpTarget() = default;

  // True when the address was usable.
  bool valid() const { return address_.valid(); }
  // Keeps a copy of the address; an invalid one leaves the target without an address.
  int set_address(const Address& address);
  int get_address(GenAddress& out) const {
    out = address_;
    return address_.valid();
  }
  const GenAddress& address() const { return address_; }

  void set_timeout(unsigned long timeout_cs) { timeout_cs_ = timeout_cs; }
  unsigned long get_timeout() const { return timeout_cs_; }
  // Negative counts are taken as 0.
  void set_retry(int retries) { retries_ = retries < 0 ? 0 : retries; }
  int get_retry() const { return retries_; }
  void set_version(snmp_version v) { version_ = v; }
  snmp_version get_version() const { return version_; }
  // The community a read request carries.
  virtual OctetStr request_community() const { return OctetStr("public"); }

 protected:
  GenAddress address_;
  unsigned long timeout_cs_ = DEF_TIMEOUT;
  int retries_ = DEF_RETRIES;
  snmp_version version_ = version1;
};

// A community-based target; both communities default to "public".
class SNMPBASE_API CTarget : public SnmpTarget {
 public:
  CTarget() = default;
  explicit CTarget(const Address& address, const char* read_community = "public",
                   const char* write_community = "public")
      : SnmpTarget(address), read_(read_community), write_(write_community) {}

  void set_readcommunity(const OctetStr& c) { read_ = c; }
  void get_readcommunity(OctetStr& out) const { out = read_; }
  const OctetStr& get_readcommunity() const { return read_; }
  void set_writecommunity(const OctetStr& c) { write_ = c; }
  void get_writecommunity(OctetStr& out) const { out = write_; }
  OctetStr request_community() const override { return read_; }

 private:
  OctetStr read_ = "public";
  OctetStr write_ = "public";
};
