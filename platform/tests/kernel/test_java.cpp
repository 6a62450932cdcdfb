// The layer's "java.exe": a Windows command line run by the host's Java run time, with the
// Windows paths among its arguments and the profile given as host paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"

namespace {

// Writes its arguments, USERPROFILE and the ANSI charset into the file its first argument names.
constexpr const char* kEcho = R"(
import java.nio.file.*;
import java.util.*;
public class Echo {
  public static void main(String[] a) throws Exception {
    List<String> lines = new ArrayList<>(Arrays.asList(a));
    lines.add("profile=" + System.getenv("USERPROFILE"));
    lines.add("charset=" + System.getProperty("windows.ansi.charset"));
    Files.write(Paths.get(a[0]), lines);
    System.exit(3);
  }
}
)";

class JavaProgram : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    std::ofstream(Host("drive_c/Users/tester/Echo.java")) << kEcho;
  }
  // Runs `line` and waits; its exit code, or -1 when it does not start (error in `error_`).
  int Run(std::u16string line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
      error_ = GetLastError();
      return -1;
    }
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
  }
  std::string Out() {
    std::ifstream f(Host("drive_c/Users/tester/out.txt"));
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  DWORD error_ = 0;
};

TEST_F(JavaProgram, WindowsPathsReachJavaAsHostPathsAndOtherArgumentsWhole) {
  plat::SetMachineSetting("ACP", u"932");
  ASSERT_EQ(3, Run(u"java C:\\Users\\tester\\Echo.java C:\\Users\\tester\\out.txt \"a b\" -x \"$(touch x)\" "
                   u"\"C:/Users/tester/new folder\""))
      << error_;
  const std::string profile = Host("drive_c/Users/tester").string();
  EXPECT_EQ(Host("drive_c/Users/tester/out.txt").string() + "\na b\n-x\n$(touch x)\n" + profile +
                "/new folder\nprofile=" + profile + "\ncharset=windows-31j\n",
            Out());
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/x")));
}

TEST_F(JavaProgram, WithoutARunTimeTheProgramIsNotFound) {
  plat::SetMachineSetting("JavaHome", u"/nonexistent/jvm");
  EXPECT_EQ(-1, Run(u"java -jar C:\\Windows\\System32\\abc.jar"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error_);
}

}  // namespace
