// Registry change notifications: which changes signal under each filter, the subtree, the
// key's own deletion, the handle's close, another process's write, and the refused calls.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "mfptest/root.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"
#include "win/winreg.h"

namespace {

// SetUp and several cases spell this path out again, so a new name here has to be changed there
// too.
constexpr const char16_t* kKey = u"Software\\Watched";

class RegistryNotify : public mfptest::TestRoot {
 protected:
  // Creates the watched key with one subkey, Child, and one value, Kept. The table test also calls
  // this by hand before each case, so it must bear being run several times in one test.
  void SetUp() override {
    TestRoot::SetUp();
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Watched\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    SetValue(u"Software\\Watched", u"Kept", u"1");
  }
  // Creates the key if it is missing, which lets the cases use this for making subkeys as well as
  // values. The size counts the NUL: "1" is stored as (1 + 1) * 2 = 4 bytes.
  static void SetValue(const char16_t* path, const char16_t* name, const std::u16string& text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(k);
  }
  // The caller closes the handle. A failed open is recorded without stopping the test, and the
  // result is then null.
  static HKEY Open(DWORD access = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, access, &k), ERROR_SUCCESS);
    return k;
  }
  // With the default of 0 ms this only polls. A successful wait resets an auto-reset event, so a
  // signal can be seen there once.
  static bool Signalled(HANDLE e, DWORD ms = 0) { return WaitForSingleObject(e, ms) == WAIT_OBJECT_0; }
};

struct Change {
  const char* what;
  bool subtree;
  DWORD filter;
  std::function<void()> change;
  bool signals;
};

TEST_F(RegistryNotify, EachFilterSignalsItsOwnChangesAtOnce) {
  // The unchanged case depends on SetUp storing Kept with the same text; if the two differ, it
  // becomes a real change.
  const Change cases[] = {
      {"a value set", false, REG_NOTIFY_CHANGE_LAST_SET, [] { SetValue(kKey, u"New", u"x"); }, true},
      {"a value set again unchanged", false, REG_NOTIFY_CHANGE_LAST_SET, [] { SetValue(kKey, u"Kept", u"1"); }, false},
      {"a value deleted", false, REG_NOTIFY_CHANGE_LAST_SET,
       [] {
         HKEY k = Open();
         RegDeleteValueW(k, u"Kept");
         RegCloseKey(k);
       },
       true},
      {"a value under the child, subtree", true, REG_NOTIFY_CHANGE_LAST_SET,
       [] { SetValue(u"Software\\Watched\\Child", u"V", u"1"); }, true},
      {"a value under the child, key alone", false, REG_NOTIFY_CHANGE_LAST_SET,
       [] { SetValue(u"Software\\Watched\\Child", u"V", u"1"); }, false},
      {"a subkey made, names", false, REG_NOTIFY_CHANGE_NAME, [] { SetValue(u"Software\\Watched\\Other", u"", u""); },
       true},
      {"a value set, names only", false, REG_NOTIFY_CHANGE_NAME, [] { SetValue(kKey, u"New", u"x"); }, false},
      {"a grandchild made, subtree names", true, REG_NOTIFY_CHANGE_NAME,
       [] { SetValue(u"Software\\Watched\\Child\\Deep", u"", u""); }, true},
      {"a key beside it", true, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
       [] { SetValue(u"Software\\Beside", u"V", u"1"); }, false},
      {"the key deleted and made again", true, REG_NOTIFY_CHANGE_LAST_SET,
       [] {
         // The filter asks for value changes alone, yet losing the watched key must signal even
         // though Kept comes back with the same data.
         RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
         SetValue(kKey, u"Kept", u"1");
       },
       true},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh tree. Otherwise the key-alone case would rewrite the V left by the
    // subtree case with equal data, and would stay silent for the wrong reason.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    SetUp();
    HKEY k = Open();
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(RegNotifyChangeKeyValue(k, c.subtree, c.filter, e, TRUE), ERROR_SUCCESS);
    c.change();
    EXPECT_EQ(Signalled(e), c.signals);  // this process's write: known when the call returns
    // Closed only after the check, because closing the key would itself signal a request still
    // pending.
    RegCloseKey(k);
    CloseHandle(e);
  }
}

TEST_F(RegistryNotify, ARequestIsSpentByItsSignalAndByTheHandlesClose) {
  HKEY k = Open();
  // Manual reset: the signal stays up until ResetEvent, so the later check needs that call to tell
  // B's write from A's.
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, e, TRUE), ERROR_SUCCESS);
  SetValue(kKey, u"A", u"1");
  EXPECT_TRUE(Signalled(e));
  ResetEvent(e);
  SetValue(kKey, u"B", u"1");
  EXPECT_FALSE(Signalled(e));  // spent
  ASSERT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, e, TRUE), ERROR_SUCCESS);
  // Nothing has changed since the request was renewed, so the signal can only come from this
  // close.
  RegCloseKey(k);
  EXPECT_TRUE(Signalled(e));
  CloseHandle(e);
}

TEST_F(RegistryNotify, RefusedCallsAndAnEventClosedBeforeTheChange) {
  HKEY k = Open();
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(RegNotifyChangeKeyValue(k, TRUE, 0, e, TRUE), ERROR_INVALID_PARAMETER);
  // A bit outside the accepted filter flags is refused, just as an empty filter is.
  EXPECT_EQ(RegNotifyChangeKeyValue(k, TRUE, 0x20, e, TRUE), ERROR_INVALID_PARAMETER);
  // An asynchronous request has no way to report without an event. The synchronous call in the
  // last test passes null and is accepted.
  EXPECT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_NAME, nullptr, TRUE), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_NAME, reinterpret_cast<HANDLE>(0x7777), TRUE),
            ERROR_INVALID_HANDLE);
  // Reading values does not include KEY_NOTIFY, the right that a notification request needs.
  HKEY values_only = Open(KEY_QUERY_VALUE);
  EXPECT_EQ(RegNotifyChangeKeyValue(values_only, TRUE, REG_NOTIFY_CHANGE_NAME, e, TRUE), ERROR_ACCESS_DENIED);
  RegCloseKey(values_only);
  // The caller's event handle closed first: the change still finds the event object.
  ASSERT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, e, TRUE), ERROR_SUCCESS);
  CloseHandle(e);
  // The event can no longer be waited on, so what is tried here is that the write and the close
  // still go through.
  SetValue(kKey, u"A", u"1");
  RegCloseKey(k);
}

// Exit code 1 means the key could not be opened or created, 2 that the value was not written.
MFPTEST_CHILD(notify_writer) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Watched\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  const std::u16string text = u"from the child";
  const LONG rc = RegSetValueExW(k, u"Written", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? 0 : 2;
}

TEST_F(RegistryNotify, AnotherProcessesWriteSignalsAndAWaitingCallReturns) {
  HKEY k = Open();
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_LAST_SET, e, TRUE), ERROR_SUCCESS);
  {
    mfptest::Child child("notify_writer");
    EXPECT_EQ(child.Wait().exit_code, 0);
  }
  // The 5000 ms is an upper limit, not a delay: another process's write may take a moment to be
  // noticed here.
  EXPECT_TRUE(Signalled(e, 5000));
  // Without the asynchronous flag the call itself waits for the change.
  std::thread writer([] {
    // Gives the main thread time to enter the waiting call. A write made before that would not
    // count, and nothing later would wake the call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetValue(kKey, u"Later", u"1");
  });
  EXPECT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE), ERROR_SUCCESS);
  writer.join();
  RegCloseKey(k);
  CloseHandle(e);
}

}  // namespace
