// Any bytes as a device reply: loading and every record builder give a result code, never a
// crash or a read outside the reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <plat/sysroot.h>

#include "../../boxaccess/src/internal.h"

namespace {

// The static initialiser runs the lambda once per process, so later inputs reuse the same root. A
// root already named in MFP_SYSTEM_ROOT is used as it is and not removed at exit.
void EnsureRoot() {
  static bool done = [] {
    if (!std::getenv("MFP_SYSTEM_ROOT")) {
      std::string dir = (std::filesystem::temp_directory_path() / "boxaccess-fuzz-XXXXXX").string();
      if (!mkdtemp(dir.data())) std::abort();
      setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
      // Static because the exit handler captures nothing and runs after dir is gone.
      static std::string made = dir;  // removed when the run ends
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
      });
    }
    setenv("MFP_USER", "tester", 1);
    plat::EnsureLayout(std::getenv("MFP_SYSTEM_ROOT"));
    plat::EnsureUserProfile(u"tester");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace boxaccess;
  EnsureRoot();
  if (size > kReplyBlockBytes) return 0;
  HGLOBAL block = BlockAlloc(size);
  if (!block) return 0;
  if (size) std::memcpy(BlockData(block), data, size);
  auto doc = LoadReplyDocument(block);
  // Freed before the null check, so both outcomes release it; from here on only the parsed
  // document is used.
  BlockFree(block);
  if (!doc) return 0;
  // A BoxError is swallowed so that the builders still run over a reply whose result raises one.
  try {
    MapDeviceResult(Text(*doc, "BoxNwLib/Message/Result"));
  } catch (const BoxError&) {
  }
  int count = 0;
  const std::uint32_t since = 100;
  // All four builders run, left to right, before the loop frees the first block.
  for (HGLOBAL h : {BuildBoxList(*doc, &count), BuildCollection(*doc, &count, nullptr),
                    BuildCollection(*doc, &count, &since), BuildPageList(*doc, &count)})
    if (h) BlockFree(h);
  BoxProperty box;
  BuildBoxProperty(*doc, &box);
  BoxCollectionItem item;
  BuildFolderProperty(*doc, &item);
  BuildDocumentProperty(*doc, &item);
  PageProperty page;
  BuildPageProperty(*doc, &page);
  return 0;
}
