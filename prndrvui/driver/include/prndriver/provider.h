// The print-ticket provider and its class factory: the COM objects through which the print
// system converts device modes and tickets, validates tickets and asks for capabilities. Every
// conversion is one pass of the provider's mediator over the feature handlers.
//
//   IClassFactory* f; PrintTicketClassObject(kProviderClassId, IID_IClassFactory, (void**)&f);
//   IPrintTicketProvider* p; f->CreateInstance(nullptr, IID_IPrintTicketProvider, (void**)&p);
//   p->BindPrinter(printer, 1, &options, nullptr, &count, &namespaces);
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "plat/printticket.h"
#include "prnengine/mediator.h"

// {46AC151B-8490-4531-96CC-55BF2BF19E11}: the provider class.
inline constexpr CLSID kProviderClassId = {
    0x46AC151B, 0x8490, 0x4531, {0x96, 0xCC, 0x55, 0xBF, 0x2B, 0xF1, 0x9E, 0x11}};
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the driver interface's plug-in class.
inline constexpr CLSID kPluginClassId = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// The driver's private schema address; the device namespace query answers "v.1.9" in its
// place, every document declares "v.1.0".
inline constexpr char16_t kPrivateSchemaHost[] = u"http://schemas.korvath.example";
std::u16string PrivateSchemaUri(bool device_namespace = false);
// "xmlns:psf='...' xmlns:xsi='...' xmlns:xsd='...' version='1' xmlns:vrel='...' xmlns:psk='...'"
std::u16string ProviderNamespaceList();
// The empty capabilities document the provider fills.
std::u16string CapabilitiesSkeleton();

// Reference counting over one interface: count 1 after construction, interlocked changes, the
// object deleted at 0. Objects alive are counted for the library's unload answer.
template <typename I>
class CUnknown : public I {
 public:
  explicit CUnknown(const IID& iid) : iid_(iid) { ++LiveObjects(); }
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == iid_) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = --count_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  virtual ~CUnknown() { --LiveObjects(); }

  static std::atomic<LONG>& LiveObjects();

 private:
  std::atomic<LONG> count_{1};
  IID iid_;
};

// One count per interface, defined with the provider.
template <>
std::atomic<LONG>& CUnknown<IClassFactory>::LiveObjects();
template <>
std::atomic<LONG>& CUnknown<IPrintTicketProvider>::LiveObjects();

class CMCFactory : public CUnknown<IClassFactory> {
 public:
  CMCFactory() : CUnknown(IID_IClassFactory) {}
  // A provider for IID_IPrintTicketProvider; aggregation is refused.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  // TRUE counts a lock, FALSE drops one; the last one dropped posts a quit message.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};

class CPTProvider : public CUnknown<IPrintTicketProvider> {
 public:
  // The mediator it binds works with `services` (the driver's own by default).
  explicit CPTProvider(CMediatorServices* services = nullptr)
      : CUnknown(IID_IPrintTicketProvider), services_(services) {}
  ~CPTProvider() override;

  HRESULT STDMETHODCALLTYPE GetSupportedVersions(HANDLE printer, INT** versions, INT* count) override;
  HRESULT STDMETHODCALLTYPE BindPrinter(HANDLE printer, INT version, SHIMOPTS* options, DWORD* devmode_flags,
                                        INT* namespace_count, BSTR** namespaces) override;
  HRESULT STDMETHODCALLTYPE QueryDeviceNamespace(BSTR* default_namespace) override;
  HRESULT STDMETHODCALLTYPE ConvertPrintTicketToDevMode(plat::xml::Document* ticket, ULONG size_in,
                                                        DEVMODEW* devmode_in, ULONG* size_out,
                                                        DEVMODEW** devmode_out) override;
  HRESULT STDMETHODCALLTYPE ConvertDevModeToPrintTicket(ULONG size, DEVMODEW* devmode,
                                                        plat::xml::Document* ticket) override;
  HRESULT STDMETHODCALLTYPE GetPrintCapabilities(plat::xml::Document* ticket,
                                                 plat::xml::Document* capabilities) override;
  HRESULT STDMETHODCALLTYPE ValidatePrintTicket(plat::xml::Document* ticket) override;

  CMediator* Mediator() const { return mediator_.get(); }

 private:
  CMediatorServices* services_;
  HANDLE printer_ = nullptr;
  std::unique_ptr<CMediator> mediator_;
};

// The module lock count that LockServer changes.
std::atomic<LONG>& ModuleLockCount();
// The library's class-object and unload answers (the deliverable exports them).
HRESULT PrintTicketClassObject(REFCLSID clsid, REFIID riid, void** out);
// S_FALSE while a factory or provider lives or a lock is held, else S_OK.
HRESULT PrintTicketCanUnloadNow();
