// Temporary folders of browser runs and the clean-up walk over the registry list.
#include <gtest/gtest.h>

#include <fstream>

#include <mfptest/root.h>
#include <plat/unicode.h>

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/synchapi.h>
#include <win/winreg.h>

#include "boxbrowse/backend.h"

namespace {

// Drives the clean-up code from both ends: a session object that makes and removes its own folder,
// and a worker thread that goes through the folder names stored as registry values. Tests put
// folders on the host side with Temp and registry entries with List, run the walk to its end with
// RunWalk, then check disk and registry separately, since a folder and its entry can outlive each
// other. Temp and the C:\Users\tester paths name the same place, so both must change together.
class TempCleanup : public mfptest::TestRoot {
 protected:
  std::filesystem::path Temp(const std::string& name = "") {
    return Host("drive_c/Users/tester/AppData/Local/Temp/" + name);
  }
  // The value's name carries the folder name and its data the state: the walk takes entries with 0
  // and leaves those with 1. For a type other than REG_DWORD, `data` is ignored.
  void List(const std::u16string& name, DWORD type, DWORD data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    if (type == REG_DWORD) {
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    } else {
      // 4 bytes are the character 0 and its terminator, two bytes each.
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"0"), 4);
    }
    RegCloseKey(key);
  }
  // Tells whether a value of that name exists, whatever its type or data; a missing key counts as
  // not listed.
  bool Listed(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTempListKey, 0, KEY_READ, &key) != 0) return false;
    DWORD type = 0, size = 0;
    bool found = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == 0;
    RegCloseKey(key);
    return found;
  }
  // The walk runs on its own thread, so its results may be checked only after the worker handle is
  // signalled. The caller owns the returned object, and deleting it must also clear g_pCleanup. A
  // failed ASSERT here leaves this helper, not the calling test.
  void RunWalk() {
    CSHLIBCleanup* c = CSHLIBCleanup::StartTempCleanup();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(WaitForSingleObject(c->m_hWorker, 20000), WAIT_OBJECT_0);
    delete c;
    EXPECT_EQ(g_pCleanup, nullptr);
  }
};

TEST_F(TempCleanup, SessionFolderIsMadeAndRemoved) {
  CSHLIBCleanup c;
  std::string path;
  ASSERT_TRUE(c.GetSessionFolder(&path));
  std::string temp = plat::ToUtf8(u"C:\\Users\\tester\\AppData\\Local\\Temp\\");
  // rfind with position 0 matches at the start only, so this is a prefix test.
  ASSERT_EQ(path.rfind(temp, 0), 0u) << path;
  std::string name = path.substr(temp.size());
  EXPECT_TRUE(CSHLIBCleanup::IsSessionFolderName(plat::FromUtf8(name))) << name;
  EXPECT_TRUE(std::filesystem::is_directory(Temp(name)));
  // A second call must return the same folder, not make another.
  std::string again;
  ASSERT_TRUE(c.GetSessionFolder(&again));
  EXPECT_EQ(again, path);
  // Removal has to cope with a folder that still holds files.
  std::ofstream(Temp(name + "/page.bmp")) << "x";
  EXPECT_TRUE(c.RemoveSessionFolder());
  EXPECT_FALSE(std::filesystem::exists(Temp(name)));
}

TEST_F(TempCleanup, FolderThatCannotBeRemovedIsListedForLater) {
  CSHLIBCleanup::StartTempCleanup();
  delete g_pCleanup;
  CSHLIBCleanup c;
  std::string path;
  ASSERT_TRUE(c.GetSessionFolder(&path));
  // The bare name, without the path, is what gets listed in the registry.
  std::string name = c.m_strFolderName;
  std::filesystem::create_directories(Temp(name + "/sub"));  // not searched recursively
  EXPECT_FALSE(c.RemoveSessionFolder());
  EXPECT_TRUE(Listed(plat::FromUtf8(name)));
}

// One entry for each outcome: folder already gone, folder with a file, folder with a subfolder,
// data 1, a name that leads out of Temp, and a value that is not a DWORD.
TEST_F(TempCleanup, WalkRemovesOnlyOurListedFolders) {
  const std::u16string gone = u"Folder0b1c2d3e-0000-4000-8000-000000000001";
  const std::u16string full = u"Folder0b1c2d3e-0000-4000-8000-000000000002";
  const std::u16string nested = u"Folder0b1c2d3e-0000-4000-8000-000000000003";
  const std::u16string kept = u"Folder0b1c2d3e-0000-4000-8000-000000000004";
  std::filesystem::create_directories(Temp(plat::ToUtf8(full)));
  std::ofstream(Temp(plat::ToUtf8(full) + "/a.tif")) << "x";
  std::filesystem::create_directories(Temp(plat::ToUtf8(nested) + "/sub"));
  std::filesystem::create_directories(Temp(plat::ToUtf8(kept)));
  // Outside input naming another folder: never made a path.
  std::filesystem::create_directories(Host("drive_c/Users/tester/AppData/Local/victim"));
  std::ofstream(Host("drive_c/Users/tester/AppData/Local/victim/keep.txt")) << "x";
  List(gone, REG_DWORD, 0);
  List(full, REG_DWORD, 0);
  List(nested, REG_DWORD, 0);
  List(kept, REG_DWORD, 1);
  // Appended to the Temp path, this would resolve to the victim folder made above.
  List(u"..\\victim", REG_DWORD, 0);
  List(u"Folder-text", REG_SZ, 0);
  RunWalk();
  // With no folder left to remove, the entry is dropped as done.
  EXPECT_FALSE(Listed(gone));
  EXPECT_FALSE(Listed(full));
  EXPECT_FALSE(std::filesystem::exists(Temp(plat::ToUtf8(full))));
  // A failed removal keeps the entry, so a later walk can try again.
  EXPECT_TRUE(Listed(nested));
  EXPECT_TRUE(std::filesystem::exists(Temp(plat::ToUtf8(nested))));
  EXPECT_TRUE(Listed(kept));
  EXPECT_TRUE(std::filesystem::exists(Temp(plat::ToUtf8(kept))));
  EXPECT_TRUE(Listed(u"..\\victim"));
  EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/AppData/Local/victim/keep.txt")));
  EXPECT_TRUE(Listed(u"Folder-text"));
}

TEST_F(TempCleanup, FolderWithAFileHeldOpenStaysListed) {
  const std::u16string held = u"Folder0b1c2d3e-0000-4000-8000-00000000000a";
  const std::u16string gone = u"Folder0b1c2d3e-0000-4000-8000-00000000000b";
  std::filesystem::create_directories(Temp(plat::ToUtf8(held)));
  std::u16string file = u"C:\\Users\\tester\\AppData\\Local\\Temp\\" + held + u"\\open.pdf";
  // Share mode 0 denies others delete access while the handle is open, so it must stay open until
  // the walk has ended.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Probes whether the open handle really blocks deletion; without that the test would prove
  // nothing.
  if (DeleteFileW(file.c_str())) GTEST_SKIP() << "the platform lets an open file be deleted";
  List(held, REG_DWORD, 0);
  List(gone, REG_DWORD, 0);
  RunWalk();
  EXPECT_TRUE(Listed(held));
  EXPECT_FALSE(Listed(gone));  // the walk went on
  CloseHandle(h);
}

// A valid name is "Folder" in that exact case plus 36 characters grouped 8-4-4-4-12, hex digits in
// either case. The rejected ones include a last group of 11 or 13 digits and a 0 in place of the
// first hyphen, which keeps the length right.
TEST_F(TempCleanup, SessionFolderNames) {
  const std::pair<const char16_t*, bool> names[] = {
      {u"Folder0b1c2d3e-0000-4000-8000-000000000001", true},
      {u"Folder0B1C2D3E-0000-4000-8000-00000000000F", true},
      {u"Folder0b1c2d3e-0000-4000-8000-00000000000", false},
      {u"Folder0b1c2d3e-0000-4000-8000-0000000000012", false},
      {u"Folder0b1c2d3e00000-4000-8000-000000000001", false},
      {u"Folder..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x", false},
      {u"folder0b1c2d3e-0000-4000-8000-000000000001", false},
      {u"", false},
  };
  for (auto [name, ok] : names) EXPECT_EQ(CSHLIBCleanup::IsSessionFolderName(name), ok) << plat::ToUtf8(name);
}

}  // namespace
