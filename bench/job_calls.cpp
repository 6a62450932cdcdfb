// The job calls on a test printer:
//   build/bin/bench_job_calls [runs]
// A 10,000-page job with a printed front cover and 50 inserted sheets beside the same job
// without them, through GuiStartSheet as the kit's plug-in calls it (µs per page, and the
// ratio); then GuiStartJob with the machine's default fonts and with 2,000 font families
// installed (best of the runs, ms).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "build_dir.h"
#include "job_fixture.h"
#include "plat/testing/gdi.h"
#include "plat/testing/sysroot.h"

namespace {

using Clock = std::chrono::steady_clock;
// The time of the whole page loop is divided by this count. It also has to stay above the last
// insert position that JobDevmode sets, 100 + 190 * 49 = 9410, or some of the 50 inserts would
// never be reached.
constexpr int kPages = 10000;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Starts from the printer's current or default devmode and overwrites the fields below, so the two
// jobs differ only in their cover and insert settings.
DevmodeBuffer JobDevmode(HANDLE printer, CMediator& mediator, bool covers_and_inserts) {
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer, d.Public(), d.PrivateBytes(), &mediator);
  PrivateDevmode pd = d.Private();
  pd.OutputFlags() = pd.OutputFlags() | 0x10u;
  pd.JobFlags() = pd.JobFlags() | 0x10000u;
  pd.MediaType() = 1;
  pd.PaperSource() = 257;
  pd.DuplexMode() = 1;
  pd.PrintMode() = 1;
  // Whatever inserts the printer's own settings carry are cleared, so the plain job really has
  // none.
  for (int i = 0; i < 50; ++i) pd.InsertPage()[i] = 0;
  pd.CoverMode() = 0;
  if (covers_and_inserts) {
    pd.CoverMode() = 2;
    pd.CoverBothSides() = 0;
    pd.FrontCoverSource() = 256;
    pd.FrontCoverMedia()[0] = 2;
    for (int i = 0; i < 50; ++i) {
      // Positions rise evenly through the job: 100, 290, 480 and so on to 9410, which fits the
      // 16-bit field.
      pd.InsertPage()[i] = static_cast<std::int16_t>(100 + 190 * i);
      pd.InsertKind()[i] = static_cast<std::uint8_t>(i % 3);
      pd.InsertSource()[i] = 256;
      pd.InsertMedia()[i] = 2;
    }
  }
  // Has to follow the last write to the private part, since it works on the bytes as they stand
  // now.
  UpdatePrivateChecksum(d.PrivateBytes());
  return d;
}

// All pages of a job; the time per page.
double SheetJob(HANDLE printer, DevmodeBuffer d) {
  // The record holds the job and the buffer as plain integer addresses, so both must stay alive
  // until the last StartSheet call.
  auto* job = new JobContext();
  std::vector<BYTE> record(kStartSheetRecordSize, 0);
  StartSheetRecordView r(record.data());
  r.SetPrinterHandle(printer);
  r.JobContext() = reinterpret_cast<std::uintptr_t>(job);
  std::vector<char> buffer(kSheetBufferMinimum);
  r.Buffer() = reinterpret_cast<std::uintptr_t>(buffer.data());
  // The first call makes the job's mediator: not timed.
  r.BufferSize() = kSheetBufferMinimum;
  // The untimed call gets a devmode of its own, and the timed loop uses d.
  DevmodeBuffer warm = d;
  StartSheet(warm.Public(), record.data());
  // Takes back what the untimed call counted, so the timed loop begins as a new job but keeps the
  // mediator already made.
  job->PageCounter = 0;
  job->FirstPageDone = 0;
  job->ExtraSides = 0;
  job->MediaChange = 0;
  const auto start = Clock::now();
  for (int page = 1; page <= kPages; ++page) {
    std::uint32_t offered = kSheetBufferMinimum;
    // One page may take several calls: kJobBlankPageFirst asks for another call for the same page,
    // offering the size the last call left in the record. Every other result ends the page. The
    // time is divided by pages, not calls, so these repeats are part of a page's cost.
    for (;;) {
      r.BufferSize() = offered;
      const int result = StartSheet(d.Public(), record.data());
      if (result != kJobBlankPageFirst) break;
      offered = r.BufferSize();
    }
  }
  const double per_page = Micros(Clock::now() - start) / kPages;
  FreeJobContext(job);
  return per_page;
}

// Each run gets a fresh devmode, record and header buffer, built before the clock starts, and the
// fastest run counts.
double StartJobMs(HANDLE printer, CMediator& mediator, int runs) {
  double best = 1e18;
  for (int i = 0; i < runs; ++i) {
    DevmodeBuffer d = JobDevmode(printer, mediator, false);
    std::vector<BYTE> record(kStartJobRecordSize, 0);
    StartJobRecordView(record.data()).SetPrinterHandle(printer);
    std::vector<char> header(8192);
    // Passed by address, so it is set to the full 8192 again for each run.
    int size = static_cast<int>(header.size());
    const auto start = Clock::now();
    const int r = StartJob(d.Public(), header.data(), &size, record.data());
    best = std::min(best, Micros(Clock::now() - start) / 1000.0);
    if (r != kJobOk) std::fprintf(stderr, "GuiStartJob answered %d\n", r);
    std::vector<BYTE> end(kEndJobRecordSize, 0);
    // EndJob finds the job through the context that StartJob left in its record, so that 8-byte
    // pointer is carried over at the same offset. This happens after the clock is read.
    std::memcpy(end.data() + JobRecordView::kJobContext, record.data() + JobRecordView::kJobContext, 8);
    EndJob(nullptr, nullptr, nullptr, end.data());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmpl[] = "/tmp/bench-job-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  setenv("MFPQUERY_STUB", "ua=0 dc=0", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  if (jobtest::JobPrinter().Install() != ERROR_SUCCESS) {
    std::fprintf(stderr, "the job printer could not be installed\n");
    return 1;
  }
  HANDLE printer = nullptr;
  // OpenPrinterW takes a non-const name, hence a string of its own instead of a literal.
  std::u16string name = u"JobPrinter";
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return 1;
  {
    // Initialised with the printer handle, so this block ends before ClosePrinter.
    CMediator mediator(&DriverMediatorServices());
    mediator.Init(printer);
    double plain = 1e18, steered = 1e18;
    // Plain and steered jobs take turns, so a slow spell of the machine is likely to touch both.
    for (int i = 0; i < runs; ++i) {
      plain = std::min(plain, SheetJob(printer, JobDevmode(printer, mediator, false)));
      steered = std::min(steered, SheetJob(printer, JobDevmode(printer, mediator, true)));
    }
    std::printf("GuiStartSheet, %d pages: plain %.3f us/page, covers and 50 inserts %.3f us/page, ratio %.2f\n", kPages,
                plain, steered, steered / plain);

    // Measured before SetFontList replaces the default fonts.
    const double default_fonts = StartJobMs(printer, mediator, runs);
    std::vector<plat::FontFamily> fonts;
    for (int i = 0; i < 2000; ++i) fonts.push_back({u"Bench Face " + plat::FromUtf8(std::to_string(i))});
    plat::SetFontList(fonts);
    const double many_fonts = StartJobMs(printer, mediator, runs);
    std::printf("GuiStartJob: default fonts %.2f ms, 2,000 font families %.2f ms, ratio %.2f\n", default_fonts,
                many_fonts, many_fonts / default_fonts);
  }
  ClosePrinter(printer);
  plat::ResetSystemRoot();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
