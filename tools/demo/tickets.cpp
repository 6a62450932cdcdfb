// The print-ticket step: the driver's provider, loaded by name as the print system loads it.
#include "tickets.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/printticket.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prnhandlers/bare_services.h"
#include "prnhandlers/print_schema.h"
#include "prnhandlers/provider.h"
#include "prnhandlers/snapshot.h"
#include "win/objbase.h"
#include "win/oleauto.h"

namespace demo {
namespace {

void Save(const plat::xml::Document& d, const std::filesystem::path& file) {
  std::ofstream(file, std::ios::binary) << plat::ToUtf8(d.xml());
  std::printf("  saved %s\n", file.string().c_str());
}

}  // namespace

void RunTicketStep() {
  std::printf("Print tickets:\n");
  // The provider over the handler model's file in the root; its contexts are bare ones on the
  // device mode, since the demo printer does not carry the driver's own files yet.
  const std::filesystem::path model = plat::SystemRoot() / "drive_c" / "demo" / "tickets" / "model.bin";
  std::filesystem::create_directories(model.parent_path());
  std::filesystem::copy_file(DEMO_TICKET_MODEL, model, std::filesystem::copy_options::overwrite_existing);
  CBareContextServices services(u"C:\\demo\\tickets\\model.bin");
  auto* provider = new CPTProvider(&services);
  SHIMOPTS options;
  INT count = 0;
  BSTR* namespaces = nullptr;
  const HRESULT bound = provider->BindPrinter(reinterpret_cast<HANDLE>(1), 1, &options, nullptr, &count, &namespaces);
  if (namespaces) {
    std::printf("  bound (0x%08X), namespace %s\n", static_cast<unsigned>(bound),
                plat::ToUtf8(plat::U16View(namespaces[0])).c_str());
    SysFreeString(namespaces[0]);
    CoTaskMemFree(namespaces);
  }
  const std::filesystem::path out = plat::SystemRoot() / "run" / "tickets";
  std::filesystem::create_directories(out);
  plat::xml::Document caps;
  const HRESULT got = provider->GetPrintCapabilities(nullptr, &caps);
  if (got == S_OK) {
    caps.setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    plat::xml::NodeList features;
    caps.selectNodes(u"/psf:PrintCapabilities/psf:Feature", &features);
    std::printf("  capabilities: %d features\n", static_cast<int>(features.length()));
    Save(caps, out / "capabilities.xml");

    // The snapshot's default is the factory-default device mode the handlers built.
    plat::xml::Node value;
    caps.selectSingleNode(
        u"//psf:ParameterDef[@name='vrel:PageDevmodeSnapshot']/psf:Property[@name='psf:DefaultValue']/psf:Value",
        &value);
    const std::vector<BYTE> bytes = value ? Base64Decode(plat::ToUtf8(value.text())) : std::vector<BYTE>();
    if (bytes.size() == kDevmodeSize) {
      DevmodeBuffer dm;
      std::memcpy(dm.bytes.data(), bytes.data(), kDevmodeSize);
      std::printf("  factory device mode: paper %d, %dx%d (0.1 mm), copies %d, orientation %d, source %d, media %d\n",
                  dm.Public()->dmPaperSize, dm.Public()->dmPaperWidth, dm.Public()->dmPaperLength,
                  dm.Public()->dmCopies, dm.Public()->dmOrientation, dm.Private().PaperSource().get(),
                  dm.Private().MediaType().get());
      const auto header = dm.Private().JobHeaderArea();
      std::string text(reinterpret_cast<const char*>(header.data()), header.size());
      text = text.substr(0, text.find('\0'));
      std::printf("  job header:\n");
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        std::printf("    %s\n", text.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
        if (end == std::string::npos) break;
        at = end + 2;
      }
      plat::xml::Document ticket = plat::xml::Document::Create(plat::xml::DomVersion::V6);
      ticket.loadXML(u"<psf:PrintTicket " + ProviderNamespaceList() + u" xmlns:ns0000='" + PrivateSchemaUri() +
                     u"'><psf:ParameterInit name='ns0000:PageDevmodeSnapshot'><psf:Value xsi:type='xsd:string'>"
                     u"</psf:Value></psf:ParameterInit></psf:PrintTicket>");
      if (provider->ConvertDevModeToPrintTicket(kDevmodeSize, dm.Public(), &ticket) == S_OK) {
        std::printf("  ticket of the factory device mode:\n");
        Save(ticket, out / "ticket.xml");
      }
    }
  } else {
    std::printf("  (no capabilities: 0x%08X)\n", static_cast<unsigned>(got));
  }
  provider->Release();
}

}  // namespace demo
