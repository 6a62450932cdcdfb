// The rendering kit's job calls: the records its plug-in passes (a format shared with the kit,
// so every offset and width is fixed), the job context that lives from the start of a job to
// its end, and the three calls behind the exports GuiStartJob, GuiStartSheet and GuiEndJob.
//
// The records are packed and little-endian with 8-byte pointers; they are handled as bytes
// through views with one accessor per field, never as C++ structs:
//
//   StartJobRecordView r(bytes);       // 150 bytes the plug-in allocated zeroed
//   if (r.PrintToFile() == 1) ...;     // fields read and write like variables
//   r.UelBufferSize() = 26;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "drvbase/job_record.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"

class CMediator;

inline constexpr std::size_t kStartJobRecordSize = 150;
inline constexpr std::size_t kStartSheetRecordSize = 144;
inline constexpr std::size_t kEndJobRecordSize = 140;

// Results of the job calls.
inline constexpr int kJobOk = 1;
inline constexpr int kJobGrowBuffer = 2;  // the size asked for is in the record or in *size
inline constexpr int kJobBlankPageFirst = 4;
inline constexpr int kJobFailed = -1;

// ESC "%-12345X@PJL" CR LF ESC "%-12345X" and two zero bytes.
inline constexpr std::size_t kUelSize = 26;
inline constexpr std::array<char, kUelSize> kUel = {'\x1b', '%', '-', '1', '2',  '3',  '4',    '5', 'X',
                                                    '@',    'P', 'J', 'L', '\r', '\n', '\x1b', '%', '-',
                                                    '1',    '2', '3', '4', '5',  'X',  '\0',   '\0'};
// The smallest page buffer GuiStartSheet writes into.
inline constexpr std::uint32_t kSheetBufferMinimum = 512;

// StartJobRecord, 150 bytes.
class StartJobRecordView : public JobRecordView {
 public:
  using JobRecordView::JobRecordView;
  DRVBASE_FIELD(std::int32_t, OverlayPassThrough, 30)
  DRVBASE_FIELD(std::uint64_t, SecondBuffer, 34)
  DRVBASE_FIELD(std::uint32_t, SecondBufferSize, 42)
  DRVBASE_FIELD(std::int16_t, FileJob, 46)
  DRVBASE_FIELD(std::uint64_t, FileName, 48)
  DRVBASE_FIELD(std::int16_t, PrintToFile, 56)
  DRVBASE_FIELD(std::uint64_t, UelBuffer, 58)
  DRVBASE_FIELD(std::uint32_t, UelBufferSize, 66)
  static constexpr std::size_t kReserved = 70;
};
static_assert(StartJobRecordView::kReserved + 80 == kStartJobRecordSize);

// StartSheetRecord, 144 bytes.
class StartSheetRecordView : public JobRecordView {
 public:
  using JobRecordView::JobRecordView;
  DRVBASE_FIELD(std::uint64_t, Buffer, 30)
  DRVBASE_FIELD(std::uint32_t, BufferSize, 38)
  DRVBASE_FIELD(std::int16_t, DuplexBackSide, 42)
  static constexpr std::size_t kReserved = 44;
  char* BufferPointer() const { return reinterpret_cast<char*>(static_cast<std::uintptr_t>(Buffer().get())); }
};
static_assert(StartSheetRecordView::kReserved + 100 == kStartSheetRecordSize);

// EndJobRecord, 140 bytes: the shared fields, then 110 reserved bytes.
static_assert(JobRecordView::kJobContext + 8 + 110 == kEndJobRecordSize);


// The job context (the kit's StartSheetStore): the driver's own 40-byte heap record, whose
// address the plug-in keeps and passes back with every page and at the end of the job.
struct JobContext {
  std::int32_t PageCounter = 0;       // pages started so far (stepped back after blank sheets)
  std::int32_t FirstPageDone = 0;     // 1 once the first page has been handled
  DeviceInfoBlock* Device = nullptr;  // owned: the device settings, read on the first page
  CMediator* Mediator = nullptr;      // owned: the job's mediator, made on the first page
  std::int32_t ExtraSides = 0;        // back sides taken by simplex pages, covers and inserts
  std::int32_t MediaChange = 0;       // 1: the next page restores the document's media
  // Owned: the header a start call composed when the kit's buffer was too small; the kit's
  // next start call takes it instead of running the job's dialogs and hand-off again.
  std::string* PendingHeader = nullptr;
};
static_assert(sizeof(JobContext) == 40);

// Frees the context and what it owns; null does nothing.
void FreeJobContext(JobContext* context);

// The calls behind the exports (see the driver's documentation for every step).
// `devmode` is the whole 4,088-byte device mode; `record` the plug-in's record bytes.
int StartJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record);
int StartSheet(DEVMODEW* devmode, BYTE* record);
int EndJob(DEVMODEW* devmode, char* buffer, int* size, BYTE* record);

// The device mode's two parts checked and repaired as a job does it: the public part
// repaired and, when it fails its check, replaced by the defaults'; the private part (with
// `check_private_after_public_failure`, also after a public failure) replaced by the defaults'
// when it fails its check, the cover papers kept across. 0 when the mediator has no defaults.
int RepairJobDevmode(DEVMODEW* devmode, CMediator* mediator, bool check_private_after_public_failure);
