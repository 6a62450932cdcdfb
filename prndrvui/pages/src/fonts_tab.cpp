// The Fonts tab of the device sheet.
#include <algorithm>
#include <cstring>

#include "device_engine.h"
#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/measure.h"
#include "prndriver/pages.h"
#include "prnhandlers/preview_hooks.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "drvbase/xpi.h"
#include "prnpages/device_data.h"
#include "prnpages/device_tabs.h"
#include "win/wingdi.h"

namespace {

// Shows the installed display fonts in a two-column table and lets the user pick a printer font
// for each. UpdateFromOption is the central refresh: it takes the TrueType option from the device
// info, enables or disables the table, and rebuilds the rows from the context's font list, its
// stored substitutions and the model's own fonts. Picking a row refills the printer font combo,
// and picking in the combo writes into the selected row. These edits stay in the rows, which
// SubstitutionRows hands out; only restoring the defaults writes to the context's settings here.
constexpr int kOptions = 18001, kPrinterFonts = 18009, kTable = 18454, kFontManager = 18037, kRestore = 18436;
constexpr int kOptionsLabel = 18169, kTableLabel = 18171, kTrueTypeHeading = 18172, kPrinterHeading = 18173,
              kFontForLabel = 18174;
constexpr UINT kSoftFont = 4203;
// Counts the terminating null, so the longest text is 255 characters.
constexpr std::size_t kTextChars = 256;

// Labels and the ids of their strings; ids the template lacks are skipped.
constexpr std::pair<UINT, int> kTexts[] = {{4207, kOptionsLabel},   {4208, kTableLabel},   {4209, kTrueTypeHeading},
                                           {4210, kPrinterHeading}, {4211, kFontForLabel}, {4214, kFontManager},
                                           {4267, 18180},           {4268, 18181},         {4266, 18179},
                                           {4459, 18061},           {4270, 18062},         {4271, kRestore}};
// The controls that follow the option "Use Font Substitution Table".
constexpr int kTableControls[] = {kTableLabel, kTrueTypeHeading, kPrinterHeading, kPrinterFonts, kFontForLabel};
// Everything a user without write access sees disabled.
constexpr int kAllControls[] = {kRestore,    kFontForLabel, kPrinterFonts, kPrinterHeading, kTrueTypeHeading,
                                kTableLabel, kTable,        kOptions,      kOptionsLabel};

}  // namespace

BEGIN_MESSAGE_MAP(CPdFontsDlg, CPageFrameTab)
ON_CBN_SELCHANGE(kOptions, &CPdFontsDlg::OnOptionChanged)
ON_CBN_SELCHANGE(kPrinterFonts, &CPdFontsDlg::OnPrinterFontChanged)
ON_LBN_SELCHANGE(kTable, &CPdFontsDlg::OnRowSelected)
ON_BN_CLICKED(kRestore, &CPdFontsDlg::OnRestoreDefaults)
END_MESSAGE_MAP()

CPdFontsDlg::~CPdFontsDlg() {
  // The list goes before the texts its rows point to.
  if (table_.GetSafeHwnd() && ::IsWindow(table_.GetSafeHwnd())) table_.SendMessage(LB_RESETCONTENT);
}

void CPdFontsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kFontManager, font_manager_);
  DDX_Control(dx, kRestore, restore_);
  DDX_Control(dx, kFontForLabel, label_font_for_);
  DDX_Control(dx, kPrinterHeading, label_printer_font_);
  DDX_Control(dx, kTrueTypeHeading, label_truetype_font_);
  DDX_Control(dx, kTableLabel, label_table_);
  DDX_Control(dx, kOptionsLabel, label_options_);
  DDX_Control(dx, kPrinterFonts, printer_fonts_);
  DDX_Control(dx, kOptions, options_);
  DDX_Control(dx, kTable, table_);
}

// The option combo is filled before UpdateFromOption, which selects one of its entries by index.
BOOL CPdFontsDlg::OnInitDialog() {
  if (!CPageFrameTab::OnInitDialog() || !Context()) return FALSE;
  LoadTexts();
  FillTrueTypeOptions();
  UpdateFromOption();
  font_manager_.ShowWindow(SW_HIDE);
  table_.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
  // This must follow UpdateFromOption, whose EnableTable call could otherwise switch controls back
  // on for a user without write access.
  if (!CanWriteToRegistry())
    for (int id : kAllControls) ::EnableWindow(::GetDlgItem(GetSafeHwnd(), id), FALSE);
  // Listing the profiles drops the records whose profile file is gone; the names are not used.
  preview_hooks::ListProfileNames(Context());
  return TRUE;
}

void CPdFontsDlg::LoadTexts() {
  UIContext* c = Context();
  if (!c) return;
  // The first number of a pair is the string, the second the control that receives it.
  for (auto [string_id, control] : kTexts)
    if (::GetDlgItem(GetSafeHwnd(), control)) c->SetDlgItemTextFromId(GetSafeHwnd(), string_id, control);
}

void CPdFontsDlg::FillTrueTypeOptions() {
  ComboIdEntry* table = TrueTypeOptionTable(Context());
  if (table) FillComboFromIdTable(GetSafeHwnd(), Context(), kOptions, table, -1);
}

std::u16string CPdFontsDlg::SoftFontText() const { return ResourceText(Context(), kSoftFont, kTextChars); }

// The list box, its scroll bar and the controls around it change together. The option combo and
// its label are not touched, so the user can always switch back.
void CPdFontsDlg::EnableTable(bool enable) {
  table_.EnableWindow(enable);
  ::EnableScrollBar(table_.GetSafeHwnd(), SB_VERT, enable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
  for (int id : kTableControls) ::EnableWindow(::GetDlgItem(GetSafeHwnd(), id), enable);
  ::RedrawWindow(table_.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CPdFontsDlg::UpdateFromOption() {
  UIContext* c = Context();
  if (!c) return;
  // Without device info the option counts as 0.
  const int option = c->DeviceInfo ? c->DeviceInfo->info.TrueTypeOption : 0;
  EnableTable(option == kTrueTypeBySubstitution);
  options_.SetCurSel(ComboIndexFromValue(option, TrueTypeOptionTable(c)));
  FillSubstitutionList();
  printer_fonts_.SetCurSel(0);
}

// Rows are built in layers: every installed face starts with the soft font text, then stored
// substitutions overwrite it, then model fonts fill in for faces the stored list does not name.
// Afterwards the combo holds the soft font text alone until a row is selected.
void CPdFontsDlg::FillSubstitutionList() {
  ClearTable();
  printer_fonts_.ResetContent();
  UIContext* c = Context();
  if (!c) return;
  const std::u16string soft = SoftFontText();
  // Fonts are enumerated once per context and kept there, so later refreshes reuse the list.
  if (!c->DisplayFonts) {
    HDC dc = ::GetDC(GetSafeHwnd());
    c->DisplayFonts = EnumerateFonts(dc);
    ::ReleaseDC(GetSafeHwnd(), dc);
  }
  FontList* fonts = c->DisplayFonts.get();
  for (int i = 0; fonts && i < fonts->total; ++i) AddRow(std::u16string(fonts->Name(i)), soft);
  const std::vector<FontSubstitutionPair> stored = ContextFontSubstitutions(c);
  for (const FontSubstitutionPair& p : stored) {
    // A pair without a printer font leaves the soft font text in the row. It still counts as
    // naming the face in the model font step below, so a model font does not replace that text.
    if (p.device.empty()) continue;
    const int row = FindRow(p.face);
    // A stored face that is not installed has no row and is passed over.
    if (row >= 0) SetRowFont(row, p.device);
  }
  printer_fonts_.SetCurSel(printer_fonts_.AddString(soft.c_str()));
  // A model printer font named as an installed face of its character set stands in for the
  // face unless the stored list names that face.
  for (const auto& [name, type] : ModelFonts(c)) {
    // The character set must agree too: a model font whose type differs from that of the installed
    // face of the same name is skipped.
    if (GetFontCharset(fonts, name.c_str()) != type) continue;
    const auto& face = name;  // a lambda may not name a structured binding in every compiler
    const bool named = std::any_of(stored.begin(), stored.end(), [&](const auto& p) { return p.face == face; });
    const int row = FindRow(name);
    if (!named && row >= 0) SetRowFont(row, name);
  }
}

void CPdFontsDlg::MarkChanged() { NotifyTabChanged(GetSafeHwnd()); }

// Refills the combo with printer fonts for the character set of the row's face. Its first entry is
// then shown, whatever font the row holds; the row changes only when the user picks an entry.
void CPdFontsDlg::OnRowSelected() {
  MarkChanged();
  const int row = static_cast<int>(table_.SendMessage(LB_GETCURSEL));
  std::u16string face = RowFace(row);
  if (face.size() > kTextChars - 1) face.resize(kTextChars - 1);
  FontList* fonts = Context() ? Context()->DisplayFonts.get() : nullptr;
  FillDeviceFontCombo(GetSafeHwnd(), Context(), kPrinterFonts, GetFontCharset(fonts, face.c_str()));
  printer_fonts_.SetCurSel(0);
}

void CPdFontsDlg::OnPrinterFontChanged() {
  MarkChanged();
  const int row = static_cast<int>(table_.SendMessage(LB_GETCURSEL));
  if (row < 0) return;
  const int item = printer_fonts_.GetCurSel();
  // The length excludes the null, so 255 characters just fit the buffer and 256 are refused.
  if (item < 0 || printer_fonts_.GetLBTextLen(item) >= static_cast<int>(kTextChars)) return;
  WCHAR text[kTextChars] = {};
  printer_fonts_.GetLBText(item, text);
  SetRowFont(row, std::u16string(plat::U16View(text)));
  // The row is selected again after its text changed, so a further pick in the combo applies to
  // the same row.
  table_.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(row));
}

void CPdFontsDlg::OnOptionChanged() {
  MarkChanged();
  UIContext* c = Context();
  if (!c) return;
  const ComboIdEntry* table = TrueTypeOptionTable(c);
  const int index = options_.GetCurSel();
  bool substitution = false;
  // The table ends at string id 0. The combo index is translated back to its string id to
  // recognise the substitution entry; no selection (-1) counts as not substituting.
  for (const ComboIdEntry* e = table; e && e->string_id != 0; ++e)
    if (e->combo_index == index && index >= 0) substitution = e->string_id == kSubstitutionTableString;
  // The rows keep their fonts while the table is disabled, so switching back to substitution shows
  // the earlier choices again.
  if (!substitution) {
    table_.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
    EnableTable(false);
    printer_fonts_.ResetContent();
    printer_fonts_.SetCurSel(printer_fonts_.AddString(SoftFontText().c_str()));
    return;
  }
  EnableTable(true);
}

void CPdFontsDlg::OnRestoreDefaults() {
  MarkChanged();
  UIContext* c = Context();
  std::int16_t option = 0;
  if (!c || !DefaultTrueTypeOption(c, &option)) return;
  if (c->DeviceInfo) c->DeviceInfo->info.TrueTypeOption = option;
  // The first call, without a buffer, returns the size in bytes; the second fills the buffer.
  const DWORD needed = BuildFontSubstitutionText(c->XpiDescription.get(), nullptr, 0);
  // The size must fit 16 bits, because FontSubsSize holds no more. A larger list, or a failed
  // allocation, leaves the context with no list at all. A size of 0 still allocates one byte, so
  // an empty list differs from a missing one.
  std::unique_ptr<BYTE[]> list(needed <= 0xFFFF ? new (std::nothrow) BYTE[needed ? needed : 1] : nullptr);
  if (!list) {
    c->FontSubs.reset();
    c->FontSubsSize = 0;
  } else {
    std::memset(list.get(), 0, needed ? needed : 1);
    BuildFontSubstitutionText(c->XpiDescription.get(), reinterpret_cast<WCHAR*>(list.get()), needed);
    c->FontSubs = std::move(list);
    // Sizes above 32767 become negative here but keep their bits: 40000 is stored as -25536, and a
    // cast to std::uint16_t gives 40000 back.
    c->FontSubsSize = static_cast<std::int16_t>(static_cast<std::uint16_t>(needed));
  }
  // Rebuilds the rows from the context just changed, which discards any edits made in the table.
  UpdateFromOption();
  restore_.SetFocus();
}

// Returns every row in display order, including those still showing the soft font text.
std::vector<FontSubstitutionRow> CPdFontsDlg::SubstitutionRows() {
  std::vector<FontSubstitutionRow> rows;
  for (int i = 0; i < RowCount(); ++i) rows.push_back({RowFace(i), RowFont(i)});
  return rows;
}

// ---- the table's rows: a two-column list, the face on the left, the printer font on the right

int CPdFontsDlg::RowCount() const {
  // LB_GETCOUNT answers -1 on failure, which counts as no rows.
  const auto n = static_cast<int>(table_.SendMessage(LB_GETCOUNT));
  return n < 0 ? 0 : n;
}

std::u16string CPdFontsDlg::RowFace(int row) const {
  std::u16string text;
  table_.GetLeftText(row, text);
  return text;
}

std::u16string CPdFontsDlg::RowFont(int row) const {
  std::u16string text;
  table_.GetRightText(row, text);
  return text;
}

void CPdFontsDlg::ClearTable() { table_.SendMessage(LB_RESETCONTENT); }

int CPdFontsDlg::AddRow(const std::u16string& face, const std::u16string& font) { return table_.AddItem(face, font); }

// The search starts at -1, before the first row. Callers treat a negative result as not found.
int CPdFontsDlg::FindRow(const std::u16string& face) const { return table_.FindLeftText(-1, face.c_str()); }

void CPdFontsDlg::SetRowFont(int row, const std::u16string& font) {
  // A row outside the list is ignored, so callers may pass on a failed search.
  if (row >= 0 && row < RowCount()) table_.SetRightText(row, font);
}
