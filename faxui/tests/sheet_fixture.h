// Fixture of the fax sheet tests: the fax printer with the device-query stand-in, the
// date-and-time picker and the three cover templates; its sheets run through the common
// property-sheet service with the driver's exported entry points, answered by scripts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fax_fixture.h"
#include "faxdriver.h"
#include "mfptest/libraries.h"
#include "plat/testing/automation.h"
#include "plat/testing/render.h"
#include "sheet.h"
#include "win/compstui.h"
#include "win/winddiui.h"

namespace faxtest {

namespace ui = plat::automation;

using SheetsFn = LONG (*)(PPROPSHEETUI_INFO, LPARAM);

// What the recording service saw of CPSFUNC_SET_RESULT: the page handles, in order.
inline std::vector<LPARAM> g_results;
inline PFNCOMPROPSHEET g_service = nullptr;
inline LONG_PTR RecordingService(HANDLE sheet, UINT function, LPARAM l1, LPARAM l2) {
  if (function == CPSFUNC_SET_RESULT) g_results.push_back(l1);
  return g_service(sheet, function, l1, l2);
}

inline std::string Utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }

class FaxSheetTest : public FaxTest {
 protected:
  void SetUp() override {
    FaxTest::SetUp();
    ::setenv("MFPQUERY_STUB_LOG", Host("mfpquery.log").c_str(), 1);
    ::unsetenv("MFPQUERY_STUB");
    g_results.clear();
    session_ = std::make_unique<ui::Session>([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    ::unsetenv("MFPQUERY_STUB");
    ::unsetenv("MFPQUERY_STUB_LOG");
    FaxTest::TearDown();
  }
  // Installs the printer afresh, the earlier one of the same name deleted.
  void Reinstall(const mfptest::PrinterBuilder& builder) {
    if (printer_) {
      DeletePrinter(printer_);
      ClosePrinter(printer_);
      printer_ = nullptr;
    }
    Install(builder);
  }
  static void Script(const std::string& s) { ::setenv("MFPQUERY_STUB", s.c_str(), 1); }

  mfptest::PrinterBuilder Printer(std::u16string port = u"IP_10.0.0.7") {
    FaxPieces p;
    p.port = std::move(port);
    mfptest::PrinterBuilder b = FaxPrinter(p);
    b.DependentFile(u"mfpquery.dll", Built("mfpquery_stub"));
    b.DependentFile(u"dtpicker.dll", Built("dtpicker"));
    b.DependentFile(u"faxcoverst.ovl", mfptest::FileContent::Text("template 1"));
    b.DependentFile(u"faxcoverbu.ovl", mfptest::FileContent::Text("template 2"));
    b.DependentFile(u"faxcoverpr.ovl", mfptest::FileContent::Text("template 3"));
    return b;
  }

  // Runs the document sheet over `out_` (`in` the input device mode, or none); the script
  // gets the sheet and the context the pages share, whose service is recorded.
  LONG RunDocument(std::function<void(ui::SheetDriver&, fax::FaxSheetContext*)> script, const BYTE* in = nullptr) {
    out_.assign(fax::kDevmodeSize, 0);
    in_.assign(in ? in : out_.data(), in ? in + fax::kDevmodeSize : out_.data() + fax::kDevmodeSize);
    header_ = {sizeof header_,
               0,
               printer_,
               name_.data(),
               in ? reinterpret_cast<DEVMODEW*>(in_.data()) : nullptr,
               reinterpret_cast<DEVMODEW*>(out_.data()),
               static_cast<DWORD>(fax::kDevmodeSize),
               static_cast<DWORD>(DM_PROMPT | DM_COPY | (in ? DM_IN_BUFFER : 0))};
    ui::ExpectSheet(u"", [script](ui::SheetDriver& d) {
      auto* c = reinterpret_cast<fax::FaxSheetContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
      ASSERT_NE(nullptr, c);
      g_service = c->service;
      c->service = RecordingService;
      script(d, c);
    });
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, Fn<SheetsFn>("DrvDocumentPropertySheets"),
                                  reinterpret_cast<LPARAM>(&header_), &r);
  }
  LONG RunDevice(ui::SheetScript script) {
    device_header_ = {sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_.data()};
    ui::ExpectSheet(u"", std::move(script));
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, Fn<SheetsFn>("DrvDevicePropertySheets"),
                                  reinterpret_cast<LPARAM>(&device_header_), &r);
  }

  std::filesystem::path FaxFolder() const { return Host("drive_c/Users/tester/Korvath/QTR5040/Fax"); }
  std::vector<BYTE> FolderFile(const std::string& name) const {
    std::ifstream in(FaxFolder() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFolderFile(const std::string& name, const std::vector<BYTE>& bytes) {
    std::filesystem::create_directories(FaxFolder());
    std::ofstream(FaxFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::string QueryLog() const {
    std::ifstream in(Host("mfpquery.log"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The block of the output device mode.
  fax::FaxSettingsBlock Block() { return fax::FaxSettingsBlock::Of(out_.data()); }

  static std::filesystem::path Picture(const std::string& name) { return mfptest::PictureDir("faxui") / name; }
  static void SavePicture(HWND window, const std::string& name) {
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), plat::RenderWindowToPng(window, Picture(name))) << name;
  }

  std::unique_ptr<ui::Session> session_;
  std::vector<BYTE> out_, in_;
  DOCUMENTPROPERTYHEADER header_{};
  DEVICEPROPERTYHEADER device_header_{};
};

}  // namespace faxtest
