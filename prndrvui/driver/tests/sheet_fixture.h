// Fixture of the sheet and capability tests: a printer with the sheet model (colour, or the
// same model made monochrome), the driver's resource library with the page templates, a help
// file and a model description file; device modes built as the printer's own.
#pragma once

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"

namespace drvtest {

// Text replacements in the sheet model's description.
using ModelEdits = std::vector<std::pair<std::string, std::string>>;

// The sheet model's bytes; `colour` false makes it a monochrome model.
inline std::vector<BYTE> SheetModelBytes(bool colour = true, const ModelEdits& edits = {}) {
  ModelEdits all = edits;
  if (!colour) all.insert(all.begin(), {"caps 250 1", "caps 250 0"});
  return ModelBytesOfFile(std::string(DRIVER_TEST_DATA) + "/sheet.model", all);
}

inline mfptest::PrinterBuilder SheetPrinter(bool colour = true, std::u16string name = u"P1",
                                            const ModelEdits& edits = {}) {
  Pieces p;
  p.model = false;
  mfptest::PrinterBuilder b = ContextPrinter(p, std::move(name));
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(SheetModelBytes(colour, edits)));
  return b;
}

class SheetFixture : public ContextTest {
 protected:
  // The printer's current-or-default device mode, built by a mediator of its own.
  DevmodeBuffer PrinterDevmode() {
    DevmodeBuffer d;
    CMediator m(&DriverMediatorServices());
    m.Init(printer_);
    GetCurrentOrDefaultDevmode(printer_, d.Public(), d.PrivateBytes(), &m);
    return d;
  }
};

}  // namespace drvtest
