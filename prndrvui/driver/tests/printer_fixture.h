// Fixture of the device-mode and printer-data tests: a printer installed with the test model
// (tests/data/printer.model) and a mediator with the driver's factory-default block.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "model_bytes.h"
#include "modelgen/modelgen.h"
#include "plat/testing/machine.h"
#include "prndriver/devmode.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"

namespace drvtest {

inline std::vector<BYTE> TestModelBytes() { return ModelBytes("printer.model"); }

// The printer "P1" with the driver "Test Driver" and the test model for an English user.
inline mfptest::PrinterBuilder ModelPrinter(std::u16string name = u"P1") {
  plat::SetMachineSetting("LCID", u"1033");
  mfptest::PrinterBuilder b(std::move(name));
  b.Driver(u"Test Driver").DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(TestModelBytes()));
  return b;
}

class ModelTest : public DriverTest {
 protected:
  void TearDown() override {
    mediator_.reset();
    DriverTest::TearDown();
  }
  // Installs and opens the printer, then a mediator for it whose default paper is A4 (9).
  CMediator& Mediator(const mfptest::PrinterBuilder& builder = ModelPrinter()) {
    InstallAndOpen(builder);
    mediator_ = std::make_unique<CMediator>(&DriverMediatorServices());
    mediator_->Init(printer_);
    CDriverDefaultValues* d = DriverDefaults(mediator_.get());
    EXPECT_NE(d, nullptr);
    SetTestFactoryDefaults(d);
    return *mediator_;
  }
  std::unique_ptr<CMediator> mediator_;
};

}  // namespace drvtest
