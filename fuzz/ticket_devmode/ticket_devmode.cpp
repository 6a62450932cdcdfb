// Print ticket to device mode: any XML text in, either no device mode or one whose job-header
// area holds only the driver's two prefix lines, whose trailer is the driver's and whose
// checksum matches. The context is a bare one bound to the device mode (no printer).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "../ticket_common.h"
#include "plat/unicode.h"
#include "plat/xmldom.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnhandlers/driver_defaults.h"
#include "win/memoryapi.h"

namespace {

using FuzzServices = fuzzticket::BareContextServices;

CMediator& Mediator() {
  static FuzzServices services;
  static CMediator* mediator = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ticket_fuzz_root_" + std::to_string(getuid()));
    std::filesystem::create_directories(dir / "drive_c");
    setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
    auto* m = new CMediator(&services);
    m->Init(nullptr);
    return m;
  }();
  return *mediator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMediator& m = Mediator();
  auto* defaults = DriverDefaults(&m);
  if (!defaults) std::abort();
  plat::xml::Document doc = plat::xml::Document::Create(plat::xml::DomVersion::V6);
  if (doc.loadXML(plat::FromUtf8(std::string(reinterpret_cast<const char*>(data), size))) != S_OK) return 0;
  doc.setProperty(
      u"SelectionNamespaces",
      u"xmlns:psf='http://example.com/schema/framework' xmlns:vrel='http://example.com/printing/seriesA/v.1.0'");
  DEVMODEW* out = nullptr;
  ULONG out_size = 0;
  if (!m.PrintTicketToDevmode(doc, defaults->devmode.Public(), &out, &out_size, nullptr)) return 0;
  fuzzticket::CheckAndFree(out, out_size);
  return 0;
}
