// The print-job panel's handler (print mode, Restore Defaults, the store-to-box run) and the
// watermark editor's handler (one record of the watermark list).
#include "handler_fixture.h"
#include "prnhandlers/dialogs.h"
#include "win/winuser.h"

namespace {

using namespace hdltest;

// Drives two panel handlers and reads back what they did: a test writes control states or record
// bytes, calls a load, a save or a notification, and then checks the other side. Start() comes
// first in each test, before context_ or a handler is touched. A state is text: E or D for enabled
// or disabled, then the control's text or, for a list, one digit per entry, with 2 for the
// selected entry and 0 for an unavailable one. Dialogs are replaced by recorders, so the order of
// a handler's calls can be compared exactly.
class PrintJobTest : public HandlerTest {
 protected:
  CPrnJobIH* Job() { return dynamic_cast<CPrnJobIH*>(Handler(102)); }
};

TEST_F(PrintJobTest, PrintModeAndStoreToBox) {
  Start();
  PrivateDevmode pd = Private();
  // The two fields are set so that they disagree: print mode 1 with store to box on. The box wins,
  // so the load selects the fifth entry and the save writes 5 back as the mode.
  pd.StoreToBox() = 1;
  pd.PrintMode() = 1;
  ASSERT_EQ(1, Job()->LoadFromDevmode());
  EXPECT_EQ(u"E111121", State(18693));
  ASSERT_EQ(1, Job()->SaveToDevmode());
  EXPECT_EQ(1, pd.StoreToBox());
  EXPECT_EQ(5u, pd.PrintMode());
  EXPECT_EQ(5u, context_->JobSettings->PrintMode);
  // With the third entry selected the save stores mode 3 and turns store to box off; the mode is
  // the selected entry's position counted from 1.
  SetState(18693, u"E112111");
  ASSERT_EQ(1, Job()->SaveToDevmode());
  EXPECT_EQ(0, pd.StoreToBox());
  EXPECT_EQ(3u, pd.PrintMode());
  Job()->context = nullptr;
  EXPECT_EQ(0, Job()->LoadFromDevmode());
  EXPECT_EQ(0, Job()->SaveToDevmode());
}

// Stands in for three dialogs at once and logs calls in order. pick_result is what the schedule
// picker answers, and the password check answers 1, so a test can tell its result from a run that
// ended earlier.
struct JobCalls : CPdPrintJobWindowDlg, CPdOthersDlg, CStoreToStashfold {
  std::vector<std::string> calls;
  int pick_result = 0;
  void ApplyPrintModeAvailability() override { calls.push_back("modes"); }
  void OpenPrivatePrintPassword() override { calls.push_back("password"); }
  int PickScheduleTime(WCHAR*, WCHAR*, HANDLE) override {
    calls.push_back("pick");
    return pick_result;
  }
  void ValidateDigitsEdit(int) override {}
  void OpenPSSettings() override {}
  void OpenVersion() override {}
  void OpenCustomPaperSize() override {}
  void DisableCustomPaperButton() override { calls.push_back("disable custom"); }
  int VerifyBoxPassword() override {
    calls.push_back("verify");
    return 1;
  }
};

TEST_F(PrintJobTest, DetailFlowsOfTheModes) {
  Start();
  JobCalls d;
  context_->Dialogs.PrintJob = &d;
  struct Case {
    std::u16string mode;
    int pick_result;
    std::vector<std::string> calls;
    int chosen;
  } cases[] = {
      {u"E121111", 0, {"pick"}, 1},                                     // scheduled
      {u"E121111", -1, {"pick"}, 0},                                    // no picker library
      {u"E121111", 3, {"pick"}, 0},  {u"E112111", 0, {"password"}, 0},  // private
      {u"E111211", 0, {}, 0},                                           // proof: nothing
  };
  for (const Case& c : cases) {
    d.calls.clear();
    d.pick_result = c.pick_result;
    context_->ScheduleChosen = 0;
    SetState(18693, c.mode);
    // The button acts by the selected entry: the second opens the time picker and sets
    // ScheduleChosen when the answer is 0, so -1 and 3 both leave it at 0; the third opens the
    // password dialog instead.
    Job()->OnControlNotify(u"18698", BN_CLICKED);
    EXPECT_EQ(c.calls, d.calls) << c.pick_result;
    EXPECT_EQ(c.chosen, context_->ScheduleChosen);
  }
}

TEST_F(PrintJobTest, ChangingTheModeForgetsTheBox) {
  Start();
  JobSettings& job = *context_->JobSettings;
  job.BoxNumber[0] = u'7';
  job.BoxPassword[0] = u'1';
  // Staying on store to box, the fifth entry, must not lose the box already chosen. Leaving it
  // clears number and password, so they are not kept along with another mode.
  SetState(18693, u"E111121");
  Job()->OnControlNotify(u"18693", CBN_SELCHANGE);
  EXPECT_EQ(u'7', job.BoxNumber[0]);
  SetState(18693, u"E211111");
  Job()->OnControlNotify(u"18693", CBN_SELCHANGE);
  EXPECT_EQ(0, job.BoxNumber[0]);
  EXPECT_EQ(0, job.BoxPassword[0]);
}

TEST_F(PrintJobTest, RestoreDefaultsWithoutBoxSupport) {
  Start();
  JobCalls d;
  context_->Dialogs.PrintJob = &d;
  PrivateDevmode pd = Private();
  pd.ScheduleTime().Set(u"12:00");
  context_->ScheduleChosen = 1;
  // Without box support the fifth entry reads 0 after the reset, so the selection made next cannot
  // survive it.
  context_->BoxSupport = 0;
  SetState(18693, u"E111121");  // store to box was selected
  Job()->OnControlNotify(u"1004", BN_CLICKED);
  EXPECT_EQ(u"E211101", State(18693));  // store to box unavailable, the model's default selected
  EXPECT_EQ(5u, pd.PrintMode());
  EXPECT_EQ(u"", pd.ScheduleTime().Get());
  EXPECT_EQ(0, context_->ScheduleChosen);
  EXPECT_EQ(std::vector<std::string>{"modes"}, d.calls);

  // A full watermark list keeps the Add button disabled after any notification.
  context_->WatermarkCount = 21;
  Job()->OnControlNotify(u"18000", 0);
  EXPECT_EQ(u"D", State(18235));
}

TEST_F(PrintJobTest, StoreToBoxRunWithoutItsDialogStoresNothing) {
  Start();
  JobCalls d;
  context_->Dialogs.StoreToBox = &d;
  Private().StoreToBox() = 1;
  // No context, or a dialog that does not come up or is cancelled: 0 and no password check.
  EXPECT_EQ(0, CPrnJobIH::RunStoreToBoxDialog(nullptr, nullptr));
  EXPECT_EQ(0, CPrnJobIH::RunStoreToBoxDialog(context_, nullptr));
  EXPECT_TRUE(d.calls.empty());
}

// ---- Watermark editor

class WatermarkTest : public HandlerTest {
 protected:
  // A list of three zeroed records in place of the context's.
  void ThreeRecords() {
    // A record is 1396 bytes, and WatermarkCapacity must match the three allocated here, as the
    // list itself carries no length.
    context_->WatermarkList = std::make_unique<BYTE[]>(3 * 1396);
    std::memset(context_->WatermarkList.get(), 0, 3 * 1396);
    context_->WatermarkCapacity = 3;
  }
  // An index above 2 is clamped to the last record, so a wrong index in a test cannot reach past
  // the buffer.
  BYTE* Record(std::size_t i) { return context_->WatermarkList.get() + std::min<std::size_t>(i, 2) * 1396; }
  // Fields are copied out by byte offset, which needs no aligned pointer and no record type; T
  // must have the field's exact width.
  template <typename T>
  T At(std::size_t i, std::size_t offset) {
    T v;
    std::memcpy(&v, Record(i) + offset, sizeof v);
    return v;
  }
  template <typename T>
  void Put(std::size_t i, std::size_t offset, T v) {
    std::memcpy(Record(i) + offset, &v, sizeof v);
  }
  CWaterMarkInterfaceHandler* Editor() { return dynamic_cast<CWaterMarkInterfaceHandler*>(Handler(120)); }
};

TEST_F(WatermarkTest, RecordToStatesAndBack) {
  Start();
  ThreeRecords();
  context_->CurrentWatermark = 1;
  const std::u16string caption = u"DRAFT";
  std::memcpy(Record(1) + 4, caption.data(), caption.size() * 2);
  Put<std::int32_t>(1, 264, 1);
  Put<std::int32_t>(1, 268, 1);
  Put<std::int16_t>(1, 272, 72);
  Put<std::int32_t>(1, 276, 2);
  // Stored in tenths: -450 shows as -45 in control 18185.
  Put<std::int16_t>(1, 280, -450);
  Put<std::int32_t>(1, 288, 254);  // 25.4 mm
  Put<std::int32_t>(1, 292, -4);
  Put<std::int32_t>(1, 296, 1);
  Put<std::int32_t>(1, 300, 1);
  // The grey level carries the transparency: 0x66 is 102 of 255, which is 40 per cent.
  Put<std::uint32_t>(1, 1392, 0x666666);
  ASSERT_EQ(1, Editor()->LoadFromDevmode());
  EXPECT_EQ(u"E1112", State(18447));  // bold italic
  EXPECT_EQ(u"EDRAFT", State(18205));
  EXPECT_EQ(u"E72", State(18184));
  EXPECT_EQ(u"E-45", State(18185));
  EXPECT_EQ(u"E0", State(18024));
  EXPECT_EQ(u"E1", State(18032));
  EXPECT_EQ(u"E40", State(18187));
  EXPECT_EQ(u"E25.4", State(18193));
  EXPECT_EQ(u"E-0.4", State(18192));
  EXPECT_EQ(u"E1", State(2163));
  EXPECT_EQ(0, At<std::int32_t>(1, 296));  // the centre flag is always cleared

  SetState(18447, u"E2111");  // regular
  SetState(18187, u"E");      // empty transparency: 50 per cent
  SetState(18193, u"E25.4");
  ASSERT_EQ(1, Editor()->SaveToWatermarkRecord());
  EXPECT_EQ(0, At<std::int32_t>(1, 264));
  EXPECT_EQ(0, At<std::int32_t>(1, 268));
  EXPECT_EQ(-450, At<std::int16_t>(1, 280));
  // 50 per cent of 255 is 127.5, rounded up to 128, hence 0x80 in each of the three colour bytes.
  EXPECT_EQ(0x808080u, At<std::uint32_t>(1, 1392));
  EXPECT_EQ(254, At<std::int32_t>(1, 288));
  EXPECT_EQ(2, At<std::int32_t>(1, 276));
  SetState(18187, u"E40");
  ASSERT_EQ(1, Editor()->SaveToWatermarkRecord());
  EXPECT_EQ(0x666666u, At<std::uint32_t>(1, 1392));
  // With 18024 on and 18032 off the colour is stored as 0, although 18187 still reads 40.
  SetState(18024, u"E1");
  SetState(18032, u"E0");
  ASSERT_EQ(1, Editor()->SaveToWatermarkRecord());
  EXPECT_EQ(0u, At<std::uint32_t>(1, 1392));
  EXPECT_EQ(0, At<std::int32_t>(1, 276));

  // Record 0 keeps its caption.
  context_->CurrentWatermark = 0;
  // The caption control still holds DRAFT from the load, so a save that wrote the caption would
  // replace the X; the size is written as usual.
  std::memcpy(Record(0) + 4, u"X", 2);
  SetState(18184, u"E20");
  ASSERT_EQ(1, Editor()->SaveToWatermarkRecord());
  EXPECT_EQ(u'X', At<char16_t>(0, 4));
  EXPECT_EQ(20, At<std::int16_t>(0, 272));

  // A caption longer than the field keeps its terminating zero.
  context_->CurrentWatermark = 2;
  // The 80 characters are cut to 64: index 63 is the last w and index 64 the zero.
  SetState(18205, u"E" + std::u16string(80, u'w'));
  ASSERT_EQ(1, Editor()->SaveToWatermarkRecord());
  EXPECT_EQ(u'w', At<char16_t>(2, 4 + 63 * 2));
  EXPECT_EQ(0, At<char16_t>(2, 4 + 64 * 2));

  Editor()->context = nullptr;
  EXPECT_EQ(0, Editor()->LoadFromDevmode());
  EXPECT_EQ(0, Editor()->SaveToWatermarkRecord());
}

// X and Y between the edits and the record (tenths of a millimetre) with the context's decimal
// separator, a two-character one read and written whole.
TEST_F(WatermarkTest, PositionWithEachSeparator) {
  Start();
  ThreeRecords();
  context_->CurrentWatermark = 1;
  struct Case {
    std::u16string separator;
    bool metric;
    std::u16string x, y;
    std::int32_t stored_x, stored_y;
    std::u16string shown_x, shown_y;
  } cases[] = {
      {u".", true, u"12.5", u"-3.4", 125, -34, u"12.5", u"-3.4"},
      {u",", true, u"12,5", u"-0,5", 125, -5, u"12,5", u"-0,5"},
      {u"::", true, u"12::5", u"-0::5", 125, -5, u"12::5", u"-0::5"},
      // 1.5 in is 3810 hundredths; -0.25 in is -635, stored -64 tenths (half away from zero).
      {u"::", false, u"1::5", u"-0::25", 381, -64, u"1::500", u"-0::252"},
      {u",", false, u"2,000", u"-1,25", 508, -318, u"2,000", u"-1,252"},
      // A full stop is no number under "::".
      {u"::", true, u"12.5", u"7", 0, 70, u"0::0", u"7::0"},
  };
  // Each case saves and loads again on the same record. Metric text maps directly, 12.5 to 125.
  // Inches go through 25.4 and are rounded to a tenth of a millimetre, so -1.25 is -31.75 mm,
  // stored as -318, and comes back as -1.252 because the rounding is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x.begin(), c.x.end()) + " " + std::string(c.y.begin(), c.y.end()));
    // The copy below writes no terminator, so the old separator is zeroed first; otherwise a comma
    // set after "::" would leave ",:".
    std::memset(context_->DecimalSeparator, 0, sizeof context_->DecimalSeparator);
    std::copy(c.separator.begin(), c.separator.end(), context_->DecimalSeparator);
    SetState(2163, c.metric ? u"E1" : u"E0");
    SetState(2162, c.metric ? u"E0" : u"E1");
    SetState(18193, u"E" + c.x);
    SetState(18192, u"E" + c.y);
    ASSERT_EQ(1, Editor()->SaveToWatermarkRecord());
    EXPECT_EQ(c.stored_x, At<std::int32_t>(1, 288));
    EXPECT_EQ(c.stored_y, At<std::int32_t>(1, 292));
    EXPECT_EQ(c.metric ? 1 : 0, At<std::int32_t>(1, 300));
    ASSERT_EQ(1, Editor()->LoadFromDevmode());
    EXPECT_EQ(u"E" + c.shown_x, State(18193));
    EXPECT_EQ(u"E" + c.shown_y, State(18192));
  }
}

// A record from elsewhere may hold any position: the largest ones show as they are.
TEST_F(WatermarkTest, ExtremePositionsOfARecordLoad) {
  Start();
  ThreeRecords();
  context_->CurrentWatermark = 1;
  std::copy_n(u".", 2, context_->DecimalSeparator);
  Put<std::int32_t>(1, 288, INT32_MAX);
  // INT32_MIN has no positive counterpart in 32 bits, so a formatter that simply negates it in
  // that width would fail here.
  Put<std::int32_t>(1, 292, INT32_MIN);
  Put<std::int32_t>(1, 300, 1);
  ASSERT_EQ(1, Editor()->LoadFromDevmode());
  EXPECT_EQ(u"E214748364.7", State(18193));
  EXPECT_EQ(u"E-214748364.8", State(18192));
}

// Logs each call with its argument, so that a test sees both the order and the control or redraw
// flag passed on.
struct EditorCalls : CPdWatermark {
  std::vector<std::string> calls;
  void RestoreDefaults() override { calls.push_back("restore"); }
  void OnPositionEdit(int id) override { calls.push_back("position " + std::to_string(id)); }
  void InvalidatePreview() override { calls.push_back("preview"); }
  void OnTransparencyChanged(int redraw) override { calls.push_back("transparency " + std::to_string(redraw)); }
  void ValidateNumberEdit(int id) override { calls.push_back("validate " + std::to_string(id)); }
  void SyncEditWithScroll(int id) override { calls.push_back("sync " + std::to_string(id)); }
  void OnCaptionChanged() override { calls.push_back("caption"); }
  void UpdatePositionRange() override { calls.push_back("centre"); }
};

TEST_F(WatermarkTest, NotificationsReachTheOpenEditor) {
  Start();
  EditorCalls d;
  // Before an editor is attached the notification has nowhere to go and must simply return.
  Editor()->OnControlNotify(u"2161", 0);
  EXPECT_TRUE(d.calls.empty());
  context_->Dialogs.Watermark = &d;
  struct Case {
    int control;
    WORD code;
    std::vector<std::string> calls;
  } cases[] = {
      {2161, BN_CLICKED, {"restore"}},
      {2163, BN_CLICKED, {"position 2163"}},
      {18028, BN_CLICKED, {"preview", "transparency 1"}},
      {18184, EN_KILLFOCUS, {"validate 18184", "preview", "caption", "preview"}},
      {18193, EN_CHANGE, {"sync 18193", "preview", "caption", "preview"}},
      {18205, EN_CHANGE, {"caption", "preview"}},
      {18191, BN_CLICKED, {"centre"}},
      {18723, 0, {"preview"}},
      {18000, 0, {}},
  };
  for (const Case& c : cases) {
    d.calls.clear();
    // Edits such as 18184 and 18193 yield "preview" twice, once after their own step and again
    // after the caption step, so the duplicate is part of the expected order.
    Editor()->OnControlNotify(DecimalText(c.control), c.code);
    EXPECT_EQ(c.calls, d.calls) << c.control;
  }
}

}  // namespace
