// The Internet layer's FTP calls against a real vsftpd and a scripted responder on the
// private loopback.
#include <gtest/gtest.h>

#include <mfpdevice/netlab.h>
#include <mfpftp/server.h>
#include <mfptest/root.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "plat/trace.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/winerror.h"
#include "win/wininet.h"

namespace {

// Differs from the scripted responder's address, so both can listen on the standard FTP port.
constexpr const char* kAddress = "127.0.0.7";

// Runs a real FTP server with one file and opens an Internet session for the tests to connect
// through. Downloads land under the test root, where ReadHost picks them up.
class InternetFtp : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    mfpftp::ServerOptions o;
    o.dir = Host("peers/ftp");
    o.address = kAddress;
    // The explicit length keeps the embedded NUL, at which a plain C string would end. The 14
    // bytes are 13 characters and the literal's own terminator. The NUL and the line break would
    // show a transfer that was not binary.
    o.files = {{"UTW/ADRCSV/BACKUP_ADDR.tbf", std::string("<r>\0bin\r\n</r>", 14)}};
    server_ = std::make_unique<mfpftp::Server>(o);
    session_ = InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, session_);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the check for a null session. The
  // session closes while the server is still up.
  void TearDown() override {
    if (session_) InternetCloseHandle(session_);
    server_.reset();
    TestRoot::TearDown();
  }
  // Flags of 0 leave out passive mode, so transfers use active mode. The result is null on
  // failure; otherwise the caller closes the handle.
  HINTERNET Connect(const std::string& password) {
    return InternetConnectA(session_, kAddress, INTERNET_DEFAULT_FTP_PORT, server_->user().c_str(), password.c_str(),
                            INTERNET_SERVICE_FTP, 0, 1);
  }
  // The code starts at 7 so that a call which never writes it fails the check for 0. The size goes
  // in as the buffer's capacity.
  static std::string LastResponse() {
    char buffer[512] = {};
    DWORD code = 7, size = sizeof buffer;
    EXPECT_TRUE(InternetGetLastResponseInfoA(&code, buffer, &size));
    EXPECT_EQ(0u, code);
    return buffer;
  }
  // Binary mode keeps the bytes exactly as they were stored. A missing file reads as an empty
  // string.
  std::string ReadHost(const std::string& rel) {
    std::ifstream f(Host(rel), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::unique_ptr<mfpftp::Server> server_;
  HINTERNET session_ = nullptr;
};

TEST_F(InternetFtp, ActiveBinaryDownloadAfterChangingDirectory) {
  HINTERNET c = Connect(server_->password());
  ASSERT_NE(nullptr, c) << GetLastError() << LastResponse() << server_->Log();
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "/UTW/ADRCSV")) << GetLastError() << server_->Log();
  // FALSE lets the download replace an existing local file.
  ASSERT_TRUE(FtpGetFileA(c, "BACKUP_ADDR.tbf", "C:\\Users\\tester\\got.tbf", FALSE, FILE_ATTRIBUTE_NORMAL,
                          FTP_TRANSFER_TYPE_BINARY, 1))
      << GetLastError() << server_->Log();
  EXPECT_EQ(std::string("<r>\0bin\r\n</r>", 14), ReadHost("drive_c/Users/tester/got.tbf"));
  // 226 is the server's reply that the transfer is complete.
  EXPECT_NE(std::string::npos, LastResponse().find("226"));
  std::string log = server_->Log();
  EXPECT_NE(std::string::npos, log.find("EPRT")) << log;  // the server connected back: active mode
  // The opening quote ties the match to the start of a logged command.
  EXPECT_EQ(std::string::npos, log.find("\"PASV")) << log;
  EXPECT_EQ(std::string::npos, log.find("\"EPSV")) << log;
  EXPECT_TRUE(InternetCloseHandle(c));
}

TEST_F(InternetFtp, RefusedLoginMissingDirectoryAndMissingFileEachReportTheirError) {
  // Limits the trace check at the end to what this test produces.
  plat::ClearDebugTrace();
  EXPECT_EQ(nullptr, Connect("wrong-password"));
  // The error is read at once, before another call can replace it.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_LOGIN_FAILURE), GetLastError());
  // The server's refusal stays readable although no connection handle was returned.
  EXPECT_NE(std::string::npos, LastResponse().find("530"));

  // The same session must still accept a good login after the refused one.
  HINTERNET c = Connect(server_->password());
  ASSERT_NE(nullptr, c);
  EXPECT_FALSE(FtpSetCurrentDirectoryA(c, "/UTW/NONE"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR), GetLastError());
  EXPECT_NE(std::string::npos, LastResponse().find("550"));
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "/UTW"));
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "ADRCSV"));  // relative to the directory changed into
  EXPECT_FALSE(FtpGetFileA(c, "MISSING.tbf", "C:\\Users\\tester\\m.tbf", FALSE, 0, FTP_TRANSFER_TYPE_BINARY, 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR), GetLastError());
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/m.tbf")));  // nothing half-written
  // A command cannot be smuggled through a name.
  EXPECT_FALSE(FtpSetCurrentDirectoryA(c, "/UTW\r\nDELE x"));
  // Replies from the server surface as the extended error above. This different code shows that
  // the name itself was rejected.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  InternetCloseHandle(c);

  // The password appears in no trace.
  std::u16string secret(server_->password().begin(), server_->password().end());
  // By now a refused login, an accepted one and several commands have run, so each has had its
  // chance to write a trace.
  for (const std::u16string& line : plat::DebugTrace()) EXPECT_EQ(std::u16string::npos, line.find(secret));
}

TEST_F(InternetFtp, ScriptedReplyIsTheLastResponse) {
  mfpftp::ScriptedServer scripted("127.0.0.8", 21, "550 File not found");
  HINTERNET c = InternetConnectA(session_, "127.0.0.8", 21, "u", "p", INTERNET_SERVICE_FTP, 0, 1);
  ASSERT_NE(nullptr, c) << GetLastError();
  // The responder accepts the directory change, so the scripted reply answers the file request
  // that follows.
  ASSERT_TRUE(FtpSetCurrentDirectoryA(c, "/UTW/ADRCSV"));
  EXPECT_FALSE(FtpGetFileA(c, "BACKUP_ADDR.tbf", "C:\\Users\\tester\\x.tbf", FALSE, 0, FTP_TRANSFER_TYPE_BINARY, 1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR), GetLastError());
  // The fixed reply allows an exact comparison, which also shows that the line ending is kept.
  EXPECT_EQ("550 File not found\r\n", LastResponse());
  EXPECT_NE(std::string::npos, scripted.Commands().find("CWD /UTW/ADRCSV"));
  InternetCloseHandle(c);
}

}  // namespace
