// The destination kinds a device takes, from its boards and counts over a channel whose answers
// a table sets: each family's questions, the failures that offer nothing, and the log lines.
#include <gtest/gtest.h>
#include <mfptest/root.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "kinds.h"
#include "settings.h"
#include "table_channel.h"
#include "win/winreg.h"

namespace {

using abviewer::DestinationKinds;
using viewertest::TableChannel;
namespace oids = abviewer::oids;

class Kinds : public mfptest::TestRoot {
 protected:
  // Counts CR LF pairs; binary mode keeps them as they stand in the file. A log that was never
  // written reads as empty and counts 0.
  std::size_t LogLines() {
    std::ifstream f(Host("drive_c/Users/tester/abviewer/ABVFaxSNMPLog.dat"), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    const std::string log = s.str();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
  }
  void SetUp() override {
    TestRoot::SetUp();
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  }
};

// The next-to-last number is the family, which decides the questions that follow.
constexpr const char* k14 = "1.3.6.1.4.1.7261.2.3.14.2";
constexpr const char* k15 = "1.3.6.1.4.1.7261.2.3.15.7";
constexpr const char* k16 = "1.3.6.1.4.1.7261.2.3.16.1";

// An answer decides the next question, which the request count proves. In "15 by counts" board 30
// answers 0, so count 33 is asked; its 2 leads to board 12, whose 0 leads to count 34, and the fax
// board comes last: six requests with the system object. A first count of 0 skips board 12 and
// count 34, making four.
TEST_F(Kinds, BoardsAndCountsDecideTheKindsAndAFailedQuestionOffersNothing) {
  const struct {
    const char* name;
    const char* system;  // null: the system object does not answer
    std::vector<std::pair<const char*, int>> numbers;  // the others do not answer
    // Fax, e-mail, and a third value that in these cases is 1 when either of the two is.
    DestinationKinds want;
    // A silent fax board costs fax alone, but silence on an earlier question ends the check with
    // nothing offered; either way one line is logged.
    std::size_t logged;
    std::size_t asked;  // requests made
  } cases[] = {
      {"14 with fax board", k14, {{oids::kBoard11, 3}}, {1, 1, 1}, 0, 2},
      {"14 without fax board", k14, {{oids::kBoard11, 1}}, {0, 1, 1}, 0, 2},
      {"14 fax board silent", k14, {}, {0, 1, 1}, 1, 2},
      {"15 both boards", k15, {{oids::kBoard30, 3}, {oids::kBoard12, 3}, {oids::kBoard11, 3}}, {1, 1, 1}, 0, 4},
      {"15 by counts",
       k15,
       {{oids::kBoard30, 0}, {oids::kCount33, 2}, {oids::kBoard12, 0}, {oids::kCount34, 1}, {oids::kBoard11, 3}},
       {1, 1, 1},
       0, 6},
      {"15 second count 0",
       k15,
       {{oids::kBoard30, 3}, {oids::kBoard12, 1}, {oids::kCount34, 0}, {oids::kBoard11, 3}},
       {1, 0, 1},
       0, 5},
      {"16 first count 0, fax", k16, {{oids::kBoard30, 0}, {oids::kCount33, 0}, {oids::kBoard11, 3}}, {1, 0, 1}, 0, 4},
      {"16 nothing", k16, {{oids::kBoard30, 0}, {oids::kCount33, 0}, {oids::kBoard11, 0}}, {0, 0, 0}, 0, 4},
      {"16 fax board silent, mail", k16, {{oids::kBoard30, 3}, {oids::kBoard12, 3}}, {0, 1, 1}, 1, 4},
      {"15 board 30 silent", k15, {}, {0, 0, 0}, 1, 2},
      {"15 count 33 silent", k15, {{oids::kBoard30, 0}}, {0, 0, 0}, 1, 3},
      {"15 board 12 silent", k15, {{oids::kBoard30, 3}, {oids::kBoard11, 3}}, {0, 0, 0}, 1, 3},
      {"15 count 34 silent", k15, {{oids::kBoard30, 3}, {oids::kBoard12, 0}, {oids::kBoard11, 3}}, {0, 0, 0}, 1, 4},
      {"system object silent", nullptr, {{oids::kBoard11, 3}}, {0, 0, 0}, 1, 1},
      {"another family", "1.3.6.1.4.1.7261.2.3.18.1", {{oids::kBoard11, 0}}, {1, 1, 1}, 0, 1},
      {"a longer number is another family", "1.3.6.1.4.1.7261.2.3.140.1", {{oids::kBoard11, 0}}, {1, 1, 1}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the lines logged by earlier cases would be counted too.
    std::filesystem::remove(Host("drive_c/Users/tester/abviewer/ABVFaxSNMPLog.dat"));
    TableChannel channel;
    if (c.system) channel.Text(oids::kSysObjectId, c.system);
    for (const auto& [oid, value] : c.numbers) channel.Number(oid, value);
    EXPECT_EQ(c.want, abviewer::CheckDestinationKinds(&channel));
    EXPECT_EQ(c.logged, LogLines());
    EXPECT_EQ(c.asked, channel.asked.size());
  }
}

TEST_F(Kinds, TheShortTimeOutIsStoredAndUsedAndNoTargetOffersNothing) {
  abviewer::WriteTimeOut(1);
  TableChannel channel;
  channel.Text(oids::kSysObjectId, k14);
  channel.Number(oids::kBoard11, 3);
  abviewer::CheckDestinationKinds(&channel);
  // The stored 1 is raised to 300, written back, and already in use for the first request.
  EXPECT_EQ(300, abviewer::ReadTimeOut());
  EXPECT_EQ(300, channel.TimeoutOf(oids::kSysObjectId));

  TableChannel nowhere;
  // An empty target ends the check before a request is made, and a null channel is accepted with
  // the same result.
  nowhere.target.clear();
  EXPECT_EQ((DestinationKinds{0, 0, 0}), abviewer::CheckDestinationKinds(&nowhere));
  EXPECT_TRUE(nowhere.asked.empty());
  EXPECT_EQ((DestinationKinds{0, 0, 0}), abviewer::CheckDestinationKinds(nullptr));
}

}  // namespace
