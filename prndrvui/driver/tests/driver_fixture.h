// Fixture of the utilities and user-interface context tests: a printer with the context model,
// the driver's resource library as "prnres.dll", the date-and-time picker library (whose XML reader the driver uses), a
// help file and a model description file.
#pragma once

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
#include "xpigen/xpigen.h"

namespace drvtest {

inline std::vector<BYTE> ContextModelBytes() { return ModelBytes("context.model"); }

inline xpigen::Model ContextXpiModel() {
  xpigen::Model m;
  m.fonts = {{u"Courier", 1, 0}, {u"Helvetica", 2, 0}, {u"Courier", 2, 4}};
  m.patterns = {{2, 0}};
  m.substitutions = {{"Arial", "Helvetica"}, {"Times New Roman (TrueType)", "Times"}, {"Absent", "Courier"}};
  return m;
}

inline mfptest::FileContent BuiltLibrary(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// Which pieces the printer's driver files hold.
struct Pieces {
  bool resources = true;
  std::string resource_library = "prnres";  // built library installed as "prnres.dll"
  bool help = true;
  bool xpi = true;
  bool model = true;
  std::string model_file = "context.model";
};

inline mfptest::PrinterBuilder ContextPrinter(Pieces p = {}, std::u16string name = u"P1") {
  plat::SetMachineSetting("LCID", u"1033");
  mfptest::PrinterBuilder b(std::move(name));
  b.Driver(u"Context Driver").DriverFile(u"prndrvui.dll");
  if (p.model) b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(ModelBytes(p.model_file)));
  if (p.resources) b.DependentFile(u"prnres.dll", BuiltLibrary(p.resource_library));
  b.DependentFile(u"dtpicker.dll", BuiltLibrary("dtpicker"));
  if (p.xpi) b.DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(ContextXpiModel())));
  if (p.help) b.HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
  return b;
}

class ContextTest : public DriverTest {
 protected:
  void TearDown() override {
    mediator_.reset();
    DriverTest::TearDown();
  }
  CMediator& Mediator(const mfptest::PrinterBuilder& builder = ContextPrinter()) {
    InstallAndOpen(builder);
    mediator_ = std::make_unique<CMediator>(&DriverMediatorServices());
    mediator_->Init(printer_);
    return *mediator_;
  }
  std::unique_ptr<CMediator> mediator_;
};

}  // namespace drvtest
