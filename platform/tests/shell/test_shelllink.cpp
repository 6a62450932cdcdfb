// Shell links: the CLSID_ShellLink object created through the object model, its texts and
// numbers kept in a link file and read back, folder shortcuts resolved as a save dialog does,
// and damaged or over-long link files refused without touching the object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "shell/linkfile.h"
#include "win/objbase.h"
#include "win/shlobj.h"

namespace {

using plat::shell::LinkData;

// Drives the shell link object through its COM interfaces and checks the link file format beneath
// it. Tests set values through IShellLinkW or IShellLinkA, save them through IPersistFile, and
// load them into a second object to show that they came from the file. COM must be initialized
// before a link is made, which SetUp does for these tests, and interface pointers are released by
// hand before TearDown closes COM. The byte helpers Le16, Header and Text build link files piece
// by piece, so that damaged ones can be given both to Load and to ReadLinkFile.
class ShellLinkTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // A failed ASSERT in SetUp keeps the test body from running without COM.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    std::filesystem::create_directories(Host("drive_c/Downloads/box"));
    std::filesystem::create_directories(Host("drive_c/Users/tester/Documents/Scans"));
  }
  void TearDown() override {
    // COM is closed before the base class takes down the root, the reverse of the order in SetUp.
    CoUninitialize();
    TestRoot::TearDown();
  }

  // A new link object; the test owns the reference.
  IShellLinkW* NewLink() {
    IShellLinkW* link = nullptr;
    // EXPECT does not stop the test, so on failure the null pointer is returned and the caller has
    // to check it.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    return link;
  }
  // Asks the same object for its file interface. QueryInterface adds a reference, so the caller
  // releases this pointer as well as the link.
  static IPersistFile* Persist(IShellLinkW* link) {
    IPersistFile* pf = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)), S_OK);
    return pf;
  }
  void WriteBytes(const std::string& rel, const std::string& bytes) {
    // Binary mode keeps the bytes exact, and opening the stream replaces what an earlier call
    // wrote.
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }

  // The target of a shortcut file as a save dialog reads it: loaded for reading, the path
  // taken with a buffer of 1,024 characters preferring the network form; empty on failure.
  std::u16string ReadTarget(const std::u16string& file) {
    IShellLinkW* link = NewLink();
    if (!link) return {};
    IPersistFile* pf = Persist(link);
    std::u16string result;
    WCHAR buf[1024];
    // GetPath runs only after a successful Load. Comparing with S_OK, not just testing for
    // success, also leaves the result empty when GetPath returns S_FALSE for a link with no
    // target.
    if (pf->Load(file.c_str(), STGM_READ) == S_OK && link->GetPath(buf, 1024, nullptr, SLGP_UNCPRIORITY) == S_OK)
      result = buf;
    pf->Release();
    link->Release();
    return result;
  }
};

TEST_F(ShellLinkTest, TheNarrowFormConvertsThroughTheAnsiCodePageAndCutsAtCharacters) {
  // The code page is set before any narrow text is passed, because the byte pairs below are valid
  // characters in 932 but not in every code page.
  plat::SetMachineSetting("ACP", u"932");
  IShellLinkW* wide = NewLink();
  ASSERT_NE(wide, nullptr);
  IShellLinkA* narrow = nullptr;
  ASSERT_EQ(wide->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&narrow)), S_OK);
  // One object behind both forms.
  IUnknown *a = nullptr, *b = nullptr;
  // COM identity requires that asking for IUnknown gives the same pointer whichever interface is
  // asked, so equal pointers prove there is one object.
  ASSERT_EQ(narrow->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(wide->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();

  EXPECT_EQ(narrow->SetPath("C:\\Downloads\\box"), S_OK);
  // The literal is split because a hex escape takes in all the hex digits that follow: written
  // together, \xa0b would be read as one number.
  EXPECT_EQ(narrow->SetDescription("a\x82\xa0"
                                   "b"),
            S_OK);  // HIRAGANA A in code page 932
  EXPECT_EQ(narrow->SetDescription(nullptr), E_INVALIDARG);
  WCHAR back[32];
  ASSERT_EQ(wide->GetDescription(back, 32), S_OK);
  EXPECT_EQ(std::u16string(back), u"a\u3042b");
  char text[32];
  ASSERT_EQ(narrow->GetDescription(text, 32), S_OK);
  EXPECT_EQ(std::string(text),
            "a\x82\xa0"
            "b");
  // Cut to the buffer without splitting a character: three bytes hold "a" and the ending.
  ASSERT_EQ(narrow->GetDescription(text, 3), S_OK);
  EXPECT_EQ(std::string(text), "a");
  // Four bytes hold "a", the two-byte character and the ending, so just the final "b" is lost.
  ASSERT_EQ(narrow->GetDescription(text, 4), S_OK);
  EXPECT_EQ(std::string(text), "a\x82\xa0");
  // A buffer of size zero has no room even for the ending and is refused.
  EXPECT_EQ(narrow->GetDescription(text, 0), E_INVALIDARG);

  WIN32_FIND_DATAA fd;
  // The fill pattern makes sure that the name and attributes checked below were written by
  // GetPath.
  std::memset(&fd, 0x55, sizeof fd);
  ASSERT_EQ(narrow->GetPath(text, 32, &fd, 0), S_OK);
  EXPECT_EQ(std::string(text), "C:\\Downloads\\box");
  EXPECT_EQ(std::string(fd.cFileName), "box");
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // Eight bytes give seven characters and the ending: "C:\Down". A cut path still returns S_OK, so
  // the caller gets no sign of the loss.
  ASSERT_EQ(narrow->GetPath(text, 8, nullptr, 0), S_OK);
  EXPECT_EQ(std::string(text), "C:\\Down");
  int index = -1;
  EXPECT_EQ(narrow->SetIconLocation("C:\\icons.dll", 3), S_OK);
  ASSERT_EQ(narrow->GetIconLocation(text, 32, &index), S_OK);
  EXPECT_EQ(std::string(text), "C:\\icons.dll");
  EXPECT_EQ(index, 3);
  narrow->Release();
  wide->Release();
}

TEST_F(ShellLinkTest, EverythingSetIsSavedAndLoadedIntoAnotherObject) {
  IShellLinkW* link = NewLink();
  ASSERT_NE(link, nullptr);
  IPersistFile* pf = Persist(link);
  // A fresh object has nothing to save, so IsDirty answers S_FALSE; the first setter turns that to
  // S_OK.
  EXPECT_EQ(pf->IsDirty(), S_FALSE);
  ASSERT_EQ(link->SetPath(u"C:\\Users\\tester\\Documents\\Scans"), S_OK);
  EXPECT_EQ(pf->IsDirty(), S_OK);
  ASSERT_EQ(link->SetArguments(u"/open \"x y\""), S_OK);
  ASSERT_EQ(link->SetWorkingDirectory(u"C:\\Downloads"), S_OK);
  ASSERT_EQ(link->SetDescription(u"Scans \u00e9t\u00e9"), S_OK);
  // The negative index checks that the sign survives the file.
  ASSERT_EQ(link->SetIconLocation(u"C:\\Windows\\System32\\shell.dll", -4), S_OK);
  ASSERT_EQ(link->SetShowCmd(7), S_OK);
  ASSERT_EQ(link->SetHotkey(0x0341), S_OK);
  // TRUE asks the object to remember this file: the dirty state is cleared and GetCurFile names it
  // from then on.
  ASSERT_EQ(pf->Save(u"C:\\Downloads\\scans.lnk", TRUE), S_OK);
  EXPECT_EQ(pf->IsDirty(), S_FALSE);
  LPOLESTR cur = nullptr;
  ASSERT_EQ(pf->GetCurFile(&cur), S_OK);
  EXPECT_EQ(std::u16string(cur), u"C:\\Downloads\\scans.lnk");
  // GetCurFile hands over a string that the caller must free with the COM allocator.
  CoTaskMemFree(cur);
  pf->Release();
  link->Release();

  IShellLinkW* again = NewLink();
  IPersistFile* pf2 = Persist(again);
  // The name differs in case from the one saved, yet finds the same file.
  ASSERT_EQ(pf2->Load(u"c:\\downloads\\SCANS.LNK", STGM_READ | STGM_SHARE_DENY_WRITE), S_OK);
  WCHAR buf[MAX_PATH];
  WIN32_FIND_DATAW fd{};
  EXPECT_EQ(again->GetPath(buf, MAX_PATH, &fd, 0), S_OK);
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\tester\\Documents\\Scans");
  // The find data describes the target itself: Scans is a folder that SetUp made on disk.
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(std::u16string(fd.cFileName), u"Scans");
  EXPECT_EQ(again->GetArguments(buf, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buf), u"/open \"x y\"");
  EXPECT_EQ(again->GetWorkingDirectory(buf, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buf), u"C:\\Downloads");
  EXPECT_EQ(again->GetDescription(buf, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buf), u"Scans \u00e9t\u00e9");
  int icon = 0;
  EXPECT_EQ(again->GetIconLocation(buf, MAX_PATH, &icon), S_OK);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32\\shell.dll");
  EXPECT_EQ(icon, -4);
  int show = 0;
  WORD key = 0;
  EXPECT_EQ(again->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, 7);
  EXPECT_EQ(again->GetHotkey(&key), S_OK);
  EXPECT_EQ(key, 0x0341);
  // Loading fills the object but does not count as a change.
  EXPECT_EQ(pf2->IsDirty(), S_FALSE);
  // A buffer too small cuts the text and still ends it.
  WCHAR small[6];
  EXPECT_EQ(again->GetPath(small, 6, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(small), u"C:\\Us");
  // The item id list names the same target.
  PIDLIST_ABSOLUTE pidl = nullptr;
  ASSERT_EQ(again->GetIDList(&pidl), S_OK);
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, buf));
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\tester\\Documents\\Scans");
  // The list returned by GetIDList belongs to the caller.
  ILFree(pidl);
  pf2->Release();
  again->Release();
}

TEST_F(ShellLinkTest, FreshObjectAndRelativeTarget) {
  IShellLinkW* link = NewLink();
  WCHAR buf[MAX_PATH] = u"junk";
  // With no target set, GetPath returns S_FALSE, which is still a success code to SUCCEEDED, and
  // empties the buffer.
  EXPECT_EQ(link->GetPath(buf, MAX_PATH, nullptr, 0), S_FALSE);
  EXPECT_EQ(buf[0], 0);
  // Resolve, unlike GetPath, reports a missing target as an error.
  EXPECT_EQ(link->Resolve(nullptr, SLR_NO_UI), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  IPersistFile* pf = Persist(link);
  EXPECT_EQ(pf->Save(nullptr, TRUE), E_INVALIDARG);  // no current file yet
  LPOLESTR cur = nullptr;
  EXPECT_EQ(pf->GetCurFile(&cur), S_FALSE);
  // The string is freed in the S_FALSE case too; CoTaskMemFree accepts null.
  CoTaskMemFree(cur);
  CLSID clsid{};
  EXPECT_EQ(pf->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ShellLink);
  // A relative target is made full against the current folder.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Downloads"));
  ASSERT_EQ(link->SetPath(u"box"), S_OK);
  EXPECT_EQ(link->GetPath(buf, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(buf), u"C:\\Downloads\\box");
  // Resolve now succeeds because SetUp made C:\Downloads\box.
  EXPECT_EQ(link->Resolve(nullptr, SLR_NO_UI), S_OK);
  pf->Release();
  link->Release();
}

TEST_F(ShellLinkTest, FolderShortcutResolvesToItsTarget) {
  IShellLinkW* link = NewLink();
  IPersistFile* pf = Persist(link);
  ASSERT_EQ(link->SetPath(u"C:\\Users\\tester\\Documents\\Scans"), S_OK);
  ASSERT_EQ(pf->Save(u"C:\\Downloads\\box\\target.lnk", FALSE), S_OK);
  // The first object is released here, so the target read below must come from the file.
  pf->Release();
  link->Release();

  // The chosen folder "C:\Downloads\box" holds target.lnk: files chosen inside it go to the
  // shortcut's target; a folder without one stays as it is.
  EXPECT_EQ(ReadTarget(u"C:\\Downloads\\box\\target.lnk"), u"C:\\Users\\tester\\Documents\\Scans");
  // No link was saved under this name, so Load fails and ReadTarget gives its empty text.
  EXPECT_EQ(ReadTarget(u"C:\\Downloads\\target.lnk"), u"");

  IShellLinkW* again = NewLink();
  IPersistFile* pf2 = Persist(again);
  ASSERT_EQ(pf2->Load(u"C:\\Downloads\\box\\target.lnk", STGM_READ), S_OK);
  EXPECT_EQ(again->Resolve(nullptr, SLR_NO_UI | SLR_NOSEARCH), S_OK);
  // The folder is empty, which lets remove delete it. The loaded link does not change, so the
  // different answer from the second Resolve comes from looking at the disk again.
  std::filesystem::remove(Host("drive_c/Users/tester/Documents/Scans"));
  EXPECT_EQ(again->Resolve(nullptr, SLR_NO_UI), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  pf2->Release();
  again->Release();
}

TEST_F(ShellLinkTest, TextsOverTheirLimitsAreRefused) {
  IShellLinkW* link = NewLink();
  // The prefix has 3 characters and the filler MAX_PATH - 4, making MAX_PATH - 1 in all; the last
  // place is for the ending. One character more is refused below.
  const std::u16string longest_path = u"C:\\" + std::u16string(MAX_PATH - 4, u'a');
  EXPECT_EQ(link->SetPath(longest_path.c_str()), S_OK);
  EXPECT_NE(link->SetPath((longest_path + u"a").c_str()), S_OK);
  const std::u16string longest_text(INFOTIPSIZE - 1, u'd');
  EXPECT_EQ(link->SetDescription(longest_text.c_str()), S_OK);
  EXPECT_EQ(link->SetDescription((longest_text + u"d").c_str()), E_INVALIDARG);
  EXPECT_EQ(link->SetArguments((longest_text + u"d").c_str()), E_INVALIDARG);
  // Exactly MAX_PATH characters is already one too many, since the ending needs a place.
  EXPECT_EQ(link->SetWorkingDirectory(std::u16string(MAX_PATH, u'w').c_str()), E_INVALIDARG);
  EXPECT_EQ(link->SetIconLocation(std::u16string(MAX_PATH, u'i').c_str(), 1), E_INVALIDARG);
  EXPECT_EQ(link->SetDescription(nullptr), E_INVALIDARG);
  // What was refused left the texts as they were; a link at every limit saves and loads.
  WCHAR buf[INFOTIPSIZE];
  // Both a too long text and a null were refused after this description was set, and neither
  // changed it.
  EXPECT_EQ(link->GetDescription(buf, INFOTIPSIZE), S_OK);
  EXPECT_EQ(std::u16string(buf), longest_text);
  EXPECT_EQ(link->SetArguments(longest_text.c_str()), S_OK);
  EXPECT_EQ(link->SetWorkingDirectory(longest_path.c_str()), S_OK);
  EXPECT_EQ(link->SetIconLocation(longest_path.c_str(), 0), S_OK);
  EXPECT_EQ(link->SetRelativePath(longest_path.c_str(), 0), S_OK);
  IPersistFile* pf = Persist(link);
  // All six texts are now at their longest, so the reader's limit on file size must leave room for
  // such a link.
  ASSERT_EQ(pf->Save(u"C:\\Downloads\\full.lnk", TRUE), S_OK);
  IShellLinkW* again = NewLink();
  IPersistFile* pf2 = Persist(again);
  ASSERT_EQ(pf2->Load(u"C:\\Downloads\\full.lnk", STGM_READ), S_OK);
  EXPECT_EQ(again->GetArguments(buf, INFOTIPSIZE), S_OK);
  EXPECT_EQ(std::u16string(buf), longest_text);
  pf2->Release();
  again->Release();
  pf->Release();
  link->Release();
}

// Gives a 16-bit number as two bytes, low byte first: 0x0341 becomes 41 03. Values must fit in 16
// bits, as higher bits are lost.
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Builds the 20-byte start of a link file: 4 bytes of magic, 2 of version, 2 for the count of
// texts, then 12 more bytes of fixed values. The count is written as given, so a test can make it
// disagree with the texts that follow. The explicit length 4 keeps the zero bytes of the literal,
// which would otherwise end it after one byte.
std::string Header(unsigned version, unsigned count) {
  return "MFPL" + Le16(version) + Le16(count) + std::string("\1\0\0\0", 4) + Le16(0) + Le16(0) + std::string(4, '\0');
}
// Builds one text entry: its kind, its length in UTF-16 units and then the units, with no ending.
// Text(1, u"C:\\x") has length 4 and takes 4 + 8 = 12 bytes.
std::string Text(unsigned kind, const std::u16string& s) {
  std::string out = Le16(kind) + Le16(static_cast<unsigned>(s.size()));
  for (char16_t c : s) out += Le16(c);
  return out;
}

TEST_F(ShellLinkTest, DamagedLinkFilesAreRefusedAndLeaveTheObjectAsItWas) {
  // This file is 20 bytes of header, 4 of kind and length, and 24 for twelve characters: 48 in
  // all. The cuts and replacements below rely on these offsets.
  const std::string good = Header(1, 1) + Text(1, u"C:\\Downloads");
  // The undamaged file must be readable first; otherwise the refusals below could come from a
  // mistake in the helpers.
  ASSERT_TRUE(plat::shell::ReadLinkFile(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Together the rows pin down the format: version 1, at most six texts, kinds 1 to 6 in rising
  // order without repeats, no empty text or inner NUL, and nothing after the last text. "Reserved
  // field set" replaces the two bytes at offset 14. "Length past the end" drops the last character
  // while the entry still claims twelve.
  const Case cases[] = {
      {"empty", ""},
      {"header cut", good.substr(0, 19)},
      {"other magic", "MFPX" + good.substr(4)},
      {"version 2", Header(2, 1) + Text(1, u"C:\\x")},
      {"reserved field set", good.substr(0, 14) + Le16(1) + good.substr(16)},
      {"seven texts", Header(1, 7) + Text(1, u"a")},
      {"count past the texts", Header(1, 2) + Text(1, u"C:\\x")},
      {"kind 0", Header(1, 1) + Text(0, u"x")},
      {"kind 7", Header(1, 1) + Text(7, u"x")},
      {"kind twice", Header(1, 2) + Text(2, u"a") + Text(2, u"b")},
      {"kinds out of order", Header(1, 2) + Text(2, u"a") + Text(1, u"C:\\x")},
      {"empty text", Header(1, 1) + Text(4, u"")},
      {"NUL inside", Header(1, 1) + Text(1, std::u16string(u"C:\\a\0b", 6))},
      {"path at MAX_PATH", Header(1, 1) + Text(1, std::u16string(MAX_PATH, u'p'))},
      {"description at INFOTIPSIZE", Header(1, 1) + Text(4, std::u16string(INFOTIPSIZE, u'd'))},
      {"length past the end", good.substr(0, good.size() - 2)},
      {"odd byte left", good + "x"},
      {"text after the count", good + Text(2, u"a")},
      {"far too big", good + std::string(9000, '\0')},
  };
  for (const auto& c : cases) {
    WriteBytes("drive_c/Downloads/bad.lnk", c.bytes);
    IShellLinkW* link = NewLink();
    // A target is set before loading, so a Load that stored part of a damaged file, or cleared the
    // object first, would show up below.
    ASSERT_EQ(link->SetPath(u"C:\\Kept"), S_OK);
    IPersistFile* pf = Persist(link);
    EXPECT_EQ(pf->Load(u"C:\\Downloads\\bad.lnk", STGM_READ), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << c.what;
    WCHAR buf[MAX_PATH];
    EXPECT_EQ(link->GetPath(buf, MAX_PATH, nullptr, 0), S_OK);
    EXPECT_EQ(std::u16string(buf), u"C:\\Kept") << c.what;
    // The parser is also called directly on the same bytes, to show that it refuses them itself.
    EXPECT_FALSE(plat::shell::ReadLinkFile(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()))
        << c.what;
    pf->Release();
    link->Release();
  }
  IShellLinkW* link = NewLink();
  IPersistFile* pf = Persist(link);
  // A missing file and a folder have their own errors, distinct from the one for damaged content.
  EXPECT_EQ(pf->Load(u"C:\\Downloads\\missing.lnk", STGM_READ), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(pf->Load(u"C:\\Downloads", STGM_READ), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  pf->Release();
  link->Release();
}

// Works on bytes in memory, so it needs neither the root nor COM. With all six texts present, the
// cuts fall inside the header, inside each entry and exactly between entries; the last kind is
// caught because the header's count promises more texts.
TEST(ShellLinkFile, EveryCutOfAFullLinkIsRefused) {
  LinkData link;
  link.target = u"C:\\Users\\tester\\Documents\\Scans";
  link.arguments = u"-x";
  link.working_folder = u"C:\\";
  link.description = u"d";
  link.icon_file = u"C:\\i.ico";
  link.relative_path = u"..\\Scans";
  link.show_command = 3;
  link.hot_key = 0x241;
  link.icon_index = -2;
  const std::string bytes = plat::shell::WriteLinkFile(link);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto back = plat::shell::ReadLinkFile(p, bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->target, link.target);
  EXPECT_EQ(back->relative_path, link.relative_path);
  EXPECT_EQ(back->icon_index, -2);
  EXPECT_EQ(back->hot_key, 0x241);
  // Runs from the empty input up to one byte short of the whole file.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(plat::shell::ReadLinkFile(p, n)) << n;
}

// Uses no fixture, so CoInitializeEx is not called here. Creation must then fail with
// CO_E_NOTINITIALIZED and leave the pointer null.
TEST(ShellLinkObject, NeedsAnApartment) {
  IShellLinkW* link = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(link, nullptr);
}

}  // namespace
