// CreateEngineAB of the loaded library with device addresses at the edges (0 to 65,536 bytes,
// double-byte text of code page 932 cut at every position, line breaks and separators), each
// held in a buffer of exactly its bytes and terminator, inside a private network without a
// device: every call answers one of the fetch's results without a device's answer, leaves the
// caller's text as it was and writes no exchange file.
#include <cstring>
#include <filesystem>

#include "engine_fixture.h"
#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "plat/testing/automation.h"

using namespace enginetest;

namespace {

using CreateEngineFn = std::int32_t (*)(const char*);

class AbsnmpEdgeTexts : public EngineTest {};

TEST_F(AbsnmpEdgeTexts, AddressesOfEveryLength) {
  mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
  mfptest::LoadedLibrary lib("absnmp");
  auto create = lib.Fn<CreateEngineFn>("CreateEngineAB");
  ASSERT_NE(nullptr, create);
  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  for (const auto& text : mfptest::EdgeTexts()) {
    SCOPED_TRACE(text.label);
    mfptest::GuardedBuffer address(text.bytes.size() + 1, 0);
    std::memcpy(address.data(), text.bytes.data(), text.bytes.size());
    const std::int32_t r = create(address.data());
    EXPECT_TRUE(r == absnmp::kBadAddress || r == absnmp::kNoSession || r == absnmp::kCountTimedOut) << r;
    EXPECT_FALSE(address.Overrun());
    EXPECT_EQ(text.bytes, std::string(address.data(), text.bytes.size()));
  }
  EXPECT_FALSE(std::filesystem::exists(ContactFile()));
  EXPECT_FALSE(std::filesystem::exists(GroupFile()));
}

}  // namespace
