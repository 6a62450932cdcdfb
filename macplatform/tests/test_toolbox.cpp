// The shim's toolbox and print system: events up the embedding chain, control data at its
// edges, the PPD reader and ticket references.
#include <gtest/gtest.h>

#include <Carbon/Carbon.h>
#include <mactesting/controls.h>
#include <mactesting/printing.h>
#include <mactesting/toolbox.h>

#include <vector>

namespace {

struct Calls {
  std::vector<int> order;
};
// One per installed handler, passed as its user data. The handler keeps only the pointer, so the
// record must outlive the installation, and a test can change `result` between two sends.
struct Answer {
  Calls* calls;
  int id;
  OSStatus result;
};

// Logs the id before answering, so a handler that declines the event still shows in the order.
OSStatus Record(EventHandlerCallRef, EventRef, void* user) {
  auto* a = static_cast<Answer*>(user);
  a->calls->order.push_back(a->id);
  return a->result;
}

class MacToolbox : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rect fields run top, left, bottom, right: this window is 200 high and 300 wide.
    Rect r{0, 0, 200, 300};
    CreateNewWindow(0, 0, &r, &window);
    Rect pane{10, 10, 190, 290};
    CreateUserPaneControl(window, &pane, 0, &outer);
    Rect inner{20, 20, 40, 100};
    CreateUserPaneControl(window, &inner, 0, &field);
    // Both panes start out directly in the window; this step makes the chain field, outer, window
    // that the event test climbs.
    EmbedControl(field, outer);
  }
  void TearDown() override { DisposeWindow(window); }
  // Sends a fresh command event to the control and returns what the whole chain answered. The
  // event is released only after the send.
  OSStatus Command(ControlRef c) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
    OSStatus r = SendEventToEventTarget(e, GetControlEventTarget(c));
    ReleaseEvent(e);
    return r;
  }
  WindowRef window = nullptr;
  ControlRef outer = nullptr, field = nullptr;
};

TEST_F(MacToolbox, AnEventRisesThroughTheEmbeddersToTheWindowUntilSomeoneHandlesIt) {
  Calls calls;
  const EventTypeSpec cmd = {kEventClassCommand, kEventCommandProcess};
  Answer a{&calls, 1, eventNotHandledErr}, b{&calls, 2, eventNotHandledErr}, c{&calls, 3, noErr};
  EventHandlerRef ha, hb, hc;
  ASSERT_EQ(InstallEventHandler(GetControlEventTarget(field), Record, 1, &cmd, &a, &ha), noErr);
  ASSERT_EQ(InstallEventHandler(GetControlEventTarget(outer), Record, 1, &cmd, &b, &hb), noErr);
  ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(window), Record, 1, &cmd, &c, &hc), noErr);
  EXPECT_EQ(Command(field), noErr);
  EXPECT_EQ(calls.order, (std::vector<int>{1, 2, 3}));
  calls.order.clear();
  // Handler 2 reads this through its pointer, so it now handles the event without being installed
  // again and the window's handler 3 is not reached.
  b.result = noErr;
  EXPECT_EQ(Command(field), noErr);
  EXPECT_EQ(calls.order, (std::vector<int>{1, 2}));
  RemoveEventHandler(hb);
  RemoveEventHandler(hc);
  calls.order.clear();
  EXPECT_EQ(Command(field), eventNotHandledErr);
  EXPECT_EQ(calls.order, (std::vector<int>{1}));
  // `hb` still holds the reference removed above, so the null check below shows that the failed
  // installation itself cleared it.
  mactest::FailNextHandlerInstallation();
  EXPECT_NE(InstallEventHandler(GetControlEventTarget(outer), Record, 1, &cmd, &b, &hb), noErr);
  EXPECT_EQ(hb, nullptr);
  RemoveEventHandler(ha);
}

TEST_F(MacToolbox, AControlMovedToAnotherWindowTakesItsEmbeddedOnesAlong) {
  WindowRef other = nullptr;
  Rect r{0, 0, 100, 100};
  CreateNewWindow(0, 0, &r, &other);
  ControlRef root = nullptr;
  GetRootControl(other, &root);
  // Only `outer` is moved; `field` is never named, so its new owner shows that embedded controls
  // follow.
  ASSERT_EQ(EmbedControl(outer, root), noErr);
  EXPECT_EQ(GetControlOwner(field), other);
  DisposeWindow(window);
  EXPECT_EQ(GetControlOwner(field), other) << "alive after its first window went";
  // TearDown disposes `window`, so it needs a live one again after the disposal above.
  CreateNewWindow(0, 0, &r, &window);
  EXPECT_NE(EmbedControl(root, field), noErr) << "no control embeds its own embedder";
  DisposeWindow(other);
}

TEST_F(MacToolbox, ControlDataRefusesBuffersTooSmall) {
  CFStringRef s = nullptr;
  EXPECT_EQ(GetControlData(field, 0, kControlEditTextCFStringTag, sizeof s, &s, nullptr), errDataNotSupported)
      << "a user pane has no text";
  ControlEditTextSelectionRec sel;
  EXPECT_NE(GetControlData(nullptr, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr), noErr);
  EXPECT_EQ(CopyMenuItemTextAsCFString(nullptr, 1, &s), paramErr);
}

TEST(MacPPD, MainKeywordsQuotedOverLinesOrAWord) {
  // Mixes CRLF and LF line ends, hides a ModelName in a "*%" comment, and leaves the last quote
  // open.
  const std::string ppd =
      "*PPD-Adobe: \"4.3\"\r\n*% *ModelName: \"comment\"\n*ModelName: \"Name with \"\n*Other: \"a\nb\nc\"\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*LanguageLevel: 3  \n*ModelName: \"second\"\n"
      "not a keyword\n*Empty:\n*Unterminated: \"runs to the end";
  auto k = mactest::PPDMainKeywords(ppd);
  EXPECT_EQ(k["PPD-Adobe"], "4.3");
  EXPECT_EQ(k["ModelName"], "Name with ") << "the first one, blanks kept";
  EXPECT_EQ(k["Other"], "a\nb\nc");
  EXPECT_EQ(k["LanguageLevel"], "3");
  EXPECT_EQ(k["Empty"], "");
  EXPECT_EQ(k["Unterminated"], "runs to the end");
  // A keyword with an option is no main keyword, neither under its bare name nor with the option
  // attached.
  EXPECT_EQ(k.count("PageSize"), 0u);
  EXPECT_EQ(k.count("PageSize A4/A4"), 0u);
}

TEST(MacPPD, ValuesUpTo255CharactersAreFound) {
  // A Str255 counts its characters in one byte, so 254 and 255 fit, while 256 and 1024 must fail
  // instead of coming back cut.
  for (std::size_t n : {254u, 255u, 256u, 1024u}) {
    PMTicketRef t = mactest::CreatePrinterInfoTicket("*ModelName: \"" + std::string(n, 'M') + "\"\n");
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(t), 0xFFFFFFFFu) << "tickets live above 4 GiB";
    PMCompiledPPD ppd = nullptr;
    ASSERT_EQ(PMTicketOpenCompiledPPD(t, &ppd), noErr);
    Str255 v;
    // A Pascal string: \x09 is the length of "ModelName". The escape stops at 'M' because that is
    // no hexadecimal digit; a name starting with A to F would be drawn into it.
    const OSStatus r = PMPPDGetMainKeyword(ppd, reinterpret_cast<const unsigned char*>("\x09ModelName"), v);
    EXPECT_EQ(r == noErr, n <= 255) << n;
    if (r == noErr) {
      EXPECT_EQ(v[0], n);
    }
    EXPECT_EQ(PMPPDCloseCompiledPPD(ppd), noErr);
    mactest::ReleaseTicket(t);
  }
  PMTicketRef plain = mactest::CreateTicket();
  PMCompiledPPD ppd = nullptr;
  EXPECT_NE(PMTicketOpenCompiledPPD(plain, &ppd), noErr) << "a settings ticket has no compiled PPD";
  mactest::ReleaseTicket(plain);
  CFMutableDictionaryRef d = nullptr;
  EXPECT_EQ(PMTicketGetPPDDict(plain, &d), kPMInvalidTicket) << "a released ticket";
  // Keeps the low 32 bits, as a ticket passed through a 32-bit integer would; the result must be
  // refused, not followed.
  EXPECT_EQ(PMTicketGetPPDDict(reinterpret_cast<PMTicketRef>(
                                   reinterpret_cast<std::uintptr_t>(plain) & 0xFFFFFFFFu), &d),
            kPMInvalidTicket);
}

}  // namespace
