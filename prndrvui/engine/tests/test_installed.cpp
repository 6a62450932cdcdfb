// The mediator with the platform's own services, for a printer installed in a test root:
// the model data file and the resource library are found in the driver directory.
#include <gtest/gtest.h>

#include "fixture.h"
#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "mfptest/sweep.h"
#include "plat/testing/machine.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "prnengine/mediator.h"
#include "win/fileapi.h"
#include "win/winspool.h"

namespace {

// The driver's files are those of the driver directory (the driver's own search is the
// driver's business); everything else is the platform's.
class DriverFolderServices : public CMediatorServices {
 public:
  std::u16string FindDriverFile(HANDLE, std::u16string_view name) override {
    std::u16string path = plat::DriverDirectory() + u"\\" + std::u16string(name);
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::u16string() : path;
  }
  void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
  std::vector<std::u16string> messages;
};

class InstalledPrinter : public mfptest::TestRoot {
 protected:
  HANDLE Install(const char16_t* model_name) {
    auto desc = enginetest::FixtureDesc();
    std::vector<BYTE> bytes;
    for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
    EXPECT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Engine Printer")
                                 .DependentFile(u"prnres.dll", mfptest::FileContent::Text("not a library"))
                                 .DependentFile(model_name, mfptest::FileContent::Bytes(bytes))
                                 .Install());
    HANDLE printer = nullptr;
    std::u16string name = u"Engine Printer";
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    return printer;
  }
  DriverFolderServices services_;
};

TEST_F(InstalledPrinter, ModelOfTheUsersRegionIsLoaded) {
  HANDLE printer = Install(u"prndrvuc.bin");
  plat::SetMachineSetting("LCID", u"1033");
  {
    CMediator m(&services_);
    EXPECT_EQ(m.Init(printer), 1);
    EXPECT_EQ(m.GroupCount(), 3);
    EXPECT_EQ(m.GetRegion(), 0);
    ASSERT_NE(m.GetState(u"2124"), nullptr);
    EXPECT_EQ(m.GetResourceLibrary(), nullptr);  // found, but not loadable
    EXPECT_NE(plat::ToUpper(m.GetDataLayer()->file_path).find(u"PRNDRVUC.BIN"), std::u16string::npos);
  }
  // A Japanese user needs "prndrvjp.bin", which this driver lacks: an empty model.
  plat::SetMachineSetting("LCID", u"1041");
  {
    CMediator m(&services_);
    EXPECT_EQ(m.Init(printer), 1);
    EXPECT_EQ(m.GetRegion(), 1);
    EXPECT_EQ(m.GroupCount(), 0);
    EXPECT_EQ(m.GetState(u"2124"), nullptr);
  }
  EXPECT_TRUE(services_.messages.empty());
  ClosePrinter(printer);
}

// The model data load swept: each file, library and allocation call of the load fails in turn.
// The mediator holds the whole model or none (the empty model of a driver without model data),
// never a part of it.
TEST_F(InstalledPrinter, AModelLoadFailedAtAnyCallGivesTheWholeModelOrNone) {
  HANDLE printer = Install(u"prndrvuc.bin");
  plat::SetMachineSetting("LCID", u"1033");
  int groups = -1;
  bool state = false;
  mfptest::SweepOptions o;
  o.kinds = {plat::FaultCall::FileOpen,    plat::FaultCall::FileRead,    plat::FaultCall::LibraryLoad,
             plat::FaultCall::GlobalAlloc, plat::FaultCall::HeapAlloc,   plat::FaultCall::LocalAlloc,
             plat::FaultCall::Spooler,     plat::FaultCall::RegistryOpen};
  const auto report = mfptest::SweepCalls(
      "model data load", [] {},
      [&] {
        CMediator m(&services_);
        const int r = m.Init(printer);
        groups = m.GroupCount();
        state = m.GetState(u"2124") != nullptr;
        return r == 1 && groups == 3;
      },
      [&](const mfptest::SweptCall&, bool) {
        EXPECT_TRUE(groups == 3 || groups == 0) << groups << " groups";
        EXPECT_EQ(groups == 3, state);
      },
      o);
  EXPECT_GT(report.road_failed, 0u);
  ClosePrinter(printer);
}

}  // namespace
