// Values as local servers exchange them: variants, BSTRs with their byte length, interface
// references through the side that owns them.
#include "com_internal.h"

namespace plat::com {
namespace {

// Gives the size of the types that travel as plain bytes. On false `size` is left alone and the
// caller handles the type by itself.
bool Scalar(VARTYPE vt, std::size_t* size) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: *size = 1; return true;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: *size = 2; return true;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4: *size = 4; return true;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: *size = 8; return true;
    default: return false;
  }
}

}  // namespace

bool PutValue(Writer& w, VARTYPE vt, const void* value, RefCodec* refs) {
  std::size_t n = 0;
  if (Scalar(vt, &n)) {
    w.Raw(value, n);
    return true;
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: {
      BSTR b = *static_cast<const BSTR*>(value);
      // The leading byte keeps a null BSTR apart from an empty one. The length is in bytes, so
      // embedded nulls and odd lengths are kept.
      w.U8(b ? 1 : 0);
      if (b) w.Bytes(b, SysStringByteLen(b));
      return true;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* p = *static_cast<IUnknown* const*>(value);
      w.U8(p ? 1 : 0);
      // A null reference needs no codec; a real one fails when `refs` is null.
      return !p || (refs && refs->Put(w, p, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown));
    }
    case VT_VARIANT: return PutVariant(w, *static_cast<const VARIANT*>(value), refs);
    default: return false;
  }
}

bool GetValue(Reader& r, VARTYPE vt, VARIANT* into, RefCodec* refs) {
  VariantInit(into);
  std::size_t n = 0;
  if (Scalar(vt, &n)) {
    // Clears all eight bytes first, since a shorter value fills just the first n of them. The type
    // is set after the read, so a failed read leaves VT_EMPTY.
    into->llVal = 0;
    if (!r.Raw(&into->llVal, n)) return false;
    into->vt = vt;
    return true;
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: into->vt = vt; return true;
    case VT_BSTR: {
      std::uint8_t present = 0;
      if (!r.U8(&present) || present > 1) return false;
      into->vt = VT_BSTR;
      into->bstrVal = nullptr;
      if (!present) return true;
      const std::uint8_t* p;
      std::uint32_t len;
      if (!r.Bytes(&p, &len)) return false;
      into->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(p), len);
      return into->bstrVal != nullptr;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      std::uint8_t present = 0;
      if (!r.U8(&present) || present > 1) return false;
      // Type and null pointer are set before the codec runs, so the variant is already well formed
      // when no reference is present.
      into->vt = vt;
      into->punkVal = nullptr;
      return !present || (refs && refs->Get(r, &into->punkVal));
    }
    case VT_VARIANT: return GetVariant(r, into, refs, nullptr);
    default: return false;
  }
}

bool PutVariant(Writer& w, const VARIANT& v, RefCodec* refs) {
  w.U16(v.vt);
  const VARTYPE base = v.vt & VT_TYPEMASK;
  // Flags other than VT_BYREF are refused: VT_ARRAY | VT_I4 is 0x2003, and 0x2000 lies outside
  // both masks. The type has been written by then, so false can leave a partial value in `w`.
  if (v.vt & ~(VT_TYPEMASK | VT_BYREF)) return false;
  // The value members of a VARIANT share one address, so &v.llVal serves for each base type.
  if (!(v.vt & VT_BYREF)) return base != VT_VARIANT && PutValue(w, base, &v.llVal, refs);
  if (!v.byref) return false;
  // A reference to a variant that is itself a reference is refused, which keeps the nesting to one
  // level.
  if (base == VT_VARIANT) return !(v.pvarVal->vt & VT_BYREF) && PutVariant(w, *v.pvarVal, refs);
  return PutValue(w, base, v.byref, refs);
}

bool GetVariant(Reader& r, VARIANT* v, RefCodec* refs, std::vector<std::unique_ptr<VARIANT>>* cells) {
  VariantInit(v);
  std::uint16_t vt = 0;
  if (!r.U16(&vt)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt & ~(VT_TYPEMASK | VT_BYREF)) return false;
  if (!(vt & VT_BYREF)) {
    if (base == VT_VARIANT) return false;
    return GetValue(r, base, v, refs);
  }
  if (!cells) return false;  // references only at the top of a call's arguments
  // Each cell has its own heap block, so the pointer put in `v` stays good when `cells` grows. The
  // cell owns the value, and `cells` has to outlive `v`.
  auto cell = std::make_unique<VARIANT>();
  if (base == VT_VARIANT) {
    if (!GetVariant(r, cell.get(), refs, nullptr)) return false;
    v->pvarVal = cell.get();
  } else {
    if (!GetValue(r, base, cell.get(), refs)) return false;
    v->byref = &cell->llVal;
  }
  // Set last, so `v` is still VT_EMPTY after a failure above.
  v->vt = vt;
  cells->push_back(std::move(cell));
  return true;
}

}  // namespace plat::com

namespace plat::com {

// Decodes a whole argument block as a trial and discards the result. Without a codec, a non-null
// interface reference makes it fail.
bool CheckDispatchArguments(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  std::uint32_t argc = 0, named = 0;
  if (!r.U32(&argc) || argc > kMaxArgs) return false;
  std::vector<VARIANT> args(argc);
  std::vector<std::unique_ptr<VARIANT>> cells;
  std::uint32_t got = 0;
  bool ok = true;
  for (; ok && got < argc; ++got) ok = GetVariant(r, &args[got], nullptr, &cells);
  // The loop counts the failed argument too. If index 2 fails, `got` is 3 here and goes back to 2,
  // so arguments 0 and 1 are cleared below.
  if (!ok) --got;
  ok = ok && r.U32(&named) && named <= argc;
  for (std::uint32_t k = 0; ok && k < named; ++k) {
    std::uint32_t id;
    ok = r.U32(&id);
  }
  std::uint8_t a = 0, b = 0;
  ok = ok && r.U8(&a) && r.U8(&b) && a <= 1 && b <= 1 && r.AtEnd();
  // Clearing a VT_BYREF variant does not free what it points to, so referenced values are released
  // through `cells` instead.
  for (std::uint32_t k = 0; k < got; ++k)
    if (!(args[k].vt & VT_BYREF)) VariantClear(&args[k]);
  for (auto& c : cells) VariantClear(c.get());
  return ok;
}

}  // namespace plat::com
