// The running-object table: item and file monikers, registrations and their revocation in
// one process, the active objects of the automation calls, and an object registered in one
// process found and called from another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../libs/calc.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/filestream.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/synchapi.h"
#include "win/winuser.h"

namespace {

// A counted object the table holds.
class Thing final : public IUnknown {
 public:
  // Answers for IUnknown alone; another interface gets E_NOINTERFACE and a null pointer. A
  // successful answer adds a reference that the caller must release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Does not delete at zero, because the tests keep these objects on the stack. The count can
  // therefore still be read after the table has let go.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Starts at 1 for the test's own reference. A test that balances its calls ends at 1 again,
  // which is what the closing checks on refs look for.
  ULONG refs = 1;
};

// The display name comes back in task memory owned by the caller, so it is copied before
// CoTaskMemFree. A null name becomes an empty string.
std::u16string Name(IMoniker* m) {
  LPOLESTR s = nullptr;
  EXPECT_EQ(m->GetDisplayName(nullptr, nullptr, &s), S_OK);
  std::u16string r = s ? s : u"";
  CoTaskMemFree(s);
  return r;
}

class RunningObjects : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // S_OK is required, not just success: S_FALSE would mean that COM was already initialized on
    // this thread, left over from an earlier test.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(GetRunningObjectTable(0, &rot_), S_OK);
  }
  void TearDown() override {
    // The table pointer is released while COM is still initialized; the root goes last, in the
    // reverse order of SetUp.
    rot_->Release();
    CoUninitialize();
    TestRoot::TearDown();
  }
  IRunningObjectTable* rot_ = nullptr;
};

TEST_F(RunningObjects, RegisteredObjectsAreFoundByNameUntilRevoked) {
  Thing thing, other;
  IMoniker* item = nullptr;
  IMoniker* same = nullptr;
  ASSERT_EQ(CreateItemMoniker(u"!", u"Monitor.Document", &item), S_OK);
  // Differs from the first name only in letter case. The two must compare equal and also hash
  // alike, since equal monikers with different hashes would break a lookup by hash.
  ASSERT_EQ(CreateItemMoniker(u"!", u"MONITOR.document", &same), S_OK);
  EXPECT_EQ(Name(item), u"!Monitor.Document");
  EXPECT_EQ(item->IsEqual(same), S_OK);
  DWORD h1 = 0, h2 = 0;
  EXPECT_EQ(item->Hash(&h1), S_OK);
  EXPECT_EQ(same->Hash(&h2), S_OK);
  EXPECT_EQ(h1, h2);
  DWORD kind = 0;
  EXPECT_EQ(item->IsSystemMoniker(&kind), S_OK);
  EXPECT_EQ(kind, static_cast<DWORD>(MKSYS_ITEMMONIKER));

  EXPECT_EQ(rot_->IsRunning(item), S_FALSE);
  IUnknown* got = nullptr;
  EXPECT_EQ(rot_->GetObject(item, &got), MK_E_UNAVAILABLE);
  EXPECT_EQ(got, nullptr);

  DWORD c1 = 0, c2 = 0;
  // The cookie stands for this one registration, not for the name, and is what Revoke and
  // NoteChangeTime take.
  ASSERT_EQ(rot_->Register(0, &thing, item, &c1), S_OK);
  EXPECT_EQ(thing.refs, 2u);  // the table holds its reference
  // This is a success code: the second registration is made although the name is taken, and it has
  // its own cookie to revoke.
  ASSERT_EQ(rot_->Register(0, &other, same, &c2), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(rot_->IsRunning(same), S_OK);
  ASSERT_EQ(rot_->GetObject(same, &got), S_OK);
  EXPECT_EQ(got, &thing);  // the first registration answers
  // GetObject added a reference for the caller. If it were kept, the count after Revoke(c1) would
  // be 2 instead of 1.
  got->Release();
  // Binding the moniker gives the running object too.
  IUnknown* bound = nullptr;
  IBindCtx* bc = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
  ASSERT_EQ(item->BindToObject(bc, nullptr, IID_IUnknown, reinterpret_cast<void**>(&bound)), S_OK);
  EXPECT_EQ(bound, &thing);
  bound->Release();
  bc->Release();

  FILETIME t{123, 456}, back{};
  // The time is set by cookie but read by moniker. Two registrations share the name here, and the
  // read gives the time noted on the first.
  EXPECT_EQ(rot_->NoteChangeTime(c1, &t), S_OK);
  EXPECT_EQ(rot_->GetTimeOfLastChange(item, &back), S_OK);
  EXPECT_EQ(back.dwLowDateTime, 123u);
  EXPECT_EQ(back.dwHighDateTime, 456u);

  EXPECT_EQ(rot_->Revoke(c1), S_OK);
  // Back from 2 to 1: the table dropped its reference, and the references from GetObject and
  // BindToObject were returned before.
  EXPECT_EQ(thing.refs, 1u);
  ASSERT_EQ(rot_->GetObject(item, &got), S_OK);  // the second registration still runs
  EXPECT_EQ(got, &other);
  got->Release();
  EXPECT_EQ(rot_->Revoke(c2), S_OK);
  EXPECT_EQ(other.refs, 1u);
  EXPECT_EQ(rot_->Revoke(c2), E_INVALIDARG);  // revoked already
  EXPECT_EQ(rot_->Revoke(0xBAD), E_INVALIDARG);
  EXPECT_EQ(rot_->IsRunning(item), S_FALSE);
  EXPECT_EQ(rot_->GetTimeOfLastChange(item, &back), MK_E_UNAVAILABLE);
  item->Release();
  same->Release();
}

TEST_F(RunningObjects, EnumRunningGivesTheRegisteredMonikersInOrderAndKeepsThemAlive) {
  Thing first, second;
  IMoniker* item = nullptr;
  IMoniker* file = nullptr;
  ASSERT_EQ(CreateItemMoniker(u"!", u"Monitor.Document", &item), S_OK);
  ASSERT_EQ(CreateFileMoniker(u"C:\\Docs\\report.pdf", &file), S_OK);
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(rot_->Register(0, &first, item, &c1), S_OK);
  ASSERT_EQ(rot_->Register(0, &second, file, &c2), S_OK);
  item->Release();  // the table keeps its own reference to each name
  file->Release();
  EXPECT_EQ(rot_->EnumRunning(nullptr), E_INVALIDARG);

  IEnumMoniker* run = nullptr;
  ASSERT_EQ(rot_->EnumRunning(&run), S_OK);
  IMoniker* got[3] = {};
  ULONG n = 0;
  // Asking for three with two registered fills got[0] and got[1] and returns S_FALSE. The count in
  // n, not the return code, tells how many entries are valid.
  EXPECT_EQ(run->Next(3, got, &n), S_FALSE);  // fewer than asked for
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(Name(got[0]), u"!Monitor.Document");
  EXPECT_EQ(Name(got[1]), u"C:\\Docs\\report.pdf");
  DWORD kind = 0;
  EXPECT_EQ(got[1]->IsSystemMoniker(&kind), S_OK);
  EXPECT_EQ(kind, static_cast<DWORD>(MKSYS_FILEMONIKER));
  // Each moniker handed out carries a reference for the caller; the loop stops at n because got[2]
  // was not filled.
  for (ULONG i = 0; i < n; ++i) got[i]->Release();
  EXPECT_EQ(run->Next(1, got, nullptr), S_FALSE);  // at the end
  EXPECT_EQ(run->Reset(), S_OK);
  // Reset goes back to position 0 and Skip(1) moves to 1, where the clone is taken. Skip(2) on the
  // original then finds one name left and returns S_FALSE, without moving the clone.
  EXPECT_EQ(run->Skip(1), S_OK);
  IEnumMoniker* copy = nullptr;
  ASSERT_EQ(run->Clone(&copy), S_OK);
  EXPECT_EQ(run->Skip(2), S_FALSE);

  // Revoking does not take the names from a run made before; a new run no longer has it.
  EXPECT_EQ(rot_->Revoke(c2), S_OK);
  IMoniker* one = nullptr;
  ASSERT_EQ(copy->Next(1, &one, nullptr), S_OK);  // the copy stood at the second name
  EXPECT_EQ(Name(one), u"C:\\Docs\\report.pdf");
  one->Release();
  copy->Release();
  run->Release();
  ASSERT_EQ(rot_->EnumRunning(&run), S_OK);
  // S_FALSE with n at 1: two were asked for, and only the item moniker is still registered.
  ASSERT_EQ(run->Next(2, got, &n), S_FALSE);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(Name(got[0]), u"!Monitor.Document");
  got[0]->Release();
  run->Release();
  EXPECT_EQ(rot_->Revoke(c1), S_OK);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 1u);
}

TEST_F(RunningObjects, FileMonikersAndBadArguments) {
  IMoniker* file = nullptr;
  ASSERT_EQ(CreateFileMoniker(u"C:\\Docs\\report.pdf", &file), S_OK);
  EXPECT_EQ(Name(file), u"C:\\Docs\\report.pdf");
  DWORD kind = 0;
  EXPECT_EQ(file->IsSystemMoniker(&kind), S_OK);
  EXPECT_EQ(kind, static_cast<DWORD>(MKSYS_FILEMONIKER));
  IMoniker* item = nullptr;
  ASSERT_EQ(CreateItemMoniker(u"", u"C:\\Docs\\report.pdf", &item), S_OK);
  EXPECT_EQ(file->IsEqual(item), S_FALSE);  // same text, other kind
  IMoniker* bad = nullptr;
  EXPECT_EQ(CreateFileMoniker(u"", &bad), MK_E_SYNTAX);
  // MAX_PATH counts the terminating null, so a path of MAX_PATH characters is one too long.
  EXPECT_EQ(CreateFileMoniker(std::u16string(MAX_PATH, u'a').c_str(), &bad), MK_E_SYNTAX);
  EXPECT_EQ(CreateItemMoniker(u"!", std::u16string(1025, u'x').c_str(), &bad), E_INVALIDARG);
  EXPECT_EQ(CreateItemMoniker(u"!", nullptr, &bad), E_INVALIDARG);
  // None of the four failed calls left a pointer behind, so there is nothing to release.
  EXPECT_EQ(bad, nullptr);
  Thing thing;
  // Starts at a value other than zero so that the check below proves the failed Register cleared
  // it.
  DWORD cookie = 7;
  EXPECT_EQ(rot_->Register(0, nullptr, file, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(rot_->Register(0, &thing, nullptr, &cookie), E_INVALIDARG);
  IRunningObjectTable* none = nullptr;
  // The first argument is reserved and must be 0.
  EXPECT_EQ(GetRunningObjectTable(1, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  // The refused registration with a null moniker took no reference to the object.
  EXPECT_EQ(thing.refs, 1u);
  file->Release();
  item->Release();
}

// {6F1A8B40-3C4D-4E5F-8A9B-0C1D2E3F4A5B}
constexpr CLSID kMonitor = {0x6F1A8B40, 0x3C4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};

TEST_F(RunningObjects, ActiveObjectsByClass) {
  Thing thing;
  IUnknown* got = nullptr;
  EXPECT_EQ(GetActiveObject(kMonitor, nullptr, &got), MK_E_UNAVAILABLE);
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(&thing, kMonitor, ACTIVEOBJECT_WEAK, &cookie), S_OK);
  ASSERT_EQ(GetActiveObject(kMonitor, nullptr, &got), S_OK);
  EXPECT_EQ(got, &thing);
  got->Release();
  // It is the item moniker "!{clsid}" of the table.
  IMoniker* m = nullptr;
  // The text must stay in step with kMonitor, since the lookup goes by this name.
  ASSERT_EQ(CreateItemMoniker(u"!", u"{6F1A8B40-3C4D-4E5F-8A9B-0C1D2E3F4A5B}", &m), S_OK);
  EXPECT_EQ(rot_->IsRunning(m), S_OK);
  m->Release();
  EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
  EXPECT_EQ(GetActiveObject(kMonitor, nullptr, &got), MK_E_UNAVAILABLE);
  EXPECT_EQ(thing.refs, 1u);
}

// Registers a calculator as the active object of kMonitor, tells the parent it is ready and
// serves calls until the parent's event ends it; then revokes it.
MFPTEST_CHILD(active_calc) {
  // Each failing step returns its own exit code, 1 to 4, so the parent's check for 0 also shows
  // where the child stopped.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  if (FAILED(LoadTypeLib(u"C:\\Program Files\\Calc\\calclib.dll", &lib)) ||
      FAILED(lib->GetTypeInfoOfGuid(IID_ICalc, &info)))
    return 2;
  auto* calc = new Calc(info);
  DWORD cookie = 0;
  if (FAILED(RegisterActiveObject(calc, kMonitor, ACTIVEOBJECT_STRONG, &cookie))) return 3;
  // The strong registration holds its own reference, so the object lives on until it is revoked.
  calc->Release();
  // When the parent has already created an event of this name, this opens the same one. It is
  // manual-reset, so a signal stays set until the loop polls it.
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, u"RotTestQuit");
  // Written after the registration and the event exist; the parent waits for this file, so its
  // lookup cannot come too early.
  if (!plat::WriteWholeFile(u"C:\\active.ready", "1")) return 4;
  // The wait has a zero time-out and merely polls. 1000 passes of 10 ms bound the loop to roughly
  // ten seconds, so the child ends even if no signal comes.
  for (int i = 0; i < 1000 && WaitForSingleObject(quit, 0) != WAIT_OBJECT_0; ++i) {
    // An apartment-threaded object is called on its own thread while that thread pumps messages;
    // without this, calls from the parent would not be served.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  RevokeActiveObject(cookie, nullptr);
  CloseHandle(quit);
  info->Release();
  lib->Release();
  CoUninitialize();
  return 0;
}

TEST_F(RunningObjects, AnotherProcesssObjectIsFoundAndCalled) {
  plat::SetMachineSetting("Administrators", u"tester");
  const std::u16string path = mfptest::InstallLibrary("calclib", u"C:\\Program Files\\Calc");
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), nullptr), S_OK);  // ICalc marshalled from it
  lib->Release();
  // Created before the child starts, so that both sides hold the same event.
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, u"RotTestQuit");
  ASSERT_NE(quit, nullptr);
  mfptest::Child child("active_calc");
  ASSERT_TRUE(mfptest::WaitForFile(Host("drive_c/active.ready")));

  IUnknown* got = nullptr;
  ASSERT_EQ(GetActiveObject(kMonitor, nullptr, &got), S_OK);
  ICalc* calc = nullptr;
  ASSERT_EQ(got->QueryInterface(IID_ICalc, reinterpret_cast<void**>(&calc)), S_OK);
  got->Release();
  LONG pid = 0, sum = 0;
  EXPECT_EQ(calc->ProcessId(&pid), S_OK);
  // The method reports the process it runs in: the child's id shows that the call crossed over and
  // was not answered by a local copy.
  EXPECT_EQ(pid, child.pid());
  EXPECT_NE(pid, static_cast<LONG>(::getpid()));
  EXPECT_EQ(calc->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  IDispatch* disp = nullptr;
  ASSERT_EQ(calc->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
  disp->Release();
  // The last proxy is released before the quit signal, while the server is still there to take the
  // release.
  calc->Release();

  SetEvent(quit);
  // Waiting for the exit puts the next lookup after the child's revocation.
  EXPECT_EQ(child.Wait().exit_code, 0);
  CloseHandle(quit);
  // Revoked when the other process ended its registration.
  EXPECT_EQ(GetActiveObject(kMonitor, nullptr, &got), MK_E_UNAVAILABLE);
}

// Registers args[1] calculators as the active object of kMonitor, writes the file args[0]
// when ready, revokes the first registration when the event "RotRevoke-<args[0]>" is set
// (writing args[0] + ".revoked"), and ends at "RotQuit-<args[0]>".
MFPTEST_CHILD(active_calcs) {
  if (args.size() != 2 || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  if (FAILED(LoadTypeLib(u"C:\\Program Files\\Calc\\calclib.dll", &lib)) ||
      FAILED(lib->GetTypeInfoOfGuid(IID_ICalc, &info)))
    return 2;
  std::vector<DWORD> cookies;
  // With args[1] at "2" this makes two objects under one class. FAILED lets success codes through,
  // among them the one the table gives for a name already registered.
  for (int i = 0; i < std::stoi(args[1]); ++i) {
    auto* calc = new Calc(info);
    DWORD cookie = 0;
    if (FAILED(RegisterActiveObject(calc, kMonitor, ACTIVEOBJECT_STRONG, &cookie))) return 3;
    calc->Release();
    cookies.push_back(cookie);
  }
  const std::u16string tag = plat::FromUtf8(args[0]);
  // The tag is part of each event name, so two children running at once can be signalled
  // separately.
  HANDLE revoke = CreateEventW(nullptr, TRUE, FALSE, (u"RotRevoke-" + tag).c_str());
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, (u"RotQuit-" + tag).c_str());
  const std::u16string ready = u"C:\\" + tag;
  if (!plat::WriteWholeFile(ready.c_str(), "1")) return 4;
  for (int i = 0; i < 2000 && WaitForSingleObject(quit, 0) != WAIT_OBJECT_0; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The empty check comes first, so a signal with no registration left does nothing; front() is
    // the earliest one.
    if (!cookies.empty() && WaitForSingleObject(revoke, 0) == WAIT_OBJECT_0) {
      if (FAILED(RevokeActiveObject(cookies.front(), nullptr))) return 5;
      cookies.erase(cookies.begin());
      // The event is manual-reset: left set, it would revoke the next registration on the next
      // pass. Resetting before the file is written also keeps a signal sent in answer to that
      // file.
      ResetEvent(revoke);
      if (!plat::WriteWholeFile((ready + u".revoked").c_str(), "1")) return 6;
    }
    Sleep(10);
  }
  // Revokes what is left: one of two after a single signal, none if the only registration is
  // already gone.
  for (DWORD c : cookies) RevokeActiveObject(c, nullptr);
  CloseHandle(revoke);
  CloseHandle(quit);
  info->Release();
  lib->Release();
  CoUninitialize();
  return 0;
}

// The process whose active object GetActiveObject reaches now; 0 when none answers.
LONG ActiveCalcProcess() {
  IUnknown* got = nullptr;
  if (GetActiveObject(kMonitor, nullptr, &got) != S_OK || !got) return 0;
  ICalc* calc = nullptr;
  LONG pid = 0;
  if (SUCCEEDED(got->QueryInterface(IID_ICalc, reinterpret_cast<void**>(&calc)))) {
    // If this call fails, pid stays 0, so an unreachable object counts the same as none
    // registered.
    calc->ProcessId(&pid);
    calc->Release();
  }
  got->Release();
  return pid;
}

// Adds to the base fixture the installed and registered calculator library, which calls between
// processes need, and the signals that steer active_calcs children by their tag.
class RunningObjectsOfTwoRegistrations : public RunningObjects {
 protected:
  void SetUp() override {
    RunningObjects::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    const std::u16string path = mfptest::InstallLibrary("calclib", u"C:\\Program Files\\Calc");
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, path.c_str(), nullptr), S_OK);
    lib->Release();
  }
  // Sets the child's event `what` ("RotRevoke" or "RotQuit").
  static void Signal(const char16_t* what, const std::string& tag) {
    // Opens the event the child made. Call this only after the child's ready file has appeared:
    // before that, closing the sole handle would destroy the event and lose the signal.
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, (std::u16string(what) + u"-" + plat::FromUtf8(tag)).c_str());
    ASSERT_NE(e, nullptr);
    SetEvent(e);
    CloseHandle(e);
  }
  void Revoke(const std::string& tag) {
    Signal(u"RotRevoke", tag);
    // Waits for the child's confirmation, so a lookup after this call sees the table without that
    // registration.
    ASSERT_TRUE(mfptest::WaitForFile(Host("drive_c/" + tag + ".revoked")));
  }
};

TEST_F(RunningObjectsOfTwoRegistrations, TheSecondOfOneProcessStaysReachableWhenTheFirstIsRevoked) {
  mfptest::Child child("active_calcs", {"twice", "2"});
  ASSERT_TRUE(mfptest::WaitForFile(Host("drive_c/twice")));
  EXPECT_EQ(ActiveCalcProcess(), child.pid());
  Revoke("twice");
  // Same process id as before, now answered by the child's second object.
  EXPECT_EQ(ActiveCalcProcess(), child.pid());
  Signal(u"RotQuit", "twice");
  EXPECT_EQ(child.Wait().exit_code, 0);
  EXPECT_EQ(ActiveCalcProcess(), 0);
}

TEST_F(RunningObjectsOfTwoRegistrations, TwoProcessesOfOneNameTheEarlierIsFoundAndEitherOutlivesTheOther) {
  // Whichever registration is revoked, the other one answers.
  for (const bool revoke_earlier : {true, false}) {
    SCOPED_TRACE(revoke_earlier ? "the earlier revoked" : "the later revoked");
    // Each round has its own tags: the files of the first round are still there, and reusing a
    // name would make WaitForFile return before the new child is ready.
    const std::string a = revoke_earlier ? "a1" : "a2", b = revoke_earlier ? "b1" : "b2";
    mfptest::Child first("active_calcs", {a, "1"});
    // Waiting here before starting the second child fixes which registration is the earlier.
    ASSERT_TRUE(mfptest::WaitForFile(Host("drive_c/" + a)));
    mfptest::Child second("active_calcs", {b, "1"});
    ASSERT_TRUE(mfptest::WaitForFile(Host("drive_c/" + b)));
    EXPECT_EQ(ActiveCalcProcess(), first.pid());  // the earlier registration answers
    Revoke(revoke_earlier ? a : b);
    // Round one revokes a1, so the second process answers; round two revokes b2, so the first
    // still does.
    EXPECT_EQ(ActiveCalcProcess(), revoke_earlier ? second.pid() : first.pid());
    Signal(u"RotQuit", a);
    Signal(u"RotQuit", b);
    EXPECT_EQ(first.Wait().exit_code, 0);
    EXPECT_EQ(second.Wait().exit_code, 0);
    // No registration may remain, or the next round would find it as the earlier one.
    EXPECT_EQ(ActiveCalcProcess(), 0);
  }
}

TEST_F(RunningObjects, AnIndexOfAProcessThatDiedFindsNothing) {
  mfptest::InstallLibrary("calclib", u"C:\\Program Files\\Calc");
  // Nothing sets the quit event in this test, so the child is still in its loop, with its object
  // registered, when it is killed.
  mfptest::Child child("active_calc");
  ASSERT_TRUE(mfptest::WaitForFile(Host("drive_c/active.ready")));
  // Killed with its registration in place: the index names a server that is gone.
  child.Kill();
  // Makes sure the process is gone before the lookup. The exit code is ignored, since a killed
  // child does not end with 0.
  child.Wait();
  const auto indexes = [&] {
    int n = 0;
    std::error_code ec;
    // Counts the entries below run/com whose names begin with "rot-"; rfind from position 0 is a
    // prefix test that adds 1 or 0. The error code ends the walk without throwing, so a missing
    // directory counts as 0.
    for (std::filesystem::recursive_directory_iterator it(Host("run/com"), ec), end; !ec && it != end; it.increment(ec))
      n += it->path().filename().string().rfind("rot-", 0) == 0;
    return n;
  };
  // Shows that the kill left the index behind; without this, the 0 after the lookup would prove
  // nothing.
  EXPECT_EQ(indexes(), 1);
  IUnknown* got = nullptr;
  EXPECT_EQ(GetActiveObject(kMonitor, nullptr, &got), MK_E_UNAVAILABLE);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(indexes(), 0) << "the dead process's index is removed when it is met";
  EXPECT_EQ(GetActiveObject(kMonitor, nullptr, &got), MK_E_UNAVAILABLE);
}

}  // namespace
