// Device modes from outside through the document properties without a sheet and through the
// device-mode conversion: any bytes, sizes and mode bits in; nothing read or written outside
// the buffers, and an output that is either untouched or a device mode whose private part is
// signed and sealed.
//
// Input: byte 0 the mode bits, bytes 1-2 the output size (little-endian, 0 to 8,191), byte 3
// which call (bit 0: the conversion as well), the rest the input device mode (absent: none).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "modelgen/modelgen.h"
#include "plat/testing/machine.h"
#include "plat/testing/spooladmin.h"
#include "prndriver/devcaps.h"
#include "prndriver/devmode.h"
#include "prndriver/sheets.h"
#include "win/winspool.h"

namespace {

constexpr char kModel[] =
    "title 1 Fuzz model\n"
    "paper 600,600 4001 1 2159 2794 5100 6600 100 110 120 130 Letter\n"
    "paper 600,600 4002 9 2100 2970 4960 7014 10 20 30 40 A4\n"
    "general 2\n"
    "caps 250 1\n"
    "tab 101 Basic\n"
    "control 18047 CMB default=E02 values=4001:1,4002:9\n";

HANDLE Printer() {
  static HANDLE printer = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("devmode_noui_root_" + std::to_string(getuid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "drive_c");
    setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
    plat::SetMachineSetting("LCID", u"1033");
    modelgen::ModelDesc desc;
    std::string error;
    if (!modelgen::ParseModel(kModel, desc, error)) std::abort();
    std::vector<BYTE> model;
    for (auto b : modelgen::Encode(desc)) model.push_back(b);
    plat::PrinterInstall p;
    p.name = u"F1";
    p.port.name = u"LPT1:";
    p.driver.name = u"Fuzz Driver";
    p.driver.driver_path = u"drv.dll";
    p.driver.data_file = u"drv.dat";
    p.driver.config_file = u"prndrvui.dll";
    p.driver.dependent_files = {u"prndrvuc.bin"};
    p.files = {{u"drv.dll", {}, {}}, {u"drv.dat", {}, {}}, {u"prndrvui.dll", {}, {}}, {u"prndrvuc.bin", {}, model}};
    if (plat::InstallPrinter(p) != ERROR_SUCCESS) std::abort();
    HANDLE h = nullptr;
    std::u16string name = u"F1";
    if (!OpenPrinterW(name.data(), &h, nullptr)) std::abort();
    return h;
  }();
  return printer;
}

// An output is untouched (all fill) or a whole device mode of this driver.
void CheckOutput(const std::vector<BYTE>& out, std::size_t size) {
  bool touched = false;
  for (std::size_t i = 0; i < size; ++i) touched = touched || out[i] != 0xEE;
  for (std::size_t i = size; i < out.size(); ++i)
    if (out[i] != 0xAB) std::abort();  // past the buffer
  if (!touched) return;
  if (size < kDevmodeSize) std::abort();
  if (ValidatePrivateDevmode(nullptr, out.data() + kPublicDevmodeSize) != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HANDLE printer = Printer();
  if (size < 4) return 0;
  const DWORD mode = data[0];
  const std::size_t out_size = (data[1] | data[2] << 8) & 0x1FFF;
  const bool convert = data[3] & 1;
  const std::uint8_t* in_bytes = data + 4;
  const std::size_t in_size = size - 4;
  // The input buffer holds at least what its own sizes claim: the caller's side of the contract.
  std::vector<BYTE> in;
  DEVMODEW* in_dm = nullptr;
  if (in_size > 0) {
    in.assign(std::max(in_size, kPublicDevmodeSize), 0);
    std::memcpy(in.data(), in_bytes, in_size);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(in.data());
    const std::size_t claimed = std::size_t(dm->dmSize) + dm->dmDriverExtra;
    if (claimed > in.size()) in.resize(claimed, 0);
    in_dm = reinterpret_cast<DEVMODEW*>(in.data());
  }
  const std::vector<BYTE> in_copy = in;
  // Output buffers with a guard behind them.
  std::vector<BYTE> out(out_size + 64, 0xAB);
  std::fill(out.begin(), out.begin() + static_cast<long>(out_size), 0xEE);
  DOCUMENTPROPERTYHEADER h{sizeof h,
                           0,
                           printer,
                           nullptr,
                           in_dm,
                           out_size ? reinterpret_cast<DEVMODEW*>(out.data()) : nullptr,
                           static_cast<DWORD>(out_size),
                           mode & ~DWORD(DM_PROMPT)};
  DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
  CheckOutput(out, out_size);
  if (in != in_copy) std::abort();  // the caller's input is never changed
  if (convert) {
    std::vector<BYTE> cout(out_size + 64, 0xAB);
    std::fill(cout.begin(), cout.begin() + static_cast<long>(out_size), 0xEE);
    LONG n = static_cast<LONG>(out_size);
    std::u16string name = u"F1";
    ConvertDevMode(name.data(), in_dm, out_size ? reinterpret_cast<DEVMODEW*>(cout.data()) : nullptr, &n, 0);
    if (n != static_cast<LONG>(kDevmodeSize)) std::abort();
    CheckOutput(cout, out_size);
    if (in != in_copy) std::abort();
  }
  return 0;
}
