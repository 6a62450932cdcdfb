// Shared inside the object-model runtime: apartments, GUID texts and reads of
// HKEY_CLASSES_ROOT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/objbase.h"
#include "win/oleauto.h"

namespace plat::com {

// Whether the calling thread has joined an apartment.
bool ThreadInApartment();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::u16string GuidText(REFGUID g);
// Parses exactly that form (hex digits of either case).
bool ParseGuid(std::u16string_view text, GUID* out);

// A value (the default value for an empty name) of HKCR\<subkey> as text: REG_SZ as it is,
// REG_EXPAND_SZ expanded; nullopt when the key or value is missing or not a text.
std::optional<std::u16string> ClassesRootText(std::u16string_view subkey, std::u16string_view value = u"");
// Whether HKCR\<subkey> exists.
bool ClassesRootHas(std::u16string_view subkey);

// A BSTR of the text (null for an allocation failure).
BSTR MakeBstr(std::u16string_view s);

}  // namespace plat::com

namespace plat::com {

// The out-of-process side of class objects (com_server.cpp). A registration for
// CLSCTX_LOCAL_SERVER is published for the other processes of the logon; CoGetClassObject
// asks for LocalServer32 classes through GetLocalClassObject.
HRESULT PublishLocalClass(REFCLSID clsid, IUnknown* object, DWORD cookie, DWORD flags);
void WithdrawLocalClass(DWORD cookie);
HRESULT GetLocalClassObject(REFCLSID clsid, const std::u16string& server_command, REFIID riid, void** ppv);

}  // namespace plat::com

#include <ffi.h>

#include "plat/com.h"

namespace plat::com {

// The calling convention's type of a parameter of this type (a VARIANT by value is a
// 24-byte record).
ffi_type* FfiTypeOf(const TlType& t);
// Calls slot `slot` of the interface pointer `instance` with arguments of the given types
// (the instance itself is added first); the method's HRESULT.
HRESULT CallSlot(void* instance, int slot, const std::vector<ffi_type*>& types, std::vector<void*>& values);

}  // namespace plat::com
