// Fixture of the device sheet's tests: a printer with a model of the Configuration and Drawer
// Settings pages, the real resource library, device-configuration and device-query libraries,
// a model description file with printer fonts, and three screen faces; the device sheet run
// through the platform's common property-sheet service with a script.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mfptest/libraries.h"
#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "modelgen/modelgen.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/testing/machine.h"
#include "prndriver/page_tab.h"
#include "prndriver/pages.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnpages/register.h"
#include "utf16_bytes.h"
#include "win/compstui.h"
#include "win/winddiui.h"
#include "win/winspool.h"
#include "xpigen/xpigen.h"

namespace devtest {

namespace ui = plat::automation;

// Pages 109 and 155 with every control their handlers read; family 3.
inline const char* kDeviceModel = R"(title 1 Device model
paper 600,600 4001 1 2159 2794 5100 6600 100 110 120 130 Letter
paper 600,600 4009 9 2100 2970 4960 7014 10 20 30 40 A4
general 2
caps 250 1
files |devconfig.dll|mfpquery.dll|dtpicker.dll|ipquery.dll|prndrv.chm|
misc 3 Dev
media p1 Plain

tab 109 Configuration
control 2141 CMB default=E2111 values=4701:0,4702:1,4703:2,4704:3
control 18012 CMB default=E21111 values=4036:4,4037:5,4038:6,4039:7,4040:9
control 18008 CMB default=E211 values=4036:0,4037:3,4038:7
control 18010 CMB default=E211 values=4036:0,4037:3,4038:4
control 18437 CMB default=E211 values=4036:64,4240:128,4241:256
control 19859 CHK default=E0
control 19860 CHK default=E0
control 19861 CHK default=E0
control 18519 CHK default=E1
control 2135 RDB default=E1 clients=2136
text 2135,2136
text E1,E0
text E0,E1
control 2136 RDB default=E0 clients=2135
text 2136,2135
text E1,E0
text E0,E1
control 18139 BUT default=E
control 2137 BUT default=E
control 2138 BUT default=E
control 18432 RESTOREBUT default=E

tab 155 Drawers
control 2207 CMB default=E211 values=4001:1,4009:9,4003:270
control 2208 CMB default=E211 values=4001:1,4009:9,4003:270
control 2213 CMB default=E211 values=4036:1,4037:2,4038:3
control 2214 CMB default=E211 values=4036:1,4037:2,4038:3
control 2219 CMB default=E211 values=4036:0,4037:4,4038:5
control 19837 CMB default=E211 values=4001:1,4009:9,4003:12
control 19838 CMB default=E211 values=4036:1,4037:107,4038:3
control 19828 CHK default=E0
)";

inline std::vector<BYTE> DeviceModelBytes() {
  modelgen::ModelDesc desc;
  std::string error;
  // The function returns a value, so the fatal ASSERT form, which needs a void function, cannot be
  // used. A parse error is recorded with the parser's text and the encoding still runs.
  EXPECT_TRUE(modelgen::ParseModel(kDeviceModel, desc, error)) << error;
  std::vector<BYTE> bytes;
  for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
  return bytes;
}

// Printer fonts of the model description: Arial and Courier of character set 0, Gothic of
// 128; its default substitution pairs name Foo (installed) and Absent (not installed).
inline xpigen::Model DeviceXpiModel() {
  xpigen::Model m;
  m.fonts = {{u"Arial", 0, 0}, {u"Courier", 0, 0}, {u"Gothic", 128, 0}};
  m.patterns = {{2, 0}};
  // SetUp lists Foo among the screen fonts and leaves Absent out, so the two pairs cover both
  // cases.
  m.substitutions = {{"Foo", "Courier"}, {"Absent", "Gothic"}};
  return m;
}

// The host file carries the .so ending whatever name the printer gives it: "prnres" reads
// lib/prnres.so of the build directory, which Printer adds as prnres.dll.
inline mfptest::FileContent BuiltLibrary(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// A test takes a builder from Printer, hands it to Install, which opens printer_, and then calls
// Run, which passes that handle to the sheet. TearDown closes the handle.
class DeviceSheetTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    RegisterPropertyPages();
    // 1033 is the Windows locale identifier of US English.
    plat::SetMachineSetting("LCID", u"1033");
    plat::SetMachineSetting("Administrators", u"tester");
    // Arial is also a printer font of DeviceXpiModel, Foo is only the left side of a substitution
    // there, and Bar (Baz) carries 128, the number that Gothic has among the printer fonts.
    plat::SetFontList({{u"Arial", TRUETYPE_FONTTYPE, {0}},
                       {u"Foo", TRUETYPE_FONTTYPE, {0}},
                       {u"Bar (Baz)", TRUETYPE_FONTTYPE, {128}}});
  }
  void TearDown() override {
    // The handle is closed before the base class tears down its root. It is null when the test
    // never opened a printer.
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    mfptest::TestRoot::TearDown();
  }

  // Nothing is installed yet, so a test can still change the builder before it calls Install. The
  // name is taken from name_ here, and Install and Run read it again, so a test that wants another
  // name sets it before this call.
  mfptest::PrinterBuilder Printer(std::u16string port = u"LPT1:") {
    mfptest::PrinterBuilder b(name_);
    b.Port(std::move(port)).Driver(u"Device Driver").DriverFile(u"prndrvui.dll");
    b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(DeviceModelBytes()));
    b.DependentFile(u"prnres.dll", BuiltLibrary("prnres"));
    b.DependentFile(u"dtpicker.dll", BuiltLibrary("dtpicker"));
    b.DependentFile(u"devconfig.dll", BuiltLibrary("devconfig"));
    b.DependentFile(u"mfpquery.dll", BuiltLibrary("mfpquery"));
    b.DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(DeviceXpiModel())));
    b.HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
    return b;
  }
  void Install(const mfptest::PrinterBuilder& b) {
    // A failed ASSERT leaves only this method and not the test, which then goes on without an
    // opened printer.
    ASSERT_EQ(ERROR_SUCCESS, b.Install());
    // Without these defaults the handle would get only the right to use the printer; writing
    // printer data needs the right to administer it.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
  }

  // Runs the device sheet with `script`; the service's result.
  LONG Run(ui::SheetScript script, std::function<void(ui::Session&)> expect = {}) {
    // Complaints of the session become non-fatal test failures, so Run still finishes and returns
    // the service's result.
    ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
    // Expectations have to be in place before the sheet opens. The test is needed because calling
    // an empty std::function throws.
    if (expect) expect(session);
    // The header points into name_, so a script must not change that string while the sheet is
    // open.
    header_ = {sizeof(DEVICEPROPERTYHEADER), 0, printer_, name_.data()};
    // The script is registered first because the service call below returns only after the sheet
    // has closed.
    ui::ExpectSheet(u"", std::move(script));
    DWORD result = 0;
    const LONG r = CommonPropertySheetUIW(nullptr, DevicePropertySheets, reinterpret_cast<LPARAM>(&header_), &result);
    // The records are fetched while the session still exists; it ends with this method. Each run
    // replaces those of the run before.
    boxes_ = session.MessageBoxes();
    return r;
  }
  static UIContext* ContextOf(ui::SheetDriver& d) {
    // The page's dialog keeps its context in the DWLP_USER slot. An unset slot reads as 0 and
    // gives null, so scripts check the result before using it.
    return reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
  }
  // The index counts from 0 and is not checked against the number of tabs.
  static ui::DialogDriver Tab(UIContext* c, int index) { return ui::DialogDriver(c->TabWindows[std::size_t(index)]); }

  std::vector<BYTE> PrinterData(const std::u16string& value) {
    DWORD type = 0, needed = 0;
    // The API takes a pointer to non-const characters, hence the copy.
    std::u16string name = value;
    // The first call passes no buffer and only learns the size. If that stays 0, the second call
    // is skipped and the result is empty.
    GetPrinterDataW(printer_, name.data(), &type, nullptr, 0, &needed);
    std::vector<BYTE> bytes(needed);
    // A failed read also gives an empty vector, so a test cannot tell it from a value without
    // data.
    if (needed && GetPrinterDataW(printer_, name.data(), &type, bytes.data(), needed, &needed) != ERROR_SUCCESS)
      bytes.clear();
    return bytes;
  }

  std::u16string name_ = u"Dev";
  HANDLE printer_ = nullptr;
  DEVICEPROPERTYHEADER header_{};
  std::vector<ui::MessageBoxRecord> boxes_;
};

}  // namespace devtest
