// SNMPv1 messages to and from bytes (BER through net-snmp's encoder and decoder). Pure
// functions: no sockets, no state, safe on any input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snmpbase/binding.h"

namespace snmpbase {

struct SNMPBASE_API Message {
  long version = 0;  // 0 = SNMPv1
  std::string community = "public";
  unsigned char pdu_type = sNMP_PDU_GET;
  int32_t request_id = 0;
  int32_t error_status = 0;
  int32_t error_index = 0;
  std::vector<Vb> vbs;
};

// Encodes a message (GET, GET-NEXT, SET or response); empty when it cannot be encoded
// (a binding without a valid identifier, more than 64 KiB).
SNMPBASE_API std::vector<unsigned char> EncodeMessage(const Message& message);
// Decodes one datagram; nothing for bytes that are not one well-formed SNMPv1 message with
// a GET, GET-NEXT, SET or response PDU.
SNMPBASE_API std::optional<Message> DecodeMessage(const unsigned char* data, size_t length);

}  // namespace snmpbase
