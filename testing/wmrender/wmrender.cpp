// A stand-in for the watermark renderer "WM.EXE", which is not part of this system: written
// from the exchange contract only. It is started with the request file's path, reads the
// 732-byte request, writes the output file the request names and writes the request back in
// place with the rendered size (676, 680), its result (712) and, when asked to, another face
// (640) with the flag at 724. It sets the event named after the request file when one exists.
//
// Its answer is chosen by the file "WM.MODE" beside the program: one word and an optional
// result code ("success 7"):
//   success  output written, size 400 x 200
//   face     as success, and the face replaced by "Stand-in Sans"
//   zero     output written, sizes left 0
//   huge     output written, width 70,000 dots
//   fail     nothing written, exit code 3
//   hang     never ends by itself
// Every pass appends the request bytes it read to "WM.LOG" beside the program.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = 732, kOutputPath = 256, kFace = 640, kWidth = 676, kHeight = 680, kResult = 712,
                      kFaceReplaced = 724;

void Put(std::vector<char>& b, std::size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

bool ReadAll(const std::u16string& path, std::vector<char>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  const bool ok = ReadFile(f, bytes.data(), kSize, &got, nullptr) && got == kSize;
  CloseHandle(f);
  return ok;
}

bool WriteAll(const std::u16string& path, const void* data, DWORD size, DWORD disposition) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = WriteFile(f, data, size, &done, nullptr) && done == size;
  return CloseHandle(f) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
  std::string mode = "success";
  int32_t result = 0;
  {
    std::ifstream in(self / "WM.MODE");
    if (in) in >> mode >> result;
  }
  const std::u16string request = plat::FromUtf8(argv[1]);
  std::vector<char> bytes(kSize, 0);
  const bool read = ReadAll(request, bytes);
  {
    std::ofstream log(self / "WM.LOG", std::ios::binary | std::ios::app);
    if (read) log.write(bytes.data(), kSize);
  }
  if (!read) return 4;
  if (mode == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
  }
  if (mode == "fail") return 3;

  const std::string output(bytes.data() + kOutputPath, strnlen(bytes.data() + kOutputPath, 256));
  const std::string picture = "stand-in watermark picture\n";
  if (!WriteAll(plat::FromAnsi(output), picture.data(), static_cast<DWORD>(picture.size()), CREATE_ALWAYS)) return 5;
  if (mode != "zero") {
    Put(bytes, kWidth, mode == "huge" ? 70000 : 400);
    Put(bytes, kHeight, 200);
  }
  if (mode == "face") {
    std::memset(bytes.data() + kFace, 0, 32);
    std::memcpy(bytes.data() + kFace, "Stand-in Sans", 13);
    Put(bytes, kFaceReplaced, 1);
  }
  Put(bytes, kResult, result);
  if (!WriteAll(request, bytes.data(), kSize, OPEN_EXISTING)) return 6;
  const std::u16string name = request.substr(request.find_last_of(u"\\/") + 1);
  if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
    SetEvent(event);
    CloseHandle(event);
  }
  return 0;
}
