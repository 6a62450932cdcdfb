// The LDAP server list (GetLDAPServerSettings): servers added, edited and deleted through the
// dialog, as the registry then holds them; the password only ever stored protected.
#include <functional>
#include <vector>

#include "ldapservers.h"
#include "settings_fixture.h"

namespace {

using namespace settingstest;

// Scripts the LDAP server list dialog and its two pages, then checks the registry keys they leave.
// Run queues a script for dialog 1005 and calls the export; the script fills pages 1006 and 1007
// through Fill, stores with button 1106 or deletes with 1107, and Run closes the dialog with 1110.
// Servers live in keys numbered from 1 without gaps, with their count in a separate key. The list
// shows the highest number on top and keeps that number as item data, so Rows gives the dialog's
// view and Names the registry's, in opposite orders.
const std::string kLdap = kSettingsKey + "\\LDAP";
std::string ServerKey(int k) { return kLdap + "\\LDAPServer" + std::to_string(k); }

// What a person fills into the two pages.
struct Entry {
  // The cases fill this struct by position: name, account, password, base, port, matches, logon,
  // ssl, timeout. Many neighbours share a type, so reordering them would still compile and
  // silently shift values.
  std::u16string name, account, password, base, port = u"389", matches = u"100";
  bool logon = false, ssl = false;
  // An index into the timeout list, not the timeout itself: index 2 selects the entry "3".
  int timeout = 0;
};

// Finds the two pages by dialog id, so it works only inside a script, while the list dialog is up.
void Fill(const Entry& e) {
  ui::DialogDriver server(ui::FindDialog(1006)), search(ui::FindDialog(1007));
  server.SetText(1135, e.name);
  // Ticked before the account and password are typed, because those fields are disabled without it
  // and unticking clears them.
  server.SetChecked(1099, e.logon);
  if (e.logon) {
    server.SetText(1100, e.account);
    server.SetText(1102, e.password);
  }
  // Set before the port, because changing this box overwrites the port with 636 or 389 and would
  // wipe out the one from the entry.
  search.SetChecked(1143, e.ssl);
  search.SetText(1141, e.port);
  search.SetText(1149, e.matches);
  search.SetText(1150, e.base);
  search.Choose(1148, e.timeout);
}

class LdapServers : public SettingsDialogs {
 protected:
  // Runs the export with `script` answering the list dialog.
  void Run(std::function<void(ui::DialogDriver&)> script) {
    auto fn = Export<void (*)()>("GetLDAPServerSettings");
    ASSERT_NE(nullptr, fn);
    // The script is captured by value, so the queued handler owns its copy. It has to be queued
    // before fn runs, as the export itself brings up the dialog.
    session_.ExpectDialog(1005, [script](ui::DialogDriver& d) {
      script(d);
      // Closes the list after each script, so scripts must leave the dialog open and not click
      // this themselves.
      d.Click(1110);
    });
    fn();
  }
  // Stores servers named s1..sn directly.
  void Seed(int n) {
    // Numbering starts at 1, so the highest key is the newest server and appears first in the
    // list. A failed ASSERT here returns from Seed only, not from the calling test.
    for (int k = 1; k <= n; ++k) {
      abmanager::LdapServer s;
      s.name = "s" + std::to_string(k);
      s.charset = "No Conversion";
      ASSERT_TRUE(abmanager::WriteServer(static_cast<std::uint32_t>(k), s));
    }
    ASSERT_TRUE(abmanager::WriteServerCount(static_cast<std::uint32_t>(n)));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // A missing count reads as 0. A numbered key without a name gives "<missing>" instead of being
    // dropped, so a hole left by renumbering shows up in the comparison.
    for (DWORD k = 1, n = Dword(kLdap + "\\LDAPServerCount", "No of Servers").value_or(0); k <= n; ++k)
      names.push_back(Text(ServerKey(static_cast<int>(k)), "LDAP Server").value_or("<missing>"));
    return names;
  }
  // The list's rows, top first, as "name:k".
  static std::vector<std::string> Rows(ui::DialogDriver& d) {
    std::vector<std::string> rows;
    auto texts = d.Items(1108);
    // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII names used here.
    for (std::size_t i = 0; i < texts.size(); ++i)
      rows.push_back(std::string(texts[i].begin(), texts[i].end()) + ":" +
                     std::to_string(d.ItemData(1108, static_cast<int>(i))));
    return rows;
  }

  // Whatever the session reports through this callback becomes a test failure.
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(LdapServers, AddedServerHasItsElevenValuesAndOnlyAProtectedPassword) {
  Run([](ui::DialogDriver& d) {
    EXPECT_FALSE(d.Enabled(1107));
    EXPECT_TRUE(d.Items(1108).empty());
    Entry e{u"dir.example.test", u"cn=reader", u"Sekr3t-Word", u"dc=example,dc=test", u"1389", u"250", true};
    e.timeout = 2;
    Fill(e);
    d.Click(1106);
    EXPECT_EQ((std::vector<std::string>{"dir.example.test:1"}), Rows(d));
    // The pages are back at their defaults.
    ui::DialogDriver server(ui::FindDialog(1006)), search(ui::FindDialog(1007));
    EXPECT_EQ(u"", server.Text(1135));
    EXPECT_EQ(u"389", search.Text(1141));
    // Storing also unticks the logon box, which disables the password field again.
    EXPECT_FALSE(server.Enabled(1102));
  });
  const std::string key = ServerKey(1);
  EXPECT_EQ(1u, Dword(kLdap + "\\LDAPServerCount", "No of Servers"));
  EXPECT_EQ("dir.example.test", Text(key, "LDAP Server"));
  EXPECT_EQ("cn=reader", Text(key, "Account"));
  EXPECT_EQ("dc=example,dc=test", Text(key, "Search Base"));
  EXPECT_EQ("1389", Text(key, "Port Number"));
  EXPECT_EQ(1u, Dword(key, "Server Logon"));
  EXPECT_EQ(0u, Dword(key, "Secure Password"));
  EXPECT_EQ(0u, Dword(key, "SSL"));
  // Index 2 was chosen and 3 is stored, so the registry holds the entry's value and not its
  // position.
  EXPECT_EQ(3u, Dword(key, "Search Timeout"));
  EXPECT_EQ(250u, Dword(key, "Matches Return"));
  EXPECT_EQ("No Conversion", Text(key, "Character Set"));
  auto blob = Binary(key, "Password");
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(std::string::npos, blob->find("Sekr3t-Word"));
  // Searches beyond the one value above, so a readable copy of the password left elsewhere in the
  // registry would also be found.
  EXPECT_EQ(std::string::npos, RegistryBytes().find("Sekr3t-Word"));

  // Selected again, the pages show the stored server with its password readable.
  Run([](ui::DialogDriver& d) {
    // This is a second run of the dialog, so the fields are filled from the registry and not from
    // what was typed before.
    d.Choose(1108, 0);
    EXPECT_TRUE(d.Enabled(1107));
    ui::DialogDriver server(ui::FindDialog(1006)), search(ui::FindDialog(1007));
    EXPECT_EQ(u"dir.example.test", server.Text(1135));
    EXPECT_EQ(u"Sekr3t-Word", server.Text(1102));
    EXPECT_TRUE(server.Enabled(1102));
    EXPECT_EQ(u"250", search.Text(1149));
    EXPECT_EQ((std::vector<int>{2}), search.Selection(1148));
  });
}

TEST_F(LdapServers, MissingCountKeyIsCreatedEmpty) {
  Run([](ui::DialogDriver& d) { EXPECT_TRUE(d.Items(1108).empty()); });
  // Dword gives an optional, so an absent count would not equal 0; merely opening and closing the
  // dialog must have written it.
  EXPECT_EQ(0u, Dword(kLdap + "\\LDAPServerCount", "No of Servers"));
}

// Both additions happen in one dialog run. Seeding 15 leaves room for exactly one, which takes key
// 16 and the top row; the next meets the limit, shows the message and creates no key 17.
TEST_F(LdapServers, SixteenthServerIsStoredAndTheSeventeenthRefused) {
  Seed(15);
  session_.ExpectMessageBox(u"No more than 16 servers", IDOK);
  Run([](ui::DialogDriver& d) {
    Fill(Entry{u"sixteen"});
    d.Click(1106);
    Fill(Entry{u"seventeen"});
    d.Click(1106);
    EXPECT_EQ(16u, d.Items(1108).size());
    EXPECT_EQ(u"sixteen", d.Items(1108)[0]);
  });
  EXPECT_EQ(16u, Names().size());
  EXPECT_EQ("sixteen", Names().back());
  EXPECT_FALSE(Text(ServerKey(17), "LDAP Server").has_value());
}

TEST_F(LdapServers, EachFailedCheckShowsItsTextAndStoresNothing) {
  // Each entry has one bad field and is otherwise acceptable, so the message can be tied to that
  // field. The account and password cases tick logon, because without it both may stay empty, as
  // the later cases show. The matches cases 0 and 1001 lie just outside the allowed 1 to 1000.
  struct Case {
    Entry entry;
    std::u16string message;
    int page, field;       // where the focus goes
    std::u16string after;  // the field afterwards (blanks are emptied)
  } const cases[] = {
      {Entry{u""}, u"Enter the server name.", 1006, 1135, u""},
      {Entry{u"   "}, u"server name cannot be only blanks", 1006, 1135, u""},
      {Entry{u"s", u"", u"pw", u"", u"389", u"100", true}, u"Enter the account.", 1006, 1100, u""},
      {Entry{u"s", u"  ", u"pw", u"", u"389", u"100", true}, u"account cannot be only blanks", 1006, 1100, u""},
      {Entry{u"s", u"a", u"", u"", u"389", u"100", true}, u"Enter the password.", 1006, 1102, u""},
      {Entry{u"s", u"a", u" ", u"", u"389", u"100", true}, u"password cannot be only blanks", 1006, 1102, u""},
      {Entry{u"s", u"", u"", u"  "}, u"search base cannot be only blanks", 1007, 1150, u""},
      {Entry{u"s", u"", u"", u"", u""}, u"Enter the port number.", 1007, 1141, u""},
      {Entry{u"s", u"", u"", u"", u"  "}, u"port number cannot be only blanks", 1007, 1141, u""},
      {Entry{u"s", u"", u"", u"", u"38a"}, u"digits only", 1007, 1141, u"38a"},
      {Entry{u"s", u"", u"", u"", u"389", u""}, u"Enter the number of matches.", 1007, 1149, u""},
      {Entry{u"s", u"", u"", u"", u"389", u"0"}, u"between 1 and 1000", 1007, 1149, u"0"},
      {Entry{u"s", u"", u"", u"", u"389", u"1001"}, u"between 1 and 1000", 1007, 1149, u"1001"},
  };
  for (const Case& c : cases) {
    session_.ExpectMessageBox(c.message, IDOK);
    Run([&c](ui::DialogDriver& d) {
      Fill(c.entry);
      d.Click(1106);
      EXPECT_TRUE(d.Items(1108).empty());
      ui::DialogDriver page(ui::FindDialog(static_cast<WORD>(c.page)));
      // Page 1006 is the one shown at first, so for a field on page 1007 the dialog has to switch
      // pages before it can set the focus.
      EXPECT_TRUE(page.Visible(c.field));
      EXPECT_EQ(page.Control(c.field), GetFocus());
      // Only blanks are cleared. Wrong but visible input such as "38a" or "1001" stays for the
      // user to correct.
      EXPECT_EQ(c.after, page.Text(c.field));
    });
    EXPECT_EQ(0u, session_.PendingExpectations()) << std::string(c.message.begin(), c.message.end());
  }
  EXPECT_EQ(0u, Names().size());
}

TEST_F(LdapServers, DeletingTheSecondOfFourRenumbersKeysAndItems) {
  Seed(4);
  Run([](ui::DialogDriver& d) {
    EXPECT_EQ((std::vector<std::string>{"s4:4", "s3:3", "s2:2", "s1:1"}), Rows(d));
    // Rows count from the top, so index 2 in s4, s3, s2, s1 is s2, the server with key 2.
    d.Choose(1108, 2);
    d.Click(1107);
    // The servers above the gap each move down one key, s3 from 3 to 2 and s4 from 4 to 3, and the
    // item data must follow or a later selection would load the wrong key.
    EXPECT_EQ((std::vector<std::string>{"s4:3", "s3:2", "s1:1"}), Rows(d));
    EXPECT_FALSE(d.Enabled(1107));
  });
  EXPECT_EQ((std::vector<std::string>{"s1", "s3", "s4"}), Names());
  // After the shift the old last key would be a duplicate of s4, so it has to be gone.
  EXPECT_FALSE(Text(ServerKey(4), "LDAP Server").has_value());
}

TEST_F(LdapServers, EditedServerBecomesTheNewestAndAFailedCheckKeepsIt) {
  Seed(3);
  session_.ExpectMessageBox(u"Enter the port number.", IDOK);
  Run([](ui::DialogDriver& d) {
    d.Choose(1108, 2);  // s1
    ui::DialogDriver server(ui::FindDialog(1006)), search(ui::FindDialog(1007));
    EXPECT_EQ(u"s1", server.Text(1135));
    search.SetText(1141, u"");
    // The refused click also keeps s1 selected, so the next click on 1106 is still an edit and not
    // an addition.
    d.Click(1106);  // refused: s1 stays where it is
    EXPECT_EQ((std::vector<std::string>{"s3:3", "s2:2", "s1:1"}), Rows(d));
    search.SetText(1141, u"3389");
    server.SetText(1135, u"s1-edited");
    d.Click(1106);
    // An edit takes the server out and appends it: s2 moves to key 1, s3 to key 2, and the edited
    // server gets key 3 and the top row.
    EXPECT_EQ((std::vector<std::string>{"s1-edited:3", "s3:2", "s2:1"}), Rows(d));
  });
  EXPECT_EQ((std::vector<std::string>{"s2", "s3", "s1-edited"}), Names());
  EXPECT_EQ("3389", Text(ServerKey(3), "Port Number"));
}

TEST_F(LdapServers, EditingInAFullListReplacesTheServer) {
  Seed(16);
  Run([](ui::DialogDriver& d) {
    // With 16 servers listed newest first, index 15 is the server with key 1.
    d.Choose(1108, 15);  // s1
    ui::DialogDriver(ui::FindDialog(1006)).SetText(1135, u"renamed");
    // No message box is queued, since replacing a server leaves the count at 16 and must not meet
    // the limit.
    d.Click(1106);
    EXPECT_EQ(u"renamed", d.Items(1108)[0]);
    EXPECT_EQ(16u, d.Items(1108).size());
  });
  auto names = Names();
  ASSERT_EQ(16u, names.size());
  EXPECT_EQ("s2", names[0]);
  EXPECT_EQ("renamed", names[15]);
  EXPECT_FALSE(Text(ServerKey(17), "LDAP Server").has_value());
}

TEST_F(LdapServers, PageSwitchesFollowTheirRules) {
  Run([](ui::DialogDriver& d) {
    ui::DialogDriver server(ui::FindDialog(1006)), search(ui::FindDialog(1007));
    EXPECT_TRUE(server.Visible(1135));
    EXPECT_FALSE(search.Visible(1141));
    search.SetText(1141, u"12345");
    search.SetChecked(1143, true);
    // Ticking SSL replaces the typed 12345 with 636, and unticking gives 389, so the typed port
    // does not come back.
    EXPECT_EQ(u"636", search.Text(1141));
    search.SetChecked(1143, false);
    EXPECT_EQ(u"389", search.Text(1141));
    server.SetChecked(1099, true);
    EXPECT_TRUE(server.Enabled(1100));
    server.SetText(1100, u"user");
    server.SetText(1102, u"pw");
    server.SetChecked(1139, true);
    // Unticking logon clears the account and password, unticks box 1139 and disables it, so
    // nothing from the abandoned logon can be stored.
    server.SetChecked(1099, false);
    EXPECT_EQ(u"", server.Text(1100));
    EXPECT_EQ(u"", server.Text(1102));
    EXPECT_EQ(BST_UNCHECKED, server.CheckState(1139));
    EXPECT_FALSE(server.Enabled(1139));
    // The character sets in their order, the first chosen.
    auto sets = server.Items(1163);
    ASSERT_EQ(7u, sets.size());
    EXPECT_EQ(u"No Conversion", sets[0]);
    EXPECT_EQ(u"UTF-8", sets[1]);
    EXPECT_EQ(u"Korean", sets[6]);
    EXPECT_EQ((std::vector<int>{0}), server.Selection(1163));
    EXPECT_EQ((std::vector<std::u16string>{u"1", u"2", u"3", u"4", u"5"}), search.Items(1148));
    // Unticked logon stores empty account and password.
    server.SetText(1135, u"plain");
    d.Click(1106);
  });
  EXPECT_EQ("", Text(ServerKey(1), "Account"));
  EXPECT_EQ(std::string(), Binary(ServerKey(1), "Password"));
  EXPECT_EQ(0u, Dword(ServerKey(1), "Secure Password"));
}

TEST_F(LdapServers, TamperedPasswordReadsAsAMissingValue) {
  Run([](ui::DialogDriver& d) {
    Fill(Entry{u"s", u"a", u"secret", u"", u"389", u"100", true});
    d.Click(1106);
  });
  std::string blob = Binary(ServerKey(1), "Password").value_or("");
  // Guarantees that the byte at index 40, changed next, exists.
  ASSERT_GT(blob.size(), 40u);
  // Flips the lowest bit of a single byte, leaving the length and the rest of the blob as stored.
  blob[40] = static_cast<char>(blob[40] ^ 1);
  SetBinary(ServerKey(1), "Password", blob);
  // Queued after the first run, so the message can only come from reading the changed blob when
  // the server is selected. The password field then stays empty instead of showing damaged text.
  session_.ExpectMessageBox(u"could not be read or written", IDOK);
  Run([](ui::DialogDriver& d) {
    d.Choose(1108, 0);
    EXPECT_EQ(u"", ui::DialogDriver(ui::FindDialog(1006)).Text(1102));
  });
  EXPECT_EQ(0u, session_.PendingExpectations());
}

}  // namespace
