// The Effect handlers: the panel's options and choices between the states and the device mode,
// the overlay choice by the overlay list, and the frame's reset of the panel.
#include "handler_fixture.h"
#include "overlay_fixture.h"
#include "plat/unicode.h"
#include "prnpreview/name_list.h"
#include "win/fileapi.h"
#include "win/handleapi.h"

namespace {

using namespace hdltest;

constexpr int kWatermark = 18089, kFirstPage = 18237, kOverlay = 18005, kOverlayOver = 18617, kRotate = 18002;
constexpr int kMirror = 18043, kNegative = 18045;

class EffectHandlerTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    Start("effect.model");
  }
  CInterfaceHandler* Panel() { return Handler(158); }
};

// The options' bits: mirror is kept while its control is disabled; negative always reaches
// the output flags, the job flags only while the control is enabled.
TEST_F(EffectHandlerTest, OptionsLandInTheirBitsByTheirEnableStates) {
  struct Case {
    const char16_t *mirror, *negative;
    std::uint32_t job_flags_before, job_flags, output_negative;
  };
  const Case cases[] = {
      {u"E1", u"E1", 0, 0x18, 0x80},
      {u"D1", u"E1", 0, 0x10, 0x80},     // mirror disabled: its bit stays clear
      {u"D0", u"E0", 0x08, 0x08, 0},     // ... or set
      {u"E0", u"D1", 0x10, 0x00, 0x80},  // negative disabled: 0x10 cleared, 0x80 written
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.mirror, k.mirror + 2) + " " + std::string(k.negative, k.negative + 2));
    Private().JobFlags() = k.job_flags_before;
    Private().OutputFlags() = 0;
    SetState(kMirror, k.mirror);
    SetState(kNegative, k.negative);
    SetState(kRotate, u"E1");
    SetState(kFirstPage, u"E1");
    ASSERT_EQ(1, Panel()->SaveToDevmode());
    EXPECT_EQ(k.job_flags, Private().JobFlags() & 0x18u);
    EXPECT_EQ(k.output_negative, Private().OutputFlags() & 0x80u);
    EXPECT_EQ(k.output_negative, context_->JobSettings->OutputFlags & 0x80u);
    EXPECT_EQ(1, Private().Rotate180());
    EXPECT_EQ(1, Private().WatermarkFirstPageOnly());
  }
  Private().Rotate180() = 0;
  Private().JobFlags() = 0x08;
  Private().OutputFlags() = 0x80;
  ASSERT_EQ(1, Panel()->LoadFromDevmode());
  EXPECT_EQ(u"E0", State(kRotate));
  EXPECT_EQ(u"E1", State(kMirror));
  EXPECT_EQ(u"E1", State(kNegative));
}

// The overlay loads only for overlay kinds 0, 1, 2 and 4 outside an overlay job, and only when
// the file has a name in the list; its value is its 1-based position there.
TEST_F(EffectHandlerTest, TheOverlayChoiceLoadsByKindPrintModeAndList) {
  AddTestOverlays(context_);
  struct Case {
    std::int16_t kind;
    std::uint32_t mode;
    const char16_t* file;
    int value;
  };
  const Case cases[] = {
      {4, 1, u"202.ops", 2}, {2, 1, u"101.ops", 1}, {3, 1, u"202.ops", 0}, {4, 9, u"202.ops", 0}, {4, 1, u"999.ops", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(plat::ToUtf8(k.file) + " kind " + std::to_string(k.kind) + " mode " + std::to_string(k.mode));
    Private().OverlayMode() = k.kind;
    Private().PrintMode() = k.mode;
    Private().OverlayName().Set(k.file);
    ASSERT_EQ(1, Panel()->LoadFromDevmode());
    EXPECT_EQ(k.value, Panel()->GetDynamicComboValue(kOverlay));
  }
  std::vector<std::u16string> items;
  int selected = -2;
  Panel()->GetDynamicItems(u"18005", items, selected, 1, 0);
  EXPECT_EQ((std::vector<std::u16string>{u"Logo", u"Letterhead"}), items);
  EXPECT_EQ(-1, selected) << "999.ops has no name";
}

// The first overlay item clears the file name and the kind, and still copies "Print over the
// document" into the output flags.
TEST_F(EffectHandlerTest, NoOverlayClearsTheFileAndKeepsThePrintOverBit) {
  Private().OverlayMode() = 4;
  Private().OverlayName().Set(u"101.ops");
  SetState(kOverlay, u"E2C");
  SetState(kOverlayOver, u"E1");
  ASSERT_EQ(1, Panel()->SaveToDevmode());
  EXPECT_EQ(0, Private().OverlayMode());
  EXPECT_EQ(u"", Private().OverlayName().Get());
  EXPECT_EQ(0x200u, Private().OutputFlags() & 0x200u);
  EXPECT_EQ(0x200u, context_->JobSettings->OutputFlags & 0x200u);
}

// The watermark choice goes both ways through 1888; the items are the records' captions.
TEST_F(EffectHandlerTest, TheWatermarkChoiceIsTheRecordIndex) {
  // None, two watermarks and the template.
  context_->WatermarkList = std::make_unique<BYTE[]>(4 * kWatermarkRecordSize);
  std::memset(context_->WatermarkList.get(), 0, 4 * kWatermarkRecordSize);
  for (const auto& [i, caption] : {std::pair{1, u"Draft"}, std::pair{2, u"Copy"}})
    std::memcpy(context_->WatermarkList.get() + i * kWatermarkRecordSize + 4, caption,
                2 * std::char_traits<char16_t>::length(caption));
  context_->WatermarkCapacity = 4;
  context_->WatermarkCount = 3;
  Private().WatermarkIndex() = 1;
  ASSERT_EQ(1, Panel()->LoadFromDevmode());
  EXPECT_EQ(1, context_->CurrentWatermark);
  EXPECT_EQ(1, Panel()->GetDynamicComboValue(kWatermark));
  EXPECT_EQ(1, Handler(106)->GetDynamicComboValue(kWatermark)) << "the frame's handler reads it too";
  Private().WatermarkIndex() = 0;
  ASSERT_EQ(1, Panel()->SaveToDevmode());
  EXPECT_EQ(1, Private().WatermarkIndex());
  std::vector<std::u16string> items;
  int selected = -2;
  context_->CurrentWatermark = static_cast<std::int16_t>(context_->WatermarkCount + 1);
  Panel()->GetDynamicItems(u"18089", items, selected, 1, 0);
  EXPECT_EQ((std::vector<std::u16string>{u"Draft", u"Copy"}), items);
  EXPECT_EQ(-1, selected) << "past the spare record";
}

// Any notification of the frame puts the panel's states back to the model's.
TEST_F(EffectHandlerTest, TheFramesNotificationsResetThePanel) {
  SetState(kRotate, u"E1");
  SetState(kFirstPage, u"E1");
  Handler(106)->OnControlNotify(u"4711", BN_CLICKED);
  EXPECT_EQ(u"E0", State(kRotate));
  EXPECT_EQ(u"E0", State(kFirstPage));
}

}  // namespace
