// The hand-added device: the Manual Selection checks in their order, and adding the accepted
// address to the list.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manual.h"

namespace disc {
namespace {

// Both tests follow a hand-added device from typed fields to a list row. This base form passes the
// checks, so a table case changes only the fields it is about and a refusal comes from that
// change. CheckManualSelection yields either a refusal (message number, field to focus, whether
// that field is emptied) or an address. AddManualDevice then answers 0 for a new row, or the
// number of the message that refuses it.
ManualForm Form() {
  ManualForm f;
  f.ip_available = f.ipv4_available = f.ipv6_available = true;
  f.ipv4_mode = true;
  f.name = "Hall printer";
  f.ipv4 = {192, 0, 2, 17};
  return f;
}

TEST(Manual, ChecksInOrder) {
  struct Case {
    const char* what;
    void (*change)(ManualForm&);
    // Empty means the form is accepted; focus and emptied are then not compared, and for a refusal
    // address is not.
    std::optional<int> text;
    int focus;
    bool emptied;
    const char* address;
  };
  const std::vector<Case> cases = {
      {"IPv4 accepted", [](ManualForm&) {}, std::nullopt, 0, false, "192.0.2.17"},
      {"first field 0 accepted",
       [](ManualForm& f) {
         f.ipv4 = {0, 0, 2, 17};
       },
       std::nullopt, 0, false, "0.0.2.17"},
      {"name of spaces", [](ManualForm& f) { f.name = "   "; }, 51, kIdcName, true, ""},
      {"name too long", [](ManualForm& f) { f.name = std::string(33, 'n'); }, 52, kIdcName, false, ""},
      {"location too long", [](ManualForm& f) { f.location = std::string(65, 'l'); }, 53, kIdcLocation, false, ""},
      {"IPv4 0.0.0.0",
       [](ManualForm& f) {
         f.ipv4 = {0, 0, 0, 0};
       },
       54, kIdcIpv4, false, ""},
      {"IPv4 as opened",
       [](ManualForm& f) {
         f.ipv4 = {255, 255, 255, 255};
       },
       119, kIdcIpv4, false, ""},
      {"IPX accepted",
       [](ManualForm& f) {
         // The base form still holds a valid IPv4 address in IPv4 mode, yet the typed IPX pair is
         // what comes back, joined by a colon.
         f.ipx_available = true;
         f.ipx_network = "0000000A";
         f.ipx_node = "00AA00BB00CC";
       },
       std::nullopt, 0, false, "0000000A:00AA00BB00CC"},
      {"IPX node alone checks the network",
       [](ManualForm& f) {
         f.ipx_available = true;
         // One filled IPX field is enough to bring on the IPX checks, and the empty network is
         // reported although the IPv4 address is valid.
         f.ipx_node = "00AA00BB00CC";
       },
       88, kIdcIpxNetwork, true, ""},
      {"IPX network with a space",
       [](ManualForm& f) {
         f.ipx_available = true;
         // Eight characters counting the blank, as long as the accepted network, so the blank
         // itself is what gets refused.
         f.ipx_network = "0000 00A";
       },
       90, kIdcIpxNetwork, true, ""},
      {"IPX network of zeros",
       [](ManualForm& f) {
         f.ipx_available = true;
         f.ipx_network = "00000000";
       },
       92, kIdcIpxNetwork, true, ""},
      {"IPX node short",
       [](ManualForm& f) {
         f.ipx_available = true;
         f.ipx_network = "0000000A";
         f.ipx_node = "00AA";
       },
       89, kIdcIpxNode, true, ""},
      {"IPX node with a space",
       [](ManualForm& f) {
         f.ipx_available = true;
         f.ipx_network = "0000000A";
         f.ipx_node = "00AA00BB 0CC";
       },
       91, kIdcIpxNode, true, ""},
      {"IPX node of zeros",
       [](ManualForm& f) {
         f.ipx_available = true;
         f.ipx_network = "0000000A";
         f.ipx_node = "000000000000";
       },
       93, kIdcIpxNode, true, ""},
      {"IPX only, nothing typed",
       [](ManualForm& f) {
         f.ip_available = f.ipv6_available = false;
         f.ipx_available = true;
       },
       88, kIdcIpxNetwork, true, ""},
      {"IPv6 accepted as typed",
       [](ManualForm& f) {
         f.ipv4_mode = false;
         f.ipv6_mode = true;
         f.ipv6 = " fe80::1";
       },
       std::nullopt, 0, false, " fe80::1"},
      {"IPv6 not valid",
       [](ManualForm& f) {
         f.ipv4_mode = false;
         f.ipv6_mode = true;
         f.ipv6 = "fe80::1%4";
       },
       133, kIdcIpv6, true, ""},
      {"IPv6 of zeros",
       [](ManualForm& f) {
         f.ipv4_mode = false;
         f.ipv6_mode = true;
         f.ipv6 = "::";
       },
       137, kIdcIpv6, true, ""},
      {"no mode", [](ManualForm& f) { f.ipv4_mode = false; }, std::nullopt, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManualForm f = Form();
    c.change(f);
    const ManualOutcome out = CheckManualSelection(f);
    // Ends the test on a mismatch, because the comparisons below read c.text, which holds no value
    // in an accepted case.
    ASSERT_EQ(out.refused.has_value(), c.text.has_value());
    if (out.refused) {
      EXPECT_EQ(out.refused->text, *c.text);
      EXPECT_EQ(out.refused->focus, c.focus);
      EXPECT_EQ(out.refused->emptied, c.emptied);
    } else {
      EXPECT_EQ(out.address, c.address);
    }
  }
}

TEST(Manual, AddingToTheList) {
  DeviceList list;
  list.Add({"Kestrin", "fe80:0000:0000:0000:0000:0000:0000:0001", "", "Model", true});  // shown as fe80::1
  list.Add({"Dravo", "192.0.2.16", "", "Model", true});
  EXPECT_EQ(AddManualDevice(list, "Again", "FE80:0000:0000:0000:0000:0000:0000:0001", "Hall"), 60);
  // Compared by value, not by spelling: fe80::0:1 is the listed fe80::1.
  EXPECT_EQ(AddManualDevice(list, "Again", "fe80::0:1", "Hall"), 60);
  EXPECT_EQ(AddManualDevice(list, "Again", "192.0.2.16", "Hall"), 60);
  EXPECT_EQ(AddManualDevice(list, "IPX", "0000000A:00AA00BB00CC", "Hall"), 0);
  EXPECT_EQ(AddManualDevice(list, "IPX lower", "0000000a:00aa00bb00cc", "Hall"), 0);  // compared exactly
  EXPECT_EQ(AddManualDevice(list, "New", "FD00:77::0012", "Hall"), 0);
  ASSERT_EQ(list.rows().size(), 5u);
  // Rows 0 to 3 are Kestrin, Dravo and the two IPX spellings, so the new one has index 4; it is
  // kept in lower case without leading zeros.
  EXPECT_EQ(list.rows()[4].address, "fd00:77::12");
  EXPECT_EQ(list.rows()[4].location, "Hall");
  EXPECT_EQ(list.rows()[4].model, "");
  EXPECT_EQ(list.discovered().size(), 2u);  // hand-added rows are not discovered ones
  while (list.rows().size() < kMaxListedRows)
    AddManualDevice(list, "n", "10.0.0." + std::to_string(list.rows().size()), "");
  // This address is not listed yet, so 47 comes from the full list and not from the duplicate
  // check, which answers 60.
  EXPECT_EQ(AddManualDevice(list, "one more", "10.0.1.1", ""), 47);
  EXPECT_EQ(list.rows().size(), kMaxListedRows);
}

}  // namespace
}  // namespace disc
