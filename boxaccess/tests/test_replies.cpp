// Result-code tables, the failure log line, the password rule and the reply readers, on
// replies loaded from text.
#include <gtest/gtest.h>
#include <win/winerror.h>

#include <mfptest/root.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <plat/unicode.h>
#include <win/errhandlingapi.h>
#include <win/fileapi.h>

#include "internal.h"

using namespace boxaccess;

namespace {

// Replies is the fixture for tests that need the test root's drive: Load turns text into a
// document the way a received block is read, and Log returns what LogFailure has written to disk.
class Replies : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // Cleared after the base set-up, so tests that count debugger lines see just the lines logged
    // in their own body.
    ClearDebugLines();
  }
  // The block gets exactly the text's bytes with no closing zero, and the reader is handed no
  // separate length. It is freed before the document is returned, so the document must not point
  // into it. An empty optional means the text could not be loaded.
  std::optional<Doc> Load(const std::string& text) {
    HGLOBAL block = BlockAlloc(text.size());
    std::memcpy(BlockData(block), text.data(), text.size());
    auto doc = LoadReplyDocument(block);
    BlockFree(block);
    return doc;
  }
  std::string Log() {
    // Opened in binary so the "\r\n" that ends a system message can be compared unchanged. A log
    // that does not exist reads as an empty string.
    std::ifstream in(Host("drive_c/Users/tester/AppData/Local/Temp/Log_TWAINFD.txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The rows sit on the edges of the ranges: 199 and 200 part failure from success, 499 shows the
// general 4xx answer beside special cases such as 404, and 600 is the first status past the 5xx
// range.
TEST(ResultTables, HttpStatusDeviceAndImagingCodes) {
  struct {
    DWORD status, code;
  } http[] = {
      {0, 58},  {100, 58}, {199, 58}, {200, 0},  {299, 0},    {301, 12}, {302, 12},    {400, ERROR_INVALID_PARAMETER},
      {404, 2}, {405, 50}, {499, 12}, {500, 58}, {503, 1058}, {599, 58}, {600, 12004}, {999, 12004}};
  for (auto c : http) EXPECT_EQ(MapHttpStatus(c.status), c.code) << c.status;
  struct {
    long result;
    DWORD code;
  } device[] = {{0, 0},      {1, 8},     {206, 8},    {100, 1460}, {202, 1460}, {101, 161}, {204, 161},
                {102, 4351}, {201, 170}, {203, 170},  {205, 170},  {207, 170},  {208, 170}, {209, 170},
                {210, 1216}, {211, 20},  {214, 1260}, {212, 1359}, {-1, 1359},  {2, 1359}};
  // Values outside the device's own codes, such as -1 and 2, give 1359, the same as 212.
  for (auto c : device) EXPECT_EQ(MapDeviceCode(c.result), c.code) << c.result;
  struct {
    int result;
    DWORD code;
  } kit[] = {{-1, 8},
             {-2, 8},
             {-3, 8},
             {-4, 30},
             {-6, 30},
             {-7, 30},
             {-14, 30},
             {-5, 29},
             {-8, 82},
             {-9, ERROR_INVALID_PARAMETER},
             {-21, ERROR_INVALID_PARAMETER},
             {-23, ERROR_INVALID_PARAMETER},
             {-10, 2},
             {-12, 50},
             {-15, 50},
             {-16, 50},
             {-27, ERROR_INVALID_DATA},
             {-11, 1359},
             {0, 1359}};
  for (auto c : kit) EXPECT_EQ(MapImagingResult(c.result), c.code) << c.result;
  // Number reads leading digits and stops at the first other character, so "12abc" is 12. Text
  // with no leading number gives 0 and raises no error, so a caller cannot tell it from a real 0.
  EXPECT_EQ(Number("12abc"), 12);
  EXPECT_EQ(Number("abc"), 0);
  EXPECT_EQ(Number("-7"), -7);
}

// Paths come with and without a query, so the operation name has to be found inside the path.
// GetPageList and GetPageProperty differ by a factor of 30, so matching on a shared prefix such as
// boxnwGetPage would be too short.
TEST(ResultTables, ReceiveTimeoutsFirstMatchWins) {
  struct {
    const char* path;
    DWORD ms;
  } cases[] = {{"/StashfoldBox/boxnwUnlockDoc?SID=1", 12500000},
               {"/StashfoldBox/boxnwGetBoxList?SID=1", 7500000},
               {"/StashfoldBox/boxnwGetFolderDocList?x", 7500000},
               {"/StashfoldBox/boxnwGetPageList", 7500000},
               {"/StashfoldBox/boxnwGetBoxProperty", 7500000},
               {"/StashfoldBox/boxnwLockDoc", 7500000},
               {"/StashfoldBox/boxnwConnect", 60000},
               {"/StashfoldBox/boxnwDisconnect?SID=1", 250000},
               {"/StashfoldBox/boxnwGetPageProperty", 250000}};
  for (auto c : cases) EXPECT_EQ(ReceiveTimeoutFor(c.path), c.ms) << c.path;
}

TEST_F(Replies, FailureLogLinesWithAndWithoutSystemText) {
  // 1216 has a system text, which brings its own "\r\n". 12029 has none, so its line stops after
  // the number and a space. The "\n" at the start of each entry is what keeps entries apart in
  // that case.
  LogFailure("kvBoxGetBoxList", 1216);
  LogFailure("kvBoxOpenConnection - _kvBoxProcGet", 12029);
  EXPECT_EQ(Log(),
            "\n==> kvBoxGetBoxList Failed With ERROR - 1216 : The format of the specified password is invalid.\r\n"
            "\n==> kvBoxOpenConnection - _kvBoxProcGet Failed With ERROR - 12029 ");
  auto lines = DebugLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "\n==> kvBoxOpenConnection - _kvBoxProcGet Failed With ERROR - 12029 ");
}

// The log goes through the platform's file calls: another open that does not share writing
// keeps the line out (the debugger still gets it), a read-only log is left alone, and the
// caller's last error survives logging either way.
TEST_F(Replies, FailureLogHonoursShareModesAndKeepsTheLastError) {
  const char16_t* log = u"C:\\Users\\tester\\AppData\\Local\\Temp\\Log_TWAINFD.txt";
  // The preset value differs from the logged code 8, so the check below can tell a preserved last
  // error from one overwritten by logging.
  SetLastError(1216);
  LogFailure("first", 8);
  EXPECT_EQ(GetLastError(), 1216u);
  const std::string one = Log();
  // The holder shares reading but not writing, so an open for writing fails with a sharing
  // violation for as long as this handle lives.
  HANDLE holder =
      CreateFileW(log, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  SetLastError(82);
  LogFailure("held", 8);
  EXPECT_EQ(GetLastError(), 82u);
  CloseHandle(holder);
  EXPECT_EQ(Log(), one);
  // With the holder closed, the attribute alone now blocks writing. Logging must not clear it to
  // get its line in.
  ASSERT_TRUE(SetFileAttributesW(log, FILE_ATTRIBUTE_READONLY));
  LogFailure("read-only", 8);
  EXPECT_EQ(Log(), one);
  // Once the attribute is lifted the next entry is written, so the earlier refusals leave no
  // lasting state behind.
  ASSERT_TRUE(SetFileAttributesW(log, FILE_ATTRIBUTE_NORMAL));
  LogFailure("again", 8);
  EXPECT_NE(Log().find("==> again Failed"), std::string::npos);
  // Four calls, four debugger lines: "held" and "read-only" are counted too, although the file
  // never received them.
  EXPECT_EQ(DebugLines().size(), 4u);
}

// The reply goes through a temporary file that is gone once the document is loaded.
TEST_F(Replies, ReplyFileIsRemovedAfterLoading) {
  ASSERT_TRUE(Load("<r><a>1</a></r>"));
  // The outer element is not closed, so loading fails. The failing path has to delete its
  // temporary file as well, which the count below covers for both loads.
  ASSERT_FALSE(Load("<r><a>"));
  std::size_t left = 0;
  // rfind with position 0 can match just at the start of the name, so this counts files whose
  // names begin with "~kv".
  for (const auto& e : std::filesystem::directory_iterator(Host("drive_c/Users/tester/AppData/Local/Temp")))
    left += e.path().filename().string().rfind("~kv", 0) == 0;
  EXPECT_EQ(left, 0u);
}

// Mode 1 takes five characters and refuses six. Mode 2 takes a missing password but refuses a
// six-character one, and mode 3 is refused whatever the password. In mode 0 the limit is 20
// characters. A refusal arrives as a BoxError, not as a return value.
TEST(Password, AccessModesLengthsAndMask) {
  struct {
    DWORD mode;
    const char* password;
    DWORD error;  // 0: prepared unchanged
  } cases[] = {{0, "123456", 0},
               {0, nullptr, 0},
               {1, "12345", 0},
               {1, "123456", 1327},
               {2, "123456", 1327},
               {2, nullptr, 0},
               {3, "1", ERROR_INVALID_PARAMETER},
               {3, nullptr, ERROR_INVALID_PARAMETER},
               {0, "123456789012345678901", 1327},
               {0, "12345678901234567890", 0}};
  for (auto c : cases) {
    // The null check is needed because appending a null char pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::to_string(c.mode) + " " + (c.password ? c.password : "(null)"));
    BoxConnection conn{};
    conn.accessMode = c.mode;
    // Room for the longest accepted password, 20 characters, and its closing zero.
    char out[21];
    // Filled with non-zero bytes so that a missing terminator shows. For a null password the
    // function must itself write an empty string, or the comparison below would find the filler.
    std::memset(out, 'z', sizeof out);
    DWORD error = 0;
    try {
      PrepareBoxPassword(&conn, c.password, out);
    } catch (const BoxError& e) {
      error = e.code;
    }
    EXPECT_EQ(error, c.error);
    if (!error) {
      EXPECT_STREQ(out, c.password ? c.password : "");
    }
  }
  // The mask has one X for each character of the value as sent, so "se%26cr" becomes seven, not
  // the five of the decoded password. The value ends at the next "&" or at the line end, and both
  // stay in place.
  EXPECT_EQ(MaskPassword("http://h:8080/a?SID=1&PWD=secret&FID=\n"), "http://h:8080/a?SID=1&PWD=XXXXXX&FID=\n");
  EXPECT_EQ(MaskPassword("/a?SID=1&BNO=001&PWD=se%26cr\n"), "/a?SID=1&BNO=001&PWD=XXXXXXX\n");
  EXPECT_EQ(EncodeQueryValue("ab1-_.~"), "ab1-_.~");
  // Within a query value "&", "=" and "#" would split or end it, so they are escaped, as is "%"
  // itself. A space becomes %20, not "+".
  EXPECT_EQ(EncodeQueryValue("a&b=c#d e%"), "a%26b%3Dc%23d%20e%25");
}

// Unlike EncodeQueryValue, this leaves "&" and "=" alone and keeps a "%" that two hex digits
// follow, so an escaped path is not escaped twice. In "/5%2" one digit follows, so the "%" itself
// becomes %25.
TEST(DevicePaths, OnlyWhatCannotStandInARequestPathIsEncoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"/pages/1.jpg?PWD=x&y", "/pages/1.jpg%3FPWD=x&y"},  // "?" and "#" would end the path
      {"/a#b", "/a%23b"},
      {"/Data/a%20b c.jpg", "/Data/a%20b%20c.jpg"},  // the device's own escapes stay
      {"/x%4a%4A%ff", "/x%4a%4A%ff"},
      {"/100%", "/100%25"},  // a "%" that starts no escape
      {"/5%2", "/5%252"},
      {"/5%zz", "/5%25zz"},
      {"/t\tab\x01\x7F", "/t%09ab%01%7F"},
      {"/caf\xC3\xA9", "/caf%C3%A9"},
      {"/a&b=c;d+e,f:g@h!$'()*[]~-_.", "/a&b=c;d+e,f:g@h!$'()*[]~-_."},
  };
  for (const auto& [path, sent] : cases) EXPECT_EQ(EncodeDevicePath(path), sent) << path;
}

TEST(Times, UnixSecondsToUtcSystemTimeAndPaperSizes) {
  SYSTEMTIME t{};
  UnixTimeToSystemTime(0, &t);
  EXPECT_EQ(t.wYear, 1970);
  EXPECT_EQ(t.wMonth, 1);
  EXPECT_EQ(t.wDay, 1);
  EXPECT_EQ(t.wDayOfWeek, 4);           // Thursday
  UnixTimeToSystemTime(951825600, &t);  // 2000-02-29 12:00:00
  EXPECT_EQ(t.wYear, 2000);
  EXPECT_EQ(t.wMonth, 2);
  EXPECT_EQ(t.wDay, 29);
  EXPECT_EQ(t.wHour, 12);
  // Days count from Sunday as 0, so 2 is a Tuesday.
  EXPECT_EQ(t.wDayOfWeek, 2);
  // The largest unsigned 32-bit value. Read as signed it would be -1 and land in 1969.
  UnixTimeToSystemTime(4294967295u, &t);  // 2106-02-07 06:28:15
  EXPECT_EQ(t.wYear, 2106);
  EXPECT_EQ(t.wMonth, 2);
  EXPECT_EQ(t.wDay, 7);
  EXPECT_EQ(t.wSecond, 15);
  struct {
    long device;
    std::uint32_t paper;
  } paper[] = {{30, 4},   {31, 4},   {41, 3},   {60, 1},   {141, 12}, {201, 22}, {271, 33}, {301, 60},
               {391, 69}, {400, 50}, {411, 51}, {501, 41}, {32, 99},  {999, 99}, {0, 99}};
  // Codes without an entry, here 32, 999 and 0, give 99 and not an error.
  for (auto p : paper) EXPECT_EQ(MapPaperSize(p.device), p.paper) << p.device;
}

// Reply template with three placeholders. The dates are whole days after 1 January 1970: 86400 is
// 2 January and 172800 is 3 January.
const char* kBoxProperty = R"(<BoxNwLib><Header><Version>V1.0</Version></Header><Message><Result>0</Result>
<BoxProp BoxNo="7"><BoxName>B</BoxName><BoxOwner>O</BoxOwner><CreateDate>86400</CreateDate><Protected>1</Protected>
<NumOfDocs>4</NumOfDocs><NumOfFolders>2</NumOfFolders><LastUpdateDate>172800</LastUpdateDate><BoxUsedDisk>9</BoxUsedDisk>
<PreservationPeriodFlag>%FLAG%</PreservationPeriodFlag>%PERIOD%%WARNING%</BoxProp></Message></BoxNwLib>)";

// The numbers 6, 8 and 9 are the lengths of the placeholders, percent signs included, and must
// change with them. An empty argument removes the placeholder, which leaves that element out of
// the reply.
std::string BoxPropertyReply(const std::string& flag, const std::string& period, const std::string& warning) {
  std::string s = kBoxProperty;
  s.replace(s.find("%FLAG%"), 6, flag);
  s.replace(s.find("%PERIOD%"), 8, period);
  s.replace(s.find("%WARNING%"), 9, warning);
  return s;
}

TEST_F(Replies, BoxPropertyPreservationFlagAndMissingWarning) {
  BoxProperty p{};
  auto doc = Load(BoxPropertyReply("0", "", "<WarningNotice>w</WarningNotice>"));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(BuildBoxProperty(*doc, &p));  // no PreservationPeriod needed when the flag is 0
  EXPECT_EQ(p.preservationPeriod, 0u);
  EXPECT_STREQ(p.warningNotice, "w");
  EXPECT_EQ(p.creationTime.wDay, 2);

  doc = Load(BoxPropertyReply("1", "<PreservationPeriod>30</PreservationPeriod>", ""));
  ASSERT_TRUE(doc);
  // A fresh zeroed record, so the values checked below must come from the second reply.
  BoxProperty q{};
  // A missing WarningNotice fails the whole read with 11, yet the record is already partly filled.
  // Callers must go by the return value and not by the contents.
  EXPECT_FALSE(BuildBoxProperty(*doc, &q));
  EXPECT_EQ(GetLastError(), 11u);
  EXPECT_EQ(q.preservationPeriod, 30u);  // every field before the missing one was written
  EXPECT_EQ(q.usedDisk, 9u);
  EXPECT_STREQ(q.owner, "O");
}

TEST_F(Replies, DocumentIdsSizesAndDuplexRules) {
  std::string doc_prop = R"(<DocProp DocID="D0000042"><DocName>N</DocName><CreateDate>1</CreateDate>
<LastUpdateDate>2</LastUpdateDate><DocStatus>1</DocStatus><LastAccessDate>3</LastAccessDate><NumOfPages>5</NumOfPages>
<DocSize>300</DocSize><SourceType>9</SourceType><ColorMonoMix>8</ColorMonoMix><ThumbnailPath>/t</ThumbnailPath>
<MResolution>10</MResolution><SResolution>20</SResolution><ThumbnailRotation>3</ThumbnailRotation>
<ScanDuplex>4</ScanDuplex></DocProp>)";
  std::string head = "<BoxNwLib><Message><Result>0</Result>";
  auto single = Load(head + doc_prop + "</Message></BoxNwLib>");
  ASSERT_TRUE(single);
  BoxCollectionItem item{};
  // Here a duplex value of 4 is an error, but the fields checked below are still filled in.
  // "D0000042" becomes 42, and a DocSize of 300 becomes 300 * 1024 = 307200 bytes.
  EXPECT_FALSE(BuildDocumentProperty(*single, &item));  // duplex 4 in the single property
  EXPECT_EQ(GetLastError(), 13u);
  EXPECT_EQ(item.id, 42u);
  EXPECT_EQ(item.sizeBytes, 307200u);
  EXPECT_EQ(item.status, 1u);
  EXPECT_EQ(item.sourceKind, 10u);
  EXPECT_EQ(item.colourKind, 1u);
  EXPECT_EQ(item.resolution1, 20u);

  auto list = Load(head + R"(<Folders NumOfFolders="0"/><Documents NumOfDocs="1">)" + doc_prop +
                   "</Documents></Message></BoxNwLib>");
  ASSERT_TRUE(list);
  int count = 0;
  HGLOBAL h = BuildCollection(*list, &count, nullptr);
  ASSERT_NE(h, nullptr);
  auto* items = reinterpret_cast<BoxCollectionItem*>(BlockData(h));
  EXPECT_EQ(count, 1);
  // The same document inside a list does not fail the list: its out-of-range duplex value is
  // stored as 0. One odd document therefore does not hide the others.
  EXPECT_EQ(items[0].duplex, 0u);  // duplex 4 in a list
  BlockFree(h);
}

// The announced count is checked against the elements present. Two boxes announced with one given
// fails, and so does a count of two thousand million with none, which must end in 11 and not in an
// out-of-memory code. A negative count is invalid data.
TEST_F(Replies, CountsBeyondTheElementsAndMissingCountsFail) {
  struct {
    const char* reply;
    DWORD code;
  } cases[] = {
      {R"(<BoxNwLib><Message><Boxes NumOfBoxes="2"><BoxProp BoxNo="1"><BoxName>a</BoxName><LastUpdateDate>0</LastUpdateDate><Protected>0</Protected></BoxProp></Boxes></Message></BoxNwLib>)",
       11},
      {R"(<BoxNwLib><Message><Boxes NumOfBoxes="2000000000"/></Message></BoxNwLib>)", 11},
      {R"(<BoxNwLib><Message><Boxes NumOfBoxes="-1"/></Message></BoxNwLib>)", ERROR_INVALID_DATA},
      {R"(<BoxNwLib><Message><Boxes/></Message></BoxNwLib>)", 11},
      {R"(<BoxNwLib><Message/></BoxNwLib>)", 11},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.reply);
    auto doc = Load(c.reply);
    ASSERT_TRUE(doc);
    int count = -5;
    EXPECT_EQ(BuildBoxList(*doc, &count), nullptr);
    EXPECT_EQ(GetLastError(), c.code);
  }
}

TEST_F(Replies, LongTextsAreCutToTheirFields) {
  std::string name(400, 'n');
  auto doc = Load("<BoxNwLib><Message><Boxes NumOfBoxes=\"1\"><BoxProp BoxNo=\"1\"><BoxName>" + name +
                  "</BoxName><LastUpdateDate>0</LastUpdateDate><Protected>0</Protected></BoxProp></Boxes></Message>"
                  "</BoxNwLib>");
  ASSERT_TRUE(doc);
  int count = 0;
  HGLOBAL h = BuildBoxList(*doc, &count);
  ASSERT_NE(h, nullptr);
  auto* boxes = reinterpret_cast<BoxListEntry*>(BlockData(h));
  // 400 characters are cut to 255. The cut text must still end with a zero, or strlen would run on
  // into the fields behind it.
  EXPECT_EQ(std::strlen(boxes[0].boxName), 255u);
  BlockFree(h);
}

TEST_F(Replies, NonAsciiNamesArriveAsUtf8) {
  auto doc = Load(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BoxNwLib><Message><Boxes NumOfBoxes=\"1\"><BoxProp BoxNo=\"3\">"
      "<BoxName>B\xC3\xBC"
      "ro \xE6\x9D\xB1</BoxName><LastUpdateDate>0</LastUpdateDate><Protected>0</Protected>"
      "</BoxProp></Boxes></Message></BoxNwLib>");
  ASSERT_TRUE(doc);
  int count = 0;
  HGLOBAL h = BuildBoxList(*doc, &count);
  ASSERT_NE(h, nullptr);
  // Both characters must come out byte for byte as they went in: the "ü" takes two bytes and the
  // "東" three. A conversion to a single-byte code page would change or lose them.
  EXPECT_STREQ(reinterpret_cast<BoxListEntry*>(BlockData(h))->boxName, "B\xC3\xBCro \xE6\x9D\xB1");
  BlockFree(h);
}

}  // namespace
