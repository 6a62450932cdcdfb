// The fax printer's sheets through the common property-sheet service, with "faxui.dll" loaded
// as the printer's configuration file and its shipped resource library: the pages, the send
// page's apply, the department code, the commit sequences and the About page's pictures.
#include <algorithm>
#include <cstring>

#include "sheet_fixture.h"
#include "win/htmlhelp.h"

namespace {

using namespace faxtest;

// Drives the fax sheets from installation to stored result. The tests install a printer, open a
// document or device sheet, work its pages from a callback while it is open, and then read what it
// left behind; one of them runs the sheet in a separate program instead. Results are looked for in
// the returned devmode with its private block, in the recipient files of the fax folder, and in
// g_results, which gains an entry for a commit. Answers to dialogs and message boxes must be
// registered before the action that raises them.
class FaxSheetsTest : public FaxSheetTest {};

TEST_F(FaxSheetsTest, TheDocumentSheetHasFourPagesInOrderAndTheDeviceSheetOnlyAbout) {
  Install(Printer());
  ASSERT_EQ(CPSUI_CANCEL, RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) {
              ASSERT_EQ(4, d.PageCount());
              const char* names[] = {"send", "cover", "sender", "about"};
              const std::u16string titles[] = {u"Send", u"Cover Sheet", u"Sender Note", u"About"};
              for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(titles[i], d.PageTitle(i));
                // Help is asked of the page being shown, so each page is chosen first. The
                // contexts then arrive in page order as 4096, 8192, 12288 and 16384.
                d.ChoosePage(i);
                SavePicture(d.hwnd(), std::string("page-") + names[i] + ".png");
                d.Help();
              }
              const std::vector<ui::HelpCall> help = ui::HelpCalls();
              ASSERT_EQ(4u, help.size());
              for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(static_cast<DWORD_PTR>(4096 * (i + 1)), help[i].data);
                EXPECT_EQ(static_cast<UINT>(HH_HELP_CONTEXT), help[i].command);
                EXPECT_NE(std::u16string::npos, help[i].file.find(u"FAXHELP.CHM")) << Utf8(help[i].file);
              }
              d.Cancel();
            }));
  ASSERT_EQ(CPSUI_CANCEL, RunDevice([](ui::SheetDriver& d) {
              ASSERT_EQ(1, d.PageCount());
              EXPECT_EQ(u"About", d.PageTitle(0));
              SavePicture(d.hwnd(), "device-sheet.png");
              d.Cancel();
            }));
}

TEST_F(FaxSheetsTest, TheAboutPageDrawsBothBitmapsWithRedLeftOut) {
  Install(Printer());
  RunDevice([](ui::SheetDriver& d) {
    HWND page = d.Page().hwnd();
    const plat::Image picture = d.Page().Picture();
    ASSERT_GT(picture.width, 0);
    int red = 0, ink = 0;
    // Red and black are matched exactly. A single pure red pixel means that the mask colour was
    // painted, while black shows that something was drawn at all.
    for (COLORREF p : picture.pixels) {
      if (p == RGB(255, 0, 0)) ++red;
      if (p == RGB(0, 0, 0)) ++ink;
    }
    EXPECT_EQ(0, red) << "the bitmaps' red ground is transparent";
    // Bitmap 17007 sits 10 pixels right and below the frame's corner: its frame's ink is there.
    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    // For a child window the normal position is in its parent's client coordinates, so it indexes
    // the page's picture without conversion.
    GetWindowPlacement(GetDlgItem(page, fax::ids::kAboutFrame), &place);
    bool drawn = false;
    // The scan covers the 64 by 64 pixels that start 10 in from the corner and stops at the first
    // one that differs from pixel (1, 1), taken as the page's background.
    for (int y = place.rcNormalPosition.top + 10; y < place.rcNormalPosition.top + 74 && !drawn; ++y)
      for (int x = place.rcNormalPosition.left + 10; x < place.rcNormalPosition.left + 74 && !drawn; ++x)
        drawn = picture.at(x, y) != picture.at(1, 1);
    EXPECT_TRUE(drawn) << "bitmap 17007 at the frame's corner";
    // Bitmap 17008 in the picture area, centred, from y 40 of the area.
    RECT area{}, whole{};
    GetWindowRect(GetDlgItem(page, fax::ids::kAboutPicture), &area);
    GetWindowRect(page, &whole);
    // GetWindowRect gives screen coordinates, so the page's own left and top are subtracted to get
    // positions in the picture.
    const int cx = (area.left + area.right) / 2 - whole.left, top = area.top - whole.top;
    int marked = 0;
    // The row lies 18 pixels below the bitmap's start at 40. Its reference pixel, 10 below the
    // area's top, is above the bitmap and so shows plain background.
    for (int x = cx - 80; x < cx + 80; ++x) marked += picture.at(x, top + 40 + 18) != picture.at(cx, top + 10);
    EXPECT_GT(marked, 8) << "bitmap 17008 across the area's middle";
    EXPECT_GT(ink, 0);
    EXPECT_FALSE(d.Page().Visible(fax::ids::kAboutHidden));
    EXPECT_EQ(u"MFP Fax Driver", d.Page().Text(17101));
    d.Cancel();
  });
}

// Opened from the Windows shell (a program whose file is named "explorer.exe"), the sheet keeps
// its recipients in "SenderInfo", for the next sheet, and hands the job none.
TEST_F(FaxSheetsTest, ASheetOfTheWindowsShellKeepsItsRecipientsInSenderInfo) {
  Install(Printer(u"LPT1:"));
  const std::filesystem::path shell = Host("shell") / "explorer.exe";
  std::filesystem::create_directories(shell.parent_path());
  // The driver judges the host by its file name, so the helper program is copied under the shell's
  // name and run from there.
  std::filesystem::copy_file(mfptest::BuildDir() / "bin" / "fax_shell_sheet", shell);
  const std::string command = shell.string() + " " + Utf8(name_) + " 0301234 2> " + Host("shell.err").string();
  const int status = std::system(command.c_str());
  std::ifstream err(Host("shell.err"));
  // The exit code can be read only if the child ended normally; a child killed by a signal counts
  // as -1. Its error output was sent to a file so that a failure here can show it.
  ASSERT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << std::string(std::istreambuf_iterator<char>(err), {});
  const std::vector<BYTE> file = FolderFile("SenderInfo");
  fax::RecipientNode head;
  bool mark = false;
  // The first recipient is stored in the head node itself, and further ones hang from its next
  // pointer.
  ASSERT_EQ(1u, fax::DecodeDestinationFile(file.data(), file.size(), head, &mark));
  ASSERT_TRUE(head.record && head.record->fax);
  EXPECT_EQ(u"0301234", std::u16string(head.record->fax->fax_number));
  EXPECT_TRUE(FolderFile("SenderInfo_appl").empty()) << "a shell sheet hands the job no recipients";
}

TEST_F(FaxSheetsTest, ApplyStoresTheSendPagesSettingsRecipientsAndPaper) {
  Install(Printer(u"LPT1:"));
  // Both handlers are for dialog 17075 and are used in the order registered: the first click on
  // Add gets the fax number, the second the mail address.
  session_->ExpectDialog(17075, [](ui::DialogDriver& dd) {
    dd.Type(fax::ids::kFaxEdit, u"  +49 30 1234,5 ");
    dd.Type(fax::ids::kSubEdit, u"12");
    SavePicture(dd.hwnd(), "direct-dial.png");
    dd.Ok();
  });
  session_->ExpectDialog(17075, [](ui::DialogDriver& dd) {
    dd.Click(fax::ids::kMailRadio);
    EXPECT_FALSE(dd.Enabled(fax::ids::kFaxEdit));
    dd.Type(fax::ids::kMailEdit, u"fax@example.com");
    dd.Ok();
  });
  const LONG rc = RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext* c) {
    ui::DialogDriver p = d.Page();
    EXPECT_FALSE(p.Enabled(fax::ids::kRemove));
    p.Click(fax::ids::kAdd);
    p.Click(fax::ids::kAdd);
    // The list already shows the number without the blanks typed around it, and the fax entry's
    // text keeps its closing blank while the mail entry's has none.
    EXPECT_EQ((std::vector<std::u16string>{u"(+49 30 1234,5) (SUB:12) ", u"<fax@example.com>"}),
              p.Items(fax::ids::kList));
    p.Choose(fax::ids::kResolution, u"Fine");
    p.Choose(fax::ids::kPaper, u"A4");
    p.Choose(fax::ids::kOrientation, u"Landscape");
    p.Type(fax::ids::kAccessCode, u"12a345");
    EXPECT_EQ(u"12345", p.Text(fax::ids::kAccessCode)) << "only digits stay";
    EXPECT_FALSE(p.Enabled(fax::ids::kFileFormat));
    p.Click(fax::ids::kAsFile);
    EXPECT_TRUE(p.Enabled(fax::ids::kFileFormat));
    p.Choose(fax::ids::kFileFormat, u"PDF");
    SavePicture(d.hwnd(), "page-send-filled.png");
    EXPECT_EQ(0, c->device_check_due) << "the direct-dial dialog ran the check, a local port's";
    d.Ok();
  });
  ASSERT_EQ(CPSUI_OK, rc);
  const auto* pub = reinterpret_cast<const DEVMODEW*>(out_.data());
  // Choosing A4 by name must set the size code and both measures together. These are in tenths of
  // a millimetre, so 2100 by 2970 is 210 by 297 mm.
  EXPECT_EQ(9, pub->dmPaperSize);
  EXPECT_EQ(2100, pub->dmPaperWidth);
  EXPECT_EQ(2970, pub->dmPaperLength);
  EXPECT_EQ(2, pub->dmOrientation);
  fax::FaxSettingsBlock b = Block();
  EXPECT_EQ(1, b.Resolution().get());
  EXPECT_EQ(u"12345", b.AccessCode().Get());
  EXPECT_EQ(1u, b.SendAsFile().get());
  EXPECT_EQ(2, b.FileFormat().get());
  EXPECT_EQ(2u, b.RecipientCount().get());
  EXPECT_EQ(0, b.SendTime().get());
  // Eight digits of date, a blank and four digits of time make 13 characters.
  EXPECT_EQ(13u, b.ScheduledTime().Get().size()) << "the current time's stamp \"%Y%m%d %H%M\"";
  // The public DEVMODEW takes the first 220 bytes, so this reads a 16-bit value at offset 1578 of
  // the private block, byte 1798 of the whole buffer.
  EXPECT_EQ(68, At<std::uint16_t>(out_, 220 + 1578));
  EXPECT_NE(std::u16string::npos, b.FaxFolder().Get().find(u"QTR5040\\Fax"));
  EXPECT_EQ(u"Fax Driver", b.DriverName().Get());
  // The application's sheet hands the recipients to the job in "SenderInfo_appl".
  const std::vector<BYTE> file = FolderFile("SenderInfo_appl");
  fax::RecipientNode head;
  bool mark = false;
  ASSERT_EQ(2u, fax::DecodeDestinationFile(file.data(), file.size(), head, &mark));
  ASSERT_TRUE(head.record && head.record->fax);
  EXPECT_EQ(u"+49 30 1234,5", std::u16string(head.record->fax->fax_number)) << "stored as typed, without the blanks";
  EXPECT_EQ(u"12", std::u16string(head.record->fax->sub_address));
  ASSERT_TRUE(head.next && head.next->record && head.next->record->mail);
  EXPECT_EQ(u"fax@example.com", std::u16string(head.next->record->mail->mail_address));
  // The two files exclude each other: recipients handed to the job are not also kept for the next
  // sheet.
  EXPECT_TRUE(FolderFile("SenderInfo").empty());
  ASSERT_EQ(1u, g_results.size()) << "one commit";
}

TEST_F(FaxSheetsTest, ARefusedDepartmentCodeKeepsTheSheetOpenAndTheNextApplyChecksAgain) {
  Install(Printer(u"LPT1:"));
  const struct {
    std::u16string code;
    bool refused;
  } cases[] = {{u"1234", true}, {u"00000", true}, {u"", false}, {u"54321", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(Utf8(k.code));
    // The message box is announced for refused codes only; an empty code and 54321 must pass
    // without one.
    if (k.refused)
      session_->ExpectMessageBox(u"department code", [&](HWND box) {
        if (k.code == u"1234") SavePicture(box, "message-1506.png");
        return IDOK;
      });
    RunDocument([&](ui::SheetDriver& d, fax::FaxSheetContext* c) {
      d.Page().SetText(fax::ids::kAccessCode, k.code);
      d.Ok();
      // An accepted code has closed the sheet with the first OK, so there is nothing left to
      // drive.
      if (!k.refused) return;
      ASSERT_TRUE(d.IsOpen());
      // After the refusal the check's result is back at 0 and the send page is in front, ready for
      // a corrected code.
      EXPECT_EQ(0, c->access_check);
      EXPECT_EQ(0, d.CurrentIndex());
      // Leaving the page and coming back marks it as changed, which makes the next OK apply it and
      // check the code again.
      d.ChoosePage(1);
      d.ChoosePage(0);
      EXPECT_EQ(1, c->changed_since_apply) << "shown again, the page counts as changed";
      d.Page().SetText(fax::ids::kAccessCode, u"11111");
      d.Ok();
    });
    // A refused code must never be stored, so those cases end with the replacement 11111 and the
    // others with their own code.
    EXPECT_EQ(k.refused ? u"11111" : k.code, Block().AccessCode().Get());
  }
}

TEST_F(FaxSheetsTest, TheCommitRunsOnceFromTheLastPageWithChanges) {
  Install(Printer(u"LPT1:"));
  // The send and the cover page opened: the send page's apply leaves the commit to the cover
  // page's; a later sender-note change commits from its own apply; an Apply without changes
  // commits nothing more.
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext* c) {
    // Visiting the cover page makes it part of the apply, and as the later page it becomes the one
    // that commits.
    d.ChoosePage(1);
    d.Apply();
    ASSERT_EQ(1u, g_results.size());
    // The recorded result is the handle of the committing page, which shows where the commit came
    // from as well as how often it ran.
    EXPECT_EQ(reinterpret_cast<LPARAM>(c->page_handles[1]), g_results[0]);
    d.ChoosePage(2);
    d.Page().Type(fax::ids::kSenderText, u"x");
    d.Apply();
    ASSERT_EQ(2u, g_results.size());
    EXPECT_EQ(reinterpret_cast<LPARAM>(c->page_handles[2]), g_results[1]);
    // The commit clears the change mark; otherwise a further Apply would commit the same state
    // again.
    EXPECT_EQ(0, c->changed_since_apply);
    // OK: the send page's apply does not run again; the cover page's commits first.
    g_results.clear();
    d.Ok();
  });
  ASSERT_FALSE(g_results.empty());
  // The note is stored as 16-bit characters at the start of the file, so its first character is
  // the "x" typed before the second Apply.
  EXPECT_EQ(u"x", std::u16string(reinterpret_cast<const char16_t*>(FolderFile("docsticky.bin").data()), 1));
}

}  // namespace
