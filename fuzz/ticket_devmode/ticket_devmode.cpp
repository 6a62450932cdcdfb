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

#include "plat/unicode.h"
#include "plat/xmldom.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "win/memoryapi.h"

namespace {

class FuzzServices : public CDriverMediatorServices {
 public:
  std::u16string FindDriverFile(HANDLE, std::u16string_view) override { return {}; }
  UIContext* CreateUIContext(HANDLE, HANDLE, DEVMODEW* public_part, BYTE* private_part, CMediator* m) override {
    auto* c = new UIContext();
    c->PublicDevmode = public_part;
    c->PrivateDevmode = private_part;
    c->DriverBlock = private_part + kDriverBlockOffset;
    c->Mediator = m;
    return c;
  }
  void FreeUIContext(UIContext* c) override { delete c; }
  std::u16string GetUserWorkFolder(HANDLE) override { return u"C:\\Users\\tester\\Korvath\\QTR-5165\\PS3"; }
};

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
  if (!out || out_size != kDevmodeSize || out->dmSize != kPublicDevmodeSize) std::abort();
  BYTE* priv = reinterpret_cast<BYTE*>(out) + kPublicDevmodeSize;
  PrivateDevmode pd(priv);
  BYTE header[640] = {};
  WritePjlAreaPrefix(header);
  if (std::memcmp(pd.JobHeaderArea().data(), header, sizeof header) != 0) std::abort();
  const std::uint32_t checksum = pd.Checksum();
  pd.Checksum() = 0;
  if (ComputePrivateChecksum(priv) != checksum) std::abort();
  HeapFree(GetProcessHeap(), 0, out);
  return 0;
}
