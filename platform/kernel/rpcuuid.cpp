// UuidCreate: 122 random bits from OpenSSL's generator, with the version (4) and variant bits.
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "win/rpcdce.h"

// Makes random UUIDs and turns them into text. UuidCreate fills the caller's record from sixteen
// random bytes, UuidToStringW formats a record into a newly allocated wide string, and
// RpcStringFreeW releases that string, so each successful conversion needs one later call to it.
RPC_STATUS UuidCreate(UUID* Uuid) {
  if (!Uuid) return RPC_S_INVALID_ARG;
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return RPC_S_UUID_NO_ADDRESS;
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to 10, so the byte lands in 0x80 to 0xBF; 0xFF
  // becomes 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // Data1..Data3 are numbers: the version sits in the top nibble of Data3.
  Uuid->Data1 =
      (static_cast<DWORD>(b[0]) << 24) | (static_cast<DWORD>(b[1]) << 16) | (static_cast<DWORD>(b[2]) << 8) | b[3];
  Uuid->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
  Uuid->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
  std::memcpy(Uuid->Data4, b + 8, 8);
  return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid) {
  if (!Uuid || !StringUuid) return RPC_S_INVALID_ARG;
  char s[37];
  std::snprintf(s, sizeof s, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(Uuid->Data1),
                Uuid->Data2, Uuid->Data3, Uuid->Data4[0], Uuid->Data4[1], Uuid->Data4[2], Uuid->Data4[3],
                Uuid->Data4[4], Uuid->Data4[5], Uuid->Data4[6], Uuid->Data4[7]);
  // Room for 36 characters and the terminator, taken with new[] to match the delete[] in
  // RpcStringFreeW.
  auto* out = new (std::nothrow) WCHAR[37];
  if (!out) return RPC_S_OUT_OF_MEMORY;
  for (int i = 0; i < 37; ++i) out[i] = static_cast<WCHAR>(s[i]);
  *StringUuid = out;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* String) {
  if (!String) return RPC_S_INVALID_ARG;
  delete[] * String;
  *String = nullptr;
  return RPC_S_OK;
}
