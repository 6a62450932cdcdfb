// Fixture of the job-call tests: a printer with the job model (two papers, two media types, a
// staple table, the pages-per-sheet, staple and punch position controls), the job resource
// library, the watermark renderer, the model description file, and the job path's peers
// (the scriptable device-query stand-in, the IP-address library and the recording
// device-configuration stand-in); the clock fixed at 1,258,291,200 seconds and the draws
// scripted, so that a header is the same text on every run.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "plat/draws.h"
#include "plat/unicode.h"
#include "plat/testing/clock.h"
#include "plat/testing/draws.h"
#include "plat/testing/machine.h"
#include "prndriver/devmode.h"
#include "prndriver/job.h"
#include "prndriver/job_lines.h"
#include "prndriver/printer.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "win/dpapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/processenv.h"

namespace jobtest {

inline constexpr std::int64_t kJobTime = 1258291200;
// The draws behind the id 4B000000-1A2B-D-1AB-010FF2304.
inline const std::vector<int> kJobDraws = {6699, 13, 1, 171, 0, 16, 255, 2, 48, 4};
inline constexpr char kJobId[] = "4B000000-1A2B-D-1AB-010FF2304";

// Staple table bytes of one paper: for each of the two arrays and each position 0 to 9 the
// portrait code, portrait high bits, landscape code and landscape high bits.
struct StapleCell {
  int position;
  BYTE pc1, ph1, lc1, lh1;  // first array
  BYTE pc2, ph2, lc2, lh2;  // second array
};
inline std::string StapleRow(int paper, const std::vector<StapleCell>& cells) {
  BYTE b[80] = {};
  for (const StapleCell& c : cells) {
    BYTE* first = b + 4 * c.position;
    BYTE* second = b + 40 + 4 * c.position;
    first[0] = c.pc1, first[1] = c.ph1, first[2] = c.lc1, first[3] = c.lh1;
    second[0] = c.pc2, second[1] = c.ph2, second[2] = c.lc2, second[3] = c.lh2;
  }
  std::string s = "staple " + std::to_string(paper) + " ";
  char hex[3];
  for (BYTE x : b) {
    std::snprintf(hex, sizeof hex, "%02X", x);
    s += hex;
  }
  return s + "\n";
}

// The job model's page: pages per sheet, the staple positions (0, 1, 3 and 5 offered, 2 not)
// and the punch positions.
inline const std::string kJobModelTabs =
    "tab 900 Job\n"
    "control 18689 CMB default=E21 values=4601:1,4602:2\n"
    "control 18691 CMB default=E21110 values=4611:0,4612:1,4613:3,4614:5,4615:2\n"
    "control 18692 CMB default=E211 values=4621:0,4622:1,4623:2\n";

// Position 1: portrait 0x3492, landscape 0x8605; position 3: portrait 0x4321, landscape 0x0011.
inline std::string JobModelText(const std::string& family = "1234", const std::string& tabs = kJobModelTabs) {
  const std::vector<StapleCell> cells = {{1, 0x12, 0x01, 0x05, 0x00, 0x34, 0x00, 0x06, 0x01},
                                         {3, 0x21, 0x00, 0x11, 0x00, 0x43, 0x00, 0x00, 0x00}};
  return "title 1 Job model\n"
         "paper 600,600 4001 1 2159 2794 5100 6600 100 110 120 130 Letter\n"
         "paper 600,600 4002 9 2100 2970 4960 7014 10 20 30 40 A4\n"
         "general 2\n"
         "caps 999 0\n"
         "files |devconfig.dll|mfpquery.dll|dtpicker.dll|ipquery.dll|prndrv.chm|\n"
         "misc " +
         family +
         " x\n"
         "media p1 Plain\n"
         "media p2 Thick (Heavy) \\1\n" +
         StapleRow(9, cells) + StapleRow(1, cells) + tabs;
}

inline std::vector<BYTE> JobModelBytes(const std::string& family = "1234", const std::string& tabs = kJobModelTabs) {
  modelgen::ModelDesc desc;
  std::string error;
  EXPECT_TRUE(modelgen::ParseModel(JobModelText(family, tabs), desc, error)) << error;
  std::vector<BYTE> bytes;
  for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
  return bytes;
}

// The DeviceInfo and device configuration a job printer stores: SNMP on; the upper tray holds
// Letter (device code 270), the lower one A4 (271), the first pedestal paper 9.
struct DeviceSetup {
  bool snmp = true;
  std::int32_t output_option = 0;
  std::int32_t tray_combination = 4;
  std::int32_t trays[7] = {270, 0, 271, 9, 0, 1, 0};
};
inline std::vector<BYTE> DeviceInfoBytes(const DeviceSetup& s) {
  DeviceInfo info{};
  info.MemoryMB = 256;
  info.SnmpEnabled = s.snmp ? 1 : 0;
  info.TrueTypeOption = 1;
  std::vector<BYTE> b(sizeof info);
  std::memcpy(b.data(), &info, sizeof info);
  return b;
}
inline std::vector<BYTE> DeviceConfigBytes(const DeviceSetup& s) {
  std::vector<BYTE> b(kDeviceConfigSize, 0);
  std::memcpy(b.data() + 268, &s.tray_combination, 4);
  std::memcpy(b.data() + 272, &s.output_option, 4);
  std::memcpy(b.data() + 284, s.trays, sizeof s.trays);
  return b;
}

struct JobPieces {
  std::u16string name = u"JobPrinter";
  std::u16string port = u"IP_10.0.0.5";
  bool watermark_renderer = true;
  bool resources = true;
  // The built library installed as "prnres.dll": the shipped one, or the test double whose
  // templates a sheet's script drives while the property pages are placeholders.
  std::string resource_library = "prnres";
  DeviceSetup device;
  std::string family = "1234";                  // the model's printer-family code
  std::string query_library = "mfpquery_stub";  // the built library installed as "mfpquery.dll"
  std::string model_tabs = kJobModelTabs;       // the model's pages
};

inline mfptest::PrinterBuilder JobPrinter(const JobPieces& p = {}) {
  plat::SetMachineSetting("LCID", u"1033");
  mfptest::PrinterBuilder b(p.name);
  b.Port(p.port).Driver(u"Job Driver").DriverFile(u"prndrvgr.dll");
  b.ConfigFile(u"prndrvui.dll", drvtest::BuiltLibrary("prndrvui"));
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(JobModelBytes(p.family, p.model_tabs)));
  if (p.resources) b.DependentFile(u"prnres.dll", drvtest::BuiltLibrary(p.resource_library));
  b.DependentFile(u"dtpicker.dll", drvtest::BuiltLibrary("dtpicker"));
  b.DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(drvtest::ContextXpiModel())));
  b.HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  if (p.watermark_renderer) b.DependentFile(u"WM.EXE", mfptest::FileContent::Text("renderer"));
  b.DependentFile(u"mfpquery.dll", drvtest::BuiltLibrary(p.query_library));
  b.DependentFile(u"ipquery.dll", drvtest::BuiltLibrary("ipquery"));
  b.DependentFile(u"devconfig.dll", drvtest::BuiltLibrary("devconfig_stub"));
  b.Data(u"DeviceInfo", REG_BINARY, DeviceInfoBytes(p.device));
  b.Data(u"PrinterData", REG_BINARY, DeviceConfigBytes(p.device));
  return b;
}

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The address the IP-address library gives on this machine.
inline std::string MachineAddress() {
  void* lib = ::dlopen((mfptest::BuildDir() / "lib" / "ipquery.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(nullptr, lib);
  if (!lib) return {};
  auto get = reinterpret_cast<int (*)(char*)>(::dlsym(lib, "GetIPAddress"));
  char buffer[260] = {};
  EXPECT_EQ(1, get(buffer));
  ::dlclose(lib);
  return buffer;
}

// The header of the base device mode on a network printer whose device answers that it
// enforces neither user accounts nor department codes; "<ip>" stands for the machine's address.
inline const std::vector<std::string> kBaseHeader = {
    "@PJL COMMENT KOVD PRINT ORIENTATION=0",
    "@PJL COMMENT KOVD PRINT COLLATE=1",
    "@PJL COMMENT KOVD PRINT ALTERNATION=0",
    "@PJL COMMENT KOVD PRINT STAPLING=0",
    "@PJL COMMENT KOVD PRINT HOLEPUNCH=0",
    "@PJL COMMENT KOVD PRINT DUPLEX=0",
    "@PJL COMMENT KOVD PRINT SHEETORIENTATION=0",
    "@PJL SET OUTBIN=UPPER",
    "@PJL COMMENT KOVD PRINT TONERSAVE=0",
    "@PJL COMMENT KOVD PRINT WHITEPAPER=0",
    "@PJL COMMENT KOVD PRINT DOCUMENTTYPE=NORMAL",
    "@PJL COMMENT KOVD PRINT SCREENTYPE=AUTO",
    "@PJL COMMENT KOVD PRINT THINLINELIMIT=0",
    "@PJL COMMENT KOVD PRINT SMOOTHING=0",
    "@PJL COMMENT KOVD PRINT CERTIFIED=1",
    "@PJL COMMENT KOVD PRINT PRINTMODE=NORMAL",
    "@PJL COMMENT KOVD PRINT ACCESSCODE=",
    "@PJL COMMENT KOVD PRINT SUBMISSIONLOC=<ip>",
    "@PJL COMMENT KOVD PRINT USERLOGIN=tester",
    "@PJL COMMENT KOVD PRINT TIME=1258291200",
    "@PJL COMMENT KOVD PRINT XQ=5",
    "@PJL COMMENT KOVD PRINT VERSIONNUMBER=Norv 3550 PS3 3.7.51.0",
    "@PJL COMMENT KOVD PRINT CHARCODE=CP1252",
    "@PJL SET RESOLUTION=600",
    "@PJL COMMENT KOVD PRINT SUBMISSIONID=4B000000-1A2B-D-1AB-010FF2304",
    "@PJL COMMENT KOVD PRINT NUPCOUNT=1",
};

// The base header as text, with the machine's address.
inline std::string BaseHeaderText(const std::string& ip) {
  std::string text;
  for (std::string l : kBaseHeader) {
    if (auto at = l.find("<ip>"); at != std::string::npos) l.replace(at, 4, ip);
    text += l + "\r\n";
  }
  return text;
}

class JobTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    drvtest::DriverTest::SetUp();
    plat::SetFixedClock((kJobTime + 11644473600LL) * 10000000LL);
    plat::ScriptDraws(kJobDraws);
    query_log_ = Host("mfpquery.log");
    monitor_log_ = Host("devconfig.log");
    ::setenv("MFPQUERY_STUB_LOG", query_log_.c_str(), 1);
    ::setenv("DEVCONFIG_STUB_LOG", monitor_log_.c_str(), 1);
    ScriptQueries("ua=0 dc=0");
  }
  void TearDown() override {
    mediator_.reset();
    plat::ClearScriptedDraws();
    plat::ClearFixedClock();
    for (const char* v : {"MFPQUERY_STUB", "MFPQUERY_STUB_LOG", "DEVCONFIG_STUB_LOG", "DEVCONFIG_STUB_SLEEP_MS"})
      ::unsetenv(v);
    drvtest::DriverTest::TearDown();
  }
  static void ScriptQueries(const std::string& script) { ::setenv("MFPQUERY_STUB", script.c_str(), 1); }
  std::string QueryLog() const { return ReadHostFile(query_log_); }
  std::string MonitorLog() const { return ReadHostFile(monitor_log_); }

  // Installs and opens the printer and makes a mediator for it.
  CMediator& Install(const JobPieces& pieces = {}) {
    mediator_.reset();
    InstallAndOpen(JobPrinter(pieces).Replace());
    mediator_ = std::make_unique<CMediator>(&DriverMediatorServices());
    mediator_->Init(printer_);
    return *mediator_;
  }

  // The printer's default device mode with every field the header reads set to a known value
  // (portrait A4, one page per sheet, simplex, collated, upper bin, normal print), checksummed.
  DevmodeBuffer BaseDevmode() {
    DevmodeBuffer d;
    EXPECT_TRUE(mediator_);
    GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), mediator_.get());
    d.Public()->dmOrientation = 1;
    d.Public()->dmPaperSize = 9;
    PrivateDevmode pd = d.Private();
    pd.PagesPerSheet() = 1;
    pd.BookletMode() = 0;
    pd.OutputSizeMode() = 0;
    pd.OutputPaperSize() = 257;
    std::memset(pd.JobMedia().data(), 0, 16);
    pd.JobFlags() = kDefaultJobFlags;
    pd.OverlayMode() = 0;
    pd.Collate() = 1;
    pd.Alternation() = 0;
    pd.StaplePosition() = -1;
    pd.StapleCode() = 0;
    pd.PunchPosition() = 0;
    pd.PunchCode() = 0;
    pd.DuplexMode() = 0;
    pd.OutputBin() = 0;
    pd.TonerSave() = 0;
    pd.SkipBlankPages() = 0;
    pd.Halftone() = 0;
    pd.ImageQualityFlags() = 0;
    pd.PrintMode() = 1;
    pd.PrivatePassword().Clear();
    pd.CoverMode() = 0;
    for (std::size_t i = 0; i < 50; ++i) pd.InsertPage()[i] = 0;
    UpdatePrivateChecksum(d.PrivateBytes());
    return d;
  }

  // Installs the printer with or without the watermark renderer and gives the base device mode
  // with the print mode and overlay mode set.
  DevmodeBuffer InstallForHeaderless(bool renderer, int print_mode, int overlay_mode) {
    JobPieces pieces;
    pieces.watermark_renderer = renderer;
    Install(pieces);
    DevmodeBuffer d = BaseDevmode();
    d.Private().PrintMode() = static_cast<std::uint32_t>(print_mode);
    d.Private().OverlayMode() = static_cast<std::int16_t>(overlay_mode);
    UpdatePrivateChecksum(d.PrivateBytes());
    return d;
  }

  // The base device mode with the page-steering flag bits, plain paper (media type 1) from the
  // bypass tray (source 257) on the document's paper, then `setup`.
  DevmodeBuffer SheetDevmode(const std::function<void(DEVMODEW*, PrivateDevmode)>& setup) {
    DevmodeBuffer d = BaseDevmode();
    PrivateDevmode pd = d.Private();
    pd.OutputFlags() = pd.OutputFlags() | 0x10u;
    pd.JobFlags() = pd.JobFlags() | 0x10000u;
    pd.MediaType() = 1;
    pd.PaperSource() = 257;
    pd.OutputPaperSize() = 257;
    setup(d.Public(), pd);
    UpdatePrivateChecksum(d.PrivateBytes());
    return d;
  }

  // Stores `code` as the user's department-code file, protected for the user (as the sheet's
  // apply writes it) or as plain UTF-16 text.
  void StoreDepartmentCode(std::u16string_view code, bool protect = true) {
    WCHAR folder[260] = {};
    ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
    std::vector<BYTE> content(protect ? 520 : code.size() * 2, 0);
    std::memcpy(content.data(), code.data(), code.size() * 2);
    DATA_BLOB out{};
    if (protect) {
      DATA_BLOB in{static_cast<DWORD>(content.size()), content.data()};
      ASSERT_TRUE(::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
      content.assign(out.pbData, out.pbData + out.cbData);
      ::LocalFree(out.pbData);
    }
    const std::u16string path = std::u16string(folder) + u"\\enk.wsp";
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    ::WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(f);
  }

  // One start call like the plug-in's: a zeroed record with the printer handle, `capacity`
  // bytes of header buffer.
  struct StartResult {
    int result = 0;
    int size = 0;
    std::string header;
    std::vector<BYTE> record = std::vector<BYTE>(kStartJobRecordSize, 0);
    JobContext* context() const {
      std::uint64_t v;
      std::memcpy(&v, record.data() + JobRecordView::kJobContext, 8);
      return reinterpret_cast<JobContext*>(static_cast<std::uintptr_t>(v));
    }
  };
  using JobCall = int (*)(DEVMODEW*, char*, int*, BYTE*);
  StartResult Start(DevmodeBuffer& devmode, int capacity = 8192, JobCall start = StartJob) {
    StartResult r;
    StartJobRecordView v(r.record.data());
    v.Size() = kStartJobRecordSize;
    v.SetPrinterHandle(printer_);
    std::vector<char> buffer(static_cast<std::size_t>(capacity), 'x');
    r.size = capacity;
    r.result = start(devmode.Public(), buffer.data(), &r.size, r.record.data());
    if (r.result == kJobOk) r.header.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return r;
  }
  // A zeroed start record with its size and the printer handle, as the plug-in passes it.
  std::vector<BYTE> NewStartRecord() const {
    std::vector<BYTE> r(kStartJobRecordSize, 0);
    StartJobRecordView v(r.data());
    v.Size() = kStartJobRecordSize;
    v.SetPrinterHandle(printer_);
    return r;
  }
  // Ends the job of a start call (frees its context).
  void End(StartResult& r, JobCall end = EndJob) {
    std::vector<BYTE> end_record(kEndJobRecordSize, 0);
    std::memcpy(end_record.data() + JobRecordView::kJobContext, r.record.data() + JobRecordView::kJobContext, 8);
    int size = 0;
    EXPECT_EQ(kJobOk, end(nullptr, nullptr, &size, end_record.data()));
    std::memset(r.record.data() + JobRecordView::kJobContext, 0, 8);
  }

  std::unique_ptr<CMediator> mediator_;
  std::filesystem::path query_log_, monitor_log_;
};

}  // namespace jobtest
