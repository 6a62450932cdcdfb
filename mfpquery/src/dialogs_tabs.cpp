// The primary tab dialog and the tab printing export.
#include <cstring>

#include "dialogs.h"
#include "jobs.h"
#include "mfpquery/address.h"
#include "mfpquery/options.h"
#include "mfpquery/tabs.h"
#include "res/resource.h"

namespace mfpq {

BEGIN_MESSAGE_MAP(CPrimaryTab, CDialog)
ON_CBN_SELCHANGE(IDC_TAB_MANUFACTURER, &CPrimaryTab::OnManufacturerChosen)
ON_CBN_SELCHANGE(IDC_TAB_UNIT, &CPrimaryTab::OnUnitChanged)
ON_EN_CHANGE(IDC_TAB_SHIFT, &CPrimaryTab::OnShiftChanged)
END_MESSAGE_MAP()

CPrimaryTab::CPrimaryTab() : CDialog(IDD_PRIMARY_TAB, nullptr) {}

// Must run before DoModal, because OnInitDialog reads what is stored here. The table is held as a
// bare pointer, so its entries have to outlive the dialog; RunTabPrinting keeps them in a local
// for that long.
void CPrimaryTab::SetInputs(int mode, int manufacturer, int source, const TabManufacturerEntry* table, int count,
                            const char* image_shift) {
  m_strPaperSource.Empty();
  m_strManufacturer.Empty();
  // Modes 2 and 3 ignore the manufacturer passed in and start on rows 2 and 0; any other mode
  // starts on the given row.
  m_nManufacturer = mode == 2 ? 2 : mode == 3 ? 0 : manufacturer;
  m_nPaperSource = source;
  m_pTable = table;
  m_nCount = table ? count : 0;
  // Kept apart from the count because a table without rows still empties the list in OnInitDialog,
  // while a null table leaves the list's items as they are.
  m_bTableGiven = table ? 1 : 0;
  m_strShiftIn = image_shift ? image_shift : "";
}

// The base OnInitDialog runs this to bind the controls, so they cannot be used before that call.
// The base OnOK runs it again and reads the shift and the unit back from the controls.
void CPrimaryTab::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_TAB_UNIT, m_cbUnit);
  DDX_Control(pDX, IDC_TAB_SHIFT, m_edShift);
  DDX_Control(pDX, IDC_TAB_MANUFACTURER, m_cbManufacturer);
  DDX_Text(pDX, IDC_TAB_SHIFT, m_fImageShift);
  DDX_CBIndex(pDX, IDC_TAB_UNIT, m_nUnit);
}

namespace {

// An index outside the list gives an empty text, which both select functions below take as the
// sign to use their fallback item.
CString ItemText(const CComboBox& list, int index) {
  CString text;
  if (index >= 0 && index < list.GetCount()) list.GetLBText(index, text);
  return text;
}

}  // namespace

void SelectPaperSource(HWND list, int index, int start_after, CString* text) {
  CComboBox source;
  source.Attach(list);
  source.ResetContent();
  source.AddString(LoadText(IDS_LOWER_DRAWER));
  source.AddString(LoadText(IDS_BYPASS_FEEDER));
  *text = ItemText(source, index);
  // SelectString begins after start_after, so -1 searches from the top. When the first drawer is
  // shown as the fallback for a bad index, the text handed back stays empty.
  if (text->IsEmpty() || source.SelectString(start_after, *text) == CB_ERR) source.SetCurSel(0);
  // The window belongs to the dialog. Without the detach, the wrapper's destructor would destroy
  // the control on leaving this function.
  source.Detach();
}

// Returns false when it had to fall back to the second item, so that OnInitDialog does not treat
// that row as a manufacturer chosen by the caller.
bool SelectStock(CComboBox& list, int index, int start_after, CString* text) {
  *text = ItemText(list, index);
  if (!text->IsEmpty() && list.SelectString(start_after, *text) != CB_ERR) return true;
  list.SetCurSel(1);
  return false;
}

ImageShift ShowImageShift(const std::string& text, CComboBox& units, CEdit& edit) {
  const ImageShift shift = ReadImageShift(text);
  units.ResetContent();
  units.AddString(LoadText(IDS_UNIT_MM));
  units.AddString(LoadText(IDS_UNIT_INCHES));
  // The unit is selected before the text is written, because the write raises EN_CHANGE and
  // OnShiftChanged judges the text by the selected unit. With inches still selected, 25 mm would
  // exceed the inch limit and be replaced.
  units.SetCurSel(shift.unit);
  edit.SetWindowText(Wide(NumberText(static_cast<float>(shift.value), DecimalSeparator()).c_str()));
  return shift;
}

CString ShiftRange(int unit) {
  return Wide(ShiftRangeText(unit, DecimalSeparator(), Ansi(LoadText(IDS_UNIT_INCHES))).c_str());
}

void CPrimaryTab::ShowRange(int unit) { SetDlgItemText(IDC_TAB_RANGE, ShiftRange(unit)); }

BOOL CPrimaryTab::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_bTableGiven) {
    m_cbManufacturer.ResetContent();
    for (int i = 0; i < m_nCount; ++i) m_cbManufacturer.AddString(Wide(m_pTable[i].szName));
  }
  SelectPaperSource(::GetDlgItem(m_hWnd, IDC_TAB_SOURCE), m_nPaperSource, -1, &m_strPaperSource);
  // Selecting from code sends no CBN_SELCHANGE, hence the direct call. It has to come before
  // ShowImageShift, whose shift and unit then overwrite the manufacturer's default.
  if (SelectStock(m_cbManufacturer, m_nManufacturer, -1, &m_strManufacturer)) OnManufacturerChosen();
  const ImageShift shift = ShowImageShift(m_strShiftIn, m_cbUnit, m_edShift);
  m_fImageShift = static_cast<float>(shift.value);
  m_nUnit = shift.unit;
  ShowRange(m_nUnit);
  return TRUE;
}

void CPrimaryTab::OnManufacturerChosen() {
  const int row = m_cbManufacturer.GetCurSel();
  if (!m_pTable || row < 0 || row >= m_nCount) return;
  // The table holds thousandths of a millimetre: 12700 becomes 12.7.
  const double mm = m_pTable[row].nDefaultShift / 1000.0;
  m_edShift.SetWindowText(Wide(NumberText(mm, DecimalSeparator(), "%0.3lf").c_str()));
  // SetCurSel does not trigger OnUnitChanged, so the held unit and the range text are brought into
  // line here. A stale m_nUnit would spoil the next conversion.
  m_nUnit = 0;
  m_cbUnit.SetCurSel(0);
  ShowRange(0);
}

void CPrimaryTab::OnUnitChanged() {
  CString text;
  m_edShift.GetWindowText(text);
  const char separator = DecimalSeparator();
  double value = ReadNumber(Ansi(text), separator);
  const int unit = m_cbUnit.GetCurSel();
  // m_nUnit is the unit the text is currently written in. Choosing the same unit again must not
  // convert a second time.
  if (unit == m_nUnit) return;
  value = unit == 1 ? MmToInches(value) : InchesToMm(value);
  m_nUnit = unit;
  ShowRange(unit);
  m_edShift.SetWindowText(Wide(NumberText(value, separator, "%f").c_str()));
}

void CPrimaryTab::OnShiftChanged() {
  if (!m_bFilter) return;
  const char separator = DecimalSeparator();
  const bool inches = m_cbUnit.GetCurSel() == 1;
  const CString fallback = Wide(NumberText(inches ? 0.507 : 13.0, separator).c_str());
  CString text;
  m_edShift.GetWindowText(text);
  const std::string t = Ansi(text).substr(0, 64);
  int separators = 0;
  for (char c : t) {
    const bool digit = c >= '0' && c <= '9';
    if (c == separator) ++separators;
    // A minus sign or a second separator also ends here. An empty text passes the loop and is
    // refused later, in OnOK.
    if ((!digit && c != separator) || separators > 1) {
      // This write raises EN_CHANGE again and re-enters the handler. Both fallbacks, 0.507 inches
      // and 13 mm, lie within the limits below, so the nested call does not write once more.
      m_edShift.SetWindowText(fallback);
      return;
    }
  }
  const double value = ReadNumber(t, separator);
  // Both limits are inclusive: 1.19 inches and 30 mm stay, while 1.2 inches is replaced.
  if ((inches && value > 1.1900001) || (!inches && value > 30.0)) m_edShift.SetWindowText(fallback);
}

void CPrimaryTab::OnOK() {
  m_cbManufacturer.GetWindowText(m_strManufacturer);
  m_nManufacturer = m_cbManufacturer.GetCurSel();
  m_nPaperSource = static_cast<int>(::SendMessageW(::GetDlgItem(m_hWnd, IDC_TAB_SOURCE), CB_GETCURSEL, 0, 0));
  CString text;
  m_edShift.GetWindowText(text);
  std::string t = Ansi(text).substr(0, 64);
  const char separator = DecimalSeparator();
  const double value = ReadNumber(t, separator);
  m_fImageShift = static_cast<float>(value);
  const bool inches = m_cbUnit.GetCurSel() == 1;
  // Returning without the base OnOK keeps the dialog open. The members set above have already
  // changed by then, even though the value is refused.
  if (t.empty() || (inches && value > 1.1900001) || (!inches && value > 30.0)) {
    ShowMessage(LoadText(IDS_INVALID_VALUE), LoadText(IDS_ERROR));
    GotoDlgCtrl(&m_edShift);
    return;
  }
  // Switched off before the text is rewritten. With a comma as separator, 12,5 becomes 12.5, and
  // the handler would take the point for a bad character and put the fallback in its place.
  m_bFilter = 0;
  for (char& c : t)
    if (c == separator) c = '.';
  // The base OnOK parses this text into m_fImageShift, so it has to be in its final form first. A
  // zero such as 0.000 is reduced to a plain 0.
  m_edShift.SetWindowText(value == 0 ? CString(u"0") : Wide(t.c_str()));
  CDialog::OnOK();
}

// ---------------------------------------------------------------- the export

int RunTabPrinting(int mode, char* page_list, int* manufacturer, int* source, char* image_shift,
                   const char* page_list_in, char* printer) {
  // The page list the caller gets holds at most this many bytes, the image shift text this
  // many; writes stay within them.
  constexpr std::size_t kPageListSize = 512, kImageShiftSize = 32;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  bool ipx = false;
  const std::string address = printer ? FindTabDeviceAddress(printer, &ipx) : std::string();
  TabTable table = ReadTabManufacturerTable(address.c_str(), ipx);
  if (table.connection_failed) ShowMessage(LoadText(IDS_TAB_NO_DEVICE), LoadText(IDS_ERROR));
  // The tab printing dialog's object holds the table and the results in every mode.
  CTabPrint layout;
  // The pointer leads into the local table, which is declared before the dialog object and
  // therefore destroyed after it. A table that is not present is passed as null, whatever its
  // entry count.
  layout.m_pManufacturers = table.present ? table.entries.data() : nullptr;
  layout.m_nManufacturerCount = static_cast<int>(table.entries.size());
  layout.m_bTableRead = table.read;
  const int given_manufacturer = manufacturer ? *manufacturer : 0;
  const int given_source = source ? *source : 0;
  int held_manufacturer = given_manufacturer, held_source = given_source, held_unit = 0;
  float held_shift = 0;
  // Modes 1 to 3 use the small dialog and do not touch the page list; every other mode uses the
  // tab printing dialog.
  if (mode >= 1 && mode <= 3) {
    CPrimaryTab dialog;
    dialog.SetInputs(mode, given_manufacturer, given_source, layout.m_pManufacturers, layout.m_nManufacturerCount,
                     image_shift);
    // The result is not looked at: the getters are read after a cancel as well.
    dialog.DoModal();
    held_manufacturer = dialog.GetTabManufacturer();
    held_source = dialog.GetPaperSource();
    held_unit = dialog.GetUnit();
    held_shift = dialog.GetImageShift();
  } else {
    layout.SetInputs(page_list_in ? page_list_in : "", given_manufacturer, given_source,
                     image_shift ? image_shift : "");
    if (layout.DoModal() == IDOK) {
      if (page_list) CopyText(page_list, kPageListSize, layout.GetPageList());
    } else if (page_list && page_list_in) {
      CopyText(page_list, kPageListSize, page_list_in);
    }
    held_manufacturer = layout.GetTabManufacturer();
    held_source = layout.GetPaperSource();
    held_unit = layout.m_nUnit;
    held_shift = layout.m_fImageShift;
  }
  // These outputs are written after a cancel too, and the return value is 1 in both cases, so the
  // caller cannot tell the two apart by it.
  if (image_shift) CopyText(image_shift, kImageShiftSize, ImageShiftText(held_shift, held_unit));
  if (manufacturer) *manufacturer = held_manufacturer;
  if (source) *source = held_source;
  return 1;
}

}  // namespace mfpq
