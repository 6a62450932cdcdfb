// Automation of command targets: the dispatch interface EnableAutomation gives an object. The
// dispatch maps are empty, so it answers every name and member as unknown.
#include <atomic>

#include "afx/afxwin.h"
#include "win/oaidl.h"

namespace {

class EmptyDispatch final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The owner's object holds the dispatch for its life; the count only tells callers apart.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return refs_ > 1 ? --refs_ : (refs_ = 1); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT cNames, LCID, DISPID* rgDispId) override {
    if (rgDispId)
      for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace

void CCmdTarget::EnableAutomation() {
  if (!m_dispatch) m_dispatch = std::make_shared<EmptyDispatch>();
}

IDispatch* CCmdTarget::GetIDispatch(BOOL bAddRef) {
  if (!m_dispatch) return nullptr;
  if (bAddRef) m_dispatch->AddRef();
  return m_dispatch.get();
}
