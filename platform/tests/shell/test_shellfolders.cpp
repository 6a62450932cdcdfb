// Special folders: fixed places of the root and of the running user's profile; missing ones are
// made only when asked.
#include <gtest/gtest.h>

#include <filesystem>

#include "mfptest/root.h"
#include "win/fileapi.h"
#include "win/shlobj.h"

namespace {

// Checks SHGetFolderPathW by asking for folder numbers through the helper Folder and comparing
// both the path and the HRESULT. Flags combined with the number decide what happens when the
// folder is absent.
class ShellFolders : public mfptest::TestRoot {};

std::u16string Folder(int csidl, HRESULT* hr = nullptr) {
  // Starting from "junk" means an empty result proves that the failing call cleared the buffer.
  WCHAR path[MAX_PATH] = u"junk";
  const HRESULT r = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  if (hr) *hr = r;
  return path;
}

TEST_F(ShellFolders, FoldersLieInTheRootAndTheUsersProfile) {
  struct Case {
    int csidl;
    const char16_t* path;
  };
  const Case cases[] = {
      {CSIDL_PERSONAL, u"C:\\Users\\tester\\Documents"},
      {CSIDL_DESKTOPDIRECTORY, u"C:\\Users\\tester\\Desktop"},
      {CSIDL_APPDATA, u"C:\\Users\\tester\\AppData\\Roaming"},
      {CSIDL_LOCAL_APPDATA, u"C:\\Users\\tester\\AppData\\Local"},
      {CSIDL_PROFILE, u"C:\\Users\\tester"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
      {CSIDL_WINDOWS, u"C:\\Windows"},
      {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
  };
  for (const Case& c : cases) {
    // Starting from a failure code shows that S_OK came from the call.
    HRESULT hr = E_FAIL;
    EXPECT_EQ(c.path, Folder(c.csidl, &hr)) << c.csidl;
    EXPECT_EQ(S_OK, hr) << c.csidl;
  }
}

TEST_F(ShellFolders, MissingFoldersAreMadeOnlyWhenAsked) {
  HRESULT hr = S_OK;
  // Without a flag, a folder that does not exist yields E_FAIL and an empty path.
  EXPECT_EQ(u"", Folder(CSIDL_PROGRAM_FILES, &hr));
  EXPECT_EQ(E_FAIL, hr);
  // CSIDL_FLAG_DONT_VERIFY gives the path without looking for the folder or making it, as the
  // check on the disk confirms.
  EXPECT_EQ(u"C:\\Program Files", Folder(CSIDL_PROGRAM_FILES | CSIDL_FLAG_DONT_VERIFY, &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Program Files")));
  EXPECT_EQ(u"C:\\Users\\Public\\Documents", Folder(CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_TRUE(std::filesystem::is_directory(Host("drive_c/Users/Public/Documents")));
}

TEST_F(ShellFolders, UnknownFoldersAndOtherUsersTokensAreRefused) {
  HRESULT hr = S_OK;
  EXPECT_EQ(u"", Folder(0x7F, &hr));
  EXPECT_EQ(E_INVALIDARG, hr);
  WCHAR path[MAX_PATH];
  // The folder number is valid here, so the refusal comes from the non-null token.
  EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, reinterpret_cast<HANDLE>(0x44), 0, path));
  EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, nullptr));
}

}  // namespace
