// Per-thread draws in the shape of the C library's rand, and the test script over them.
#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "plat/draws.h"
#include "plat/testing/draws.h"

namespace {

constexpr char kScriptVariable[] = "MFP_SCRIPTED_DRAWS";

struct ThreadGenerator {
  bool seeded = false;
  unsigned state = 0;
};
thread_local ThreadGenerator t_generator;

std::mutex g_script_mu;
std::deque<int> g_script;
bool g_script_read = false;  // the inherited script has been taken from the environment

int Wrap(long n) { return static_cast<int>(((n % 32768) + 32768) % 32768); }

// Reads the script a parent left in the environment, once per process.
void ReadInheritedScript() {
  if (g_script_read) return;
  g_script_read = true;
  const char* text = std::getenv(kScriptVariable);
  if (!text) return;
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) break;
    g_script.push_back(Wrap(n));
    p = end;
    if (*p == ',') ++p;
  }
}

unsigned RandomSeed() {
  unsigned seed = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1) {
    // No random source: the thread's address and the clock still part threads and runs.
    seed = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&t_generator)) ^
           static_cast<unsigned>(std::time(nullptr));
  }
  return seed;
}

}  // namespace

namespace plat {

void SeedDraws(unsigned seed) {
  t_generator.seeded = true;
  t_generator.state = seed;
}

int Draw() {
  {
    std::lock_guard lock(g_script_mu);
    ReadInheritedScript();
    if (!g_script.empty()) {
      int n = g_script.front();
      g_script.pop_front();
      return n;
    }
  }
  if (!t_generator.seeded) SeedDraws(RandomSeed());
  t_generator.state = t_generator.state * 214013u + 2531011u;
  return static_cast<int>((t_generator.state >> 16) & 0x7FFFu);
}

void ScriptDraws(const std::vector<int>& numbers) {
  std::lock_guard lock(g_script_mu);
  g_script_read = true;
  g_script.clear();
  std::string text;
  for (int n : numbers) {
    g_script.push_back(Wrap(n));
    if (!text.empty()) text += ',';
    text += std::to_string(Wrap(n));
  }
  ::setenv(kScriptVariable, text.c_str(), 1);
}

void ClearScriptedDraws() {
  std::lock_guard lock(g_script_mu);
  g_script_read = true;
  g_script.clear();
  ::unsetenv(kScriptVariable);
}

}  // namespace plat
