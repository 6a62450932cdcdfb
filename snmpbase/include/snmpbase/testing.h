// Test controls of the SNMP library. The platform has no IPX transport, so an IPX session never
// opens; a test that needs the roads behind an open IPX session opens them with this control.
#pragma once

#include <optional>

#include "snmpbase/status.h"

namespace snmpbase_testing {

// With a status, IPX sessions of this process open and every request on them fails with that
// status (SNMP_CLASS_TIMEOUT, ...); nullopt: IPX sessions never open again (the default).
SNMPBASE_API void SetIpxSessionStatus(std::optional<int> request_status);

}  // namespace snmpbase_testing
