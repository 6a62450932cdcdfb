// GET and GET-NEXT against the real snmpd serving a device profile, on loopback addresses of
// the test's own network namespace.
#include <atomic>
#include <thread>

#include "device_fixture.h"

using namespace snmptest;

namespace {

// Each test starts its own agent through StartAgent, once it knows which addresses it needs; a
// test about a missing agent simply leaves the call out. NetworkTest::SetUp has entered the
// private network before the test body runs, so the fixed loopback addresses and port 161 refer to
// this process's network.
class AgentTest : public NetworkTest {
 protected:
  // The new agent is constructed before the old pointer is replaced, so a second call in one test
  // would have two agents alive at once, sharing the peer folder and possibly the port.
  void StartAgent(std::vector<std::string> listen) {
    mfpdevice::AgentOptions o;
    o.listen = std::move(listen);
    o.dir = PeerDir("agent");
    agent_ = std::make_unique<mfpdevice::Agent>(SampleProfile(), o);
  }
  // Lives until the fixture is destroyed, so a test can still read the agent's request log in its
  // last lines.
  std::unique_ptr<mfpdevice::Agent> agent_;
};

TEST_F(AgentTest, GetOfSeveralObjectsGivesProfileValuesAndSyntaxes) {
  StartAgent({"udp:127.0.0.5:161"});
  // Rows stand in request order, and their index doubles as the binding index in the reply. Row 3,
  // the integer, is read once more by number further down, so a row inserted before it means
  // changing that index too.
  struct Row {
    const char* oid;
    SmiUINT32 syntax;
    // The printed form is the library's, not the profile's: the bytes written there as "6f" come
    // back as "6F".
    const char* printable;
  } rows[] = {
      {kSysObjectId, sNMP_SYNTAX_OID, "1.3.6.1.4.1.7261.2.3.18.1"},
      {"1.3.6.1.2.1.1.3.0", sNMP_SYNTAX_TIMETICKS, "1 days, 00h:00m:01s.23"},
      {"1.3.6.1.2.1.1.5.0", sNMP_SYNTAX_OCTETS, "Front office "},
      {"1.3.6.1.4.1.7261.2.3.50.1.2.4.1.11.1.1", sNMP_SYNTAX_INT, "-4"},
      {"1.3.6.1.4.1.7261.2.3.50.1.2.4.1.12.1.1", sNMP_SYNTAX_CNTR32, "4000000000"},
      {"1.3.6.1.4.1.7261.2.3.50.1.2.4.1.13.1.1", sNMP_SYNTAX_IPADDR, "192.0.2.77"},
      {"1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.3.2", sNMP_SYNTAX_OCTETS, "00 42 00 6F 00 78"},
  };
  Snmp::socket_startup();
  // Starts at a value other than success, so a constructor that failed to set the status would be
  // noticed.
  int status = -99;
  Snmp snmp(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  Pdu pdu;
  for (const Row& r : rows) pdu += Vb(Oid(r.oid));
  // The reply replaces the bindings in the same pdu, which is why the loop below reads its values
  // from there.
  ASSERT_EQ(snmp.get(pdu, TargetFor("127.0.0.5")), SNMP_CLASS_SUCCESS);
  ASSERT_EQ(pdu.get_vb_count(), static_cast<int>(std::size(rows)));
  for (int i = 0; i < pdu.get_vb_count(); ++i) {
    Vb vb;
    ASSERT_TRUE(pdu.get_vb(vb, i));
    SCOPED_TRACE(rows[i].oid);
    EXPECT_STREQ(vb.get_printable_oid(), rows[i].oid);
    EXPECT_EQ(vb.get_syntax(), rows[i].syntax);
    EXPECT_STREQ(vb.get_printable_value(), rows[i].printable);
  }
  Vb integer;
  pdu.get_vb(integer, 3);
  long value = 0;
  EXPECT_EQ(integer.get_value(value), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(value, -4);
  EXPECT_EQ(agent_->CountRequests("get", kSysObjectId), 1);
  Snmp::socket_cleanup();
}

// The walk starts at the column itself, which holds no value, and asks for the successor of each
// answer. Five requests bring rows 1 to 5; the sixth, sent with row 5, brings the first cell of
// the next column.
TEST_F(AgentTest, GetNextWalksATableColumnAndPassesItsEnd) {
  StartAgent({"udp:127.0.0.5:161"});
  int status;
  Snmp snmp(status);
  CTarget target = TargetFor("127.0.0.5");
  std::vector<std::string> values;
  Oid at(kBoxNumbers);
  Answer a;
  // Six rounds are enough; the bound keeps an agent that never leaves the column from looping
  // forever.
  for (int guard = 0; guard < 20; ++guard) {
    a = Ask(snmp, target, at.get_printable(), true);
    ASSERT_EQ(a.status, SNMP_CLASS_SUCCESS);
    // Leaving before anything is stored keeps the foreign cell out of values, yet still in a for
    // the check after the loop.
    if (!a.vb.get_oid().starts_with(Oid(kBoxNumbers))) break;
    values.push_back(a.vb.get_printable_value());
    at = a.vb.get_oid();
  }
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_STREQ(a.vb.get_printable_oid(), "1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.3.1");  // next column
  EXPECT_EQ(agent_->Requests().size(), 6u);
  EXPECT_EQ(agent_->CountRequests("getnext", std::string(kBoxNumbers) + ".5"), 1);
}

TEST_F(AgentTest, UnknownObjectGivesNoSuchNameWithItsIndex) {
  StartAgent({"udp:127.0.0.5:161"});
  int status;
  Snmp snmp(status);
  Pdu pdu;
  pdu += Vb(Oid(kSysObjectId));
  pdu += Vb(Oid("1.3.6.1.2.1.1.1.0"));  // sysDescr: a stock agent has it, the profile does not
  EXPECT_EQ(snmp.get(pdu, TargetFor("127.0.0.5")), SNMP_ERROR_NO_SUCH_NAME);
  EXPECT_EQ(pdu.get_error_status(), SNMP_ERROR_NO_SUCH_NAME);
  // SNMPv1 counts bindings from 1 here, while get_vb counts from 0: the known first object passes
  // and the second is blamed.
  EXPECT_EQ(pdu.get_error_index(), 2);
  // Past the last object a GET-NEXT reports the same error.
  EXPECT_EQ(Ask(snmp, TargetFor("127.0.0.5"), "1.3.6.1.4.1.7261.9", true).status, SNMP_ERROR_NO_SUCH_NAME);
}

TEST_F(AgentTest, AddressWithoutAgentTimesOutAfterEveryTry) {
  int status;
  Snmp snmp(status);
  struct Case {
    unsigned long timeout_cs;
    int retries;
  } cases[] = {{30, 0}, {15, 2}};
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    Answer a = Ask(snmp, TargetFor("127.0.0.250", c.timeout_cs, c.retries), kSysObjectId);
    long long elapsed = MillisSince(start);
    // The time-out is in hundredths of a second and applies to each try, and retries come on top
    // of the first one: 30 * 10 * 1 = 300 ms, and 15 * 10 * 3 = 450 ms.
    long long expected = static_cast<long long>(c.timeout_cs) * 10 * (c.retries + 1);
    EXPECT_EQ(a.status, SNMP_CLASS_TIMEOUT);
    EXPECT_GE(elapsed, expected);
    // The lower bound shows that no try was skipped or cut short; the upper one leaves two seconds
    // for a slow machine.
    EXPECT_LT(elapsed, expected + 2000);
  }
}

TEST_F(AgentTest, IPv6SessionReachesLoopbackUniqueLocalAndIPv4Agents) {
  // The address has to exist before the agent can bind to it, so this comes ahead of StartAgent.
  mfpdevice::AddLoopbackAddress("fd00:1::5/128");
  StartAgent({"udp6:[::1]:161", "udp6:[fd00:1::5]:161", "udp:127.0.0.5:161"});
  int status;
  // Local port 0 leaves the choice to the system, and true asks for an IPv6 session. The last
  // address in the loop shows that such a session reaches IPv4 agents as well.
  Snmp snmp(status, 0, true);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  for (const char* address : {"::1", "fd00:1::5", "[fd00:1::5]:161", "127.0.0.5"}) {
    SCOPED_TRACE(address);
    Answer a = Ask(snmp, TargetFor(address), kSysObjectId);
    EXPECT_EQ(a.status, SNMP_CLASS_SUCCESS);
    EXPECT_STREQ(a.vb.get_printable_value(), "1.3.6.1.4.1.7261.2.3.18.1");
  }
  // An IPv4 session cannot carry an IPv6 request.
  Snmp v4(status);
  EXPECT_EQ(Ask(v4, TargetFor("::1"), kSysObjectId).status, SNMP_CLASS_TL_UNSUPPORTED);
}

// The agent holds port 161, so the session cannot bind it. The constructor reports this through
// status, and the object can still be called: a request then returns a status of its own.
TEST_F(AgentTest, LocalPortHeldByAnAgentIsReportedInUse) {
  StartAgent({"udp6:161"});
  int status = 0;
  Snmp snmp(status, 161, true);
  EXPECT_EQ(status, SNMP_CLASS_TL_IN_USE);
  EXPECT_EQ(Ask(snmp, TargetFor("::1"), kSysObjectId).status, SNMP_CLASS_SESSION_FAIL);
}

// Row n of the box table holds the value n, and each thread asks for its own row through its own
// session. An answer that reached the wrong thread would therefore show as a wrong number.
TEST_F(AgentTest, SessionsOnSeveralThreadsGetTheirOwnAnswers) {
  StartAgent({"udp:127.0.0.5:161"});
  constexpr int kThreads = 4, kRounds = 25;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while threads run; good is shared by reference,
    // which holds because the threads are joined before it goes out of scope.
    threads.emplace_back([&, t] {
      int status;
      Snmp snmp(status);
      std::string oid = std::string(kBoxNumbers) + "." + std::to_string(t + 1);
      for (int r = 0; r < kRounds; ++r) {
        Answer a = Ask(snmp, TargetFor("127.0.0.5", 200, 1), oid.c_str());
        if (a.status == SNMP_CLASS_SUCCESS && std::string(a.vb.get_printable_value()) == std::to_string(t + 1)) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4 threads times 25 rounds: a single lost or mixed-up answer leaves the count below 100.
  EXPECT_EQ(good.load(), kThreads * kRounds);
}

// IPX is refused on both paths, by a session opened on an IPX address and by a UDP session given
// an IPX target.
TEST_F(AgentTest, IpxGivesTheTransportErrorAtOnce) {
  int status = 0;
  Snmp ipx(status, IpxSockAddress(nullptr));
  EXPECT_EQ(status, SNMP_CLASS_TL_UNSUPPORTED);
  CTarget target{IpxAddress("0000000a:00c0a8010203")};
  target.set_timeout(3000);
  EXPECT_EQ(Ask(ipx, target, kSysObjectId).status, SNMP_CLASS_TL_UNSUPPORTED);
  Snmp udp(status);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(udp, target, kSysObjectId).status, SNMP_CLASS_TL_UNSUPPORTED);
  EXPECT_LT(MillisSince(start), 1000);  // no wait for the 30-second time-out
  IpxSockAddressCollection found;
  EXPECT_EQ(ipx.broadcast_discovery(found, 3, IpxSockAddress("00000000:ffffffffffff/36879"), version1),
            SNMP_CLASS_TL_UNSUPPORTED);
  EXPECT_EQ(found.size(), 0);
}

// No agent runs here, so the status must come from the check of the target; a request that was
// really sent would end in a time-out instead.
TEST_F(AgentTest, TargetWithoutUsableAddressFailsEveryRequest) {
  int status;
  Snmp snmp(status);
  CTarget target{GenAddress("no address: 30 characters long")};
  EXPECT_FALSE(target.valid());
  GenAddress held;
  target.get_address(held);
  EXPECT_STREQ(held.get_printable(), "");
  EXPECT_EQ(Ask(snmp, target, kSysObjectId).status, SNMP_CLASS_INVALID_TARGET);
}

}  // namespace
