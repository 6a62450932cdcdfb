// Every PDF and TIFF a test writes goes through these checks with the real tools: qpdf and
// poppler's pdfinfo/pdfimages for PDF, libtiff's tiffinfo/tiffdump for TIFF.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace boxtest {

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a tool on a file of the test's own folder; the exit status and the output.
inline int Tool(const std::string& command, std::string* out) {
  out->clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

struct PdfReport {
  std::string info;                  // pdfinfo's output
  std::vector<std::string> streams;  // pdfimages -all: every image stream, in page order
};

// qpdf --check must pass without warnings; pdfinfo must read the file; the embedded image
// streams come back byte for byte.
inline PdfReport CheckPdf(const std::filesystem::path& file) {
  PdfReport r;
  std::string out;
  EXPECT_EQ(Tool("qpdf --check " + Quoted(file), &out), 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  EXPECT_EQ(Tool("pdfinfo " + Quoted(file), &r.info), 0) << r.info;
  auto dir = file.parent_path() / (file.filename().string() + ".images");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_EQ(Tool("pdfimages -all " + Quoted(file) + " " + Quoted(dir / "img"), &out), 0) << out;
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

// tiffinfo must read every directory without an error; tiffdump shows the raw entries.
inline TiffReport CheckTiff(const std::filesystem::path& file) {
  TiffReport r;
  EXPECT_EQ(Tool("tiffinfo " + Quoted(file), &r.info), 0) << r.info;
  EXPECT_EQ(r.info.find("rror"), std::string::npos) << r.info;
  EXPECT_EQ(Tool("tiffdump " + Quoted(file), &r.dump), 0) << r.dump;
  return r;
}

}  // namespace boxtest
