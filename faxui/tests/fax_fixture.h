// Fixture of the fax driver tests: a fresh system root with a fax printer whose configuration
// file is the built "faxui.dll", its resource library listed in capitals as "FAXRES.DLL", a
// model description file with patterns and a per-printer data file; the driver library loaded
// by its path among the driver files, as the spooler loads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"
#include "win/winspool.h"
#include "xpigen/xpigen.h"

namespace faxtest {

inline const std::u16string kDriverDir = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\X64\\3\\";
inline constexpr std::size_t kPdfShipped = 1000;

inline mfptest::FileContent Built(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// Patterns of sizes 2, 3 and 0; the default is the second (size 3, pattern number 1).
inline xpigen::Model FaxModel() {
  xpigen::Model m;
  m.default_pattern = 1;
  m.fonts = {{u"Courier", 1, 0}, {u"Helvetica", 2, 0}};
  m.patterns = {{2, 0}, {3, 1}, {0, 2}};
  return m;
}

struct FaxPieces {
  std::u16string name = u"Fax1";
  std::u16string port = u"IP_10.0.0.7";
  bool resources = true;
  bool xpi = true;
  std::vector<BYTE> xpi_bytes = xpigen::Write(FaxModel());
};

inline mfptest::PrinterBuilder FaxPrinter(const FaxPieces& p = {}) {
  mfptest::PrinterBuilder b(p.name);
  b.Port(p.port).Driver(u"Fax Driver").DriverFile(u"faxdrvUM.DLL");
  b.ConfigFile(u"faxui.dll", Built("faxui"));
  if (p.resources) b.DependentFile(u"FAXRES.DLL", Built("faxres"));
  if (p.xpi) b.DependentFile(u"fax.xpi", mfptest::FileContent::Bytes(p.xpi_bytes));
  b.DependentFile(u"fax.pdf", mfptest::FileContent::Bytes(std::vector<BYTE>(kPdfShipped, 0x5A)));
  b.HelpFile(u"faxhelp.chm", mfptest::FileContent::Text("help"));
  b.Data(u"Memory", REG_DWORD, 128);
  return b;
}

class FaxTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("LCID", u"1033");
    plat::SetMachineSetting("Administrators", u"tester");  // the spooler's side may write printer data
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  // Installs the printer, opens it and loads its configuration file.
  void Install(const mfptest::PrinterBuilder& builder = FaxPrinter()) {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, builder.Install());
    name_ = builder.install().name;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &admin));
    if (!module_) module_ = LoadLibraryW((kDriverDir + u"faxui.dll").c_str());
    ASSERT_NE(nullptr, module_);
  }
  // The job host run as a child on this printer with `devmode` (4,088 bytes) and the
  // arguments after it; its exit code, the stream it wrote and what it said on failure.
  struct HostedJob {
    int exit_code = -1;
    std::string stream, errors;
  };
  HostedJob RunJobHost(const std::vector<BYTE>& devmode, const std::string& arguments) {
    const std::filesystem::path dm = Host("job.devmode"), out = Host("stream.out"), err = Host("stream.err");
    std::ofstream(dm, std::ios::binary)
        .write(reinterpret_cast<const char*>(devmode.data()), static_cast<std::streamsize>(devmode.size()));
    const std::string command = (mfptest::BuildDir() / "bin" / "mfpjobhost").string() + " Fax1 " + arguments +
                                " --devmode " + dm.string() + " --out " + out.string() + " 2> " + err.string();
    const int status = std::system(command.c_str());
    HostedJob job;
    job.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream stream, errors;
    stream << std::ifstream(out, std::ios::binary).rdbuf();
    errors << std::ifstream(err).rdbuf();
    job.stream = stream.str();
    job.errors = errors.str();
    return job;
  }
  template <class F>
  F Fn(const char* name) {
    auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
    EXPECT_NE(nullptr, f) << name;
    return f;
  }
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  std::u16string name_;
};

template <typename T>
T At(const std::vector<BYTE>& b, std::size_t offset) {
  T v{};
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

}  // namespace faxtest
