// The contact sheet's export.
#pragma once

#include <cstdint>

#include "contactdb/records.h"

namespace abmanager {

// Mode 0: a new contact of the private book (joining `group_key` when not 0); mode 1: the
// contact of `book_name` whose Contact Key `record` holds, stored again when that is the
// private book. 1 when the contact was stored.
std::uint8_t AddOrGetContact(contactdb::ContactRecord* record, const char* book_name, std::int32_t group_key,
                             std::int32_t mode);

}  // namespace abmanager
