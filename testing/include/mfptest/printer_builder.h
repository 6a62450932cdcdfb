// Installs a printer with its port, driver, driver files, printer data and device mode in one
// call, for tests:
//
//   ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Demo Printer")
//                                .Port(u"IP_127.0.0.1")
//                                .Driver(u"Demo Driver")
//                                .DriverFile(u"demodrv.dll")
//                                .ConfigFile(u"demoui.dll", mfptest::FileContent::FromHost(path))
//                                .DependentFile(u"prnres.dll", mfptest::FileContent::Text("..."))
//                                .Data(u"Memory", REG_DWORD, 64)
//                                .Install());
//
//   // A connection to the printer "Office" of the print server "srv1":
//   mfptest::PrinterBuilder(u"Office").Network(u"srv1").Port(u"IP_10.2.2.2").Connection().Install();
//
// A thin front end over plat::InstallPrinter (plat/testing/spooladmin.h), which programs
// outside the tests (the demo) call directly. Everything not given has a default: port "LPT1:", driver
// "MFP Test Driver" whose driver, data and configuration files are the empty files
// "mfpdrv.dll", "mfpdrv.dat" and "mfpui.dll" unless given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plat/testing/spooladmin.h"

namespace mfptest {

// What a driver file holds: a copy of a host file, or given bytes (empty by default).
struct FileContent {
  static FileContent FromHost(std::filesystem::path host);
  static FileContent Bytes(std::vector<BYTE> bytes);
  static FileContent Text(std::string_view text);

  std::optional<std::filesystem::path> host;
  std::vector<BYTE> bytes;
};

class PrinterBuilder {
 public:
  explicit PrinterBuilder(std::u16string name);

  // The port, added when the machine does not have it. The monitor defaults by the name:
  // "IP_..." a standard TCP/IP port, anything else a local port.
  PrinterBuilder& Port(std::u16string name, std::u16string monitor = {});
  PrinterBuilder& Driver(std::u16string name);
  // The driver's files by role, written into the driver directory.
  PrinterBuilder& DriverFile(std::u16string file, FileContent content = {});
  PrinterBuilder& DataFile(std::u16string file, FileContent content = {});
  PrinterBuilder& ConfigFile(std::u16string file, FileContent content = {});
  PrinterBuilder& HelpFile(std::u16string file, FileContent content = {});
  // Appends to the dependent files, in order.
  PrinterBuilder& DependentFile(std::u16string file, FileContent content = {});

  // Printer data under "PrinterDriverData": a DWORD, a text (stored with its NUL), a
  // multi-string (each text with its NUL, then one more), or raw bytes; `type` is stored as given.
  PrinterBuilder& Data(std::u16string name, DWORD type, DWORD value);
  PrinterBuilder& Data(std::u16string name, DWORD type, std::u16string_view text);
  PrinterBuilder& Data(std::u16string name, DWORD type, const std::vector<std::u16string>& texts);
  PrinterBuilder& Data(std::u16string name, DWORD type, std::vector<BYTE> bytes);

  // The printer's whole device mode (public and private part).
  PrinterBuilder& DevMode(std::vector<BYTE> devmode);
  PrinterBuilder& Status(DWORD status);
  PrinterBuilder& Attributes(DWORD attributes);
  PrinterBuilder& Comment(std::u16string comment);
  PrinterBuilder& Location(std::u16string location);
  // Replace a printer of the same name instead of failing with ERROR_PRINTER_ALREADY_EXISTS.
  PrinterBuilder& Replace();
  // A network printer of the print server `server` ("\\srv" or "srv"): it is named
  // "\\srv\<name>", has PRINTER_ATTRIBUTE_NETWORK instead of PRINTER_ATTRIBUTE_LOCAL, and its
  // port is the server's (given by Port, not added to this machine).
  PrinterBuilder& Network(std::u16string server);
  // The network printer is also a connection of the user the test runs as.
  PrinterBuilder& Connection();

  // ERROR_SUCCESS or the error of plat::InstallPrinter.
  [[nodiscard]] DWORD Install() const;
  const plat::PrinterInstall& install() const { return install_; }

 private:
  void AddFile(const std::u16string& file, FileContent content);

  plat::PrinterInstall install_;
};

// A 220-byte public device mode for `device_name` (dmSpecVersion 0x0401, dmSize 220,
// dmDriverExtra and that many private bytes of `fill` after it).
std::vector<BYTE> MakeDevMode(std::u16string_view device_name, WORD driver_extra = 0, BYTE fill = 0);

}  // namespace mfptest
