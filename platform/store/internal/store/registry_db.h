// The registry's database, "<root>/registry.db", in the layer's SQLite store (store/sqlite.h):
// the schema, and names as the registry stores them. The registry (registry/registry.cpp)
// keeps its key tree in it.
//
// Tables: `keys` (id, parent, name, fold, class, owner, written, volatile), row 1 the machine
// ("MACHINE"), row 2 the user hives ("USER"); `vals` (id, key, name, fold, type, data);
// `acl` (key, user, access). Names are stored as their UTF-16 bytes, with a folded form for
// comparing (FoldBytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "store/sqlite.h"

namespace plat::regdb {

inline constexpr std::int64_t kMachineId = 1;
inline constexpr std::int64_t kUsersId = 2;

using Db = store::Connection;
using Query = store::Statement;
using store::Transaction;

// Names as stored: the UTF-16 units' bytes; the folded form big-endian, so that comparing the
// bytes compares upper-cased units in order.
std::string NameBytes(std::u16string_view s);
std::string FoldBytes(std::u16string_view s);
// Now, as a file time (the keys' last-written times).
std::int64_t FileTimeNow();

// The process's connection and the mutex every registry call holds while it uses it.
std::mutex& Mutex();
// Under Mutex(): the connection to the current system root's database, opened (again) when
// there is none, the root changed or the file was replaced.
Db& Connection();
// Under Mutex(): closes the connection; the next call opens it again.
void DropConnection();
std::filesystem::path DatabasePath();

}  // namespace plat::regdb
