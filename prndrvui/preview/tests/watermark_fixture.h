// Fixture of the watermark tests: a printer with the watermark model (three factory
// watermarks), the driver's resource library, and the renderer stand-in as "WM.EXE"; helpers
// for the user's work folder, the list file and the stand-in's mode and log; and golden bytes
// written at literal offsets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "model_bytes.h"
#include "prndriver/watermark.h"
#include "win/fileapi.h"

namespace wmtest {

namespace fs = std::filesystem;
using namespace drvtest;

// The watermark model, optionally with one line replaced (e.g. the colour capability).
inline std::vector<BYTE> WatermarkModelBytes(const std::string& from = {}, const std::string& to = {}) {
  std::ifstream in(std::string(PREVIEW_TEST_DATA) + "/watermark.model");
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (!from.empty()) s.replace(s.find(from), from.size(), to);
  modelgen::ModelDesc desc;
  std::string error;
  EXPECT_TRUE(modelgen::ParseModel(s, desc, error)) << error;
  std::vector<BYTE> bytes;
  for (auto b : modelgen::Encode(desc)) bytes.push_back(b);
  return bytes;
}

struct PrinterPieces {
  bool resources = true;
  std::string resource_library = "prnres";
  bool renderer = true;
  bool colour = true;
};

inline mfptest::PrinterBuilder WatermarkPrinter(PrinterPieces p = {}, std::u16string name = u"P1") {
  Pieces base;
  base.model = false;
  base.resources = p.resources;
  base.resource_library = p.resource_library;
  mfptest::PrinterBuilder b = ContextPrinter(base, std::move(name));
  b.DependentFile(
      u"prndrvuc.bin",
      mfptest::FileContent::Bytes(p.colour ? WatermarkModelBytes() : WatermarkModelBytes("caps 250 1", "caps 250 0")));
  if (p.renderer) b.DependentFile(u"WM.EXE", mfptest::FileContent::FromHost(mfptest::BuildDir() / "bin" / "wmrender"));
  return b;
}

// Bytes at literal offsets, little-endian; texts UTF-16LE or single bytes.
struct Golden {
  explicit Golden(std::size_t size) : b(size, 0) {}
  Golden& u8(std::size_t at, unsigned v) {
    b.at(at) = static_cast<BYTE>(v);
    return *this;
  }
  Golden& u16(std::size_t at, unsigned v) { return u8(at, v & 0xFF).u8(at + 1, (v >> 8) & 0xFF); }
  Golden& u32(std::size_t at, uint32_t v) { return u16(at, v & 0xFFFF).u16(at + 2, v >> 16); }
  Golden& text(std::size_t at, std::u16string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) u16(at + 2 * i, t[i]);
    return *this;
  }
  Golden& ansi(std::size_t at, std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) u8(at + i, static_cast<unsigned char>(t[i]));
    return *this;
  }
  std::vector<BYTE> b;
};

// Offsets and values differ: where, and the bytes around it.
inline std::string FirstDifference(const std::vector<BYTE>& want, const std::vector<BYTE>& got) {
  if (want.size() != got.size()) return "size " + std::to_string(got.size()) + " not " + std::to_string(want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i])
      return "offset " + std::to_string(i) + ": " + std::to_string(got[i]) + " not " + std::to_string(want[i]);
  return "";
}

inline std::vector<BYTE> ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHost(const fs::path& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class WatermarkTest : public ContextTest {
 protected:
  // The user's work folder as the driver names it, and on the host.
  std::u16string WorkFolder() {
    WCHAR folder[260] = {};
    EXPECT_TRUE(GetUserWorkFolder(folder, printer_));
    return std::u16string(plat::U16View(folder));
  }
  fs::path WorkHost() {
    WorkFolder();
    return Host("drive_c/Users/tester/Korvath/QTR-5165/PS3");
  }
  fs::path ListHost() { return WorkHost() / "BrkPS.wmf"; }
  fs::path DriverHost() { return Host("drive_c/Windows/System32/spool/drivers/x64/3"); }
  // The names in the work folder, sorted.
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(WorkHost())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void RendererMode(const std::string& mode) { std::ofstream(DriverHost() / "WM.MODE") << mode << "\n"; }
  // The requests the stand-in read, one per pass.
  std::vector<std::vector<BYTE>> RendererLog() {
    const std::vector<BYTE> all = ReadHost(DriverHost() / "WM.LOG");
    std::vector<std::vector<BYTE>> passes;
    for (std::size_t at = 0; at + WatermarkRenderRequest::kSize <= all.size(); at += WatermarkRenderRequest::kSize)
      passes.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                          all.begin() + static_cast<std::ptrdiff_t>(at + WatermarkRenderRequest::kSize));
    return passes;
  }
  void ClearRendererLog() { fs::remove(DriverHost() / "WM.LOG"); }
};

}  // namespace wmtest
