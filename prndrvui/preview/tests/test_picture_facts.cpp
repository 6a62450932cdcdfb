// What the composed preview reads from the sheet: the installed hole punch unit from the list's
// state and items, the release text of the mediator's resource library, and nothing at all
// without the context's profile panel.
#include "prnpreview/picture_facts.h"

#include "driver_fixture.h"
#include "model_bytes.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "plat/unicode.h"

namespace {

class PictureFacts : public drvtest::ContextTest {
 protected:
  void SetUp() override {
    drvtest::ContextTest::SetUp();
    drvtest::Pieces p;
    p.model = false;
    mfptest::PrinterBuilder b = drvtest::ContextPrinter(p);
    b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(
                                         drvtest::ModelBytesOfFile(std::string(PREVIEW_TEST_DATA) + "/picture.model")));
    CMediator& m = Mediator(b);
    GetCurrentOrDefaultDevmode(printer_, devmode_.Public(), devmode_.PrivateBytes(), &m);
    context_ = CreateUIContext(printer_, printer_, devmode_.Public(), devmode_.PrivateBytes(), &m);
    ASSERT_NE(nullptr, context_);
  }
  void TearDown() override {
    FreeUIContext(context_);
    drvtest::ContextTest::TearDown();
  }
  DevmodeBuffer devmode_;
  UIContext* context_ = nullptr;
};

// The unit is named by the chosen item's string id, not by its device value (the model's
// values 0 to 4 differ from the ids).
TEST_F(PictureFacts, PunchUnitIsTheStringIdOfTheChosenItem) {
  const struct {
    const char16_t* state;
    int unit;
  } cases[] = {
      {u"E21111", 4225}, {u"E11211", 4229}, {u"E11121", 4227},
      {u"E11112", 4228}, {u"E12121", 4226},                   // the first '2' counts
      {u"D11211", 4229},                                      // a disabled list still names its unit
      {u"E11111", 0},    {u"2", 0},         {u"E111112", 0},  // none chosen, no item, past the items
      {u"", 0},
  };
  CState* state = mediator_->GetState(u"18010");
  ASSERT_NE(nullptr, state);
  for (const auto& c : cases) {
    state->SetValue(c.state);
    EXPECT_EQ(c.unit, ChosenPunchUnit(context_)) << plat::ToUtf8(c.state);
  }
  EXPECT_EQ(0, ChosenPunchUnit(nullptr));
}

TEST_F(PictureFacts, ReleaseTextAndNoFactsWithoutTheProfilePanel) {
  EXPECT_EQ(u"Release at Copier Panel", MediatorText(context_, kReleaseAtPanelText));
  EXPECT_EQ(u"", MediatorText(nullptr, kReleaseAtPanelText));
  FinishingFacts facts;
  facts.punch_unit = 7;
  ASSERT_EQ(nullptr, context_->ProfilePanel);
  EXPECT_FALSE(GatherFinishingFacts(context_, &facts));
  EXPECT_FALSE(GatherFinishingFacts(nullptr, &facts));
  EXPECT_EQ(7, facts.punch_unit);
  std::u16string scale;
  EXPECT_FALSE(BasicScaleText(context_, &scale));  // no Basic tab window
}

}  // namespace
