// The profile panel on the six document tabs of a real sheet: saving under a new name, the
// name dialog's refusals, the full list and its temporary profile, the overwrite question,
// choosing a profile (the six combo boxes in step, the job's entries cleared) and deleting.
#include "prnpreview/profile_panel.h"

#include <cstring>
#include <functional>
#include <optional>

#include "plat/testing/automation.h"
#include "plat/testing/faults.h"
#include "plat/testing/draws.h"
#include "preview_fixture.h"
#include "prndriver/sheets.h"
#include "prnpreview/name_list.h"
#include "prnpreview/register.h"
#include "win/compstui.h"
#include "win/winuser.h"

namespace ui = plat::automation;

namespace {

class ProfilePanelTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    drvtest::DriverTest::SetUp();
    RegisterPreviewPanels();
    InstallAndOpen(previewtest::ProfilePrinter());
    session_.emplace([](const std::string& why) { ADD_FAILURE() << why; });
    list_.Printer = printer_;
    WCHAR folder[260] = {};
    ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
    host_ = Host("drive_c/Users/tester/Korvath/QTR-5165/PS3");
  }
  void TearDown() override {
    session_.reset();
    plat::ClearScriptedDraws();
    drvtest::DriverTest::TearDown();
  }
  // Profiles "P01" ... listed, each with a file of its own (file numbers from 1000).
  void MakeProfiles(int n, const std::u16string& extra = u"") {
    for (int i = 0; i < n; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "P%02d", i + 1);
      const std::u16string display = i == n - 1 && !extra.empty() ? extra : plat::FromUtf8(name);
      const std::string file = std::to_string(1000 + i) + ".gps";
      std::ofstream(host_ / file) << "[ValidProfile]\r\nValid=1\r\n[18693]\r\n18693=E12111\r\n";
      ASSERT_EQ(1, AddProfile(&list_, display.c_str(), plat::FromUtf8(file).c_str()));
    }
  }
  void InSheet(const std::function<void(ui::SheetDriver&, UIContext*)>& script) {
    header_ = {sizeof header_, 0, printer_, name_.data(), nullptr, out_.Public(), 4088, DM_PROMPT | DM_COPY};
    ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
      auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
      script(d, c);
      if (d.IsOpen()) d.Cancel();
    });
    DWORD r = 0;
    CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }
  // The panel of document tab `index`.
  static ui::DialogDriver Panel(UIContext* c, int index) {
    HWND tab = c->TabWindows[static_cast<std::size_t>(index)];
    for (HWND child = GetWindow(tab, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (GetDlgItem(child, kProfileCombo)) return ui::DialogDriver(child);
    ADD_FAILURE() << "no profile panel on tab " << index;
    return ui::DialogDriver(nullptr);
  }
  // Every panel's selected text and Delete state, "text/1" or "text/0".
  static std::vector<std::u16string> Selections(UIContext* c) {
    std::vector<std::u16string> s;
    for (int i = 0; i < 6; ++i) {
      ui::DialogDriver p = Panel(c, i);
      const HWND combo = GetDlgItem(p.hwnd(), kProfileCombo);
      const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      WCHAR text[80] = {};
      if (at >= 0) SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
      s.push_back(std::u16string(plat::U16View(text)) + (p.Enabled(kDeleteProfileButton) ? u"/1" : u"/0"));
    }
    return s;
  }
  // For each answer: the name dialog takes `name`, then the overwrite question gets the answer.
  void ExpectNameThenOverwrite(const std::u16string& name, std::initializer_list<int> answers) {
    for (int answer : answers) {
      session_->ExpectDialog(141, [name](ui::DialogDriver& d) {
        d.Type(18595, name);
        d.Click(18596);
      });
      session_->ExpectDialog(144, [answer](ui::DialogDriver& d) { d.Click(answer); });
    }
  }
  static std::vector<std::u16string> Six(const std::u16string& s) { return std::vector<std::u16string>(6, s); }
  std::vector<std::u16string> Listed() {
    std::vector<std::u16string> names;
    std::vector<BYTE> bytes(3334);
    DWORD n = 0;
    if (ReadProfileList(&list_, bytes.data(), &n))
      for (const NameFileEntry& e : DecodeNameList(bytes.data(), n)) names.push_back(e.display_name);
    return names;
  }

  UIContext list_;
  std::filesystem::path host_;
  std::u16string name_ = u"P1";
  DevmodeBuffer out_;
  DOCUMENTPROPERTYHEADER header_{};
  std::optional<ui::Session> session_;
};

// With 19 profiles the name dialog: the no-profile and temporary names in any case keep OK
// disabled; a new name is saved and shown selected on every tab.
TEST_F(ProfilePanelTest, SaveUnderANewName) {
  MakeProfiles(19);
  plat::ScriptDraws({77});
  std::vector<bool> ok_enabled;
  std::u16string title;
  session_->ExpectDialog(141, [&](ui::DialogDriver& d) {
    title = ui::ReadText(d.hwnd());
    ok_enabled.push_back(d.Enabled(18596));
    for (const char16_t* refused : {u"nONE", u"temporary PROFILE", u""}) {
      d.Type(18595, refused);
      ok_enabled.push_back(d.Enabled(18596));
      d.SetText(18595, u"");
    }
    d.Type(18595, u"Office");
    ok_enabled.push_back(d.Enabled(18596));
    d.Click(18596);
  });
  InSheet([&](ui::SheetDriver&, UIContext* c) {
    EXPECT_EQ(Six(u"None/0"), Selections(c)) << "item 0 of a fresh panel is string 4159";
    Panel(c, 2).Click(kSaveProfileButton);
    EXPECT_EQ(Six(u"Office/1"), Selections(c));
  });
  EXPECT_EQ(u"Profile Name", title);
  EXPECT_EQ((std::vector<bool>{false, false, false, false, true}), ok_enabled);
  const std::vector<std::u16string> listed = Listed();
  ASSERT_EQ(20u, listed.size());
  EXPECT_EQ(u"Office", listed.back());
  EXPECT_TRUE(std::filesystem::exists(host_ / "77.gps"));
}

// With 20 profiles the full dialog saves the temporary profile (a 21st) and leaves "None"
// selected.
TEST_F(ProfilePanelTest, FullListSavesTheTemporaryProfile) {
  MakeProfiles(20);
  plat::ScriptDraws({5});
  std::u16string full_title, full_text;
  session_->ExpectDialog(142, [&](ui::DialogDriver& d) {
    full_title = ui::ReadText(d.hwnd());
    full_text = d.Text(18703);
    d.Ok();
  });
  InSheet([&](ui::SheetDriver&, UIContext* c) {
    Panel(c, 0).Click(kSaveProfileButton);
    EXPECT_EQ(Six(u"None/0"), Selections(c));
  });
  EXPECT_EQ(u"Profile Full", full_title);
  EXPECT_EQ(0u, full_text.find(u"Maximum number of profiles exceeded."));
  const std::vector<std::u16string> listed = Listed();
  ASSERT_EQ(21u, listed.size());
  EXPECT_EQ(u"Temporary Profile", listed.back());
}

// With 20 profiles including the temporary one, choosing it and saving under a name replaces
// it: the list holds 20 again.
TEST_F(ProfilePanelTest, SavingOverTheTemporaryProfile) {
  MakeProfiles(20, u"Temporary Profile");
  plat::ScriptDraws({6});
  session_->ExpectDialog(141, [](ui::DialogDriver& d) {
    d.Type(18595, u"Kept");
    d.Click(18596);
  });
  InSheet([&](ui::SheetDriver&, UIContext* c) {
    Panel(c, 3).Choose(kProfileCombo, u"Temporary Profile");
    EXPECT_EQ(Six(u"Temporary Profile/1"), Selections(c));
    Panel(c, 3).Click(kSaveProfileButton);
    EXPECT_EQ(Six(u"Kept/1"), Selections(c));
  });
  const std::vector<std::u16string> listed = Listed();
  EXPECT_EQ(20u, listed.size());
  EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), u"Temporary Profile"));
  EXPECT_FALSE(std::filesystem::exists(host_ / "1019.gps")) << "the temporary profile's file";
  EXPECT_TRUE(std::filesystem::exists(host_ / "6.gps"));
}

// The temporary profile chosen and saved under a listed name: "Overwrite?" too. Cancel saves
// nothing; OK leaves one record of the name, with the new file, and no temporary profile.
TEST_F(ProfilePanelTest, SavingTheTemporaryProfileUnderAListedName) {
  MakeProfiles(20, u"Temporary Profile");
  plat::ScriptDraws({50, 51});
  ExpectNameThenOverwrite(u"P01", {IDCANCEL, IDOK});
  InSheet([&](ui::SheetDriver&, UIContext* c) {
    Panel(c, 1).Choose(kProfileCombo, u"Temporary Profile");
    Panel(c, 1).Click(kSaveProfileButton);
    EXPECT_EQ(20u, Listed().size()) << "Cancel";
    EXPECT_TRUE(std::filesystem::exists(host_ / "1019.gps"));
    Panel(c, 1).Choose(kProfileCombo, u"Temporary Profile");
    Panel(c, 1).Click(kSaveProfileButton);
    EXPECT_EQ(Six(u"P01/1"), Selections(c));
  });
  const std::vector<std::u16string> listed = Listed();
  EXPECT_EQ(19u, listed.size());
  EXPECT_EQ(1, std::count(listed.begin(), listed.end(), u"P01"));
  EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), u"Temporary Profile"));
  WCHAR path[260] = {};
  ASSERT_EQ(1, GetProfilePath(&list_, u"P01", path));
  EXPECT_NE(std::u16string::npos, std::u16string(plat::U16View(path)).find(u"\\50.gps"));
  EXPECT_FALSE(std::filesystem::exists(host_ / "1000.gps")) << "the old P01";
  EXPECT_FALSE(std::filesystem::exists(host_ / "1019.gps")) << "the temporary profile";
}

// An existing name asks "Overwrite?": Cancel saves nothing; OK gives the profile a new file.
TEST_F(ProfilePanelTest, OverwriteQuestion) {
  MakeProfiles(2);
  plat::ScriptDraws({40, 41});
  ExpectNameThenOverwrite(u"P01", {IDCANCEL, IDOK});
  InSheet([&](ui::SheetDriver&, UIContext* c) {
    Panel(c, 0).Click(kSaveProfileButton);
    EXPECT_TRUE(std::filesystem::exists(host_ / "1000.gps"));
    EXPECT_FALSE(std::filesystem::exists(host_ / "40.gps"));
    Panel(c, 0).Click(kSaveProfileButton);
  });
  EXPECT_FALSE(std::filesystem::exists(host_ / "1000.gps"));
  WCHAR path[260] = {};
  ASSERT_EQ(1, GetProfilePath(&list_, u"P01", path));
  EXPECT_NE(std::u16string::npos, std::u16string(plat::U16View(path)).find(u"\\40.gps"));
  EXPECT_EQ(2u, Listed().size());
}

// An overwrite whose list cannot be rewritten (the new list cannot replace the old one) saves
// nothing and keeps the old profile: its record and its file stay, the new file goes.
TEST_F(ProfilePanelTest, OverwriteThatCannotBeListedKeepsTheOldProfile) {
  MakeProfiles(2);
  plat::ScriptDraws({42});
  plat::FailNthCall(plat::FaultCall::FileMove, 2);  // the profile's own move, then the list's
  session_->ExpectDialog(141, [](ui::DialogDriver& d) {
    d.Type(18595, u"P01");
    d.Click(18596);
  });
  session_->ExpectDialog(144, [](ui::DialogDriver& d) { d.Click(IDOK); });
  InSheet([&](ui::SheetDriver&, UIContext* c) { Panel(c, 0).Click(kSaveProfileButton); });
  plat::ClearCallFaults();
  EXPECT_TRUE(std::filesystem::exists(host_ / "1000.gps")) << "the replaced profile's file";
  EXPECT_FALSE(std::filesystem::exists(host_ / "42.gps"));
  WCHAR path[260] = {};
  ASSERT_EQ(1, GetProfilePath(&list_, u"P01", path));
  EXPECT_NE(std::u16string::npos, std::u16string(plat::U16View(path)).find(u"\\1000.gps"));
  EXPECT_EQ((std::vector<std::u16string>{u"P01", u"P02"}), Listed());
}

// Choosing a profile loads it and keeps the six panels in step; the scheduled time the user
// entered is cleared; Delete asks and removes the profile.
TEST_F(ProfilePanelTest, ChooseAndDelete) {
  MakeProfiles(2);
  std::u16string confirm;
  session_->ExpectDialog(143, [&](ui::DialogDriver& d) {
    confirm = ui::ReadText(d.hwnd()) + u"|" + d.Text(IDOK) + u"|" + d.Text(IDCANCEL);
    d.Ok();
  });
  InSheet([&](ui::SheetDriver&, UIContext* c) {
    c->Mediator->GetInterfaceHandler(102)->SetComboValue(18693, 2);
    PrivateDevmode(c->PrivateDevmode).ScheduleTime().Set(u"12:00");
    c->ScheduleChosen = 1;
    Panel(c, 4).Choose(kProfileCombo, u"P02");
    EXPECT_EQ(Six(u"P02/1"), Selections(c));
    // Loaded; without a box on the device its store-to-box mode is unavailable.
    EXPECT_EQ(u"E12101", c->Mediator->GetState(u"18693")->GetValue());
    EXPECT_EQ(u"", PrivateDevmode(c->PrivateDevmode).ScheduleTime().Get());
    EXPECT_EQ(0, c->ScheduleChosen);
    Panel(c, 1).Click(kDeleteProfileButton);
    EXPECT_EQ(Six(u"None/0"), Selections(c));
  });
  EXPECT_EQ(u"Confirm Delete|&Yes|&No", confirm);
  EXPECT_EQ((std::vector<std::u16string>{u"P01"}), Listed());
  EXPECT_FALSE(std::filesystem::exists(host_ / "1001.gps"));
}

}  // namespace
