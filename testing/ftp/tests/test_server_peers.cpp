// The test FTP server when its child cannot set itself up: the error names the step that
// failed and the reason, instead of a bare exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "mfpdevice/netlab.h"
#include "mfpftp/server.h"
#include "mfptest/root.h"

namespace {

class FtpServerStart : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
  }
};

TEST_F(FtpServerStart, AFailedBindNamesTheStepAndTheReason) {
  mfpftp::ServerOptions o;
  o.dir = Host("ftp");
  o.port = 2121;
  o.more_binds = {{Host("ftp/no-such-file"), "/etc/hostname"}};
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  try {
    mfpftp::Server server(o);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  // Told as soon as the child has ended, not after the wait for a listener.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(error.find("vsftpd did not start"), std::string::npos) << error;
  EXPECT_NE(error.find("bind " + Host("ftp/no-such-file").string() + " over /etc/hostname: No such file or directory"),
            std::string::npos)
      << error;
  // Nothing listens afterwards.
  EXPECT_FALSE(mfpftp::WaitForListener(o.address, o.port, 100));
}

// Without the failing bind the same folder serves.
TEST_F(FtpServerStart, TheSameSetUpServesWithoutIt) {
  mfpftp::ServerOptions o;
  o.dir = Host("ftp");
  o.port = 2121;
  mfpftp::Server server(o);
  EXPECT_TRUE(mfpftp::WaitForListener(o.address, o.port, 1000));
}

}  // namespace
