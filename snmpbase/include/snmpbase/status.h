// Status codes of the SNMP classes, syntax numbers of values and the SNMP versions.
// Negative codes are the library's own; positive codes are the SNMPv1 error status of an
// agent's reply, passed through unchanged.
#pragma once

#define SNMPBASE_API __attribute__((visibility("default")))

// Library status codes.
#define SNMP_CLASS_SUCCESS 0
#define SNMP_CLASS_ERROR (-1)  // a malformed reply was all that came back
#define SNMP_CLASS_RESOURCE_UNAVAIL (-2)
#define SNMP_CLASS_INTERNAL_ERROR (-3)
#define SNMP_CLASS_UNSUPPORTED (-4)  // an SNMP version other than 1
#define SNMP_CLASS_TIMEOUT (-5)      // no valid reply within (retries + 1) x time-out
#define SNMP_CLASS_ASYNC_RESPONSE (-6)
#define SNMP_CLASS_NOTIFICATION (-7)
#define SNMP_CLASS_SESSION_FAIL (-8)     // the session is not open
#define SNMP_CLASS_INVALID (-10)         // a value of another syntax than asked for
#define SNMP_CLASS_INVALID_PDU (-11)     // no variable bindings, or too many
#define SNMP_CLASS_INVALID_TARGET (-12)  // the target has no usable address
#define SNMP_CLASS_INVALID_CALLBACK (-13)
#define SNMP_CLASS_INVALID_REQID (-14)
#define SNMP_CLASS_INVALID_NOTIFYID (-15)
#define SNMP_CLASS_INVALID_OPERATION (-16)
#define SNMP_CLASS_INVALID_OID (-17)
#define SNMP_CLASS_INVALID_ADDRESS (-18)  // a broadcast address of the wrong kind
#define SNMP_CLASS_ERR_STATUS_SET (-19)
#define SNMP_CLASS_TL_UNSUPPORTED (-20)  // transport not available here (IPX)
#define SNMP_CLASS_TL_IN_USE (-21)       // the local port is taken
#define SNMP_CLASS_TL_FAILED (-22)       // the socket could not be made or used
#define SNMP_CLASS_SHUTDOWN (-23)

// SNMPv1 error status values of a reply.
#define SNMP_ERROR_SUCCESS 0
#define SNMP_ERROR_TOO_BIG 1
#define SNMP_ERROR_NO_SUCH_NAME 2
#define SNMP_ERROR_BAD_VALUE 3
#define SNMP_ERROR_READ_ONLY 4
#define SNMP_ERROR_GENERAL_VB_ERR 5

// Syntax of a value: its BER tag.
#define sNMP_SYNTAX_INT 0x02
#define sNMP_SYNTAX_INT32 sNMP_SYNTAX_INT
#define sNMP_SYNTAX_OCTETS 0x04
#define sNMP_SYNTAX_NULL 0x05
#define sNMP_SYNTAX_OID 0x06
#define sNMP_SYNTAX_IPADDR 0x40
#define sNMP_SYNTAX_CNTR32 0x41
#define sNMP_SYNTAX_GAUGE32 0x42
#define sNMP_SYNTAX_UINT32 sNMP_SYNTAX_GAUGE32
#define sNMP_SYNTAX_TIMETICKS 0x43
#define sNMP_SYNTAX_OPAQUE 0x44
#define sNMP_SYNTAX_CNTR64 0x46

// Protocol data unit types.
#define sNMP_PDU_GET 0xA0
#define sNMP_PDU_GETNEXT 0xA1
#define sNMP_PDU_RESPONSE 0xA2
#define sNMP_PDU_SET 0xA3
#define sNMP_PDU_V1TRAP 0xA4

// Defaults of a target: 1 second (in hundredths) and one retry.
#define DEF_TIMEOUT 100
#define DEF_RETRIES 1
// The SNMP ports of the two transports.
#define SNMP_PORT_UDP 161
#define SNMP_PORT_IPX 36879
// Most variable bindings one PDU holds.
#define PDU_MAX_VBS 50

enum snmp_version { version1 = 0, version2c = 1, version3 = 3 };

typedef unsigned long SmiUINT32;
