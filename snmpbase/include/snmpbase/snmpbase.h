// The SNMP classes in one include.
#pragma once

#include "snmpbase/addresses.h"
#include "snmpbase/binding.h"
#include "snmpbase/octets.h"
#include "snmpbase/session.h"
#include "snmpbase/status.h"
#include "snmpbase/targets.h"
