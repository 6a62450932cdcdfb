// The overlay name dialog (145), the list-full notice (142) and the overwrite question (144) as
// a person answers them, and what they leave in the overlay list and the private part.
#include "prnpreview/overlay.h"

#include <cstring>

#include "plat/testing/automation.h"
#include "plat/testing/draws.h"
#include "preview_fixture.h"
#include "prndriver/apply.h"
#include "prnhandlers/dialogs.h"
#include "prnpreview/name_list.h"
#include "win/winuser.h"

namespace ui = plat::automation;

namespace {

using previewtest::EffectPanel;
using previewtest::PrintJobPanel;

class OverlayTest : public previewtest::ContextFixture {
 protected:
  void SetUp() override {
    previewtest::ContextFixture::SetUp();
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    context_->Dialogs.PrintJob = &job_;
    context_->Dialogs.Effect = &effect_;
    combo_ = CreateWindowExW(0, u"COMBOBOX", u"", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, combo_);
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"None"));
    CObserver* o = M().FindObserver(u"18005");
    ASSERT_NE(nullptr, o);
    o->control_window = combo_;
    SetPrintMode(9);
    context_->JobSettings->StoreToBox = 1;
  }
  void TearDown() override {
    if (CObserver* o = M().FindObserver(u"18005")) o->control_window = nullptr;
    DestroyWindow(combo_);
    context_->Dialogs = {};
    session_.reset();
    plat::ClearScriptedDraws();
    previewtest::ContextFixture::TearDown();
  }
  void SetPrintMode(int mode) { M().GetInterfaceHandler(102)->SetComboValue(18693, mode); }
  // The name dialog answered: `name` typed, then OK (and Cancel when it stays open).
  void ExpectNameDialog(std::u16string name, bool ok = true, bool stays_open = false) {
    session_->ExpectDialog(145, [=, this](ui::DialogDriver& d) {
      title_ = ui::ReadText(d.hwnd());
      label_ = d.Text(18618);
      initial_ = d.Text(18619);
      buttons_ = d.Text(18620) + u"|" + d.Text(18621);
      d.SetText(18619, name);
      d.Click(ok ? 18620 : 18621);
      if (stays_open) {
        still_open_ = IsWindow(d.hwnd()) && IsWindowVisible(d.hwnd());
        d.Click(18621);
      }
    });
  }
  std::vector<BYTE> List(std::initializer_list<std::pair<std::u16string, std::u16string>> entries) {
    std::vector<BYTE> bytes;
    for (const auto& [d, f] : entries) {
      const std::vector<BYTE> r = EncodeNameFileEntry(d, f);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
  }

  std::optional<ui::Session> session_;
  PrintJobPanel job_;
  EffectPanel effect_;
  HWND combo_ = nullptr;
  std::u16string title_, label_, initial_, buttons_;
  bool still_open_ = false;
};

TEST_F(OverlayTest, PreconditionsOfThePrompt) {
  EXPECT_EQ(0, PromptNewOverlayName(nullptr, nullptr));
  context_->Dialogs.Effect = nullptr;
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  context_->Dialogs.Effect = &effect_;
  context_->Dialogs.PrintJob = nullptr;
  EXPECT_EQ(1, PromptNewOverlayName(context_, nullptr));
}

// A new name in overlay mode: the list gains its record and the private part names the file
// the job writes, its base name and the work folder; store to box is cleared.
TEST_F(OverlayTest, NewNamePreparesTheOverlayJob) {
  plat::ScriptDraws({4321});
  std::memcpy(context_->OverlayDisplayName, u"last", 10);
  ExpectNameDialog(u"Letterhead");
  EXPECT_EQ(1, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(u"Overlay Image Name", title_);
  EXPECT_EQ(u"&Overlay Image Name:", label_);
  EXPECT_EQ(u"last", initial_) << "the name typed last";
  EXPECT_EQ(u"OK|Cancel", buttons_);
  EXPECT_EQ(List({{u"Letterhead", u"4321.ops"}}), FileBytes("ovlNmFl.flo"));
  EXPECT_EQ(1, context_->OverlayNameChosen);
  EXPECT_EQ(u"Letterhead", plat::U16View(context_->OverlayDisplayName));
  EXPECT_EQ(1, Private().OverlayMode());
  EXPECT_EQ(u"4321.ops", Private().OverlayName().Get());
  EXPECT_EQ(u"4321", Private().WatermarkFile().Get()) << "the base name at 208";
  EXPECT_EQ(work_, Private().OverlayFile().Get()) << "the folder at 2844";
  EXPECT_EQ(work_, plat::U16View(context_->OverlayPath));
  EXPECT_EQ(0, context_->JobSettings->StoreToBox);
}

// The print-job panel's "..." button in overlay mode asks for the new overlay's name.
TEST_F(OverlayTest, TheDetailsButtonOfOverlayModeAsksForTheName) {
  plat::ScriptDraws({4321});
  ExpectNameDialog(u"Letterhead");
  M().AttachContext(context_);  // as the sheet's load does
  M().GetInterfaceHandler(102)->OnControlNotify(u"18698", BN_CLICKED);
  EXPECT_EQ(u"Overlay Image Name", title_);
  EXPECT_EQ(1, context_->OverlayNameChosen);
  EXPECT_EQ(u"Letterhead", plat::U16View(context_->OverlayDisplayName));
  EXPECT_EQ(u"4321.ops", Private().OverlayName().Get());
}

// Outside overlay mode the record is added but the private part is left alone.
TEST_F(OverlayTest, OtherPrintModeOnlyAddsTheRecord) {
  SetPrintMode(1);
  plat::ScriptDraws({77});
  Private().OverlayMode() = 0;
  ExpectNameDialog(u"Form");
  EXPECT_EQ(1, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(List({{u"Form", u"77.ops"}}), FileBytes("ovlNmFl.flo"));
  EXPECT_EQ(0, Private().OverlayMode());
  EXPECT_EQ(u"", Private().OverlayName().Get());
  EXPECT_EQ(1, context_->JobSettings->StoreToBox);
}

// Cancel, an empty name, "None" in any case.
TEST_F(OverlayTest, RefusedAnswers) {
  Private().OverlayMode() = 2;
  ExpectNameDialog(u"ignored", false);
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(0, Private().OverlayMode());
  EXPECT_EQ(0, context_->OverlayNameChosen);

  ExpectNameDialog(u"", true, true);
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  EXPECT_TRUE(still_open_) << "an empty name keeps the dialog open";

  ExpectNameDialog(u"nONe");
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(0, context_->OverlayAccepted);
  EXPECT_EQ(1, context_->OverlayNameChosen) << "the request stays, named \"nONe\"";
  EXPECT_TRUE(FileBytes("ovlNmFl.flo").empty()) << "no record for the no-overlay item";
}

// A name that exists: OK replaces the old overlay (its file and record), Cancel withdraws the
// request and keeps the list.
TEST_F(OverlayTest, OverwriteQuestion) {
  ASSERT_EQ(1, AddOverlay(context_, u"Form", u"5.ops"));
  std::ofstream(host_ / "5.ops") << "old";
  ExpectNameDialog(u"Form");
  std::u16string question, question_title;
  session_->ExpectDialog(144, [&](ui::DialogDriver& d) {
    question_title = ui::ReadText(d.hwnd());
    question = d.Text(18604);
    d.Cancel();
  });
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(u"Overwrite?", question_title);
  EXPECT_EQ(u"This name already exists. Do you want to overwrite it?", question);
  EXPECT_EQ(0, context_->OverlayNameChosen);
  EXPECT_EQ(0, Private().OverlayMode());
  EXPECT_EQ(List({{u"Form", u"5.ops"}}), FileBytes("ovlNmFl.flo"));

  plat::ScriptDraws({6});
  ExpectNameDialog(u"Form");
  session_->ExpectDialog(144, [](ui::DialogDriver& d) { d.Ok(); });
  EXPECT_EQ(1, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(List({{u"Form", u"6.ops"}}), FileBytes("ovlNmFl.flo"));
  EXPECT_FALSE(std::filesystem::exists(host_ / "5.ops"));
  EXPECT_EQ(u"6.ops", Private().OverlayName().Get());
}

// With 20 overlays listed beside "None" the notice shows and the request is not accepted.
TEST_F(OverlayTest, FullList) {
  for (int i = 1; i < 20; ++i) SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  plat::ScriptDraws({8});
  ExpectNameDialog(u"Twentieth");
  EXPECT_EQ(1, PromptNewOverlayName(context_, nullptr)) << "the 20th overlay";
  SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  context_->OverlayAccepted = 1;
  std::u16string title, text;
  session_->ExpectDialog(142, [&](ui::DialogDriver& d) {
    title = ui::ReadText(d.hwnd());
    text = d.Text(18703);
    d.Ok();
  });
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  EXPECT_EQ(u"Overlay Image Full", title);
  EXPECT_EQ(u"Maximum number of Overlay Images exceeded.Please retry after deleting some Overlay Images.", text);
  EXPECT_EQ(0, context_->OverlayAccepted);
}

// No free file name: the job is not prepared and the list is untouched.
TEST_F(OverlayTest, NoFreeFileName) {
  std::ofstream(host_ / "3.ops") << "x";
  plat::ScriptDraws(std::vector<int>(50, 3));
  ExpectNameDialog(u"Form");
  EXPECT_EQ(0, PromptNewOverlayName(context_, nullptr));
  EXPECT_TRUE(FileBytes("ovlNmFl.flo").empty());
  EXPECT_EQ(0, Private().OverlayMode());
}

TEST_F(OverlayTest, PrepareRefusesNamesNotOurs) {
  const std::pair<std::u16string, int> cases[] = {
      {u"12.ops", 1}, {u"", 0}, {u"..\\x.ops", 0}, {u"C:\\Windows\\1.ops", 0}, {u"12.gps", 0}};
  for (const auto& [name, ok] : cases) {
    Private().OverlayName().Clear();
    EXPECT_EQ(ok, PrepareOverlayJob(context_, name.c_str())) << plat::ToUtf8(name);
    EXPECT_EQ(ok ? name : u"", Private().OverlayName().Get());
  }
}

}  // namespace
