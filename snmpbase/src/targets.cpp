#include "snmpbase/targets.h"

int SnmpTarget::set_address(const Address& address) {
  address_ = address;  // an invalid address leaves the target without one
  return address_.valid() ? 1 : 0;
}
