// Runs the fuzz target over its seed corpus, then over bounded, deterministic mutations of
// each seed (byte changes, truncations), for builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Comes from the fuzz target linked with this main. Its return value is ignored below, so a failed
// check shows only by ending the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER [MUTATIONS_PER_SEED]\n", argv[0]);
    return 2;
  }
  int mutations = argc > 2 ? std::atoi(argv[2]) : 300;
  std::uint32_t rng = 12345;
  // The low bits of this generator repeat quickly, so eight are dropped before the small
  // remainders are taken. The state carries on from seed to seed, so a seed's mutations depend on
  // those visited before it.
  auto next = [&rng] {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
  };
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++seeds;
    for (int i = 0; i < mutations && !seed.empty(); ++i) {
      std::vector<std::uint8_t> m = seed;
      int changes = 1 + static_cast<int>(next() % 4);
      for (int k = 0; k < changes; ++k) {
        std::size_t at = next() % m.size();
        switch (next() % 4) {
          case 0: m[at] = static_cast<std::uint8_t>(next()); break;
          case 1: m[at] = 0xFF; break;
          case 2: m[at] ^= static_cast<std::uint8_t>(1u << (next() % 8)); break;
          // Since at is below the size, this always shortens the input, and at 0 empties it.
          default: m.resize(at); break;
        }
        // Another change would take a remainder by zero; the empty input is still run.
        if (m.empty()) break;
      }
      LLVMFuzzerTestOneInput(m.data(), m.size());
    }
  }
  std::printf("replayed %d seeds with %d mutations each\n", seeds, mutations);
  // A folder without seeds counts as failure.
  return seeds > 0 ? 0 : 1;
}
