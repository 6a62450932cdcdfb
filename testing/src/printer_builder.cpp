/*
 * Collects the description of a test printer through chained setters and hands it to the platform
 * layer in one step. The setters only change the stored record; nothing is installed until Install
 * runs. File setters record both a driver role's name and that file's content, and the Data
 * overloads turn their values into raw bytes for one shared overload. MakeDevMode builds a
 * matching device mode block on its own.
 */
#include "mfptest/printer_builder.h"

#include <algorithm>
#include <cstring>

namespace mfptest {

FileContent FileContent::FromHost(std::filesystem::path host) {
  FileContent c;
  c.host = std::move(host);
  return c;
}

FileContent FileContent::Bytes(std::vector<BYTE> bytes) {
  FileContent c;
  c.bytes = std::move(bytes);
  return c;
}

// The bytes carry no terminator: "abc" becomes exactly three bytes.
FileContent FileContent::Text(std::string_view text) { return Bytes(std::vector<BYTE>(text.begin(), text.end())); }

// These defaults make a bare builder installable; Install supplies empty content for the three
// default file names.
PrinterBuilder::PrinterBuilder(std::u16string name) {
  install_.name = std::move(name);
  install_.port.name = u"LPT1:";
  install_.driver.name = u"MFP Test Driver";
  install_.driver.driver_path = u"mfpdrv.dll";
  install_.driver.data_file = u"mfpdrv.dat";
  install_.driver.config_file = u"mfpui.dll";
}

// Only a name that starts with "IP_" counts as TCP, so "IP_office" gets the TCP/IP monitor and
// "LPT2:" the local one. A monitor given by the caller wins, but the description still follows the
// name.
PrinterBuilder& PrinterBuilder::Port(std::u16string name, std::u16string monitor) {
  const bool tcp = name.rfind(u"IP_", 0) == 0;
  if (monitor.empty()) monitor = tcp ? u"Standard TCP/IP Port" : u"Local Port";
  install_.port.description = tcp ? u"Standard TCP/IP Port" : u"Local Port";
  install_.port.name = std::move(name);
  install_.port.monitor = std::move(monitor);
  return *this;
}

PrinterBuilder& PrinterBuilder::Driver(std::u16string name) {
  install_.driver.name = std::move(name);
  return *this;
}

// Keeps at most one entry per file name: a second call with the same name replaces the content,
// even when the two calls were for different roles. The comparison is case-sensitive.
void PrinterBuilder::AddFile(const std::u16string& file, FileContent content) {
  auto& files = install_.files;
  std::erase_if(files, [&](const plat::DriverFileSource& f) { return f.name == file; });
  files.push_back(plat::DriverFileSource{file, std::move(content.host), std::move(content.bytes)});
}

// AddFile must run first, because the name is moved into the driver record afterwards.
PrinterBuilder& PrinterBuilder::DriverFile(std::u16string file, FileContent content) {
  AddFile(file, std::move(content));
  install_.driver.driver_path = std::move(file);
  return *this;
}

PrinterBuilder& PrinterBuilder::DataFile(std::u16string file, FileContent content) {
  AddFile(file, std::move(content));
  install_.driver.data_file = std::move(file);
  return *this;
}

PrinterBuilder& PrinterBuilder::ConfigFile(std::u16string file, FileContent content) {
  AddFile(file, std::move(content));
  install_.driver.config_file = std::move(file);
  return *this;
}

PrinterBuilder& PrinterBuilder::HelpFile(std::u16string file, FileContent content) {
  AddFile(file, std::move(content));
  install_.driver.help_file = std::move(file);
  return *this;
}

// Unlike the single-file roles, each call appends a name; a repeated name is listed twice although
// its content is stored once.
PrinterBuilder& PrinterBuilder::DependentFile(std::u16string file, FileContent content) {
  AddFile(file, std::move(content));
  install_.driver.dependent_files.push_back(std::move(file));
  return *this;
}

// Stores the value's four bytes in the machine's own byte order; type is passed on as given.
PrinterBuilder& PrinterBuilder::Data(std::u16string name, DWORD type, DWORD value) {
  std::vector<BYTE> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return Data(std::move(name), type, std::move(bytes));
}

// The buffer is zeroed and one unit longer than the text, which supplies the terminator: "A4"
// takes (2 + 1) * 2 = 6 bytes.
PrinterBuilder& PrinterBuilder::Data(std::u16string name, DWORD type, std::u16string_view text) {
  std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
  return Data(std::move(name), type, std::move(bytes));
}

// Each text ends with a NUL and one more closes the list: "A4" and "A3" make 7 units, 14 bytes. An
// empty list is a single NUL, 2 bytes.
PrinterBuilder& PrinterBuilder::Data(std::u16string name, DWORD type, const std::vector<std::u16string>& texts) {
  std::u16string joined;
  for (const auto& t : texts) {
    joined += t;
    joined += u'\0';
  }
  joined += u'\0';
  std::vector<BYTE> bytes(joined.size() * sizeof(char16_t));
  std::memcpy(bytes.data(), joined.data(), bytes.size());
  return Data(std::move(name), type, std::move(bytes));
}

// The other overloads end here. Values are appended under one fixed key name, and a repeated value
// name adds a second entry.
PrinterBuilder& PrinterBuilder::Data(std::u16string name, DWORD type, std::vector<BYTE> bytes) {
  install_.data.push_back(plat::PrinterDataValue{u"PrinterDriverData", std::move(name), type, std::move(bytes)});
  return *this;
}

PrinterBuilder& PrinterBuilder::DevMode(std::vector<BYTE> devmode) {
  install_.devmode = std::move(devmode);
  return *this;
}

PrinterBuilder& PrinterBuilder::Status(DWORD status) {
  install_.status = status;
  return *this;
}

PrinterBuilder& PrinterBuilder::Attributes(DWORD attributes) {
  install_.attributes = attributes;
  return *this;
}

PrinterBuilder& PrinterBuilder::Comment(std::u16string comment) {
  install_.comment = std::move(comment);
  return *this;
}

PrinterBuilder& PrinterBuilder::Location(std::u16string location) {
  install_.location = std::move(location);
  return *this;
}

PrinterBuilder& PrinterBuilder::Replace() {
  install_.replace = true;
  return *this;
}

// Swaps the local bit for the network bit and keeps the others. Attributes overwrites the whole
// mask, so it must come before this call if both are used.
PrinterBuilder& PrinterBuilder::Network(std::u16string server) {
  install_.server = std::move(server);
  install_.attributes = (install_.attributes & ~PRINTER_ATTRIBUTE_LOCAL) | PRINTER_ATTRIBUTE_NETWORK;
  return *this;
}

PrinterBuilder& PrinterBuilder::Connection() {
  install_.connection = true;
  return *this;
}

// Works on a copy, so the builder stays unchanged and can install again, or be altered and
// installed as another printer.
DWORD PrinterBuilder::Install() const {
  plat::PrinterInstall install = install_;
  // Roles left at their default names get empty files.
  for (const auto* role : {&install.driver.driver_path, &install.driver.data_file, &install.driver.config_file}) {
    // A default-named file that was given content, through whichever role, is found here and keeps
    // it.
    const bool given = std::any_of(install.files.begin(), install.files.end(),
                                   [&](const plat::DriverFileSource& f) { return f.name == *role; });
    if (!given) install.files.push_back(plat::DriverFileSource{*role, std::nullopt, {}});
  }
  return plat::InstallPrinter(install);
}

// Builds a DEVMODEW followed by driver_extra bytes, each set to fill, as dmSize and dmDriverExtra
// announce.
std::vector<BYTE> MakeDevMode(std::u16string_view device_name, WORD driver_extra, BYTE fill) {
  DEVMODEW dm{};
  // Cuts long names to leave room for the terminator, which the zeroed structure already holds.
  const std::size_t n = std::min<std::size_t>(device_name.size(), CCHDEVICENAME - 1);
  std::copy_n(device_name.data(), n, dm.dmDeviceName);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = driver_extra;
  std::vector<BYTE> bytes(sizeof(DEVMODEW) + driver_extra, fill);
  std::memcpy(bytes.data(), &dm, sizeof dm);
  return bytes;
}

}  // namespace mfptest
