// The query courses against the real snmpd serving the device profiles, on loopback addresses
// of the test's own network namespace; the agents' logs show what was asked.
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "peer_fixture.h"
#include "plat/codepage.h"
#include "win/memoryapi.h"

using namespace querytest;

namespace {

constexpr const char* kP = "1.3.6.1.4.1.7261.2.3.50";

class ChecksTest : public PeerRoot {
 protected:
  ScriptedUi ui_;
};

// The code is appended as text, so "00042" keeps its zeros and names a different instance from
// "42".
std::string CodeOid(const std::string& code) { return std::string(kP) + ".1.3.21.4.1.2.1." + code; }

TEST_F(ChecksTest, AccountingSwitches) {
  Device("dev-g2", "127.0.0.15", u"g2");
  auto& g1 = Device("dev-g1", "127.0.0.14", u"g1");
  AddPrinter(u"nowhere", u"IP_none");  // no address
  EXPECT_EQ(1, mfpq::IsDeptCodeEnforced("g2", "7", nullptr, ui_));
  EXPECT_EQ(1, mfpq::IsUserAccountEnforced("g2", "7", nullptr, ui_));
  EXPECT_EQ(0, mfpq::IsDeptCodeEnforced("g1", "7", nullptr, ui_));  // "03" is not "3"
  // One logged request shows that the 0 above was the device's own answer and not a failure to
  // reach it.
  EXPECT_EQ(1, g1.CountRequests("get", std::string(kP) + ".1.3.21.3.1.9.1.1"));
  EXPECT_EQ(0, mfpq::IsUserAccountEnforced("g1", "7", nullptr, ui_));  // noSuchName
  // A printer without an address gives -1, apart from the 0 of a switch that is off. The check at
  // the end shows that this case raises no connection message.
  EXPECT_EQ(-1, mfpq::IsDeptCodeEnforced("nowhere", "7", nullptr, ui_));
  EXPECT_EQ(-1, mfpq::IsValidDeptCodeBrk("nowhere", "7", nullptr, nullptr, ui_));
  EXPECT_EQ(0, ui_.connect_errors);
}

// A URL port whose host is an IPv4-mapped IPv6 literal reaches the device at that address.
TEST_F(ChecksTest, MappedIpv6UrlReachesTheDevice) {
  // The agent listens on plain IPv4 127.0.0.15. The "mapped" printer has no port key, so its
  // address can only come from the URL, and the single request counted below must have come
  // through it.
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  AddPrinter(u"mapped", u"http://[::ffff:127.0.0.15]:631/ipp/print");
  EXPECT_EQ(1, mfpq::IsDeptCodeEnforced("mapped", "7", nullptr, ui_));
  EXPECT_EQ(1, g2.CountRequests("get", std::string(kP) + ".1.3.21.3.1.9.1.1"));
  EXPECT_EQ(0, ui_.connect_errors);
}

// Each row gives the starting code, the dialog answers, the expected result, the text left in the
// buffer and the number of dialogs. An accepted entry replaces the code, while a cancelled dialog
// returns 0 and leaves the refused code in place.
TEST_F(ChecksTest, DepartmentCodes) {
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  struct Case {
    const char* code;
    std::deque<std::string> typed;
    int result;
    const char* after;
    int dialogs;
  } cases[] = {
      {"12345", {}, 1, "12345", 0},
      {"00042", {}, 1, "00042", 0},         // leading zeros are part of the instance
      {"99999", {"00042"}, 1, "00042", 1},  // unknown, re-entered
      {"99999", {"55555", "12345"}, 1, "12345", 2},
      {"99999", {"<cancel>"}, 0, "99999", 1},  // the refused code stays
      {"12a", {"12345"}, 1, "12345", 1},       // never asked of the device
      {"123456", {"<cancel>"}, 0, "123456", 1},
      {"", {"<cancel>"}, 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptedUi ui;
    ui.codes = c.typed;
    // Eight bytes hold the six-digit "123456" with its terminator, one digit more than a valid
    // code has.
    char code[8] = {};
    std::strcpy(code, c.code);
    EXPECT_EQ(c.result, mfpq::IsValidDeptCodeBrk("g2", "7", code, nullptr, ui));
    EXPECT_STREQ(code, c.after);
    EXPECT_EQ(static_cast<int>(ui.asked_codes.size()), c.dialogs);
    EXPECT_EQ(ui.connect_errors, 0);
  }
  // Neither malformed code was requested, so it was refused before any traffic and the dialog came
  // straight away.
  EXPECT_EQ(0, g2.CountRequests("get", CodeOid("12a")));
  EXPECT_EQ(0, g2.CountRequests("get", CodeOid("123456")));
  // Three rows start with "99999" and one types "55555", which makes 3 + 1 - 1 = 3 when each is
  // asked once.
  EXPECT_EQ(3, g2.CountRequests("get", CodeOid("99999")) + g2.CountRequests("get", CodeOid("55555")) - 1);
}

// A device that has an address but stays silent gives other results than one without an address:
// -5 from the switch and 2 from the code check. The two calls together raise a single connection
// message, and each OID is sent twice.
TEST_F(ChecksTest, SilentDeviceTimesOutAfterTwoTries) {
  auto& silent = Silent("127.0.0.40", u"dead");
  EXPECT_EQ(-5, mfpq::IsUserAccountEnforced("dead", "7", nullptr, ui_));
  char code[6] = "12345";
  EXPECT_EQ(2, mfpq::IsValidDeptCodeBrk("dead", "7", code, nullptr, ui_));
  EXPECT_EQ(1, ui_.connect_errors);
  std::map<std::string, int> asked;
  for (const std::string& r : silent.Requests()) ++asked[r];
  EXPECT_EQ(asked["get " + std::string(kP) + ".1.3.21.7.1.2.1.1"], 2);  // one retry
  EXPECT_EQ(asked["get " + CodeOid("12345")], 2);
}

TEST_F(ChecksTest, BoxListDropsTheFirstRowAndEndsWithAnEmptyNode) {
  Device("dev-g2", "127.0.0.15", u"g2");
  Device("dev-emptybox", "127.0.0.30", u"empty");
  Device("dev-endofmib", "127.0.0.31", u"end");
  // The same device is read under a single-byte and a double-byte code page, since the names are
  // converted to the active one.
  for (const char16_t* acp : {u"1252", u"936"}) {
    plat::SetMachineSetting("ACP", acp);
    mfpq::BoxInfoNode* first = nullptr;
    // The result counts the real boxes, 2 here, while the list holds 3 nodes because the closing
    // empty one is not counted.
    ASSERT_EQ(2, mfpq::GetBoxInfo("g2", 7, &first, nullptr));
    std::vector<std::pair<std::string, std::string>> rows;
    for (mfpq::BoxInfoNode* n = first; n;) {
      rows.emplace_back(n->number, n->name);
      // The caller owns the nodes and frees them one by one, so the link has to be read before its
      // node is freed. GlobalFree returns null on success.
      mfpq::BoxInfoNode* next = n->next;
      EXPECT_EQ(nullptr, GlobalFree(n));
      n = next;
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, "1");
    EXPECT_EQ(rows[1].first, "2");
    EXPECT_EQ(rows[2], std::make_pair(std::string(), std::string()));
    if (std::u16string(acp) == u"1252") {
      EXPECT_EQ(rows[0].second, "Caf\xE9");
      EXPECT_EQ(rows[1].second, "1");  // Cyrillic letters are left out
    } else {
      EXPECT_EQ(rows[0].second, "Caf\xA8\xA6");  // GBK e-acute
      EXPECT_EQ(rows[1].second.size(), 7u);      // three double-byte letters and '1'
    }
  }
  // A recognisable non-null pointer, so that a write on the failure path would show.
  mfpq::BoxInfoNode* none = reinterpret_cast<mfpq::BoxInfoNode*>(0x1);
  EXPECT_EQ(-1, mfpq::GetBoxInfo("empty", 7, &none, nullptr));
  EXPECT_EQ(-1, mfpq::GetBoxInfo("end", 7, &none, nullptr));
  EXPECT_EQ(reinterpret_cast<mfpq::BoxInfoNode*>(0x1), none);  // untouched on failure
  plat::SetMachineSetting("ACP", u"1252");
  // The 9x form writes 132-byte records from the second node on, the empty one included.
  ASSERT_EQ(2, mfpq::GetBoxInfo9x("g2", "7", "C:\\Users\\tester\\boxes.bin"));
  std::ifstream file(Host("drive_c/Users/tester/boxes.bin"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Two boxes and the closing empty record make 3 * 132 = 396 bytes. In each record the number
  // starts at offset 0 and the name at offset 64.
  ASSERT_EQ(bytes.size(), 3u * 132u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("1\0", 2));
  EXPECT_EQ(bytes.substr(64, 5), "Caf\xE9" + std::string(1, '\0'));
}

// Box names are cut to the node's 67 bytes at a character's boundary under a double-byte code
// page: a name of 34 two-byte characters keeps 33, one that fits is unchanged, ASCII is cut at 67.
TEST_F(ChecksTest, BoxNamesAreCutAtACharactersBoundary) {
  // 34 characters take 68 bytes, one more than fits, so the cut falls back to 33 characters and 66
  // bytes. The second case, one ASCII letter and 33 of these, is exactly 67 bytes and must survive
  // whole.
  const std::u16string wide(34, u'\u3042');  // HIRAGANA A: two bytes in 932
  struct Case {
    const char* what;
    std::u16string name, kept;
  };
  const Case cases[] = {
      {"a double-byte character straddles the end", wide, wide.substr(0, 33)},
      {"a name that fits is unchanged", u"a" + wide.substr(0, 33), u"a" + wide.substr(0, 33)},
      {"ASCII cut at the length", std::u16string(70, u'x'), std::u16string(67, u'x')},
  };
  const std::string numbers = std::string(kP) + ".1.3.23.1.1.2.";
  const std::string names = std::string(kP) + ".1.3.23.1.1.3.";
  // Starts from the profile without boxes, so the rows set here are the only ones in the list.
  auto profile = mfpdevice::Profile::Load(std::filesystem::path(MFPQ_PROFILES) / "dev-emptybox.txt");
  profile.Set(numbers + "0", "string", "0").Set(names + "0", "hex", "5000");  // the first row is dropped
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string hex;
    for (char16_t c : cases[i].name) {
      // Writes each UTF-16 unit low byte first: U+3042 becomes "4230", just as "5000" above is the
      // letter P. The buffer holds four hex digits and the terminator.
      char unit[5];
      std::snprintf(unit, sizeof unit, "%02x%02x", c & 0xFF, c >> 8);
      hex += unit;
    }
    // Instances start at 1 because instance 0 is the row that gets dropped; four rows are served
    // and 3 are reported.
    profile.Set(numbers + std::to_string(i + 1), "string", std::to_string(i + 1))
        .Set(names + std::to_string(i + 1), "hex", hex);
  }
  Device(profile, "dev-longbox", "127.0.0.32", u"long");
  plat::SetMachineSetting("ACP", u"932");
  mfpq::BoxInfoNode* first = nullptr;
  ASSERT_EQ(3, mfpq::GetBoxInfo("long", 7, &first, nullptr));
  mfpq::BoxInfoNode* n = first;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NE(nullptr, n);
    // The expected bytes are encoded from the kept characters, so a name ending in half a
    // character would not match.
    EXPECT_EQ(*plat::EncodeCodePage(932, k.kept), n->name);
    mfpq::BoxInfoNode* next = n->next;
    GlobalFree(n);
    n = next;
  }
  ASSERT_NE(nullptr, n);
  EXPECT_STREQ("", n->name);  // the closing empty node
  GlobalFree(n);
}

TEST_F(ChecksTest, BoxPasswords) {
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  AddPrinter(u"nowhere", u"IP_none");
  // Here 0 means that the device answered, and a printer without an address gives 1.
  EXPECT_EQ(0, mfpq::GetBoxStatus("g2", "7", nullptr));
  EXPECT_EQ(1, mfpq::GetBoxStatus("nowhere", "7", nullptr));
  // The output changes only when a typed password is accepted. A password accepted at once, a
  // cancelled dialog and a missing address each leave the buffer as the caller had it.
  struct Case {
    const char* printer;
    const char* box;
    const char* password;
    std::deque<std::string> typed;
    int result;
    std::string output;
  } cases[] = {
      {"g2", "1", "12345", {}, 0, std::string(6, '\x7f')},              // accepted at once: untouched
      {"g2", "9", "", {"12345"}, 0, std::string("12345\0", 6)},         // refused, then accepted
      {"g2", "9", "11111", {"1234567"}, 0, std::string("12345\0", 6)},  // the entry is cut to five digits
      {"g2", "2", "12345", {"<cancel>"}, 1, std::string(6, '\x7f')},
      {"nowhere", "1", "12345", {}, -1, std::string(6, '\x7f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + "/" + c.password);
    ScriptedUi ui;
    ui.passwords = c.typed;
    char output[6];
    std::memset(output, 0x7f, sizeof output);  // a caller that did not zero it
    EXPECT_EQ(c.result, mfpq::CheckBoxPassword(c.printer, "7", c.box, c.password, output, nullptr, ui));
    // All six bytes are compared, so the terminator is checked along with the five digits.
    EXPECT_EQ(std::string(output, 6), c.output);
  }
  EXPECT_GE(g2.CountRequests("get", std::string(kP) + ".1.3.23.2.1.2.1.100001"), 2);
  EXPECT_EQ(mfpq::BuildBoxPasswordOid(99999), std::string(kP) + ".1.3.23.2.1.2.1.100000");
  // Bits count from the top of each byte: box 9 is byte 1, mask 0x80 >> 1 = 0x40, which is set,
  // and box 8 is mask 0x80 of the same byte, which is clear. Box 256 would be byte 32, beyond this
  // array, and must give 0.
  const unsigned char bitmap[2] = {0x00, 0x40};
  EXPECT_EQ(1, mfpq::TestBoxBit(9, bitmap));
  EXPECT_EQ(0, mfpq::TestBoxBit(8, bitmap));
  EXPECT_EQ(0, mfpq::TestBoxBit(256, bitmap));
}

TEST_F(ChecksTest, FamilyAndOptionAnswers) {
  Device("dev-g2", "127.0.0.15", u"g2");
  Device("dev-g1", "127.0.0.14", u"g1");
  Device("dev-g3", "127.0.0.17", u"g3");
  Device("dev-unsupported", "127.0.0.21", u"other");
  Device("dev-v6", "::1", u"v6");
  AddPrinter(u"nowhere", u"IP_none");
  struct Case {
    const char* printer;
    const char* abv;
    // The two answers are independent: g1 and g3 share "ffmt" but differ in model. A printer
    // without an address still gets an abbreviation, "ftmt", and model 0.
    int model;
  } cases[] = {{"g2", "ftmt", 1}, {"g1", "ffmt", 1}, {"g3", "ffmt", 0}, {"other", "ftmt", 0}, {"nowhere", "ftmt", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    // Filled with other letters first, so that a call which wrote nothing would be noticed.
    char answer[5] = "xxxx";
    mfpq::AbvPrinterCheck(c.printer, "7", answer, nullptr);
    EXPECT_STREQ(answer, c.abv);
    EXPECT_EQ(c.model, mfpq::GetMFPModel(c.printer, "7", nullptr));
  }
  EXPECT_EQ(0, mfpq::GetHSPStatus("g2", "7", nullptr));
  EXPECT_EQ(1, mfpq::GetHSPStatus("g1", "7", nullptr));
  EXPECT_EQ(1, mfpq::IsBlackFreeModeEnabled("g2", "7", nullptr, ui_));
  EXPECT_EQ(-1, mfpq::IsBlackFreeModeEnabled("nowhere", "7", nullptr, ui_));
  // Takes an address, not a printer name. A null address gives 2, apart from the yes and no
  // answers.
  EXPECT_EQ(1, mfpq::IsBracktonPrinter("::1"));
  EXPECT_EQ(1, mfpq::IsBracktonPrinter("127.0.0.15"));  // IPv4 devices are asked too
  EXPECT_EQ(0, mfpq::IsBracktonPrinter("127.0.0.21"));
  EXPECT_EQ(2, mfpq::IsBracktonPrinter(nullptr));
}

TEST_F(ChecksTest, UncPortAsksTheDeviceFamily) {
  Device("dev-g2", "127.0.0.15", u"g2");
  Device("dev-unsupported", "127.0.0.21", u"other");
  AddPrinter(u"unc", u"\\\\127.0.0.15\\queue");
  AddPrinter(u"uncother", u"\\\\127.0.0.21\\queue");
  SetText(HKEY_CURRENT_USER, kMakerKey, u"\\\\127.0.0.21\\queue", u"127.0.0.15");
  char address[mfpq::kAddressSize] = {};
  auto info = mfpq::GetPrinterInfo2("unc", nullptr);
  EXPECT_EQ(0, mfpq::ResolveControllerAddress(&*info, address, 7, nullptr));
  EXPECT_STREQ(address, "127.0.0.15");
  info = mfpq::GetPrinterInfo2("uncother", nullptr);
  EXPECT_EQ(0, mfpq::ResolveControllerAddress(&*info, address, 7, nullptr));
  EXPECT_STREQ(address, "127.0.0.15");  // the discovery value
}

}  // namespace

TEST_F(ChecksTest, Ipv6UrlPortReachesTheDeviceOnLoopback) {
  auto& v6 = Device("dev-v6", "::1", u"v6");
  AddPrinter(u"url6", u"http://[::1]:631/ipp/print");
  char address[mfpq::kAddressSize] = {};
  auto info = mfpq::GetPrinterInfo2("url6", nullptr);
  ASSERT_TRUE(info);
  EXPECT_EQ(0, mfpq::ResolveControllerAddress(&*info, address, 7, nullptr));
  EXPECT_STREQ(address, "::1");
  // Resolving a URL port sends the device nothing. With the count still at zero here, the requests
  // found below must come from GetMFPModel, which matters because its 0 is also what an
  // unreachable printer gives.
  ASSERT_EQ(0, v6.CountRequests("get", "1.3.6.1.2.1.1.2.0"));
  EXPECT_EQ(0, mfpq::GetMFPModel("url6", "7", nullptr));       // family .22 is not a model-1 family
  EXPECT_GE(v6.CountRequests("get", "1.3.6.1.2.1.1.2.0"), 1);  // but the device was asked
}
