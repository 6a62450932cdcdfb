// Fixture of the sheet and capability tests: a printer with the sheet model (colour, or the
// same model made monochrome), the driver's resource library with the page templates, a help
// file and a model description file; device modes built as the printer's own.
#pragma once

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"

namespace drvtest {

// Text replacements in the sheet model's description.
using ModelEdits = std::vector<std::pair<std::string, std::string>>;

// The sheet model's bytes; `colour` false makes it a monochrome model.
inline std::vector<BYTE> SheetModelBytes(bool colour = true, const ModelEdits& edits = {}) {
  std::ifstream in(std::string(DRIVER_TEST_DATA) + "/sheet.model");
  std::stringstream text;
  text << in.rdbuf();
  std::string desc_text = text.str();
  if (!colour) desc_text.replace(desc_text.find("caps 250 1"), 10, "caps 250 0");
  for (const auto& [from, to] : edits) {
    const std::size_t at = desc_text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) desc_text.replace(at, from.size(), to);
  }
  modelgen::ModelDesc desc;
  std::string error;
  EXPECT_TRUE(modelgen::ParseModel(desc_text, desc, error)) << error;
  std::vector<BYTE> bytes;
  for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
  return bytes;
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
