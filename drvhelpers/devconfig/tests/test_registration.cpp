// The document monitor's registration exports over the layer's object model and processes,
// with stand-ins for the monitor's servers: each server is registered only while its class
// cannot be created, from the folder the printer driver's version names; the map files are
// renamed where their new names are free.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "devcfg_fixture.h"
#include "devconfig/devconfig.h"
#include "plat/testing/spooladmin.h"
#include "win/fileapi.h"
#include "win/objbase.h"
#include "win/ole2.h"
#include "win/winspool.h"

namespace devcfgtest {
namespace {

class Registration : public DevcfgRoot {
 protected:
  void SetUp() override {
    DevcfgRoot::SetUp();
    log_ = Host("docmon.log");
    setenv("DOCMON_STUB_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    if (ole_) OleUninitialize();
    unsetenv("DOCMON_STUB_LOG");
    DevcfgRoot::TearDown();
  }
  std::vector<std::string> Log() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      lines.push_back(l);
    }
    return lines;
  }
  static mfptest::FileContent Built(const std::string& file) {
    return mfptest::FileContent::FromHost(mfptest::BuildDir() / file);
  }
  bool ole_ = false;
  std::filesystem::path log_;
};

TEST_F(Registration, PnpPrinterDiscoveryRegistersWhatCannotBeCreatedFromTheDriversFolder) {
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Office")
                               .DependentFile(u"discobj.dll", Built("lib/docmon_stub.so"))
                               .DependentFile(u"devobj.dll", Built("lib/docmon_stub.so"))
                               .DependentFile(u"devobjsvr.exe", Built("bin/docmon_server_stub"))
                               .Install());
  HANDLE printer = nullptr;
  std::u16string name = u"Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  using Fn = std::int32_t (*)(const char*, HANDLE);
  auto discovery = Entry<Fn>("PnpPrinterDiscovery");
  ASSERT_NE(discovery, nullptr);

  WCHAR before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  // This thread has no object model yet: no class can be created, so all three register.
  EXPECT_EQ(discovery("Office", printer), 0);
  const std::string folder = "c:\\windows\\system32\\spool\\drivers\\x64\\3\\";
  const std::vector<std::string> first = Log();
  const std::vector<std::string> want = {"load discobj.dll cwd=" + folder.substr(0, folder.size() - 1),
                                         "register discobj.dll", "server \"" + folder + "devobjsvr.exe\" /regserver",
                                         "load devobj.dll cwd=c:\\windows\\system32", "register devobj.dll"};
  ASSERT_EQ(first.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The current folder seen at load: the driver's folder, restored afterwards.
    if (want[i].rfind("load ", 0) == 0) {
      EXPECT_EQ(first[i].substr(0, want[i].find(" cwd=")), want[i].substr(0, want[i].find(" cwd="))) << i;
      if (i == 0) {
        EXPECT_EQ(first[i], want[i]);
      }
    } else {
      EXPECT_EQ(first[i], want[i]) << i;
    }
  }
  WCHAR after[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::u16string(after), std::u16string(before));
  ole_ = true;  // the call left the object model started on this thread

  // Now the in-process classes are registered and create (devobj is loaded for that); the
  // local server has no class object running, so only it is registered again.
  EXPECT_EQ(discovery("Office", printer), 0);
  const std::vector<std::string> second = Log();
  ASSERT_EQ(second.size(), first.size() + 2);
  EXPECT_EQ(second[first.size()], "server \"" + folder + "devobjsvr.exe\" /regserver");
  EXPECT_EQ(second.back().rfind("load devobj.dll", 0), 0u) << second.back();
  ClosePrinter(printer);
}

TEST_F(Registration, RegisterObjectRenamesFreeMapFilesAndRegistersByName) {
  const auto system = Host("drive_c/windows/system");
  std::filesystem::create_directories(system);
  for (const char* f : {"TABHRMp1.txt", "TABPrMF2.txt", "TABJMPF3.txt", "TABNTMF5.txt", "HRMap.txt"})
    std::ofstream(system / f) << f;
  mfptest::InstallLibrary("docmon_stub", u"C:\\Windows\\System32", u"devobj.dll");
  std::filesystem::copy_file(mfptest::BuildDir() / "bin/docmon_server_stub",
                             Host("drive_c/Windows/System32/devobjsvr.exe"));
  using Fn = void (*)(HWND, HINSTANCE, LPSTR, int);
  auto register_object = Entry<Fn>("_Z14RegisterObjectP6HWND__P11HINSTANCE__Pci");
  ASSERT_NE(register_object, nullptr);
  register_object(nullptr, nullptr, nullptr, 0);

  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(system)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"HRMap.txt", "PrintMap.txt", "TABHRMp1.txt", "TabsJMap.txt", "TabsNMap.txt"}));
  std::ifstream kept(system / "HRMap.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "HRMap.txt");  // a taken name stays
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("load devobj.dll", 0), 0u);
  EXPECT_EQ(log[1], "register devobj.dll");
  EXPECT_EQ(log[2], "server devobjsvr.exe /regserver");
}

TEST_F(Registration, FolderByDriverVersionAndTheVersionTwoLibraryCopy) {
  const auto v2 = Host("drive_c/Windows/System32/spool/drivers/w32x86/2");
  std::filesystem::create_directories(v2);
  std::ofstream(v2 / "MSVCP60_.DLL") << "shipped";
  struct Case {
    DWORD version;
    std::string folder;
  };
  const Case cases[] = {{0, "C:\\Windows\\System32\\"},
                        {2, "C:\\Windows\\System32\\spool\\drivers\\w32x86\\2\\"},
                        {4, "C:\\Windows\\System32\\spool\\drivers\\w32x86\\3\\"},
                        {3, ""}};  // version 3 without "discobj.dll" among the driver's files
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    plat::PrinterInstall p;
    p.name = u"V" + plat::FromAnsi(std::to_string(c.version));
    p.port.name = u"LPT1:";
    p.driver.name = u"Driver " + p.name;
    p.driver.version = c.version;
    p.driver.driver_path = u"v.dll";
    p.driver.data_file = u"v.dat";
    p.driver.config_file = u"vui.dll";
    for (const char16_t* f : {u"v.dll", u"v.dat", u"vui.dll"}) p.files.push_back({f, std::nullopt, {}});
    ASSERT_EQ(plat::InstallPrinter(p), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(p.name.data(), &printer, nullptr));
    EXPECT_EQ(devcfg::GetPrinterDriverVersion(printer), static_cast<int>(c.version));
    EXPECT_EQ(devcfg::GetDocMonFolder(printer), c.folder);
    ClosePrinter(printer);
  }
  EXPECT_EQ(devcfg::GetDocMonFolder(nullptr), "C:\\Windows\\System32\\");  // no handle: version 0
  // The version-2 folder got its copy once; a copy already there is kept.
  std::ifstream copied(v2 / "MSVCP60.DLL");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "shipped");
  std::ofstream(v2 / "MSVCP60.DLL") << "own";
  std::ofstream(v2 / "MSVCP60_.DLL") << "newer";
  HANDLE printer = nullptr;
  std::u16string name = u"V2";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  devcfg::GetDocMonFolder(printer);
  ClosePrinter(printer);
  std::ifstream kept(v2 / "MSVCP60.DLL");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "own");
}

}  // namespace
}  // namespace devcfgtest
