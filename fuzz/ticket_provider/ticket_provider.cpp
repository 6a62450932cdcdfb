// Any bytes as a print ticket through a bound print-ticket provider: the ticket-to-device-mode
// conversion, the device-mode-to-ticket conversion into it, capabilities for it and its
// validation each answer an HRESULT, and a device mode handed out is whole: its sizes, the
// driver's job-header prefix and a matching checksum. The provider's mediator reads the handler
// tests' model; the context is a bare one on the device mode (no printer).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "../ticket_common.h"
#include "plat/unicode.h"
#include "plat/xmldom.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prndriver/provider.h"
#include "prnhandlers/driver_defaults.h"
#include "win/memoryapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"

namespace {

CPTProvider& Provider() {
  static CBareContextServices services(u"C:\\driver\\model.bin");
  static CPTProvider* provider = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ticket_provider_root_" + std::to_string(getuid()));
    std::filesystem::create_directories(dir / "drive_c" / "driver");
    std::filesystem::copy_file(TICKET_PROVIDER_MODEL, dir / "drive_c" / "driver" / "model.bin",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
    auto* p = new CPTProvider(&services);
    SHIMOPTS options;
    INT count = 0;
    BSTR* namespaces = nullptr;
    if (p->BindPrinter(reinterpret_cast<HANDLE>(1), 1, &options, nullptr, &count, &namespaces) != S_OK) std::abort();
    SysFreeString(namespaces[0]);
    CoTaskMemFree(namespaces);
    if (!p->Mediator() || !DriverDefaults(p->Mediator()) || p->Mediator()->HandlerCount() == 0) std::abort();
    return p;
  }();
  return *provider;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CPTProvider& p = Provider();
  DevmodeBuffer base = DriverDefaults(p.Mediator())->devmode;
  const std::u16string text = plat::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  plat::xml::Document ticket = plat::xml::Document::Create(plat::xml::DomVersion::V6);
  if (ticket.loadXML(text) != S_OK) return 0;

  DEVMODEW* out = nullptr;
  ULONG out_size = 0;
  if (p.ConvertPrintTicketToDevMode(&ticket, kDevmodeSize, base.Public(), &out_size, &out) == S_OK) {
    if (!out || out->dmDriverExtra != kPrivateDevmodeSize) std::abort();
    fuzzticket::CheckAndFree(out, out_size);
  } else if (out) std::abort();

  plat::xml::Document caps;
  const HRESULT hr = p.GetPrintCapabilities(&ticket, &caps);
  if ((hr == S_OK) != static_cast<bool>(caps)) std::abort();
  p.ValidatePrintTicket(&ticket);

  plat::xml::Document again = plat::xml::Document::Create(plat::xml::DomVersion::V6);
  if (again.loadXML(text) == S_OK) p.ConvertDevModeToPrintTicket(kDevmodeSize, base.Public(), &again);
  return 0;
}
