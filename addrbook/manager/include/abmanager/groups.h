// The group sheet's export.
#pragma once

#include <cstdint>

namespace abmanager {

// Mode 0: a new group of the private book; mode 1: the group `group_key` of the book named
// `book_name`, renamed when that is the private book. The group's key when it was stored (its
// name in `name_buffer`, at most 20 characters), 0 otherwise.
std::int32_t AddOrGetGroup(const char* book_name, char* name_buffer, std::int32_t group_key, std::int32_t mode);

}  // namespace abmanager
