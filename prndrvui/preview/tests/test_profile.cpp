// Settings profiles: the text a save of a known state writes, the validity rules, the load's
// edge cases, and a save and load of the whole model.
#include "prnpreview/profile.h"

#include <cstring>

#include "mfptest/sweep.h"
#include "plat/unicode.h"
#include "preview_fixture.h"
#include "prnengine/state.h"
#include "prnpreview/register.h"
#include "prnhandlers/driver_defaults.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

// The tests share one profile, 1.gps, reached in two ways: path_ is the name given to the handler,
// while WriteText and FileText open the same file under host_. Both must go on naming one folder,
// or a test would check a file the handler never touched.
class ProfileTest : public previewtest::ContextFixture {
 protected:
  // The base set-up runs first because it supplies context_ and work_. The watermark record is
  // then written at fixed byte offsets, which have to match the places the save reads from;
  // SaveOfAKnownState shows which key each value ends up under.
  void SetUp() override {
    previewtest::ContextFixture::SetUp();
    path_ = work_ + u"\\1.gps";
    // Record 0 of the watermark list with values of every kind.
    BYTE* r = WatermarkRecord(context_, 0);
    ASSERT_NE(nullptr, r);
    std::memset(r, 0, kWatermarkRecordSize);
    // Eight bytes are the four UTF-16 units of the word without its terminator; the memset above
    // supplies the ending zero. The same holds for the ten bytes of the face name below.
    std::memcpy(r + 4, u"None", 8);
    std::memcpy(r + 134, u"Arial", 10);
    Put32(r + 264, 1);
    Put16(r + 272, 72);
    // The point size and the angle are 16-bit fields among 32-bit ones. The negative angle shows
    // that the sign survives: it is saved as sWMAngle=-450.
    Put16(r + 280, -450);
    Put32(r + 276, 2);
    Put32(r + 284, 0x0000FF);
    Put32(r + 288, -100);
    Put32(r + 292, 250);
    Put32(r + 300, 1);
    // The value has its top bit set, so as a signed 32-bit number it is 0xFF808080 - 0x100000000 =
    // -8355712, which is the text the save must write.
    Put32(r + 1392, static_cast<std::int32_t>(0xFF808080u));
  }
  // The copy goes through memcpy because the target is a plain byte address inside a record, with
  // no typed object to assign to.
  static void Put32(BYTE* p, std::int32_t v) { std::memcpy(p, &v, 4); }
  static void Put16(BYTE* p, std::int16_t v) { std::memcpy(p, &v, 2); }
  // Binary mode keeps each \r\n as written. The stream is a temporary, so the file is flushed and
  // closed at the end of the statement, before the handler opens it. An existing file of that name
  // is replaced.
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(host_ / name, std::ios::binary) << text;
  }
  // A control missing from the model gives the text "(none)", so a comparison fails with a
  // readable message instead of following a null pointer.
  std::u16string StateOf(const char16_t* id) {
    CState* s = M().GetState(id);
    return s ? s->GetValue() : u"(none)";
  }
  // For a list control each digit after E stands for one item: 2 is selected, 1 available, 0
  // unavailable. E21101 thus has the first of five items selected and the fourth unavailable. The
  // assertion leaves this helper only; the calling test runs on.
  void SetStateOf(const char16_t* id, std::u16string_view text) {
    CState* s = M().GetState(id);
    ASSERT_NE(nullptr, s) << plat::ToUtf8(id);
    s->SetValue(text);
  }

  std::u16string path_;
  CDriverProfileHandler profile_;
};

// The whole text of a save: the sections in their order, 1006 left out, numbers signed.
TEST_F(ProfileTest, SaveOfAKnownState) {
  // The object is a view of the context's private settings, not a copy: what is assigned through
  // it here is what SaveProfile later reads from context_.
  PrivateDevmode pd = Private();
  pd.TwinColor() = -2;  // twin colour
  pd.CustomMarginUnits() = 2;
  // The array runs left, top, right, bottom, but the file lists left, right, top, bottom. The four
  // different values expose a mix-up: 600, 300, -1, 32767 are written as 600, -1, 300, 32767.
  pd.CustomMargins()[0] = 600;
  pd.CustomMargins()[1] = 300;
  pd.CustomMargins()[2] = -1;
  pd.CustomMargins()[3] = 32767;
  pd.StoreToBox() = 1;
  pd.PrintMode() = 5;
  // One entry in each list differs from 0, at a different index, so swapped lists or a shifted
  // index would show. 260 needs more than 8 bits and so proves the sources are 16 bits wide; 255
  // must be written as 255 and not as -1.
  for (int i = 0; i < 50; ++i) {
    pd.InsertSource()[std::size_t(i)] = static_cast<std::int16_t>(i == 1 ? 260 : 0);
    pd.InsertMedia()[std::size_t(i)] = static_cast<std::uint8_t>(i == 2 ? 255 : 0);
  }
  // The control gets a state of its own so that its absence from the expected text comes from the
  // writer's rule and not from an empty model.
  SetStateOf(u"1006", u"E");
  ASSERT_EQ(1, profile_.SaveProfile(context_, path_));
  // Each section holds one key of its own name, apart from ValidProfile and the two insert lists.
  // No colour keys appear, since the Image Quality dialog pointer is not set in this test.
  std::string expected =
      "[ValidProfile]\r\nValid=1\r\n"
      "[18050]\r\n18050=E21\r\n"
      "[18051]\r\n18051=E2111\r\n"
      "[2120]\r\n2120=E1\r\n"
      "[2121]\r\n2121=E0\r\n"
      "[18693]\r\n18693=E21111\r\n"
      "[18607]\r\n18607=E2111\r\n"
      "[18089]\r\n18089=E2C\r\n"
      "[18005]\r\n18005=E2C\r\n"
      "[2207]\r\n2207=E211\r\n"
      "[2208]\r\n2208=E211\r\n"
      "[tcWMCaption]\r\ntcWMCaption=None\r\n"
      "[tcWMFace]\r\ntcWMFace=Arial\r\n"
      "[bWMBold]\r\nbWMBold=1\r\n"
      "[bWMItalic]\r\nbWMItalic=0\r\n"
      "[sWMPtSize]\r\nsWMPtSize=72\r\n"
      "[ulWMColor]\r\nulWMColor=255\r\n"
      "[sWMAngle]\r\nsWMAngle=-450\r\n"
      "[nOutline]\r\nnOutline=2\r\n"
      "[nWMTransparency]\r\nnWMTransparency=-8355712\r\n"
      "[ptlWMPosition.x]\r\nptlWMPosition.x=-100\r\n"
      "[ptlWMPosition.y]\r\nptlWMPosition.y=250\r\n"
      "[bMetric]\r\nbMetric=1\r\n"
      "[Twin Color]\r\nTwin Color=-2\r\n"
      "[Custom Margin Unit]\r\nCustom Margin Unit=2\r\n"
      "[Custom Margin Left]\r\nCustom Margin Left=600\r\n"
      "[Custom Margin Right]\r\nCustom Margin Right=-1\r\n"
      "[Custom Margin Top]\r\nCustom Margin Top=300\r\n"
      "[Custom Margin Bottom]\r\nCustom Margin Bottom=32767\r\n"
      "[Stashfold]\r\nStashfold=1\r\n"
      "[InsertPagesBinList]\r\n";
  for (int i = 0; i < 50; ++i) expected += std::to_string(i) + "=" + (i == 1 ? "260" : "0") + "\r\n";
  expected += "[InsertPagesTypeList]\r\n";
  for (int i = 0; i < 50; ++i) expected += std::to_string(i) + "=" + (i == 2 ? "255" : "0") + "\r\n";
  expected += "[Stashfold Print Mode]\r\nStashfold Print Mode=5\r\n";
  // The comparison covers the whole file, so an added, moved or missing section fails here and the
  // expected text must change along with the writer.
  EXPECT_EQ(expected, FileText("1.gps"));
  EXPECT_TRUE(mfptest::StrayTemporaries(host_).empty());
}

// The colour group when the Image Quality tab is open and record 0 is in use; the sections
// already in the file that the writer does not write stay.
TEST_F(ProfileTest, ColourGroupAndKeptSections) {
  WriteText("1.gps", "[Mine]\r\nMine=kept\r\n");
  struct ImageQuality : CPdImageQualityDlg {
  } tab;
  // The pointer being set is what brings the colour group into the save. It refers to a local
  // object, so it has to be cleared again before the test ends.
  context_->Dialogs.ImageQuality = &tab;
  ColorSettingsRecord& r = context_->ColorSettings[0];
  r.InUse = 1;
  std::memcpy(r.Name, u"Photo", 10);
  r.HalfTone = 2;
  // The index selects the key: entry 1 is saved as "Color Balance Magentha", and entry 11 of the
  // detail list as "Detail Color Balance Black High". The key's spelling is part of the file
  // format checked here.
  r.ColorBalance[1] = -5;
  r.DetailColorBalance[11] = 7;
  r.Saturation = 3;
  ASSERT_EQ(1, profile_.SaveProfile(context_, path_));
  context_->Dialogs.ImageQuality = nullptr;
  const std::string text = FileText("1.gps");
  // Position 0 means that the section that was already there keeps its place at the front, with
  // the saved sections after it.
  EXPECT_EQ(0u, text.find("[Mine]\r\nMine=kept\r\n"));
  const char* in_order[] = {"Black And White Settings=0",
                            "Color Settings Index=0",
                            "Color Settings Name=Photo",
                            "Image Type=0",
                            "Half Tone=2",
                            "Apply To=0",
                            "Use Black=0",
                            "Black Over Print=0",
                            "Pure Black=0",
                            "Pure Gray=0",
                            "Distinguish Thin Lines=0",
                            "Resolution=0",
                            "Color Balance detail=0",
                            "Color Balance Cyan=0",
                            "Color Balance Magentha=-5",
                            "Detail Color Balance Magentha Low=0",
                            "Detail Color Balance Black High=7",
                            "Sharpness=0",
                            "Saturation=3",
                            "tcWMCaption=None"};
  std::size_t at = 0;
  // Each search starts at the previous hit, so a line that is present but too early counts as
  // missing. After a miss the position stays put, and the remaining lines are still checked from
  // the last good place.
  for (const char* line : in_order) {
    const std::size_t found = text.find(line, at);
    EXPECT_NE(std::string::npos, found) << line;
    if (found != std::string::npos) at = found;
  }
}

// A profile is valid when Valid reads as a number other than 0, so 2 and -3 pass. The text abc
// reads as 0 and fails, as do a missing key and an empty file. Section and key names match in any
// case, and a blank before the number is skipped.
TEST_F(ProfileTest, Validity) {
  struct Case {
    const char* text;
    int valid;
  };
  const Case cases[] = {{"[ValidProfile]\r\nValid=1\r\n", 1},
                        {"[ValidProfile]\r\nValid=2\r\n", 1},
                        {"[ValidProfile]\r\nValid=0\r\n", 0},
                        {"[ValidProfile]\r\nValid=abc\r\n", 0},
                        {"[ValidProfile]\r\n", 0},
                        {"", 0},
                        {"[validprofile]\r\nVALID= -3\r\n", 1}};
  for (const Case& k : cases) {
    WriteText("1.gps", k.text);
    EXPECT_EQ(k.valid, profile_.IsValidProfile(path_)) << k.text;
  }
  EXPECT_EQ(0, profile_.IsValidProfile(work_ + u"\\missing.gps"));
  // The content is made valid first, so a result of 0 below can come only from the file being
  // held.
  WriteText("1.gps", "[ValidProfile]\r\nValid=1\r\n");
  // Share mode 0 refuses any other open of the file while this handle lives, so the validity check
  // cannot read it and must answer 0.
  HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(0, profile_.IsValidProfile(path_)) << "held open elsewhere";
  CloseHandle(held);
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is not a
// digit: "1 2" gives 1. A leading zero does not mean octal, so 072 is 72. Too large a number keeps
// its low 32 bits: 4294967297 is 2^32 + 1 and gives 1.
TEST(ProfileNumbers, Conversion) {
  const std::pair<std::u16string, std::int32_t> cases[] = {
      {u"12", 12},  {u"-7", -7}, {u"  +4x", 4}, {u"abc", 0},        {u"", 0},
      {u"072", 72}, {u"1 2", 1}, {u"-", 0},     {u"4294967297", 1}, {u"-2147483648", INT32_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(value, ProfileNumber(text)) << plat::ToUtf8(text);
}

// The load's edge cases, each from a file of its own over the same starting state.
TEST_F(ProfileTest, LoadEdgeCases) {
  // The check runs after the load of text and reads the results from the fixture, which is why
  // each one captures this.
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> check;
  };
  const std::string valid = "[ValidProfile]\r\nValid=1\r\n";
  const Case cases[] = {
      {"states shorter and longer than the items are applied unchanged",
       valid + "[18051]\r\n18051=E2\r\n[2207]\r\n2207=E2111111111\r\n",
       [this] {
         // Just the first two characters are compared: the file's E2 must be at the front,
         // whatever follows it.
         EXPECT_EQ(u"E2", StateOf(u"18051").substr(0, 2));
         EXPECT_EQ(u'2', StateOf(u"2207")[1]);
       }},
      {"a control without profile flag 1 is not restored", valid + "[18607]\r\n18607=E1211\r\n",
       [this] { EXPECT_EQ(u"E2111", StateOf(u"18607")); }},
      {"a section for 1006 added by hand is applied", valid + "[1006]\r\n1006=E\r\n",
       [this] { EXPECT_EQ(u"E", StateOf(u"1006")); }},
      {"no box: store to box becomes unavailable and the first mode selected", valid + "[18693]\r\n18693=E11121\r\n",
       [this] { EXPECT_EQ(u"E21101", StateOf(u"18693")); }},
      {"missing twin colour and store to box read as 0; margins stay", valid,
       [this] {
         // Two rules for a missing key meet here: twin colour and store to box fall back to 0,
         // while a margin keeps its value, the 123 put in by the loop below.
         EXPECT_EQ(0, Private().TwinColor());
         EXPECT_EQ(0, Private().StoreToBox());
         EXPECT_EQ(123, Private().CustomMargins()[0]);
       }},
      {"black and white: its keys read, smoothing kept to 16 bits, index 0",
       valid + "[Black And White Settings]\r\nBlack And White Settings=1\r\n[BW Half Tone]\r\nBW Half Tone=3\r\n"
               "[Smoothing]\r\nSmoothing=70000\r\n[Color Settings Index]\r\nColor Settings Index=2\r\n",
       [this] {
         EXPECT_EQ(3, context_->BwHalfTone);
         // 70000 does not fit in 16 bits; the low 16 bits remain, 70000 - 65536 = 4464. The index
         // 2 in the file is ignored because black and white is chosen, so the job selection is 0.
         EXPECT_EQ(4464, context_->BwSmoothing);
         EXPECT_EQ(0, Private().PrintJobSelection());
       }},
      {"colour index 30 reads as 0",
       valid + "[Black And White Settings]\r\nBlack And White Settings=0\r\n"
               "[Color Settings Index]\r\nColor Settings Index=30\r\n",
       [this] { EXPECT_EQ(0, Private().PrintJobSelection()); }},
      {"colour index 2 not in use: 2, nothing copied",
       valid + "[Black And White Settings]\r\nBlack And White Settings=0\r\n"
               "[Color Settings Index]\r\nColor Settings Index=2\r\n[Half Tone]\r\nHalf Tone=9\r\n",
       [this] {
         // The index is accepted although its record is not in use, and the load must not switch
         // that record on.
         EXPECT_EQ(2, Private().PrintJobSelection());
         EXPECT_EQ(0, context_->ColorSettings[2].InUse);
       }},
      {"colour index 5 in use: copied with its own name",
       valid + "[Black And White Settings]\r\nBlack And White Settings=0\r\n"
               "[Color Settings Index]\r\nColor Settings Index=5\r\n[Color Settings Name]\r\nColor Settings Name=X\r\n"
               "[Half Tone]\r\nHalf Tone=9\r\n",
       [this] {
         EXPECT_EQ(5, Private().PrintJobSelection());
         // The half tone comes from the file. PureBlack has no key there, so the reader's default
         // of 1 is stored. The name X in the file is not taken over: the record keeps the name it
         // had.
         EXPECT_EQ(9, context_->ColorSettings[5].HalfTone);
         EXPECT_EQ(1, context_->ColorSettings[5].PureBlack) << "reader default";
         EXPECT_EQ(u"Mine", plat::U16View(context_->ColorSettings[5].Name));
       }},
      {"insert types keep 8 bits; an empty value leaves the entry",
       valid + "[InsertPagesTypeList]\r\n0=300\r\n1=\r\n[InsertPagesBinList]\r\n3=-2\r\n",
       [this] {
         // 300 keeps its low 8 bits, 300 - 256 = 44. The key with an empty value leaves the 9 set
         // by the loop, and the source -2 keeps its sign in its 16-bit entry.
         EXPECT_EQ(44, Private().InsertMedia()[0]);
         EXPECT_EQ(9, Private().InsertMedia()[1]);
         EXPECT_EQ(-2, Private().InsertSource()[3]);
       }},
      {"the stored print mode and store to box",
       valid + "[Stashfold]\r\nStashfold=1\r\n"
               "[Stashfold Print Mode]\r\nStashfold Print Mode=5\r\n",
       [this] {
         // Store to box has to arrive both in the private settings and in the job settings, and
         // the box name text is filled in by the same load.
         EXPECT_EQ(1, Private().StoreToBox());
         EXPECT_EQ(1, context_->JobSettings->StoreToBox);
         EXPECT_EQ(5u, Private().PrintMode());
         EXPECT_EQ(u"Public Box", plat::U16View(context_->BoxNameText));
       }},
      {"source 257 with drawer 2 holding the rotated print paper stays",
       valid + "[18050]\r\n18050=E12\r\n[18051]\r\n18051=E1211\r\n[2208]\r\n2208=E112\r\n",
       [this] { EXPECT_EQ(u"E1211", StateOf(u"18051")); }},
      {"source 257 with another paper in drawer 2 falls back to the first source",
       valid + "[18050]\r\n18050=E21\r\n[18051]\r\n18051=E1211\r\n[2208]\r\n2208=E112\r\n",
       [this] { EXPECT_EQ(u"E2111", StateOf(u"18051")); }},
  };
  // Mark the starting state so that "left as it was" can be seen.
  std::unique_ptr<CState> start = M().GetState(u"18607")->Clone();
  // The cases run one after another on one context. What is not reset here carries over from the
  // case before, so a new case must put whatever it depends on into its own text or into these
  // resets.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Without box support the load takes the branch that makes store to box unavailable: E11121
    // becomes E21101.
    context_->BoxSupport = 0;
    Private().CustomMargins()[0] = 123;
    Private().InsertMedia()[1] = 9;
    // Clearing the whole record drops what an earlier load copied into it; InUse must then be set
    // again, or the load would copy nothing into record 5.
    context_->ColorSettings[5] = {};
    context_->ColorSettings[5].InUse = 1;
    std::memcpy(context_->ColorSettings[5].Name, u"Mine", 8);
    SetStateOf(u"1006", u"E");
    M().GetStateStore().SetState(u"18607", start.get());
    WriteText("1.gps", k.text);
    profile_.LoadProfile(path_, context_);
    k.check();
  }
}

// The scheduled time's display text: cleared by a load, and refilled with the current time
// when the print-job panel exists.
TEST_F(ProfileTest, LoadRefreshesTheScheduledTimeText) {
  WriteText("1.gps", "[ValidProfile]\r\nValid=1\r\n");
  previewtest::PrintJobPanel panel;
  // The casts give both list entries one type, which the braced list needs. The pass without a
  // panel comes first.
  for (CPdPrintJobWindowDlg* job :
       {static_cast<CPdPrintJobWindowDlg*>(nullptr), static_cast<CPdPrintJobWindowDlg*>(&panel)}) {
    SCOPED_TRACE(job ? "with the print-job panel" : "without it");
    context_->Dialogs.PrintJob = job;
    // The text is filled with a letter that a displayed time must not contain, and ended by the
    // zero at 255. Any x seen after the load therefore means old text was left in place.
    std::fill(std::begin(context_->ScheduleDisplayText), std::end(context_->ScheduleDisplayText), u'x');
    context_->ScheduleDisplayText[255] = 0;
    profile_.LoadProfile(path_, context_);
    const std::u16string shown(plat::U16View(context_->ScheduleDisplayText));
    if (job) {
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(std::u16string::npos, shown.find(u'x')) << plat::ToUtf8(shown);
    } else {
      EXPECT_EQ(u"", shown);
    }
  }
  // The panel is a local object, so the context must let go of it before it is destroyed.
  context_->Dialogs.PrintJob = nullptr;
}

// A model with the tab-paper dialog (122) and a tab paper: the loaded tab-paper states reach the
// job settings' set of the print paper.
class TabPaperProfileTest : public ProfileTest {
 protected:
  // The edits are set in the constructor because it runs before SetUp, where the fixture builds
  // its model. Each pair is the text to find and the text to put in its place, so the first half
  // must match the base model exactly.
  TabPaperProfileTest() {
    // The added third paper needs a third digit in the default state, hence E21 becomes E211. With
    // it, E112 selects the new paper.
    model_edits_ = {{"control 18050 CMB default=E21 values=4006:9,4001:1 profile=1",
                     "control 18050 CMB default=E211 values=4006:9,4001:1,4022:267 profile=1"},
                    {"tab 155 Drawers",
                     "tab 122 Tab paper\n"
                     "control 18271 CMB default=E21 values=4681:0,4682:1 profile=1\n"
                     "control 18704 EDT default=E0.000 profile=1\n"
                     "control 18533 EDT default=E0.000 profile=1\n"
                     "control 19818 RDB default=E1 profile=1\n"
                     "control 19819 RDB default=E0 profile=1\n\n"
                     "tab 155 Drawers"}};
  }
};

TEST_F(TabPaperProfileTest, LoadHandsTheTabPaperSettingsToTheJob) {
  ASSERT_NE(nullptr, context_->JobSettings);
  WriteText("1.gps",
            "[ValidProfile]\r\nValid=1\r\n[18050]\r\n18050=E112\r\n[18271]\r\n18271=E12\r\n"
            "[18704]\r\n18704=E2.500\r\n[18533]\r\n18533=E0.750\r\n"
            "[19818]\r\n19818=E0\r\n[19819]\r\n19819=E1\r\n");
  // The sheet gives each handler its context.
  M().GetInterfaceHandler(122)->SetUIContext(context_);
  const JobSettings& job = *context_->JobSettings;
  // This is a copy, while job is a reference that shows the values after the load. The comparison
  // at the end needs the earlier value.
  const double letter_extension = job.TabExtension[0];
  profile_.LoadProfile(path_, context_);
  // Set 1 belongs to the paper chosen by 18050=E112, so the loaded values must land there and not
  // in set 0. The second item of 18271 has the value 1, and the second radio button being on gives
  // unit 1.
  EXPECT_EQ(1u, job.TabManufacturer[1]);
  EXPECT_EQ(1u, job.TabUnits[1]) << "millimetres";
  EXPECT_DOUBLE_EQ(2.5, job.TabExtension[1]);
  EXPECT_DOUBLE_EQ(0.75, job.TabImageShift[1]);
  EXPECT_DOUBLE_EQ(letter_extension, job.TabExtension[0]) << "the letter tab's set stays";
}

// A save and a load give back every restored control's state and the settings beside them.
TEST_F(ProfileTest, RoundTripOfTheWholeModel) {
  SetStateOf(u"18050", u"E12");
  SetStateOf(u"18051", u"E1121");  // 259: no drawer to check
  SetStateOf(u"2120", u"E0");
  SetStateOf(u"2121", u"E1");
  SetStateOf(u"18693", u"E11112");
  SetStateOf(u"2207", u"E112");
  SetStateOf(u"1006", u"E");
  Private().TwinColor() = 1;
  Private().CustomMarginUnits() = 1;
  Private().CustomMargins()[3] = 1200;
  // The last entry of the list is used to catch a loop that stops short, and 355 to catch a cut to
  // 8 bits.
  Private().InsertSource()[49] = 355;
  Private().PrintMode() = 1;
  ASSERT_EQ(1, profile_.SaveProfile(context_, path_));
  const std::string saved = FileText("1.gps");
  EXPECT_EQ(std::string::npos, saved.find("[1006]")) << "the department code is never written";

  // The values checked after the load are first set to something else, so a load that did nothing
  // would fail.
  SetStateOf(u"18050", u"E21");
  SetStateOf(u"18051", u"E2111");
  SetStateOf(u"2120", u"E1");
  SetStateOf(u"2121", u"E0");
  SetStateOf(u"18693", u"E21111");
  SetStateOf(u"1006", u"E12345");
  Private().TwinColor() = 0;
  Private().CustomMarginUnits() = 2;
  Private().CustomMargins()[3] = 0;
  Private().InsertSource()[49] = 0;
  // Without box support the load would make the fourth item of 18693 unavailable, and E11112 would
  // come back as E11102.
  context_->BoxSupport = 1;
  profile_.LoadProfile(path_, context_);
  EXPECT_EQ(u"E12", StateOf(u"18050"));
  EXPECT_EQ(u"E1121", StateOf(u"18051"));
  EXPECT_EQ(u"E0", StateOf(u"2120"));
  EXPECT_EQ(u"E1", StateOf(u"2121"));
  EXPECT_EQ(u"E11112", StateOf(u"18693"));
  EXPECT_EQ(u"E12345", StateOf(u"1006")) << "left as it was";
  EXPECT_EQ(1, Private().TwinColor());
  EXPECT_EQ(1, Private().CustomMarginUnits());
  EXPECT_EQ(1200, Private().CustomMargins()[3]);
  EXPECT_EQ(355, Private().InsertSource()[49]);
  // Saving again gives the same text.
  ASSERT_EQ(1, profile_.SaveProfile(context_, work_ + u"\\2.gps"));
  // Comparing the two files also covers saved settings that have no check of their own above.
  EXPECT_EQ(saved, FileText("2.gps"));
}

// A save that cannot complete leaves the old profile as it was; a read-only one is made
// writable by SaveProfileFile.
TEST_F(ProfileTest, FailedSaveKeepsTheOldProfile) {
  WriteText("1.gps", "[ValidProfile]\r\nValid=1\r\n[Old]\r\nOld=1\r\n");
  // The save writes the new text elsewhere and then moves it over the profile, so failing the
  // first move stops it at its last step, with the old file still whole.
  plat::FailNthCall(plat::FaultCall::FileMove, 1);  // the new profile cannot replace the old one
  EXPECT_EQ(0, profile_.SaveProfile(context_, path_));
  // The fault must be cleared before the read-only save below, which has to get through its own
  // file calls.
  plat::ClearCallFaults();
  EXPECT_EQ("[ValidProfile]\r\nValid=1\r\n[Old]\r\nOld=1\r\n", FileText("1.gps"));
  EXPECT_TRUE(mfptest::StrayTemporaries(host_).empty());
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(1, SaveProfileFile(context_, path_));
  EXPECT_NE(std::string::npos, FileText("1.gps").find("[18050]"));
  // A null context is reported as a failed save.
  EXPECT_EQ(0, SaveProfileFile(nullptr, path_));
}

// A save failed at any of its file calls, a torn write among them, leaves the old profile as
// it was and no temporary beside it; one that succeeds leaves the whole new profile.
TEST_F(ProfileTest, ASaveFailedAtAnyCallLeavesTheOldProfileWhole) {
  const std::string old_text = "[ValidProfile]\r\nValid=1\r\n[Old]\r\nOld=1\r\n";
  WriteText("1.gps", old_text);
  // The second file starts from the same old text because a save keeps sections it does not write,
  // here [Old]. Its result is then exactly what a successful save of 1.gps must give.
  WriteText("2.gps", old_text);
  ASSERT_EQ(1, profile_.SaveProfile(context_, work_ + u"\\2.gps"));
  const std::string new_text = FileText("2.gps");
  // If old and new text were equal, the check in the sweep could not tell a failed save from a
  // good one.
  ASSERT_NE(old_text, new_text);
  // The first function restores the old profile before a run, the second does the save and reports
  // success, and the third checks the file against that report.
  const auto report = mfptest::SweepCalls(
      "profile save", [&] { WriteText("1.gps", old_text); }, [&] { return profile_.SaveProfile(context_, path_) == 1; },
      [&](const mfptest::SweptCall&, bool ok) {
        EXPECT_EQ(ok ? new_text : old_text, FileText("1.gps"));
        EXPECT_TRUE(mfptest::StrayTemporaries(host_).empty());
      },
      {mfptest::kFileCalls});
  // A sweep in which nothing failed would pass the checks above without testing them.
  EXPECT_GT(report.road_failed, 0u);
}

// A load of a saved profile, failed at each call in turn (every kind): no crash, the profile
// file is left as it was, and a load afterwards gives what a load on a fresh start gives.
TEST_F(ProfileTest, ALoadFailedAtAnyCallLeavesTheProfileAndTheNextLoadWhole) {
  SetStateOf(u"1006", u"E");
  ASSERT_EQ(1, profile_.SaveProfile(context_, path_));
  const std::string saved = FileText("1.gps");
  // The reference comes from a load without faults rather than from the states before it, since a
  // load may adjust what it reads, for example a paper source that no longer fits.
  profile_.LoadProfile(path_, context_);
  const std::u16string loaded = StateOf(u"18050") + u"|" + StateOf(u"18051") + u"|" + StateOf(u"2207");
  const auto report = mfptest::SweepCalls(
      "profile load", [&] { WriteText("1.gps", saved); },
      [&] {
        profile_.LoadProfile(path_, context_);
        // The load's outcome is not judged here; the check afterwards decides by the file and by a
        // second load.
        return true;
      },
      [&](const mfptest::SweptCall&, bool) {
        EXPECT_EQ(saved, FileText("1.gps"));
        profile_.LoadProfile(path_, context_);
        EXPECT_EQ(loaded, StateOf(u"18050") + u"|" + StateOf(u"18051") + u"|" + StateOf(u"2207"));
      });
  EXPECT_GT(report.failed, 0u);
}

// Just the keys present in the file are stored. The -1 put in each variable beforehand shows which
// were left alone, and the result is 1 although three margins are missing.
TEST_F(ProfileTest, CustomMarginsOfAProfile) {
  WriteText("1.gps",
            "[ValidProfile]\r\nValid=1\r\n[Custom Margin Left]\r\nCustom Margin Left=5\r\n"
            "[Custom Margin Unit]\r\nCustom Margin Unit=2\r\n");
  std::int16_t left = -1, right = -1, top = -1, bottom = -1, unit = -1;
  EXPECT_EQ(1, profile_.ReadCustomMargins(&left, &right, &top, &bottom, &unit, path_));
  EXPECT_EQ(5, left);
  EXPECT_EQ(2, unit);
  EXPECT_EQ(-1, right);
  EXPECT_EQ(-1, top);
  EXPECT_EQ(-1, bottom);
}

}  // namespace

namespace {

// The shipped profile among the printer's files: the engine's start applies it to the factory
// defaults through the profile handler.
class ShippedProfileTest : public drvtest::ContextTest {
 protected:
  void SetUp() override {
    drvtest::ContextTest::SetUp();
    RegisterPreviewPanels();  // as the deliverable's attach does
  }
  // Binary mode keeps the line ends, so the text placed among the printer's files equals the
  // shipped file byte for byte.
  static std::string Shipped() {
    std::ifstream in(SHIPPED_PROFILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ShippedProfileTest, OursIsValidAndKeepsTheFactoryDefaults) {
  // The factory defaults without a shipped profile.
  std::vector<BYTE> without;
  {
    CMediator& m = Mediator(previewtest::ProfilePrinter());
    const BYTE* p = DriverDefaults(&m)->devmode.PrivateBytes();
    // The bytes are copied because p points into data reached through this mediator, which is
    // reset on the next line.
    without.assign(p, p + kPrivateDevmodeSize);
    mediator_.reset();  // frees the printer's libraries before its files are replaced
  }
  mfptest::PrinterBuilder b = previewtest::ProfilePrinter();
  b.Replace().DependentFile(u"prndrvpr.gps", mfptest::FileContent::Text(Shipped()));
  CMediator& m = Mediator(b);
  CDriverProfileHandler profile;
  EXPECT_EQ(1, profile.IsValidProfile(m.Services().FindDriverFile(printer_, u"prndrvpr.gps")));
  const BYTE* p = DriverDefaults(&m)->devmode.PrivateBytes();
  // The casts make a mismatch print as numbers instead of characters.
  for (std::size_t i = 0; i < kPrivateDevmodeSize; ++i) EXPECT_EQ(int(without[i]), int(p[i])) << "private offset " << i;
  ConstPrivateDevmode pd(p);
  EXPECT_EQ(2, pd.CustomMarginUnits());
  EXPECT_EQ(120, pd.CustomMargins()[0]);
  // The mask keeps the lowest three bits, so the other flags in the field do not affect the check.
  EXPECT_EQ(4, pd.ImageQualityFlags() & 7) << "smoothing";
  EXPECT_EQ(u"E21111", m.GetDataLayer()->GetControlInfo(u"18693")->default_value);
}

TEST_F(ShippedProfileTest, ControlSectionsBecomeTheDefaults) {
  mfptest::PrinterBuilder b = previewtest::ProfilePrinter();
  std::string text = Shipped();
  const std::size_t twin = text.find("Twin Color=0");
  // This stops the test if the key is gone from the shipped profile; replace would throw if given
  // npos.
  ASSERT_NE(std::string::npos, twin);
  // 12 is the length of "Twin Color=0". Searching with the "=0" skips the section header, which
  // holds the same name.
  text.replace(twin, 12, "Twin Color=1");
  // Both controls get a state that differs from their default. 18693 takes it over, while 18607
  // keeps E2111 because its profile flag is 0.
  text += "[18693]\r\n18693=E12111\r\n[18607]\r\n18607=E1211\r\n";
  b.DependentFile(u"prndrvpr.gps", mfptest::FileContent::Text(text));
  CMediator& m = Mediator(b);
  EXPECT_EQ(u"E12111", m.GetDataLayer()->GetControlInfo(u"18693")->default_value);
  EXPECT_EQ(u"E2111", m.GetDataLayer()->GetControlInfo(u"18607")->default_value) << "profile flag 0";
  EXPECT_EQ(1, ConstPrivateDevmode(DriverDefaults(&m)->devmode.PrivateBytes()).TwinColor());
}

}  // namespace
