// The source's entry: the dispatch by state, the condition codes, open and close, enable and
// the identity, over the core with a scripted browser.
#include <plat/testing/machine.h>

#include "source_fixture.h"
#include "source_internal.h"

namespace {

using namespace twaintest;
namespace au = plat::automation;
using plat::testing::TakeTwainSourceMessages;
using plat::testing::TwainSourceMessage;

// Tests call Start and then Open before Reach, which performs steps just for 5 and 6. For another
// value it does nothing and merely asserts that the source already sits there, which is what the
// rows for state 4 rely on.
class TwainEntry : public SourceTest {
 protected:
  // Brings the open source into `state`: 5 through ENABLEDSUIONLY, 6 through an enable whose
  // browser chose one page.
  void Reach(int state) {
    if (state == 5) {
      TW_USERINTERFACE ui{1, 0, nullptr};
      ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_SUCCESS);
    } else if (state == 6) {
      // The end code and the chosen page are scripted before the enable, because the state is
      // checked as soon as that call returns. With 7 the enable succeeds;
      // ClosedBrowserCancelsTheEnable shows 0 and 2 ending in TWRC_CANCEL.
      Browser().end_code = 7;
      Browser().Choose({MakeDib(16, 4, 24)});
      TW_USERINTERFACE ui{1, 0, nullptr};
      ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    }
    // A failed ASSERT returns from Reach alone, not from the test body that called it, though the
    // failure is still recorded.
    ASSERT_EQ(State(), state);
    // Getting here can send messages of its own, such as MSG_CLOSEDSOK for the interface-only
    // enable. They are dropped so that a later look shows just what the tested call sent.
    TakeTwainSourceMessages();
  }
};

// One call and its expected outcome: rc is what the entry returns, condition is what Status()
// reports afterwards, 0 in the rows that succeed.
struct EntryRow {
  // Becomes the suffix of the generated test's name, so it has to be unique in the table and made
  // of letters, digits or underscores.
  const char* name;
  int state;  // reached before the call
  TW_UINT32 dg;
  TW_UINT16 dat, msg;
  bool other_application;
  TW_UINT16 rc, condition;
  int state_after;
};

class TwainEntryTable : public TwainEntry, public ::testing::WithParamInterface<EntryRow> {};

TEST_P(TwainEntryTable, AnswersByStateAndTriplet) {
  const EntryRow& r = GetParam();
  ASSERT_TRUE(Start());
  Open();
  Reach(r.state);
  // Room for whatever the triplet reads or writes.
  alignas(8) BYTE data[512] = {};
  // The layout rows set back the layout just read, so their result depends on the state and not on
  // a zero-filled frame.
  if (r.dat == DAT_IMAGELAYOUT) Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, data);
  TW_IDENTITY other = app_;
  // The copy differs in nothing but its Id, so the TWCC_MAXCONNECTIONS of the AnotherApplication
  // row shows that the Id tells applications apart.
  other.Id = app_.Id + 100;
  const TW_UINT16 rc = TwainSourceEntry(r.other_application ? &other : &app_, r.dg, r.dat, r.msg, data);
  EXPECT_EQ(rc, r.rc);
  EXPECT_EQ(Status(), r.condition);
  EXPECT_EQ(State(), r.state_after);
}

// Two patterns matter here. File transfer and JPEG compression answer TWCC_BADPROTOCOL already in
// state 4, while image info, which is merely too early there, answers TWCC_SEQERROR. A close is
// refused in 5, where the application has to disable first, but is accepted in 6 and leads
// straight to 4.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwainEntryTable,
    ::testing::Values(
        EntryRow{"PassThroughSucceedsUntouched", 4, DG_CONTROL, DAT_PASSTHRU, MSG_GET, false, TWRC_SUCCESS, 0, 4},
        EntryRow{"AnotherApplication", 4, DG_CONTROL, DAT_STATUS, MSG_GET, true, TWRC_FAILURE, TWCC_MAXCONNECTIONS, 4},
        EntryRow{"OpenTwice", 4, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, false, TWRC_FAILURE, TWCC_MAXCONNECTIONS, 4},
        EntryRow{"CloseInFive", 5, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, false, TWRC_FAILURE, TWCC_SEQERROR, 5},
        EntryRow{"CloseInSix", 6, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, false, TWRC_SUCCESS, 0, 4},
        EntryRow{"EnableInFive", 5, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, false, TWRC_FAILURE, TWCC_SEQERROR, 5},
        EntryRow{"CapabilitySetInSix", 6, DG_CONTROL, DAT_CAPABILITY, MSG_SET, false, TWRC_FAILURE, TWCC_SEQERROR, 6},
        EntryRow{"LayoutSetInFour", 4, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, false, TWRC_SUCCESS, 0, 4},
        EntryRow{"LayoutSetInFive", 5, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, false, TWRC_FAILURE, TWCC_SEQERROR, 5},
        EntryRow{"FileTransferInFour", 4, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, false, TWRC_FAILURE, TWCC_BADPROTOCOL,
                 4},
        EntryRow{"JpegCompression", 4, DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GET, false, TWRC_FAILURE, TWCC_BADPROTOCOL,
                 4},
        EntryRow{"AudioInSix", 6, DG_AUDIO, DAT_AUDIOINFO, MSG_GET, false, TWRC_FAILURE, TWCC_BADPROTOCOL, 6},
        EntryRow{"ImageInfoInFour", 4, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, false, TWRC_FAILURE, TWCC_SEQERROR, 4},
        EntryRow{"NativeInFive", 5, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, false, TWRC_FAILURE, TWCC_SEQERROR, 5},
        EntryRow{"EndTransferInFour", 4, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, false, TWRC_FAILURE, TWCC_SEQERROR,
                 4},
        EntryRow{"DisableInFour", 4, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, false, TWRC_FAILURE, TWCC_SEQERROR,
                 4},
        EntryRow{"DisableInFive", 5, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, false, TWRC_SUCCESS, 0, 4},
        EntryRow{"UserInterfaceOnly", 4, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, false, TWRC_SUCCESS, 0, 5},
        EntryRow{"TransferGroup", 6, DG_CONTROL, DAT_XFERGROUP, MSG_GET, false, TWRC_SUCCESS, 0, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwainEntry, StatusKeepsAFailureUntilTheNextCall) {
  ASSERT_TRUE(Start());
  Open();
  TW_USERINTERFACE ui{1, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(Status(), TWCC_SEQERROR);  // a status query leaves it
  // Reading the layout is allowed in state 4, and its success sets the code back to 0.
  TW_IMAGELAYOUT layout{};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
  EXPECT_EQ(Status(), 0);
}

TEST_F(TwainEntry, UserInterfaceOnlyTellsTheApplicationItMayClose) {
  ASSERT_TRUE(Start());
  Open();
  TW_USERINTERFACE ui{1, 0, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_SUCCESS);
  // Each entry gives the sender, the receiver and the message. Comparing the whole vector also
  // proves that nothing else was sent.
  EXPECT_EQ(TakeTwainSourceMessages(), (std::vector<TwainSourceMessage>{{source_.Id, app_.Id, MSG_CLOSEDSOK}}));
  // And the manager posted it to the application's window.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, parent_, 0, 0, PM_REMOVE));
  // Windows assigns a registered message's number at run time, so it is looked up by name; the
  // TWAIN message itself travels in wParam.
  EXPECT_EQ(msg.message, RegisterWindowMessageW(TWAIN_SOURCE_MESSAGE_NAME));
  EXPECT_EQ(msg.wParam, WPARAM{MSG_CLOSEDSOK});
}

TEST_F(TwainEntry, ClosingInSixUnlocksAndDisconnects) {
  ASSERT_TRUE(Start());
  Open();
  Browser().end_code = 7;
  Browser().Choose({MakeDib(16, 4, 24)});
  TW_USERINTERFACE ui{1, 0, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  // Closes with the chosen page still pending, without ending the transfer or disabling first.
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
  // The vector fixes the order as well: the browser is unlocked before it is closed.
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "unlock 0", "close"}));
  EXPECT_EQ(au::FindDialog(18000), nullptr);
  // The close forgot the application: another one may open the source now.
  TW_IDENTITY other = app_;
  other.Id = app_.Id + 1;
  // The open gets a copy, so whatever it may write there leaves source_ alone.
  TW_IDENTITY id = source_;
  EXPECT_EQ(TwainSourceEntry(&other, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
}

TEST_F(TwainEntry, ClosedBrowserCancelsTheEnable) {
  ASSERT_TRUE(Start());
  Open();
  // Both passes use the same open source. The second works only because the cancelled enable left
  // it in state 4, ready to be enabled again.
  for (DWORD end : {DWORD{0}, DWORD{2}}) {
    Browser().end_code = end;
    TW_USERINTERFACE ui{1, 0, nullptr};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_CANCEL);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    EXPECT_EQ(State(), 4);
    // Taking the messages also empties the record, so the second pass again expects exactly one.
    EXPECT_EQ(TakeTwainSourceMessages(), (std::vector<TwainSourceMessage>{{source_.Id, app_.Id, MSG_CLOSEDSREQ}}));
    // A disable after it is out of sequence.
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_SEQERROR);
  }
}

TEST_F(TwainEntry, ResetOutsideATransferAsksTheApplicationToClose) {
  ASSERT_TRUE(Start());
  Open();
  TW_PENDINGXFERS pending{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  // An empty window message stands in for one from the application's loop. TWMessage starts at
  // 0xffff, so a match below proves that the source wrote it.
  MSG none{};
  TW_EVENT event{&none, 0xffff};
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
  // The failed reset still left a close request, which the next event hands over. The unary plus
  // makes a temporary of the packed field, since EXPECT_EQ takes its arguments by reference.
  EXPECT_EQ(+event.TWMessage, MSG_CLOSEDSREQ);
  // The request is delivered once: the same event now belongs to the application, and the old
  // TWMessage is overwritten with MSG_NULL.
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  EXPECT_EQ(+event.TWMessage, MSG_NULL);
}

TEST_F(TwainEntry, IdentityFromTheLanguageLibrary) {
  ASSERT_TRUE(Start());
  TW_IDENTITY id{};
  // The identity is asked for without opening the source, and its Id is still 0.
  ASSERT_EQ(TwainSourceEntry(&app_, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  EXPECT_EQ(+id.Id, 0u);
  EXPECT_EQ(+id.Version.MajorNum, 3);
  EXPECT_EQ(+id.Version.MinorNum, 5);
  EXPECT_EQ(+id.Version.Language, 13);
  EXPECT_EQ(+id.Version.Country, 81);
  EXPECT_STREQ(id.Version.Info, "Version number");
  EXPECT_EQ(+id.ProtocolMajor, 1);
  EXPECT_EQ(+id.ProtocolMinor, 9);
  // 3 is DG_CONTROL (1) plus DG_IMAGE (2); audio is left out, in line with the AudioInSix row.
  EXPECT_EQ(+id.SupportedGroups, 3u);
  EXPECT_STREQ(id.Manufacturer, "Box Tools");
  EXPECT_STREQ(id.ProductFamily, "Box Scanner");
  EXPECT_STREQ(id.ProductName, "Box Scanner Source");
}

TEST_F(TwainEntry, IdentityWithoutTheLanguageLibrary) {
  au::Session ui(Fail);
  // Registered before Start, so that the box has its answer ready whenever the load fails.
  ui.ExpectMessageBox(u"Loading boxlang.dll is failed", IDOK);
  ASSERT_TRUE(Start(false));
  TW_IDENTITY id{};
  ASSERT_EQ(TwainSourceEntry(&app_, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  // This text is the same without the library, while the three below come back empty and the query
  // still succeeds.
  EXPECT_STREQ(id.Version.Info, "Version number");
  EXPECT_STREQ(id.Manufacturer, "");
  EXPECT_STREQ(id.ProductFamily, "");
  EXPECT_STREQ(id.ProductName, "");
  // One box in total, although three texts are missing.
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, u"Error");
}

// Identity texts keep their zero in 34 bytes and are never cut inside a double-byte character.
TEST_F(TwainEntry, IdentityTextsAreCutAtACharacterOfTheirCodePage) {
  auto times = [](const std::u16string& piece, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  const std::string a = "\x82\xa0";  // U+3042 in code page 932
  auto bytes = [](const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  // The text is UTF-16, and want holds the bytes expected in code page acp, at most 33 so that the
  // closing zero fits. Seventeen two-byte characters make 34 bytes; a cut at 33 would split the
  // last one, so 16 characters, 32 bytes, remain.
  struct Row {
    const char* acp;
    std::u16string text;
    std::string want;
  } rows[] = {
      {"932", times(u"\u3042", 16), bytes(a, 16)},                 // 32 bytes: whole
      {"932", u"a" + times(u"\u3042", 16), "a" + bytes(a, 16)},    // 33 bytes: whole
      {"932", u"ab" + times(u"\u3042", 16), "ab" + bytes(a, 15)},  // a lead byte at 33: 32 kept
      {"932", times(u"\u3042", 17), bytes(a, 16)},                 // 34 bytes
      {"932", times(u"\u3042", 1024), bytes(a, 16)},               // a long text
      {"932", times(u"\uff71", 40), bytes("\xb1", 33)},            // single-byte katakana
      {"932", u"a\r\nb,c", "a\r\nb,c"},                            // line breaks and separators kept
      {"1252", times(u"\u00e9", 260), bytes("\xe9", 33)},
      {"932", u"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.acp) + ": " + std::to_string(r.text.size()) + " characters");
    plat::SetMachineSetting("ACP", std::u16string(r.acp, r.acp + std::strlen(r.acp)));
    char field[34];
    // Filled with a non-zero byte so that a position the function leaves unwritten shows up.
    std::memset(field, 'x', sizeof field);
    boxtwain::StoreIdentityText(field, r.text.c_str());
    EXPECT_EQ(std::string(field, std::strlen(field)), r.want);
    // The whole rest of the field must be zero, not just the terminator: after 32 kept bytes, both
    // 32 and 33 are checked.
    EXPECT_EQ(std::string(field + r.want.size(), 34 - r.want.size()), std::string(34 - r.want.size(), '\0'));
  }
}

TEST_F(TwainEntry, LayoutAndCustomData) {
  ASSERT_TRUE(Start());
  Open();
  TW_IMAGELAYOUT layout{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, &layout), TWRC_SUCCESS);
  EXPECT_EQ(+layout.Frame.Right.Whole, 15);
  EXPECT_EQ(+layout.Frame.Bottom.Whole, 22);
  EXPECT_EQ(+layout.DocumentNumber, 1u);
  EXPECT_EQ(+layout.PageNumber, 1u);
  EXPECT_EQ(+layout.FrameNumber, 0u);
  layout.Frame.Right.Whole = 8;
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
  TW_IMAGELAYOUT current{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &current), TWRC_SUCCESS);
  EXPECT_EQ(+current.Frame.Right.Whole, 8);
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &current), TWRC_SUCCESS);
  // Read again after the reset, to show that the stored layout went back to 15 and not just the
  // record the reset was given.
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &current), TWRC_SUCCESS);
  EXPECT_EQ(+current.Frame.Right.Whole, 15);

  TW_CUSTOMDSDATA custom{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, &custom), TWRC_SUCCESS);
  EXPECT_EQ(+custom.InfoLength, 6u);
  ASSERT_NE(+custom.hData, nullptr);
  EXPECT_EQ(GlobalSize(custom.hData), 6u);
  const auto* p = static_cast<const BYTE*>(GlobalLock(custom.hData));
  EXPECT_EQ(std::vector<BYTE>(p, p + 6), std::vector<BYTE>(6, 0));
  GlobalUnlock(custom.hData);
  // Under TWAIN the application owns the returned handle, so the test unlocks and frees it.
  GlobalFree(custom.hData);
}

TEST_F(TwainEntry, RecordSizesAndOffsets) {
  // These records cross a binary interface with 2-byte packing. Here: Id 4, Version 42, two
  // protocol numbers 4, groups 4, then three texts of 34, giving 156 and placing ProductFamily at
  // 88.
  EXPECT_EQ(sizeof(TW_IDENTITY), 156u);
  EXPECT_EQ(offsetof(TW_IDENTITY, Version), 4u);
  EXPECT_EQ(offsetof(TW_IDENTITY, ProductFamily), 88u);
  EXPECT_EQ(sizeof(TW_IMAGELAYOUT), 28u);
  EXPECT_EQ(sizeof(TW_IMAGEINFO), 42u);
  EXPECT_EQ(sizeof(TW_ONEVALUE), 6u);
  EXPECT_EQ(sizeof(TW_ENUMERATION), 14u);
  EXPECT_EQ(sizeof(TW_ARRAY), 6u);
  EXPECT_EQ(sizeof(TW_RANGE), 22u);
  EXPECT_EQ(offsetof(TW_RANGE, CurrentValue), 18u);
  // Natural alignment would put this 32-bit index at 12. At 10 it ends at 14, the size checked
  // above, so the items are not counted in the record.
  EXPECT_EQ(offsetof(TW_ENUMERATION, DefaultIndex), 10u);
}

}  // namespace
