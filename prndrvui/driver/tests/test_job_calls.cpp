// The job calls' contract with the kit's plug-in: record layout, the UEL prefix, the calls that
// end without a header, the pass-through error, a header that needs a larger buffer.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "plat/testing/automation.h"
#include "win/winuser.h"

namespace {

using jobtest::JobTest;

// Drives StartJob and EndJob through raw byte records, the way the kit's plug-in does, and checks
// the result codes together with the bytes left in the records and buffers. A test fills a start
// record through StartJobRecordView, calls StartWith and hands the job back with EndRecord. The
// context pointer kept in the record ties the calls together: a repeated start finds its earlier
// work through it, and the end call receives a copy. kJobGrowBuffer asks the caller to provide the
// room reported and call again with the same record.
class JobCallsTest : public JobTest {
 protected:
  // A start call with the record's UEL buffer and flags as given.
  int StartWith(DevmodeBuffer& d, std::vector<BYTE>& record, std::vector<char>& buffer, int* size) {
    // The size goes in as the capacity and comes back as the size needed or written. It is passed
    // apart from the vector so that a test can claim a size the vector does not have.
    return StartJob(d.Public(), buffer.data(), size, record.data());
  }
  static JobContext* ContextOf(const std::vector<BYTE>& record) {
    std::uint64_t v;
    // The field starts at byte 22, which is not aligned for a 64-bit read, so the value is copied
    // out. It is 64 bits wide whatever the pointer size.
    std::memcpy(&v, record.data() + JobRecordView::kJobContext, 8);
    return reinterpret_cast<JobContext*>(static_cast<std::uintptr_t>(v));
  }
  std::vector<BYTE> NewRecord() const { return NewStartRecord(); }
  void EndRecord(std::vector<BYTE>& record) {
    std::vector<BYTE> end(kEndJobRecordSize, 0);
    // The context sits at the same offset in both record types. The rest of the end record stays
    // zero, and the start record keeps its old pointer value afterwards.
    std::memcpy(end.data() + JobRecordView::kJobContext, record.data() + JobRecordView::kJobContext, 8);
    EXPECT_EQ(kJobOk, EndJob(nullptr, nullptr, nullptr, end.data()));
  }
};

TEST_F(JobCallsTest, RecordFieldsSitAtTheKitsOffsets) {
  std::vector<BYTE> bytes(kStartJobRecordSize, 0);
  StartJobRecordView v(bytes.data());
  v.JobContext() = 0x1122334455667788ull;
  v.OverlayPassThrough() = 1;
  v.FileJob() = 1;
  v.PrintToFile() = 1;
  v.UelBuffer() = 0xA1A2A3A4A5A6A7A8ull;
  v.UelBufferSize() = 26;
  // The expected bytes are placed by literal offsets, and the whole record is compared, so a field
  // that is too wide or spills into its neighbour also fails.
  std::vector<BYTE> want(kStartJobRecordSize, 0);
  // Low byte first: 0x88 lands at 22 and 0x11 at 29, right before the flag at 30.
  const BYTE context[] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  std::memcpy(want.data() + 22, context, 8);
  want[30] = 1;
  want[46] = 1;
  want[56] = 1;
  const BYTE uel[] = {0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1};
  std::memcpy(want.data() + 58, uel, 8);
  want[66] = 26;
  EXPECT_EQ(want, bytes);

  std::vector<BYTE> sheet(kStartSheetRecordSize, 0);
  StartSheetRecordView s(sheet.data());
  // Each byte differs, so both ends of the field can be told apart: 0x04 at 38 and 0x01 at 41
  // leave 42 for the next flag.
  s.BufferSize() = 0x01020304;
  s.DuplexBackSide() = 1;
  EXPECT_EQ(0x04, sheet[38]);
  EXPECT_EQ(0x01, sheet[41]);
  EXPECT_EQ(1, sheet[42]);
  // Nine characters of UEL, six of "@PJL\r\n" and nine of UEL make 24; the two zero bytes after
  // them bring the prefix to 26.
  EXPECT_EQ(std::string("\x1b%-12345X@PJL\r\n\x1b%-12345X", 24), std::string(kUel.data(), 24));
  EXPECT_EQ('\0', kUel[24]);
  EXPECT_EQ('\0', kUel[25]);
}

TEST_F(JobCallsTest, PrintToFileAsksForTheUelBufferThenWritesItAndTheHeader) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  std::vector<BYTE> record = NewRecord();
  StartJobRecordView v(record.data());
  v.PrintToFile() = 1;
  std::vector<char> buffer(8192, 'x');
  int size = 8192;
  // The first call only reports the 26 bytes it wants. No context exists yet and the header size
  // is untouched, so the job has not begun.
  EXPECT_EQ(kJobGrowBuffer, StartWith(d, record, buffer, &size));
  EXPECT_EQ(26u, v.UelBufferSize().get());
  EXPECT_EQ(nullptr, ContextOf(record));
  EXPECT_EQ(8192, size);

  std::vector<char> uel(26, 'u');
  // The record carries the address as a plain number, so the vector must stay alive and unmoved
  // until the call returns.
  v.UelBuffer() = reinterpret_cast<std::uintptr_t>(uel.data());
  EXPECT_EQ(kJobOk, StartWith(d, record, buffer, &size));
  EXPECT_EQ(std::vector<char>(kUel.begin(), kUel.end()), uel);
  EXPECT_EQ(26u, v.UelBufferSize().get());
  EXPECT_NE(nullptr, ContextOf(record));
  EXPECT_EQ(0, std::strncmp(buffer.data(), "@PJL COMMENT KOVD PRINT ORIENTATION=0\r\n", 39));
  // The size written counts the terminator. The buffer was full of 'x', so strlen also relies on
  // that terminator being there.
  EXPECT_EQ(static_cast<int>(std::strlen(buffer.data()) + 1), size);
  EndRecord(record);
}

TEST_F(JobCallsTest, AFileJobGetsTheUelPrefixOnly) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  std::vector<BYTE> record = NewRecord();
  StartJobRecordView v(record.data());
  v.FileJob() = 1;
  std::vector<char> buffer(4096, 0);
  int size = 4096;
  EXPECT_EQ(kJobGrowBuffer, StartWith(d, record, buffer, &size));
  std::vector<char> uel(40, 'u');
  v.UelBuffer() = reinterpret_cast<std::uintptr_t>(uel.data());
  // A buffer larger than needed: only the first 26 bytes change, byte 26 keeps its 'u', and the
  // size field stays at 40.
  v.UelBufferSize() = 40;
  EXPECT_EQ(kJobOk, StartWith(d, record, buffer, &size));
  EXPECT_EQ(0, std::memcmp(uel.data(), kUel.data(), kUelSize));
  EXPECT_EQ('u', uel[26]);
  EXPECT_EQ(40u, v.UelBufferSize().get());
  // No context was made, so there is nothing to end here.
  EXPECT_EQ(nullptr, ContextOf(record));
  EXPECT_EQ('\0', buffer[0]);
  EXPECT_EQ(4096, size);
  EXPECT_EQ("", QueryLog());  // no device question
}

TEST_F(JobCallsTest, JobsWithoutTheDriversHeader) {
  struct Case {
    const char* name;
    bool renderer;
    int print_mode;
    int overlay_mode;
    int result;
  };
  const Case cases[] = {
      {"no_watermark_renderer", false, 1, 0, kJobOk},
      // A private or box job without its header lines would print openly.
      {"private_job_without_renderer", false, 3, 0, kJobFailed},
      {"box_job_without_renderer", false, 5, 0, kJobFailed},
      {"overlay_creation", true, 1, 1, kJobOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevmodeBuffer d = InstallForHeaderless(c.renderer, c.print_mode, c.overlay_mode);
    std::vector<BYTE> record = NewRecord();
    std::vector<char> buffer(4096, 0);
    int size = 4096;
    EXPECT_EQ(c.result, StartWith(d, record, buffer, &size));
    // A refused job leaves a context too, so it has to be ended like a successful one.
    EXPECT_NE(nullptr, ContextOf(record));
    // Without a header the text buffer and its size come back as they were given.
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ(4096, size);
    EndRecord(record);
  }
}

TEST_F(JobCallsTest, AnOverlayFromAPassThroughJobIsRefusedWithASystemModalError) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  std::vector<BYTE> record = NewRecord();
  StartJobRecordView(record.data()).OverlayPassThrough() = 1;
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"Unable to create overlay in pass through mode.", IDOK);
  std::vector<char> buffer(4096, 0);
  int size = 4096;
  EXPECT_EQ(kJobFailed, StartWith(d, record, buffer, &size));
  ASSERT_EQ(1u, ui.MessageBoxes().size());
  EXPECT_EQ(u"Error", ui.MessageBoxes()[0].caption);
  // The mask keeps the icon and the system-modal bit and leaves the button bits out of the
  // comparison.
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL),
            ui.MessageBoxes()[0].flags & (MB_ICONMASK | MB_SYSTEMMODAL));
  EndRecord(record);
}

TEST_F(JobCallsTest, AHeaderTooLargeForTheBufferWaitsForTheNextCallAndRunsTheJobOnce) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  std::vector<BYTE> record = NewRecord();
  std::vector<char> small(64, 'x');
  int size = 64;
  // The 64 bytes are cleared rather than filled with part of a header, so a caller that ignores
  // the result finds an empty string.
  EXPECT_EQ(kJobGrowBuffer, StartWith(d, record, small, &size));
  EXPECT_EQ(std::string(64, '\0'), std::string(small.begin(), small.end()));  // nothing past *size
  const int needed = size;
  JobContext* first = ContextOf(record);
  // The context already exists after the refused call; it is what lets the second one carry on
  // with the same job.
  ASSERT_NE(nullptr, first);
  // The kit grows its buffer and calls again: the same header, the same id, one hand-off.
  plat::ScriptDraws({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // Exactly the size asked for, with no spare byte, so a size that forgot the terminator would
  // fail.
  std::vector<char> big(static_cast<std::size_t>(needed), 'x');
  EXPECT_EQ(kJobOk, StartWith(d, record, big, &size));
  EXPECT_EQ(needed, size);
  const std::string header(big.data());
  EXPECT_EQ(static_cast<std::size_t>(needed - 1), header.size());
  // Different draws were scripted before this call, so a newly made id would not match.
  EXPECT_NE(std::string::npos, header.find(std::string("SUBMISSIONID=") + jobtest::kJobId + "\r\n"));
  EXPECT_EQ(first, ContextOf(record));
  const std::string monitor = MonitorLog();
  // One hand-off logs two lines, its start and its "monitor done".
  EXPECT_EQ(1u, std::count(monitor.begin(), monitor.end(), '\n') / 2);
  EndRecord(record);
}

// A negative size is a buffer that holds nothing: the size needed comes back, nothing is written.
TEST_F(JobCallsTest, ANegativeSizeAsksForTheBufferAndWritesNothing) {
  Install();
  // The smallest int is included because it has no positive counterpart: code that negates the
  // size would overflow.
  for (int given : {-1, -4096, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(given);
    DevmodeBuffer d = BaseDevmode();
    std::vector<BYTE> record = NewRecord();
    std::vector<char> buffer(4096, 'x');
    int size = given;
    EXPECT_EQ(kJobGrowBuffer, StartWith(d, record, buffer, &size));
    EXPECT_GT(size, 1);
    // Unlike the 64-byte buffer above, which is cleared, this one must not be touched at all.
    EXPECT_EQ(std::string(4096, 'x'), std::string(buffer.begin(), buffer.end()));
    // The header kept for the next call is not handed to a buffer of negative size either.
    const int needed = size;
    // The first call replaced the value with the size needed, so it has to be made negative again.
    size = given;
    EXPECT_EQ(kJobGrowBuffer, StartWith(d, record, buffer, &size));
    EXPECT_EQ(needed, size);
    EXPECT_EQ(std::string(4096, 'x'), std::string(buffer.begin(), buffer.end()));
    EndRecord(record);
  }
}

TEST_F(JobCallsTest, BadArgumentsFailAndEndingWithoutAContextIsFine) {
  Install();
  DevmodeBuffer d = BaseDevmode();
  std::vector<BYTE> record = NewRecord();
  std::vector<char> buffer(4096, 0);
  int size = 4096;
  EXPECT_EQ(kJobFailed, StartJob(nullptr, buffer.data(), &size, record.data()));
  EXPECT_EQ(kJobFailed, StartJob(d.Public(), buffer.data(), &size, nullptr));
  EXPECT_EQ(kJobFailed, StartJob(d.Public(), buffer.data(), nullptr, record.data()));
  EXPECT_EQ(kJobFailed, StartJob(d.Public(), nullptr, &size, record.data()));
  // One of the refused calls may have left a context in this record.
  EndRecord(record);
  // All pointers are valid this time, but a zeroed record names no printer.
  std::vector<BYTE> no_printer(kStartJobRecordSize, 0);
  EXPECT_EQ(kJobFailed, StartJob(d.Public(), buffer.data(), &size, no_printer.data()));
  std::vector<BYTE> end(kEndJobRecordSize, 0);
  // A zero context and a missing record both count as nothing to end.
  EXPECT_EQ(kJobOk, EndJob(nullptr, nullptr, nullptr, end.data()));
  EXPECT_EQ(kJobOk, EndJob(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
