// The Discovery Settings dialog through its window: folding and unfolding the family list per
// build, the checks of its OK in order with their messages and the control that gets the
// focus, and what the discovery dialog's OK then stores.
#include "dialog_fixture.h"

#include "afx/afxcmn.h"
#include "win/commctrl.h"

namespace disctest {
namespace {

constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
constexpr int kAdvanced = 3, kIpSearch = 303, kIpxSearch = 321, kIpv4 = 3007, kIpv6 = 3006, kRange = 311;
constexpr int kFrom = 316, kTo = 320, kIpv6From = 3008, kIpv6To = 3009, kFold = 204, kFamilies = 3017;

auto Failing() {
  return [](const std::string& why) { ADD_FAILURE() << why; };
}

CCheckListBox* Families(ui::DialogDriver& s) {
  return static_cast<CCheckListBox*>(CWnd::FromHandlePermanent(s.Control(kFamilies)));
}

void SetAddress(ui::DialogDriver& s, int id, int a, int b, int c, int d) {
  SendMessageW(s.Control(id), IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d));
}

class SettingsDialog : public DiscoveryRoot {
 protected:
  void SetUp() override {
    DiscoveryRoot::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();
    MakeKey("XQ-DocMon");
  }
  void TearDown() override {
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
};

TEST_F(SettingsDialog, FoldingShowsTheCodesFamiliesAndGrowsTheListInSomeBuilds) {
  struct Case {
    const char* library;
    int code;
    std::vector<std::u16string> folded, unfolded;
    bool grows;
  };
  const std::vector<Case> cases = {
      {"twaindisc",
       82,
       {u"Family 20"},
       {u"Family 20", u"Family 19", u"Varneth", u"Dravo", u"Kestrin", u"Brackton"},
       true},
      {"abdisc", 2, {u"Kestrin"}, {u"Kestrin", u"Brackton", u"HV3310"}, true},
      {"faxdisc", 22, {u"Ustrel Mavo"}, {u"Ustrel Mavo", u"Dravo", u"Kestrin", u"Brackton"}, true},
      {"instdisc", 31, {u"Varneth"}, {u"Varneth", u"Ustrel Mavo", u"Dravo", u"Kestrin", u"Brackton"}, false},
      {"prndisc", 0, {u"Kestrin"}, {u"Kestrin", u"Brackton"}, false},
      {"prndisc6", 85, {u"Family 20"}, {u"Family 20"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    ui::Session session(Failing());
    std::vector<std::u16string> folded, unfolded, refolded;
    int height = 0, grown = 0, back = 0;
    bool ipx_hidden = false, help_hidden = false;
    session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
      d.Click(kAdvanced);
      d.Cancel();
    });
    session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
      const auto h = [&] {
        const RECT r = ui::ScreenRect(s.Control(kFamilies));
        return static_cast<int>(r.bottom - r.top);
      };
      help_hidden = !s.Visible(9);
      folded = s.Items(kFamilies);
      height = h();
      s.Click(kFold);
      unfolded = s.Items(kFamilies);
      grown = h();
      ipx_hidden = !s.Visible(kIpxSearch);
      s.Click(kFold);
      refolded = s.Items(kFamilies);
      back = h();
      s.Cancel();
    });
    ASSERT_EQ(Discover(c.library, c.code), 1);
    EXPECT_EQ(folded, c.folded);
    EXPECT_EQ(unfolded, c.unfolded);
    EXPECT_EQ(refolded, c.folded);
    EXPECT_EQ(grown, c.grows ? height * 9 / 2 : height);
    EXPECT_EQ(back, height);
    EXPECT_EQ(ipx_hidden, c.grows);
    EXPECT_EQ(help_hidden, std::string(c.library) == "instdisc");
  }
}

struct OkCase {
  const char* what;
  std::function<void(ui::DialogDriver&)> change;
  const char16_t* message;  // part of the text
  const char16_t* caption;
  UINT icon;
  bool emptied_ipv6_from = false;
};

TEST_F(SettingsDialog, OkChecksInOrder) {
  const auto range = [](ui::DialogDriver& s) { s.Click(kRange); };
  const std::vector<OkCase> cases = {
      {"no protocol", [](ui::DialogDriver& s) { s.SetChecked(kIpSearch, false); }, u"at least one protocol",
       u"Discovery", MB_ICONERROR},
      {"no family",
       [](ui::DialogDriver& s) {
         s.Click(kFold);
         for (int i = 0; i < 2; ++i) Families(s)->SetCheck(i, 0);
       },
       u"at least one device family", u"Discovery", MB_ICONERROR},
      {"no IP kind",
       [](ui::DialogDriver& s) {
         s.SetChecked(kIpv4, false);
         s.SetChecked(kIpv6, false);
       },
       u"Choose IPv4, IPv6", u"Discovery", MB_ICONERROR},
      {"zero range",
       [&](ui::DialogDriver& s) {
         range(s);
         SetAddress(s, kFrom, 0, 0, 0, 0);
         SetAddress(s, kTo, 0, 0, 0, 0);
       },
       u"0.0.0.0 is not valid", u"Discovery", MB_ICONERROR},
      {"broadcast range",
       [&](ui::DialogDriver& s) {
         range(s);
         SetAddress(s, kFrom, 255, 255, 255, 255);
         SetAddress(s, kTo, 255, 255, 255, 255);
       },
       u"IPv4 range is not valid", u"Discovery", MB_ICONERROR},
      {"end below start by a byte",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetChecked(kIpv6, false);  // the IPv6 range is checked before the IPv4 order
         SetAddress(s, kFrom, 10, 0, 1, 5);
         SetAddress(s, kTo, 10, 0, 2, 1);
       },
       u"IPv4 range is not valid", u"Warning", MB_ICONWARNING},
      {"IPv6 start not valid",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"fe80::1%4");
         s.SetText(kIpv6To, u"fe80::2");
       },
       u"IPv6 range is not valid", u"Warning", MB_ICONWARNING},
      {"IPv6 start all zero",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"::");
         s.SetText(kIpv6To, u"fe80::2");
       },
       u"zeros only", u"Discovery", MB_ICONERROR, true},
      {"IPv6 end below start",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"fe80::2");
         s.SetText(kIpv6To, u"fe80::1");
       },
       u"IPv6 range is not valid", u"Warning", MB_ICONWARNING},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Session session(Failing());
    bool still_open = false;
    std::u16string ipv6_from;
    session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
      d.Click(kAdvanced);
      d.Cancel();
    });
    session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
      c.change(s);
      s.Ok();
      still_open = ui::IsVisible(s.hwnd());
      ipv6_from = s.Text(kIpv6From);
      s.Cancel();
    });
    session.ExpectMessageBox(c.message, IDOK);
    ASSERT_EQ(Discover("twaindisc", 1), 1);
    EXPECT_TRUE(still_open);
    const auto boxes = session.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].flags & (MB_ICONERROR | MB_ICONWARNING), c.icon);
    if (c.emptied_ipv6_from) EXPECT_EQ(ipv6_from, u"");
  }
}

TEST_F(SettingsDialog, AcceptedRangeIsStoredByTheDiscoveryOk) {
  ui::Session session(Failing());
  session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
    d.Click(kAdvanced);
    d.Ok();
  });
  session.ExpectDialog(kSettingsDialog, [](ui::DialogDriver& s) {
    s.Click(kRange);
    SetAddress(s, kFrom, 192, 0, 2, 20);
    SetAddress(s, kTo, 192, 0, 2, 30);
    s.SetText(kIpv6From, u"fe80::1");
    s.SetText(kIpv6To, u"FE80::0001");
    s.Ok();
  });
  ASSERT_EQ(Discover("twaindisc", 1), 1);
  const auto v = Values("XQ-DocMon");
  EXPECT_EQ(v.at("DoIpDiscoveryRangeFrom"), Sz("192.0.2.20"));
  EXPECT_EQ(v.at("DoIpDiscoveryRangeTo"), Sz("192.0.2.30"));
  EXPECT_EQ(v.at("DoIpDiscoveryIPV6RangeFrom"), Sz("fe80:0000:0000:0000:0000:0000:0000:0001"));
  EXPECT_EQ(v.at("DoIpDiscoveryIPV6RangeTo"), Sz("fe80:0000:0000:0000:0000:0000:0000:0001"));
  const DWORD subnet = 0;
  EXPECT_EQ(v.at("DoIpDiscoveryUseSubnet"), (Value{REG_DWORD, std::string(reinterpret_cast<const char*>(&subnet), 4)}));
}

}  // namespace
}  // namespace disctest
