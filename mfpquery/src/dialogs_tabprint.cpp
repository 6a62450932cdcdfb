// The tab printing dialog: page rows on ten screens of eight, the stock, the paper source, the
// tabs per bank and the image shift.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs.h"
#include "mfpquery/options.h"
#include "res/resource.h"

namespace mfpq {
namespace {

// Collects up to kRows tab pages, each with a location, through eight visible rows that scroll a
// screen at a time. The page and location arrays hold the rows of the other screens; what is typed
// on the current screen enters them when the user scrolls, chooses a stock or presses OK. Page 0
// marks an empty row. The handlers also react to texts that the code itself writes, so two flags,
// m_bReact and m_bReactShift, silence them during such writes. The inputs must be set before the
// dialog opens, and OK leaves the results in members.
constexpr int kTabsPerBankEdit = IDC_TP_TABS_PER_BANK;

CString Number(int value) {
  CString s;
  s.Format(u"%d", value);
  return s;
}

}  // namespace

// The range entries need the eight page edits to have consecutive ids, because the handlers work
// out the row from the id.
BEGIN_MESSAGE_MAP(CTabPrint, CDialog)
ON_WM_VSCROLL()
ON_CONTROL_RANGE(EN_CHANGE, IDC_TP_PAGE1, IDC_TP_PAGE1 + 7, &CTabPrint::OnPageChange)
ON_CONTROL_RANGE(EN_UPDATE, IDC_TP_PAGE1, IDC_TP_PAGE1 + 7, &CTabPrint::OnPageUpdate)
ON_CBN_SELCHANGE(IDC_TAB_MANUFACTURER, &CTabPrint::OnManufacturerChosen)
ON_EN_CHANGE(IDC_TP_TABS_PER_BANK, &CTabPrint::OnTabsPerBank)
ON_CBN_SELCHANGE(IDC_TP_UNIT, &CTabPrint::OnUnitSwitch)
ON_EN_CHANGE(IDC_TP_SHIFT, &CTabPrint::OnShiftTyped)
END_MESSAGE_MAP()

CTabPrint::CTabPrint() : CDialog(IDD_TAB_PRINT, nullptr) {}

// Must run before the dialog opens, since OnInitDialog uses these values. A null page list means
// an empty one, while a null image shift keeps the earlier text.
void CTabPrint::SetInputs(const char* page_list, int manufacturer, int source, const char* image_shift) {
  m_strPageListIn.Empty();
  m_strManufacturer.Empty();
  m_strPaperSource.Empty();
  if (page_list) m_strPageListIn = Wide(page_list);
  m_nManufacturer = manufacturer;
  m_nPaperSource = source;
  if (image_shift) m_strImageShiftIn = image_shift;
}

void CTabPrint::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_TP_UNIT, m_cbUnit);
  DDX_Control(pDX, IDC_TP_SHIFT, m_edImageShift);
  DDX_Control(pDX, IDC_TAB_MANUFACTURER, m_cbManufacturer);
  DDX_Control(pDX, IDC_TP_SCROLL, m_sbRows);
  // The control arrays run from the bottom row up: m_edPage[0] is the edit with id IDC_TP_PAGE1 +
  // 7. The m_strPage texts below run from the top down.
  for (int i = 0; i < kVisible; ++i) DDX_Control(pDX, IDC_TP_PAGE1 + 7 - i, m_edPage[i]);
  for (int i = 0; i < kVisible; ++i) DDX_Control(pDX, IDC_TP_LOCATION1 + 7 - i, m_cbLocation[i]);
  for (int r = 0; r < kVisible; ++r) {
    DDX_Text(pDX, IDC_TP_PAGE1 + r, m_strPage[r]);
    DDV_MaxChars(pDX, m_strPage[r], 4);
  }
  DDX_Text(pDX, kTabsPerBankEdit, m_nTabsPerBankEntered);
  DDV_MinMaxInt(pDX, m_nTabsPerBankEntered, 1, 99);
  DDX_Text(pDX, IDC_TP_SHIFT, m_fImageShift);
  DDX_CBIndex(pDX, IDC_TP_UNIT, m_nUnit);
}

// Cut to 63 characters, as ListText cuts what it reads, so that a stored location can be compared
// with this text.
CString CTabPrint::InsertBefore() {
  CString s = LoadText(IDS_INSERT_BEFORE);
  if (s.IsEmpty()) ShowMessage(u"IDS_STR_TAB_INSERTBEFORE Failed", u"TAB PRINTING");
  return s.Left(63);
}

CString CTabPrint::UseFor() {
  CString s = LoadText(IDS_USE_FOR);
  if (s.IsEmpty()) ShowMessage(u"IDS_STR_TAB_USEFOR Failed", u"TAB PRINTING");
  return s.Left(63);
}

// An empty or non-numeric field reads as 0, the mark of an empty row.
int CTabPrint::EditNumber(int r) const {
  return static_cast<int>(::GetDlgItemInt(m_hWnd, IDC_TP_PAGE1 + r, nullptr, TRUE));
}

CString CTabPrint::ListText(int r) const {
  CString text;
  CWnd::FromHandle(Item(IDC_TP_LOCATION1 + r))->GetWindowText(text);
  return text.Left(63);
}

void CTabPrint::ShowRange(int unit) { SetDlgItemText(IDC_TP_RANGE, ShiftRange(unit)); }

// One visible row from a row's number and location; an empty row is cleared and, below the
// first, disabled.
void CTabPrint::ShowRow(int r, int number, const CString& location, bool disable_empty) {
  HWND edit = Item(IDC_TP_PAGE1 + r), list = Item(IDC_TP_LOCATION1 + r);
  if (number != 0) {
    ::SendMessageW(list, CB_SETCURSEL, location == UseFor() ? 1 : 0, 0);
    ::SetWindowTextW(edit, Number(number));
    ::EnableWindow(edit, TRUE);
    ::EnableWindow(list, TRUE);
  } else {
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    ::SetWindowTextW(edit, u"");
    // The first row stays enabled when empty, so that there is a place to begin typing.
    if (disable_empty && r > 0) {
      ::EnableWindow(list, FALSE);
      ::EnableWindow(edit, FALSE);
    }
  }
}

BOOL CTabPrint::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < 90; ++i) {
    m_nPage[i] = 0;
    m_strLocation[i].Empty();
  }
  m_nScreen = 0;
  m_sbRows.SetScrollPos(0, TRUE);
  m_nScreenMax = 9;
  m_nScreen = std::min(m_nScreen, 9);
  m_sbRows.SetScrollRange(0, m_nScreenMax, FALSE);
  m_sbRows.SetScrollPos(m_nScreen, TRUE);
  HBITMAP bank = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_TAB_BANK));
  for (int r = 0; r < kVisible && bank; ++r)
    ::SendMessageW(Item(IDC_TP_PICTURE1 + r), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bank));
  ::EnableWindow(Item(kTabsPerBankEdit), FALSE);
  SetDlgItemText(kTabsPerBankEdit, u"5");  // runs the tabs-per-bank reaction
  m_sbRows.EnableWindow(FALSE);
  // The stock names are filled in only if the table was read; without them the list keeps what it
  // has.
  if (m_pManufacturers && m_bTableRead == 1) {
    m_cbManufacturer.ResetContent();
    for (int i = 0; i < m_nManufacturerCount; ++i) m_cbManufacturer.AddString(Wide(m_pManufacturers[i].szName));
  }
  // Comes before the page list is read, because it clears the rows and fills the location lists
  // from which ReadPageList selects.
  RowInitialisation();
  if (!m_strPageListIn.IsEmpty()) ReadPageList();
  SelectPaperSource(Item(IDC_TAB_SOURCE), m_nPaperSource, 0, &m_strPaperSource);
  // Choosing a stock lays the rows out afresh from the arrays, so the page list must already be in
  // them.
  if (SelectStock(m_cbManufacturer, m_nManufacturer, 0, &m_strManufacturer)) OnManufacturerChosen();
  // Comes after the stock, whose choice writes its default shift into the same field; the caller's
  // shift has to be applied last.
  const ImageShift shift = ShowImageShift(m_strImageShiftIn, m_cbUnit, m_edImageShift);
  m_fImageShift = static_cast<float>(shift.value);
  m_nUnit = shift.unit;
  ShowRange(m_nUnit);
  return TRUE;
}

// The order of the two strings fixes their meaning in the rest of the dialog: index 0 is insert
// before, index 1 is use for. Rows below the first stay disabled until there is something to show
// or type in them.
void CTabPrint::RowInitialisation() {
  m_bReact = 0;
  const CString before = InsertBefore(), use = UseFor();
  for (int r = 0; r < kVisible; ++r) {
    HWND list = Item(IDC_TP_LOCATION1 + r), edit = Item(IDC_TP_PAGE1 + r);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(before.GetString()));
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(use.GetString()));
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    ::SetWindowTextW(edit, u"");
    if (r > 0) {
      ::EnableWindow(list, FALSE);
      ::EnableWindow(edit, FALSE);
    }
  }
  m_bReact = 1;
}

void CTabPrint::ReadPageList() {
  const CString before = InsertBefore(), use = UseFor();
  // The added comma gives the last entry an end like the others. For "3I,7" the loop stores page 3
  // with insert before, then page 7 with use for.
  std::string list = Ansi(m_strPageListIn) + ",";
  int i = 0;
  while (!list.empty() && i < kRows) {
    const std::size_t comma = list.find(',');
    std::string entry = list.substr(0, comma);
    list.erase(0, comma + 1);
    if (entry.find('I') != std::string::npos) {
      m_strLocation[i] = before;
      // Drops the I, which is expected as the last character of the entry.
      entry.pop_back();
    } else {
      m_strLocation[i] = use;
    }
    m_nPage[i] = std::atoi(entry.c_str());
    ++i;
  }
  // A full first screen means that there may be more to scroll to.
  if (i >= kVisible) {
    m_sbRows.EnableWindow(TRUE);
    m_sbRows.EnableScrollBar(ESB_ENABLE_BOTH);
  }
  m_bReact = 0;
  // Draws the first screen alone; later rows wait in the arrays until the user scrolls. Index 0
  // was already selected by RowInitialisation, so only use for has to be set.
  for (int r = 0; r < std::min(i, kVisible); ++r) {
    HWND list_box = Item(IDC_TP_LOCATION1 + r), edit = Item(IDC_TP_PAGE1 + r);
    if (m_strLocation[r] == use) ::SendMessageW(list_box, CB_SETCURSEL, 1, 0);
    ::EnableWindow(list_box, TRUE);
    if (m_nPage[r] != 0) {
      ::SetWindowTextW(edit, Number(m_nPage[r]));
      ::EnableWindow(edit, TRUE);
    }
  }
  m_bReact = 1;
}

void CTabPrint::OnManufacturerChosen() {
  const int row = m_cbManufacturer.GetCurSel();
  if (!m_pManufacturers || row < 0 || row >= m_nManufacturerCount) return;
  const TabManufacturerEntry& e = m_pManufacturers[row];
  // Kinds 3 and 4 bring their own number of tabs. Other stocks pass on the current tabs per bank
  // in place of a kind, with a count of 8.
  int count = 8, kind = m_nTabsPerBank;
  if (e.nKind == 3 || e.nKind == 4) {
    m_nTabsPerBank = kind = e.nKind;
    count = e.nTabsPerBank;
  }
  // The table holds the shift in thousandths of the unit selected below, which is millimetres:
  // 12700 becomes 12.7.
  const float shift = static_cast<float>(e.nDefaultShift) / 1000.0f;
  m_edImageShift.SetWindowText(Wide(NumberText(shift, DecimalSeparator(), "%0.3lf").c_str()));
  m_nUnit = 0;
  m_cbUnit.SetCurSel(0);
  ShowRange(0);
  ApplyTabsPerBank(kind, count);
}

void CTabPrint::ApplyTabsPerBank(int kind, int count) {
  // Saves what is on the screen first, because Relayout returns to the first screen and redraws it
  // from the arrays.
  for (int r = 0; r < kVisible; ++r) {
    CString text;
    GetDlgItemText(IDC_TP_PAGE1 + r, text);
    if (text.IsEmpty()) continue;
    m_nPage[8 * m_nScreen + r] = EditNumber(r);
    m_strLocation[8 * m_nScreen + r] = ListText(r);
  }
  ::EnableWindow(Item(kTabsPerBankEdit), FALSE);
  // Keeps the number written below from setting off OnTabsPerBank.
  m_bReact = 0;
  // A count of 14 in place of a stock's kind counts as the custom stock.
  if (kind == 14 || count == 0) {
    ::EnableWindow(Item(kTabsPerBankEdit), TRUE);
    // The custom stock starts with five tabs, and its field is open for another number.
    count = 5;
  }
  SetDlgItemText(kTabsPerBankEdit, Number(count));
  m_nTabsPerBank = count;
  Relayout();
  m_bReact = 1;
}

// Counts the rows before the first empty one, so it covers all filled rows only when there are no
// gaps.
int CTabPrint::LeadingRows() const {
  int n = 0;
  while (n < kRows && m_nPage[n] != 0) ++n;
  return n;
}

// Moves filled rows up over the gaps between them and tells the user how many there were. With
// pages 3, 0, 5, count is 2 and last is 3: one blank is reported and the rows become 3, 5.
void CTabPrint::CloseBlankRows() {
  int count = 0, last = 0;
  for (int i = 0; i < kRows; ++i) {
    if (m_nPage[i] > 0) {
      ++count;
      last = i + 1;
    }
  }
  // Equal numbers mean that the filled rows already stand together; empty rows after the last one
  // do not count as gaps.
  if (last == count) return;
  CString text;
  text.Format(u"%d ", last - count);
  text += LoadText(IDS_PAGES_BLANK);
  ShowMessage(text, LoadText(IDS_WARNING));
  for (int i = 0; i < last;) {
    if (m_nPage[i] != 0) {
      ++i;
      continue;
    }
    // The index i stays where it is after a shift, because the row that moved in may be blank too.
    for (int j = i; j + 1 < last; ++j) {
      m_nPage[j] = m_nPage[j + 1];
      m_strLocation[j] = m_strLocation[j + 1];
    }
    m_nPage[last - 1] = 0;
    m_strLocation[last - 1].Empty();
    --last;
  }
}

// Sorts the first n rows by page in ascending order, each location moving with its page. Equal
// pages cause no exchange, and the warning appears once at most, however many rows moved.
void CTabPrint::SortRows(int n) {
  bool exchanged = false;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (m_nPage[j] < m_nPage[i]) {
        std::swap(m_nPage[i], m_nPage[j]);
        std::swap(m_strLocation[i], m_strLocation[j]);
        exchanged = true;
      }
    }
  }
  if (exchanged) ShowMessage(LoadText(IDS_PAGES_SORTED), LoadText(IDS_WARNING));
}

// Closes the gaps, goes back to the first screen and redraws its eight rows from the arrays.
// Callers must have saved typed rows they want kept. It leaves m_bReact switched on, whatever it
// was before.
void CTabPrint::Relayout() {
  CloseBlankRows();
  const int n = LeadingRows();
  m_nScreen = 0;
  m_sbRows.SetScrollPos(0, TRUE);
  m_sbRows.SetScrollRange(0, m_nScreenMax, FALSE);
  m_sbRows.SetScrollPos(m_nScreen, TRUE);
  m_sbRows.EnableWindow(n > kVisible);
  UseFor();
  m_bReact = 0;
  int shown = 0;
  for (int r = 0; r < kVisible; ++r) {
    ShowRow(r, m_nPage[r], m_strLocation[r], true);
    if (m_nPage[r] != 0) ++shown;
    Labels(r);
  }
  // With the gaps closed, the number of filled rows is also the index of the first empty one,
  // which is opened for the next page.
  if (shown < kVisible) ::EnableWindow(Item(IDC_TP_PAGE1 + shown), TRUE);
  m_bReact = 1;
}

// Works out bank and tab from the row's place in the whole list. On the second screen, the third
// row with five tabs per bank gives d = 8 + 2 = 10, hence bank 3, tab 1.
void CTabPrint::Labels(int r) {
  const int d = 8 * m_nScreen + r;
  // Guards the divisions below against zero.
  if (m_nTabsPerBank == 0) m_nTabsPerBank = 5;
  const int bank = d / m_nTabsPerBank, tab = d % m_nTabsPerBank;
  CString label = LoadText(IDS_TAB), bank_text = LoadText(IDS_BANK);
  CString n;
  n.Format(u" %d", tab + 1);
  label += n;
  n.Format(u" %d", bank + 1);
  bank_text += n;
  SetDlgItemText(IDC_TP_TAB1 + r, label);
  ::ShowWindow(Item(IDC_TP_BANK1 + r), SW_HIDE);
  ::ShowWindow(Item(IDC_TP_PICTURE1 + r), SW_HIDE);
  // The bank name and picture appear where a bank begins, and on the top row so that a screen
  // starting in mid-bank still shows its bank.
  if (r == 0 || tab == 0) {
    SetDlgItemText(IDC_TP_BANK1 + r, bank_text);
    ::ShowWindow(Item(IDC_TP_BANK1 + r), SW_SHOW);
    ::ShowWindow(Item(IDC_TP_PICTURE1 + r), SW_SHOW);
  }
}

void CTabPrint::OnTabsPerBank() {
  if (!m_bReact) return;
  UpdateData(TRUE);
  m_nTabsPerBank = m_nTabsPerBankEntered;
  if (m_nTabsPerBank != 0) Relayout();
}

// Opens the next row once a page is not lower than the one above it. With 4 in the first row,
// typing 7 in the second enables the second row's list and the whole third row. A lower number
// opens nothing.
void CTabPrint::OnPageChange(UINT id) {
  if (!m_bReact) return;
  const int k = static_cast<int>(id) - IDC_TP_PAGE1;  // 0..7
  auto enable = [&](int id_to) { ::EnableWindow(Item(id_to), TRUE); };
  const int number = EditNumber(k);
  if (k == 0) {
    // The first row of a later screen is compared with the last row of the screen before; the
    // first screen has no such row.
    if (m_nScreen == 0 || number >= m_nPage[8 * m_nScreen - 1]) {
      enable(IDC_TP_LOCATION1);
      enable(IDC_TP_PAGE1 + 1);
      enable(IDC_TP_LOCATION1 + 1);
    }
  } else if (k < 7) {
    if (number >= EditNumber(k - 1)) {
      enable(IDC_TP_LOCATION1 + k);
      enable(IDC_TP_PAGE1 + k + 1);
      enable(IDC_TP_LOCATION1 + k + 1);
    }
  } else if (number >= EditNumber(6)) {
    enable(IDC_TP_LOCATION1 + 7);
    // Scrolling is released by the last row, and only if the seven rows above it are in use as
    // well.
    bool all = true;
    for (int r = 0; r < 7; ++r) all = all && ::IsWindowEnabled(Item(IDC_TP_LOCATION1 + r));
    if (all) {
      m_sbRows.EnableWindow(TRUE);
      m_sbRows.EnableScrollBar(ESB_ENABLE_BOTH);
    }
  } else {
    m_sbRows.EnableScrollBar(ESB_DISABLE_DOWN);
  }
}

// Undoes a lone 0, since page 0 would mean an empty row. The undo buffer is then emptied so that a
// further undo cannot bring the 0 back.
void CTabPrint::OnPageUpdate(UINT id) {
  HWND edit = Item(static_cast<int>(id));
  char16_t text[8] = {};
  ::GetWindowTextW(edit, text, 8);
  if (std::u16string_view(text) != u"0") return;
  if (::SendMessageW(edit, EM_CANUNDO, 0, 0)) ::SendMessageW(edit, EM_UNDO, 0, 0);
  ::SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}

// Page and thumb moves save the visible rows here, before the target is tested; line moves leave
// that to ScreenDisplay. Other scroll codes keep the step at 0 and move nothing.
void CTabPrint::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  m_bPaged = 0;
  int step = 0, target = 0;
  switch (code) {
    case SB_LINEUP: step = -1; break;
    case SB_LINEDOWN: step = 1; break;
    case SB_PAGEUP:
      target = m_nScreen - 1;
      m_bPaged = 1;
      step = -1;
      break;
    case SB_PAGEDOWN:
      target = m_nScreen + 1;
      m_bPaged = 1;
      step = 1;
      break;
    case SB_THUMBTRACK:
      target = static_cast<int>(pos);
      m_bPaged = 1;
      step = target - m_nScreen;
      break;
    default: break;
  }
  if (m_bPaged) {
    for (int r = 0; r < kVisible; ++r) {
      const int row = 8 * m_nScreen + r;
      m_nPage[row] = EditNumber(r);
      if (m_nPage[row] > 0) m_strLocation[row] = ListText(r);
    }
    // Stops the move before the first screen whose top row is empty. Dragging from screen 0 to 5
    // with m_nPage[16] at 0 ends the loop at screen 2, so step is 2 - 0 - 1 = 1 and the second
    // screen is shown.
    for (int screen = 0; screen <= target && screen <= m_nScreenMax; ++screen) {
      if (m_nPage[8 * screen] <= 0) {
        step = screen - m_nScreen - 1;
        break;
      }
    }
  }
  // Keeps the new screen between 0 and m_nScreenMax, also for line moves at either end.
  step = std::max(-m_nScreen, std::min(step, m_nScreenMax - m_nScreen));
  if (step != 0) {
    m_nScreen += step;
    m_sbRows.SetScrollPos(m_nScreen, TRUE);
    m_sbRows.EnableScrollBar(ESB_DISABLE_DOWN);
    ScreenDisplay(step);
  }
  m_bReact = 1;
  // The way down stays closed until the last row of this screen holds a page.
  if (m_nPage[8 * m_nScreen + 7] == 0) m_sbRows.EnableScrollBar(ESB_DISABLE_DOWN);
  else m_sbRows.EnableScrollBar(ESB_ENABLE_BOTH);
  (void)bar;
}

// Expects m_nScreen to be the new screen already. It leaves m_bReact off; OnVScroll switches it on
// again afterwards.
void CTabPrint::ScreenDisplay(int step) {
  UseFor();
  int shown = 0;
  for (int r = 0; r < kVisible; ++r) {
    if (!m_bPaged) {
      // A line move goes one screen, so the screen being left is the neighbour opposite to the
      // step. Its row is read from the controls before ShowRow overwrites them.
      const int before = r + 8 * (step > 0 ? m_nScreen - 1 : m_nScreen + 1);
      if (before >= 0 && before < kRows) {
        m_nPage[before] = EditNumber(r);
        if (m_nPage[before] > 0) m_strLocation[before] = ListText(r);
      }
    }
    m_bReact = 0;
    const int index = r + 8 * m_nScreen;
    const int ids[] = {IDC_TP_PAGE1 + r, IDC_TP_LOCATION1 + r, IDC_TP_TAB1 + r, IDC_TP_PICTURE1 + r, IDC_TP_BANK1 + r};
    if (index < kRows) {
      // Page, location and tab label are shown here; Labels decides about the picture and the
      // bank.
      for (int i = 0; i < 3; ++i) ::ShowWindow(Item(ids[i]), SW_SHOW);
      ShowRow(r, m_nPage[index], m_strLocation[index], true);
      if (m_nPage[index] != 0) ++shown;
      Labels(r);
    } else {
      for (int id : ids) ::ShowWindow(Item(id), SW_HIDE);
    }
  }
  if (shown < kVisible) ::EnableWindow(Item(IDC_TP_PAGE1 + shown), TRUE);
}

void CTabPrint::OnUnitSwitch() {
  CString text;
  m_edImageShift.GetWindowText(text);
  const char separator = DecimalSeparator();
  double value = ReadNumber(Ansi(text), separator);
  const int unit = m_cbUnit.GetCurSel();
  // m_nUnit is the unit the text is in. Choosing the same unit again must not convert the number a
  // second time.
  if (unit == m_nUnit) return;
  if (unit == 1) {
    ShowRange(1);
    value = MmToInches(value);
    m_nUnit = 1;
  } else {
    value = InchesToMm(value);
    ShowRange(0);
    m_nUnit = unit;
  }
  // This write sets off OnShiftTyped, which checks the converted number against the limit of the
  // newly selected unit.
  m_edImageShift.SetWindowText(Wide(NumberText(value, separator).c_str()));
}

// Accepts digits and one decimal separator; anything else, or a value above the limit, is replaced
// by 0.507 inches or 13 mm. Writing the replacement calls this handler again, but the replacement
// passes both checks.
void CTabPrint::OnShiftTyped() {
  if (!m_bReactShift) return;
  const char separator = DecimalSeparator();
  const bool inches = m_cbUnit.GetCurSel() == 1;
  const CString fallback = Wide(NumberText(inches ? 0.507 : 13.0, separator).c_str());
  CString text;
  m_edImageShift.GetWindowText(text);
  const std::string t = Ansi(text);
  bool seen = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') continue;
    if (c != separator || seen) {
      m_edImageShift.SetWindowText(fallback);
      break;
    }
    seen = true;
  }
  // Read again, because the loop may have replaced the text.
  m_edImageShift.GetWindowText(text);
  const double value = ReadNumber(Ansi(text), separator);
  // The margin above 1.19 lets 1.19 itself pass despite floating-point rounding; exactly 30 mm
  // passes too.
  if ((inches && value > 1.1900001) || (!inches && value > 30.0)) m_edImageShift.SetWindowText(fallback);
}

void CTabPrint::OnOK() {
  const char separator = DecimalSeparator();
  CString text;
  m_edImageShift.GetWindowText(text);
  std::string shift = Ansi(text);
  const double value = ReadNumber(shift, separator);
  m_fImageShift = static_cast<float>(value);
  const bool inches = m_cbUnit.GetCurSel() == 1;
  if (shift.empty() || (inches && value > 1.1900001) || (!inches && value > 30.0)) {
    ShowMessage(LoadText(IDS_INVALID_VALUE), LoadText(IDS_ERROR));
    GotoDlgCtrl(&m_edImageShift);
    return;
  }
  GetDlgItemText(kTabsPerBankEdit, text);
  const int tabs = std::atoi(Ansi(text).c_str());
  // A 0 gets past this check, but the data exchange further down accepts only 1 to 99.
  if (text.IsEmpty() || tabs < 0 || tabs > 80) {
    ShowMessage(LoadText(IDS_INVALID_VALUE), LoadText(IDS_ERROR));
    GotoDlgCtrl(GetDlgItem(kTabsPerBankEdit));
    return;
  }
  // The rows as they stand, so that a value the data exchange refuses leaves them so.
  int pages[90];
  CString locations[90];
  std::copy(std::begin(m_nPage), std::end(m_nPage), pages);
  std::copy(std::begin(m_strLocation), std::end(m_strLocation), locations);
  for (int r = 0; r < kVisible; ++r) {
    m_nPage[8 * m_nScreen + r] = EditNumber(r);
    m_strLocation[8 * m_nScreen + r] = ListText(r);
  }
  // The order matters: with the gaps closed, LeadingRows counts all the filled rows, and SortRows
  // then covers them.
  CloseBlankRows();
  const int n = LeadingRows();
  SortRows(n);
  const CString before = InsertBefore();
  std::string built;
  // Writes the form that ReadPageList takes in: page 3 with insert before and page 7 with use for
  // give "3I,7," and the last comma is then dropped.
  for (int i = 0; i < n; ++i) built += std::to_string(m_nPage[i]) + (m_strLocation[i] == before ? "I," : ",");
  if (!built.empty()) built.pop_back();
  m_strPageListOut = Wide(built.c_str());
  m_cbManufacturer.GetWindowText(m_strManufacturer);
  m_nManufacturer = m_cbManufacturer.GetCurSel();
  m_nPaperSource = static_cast<int>(::SendMessageW(Item(IDC_TAB_SOURCE), CB_GETCURSEL, 0, 0));
  // The shift is rewritten below with a point, which OnShiftTyped would replace by its fallback
  // where the separator is a comma.
  m_bReactShift = 0;
  for (char& c : shift)
    if (c == separator) c = '.';
  // The data exchange reads the number from the field, so "12,5" is put there as "12.5".
  m_edImageShift.SetWindowText(m_fImageShift == 0 ? CString(u"0") : Wide(shift.c_str()));
  // The exchange checks the fields and fills the members, so the dialog can be ended directly
  // without a second exchange through CDialog::OnOK.
  if (UpdateData(TRUE)) {
    EndDialog(IDOK);
    return;
  }
  // Undoes the closing and sorting in the arrays, so that they match the rows still on the screen
  // while the user corrects the value.
  std::copy(std::begin(pages), std::end(pages), m_nPage);
  std::copy(std::begin(locations), std::end(locations), m_strLocation);
  m_bReactShift = 1;
}

}  // namespace mfpq
