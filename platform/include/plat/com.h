// The object model's services for system code and tests: the layer's own type-library
// description, the registrar's scripts, the messages local servers exchange, and the time
// limits of local activation.
//
// Type-library description (UTF-8 text, the content of resource "TYPELIB" 1, or a file):
//   library <name> <{libid}> <major>.<minor> [lcid <n>]
//   interface <name> <{iid}> [dual | dispatch] [oleautomation]   (no kind: derives IUnknown)
//   method <dispid> <name> [propget | propput]                    (in declaration = slot order)
//   param <in | out | inout> [retval] <type> <name>
//   coclass <name> <{clsid}> [cancreate]
//   implements <interface> [default]
//   help "<text>"                                                  (of the item above it)
// Types: short long int ulong uint byte char hyper double float BSTR VARIANT VARIANT_BOOL
// SCODE DATE CY IUnknown* IDispatch*, each followed by at most one more '*'. '#' starts a
// comment; texts may hold \" and \\.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/oaidl.h"
#include "win/winreg.h"

namespace plat::com {

struct TlType {
  VARTYPE vt = VT_EMPTY;  // the base type (VT_I4, VT_BSTR, VT_VARIANT, VT_DISPATCH, ...)
  int pointers = 0;       // 0 or 1 extra level of pointer
};
struct TlParam {
  std::u16string name;
  TlType type;
  USHORT flags = 0;  // PARAMFLAG_FIN / FOUT / FRETVAL
};
struct TlMethod {
  DISPID dispid = 0;
  std::u16string name;
  INVOKEKIND kind = INVOKE_FUNC;
  std::u16string help;
  std::vector<TlParam> params;
};
enum class TlBase { Unknown, Dual, Dispatch };
struct TlInterface {
  std::u16string name;
  IID iid{};
  TlBase base = TlBase::Unknown;
  bool oleautomation = false;
  std::u16string help;
  std::vector<TlMethod> methods;
  // The table slot of the first own method: after IUnknown (3) or IDispatch (7).
  int FirstSlot() const { return base == TlBase::Unknown ? 3 : 7; }
};
struct TlCoclass {
  std::u16string name;
  CLSID clsid{};
  bool can_create = false;
  std::u16string help;
  std::vector<std::pair<std::u16string, bool>> implements;  // interface name, default
};
struct TypeLibraryDescription {
  std::u16string name;
  GUID libid{};
  WORD major = 0;
  WORD minor = 0;
  LCID lcid = 0;
  std::u16string help;
  std::vector<TlInterface> interfaces;
  std::vector<TlCoclass> coclasses;
};

// Limits of a description, checked while reading.
inline constexpr std::size_t kMaxTypeLibraryBytes = 1 << 20;
inline constexpr std::size_t kMaxTypes = 256;
inline constexpr std::size_t kMaxMethods = 1024;
inline constexpr std::size_t kMaxParams = 32;

// Reads a description; nullopt with a line-numbered reason in `*error`.
std::optional<TypeLibraryDescription> ParseTypeLibrary(std::string_view text, std::string* error);
// A type library object over a description (one reference for the caller).
ITypeLib* CreateTypeLib(TypeLibraryDescription description);
// The type information of a registered interface (HKCR\Interface\{iid}\TypeLib), or of
// IUnknown, IClassFactory and IDispatch; null when there is none. Kept for the process.
ITypeInfo* InterfaceTypeInfo(REFIID iid);
// Its description, when it has one.
const TlInterface* InterfaceDescription(REFIID iid);

// --- Local servers
// How long CoGetClassObject waits for a started server to register its class object
// (default 30 s), for this process.
void SetServerStartTimeoutMs(int ms);

}  // namespace plat::com

namespace plat::com {
// Reads the arguments of a dispatch call as a server does (count, variants last first,
// references, named DISPIDs, the two answer flags), frees what it read, and tells whether
// they read whole. Interface references are refused here. For tests and fuzzing.
bool CheckDispatchArguments(const std::uint8_t* data, std::size_t size);
}  // namespace plat::com

namespace plat::com {
// --- The registrar: registry scripts of object servers (resource type "REGISTRY", or text).
//   script  := { root '{' { key } '}' }        root: HKCR HKCU HKLM HKU or their HKEY_* names
//   key     := [NoRemove | ForceRemove | Delete] name [= value] ['{' { key | val } '}']
//   val     := val name = value
//   value   := s 'text' | e 'text' (REG_EXPAND_SZ) | d 'number' (decimal or 0x hex)
//            | b 'hex digits'
// Tokens are separated by blanks; a name is a bare word or a 'quoted' text ('' is a quote).
// "%NAME%" inside a name or a text is replaced by the replacement of that name ("%%" is '%');
// a name without a replacement is an error. Registering creates the keys and writes the
// values; ForceRemove first deletes the key with everything below it, Delete deletes it (and
// nothing inside is written). Unregistering removes the keys bottom up: a ForceRemove key with
// everything below it, a plain key once nothing of others is left below it, a NoRemove key
// never (its named values are removed).
struct RegistrarValue {
  DWORD type = REG_SZ;      // REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY
  std::u16string text;      // REG_SZ, REG_EXPAND_SZ (replacements made)
  DWORD number = 0;         // REG_DWORD
  std::vector<BYTE> bytes;  // REG_BINARY
};
struct RegistrarKey {
  enum class Kind { Plain, NoRemove, ForceRemove, Delete } kind = Kind::Plain;
  std::u16string name;
  std::optional<RegistrarValue> default_value;
  std::vector<std::pair<std::u16string, RegistrarValue>> values;  // "val" entries, in order
  std::vector<RegistrarKey> keys;
};
struct RegistrarRoot {
  HKEY root = nullptr;
  std::vector<RegistrarKey> keys;
};
using RegistrarReplacements = std::vector<std::pair<std::u16string, std::u16string>>;  // name (any case), text

inline constexpr std::size_t kMaxRegistrarScriptBytes = 1 << 20;
inline constexpr int kMaxRegistrarDepth = 32;

// Reads a script (UTF-8, or UTF-16LE after its byte-order mark) with the replacements made;
// nullopt with a line-numbered reason in `*error`.
std::optional<std::vector<RegistrarRoot>> ParseRegistrarScript(std::string_view bytes,
                                                               const RegistrarReplacements& replacements,
                                                               std::string* error);
// Reads and applies a script. S_OK; HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a script that
// does not read (nothing is written); a failing registry call's error as an HRESULT.
HRESULT RunRegistrarScript(std::string_view bytes, const RegistrarReplacements& replacements, bool do_register,
                           std::string* error = nullptr);
// The same for resource `id` of type "REGISTRY" of `module`; "MODULE" is the module's path
// unless the replacements name it. HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND) or the
// loader's error when there is no such resource.
HRESULT RunRegistrarResource(HMODULE module, LPCWSTR id, const RegistrarReplacements& replacements, bool do_register,
                             std::string* error = nullptr);
}  // namespace plat::com
