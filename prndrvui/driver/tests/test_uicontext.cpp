/*
 * Checks that a UIContext is built from a printer, a device mode and a mediator, and that the
 * helpers working on it keep to their bounds. The fixture owns one context and one device mode
 * buffer; a test fills the buffer, calls Create, then reads the context and the buffer, since
 * creation also writes corrected values back. The middle tests drive the control state snapshot,
 * the watermark list, the paused warning and the window notifications through such a context. The
 * last two tests need no printer and work on a bare UIContext.
 */
#include "prndriver/uicontext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver_fixture.h"
#include "field_cut_cases.h"
#include "plat/codepage.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"
#include "prnengine/state.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/winuser.h"

namespace {

using drvtest::ContextPrinter;
using drvtest::kDriverDir;
using drvtest::Pieces;

class UIContextTest : public drvtest::ContextTest {
 protected:
  // The context goes first, while the base fixture and the device mode buffer it points into still
  // exist.
  void TearDown() override {
    FreeUIContext(context_);
    context_ = nullptr;
    ContextTest::TearDown();
  }
  // Frees the previous context, so a test may call this in a loop; a pointer from an earlier call
  // is then dead. The buffer is not reset between calls, so values set or corrected earlier carry
  // over. A failed creation leaves context_ null, which the next free accepts.
  UIContext* Create(CMediator* mediator) {
    FreeUIContext(context_);
    context_ = CreateUIContext(printer_, printer_, devmode_.Public(), devmode_.PrivateBytes(), mediator);
    return context_;
  }
  // Shared with the context rather than copied for it: tests write fields through Private() and
  // see there what creation or a later append changed.
  DevmodeBuffer devmode_;
  UIContext* context_ = nullptr;
};

TEST_F(UIContextTest, EachMissingPieceFailsTheCreation) {
  struct Case {
    const char* name;
    Pieces pieces;
    bool display = true;
    bool mediator = true;
  };
  // A row names just what is absent; the display and mediator flags default to true, so the first
  // three rows fail for their missing piece alone.
  const Case cases[] = {
      {"no_resource_library", {.resources = false}},
      {"no_help_file", {.help = false}},
      {"no_model_description_file", {.xpi = false}},
      {"no_display", {}, false},
      {"no_mediator", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mediator_.reset();
    mfptest::PrinterBuilder b = ContextPrinter(c.pieces);
    b.Replace();
    CMediator& mediator = Mediator(b);
    plat::SetDisplayAvailable(c.display);
    EXPECT_EQ(nullptr, Create(c.mediator ? &mediator : nullptr));
    // Restored before the next case. The check above is an EXPECT, not an ASSERT, so this line
    // runs even when it fails.
    plat::SetDisplayAvailable(true);
  }
  FreeUIContext(nullptr);  // does nothing
}

// A device mode from elsewhere may fill the 68-byte box name without a zero: the job settings
// keep at most 67 bytes of it, cut at a character's boundary of the ANSI code page.
TEST_F(UIContextTest, ABoxNameWithoutAZeroIsCutAtACharactersBoundary) {
  CMediator& mediator = Mediator(ContextPrinter());
  plat::SetMachineSetting("ACP", u"932");
  PrivateDevmode pd = devmode_.Private();
  // With a limit of 67 bytes, a double-byte character at bytes 66 and 67 does not fit whole, so
  // the kept name ends after 66 bytes.
  for (const drvtest::FieldCutCase& k : drvtest::FieldCutCases(67)) {
    SCOPED_TRACE(k.what);
    const std::string bytes = plat::ToAnsi(k.text);
    // The copy below writes no terminator. Clearing first gives a short name its zero and removes
    // the tail of a longer name from the previous case; a name of 68 bytes or more fills the field
    // completely.
    pd.BoxName().Clear();
    std::memcpy(pd.BoxName().data(), bytes.data(), std::min<std::size_t>(bytes.size(), 68));
    UIContext* c = Create(&mediator);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(plat::ToAnsi(k.kept), c->JobSettings->BoxName);
  }
}

TEST_F(UIContextTest, AGoodContextHoldsItsPieces) {
  CMediator& mediator =
      Mediator(ContextPrinter().Data(u"FontSubAll", REG_MULTI_SZ, std::vector<std::u16string>{u"Arial", u"Helvetica"}));
  PrivateDevmode pd = devmode_.Private();
  // The numbers mostly differ from field to field, so a value copied into the wrong member shows
  // up in the checks below.
  pd.SheetOrientation() = 2;
  pd.DuplexMode() = 3;
  pd.PrintMode() = 4;
  pd.PrivatePassword().Set(u"secret");
  pd.BoxName().Set("box");
  pd.InterleaveStyle() = 7;
  pd.PrintJobValue1() = 5;
  pd.PrintJobShorts()[2] = 6;
  pd.BookletUnits() = 1;
  pd.InsertPage()[3] = 12;
  // Mode 0 together with a file name starting with "#" is a combination that creation corrects:
  // the mode becomes 4 in the caller's buffer and the context's path stays empty.
  pd.OverlayMode() = 0;
  pd.OverlayFile().Set(u"#overlay");
  pd.WatermarkIndex() = 3;
  UIContext* c = Create(&mediator);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(&mediator, c->Mediator);
  EXPECT_EQ(printer_, c->Printer);
  EXPECT_EQ(printer_, c->Printer2);
  // Points into the caller's own buffer. PrivateCopyDriverBlock, checked further down, has the
  // same offset 1820 but inside the context's private copy.
  EXPECT_EQ(devmode_.PrivateBytes() + 1820, c->DriverBlock);
  // Passes when either flag is set, so the test does not depend on which access the printer data
  // was opened with.
  EXPECT_NE(0, c->PrinterDataWritable + c->PrinterDataReadOnly);
  EXPECT_FALSE(plat::U16View(c->ComputerName).empty());
  EXPECT_NE(INVALID_HANDLE_VALUE, c->XpiFile);
  ASSERT_TRUE(c->XpiDescription);
  EXPECT_EQ(3, c->XpiDescription->font_count());
  EXPECT_NE(nullptr, c->ResourceLibrary);
  ASSERT_TRUE(c->DeviceInfo);
  EXPECT_EQ(0u, c->DeviceInfo->info.ConfigPointer);
  ASSERT_TRUE(c->JobSettings);
  EXPECT_EQ(2u, c->JobSettings->SheetOrientation);
  EXPECT_EQ(3u, c->JobSettings->DuplexMode);
  EXPECT_EQ(4u, c->JobSettings->PrintMode);
  EXPECT_EQ(u"secret", plat::U16View(c->JobSettings->PrivatePassword));
  EXPECT_STREQ("box", c->JobSettings->BoxName);
  EXPECT_EQ(7u, c->JobSettings->InterleaveStyle);
  // A comparison of raw bytes, so padding and the unused ends of the text arrays must match too,
  // not just the field values.
  EXPECT_EQ(0, std::memcmp(c->JobSettings.get(), &c->JobSettingsCopy, sizeof(JobSettings)));
  ASSERT_TRUE(c->PrintJobRecord);
  EXPECT_EQ(5, c->PrintJobRecord->value1);
  EXPECT_EQ(6, c->PrintJobRecord->shorts[2]);
  EXPECT_EQ(1, c->BookletUnitsCopy[1]);
  EXPECT_EQ(12, c->InsertPagesCopy2[3]);
  EXPECT_EQ(4, pd.OverlayMode());  // "#" without an overlay mode
  EXPECT_EQ(u"", plat::U16View(c->OverlayPath));
  ASSERT_TRUE(c->DisplayFonts);
  EXPECT_GT(c->DisplayFonts->total, 0);
  EXPECT_EQ(u".", plat::U16View(c->DecimalSeparator));
  // The size is in bytes: "Arial" takes 6 units with its zero, "Helvetica" 10, and the list's
  // closing zero 1, which makes 17 units of two bytes.
  EXPECT_EQ(2 * 17, c->FontSubsSize);
  EXPECT_TRUE(c->FontSubs);
  EXPECT_EQ(0, c->CustomSizeCount);
  // No watermark list: one record named by string 4391, selected.
  EXPECT_EQ(1, c->WatermarkCount);
  EXPECT_EQ(1, c->WatermarkCountCopy);
  EXPECT_EQ(u"None", plat::U16View(reinterpret_cast<const char16_t*>(WatermarkRecord(c, 0) + WatermarkData::kCaption)));
  // The buffer asked for index 3, but the list has one record, so the index is written back as 0.
  EXPECT_EQ(0, pd.WatermarkIndex());
  EXPECT_EQ(u"None", plat::U16View(c->NoneText));
  EXPECT_EQ(0, std::memcmp(c->PrivateCopy, devmode_.PrivateBytes(), 1608));
  EXPECT_EQ(c->PrivateCopy + 1820, c->PrivateCopyDriverBlock);
  // 1033 is 0x409: the low ten bits give the language 9, and the bits above them give the
  // sublanguage 1.
  EXPECT_EQ(9, c->LanguageId);  // 1033: English, United States
  EXPECT_EQ(1, c->SubLanguageId);
  EXPECT_EQ(kDriverDir + u"PRNDRV.CHM", plat::U16View(c->HelpFile));
  EXPECT_EQ(1, c->ApplyPending);
  EXPECT_EQ(1, c->ChangedSinceReset);
  EXPECT_EQ(2, c->TabPaperUnits);
  EXPECT_EQ(0, c->TornDown);
}

// The counterpart of the "#overlay" case: with a mode already set, neither the mode nor the path
// is changed, and the path keeps its "#".
TEST_F(UIContextTest, OverlayPathWhileAnOverlayModeIsSet) {
  CMediator& mediator = Mediator();
  devmode_.Private().OverlayMode() = 2;
  devmode_.Private().OverlayFile().Set(u"#form");
  ASSERT_NE(nullptr, Create(&mediator));
  EXPECT_EQ(2, devmode_.Private().OverlayMode());
  EXPECT_EQ(u"#form", plat::U16View(context_->OverlayPath));
}

TEST_F(UIContextTest, SnapshotAppendNeverPassesItsArea) {
  CMediator& mediator = Mediator();
  ASSERT_NE(nullptr, Create(&mediator));
  CEditState state;
  state.SetValue(u"E0102");
  // The store is keyed by the control's number as text, while AppendControlStateToDevmode takes
  // the number itself.
  mediator.GetStateStore().SetState(u"18050", &state);
  auto area = devmode_.Private().ControlSnapshot();
  // Nine bytes are the eight characters and their zero. The append must find that zero and
  // continue there, keeping the earlier entry.
  std::memcpy(area.data(), "1003,E1,", 9);
  EXPECT_EQ(1, AppendControlStateToDevmode(context_, 18050));
  EXPECT_STREQ("1003,E1,18050,E0102,", reinterpret_cast<const char*>(area.data()));
  EXPECT_EQ(0, AppendControlStateToDevmode(context_, 2124));  // no stored state
  // A long value: pieces are appended while they fit whole, and the area's end is kept.
  state.SetValue(u"E" + std::u16string(150, u'1'));
  mediator.GetStateStore().SetState(u"2124", &state);
  std::memset(area.data(), 0, area.size());
  EXPECT_EQ(1, AppendControlStateToDevmode(context_, 2124));
  // One piece is "2124," (5 bytes), the value (151) and a comma, 157 in all. A second would need
  // 314 bytes, more than the 299 usable ones, so it is refused and the text stays at 157.
  EXPECT_EQ(0, AppendControlStateToDevmode(context_, 2124));
  EXPECT_EQ(157u, std::strlen(reinterpret_cast<const char*>(area.data())));
  EXPECT_EQ(0, area[299]);
  EXPECT_EQ(0, devmode_.Private().CoverMode());  // the field after the area is untouched

  // A piece longer than 299 OEM bytes is cut at a character's boundary: under 932 the
  // double-byte character at bytes 298 and 299 is left out whole.
  plat::SetMachineSetting("OEMCP", u"932");
  // The piece is 6 + 294 + 1 = 301 bytes. After 146 characters 298 bytes are used; the next
  // character would need byte 299, which is reserved for the closing zero. Unlike the refused
  // append above, this cut one still returns 1.
  state.SetValue(std::u16string(147, u'\u3042'));  // "18050," then 294 bytes and ","
  mediator.GetStateStore().SetState(u"18050", &state);
  std::memset(area.data(), 0, area.size());
  EXPECT_EQ(1, AppendControlStateToDevmode(context_, 18050));
  const std::string kept(reinterpret_cast<const char*>(area.data()));
  EXPECT_EQ(298u, kept.size());
  EXPECT_EQ(u"18050," + std::u16string(146, u'\u3042'), plat::FromOem(kept));
}

TEST_F(UIContextTest, DisableDeviceOptionControls) {
  CMediator& mediator = Mediator();
  ASSERT_NE(nullptr, Create(&mediator));
  const struct {
    const char16_t* id;
    const char16_t* before;
    const char16_t* after;
  } cases[] = {{u"2135", u"E1", u"D1"}, {u"2136", u"E", u"D"}, {u"18139", u"", u""}};
  for (const auto& c : cases) {
    CEditState s;
    s.SetValue(c.before);
    mediator.GetStateStore().SetState(c.id, &s);
  }
  // Just the leading "E" becomes "D"; whatever follows it is kept, and an empty value stays empty
  // rather than gaining a letter.
  DisableDeviceOptionControls(context_);
  for (const auto& c : cases) {
    ASSERT_NE(nullptr, mediator.GetState(c.id));
    EXPECT_EQ(c.after, mediator.GetState(c.id)->GetValue());
  }
}

TEST_F(UIContextTest, CompactWatermarkListKeepsNamedRecordsAndATemplate) {
  CMediator& mediator = Mediator();
  ASSERT_NE(nullptr, Create(&mediator));
  // Three records: named, unnamed, named (and no template yet).
  auto list = std::make_unique<BYTE[]>(3 * kWatermarkRecordSize);
  std::memset(list.get(), 0, 3 * kWatermarkRecordSize);
  // Eight bytes are the four characters without a terminator; the zeroed list supplies it. The
  // same holds for the ten bytes of "Draft".
  std::memcpy(list.get() + WatermarkData::kCaption, u"None", 8);
  std::memcpy(list.get() + 2 * kWatermarkRecordSize + WatermarkData::kCaption, u"Draft", 10);
  context_->WatermarkList = std::move(list);
  context_->WatermarkCapacity = 3;
  // The count is 2 although "Draft" sits at index 2, so compaction must look beyond the first two
  // records or that name would be lost.
  context_->WatermarkCount = 2;
  context_->CompactWatermarkList();
  EXPECT_EQ(2, context_->WatermarkCount);
  EXPECT_EQ(3u, context_->WatermarkCapacity);
  EXPECT_EQ(u"Draft",
            plat::U16View(reinterpret_cast<const char16_t*>(WatermarkRecord(context_, 1) + WatermarkData::kCaption)));
  // "Draft" has moved down to index 1, and its old slot must be blank to serve as the template.
  // Index 3 lies outside the capacity, hence the null pointer below.
  EXPECT_EQ(0, WatermarkRecord(context_, 2)[WatermarkData::kCaption]);
  EXPECT_EQ(nullptr, WatermarkRecord(context_, 3));
}

TEST_F(UIContextTest, PausedWarningOnlyForStatusPausedAlone) {
  plat::SetMachineSetting("Administrators", u"tester");
  const struct {
    DWORD status;
    // Serves both as the expected return value and as the expected number of message boxes.
    int shown;
  } cases[] = {{PRINTER_STATUS_PAUSED, 1}, {PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR, 0}, {0, 0}};
  for (const auto& c : cases) {
    mediator_.reset();
    FreeUIContext(context_);
    context_ = nullptr;
    mfptest::PrinterBuilder b = ContextPrinter();
    b.Replace().Status(c.status);
    CMediator& mediator = Mediator(b);
    ASSERT_NE(nullptr, Create(&mediator));
    std::memcpy(context_->PrinterName, u"P1", 6);
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    // Set up before the call, because a message box blocks its caller until it is answered. In the
    // other cases no box is expected, and the count below confirms none came.
    if (c.shown) ui.ExpectMessageBox(u"Printer is Paused.", IDOK);
    EXPECT_EQ(c.shown, context_->ShowPrinterPausedWarning(nullptr)) << c.status;
    const auto boxes = ui.MessageBoxes();
    ASSERT_EQ(std::size_t(c.shown), boxes.size());
    if (c.shown) {
      EXPECT_EQ(u"Printer is Paused. Please retry after unpausing printer.", boxes[0].text);
      EXPECT_EQ(u"Error", boxes[0].caption);
      // The mask keeps the icon bits and drops the button and modality bits.
      EXPECT_EQ(MB_ICONWARNING, boxes[0].flags & 0xF0);
    }
  }
}

// A window that records the messages it gets.
std::vector<std::pair<UINT, WPARAM>> g_messages;
LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Window creation and other system messages lie below WM_USER and are not recorded, so the tests
  // can count exact messages.
  if (m >= WM_USER) g_messages.emplace_back(m, wp);
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(UIContextTest, NotifySheetChangedAndDeviceFontCombo) {
  CMediator& mediator = Mediator();
  ASSERT_NE(nullptr, Create(&mediator));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RecordingProc;
  // DWLP_USER addresses the window's extra bytes, which a plain class lacks. On 64-bit Windows it
  // is offset 16 and takes 8 bytes, so 32 are enough.
  wc.cbWndExtra = 32;
  wc.lpszClassName = u"DrvTestSheet";
  RegisterClassExW(&wc);
  HWND sheet = CreateWindowExW(0, u"DrvTestSheet", u"sheet", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  HWND page = CreateWindowExW(0, u"DrvTestSheet", u"page", WS_CHILD, 0, 0, 300, 200, sheet, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, page);
  // NotifySheetChanged receives window handles but no context; it finds the context through this
  // slot of the page.
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(context_));
  // A new context starts with both flags at 1, so without this reset the checks after the call
  // would prove nothing.
  context_->ApplyPending = context_->ChangedSinceReset = 0;
  g_messages.clear();
  NotifySheetChanged(sheet, page);
  EXPECT_EQ(1, context_->ApplyPending);
  EXPECT_EQ(1, context_->ChangedSinceReset);
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ(0x468u, g_messages[0].first);
  EXPECT_EQ(reinterpret_cast<WPARAM>(page), g_messages[0].second);

  // From the holder page, and from a tab dialog inside it, the sheet hears of the holder page.
  HWND tab = CreateWindowExW(0, u"DrvTestSheet", u"tab", WS_CHILD, 0, 0, 300, 200, page, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, tab);
  // The tab has no context in its own slot, so NotifyTabChanged has to reach the page above it,
  // both for the flags and for the handle it sends.
  for (HWND from : {page, tab}) {
    context_->ApplyPending = context_->ChangedSinceReset = 0;
    g_messages.clear();
    if (from == page) NotifyHolderChanged(page);
    else NotifyTabChanged(tab);
    EXPECT_EQ(1, context_->ApplyPending);
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(0x468u, g_messages[0].first);
    EXPECT_EQ(reinterpret_cast<WPARAM>(page), g_messages[0].second);
  }
  g_messages.clear();
  NotifyHolderChanged(nullptr);
  NotifyTabChanged(nullptr);
  EXPECT_TRUE(g_messages.empty());

  // For a child window the menu argument is its control number, 1200, by which FillDeviceFontCombo
  // finds the combo in the page.
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, page,
                               reinterpret_cast<HMENU>(INT_PTR(1200)), nullptr, nullptr);
  ASSERT_NE(nullptr, combo);
  auto items = [&] {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(plat::U16View(text));
    }
    return out;
  };
  // With -1 fonts from both groups are taken, and the name Courier, which occurs twice, is listed
  // once.
  FillDeviceFontCombo(page, context_, 1200, -1);  // fonts Courier (1), Helvetica (2), Courier (2)
  EXPECT_EQ((std::vector<std::u16string>{u"Download as Soft Font", u"Courier", u"Helvetica"}), items());
  // With 2 the first Courier is skipped, so Helvetica now leads. The list is replaced, not
  // extended: three items again, not six.
  FillDeviceFontCombo(page, context_, 1200, 2);
  EXPECT_EQ((std::vector<std::u16string>{u"Download as Soft Font", u"Helvetica", u"Courier"}), items());
  // Also destroys the page, tab and combo as its descendants, before TearDown frees the context
  // that the page's slot points to.
  DestroyWindow(sheet);
}

}  // namespace

TEST(ConfigValueTest, ReadsAndWritesWithinTheRecordOnly) {
  EXPECT_EQ(0, ConfigValue(nullptr, 268));
  SetConfigValue(nullptr, 268, 5);
  UIContext c;
  EXPECT_EQ(0, ConfigValue(&c, 268)) << "no record";
  c.DeviceInfo = std::make_unique<DeviceInfoBlock>();
  SetConfigValue(&c, 268, 9);
  EXPECT_EQ(9, ConfigValue(&c, 268));
  // Values take four bytes, so this offset is the last at which one fits completely.
  SetConfigValue(&c, kDeviceConfigSize - 4, -2);
  EXPECT_EQ(-2, ConfigValue(&c, kDeviceConfigSize - 4)) << "the last field";
  SetConfigValue(&c, kDeviceConfigSize - 3, 7);
  EXPECT_EQ(0, ConfigValue(&c, kDeviceConfigSize - 3)) << "a field past the end";
  // Adding 4 to this offset wraps around to 3, so a bounds check written as offset + 4 <= size
  // would wrongly let it through.
  EXPECT_EQ(0, ConfigValue(&c, std::size_t(-1)));
  // The rejected write at size - 3 would have overlapped three bytes of this field, so even a
  // partial write would change the -2.
  EXPECT_EQ(-2, ConfigValue(&c, kDeviceConfigSize - 4)) << "the setter wrote nothing past the end";
}

TEST(WatermarkListFullTest, FullFromTwentyOneRecordsOn) {
  EXPECT_FALSE(WatermarkListFull(nullptr));
  UIContext c;
  // 20 and 21 pin the boundary, and 22 shows that the test is "at least 21", not equality.
  for (const auto& [count, full] : {std::pair{0, false}, {20, false}, {21, true}, {22, true}}) {
    c.WatermarkCount = static_cast<int16_t>(count);
    EXPECT_EQ(full, WatermarkListFull(&c)) << count;
  }
}
