// The port page without a network: discovery libraries that cannot search, the ways the page
// ends, a damaged spooler, the network browse for printers, and the Windows directory as the
// only place its libraries come from.
#include "page_fixture.h"

#include <cstdlib>
#include <fstream>

#include "mfptest/printer_builder.h"
#include "plat/filestream.h"
#include "plat/testing/machine.h"
#include "plat/testing/registry.h"
#include "win/fileapi.h"
#include "win/shlobj.h"
#include "win/wingdi.h"

namespace porttest {
namespace {

class PortPage : public PortPageRoot {};

// The page, opened and run to Continue of the message dialog; `then` runs in local-port mode.
void ContinueToLocalPorts(ui::Session& session, std::function<void(ui::DialogDriver&)> then) {
  session.ExpectDialog(kMessage, [](ui::DialogDriver& m) { m.Click(kContinue); });
  session.ExpectDialog(kPage, [then](ui::DialogDriver& d) {
    ui::Pump();
    then(d);
  });
}

struct StandInCase {
  const char* library;  // installed as "instdisc.dll"; "" for none
  bool failure_text;    // the message box of text 10026 comes before the message dialog
  const char* log;      // what the stand-in logged
};

TEST_F(PortPage, DiscoveryThatCannotSearchLeadsToTheMessageDialog) {
  const StandInCase cases[] = {
      {"instdiscstand0", true, ""},
      {"instdiscstand1", true, "DoNetworkDiscoveryInstaller 77\n"},
      {"", false, ""},
  };
  for (const StandInCase& c : cases) {
    SCOPED_TRACE(c.library);
    DeleteFileW(u"C:\\Windows\\instdisc.dll");
    DeleteFileW(u"C:\\INSTDISC.LOG");
    Install(c.library);
    ui::Session session(Failing());
    if (c.failure_text) session.ExpectMessageBox(LanguageText(10026), IDOK);
    bool message_after_box = false;
    session.ExpectDialog(kMessage, [&](ui::DialogDriver& m) {
      message_after_box = true;
      m.Click(kContinue);
    });
    session.ExpectDialog(kPage, [](ui::DialogDriver& d) {
      ui::Pump();
      d.Click(kCancel);
    });
    EXPECT_EQ(Launch(1, 1, 77), 0);
    EXPECT_TRUE(message_after_box);
    const auto boxes = session.MessageBoxes();
    ASSERT_EQ(boxes.size(), c.failure_text ? 1u : 0u);
    if (c.failure_text) {
      EXPECT_EQ(boxes[0].text, LanguageText(10026));
      EXPECT_EQ(boxes[0].caption, u"");
      EXPECT_TRUE(boxes[0].flags & MB_ICONERROR);
    }
    EXPECT_EQ(plat::ReadWholeFile(u"C:\\INSTDISC.LOG").value_or(""), c.log);
    FreeLibrary(page_);
    page_ = nullptr;
  }
}

struct EndCase {
  const char* name;
  std::function<void(ui::DialogDriver&)> end;
  std::int32_t result;
};

TEST_F(PortPage, OnlyNextStoresAndEachWayOutHasItsAnswer) {
  Install("");
  const EndCase cases[] = {
      {"Back", [](ui::DialogDriver& d) { d.Click(kBack); }, 2},
      {"Cancel", [](ui::DialogDriver& d) { d.Click(kCancel); }, 0},
      {"close box", [](ui::DialogDriver& d) { ui::Close(d.hwnd()); }, 0},
      {"Escape", [](ui::DialogDriver& d) { d.PressKey(kPath, VK_ESCAPE); }, 0},
      {"typed path, Next",
       [](ui::DialogDriver& d) {
         d.Click(kDevices);  // back to the network: searches again, answered below
         d.SetText(kPath, u"");
         d.Type(kPath, u"\\\\srv7\\queue");
         d.Click(kNext);
       },
       1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Korvath SelectPort");
    ui::Session session(Failing());
    if (c.result == 1) session.ExpectDialog(kMessage, [](ui::DialogDriver& m) { m.Click(kContinue); });
    ContinueToLocalPorts(session, c.end);
    EXPECT_EQ(Launch(1, 1, 4), c.result);
    const auto stored = StoredPort();
    EXPECT_EQ(stored.has_value(), c.result == 1);
    if (stored) EXPECT_EQ(stored->text, std::u16string(u"\\\\srv7\\queue") + u'\0');
  }
}

// The banner's title and subtitle: their texts with the blanks after them, in the dialog's font
// made 3 pixels taller and bold, and 1 pixel taller.
TEST_F(PortPage, TitleAndSubtitleHaveTheirBlanksAndFonts) {
  Install("");
  ui::Session session(Failing());
  std::u16string title, subtitle;
  LOGFONTW dialog{}, title_font{}, subtitle_font{};
  ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
    title = d.Text(kTitle);
    subtitle = d.Text(kSubtitle);
    auto font_of = [](HWND w, LOGFONTW* lf) {
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), sizeof *lf, lf);
    };
    font_of(d.hwnd(), &dialog);
    font_of(d.Control(kTitle), &title_font);
    font_of(d.Control(kSubtitle), &subtitle_font);
    d.Click(kCancel);
  });
  EXPECT_EQ(Launch(1, 1, 4), 0);
  EXPECT_EQ(title, LanguageText(10024) + std::u16string(88, u' '));
  EXPECT_EQ(subtitle, LanguageText(10025) + std::u16string(216, u' ') + u".");
  ASSERT_NE(dialog.lfHeight, 0);
  EXPECT_EQ(std::abs(title_font.lfHeight), std::abs(dialog.lfHeight) + 3);
  EXPECT_EQ(title_font.lfWeight, 700);
  EXPECT_EQ(std::abs(subtitle_font.lfHeight), std::abs(dialog.lfHeight) + 1);
  EXPECT_EQ(subtitle_font.lfWeight, 400);
}

TEST_F(PortPage, AnEmptyPathKeepsNextOffAndBackAndCancelFollowTheCall) {
  Install("");
  ui::Session session(Failing());
  bool next_with_text = false, next_empty = true, back = true, cancel = false;
  ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
    d.SetText(kPath, u"");
    next_empty = d.Enabled(kNext);
    d.Type(kPath, u"x");
    next_with_text = d.Enabled(kNext);
    back = d.Enabled(kBack);
    cancel = d.Enabled(kCancel);
    d.Click(kCancel);
  });
  EXPECT_EQ(Launch(0, 1, 4), 0);
  EXPECT_FALSE(next_empty);
  EXPECT_TRUE(next_with_text);
  EXPECT_FALSE(back);
  EXPECT_TRUE(cancel);
}

TEST_F(PortPage, ADamagedSpoolerDatabaseOffersOneEmptyEntry) {
  Install("");
  {
    std::ofstream damaged(Host("spooler.db"), std::ios::binary | std::ios::trunc);
    damaged << std::string(4096, 'x');
  }
  ui::Session session(Failing());
  std::vector<std::u16string> ports;
  bool next = true;
  std::u16string path = u"?";
  ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
    ports = d.Items(kCombo);
    next = d.Enabled(kNext);
    path = d.Text(kPath);
    d.Click(kCancel);
  });
  EXPECT_EQ(Launch(1, 1, 4), 0);
  EXPECT_EQ(ports, std::vector<std::u16string>{u""});
  EXPECT_FALSE(next);
  EXPECT_EQ(path, u"");
}

TEST_F(PortPage, ThePortChosenSinceTheLastDropDownStaysWhenTheComboLosesTheFocus) {
  Install("");
  ui::Session session(Failing());
  std::vector<int> kept, restored;
  std::u16string path_after_choice;
  ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
    HWND combo = d.Control(kCombo);
    // Chosen after a drop-down: kept when the focus leaves.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    d.Choose(kCombo, u"LPT2:");
    path_after_choice = d.Text(kPath);
    SetFocus(d.Control(kPath));
    kept = d.Selection(kCombo);
    // Dropped down and left without a choice: the entry of the drop-down comes back.
    SetFocus(combo);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    SetFocus(d.Control(kPath));
    restored = d.Selection(kCombo);
    d.Click(kCancel);
  });
  EXPECT_EQ(Launch(1, 1, 4), 0);
  EXPECT_EQ(path_after_choice, u"LPT2:");
  // Sorted: COM ports left out, so FILE:, LPT1:, LPT2:, LPT3:.
  EXPECT_EQ(kept, std::vector<int>{2});
  EXPECT_EQ(restored, std::vector<int>{2});
}

struct BrowseCase {
  const char* version;
  const char16_t* answer;  // the entry the person picks
  bool taken;
};

TEST_F(PortPage, BrowseOffersTheNetworkPrintersAndOnWindows6OnlyOnesThatOpen) {
  Install("");
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Office").Network(u"srv1").Port(u"IP_10.2.2.2").Install());
  const BrowseCase cases[] = {
      {"6.0.6002", u"\\\\srv1\\Office", true},
      {"10.0.19045", u"\\\\srv1\\Office", true},
      {"6.0.6002", u"\\\\srv1\\Gone", false},
  };
  for (const BrowseCase& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + plat::ToUtf8(c.answer));
    plat::SetMachineSetting("OSVersion", plat::FromAnsi(c.version));
    std::vector<std::string> failures;
    ui::Session session([&](const std::string& why) { failures.push_back(why); });
    ui::CommonDialogRequest asked;
    ui::ExpectCommonDialog(ui::CommonDialog::kFolder, [&](const ui::CommonDialogRequest& r) {
      asked = r;
      return ui::CommonDialogAnswer::Folder(c.answer);
    });
    std::u16string path;
    bool next = false;
    ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
      d.SetText(kPath, u"");
      d.Click(kBrowse);
      path = d.Text(kPath);
      next = d.Enabled(kNext);
      d.Click(kCancel);
    });
    EXPECT_EQ(Launch(1, 1, 4), 0);
    EXPECT_EQ(asked.title, u"Network Open");
    EXPECT_EQ(asked.initial_dir, u"\\\\");
    EXPECT_EQ(asked.flags, static_cast<DWORD>(BIF_BROWSEFORPRINTER));
    EXPECT_EQ(path, c.taken ? std::u16string(c.answer) : std::u16string());
    EXPECT_EQ(next, c.taken);
    EXPECT_EQ(failures.empty(), c.taken);
  }
}

// Values of any length come whole into their cells, and the path box takes the address as it
// stands. (Texts of 65,536 characters go through the caption below: the list view measures a
// cell's text again for every character its ellipsis cuts, minutes for one such cell under the
// sanitizers.)
TEST_F(PortPage, LongAndOddDeviceTextsComeThroughWhole) {
  Install("instdiscstand2");
  struct Row {
    std::string name, address, model;
  };
  const std::vector<Row> rows = {
      {std::string(255, 'n'), std::string(256, 'a'), "Model"},
      {std::string(259, 'n'), std::string(260, 'a'), "Model"},
      {std::string(1024, 'n'), std::string(1024, 'a'), std::string(4096, 'm')},
      {"line\\nbreak;and,separators=\"x\"", "10.0.0.1", "Model"},
      {"\xe3\x83\x97\xe3\x83\xaa\xe3\x83\xb3\xe3\x82\xbf", "fe80::1", "Model"},
  };
  std::string file;
  for (const Row& r : rows) file += r.name + "\t" + r.address + "\tFloor\t" + r.model + "\n";
  ASSERT_TRUE(plat::WriteWholeFile(u"C:\\INSTDISC.ROWS", file));
  ui::Session session(Failing());
  std::vector<std::vector<std::u16string>> shown;
  std::u16string path;
  session.ExpectDialog(kPage, [&](ui::DialogDriver& d) {
    ui::Pump();
    shown = d.Rows(kList);
    path = d.Text(kPath);
    d.Choose(kList, 2);
    d.Click(kNext);
  });
  EXPECT_EQ(Launch(1, 1, 4), 1);
  ASSERT_EQ(shown.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string name = rows[i].name;
    if (const auto at = name.find("\\n"); at != std::string::npos) name.replace(at, 2, "\n");
    EXPECT_EQ(shown[i].at(0), plat::FromUtf8(name)) << i;
    EXPECT_EQ(shown[i].at(1), plat::FromUtf8(rows[i].address)) << i;
    EXPECT_EQ(shown[i].at(3), plat::FromUtf8(rows[i].model)) << i;
  }
  EXPECT_EQ(path, u"\\\\" + plat::FromUtf8(rows[0].address) + u"\\print");
  const auto stored = StoredPort();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, u"\\\\" + std::u16string(1024, u'a') + u"\\print" + u'\0');
}

// A caption at the edges of its length, and one cut inside a double-byte character.
TEST_F(PortPage, CaptionsOfAnyLengthAndACutCharacter) {
  Install("");
  const std::string cut = "Setup \x83";  // a lead byte of code page 932 with nothing after it
  const struct {
    std::string caption;
    const char16_t* acp;
  } cases[] = {{std::string(255, 'c'), u"1252"},
               {std::string(260, 'c'), u"1252"},
               {std::string(1024, 'c'), u"1252"},
               {std::string(65536, 'c'), u"1252"},
               {cut, u"932"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption.size());
    plat::SetMachineSetting("ACP", c.acp);
    ui::Session session(Failing());
    std::u16string caption;
    ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
      caption = ui::ReadText(d.hwnd());
      d.Click(kCancel);
    });
    EXPECT_EQ(Launch(1, 1, 4, c.caption.c_str()), 0);
    if (c.caption == cut) EXPECT_EQ(caption.substr(0, 6), u"Setup ");
    else EXPECT_EQ(caption, plat::FromAnsi(c.caption));
  }
}

// Only the Windows directory's libraries count: a discovery or language library in the
// current directory or beside the installer is never loaded.
TEST_F(PortPage, LibrariesComeOnlyFromTheWindowsDirectory) {
  Install("");
  mfptest::InstallLibrary("instdiscstand1", u"C:\\Program Files\\Setup", u"instdisc.dll");
  mfptest::InstallLibrary("instdiscstand1", u"C:\\Work", u"instdisc.dll");
  mfptest::InstallLibrary("portlang", u"C:\\Work");
  DeleteFileW(u"C:\\Windows\\portlang.dll");
  SetCurrentDirectoryW(u"C:\\Work");
  ui::Session session(Failing());
  std::u16string next_text, current;
  ContinueToLocalPorts(session, [&](ui::DialogDriver& d) {
    next_text = d.Text(kNext);
    d.Click(kCancel);
  });
  EXPECT_EQ(Launch(1, 1, 4), 0);
  EXPECT_TRUE(session.MessageBoxes().empty());
  // Without its language library the page keeps its template's texts.
  EXPECT_EQ(next_text, u"&Next>");
  EXPECT_FALSE(plat::ReadWholeFile(u"C:\\INSTDISC.LOG"));
  // The Windows directory is left current, as the installer expects.
  WCHAR dir[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, dir);
  EXPECT_EQ(plat::ToUtf8(dir), "C:\\Windows");
}

}  // namespace
}  // namespace porttest
