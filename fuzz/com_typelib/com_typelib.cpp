// Type-library descriptions: any bytes in, a description or a clean refusal out; a
// description that reads gives type information whose every record can be walked.
#include <cstdint>
#include <string_view>

#include "plat/com.h"
#include "win/oleauto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto d = plat::com::ParseTypeLibrary(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!d) return 0;
  ITypeLib* lib = plat::com::CreateTypeLib(std::move(*d));
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* ti = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &ti))) continue;
    TYPEATTR* a = nullptr;
    if (SUCCEEDED(ti->GetTypeAttr(&a))) {
      // The loops over functions and implemented types take their bounds from a, so it is released
      // only after both.
      for (UINT f = 0; f < a->cFuncs; ++f) {
        FUNCDESC* fd = nullptr;
        if (FAILED(ti->GetFuncDesc(f, &fd))) continue;
        for (SHORT p = 0; p < fd->cParams; ++p) {
          const TYPEDESC& t = fd->lprgelemdescParam[p].tdesc;
          // A pointer type must say what it points to: VT_PTR with a null lptdesc stops the run.
          if (t.vt == VT_PTR && !t.lptdesc) __builtin_trap();
        }
        // GetNames has room for 40 names and sets n to how many it filled; those strings belong to
        // the caller, so each is freed.
        BSTR names[40];
        UINT n = 0;
        if (SUCCEEDED(ti->GetNames(fd->memid, names, 40, &n)))
          for (UINT k = 0; k < n; ++k) SysFreeString(names[k]);
        ti->ReleaseFuncDesc(fd);
      }
      for (UINT k = 0; k < a->cImplTypes; ++k) {
        HREFTYPE r = 0;
        ITypeInfo* ref = nullptr;
        // Release runs only when both calls succeed, as the reference exists only then; a failed
        // lookup is passed over, not treated as an error.
        if (SUCCEEDED(ti->GetRefTypeOfImplType(k, &r)) && SUCCEEDED(ti->GetRefTypeInfo(r, &ref))) ref->Release();
      }
      ti->ReleaseTypeAttr(a);
    }
    ti->Release();
  }
  lib->Release();
  return 0;
}
