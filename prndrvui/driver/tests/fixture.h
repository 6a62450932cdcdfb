// Shared fixture of the driver tests: a fresh system root and a printer opened by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "win/winspool.h"

namespace drvtest {

// The driver directory of the test root, as the spooler names driver files.
inline const std::u16string kDriverDir = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\";

class DriverTest : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    Close();
    mfptest::TestRoot::TearDown();
  }
  // Installs the builder's printer and opens it; the handle is closed at the end of the test.
  HANDLE InstallAndOpen(const mfptest::PrinterBuilder& builder) {
    Close();
    EXPECT_EQ(ERROR_SUCCESS, builder.Install());
    std::u16string name = builder.install().name;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) printer_ = nullptr;
    EXPECT_NE(nullptr, printer_);
    return printer_;
  }
  void Close() {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
  }
  HANDLE printer_ = nullptr;
};

}  // namespace drvtest
