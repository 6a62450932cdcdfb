// The port page over the real installer discovery in a bridge lab: the devices it lists, the
// path box following the list, the volatile result and its end at the machine's restart, the
// message dialog when nothing answers, and a second call that shows no stale rows.
#include "page_fixture.h"

#include <algorithm>
#include <memory>
#include <set>

#include "mfpdevice/agent.h"
#include "mfpdevice/netlab.h"
#include "plat/testing/machine.h"
#include "plat/testing/spooladmin.h"
#include "win/commctrl.h"

namespace porttest {
namespace {

// The installer's caller code the discovery's own tests search every family with.
constexpr int kCode = 94;

class PortPageLab : public PortPageRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    PortPageRoot::SetUp();
    Install("instdisc");
    lab_ = std::make_unique<mfpdevice::Lab>();
  }
  void TearDown() override {
    agents_.clear();
    lab_.reset();
    PortPageRoot::TearDown();
  }
  void Start(const std::string& profile) {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:161", "udp6:161"};
    o.placement = lab_->NextDevice();
    o.dir = Host("peers/" + profile + std::to_string(agents_.size()));
    agents_.push_back(std::make_unique<mfpdevice::Agent>(
        mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (profile + ".profile")), o));
  }
  static std::u16string PathOf(const std::u16string& address) { return u"\\\\" + address + u"\\print"; }

  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
};

TEST_F(PortPageLab, TwoDevicesFillTheRowsAndNextStoresTheVolatilePort) {
  Start("kestrin-15");
  Start("varneth-18");
  ui::Session session(Failing());
  std::vector<std::vector<std::u16string>> rows;
  std::vector<std::u16string> columns;
  std::u16string first_path, after_choice, after_down, caption, title;
  bool next_enabled = false, back_enabled = true, cancel_enabled = false;
  session.ExpectDialog(kPage, [&](ui::DialogDriver& d) {
    ui::Pump();  // the first search, posted when the page is shown
    rows = d.Rows(kList);
    columns = ui::Columns(d.Control(kList));
    first_path = d.Text(kPath);
    next_enabled = d.Enabled(kNext);
    back_enabled = d.Enabled(kBack);
    cancel_enabled = d.Enabled(kCancel);
    caption = ui::ReadText(d.hwnd());
    title = d.Text(kTitle);
    ui::SavePicture(d.hwnd(), Pictures() / "page-devices.png");
    if (rows.size() < 2) return d.Click(kCancel);
    d.Choose(kList, 1);
    after_choice = d.Text(kPath);
    d.Choose(kList, 0);
    d.PressKey(kList, VK_DOWN);
    after_down = d.Text(kPath);
    d.Click(kNext);
  });
  ASSERT_EQ(Launch(0, 1, kCode, "Printer Setup"), 1);
  // Each device answers over IPv4 and IPv6.
  ASSERT_EQ(rows.size(), 4u);
  std::multiset<std::u16string> names;
  std::set<std::u16string> addresses;
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 4u);
    names.insert(r[0]);
    addresses.insert(r[1]);
    EXPECT_EQ(r[2].substr(0, 6), u"Floor ");
  }
  EXPECT_EQ(names, (std::multiset<std::u16string>{u"Kestrin 15", u"Kestrin 15", u"Varneth 18", u"Varneth 18"}));
  for (int n : {1, 2}) EXPECT_EQ(addresses.count(plat::FromAnsi(mfpdevice::Lab::DeviceIPv4(n))), 1u) << n;
  EXPECT_EQ(columns, (std::vector<std::u16string>{LanguageText(5), LanguageText(6), LanguageText(7), LanguageText(8)}));
  EXPECT_EQ(first_path, PathOf(rows[0][1]));
  EXPECT_EQ(after_choice, PathOf(rows[1][1]));
  EXPECT_EQ(after_down, PathOf(rows[1][1]));
  EXPECT_TRUE(next_enabled);
  EXPECT_FALSE(back_enabled);
  EXPECT_TRUE(cancel_enabled);
  EXPECT_EQ(caption, u"Printer Setup");
  EXPECT_EQ(title, LanguageText(10024) + std::u16string(88, u' '));

  const auto stored = StoredPort();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored->text, PathOf(rows[1][1]) + u'\0');
  // The result lives until the machine starts again; the discovery's own key stays.
  agents_.clear();
  FreeLibrary(page_);
  page_ = nullptr;
  ASSERT_TRUE(plat::RestartMachine());
  EXPECT_FALSE(StoredPort());
  EXPECT_FALSE(KeyExists("Software\\Korvath SelectPort"));
  EXPECT_TRUE(KeyExists(std::string(kClient) + "\\Installer"));
}

TEST_F(PortPageLab, NoDeviceAsksAndContinueOffersTheLocalPortsWithLpt1) {
  ASSERT_EQ(plat::AddPort({u"COMX"}), static_cast<DWORD>(ERROR_SUCCESS));
  ui::Session session(Failing());
  int messages = 0;
  HWND trouble_first = nullptr, trouble_second = nullptr;
  bool trouble_hidden_by_ok = false, trouble_closed = false;
  std::u16string message_text, message_caption, trouble_caption;
  auto message = [&](ui::DialogDriver& m) {
    ++messages;
    message_text = m.Text(kMessageText);
    message_caption = ui::ReadText(m.hwnd());
    if (messages == 1) {
      ui::SavePicture(m.hwnd(), Pictures() / "message-no-device.png");
      m.Click(kTroubleshoot);
      trouble_first = ui::FindDialog(kTrouble);
      ASSERT_NE(trouble_first, nullptr);
      ui::DialogDriver t(trouble_first);
      trouble_caption = ui::ReadText(trouble_first);
      ui::SavePicture(trouble_first, Pictures() / "troubleshoot.png");
      t.Ok();
      trouble_hidden_by_ok = !ui::IsVisible(trouble_first);
      m.Click(kTroubleshoot);
      trouble_second = ui::FindDialog(kTrouble);
      m.Click(kRetry);
      trouble_closed = ui::FindDialog(kTrouble) == nullptr;
    } else {
      m.Click(kContinue);
    }
  };
  session.ExpectDialog(kMessage, message);
  session.ExpectDialog(kMessage, message);
  std::vector<std::u16string> ports;
  std::vector<int> chosen;
  std::u16string path;
  bool local_checked = false, devices_checked = true, list_enabled = true, next_enabled = false;
  HWND focus = nullptr, combo = nullptr;
  session.ExpectDialog(kPage, [&](ui::DialogDriver& d) {
    ui::Pump();
    ports = d.Items(kCombo);
    chosen = d.Selection(kCombo);
    path = d.Text(kPath);
    local_checked = d.CheckState(kLocal) == BST_CHECKED;
    devices_checked = d.CheckState(kDevices) == BST_CHECKED;
    list_enabled = d.Enabled(kList);
    next_enabled = d.Enabled(kNext);
    focus = GetFocus();
    combo = d.Control(kCombo);
    ui::SavePicture(d.hwnd(), Pictures() / "page-local-port.png");
    d.Click(kNext);
  });
  ASSERT_EQ(Launch(1, 1, kCode), 1);
  EXPECT_EQ(messages, 2);
  EXPECT_EQ(message_text, LanguageText(13));
  EXPECT_EQ(message_caption, LanguageText(12));
  EXPECT_EQ(trouble_caption, LanguageText(11));
  EXPECT_TRUE(trouble_hidden_by_ok);
  EXPECT_EQ(trouble_first, trouble_second);
  EXPECT_TRUE(trouble_closed);
  // Serial ports are left out; a name that only begins with COM is not one.
  EXPECT_EQ(ports, (std::vector<std::u16string>{u"COMX", u"FILE:", u"LPT1:", u"LPT2:", u"LPT3:"}));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(ports.at(static_cast<std::size_t>(chosen[0])), u"LPT1:");
  EXPECT_EQ(path, u"LPT1:");
  EXPECT_TRUE(local_checked);
  EXPECT_FALSE(devices_checked);
  EXPECT_FALSE(list_enabled);
  EXPECT_TRUE(next_enabled);
  EXPECT_EQ(focus, combo);
  const auto stored = StoredPort();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, std::u16string(u"LPT1:") + u'\0');
}

TEST_F(PortPageLab, ASecondCallSearchesAgainAndShowsNoStaleRows) {
  // Left by an earlier search: never shown.
  SetText("Installer", "Name1", "Stale device");
  SetText("Installer", "Address1", "192.0.2.99");
  Start("kestrin-15");
  Start("varneth-18");
  ui::Session session(Failing());
  std::vector<std::vector<std::u16string>> first, second;
  session.ExpectDialog(kPage, [&](ui::DialogDriver& d) {
    ui::Pump();
    first = d.Rows(kList);
    d.Click(kBack);
  });
  ASSERT_EQ(Launch(1, 1, kCode), 2);
  // What the first search left is overwritten by a stale entry again: the second call must
  // search anew rather than show what it finds stored.
  SetText("Installer", "Name1", "Stale device");
  SetText("Installer", "Address1", "192.0.2.99");
  session.ExpectDialog(kPage, [&](ui::DialogDriver& d) {
    ui::Pump();
    second = d.Rows(kList);
    d.Click(kCancel);
  });
  ASSERT_EQ(Launch(1, 1, kCode), 0);
  EXPECT_EQ(first.size(), 4u);
  // The same devices, in whatever order their answers came.
  auto sorted = [](std::vector<std::vector<std::u16string>> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  EXPECT_EQ(sorted(second), sorted(first));
  for (const auto& rows : {first, second})
    for (const auto& r : rows) EXPECT_NE(r.at(0), u"Stale device");
  // Neither Back nor Cancel stored anything.
  EXPECT_FALSE(StoredPort());
}

}  // namespace
}  // namespace porttest
