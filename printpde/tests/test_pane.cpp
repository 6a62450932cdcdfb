// The pane in the print dialog: the model check, its placement, the ticket both ways, the
// number fields' typing rules, the rules that enable them, and the summary.
#include <mactesting/toolbox.h>

#include <cstring>

#include "pde_fixture.h"

namespace {

using namespace pdetest;
using Lines = std::vector<std::pair<std::string, std::string>>;

// A person chooses a private job with number 12 and department code 345.
void PrivateWithCode(mactest::PrintDialog& d) {
  // Item 3 of control 5 is Private and item 2 of control 7 is True. The run loop has to turn
  // before any typing, because both number fields stay disabled until the scheduled update and a
  // disabled field takes no keys. Selecting 0 to 5 first makes the typed digits replace the
  // "00000" already there; without the selection a full field would refuse them.
  d.Choose(5, 3);
  d.Choose(7, 2);
  d.Turn();
  d.Select(6, 0, 5);
  d.Type(6, "12");
  d.Select(8, 0, 5);
  d.Type(8, "345");
}

// One printer description and the status Initialize must give for it.
struct ModelCase {
  const char* name;
  std::string ppd;  // empty: no printer-info ticket
  // Makes the closing of the PPD fail, which refuses the pane even though the model name matches.
  bool failClose;
  OSStatus expected;
};

class PdeModel : public ::testing::TestWithParam<ModelCase> {};

// Load and Prologue succeed for every case, since the model is checked in Initialize. A refusal
// has to come before the controls are moved, so the dialog must hold none of them afterwards.
TEST_P(PdeModel, OnlyTheExactModelNameGivesAPane) {
  const ModelCase& c = GetParam();
  Session s(c.ppd.empty() ? nullptr : &c.ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Load(), noErr);
  ASSERT_EQ(d.Prologue(), noErr);
  // Set right before Initialize, so that it is the close inside that call which fails.
  if (c.failClose) mactest::FailNextPPDClose();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(d.Initialize(s.session), c.expected);
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (c.expected != noErr) {
    EXPECT_EQ(d.Control(1), nullptr) << "nothing embedded";
    EXPECT_EQ(d.Control(5), nullptr);
  } else {
    EXPECT_NE(d.Control(1), nullptr);
  }
  // Picks the cases with a plain ModelName line that begins with K. "optionOnly" drops out because
  // a word stands between the keyword and the colon, and the name of 256 characters is excluded by
  // hand.
  if (c.ppd.find("ModelName: \"K") != std::string::npos && std::string(c.name) != "long256") {
    EXPECT_NE(err.find("QTR-5160_5165"), std::string::npos) << "the name on standard error: " << err;
  }
}

// The comparison is exact: other capitals or one trailing blank are enough to refuse. kModel has
// 30 characters, so "long256" adds 226 and reaches 256; its beginning matches, which shows that a
// prefix isn't enough.
INSTANTIATE_TEST_SUITE_P(
    Names, PdeModel,
    ::testing::Values(ModelCase{"exact", PPDNamed(kModel), false, noErr},
                      ModelCase{"case", PPDNamed("Korvath QTR-5160_5165SERIES PS"), false, kPMInvalidPDEContext},
                      ModelCase{"blank", PPDNamed(std::string(kModel) + " "), false, kPMInvalidPDEContext},
                      ModelCase{"noKeyword", PPDForModel("*Product: \"(QTR)\""), false, kPMInvalidPDEContext},
                      ModelCase{"optionOnly", PPDForModel(std::string("*ModelName Other: \"") + kModel + "\""), false,
                                kPMInvalidPDEContext},
                      ModelCase{"long256", PPDNamed(std::string(kModel) + std::string(256 - 30, 'x')), false,
                                kPMInvalidPDEContext},
                      ModelCase{"failingClose", PPDNamed(kModel), true, kPMInvalidPDEContext},
                      ModelCase{"noPrinterInfo", "", false, kPMInvalidPDEContext}),
    [](const auto& info) { return std::string(info.param.name); });

// The ticket reference is read at its full width: data of another length is no ticket.
TEST(PdeTicket, ATicketReferenceOfAnotherWidthIsNoTicket) {
  // Show comes first with a good ticket, so the context is complete and the width of the data is
  // the only thing left to fail. Both directions of Sync have to refuse it.
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  // None of these is the size of a pointer on a 64-bit system. With 9 the whole valid reference is
  // there plus one zero byte, and it is still refused, so the length must match exactly and not
  // just suffice.
  for (std::size_t width : {4u, 7u, 9u}) {
    UInt8 bytes[16] = {};
    std::memcpy(bytes, &s.settings, sizeof s.settings);
    CFDataRef data = CFDataCreate(nullptr, bytes, static_cast<CFIndex>(width));
    PMSessionSetDataInSession(s.session, kPDE_PMPrintSettingsRef, data);
    CFRelease(data);
    EXPECT_EQ(d.Sync(s.session, true), kPMInvalidTicket) << width;
    EXPECT_EQ(d.Sync(s.session, false), kPMInvalidTicket) << width;
  }
  // The proper reference works again at once: the refused calls leave the context usable.
  mactest::PutTicket(s.session, kPDE_PMPrintSettingsRef, s.settings);
  EXPECT_EQ(d.Sync(s.session, false), noErr);
}

// A Rect lists top, left, bottom, right. The expected corner is in the dialog's coordinates, not
// relative to the pane.
struct PlacementCase {
  const char* name;
  Rect pane;
  SInt16 top, left;  // where the container lands
};

class PdePlacement : public ::testing::TestWithParam<PlacementCase> {};

// The container is 230 high and 460 wide and keeps that size in every pane. Control 5 sits 16 down
// and 190 across inside it, so its bounds show that the children moved along with their parent.
TEST_P(PdePlacement, TheContainerIsCentredInASmallerPaneAndAtTheCornerOfALargerOne) {
  const PlacementCase& c = GetParam();
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string(), c.pane, 700, 500);
  ASSERT_EQ(d.Show(s.session), noErr);
  Rect r;
  GetControlBounds(d.Control(1), &r);
  EXPECT_EQ(r.top, c.top);
  EXPECT_EQ(r.left, c.left);
  EXPECT_EQ(r.bottom - r.top, 230);
  EXPECT_EQ(r.right - r.left, 460);
  // The controls came along, in the dialog's window.
  GetControlBounds(d.Control(5), &r);
  EXPECT_EQ(r.top, c.top + 16);
  EXPECT_EQ(r.left, c.left + 190);
  // The controls were made in a window of their own, so the owner proves that they were really
  // moved into the dialog.
  EXPECT_EQ(GetControlOwner(d.Control(10)), d.dialog);
}

// Each axis is worked out alone. "smaller" is 150 by 300, so the offsets are (230 - 150) / 2 = 40
// and (460 - 300) / 2 = 80. "narrowTall" is 450 by 200: the height has room and adds nothing, the
// width adds (460 - 200) / 2 = 130. An equal or larger pane gives its own corner.
INSTANTIATE_TEST_SUITE_P(Panes, PdePlacement,
                         ::testing::Values(PlacementCase{"smaller", {10, 20, 160, 320}, 10 + 40, 20 + 80},
                                           PlacementCase{"equal", {10, 20, 240, 480}, 10, 20},
                                           PlacementCase{"larger", {10, 20, 410, 620}, 10, 20},
                                           PlacementCase{"narrowTall", {5, 5, 455, 205}, 5, 5 + 130}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdePlacement, APaneThatNeverGotItsControlsAnswersAsNoContext) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Load(), noErr);
  ASSERT_EQ(d.Prologue(), noErr);
  // The context of a pane that never got its controls answers as no context.
  EXPECT_EQ(d.Sync(s.session, true), kPMInvalidPDEContext);
}

TEST(PdePlacement, ANullParentPaneIsAParameterError) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Load(), noErr);
  ASSERT_EQ(d.Prologue(), noErr);
  // The context, the flags and the session are all usable and the model matches, so the status
  // answers for the null parent pane. The call goes straight through the table to be able to pass
  // it.
  PMPDEFlags flags = 0;
  EXPECT_EQ(d.pde->vtable->Initialize(d.context, &flags, nullptr, nullptr, s.session), paramErr);
}

TEST(PdePlacement, ADescriptionWithoutControl9GivesNoPane) {
  BundleCopy b;
  // The blank after the 9 keeps the match to that one identifier. Prologue still succeeds with the
  // shortened description; the absent control is noticed in Initialize.
  b.DropLines("PDE.nibtext", "'ovk ' 9 ");
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(b.folder.string());
  ASSERT_EQ(d.Load(), noErr);
  ASSERT_EQ(d.Prologue(), noErr);
  EXPECT_EQ(d.Initialize(s.session), kPMInvalidPDEContext);
}

TEST(PdePlacement, PrologueWithoutAnInterfaceFileStillHandsOutCreatorAndKind) {
  BundleCopy b;
  std::filesystem::remove(b.Resource("PDE.nibtext"));
  mactest::PrintDialog d(b.folder.string());
  ASSERT_EQ(d.Load(), noErr);
  // The call fails, yet its results have been set, so a host may not take an error from Prologue
  // to mean that the context is null.
  EXPECT_EQ(d.Prologue(), kPMInvalidPDEContext);
  EXPECT_EQ(d.creator, static_cast<OSType>('ovk '));
  EXPECT_EQ(d.kind, "org.mfpsuite.pde.print-mode.QTR-5160_5165");
  EXPECT_NE(d.context, nullptr);
}

// The keys put in the ticket and the pane expected from them. The last two values of the pane say
// whether the document number and the department code can be edited.
struct TicketCase {
  const char* name;
  std::map<std::string, std::string> keys;
  PaneState pane;
};

class PdeTicketToPane : public ::testing::TestWithParam<TicketCase> {};

// The keys have to be set before Show, because that is when the pane first reads the ticket.
TEST_P(PdeTicketToPane, ThePaneShowsTheTicketOrItsDefaults) {
  const TicketCase& c = GetParam();
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  s.SetAll(c.keys);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  const PaneState p = Pane(d);
  EXPECT_EQ(p.mode, c.pane.mode);
  EXPECT_EQ(p.din, c.pane.din);
  EXPECT_EQ(p.dept, c.pane.dept);
  EXPECT_EQ(p.dc, c.pane.dc);
  EXPECT_EQ(p.blank, c.pane.blank);
  EXPECT_EQ(p.thin, c.pane.thin);
  EXPECT_EQ(p.dinEnabled, c.pane.dinEnabled);
  EXPECT_EQ(p.dcEnabled, c.pane.dcEnabled);
}

// All fourteen keys with values other than the defaults. The two numbers run in opposite
// directions, so a mix-up of the number and the code, or of the digits' order, would show.
const std::map<std::string, std::string> kFull = {
    {"PrintMode", "Private"}, {"DINDigit1", "1"}, {"DINDigit2", "2"}, {"DINDigit3", "3"}, {"DINDigit4", "4"},
    {"DINDigit5", "5"},       {"DeptCode", "True"}, {"DCDigit1", "5"}, {"DCDigit2", "4"}, {"DCDigit3", "3"},
    {"DCDigit4", "2"},        {"DCDigit5", "1"},    {"BlankPage", "True"}, {"DistinguishThinLines", "True"}};

// Values are matched exactly: "yes" and "true" count as False, and "private" falls back to Normal.
// A number needs all five digits, so with only four code digits the field shows "00000" instead of
// a part of them. The enabled flags follow the mode and the switch, not the digits: "fourDCDigits"
// still has its code field enabled.
INSTANTIATE_TEST_SUITE_P(
    Tickets, PdeTicketToPane,
    ::testing::Values(
        TicketCase{"noKeys", {}, {"Normal", "00000", "False", "00000", "False", "False", false, false}},
        TicketCase{"full", kFull, {"Private", "12345", "True", "54321", "True", "True", true, true}},
        TicketCase{"proofAndOthers",
                   {{"PrintMode", "Proof"}, {"DeptCode", "yes"}, {"BlankPage", "true"}, {"DistinguishThinLines", "True"}},
                   {"Proof", "00000", "False", "00000", "False", "True", false, false}},
        TicketCase{"fourDCDigits",
                   {{"DeptCode", "True"}, {"DCDigit1", "1"}, {"DCDigit2", "2"}, {"DCDigit3", "3"}, {"DCDigit4", "4"}},
                   {"Normal", "00000", "True", "00000", "False", "False", false, true}},
        TicketCase{"unknownMode", {{"PrintMode", "private"}}, {"Normal", "00000", "False", "00000", "False", "False",
                                                               false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdeTicketToPane, WithoutATicketTheStatusIsHandedOnAndThePaneStaysAsItWas) {
  const std::string ppd = PPDNamed(kModel);
  // The session has no settings ticket, so its dictionary is null and no key may be set on it.
  Session s(&ppd, false);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Load(), noErr);
  ASSERT_EQ(d.Prologue(), noErr);
  // The controls are already in place when the ticket is looked for, which is why they can be read
  // below despite the error.
  EXPECT_EQ(d.Initialize(s.session), kPMInvalidTicket);
  EXPECT_EQ(d.Text(6), "") << "the description's text, untouched";
  EXPECT_EQ(GetControl32BitValue(d.Control(5)), 1);
  // Moves the pop-up off its default, so that a failed read which reset the pane would be seen.
  SetControl32BitValue(d.Control(9), 2);
  EXPECT_EQ(d.Sync(s.session, true), kPMInvalidTicket);
  EXPECT_EQ(GetControl32BitValue(d.Control(9)), 2);
  EXPECT_EQ(d.Sync(s.session, false), kPMInvalidTicket);
}

// Long values must neither be cut in the pane nor overrun anything; the lengths lie around 256 and
// far above it. Only writing back limits the number to its first five characters, here five
// sevens.
TEST(PdeTicketToPane, DigitValuesOfAnyLengthAreReadAndWrittenBackAsFiveDigits) {
  for (std::size_t n : {255u, 256u, 260u, 1024u, 65536u}) {
    const std::string ppd = PPDNamed(kModel);
    Session s(&ppd);
    s.SetAll({{"PrintMode", "Private"}, {"DINDigit1", std::string(n, '7')}, {"DINDigit2", "1"}, {"DINDigit3", ""},
              {"DINDigit4", "\xc3"}, {"DINDigit5", "2"}});
    mactest::PrintDialog d(BuiltBundle().string());
    ASSERT_EQ(d.Show(s.session), noErr);
    // The text is counted in UTF-8 bytes: n sevens, 1 for "1", 0 for the empty digit, 3 for the
    // replacement character and 1 for "2" make n + 5, so 255 gives 260.
    EXPECT_EQ(d.Text(6).size(), n + 5) << n << ": the cut character reads as one replacement character";
    EXPECT_FALSE(d.Key(6, '3')) << "a full field over no selection takes no sixth digit";
    ASSERT_EQ(d.Sync(s.session, false), noErr);
    EXPECT_EQ(s.Digits("DINDigit"), "77777") << n;
    Lines lines;
    ASSERT_EQ(d.Summary(lines), noErr);
    // In a private job the document number is the second line, and the summary shows it at full
    // length, unlike the ticket.
    EXPECT_EQ(lines[1].second.size(), n + 5);
  }
}

TEST(PdeTicketToPane, SettersClearTheCheckMarkOfTheItemChosenBefore) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  MenuRef modes = GetControlPopupMenuHandle(d.Control(5));
  // Marks the first item by hand; the change to Private must take the mark away, or the menu would
  // show a chosen item that is no longer the value.
  CheckMenuItem(modes, 1, true);
  s.Set("PrintMode", "Private");
  ASSERT_EQ(d.Sync(s.session, true), noErr);
  EXPECT_FALSE(IsMenuItemChecked(modes, 1));
  EXPECT_EQ(GetControl32BitValue(d.Control(5)), 3);
}

// The number is padded on the left when it is written: "12" becomes "00012", one character to a
// key. The field itself keeps "12". Options the user didn't touch are written too, so the ticket
// ends with its full fourteen keys.
TEST(PdePaneToTicket, APrivateJobWritesItsNumberAndEveryKey) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  d.Choose(5, 3);
  d.Turn();
  d.Select(6, 0, 5);
  d.Type(6, "12");
  EXPECT_EQ(d.Text(6), "12");
  ASSERT_EQ(d.Sync(s.session, false), noErr);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.Get("DINDigit" + std::to_string(i)), std::string(1, "00012"[i - 1]));
  EXPECT_EQ(s.Get("PrintMode"), "Private");
  EXPECT_EQ(s.Get("DeptCode"), "False");
  EXPECT_EQ(s.Digits("DCDigit"), "00000");
  EXPECT_EQ(s.Get("BlankPage"), "False");
  EXPECT_EQ(s.Get("DistinguishThinLines"), "False");
  EXPECT_EQ(CFDictionaryGetCount(s.ppdDict), 14);
}

// Starts from a ticket with both numbers filled in, so the zeros must overwrite old digits and not
// merely be absent. The pane keeps its text, which lets a user switch back without typing the
// number again.
TEST(PdePaneToTicket, NumbersOfOptionsNotInUseAreWrittenAsZeros) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  s.SetAll(kFull);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  d.Choose(5, 1);  // Normal
  d.Choose(7, 1);  // switch off
  d.Turn();
  ASSERT_EQ(d.Sync(s.session, false), noErr);
  EXPECT_EQ(s.Get("PrintMode"), "Normal");
  EXPECT_EQ(s.Digits("DINDigit"), "00000");
  EXPECT_EQ(s.Get("DeptCode"), "False");
  EXPECT_EQ(s.Digits("DCDigit"), "00000");
  EXPECT_EQ(d.Text(6), "12345") << "the pane keeps what was typed";
  // Proof is not private either.
  d.Choose(5, 2);
  ASSERT_EQ(d.Sync(s.session, false), noErr);
  EXPECT_EQ(s.Get("PrintMode"), "Proof");
  EXPECT_EQ(s.Digits("DINDigit"), "00000");
}

// A field's text and selection, one key pressed on it, whether the key passes, and the text that
// must be left.
struct KeyCase {
  const char* name;
  std::string text;
  SInt16 selStart, selEnd;
  unsigned char key;
  // The key event is an automatic repeat of a held key; the same rules must hold for it.
  bool repeat;
  bool passes;
  std::string after;
};

class PdeTyping : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PdeTyping, TheNumberFieldsTakeAtMostFiveDigits) {
  const KeyCase& c = GetParam();
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  // Both options are switched on, as a disabled field would refuse every key and hide the rules
  // under test.
  s.SetAll({{"PrintMode", "Private"}, {"DeptCode", "True"}});
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  for (SInt32 field : {6, 8}) {
    CFStringRef t = CFStringCreateWithCString(nullptr, c.text.c_str(), kCFStringEncodingUTF8);
    // The tag takes a string reference, hence the address of `t` and its size. Setting the text
    // directly goes round the key rules, which is how "1234567" gets into a field.
    SetControlData(d.Control(field), kControlEntireControl, kControlEditTextCFStringTag, sizeof t, &t);
    CFRelease(t);
    d.Select(field, c.selStart, c.selEnd);
    EXPECT_EQ(d.Key(field, c.key, c.repeat), c.passes) << field;
    EXPECT_EQ(d.Text(field), c.after) << field;
  }
}

// The limit looks at the length after the selection is replaced: over 1 to 3 of "12345" the 6
// takes the place of "23" and leaves "1645", while an empty selection frees no room. Control
// characters pass even in a full field, or the user couldn't delete or move on. Everything else
// that isn't a digit is refused, including the high code 0x8E.
INSTANTIATE_TEST_SUITE_P(
    Keys, PdeTyping,
    ::testing::Values(KeyCase{"digit", "", 0, 0, '1', false, true, "1"},
                      KeyCase{"fourthDigit", "123", 3, 3, '4', false, true, "1234"},
                      KeyCase{"letter", "12", 2, 2, 'a', false, false, "12"},
                      KeyCase{"blank", "12", 2, 2, ' ', false, false, "12"},
                      KeyCase{"sixthDigit", "12345", 5, 5, '6', false, false, "12345"},
                      KeyCase{"sixthDigitOverSelection", "12345", 1, 3, '6', false, true, "1645"},
                      KeyCase{"sixthDigitOverEmptySelection", "12345", 2, 2, '6', false, false, "12345"},
                      KeyCase{"backspaceAtFive", "12345", 5, 5, 0x08, false, true, "1234"},
                      KeyCase{"tab", "12345", 5, 5, 0x09, false, true, "12345"},
                      KeyCase{"return", "123", 3, 3, 0x0D, false, true, "123"},
                      KeyCase{"leftArrow", "12345", 5, 5, 0x1C, false, true, "12345"},
                      KeyCase{"delete7F", "12345", 5, 5, 0x7F, false, true, "12345"},
                      KeyCase{"macRomanHigh", "1", 1, 1, 0x8E, false, false, "1"},
                      KeyCase{"repeatDigit", "1", 1, 1, '2', true, true, "12"},
                      KeyCase{"repeatLetter", "1", 1, 1, 'z', true, false, "1"},
                      KeyCase{"repeatSixth", "12345", 5, 5, '9', true, false, "12345"},
                      KeyCase{"pastedLongText", "1234567", 7, 7, '8', false, false, "1234567"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdeTyping, AFieldWhoseRuleCouldNotBeInstalledIsFree) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  s.SetAll({{"PrintMode", "Private"}, {"DeptCode", "True"}});
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Load(), noErr);
  ASSERT_EQ(d.Prologue(), noErr);
  // Has to stand between Prologue and Initialize, because the rules are installed in Initialize
  // and the first installation is the one to fail. The pane must open regardless.
  mactest::FailNextHandlerInstallation();  // the first rule: five characters on the number field
  ASSERT_EQ(d.Initialize(s.session), noErr);
  d.Select(6, 0, 5);
  d.Type(6, "123456");
  EXPECT_EQ(d.Text(6), "123456");
  // Length and digits are two separate handlers on each field, so losing one leaves the other
  // working.
  EXPECT_FALSE(d.Key(6, 'x')) << "the digits rule still holds";
  d.Select(8, 0, 5);
  d.Type(8, "123456");
  EXPECT_EQ(d.Text(8), "12345") << "the other field keeps both rules";
}

// The order of the members matters: the session reads the description's text while it is built, so
// `ppd` comes first, and the dialog goes away before the session it was shown for.
class PdeRelationships : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empties the log before the pane opens, so a test that counts lines sees only those of its
    // own pane.
    mactest::ClearLog();
    ASSERT_EQ(d.Show(s.session), noErr);
  }
  std::string ppd = PPDNamed(kModel);
  Session s{&ppd};
  mactest::PrintDialog d{BuiltBundle().string()};
};

// A choice only schedules the update, and the field changes when the timer fires. Turn answers how
// many timers fired, so 1 each time also shows that a timer which has already fired can be set
// going again.
TEST_F(PdeRelationships, TheNumberFieldFollowsThePrintModeOnceTheRunLoopTurned) {
  EXPECT_FALSE(IsControlEnabled(d.Control(6)));
  d.Choose(5, 3);
  EXPECT_FALSE(IsControlEnabled(d.Control(6))) << "not before the run loop turned";
  EXPECT_FALSE(d.Key(6, '1')) << "a disabled field takes no keys";
  EXPECT_EQ(d.Turn(), 1);
  EXPECT_TRUE(IsControlEnabled(d.Control(6)));
  mactest::AdvanceClock(5);
  d.Choose(5, 1);
  EXPECT_TRUE(IsControlEnabled(d.Control(6)));
  EXPECT_EQ(d.Turn(), 1);
  EXPECT_FALSE(IsControlEnabled(d.Control(6)));
  d.Choose(5, 2);
  d.Turn();
  EXPECT_FALSE(IsControlEnabled(d.Control(6))) << "proof print has no number";
}

// The two rules are independent: the switch leaves the document number disabled, since the mode is
// still Normal.
TEST_F(PdeRelationships, TheCodeFieldFollowsTheSwitch) {
  d.Choose(7, 2);
  d.Turn();
  EXPECT_TRUE(IsControlEnabled(d.Control(8)));
  EXPECT_FALSE(IsControlEnabled(d.Control(6)));
  d.Choose(7, 1);
  d.Turn();
  EXPECT_FALSE(IsControlEnabled(d.Control(8)));
}

TEST_F(PdeRelationships, OneTimerHoweverManyCommands) {
  const int before = mactest::TimersInRunLoop();
  // The commands go to the controls 10 and 9 in turn, which have no rule of their own; their
  // commands schedule the update as well.
  for (int i = 0; i < 5; ++i) d.Choose(i % 2 ? 9 : 10, 2);
  EXPECT_EQ(mactest::TimersInRunLoop(), before + 1);
  EXPECT_EQ(d.Turn(), 1);
  EXPECT_EQ(d.Turn(), 0) << "the timer waits a day before it fires again";
  // The timer repeats after 86400 seconds, one day. It stays in the run loop between firings, so
  // the count remains one above the start.
  mactest::AdvanceClock(86400);
  EXPECT_EQ(d.Turn(), 1);
  EXPECT_EQ(mactest::TimersInRunLoop(), before + 1);
}

// With no timer there is nothing to fire, so the field keeps its old state though Private is
// chosen. The failure must not be remembered: the same choice made again creates the timer and the
// update follows.
TEST_F(PdeRelationships, AFailedTimerLogsItsLineAndTheNextCommandTriesAgain) {
  mactest::FailNextTimerCreation();
  d.Choose(5, 3);
  ASSERT_EQ(mactest::LogLines().size(), 1u);
  EXPECT_EQ(mactest::LogLines()[0].priority, 3);
  EXPECT_EQ(mactest::LogLines()[0].text, "Relationship timer creation failed! Probably lack of memory.");
  EXPECT_EQ(d.Turn(), 0);
  EXPECT_FALSE(IsControlEnabled(d.Control(6)));
  d.Choose(5, 3);
  EXPECT_EQ(d.Turn(), 1);
  EXPECT_TRUE(IsControlEnabled(d.Control(6)));
}

// A pending timer would call back with a context that is gone, so Terminate has to take it out of
// the run loop. Two days go by to cover the repeat as well as the first firing.
TEST_F(PdeRelationships, AfterTerminateTheRunLoopCallsNothing) {
  const int before = mactest::TimersInRunLoop();
  d.Choose(5, 3);
  ASSERT_EQ(mactest::TimersInRunLoop(), before + 1);
  EXPECT_EQ(d.Terminate(), noErr);
  EXPECT_EQ(mactest::TimersInRunLoop(), before);
  mactest::AdvanceClock(86400 * 2);
  EXPECT_EQ(d.Turn(), 0);
  // The controls live on in the dialog; their commands reach no handler of the extension.
  d.Choose(5, 1);
  EXPECT_EQ(d.Turn(), 0);
  d.Key(6, 'a');
  EXPECT_EQ(mactest::TimersInRunLoop(), before);
}

// The document number and the department code get a line only while they are in use, which leaves
// three of the five.
TEST(PdeSummary, ANormalJobWithoutCodeHasThreeLines) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  Lines lines;
  ASSERT_EQ(d.Summary(lines), noErr);
  EXPECT_EQ(lines, (Lines{{"Print mode", "Normal print"}, {"Blank pages", "Print"}, {"Thin lines", "As drawn"}}));
}

// Both numbers are padded to five digits as in the ticket, so "12" reads "00012" and "345" reads
// "00345". The code comes last, not next to the document number.
TEST(PdeSummary, APrivateJobWithCodeHasFiveLinesInOrder) {
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string());
  ASSERT_EQ(d.Show(s.session), noErr);
  d.Choose(10, 2);
  PrivateWithCode(d);
  Lines lines;
  ASSERT_EQ(d.Summary(lines), noErr);
  EXPECT_EQ(lines, (Lines{{"Print mode", "Private print"},
                          {"Document number", "00012"},
                          {"Blank pages", "Print"},
                          {"Thin lines", "Distinguish"},
                          {"Department code", "00345"}}));
}

// Only the title comes from the dropped line, so the value beside it is intact and the number of
// lines stays three.
TEST(PdeSummary, AKeyMissingFromTheStringsIsNamedSo) {
  BundleCopy b;
  b.DropLines("Localizable.strings", "BLANKPAGES");
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(b.folder.string());
  ASSERT_EQ(d.Show(s.session), noErr);
  Lines lines;
  ASSERT_EQ(d.Summary(lines), noErr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"Missing Localizable.strings", "Print"}));
}

TEST(PdeSummary, APopUpWithoutMenuFailsWithNoArraysAndNothingLeft) {
  BundleCopy b;
  std::string nib = b.Read("PDE.nibtext");
  const std::string menu = " menu \"As drawn\" \"Distinguish\"";
  ASSERT_NE(nib.find(menu), std::string::npos);
  // Takes the menu from the thin lines pop-up but leaves the control, so the pane still opens and
  // the failure waits for the summary.
  nib.erase(nib.find(menu), menu.size());
  b.Write("PDE.nibtext", nib);
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(b.folder.string());
  ASSERT_EQ(d.Show(s.session), noErr);
  const long before = mactest::LiveObjects();
  // Values that aren't null prove that the call clears both pointers. The unchanged object count
  // shows that whatever was made before the failure has been released.
  CFArrayRef titles = reinterpret_cast<CFArrayRef>(1), values = reinterpret_cast<CFArrayRef>(1);
  EXPECT_EQ(d.pde->vtable->GetSummaryText(d.context, &titles, &values), kPMGeneralError);
  EXPECT_EQ(titles, nullptr);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(mactest::LiveObjects(), before);
}

// Writes two pictures for a person to look at. The pane is 240 by 470, just larger than the
// container, so nothing is shifted. The size check only tells that the file has content, not that
// the picture is right.
TEST(PdePictures, ThePaneInNormalAndInPrivateWithDepartmentCode) {
  const char* b = std::getenv("MFP_BUILD_DIR");
  const fs::path dir = fs::path(b ? b : "build") / "pictures" / "printpde";
  fs::create_directories(dir);
  const std::string ppd = PPDNamed(kModel);
  Session s(&ppd);
  mactest::PrintDialog d(BuiltBundle().string(), {10, 10, 250, 480}, 490, 260);
  ASSERT_EQ(d.Show(s.session), noErr);
  ASSERT_TRUE(d.SavePicture((dir / "pane-normal.png").string()));
  PrivateWithCode(d);
  ASSERT_TRUE(d.SavePicture((dir / "pane-private.png").string()));
  EXPECT_GT(fs::file_size(dir / "pane-private.png"), 1000u);
}

}  // namespace
