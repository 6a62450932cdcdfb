// Transport faults of the simulated device: resets, a stall, malformed, oversized and slow
// replies; and two processes that lock documents in one box session.
#include "box_fixture.h"

#include <win/handleapi.h>
#include <win/synchapi.h>

#include <thread>

using namespace boxtest;

namespace {

// Makes box calls while the simulated device misbehaves, and checks that they retry, give up or
// fail with the right code. A test opens a session, hands the device fault rules through
// SetFaults, calls, then reads the result, the last error, the recorded requests, the debug lines
// and the failure log. OpenDevice clears that log after opening, so what is found later comes from
// the call under test. The last test runs a second process that shares the session and is held
// back by a named mutex.
class Faults : public BoxTest {
 protected:
  void OpenDevice() {
    StartDevice();
    ASSERT_EQ(Open(), 0u);
    ClearFailureLog();
  }
  void TearDown() override {
    // A session id of 0 means nothing was opened, so no close request is made. After a stall the
    // close is skipped as well.
    if (c_.sessionId && !stalled_) kvBoxCloseConnection(&c_);
    BoxTest::TearDown();
  }
  int Count(const std::string& operation) {
    auto r = Requests();
    return static_cast<int>(std::count_if(r.begin(), r.end(), [&](auto& q) { return q.Operation() == operation; }));
  }
  int DebugCount(const std::string& text) {
    int n = 0;
    for (const auto& l : boxaccess::DebugLines()) n += l.find(text) != std::string::npos;
    return n;
  }
  // The entry pointer is dropped, but the caller owns the returned block and must free it. Null
  // means failure, with the reason in GetLastError.
  HGLOBAL BoxList(int* count) {
    BoxListEntry* boxes = nullptr;
    return kvBoxGetBoxList(&c_, count, &boxes);
  }
  bool stalled_ = false;
};

TEST_F(Faults, TwoConnectionResetsThenSuccess) {
  OpenDevice();
  service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "reset", "times": 2}])");
  int count = 0;
  HGLOBAL h = BoxList(&count);
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(count, 2);
  GlobalFree(h);
  // Two resets and the answered request make three. The retries leave debug lines only; the
  // failure log stays empty because the call succeeded in the end.
  EXPECT_EQ(Count("boxnwGetBoxList"), 3);
  EXPECT_EQ(DebugCount("CONNECTION RESET...MAY BE DUE TO SOCKET BUFFER OVERFLOW..!! RETRY..."), 2);
  EXPECT_EQ(FailureLog(), "");
}

TEST_F(Faults, StallIsAbandonedAtTheEndOfItsSliceWhenTheProbeFails) {
  OpenDevice();
  service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "stall", "value": 600}])");
  stalled_ = true;
  int count = 0;
  EXPECT_EQ(BoxList(&count), nullptr);
  EXPECT_EQ(GetLastError(), 12004u);
  EXPECT_EQ(DebugCount("\n Polling the WebSite URL for connection...\n"), 1);
  // The failure is logged twice, first by the inner request function and then by the exported
  // call, both with 12004.
  EXPECT_NE(FailureLog().find("\n==> _kvBoxProcGet - HttpSendRequest Failed With ERROR - 12004 "), std::string::npos)
      << FailureLog();
  EXPECT_NE(FailureLog().find("\n==> kvBoxGetBoxList Failed With ERROR - 12004 "), std::string::npos);
}

TEST_F(Faults, MalformedReplyGives13AndLeavesNoTemporaryFile) {
  OpenDevice();
  for (const char* body : {"<BoxNwLib><Message><Result>0</Result>", "not xml at all", ""}) {
    SCOPED_TRACE(body);
    // The body is pasted into the JSON rule without escaping, so these samples must hold no quotes
    // or backslashes.
    service_->SetFaults(std::string(R"([{"match": "boxnwGetBoxList", "action": "body", "value": ")") + body + "\"}]");
    int count = 0;
    EXPECT_EQ(BoxList(&count), nullptr);
    EXPECT_EQ(GetLastError(), 13u);
    EXPECT_EQ(TempFiles(), 0);
  }
  // An external entity is never resolved: the reply fails instead of reading the file.
  service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "body", "value":
    "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><BoxNwLib><Message><Result>&x;</Result></Message></BoxNwLib>"}])");
  int count = 0;
  EXPECT_EQ(BoxList(&count), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(Faults, AReplyBlockHoldsTheReplyAndAnEmptyOneABlank) {
  OpenDevice();
  for (const std::string body : {"abc", ""}) {
    SCOPED_TRACE(body);
    service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "body", "value": ")" + body + "\"}]");
    // Calling BoxProcGet directly skips the XML parsing, so even a body such as "abc" comes back
    // as a block.
    HGLOBAL h = boxaccess::BoxProcGet(&c_, "/StashfoldBox/boxnwGetBoxList?SID=00004711");
    ASSERT_NE(h, nullptr) << GetLastError();
    const auto* data = static_cast<const char*>(GlobalLock(h));
    // The block size counts no terminator: "abc" gives 3 bytes, while an empty body gives 1 byte,
    // a blank.
    EXPECT_EQ(std::string(data, GlobalSize(h)), body.empty() ? " " : body);
    GlobalUnlock(h);
    GlobalFree(h);
  }
}

TEST_F(Faults, ReplyOverTheBoundFailsWithoutOverrun) {
  OpenDevice();
  struct {
    size_t bytes;
    DWORD code;
  } cases[] = {{boxaccess::kReplyBlockBytes, 0},
               {boxaccess::kReplyBlockBytes + 1, ERROR_INVALID_DATA},
               {5000000, ERROR_INVALID_DATA}};
  for (auto c : cases) {
    SCOPED_TRACE(c.bytes);
    service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "oversize", "value": )" + std::to_string(c.bytes) +
                        "}]");
    int count = 0;
    HGLOBAL h = BoxList(&count);
    EXPECT_EQ(h == nullptr ? GetLastError() : 0u, c.code);
    if (h) GlobalFree(h);
  }
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(Faults, SlowBodyIsReceivedWhole) {
  OpenDevice();
  service_->SetFaults(R"([{"match": "boxnwGetBoxList", "action": "slow", "value": 5, "delay_ms": 300}])");
  int count = 0;
  HGLOBAL h = BoxList(&count);
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(count, 2);
  GlobalFree(h);
}

// Runs in the second process. It copies the parent's session id instead of opening a session, and
// leaves closing that session to the parent. The lock result becomes the exit code, so 0 means the
// lock was granted.
MFPTEST_CHILD(lock_in_session) {
  // args: port, session id. Handles of its own to the same device and box session.
  BoxConnection c{};
  std::strcpy(c.host, kDevice);
  c.currentPort = static_cast<std::uint32_t>(std::stoi(args.at(0)));
  c.session = InternetOpenA("boxaccess", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  c.connection = InternetConnectA(c.session, c.host, static_cast<INTERNET_PORT>(c.currentPort), "", "",
                                  INTERNET_SERVICE_HTTP, 0, 0);
  c.sessionId = static_cast<std::uint32_t>(std::stoul(args.at(1)));
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"boxtest-child-ready");
  // Signalled before the lock call, because that call blocks while the parent holds the mutex.
  SetEvent(ready);
  DWORD rc = kvBoxLockDocument(&c, 1, nullptr, 3, 43);
  CloseHandle(ready);
  InternetCloseHandle(c.connection);
  InternetCloseHandle(c.session);
  return static_cast<int>(rc);
}

TEST_F(Faults, SecondProcessWaitsOnTheSessionMutex) {
  OpenDevice();
  // This process is inside a lock call of the session: it holds the session's mutex.
  HANDLE rights = CreateMutexW(nullptr, FALSE, u"4711");
  ASSERT_EQ(WaitForSingleObject(rights, 0), WAIT_OBJECT_0);
  // Created before the child starts, so the child's CreateEventW opens this same event.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"boxtest-child-ready");
  mfptest::Child child("lock_in_session", {std::to_string(c_.currentPort), std::to_string(c_.sessionId)});
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  // The event only says the child is about to lock. Without this pause, a count of 0 could just
  // mean it had not got that far.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(Count("boxnwLockDoc"), 0);  // still waiting for the mutex
  ASSERT_TRUE(ReleaseMutex(rights));
  auto result = child.Wait(60000);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(Count("boxnwLockDoc"), 1);
  EXPECT_EQ(Last().query, "SID=00004711&BNO=001&PWD=&FID=F0000003&DID=D0000043");
  CloseHandle(ready);
  CloseHandle(rights);
}

}  // namespace
