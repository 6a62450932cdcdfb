// Fixture of the overlay and profile tests: a printer with the profile model
// (tests/data/profile.model), the driver's resource library and the other context pieces, its
// mediator and a user-interface context over the printer's device mode.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "model_bytes.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnhandlers/dialogs.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"

namespace previewtest {

// The print-job and effect panels the overlay prompt asks for (their operations do nothing).
class PrintJobPanel : public CPdPrintJobWindowDlg {
 public:
  void ApplyPrintModeAvailability() override {}
  void OpenPrivatePrintPassword() override {}
  int PickScheduleTime(WCHAR*, WCHAR*, HANDLE) override { return 2; }
};

class EffectPanel : public CPdEffectPSDlg {
 public:
  void OpenWatermarkDialog() override {}
  void DeleteWatermark() override {}
  void DeleteOverlay() override {}
};

using ModelEdits = std::vector<std::pair<std::string, std::string>>;

inline std::vector<BYTE> ProfileModelBytes(const ModelEdits& edits = {}) {
  return drvtest::ModelBytesOfFile(std::string(PREVIEW_TEST_DATA) + "/profile.model", edits);
}

// The printer of the profile model, with `edits` made to its description.
inline mfptest::PrinterBuilder ProfilePrinter(const ModelEdits& edits = {}) {
  drvtest::Pieces p;
  p.model = false;
  mfptest::PrinterBuilder b = drvtest::ContextPrinter(p);
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(ProfileModelBytes(edits)));
  return b;
}

class ContextFixture : public drvtest::ContextTest {
 protected:
  void SetUp() override {
    drvtest::ContextTest::SetUp();
    CMediator& m = Mediator(ProfilePrinter(model_edits_));
    GetCurrentOrDefaultDevmode(printer_, devmode_.Public(), devmode_.PrivateBytes(), &m);
    context_ = CreateUIContext(printer_, printer_, devmode_.Public(), devmode_.PrivateBytes(), &m);
    ASSERT_NE(nullptr, context_);
    WCHAR folder[260] = {};
    ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
    work_ = plat::U16View(folder);
    host_ = Host("drive_c/Users/tester/Korvath/QTR-5165/PS3");
  }
  void TearDown() override {
    FreeUIContext(context_);
    context_ = nullptr;
    drvtest::ContextTest::TearDown();
  }
  std::vector<BYTE> FileBytes(const std::string& name) {
    std::ifstream in(host_ / name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  std::string FileText(const std::string& name) {
    std::ifstream in(host_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  PrivateDevmode Private() { return PrivateDevmode(devmode_.PrivateBytes()); }
  CMediator& M() { return *mediator_; }

  // Edits of the profile model made before SetUp installs the printer.
  ModelEdits model_edits_;
  DevmodeBuffer devmode_;
  UIContext* context_ = nullptr;
  std::u16string work_;
  std::filesystem::path host_;
};

}  // namespace previewtest
