// The loaded driver's document properties without a sheet and the document sheet's INIT with
// each spooler, registry, file and allocation call failing in turn: a device mode handed out is
// always a whole one for the printer, and a call that cannot make one says so and
// hands out nothing.
#include <cstring>
#include <memory>
#include <string>

#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "mfptest/sweep.h"
#include "prndriver/devmode.h"
#include "loaded_driver.h"
#include "win/compstui.h"
#include "win/winddiui.h"

namespace {

using namespace drvtest;

class PropertiesSweep : public LoadedDriverTest {
 protected:
  // A device mode of this driver for the printer: its sizes and the printer's name.
  static bool Whole(const char* bytes) {
    const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes);
    return std::size_t(dm->dmSize) + dm->dmDriverExtra == kDevmodeSize && dm->dmDeviceName[0] == u'P';
  }
  std::u16string name_ = u"P1";
};

// The document properties without a sheet, asked for a copy of the printer's device mode into
// a whole 4,088-byte output.
TEST_F(PropertiesSweep, DocumentPropertiesHandOutAWholeDeviceModeOrNone) {
  auto sheets = Fn<LONG (*)(PPROPSHEETUI_INFO, LPARAM)>("DrvDocumentPropertySheets");
  ASSERT_NE(nullptr, sheets);
  mfptest::GuardedBuffer out(kDevmodeSize, 0);
  LONG result = 0;
  mfptest::SweepOptions options;
  options.kinds = {plat::FaultCall::Spooler,     plat::FaultCall::RegistryOpen, plat::FaultCall::FileOpen,
                   plat::FaultCall::FileRead,    plat::FaultCall::LibraryLoad,  plat::FaultCall::HeapAlloc,
                   plat::FaultCall::GlobalAlloc, plat::FaultCall::LocalAlloc};
  const auto report = mfptest::SweepCalls(
      "document properties without a sheet", [&] { std::memset(out.data(), 0, out.size()); },
      [&] {
        DOCUMENTPROPERTYHEADER h{sizeof h,     0,       printer_,
                                 name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                 kDevmodeSize, DM_COPY};
        result = sheets(nullptr, reinterpret_cast<LPARAM>(&h));
        return result == IDOK && Whole(out.data());
      },
      [&](const mfptest::SweptCall&, bool) {
        EXPECT_FALSE(out.Overrun());
        if (result == IDOK) {
          EXPECT_TRUE(Whole(out.data())) << "an answer of IDOK hands out a whole device mode";
        } else {
          EXPECT_LT(result, 0);
          EXPECT_EQ(std::string(out.size(), '\0'), std::string(out.data(), out.size())) << "written on failure";
        }
      },
      options);
  EXPECT_GT(report.road_failed, 0u);
}

// The document sheet's INIT: a sheet is made only over a whole device mode for the printer.
TEST_F(PropertiesSweep, TheDocumentSheetOpensOnlyOverAWholeDeviceMode) {
  mfptest::GuardedBuffer out(kDevmodeSize, 0);
  LONG result = 0;
  mfptest::SweepOptions options;
  options.kinds = {plat::FaultCall::Spooler, plat::FaultCall::RegistryOpen, plat::FaultCall::LibraryLoad,
                   plat::FaultCall::HeapAlloc};
  options.edge = 30;
  options.spread = 30;
  const auto report = mfptest::SweepCalls(
      "document sheet INIT", [&] { std::memset(out.data(), 0, out.size()); },
      [&] {
        result = InitDocumentSheet(name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), kDevmodeSize);
        return result > 0 && Whole(out.data());
      },
      [&](const mfptest::SweptCall&, bool ok) {
        EXPECT_FALSE(out.Overrun());
        if (result > 0) {
          EXPECT_TRUE(ok) << "a sheet opened over a device mode that is not whole";
        }
      },
      options);
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
