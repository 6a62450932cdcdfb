// The Discovery Settings dialog through its window: folding and unfolding the family list per
// build, the checks of its OK in order with their messages and the control that gets the
// focus, and what the discovery dialog's OK then stores.
#include "dialog_fixture.h"

#include <map>

#include "code_tables.h"

#include "afx/afxcmn.h"
#include "win/commctrl.h"

namespace disctest {
namespace {

// Drives the dialogs through their controls. Each test registers a handler for every dialog it
// expects and only then starts discovery: the discovery handler clicks the Advanced button, which
// brings up the settings dialog, and that dialog's handler works the controls and copies what it
// sees into locals. The checks run after discovery has returned and the windows are gone.
// Expectations must therefore be in place before Discover is called, and the locals must outlive
// it.
constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
constexpr int kAdvanced = 3, kIpSearch = 303, kIpxSearch = 321, kIpv4 = 3007, kIpv6 = 3006, kRange = 311;
constexpr int kFrom = 316, kTo = 320, kIpv6From = 3008, kIpv6To = 3009, kFold = 204, kFamilies = 3017;

// Gives the session a way to report trouble. ADD_FAILURE marks the test as failed without leaving
// the function, so the dialogs can still be closed.
auto Failing() {
  return [](const std::string& why) { ADD_FAILURE() << why; };
}

// FromHandlePermanent finds only a wrapper that the dialog itself has attached to the control; it
// doesn't make a temporary one. The cast is not checked at run time, so the control has to be a
// CCheckListBox.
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
    // Settings are stored only in a key that already exists, so without this the test of the
    // stored range would find nothing.
    MakeKey("XQ-DocMon");
  }
  void TearDown() override {
    // The lab is destroyed before the base fixture it was created on top of.
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
};

// Every caller code of every build, and a code outside the table through the fax export: the
// folded entry with its check, the unfolded entries, and the list's height and the IPX box.
TEST_F(SettingsDialog, FoldingShowsTheCodesFamiliesAndGrowsTheListInSomeBuilds) {
  // One character stands for one list entry, in list order, so comparing strings checks order as
  // well as content.
  struct Fold {
    const char* folded;
    const char* unfolded;  // letters as in the code table; H the HV3310 entry
  };
  // Unfolding doesn't always add to the folded entry. For installer code 88 it swaps "9" for "0",
  // while for code 4 the list stays as it was.
  const std::map<std::string, std::map<int, Fold>> folds = {
      {"instdisc",
       {{4, {"K", "K"}},
        {5, {"B", "B"}},
        {12, {"D", "D"}},
        {19, {"U", "U"}},
        {21, {"D", "DKB"}},
        {23, {"U", "UDKB"}},
        {28, {"V", "V"}},
        {31, {"V", "VUDKB"}},
        {88, {"9", "0"}},
        {89, {"0", "0"}},
        {96, {"2", "0"}}}},
      {"twaindisc",
       {{1, {"K", "KB"}},
        {9, {"D", "DKB"}},
        {16, {"U", "UDKB"}},
        {25, {"V", "VUDKB"}},
        {82, {"0", "09VDKB"}},
        {91, {"0", "09VDKB"}},
        {104, {"2", "2109VUDKB"}}}},
      {"abdisc",
       {{2, {"K", "KBH"}},
        {10, {"D", "DKBH"}},
        {17, {"U", "UDKBH"}},
        {26, {"V", "VUDKBH"}},
        {83, {"0", "09VDKB"}},
        {92, {"0", "09VDKB"}}}},
      {"faxdisc", {{22, {"U", "UDKB"}}, {30, {"V", "VUDKB"}}, {87, {"0", "09VDKB"}}, {95, {"0", "09VDKB"}}}},
  };
  // Shared by all libraries whose name starts with prndisc.
  const std::map<int, Fold> printer = {{0, {"K", "KB"}}, {6, {"K", "K"}},  {7, {"B", "B"}},  {8, {"D", "D"}},
                                       {13, {"D", "D"}}, {15, {"U", "U"}}, {24, {"V", "V"}}, {84, {"9", "9"}},
                                       {85, {"0", "0"}}, {93, {"0", "0"}}};
  constexpr int kOutside = 3;  // in no build's table: Brackton and Kestrin on, folded Kestrin, unfolded none
  struct Case {
    std::string library;
    int code;
    std::string switches;
    Fold fold;
  };
  std::vector<Case> cases;
  for (const FlavourRows& f : kCodeTable) {
    const std::string lib = f.library;
    // at() throws for a code without an entry, so a row added to the code table needs its
    // expectation here before this test can pass.
    for (const CodeRow& r : f.rows)
      cases.push_back(
          {lib, r.code, r.switches, lib.starts_with("prndisc") ? printer.at(r.code) : folds.at(lib).at(r.code)});
    if (lib == "faxdisc" || lib.starts_with("prndisc")) cases.push_back({lib, kOutside, "BK", {"K", ""}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library + " code " + std::to_string(c.code));
    const bool grows = c.library == "twaindisc" || c.library == "abdisc" || c.library == "faxdisc";
    ui::Session session(Failing());
    std::string folded, folded_on, unfolded, refolded;
    int height = 0, grown = 0, back = 0;
    bool ipx_hidden = false, help_hidden = false;
    session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
      d.Click(kAdvanced);
      d.Cancel();
    });
    session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
      // Measured afresh at each call, since folding resizes the control.
      const auto h = [&] {
        const RECT r = ui::ScreenRect(s.Control(kFamilies));
        return static_cast<int>(r.bottom - r.top);
      };
      help_hidden = !s.Visible(9);
      folded = ListedFamilies(s);
      folded_on = ListedSwitches(s);
      height = h();
      s.Click(kFold);
      unfolded = ListedFamilies(s);
      grown = h();
      ipx_hidden = !s.Visible(kIpxSearch);
      // The second click folds the list back, so both directions are tested on one window.
      s.Click(kFold);
      refolded = ListedFamilies(s);
      back = h();
      s.Cancel();
    });
    // The outside code goes through the fax export for the printer libraries too.
    const int result =
        c.code == kOutside ? DiscoverFax(c.library, c.code, "IP_192.0.2.17") : Discover(c.library, c.code);
    // The result is 1 here although the dialog was cancelled, and it is also 1 after OK in the
    // last test, so it doesn't tell the two apart.
    ASSERT_EQ(result, 1);
    EXPECT_EQ(folded, c.fold.folded);
    EXPECT_EQ(folded_on, Among(folded, c.switches));
    EXPECT_EQ(unfolded, c.fold.unfolded);
    EXPECT_EQ(refolded, c.fold.folded);
    // The list grows to four and a half times its height. Multiplying first keeps the half: a
    // height of 31 gives 279 / 2 = 139.
    EXPECT_EQ(grown, grows ? height * 9 / 2 : height);
    EXPECT_EQ(back, height);
    // The IPX box is hidden in just those builds where the list grows, whether or not the code has
    // more entries to show.
    EXPECT_EQ(ipx_hidden, grows);
    EXPECT_EQ(help_hidden, c.library == "instdisc");
  }
}

struct OkCase {
  const char* what;
  // Runs on the open dialog after its list has been unfolded and before OK is pressed.
  std::function<void(ui::DialogDriver&)> change;
  const char16_t* message;  // part of the text
  const char16_t* caption;
  UINT icon;
  int focus;                    // the control that gets the focus
  int emptied = 0;              // an IPv6 field the check empties
  bool stays_unfolded = false;  // the family list is not folded back
};

TEST_F(SettingsDialog, OkChecksInOrder) {
  const auto range = [](ui::DialogDriver& s) { s.Click(kRange); };
  // The cases that set a range first click the range button. The later ones also leave the earlier
  // checks satisfied, so that the message can only come from the check under test.
  const std::vector<OkCase> cases = {
      {"no protocol", [](ui::DialogDriver& s) { s.SetChecked(kIpSearch, false); }, u"at least one protocol",
       u"Discovery", MB_ICONERROR, IDOK},
      {"no family",
       [](ui::DialogDriver& s) {
         // Unfolded, code 1 lists two families, and both must be cleared for none to be left.
         for (int i = 0; i < 2; ++i) Families(s)->SetCheck(i, 0);
       },
       u"at least one device family", u"Discovery", MB_ICONERROR, IDOK, 0, true},
      {"no IP kind",
       [](ui::DialogDriver& s) {
         s.SetChecked(kIpv4, false);
         s.SetChecked(kIpv6, false);
       },
       u"Choose IPv4, IPv6", u"Discovery", MB_ICONERROR, IDOK},
      {"zero range",
       [&](ui::DialogDriver& s) {
         range(s);
         SetAddress(s, kFrom, 0, 0, 0, 0);
         SetAddress(s, kTo, 0, 0, 0, 0);
       },
       u"0.0.0.0 is not valid", u"Discovery", MB_ICONERROR, kFrom},
      {"broadcast range",
       [&](ui::DialogDriver& s) {
         range(s);
         SetAddress(s, kFrom, 255, 255, 255, 255);
         SetAddress(s, kTo, 255, 255, 255, 255);
       },
       u"IPv4 range is not valid", u"Discovery", MB_ICONERROR, kFrom},
      {"end below start by a byte",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetChecked(kIpv6, false);  // the IPv6 range is checked before the IPv4 order
         // The third octet rises from 1 to 2, so as a whole number the end is above the start. It
         // is refused all the same because the last octet falls from 5 to 1.
         SetAddress(s, kFrom, 10, 0, 1, 5);
         SetAddress(s, kTo, 10, 0, 2, 1);
       },
       u"IPv4 range is not valid", u"Warning", MB_ICONWARNING, kFrom},
      {"IPv6 start not valid",
       [&](ui::DialogDriver& s) {
         range(s);
         // A zone suffix is refused even though the address before it is valid.
         s.SetText(kIpv6From, u"fe80::1%4");
         s.SetText(kIpv6To, u"fe80::2");
       },
       u"IPv6 range is not valid", u"Warning", MB_ICONWARNING, kIpv6From},
      {"IPv6 end not valid",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"fe80::1");
         s.SetText(kIpv6To, u"1::2::3");
       },
       u"IPv6 range is not valid", u"Warning", MB_ICONWARNING, kIpv6To},
      {"IPv6 start all zero",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"::");
         s.SetText(kIpv6To, u"fe80::2");
       },
       u"zeros only", u"Discovery", MB_ICONERROR, kIpv6From, kIpv6From},
      {"IPv6 end all zero",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"fe80::2");
         s.SetText(kIpv6To, u"0:0::0");
       },
       u"zeros only", u"Discovery", MB_ICONERROR, kIpv6To, kIpv6To},
      {"IPv6 end below start",
       [&](ui::DialogDriver& s) {
         range(s);
         s.SetText(kIpv6From, u"fe80::2");
         s.SetText(kIpv6To, u"fe80::1");
       },
       u"IPv6 range is not valid", u"Warning", MB_ICONWARNING, kIpv6From},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Session session(Failing());
    bool still_open = false, focused = false;
    // Starts as something other than empty, so a field that was never read can't pass for one that
    // was emptied.
    std::u16string emptied = u"?";
    std::size_t entries = 0;
    session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
      d.Click(kAdvanced);
      d.Cancel();
    });
    session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
      s.Click(kFold);  // unfolded (Kestrin, Brackton), so that folding back shows
      c.change(s);
      // The message box comes up and is answered inside this call. When it returns, the refused
      // dialog is still there to be examined.
      s.Ok();
      still_open = ui::IsVisible(s.hwnd());
      const HWND focus = GetFocus(), expected = s.Control(c.focus);
      // An address control holds edit fields of its own, and the focus may sit in one of them, so
      // a child of the expected control counts as well.
      focused = focus && (focus == expected || IsChild(expected, focus));
      entries = s.Items(kFamilies).size();
      if (c.emptied) emptied = s.Text(c.emptied);
      // A refused OK leaves the dialog open, so it has to be cancelled for discovery to return.
      s.Cancel();
    });
    session.ExpectMessageBox(c.message, IDOK);
    ASSERT_EQ(Discover("twaindisc", 1), 1);
    EXPECT_TRUE(still_open);
    EXPECT_TRUE(focused);
    // Two entries mean still unfolded and one means folded back, as code 1 lists "KB" and "K".
    EXPECT_EQ(entries, c.stays_unfolded ? 2u : 1u);
    const auto boxes = session.MessageBoxes();
    // Exactly one box shows that the checks stop at the first failure.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    // The two icons share a bit: error is 0x10 and warning 0x30. Masking with both and comparing
    // the whole keeps a warning from passing as an error.
    EXPECT_EQ(boxes[0].flags & (MB_ICONERROR | MB_ICONWARNING), c.icon);
    if (c.emptied) {
      EXPECT_EQ(emptied, u"");
    }
  }
}

TEST_F(SettingsDialog, AcceptedRangeIsStoredByTheDiscoveryOk) {
  ui::Session session(Failing());
  session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
    d.Click(kAdvanced);
    // The OK of the settings dialog has only been accepted by now; this second OK is what stores
    // the values.
    d.Ok();
  });
  session.ExpectDialog(kSettingsDialog, [](ui::DialogDriver& s) {
    s.Click(kRange);
    SetAddress(s, kFrom, 192, 0, 2, 20);
    SetAddress(s, kTo, 192, 0, 2, 30);
    s.SetText(kIpv6From, u"fe80::1");
    // The same address as the start in another spelling. Equal ends are accepted, and both are
    // stored in one full lower-case form.
    s.SetText(kIpv6To, u"FE80::0001");
    s.Ok();
  });
  ASSERT_EQ(Discover("twaindisc", 1), 1);
  const auto v = Values("XQ-DocMon");
  EXPECT_EQ(v.at("DoIpDiscoveryRangeFrom"), Sz("192.0.2.20"));
  EXPECT_EQ(v.at("DoIpDiscoveryRangeTo"), Sz("192.0.2.30"));
  EXPECT_EQ(v.at("DoIpDiscoveryIPV6RangeFrom"), Sz("fe80:0000:0000:0000:0000:0000:0000:0001"));
  EXPECT_EQ(v.at("DoIpDiscoveryIPV6RangeTo"), Sz("fe80:0000:0000:0000:0000:0000:0000:0001"));
  // Choosing a range turns the subnet setting off, so four zero bytes are expected.
  const DWORD subnet = 0;
  EXPECT_EQ(v.at("DoIpDiscoveryUseSubnet"), (Value{REG_DWORD, std::string(reinterpret_cast<const char*>(&subnet), 4)}));
}

}  // namespace
}  // namespace disctest
