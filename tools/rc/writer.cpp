// mfprc's writer: the resources' blob as a C++ source.
#include "mfprc.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace mfprc {

std::vector<uint8_t> Blob(const std::vector<Resource>& res) {
  // Duplicate resources are an error, as in the platform's compiler.
  std::set<std::tuple<Key, Key, uint16_t>> seen;
  for (const auto& r : res) {
    if (!seen.insert({r.type, r.name, r.language}).second) throw Error("a resource is defined twice");
  }
  Bytes b;
  b.b.assign(16 + 20 * res.size(), 0);
  std::memcpy(b.b.data(), "MFPRSRC1", 8);
  auto put32 = [&](std::size_t off, uint32_t v) {
    b.Put16At(off, v & 0xFFFF);
    b.Put16At(off + 2, v >> 16);
  };
  put32(8, static_cast<uint32_t>(res.size()));
  auto name = [&](const Key& k, uint16_t* flag, uint16_t bit) -> uint32_t {
    if (auto* id = std::get_if<uint16_t>(&k)) return *id;
    *flag |= bit;
    if (b.b.size() % 2) b.U8(0);
    const uint32_t off = static_cast<uint32_t>(b.b.size());
    const auto& s = std::get<std::u16string>(k);
    if (s.size() > 0xFFFF) throw Error("resource name too long");
    b.U16(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) b.U16(c);
    return off;
  };
  for (std::size_t i = 0; i < res.size(); ++i) {
    const std::size_t e = 16 + 20 * i;
    uint16_t flags = 0;
    const uint32_t t = name(res[i].type, &flags, 1);
    const uint32_t n = name(res[i].name, &flags, 2);
    while (b.b.size() % 8) b.U8(0);
    const uint32_t off = static_cast<uint32_t>(b.b.size());
    b.b.insert(b.b.end(), res[i].data.begin(), res[i].data.end());
    put32(e, t);
    put32(e + 4, n);
    b.Put16At(e + 8, res[i].language);
    b.Put16At(e + 10, flags);
    put32(e + 12, off);
    put32(e + 16, static_cast<uint32_t>(res[i].data.size()));
  }
  while (b.b.size() % 8) b.U8(0);
  put32(12, static_cast<uint32_t>(b.b.size()));
  return std::move(b.b);
}

std::string Source(const std::vector<uint8_t>& blob, const std::string& input) {
  std::ostringstream o;
  o << "// Compiled by mfprc from " << fs::path(input).filename().string() << "; do not edit.\n"
    << "#include \"plat/resources.h\"\n\nnamespace {\n"
    << "alignas(16) __attribute__((used, section(\"mfp_rsrc\"))) const unsigned char kMfpResources[" << blob.size()
    << "] = {";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    if (i % 16 == 0) o << "\n   ";
    o << ' ' << static_cast<unsigned>(blob[i]) << ',';
  }
  o << "\n};\nconst ::plat::ResourceRegistrar kMfpResourceRegistrar(kMfpResources, sizeof kMfpResources);\n}  // "
       "namespace\n";
  return o.str();
}

void WriteAtomically(const fs::path& path, const std::string& text) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw Error(tmp.string() + ": cannot be written");
  }
  fs::rename(tmp, path);
}

}  // namespace mfprc
