// Replies no real agent sends, from the fault responder: each is dropped or reported, and
// the request never hangs or crashes.
#include <cstring>

#include "device_fixture.h"

using namespace snmptest;

namespace {

// Without a port, because it serves both as the target address and, with ":161" added in Start, as
// the listening address.
constexpr const char* kResponder = "127.0.0.9";
constexpr const char* kOther = "127.0.0.10:161";
constexpr const char* kInteger = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.11.1.1";

class FaultTest : public NetworkTest {
 protected:
  // Must run before the first request. The profile is taken by value, so a test can pass an
  // altered copy, and each mode gets a folder of its own.
  void Start(const std::string& mode, int delay_ms = 0, mfpdevice::Profile profile = SampleProfile()) {
    mfpdevice::FaultOptions o;
    o.listen = {std::string(kResponder) + ":161"};
    o.mode = mode;
    o.delay_ms = delay_ms;
    o.other = kOther;
    o.dir = PeerDir("fault-" + mode);
    responder_ = std::make_unique<mfpdevice::FaultResponder>(profile, o);
  }
  std::unique_ptr<mfpdevice::FaultResponder> responder_;
};

// One GET of sysObjectID against each mode: what the caller sees.
struct ModeCase {
  // Also becomes part of the test's name, where its hyphens are replaced.
  const char* mode;
  int delay_ms;
  // Hundredths of a second for each try, while delay_ms is in milliseconds: 10 here is 100 ms.
  unsigned long timeout_cs;
  int status;
};

// Adds GetParam to the fixture, so the parameterised test can still use Start and responder_.
class FaultModeTest : public FaultTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FaultModeTest, GetGivesStatus) {
  const ModeCase& c = GetParam();
  Start(c.mode, c.delay_ms);
  int status;
  Snmp snmp(status);
  // One retry means two tries. With a time-out of 10 they last 200 ms together, so a reply delayed
  // by 400 ms misses both; one delayed by 150 ms falls within a first try of 1000 ms.
  Answer a = Ask(snmp, TargetFor(kResponder, c.timeout_cs, 1), kSysObjectId);
  EXPECT_EQ(a.status, c.status) << Snmp::error_msg(a.status);
  if (c.status == SNMP_CLASS_SUCCESS) {
    EXPECT_STREQ(a.vb.get_printable_value(), "1.3.6.1.4.1.7261.2.3.18.1");
  }
  // Shows that the request did arrive, so a time-out comes from the reply and not from a missing
  // responder. The count is a minimum because a retry sends the request again.
  EXPECT_GE(responder_->Requests().size(), 1u);
}

// A reply from another source, or with a wrong id or community, counts as no reply and ends in a
// time-out, while a malformed one gives an error of its own.
INSTANTIATE_TEST_SUITE_P(
    Modes, FaultModeTest,
    ::testing::Values(ModeCase{"normal", 0, 50, SNMP_CLASS_SUCCESS}, ModeCase{"silent", 0, 10, SNMP_CLASS_TIMEOUT},
                      ModeCase{"late", 400, 10, SNMP_CLASS_TIMEOUT},   // later than both tries
                      ModeCase{"late", 150, 100, SNMP_CLASS_SUCCESS},  // late, within the time-out
                      ModeCase{"other-source", 0, 10, SNMP_CLASS_TIMEOUT},
                      ModeCase{"wrong-id", 0, 10, SNMP_CLASS_TIMEOUT},
                      ModeCase{"wrong-community", 0, 10, SNMP_CLASS_TIMEOUT},
                      ModeCase{"malformed", 0, 10, SNMP_CLASS_ERROR},
                      ModeCase{"noise", 0, 50, SNMP_CLASS_SUCCESS}),  // the good reply after the bad ones
    [](const auto& info) {
      // Test names must be unique and may hold only letters, digits and underscores. The time-out
      // tells the two "late" cases apart, as late_10 and late_100, and "other-source" becomes
      // other_source_10.
      std::string n = std::string(info.param.mode) + "_" + std::to_string(info.param.timeout_cs);
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// Both requests use one session, so the spare copy of the first reply waits ahead of the second
// answer and has to be skipped.
TEST_F(FaultTest, DuplicateReplyIsNotTakenForTheNextRequest) {
  Start("twice");
  int status;
  Snmp snmp(status);
  CTarget target = TargetFor(kResponder, 50, 0);
  Answer first = Ask(snmp, target, kSysObjectId);
  ASSERT_EQ(first.status, SNMP_CLASS_SUCCESS);
  // The second copy of the first reply is waiting in the socket now.
  Answer second = Ask(snmp, target, "1.3.6.1.2.1.1.5.0");
  ASSERT_EQ(second.status, SNMP_CLASS_SUCCESS);
  // The stale copy would bring sysObjectID here instead.
  EXPECT_STREQ(second.vb.get_printable_oid(), "1.3.6.1.2.1.1.5.0");
  EXPECT_STREQ(second.vb.get_printable_value(), "Front office ");
}

// The request itself succeeds, since the reply is well formed; the mismatch shows only when a
// value is read as the type the caller expected.
TEST_F(FaultTest, WrongTypeIsReportedByTheValueGetter) {
  Start("wrong-type");
  int status;
  Snmp snmp(status);
  Answer a = Ask(snmp, TargetFor(kResponder, 50, 0), kInteger);
  ASSERT_EQ(a.status, SNMP_CLASS_SUCCESS);
  EXPECT_EQ(a.vb.get_syntax(), sNMP_SYNTAX_OCTETS);
  int value = 0;
  EXPECT_EQ(a.vb.get_value(value), SNMP_CLASS_INVALID);
  EXPECT_EQ(value, 0);  // left as it was
  // The opposite direction: a text object arrives as a number. The string getter refuses it, yet
  // the printed form works.
  Answer text = Ask(snmp, TargetFor(kResponder, 50, 0), "1.3.6.1.2.1.1.5.0");
  ASSERT_EQ(text.status, SNMP_CLASS_SUCCESS);
  OctetStr s;
  EXPECT_EQ(text.vb.get_value(s), SNMP_CLASS_INVALID);
  EXPECT_STREQ(text.vb.get_printable_value(), "7");
}

// A walk feeds each answer into the next request, so an agent that repeats the asked object would
// keep it going forever. get_next turns such a reply into an error.
TEST_F(FaultTest, GetNextThatDoesNotAdvanceIsAnErrorNotALoop) {
  Start("stuck");
  int status;
  Snmp snmp(status);
  Answer a = Ask(snmp, TargetFor(kResponder, 10, 0), "1.3.6.1.2.1.1.2.0", true);
  EXPECT_EQ(a.status, SNMP_CLASS_ERROR);
}

TEST_F(FaultTest, OverlongValueIsCutToTheCallersBuffer) {
  mfpdevice::Profile p = SampleProfile();
  p.Set("1.3.6.1.2.1.1.5.0", "string", std::string(300, 'n'));
  Start("normal", 0, p);
  int status;
  Snmp snmp(status);
  Answer a = Ask(snmp, TargetFor(kResponder, 50, 0), "1.3.6.1.2.1.1.5.0");
  ASSERT_EQ(a.status, SNMP_CLASS_SUCCESS);
  EXPECT_EQ(std::string(a.vb.get_printable_value()).size(), 300u);
  // One byte larger than the size passed to the getter, so the last byte can reveal a write past
  // the end.
  char buffer[261];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(a.vb.get_value(buffer, 260), SNMP_CLASS_SUCCESS);
  // The cut counts as success: 259 characters and the terminating NUL fill the 260 bytes.
  EXPECT_EQ(std::string(buffer), std::string(259, 'n'));
  EXPECT_EQ(buffer[260], 'X');  // nothing written past the buffer
  unsigned char bytes[32];
  unsigned long length = 0;
  EXPECT_EQ(a.vb.get_value(bytes, length, sizeof bytes), SNMP_CLASS_SUCCESS);
  // Raw bytes need no terminator, so all 32 are used; length gives the bytes copied, not the 300
  // available.
  EXPECT_EQ(length, 32u);
}

}  // namespace
