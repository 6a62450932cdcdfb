// Every PDF and TIFF a test writes goes through these checks with the real tools: qpdf and
// poppler's pdfinfo/pdfimages for PDF, libtiff's tiffinfo/tiffdump for TIFF.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mfpdevice/netlab.h"

namespace boxtest {

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a tool on a file of the test's own folder, with a configuration folder of its own
// beside the file: what it printed on its standard output (compared), and its error stream.
inline mfpdevice::ToolOutput Tool(const std::vector<std::string>& argv, const std::filesystem::path& file) {
  return mfpdevice::RunTool(argv, file.parent_path() / ".tools");
}

struct PdfReport {
  std::string info;                  // pdfinfo's output
  std::vector<std::string> streams;  // pdfimages -all: every image stream, in page order
};

// qpdf --check must pass without warnings; pdfinfo must read the file; the embedded image
// streams come back byte for byte.
inline PdfReport CheckPdf(const std::filesystem::path& file) {
  PdfReport r;
  const auto check = Tool({"qpdf", "--check", file.string()}, file);
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out << check.err;
  const auto info = Tool({"pdfinfo", file.string()}, file);
  EXPECT_EQ(info.exit_code, 0) << info.out << info.err;
  r.info = info.out;
  auto dir = file.parent_path() / (file.filename().string() + ".images");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto images = Tool({"pdfimages", "-all", file.string(), (dir / "img").string()}, file);
  EXPECT_EQ(images.exit_code, 0) << images.out << images.err;
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() != ".params") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (auto& f : files) r.streams.push_back(Slurp(f));
  return r;
}

struct TiffReport {
  std::string info, dump;
};

// tiffinfo must read every directory without an error (on either stream); tiffdump shows the
// raw entries.
inline TiffReport CheckTiff(const std::filesystem::path& file) {
  TiffReport r;
  const auto info = Tool({"tiffinfo", file.string()}, file);
  EXPECT_EQ(info.exit_code, 0) << info.out << info.err;
  EXPECT_EQ((info.out + info.err).find("rror"), std::string::npos) << info.out << info.err;
  r.info = info.out;
  const auto dump = Tool({"tiffdump", file.string()}, file);
  EXPECT_EQ(dump.exit_code, 0) << dump.out << dump.err;
  r.dump = dump.out;
  return r;
}

}  // namespace boxtest
