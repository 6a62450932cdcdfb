// The loaded driver's job calls with the kit's buffers at their edges: the header buffer of 0
// and 1 bytes, one byte short of the header and exactly its size; the UEL buffer one byte
// short of its 26 bytes; the page buffer one byte short of its 512-byte minimum and of the
// page's text. Each call answers one of its results and writes nothing past the size given.
#include <cstring>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "plat/testing/automation.h"

namespace {

using mfptest::GuardedBuffer;
using JobFn = int (*)(DEVMODEW*, char*, int*, BYTE*);
using SheetFn = int (*)(DEVMODEW*, BYTE*);

class JobBufferEdges : public jobtest::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    Install();
    driver_ = std::make_unique<mfptest::LoadedLibrary>("prndrvui");
    start_ = driver_->Fn<JobFn>("GuiStartJob");
    sheet_ = driver_->Fn<SheetFn>("GuiStartSheet");
    end_ = driver_->Fn<JobFn>("GuiEndJob");
    ASSERT_TRUE(start_ && sheet_ && end_);
  }
  void TearDown() override {
    driver_.reset();
    JobTest::TearDown();
  }
  std::vector<BYTE> NewRecord() const { return NewStartRecord(); }
  void EndRecord(const std::vector<BYTE>& record) {
    std::vector<BYTE> ending(kEndJobRecordSize, 0);
    std::memcpy(ending.data() + JobRecordView::kJobContext, record.data() + JobRecordView::kJobContext, 8);
    EXPECT_EQ(kJobOk, end_(nullptr, nullptr, nullptr, ending.data()));
  }
  // The header's size with its terminator, from a start with room to spare. The draws are
  // scripted again before every job, so that each job's header is the same text.
  int HeaderSize() {
    plat::ScriptDraws(jobtest::kJobDraws);
    DevmodeBuffer d = BaseDevmode();
    std::vector<BYTE> record = NewRecord();
    GuardedBuffer buffer(16384, 0);
    int size = 16384;
    EXPECT_EQ(kJobOk, start_(d.Public(), buffer.data(), &size, record.data()));
    EndRecord(record);
    return size;
  }
  std::unique_ptr<mfptest::LoadedLibrary> driver_;
  JobFn start_ = nullptr;
  SheetFn sheet_ = nullptr;
  JobFn end_ = nullptr;
};

TEST_F(JobBufferEdges, TheHeaderBufferAtEverySize) {
  const int needed = HeaderSize();
  ASSERT_GT(needed, 2);
  for (int given : {0, 1, needed - 1, needed}) {
    SCOPED_TRACE(given);
    plat::ScriptDraws(jobtest::kJobDraws);
    DevmodeBuffer d = BaseDevmode();
    std::vector<BYTE> record = NewRecord();
    // The call first takes a buffer of `given` bytes, then one of the size it asked for.
    GuardedBuffer buffer(given ? static_cast<std::size_t>(given) : 1, 'x');
    int size = given;
    const int r = start_(d.Public(), buffer.data(), &size, record.data());
    EXPECT_FALSE(buffer.Overrun());
    if (given < needed) {
      EXPECT_EQ(kJobGrowBuffer, r);
      EXPECT_EQ(needed, size);
      GuardedBuffer grown(static_cast<std::size_t>(size), 'x');
      EXPECT_EQ(kJobOk, start_(d.Public(), grown.data(), &size, record.data()));
      EXPECT_FALSE(grown.Overrun());
      EXPECT_EQ(std::size_t(needed - 1), grown.Text().size());
    } else {
      EXPECT_EQ(kJobOk, r);
      EXPECT_EQ(needed, size);
      EXPECT_EQ(std::size_t(needed - 1), buffer.Text().size());
    }
    EndRecord(record);
  }
}

// A print-to-file job whose UEL buffer is one byte short of the prefix gets no prefix.
TEST_F(JobBufferEdges, AUelBufferOneByteShortIsLeftAlone) {
  DevmodeBuffer d = BaseDevmode();
  std::vector<BYTE> record = NewRecord();
  StartJobRecordView v(record.data());
  v.PrintToFile() = 1;
  GuardedBuffer uel(kUelSize - 1, 'u');
  v.UelBuffer() = reinterpret_cast<std::uintptr_t>(uel.data());
  v.UelBufferSize() = kUelSize - 1;
  GuardedBuffer buffer(16384, 0);
  int size = 16384;
  const int r = start_(d.Public(), buffer.data(), &size, record.data());
  EXPECT_TRUE(r == kJobOk || r == kJobGrowBuffer || r == kJobFailed) << r;
  EXPECT_FALSE(uel.Overrun());
  EXPECT_EQ(std::string(kUelSize - 1, 'u'), std::string(uel.data(), kUelSize - 1));
  EXPECT_FALSE(buffer.Overrun());
  EndRecord(record);
}

// The page buffer one byte short of the minimum, then of the page's text, is asked to grow;
// at the size asked for the page's text fits exactly.
TEST_F(JobBufferEdges, ThePageBufferOneByteShort) {
  DevmodeBuffer d = SheetDevmode([](DEVMODEW*, PrivateDevmode) {});
  std::vector<BYTE> record = NewRecord();
  GuardedBuffer header(16384, 0);
  int size = 16384;
  ASSERT_EQ(kJobOk, start_(d.Public(), header.data(), &size, record.data()));
  std::vector<BYTE> page(kStartSheetRecordSize, 0);
  StartSheetRecordView s(page.data());
  s.Size() = kStartSheetRecordSize;
  s.SetPrinterHandle(printer_);
  std::memcpy(page.data() + JobRecordView::kJobContext, record.data() + JobRecordView::kJobContext, 8);

  std::uint32_t given = kSheetBufferMinimum - 1;
  GuardedBuffer short_buffer(given, 'p');
  s.Buffer() = reinterpret_cast<std::uintptr_t>(short_buffer.data());
  s.BufferSize() = given;
  ASSERT_EQ(kJobGrowBuffer, sheet_(d.Public(), page.data()));
  EXPECT_FALSE(short_buffer.Overrun());
  EXPECT_EQ(std::string(given, 'p'), std::string(short_buffer.data(), given));
  const std::uint32_t asked = s.BufferSize().get();
  EXPECT_GE(asked, kSheetBufferMinimum);

  GuardedBuffer buffer(asked, 'p');
  s.Buffer() = reinterpret_cast<std::uintptr_t>(buffer.data());
  s.BufferSize() = asked;
  const int r = sheet_(d.Public(), page.data());
  EXPECT_FALSE(buffer.Overrun());
  if (r == kJobGrowBuffer) {
    // The page's text is longer than the minimum: one byte short of it grows again.
    const std::uint32_t text = s.BufferSize().get();
    ASSERT_GT(text, asked);
    GuardedBuffer one_short(text - 1, 'p');
    s.Buffer() = reinterpret_cast<std::uintptr_t>(one_short.data());
    s.BufferSize() = text - 1;
    EXPECT_EQ(kJobGrowBuffer, sheet_(d.Public(), page.data()));
    EXPECT_FALSE(one_short.Overrun());
  } else {
    EXPECT_TRUE(r == kJobOk || r == kJobBlankPageFirst) << r;
    EXPECT_LE(s.BufferSize().get(), asked);
  }
  EndRecord(record);
}

}  // namespace
