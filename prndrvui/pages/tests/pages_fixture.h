// Fixture of the property-page tests: a printer whose driver files hold a model description of
// the tests (tests/data), the real resource library "prnres.dll" and the date-and-time library,
// a help file and a model description file; the document and device sheets run through the
// spooler's common property-sheet service and are answered by sheet scripts.
#pragma once

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "mfptest/libraries.h"
#include "model_bytes.h"
#include "pages_picture.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "prndriver/devmode.h"
#include "prndriver/page_tab.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnpages/frame.h"
#include "prnpreview/register.h"
#include "win/compstui.h"
#include "win/prsht.h"
#include "win/winspool.h"
#include "xpigen/xpigen.h"

namespace pagestest {

// While it lives, the tabs host the real preview pane and profile panel (the driver's resource
// library draws the pane's pictures), as the driver's attach registers them; afterwards the
// plain panels stand in again, with the built-in preview commands.
class RealPanels {
 public:
  RealPanels() { RegisterPreviewPanels(); }
  ~RealPanels() {
    RegisterPanelCreator(129, nullptr);
    RegisterPanelCreator(156, nullptr);
    RegisterPreviewCommandHandler(nullptr);
  }
  RealPanels(const RealPanels&) = delete;
  RealPanels& operator=(const RealPanels&) = delete;
};

namespace ui = plat::automation;

inline mfptest::FileContent BuiltLibrary(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// A printer of the model description `model_file` in tests/data.
inline mfptest::PrinterBuilder PagesPrinter(const std::string& model_file, std::u16string name = u"P1") {
  plat::SetMachineSetting("LCID", u"1033");
  xpigen::Model xpi;
  xpi.fonts = {{u"Courier", 1, 0}};
  mfptest::PrinterBuilder b(std::move(name));
  b.Driver(u"Pages Driver")
      .DriverFile(u"prndrvui.dll")
      .DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(
                                          drvtest::ModelBytesOfFile(std::string(PAGES_TEST_DATA) + "/" + model_file)))
      .DependentFile(u"prnres.dll", BuiltLibrary("prnres"))
      .DependentFile(u"dtpicker.dll", BuiltLibrary("dtpicker"))
      .DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(xpi)))
      .HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  return b;
}

class SheetTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    drvtest::DriverTest::SetUp();
    InstallAndOpen(PagesPrinter(ModelFile()));
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
  }
  void TearDown() override {
    session_.reset();
    drvtest::DriverTest::TearDown();
  }
  virtual std::string ModelFile() const { return "frame.model"; }

  // The document sheet; `start` (0 Basic ... 5 Others) chooses the page it opens on.
  LONG Run(ui::SheetScript script, int start = -1) {
    in_.emplace();
    BYTE* in_private = nullptr;
    DWORD mode = DM_PROMPT | DM_COPY;
    if (start >= 0) {
      // The printer's own device mode (the call without a sheet), with the start page changed.
      DOCUMENTPROPERTYHEADER copy{sizeof copy, 0, printer_, name_.data(), nullptr, in_->Public(), 4088, DM_COPY};
      EXPECT_GT(DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&copy)), 0);
      in_private = in_->PrivateBytes();
      PrivateDevmode(in_private).StartPage() = static_cast<int16_t>(start);
      UpdatePrivateChecksum(in_private);
      mode |= DM_IN_BUFFER;
    }
    header_ = {sizeof header_, 0,    printer_, name_.data(), start >= 0 ? in_->Public() : nullptr,
               out_.Public(),  4088, mode};
    ui::ExpectSheet(u"", std::move(script));
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }

  static UIContext* ContextOf(ui::SheetDriver& d) {
    return reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
  }

  std::u16string name_ = u"P1";
  std::optional<DevmodeBuffer> in_;
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
};

}  // namespace pagestest
