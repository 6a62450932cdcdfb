// Box, folder, document and page calls through real requests to the simulated device.
#include "box_fixture.h"

#include <algorithm>

using namespace boxtest;

namespace {

// Calls the box, folder, document and page functions against a simulated device and checks three
// things: the data handed back, the exact query or body sent, and the code each failure becomes.
// OpenDevice is called by the test rather than by SetUp, so a test can pass a changed profile. It
// clears the failure log once the session is open, which lets later checks compare the whole log.
// The device keeps its state within a test, so a deleted page or document is missing from later
// calls.
class Operations : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void OpenDevice(const std::string& profile = SampleProfile()) {
    StartDevice(profile);
    ASSERT_EQ(Open(), 0u);
    ClearFailureLog();
  }
  void TearDown() override {
    if (c_.sessionId) kvBoxCloseConnection(&c_);
    BoxTest::TearDown();
  }
};

TEST_F(Operations, DeviceResultsAndHttpStatusesBecomeExportCodesWithTheirLogLines) {
  OpenDevice();
  // A device result logs two lines, the first with the device's own number and the second with the
  // export code: 210 becomes 1216. The HTTP status rows with a log expect only the second line. A
  // null log leaves the text unchecked.
  struct Case {
    const char* fault;  // the fault rule's action and value
    DWORD code;
    const char* log;  // the failure log written by the call
  } cases[] = {
      {R"("action": "result", "value": 210)", 1216,
       "\n==> BOX XML RESULT Failed With ERROR - 210 "
       "\n==> kvBoxGetBoxList Failed With ERROR - 1216 : The format of the specified password is invalid.\r\n"},
      {R"("action": "result", "value": 1)", 8,
       "\n==> BOX XML RESULT Failed With ERROR - 1 : Incorrect function.\r\n"
       "\n==> kvBoxGetBoxList Failed With ERROR - 8 : Not enough memory resources are available to process this "
       "command.\r\n"},
      {R"("action": "result", "value": 100)", 1460, nullptr},
      {R"("action": "result", "value": 101)", 161, nullptr},
      {R"("action": "result", "value": 102)", 4351, nullptr},
      {R"("action": "result", "value": 205)", 170, nullptr},
      {R"("action": "result", "value": 211)", 20, nullptr},
      {R"("action": "result", "value": 214)", 1260, nullptr},
      {R"("action": "result", "value": 999)", 1359, nullptr},
      {R"("action": "status", "value": 404)", 2,
       "\n==> kvBoxGetBoxList Failed With ERROR - 2 : The system cannot find the file specified.\r\n"},
      {R"("action": "status", "value": 400)", 87, nullptr},
      {R"("action": "status", "value": 405)", 50, nullptr},
      {R"("action": "status", "value": 302)", 12, nullptr},
      {R"("action": "status", "value": 503)", 1058, nullptr},
      {R"("action": "status", "value": 500)", 58, nullptr},
      {R"("action": "status", "value": 600)", 12004, "\n==> kvBoxGetBoxList Failed With ERROR - 12004 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The log is compared as a whole, so lines from the previous case must go first.
    ClearFailureLog();
    // The new rule list replaces the old one, and "times": 1 spends the fault on this one call.
    service_->SetFaults(std::string(R"([{"match": "boxnwGetBoxList", "times": 1, )") + c.fault + "}]");
    int count = -1;
    BoxListEntry* boxes = nullptr;
    EXPECT_EQ(kvBoxGetBoxList(&c_, &count, &boxes), nullptr);
    EXPECT_EQ(GetLastError(), c.code);
    if (c.log) {
      EXPECT_EQ(FailureLog(), c.log);
    }
  }
  // 161 is handed on by the document property but becomes 1359 for the folder property.
  service_->SetFaults(R"([{"match": "boxnwGetDocProperty", "action": "result", "value": 101}])");
  BoxCollectionItem item{};
  EXPECT_EQ(kvBoxGetDocumentProperty(&c_, 1, nullptr, 0, 42, &item), 161u);
  service_->SetFaults(R"([{"match": "boxnwGetFolderProperty", "action": "result", "value": 101}])");
  // The caller gets 1359, but the log line below still carries the 161 from before that last
  // change.
  EXPECT_EQ(kvBoxGetFolderProperty(&c_, 1, nullptr, 3, &item), 1359u);
  EXPECT_NE(FailureLog().find("\n==> kvBoxGetFolderProperty Failed With ERROR - 161 : "), std::string::npos);
}

TEST_F(Operations, BoxListAndBoxProperty) {
  OpenDevice();
  int count = 0;
  BoxListEntry* boxes = nullptr;
  HGLOBAL h = kvBoxGetBoxList(&c_, &count, &boxes);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(boxes[0].boxNumber, 1u);
  EXPECT_STREQ(boxes[0].boxName, "Scans");
  EXPECT_EQ(boxes[0].lastUpdate.wYear, 2023);  // 1700000000 = 2023-11-14 22:13:20 UTC
  EXPECT_EQ(boxes[0].lastUpdate.wHour, 22);
  EXPECT_EQ(boxes[1].isProtected, 1u);
  GlobalFree(h);
  EXPECT_EQ(Last().query, "SID=00004711");

  BoxProperty p{};
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "12345", &p), 0u);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=002&PWD=12345");
  EXPECT_STREQ(p.boxName, "Private");
  // A wrong password gives 1216, the same code that device result 210 becomes in the table above.
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "54321", &p), 1216u);
}

TEST_F(Operations, CollectionsPutFoldersFirstAndFilterDocumentsByTime) {
  OpenDevice();
  int count = 0;
  BoxCollectionItem* items = nullptr;
  HGLOBAL h = kvBoxGetCollection(&c_, 1, nullptr, 0, &count, &items);
  ASSERT_NE(h, nullptr);
  // Folder 0 stands for the top level of the box and is sent as an empty FID. A real folder is
  // sent as F and seven digits, so 3 becomes F0000003, and the box number is padded to three
  // digits.
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=");
  ASSERT_EQ(count, 2);
  // Kind 0 is a folder and kind 1 a document; folders come first in the list.
  EXPECT_EQ(items[0].kind, 0u);
  EXPECT_EQ(items[0].id, 3u);
  EXPECT_STREQ(items[0].name, "Invoices");
  EXPECT_EQ(items[0].documentCount, 1u);
  EXPECT_EQ(items[1].kind, 1u);
  EXPECT_EQ(items[1].id, 42u);
  EXPECT_EQ(items[1].sizeBytes, 307200u);
  EXPECT_EQ(items[1].status, 0u);
  EXPECT_EQ(items[1].sourceKind, 1u);
  EXPECT_EQ(items[1].colourKind, 2u);
  EXPECT_EQ(items[1].resolution1, 3000u);  // rotation code 1 swaps them
  EXPECT_EQ(items[1].resolution2, 6000u);
  EXPECT_EQ(items[1].duplex, 1u);
  EXPECT_STREQ(items[1].thumbnailPath, "/thumbs/42.jpg");
  GlobalFree(h);

  h = kvBoxGetCollection(&c_, 1, nullptr, 3, &count, &items);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=F0000003");
  ASSERT_EQ(count, 1);
  EXPECT_EQ(items[0].id, 43u);
  GlobalFree(h);

  struct {
    std::uint32_t since;
    int count;
  } filters[] = {{0, 2}, {1650000499, 2}, {1650000500, 1}, {1800000000, 1}};
  for (auto f : filters) {
    SCOPED_TRACE(f.since);
    h = kvBoxGetCollectionByTime(&c_, 1, nullptr, 0, &count, &items, &f.since);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(count, f.count);
    EXPECT_EQ(items[0].kind, 0u);  // folders are never filtered
    // The block keeps room for both items even when the document is filtered out, so the count,
    // not the block size, tells how many are valid.
    EXPECT_EQ(GlobalSize(h), 2 * sizeof(BoxCollectionItem));
    GlobalFree(h);
  }

  h = kvBoxGetCollection(&c_, 2, "12345", 0, &count, &items);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(count, 0);
  // An empty box still gives a block, of 4 bytes, with a count of 0. Null is thus left to mean
  // failure, and the caller must free the block here too.
  EXPECT_EQ(GlobalSize(h), 4u);
  GlobalFree(h);
}

TEST_F(Operations, PageListAppliesTheRotationRules) {
  OpenDevice();
  int count = 0;
  PageProperty* pages = nullptr;
  HGLOBAL h = kvBoxGetPagePropertyList(&c_, 1, nullptr, 0, 42, &count, &pages);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=&DID=D0000042");
  ASSERT_EQ(count, 2);
  // A JPEG page: rotation forced to 0, the values still swapped by rotation code 1.
  EXPECT_EQ(pages[0].fileFormatKind, 3u);
  EXPECT_EQ(pages[0].rotation, 0u);
  EXPECT_EQ(pages[0].horizontalResolution, 3000u);
  EXPECT_EQ(pages[0].verticalResolution, 6000u);
  EXPECT_EQ(pages[0].width, 2000u);
  EXPECT_EQ(pages[0].height, 1000u);
  EXPECT_EQ(pages[0].paperSize, 4u);
  EXPECT_STREQ(pages[0].imageFilePath, "/pages/42-1.jpg");
  EXPECT_EQ(pages[1].fileFormatKind, 1u);
  // This page is not a JPEG, so its rotation is kept instead of being forced to 0.
  EXPECT_EQ(pages[1].rotation, 270u);
  EXPECT_EQ(pages[1].paperSize, 99u);
  EXPECT_EQ(pages[1].sourceKind, 2u);
  EXPECT_EQ(pages[1].colourKind, 1u);
  GlobalFree(h);

  PageProperty one{};
  EXPECT_EQ(kvBoxGetPageProperty(&c_, 1, nullptr, 0, 42, 2, &one), 0u);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=&DID=D0000042&PNO=2");
  EXPECT_EQ(one.pageNumber, 2u);
  // Page 9 does not exist. The page property turns device result 101 into 1359, as the folder
  // property does, while the box list and the document property give 161.
  EXPECT_EQ(kvBoxGetPageProperty(&c_, 1, nullptr, 0, 42, 9, &one), 1359u);  // device 101
}

TEST_F(Operations, BadFileFormatFailsTheWholePageList) {
  std::string profile = SampleProfile();
  // The text searched for is 11 characters long, so exactly the first page format of 5 becomes 10.
  // One bad page makes the call return null, not a shortened list.
  profile.replace(profile.find(R"("format": 5)"), 11, R"("format": 10)");
  OpenDevice(profile);
  int count = 0;
  PageProperty* pages = nullptr;
  EXPECT_EQ(kvBoxGetPagePropertyList(&c_, 1, nullptr, 0, 42, &count, &pages), nullptr);
  EXPECT_EQ(GetLastError(), 13u);
}

TEST_F(Operations, DeletePagesPostsTheExactBody) {
  OpenDevice();
  // The numbers must reach the device in the caller's order, unsorted, with TNP giving how many
  // there are.
  const std::uint32_t pages[] = {3, 1, 7};
  EXPECT_EQ(kvBoxDeletePages(&c_, 1, nullptr, 0, 42, 3, pages), 0u);
  auto r = Last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/StashfoldBox/boxnwDeletePages");
  // The parameters travel in the POST body rather than in the query.
  EXPECT_EQ(r.body, "SID=00004711&BNO=001&PWD=&FID=&DID=D0000042&TNP=3&PNO=3,1,7");
  const std::uint32_t two[] = {2};
  EXPECT_EQ(kvBoxDeletePages(&c_, 1, nullptr, 3, 43, 1, two), 0u);
  EXPECT_EQ(Last().body, "SID=00004711&BNO=001&PWD=&FID=F0000003&DID=D0000043&TNP=1&PNO=2");
  // A page count of 0 is refused, though the array pointer is valid.
  EXPECT_EQ(kvBoxDeletePages(&c_, 1, nullptr, 0, 42, 0, two), ERROR_INVALID_PARAMETER);
  int count = 0;
  PageProperty* left = nullptr;
  HGLOBAL h = kvBoxGetPagePropertyList(&c_, 1, nullptr, 0, 42, &count, &left);
  ASSERT_NE(h, nullptr);
  // Document 42 had two pages. The first call removed page 1, its numbers 3 and 7 matched nothing
  // and raised no error, and the second call touched document 43 only.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(left[0].pageNumber, 2u);
  GlobalFree(h);
}

TEST_F(Operations, LockAndUnlockWithAndWithoutThePropertyCheck) {
  OpenDevice();
  EXPECT_EQ(kvBoxLockDocument(&c_, 1, nullptr, 0, 42), 0u);
  EXPECT_EQ(Last().Operation(), "boxnwLockDoc");
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=&DID=D0000042");
  // The last argument is reduced to a flag: 5 is sent as SDF=1 and 0 as SDF=0.
  EXPECT_EQ(kvBoxUnlockDocument(&c_, 1, nullptr, 0, 42, 5), 0u);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=&DID=D0000042&SDF=1");
  EXPECT_EQ(kvBoxUnlockDocument(&c_, 1, nullptr, 0, 42, 0), 0u);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=&DID=D0000042&SDF=0");
  size_t before = Requests().size();
  EXPECT_EQ(kvBoxLockDocument(&c_, 1, nullptr, 0, 0), ERROR_INVALID_PARAMETER);
  // Document number 0 is refused locally; the unchanged request count shows that nothing was sent.
  EXPECT_EQ(Requests().size(), before);

  BoxCollectionItem item{};
  // The checked calls compare the caller's record with the device, so the record must first be
  // filled with the current times.
  ASSERT_EQ(kvBoxGetDocumentProperty(&c_, 1, nullptr, 0, 42, &item), 0u);
  EXPECT_EQ(kvBoxLockDocumentWithPropCheck(&c_, 1, nullptr, 0, &item), 0u);
  auto r = Requests();
  // The property is read first and the lock is sent only after the times agree.
  EXPECT_EQ(r[r.size() - 2].Operation(), "boxnwGetDocProperty");
  EXPECT_EQ(r.back().Operation(), "boxnwLockDoc");

  // One second older than the device's last update: changed, and the item now holds the newer time.
  BoxCollectionItem older = item;
  boxaccess::UnixTimeToSystemTime(1650000499, &older.lastUpdate);
  before = Requests().size();
  EXPECT_EQ(kvBoxLockDocumentWithPropCheck(&c_, 1, nullptr, 0, &older), 20u);
  // One request more means that the property was read and no lock was sent. The record is
  // refreshed even though the call is refused with 20.
  EXPECT_EQ(Requests().size(), before + 1);
  EXPECT_EQ(std::memcmp(&older.lastUpdate, &item.lastUpdate, sizeof(SYSTEMTIME)), 0);
  EXPECT_EQ(kvBoxLockDocumentWithPropCheck(&c_, 1, nullptr, 0, nullptr), ERROR_INVALID_PARAMETER);

  // The deletion compares creation times.
  BoxCollectionItem created = item;
  boxaccess::UnixTimeToSystemTime(1649999999, &created.creationTime);
  // The last update time in this record still agrees, so the 20 comes from the creation time
  // alone.
  EXPECT_EQ(kvBoxDeleteDocumentWithPropCheck(&c_, 1, nullptr, 0, &created), 20u);
  EXPECT_EQ(kvBoxDeleteDocumentWithPropCheck(&c_, 1, nullptr, 0, &item), 0u);
  EXPECT_EQ(Last().Operation(), "boxnwDeleteDoc");
  EXPECT_EQ(kvBoxGetDocumentProperty(&c_, 1, nullptr, 0, 42, &item), 161u);  // gone
}

TEST_F(Operations, EngineInfoAndEnginesThatCannotAnswer) {
  OpenDevice();
  BoxEngineInfo info{};
  EXPECT_EQ(kvBoxGetEngineInfo(&c_, nullptr, &info), 0u);
  EXPECT_EQ(Last().path, "/StashfoldBox/Admin/boxnwGetEngineVersion");
  EXPECT_EQ(Last().query, "SID=00004711&PWD=");
  EXPECT_STREQ(info.engineVersion, "QUORELLE900 V2.0");
  EXPECT_STREQ(info.macAddress, "00:11:22:33:44:55");
  EXPECT_EQ(info.currentTime, 1700000000u);
  // The rule matches on part of the operation name. The engine name sits in the middle of the
  // version text, so finding it must not depend on where the text starts.
  service_->SetFaults(R"([{"match": "Engine", "action": "body", "value":
    "<BoxNwLib><Message><Result>0</Result><MACAddress>m</MACAddress><VersionInfo><EngineVersion>X QUORELLE268/334 V1.1</EngineVersion></VersionInfo></Message></BoxNwLib>"}])");
  EXPECT_EQ(kvBoxGetEngineInfo(&c_, nullptr, &info), ERROR_UNSUPPORTED_TYPE);
  // The record is filled in even though the engine is refused, so the caller can still show the
  // version.
  EXPECT_STREQ(info.engineVersion, "X QUORELLE268/334 V1.1");
  service_->SetFaults(R"([{"match": "Engine", "action": "status", "value": 404}])");
  // A 404 gives 2 for the box list but is reported here as an unsupported engine, 1630. The log
  // line names kvBoxGetEngineVersion although the exported call is kvBoxGetEngineInfo.
  EXPECT_EQ(kvBoxGetEngineInfo(&c_, nullptr, &info), ERROR_UNSUPPORTED_TYPE);
  EXPECT_NE(FailureLog().find("\n==> kvBoxGetEngineVersion Failed With ERROR - 1630 "), std::string::npos);
}

TEST_F(Operations, PasswordRulesAndNoPasswordInAnyTraceOrLogLine) {
  OpenDevice(SampleProfile(R"("access_mode": 1,)"));
  ASSERT_EQ(c_.accessMode, 1u);
  BoxProperty p{};
  size_t before = Requests().size();
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "123456", &p), 1327u);  // over 5 characters in mode 1
  // The length check comes before any request, so a password that is too long never leaves the
  // process.
  EXPECT_EQ(Requests().size(), before);
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "54321", &p), 1216u);
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "12345", &p), 0u);
  // A password cannot add parameters to the query.
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "a&B=9", &p), 1216u);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=002&PWD=a%26B%3D9");
  // The mode is set straight in the connection record. Mode 3 is refused as a bad parameter, and
  // mode 1 is put back for the call below.
  c_.accessMode = 3;
  EXPECT_EQ(kvBoxGetBoxProperty(&c_, 2, "12345", &p), ERROR_INVALID_PARAMETER);
  c_.accessMode = 1;
  const std::uint32_t pages[] = {1};
  // The result does not matter here. The call is made because its POST body carries the password,
  // which must not show up in the lines gathered next.
  kvBoxDeletePages(&c_, 2, "12345", 0, 42, 1, pages);

  std::string all = FailureLog();
  for (const auto& line : boxaccess::DebugLines()) all += line;
  // Looks for the passwords as typed and, for the one with special characters, also in its encoded
  // form.
  for (const char* secret : {"12345", "54321", "123456", "a&B=9", "a%26B%3D9"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in:\n" << all;
  // Shows that the password field was traced with its value masked, so the searches above did not
  // pass merely because nothing was traced.
  EXPECT_NE(all.find("&PWD=XXXXX"), std::string::npos);
}

}  // namespace
