// The job calls of the rendering kit's plug-in: the start of a job (device-mode repair, the UEL
// prefix, the job header), each page's PostScript and the end of the job.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "drvbase/job_text.h"
#include "prndriver/job.h"
#include "prndriver/job_lines.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "drvbase/xpi.h"
#include "prnengine/mediator.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/handleapi.h"
#include "win/winuser.h"

namespace {

constexpr UINT kOverlayPassThroughText = 4382;
constexpr UINT kErrorCaption = 4377;
constexpr char kTrailer[] = "@PJL EOJ\r\n";

BYTE* PrivateBytes(DEVMODEW* dm) { return reinterpret_cast<BYTE*>(dm) + kPublicDevmodeSize; }

std::unique_ptr<CMediator> MakeMediator(HANDLE printer) {
  std::unique_ptr<CMediator> m(new (std::nothrow) CMediator(&DriverMediatorServices()));
  if (m) m->Init(printer);
  return m;
}

// The header and trailer areas are the driver's own: whatever a device mode or a ticket
// brought in is replaced, so no extra PJL line reaches the device through them.
void RewriteJobAreas(BYTE* private_part) {
  PrivateDevmode pd(private_part);
  std::memset(pd.JobHeaderArea().data(), 0, pd.JobHeaderArea().size());
  WritePjlAreaPrefix(pd.JobHeaderArea().data());
  std::memset(pd.JobTrailerArea().data(), 0, pd.JobTrailerArea().size());
  std::memcpy(pd.JobTrailerArea().data(), kTrailer, sizeof kTrailer - 1);
}

// TrueTypeOption of the device settings applied to the private part as the Fonts page does.
void ApplyTrueTypeOption(HANDLE printer, BYTE* private_part, const DeviceInfoBlock& device) {
  PrivateDevmode pd(private_part);
  pd.FontOptionValue() = 0;
  switch (device.info.TrueTypeOption) {
    case 0: pd.DeviceFontCount() = 0; break;
    case 3:
      pd.DeviceFontCount() = 0;
      pd.FontOptionValue() = 0x7FFF;
      break;
    default: {
      HANDLE xpi = OpenXpiFile(printer);
      if (xpi == INVALID_HANDLE_VALUE) break;
      if (std::unique_ptr<XpiDescription> d = ReadXpiDescription(xpi))
        pd.DeviceFontCount() = static_cast<std::uint32_t>(d->font_count());
      ::CloseHandle(xpi);
    }
  }
}

bool IsConfidentialJob(const BYTE* private_part) {
  const std::uint32_t mode = ConstPrivateDevmode(private_part).PrintMode();
  return mode == 3 || mode == 5;
}

// A job that ends without the driver's header: a private or box job would print openly, so
// it fails; any other job prints without the header lines.
int EndWithoutHeader(const BYTE* private_part) { return IsConfidentialJob(private_part) ? kJobFailed : kJobOk; }

// Copies the composed header into the kit's buffer when it fits; the size needed in *size. A
// negative size is a buffer that holds nothing.
int HandOver(const std::string& header, char* buffer, int* size) {
  const int capacity = std::max(*size, 0);
  const std::size_t needed = header.size() + 1;
  *size = static_cast<int>(needed);
  if (needed > static_cast<std::size_t>(capacity)) return kJobGrowBuffer;
  std::memcpy(buffer, header.c_str(), needed);
  return kJobOk;
}

}  // namespace

void FreeJobContext(JobContext* context) {
  if (!context) return;
  delete context->Device;
  delete context->Mediator;
  delete context->PendingHeader;
  delete context;
}

int RepairJobDevmode(DEVMODEW* devmode, CMediator* mediator, bool check_private_after_public_failure) {
  CDriverDefaultValues* defaults = DriverDefaults(mediator);
  if (!defaults || !mediator->GetDefaults()) return 0;
  BYTE* private_part = PrivateBytes(devmode);
  RepairPublicDevmode(devmode, mediator);
  BYTE covers[kCoverSaveSize] = {};
  bool check_private = true;
  if (!ValidatePublicDevmode(devmode, mediator)) {
    std::memcpy(devmode, defaults->devmode.Public(), kPublicDevmodeSize);
    check_private = check_private_after_public_failure;
  }
  SaveCoverPapers(private_part, covers);
  if (check_private && !ValidatePrivateDevmode(nullptr, private_part)) {
    std::memcpy(private_part, defaults->devmode.PrivateBytes(), kPrivateDevmodeSize);
    std::memcpy(private_part + kDriverBlockOffset, defaults->work_area.data(), kDriverBlockSize);
  }
  RestoreCoverPapers(private_part, covers);
  return 1;
}

int StartJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record_bytes) {
  // 1. Arguments.
  if (!devmode || !record_bytes || !size) return kJobFailed;
  StartJobRecordView record(record_bytes);
  HANDLE printer = record.PrinterHandle();
  if (!printer) return kJobFailed;
  BYTE* private_part = PrivateBytes(devmode);

  // A header composed by the previous call (which asked for a larger buffer) is handed over
  // now: the dialogs, the device questions and the job monitor ran once for this job.
  auto* earlier = reinterpret_cast<JobContext*>(static_cast<std::uintptr_t>(record.JobContext().get()));
  if (earlier && earlier->PendingHeader) {
    if (!buffer) return kJobFailed;
    const int r = HandOver(*earlier->PendingHeader, buffer, size);
    if (r == kJobOk) {
      delete earlier->PendingHeader;
      earlier->PendingHeader = nullptr;
    }
    return r;
  }

  // 2. Mediator; 3. device-mode repair.
  std::unique_ptr<CMediator> mediator = MakeMediator(printer);
  if (!mediator) return kJobFailed;
  if (!RepairJobDevmode(devmode, mediator.get(), true)) return kJobFailed;
  RewriteJobAreas(private_part);
  UpdatePrivateChecksum(private_part);

  // 4. Device settings.
  std::unique_ptr<DeviceInfoBlock> device = LoadDeviceInfo(printer, mediator.get());

  // 5. UEL prefix; 6. a file job ends here.
  if (record.PrintToFile() == 1 || record.FileJob() == 1) {
    if (record.UelBufferSize() == 0) {
      record.UelBufferSize() = kUelSize;
      return kJobGrowBuffer;
    }
    auto* uel = reinterpret_cast<char*>(static_cast<std::uintptr_t>(record.UelBuffer().get()));
    if (uel && record.UelBufferSize() >= kUelSize) std::memcpy(uel, kUel.data(), kUelSize);
  }
  if (record.FileJob() == 1) return kJobOk;

  // 7. Context; 8. the mediator's states from the device mode.
  UIContext* raw_context = CreateUIContext(printer, printer, devmode, private_part, mediator.get());
  if (!raw_context) return EndWithoutHeader(private_part);
  std::unique_ptr<UIContext, void (*)(UIContext*)> context(raw_context, FreeUIContext);
  mediator->LoadFromDevmode(context.get());

  // 9. Job context. One left by an earlier call of this job is freed first.
  if (earlier) FreeJobContext(earlier);
  record.JobContext() = 0;
  auto* job = new (std::nothrow) JobContext();
  if (!job) return EndWithoutHeader(private_part);
  record.JobContext() = reinterpret_cast<std::uintptr_t>(job);

  // 10. TrueType option; the device settings are released.
  if (device) ApplyTrueTypeOption(printer, private_part, *device);
  device.reset();

  // 11. No watermark renderer: no header.
  WCHAR path[260] = {};
  if (!FindDriverFile(printer, u"WM.EXE", path, sizeof path)) return EndWithoutHeader(private_part);

  // 12. Overlay from a pass-through job.
  if (record.OverlayPassThrough() == 1) {
    jobtext::DriverLibrary resources(printer, u"prnres.dll");
    if (resources) {
      const std::u16string text = jobtext::ResourceString(resources.get(), kOverlayPassThroughText);
      const std::u16string caption = jobtext::ResourceString(resources.get(), kErrorCaption);
      ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR | MB_SYSTEMMODAL | MB_OK);
    }
    return kJobFailed;
  }

  // 13. An overlay-creation job has no header.
  if (ConstPrivateDevmode(private_part).OverlayMode() == 1) return kJobOk;

  // 14. The kit's buffer.
  if (!buffer) return kJobFailed;
  if (*size > 0) std::memset(buffer, 0, static_cast<std::size_t>(*size));

  // 15 to 17. The header, composed whole before any of it is handed over.
  std::string header;
  if (!WriteJobOptionLines(header, devmode, printer, mediator.get())) return kJobFailed;
  if (!WritePrintQualityLines(header, devmode, printer, mediator.get())) return kJobFailed;
  AccountingWork work;
  work.text = &header;
  work.devmode = devmode;
  work.printer = printer;
  work.mediator = mediator.get();
  RunAccountingWorker(&work);
  UpdatePrivateChecksum(private_part);
  if (!work.result) return kJobFailed;

  // 18. Size and result; a header that does not fit waits in the job context.
  const int r = HandOver(header, buffer, size);
  if (r == kJobGrowBuffer) job->PendingHeader = new (std::nothrow) std::string(std::move(header));
  return r;
}

int StartSheet(DEVMODEW* devmode, BYTE* record_bytes) {
  if (!record_bytes) return kJobOk;
  StartSheetRecordView record(record_bytes);
  auto* job = reinterpret_cast<JobContext*>(static_cast<std::uintptr_t>(record.JobContext().get()));
  const auto flags_set = [&] {
    ConstPrivateDevmode pd(reinterpret_cast<const BYTE*>(devmode) + kPublicDevmodeSize);
    return (pd.OutputFlags() & 0x10u) && (pd.JobFlags() & 0x10000u);
  };
  if (!devmode || !job || !flags_set()) {
    record.BufferSize() = 0;
    return kJobOk;
  }
  if (record.BufferSize() < kSheetBufferMinimum && job->MediaChange == 0) {
    record.BufferSize() = kSheetBufferMinimum;
    return kJobGrowBuffer;
  }
  if (!job->Mediator) {
    std::unique_ptr<CMediator> m = MakeMediator(record.PrinterHandle());
    if (!m) {
      record.BufferSize() = 0;
      return kJobOk;
    }
    job->Mediator = m.release();
    job->Device = LoadDeviceInfo(record.PrinterHandle(), job->Mediator).release();
  }
  RepairJobDevmode(devmode, job->Mediator, false);

  char* buffer = record.BufferPointer();
  const std::uint32_t capacity = record.BufferSize();
  if (!buffer) {
    record.BufferSize() = 0;
    return kJobOk;
  }
  // The page's text is composed first and the counters kept, so that a text the buffer
  // cannot hold (after a blank page the kit passes the previous length) is asked for again
  // with a larger buffer instead of being written past its end.
  const JobContext before = *job;
  std::string text;
  std::int16_t back = 0;
  const int r = ComposeSheet(text, devmode, job, &back);
  if (text.size() > capacity) {
    job->PageCounter = before.PageCounter;
    job->FirstPageDone = before.FirstPageDone;
    job->ExtraSides = before.ExtraSides;
    job->MediaChange = before.MediaChange;
    record.BufferSize() = static_cast<std::uint32_t>(std::max<std::size_t>(text.size(), kSheetBufferMinimum));
    return kJobGrowBuffer;
  }
  std::memset(buffer, 0, capacity);
  std::memcpy(buffer, text.data(), text.size());
  record.DuplexBackSide() = back;
  record.BufferSize() = static_cast<std::uint32_t>(text.size());
  return r;
}

int EndJob(DEVMODEW*, char*, int*, BYTE* record_bytes) {
  if (!record_bytes) return kJobOk;
  JobRecordView record(record_bytes);
  FreeJobContext(reinterpret_cast<JobContext*>(static_cast<std::uintptr_t>(record.JobContext().get())));
  return kJobOk;
}
