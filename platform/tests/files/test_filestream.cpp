// The stream helper over the file calls: whole-file reads, writes and appends, positional
// reads and writes, and the file calls' share and read-only rules with their last errors.
#include <gtest/gtest.h>

#include <string>

#include "mfptest/root.h"
#include "plat/filestream.h"
#include "win/fileapi.h"

namespace {

constexpr const char16_t* kFile = u"C:\\Users\\tester\\AppData\\stream.bin";

class FileStreamTest : public mfptest::TestRoot {};

TEST_F(FileStreamTest, WholeFileWriteReadAndAppend) {
  const std::string bytes("a\0b\r\nc", 6);
  ASSERT_TRUE(plat::WriteWholeFile(kFile, bytes));
  EXPECT_EQ(plat::ReadWholeFile(u"c:/users/TESTER/appdata/STREAM.BIN"), bytes);
  ASSERT_TRUE(plat::WriteWholeFile(kFile, "xy"));  // an existing file is emptied first
  ASSERT_TRUE(plat::AppendToFile(kFile, "z"));
  EXPECT_EQ(plat::ReadWholeFile(kFile), "xyz");
  ASSERT_TRUE(plat::AppendToFile(u"C:\\Users\\tester\\AppData\\new.log", "1"));  // made when missing
  EXPECT_EQ(plat::ReadWholeFile(u"C:\\Users\\tester\\AppData\\new.log"), "1");
  ASSERT_TRUE(plat::WriteWholeFile(kFile, ""));
  EXPECT_EQ(plat::ReadWholeFile(kFile), "");
  // A file larger than one read buffer comes back whole.
  std::string large(200000, 'q');
  large[199999] = 'e';
  ASSERT_TRUE(plat::WriteWholeFile(kFile, large));
  EXPECT_EQ(plat::ReadWholeFile(kFile), large);
}

TEST_F(FileStreamTest, PositionalReadsAndWrites) {
  plat::FileStream f;
  ASSERT_TRUE(f.Open(kFile, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS));
  ASSERT_TRUE(f.WriteAt(4, "tail", 4));  // past the end: zeros before it
  ASSERT_TRUE(f.WriteAt(0, "he", 2));
  EXPECT_EQ(f.Size(), 8u);
  char buf[16] = {};
  std::size_t got = 0;
  ASSERT_TRUE(f.ReadAt(0, buf, sizeof buf, &got));  // a short read at the end is no failure
  EXPECT_EQ(std::string(buf, got), std::string("he\0\0tail", 8));
  ASSERT_TRUE(f.ReadAt(100, buf, 4, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(f.Seek(2));
  ASSERT_TRUE(f.Write("ll", 2));
  ASSERT_TRUE(f.Seek(0));
  EXPECT_EQ(f.ReadRest(), std::string("hell", 4) + "tail");
  EXPECT_FALSE(f.Seek(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  plat::FileStream moved(std::move(f));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
}

TEST_F(FileStreamTest, ShareModesReadOnlyAndMissingFilesGiveTheFileCallsErrors) {
  ASSERT_TRUE(plat::WriteWholeFile(kFile, "data"));
  {
    plat::FileStream holder;  // reads, shares reading only
    ASSERT_TRUE(holder.Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(plat::ReadWholeFile(kFile), "data");
    EXPECT_FALSE(plat::WriteWholeFile(kFile, "x", FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(plat::AppendToFile(kFile, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  {
    plat::FileStream writer;  // writes without sharing anything
    ASSERT_TRUE(writer.Open(kFile, GENERIC_WRITE, 0, OPEN_EXISTING));
    EXPECT_FALSE(plat::ReadWholeFile(kFile, FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(plat::WriteWholeFile(kFile, "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(plat::AppendToFile(kFile, "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(plat::ReadWholeFile(kFile), "data");
  // A stream opened for reading only refuses writes.
  plat::FileStream reader;
  ASSERT_TRUE(reader.Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_FALSE(reader.WriteAt(0, "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_FALSE(plat::ReadWholeFile(u"C:\\Users\\tester\\AppData\\missing.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(plat::WriteWholeFile(u"C:\\Users\\tester\\NoSuchFolder\\x.bin", "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Closing keeps the last error of the call that failed.
  plat::FileStream f;
  ASSERT_TRUE(f.Open(kFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  SetLastError(ERROR_SHARING_VIOLATION);
  f.Close();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
