/*
 * Drives the Windows-style loader calls against small test libraries and checks handles, error
 * codes and exports. A typical test installs a library at a Windows path, loads it, looks at the
 * result and frees it; the installation has to come first, since the load searches for that file.
 * The libraries' entries append "attach" and "detach" to a log under the test root, and the
 * fixture reads that log back, so reference counting shows up as the number and order of lines.
 * Tables of cases cover export lookup and load errors, and one test uses a child process because
 * it needs a different user identity.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "loader/builtin_modules.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/security.h"
#include "win/userenv.h"

namespace {

using AddFn = int (*)(int, int);

class Loader : public mfptest::TestRoot {
 protected:
  // Gives the log's lines in the order written. If the file does not exist the stream fails to
  // open, the loop ends at once and the result is empty, which is how a test can show that an
  // entry did not run. The log is named after the library as built, not after the installed file,
  // so two copies of ldtest write to the same one.
  std::vector<std::string> Log(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(root() / (name + ".log"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

TEST_F(Loader, OneModuleForEveryNameOfTheFileWithOneAttachAndOneDetach) {
  EXPECT_EQ(mfptest::InstallLibrary("ldtest", u"C:\\Windows\\System32"), u"C:\\Windows\\System32\\ldtest.dll");
  // This load and the two below each take a reference on the same module, so three FreeLibrary
  // calls are owed before the detach.
  HMODULE a = LoadLibraryW(u"ldtest.dll");
  ASSERT_NE(a, nullptr) << GetLastError();
  HMODULE b = LoadLibraryW(u"LDTEST");  // no extension, other case
  HMODULE c = LoadLibraryW(u"c:\\windows\\system32\\LdTest.DLL");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // GetModuleHandleW takes no reference, so this lookup adds nothing to the count that the frees
  // below work off.
  EXPECT_EQ(GetModuleHandleW(u"LDTEST.dll"), a);
  // The entry got the same handle.
  auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(a, "LdInstance"));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), a);
  WCHAR name[MAX_PATH];
  // The count leaves out the NUL: 20 characters for "C:\Windows\System32\" plus 10 for
  // "ldtest.dll" make 30.
  EXPECT_EQ(GetModuleFileNameW(a, name, MAX_PATH), 30u);
  EXPECT_EQ(std::u16string(name), u"C:\\Windows\\System32\\ldtest.dll");
  EXPECT_EQ(Log("ldtest"), (std::vector<std::string>{"attach"}));

  // The count goes from 3 to 2 to 1 here, and the log must still show the attach alone. The third
  // free brings it to 0 and runs the detach.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(Log("ldtest"), (std::vector<std::string>{"attach"}));
  EXPECT_TRUE(FreeLibrary(c));
  EXPECT_EQ(Log("ldtest"), (std::vector<std::string>{"attach", "detach"}));
  // Freed: the handle and the name are gone.
  EXPECT_EQ(GetModuleHandleW(u"ldtest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The handle is stale by now, so the loader has to recognise it as unknown and report failure
  // instead of detaching a second time.
  EXPECT_FALSE(FreeLibrary(a));
  // A new load is a new attach.
  HMODULE d = LoadLibraryW(u"ldtest");
  ASSERT_NE(d, nullptr);
  FreeLibrary(d);
  EXPECT_EQ(Log("ldtest"), (std::vector<std::string>{"attach", "detach", "attach", "detach"}));
}

TEST_F(Loader, AFullPathLoadsAFileOutsideTheSearchOrder) {
  const auto path = mfptest::InstallLibrary("ldtest", u"C:\\Program Files\\Tools", u"tools.dll");
  ASSERT_EQ(path, u"C:\\Program Files\\Tools\\tools.dll");
  // The file exists, but its directory is not among those searched for a bare name, so only the
  // full path can load it.
  EXPECT_EQ(LoadLibraryW(u"tools.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE m = LoadLibraryW(path.c_str());
  ASSERT_NE(m, nullptr) << GetLastError();
  // Another copy of the same library is another module, with its own state.
  mfptest::InstallLibrary("ldtest", u"C:\\Windows\\System32");
  HMODULE sys = LoadLibraryW(u"ldtest.dll");
  ASSERT_NE(sys, nullptr);
  EXPECT_NE(sys, m);
  EXPECT_EQ(GetModuleHandleW(path.c_str()), m);
  // Once the module is loaded, its base name without extension is enough to find it, although the
  // same bare name could not load it above.
  EXPECT_EQ(GetModuleHandleW(u"tools"), m);
  auto add = reinterpret_cast<AddFn>(GetProcAddress(m, "LdAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // Different addresses for the same export show that the two files are mapped as separate images,
  // not as one image behind two handles.
  EXPECT_NE(reinterpret_cast<void*>(add), reinterpret_cast<void*>(GetProcAddress(sys, "LdAdd")));
  FreeLibrary(sys);
  FreeLibrary(m);
  EXPECT_EQ(Log("ldtest"), (std::vector<std::string>{"attach", "attach", "detach", "detach"}));
}

// One lookup and its expected outcome. The operands 6 and 7 give a nonzero result for both
// functions, which leaves 0 free to mean that the lookup must fail.
struct ExportCase {
  const char* label;
  const char* name;  // null: by ordinal
  WORD ordinal;
  int expect;  // LdAdd(6, 7) = 13, LdMul(6, 7) = 42, 0 = not found
};

class LoaderExports : public Loader, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(LoaderExports, AreFoundByNameDecoratedNameAndOrdinal) {
  mfptest::InstallLibrary("ldtest", u"C:\\Windows\\System32");
  HMODULE m = LoadLibraryW(u"ldtest");
  ASSERT_NE(m, nullptr);
  const auto& c = GetParam();
  // Cleared so that the code checked after a failed lookup comes from GetProcAddress and is not
  // left over from the load.
  SetLastError(0);
  // MAKEINTRESOURCEA carries the ordinal in the pointer's low word, which is how GetProcAddress
  // tells a number from a name.
  FARPROC p = GetProcAddress(m, c.name ? c.name : MAKEINTRESOURCEA(c.ordinal));
  if (c.expect) {
    ASSERT_NE(p, nullptr) << c.label;
    EXPECT_EQ(reinterpret_cast<AddFn>(p)(6, 7), c.expect) << c.label;
  } else {
    EXPECT_EQ(p, nullptr) << c.label;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << c.label;
  }
  FreeLibrary(m);
}

// In "_LdAdd@8" the 8 is the size in bytes of two 4-byte arguments, as stdcall decoration has it.
// The last two cases guard against a lookup that falls through to the libraries ldtest is linked
// with, as a plain dlsym on its handle would.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderExports,
    ::testing::Values(ExportCase{"plain", "LdAdd", 0, 13}, ExportCase{"decorated", "_LdAdd@8", 0, 13},
                      ExportCase{"decorated without underscore", "LdMul@8", 0, 42},
                      ExportCase{"ordinal 1", nullptr, 1, 13}, ExportCase{"ordinal 7", nullptr, 7, 42},
                      ExportCase{"missing", "LdDiv", 0, 0}, ExportCase{"bad decoration", "_LdAdd@x", 0, 0},
                      ExportCase{"case matters", "ldadd", 0, 0}, ExportCase{"undeclared ordinal", nullptr, 2, 0},
                      ExportCase{"a dependency's export", "LoadLibraryW", 0, 0},
                      ExportCase{"the C library's", "malloc", 0, 0}));

TEST_F(Loader, TheExportsEntryAndOrdinalsOfADependencyAreNotTheLibrarys) {
  // ldplain links ldtest: the dynamic linker loads ldtest for it, but its names stay ldtest's.
  mfptest::InstallLibrary("ldplain", u"C:\\Windows\\System32");
  HMODULE m = LoadLibraryW(u"ldplain");
  ASSERT_NE(m, nullptr) << GetLastError();
  auto twice = reinterpret_cast<int (*)(int)>(GetProcAddress(m, "PlainTwice"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  // A symbol search on ldplain's handle also reaches ldtest, so the loader must reject names,
  // ordinals and an entry point that come from the dependency.
  EXPECT_EQ(GetProcAddress(m, "LdAdd"), nullptr);
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetProcAddress(m, "DllMain"), nullptr);
  FreeLibrary(m);
  // The dynamic linker mapped ldtest, not LoadLibraryW, so its entry was not called and there is
  // no log to read.
  EXPECT_TRUE(Log("ldtest").empty());
}

TEST_F(Loader, AnEntryThatRefusesFailsTheLoadAndIsDetached) {
  mfptest::InstallLibrary("ldrefuse", u"C:\\Windows\\System32");
  EXPECT_EQ(LoadLibraryW(u"ldrefuse.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // The entry is called for the detach even though it refused the attach, and the module is then
  // dropped, so its name is no longer found below.
  EXPECT_EQ(Log("ldrefuse"), (std::vector<std::string>{"attach", "detach"}));
  EXPECT_EQ(GetModuleHandleW(u"ldrefuse.dll"), nullptr);
  // As a data file its code never runs.
  HMODULE data = LoadLibraryExW(u"ldrefuse.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr) << GetLastError();
  EXPECT_EQ(GetProcAddress(data, "RefuseValue"), nullptr);
  EXPECT_TRUE(FreeLibrary(data));
  // Still the two lines of the refused load: the data-file load and its release added none.
  EXPECT_EQ(Log("ldrefuse").size(), 2u);
}

TEST_F(Loader, BareNamesAreSearchedInTheWindowsDirectoryBeforeTheCurrentDirectory) {
  std::filesystem::create_directories(Host("drive_c/Work"));
  DWORD err = 0;
  ASSERT_TRUE(plat::SetCurrentDirectoryPath(u"C:\\Work", &err));
  // Two different libraries share the name order.dll, so the outcome tells which one was found:
  // ldtest loads and exports LdAdd, ldrefuse fails in its entry.
  mfptest::InstallLibrary("ldtest", u"C:\\Windows", u"order.dll");
  mfptest::InstallLibrary("ldrefuse", u"C:\\Work", u"order.dll");
  HMODULE m = LoadLibraryW(u"order");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "LdAdd"), nullptr);
  FreeLibrary(m);
  // The module was freed first, so the next load has to search the directories again instead of
  // returning the one already loaded.
  std::filesystem::remove(Host("drive_c/Windows/order.dll"));
  EXPECT_EQ(LoadLibraryW(u"order"), nullptr);  // now the current directory's copy
  // This code, and not ERROR_MOD_NOT_FOUND, proves that the copy in the current directory was
  // found and its entry run.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
}

struct LoadError {
  const char16_t* name;
  DWORD error;
};

class LoaderErrors : public Loader, public ::testing::WithParamInterface<LoadError> {};

TEST_P(LoaderErrors, AreThePlatformsCodes) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load reads it.
  std::ofstream(Host("drive_c/Windows/System32/text.dll")) << "not a library";
  // A directory with a library's name counts as not found, while the text file above is found and
  // refused for its format.
  std::filesystem::create_directories(Host("drive_c/Windows/System32/folder.dll"));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(GetParam().name), nullptr);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderErrors,
                         ::testing::Values(LoadError{u"nosuch.dll", ERROR_MOD_NOT_FOUND},
                                           LoadError{u"C:\\Windows\\nosuch.dll", ERROR_MOD_NOT_FOUND},
                                           LoadError{u"C:\\NoDir\\x.dll", ERROR_MOD_NOT_FOUND},
                                           LoadError{u"CALWIN32.DLL", ERROR_MOD_NOT_FOUND},
                                           LoadError{u"folder.dll", ERROR_MOD_NOT_FOUND},
                                           LoadError{u"text.dll", ERROR_BAD_EXE_FORMAT},
                                           LoadError{u"C:\\Windows\\System32\\TEXT.DLL", ERROR_BAD_EXE_FORMAT},
                                           LoadError{u"", ERROR_INVALID_PARAMETER}));

// Subtraction depends on the order of the arguments: 9 and 2 give 7, but swapped they would give
// -7.
int FakeExport(int a, int b) { return a - b; }

TEST_F(Loader, BuiltInModulesAreFoundByNameAndServeTheirExports) {
  HMODULE userenv = LoadLibraryW(u"USERENV.DLL");
  ASSERT_NE(userenv, nullptr);
  // The full System32 path leads to the same built-in module without a file being installed there.
  // It is a second reference, hence the two frees below.
  EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\userenv.dll"), userenv);
  // The export is the very function linked into this program, not a wrapper around it.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(userenv, "GetUserProfileDirectoryW")),
            reinterpret_cast<void*>(&GetUserProfileDirectoryW));
  FreeLibrary(userenv);
  FreeLibrary(userenv);

  HMODULE iphlp = LoadLibraryW(u"Iphlpapi.dll");
  ASSERT_NE(iphlp, nullptr);
  EXPECT_NE(GetProcAddress(iphlp, "GetAdaptersAddresses"), nullptr);
  EXPECT_NE(GetProcAddress(iphlp, "GetInterfaceInfo"), nullptr);
  EXPECT_EQ(GetProcAddress(iphlp, "GetIpAddrTable"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(iphlp);

  HMODULE mpr = LoadLibraryW(u"MPR.DLL");
  ASSERT_NE(mpr, nullptr);
  auto get_user = reinterpret_cast<DWORD (*)(LPCWSTR, LPWSTR, LPDWORD)>(GetProcAddress(mpr, "WNetGetUserW"));
  ASSERT_NE(get_user, nullptr);
  WCHAR user[16];
  // Too small on purpose. The call fails and writes back the size needed, 6 characters of "tester"
  // plus the NUL, and the second call passes that 7 and succeeds.
  DWORD n = 3;
  EXPECT_EQ(get_user(nullptr, user, &n), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(get_user(nullptr, user, &n), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(std::u16string(user), u"tester");
  FreeLibrary(mpr);

  plat::RegisterBuiltinModule(u"fake", {{"Sub", reinterpret_cast<void*>(&FakeExport), 3}});
  HMODULE fake = LoadLibraryW(u"FAKE.dll");
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFn>(GetProcAddress(fake, MAKEINTRESOURCEA(3)))(9, 2), 7);
  // Built-in modules accept the decorated form too: "_Sub@8" leads to the table's "Sub".
  EXPECT_EQ(reinterpret_cast<AddFn>(GetProcAddress(fake, "_Sub@8"))(9, 2), 7);
  WCHAR name[MAX_PATH];
  GetModuleFileNameW(fake, name, MAX_PATH);
  EXPECT_EQ(std::u16string(name), u"C:\\Windows\\System32\\FAKE.DLL");
  FreeLibrary(fake);
  // The registration outlives the module handle, so it is taken back here; the load that follows
  // shows that the name is gone.
  EXPECT_TRUE(plat::UnregisterBuiltinModule(u"FAKE.DLL"));
  EXPECT_EQ(LoadLibraryW(u"fake"), nullptr);
}

// A service of the system account whose thread works for "tester": it finds the profile
// call by name, as a driver does, and asks it about both tokens.
MFPTEST_CHILD(system_profiles) {
  // Each step that can fail returns its own code, 10 to 14, so the parent's exit-code check tells
  // where the child stopped.
  HMODULE userenv = LoadLibraryW(u"USERENV.DLL");
  if (!userenv) return 10;
  using ProfileFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);
  auto profile = reinterpret_cast<ProfileFn>(GetProcAddress(userenv, "GetUserProfileDirectoryW"));
  if (!profile) return 11;
  // Changes the identity of this thread alone. The process token still belongs to the system
  // account, so the two tokens below name different users.
  plat::SetThreadImpersonation(u"tester");
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process)) return 12;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread)) return 13;
  // The thread's token comes first, and the parent compares the two printed lines in this order.
  for (HANDLE token : {thread, process}) {
    WCHAR dir[MAX_PATH] = {};
    // Set again on each pass because the call uses it both as the buffer size and as the returned
    // length.
    DWORD size = MAX_PATH;
    if (!profile(token, dir, &size)) return 14;
    std::printf("%s\n", plat::ToUtf8(dir).c_str());
    CloseHandle(token);
  }
  FreeLibrary(userenv);
  return 0;
}

TEST_F(Loader, ASystemServiceFindsTheProfileCallByNameForBothTokens) {
  const auto r = mfptest::RunChild("system_profiles", {}, 30000, {"MFP_USER=SYSTEM"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "C:\\Users\\tester\nC:\\Windows\\system32\\config\\systemprofile\n");
}

TEST_F(Loader, TheProgramsFileNameIsAWindowsPathAndTruncatesAsThePlatformDoes) {
  WCHAR buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  const std::u16string full(buf, n);
  EXPECT_EQ(full, u"C:\\Windows\\System32\\platform_tests_loader.exe");
  EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(u"platform_tests_loader.exe"));
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  SetLastError(0);
  // Five places hold "C:\W" and the NUL. On truncation the call returns the buffer size, 5, and
  // not the 4 characters copied, so the return value alone does not give the string's length.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), u"C:\\W");
  char ansi[8];
  EXPECT_EQ(GetModuleFileNameA(nullptr, ansi, sizeof ansi), 8u);
  EXPECT_STREQ(ansi, "C:\\Wind");
}

}  // namespace
