// The Others tab on the document sheet: the department code from the user's file and its
// typing rule, the Custom Paper Size button's access rule, and the PostScript Settings and
// Version dialogs.
#include <cstring>
#include <string>

#include "pages_picture.h"
#include "others_fixture.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "win/dpapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"

namespace {

using namespace otherstest;

// Drives the tab with index 5 on the document sheet and compares its control texts with the states
// the mediator holds under the same ids. A test installs a printer and registers the boxes or
// dialogs it expects, then calls Run. The callback works the open sheet and copies what it sees
// into locals, which are checked once Run returns. StateOf answers a marker text for an unknown
// id, so a missing state fails a comparison instead of dereferencing null.
std::u16string StateOf(UIContext* c, const std::u16string& id) {
  CState* s = c->Mediator->GetState(id);
  return s ? s->Value() : u"<none>";
}

class OthersTest : public PagesTest {
 protected:
  void Open(std::u16string name = u"P1") {
    Install(PagesPrinter(std::move(name)));
    SetDeviceInfo(true, true);
  }
  // The folder is looked up for printer_, so the tests call this after Open. ASSERT_TRUE can't be
  // used here because it returns without a value.
  std::u16string CodeFilePath() {
    WCHAR folder[260] = {};
    EXPECT_TRUE(GetUserWorkFolder(folder, printer_));
    return std::u16string(plat::U16View(folder)) + u"\\enk.wsp";
  }
  void WriteCodeFile(const std::vector<BYTE>& bytes) {
    // CREATE_ALWAYS empties an existing file, so the file holds exactly the given bytes.
    HANDLE f = CreateFileW(CodeFilePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD done = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
  }
  static std::vector<BYTE> Utf16(const std::u16string& text, std::size_t size) {
    std::vector<BYTE> out(size, 0);
    // The smaller length bounds the copy on both sides: "12345" gives 10 bytes of text, and the
    // rest of the buffer stays zero.
    std::memcpy(out.data(), text.data(), std::min(size, text.size() * 2));
    return out;
  }
  static std::vector<BYTE> Protected(const std::vector<BYTE>& plain) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), const_cast<BYTE*>(plain.data())};
    DATA_BLOB out{};
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    // The blob is copied first because the API allocated the output buffer, which the caller has
    // to release with LocalFree.
    std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return blob;
  }
};

// The code enters from the file when the tab starts, shown enabled.
TEST_F(OthersTest, DepartmentCodeFromTheUsersFile) {
  struct Case {
    const char* name;
    int kind;  // 0 protected, 1 plain UTF-16, 2 damaged protected, 3 none
    std::u16string code, state;
  };
  const Case cases[] = {
      {"protected", 0, u"12345", u"E12345"},
      {"plain text", 1, u"54321", u"E54321"},
      {"plain text, only five characters taken", 1, u"1234567", u"E12345"},
      {"damaged", 2, u"12345", u"E"},
      {"missing", 3, u"", u"E"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The case's index in the table makes the printer names P0 to P4, one for each case.
    Open(u"P" + plat::FromUtf8(std::to_string(&k - cases)));
    std::vector<BYTE> bytes = Utf16(k.code, 520);
    if (k.kind == 0) bytes = Protected(bytes);
    if (k.kind == 2) {
      bytes = Protected(bytes);
      // XOR with a nonzero value is certain to change the byte, while the blob keeps its length.
      bytes[40] ^= 0x55;
    }
    // A plain file holds the code alone, without padding or terminator: 10 bytes for "54321" and
    // 14 for "1234567", of which the first five characters are taken.
    if (k.kind == 1) bytes.resize(k.code.size() * 2);
    if (k.kind != 3) WriteCodeFile(bytes);
    std::u16string state, shown;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      state = StateOf(c, u"1006");
      shown = Tab(c, 5).Text(1006);
      d.Cancel();
    });
    EXPECT_EQ(k.state, state);
    // Dropping the leading E leaves the text the control should show; for "E" that is an empty
    // control.
    EXPECT_EQ(k.state.substr(1), shown);
  }
}

TEST_F(OthersTest, PastedCodeKeepsItsDigitsAndAFourDigitCodeIsRefusedAtApply) {
  Open();
  // Registered before Run because the box comes up inside d.Ok(), while the callback is still
  // running.
  Session().ExpectMessageBox(u"Department code not valid!", IDOK);
  std::u16string state, shown;
  bool open_after = false;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Others");
    // The letter is dropped and four digits remain, one short of the five in a full code.
    Tab(c, 5).SetText(1006, u"12a45");
    state = StateOf(c, u"1006");
    shown = Tab(c, 5).Text(1006);
    d.Ok();
    open_after = d.IsOpen();
    // A refused OK leaves the sheet open, so it has to be cancelled here to end the run.
    if (open_after) d.Cancel();
  });
  EXPECT_EQ(u"E1245", state);
  EXPECT_EQ(u"1245", shown);
  EXPECT_TRUE(open_after) << "the job would refuse 1245: so does the sheet";
}

// Custom Paper Size stays usable after clicks for a user who may write the printer's settings;
// for one who may not it is disabled at start, after any click and after Restore Defaults.
TEST_F(OthersTest, CustomPaperSizeButtonFollowsWriteAccess) {
  for (bool writer : {true, false}) {
    SCOPED_TRACE(writer ? "writer" : "reader");
    Open(writer ? u"W" : u"R");
    // The list is emptied before the sheet opens because the button is already checked at start.
    if (!writer) plat::SetMachineSetting("Administrators", u"");
    bool at_start = false, after_click = false, after_restore = false;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      d.ChoosePage(u"Others");
      ui::DialogDriver others = Tab(c, 5);
      at_start = others.Enabled(18695);
      others.Click(1007);
      others.Click(18181);
      after_click = others.Enabled(18695);
      others.Click(18701);
      after_restore = others.Enabled(18695);
      d.Cancel();
    });
    EXPECT_EQ(writer, at_start);
    EXPECT_EQ(writer, after_click);
    EXPECT_EQ(writer, after_restore);
    // Put back after both passes. The checks above are EXPECTs, so a failed one doesn't skip this
    // line.
    plat::SetMachineSetting("Administrators", u"tester");
  }
}

// Cancel puts back the output format and what the rules changed because of it and writes
// nothing; OK keeps a change and writes it into the device mode.
TEST_F(OthersTest, PostScriptSettingsCancelRestoresAndOkKeeps) {
  Open();
  // A text rather than a flag for during: it stays empty if the dialog never opens, and the
  // comparison then fails.
  std::u16string during, after_cancel_format, after_cancel_bitmap, after_ok;
  std::uint32_t flags_before = 0, flags_after_cancel = 0, flags_after_ok = 0;
  // The two expectations for dialog 121 are used in order: the first click on 18036 meets the one
  // that cancels, the second the one that presses OK.
  Session().ExpectDialog(121, [&](ui::DialogDriver& p) {
    EXPECT_EQ(u"PostScript Settings", WindowText(p.hwnd()));
    pagestest::SaveDialogPicture(p.hwnd(), "ps-settings-121.png");
    p.Choose(18198, 1);
    during = p.Enabled(18196) ? u"enabled" : u"disabled";
    p.Cancel();
  });
  Session().ExpectDialog(121, [&](ui::DialogDriver& p) {
    p.Click(18003);
    p.Ok();
  });
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    d.ChoosePage(u"Others");
    // The same object is read before and after each dialog, so it must see the live device mode;
    // with a private copy the last comparison could not find a difference.
    const PrivateDevmode pd(c->PrivateDevmode);
    flags_before = pd.JobFlags();
    Tab(c, 5).Click(18036);
    after_cancel_format = StateOf(c, u"18198");
    after_cancel_bitmap = StateOf(c, u"18196");
    flags_after_cancel = pd.JobFlags();
    Tab(c, 5).Click(18036);
    after_ok = StateOf(c, u"18003");
    flags_after_ok = pd.JobFlags();
    d.Cancel();
  });
  EXPECT_EQ(0u, Session().PendingExpectations());
  EXPECT_EQ(u"disabled", during) << "the rule ran while the dialog was open";
  EXPECT_EQ(u"E21", after_cancel_format);
  EXPECT_EQ(u"E1", after_cancel_bitmap);
  EXPECT_EQ(flags_before, flags_after_cancel);
  EXPECT_EQ(u"E1", after_ok);
  EXPECT_NE(flags_before, flags_after_ok) << "the handler wrote the page at OK";
}

TEST_F(OthersTest, VersionShowsTheModelsIdentificationTexts) {
  struct Case {
    const char* third;
    bool suffix;
  };
  for (const Case& k : {Case{"V1.0", true}, Case{"  ", false}}) {
    SCOPED_TRACE(k.third);
    const std::u16string name = k.suffix ? u"V" : u"B";
    // The replacement rewrites the model's third title: the first pass keeps "V1.0", the second
    // leaves only blanks after "title 3 ".
    Install(PagesPrinter(name, u"LPT1:", {{"title 3 V1.0", std::string("title 3 ") + k.third}}));
    SetDeviceInfo(true, true);
    Session().ExpectDialog(161, [&](ui::DialogDriver& v) {
      EXPECT_EQ(u"Version Information", WindowText(v.hwnd()));
      if (k.suffix) pagestest::SaveDialogPicture(v.hwnd(), "version-161.png");
      EXPECT_EQ(u"Norv 45 Series", v.Text(19758));
      const std::u16string version = v.Text(18577);
      // The length test comes first because size() - 3 would wrap around on a shorter text and
      // make substr throw.
      EXPECT_EQ(k.suffix, version.size() > 3 && version.substr(version.size() - 3) == u"  c") << plat::ToUtf8(version);
      if (k.suffix) {
        EXPECT_EQ(u"V1.0", v.Text(19829));
      } else {
        // Passes for an empty text as well as for one made of blanks.
        EXPECT_EQ(std::u16string::npos, v.Text(19829).find_first_not_of(u' '));
      }
      EXPECT_EQ(u"Pages model PS3", v.Text(19830));
      EXPECT_TRUE(GetWindowLongPtrW(v.Control(19829), GWL_STYLE) & SS_RIGHT);
      EXPECT_FALSE(v.Visible(18686));
      v.Ok();
    });
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      d.ChoosePage(u"Others");
      Tab(c, 5).Click(18688);
      d.Cancel();
    });
    // Without this check a dialog that never opened would pass, since the checks in its callback
    // would not have run.
    EXPECT_EQ(0u, Session().PendingExpectations());
  }
}

}  // namespace
