// The print-job panel on the document sheet: the print modes the device-options file and the
// device's box storage leave, the private-print password dialog behind "...", and the printer
// name the box list hands the device-query library.
#include <cstring>
#include <string>

#include "field_cut_cases.h"
#include "pages_picture.h"
#include "others_fixture.h"
#include "stub_log.h"
#include "plat/codepage.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnpages/job_options.h"

namespace {

using namespace otherstest;

constexpr int kPrintMode = 18693, kDetails = 18698;

std::u16string PrintModeState(UIContext* c) {
  CState* s = c->Mediator->GetState(u"18693");
  return s ? s->Value() : u"<none>";
}

// The modes in the item order 1, 2, 3, 4, 9, 5 of the model.
TEST_F(PagesTest, PrintModesTheDeviceOffers) {
  struct Case {
    const char* name;
    const char* xml;  // null: no device-options file
    bool boxes;
    const char16_t* state;
  };
  const std::string all_on =
      "<RadNormal>1</RadNormal><RadScheduled>1</RadScheduled><RadPrivate>1</RadPrivate>"
      "<RadProof>1</RadProof><RadOverlay>1</RadOverlay><RadStashfold>1</RadStashfold>";
  const std::string normal_off =
      "<RadNormal>0</RadNormal><RadScheduled>1</RadScheduled><RadPrivate>1</RadPrivate>"
      "<RadProof>1</RadProof><RadOverlay>1</RadOverlay><RadStashfold>1</RadStashfold>";
  const std::string proof_missing =
      "<RadNormal>1</RadNormal><RadScheduled>1</RadScheduled><RadPrivate>1</RadPrivate>"
      "<RadOverlay>1</RadOverlay><RadStashfold>1</RadStashfold>";
  const std::string v0 = "<Options><Valid>0</Valid></Options>";
  const std::string all = "<Options><Valid>1</Valid>" + all_on + "</Options>";
  const std::string normal = "<Options><Valid>1</Valid>" + normal_off + "</Options>";
  const std::string none = "<Options><Valid>1</Valid></Options>";
  const std::string proof = "<Options><Valid>1</Valid>" + proof_missing + "</Options>";
  const Case cases[] = {
      {"no file", nullptr, true, u"E211111"},
      {"not valid", v0.c_str(), true, u"E211111"},
      {"all allowed", all.c_str(), true, u"E211111"},
      {"normal off: the next available mode is chosen", normal.c_str(), true, u"E021111"},
      {"every key missing: the first item stays chosen", none.c_str(), true, u"E200000"},
      {"a missing key removes its mode", proof.c_str(), true, u"E211011"},
      {"no box storage", all.c_str(), false, u"E211110"},
      {"no box storage, no file", nullptr, false, u"E211110"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    mfptest::PrinterBuilder b = PagesPrinter(u"P" + plat::FromUtf8(std::to_string(&k - cases)));
    if (k.xml) b.DependentFile(u"prndrvval.xml", mfptest::FileContent::Text(k.xml));
    Install(b);
    SetDeviceInfo(true, k.boxes);
    std::u16string state;
    Run([&](ui::SheetDriver& d) {
      state = PrintModeState(ContextOf(d));
      d.Cancel();
    });
    EXPECT_EQ(k.state, state);
  }
}

// "..." with Private Print: the password dialog filters what is typed, needs a text for OK and
// writes the password at 2052 with zeros after it; the apply keeps it for this mode.
TEST_F(PagesTest, PrivatePrintPassword) {
  struct Case {
    std::u16string typed, kept;
    int caret;  // where the caret stands after the filter
  };
  const Case cases[] = {
      {u"a b\u00e9\tc", u"abc", 2},
      {std::u16string(63, u'x'), std::u16string(63, u'x'), -1},
  };
  for (const Case& k : cases) {
    Install(PagesPrinter(u"P" + plat::FromUtf8(std::to_string(&k - cases))));
    SetDeviceInfo(true, true);
    Session().ExpectDialog(147, [&](ui::DialogDriver& p) {
      EXPECT_EQ(u"Password", WindowText(p.hwnd()));
      pagestest::SaveDialogPicture(p.hwnd(), "password-147.png");
      EXPECT_FALSE(p.Enabled(18682)) << "nothing stored yet";
      p.SetText(18681, k.typed);
      EXPECT_EQ(k.kept, p.Text(18681));
      if (k.caret >= 0) {
        DWORD from = 0, to = 0;
        SendMessageW(p.Control(18681), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(DWORD(k.caret), from);
        EXPECT_EQ(DWORD(k.caret), to);
      }
      EXPECT_TRUE(p.Enabled(18682));
      p.SetText(18681, u"");
      EXPECT_FALSE(p.Enabled(18682));
      p.SetText(18681, k.kept);
      p.Click(18682);
    });
    bool apply_enabled = false;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ui::DialogDriver panel(PrintJobPanelOf(c->TabWindows[0]));
      ASSERT_NE(nullptr, panel.hwnd());
      panel.Choose(kPrintMode, 2);  // Private Print
      panel.Click(kDetails);
      apply_enabled = d.ButtonEnabled(ID_APPLY_NOW);
      d.Ok();
    });
    EXPECT_EQ(0u, Session().PendingExpectations());
    EXPECT_TRUE(apply_enabled) << "OK marks the sheet changed";
    EXPECT_EQ(3u, Applied().PrintMode());
    std::vector<BYTE> want(252, 0);
    for (std::size_t i = 0; i < k.kept.size(); ++i) want[2 * i] = static_cast<BYTE>(k.kept[i]);
    EXPECT_EQ(want, std::vector<BYTE>(Applied().bytes().data() + 2052, Applied().bytes().data() + 2304));
  }
}

// "..." with Scheduled Print runs the date-and-time library's picker: a cancelled pick leaves
// no stamp and no chosen time; a chosen time reaches offset 1952, the context's copy and the
// display text; without the library nothing changes.
TEST_F(PagesTest, ScheduledPrintPicksItsTime) {
  Install(PagesPrinter());
  SetDeviceInfo(true, true);
  Session().ExpectDialog(7000, [](ui::DialogDriver& p) { p.Cancel(); });
  Session().ExpectDialog(7000, [](ui::DialogDriver& p) { p.Ok(); });
  int chosen_after_cancel = -1, chosen_after_ok = -1;
  std::u16string stamp_after_cancel = u"?", stamp, copy, display;
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    ui::DialogDriver panel(PrintJobPanelOf(c->TabWindows[0]));
    panel.Choose(kPrintMode, 1);  // Scheduled Print
    panel.Click(kDetails);
    chosen_after_cancel = c->ScheduleChosen;
    stamp_after_cancel = PrivateDevmode(c->PrivateDevmode).ScheduleTime().Get();
    panel.Click(kDetails);
    chosen_after_ok = c->ScheduleChosen;
    stamp = PrivateDevmode(c->PrivateDevmode).ScheduleTime().Get();
    copy = plat::U16View(c->ScheduleTimeCopy);
    display = plat::U16View(c->ScheduleDisplayText);
    d.Cancel();
  });
  EXPECT_EQ(0u, Session().PendingExpectations());
  EXPECT_EQ(0, chosen_after_cancel);
  EXPECT_EQ(u"", stamp_after_cancel);
  EXPECT_EQ(1, chosen_after_ok);
  EXPECT_EQ(13u, stamp.size()) << plat::ToUtf8(stamp);  // "YYYYMMDD HHMM"
  EXPECT_EQ(stamp, copy);
  EXPECT_FALSE(display.empty());
}

TEST_F(PagesTest, SchedulePickerMissing) {
  Install(PagesPrinter(u"NoPicker", u"LPT1:", {{"|dtpicker.dll|", "|dtmissing.dll|"}}));
  SetDeviceInfo(true, true);
  int result = 0;
  std::u16string stamp = u"?";
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    WCHAR display[256] = {}, picked[256] = {};
    result = c->Dialogs.PrintJob->PickScheduleTime(display, picked, c->Printer);
    stamp = PrivateDevmode(c->PrivateDevmode).ScheduleTime().Get();
    d.Cancel();
  });
  EXPECT_EQ(-1, result);
  EXPECT_EQ(u"", stamp);
}

// The box list hands the device-query library the printer's name in the OEM code page, cut to
// 255 bytes at a character's boundary: under a double-byte code page never half a character.
TEST_F(PagesTest, TheBoxListGetsThePrinterNameCutAtACharactersBoundary) {
  const pagestest::StubLog log("MFPQUERY_STUB_LOG");
  for (const drvtest::FieldCutCase& k : drvtest::FieldCutCases(255)) {
    SCOPED_TRACE(k.what);
    log.Clear();
    Install(PagesPrinter(k.text, u"IP_127.0.0.9").DependentFile(u"mfpquery.dll", Built("mfpquery_stub")));
    plat::SetMachineSetting("OEMCP", u"932");
    int read = -1;
    Run([&](ui::SheetDriver& d) {
      std::vector<DeviceBox> boxes;
      read = ReadDeviceBoxes(ContextOf(d), &boxes);
      d.Cancel();
    });
    EXPECT_EQ(1, read);
    const std::string sent = log.Last("GetBoxInfo printer=", " family=");
    EXPECT_EQ(plat::ToOem(k.kept), sent);
    EXPECT_EQ(k.kept, plat::FromOem(sent)) << "no broken character at the end";
  }
}

// While the device lists its boxes the store-to-box dialog shows the wait cursor, also when the
// mouse moves over it; once the list is read the mouse gets the default cursor again.
TEST_F(PagesTest, TheStoreToBoxDialogShowsTheWaitCursorWhileTheBoxesAreRead) {
  const pagestest::StubLog log("MFPQUERY_STUB_LOG");
  Install(PagesPrinter(u"Boxes", u"IP_127.0.0.9").DependentFile(u"mfpquery.dll", Built("mfpquery_stub")));
  SetDeviceInfo(true, true);
  bool wait_after = true;
  Session().ExpectDialog(160, [&](ui::DialogDriver& b) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(b.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(b.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    wait_after = GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
    b.Click(2234);
  });
  Run([&](ui::SheetDriver& d) {
    UIContext* c = ContextOf(d);
    EXPECT_EQ(0, CPrnJobIH::RunStoreToBoxDialog(c, c->ResourceLibrary));
    d.Cancel();
  });
  const std::string call = log.Last("GetBoxInfo ");
  EXPECT_NE(std::string::npos, call.find(" cursor=wait")) << call;
  EXPECT_FALSE(wait_after);
}

}  // namespace
