// The print-ticket provider, its class factory and the library's class-object answers.
#include "prndriver/provider.h"

#include <cstring>
#include <new>

#include "prndriver/devmode.h"
#include "prnhandlers/print_schema.h"
#include "prndriver/mediator_services.h"
#include "win/memoryapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/winuser.h"

namespace {

constexpr char16_t kPrivatePath[] = u"/printing/seriesA/v.1.0";
constexpr char16_t kDevicePath[] = u"/printing/seriesA/v.1.9";

// A device mode that holds a whole public and private part where its sizes say.
bool WholeDevmode(ULONG size, const DEVMODEW* dm) {
  return dm && size >= kDevmodeSize && dm->dmSize == kPublicDevmodeSize && dm->dmDriverExtra == kPrivateDevmodeSize;
}

// Runs a method body, turning the memory exception into its HRESULT at the COM boundary.
template <typename F>
HRESULT Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
}

BSTR AllocBstr(const std::u16string& text) {
  return ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

// The keyword prefixes the handlers write as literal text declared on the ticket's root: "vrel"
// with the private address, and "psk" with the keywords namespace when the ticket does not
// declare it (its own keywords prefix may be another).
void DeclareWrittenPrefixes(const CPSHandler& writer, const plat::xml::Node& root) {
  writer.AddAttribute(root, u"xmlns:vrel", u"", PrivateSchemaUri());
  if (!root.getAttribute(u"xmlns:psk")) writer.AddAttribute(root, u"xmlns:psk", u"", kKeywordsNamespace);
}

}  // namespace

template <>
std::atomic<LONG>& CUnknown<IClassFactory>::LiveObjects() {
  static std::atomic<LONG> n{0};
  return n;
}
template <>
std::atomic<LONG>& CUnknown<IPrintTicketProvider>::LiveObjects() {
  static std::atomic<LONG> n{0};
  return n;
}

std::atomic<LONG>& ModuleLockCount() {
  static std::atomic<LONG> n{0};
  return n;
}

std::u16string PrivateSchemaUri(bool device_namespace) {
  return std::u16string(kPrivateSchemaHost) + (device_namespace ? kDevicePath : kPrivatePath);
}

std::u16string ProviderNamespaceList() {
  return u"xmlns:psf='" + std::u16string(kFrameworkNamespace) + u"' xmlns:xsi='" + kSchemaInstanceNamespace +
         u"' xmlns:xsd='" + kSchemaNamespace + u"' version='1' xmlns:vrel='" + PrivateSchemaUri() + u"' xmlns:psk='" +
         kKeywordsNamespace + u"'";
}

std::u16string CapabilitiesSkeleton() {
  return u"<?xml version='1.0' encoding='UTF-8' ?> <psf:PrintCapabilities " + ProviderNamespaceList() + u"/>";
}

// ---- class factory

HRESULT CMCFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (riid != IID_IPrintTicketProvider) return E_NOINTERFACE;
  auto* p = new (std::nothrow) CPTProvider;
  if (!p) return E_OUTOFMEMORY;
  const HRESULT hr = p->QueryInterface(riid, out);
  p->Release();
  return hr;
}

HRESULT CMCFactory::LockServer(BOOL lock) {
  if (lock) {
    ++ModuleLockCount();
  } else if (--ModuleLockCount() == 0) {
    ::PostQuitMessage(0);
  }
  return S_OK;
}

HRESULT PrintTicketClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid != kProviderClassId && clsid != kPluginClassId) return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) CMCFactory;
  if (!f) return E_OUTOFMEMORY;
  const HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

HRESULT PrintTicketCanUnloadNow() {
  const bool busy = CUnknown<IClassFactory>::LiveObjects() > 0 || CUnknown<IPrintTicketProvider>::LiveObjects() > 0 ||
                    ModuleLockCount() > 0;
  return busy ? S_FALSE : S_OK;
}

// ---- provider

CPTProvider::~CPTProvider() = default;

HRESULT CPTProvider::GetSupportedVersions(HANDLE, INT** versions, INT* count) {
  if (!versions || !count) return E_INVALIDARG;
  *versions = static_cast<INT*>(::CoTaskMemAlloc(sizeof(INT)));
  if (!*versions) return E_OUTOFMEMORY;
  **versions = 1;
  *count = 1;
  return S_OK;
}

HRESULT CPTProvider::BindPrinter(HANDLE printer, INT version, SHIMOPTS* options, DWORD*, INT* namespace_count,
                                 BSTR** namespaces) {
  if (!options || !namespace_count || !namespaces || !printer) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    // The declaration is handed out before the version is looked at.
    *namespace_count = 1;
    *namespaces = static_cast<BSTR*>(::CoTaskMemAlloc(sizeof(BSTR)));
    HRESULT pending = E_OUTOFMEMORY;
    if (*namespaces) {
      (*namespaces)[0] = nullptr;
      if (BSTR declaration = AllocBstr(u"xmlns:vrel='" + PrivateSchemaUri() + u"'")) {
        (*namespaces)[0] =
            ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(declaration), ::SysStringByteLen(declaration));
        ::SysFreeString(declaration);
        if ((*namespaces)[0]) pending = S_OK;
      }
    }
    if (version != 1) return E_VERSION_NOT_SUPPORTED;
    printer_ = printer;
    // A second bind starts the mediator afresh for the new printer: initialising one twice
    // would keep the first printer's library and observers.
    mediator_.reset();
    mediator_ = std::make_unique<CMediator>(services_ ? services_ : &DriverMediatorServices());
    mediator_->Init(printer_);
    *options = SHIMOPTS_DEFAULT;
    return pending;
  });
}

HRESULT CPTProvider::QueryDeviceNamespace(BSTR* default_namespace) {
  if (!default_namespace) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    *default_namespace = AllocBstr(PrivateSchemaUri(true));
    return *default_namespace ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CPTProvider::ConvertPrintTicketToDevMode(plat::xml::Document* ticket, ULONG size_in, DEVMODEW* devmode_in,
                                                 ULONG* size_out, DEVMODEW** devmode_out) {
  if (size_out) *size_out = 0;
  if (devmode_out) *devmode_out = nullptr;
  if (!ticket || !*ticket || !size_out || !devmode_out) return E_INVALIDARG;
  // The base device mode is read as a whole one only when its sizes say it is.
  if (!WholeDevmode(size_in, devmode_in)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    ticket->setProperty(u"SelectionLanguage", u"XPath");
    if (!mediator_) return S_FALSE;
    ticket->setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    DEVMODEW* out = nullptr;
    ULONG size = 0;
    if (!mediator_->PrintTicketToDevmode(*ticket, devmode_in, &out, &size, printer_) || !out) return E_FAIL;
    *devmode_out = out;
    *size_out = size;
    return S_OK;
  });
}

HRESULT CPTProvider::ConvertDevModeToPrintTicket(ULONG size, DEVMODEW* devmode, plat::xml::Document* ticket) {
  if (!ticket || !*ticket) return E_INVALIDARG;
  if (!WholeDevmode(size, devmode)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    plat::xml::Node root = ticket->documentElement();
    const HRESULT hr = root ? S_OK : E_FAIL;
    CPCHandler writer(*ticket);
    if (!mediator_) return S_FALSE;
    if (root) DeclareWrittenPrefixes(writer, root);
    ticket->setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    if (FAILED(hr)) return hr;
    return mediator_->DevmodeToPrintTicket(devmode, *ticket, printer_) ? S_OK : E_FAIL;
  });
}

HRESULT CPTProvider::GetPrintCapabilities(plat::xml::Document* ticket, plat::xml::Document* capabilities) {
  if (!capabilities) return E_INVALIDARG;
  *capabilities = plat::xml::Document();
  if (!mediator_) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    plat::xml::Document doc = plat::xml::Document::Create(plat::xml::DomVersion::V6);
    if (!doc || doc.loadXML(CapabilitiesSkeleton()) != S_OK) return E_FAIL;
    doc.setProperty(u"SelectionLanguage", u"XPath");
    doc.setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    plat::xml::Document* given = ticket && *ticket ? ticket : nullptr;
    // The ticket is searched as the conversions search it, so that its snapshot is found
    // whatever selection namespaces the caller left on it.
    if (given) {
      given->setProperty(u"SelectionLanguage", u"XPath");
      given->setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    }
    if (!mediator_->GetPrintCapabilities(printer_, doc, given)) return E_FAIL;
    *capabilities = doc;
    return S_OK;
  });
}

HRESULT CPTProvider::ValidatePrintTicket(plat::xml::Document* ticket) {
  if (!ticket || !*ticket || !mediator_) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    CPCHandler writer(*ticket);
    if (!mediator_->ValidatePrintTicket(*ticket, printer_)) return S_FALSE;
    if (plat::xml::Node root = ticket->documentElement()) DeclareWrittenPrefixes(writer, root);
    ticket->setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    return S_PT_NO_CONFLICT;
  });
}
