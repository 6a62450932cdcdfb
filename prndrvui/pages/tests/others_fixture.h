// Fixture of the property-page tests: a printer with the pages model, the real resource
// library, date-and-time library and device-query library among its driver files, a model
// description file and a help file; the real pages registered; the document sheet run through
// the common property-sheet service with a script.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "model_bytes.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnpages/register.h"
#include "win/compstui.h"
#include "win/prsht.h"
#include "win/winspool.h"
#include "xpigen/xpigen.h"

namespace otherstest {

namespace ui = plat::automation;

// The bytes of a model of tests/data (others.model unless told), with text replacements in its
// description.
inline std::vector<BYTE> PagesModel(const std::vector<std::pair<std::string, std::string>>& edits = {},
                                    const std::string& model_file = "others.model") {
  const std::string path = std::string(PAGES_TEST_DATA) + "/" + model_file;
  if (edits.empty()) return drvtest::ModelBytesOfFile(path);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string desc = text.str();
  for (const auto& [from, to] : edits) {
    const std::size_t at = desc.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) desc.replace(at, from.size(), to);
  }
  const std::filesystem::path edited =
      std::filesystem::temp_directory_path() / ("others-" + std::to_string(::getpid()) + ".model");
  std::ofstream(edited) << desc;
  std::vector<BYTE> bytes = drvtest::ModelBytesOfFile(edited.string());
  std::filesystem::remove(edited);
  return bytes;
}

inline std::u16string WindowText(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return std::u16string(plat::U16View(text));
}

inline mfptest::FileContent Built(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// A test printer on `port` with the pages model (`edits` applied; `model` instead when given)
// and the real libraries.
inline mfptest::PrinterBuilder PagesPrinter(std::u16string name = u"P1", std::u16string port = u"LPT1:",
                                            const std::vector<std::pair<std::string, std::string>>& edits = {},
                                            std::vector<BYTE> model = {}) {
  plat::SetMachineSetting("LCID", u"1033");
  mfptest::PrinterBuilder b(std::move(name));
  xpigen::Model x;
  x.fonts = {{u"Courier", 1, 0}};
  b.Driver(u"Pages Driver")
      .DriverFile(u"prndrvui.dll")
      .Port(std::move(port))
      .DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(model.empty() ? PagesModel(edits) : model))
      .DependentFile(u"prnres.dll", Built("prnres"))
      .DependentFile(u"dtpicker.dll", Built("dtpicker"))
      .DependentFile(u"mfpquery.dll", Built("mfpquery"))
      .DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(x)))
      .HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  return b;
}

// The same printer with the model of another file of tests/data.
inline mfptest::PrinterBuilder PagesPrinter(std::u16string name, std::u16string port,
                                            const std::vector<std::pair<std::string, std::string>>& edits,
                                            const std::string& model_file) {
  return PagesPrinter(std::move(name), std::move(port), edits, PagesModel(edits, model_file));
}

class PagesTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    RegisterPropertyPages();
  }
  void TearDown() override {
    session_.reset();
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    mfptest::TestRoot::TearDown();
  }
  void Install(const mfptest::PrinterBuilder& builder) {
    ASSERT_EQ(ERROR_SUCCESS, builder.Install());
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    name_ = builder.install().name;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
  }
  void SetData(const std::u16string& name, const std::vector<BYTE>& bytes, DWORD type = REG_BINARY) {
    std::u16string n = name;
    ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(printer_, n.data(), type, const_cast<BYTE*>(bytes.data()),
                                             static_cast<DWORD>(bytes.size())));
  }
  std::optional<std::vector<BYTE>> GetData(const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<BYTE> out(needed);
    if (GetPrinterDataW(printer_, n.data(), &type, out.data(), needed, &needed) != ERROR_SUCCESS) return std::nullopt;
    return out;
  }
  // "DeviceInfo" with SNMP on or off and the box flag (offset 20).
  void SetDeviceInfo(bool snmp, bool boxes) {
    std::vector<BYTE> info(kDeviceInfoSize, 0);
    info[18] = snmp ? 1 : 0;
    info[20] = boxes ? 1 : 0;
    SetData(u"DeviceInfo", info);
    SetData(u"PrinterData", std::vector<BYTE>(kDeviceConfigSize, 0));
  }
  ui::Session& Session() {
    if (!session_) session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    return *session_;
  }
  // Runs the document sheet on the device mode `out_` with the script; the service's result.
  LONG Run(ui::SheetScript script) {
    Session();
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", script);
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }
  static UIContext* ContextOf(ui::SheetDriver& d) {
    return reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
  }
  static ui::DialogDriver Tab(UIContext* c, int index) { return ui::DialogDriver(c->TabWindows[std::size_t(index)]); }
  // The print-job panel of a tab (the tab's child made from template 102).
  static HWND PrintJobPanelOf(HWND tab) {
    for (HWND w = GetWindow(tab, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, 18693) && GetDlgItem(w, 18698)) return w;
    return nullptr;
  }
  ConstPrivateDevmode Applied() const { return ConstPrivateDevmode(out_.PrivateBytes()); }

  struct Devmode {
    std::vector<BYTE> bytes = std::vector<BYTE>(kDevmodeSize, 0);
    DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
    const BYTE* PrivateBytes() const { return bytes.data() + kPublicDevmodeSize; }
  };
  HANDLE printer_ = nullptr;
  std::u16string name_ = u"P1";
  Devmode out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
};

}  // namespace otherstest
