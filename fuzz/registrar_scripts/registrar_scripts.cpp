// Registrar scripts: any bytes in, keys and values or a clean refusal with a reason out; what
// reads stays within the nesting and text limits.
#include <cstdint>
#include <string_view>

#include "plat/com.h"

namespace {

void Walk(const plat::com::RegistrarKey& k, int depth) {
  if (depth > plat::com::kMaxRegistrarDepth || k.name.empty() || k.name.size() > 16383) __builtin_trap();
  for (const auto& [name, v] : k.values)
    if (name.size() > 16383 || v.text.size() > 16383) __builtin_trap();
  for (const auto& c : k.keys) Walk(c, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const plat::com::RegistrarReplacements repl = {{u"MODULE", u"C:\\Program Files\\O'Neil %\\x.exe"}, {u"APPID", u""}};
  std::string error;
  auto roots =
      plat::com::ParseRegistrarScript(std::string_view(reinterpret_cast<const char*>(data), size), repl, &error);
  if (!roots) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (const auto& r : *roots)
    for (const auto& k : r.keys) Walk(k, 1);  // a root's own keys are the first level
  return 0;
}
