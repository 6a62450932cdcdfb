// Writes the three cover templates of the fax driver into the folder named on the command
// line: PCL XL streams (little-endian binding) with their header, BeginSession,
// OpenDataSource and a begun A4 page with a frame of the style's own width, left open for
// the cover text the job start appends.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void Put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

std::string Template(int inset) {
  std::string s = ") HP-PCL XL;2;0;Comment Fax cover template\r\n";
  s += "\xD1";  // UnitsPerMeasure 600 x 600
  Put16(s, 600);
  Put16(s, 600);
  s += std::string("\xF8\x89\xC0\x00\xF8\x86\xC0\x00\xF8\x8F\x41", 11);  // Measure inch, ErrorReport, BeginSession
  s += std::string("\xC0\x00\xF8\x88\xC0\x01\xF8\x82\x48", 9);           // OpenDataSource, low byte first
  s += std::string("\xC0\x00\xF8\x28\xC0\x02\xF8\x25\x43", 9);           // portrait A4, BeginPage
  s += "\x85\xE3";                                                       // NewPath, the frame's box
  for (int v : {inset, inset, 4960 - inset, 7015 - inset}) Put16(s, v);
  s += "\xF8\x42\xA1\x86";  // RectanglePath, PaintPath
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkcovers FOLDER\n");
    return 1;
  }
  const struct {
    const char* name;
    int inset;
  } covers[] = {{"faxcoverst.ovl", 150}, {"faxcoverbu.ovl", 200}, {"faxcoverpr.ovl", 250}};
  for (const auto& c : covers) {
    const std::string path = std::string(argv[1]) + "/" + c.name;
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = Template(c.inset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "mkcovers: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
