// Unique identifiers of the RPC runtime: random (version 4) UUIDs and their text.
#pragma once

#include "windef.h"

using UUID = GUID;
using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;

#define RPC_S_OK 0
#define RPC_S_OUT_OF_MEMORY 14
#define RPC_S_INVALID_ARG 87
#define RPC_S_UUID_NO_ADDRESS 1739

// RPC_S_OK, or RPC_S_INVALID_ARG for a null pointer; never RPC_S_UUID_LOCAL_ONLY.
WINBASEAPI RPC_STATUS UuidCreate(UUID* Uuid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, freed with RpcStringFreeW.
WINBASEAPI RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid);
WINBASEAPI RPC_STATUS RpcStringFreeW(RPC_WSTR* String);
