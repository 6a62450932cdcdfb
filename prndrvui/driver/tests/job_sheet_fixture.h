// Pages of a job driven like the kit's plug-in drives them: a page buffer grown when the driver
// asks (result 2), and for a result 4 a blank page with the text just written before the same
// page is asked for again with the length written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "prndriver/job.h"

namespace jobtest {

struct SheetCall {
  int page;          // the kit's page number (from 1)
  int result;        // 1, or 4 for the text of a blank page
  std::string text;  // what the driver wrote
  int back_side;     // sDuplexBackSide
};

struct SheetRun {
  std::vector<SheetCall> calls;
  int grow_requests = 0;  // results 2
  bool overran = false;   // a byte past the buffer's size was written
};

// Runs `pages` pages on a fresh job context; the context is freed at the end.
inline SheetRun RunSheets(HANDLE printer, DEVMODEW* devmode, int pages, std::uint32_t first_capacity = 0) {
  constexpr std::size_t kGuard = 64;
  SheetRun run;
  auto* job = new JobContext();
  std::vector<BYTE> record(kStartSheetRecordSize, 0);
  StartSheetRecordView r(record.data());
  r.Size() = kStartSheetRecordSize;
  r.SetPrinterHandle(printer);
  r.JobContext() = reinterpret_cast<std::uintptr_t>(job);
  std::uint32_t capacity = first_capacity;
  std::vector<char> buffer(capacity + kGuard, 'G');
  for (int page = 1; page <= pages; ++page) {
    std::uint32_t offered = capacity;
    for (int tries = 0; tries < 8; ++tries) {
      r.Buffer() = reinterpret_cast<std::uintptr_t>(buffer.data());
      r.BufferSize() = offered;
      const int result = StartSheet(devmode, record.data());
      for (std::size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != 'G') run.overran = true;
      if (result == kJobGrowBuffer) {
        ++run.grow_requests;
        capacity = r.BufferSize();
        buffer.assign(capacity + kGuard, 'G');
        offered = capacity;
        continue;
      }
      const std::uint32_t written = r.BufferSize();
      run.calls.push_back({page, result, std::string(buffer.data(), written), r.DuplexBackSide()});
      if (result != kJobBlankPageFirst) break;
      offered = written;  // the kit's next call for the same page
    }
  }
  FreeJobContext(job);
  return run;
}

}  // namespace jobtest
