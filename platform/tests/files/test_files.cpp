#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "mfptest/root.h"
#include "files/files.h"
#include "base/handles.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/processenv.h"

namespace fs = std::filesystem;

namespace {

// One folder under two names: kDir goes to the calls under test, kHostDir leads to the same place
// below the test root. A change to one needs the same change to the other.
constexpr const char16_t* kDir = u"C:\\Users\\tester\\AppData";
constexpr const char* kHostDir = "drive_c/Users/tester/AppData";

std::u16string InDir(const char16_t* name) { return std::u16string(kDir) + u"\\" + name; }

// Shortens CreateFileW for the tests. The caller owns the returned handle, and an open left
// unclosed goes on restricting later opens of that file through its share mode.
HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
            DWORD attrs = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, attrs, nullptr);
}

// Reads on the host, past the calls under test, so a handle open without sharing does not stand in
// the way. A missing file reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes on the host, past the calls under test, so no attributes are recorded for the file. The
// stream is a temporary that closes at the end of the statement, so the bytes are in place when
// the function returns.
void Spit(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// Reads from the handle's current position. The loop stops when a read succeeds with 0 bytes,
// which is how the end of the file shows, and also when a read fails, so an error looks like a
// shorter result.
std::string ReadAllOf(HANDLE h) {
  std::string out;
  char buf[256];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  return out;
}

class Files : public mfptest::TestRoot {
 protected:
  fs::path HostIn(const std::string& name) const { return Host(kHostDir) / name; }
};

TEST_F(Files, UpperCasePathOpensTheFileAsCreated) {
  HANDLE h = Open(InDir(u"x.txt"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &put, nullptr));
  EXPECT_EQ(put, 5u);
  ASSERT_TRUE(CloseHandle(h));

  HANDLE r = Open(u"C:\\USERS\\TESTER\\APPDATA\\X.TXT", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(r, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(ReadAllOf(r), "hello");
  CloseHandle(r);
  // The name keeps the case it was created with.
  EXPECT_TRUE(fs::exists(HostIn("x.txt")));
  // Checked on the host, where names that differ in case are different files: the open in capitals
  // must have found x.txt and not made a second file.
  EXPECT_FALSE(fs::exists(HostIn("X.TXT")));
}

// One row of the table below: a create disposition, whether the file is there beforehand, and what
// the open must do to it.
struct Disposition {
  DWORD disposition;
  // When true the file is made with the three bytes "abc", so a size of 3 afterwards means it was
  // left alone and 0 that it was emptied or newly made.
  bool exists;
  bool opens;
  DWORD error;      // last error after the call
  long size_after;  // -1: the file must not exist
};

class FilesDisposition : public Files, public ::testing::WithParamInterface<Disposition> {};

TEST_P(FilesDisposition, ActsAsThePlatform) {
  const auto& c = GetParam();
  if (c.exists) Spit(HostIn("d.bin"), "abc");
  // A value no row expects. Rows with error 0 therefore prove that a successful open resets the
  // last error rather than leaving it as it was.
  SetLastError(12345);
  HANDLE h = Open(InDir(u"d.bin"), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
  EXPECT_EQ(GetLastError(), c.error);
  EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  std::error_code ec;
  // The size is taken only if the file exists; otherwise -1 stands for its absence, which tells a
  // missing file from an empty one.
  EXPECT_EQ(fs::exists(HostIn("d.bin")) ? static_cast<long>(fs::file_size(HostIn("d.bin"), ec)) : -1L, c.size_after);
}

// Success and a last error can go together: CREATE_ALWAYS over an existing file opens it, cuts it
// from 3 bytes to 0 and still reports ERROR_ALREADY_EXISTS. OPEN_ALWAYS reports the same but keeps
// the 3 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, FilesDisposition,
                         ::testing::Values(Disposition{CREATE_NEW, true, false, ERROR_FILE_EXISTS, 3},
                                           Disposition{CREATE_NEW, false, true, 0, 0},
                                           Disposition{CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
                                           Disposition{CREATE_ALWAYS, false, true, 0, 0},
                                           Disposition{OPEN_EXISTING, true, true, 0, 3},
                                           Disposition{OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
                                           Disposition{OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 3},
                                           Disposition{OPEN_ALWAYS, false, true, 0, 0},
                                           Disposition{TRUNCATE_EXISTING, true, true, 0, 0},
                                           Disposition{TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1}));

// Two opens of one file, each with its access and share mode, and whether the second may succeed
// while the first is held.
struct Sharing {
  DWORD access1, share1, access2, share2;
  bool second_opens;
};

class FilesSharing : public Files, public ::testing::WithParamInterface<Sharing> {};

// Short names that keep each row of the sharing table on one line; later tests use them too.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
                SD = FILE_SHARE_DELETE;

// The rule works both ways: the first open's share mode must allow the second's access, and the
// second's share mode must allow the access the first already has.
TEST_P(FilesSharing, SecondOpenHonoursTheFirst) {
  const auto& c = GetParam();
  Spit(HostIn("s.txt"), "data");
  HANDLE first = Open(InDir(u"s.txt"), c.access1, c.share1);
  ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
  HANDLE second = Open(InDir(u"s.txt"), c.access2, c.share2);
  if (c.second_opens) {
    EXPECT_NE(second, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(second);
  } else {
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  CloseHandle(first);
  // Once the first is closed nothing stands in the way.
  HANDLE again = Open(InDir(u"s.txt"), c.access2, c.share2);
  // The very open that may have been refused now has to succeed, which shows that the first handle
  // was the sole obstacle.
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(again);
}

// In the fourth row the first open shares everything the second asks for, yet the second is
// refused because it does not share writing while the first handle writes. An open for attributes
// alone takes no part in the rule, so it passes even with share mode 0 on both sides. Delete
// access needs FILE_SHARE_DELETE from the first open.
INSTANTIATE_TEST_SUITE_P(Cases, FilesSharing,
                         ::testing::Values(Sharing{R, SR, R, SR | SW, true},              // readers together
                                           Sharing{R, SR, W, SR | SW, false},             // write not shared
                                           Sharing{W, SR, R, SR | SW, true},              // reader beside a writer
                                           Sharing{W, SR | SW, R, SR, false},             // reader denies the writer
                                           Sharing{R, SR | SW, W, SR, true},              // writer denies only writers
                                           Sharing{W, SW, R, SR | SW, false},             // read not shared
                                           Sharing{R, 0, FILE_READ_ATTRIBUTES, 0, true},  // attributes only
                                           Sharing{R, SR, DELETE, SR | SW | SD, false},
                                           Sharing{R, SR | SD, DELETE, SR | SW | SD, true},
                                           Sharing{W, 0, W, SR | SW | SD, false}));

TEST_F(Files, RefusedOpenLeavesTheFileAlone) {
  Spit(HostIn("keep.txt"), "contents");
  HANDLE h = Open(InDir(u"keep.txt"), GENERIC_READ, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Both dispositions empty the file when they succeed. The share check must therefore come before
  // the truncation, or a refused open would still destroy the contents.
  for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_EQ(Open(InDir(u"keep.txt"), GENERIC_WRITE, SR | SW | SD, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  CloseHandle(h);
  EXPECT_EQ(Slurp(HostIn("keep.txt")), "contents");
  // Overwriting with the read-only attribute makes the file read-only; the handle still writes.
  h = Open(InDir(u"keep.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "new", 3, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(Slurp(HostIn("keep.txt")), "new");
  // The archive mark was not asked for; it comes with the newly written file.
  EXPECT_EQ(GetFileAttributesW(InDir(u"keep.txt").c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(Files, DeleteOnCloseRemovesTheFileWithItsLastHandle) {
  HANDLE h = Open(InDir(u"t.tmp"), GENERIC_WRITE, SR | SD, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Refused for lack of FILE_SHARE_DELETE: the first handle is to delete the file on closing and
  // so counts as holding delete access. The next open adds that flag and gets in.
  EXPECT_EQ(Open(InDir(u"t.tmp"), GENERIC_READ, SR | SW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE r = Open(InDir(u"t.tmp"), GENERIC_READ, SR | SW | SD);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // The duplicate belongs to the same open as h, while r is an open of its own. Closing h
  // therefore leaves the file in place, as d still holds that open.
  HANDLE d = plat::DuplicateHandleOf(h);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(HostIn("t.tmp")));
  CloseHandle(d);
  // Closing d ends the open that asked for deletion, and the name goes at once although r is still
  // open.
  EXPECT_FALSE(fs::exists(HostIn("t.tmp")));
  CloseHandle(r);
}

TEST_F(Files, DuplicatedHandleKeepsTheOpenUntilTheLastClose) {
  Spit(HostIn("dup.txt"), "x");
  // Opened with share mode 0, so whether a second writer gets in shows if this open is still
  // alive.
  HANDLE h = Open(InDir(u"dup.txt"), W, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE d = plat::DuplicateHandleOf(h);
  CloseHandle(h);
  // Closing h must not release the share mode, because d keeps the same open. Once d is closed
  // too, the identical open succeeds.
  EXPECT_EQ(Open(InDir(u"dup.txt"), W, SR | SW), INVALID_HANDLE_VALUE);
  CloseHandle(d);
  HANDLE n = Open(InDir(u"dup.txt"), W, SR | SW);
  EXPECT_NE(n, INVALID_HANDLE_VALUE);
  CloseHandle(n);
}

// A child that holds "<dir>\held.txt" open for writing without write sharing until killed.
MFPTEST_CHILD(hold_for_write) {
  // OPEN_ALWAYS makes the file if needed, so the parent does not have to prepare it.
  HANDLE h = Open(InDir(u"held.txt"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return 10;
  // The marker file, whose path is the first argument, appears only after the open has succeeded.
  // The parent may take it as proof that the share mode is in force.
  std::ofstream(args.at(0)) << "ready";
  // Never returns, so the handle is still open when the parent kills the process.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A child that tries to open "<dir>\held.txt" for writing: exit code = its last error.
MFPTEST_CHILD(open_for_write) {
  // Shares reading and writing itself, so that a refusal is due to the share mode of the other
  // process.
  HANDLE h = Open(InDir(u"held.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  // The last error travels as the exit code. ERROR_SHARING_VIOLATION is 32 and fits the 8 bits a
  // process can hand back on the host.
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(h);
  return 0;
}

TEST_F(Files, AnotherProcessHonoursTheShareModeAndItsDeathReleasesIt) {
  const fs::path ready = root() / "ready";
  mfptest::Child holder("hold_for_write", {ready.string()});
  // Without this wait the parent could open the file before the child holds it, and the refusals
  // below would depend on timing.
  ASSERT_TRUE(mfptest::WaitForFile(ready));
  EXPECT_EQ(Open(InDir(u"held.txt"), GENERIC_WRITE, SR | SW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Reading stays possible: the holder shares read.
  HANDLE r = Open(InDir(u"held.txt"), GENERIC_READ, SR | SW);
  EXPECT_NE(r, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(r);
  // The holder shares reading but not deletion, so the file cannot be removed from another process
  // either.
  EXPECT_FALSE(DeleteFileW(InDir(u"held.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  holder.Kill();  // a crash: nothing is closed in an orderly way
  // Asks for writing with no sharing at all, which succeeds only if nothing of the dead process's
  // open remains in force.
  HANDLE w = Open(InDir(u"held.txt"), GENERIC_WRITE, 0);
  EXPECT_NE(w, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(w);
}

TEST_F(Files, AnOpenInThisProcessBlocksAnotherProcess) {
  HANDLE h = Open(InDir(u"held.txt"), GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The child returns its last error as exit code, so the refusal is seen from the other process.
  // The second run, after the close, must return 0.
  EXPECT_EQ(mfptest::RunChild("open_for_write").exit_code, ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  EXPECT_EQ(mfptest::RunChild("open_for_write").exit_code, 0);
}

TEST_F(Files, ReadOnlyFileRefusesWritingAndDeleting) {
  Spit(HostIn("ro.txt"), "keep");
  ASSERT_TRUE(SetFileAttributesW(InDir(u"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // Setting attributes replaces the whole set: the archive mark that a plain host file reports is
  // gone, and read-only alone is left.
  EXPECT_EQ(GetFileAttributesW(InDir(u"ro.txt").c_str()), FILE_ATTRIBUTE_READONLY);
  // The attribute is carried by the host's permissions, with the write bits of owner, group and
  // others all cleared.
  EXPECT_EQ(fs::status(HostIn("ro.txt")).permissions() & fs::perms::all &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
  // The refusal must not depend on the disposition, and the two that empty a file must not do so
  // first; the read further down still finds "keep".
  for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_EQ(Open(InDir(u"ro.txt"), GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE) << disposition;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << disposition;
  }
  EXPECT_FALSE(DeleteFileW(InDir(u"ro.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE r = Open(InDir(u"ro.txt"), GENERIC_READ, SR);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAllOf(r), "keep");
  CloseHandle(r);

  // Deletion was refused a moment ago because of the attribute, so it has to be cleared before the
  // file can go.
  ASSERT_TRUE(SetFileAttributesW(InDir(u"ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(InDir(u"ro.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(InDir(u"ro.txt").c_str()));
}

TEST_F(Files, OtherAttributesAreKeptBesideTheFile) {
  HANDLE h = Open(InDir(u"a.txt"), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Asked for under a name in other case, so the attributes must be found by the same case-blind
  // lookup as the file. The archive mark was added on creation.
  EXPECT_EQ(GetFileAttributesW(InDir(u"A.TXT").c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // Overwriting a hidden file must say hidden again.
  EXPECT_EQ(Open(InDir(u"a.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A file made on the host has no recorded attributes and reports the archive mark by default.
  Spit(HostIn("plain.txt"), "");
  EXPECT_EQ(GetFileAttributesW(InDir(u"plain.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(kDir), FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(SetFileAttributesW(InDir(u"plain.txt").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(InDir(u"plain.txt").c_str()), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);

  // They move with the file and leave no trace under the old name.
  ASSERT_TRUE(MoveFileW(InDir(u"plain.txt").c_str(), InDir(u"moved.txt").c_str()));
  EXPECT_EQ(GetFileAttributesW(InDir(u"moved.txt").c_str()), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  // Makes a new file under the name just moved away. If the move had left the record behind, this
  // file would come up as system and read-only instead of plain archive.
  Spit(HostIn("plain.txt"), "");
  EXPECT_EQ(GetFileAttributesW(InDir(u"plain.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);

  // The side record is neither listed nor open to the calls.
  WIN32_FIND_DATAW fd;
  // The pattern would match the side record's name, .mfpattr, if the listing showed it.
  HANDLE f = FindFirstFileW(InDir(u"*attr*").c_str(), &fd);
  EXPECT_EQ(f, INVALID_HANDLE_VALUE);
  // OPEN_ALWAYS would open or make an ordinary file, so the refusal shows that the name itself is
  // reserved.
  EXPECT_EQ(Open(InDir(u".mfpattr"), GENERIC_WRITE, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, ReadWriteAndFilePointer) {
  HANDLE h = Open(InDir(u"p.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  // The pointer from here on: set to 2, it reads "234" and stands at 5; 1 back from the end at 10
  // gives 9; 2 back from there gives 7.
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  char buf[4] = {};
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "234");
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 7u);
  // A move before the start is refused and leaves the pointer.
  EXPECT_EQ(SetFilePointer(h, -8, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // The refused move would have led to 7 - 8 = -1. A move by 0 reads the position without changing
  // it and must still give 7.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u);
  // Cuts the file at the current position, so of the ten bytes written seven remain.
  ASSERT_TRUE(SetEndOfFile(h));
  // A value other than 0, to prove that the call writes the high half even for a small file.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 7u);
  EXPECT_EQ(high, 0u);
  // At the end a read succeeds with nothing; a positional one reports the end.
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(n, 0u);
  OVERLAPPED ov{};
  // Only bytes 5 and 6 are left of the seven, so a request for three gets "56". An offset of 7 is
  // exactly the end, and there the positional read fails.
  ov.u.s.Offset = 5;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(std::string(buf, n), "56");
  ov.u.s.Offset = 7;
  EXPECT_FALSE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  // 64-bit positions: the high part comes back, and a 32-bit-only call refuses to go past 4 GiB.
  LONG hi = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &hi, FILE_BEGIN), 16u);
  // The call returns just the low half, 16 for the position 4 GiB + 16. As a valid low half can
  // equal INVALID_SET_FILE_POINTER, callers tell success by the last error, which must therefore
  // be 0.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(hi, 1);
  LARGE_INTEGER to{}, now{};
  to.QuadPart = 0xFFFFFFF0LL;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 0xFFFFFFF0LL);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which needs more than 32 bits. With no pointer for the high
  // half the result could not be handed back, so the move is refused.
  EXPECT_EQ(SetFilePointer(h, 0x20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  // Moving the pointer far beyond the end does not lengthen the file; that takes a write or
  // SetEndOfFile.
  EXPECT_EQ(size.QuadPart, 7);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_EQ(Slurp(HostIn("p.bin")), "0123456");
}

TEST_F(Files, AccessRightsOfTheHandleAreEnforced) {
  Spit(HostIn("acc.txt"), "abc");
  // Both opens share reading and writing, so the refusals below come from the rights each handle
  // was opened with and not from the share modes.
  HANDLE r = Open(InDir(u"acc.txt"), GENERIC_READ, SR | SW);
  HANDLE w = Open(InDir(u"acc.txt"), GENERIC_WRITE, SR | SW);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  char c = 0;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(r);
  CloseHandle(w);
  // The refused write and the refused SetEndOfFile must have left no mark on the file.
  EXPECT_EQ(Slurp(HostIn("acc.txt")), "abc");
}

TEST_F(Files, DeleteHonoursShareDelete) {
  Spit(HostIn("del.txt"), "x");
  HANDLE h = Open(InDir(u"del.txt"), GENERIC_READ, SR | SW);
  EXPECT_FALSE(DeleteFileW(InDir(u"del.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(fs::exists(HostIn("del.txt")));
  CloseHandle(h);
  // The same open as before except that it shares deletion instead of writing, which is enough to
  // let the delete through while the handle is open. The name is given in capitals to check the
  // lookup as well.
  h = Open(InDir(u"del.txt"), GENERIC_READ, SR | SD);
  EXPECT_TRUE(DeleteFileW(InDir(u"DEL.TXT").c_str())) << GetLastError();
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(HostIn("del.txt")));
  EXPECT_FALSE(DeleteFileW(InDir(u"del.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A folder is not something DeleteFileW removes; it answers with access denied rather than not
  // found.
  EXPECT_FALSE(DeleteFileW(kDir));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, CopyTakesContentsAndAttributes) {
  Spit(HostIn("src.bin"), std::string(100000, 'q'));
  ASSERT_TRUE(SetFileAttributesW(InDir(u"src.bin").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  // The last argument, TRUE, forbids overwriting, so this also shows that the flag does no harm
  // when the target does not exist yet.
  ASSERT_TRUE(CopyFileW(InDir(u"SRC.BIN").c_str(), InDir(u"copy.bin").c_str(), TRUE)) << GetLastError();
  EXPECT_EQ(Slurp(HostIn("copy.bin")), std::string(100000, 'q'));
  // A copy is a newly written file: it gets the archive mark as well.
  EXPECT_EQ(GetFileAttributesW(InDir(u"copy.bin").c_str()),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  // An existing target: refused when asked, and a read-only one is never overwritten.
  EXPECT_FALSE(CopyFileW(InDir(u"src.bin").c_str(), InDir(u"copy.bin").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // Now overwriting is allowed, but copy.bin took over the read-only attribute from its source in
  // the first copy, and that refuses it with a different error.
  EXPECT_FALSE(CopyFileW(InDir(u"src.bin").c_str(), InDir(u"copy.bin").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Spit(HostIn("other.bin"), "old");
  // An ordinary target is replaced whole: three bytes become 100000.
  ASSERT_TRUE(CopyFileW(InDir(u"src.bin").c_str(), InDir(u"other.bin").c_str(), FALSE));
  EXPECT_EQ(fs::file_size(HostIn("other.bin")), 100000u);
  EXPECT_FALSE(CopyFileW(InDir(u"none.bin").c_str(), InDir(u"x.bin").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A target open without sharing is not touched.
  Spit(HostIn("third.bin"), "old");
  HANDLE h = Open(InDir(u"third.bin"), GENERIC_READ, 0);
  EXPECT_FALSE(CopyFileW(InDir(u"src.bin").c_str(), InDir(u"third.bin").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  // The refusal has to come before the target is emptied, so its old contents must still be there.
  EXPECT_EQ(Slurp(HostIn("third.bin")), "old");
}

TEST_F(Files, MoveRenamesReplacesAndRefuses) {
  Spit(HostIn("m1.txt"), "one");
  Spit(HostIn("m2.txt"), "two");
  // Without the replace flag an existing target stops the move.
  EXPECT_FALSE(MoveFileExW(InDir(u"m1.txt").c_str(), InDir(u"m2.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(MoveFileExW(InDir(u"m1.txt").c_str(), InDir(u"M2.TXT").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::exists(HostIn("m1.txt")));
  // The target was given as M2.TXT, but the file it replaced was called m2.txt and that spelling
  // stays. Only the rename that follows, from a name to itself in other case, changes it.
  EXPECT_EQ(Slurp(HostIn("m2.txt")), "one");
  // Only the case changes: the file takes the new spelling.
  ASSERT_TRUE(MoveFileW(InDir(u"m2.txt").c_str(), InDir(u"M2.txt").c_str()));
  EXPECT_TRUE(fs::exists(HostIn("M2.txt")));
  EXPECT_FALSE(fs::exists(HostIn("m2.txt")));
  // An open without delete sharing pins the name.
  HANDLE h = Open(InDir(u"M2.txt"), GENERIC_READ, SR | SW);
  // The open shares reading and writing but not deletion, and renaming needs the latter.
  EXPECT_FALSE(MoveFileW(InDir(u"M2.txt").c_str(), InDir(u"m3.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  // Folders move too, and are never replaced.
  ASSERT_TRUE(CreateDirectoryW(InDir(u"sub").c_str(), nullptr));
  Spit(HostIn("sub/in.txt"), "in");
  ASSERT_TRUE(MoveFileW(InDir(u"sub").c_str(), InDir(u"sub2").c_str()));
  EXPECT_EQ(Slurp(HostIn("sub2/in.txt")), "in");
  // Even the replace flag does not let a file take the place of a folder.
  EXPECT_FALSE(MoveFileExW(InDir(u"M2.txt").c_str(), InDir(u"sub2").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(InDir(u"M2.txt").c_str(), InDir(u"x").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(Files, FoldersAreCreatedAndRemovedOnlyWhenEmpty) {
  ASSERT_TRUE(CreateDirectoryW(InDir(u"New").c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(HostIn("New")));
  // Names are compared without regard to case, so NEW is already taken by New.
  EXPECT_FALSE(CreateDirectoryW(InDir(u"NEW").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A missing parent is not created on the way and gives "path not found" instead of "file not
  // found".
  EXPECT_FALSE(CreateDirectoryW(InDir(u"no\\such").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  Spit(HostIn("New/f.txt"), "f");
  // Hidden has no counterpart in the host's permissions, so this makes the side record appear in
  // the folder, which the removal at the end depends on.
  ASSERT_TRUE(SetFileAttributesW(InDir(u"new\\f.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(RemoveDirectoryW(InDir(u"new").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(InDir(u"new\\f.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  ASSERT_TRUE(DeleteFileW(InDir(u"new\\f.txt").c_str()));
  // Only the side record is left: the folder counts as empty.
  EXPECT_TRUE(RemoveDirectoryW(InDir(u"new").c_str())) << GetLastError();
  EXPECT_FALSE(fs::exists(HostIn("New")));
  // The root of a drive can never be removed.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\"));
}

// A pattern, a file name and whether the one must match the other.
struct Wild {
  const char16_t* pattern;
  const char16_t* name;
  bool matches;
};

class Wildcards : public ::testing::TestWithParam<Wild> {};

TEST_P(Wildcards, MatchAsThePlatform) {
  EXPECT_EQ(plat::MatchesWildcard(GetParam().pattern, GetParam().name), GetParam().matches)
      << plat::ToUtf8(GetParam().pattern) << " / " << plat::ToUtf8(GetParam().name);
}

// The less obvious rules: "*.*" also takes names without a dot, and "*." takes only those. A "?"
// may stand for nothing at the end of the name or just before a dot, so "a?.txt" matches a.txt,
// but "a?c" does not match ac. The last row is about time: a matcher that tries each split of the
// run of a's among the stars would need a huge number of attempts before it could say no.
INSTANTIATE_TEST_SUITE_P(Cases, Wildcards,
                         ::testing::Values(Wild{u"*", u"anything.x", true}, Wild{u"*.*", u"readme", true},
                                           Wild{u"*.*", u"a.b.c", true}, Wild{u"*.wmf", u"LOGO.WMF", true},
                                           Wild{u"*.wmf", u"logo.wmfx", false}, Wild{u"*.wmf", u"a.b.wmf", true},
                                           Wild{u"*.", u"readme", true}, Wild{u"*.", u"read.me", false},
                                           Wild{u"a?c", u"abc", true}, Wild{u"a?c", u"ac", false},
                                           Wild{u"a?", u"a", true}, Wild{u"a?.txt", u"a.txt", true},
                                           Wild{u"a?.txt", u"abc.txt", false}, Wild{u"?", u"..", false},
                                           Wild{u"x*y", u"XabY", true}, Wild{u"x*y", u"xaby.z", false},
                                           Wild{u"exact.txt", u"EXACT.TXT", true},
                                           Wild{u"*a*a*a*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}));

TEST_F(Files, FindListsMatchesWithDotsSortedAndFilled) {
  // Each file contains its own name, so its size is known: 8 bytes for x.tar.gz, as checked
  // further down.
  for (const char* n : {"b.TXT", "a.txt", "readme", "x.tar.gz"}) Spit(HostIn(n), n);
  fs::create_directory(HostIn("Sub"));
  // Returns the names in the order the calls give them. A search that cannot start gives a single
  // entry such as "error 2" instead, so that results and errors can be compared in the same way.
  auto list = [&](const std::u16string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return std::vector<std::string>{"error " + std::to_string(GetLastError())};
    do names.push_back(plat::ToUtf8(fd.cFileName));
    while (FindNextFileW(h, &fd));
    // The loop ends on a FindNextFileW that fails for whatever reason; this makes sure the reason
    // was the end of the list.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  using V = std::vector<std::string>;
  // The order ignores case: Local falls between b.TXT and readme. Local and Roaming were not made
  // by this test but come with the prepared root.
  EXPECT_EQ(list(InDir(u"*")), (V{".", "..", "a.txt", "b.TXT", "Local", "readme", "Roaming", "Sub", "x.tar.gz"}));
  EXPECT_EQ(list(InDir(u"*.txt")), (V{"a.txt", "b.TXT"}));
  EXPECT_EQ(list(InDir(u"*.")), (V{".", "..", "Local", "readme", "Roaming", "Sub"}));
  // The search is in capitals, the answer in the spelling the file was created with.
  EXPECT_EQ(list(InDir(u"README")), (V{"readme"}));
  // Error 2, file not found, means the folder exists but holds no match. Error 3 on the next line,
  // path not found, means the folder itself is missing.
  EXPECT_EQ(list(InDir(u"nothing*")), (V{"error 2"}));
  EXPECT_EQ(list(InDir(u"nodir\\*")), (V{"error 3"}));
  EXPECT_EQ(list(u"C:\\*.")[0], "ProgramData");  // a drive's root lists no dots

  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(InDir(u"x.tar.gz").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 8u);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_GT(fd.ftLastWriteTime.dwHighDateTime, 0x01D00000u);  // after 2014
  FindClose(h);
  h = FindFirstFileW(InDir(u"s?b").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST_F(Files, TempPathFollowsTheEffectiveUserAndTmp) {
  WCHAR buf[MAX_PATH];
  const std::u16string expected = u"C:\\Users\\tester\\AppData\\Local\\Temp\\";
  // A call that lacks room returns the size needed, terminator included, while a successful one
  // returns the length without it. Hence the + 1 here and not on the next line.
  EXPECT_EQ(GetTempPathW(0, nullptr), expected.size() + 1);
  EXPECT_EQ(GetTempPathW(MAX_PATH, buf), expected.size());
  EXPECT_EQ(std::u16string(buf), expected);
  // While the thread acts for another user, the path must be that user's, although the process
  // environment has not changed.
  plat::SetThreadImpersonation(u"other");
  GetTempPathW(MAX_PATH, buf);
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\other\\AppData\\Local\\Temp\\");
  plat::SetThreadImpersonation(std::nullopt);
  ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"C:\\Windows\\Temp"));
  GetTempPathW(MAX_PATH, buf);
  // The variable was set without a trailing backslash; the call adds it.
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\Temp\\");
  // The environment belongs to the process and outlasts this test, so the usual value is put back
  // for the tests after it.
  SetEnvironmentVariableW(u"TMP", u"C:\\Users\\tester\\AppData\\Local\\Temp");
}

TEST_F(Files, TempFileNamesAreUniqueAndCreated) {
  WCHAR a[MAX_PATH], b[MAX_PATH];
  const UINT na = GetTempFileNameW(kDir, u"wmfx", 0, a);
  const UINT nb = GetTempFileNameW(kDir, u"wmfx", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(na, nb);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", na);
  // The name is built from the first three letters of the prefix, so the x of wmfx is dropped,
  // then the returned number in capital hexadecimal and .tmp.
  EXPECT_EQ(std::u16string(a), InDir(u"wmf") + plat::FromUtf8(hex) + u".tmp");
  EXPECT_NE(GetFileAttributesW(a), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(b), INVALID_FILE_ATTRIBUTES);
  // A given number only forms the name.
  EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp\\", u"t", 0x1A2B, a), 0x1A2Bu);
  // 0x1A2B gives t1A2B.tmp. With a number supplied the call returns that number and makes no file,
  // as the attribute query on the next line confirms.
  EXPECT_EQ(std::u16string(a), u"C:\\Windows\\Temp\\t1A2B.tmp");
  EXPECT_EQ(GetFileAttributesW(a), INVALID_FILE_ATTRIBUTES);
  // The number 0 asks for a file to be created, which a folder that does not exist makes
  // impossible; the result 0 then means failure.
  EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"t", 0, a), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(Files, WellKnownFoldersAndFullPaths) {
  WCHAR buf[MAX_PATH];
  // Lengths are without the terminator: 10 characters for C:\Windows and 19 for the system folder.
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\users\\TESTER"));
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 15u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\tester");
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  struct Case {
    const char16_t* in;
    const char16_t* full;
    int file_part;  // offset of the last component, -1 none
  };
  // Relative names start from the current folder set above. That folder has 15 characters, so
  // x.ini begins at 16, after the separator. In the second case ".." drops tester and "."
  // vanishes, leaving b.txt at offset 11. A path that ends in a separator has no last component.
  for (const Case& c :
       {Case{u"x.ini", u"C:\\Users\\tester\\x.ini", 16}, Case{u"..\\a\\.\\b.txt", u"C:\\Users\\a\\b.txt", 11},
        Case{u"C:/Windows/", u"C:\\Windows\\", -1}, Case{u"\\Temp", u"C:\\Temp", 3}}) {
    // Starts as a pointer that is not null, so the -1 case passes only if the call itself sets it
    // to null.
    LPWSTR part = reinterpret_cast<LPWSTR>(1);
    const DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    EXPECT_EQ(std::u16string(buf), c.full) << plat::ToUtf8(c.in);
    EXPECT_EQ(n, plat::U16Len(c.full));
    EXPECT_EQ(part ? static_cast<int>(part - buf) : -1, c.file_part) << plat::ToUtf8(c.in);
  }
  // A file created by a relative name lands in the current folder.
  HANDLE h = Open(u"rel.txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(Host("drive_c/Users/tester/rel.txt")));
}

// Bad input never crashes and gets the platform's error.
class FilesBadInput : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    file_ = Open(InDir(u"ok.txt"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    // Opened and closed at once: the variable keeps the stale value, which the cases use as a
    // handle that was valid once.
    closed_ = Open(InDir(u"closed.txt"), GENERIC_READ, 0, CREATE_NEW);
    CloseHandle(closed_);
  }
  void TearDown() override {
    // Released before the base class takes the test root down.
    CloseHandle(file_);
    Files::TearDown();
  }
  HANDLE file_ = nullptr;
  HANDLE closed_ = nullptr;
};

TEST_F(FilesBadInput, Table) {
  // 303 characters, over the MAX_PATH limit of 260.
  const std::u16string too_long = u"C:\\" + std::u16string(300, u'x');
  // 253 characters, within MAX_PATH but too long for GetTempFileNameW, which needs room for the
  // file name and accepts at most MAX_PATH - 14, or 246.
  const std::u16string long_dir = u"C:\\" + std::u16string(250, u'x');
  // The k is a marker. No call in this test has a reason to fill the buffer, so the final checks
  // expect it unchanged.
  WCHAR buf[8] = {u'k', 0};
  DWORD n = 0;
  char bytes[4];
  WIN32_FIND_DATAW fd;
  struct Case {
    const char* what;
    // The calls signal failure in different ways, by FALSE, 0, INVALID_HANDLE_VALUE or another
    // constant. Each lambda turns its own into true so that one loop can check them all.
    std::function<bool()> failed;  // true when the call reported failure
    DWORD error;
  };
  // Every case must be refused without a crash. The lambdas use the locals above and the fixture's
  // handles by reference, which holds because they run within this function.
  const Case cases[] = {
      {"open null name",
       [&] { return CreateFileW(nullptr, R, 0, nullptr, OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE; },
       ERROR_PATH_NOT_FOUND},
      {"open empty name", [&] { return Open(u"", R, 0) == INVALID_HANDLE_VALUE; }, ERROR_PATH_NOT_FOUND},
      {"open over-long", [&] { return Open(too_long, R, 0, CREATE_ALWAYS) == INVALID_HANDLE_VALUE; },
       ERROR_FILENAME_EXCED_RANGE},
      {"open network name", [&] { return Open(u"\\\\server\\share\\x", R, 0) == INVALID_HANDLE_VALUE; },
       ERROR_BAD_NETPATH},
      {"open bad character", [&] { return Open(InDir(u"a|b"), R, 0, CREATE_NEW) == INVALID_HANDLE_VALUE; },
       ERROR_INVALID_NAME},
      {"open bad disposition", [&] { return Open(InDir(u"ok.txt"), R, SR, 0) == INVALID_HANDLE_VALUE; },
       ERROR_INVALID_PARAMETER},
      {"open bad share", [&] { return Open(InDir(u"ok.txt"), R, 0x80) == INVALID_HANDLE_VALUE; },
       ERROR_INVALID_PARAMETER},
      {"truncate without write",
       [&] { return Open(InDir(u"ok.txt"), R, SR | SW, TRUNCATE_EXISTING) == INVALID_HANDLE_VALUE; },
       ERROR_INVALID_PARAMETER},
      {"open folder as file", [&] { return Open(kDir, R, SR) == INVALID_HANDLE_VALUE; }, ERROR_ACCESS_DENIED},
      {"read null handle", [&] { return !ReadFile(nullptr, bytes, 1, &n, nullptr); }, ERROR_INVALID_HANDLE},
      {"read invalid handle", [&] { return !ReadFile(INVALID_HANDLE_VALUE, bytes, 1, &n, nullptr); },
       ERROR_INVALID_HANDLE},
      {"read closed handle", [&] { return !ReadFile(closed_, bytes, 1, &n, nullptr); }, ERROR_INVALID_HANDLE},
      {"read null buffer", [&] { return !ReadFile(file_, nullptr, 4, &n, nullptr); }, ERROR_NOACCESS},
      {"read null count", [&] { return !ReadFile(file_, bytes, 4, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
      {"write null buffer", [&] { return !WriteFile(file_, nullptr, 4, &n, nullptr); }, ERROR_NOACCESS},
      {"write closed handle", [&] { return !WriteFile(closed_, "x", 1, &n, nullptr); }, ERROR_INVALID_HANDLE},
      {"seek bad method", [&] { return SetFilePointer(file_, 0, nullptr, 7) == INVALID_SET_FILE_POINTER; },
       ERROR_INVALID_PARAMETER},
      {"seek closed handle",
       [&] { return SetFilePointer(closed_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER; },
       ERROR_INVALID_HANDLE},
      {"size closed handle", [&] { return GetFileSize(closed_, nullptr) == INVALID_FILE_SIZE; }, ERROR_INVALID_HANDLE},
      {"size null output", [&] { return !GetFileSizeEx(file_, nullptr); }, ERROR_NOACCESS},
      {"end of closed handle", [&] { return !SetEndOfFile(closed_); }, ERROR_INVALID_HANDLE},
      {"close twice", [&] { return !CloseHandle(closed_); }, ERROR_INVALID_HANDLE},
      {"find-close a file", [&] { return !FindClose(file_); }, ERROR_INVALID_HANDLE},
      {"find-next a file", [&] { return !FindNextFileW(file_, &fd); }, ERROR_INVALID_HANDLE},
      {"find null output", [&] { return FindFirstFileW(InDir(u"*").c_str(), nullptr) == INVALID_HANDLE_VALUE; },
       ERROR_NOACCESS},
      {"find null name", [&] { return FindFirstFileW(nullptr, &fd) == INVALID_HANDLE_VALUE; }, ERROR_PATH_NOT_FOUND},
      {"find over-long", [&] { return FindFirstFileW(too_long.c_str(), &fd) == INVALID_HANDLE_VALUE; },
       ERROR_FILENAME_EXCED_RANGE},
      {"attributes null", [&] { return GetFileAttributesW(nullptr) == INVALID_FILE_ATTRIBUTES; }, ERROR_PATH_NOT_FOUND},
      {"attributes over-long", [&] { return GetFileAttributesW(too_long.c_str()) == INVALID_FILE_ATTRIBUTES; },
       ERROR_FILENAME_EXCED_RANGE},
      {"attributes missing", [&] { return GetFileAttributesW(InDir(u"none").c_str()) == INVALID_FILE_ATTRIBUTES; },
       ERROR_FILE_NOT_FOUND},
      {"attributes ex level",
       [&] {
         WIN32_FILE_ATTRIBUTE_DATA d;
         return !GetFileAttributesExW(kDir, GetFileExMaxInfoLevel, &d);
       },
       ERROR_INVALID_PARAMETER},
      {"attributes ex null", [&] { return !GetFileAttributesExW(kDir, GetFileExInfoStandard, nullptr); },
       ERROR_NOACCESS},
      {"set attributes missing", [&] { return !SetFileAttributesW(InDir(u"none").c_str(), 0); }, ERROR_FILE_NOT_FOUND},
      {"delete null", [&] { return !DeleteFileW(nullptr); }, ERROR_PATH_NOT_FOUND},
      {"copy null", [&] { return !CopyFileW(InDir(u"ok.txt").c_str(), nullptr, FALSE); }, ERROR_PATH_NOT_FOUND},
      {"move null target", [&] { return !MoveFileExW(InDir(u"ok.txt").c_str(), nullptr, 0); }, ERROR_INVALID_PARAMETER},
      {"move bad flags", [&] { return !MoveFileExW(InDir(u"ok.txt").c_str(), InDir(u"z").c_str(), 0x100); },
       ERROR_INVALID_PARAMETER},
      {"make folder null", [&] { return !CreateDirectoryW(nullptr, nullptr); }, ERROR_PATH_NOT_FOUND},
      {"remove folder missing", [&] { return !RemoveDirectoryW(InDir(u"none").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"temp name null", [&] { return GetTempFileNameW(nullptr, u"x", 0, buf) == 0; }, ERROR_INVALID_PARAMETER},
      {"temp name null out", [&] { return GetTempFileNameW(kDir, u"x", 0, nullptr) == 0; }, ERROR_INVALID_PARAMETER},
      {"temp name long folder", [&] { return GetTempFileNameW(long_dir.c_str(), u"x", 0, buf) == 0; },
       ERROR_BUFFER_OVERFLOW},
      {"current folder null", [&] { return !SetCurrentDirectoryW(nullptr); }, ERROR_INVALID_PARAMETER},
      {"full path null", [&] { return GetFullPathNameW(nullptr, 8, buf, nullptr) == 0; }, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that an error left by the case before cannot satisfy the check.
    SetLastError(0);
    EXPECT_TRUE(c.failed()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // Short buffers: the size needed comes back and the buffer is left alone.
  EXPECT_EQ(GetWindowsDirectoryW(buf, 8), 11u);
  // 19 characters and the terminator. A null buffer of size 0 is an accepted way to ask for the
  // size.
  EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), 20u);
  // The user's temporary path has 35 characters with its closing backslash, 36 with the
  // terminator.
  EXPECT_EQ(GetTempPathW(8, buf), 36u);
  EXPECT_EQ(GetCurrentDirectoryW(8, buf), 20u);
  EXPECT_EQ(GetFullPathNameW(u"C:\\Windows\\win.ini", 8, buf, nullptr), 19u);
  // The five calls above were given too little room, and none may have written even the part that
  // would fit.
  EXPECT_EQ(buf[0], u'k');
  EXPECT_EQ(buf[1], 0);
}

}  // namespace
