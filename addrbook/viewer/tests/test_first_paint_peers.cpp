// The first paint's notices in destination-selection mode: a viewer opened by the entry without
// flags asks the device behind the printer (a simulated device on its own loopback address in
// the test's network) which destination kinds it takes, greys the buttons of those it does not
// take and says so once at the first paint (330 for fax, then 361 for e-mail, then 358 when no
// book holds a contact); a viewer opened with flags takes the caller's kinds and says neither.
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include <memory>
#include <optional>

#include "kinds.h"
#include "probe.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

namespace oids = abviewer::oids;

// The boards a device of family 15 reports.
struct Boards {
  int board30, count33, board12, board11;
};
constexpr Boards kNoFax{3, 0, 3, 1}, kNoMail{0, 0, 3, 3}, kNeither{0, 0, 0, 0}, kBoth{3, 0, 3, 3};

enum class Entry { kPlain, kNew, kSuccess };

constexpr const char* kFax = "The device does not accept fax destinations.";
constexpr const char* kMail = "The device does not accept e-mail destinations.";
constexpr const char* kNoContacts = "No address book holds a contact yet.";

class FirstPaint : public ViewerTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    ViewerTest::SetUp();
  }
  // A device of family 15 with `boards` at `address`.
  std::unique_ptr<mfpdevice::Agent> StartDevice(const std::string& address, const Boards& b) {
    mfpdevice::Profile p;
    p.Set(oids::kSysObjectId, "oid", "1.3.6.1.4.1.7261.2.3.15.7");
    p.Set(oids::kBoard30, "integer", std::to_string(b.board30));
    p.Set(oids::kCount33, "integer", std::to_string(b.count33));
    p.Set(oids::kBoard12, "integer", std::to_string(b.board12));
    p.Set(oids::kCount34, "integer", "0");
    p.Set(oids::kBoard11, "integer", std::to_string(b.board11));
    mfpdevice::AgentOptions o;
    o.listen = {"udp:" + address + ":161"};
    o.dir = Host("peers/agent-" + address);
    return std::make_unique<mfpdevice::Agent>(p, o);
  }
};

bool ButtonEnabled(HWND window, UINT id) {
  return SendMessageW(GetDlgItem(window, 19879), TB_ISBUTTONENABLED, id, 0) != 0;
}

TEST_F(FirstPaint, TheEntryWithoutFlagsTellsWhatTheDeviceDoesNotTakeOnceAndFlagsSilenceIt) {
  const struct {
    const char* name;
    Entry entry;
    std::uint8_t fax_flag, mail_flag;  // the caller's flags (entries with flags)
    std::optional<Boards> device;      // none: the printer leads to no device address
    bool empty_books;                  // no book holds a contact (these cases come first)
    std::vector<const char*> notices;
    bool fax_button, mail_button, selection_button;
  } cases[] = {
      {"no fax, no mail, empty books", Entry::kPlain, 1, 1, kNeither, true, {kFax, kMail, kNoContacts}, false, false,
       false},
      {"no fax", Entry::kPlain, 1, 1, kNoFax, false, {kFax}, false, true, true},
      {"no mail", Entry::kPlain, 1, 1, kNoMail, false, {kMail}, true, false, true},
      {"no fax, no mail", Entry::kPlain, 1, 1, kNeither, false, {kFax, kMail}, false, false, false},
      {"both", Entry::kPlain, 1, 1, kBoth, false, {}, true, true, true},
      {"no device address", Entry::kPlain, 1, 1, std::nullopt, false, {}, true, true, true},
      // From here on the process has seen launch flags: the entry without flags keeps them.
      {"flags without fax and mail", Entry::kNew, 0, 0, kNeither, false, {}, false, false, false},
      {"flags with mail only", Entry::kSuccess, 0, 1, kNeither, false, {}, false, true, true},
      {"no flags after flags", Entry::kPlain, 1, 1, kNeither, false, {}, false, true, true},
  };
  bool contacts_added = false;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.empty_books && !contacts_added) {
      ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "")}));
      contacts_added = true;
    }
    const std::string address = "127.0.0." + std::to_string(20 + ++n);
    std::unique_ptr<mfpdevice::Agent> device;
    if (c.device) device = StartDevice(address, *c.device);
    const std::string printer = c.device ? "\\\\http://" + address + ":631/printers/office" : "Office";

    const std::size_t seen = session_.MessageBoxes().size();
    for (const char* notice : c.notices) session_.ExpectMessageBox(plat::FromAnsi(notice), IDOK);
    bool fax = false, mail = false, selection = false;
    ExpectWindow([&](ui::DialogDriver& d) {
      RedrawWindow(d.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      RedrawWindow(d.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);  // once only
      fax = ButtonEnabled(d.hwnd(), kSelectFax);
      mail = ButtonEnabled(d.hwnd(), kSelectMail);
      selection = ButtonEnabled(d.hwnd(), kSelection);
    });
    switch (c.entry) {
      case Entry::kPlain: EXPECT_EQ(1, plain_(printer.c_str(), 5, kResultPath)); break;
      case Entry::kNew: EXPECT_EQ(1, new_(printer.c_str(), 5, kResultPath, c.fax_flag, c.mail_flag)); break;
      case Entry::kSuccess:
        EXPECT_EQ(1, success_(printer.c_str(), 5, kResultPath, c.fax_flag, c.mail_flag, nullptr));
        break;
    }
    EXPECT_EQ(0u, session_.PendingExpectations());
    const auto boxes = session_.MessageBoxes();
    ASSERT_EQ(seen + c.notices.size(), boxes.size());
    for (std::size_t i = 0; i < c.notices.size(); ++i) {
      const auto& box = boxes[seen + i];
      EXPECT_EQ(plat::FromAnsi(c.notices[i]), box.text);
      EXPECT_EQ(u"Address Book Viewer", box.caption);
      const UINT icon = c.notices[i] == kNoContacts ? MB_ICONINFORMATION : MB_ICONEXCLAMATION;
      EXPECT_EQ(icon, box.flags & MB_ICONMASK) << c.notices[i];
    }
    EXPECT_EQ(c.fax_button, fax);
    EXPECT_EQ(c.mail_button, mail);
    EXPECT_EQ(c.selection_button, selection);
  }
}

}  // namespace
