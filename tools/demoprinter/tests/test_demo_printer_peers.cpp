// The demo printer and the demo's steps on it, in a system root of the test's own and a
// private network holding the lab's device (snmpd on the namespace's loopback).
#include <gtest/gtest.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demoprinter/demo_printer.h"
#include "devconfig/devconfig.h"
#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/provider.h"
#include "prnhandlers/snapshot.h"
#include "plat/xmldom.h"
#include "win/compstui.h"
#include "win/libloaderapi.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace {

constexpr char16_t kName[] = u"Demo MFP";

// The papers of testing/modelgen/models/sample-colour.model, in its order.
const std::vector<WORD> kModelPapers = {1, 5, 8, 9, 256};

std::vector<BYTE> PrinterData(HANDLE printer, std::u16string name) {
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed);
  std::vector<BYTE> bytes(needed);
  if (GetPrinterDataW(printer, name.data(), &type, bytes.data(), needed, &needed) != ERROR_SUCCESS) bytes.clear();
  return bytes;
}

// A little-endian 32-bit field of the configuration record.
std::int32_t Field(const std::vector<std::uint8_t>& record, std::size_t offset) {
  std::int32_t v = 0;
  std::memcpy(&v, record.data() + offset, sizeof v);
  return v;
}

class DemoPrinterTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    TestRoot::SetUp();
    plat::SetMachineSetting("LCID", u"1033");
    files_ = demoprinter::BuildFiles(mfptest::BuildDir());
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), demoprinter::Install(kName, files_, false));
    std::u16string n = kName;
    ASSERT_TRUE(OpenPrinterW(n.data(), &printer_, nullptr));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    TestRoot::TearDown();
  }
  // DC_PAPERS through the printer's configuration file.
  std::vector<WORD> Papers() {
    DWORD needed = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> block(needed);
    EXPECT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, block.data(), needed, &needed));
    HMODULE ui = LoadLibraryW(reinterpret_cast<DRIVER_INFO_2W*>(block.data())->pConfigFile);
    EXPECT_NE(nullptr, ui);
    if (!ui) return {};
    auto caps = reinterpret_cast<DWORD (*)(HANDLE, LPWSTR, WORD, LPVOID, PDEVMODEW)>(
        GetProcAddress(ui, "DrvDeviceCapabilities"));
    std::u16string n = kName;
    std::vector<WORD> papers(caps(printer_, n.data(), DC_PAPERS, nullptr, nullptr));
    if (!papers.empty()) caps(printer_, n.data(), DC_PAPERS, papers.data(), nullptr);
    FreeLibrary(ui);
    return papers;
  }
  // The lab's device on the network's loopback, its address stored for the printer's port.
  std::unique_ptr<mfpdevice::Agent> StartLabDevice() {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.1:161"};
    o.dir = Host("lab");
    auto device = std::make_unique<mfpdevice::Agent>(demoprinter::LabDevice(), o);
    demoprinter::StoreDeviceAddress(u"IP_127.0.0.1", u"127.0.0.1");
    return device;
  }
  demoprinter::Files files_;
  HANDLE printer_ = nullptr;
};

TEST_F(DemoPrinterTest, TheInitialiseEventLeavesADriverDeviceModeAndDeviceSettingsWithSnmp) {
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(nullptr, dm);
  EXPECT_EQ(kDevmodeSize, static_cast<std::size_t>(dm->dmSize + dm->dmDriverExtra));
  const std::vector<BYTE> device = PrinterData(printer_, u"DeviceInfo");
  ASSERT_EQ(sizeof(DeviceInfo), device.size());
  DeviceInfo d;
  std::memcpy(&d, device.data(), sizeof d);
  EXPECT_EQ(1, d.SnmpEnabled);
  EXPECT_EQ(kDeviceConfigSize, PrinterData(printer_, u"PrinterData").size());
}

// One model data file under each region's name: every user language finds the model.
TEST_F(DemoPrinterTest, EveryLanguageFindsTheModel) {
  for (const char16_t* lcid : {u"1033", u"2057", u"1041", u"1031"}) {
    plat::SetMachineSetting("LCID", lcid);
    EXPECT_EQ(kModelPapers, Papers()) << plat::ToUtf8(lcid);
  }
}

struct SheetPageCount {
  const demoprinter::SheetPage* gallery;
  std::size_t count;
};

TEST_F(DemoPrinterTest, TheSheetStepSavesEveryPageAndAsksTheCapabilities) {
  const demoprinter::SheetStep s = demoprinter::RunSheetStep(kName, Host("sheet"));
  EXPECT_EQ("", s.error);
  EXPECT_EQ(CPSUI_CANCEL, s.result);
  std::vector<std::u16string> titles;
  for (const auto& p : s.pages) {
    titles.push_back(p.title);
    ASSERT_FALSE(p.picture.empty()) << plat::ToUtf8(p.title);
    std::ifstream in(p.picture, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(0, std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8)) << p.picture;
  }
  // The factory default opens the sheet on Finishing, and the pages follow that start's order.
  EXPECT_EQ(
      (std::vector<std::u16string>{u"Finishing", u"Basic", u"Paper Handling", u"Image Quality", u"Effect", u"Others"}),
      titles);
  EXPECT_EQ(u"Basic (Text)", s.summary.title);
  EXPECT_FALSE(s.summary.picture.empty());
  EXPECT_TRUE(std::filesystem::exists(s.summary.picture));
  // The pages after the finishing choices: Basic with 4 pages a sheet, Finishing with staple and punch.
  ASSERT_EQ(2u, s.choices.size());
  for (const auto& p : s.choices)
    EXPECT_TRUE(!p.picture.empty() && std::filesystem::exists(p.picture)) << plat::ToUtf8(p.title);
  // The device sheet: Fonts and Configuration, each saved.
  std::vector<std::u16string> device_titles;
  for (const auto& p : s.device_pages) {
    device_titles.push_back(p.title);
    EXPECT_TRUE(!p.picture.empty() && std::filesystem::exists(p.picture)) << plat::ToUtf8(p.title);
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Fonts", u"Configuration"}), device_titles);
  // Every page side by side, three to a row, in one picture for each sheet.
  for (const SheetPageCount& g :
       {SheetPageCount{&s.gallery, s.pages.size()}, SheetPageCount{&s.device_gallery, s.device_pages.size()}}) {
    plat::Image gallery, page;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::ReadPng(g.gallery->picture, &gallery))
        << plat::ToUtf8(g.gallery->title);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::ReadPng(s.pages[0].picture, &page));
    const int columns = static_cast<int>(std::min<std::size_t>(3, g.count));
    EXPECT_GE(gallery.width, columns * page.width) << plat::ToUtf8(g.gallery->title);
    EXPECT_GE(gallery.height, static_cast<int>((g.count + 2) / 3) * page.height) << plat::ToUtf8(g.gallery->title);
  }
  // The Effect page lists "None" and the factory watermarks; a new user has no overlay images.
  EXPECT_EQ((std::vector<std::u16string>{u"None", u"CONFIDENTIAL", u"DRAFT", u"ORIGINAL"}), s.watermarks);
  EXPECT_EQ((std::vector<std::u16string>{u"None"}), s.overlays);
  EXPECT_EQ(kModelPapers, s.papers);
  // The paper sources are the model's trays, the paper names its papers.
  EXPECT_EQ((std::vector<std::u16string>{u"Drawer 1", u"Drawer 2", u"Bypass Tray", u"LCF"}), s.bin_names);
  EXPECT_EQ((std::vector<std::u16string>{u"Letter (8 1/2 x 11'')", u"Legal (8 1/2 x 14'')", u"A3 (297 x 420mm)",
                                         u"A4 (210 x 297mm)", u"Custom Paper Size"}),
            s.paper_names);
}

// The provider of the printer's own driver files: bound to the printer, its capabilities and
// the ticket of the printer's device mode saved; the ticket's snapshot is that device mode.
TEST_F(DemoPrinterTest, TheTicketStepSavesTheProvidersCapabilitiesAndTheDeviceModesTicket) {
  const demoprinter::TicketStep t = demoprinter::RunTicketStep(kName, Host("tickets"));
  EXPECT_EQ("", t.error);
  EXPECT_EQ(S_OK, t.bound);
  EXPECT_NE(std::u16string::npos, t.device_namespace.find(u"xmlns:")) << plat::ToUtf8(t.device_namespace);
  EXPECT_GT(t.features, 0);
  ASSERT_EQ(kDevmodeSize, t.devmode.size());
  ASSERT_EQ(Host("tickets") / "capabilities.xml", t.capabilities);
  ASSERT_EQ(Host("tickets") / "ticket.xml", t.ticket);
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    plat::xml::Document d = plat::xml::Document::Create(plat::xml::DomVersion::V6);
    EXPECT_EQ(S_OK, d.loadXML(plat::FromUtf8(text.str()))) << file;
    d.setProperty(u"SelectionNamespaces", ProviderNamespaceList());
    return d;
  };
  plat::xml::Document caps = read(t.capabilities);
  plat::xml::NodeList features;
  caps.selectNodes(u"/psf:PrintCapabilities/psf:Feature", &features);
  EXPECT_EQ(t.features, static_cast<int>(features.length()));
  plat::xml::Document ticket = read(t.ticket);
  plat::xml::Node value;
  ticket.selectSingleNode(u"//psf:ParameterInit[@name='vrel:PageDevmodeSnapshot']/psf:Value", &value);
  ASSERT_TRUE(value);
  const std::vector<BYTE> snapshot = Base64Decode(plat::ToUtf8(value.text()));
  ASSERT_EQ(kDevmodeSize, snapshot.size());
  const auto* mine = reinterpret_cast<const DEVMODEW*>(t.devmode.data());
  const auto* theirs = reinterpret_cast<const DEVMODEW*>(snapshot.data());
  EXPECT_EQ(mine->dmPaperSize, theirs->dmPaperSize);
  EXPECT_EQ(mine->dmOrientation, theirs->dmOrientation);
  EXPECT_EQ(mine->dmCopies, theirs->dmCopies);
  EXPECT_EQ(0, std::memcmp(mine->dmDeviceName, theirs->dmDeviceName, sizeof mine->dmDeviceName));
}

// The two-page job: the device's questions go to the lab's device through the real
// device-query library, and the stored department code is the one it knows.
TEST_F(DemoPrinterTest, TheJobStepPrintsTheHeaderOfATwoPageJob) {
  auto device = StartLabDevice();
  ASSERT_TRUE(demoprinter::StoreDepartmentCode(kName, u"12345"));
  const demoprinter::JobStep j = demoprinter::RunJobStep(kName, files_.job_host, 2, Host("job"));
  ASSERT_EQ(0, j.exit_code) << j.error;
  EXPECT_EQ(2, j.pages);
  EXPECT_EQ(0u, j.header.find("@PJL JOB NAME=\"Demo job\"\r\n")) << j.header;
  const std::string p = "@PJL COMMENT KOVD PRINT ";
  for (const std::string& line : {p + "CERTIFIED=", p + "ACCESSCODE=12345\r\n", p + "USERLOGIN=tester\r\n",
                                  std::string("@PJL SET RESOLUTION=600\r\n")})
    EXPECT_NE(std::string::npos, j.header.find(line)) << line << j.header;
  EXPECT_FALSE(device->Requests().empty());
}

// The configuration library among the printer's driver files reads the lab's device into the
// record the driver hands in, the progress dialog coming up meanwhile.
TEST_F(DemoPrinterTest, TheDeviceConfigStepFillsTheRecordFromTheLabDevice) {
  auto device = StartLabDevice();
  const demoprinter::DeviceConfigStep c = demoprinter::RunDeviceConfigStep(kName, 15);
  EXPECT_EQ("", c.error);
  EXPECT_EQ(1, c.result);
  EXPECT_TRUE(c.dialog_seen);
  ASSERT_EQ(devcfg::kRecordSize, c.record.size());
  EXPECT_EQ("Demo MFP", std::string(reinterpret_cast<const char*>(c.record.data())));
  const auto field = [&](std::size_t offset) { return Field(c.record, offset); };
  EXPECT_EQ(15, field(devcfg::kFamily));
  EXPECT_EQ(3, field(devcfg::kModelIndex));  // "Korvath QTR-5160"
  EXPECT_EQ(262144, field(devcfg::kMemorySize));
  EXPECT_EQ(1, field(devcfg::kDuplex));
  EXPECT_EQ(1, field(devcfg::kReachable));
  EXPECT_EQ(1, device->CountRequests("get", "1.3.6.1.2.1.25.2.2.0"));
}

// Without the lab's device the query fails and says so; the name and family stay.
TEST_F(DemoPrinterTest, TheDeviceConfigStepWithoutADeviceGivesZero) {
  demoprinter::StoreDeviceAddress(u"IP_127.0.0.1", u"127.0.0.1");
  const demoprinter::DeviceConfigStep c = demoprinter::RunDeviceConfigStep(kName, 15);
  EXPECT_EQ(0, c.result);
  ASSERT_EQ(devcfg::kRecordSize, c.record.size());
  EXPECT_EQ(15, Field(c.record, devcfg::kFamily));
  EXPECT_EQ(0, Field(c.record, devcfg::kMemorySize));
}

}  // namespace
