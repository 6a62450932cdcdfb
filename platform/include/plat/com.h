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
