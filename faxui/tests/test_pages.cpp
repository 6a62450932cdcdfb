// The fax pages' behaviours through the shipped driver: the device check's answers in the
// direct-dial dialog, its refusals, the address-book viewer's results, the cover-sheet and
// sender note pages' rules and the cover files an apply writes.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "sheet_fixture.h"

namespace {

using namespace faxtest;

// A viewer result file: the e-mail count, the fax count, then the records (UTF-16 texts).
std::vector<BYTE> ViewerResult(const std::vector<std::u16string>& mails, const std::vector<std::u16string>& faxes) {
  // The header is eight bytes, the e-mail count before the fax count, and the records follow
  // without gaps. With two e-mails and three faxes the first fax record starts at 8 + 2 * 1268 =
  // 2544 and the file ends at 2544 + 3 * 1308 = 6468.
  std::vector<BYTE> out(8, 0);
  const std::uint32_t counts[2] = {static_cast<std::uint32_t>(mails.size()), static_cast<std::uint32_t>(faxes.size())};
  std::memcpy(out.data(), counts, 8);
  // Copies the characters without a terminator; the zero fill of the resize before it supplies
  // that. It asks for out.data() at every call because a resize may move the buffer.
  auto put = [&](std::size_t base, std::size_t offset, std::u16string_view s) {
    std::memcpy(out.data() + base + offset, s.data(), s.size() * 2);
  };
  for (const auto& m : mails) {
    const std::size_t base = out.size();
    out.resize(base + 1268, 0);
    put(base, 156, u"M " + m);
    put(base, 618, m);
  }
  for (const auto& f : faxes) {
    const std::size_t base = out.size();
    out.resize(base + 1308, 0);
    put(base, 156, u"F " + f);
    put(base, 618, f);
    put(base, 876, u"9");
  }
  return out;
}

class FaxPagesTest : public FaxSheetTest {
 protected:
  // `n` fax recipients kept in "SenderInfo" from an earlier sheet.
  void KeepRecipients(int n) {
    // The numbers run from "100" to "109" and then repeat, so 398 recipients hold only ten
    // different numbers, and the list must keep duplicates for the count check in the viewer test
    // to hold. The next sheet starts from "SenderInfo"; an OK writes "SenderInfo_appl".
    fax::RecipientNode head;
    for (int i = 0; i < n; ++i)
      fax::AppendRecipient(head, fax::MakeFaxEntry(u"", u"10" + std::u16string(1, u'0' + i % 10)), nullptr);
    WriteFolderFile("SenderInfo", fax::EncodeDestinationFile(head, false));
  }
  // The build chooses the entry the driver finds: "abvstand3" logs a "New" call and "abvstand1" a
  // "Plain" one. Both are installed under the same library name, so a test can change viewers
  // between two sheets.
  void InstallViewer(const std::string& build) {
    mfptest::InstallLibrary(build, u"C:\\Windows\\System32", u"abviewer.dll");
  }
  // Gives an empty string when the viewer has written no log, as reading a file that failed to
  // open ends at once.
  std::string ViewerLog() const {
    std::ifstream in(Host("drive_c/ABV.LOG"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(FaxPagesTest, TheDevicesAnswerDecidesWhatTheDirectDialDialogOffers) {
  // In the script, "f" and "m" after "check=" are each followed by "t" or "f" for true or false:
  // "ffmt" refuses fax and allows e-mail. Without a "check=" both are offered, and the local port
  // ignores the "ffmf" it is given, since the device is not asked there.
  const struct {
    const char* name;
    std::u16string port;
    std::string script;
    bool opens, fax_on, mail_on;
    bool asks_device;
  } cases[] = {
      {"both", u"IP_10.0.0.7", "faxaddr=1 check=ftmt", true, true, true, true},
      {"mail only", u"IP_10.0.0.7", "faxaddr=1 check=ffmt", true, false, true, true},
      {"fax only", u"IP_10.0.0.7", "faxaddr=1 check=ftmf", true, true, false, true},
      {"no answer", u"IP_10.0.0.7", "faxaddr=1", true, true, true, true},
      {"none", u"IP_10.0.0.7", "faxaddr=1 check=ffmf", false, false, false, true},
      {"local port", u"LPT1:", "check=ffmf", true, true, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Reinstall(Printer(k.port));
    // The log is removed for each case, or the "AbvPrinterCheck" line of an earlier case would
    // satisfy the search and make the local port fail. Removing a file that is not there is no
    // error.
    std::filesystem::remove(Host("mfpquery.log"));
    Script(k.script);
    if (k.opens) {
      session_->ExpectDialog(17075, [&](ui::DialogDriver& dd) {
        EXPECT_EQ(k.fax_on, dd.Enabled(fax::ids::kFaxRadio));
        EXPECT_EQ(k.mail_on, dd.Enabled(fax::ids::kMailRadio));
        EXPECT_EQ(k.fax_on ? BST_CHECKED : BST_UNCHECKED, dd.CheckState(fax::ids::kFaxRadio));
        EXPECT_EQ(k.fax_on, dd.Enabled(fax::ids::kFaxEdit));
        // The fax radio is preselected whenever fax is offered, so with both allowed the e-mail
        // radio can be chosen but its edit starts disabled. Only the "mail only" case starts with
        // the e-mail edit on.
        EXPECT_EQ(!k.fax_on, dd.Enabled(fax::ids::kMailEdit));
        dd.Cancel();
      });
    } else {
      session_->ExpectMessageBox(u"neither fax numbers nor e-mail", [](HWND box) {
        SavePicture(box, "message-1614.png");
        return IDOK;
      });
    }
    RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext* c) {
      d.Page().Click(fax::ids::kAdd);
      // The mark is cleared in every case: after an answer, after silence, after a refusal and on
      // the local port, where no check was made.
      EXPECT_EQ(0, c->device_check_due);
      d.Cancel();
    });
    const std::string log = QueryLog();
    EXPECT_EQ(k.asks_device, log.find("AbvPrinterCheck printer=Fax1 family=7 handle=1") != std::string::npos) << log;
    EXPECT_NE(std::string::npos, log.find("GetMFPModel printer=Fax1 family=7")) << "the model is asked on any port";
  }
}

TEST_F(FaxPagesTest, AnUnknownDeviceAddressOffersTheDiscoveryAndStillAsksTheDevice) {
  // Either answer must lead on to the dialog and the device check; only IDYES adds the discovery
  // call. The trace prints the button's number, 7 for IDNO and 6 for IDYES.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    Reinstall(Printer());
    std::filesystem::remove(Host("mfpquery.log"));
    Script("faxaddr=0 check=ftmt");
    session_->ExpectMessageBox(u"Search the network", [&](HWND box) {
      if (answer == IDNO) SavePicture(box, "message-1615.png");
      return answer;
    });
    session_->ExpectDialog(17075, [](ui::DialogDriver& dd) { dd.Cancel(); });
    RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) {
      d.Page().Click(fax::ids::kAdd);
      d.Cancel();
    });
    const auto boxes = session_->MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_TOPMOST), boxes.back().flags & (MB_YESNO | MB_TOPMOST));
    EXPECT_EQ(nullptr, boxes.back().owner);
    const std::string log = QueryLog();
    EXPECT_EQ(answer == IDYES, log.find("PnpFaxLocalDiscovery") != std::string::npos);
    EXPECT_NE(std::string::npos, log.find("AbvPrinterCheck")) << log;
  }
}

TEST_F(FaxPagesTest, TheDirectDialDialogRefusesBadFieldsWithTheirMessagesAndStaysOpen) {
  Install(Printer(u"LPT1:"));
  // The four messages are listed in the order in which the steps below provoke them. Each step
  // repairs the field refused before, so one OK meets one bad field and gives one message.
  session_->ExpectMessageBox(u"fax number may hold", IDOK);
  session_->ExpectMessageBox(u"sub-address may hold", IDOK);
  session_->ExpectMessageBox(u"sender ID may hold", IDOK);
  session_->ExpectMessageBox(u"e-mail address is not valid", IDOK);
  session_->ExpectDialog(17075, [](ui::DialogDriver& dd) {
    dd.SetText(fax::ids::kFaxEdit, u"12a");
    dd.Ok();
    ASSERT_NE(nullptr, ui::FindDialog(17075)) << "stays open";
    EXPECT_EQ(dd.Control(fax::ids::kFaxEdit), GetFocus());
    dd.SetText(fax::ids::kFaxEdit, u"123");
    dd.SetText(fax::ids::kSubEdit, u"1x");
    dd.Ok();
    dd.SetText(fax::ids::kSubEdit, u"");
    dd.SetText(fax::ids::kSidEdit, u"9!");
    dd.Ok();
    // An empty number with a valid sub-address only moves the focus.
    dd.SetText(fax::ids::kFaxEdit, u"");
    dd.SetText(fax::ids::kSidEdit, u"");
    dd.SetText(fax::ids::kSubEdit, u"5");
    dd.Ok();
    EXPECT_EQ(dd.Control(fax::ids::kFaxEdit), GetFocus());
    // The fax side still has no number and a sub-address of "5", so the OK that later succeeds
    // shows that only the fields of the chosen kind are checked.
    dd.Click(fax::ids::kMailRadio);
    dd.SetText(fax::ids::kMailEdit, u"a@b@c");
    dd.Ok();
    dd.SetText(fax::ids::kMailEdit, u" fax@example.com ");
    dd.Ok();
  });
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) {
    d.Page().Click(fax::ids::kAdd);
    EXPECT_EQ(std::vector<std::u16string>{u"<fax@example.com>"}, d.Page().Items(fax::ids::kList));
    d.Cancel();
  });
  EXPECT_EQ(4u, session_->MessageBoxes().size());
}

TEST_F(FaxPagesTest, TheViewerIsAskedForTheFreePlacesAndItsFaxRecordsComeFirst) {
  // The list holds 400 recipients at most. One kept leaves 399 places; 398 kept leave two, so of
  // three returned records the two faxes fill the list and the e-mail is dropped, after which Add
  // and the address book are off.
  const struct {
    const char* name;
    int kept;
    std::vector<std::u16string> mails, faxes;
    std::vector<std::u16string> added;  // the list items after the kept ones
    bool buttons_on;
  } cases[] = {
      {"mixed",
       1,
       {u"a@x.org", u"b@x.org"},
       {u"301", u"302", u"303"},
       {u"F 301 (301) (SUB:9) ", u"F 302 (302) (SUB:9) ", u"F 303 (303) (SUB:9) ", u"\"M a@x.org\" <a@x.org>",
        u"\"M b@x.org\" <b@x.org>"},
       true},
      {"398 listed, more records than asked",
       398,
       {u"a@x.org"},
       {u"301", u"302"},
       {u"F 301 (301) (SUB:9) ", u"F 302 (302) (SUB:9) "},
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Reinstall(Printer(u"LPT1:"));
    InstallViewer("abvstand3");
    KeepRecipients(k.kept);
    const std::vector<BYTE> result = ViewerResult(k.mails, k.faxes);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the viewer reads it.
    std::ofstream(Host("drive_c/ABV.RESULT"), std::ios::binary)
        .write(reinterpret_cast<const char*>(result.data()), static_cast<std::streamsize>(result.size()));
    std::filesystem::remove(Host("drive_c/ABV.LOG"));
    RunDocument([&](ui::SheetDriver& d, fax::FaxSheetContext*) {
      ui::DialogDriver p = d.Page();
      ASSERT_EQ(static_cast<std::size_t>(k.kept), p.Items(fax::ids::kList).size());
      p.Click(fax::ids::kAddressBook);
      const std::vector<std::u16string> items = p.Items(fax::ids::kList);
      ASSERT_EQ(k.kept + k.added.size(), items.size());
      EXPECT_EQ(k.added, std::vector<std::u16string>(items.begin() + k.kept, items.end()));
      EXPECT_EQ(k.buttons_on, p.Enabled(fax::ids::kAdd));
      EXPECT_EQ(k.buttons_on, p.Enabled(fax::ids::kAddressBook));
      d.Cancel();
    });
    const std::string log = ViewerLog();
    EXPECT_NE(std::string::npos, log.find("New Fax1 " + std::to_string(400 - k.kept) + " ")) << log;
    EXPECT_NE(std::string::npos, log.find("FaxData 1 1")) << log;
    EXPECT_FALSE(std::filesystem::exists(FaxFolder() / "FaxData")) << "read and deleted";
  }
}

TEST_F(FaxPagesTest, TheOldViewerEntryAndACancelledViewerLeaveWhatTheyShould) {
  Install(Printer(u"LPT1:"));
  InstallViewer("abvstand1");
  const std::vector<BYTE> result = ViewerResult({}, {u"301"});
  std::ofstream(Host("drive_c/ABV.RESULT"), std::ios::binary)
      .write(reinterpret_cast<const char*>(result.data()), static_cast<std::streamsize>(result.size()));
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext* c) {
    d.Page().Click(fax::ids::kAddressBook);
    EXPECT_EQ(1u, d.Page().Items(fax::ids::kList).size());
    EXPECT_EQ(1, c->device_check_due) << "the old entry takes no device answer";
    d.Cancel();
  });
  EXPECT_NE(std::string::npos, ViewerLog().find("Plain Fax1 400 ")) << ViewerLog();
  std::ofstream(Host("drive_c/ABV.MODE")) << "cancel";
  InstallViewer("abvstand3");
  // The first sheet was cancelled, so its one recipient is not kept, and the empty list of this
  // second sheet shows that the cancelled viewer added nothing.
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) {
    d.Page().Click(fax::ids::kAddressBook);
    EXPECT_TRUE(d.Page().Items(fax::ids::kList).empty()) << "no result file: nothing added";
    d.Cancel();
  });
}

TEST_F(FaxPagesTest, RemovingTheFirstAndThirdLeavesTheSecondInTheBoxAndTheList) {
  Install(Printer(u"LPT1:"));
  KeepRecipients(3);
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) {
    ui::DialogDriver p = d.Page();
    p.Choose(fax::ids::kList, 0);
    // The kept numbers are "100", "101" and "102". Control adds the third item to the selection;
    // without it the click would replace the first one, and only one recipient would go.
    p.Choose(fax::ids::kList, 2, MK_CONTROL);
    EXPECT_TRUE(p.Enabled(fax::ids::kRemove));
    p.Click(fax::ids::kRemove);
    EXPECT_EQ(std::vector<std::u16string>{u"(101) "}, p.Items(fax::ids::kList));
    EXPECT_FALSE(p.Enabled(fax::ids::kRemove));
    d.Ok();
  });
  const std::vector<BYTE> file = FolderFile("SenderInfo_appl");
  fax::RecipientNode head;
  bool mark = false;
  ASSERT_EQ(1u, fax::DecodeDestinationFile(file.data(), file.size(), head, &mark));
  EXPECT_EQ(u"101", std::u16string(head.record->fax->fax_number));
  EXPECT_EQ(1u, Block().RecipientCount().get());
}

TEST_F(FaxPagesTest, CoverControlsFollowTheTemplateAndToBoxesAndTheSenderNoteFollowsThem) {
  Install(Printer(u"LPT1:"));
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) {
    d.ChoosePage(1);
    ui::DialogDriver cover = d.Page();
    EXPECT_EQ(u"No Cover Sheet", cover.Text(fax::ids::kTemplate));
    for (int id : {fax::ids::kSubject, fax::ids::kComments, fax::ids::kToSection, fax::ids::kName, fax::ids::kFace,
                   fax::ids::kShortLine})
      EXPECT_FALSE(cover.Enabled(id)) << id;
    d.ChoosePage(2);
    EXPECT_FALSE(d.Page().Enabled(fax::ids::kSenderText));
    d.ChoosePage(1);
    cover.Choose(fax::ids::kTemplate, u"Business");
    EXPECT_TRUE(cover.Enabled(fax::ids::kSubject));
    EXPECT_FALSE(cover.Enabled(fax::ids::kName)) << "To is not checked";
    EXPECT_FALSE(cover.Enabled(fax::ids::kShortLine));
    cover.Click(fax::ids::kToSection);
    EXPECT_TRUE(cover.Enabled(fax::ids::kName));
    // Ticks Name while To is on; turning To off then disables the control without clearing its
    // tick.
    cover.Click(fax::ids::kName);
    cover.Click(fax::ids::kToSection);
    EXPECT_FALSE(cover.Enabled(fax::ids::kName));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), cover.CheckState(fax::ids::kName)) << "the state is kept";
    // The sender text was off without a cover; a template and this box together turn it on.
    cover.Click(fax::ids::kSenderSection);
    d.ChoosePage(2);
    EXPECT_TRUE(d.Page().Enabled(fax::ids::kSenderText)) << "follows the cover page without leaving the sheet";
    d.Cancel();
  });
}

TEST_F(FaxPagesTest, ApplyWritesTheCoverSettingsTheStickyTextsAndTheTemplateCopy) {
  Install(Printer(u"LPT1:"));
  const std::u16string long_text(500, u'w');
  RunDocument([&](ui::SheetDriver& d, fax::FaxSheetContext*) {
    d.ChoosePage(1);
    ui::DialogDriver cover = d.Page();
    EXPECT_EQ(u"DejaVu Serif", cover.Text(fax::ids::kFace)) << "no stored face: the default of string 1601";
    cover.Choose(fax::ids::kTemplate, u"Business");
    cover.Type(fax::ids::kSubject, u"Offer");
    cover.SetText(fax::ids::kComments, u"line 1\r\nline 2");
    cover.Click(fax::ids::kToSection);
    cover.Click(fax::ids::kNumber);
    cover.Click(fax::ids::kSenderSection);
    cover.Click(fax::ids::kShortLineSection);
    cover.Type(fax::ids::kShortLine, u"Urgent");
    cover.Choose(fax::ids::kFace, u"DejaVu Sans");
    d.ChoosePage(2);
    d.Page().SetText(fax::ids::kSenderText, long_text + u"xyz");
    SavePicture(d.hwnd(), "page-sender-filled.png");
    d.ChoosePage(1);
    SavePicture(d.hwnd(), "page-cover-filled.png");
    d.Ok();
  });
  fax::FaxSettingsBlock b = Block();
  EXPECT_EQ(2, b.CoverTemplate().get());
  EXPECT_EQ(u"Offer", b.CoverSubject().Get());
  EXPECT_EQ(u"Urgent", b.CoverShortLine().Get());
  EXPECT_EQ(u"DejaVu Sans", b.CoverBodyFace().Get());
  // Seven 32-bit flags lie side by side, four bytes apart, from byte 3804 of the output to byte
  // 3828. Four boxes were clicked on the page and four flags are set; the three zeros belong to
  // boxes left alone.
  const std::uint32_t flags[7] = {At<std::uint32_t>(out_, 2040 + 1764), At<std::uint32_t>(out_, 2040 + 1768),
                                  At<std::uint32_t>(out_, 2040 + 1772), At<std::uint32_t>(out_, 2040 + 1776),
                                  At<std::uint32_t>(out_, 2040 + 1780), At<std::uint32_t>(out_, 2040 + 1784),
                                  At<std::uint32_t>(out_, 2040 + 1788)};
  EXPECT_EQ((std::vector<std::uint32_t>{1, 1, 1, 0, 0, 0, 1}), std::vector<std::uint32_t>(flags, flags + 7));
  EXPECT_EQ(3, At<std::uint16_t>(out_, 220 + 1608));
  EXPECT_EQ(u"covertmp.ovl", std::u16string(reinterpret_cast<const char16_t*>(out_.data() + 220 + 1610), 12));
  EXPECT_EQ(1, At<std::uint16_t>(out_, 220 + 428));
  EXPECT_EQ(9, At<std::uint16_t>(out_, 220 + 432));
  const std::vector<BYTE> sticky = FolderFile("docsticky.bin");
  ASSERT_EQ(fax::kStickyBytes, sticky.size());
  // The file holds the texts as UTF-16 in fixed places: the sender text in units 0 to 499, its
  // terminator in unit 500, the comments from unit 501, which is byte 1002. The 503 characters set
  // on the page must not run into the comments.
  const auto* units = reinterpret_cast<const char16_t*>(sticky.data());
  EXPECT_EQ(long_text, std::u16string(units, 500)) << "500 characters kept, the rest refused";
  EXPECT_EQ(0, units[500]);
  EXPECT_EQ(u"line 1\r\nline 2", std::u16string(units + 501));
  const std::vector<BYTE> copy = FolderFile("cover.ovl");
  EXPECT_EQ("template 2", std::string(copy.begin(), copy.end()));

  // The next sheet starts from this device mode and the sticky texts; no cover clears the
  // overlay fields, the whole name included.
  const std::vector<BYTE> first = out_;
  RunDocument(
      [&](ui::SheetDriver& d, fax::FaxSheetContext* c) {
        EXPECT_EQ(long_text, std::u16string(c->settings->sender_text));
        d.ChoosePage(1);
        EXPECT_EQ(u"DejaVu Sans", d.Page().Text(fax::ids::kFace));
        d.Page().Choose(fax::ids::kTemplate, u"No Cover Sheet");
        d.Ok();
      },
      first.data());
  EXPECT_EQ(0, At<std::uint16_t>(out_, 220 + 1608));
  // Covers 26 bytes: the twelve characters of "covertmp.ovl" at two bytes each, and the
  // terminator. A leftover of the name would show here even if its first character were zero.
  EXPECT_TRUE(std::all_of(out_.begin() + 220 + 1610, out_.begin() + 220 + 1636, [](BYTE v) { return v == 0; }));
  EXPECT_EQ(0, At<std::uint16_t>(out_, 220 + 428));
}

TEST_F(FaxPagesTest, AStoredFaceThatIsNotInstalledFallsBackToTheDefaultThenTheFirst) {
  Install(Printer(u"LPT1:"));
  std::vector<BYTE> in(fax::kDevmodeSize, 0);
  // A plain OK yields a complete device mode to start from; only its face is then changed, to one
  // that neither font list below contains.
  RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext*) { d.Ok(); });
  in = out_;
  fax::FaxSettingsBlock::Of(in.data()).CoverBodyFace().Set(u"No Such Face");
  for (bool default_installed : {true, false}) {
    SCOPED_TRACE(default_installed);
    // DejaVu Sans is listed first, so getting DejaVu Serif in the first round proves that the
    // default goes before list order. The second round drops Serif, and the first remaining font
    // is taken.
    std::vector<plat::FontFamily> fonts = {{u"DejaVu Sans"}, {u"DejaVu Serif"}};
    if (!default_installed) fonts.pop_back();
    plat::SetFontList(fonts);
    RunDocument(
        [&](ui::SheetDriver& d, fax::FaxSheetContext*) {
          d.ChoosePage(1);
          EXPECT_EQ(default_installed ? u"DejaVu Serif" : u"DejaVu Sans", d.Page().Text(fax::ids::kFace));
          d.Cancel();
        },
        in.data());
  }
}

}  // namespace

namespace {

using namespace faxtest;

class FaxScheduleTest : public FaxSheetTest {};

TEST_F(FaxScheduleTest, AScheduledTimeIsPickedKeptAtApplyAndReplacedBySendNow) {
  Install(Printer(u"LPT1:"));
  session_->ExpectDialog(7000, [](ui::DialogDriver& d) { d.Cancel(); });
  session_->ExpectDialog(7000, [](ui::DialogDriver& d) {
    SavePicture(d.hwnd(), "scheduled-time.png");
    d.Ok();
  });
  std::u16string picked;
  RunDocument([&](ui::SheetDriver& d, fax::FaxSheetContext*) {
    ui::DialogDriver p = d.Page();
    EXPECT_FALSE(p.Enabled(fax::ids::kPickTime)) << "send now";
    const std::u16string now = p.Text(fax::ids::kTimeText);
    EXPECT_FALSE(now.empty());
    p.Choose(fax::ids::kSendTime, u"Send Later");
    ASSERT_TRUE(p.Enabled(fax::ids::kPickTime));
    p.Click(fax::ids::kPickTime);
    EXPECT_EQ(now, p.Text(fax::ids::kTimeText)) << "cancelled: nothing changes";
    p.Click(fax::ids::kPickTime);
    picked = p.Text(fax::ids::kTimeText);
    EXPECT_FALSE(picked.empty());
    // Apply stores the picked time while the sheet stays open. The later change to Send Now is
    // cancelled, so the block read afterwards must still hold the applied choice.
    d.Apply();
    p.Choose(fax::ids::kSendTime, u"Send Now");
    EXPECT_FALSE(p.Enabled(fax::ids::kPickTime));
    d.Cancel();
  });
  EXPECT_EQ(1, Block().SendTime().get());
  const std::u16string stamp = Block().ScheduledTime().Get();
  // Eight characters of date, a space and four of time make 13, which puts the space at index 8.
  ASSERT_EQ(13u, stamp.size());
  EXPECT_EQ(u' ', stamp[8]) << "\"%Y%m%d %H%M\"";
}

}  // namespace
