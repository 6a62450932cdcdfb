// Opening and closing box sessions against the simulated device.
#include "box_fixture.h"

#include <plat/trace.h>

using namespace boxtest;

namespace {

// Tests that care about ports or HTTPS start the service and the agent separately. The agent gets
// the HTTP port, the HTTPS state and the HTTPS port to announce, so it can say something other
// than what the service offers.
class Session : public BoxTest {};

TEST_F(Session, OpenAndCloseShowConnectAndDisconnectWithTheSessionId) {
  StartDevice();
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(c_.sessionId, 4711u);
  EXPECT_EQ(c_.httpPort, static_cast<std::uint32_t>(service_->http_ports()[0]));
  EXPECT_EQ(c_.currentPort, c_.httpPort);
  EXPECT_EQ(c_.sslFlag, 0u);
  EXPECT_EQ(c_.accessMode, 0u);  // the reply has no AccessMode
  EXPECT_NE(c_.session, nullptr);
  EXPECT_NE(c_.connection, nullptr);
  EXPECT_EQ(kvBoxCloseConnection(&c_), 0u);
  auto r = Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].method, "GET");
  EXPECT_EQ(r[0].Operation(), "boxnwConnect");
  EXPECT_EQ(r[0].query, "");
  EXPECT_EQ(r[1].Operation(), "boxnwDisconnect");
  // The session id goes out as eight digits padded with zeros, so 4711 is sent as 00004711.
  EXPECT_EQ(r[1].query, "SID=00004711");
  EXPECT_EQ(c_.session, nullptr);
  EXPECT_EQ(c_.connection, nullptr);
  EXPECT_EQ(c_.sessionId, 0u);
  // The first close cleared the record, so a second one is refused as a bad parameter and does not
  // touch freed handles.
  EXPECT_EQ(kvBoxCloseConnection(&c_), ERROR_INVALID_PARAMETER);
}

TEST_F(Session, FailedDisconnectStillClosesTheRecord) {
  StartDevice();
  ASSERT_EQ(Open(), 0u);
  // Set after the open, so just the disconnect meets the fault. Device result 205 reaches the
  // caller as 170. The record must be cleared all the same, since the caller has no further use
  // for a half-closed session.
  service_->SetFaults(R"([{"match": "boxnwDisconnect", "action": "result", "value": 205}])");
  EXPECT_EQ(kvBoxCloseConnection(&c_), 170u);
  EXPECT_EQ(c_.session, nullptr);
  EXPECT_EQ(c_.connection, nullptr);
  EXPECT_EQ(c_.sessionId, 0u);
  EXPECT_NE(
      FailureLog().find("\n==> kvBoxCloseConnection Failed With ERROR - 170 : The requested resource is in use.\r\n"),
      std::string::npos)
      << FailureLog();
}

TEST_F(Session, HttpsStateOneSendsEveryRequestOverTlsToTheHttpsPort) {
  StartService(SampleProfile(R"("access_mode": 2,)"), true);
  StartAgent(service_->http_ports()[0], 1, service_->https_ports()[0]);
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(c_.sslFlag, 1u);
  EXPECT_EQ(c_.currentPort, static_cast<std::uint32_t>(service_->https_ports()[0]));
  EXPECT_EQ(c_.accessMode, 2u);
  int count = 0;
  BoxListEntry* boxes = nullptr;
  HGLOBAL h = kvBoxGetBoxList(&c_, &count, &boxes);
  ASSERT_NE(h, nullptr);
  GlobalFree(h);
  EXPECT_EQ(kvBoxCloseConnection(&c_), 0u);
  auto r = Requests();
  // Connect, box list and disconnect. Checking each of them shows that TLS and the HTTPS port hold
  // for the whole session and not just for the connect.
  ASSERT_EQ(r.size(), 3u);
  for (const auto& q : r) {
    EXPECT_TRUE(q.tls) << q.path;
    EXPECT_EQ(q.port, service_->https_ports()[0]);
  }
}

TEST_F(Session, CertificateForAnotherNameFailsTheOpen) {
  // None of the certificate's names covers the device, so the handshake fails on the name although
  // the issuer is trusted.
  StartService(SampleProfile(), true, {"DNS:some.other.name", "IP:127.0.0.99"});
  StartAgent(service_->http_ports()[0], 1, service_->https_ports()[0]);
  // Two codes are in play: the caller gets the general 12004, while the log keeps 12038, the
  // cause.
  EXPECT_EQ(Open(), 12004u);
  // The send thread logs the platform's reason.
  EXPECT_NE(FailureLog().find("\n==> HttpRequestSSLThread - HttpSendRequestWithRetry Failed With ERROR - 12038 "),
            std::string::npos)
      << FailureLog();
  EXPECT_EQ(c_.connection, nullptr);
  EXPECT_EQ(c_.sessionId, 0u);
  EXPECT_TRUE(Requests().empty());  // nothing reached the service over the failed handshake
}

TEST_F(Session, UntrustedCertificateFailsTheOpen) {
  StartService(SampleProfile(), true);
  StartAgent(service_->http_ports()[0], 1, service_->https_ports()[0]);
  plat::SetMachineSetting("InternetCAFile", u"");  // the test authority is not trusted
  EXPECT_EQ(Open(), 12004u);
  // The caller's code is the same as for a wrong name. The log tells the two apart: 12045 for an
  // unknown issuer, 12038 for a name mismatch.
  EXPECT_NE(FailureLog().find("\n==> HttpRequestSSLThread - HttpSendRequestWithRetry Failed With ERROR - 12045 "),
            std::string::npos)
      << FailureLog();
  EXPECT_EQ(c_.sessionId, 0u);
}

// A machine whose trust store cannot be read: the device's certificate cannot be trusted,
// which is what the log says (not an internal error), with libcurl's reason in the trace.
TEST_F(Session, MissingTrustStoreIsReportedAsAnUntrustedCertificate) {
  StartService(SampleProfile(), true);
  StartAgent(service_->http_ports()[0], 1, service_->https_ports()[0]);
  // The directory does not exist either, so the authority file cannot be opened.
  const std::string missing = (std::filesystem::temp_directory_path() / "no-such-store" / "ca.pem").string();
  plat::SetMachineSetting("InternetCAFile", plat::FromUtf8(missing));
  // Emptied before the open, so a reason found afterwards belongs to this attempt.
  plat::ClearDebugTrace();
  EXPECT_EQ(Open(), 12004u);
  EXPECT_NE(FailureLog().find("\n==> HttpRequestSSLThread - HttpSendRequestWithRetry Failed With ERROR - 12045 "),
            std::string::npos)
      << FailureLog();
  bool reason = false;
  // libcurl's 77 means that the CA file could not be read. It appears in the trace beside 12045,
  // the code it was turned into.
  for (const auto& line : plat::DebugTrace())
    reason |= plat::ToUtf8(line).find("Internet layer: error 12045 (libcurl 77: ") != std::string::npos;
  EXPECT_TRUE(reason) << "libcurl's reason is not in the debugger trace";
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Session, HttpsPortQueryFailingFallsBackToTheHttpPort) {
  StartService();
  StartAgent(service_->http_ports()[0], 1, 0);  // state 1, no HTTPS port object
  // The failed port query does not fail the open. The session runs over plain HTTP, with sslFlag 0
  // to say so.
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(c_.sslFlag, 0u);
  EXPECT_EQ(c_.currentPort, static_cast<std::uint32_t>(service_->http_ports()[0]));
  EXPECT_FALSE(Last().tls);
  kvBoxCloseConnection(&c_);
}

TEST_F(Session, NoSnmpAnswerGoesToPort8080) {
  std::memset(&c_, 0, sizeof c_);
  std::strcpy(c_.host, kDevice);
  // A wrong port set beforehand, so finding 8080 afterwards shows that the open replaced it.
  c_.currentPort = 9999;
  // Nothing listens: neither the agent nor a service on 8080.
  EXPECT_EQ(kvBoxOpenConnection(&c_), 4319u);
  EXPECT_EQ(c_.httpPort, 8080u);
  EXPECT_EQ(c_.currentPort, 8080u);
  EXPECT_EQ(c_.sessionId, 0u);
  EXPECT_EQ(c_.connection, nullptr);
  EXPECT_EQ(c_.session, nullptr);
  EXPECT_NE(FailureLog().find("\n==> kvBoxOpenConnection - _kvBoxProcGet Failed With ERROR - 12029 "),
            std::string::npos)
      << FailureLog();
}

TEST_F(Session, NewerMajorVersionDisconnectsWith1605) {
  StartDevice(SampleProfile());
  // The connect itself succeeds and the device hands out a session, as just the version in its
  // reply is changed. That session has to be given back, so a disconnect with the same id must
  // follow before the open returns 1605.
  service_->SetFaults(R"([{"match": "boxnwConnect", "action": "version", "value": "V3.0"}])");
  EXPECT_EQ(Open(), 1605u);
  auto r = Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].Operation(), "boxnwDisconnect");
  EXPECT_EQ(r[1].query, "SID=00004711");
  EXPECT_EQ(c_.sessionId, 0u);
  EXPECT_EQ(c_.connection, nullptr);
}

TEST_F(Session, OfflineMachineGives2250) {
  plat::SetInternetOffline(true);
  std::memset(&c_, 0, sizeof c_);
  std::strcpy(c_.host, kDevice);
  // An EXPECT, so a failure here still reaches the line that puts the machine back online. The
  // setting is not part of the record and would otherwise carry over into later tests.
  EXPECT_EQ(kvBoxOpenConnection(&c_), 2250u);
  plat::SetInternetOffline(false);
}

}  // namespace
