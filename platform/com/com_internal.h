// Shared inside the object-model runtime: apartments, GUID texts and reads of
// HKEY_CLASSES_ROOT.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <vector>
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

// Running objects for the other processes of the logon (com_rot.cpp's table): each
// registration is served like a class object under a key of its own, and an index file of its
// own, named by a hash of the upper-cased name and the key, tells the key and when it was
// registered. A name holding a NUL or a line break is kept to the process.
HRESULT PublishRunningObject(std::u16string_view name, IUnknown* object, DWORD cookie);
void WithdrawRunningObject(DWORD cookie);
// Another process's running object of that name through a proxy; nullopt when none runs.
std::optional<HRESULT> RunningObjectElsewhere(std::u16string_view name, REFIID riid, void** ppv);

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

namespace plat::com {

// --- The messages of local servers (com_wire.cpp). A frame is a 32-bit length and that
// many bytes; every size and count inside is checked against what is left before anything
// is allocated, and a message that does not read whole is refused.
inline constexpr std::uint32_t kMaxFrameBytes = 16u << 20;
inline constexpr std::uint32_t kMaxArgs = 64;

enum class MsgKind : std::uint8_t { Hello = 1, GetClass = 2, Call = 3, Release = 4, Result = 5 };

class Writer {
 public:
  void U8(std::uint8_t v) { b_.push_back(v); }
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void U64(std::uint64_t v) { Raw(&v, 8); }
  void Guid(const GUID& g) { Raw(&g, 16); }
  void Bytes(const void* p, std::uint32_t n) { U32(n), Raw(p, n); }
  void Text(std::u16string_view s) { Bytes(s.data(), static_cast<std::uint32_t>(s.size() * 2)); }
  void Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    b_.insert(b_.end(), c, c + n);
  }
  std::vector<std::uint8_t>& Data() { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool U8(std::uint8_t* v) { return Raw(v, 1); }
  bool U16(std::uint16_t* v) { return Raw(v, 2); }
  bool U32(std::uint32_t* v) { return Raw(v, 4); }
  bool U64(std::uint64_t* v) { return Raw(v, 8); }
  bool Guid(GUID* g) { return Raw(g, 16); }
  // A counted run of bytes inside the message (not copied).
  bool Bytes(const std::uint8_t** p, std::uint32_t* n) {
    if (!U32(n) || *n > n_ - at_) return false;
    *p = p_ + at_;
    at_ += *n;
    return true;
  }
  bool Text(std::u16string* s) {
    const std::uint8_t* p;
    std::uint32_t n;
    if (!Bytes(&p, &n) || n % 2) return false;
    s->assign(n / 2, u'\0');
    std::memcpy(s->data(), p, n);
    return true;
  }
  bool Raw(void* v, std::size_t n) {
    if (n > n_ - at_) return false;
    std::memcpy(v, p_ + at_, n);
    at_ += n;
    return true;
  }
  bool AtEnd() const { return at_ == n_; }
  std::size_t Left() const { return n_ - at_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

// How interface pointers cross: each side encodes its own objects and decodes the peer's.
struct RefCodec {
  virtual ~RefCodec() = default;
  virtual bool Put(Writer& w, IUnknown* p, REFIID iid) = 0;
  virtual bool Get(Reader& r, IUnknown** out) = 0;  // one reference for the caller
};

// A variant's value (vt and what follows). A reference (VT_BYREF) carries the value it
// points at; decoding one stores that value in `cells` and makes the variant point there.
bool PutVariant(Writer& w, const VARIANT& v, RefCodec* refs);
bool GetVariant(Reader& r, VARIANT* v, RefCodec* refs, std::vector<std::unique_ptr<VARIANT>>* cells);
// A value of one type without its vt (for parameters described by type information).
bool PutValue(Writer& w, VARTYPE vt, const void* value, RefCodec* refs);
bool GetValue(Reader& r, VARTYPE vt, VARIANT* into, RefCodec* refs);

}  // namespace plat::com
