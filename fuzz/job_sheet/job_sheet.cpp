// The per-sheet PostScript: a page count and any device mode in; every call writes within the
// buffer it was given, answers 1, 2 or 4, and a page takes two answered calls at most (a blank
// page first, then the page).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "job_mediator.h"
#include "prndriver/job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CMediator& m = jobfuzz::Mediator();
  const int pages = 1 + data[0] % 32;
  DevmodeBuffer d;
  jobfuzz::FillDevmode(d, data + 1, size - 1);

  JobContext* job = new JobContext();
  job->Mediator = &m;  // borrowed: handed back before the context is freed
  std::vector<BYTE> record(kStartSheetRecordSize, 0);
  StartSheetRecordView r(record.data());
  r.JobContext() = reinterpret_cast<std::uintptr_t>(job);
  constexpr std::size_t kGuard = 32;
  std::vector<char> buffer(kGuard, 'G');
  std::uint32_t capacity = 0;
  for (int page = 1; page <= pages; ++page) {
    int answered = 0;
    std::uint32_t offered = capacity;
    for (int call = 0; call < 6; ++call) {
      r.Buffer() = reinterpret_cast<std::uintptr_t>(buffer.data());
      r.BufferSize() = offered;
      const int result = StartSheet(d.Public(), record.data());
      for (std::size_t i = offered; i < buffer.size(); ++i)
        if (buffer[i] != 'G') std::abort();
      if (result == kJobGrowBuffer) {
        capacity = r.BufferSize();
        if (capacity < kSheetBufferMinimum || capacity > 65536) std::abort();
        buffer.assign(capacity + kGuard, 'G');
        offered = capacity;
        continue;
      }
      if (result != kJobOk && result != kJobBlankPageFirst) std::abort();
      if (r.BufferSize() > offered) std::abort();
      if (++answered > 2) std::abort();
      if (result == kJobOk) break;
      offered = r.BufferSize();
      std::memset(buffer.data() + offered, 'G', buffer.size() - offered);
    }
    if (answered == 0) std::abort();
  }
  job->Mediator = nullptr;
  FreeJobContext(job);
  return 0;
}
