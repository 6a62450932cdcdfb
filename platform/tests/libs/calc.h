// The object behind the tests' dual interface ICalc (described in calc.tlb): its methods
// through the table of methods, and IDispatch over the type information.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win/oleauto.h"

// {6F1A8B30-...}, {6F1A8B31-...}, {6F1A8B32-...}
inline constexpr GUID LIBID_CalcLib = {0x6F1A8B30, 0x3C4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
inline constexpr IID IID_ICalc = {0x6F1A8B31, 0x3C4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
inline constexpr CLSID CLSID_Calc = {0x6F1A8B32, 0x3C4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};

// The declaration order fixes the slots in the table of methods. DispInvoke calls through the
// slots that the type information names, so order and signatures must stay in step with that
// description.
struct ICalc : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Echo(BSTR text, VARIANT* copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE Wait(LONG ms) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessId(LONG* pid) = 0;
  virtual HRESULT STDMETHODCALLTYPE Fail(LONG code) = 0;
  virtual HRESULT STDMETHODCALLTYPE Scale(double factor, double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Self(IDispatch** me) = 0;
};

// Counts its own references and deletes itself, so it must be created with new. The creator owns
// the first reference and gives it up with Release.
class Calc : public ICalc {
 public:
  // `info` is ICalc's type information (a reference is taken); `on_last_release` runs when
  // the last reference goes.
  Calc(ITypeInfo* info, void (*on_last_release)() = nullptr) : info_(info), on_last_(on_last_release) {
    // `info` must not be null; this reference is held until the destructor.
    info_->AddRef();
  }
  virtual ~Calc() { info_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // The interfaces form one inheritance chain, so a single pointer serves all three ids and
    // IUnknown identity holds.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICalc) {
      *ppv = static_cast<ICalc*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) {
      // Copied first because the member dies with the object. The callback therefore runs after
      // the destructor has released the type information, and `n` is a local, so the return does
      // not touch the deleted object.
      auto last = on_last_;
      delete this;
      if (last) last();
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (!n) return E_POINTER;
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID, ITypeInfo** pp) override {
    if (!pp) return E_POINTER;
    // Index 0 is the only one, matching the count of 1 above.
    if (i != 0) return DISP_E_BADINDEX;
    info_->AddRef();
    *pp = info_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    // Names resolve through the type information, so a new method needs an entry there before
    // callers can find it by name.
    return DispGetIDsOfNames(info_, names, n, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* r, EXCEPINFO* e,
                                   UINT* argerr) override {
    // Unpacks the arguments and calls the matching virtual method: a late-bound Add ends up in the
    // same Add below as a direct call.
    return DispInvoke(static_cast<ICalc*>(this), info_, id, flags, p, r, e, argerr);
  }

  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Echo(BSTR text, VARIANT* copy) override {
    if (!copy) return E_POINTER;
    // Frees what the caller's variant held, so it must be initialised before the call.
    VariantClear(copy);
    copy->vt = VT_BSTR;
    // Copying by byte length keeps embedded nulls, which a copy up to the terminator would cut
    // off.
    copy->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Wait(LONG ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ProcessId(LONG* pid) override {
    if (!pid) return E_POINTER;
    *pid = static_cast<LONG>(::getpid());
    return S_OK;
  }
  // The caller picks the result: -2147467259 comes back as E_FAIL (0x80004005), while 0 is S_OK.
  HRESULT STDMETHODCALLTYPE Fail(LONG code) override { return static_cast<HRESULT>(code); }
  // `value` is both input and output: a factor of 2.5 turns 4.0 into 10.0.
  HRESULT STDMETHODCALLTYPE Scale(double factor, double* value) override {
    if (!value) return E_POINTER;
    *value *= factor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Self(IDispatch** me) override {
    if (!me) return E_POINTER;
    // This reference belongs to the caller, who must release it.
    AddRef();
    *me = this;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  ITypeInfo* info_;
  void (*on_last_)();
};
