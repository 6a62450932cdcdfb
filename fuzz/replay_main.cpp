// Runs a fuzz target over every file of the folders (or files) given, as a normal test, for
// builds without libFuzzer:
//   <target>_replay [--mutations=N] PATH...
// With --mutations, each input is also run in N bounded, deterministic mutations (byte changes,
// truncations). Exit status 0 when at least one input went through.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::uint32_t rng = 12345;

std::uint32_t Next() {
  rng = rng * 1103515245u + 12345u;
  return rng >> 8;
}

void RunMutations(const std::vector<std::uint8_t>& input, int mutations) {
  for (int i = 0; i < mutations && !input.empty(); ++i) {
    std::vector<std::uint8_t> m = input;
    int changes = 1 + static_cast<int>(Next() % 4);
    for (int k = 0; k < changes; ++k) {
      std::size_t at = Next() % m.size();
      switch (Next() % 4) {
        case 0: m[at] = static_cast<std::uint8_t>(Next()); break;
        case 1: m[at] = 0xFF; break;
        case 2: m[at] ^= static_cast<std::uint8_t>(1u << (Next() % 8)); break;
        default: m.resize(at); break;
      }
      if (m.empty()) break;
    }
    LLVMFuzzerTestOneInput(m.data(), m.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 0;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mutations=", 12) == 0) {
      mutations = std::atoi(argv[i] + 12);
    } else if (std::filesystem::is_directory(argv[i])) {
      std::vector<std::filesystem::path> found;
      for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file()) found.push_back(e.path());
      // A fixed order, so that the mutations are the same on every machine.
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  int inputs = 0;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    RunMutations(bytes, mutations);
    ++inputs;
  }
  std::printf("%d inputs replayed, %d mutations each\n", inputs, mutations);
  return inputs > 0 ? 0 : 1;
}
