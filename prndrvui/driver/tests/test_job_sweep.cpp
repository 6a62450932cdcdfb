// The job start with accounting swept: the loaded driver's GuiStartJob for a printer whose
// device enforces department codes, each of its calls failing in turn.
#include <cstring>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "mfptest/libraries.h"
#include "mfptest/sweep.h"
#include "plat/testing/automation.h"

namespace {

using StartFn = int (*)(DEVMODEW*, char*, int*, BYTE*);
using EndFn = int (*)(DEVMODEW*, char*, int*, BYTE*);

class JobSweep : public jobtest::JobTest {};

// Whatever call failed, the start answers a result of its own (the job goes on, the kit is
// asked for a larger buffer, or the job fails), writes nothing past the size it was given,
// and an ended job leaves no handle open; a job that starts carries the header's department
// code line.
TEST_F(JobSweep, GuiStartJobWithAccountingFailedAtAnyCall) {
  Install();
  StoreDepartmentCode(u"11111");
  mfptest::LoadedLibrary driver("prndrvui");
  auto start = driver.Fn<StartFn>("GuiStartJob");
  auto end = driver.Fn<EndFn>("GuiEndJob");
  ASSERT_TRUE(start && end);
  plat::automation::Session ui([](const std::string&) {});  // a failed step may be reported
  constexpr int kBuffer = 8192;
  std::vector<char> buffer(kBuffer + 64, '\x5A');
  std::string header;
  int result = 0, written = 0;
  const auto road = [&] {
    ScriptQueries("ua=0 dc=1 valid=1");
    DevmodeBuffer d = BaseDevmode();
    std::vector<BYTE> record(kStartJobRecordSize, 0);
    StartJobRecordView v(record.data());
    v.Size() = kStartJobRecordSize;
    v.SetPrinterHandle(printer_);
    std::fill(buffer.begin(), buffer.end(), '\x5A');
    int size = kBuffer;
    result = start(d.Public(), buffer.data(), &size, record.data());
    written = size;
    header = result == kJobOk && size > 0 && size <= kBuffer ? std::string(buffer.data(), size_t(size - 1)) : "";
    std::vector<BYTE> ending(kEndJobRecordSize, 0);
    std::memcpy(ending.data() + JobRecordView::kJobContext, record.data() + JobRecordView::kJobContext, 8);
    end(nullptr, nullptr, nullptr, ending.data());
    return result == kJobOk;
  };
  mfptest::SweepOptions options;
  options.edge = 20;
  options.spread = 20;
  ASSERT_TRUE(road());
  EXPECT_NE(std::string::npos, header.find("11111")) << "the department code is in the header";
  const auto report = mfptest::SweepCalls(
      "GuiStartJob with accounting", [] {}, road,
      [&](const mfptest::SweptCall&, bool ok) {
        EXPECT_TRUE(result == kJobOk || result == kJobGrowBuffer || result == kJobFailed) << result;
        EXPECT_EQ(std::string(64, '\x5A'), std::string(buffer.begin() + kBuffer, buffer.end()))
            << "written past the size given";
        // A job that goes on has the header it was told of, or none: a job without the
        // driver's header leaves the kit's buffer and size as they were.
        const bool untouched = std::string(kBuffer, '\x5A') == std::string(buffer.data(), kBuffer);
        if (ok && !untouched) {
          EXPECT_LE(written, kBuffer);
          EXPECT_EQ(0u, header.find("@PJL")) << header.substr(0, 80);
          EXPECT_EQ('\0', buffer[std::size_t(written - 1)]);
        }
        if (ok && untouched) {
          EXPECT_EQ(kBuffer, written) << "a size without a header";
        }
      },
      options);
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
