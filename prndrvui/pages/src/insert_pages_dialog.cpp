// The Insert Pages dialog (template 162). The entries live in four arrays of entry texts, a
// letter ('E' enabled, 'D' disabled) and a value: the page text ("12" or "12,13" for a sheet
// printed on both sides), and the positions of the print style, paper source and paper type in
// their combo boxes. Sources and types are known by their display texts; the positions only
// place the combo boxes, and are kept as whole decimal numbers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "win/winresource.h"
#include "prndriver/devmode.h"
#include "prndriver/page_tab.h"
#include "prnpages/frame.h"
#include "prndriver/uicontext.h"
#include "prnengine/page_controls.h"
#include "prnhandlers/dialogs.h"
#include "prnpages/insert_pages.h"

using namespace insert_pages;

#include "window_text.h"

namespace {

// Edits the insert table through eight rows of controls, which show one part of the entry arrays
// at a time. Opening fills the item lists, reads the driver block into the arrays and copies the
// shown part to the controls. A change goes the other way: the handler stores the row, then checks
// the order of the later entries or rebuilds the lists that depend on the new choice. Scrolling
// changes which entry a row stands for. OnOK writes the arrays to the block and passes the Pages
// text to the settings.
constexpr WORD kInsertPagesTemplate = 162;
// The ids of a column are its base plus the row number 1 to 8, so the columns touch: the page
// edits are 2241 to 2248 and the style combo boxes start at 2249. The base itself is no control of
// its column.
constexpr int kPageEdit = 2240, kStyleCombo = 2248, kSourceCombo = 2256, kTypeCombo = 2264, kScrollBar = 2273;
constexpr int kSourceControl = 19825, kTypeControl = 19826, kInsertTypes = 18052;

// Strings the rows compare whole with the texts shown.
constexpr int kBlank = 5172, kOneSide = 5173, kTwoSides = 5174, kInserter = 5204, kAuto = 4029, kBypass = 5047;
constexpr int kPlain = 4036, kThick1 = 4038, kThick2 = 5295, kThick3 = 5296, kTransparency = 4037;
constexpr int kDrawerNames[] = {4030, 4031, 4033, 4034, 4032};  // drawers 1-4 and the LCF
// Parallel to kDrawerNames: the same index gives a drawer's name and the control that holds its
// paper type. Change both arrays together.
constexpr int kDrawerTypeControls[] = {2213, 2214, 2215, 2216, 2217};
// The types a sheet printed on both sides cannot take.
constexpr int kOneSidedOnlyTypes[] = {4039, 5295, 5032, 4040, 5296, 5033, 4037};

// The control giving a source's paper types while rows are edited, 0 for none; and whether
// the drawer fixes the type.
int RowTypeControl(int source, bool* fixed) {
  struct Row {
    int source, control;
    bool fixed;
  };
  static constexpr Row kRows[] = {{256, 2213, true}, {257, 2214, true},   {259, 19826, false}, {260, 2215, true},
                                  {261, 2216, true}, {265, 19826, false}, {355, 2217, true}};
  for (const Row& r : kRows)
    if (r.source == source) {
      *fixed = r.fixed;
      return r.control;
    }
  // With 0 returned, `fixed` is not written and UpdateRowTypeList leaves the row as it is.
  return 0;
}
// The list a stored type is found in when the table is loaded.
int LoadTypeControl(int source) {
  switch (source) {
    case 256: return 2213;
    case 257: return 2214;
    case 259: return 2218;
    case 260: return 2215;
    case 261: return 2216;
    case 355: return 2217;
    default: return kInsertTypes;
  }
}

std::u16string Rest(const std::u16string& s) { return s.empty() ? std::u16string() : s.substr(1); }
bool LetterE(const std::u16string& s) { return !s.empty() && s[0] == u'E'; }
// Decimal digits are ASCII, so widening them one by one gives the right UTF-16 text.
std::u16string Number(int v) {
  std::string a = std::to_string(v);
  return std::u16string(a.begin(), a.end());
}
std::u16string Pair(int a, int b) { return Number(a) + u"," + Number(b); }
// The value of a page text's last page (the part after a comma when it holds one).
int LastPage(const std::u16string& t) {
  // "12,13" gives 13 and "12" gives 12. A text that ends in its comma gives 0, as no digit
  // follows.
  const std::size_t c = t.find(u',');
  return LeadingValue(c == std::u16string::npos ? std::u16string_view(t) : std::u16string_view(t).substr(c + 1));
}

using prnpages::WindowText;

// Combo box helpers: texts compare whole and case-sensitively.
int Count(HWND combo) { return static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0)); }
int Selected(HWND combo) { return static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
bool Select(HWND combo, int i) { return ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0) != CB_ERR; }
std::u16string ShownText(HWND combo) { return ComboItemText(combo, Selected(combo)); }
// Gives -1 when no item has the text. Callers turn that into item 0 where a selection is required.
// With `last` the final one of several equal items is taken.
int Find(HWND combo, const std::u16string& text, bool last = false) {
  int found = -1;
  for (int i = 0, n = Count(combo); i < n; ++i)
    if (ComboItemText(combo, i) == text) {
      found = i;
      if (!last) break;
    }
  return found;
}
// Emptying the box also drops its selection, so a caller that wants to keep the choice reads the
// shown text first and selects it again afterwards. Redrawing is off in between to avoid flicker.
void Fill(HWND combo, const std::vector<std::u16string>& items, const std::u16string* leave_out = nullptr) {
  ::SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& s : items)
    if (!leave_out || s != *leave_out) ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  ::SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
}

class CInsertPagesDialog : public CPageSubDialog, public CDialog100 {
 public:
  // The entry arrays get their full size here, since code that indexes them relies on kEntries
  // elements. The name arrays get theirs in ResetInsertPages or OnInitDialog.
  CInsertPagesDialog() : CPageSubDialog(kInsertPagesTemplate) { SetDefaultEntries(); }
  // The context no longer names an object that is gone.
  ~CInsertPagesDialog() override {
    // The pointer is cleared only if it still names this object. If another dialog object has been
    // registered in the context since, that one stays registered.
    if (UIContext* c = Context(); c && c->Dialogs.InsertPages == this) c->Dialogs.InsertPages = nullptr;
  }

  void ResetInsertPages() override;
  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnChangePage(UINT id);
  afx_msg void OnKillfocusPage(UINT id);
  afx_msg void OnSelchangeStyle(UINT id);
  afx_msg void OnSelchangeSource(UINT id);
  afx_msg void OnSelchangeType(UINT id);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

 private:
  void SetDefaultEntries();
  void LoadInsertEntries();
  void RefreshPageEdits();
  void ScrollLineDown();
  void ScrollLineUp();
  void SetScrollPosition(int pos);
  bool IsEntryPage(int entry, int page) const;

  // Rows: r is 1..8, e = 8 * position + r - 1.
  int Position() const { return m_scrollBar.m_hWnd ? m_scrollBar.GetScrollPos() : 0; }
  // Position 2, row 3 gives 8 * 2 + 3 - 1 = 18. At high positions the result can reach kEntries or
  // more, so callers check it before they index an array.
  int EntryOf(int r) const { return kRows * Position() + r - 1; }
  bool Shown(int e) const { return e < kEntries && e >= kRows * Position() && e < kRows * Position() + kRows; }
  HWND Control(int base, int r) const { return ::GetDlgItem(m_hWnd, base + r); }
  std::u16string Str(int id) const;

  int CheckLeadingZero(int r);
  void StorePageText(int r);
  void ReevaluateFrom(int n);
  void EvaluateEntry(int n);
  void ApplyPrintStyleToPage(int r, int style);
  void ShiftPage(int e);
  void StoreCombo(int base, int r, std::vector<std::u16string>& values, std::vector<std::u16string>& names);
  void StoreStyle(int r) { StoreCombo(kStyleCombo, r, m_arrStyle, m_arrStyleName); }
  void StoreSource(int r) { StoreCombo(kSourceCombo, r, m_arrSource, m_arrSourceName); }
  void StoreType(int r);
  void RefreshColumns() {
    RefreshStyleColumn(false);
    RefreshSourceColumn(false);
    RefreshTypeColumn(false);
  }
  // Runs `body` (row, entry, combo) for each row of column `base` whose entry exists, which
  // is shown afterwards; rows past the last entry are hidden.
  template <class Body>
  void EachShownRow(int base, Body body) {
    for (int r = 1; r <= kRows; ++r) {
      HWND combo = Control(base, r);
      if (!combo) continue;
      const int e = EntryOf(r);
      if (e >= kEntries) {
        ::ShowWindow(combo, SW_HIDE);
        continue;
      }
      body(r, e, combo);
      ::ShowWindow(combo, SW_SHOW);
    }
  }
  void RefreshStyleColumn(bool refill);
  void RefreshSourceColumn(bool refill);
  void RefreshTypeColumn(bool refill);
  void RefreshTypeRow(bool refill, int r);
  void InitStyleItems();
  void DropTwoSidedStyles();
  void InitSourceItems();
  void InitTypeItems();
  // A control's state and model items; false without either.
  bool ControlItems(int control, std::u16string& state, std::vector<ModelItem>& items) const;
  // A column's item list from a control's state; every entry's name becomes the selected item.
  std::vector<std::u16string> ColumnItems(const std::u16string& state, const std::vector<ModelItem>& items,
                                          std::vector<std::u16string>& names);
  std::vector<std::u16string> BuildItemList(const std::u16string& state, const std::vector<ModelItem>& items);
  void BuildStyleList(int r);
  void UpdateRowSourceList(int r);
  void UpdateRowTypeList(int r);
  bool IsOneOf(const std::u16string& text, std::initializer_list<int> ids) const;
  // The entry's page text as the order rule reads it: from the edit when shown.
  std::u16string PageTextForRule(int e, bool* enabled) const;

  int m_bRefreshRows = 1;
  // Set by BuildItemList as a side result, the place of the selected item among those it listed.
  // ColumnItems reads it right after the call.
  int m_nSelectedIndex = 0;
  // Kept by OnOK, so that the next OnInitDialog on this object opens at the same place.
  int m_nScrollPos = 0;
  // Parallel arrays indexed by entry, each text a letter and a value. The letter decides whether
  // the control is enabled once the entry is shown.
  std::vector<std::u16string> m_arrPage, m_arrStyle, m_arrSource, m_arrType;
  // The display texts that go with the arrays above. For sources and types the name counts more
  // than the position: a refresh looks the name up again, because the same item can stand
  // elsewhere in another row's list.
  std::vector<std::u16string> m_arrStyleName, m_arrSourceName, m_arrTypeName;
  // The lists built last. UpdateRowSourceList and UpdateRowTypeList overwrite the source and type
  // lists with the one made for a single row, so afterwards they need not fit the other rows.
  std::vector<std::u16string> m_arrStyleItems, m_arrSourceItems, m_arrTypeItems;
  std::array<CValEdit, kRows> m_editPage;
  int m_nScrollMax = 0;
  // Nonzero while RefreshPageEdits writes to the edits, which makes OnChangePage ignore the
  // notifications this causes.
  int m_bUpdating = 0;
  CScrollBar m_scrollBar;
  std::array<CExpandingCB, kRows> m_cbStyle, m_cbSource, m_cbType;
  // Created in OnInitDialog and null before, which is why functions that use it test it first.
  std::unique_ptr<InsertPagesSettings> settings_;
  // Whether the Finishing tab allowed sheets printed on both sides when the dialog opened
  // (true without the Finishing handler, whose absence leaves the styles alone).
  bool m_bTwoSidedAllowed = true;
};

BEGIN_MESSAGE_MAP(CInsertPagesDialog, CPageSubDialog)
ON_CONTROL_RANGE(EN_CHANGE, kPageEdit + 1, kPageEdit + kRows, &CInsertPagesDialog::OnChangePage)
ON_CONTROL_RANGE(EN_KILLFOCUS, kPageEdit + 1, kPageEdit + kRows, &CInsertPagesDialog::OnKillfocusPage)
ON_CONTROL_RANGE(CBN_SELCHANGE, kStyleCombo + 1, kStyleCombo + kRows, &CInsertPagesDialog::OnSelchangeStyle)
ON_CONTROL_RANGE(CBN_SELCHANGE, kSourceCombo + 1, kSourceCombo + kRows, &CInsertPagesDialog::OnSelchangeSource)
ON_CONTROL_RANGE(CBN_SELCHANGE, kTypeCombo + 1, kTypeCombo + kRows, &CInsertPagesDialog::OnSelchangeType)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

void CInsertPagesDialog::SetDefaultEntries() {
  // Only the first page edit starts enabled, and it has no number yet. Entering a valid page there
  // enables the next entry, and so on down the table.
  m_arrPage.assign(kEntries, u"D");
  m_arrPage[0] = u"E";
  m_arrStyle.assign(kEntries, u"D0");
  m_arrSource.assign(kEntries, u"D0");
  m_arrType.assign(kEntries, u"D0");
}

std::u16string CInsertPagesDialog::Str(int id) const {
  // The zeroed buffer makes a missing library or a failed load give an empty text.
  char16_t buf[128] = {};
  if (Context() && Context()->ResourceLibrary) ::LoadStringW(Context()->ResourceLibrary, id, buf, 128);
  return buf;
}

bool CInsertPagesDialog::IsOneOf(const std::u16string& text, std::initializer_list<int> ids) const {
  return std::any_of(ids.begin(), ids.end(), [&](int id) { return text == Str(id); });
}

void CInsertPagesDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kScrollBar, m_scrollBar);
  for (int r = 1; r <= kRows; ++r) DDX_Control(dx, kStyleCombo + r, m_cbStyle[r - 1]);
  for (int r = 1; r <= kRows; ++r) DDX_Control(dx, kSourceCombo + r, m_cbSource[r - 1]);
  for (int r = 1; r <= kRows; ++r) DDX_Control(dx, kTypeCombo + r, m_cbType[r - 1]);
  for (int r = 1; r <= kRows; ++r) DDX_Control(dx, kPageEdit + r, m_editPage[r - 1]);
}

// Tells whether an enabled entry starts with the page: "E12,13" matches 12 but not 13. Disabled
// entries, entries without a number and indexes outside the table give false, which also ends the
// chain of ShiftPage at the last entry.
bool CInsertPagesDialog::IsEntryPage(int entry, int page) const {
  if (entry < 0 || entry >= static_cast<int>(m_arrPage.size())) return false;
  const std::u16string& t = m_arrPage[entry];
  const std::size_t at = t.find(u'E');
  if (at == std::u16string::npos || at + 1 >= t.size()) return false;
  return LeadingValue(std::u16string_view(t).substr(at + 1)) == page;
}

// ---- the insert table

void CInsertPagesDialog::LoadInsertEntries() {
  if (!Context() || !Context()->DriverBlock || !settings_) return;
  std::vector<ModelItem> sources, types;
  settings_->Items(kSourceControl, sources);
  settings_->Items(kInsertTypes, types);
  settings_->ApplyInsertPagesCheck();
  const PrivateDevmode block(Context()->DriverBlock - kDriverBlockOffset);
  // The rebuild from the Pages text brings sheets printed on both sides back; they load as
  // blank sheets when the Finishing tab does not allow them, as the table does.
  if (!m_bTwoSidedAllowed) DropTwoSidedStyles();
  for (int i = 0; i < kEntries; ++i) {
    // A zero page ends the table. That entry is enabled without a number, so the next insert can
    // be typed there. Stored pages 3, 12, 0 load as "E3", "E12", "E", and later entries keep what
    // they had.
    const int p = block.InsertPage()[i];
    if (p == 0) {
      m_arrPage[i] = u"E";
      break;
    }
    const int style = block.InsertKind()[i];
    // The block holds only the first page. Kind 2 with page 12 becomes "E12,13", while the highest
    // page stays a single number because no page follows it.
    m_arrPage[i] = u"E" + (style == 2 && p < kHighestPage ? Pair(p, p + 1) : Number(p));
    m_arrStyle[i] = u"E" + Number(style);

    bool source_found = false;
    const int stored_source = block.InsertSource()[i];
    auto s = std::find_if(sources.begin(), sources.end(), [&](const ModelItem& m) { return m.value == stored_source; });
    if (s != sources.end()) {
      m_arrSourceName[i] = Str(s->string_id);
      // Row 1 serves as the lookup list, so InitSourceItems must have filled the source column
      // before. A source missing there gets position 0 and counts as not found, which leaves the
      // type's index at 0 below.
      const int at = Find(Control(kSourceCombo, 1), m_arrSourceName[i]);
      m_arrSource[i] = u"E" + Number(std::max(at, 0));
      source_found = at >= 0;
    }

    const int stored_type = block.InsertMedia()[i];
    auto t = std::find_if(types.begin(), types.end(), [&](const ModelItem& m) { return m.value == stored_type; });
    if (t == types.end()) continue;
    m_arrTypeName[i] = Str(t->string_id);
    // Used when no source has the entry's name. LoadTypeControl has no case for it and falls back
    // to the general list of insert types.
    int source_value = 265;
    for (const ModelItem& m : sources)
      if (Str(m.string_id) == m_arrSourceName[i]) {
        source_value = m.value;
        break;
      }
    int index = 0;
    std::vector<ModelItem> list;
    if (source_found && settings_->Items(LoadTypeControl(source_value), list))
      for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k].string_id == t->string_id) {
          index = static_cast<int>(k);
          break;
        }
    // This position is only a first value: RefreshTypeColumn replaces it by the place of the
    // type's name in the row's own list.
    m_arrType[i] = u"E" + Number(index);
  }
}

void CInsertPagesDialog::RefreshPageEdits() {
  // Setting the text of an edit can send EN_CHANGE. Without the flag OnChangePage would store the
  // text and re-evaluate the table, which leads back into this function.
  m_bUpdating = 1;
  for (int r = 1; r <= kRows; ++r) {
    const int e = EntryOf(r);
    HWND edit = Control(kPageEdit, r);
    if (!edit) continue;
    if (e >= kEntries) {
      ::ShowWindow(edit, SW_HIDE);
    } else if (m_arrPage[e].empty()) {
      ::ShowWindow(edit, SW_SHOW);
      // An entry without even a letter is usable only in the first row. That row keeps the text in
      // its edit, while the others are emptied and disabled.
      if (e != 0) ::SetWindowTextW(edit, u"");
      ::EnableWindow(edit, e == 0);
    } else {
      ::EnableWindow(edit, LetterE(m_arrPage[e]));
      // Only the value is shown, without the letter. The caret then goes to the end, because this
      // also rewrites the edit the user is typing in, and the next digit has to land behind the
      // text.
      const std::u16string text = Rest(m_arrPage[e]);
      ::SetWindowTextW(edit, text.c_str());
      ::SendMessageW(edit, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
      ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
      if (!::IsWindowVisible(edit)) ::ShowWindow(edit, SW_SHOW);
    }
  }
  m_bUpdating = 0;
}

void CInsertPagesDialog::OnOK() {
  CDialog::OnOK();
  // Read from the scroll bar while its window still exists: ending a modal dialog destroys it only
  // after this handler has returned.
  m_nScrollPos = Position();
  if (!Context() || !Context()->DriverBlock || !settings_) return;
  std::vector<ModelItem> sources, types;
  settings_->Items(kSourceControl, sources);
  settings_->Items(kInsertTypes, types);
  const PrivateDevmode block(Context()->DriverBlock - kDriverBlockOffset);
  for (int i = 0; i < kEntries; ++i) block.InsertPage()[i] = 0;
  for (int i = 0; i < kEntries; ++i) {
    // For "E12,13" only 12 is stored. The kind written below tells LoadInsertEntries to make the
    // pair again.
    block.InsertPage()[i] = static_cast<std::int16_t>(LeadingValue(Rest(m_arrPage[i])));
    // The shown name is turned back into the model's value. If no item has that name, the value
    // already in the block stays, and the same holds for the type below.
    for (const ModelItem& m : sources)
      if (Str(m.string_id) == m_arrSourceName[i]) {
        block.InsertSource()[i] = static_cast<std::int16_t>(m.value);
        break;
      }
    for (const ModelItem& m : types)
      if (Str(m.string_id) == m_arrTypeName[i]) {
        block.InsertMedia()[i] = static_cast<std::uint8_t>(m.value & 0xFF);
        break;
      }
    block.InsertKind()[i] = static_cast<std::uint8_t>(LeadingValue(Rest(m_arrStyle[i])));
  }
  // Comes after the loop because PagesTextOfEntries can change m_arrPage: it cuts the page of an
  // entry whose style is none of "E0", "E1" and "E2" to a bare letter, and the loop reads those
  // pages.
  settings_->StorePagesText(PagesTextOfEntries(m_arrPage, m_arrStyle));
}

// Can run while no dialog window exists, hence the window test before the scroll bar is moved. In
// the driver block only sources and paper types are cleared here. Page numbers and kinds are left
// as they are.
void CInsertPagesDialog::ResetInsertPages() {
  m_arrStyleName.clear();
  m_arrSourceName.clear();
  m_arrTypeName.clear();
  SetDefaultEntries();
  m_arrStyleName.assign(kEntries, {});
  m_arrSourceName.assign(kEntries, {});
  m_arrTypeName.assign(kEntries, {});
  if (Context() && Context()->DriverBlock) {
    const PrivateDevmode block(Context()->DriverBlock - kDriverBlockOffset);
    for (int i = 0; i < kEntries; ++i) {
      block.InsertSource()[i] = 0;
      block.InsertMedia()[i] = 0;
    }
  }
  if (m_scrollBar.m_hWnd && ::IsWindow(m_scrollBar.m_hWnd)) m_scrollBar.SetScrollPos(0, TRUE);
}

void CInsertPagesDialog::ScrollLineDown() {
  if (Position() < m_nScrollMax) m_scrollBar.SetScrollPos(Position() + 1, TRUE);
}
void CInsertPagesDialog::ScrollLineUp() {
  if (Position() > 0) m_scrollBar.SetScrollPos(Position() - 1, TRUE);
}
void CInsertPagesDialog::SetScrollPosition(int pos) { m_scrollBar.SetScrollPos(pos, TRUE); }

// ---- page numbers and the order rule

void CInsertPagesDialog::OnChangePage(UINT id) {
  // The order matters: a refused leading zero must not be stored, the new text must be in the
  // array before later entries are judged by it, and the type list comes last because it reads the
  // row's refreshed combo boxes.
  if (m_bUpdating) return;
  const int r = static_cast<int>(id) - kPageEdit;
  if (EntryOf(r) >= kEntries || CheckLeadingZero(r)) return;
  StorePageText(r);
  // ReevaluateFrom counts entries from 1, so adding 1 starts it at the changed entry itself.
  ReevaluateFrom(EntryOf(r) + 1);
  UpdateRowTypeList(r);
}

// Refuses a text such as "0" or "05" by putting back the last stored one, and returns 1 so that
// the caller stops. An empty edit is accepted, since that is how a page is removed.
int CInsertPagesDialog::CheckLeadingZero(int r) {
  HWND edit = Control(kPageEdit, r);
  const std::u16string t = WindowText(edit);
  if (t.empty() || t[0] != u'0') return 0;
  ::SetWindowTextW(edit, Rest(m_arrPage[EntryOf(r)]).c_str());
  return 1;
}

void CInsertPagesDialog::StorePageText(int r) {
  const int e = EntryOf(r);
  HWND edit = Control(kPageEdit, r);
  const std::u16string t = WindowText(edit);
  const int n = LeadingValue(t);
  // The letter comes from the edit's present state, not from the old entry. The limit is checked
  // on the first number only: for "12,13" that is 12. A number above the limit is not stored, and
  // the edit gets the old text back.
  if (n <= kHighestPage && e < kEntries) m_arrPage[e] = (::IsWindowEnabled(edit) ? u"E" : u"D") + t;
  if (n > kHighestPage) ::SetWindowTextW(edit, Rest(m_arrPage[e]).c_str());
}

void CInsertPagesDialog::ReevaluateFrom(int first) {
  // Runs to the end of the table, because each entry depends on the one before and a change can
  // enable or disable everything after it.
  for (int n = std::max(first, 1); n <= kEntries; ++n) {
    EvaluateEntry(n);
    if (Shown(n - 1)) {
      // Has to happen inside the loop. EvaluateEntry has just changed the letter of the next page
      // entry, but for a shown row PageTextForRule asks the edit whether it is enabled. Refreshing
      // only after the loop would judge the next row by its old state.
      RefreshPageEdits();
      RefreshColumns();
    }
  }
}

std::u16string CInsertPagesDialog::PageTextForRule(int e, bool* enabled) const {
  if (Shown(e)) {
    // The reverse of EntryOf: at position 2, entry 18 is row 18 - 16 + 1 = 3. The edit is read
    // rather than the array, so text not stored yet already counts.
    HWND edit = Control(kPageEdit, e - kRows * Position() + 1);
    *enabled = ::IsWindowEnabled(edit) != 0;
    return WindowText(edit);
  }
  *enabled = LetterE(m_arrPage[e]);
  // Below the rows shown a disabled entry reads as no page.
  if (!*enabled && e >= kRows * Position()) return {};
  // For entries above the shown rows the page is given even if the entry is disabled, so the first
  // row shown is still compared with the number before it.
  return Rest(m_arrPage[e]);
}

// Takes the entry number counted from 1. An entry is valid if it is enabled and starts after the
// last page of the entry before: after "12,13" page 13 fails and 14 passes. An empty text reads as
// 0 and fails too. The result sets the letters of the row's style, source and type.
void CInsertPagesDialog::EvaluateEntry(int n) {
  const int m = n - 1;
  bool enabled = false, previous_enabled = false;
  const std::u16string text = PageTextForRule(m, &enabled);
  bool valid = false;
  if (m == 0) {
    valid = enabled && !text.empty();
  } else {
    const std::u16string before = PageTextForRule(m - 1, &previous_enabled);
    valid = enabled && LastPage(before) < LeadingValue(text);
  }
  m_arrStyle[m] = MakeEntryText(m_arrStyle[m], valid);
  m_arrSource[m] = MakeEntryText(m_arrSource[m], valid);
  m_arrType[m] = MakeEntryText(m_arrType[m], valid);
  // Enabling the next page only after a valid entry keeps the table without gaps. The last entry
  // has no successor to enable.
  if (m < kEntries - 1) m_arrPage[m + 1] = MakeEntryText(m_arrPage[m + 1], valid);
}

// Fits the page text to the position chosen in the style combo box. Two sides, position 2, makes
// "12" into "12,13"; other styles cut "12,13" back to "12".
void CInsertPagesDialog::ApplyPrintStyleToPage(int r, int style) {
  const int e = EntryOf(r);
  if (e >= kEntries) return;
  HWND edit = Control(kPageEdit, r);
  const std::u16string t = WindowText(edit);
  if (style == 2) {
    if (t.empty()) return;
    // A text that starts with its comma has lost the first page, which is worked out from the
    // second: ",13" gives 12 and so "12,13" again.
    const int n = t[0] == u',' ? LeadingValue(std::u16string_view(t).substr(1)) - 1 : LeadingValue(t);
    ::SetWindowTextW(edit, (n < kHighestPage ? Pair(n, n + 1) : Number(n)).c_str());
    // The pair now takes page n + 1. An entry that starts there would break the rising order, so
    // it is moved up.
    if (IsEntryPage(e + 1, n + 1)) ShiftPage(e + 1);
    return;
  }
  const std::size_t comma = t.find(u',');
  if (comma != std::u16string::npos && comma + 1 < t.size()) ::SetWindowTextW(edit, t.substr(0, comma).c_str());
}

// Moves an entry up by one page: "13" becomes "14" and "13,14" becomes "14,15". If the next entry
// starts on the page now taken last, it moves as well, and so on. The chain stops at a gap, a
// disabled entry, the end of the table or the highest page, where the text stays.
void CInsertPagesDialog::ShiftPage(int e) {
  if (e >= kEntries || !LetterE(m_arrPage[e])) return;
  const std::u16string t = Rest(m_arrPage[e]);
  std::u16string shifted;
  int f = 0;
  if (t.find(u',') == std::u16string::npos) {
    const int g = LeadingValue(t);
    if (g > kHighestPage - 1) return;
    shifted = Number(g + 1);
    f = g + 1;
  } else {
    const int m = LastPage(t);
    if (m > kHighestPage - 1) return;
    shifted = Pair(m, m + 1);
    f = m + 1;
  }
  // For a shown row writing the edit is enough, as OnChangePage then stores the text and applies
  // the rule. An entry out of view has no edit, so both are done here.
  if (Shown(e)) {
    ::SetWindowTextW(Control(kPageEdit, e - kRows * Position() + 1), shifted.c_str());
  } else {
    m_arrPage[e] = u"E" + shifted;
    // Counted from 1, entry number e is the one before the moved entry. Starting there also renews
    // the moved entry's own letter.
    ReevaluateFrom(e);
  }
  if (IsEntryPage(e + 1, f)) ShiftPage(e + 1);
}

// ---- the combo boxes of a row

void CInsertPagesDialog::StoreCombo(int base, int r, std::vector<std::u16string>& values,
                                    std::vector<std::u16string>& names) {
  const int e = EntryOf(r);
  HWND combo = Control(base, r);
  if (e >= kEntries || !combo) return;
  // A box without a selection reports -1, which is stored as position 0.
  values[e] = (::IsWindowEnabled(combo) ? u"E" : u"D") + Number(std::max(Selected(combo), 0));
  names[e] = ShownText(combo);
}

// The type limits both the sources and the print styles, so their lists are rebuilt after the new
// name is stored; UpdateRowSourceList reads that name from the array. It can lead back here
// through UpdateRowTypeList when it changes the source.
void CInsertPagesDialog::StoreType(int r) {
  StoreCombo(kTypeCombo, r, m_arrType, m_arrTypeName);
  if (EntryOf(r) >= kEntries) return;
  UpdateRowSourceList(r);
  BuildStyleList(r);
}

void CInsertPagesDialog::OnKillfocusPage(UINT id) {
  const int r = static_cast<int>(id) - kPageEdit;
  // The second page is added on leaving the edit and not on each change. Otherwise typing 12 would
  // turn into "1,2" after the first digit.
  ApplyPrintStyleToPage(r, Selected(Control(kStyleCombo, r)));
}
void CInsertPagesDialog::OnSelchangeStyle(UINT id) {
  const int r = static_cast<int>(id) - kStyleCombo;
  StoreStyle(r);
  ApplyPrintStyleToPage(r, Selected(Control(kStyleCombo, r)));
}
void CInsertPagesDialog::OnSelchangeSource(UINT id) {
  const int r = static_cast<int>(id) - kSourceCombo;
  // Stored before the type list is rebuilt, because that ends in UpdateRowSourceList, which
  // selects the source named in the array. The old name there would undo the user's choice.
  StoreSource(r);
  UpdateRowTypeList(r);
}
void CInsertPagesDialog::OnSelchangeType(UINT id) { StoreType(static_cast<int>(id) - kTypeCombo); }

void CInsertPagesDialog::RefreshStyleColumn(bool refill) {
  EachShownRow(kStyleCombo, [&](int, int e, HWND combo) {
    if (refill) Fill(combo, m_arrStyleItems);
    ::EnableWindow(combo, LetterE(m_arrStyle[e]));
    // A style's number is both the kind in the driver block and the position in the list, so the
    // order blank, one side, two sides must stay the same wherever the list is built.
    Select(combo, LeadingValue(Rest(m_arrStyle[e])));
    m_arrStyleName[e] = ShownText(combo);
  });
}

void CInsertPagesDialog::RefreshSourceColumn(bool refill) {
  EachShownRow(kSourceCombo, [&](int, int e, HWND combo) {
    if (refill) Fill(combo, m_arrSourceItems);
    ::EnableWindow(combo, LetterE(m_arrSource[e]));
    // A name found in the list corrects the position. If it is missing, the old position is used
    // and the stored name is kept.
    if (const int at = Find(combo, m_arrSourceName[e]); at >= 0)
      m_arrSource[e] = m_arrSource[e].substr(0, 1) + Number(at);
    Select(combo, LeadingValue(Rest(m_arrSource[e])));
  });
}

void CInsertPagesDialog::RefreshTypeColumn(bool refill) {
  const std::u16string transparency = Str(kTransparency);
  EachShownRow(kTypeCombo, [&](int r, int e, HWND combo) {
    if (refill) {
      const std::u16string source = ShownText(Control(kSourceCombo, r));
      const bool drawer =
          std::any_of(std::begin(kDrawerNames), std::end(kDrawerNames), [&](int id) { return source == Str(id); });
      // Transparencies are not offered for sheets printed on both sides, nor for a row fed from
      // one of the drawers.
      const bool leave_out = ShownText(Control(kStyleCombo, r)) == Str(kTwoSides) || drawer;
      Fill(combo, m_arrTypeItems, leave_out ? &transparency : nullptr);
    }
    ::EnableWindow(combo, LetterE(m_arrType[e]));
    std::u16string value = Rest(m_arrType[e]);
    if (!m_arrTypeName[e].empty()) {
      const int at = Find(combo, m_arrTypeName[e]);
      // A stored name decides the position, and one that is no longer in the list falls back to
      // the first item. The old position is used only while the entry has no name.
      value = Number(std::max(at, 0));
    }
    int digit = LeadingValue(value);
    if (!Select(combo, digit)) {
      Select(combo, 0);
      digit = 0;
    }
    // Stored again from what the box shows, so that position and name agree after a fallback to
    // the first item.
    m_arrType[e] = m_arrType[e].substr(0, 1) + Number(digit);
    m_arrTypeName[e] = ShownText(combo);
  });
}

void CInsertPagesDialog::RefreshTypeRow(bool refill, int r) {
  const int e = EntryOf(r);
  HWND combo = Control(kTypeCombo, r);
  if (!combo) return;
  if (e >= kEntries) {
    ::ShowWindow(combo, SW_HIDE);
    return;
  }
  if (refill) {
    // Must be read before Fill empties the box. The former type is selected again if the new list
    // has it, otherwise the first item. Only the name is stored here; setting the position is left
    // to UpdateRowTypeList.
    const std::u16string before = ShownText(combo);
    Fill(combo, m_arrTypeItems);
    Select(combo, std::max(Find(combo, before, true), 0));
  }
  ::EnableWindow(combo, LetterE(m_arrType[e]));
  m_arrTypeName[e] = ShownText(combo);
}

bool CInsertPagesDialog::ControlItems(int control, std::u16string& state, std::vector<ModelItem>& items) const {
  return settings_ && settings_->StateValue(control, state) && settings_->Items(control, items);
}

std::vector<std::u16string> CInsertPagesDialog::ColumnItems(const std::u16string& state,
                                                            const std::vector<ModelItem>& items,
                                                            std::vector<std::u16string>& names) {
  // BuildItemList writes the index only when it meets a selected item, so without this reset the
  // value of an earlier list would remain.
  m_nSelectedIndex = 0;
  std::vector<std::u16string> list = BuildItemList(state, items);
  names.assign(kEntries, m_nSelectedIndex < static_cast<int>(list.size()) ? list[m_nSelectedIndex] : u"");
  return list;
}

// A state is one leading character and then one digit per model item: '1' available, '2' selected,
// anything else or a missing digit leaves the item out. "E1021" with four items lists the first,
// third and fourth, and the selected index is 1, counted in the shortened list.
std::vector<std::u16string> CInsertPagesDialog::BuildItemList(const std::u16string& state,
                                                              const std::vector<ModelItem>& items) {
  std::vector<std::u16string> list;
  if (state == u"____NO_ACTION____") return list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const char16_t c = i + 1 < state.size() ? state[i + 1] : u'0';
    if (c != u'1' && c != u'2') continue;
    if (c == u'2') m_nSelectedIndex = static_cast<int>(list.size());
    list.push_back(Str(items[i].string_id));
  }
  return list;
}

void CInsertPagesDialog::InitStyleItems() {
  const int allowed = settings_ ? settings_->TwoSidedInsertsAllowed() : -1;
  // A negative answer leaves the style list and the two-sided flag as they were.
  if (allowed < 0) return;
  m_arrStyleItems = {Str(kBlank), Str(kOneSide)};
  if (allowed) m_arrStyleItems.push_back(Str(kTwoSides));
  m_bTwoSidedAllowed = allowed != 0;
  if (!allowed) DropTwoSidedStyles();
  m_arrStyleName.assign(kEntries, m_arrStyleItems[0]);
  RefreshStyleColumn(true);
}

void CInsertPagesDialog::InitSourceItems() {
  std::u16string state;
  std::vector<ModelItem> items;
  if (!ControlItems(kSourceControl, state, items)) return;
  std::u16string available = state;
  // The position must count only the items listed. "E1021" becomes "E121", where the '2' at index
  // 2 means position 1, the same as in BuildItemList. The leading character is left out of the
  // removal.
  available.erase(std::remove(available.begin() + (available.empty() ? 0 : 1), available.end(), u'0'), available.end());
  // Without a selected source every entry starts on the first item.
  const std::size_t k = available.find(u'2', 1);
  const int position = k == std::u16string::npos ? 0 : static_cast<int>(k) - 1;
  for (std::u16string& s : m_arrSource) s = s.substr(0, 1) + Number(position);
  m_arrSourceItems = ColumnItems(state, items, m_arrSourceName);
  RefreshSourceColumn(true);
}

void CInsertPagesDialog::InitTypeItems() {
  std::u16string state;
  std::vector<ModelItem> items;
  if (!ControlItems(kTypeControl, state, items)) return;
  m_arrTypeItems = ColumnItems(state, items, m_arrTypeName);
  RefreshTypeColumn(true);
}

// Changes the stored kinds in the driver block itself, from two sides to blank. It has to run
// before the entries are loaded, which take their style from there.
void CInsertPagesDialog::DropTwoSidedStyles() {
  if (!Context() || !Context()->DriverBlock) return;
  const PrivateDevmode block(Context()->DriverBlock - kDriverBlockOffset);
  for (int i = 0; i < kEntries; ++i)
    if (block.InsertKind()[i] == 2) block.InsertKind()[i] = 0;
}

void CInsertPagesDialog::BuildStyleList(int r) {
  HWND combo = Control(kStyleCombo, r);
  const int e = EntryOf(r);
  if (!combo || e >= kEntries) return;
  std::vector<std::u16string> list = {Str(kBlank)};
  // A sheet from the inserter can only be blank. Two sides also needs a type that is none of the
  // three listed below and a page lower than the highest one, as the back takes the following
  // page.
  if (ShownText(Control(kSourceCombo, r)) != Str(kInserter)) {
    list.push_back(Str(kOneSide));
    const bool heavy = IsOneOf(ShownText(Control(kTypeCombo, r)), {kThick2, kThick3, kTransparency});
    if (settings_ && settings_->TwoSidedInsertsAllowed() == 1 && !heavy &&
        LeadingValue(WindowText(Control(kPageEdit, r))) != kHighestPage)
      list.push_back(Str(kTwoSides));
  }
  // The style chosen before is kept if the new list still has it, otherwise the row falls back to
  // blank. StoreStyle then records the result.
  const std::u16string before = ShownText(combo);
  Fill(combo, list);
  Select(combo, std::max(Find(combo, before), 0));
  StoreStyle(r);
}

void CInsertPagesDialog::UpdateRowSourceList(int r) {
  HWND combo = Control(kSourceCombo, r);
  const int e = EntryOf(r);
  if (!combo || e >= kEntries) return;
  const std::u16string& type = m_arrTypeName[e];
  // A source no longer in the list is replaced by the first item, and the entry's name becomes the
  // automatic source.
  auto select_source = [&](const std::u16string& name) {
    int at = Find(combo, name);
    if (at < 0) {
      at = 0;
      m_arrSourceName[e] = Str(kAuto);
    }
    Select(combo, at);
    m_arrSource[e] = m_arrSource[e].substr(0, 1) + Number(at);
  };
  if (IsOneOf(type, {kThick2, kThick3, kTransparency})) {
    m_arrSourceItems = {Str(kAuto), Str(kBypass)};
    Fill(combo, m_arrSourceItems);
  } else if (IsOneOf(type, {kThick1, kPlain})) {
    std::u16string state;
    std::vector<ModelItem> items;
    if (IsOneOf(m_arrSourceName[e], {kAuto, kBypass})) {
      if (ControlItems(kSourceControl, state, items)) {
        // BuildItemList overwrites the selected index as a side result. It is put back, since only
        // the list is wanted here.
        const int kept = m_nSelectedIndex;
        m_arrSourceItems = BuildItemList(state, items);
        m_nSelectedIndex = kept;
        Fill(combo, m_arrSourceItems);
      }
    } else {
      for (std::size_t d = 0; d < std::size(kDrawerNames); ++d) {
        if (m_arrSourceName[e] != Str(kDrawerNames[d])) continue;
        // A drawer can only deliver the paper loaded in it. Its state's '2' marks that type: in
        // "E12" it is at index 2, so the item is items[1].
        std::u16string loaded;
        if (ControlItems(kDrawerTypeControls[d], state, items)) {
          const std::size_t at = state.find(u'2', 1);
          if (at != std::u16string::npos && at - 1 < items.size()) loaded = Str(items[at - 1].string_id);
        }
        // The wanted type is not in the drawer, so the row changes to the automatic source. The
        // call to UpdateRowTypeList comes back to this function, but with the automatic source now
        // stored it takes the branch above and goes no deeper.
        if (type != loaded) {
          const int auto_at = std::max(Find(combo, Str(kAuto)), 0);
          Select(combo, auto_at);
          m_arrSource[e] = m_arrSource[e].substr(0, 1) + Number(auto_at);
          m_arrSourceName[e] = ShownText(combo);
          StoreSource(r);
          UpdateRowTypeList(r);
        }
        break;
      }
    }
  }
  select_source(m_arrSourceName[e]);
}

void CInsertPagesDialog::UpdateRowTypeList(int r) {
  HWND combo = Control(kTypeCombo, r);
  const int e = EntryOf(r);
  if (!combo || e >= kEntries || !settings_) return;
  std::vector<ModelItem> sources;
  if (!settings_->Items(kSourceControl, sources)) return;
  const std::u16string shown_source = ShownText(Control(kSourceCombo, r));
  // Builds a source state in which the shown source is the selected one, to ask the settings for
  // its value. With three sources and the second one shown this is "E121".
  std::u16string probe = u"E";
  for (const ModelItem& m : sources) probe += Str(m.string_id) == shown_source ? u'2' : u'1';
  bool fixed = false;
  const int control = RowTypeControl(settings_->SourceValueOf(probe), &fixed);
  std::u16string state;
  std::vector<ModelItem> items;
  if (!control || !ControlItems(control, state, items)) return;

  // The filter works on a copy, because the search for the control's selected type below needs the
  // digits as they were.
  std::u16string filtered = state;
  if (ShownText(Control(kStyleCombo, r)) == Str(kTwoSides))
    for (std::size_t i = 0; i < items.size() && i + 1 < filtered.size(); ++i)
      if (std::find(std::begin(kOneSidedOnlyTypes), std::end(kOneSidedOnlyTypes), items[i].string_id) !=
          std::end(kOneSidedOnlyTypes))
        filtered[i + 1] = u'0';
  // Saved here because RefreshTypeRow replaces the name by whatever the refilled box shows.
  const std::u16string type_before = m_arrTypeName[e];
  m_arrTypeItems = BuildItemList(filtered, items);
  RefreshTypeRow(true, r);

  // The type selected in the control's own state: its text and its count among the available.
  int k = 0;
  std::u16string selected_text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const char16_t c = i + 1 < state.size() ? state[i + 1] : u'0';
    if (c == u'1' || c == u'2') ++k;
    if (c == u'2') {
      selected_text = Str(items[i].string_id);
      break;
    }
  }
  // Stops if the control has no selected type or if the filtered list is shorter than that type's
  // count. For state "E112" the count is 3, so a list cut to two items keeps the selection
  // RefreshTypeRow made.
  if (selected_text.empty() || Count(combo) < k) return;
  if (fixed) {
    // The drawer's type by its text: the list may have lost items before it.
    const int at = Find(combo, selected_text);
    if (at >= 0) Select(combo, at);
    m_arrTypeName[e] = ShownText(combo);
  } else {
    // Such a source does not dictate a type: the row keeps its earlier one if the list has it, and
    // otherwise takes the first.
    const int at = std::max(Find(combo, type_before), 0);
    m_arrType[e] = m_arrType[e].substr(0, 1) + Number(at);
    Select(combo, at);
    m_arrTypeName[e] = ShownText(combo);
  }
  StoreType(r);
}

void CInsertPagesDialog::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: ScrollLineUp(); break;
    case SB_LINEDOWN:
    // Line and page steps both move by one position, which is a full set of eight entries.
    case SB_PAGEDOWN: ScrollLineDown(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetScrollPosition(static_cast<int>(pos)); break;
    default: break;
  }
  // The rows must show the entries of the new position before UpdateRowTypeList runs. It reads the
  // shown source and style and stores the row again, so values left from the old position would
  // end up in the wrong entries.
  RefreshPageEdits();
  RefreshStyleColumn(false);
  RefreshSourceColumn(false);
  m_bRefreshRows = 0;
  for (int r = 1; r <= kRows; ++r) UpdateRowTypeList(r);
  m_bRefreshRows = 1;
  RefreshTypeColumn(false);
  Default();
}

BOOL CInsertPagesDialog::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  settings_ = MediatorSettings(Context());
  SetWindowText(Str(5175).c_str());
  const std::pair<int, int> captions[] = {{2168, 4483}, {2167, 4484},     {2169, 4065},
                                          {2170, 4066}, {IDCANCEL, 4273}, {IDOK, 4272}};
  for (auto [control, string] : captions) SetDlgItemText(control, Str(string).c_str());
  // The same object can be opened more than once, and loading stops at the first zero page.
  // Without clearing, entries from the last time would remain behind that point.
  SetDefaultEntries();
  m_arrStyleName.assign(kEntries, {});
  m_arrSourceName.assign(kEntries, {});
  m_arrTypeName.assign(kEntries, {});
  // Set again on each opening, because InitStyleItems does not touch it when the settings give no
  // answer.
  m_bTwoSidedAllowed = true;
  // The type column comes last: when it is filled it reads the style and source shown in each row
  // to decide whether transparencies are offered.
  InitStyleItems();
  InitSourceItems();
  InitTypeItems();
  m_nScrollMax = kScrollMax;
  // The range has to be set before the loop below moves the bar through its positions.
  m_scrollBar.SetScrollRange(0, m_nScrollMax, TRUE);
  auto load_at = [&](int pos) {
    m_scrollBar.SetScrollPos(pos, TRUE);
    LoadInsertEntries();
    RefreshPageEdits();
    RefreshColumns();
  };
  // Goes through every position once, so that the names and positions of all entries are matched
  // against filled combo boxes and not just those of the eight rows shown at the end.
  for (int pos = 0; pos <= kScrollMax; ++pos) load_at(pos);
  // Clamped, so that the remembered position fits the range.
  load_at(std::clamp(m_nScrollPos, 0, kScrollMax));
  // Types come first, since the style and source lists built next are limited by the type in the
  // row.
  for (int r = 1; r <= kRows; ++r) UpdateRowTypeList(r);
  for (int r = 1; r <= kRows; ++r) {
    BuildStyleList(r);
    UpdateRowSourceList(r);
  }
  return TRUE;
}

}  // namespace

void RegisterInsertPagesDialog() {
  RegisterSubDialog(kInsertPagesTemplate, [](UIContext* context) -> CPageSubDialog* {
    auto* object = new CInsertPagesDialog();
    // The Paper Handling handler resets the object whenever it exists.
    if (context) {
      // Strings, driver block and settings are all reached through the context, so the object gets
      // it before others can find it there. The destructor removes the pointer stored next.
      object->SetContext(context);
      context->Dialogs.InsertPages = object;
    }
    return object;
  });
}

INT_PTR RunInsertPagesDialog(HWND holder_page, UIContext* context) {
  return RunSubDialog(kInsertPagesTemplate, holder_page, context);
}
