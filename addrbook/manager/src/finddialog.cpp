// FindContact: the find dialog (template 1000) with its name page (1003) and condition page
// (1002) on the tab control, the source list, the hit list, the search start and New search.
#include <algorithm>
#include <cstring>
#include <utility>

#include "abmanager/find.h"
#include "codepage/mbcs.h"
#include "device.h"
#include "dialogs.h"
#include "finddialog.h"
#include "instance.h"
#include "ldapservers.h"
#include "plat/codepage.h"
#include "rowlist.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/htmlhelp.h"
#include "win/imm.h"
#include "win/objbase.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winnls.h"
#include "win/winresource.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

using namespace findui;

namespace {

constexpr WORD kFindTemplate = 1000, kConditionTemplate = 1002, kNameTemplate = 1003;
constexpr DWORD kHelpContext = 1004;
constexpr UINT kReadingText = 239;
// The condition page's fields in list order, and the fields the model flag takes away from the
// device book.
constexpr UINT kFields[] = {119, 68, 69, 139, 140, 130, 141};
// Must be a subset of kFields: ApplySourceRules removes these for the device book and adds them
// again for other sources.
constexpr UINT kModelFields[] = {140, 130, 141};
// The kind list: texts and the match kinds they give.
struct KindEntry {
  UINT text;
  MatchKind kind;
};
// AddLine uses the position chosen in the combo box as an index here, so the box has to show the
// entries in this order. The order is not that of the MatchKind values: position 1 is kIs, which
// is 3.
constexpr KindEntry kKinds[] = {
    {132, MatchKind::kContains}, {133, MatchKind::kIs}, {134, MatchKind::kBeginsWith}, {135, MatchKind::kEndsWith}};

// Null until WM_INITDIALOG has stored the pointer. Windows sends some messages before that, which
// is why the procedures test it.
FindState* State(HWND window) { return reinterpret_cast<FindState*>(GetWindowLongPtrW(window, DWLP_USER)); }

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

std::u16string Wide(Language& l, UINT id) { return plat::FromAnsi(l.Text(id)); }

// Returns the new entry's index, or a negative value when the box refused it; the data is set only
// for an entry that exists.
int AddComboText(HWND combo, const std::u16string& text, LPARAM data) {
  const auto i = static_cast<int>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
  return i;
}

std::string ComboText(HWND combo, int index) {
  char16_t buffer[512] = {};
  // The longest text that fits is 511 characters and the terminator; a longer one gives an empty
  // string, not a cut one. An index past the end reports a length of -1, passes this test and
  // leaves the zeroed buffer as it is.
  if (index < 0 || SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) >= 512) return {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
  return plat::ToAnsi(buffer);
}

int FindComboData(HWND combo, LPARAM data) {
  // The first match wins. This works for the field box, where each entry has its own text number,
  // but not for the books in the source box, which share 0.
  for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) return i;
  return -1;
}

// ---- the hit list ----

// The text of column `column` of a hit.
const std::string& ColumnText(const FindHit& h, int column, bool reading_mode) {
  // Static because the function returns a reference.
  static const std::string kNone;
  // Without the reading column, the columns from 4 on sit one place further left: column 4 is then
  // the department and is looked up as 5.
  if (!reading_mode && column >= 4) ++column;
  switch (column) {
    case 0: return h.group;
    case 1: return h.display;
    case 2: return h.fax;
    case 3: return h.mail;
    case 4: return h.reading;
    case 5: return h.department;
    case 6: return h.company;
    default: return kNone;
  }
}

// Case-insensitive over single-byte characters, double-byte characters compared as they are.
int CompareNoCase(const std::string& a, const std::string& b) {
  // Walks both strings a character at a time, so the trail byte of a double-byte character is
  // never folded as if it were a letter.
  const unsigned cp = codepage::AnsiCodePage();
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const std::size_t la = codepage::CharLength(cp, a, i), lb = codepage::CharLength(cp, b, j);
    if (la == 1 && lb == 1) {
      const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
      // Only a to z are folded: "abc" against "ABD" compares C with D and gives -1.
      const int ua = ca >= 'a' && ca <= 'z' ? ca - 32 : ca, ub = cb >= 'a' && cb <= 'z' ? cb - 32 : cb;
      if (ua != ub) return ua < ub ? -1 : 1;
    } else {
      // Reached when at least one side is a double-byte character; the raw bytes decide.
      const int c = a.compare(i, la, b, j, lb);
      if (c != 0) return c < 0 ? -1 : 1;
    }
    i += la;
    j += lb;
  }
  // All common characters are equal, so the shorter string comes first.
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

struct SortSpec {
  int column;
  bool ascending;
  bool reading_mode;
};

int CALLBACK CompareHits(LPARAM a, LPARAM b, LPARAM spec_param) {
  // LVM_SORTITEMS passes the lParam of two rows, which InsertHitRow set to their FindHit, so every
  // row must carry a record.
  const auto* spec = reinterpret_cast<const SortSpec*>(spec_param);
  const auto* x = reinterpret_cast<const FindHit*>(a);
  const auto* y = reinterpret_cast<const FindHit*>(b);
  // Descending order swaps the operands, so one comparison serves both directions.
  if (!spec->ascending) std::swap(x, y);
  return CompareNoCase(ColumnText(*x, spec->column, spec->reading_mode),
                       ColumnText(*y, spec->column, spec->reading_mode));
}

void SortRows(FindState& s, int column, bool ascending) {
  // May live on the stack, because the list view finishes sorting before SendMessageW returns.
  SortSpec spec{column, ascending, s.reading_mode};
  SendMessageW(s.Hits(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&spec), reinterpret_cast<LPARAM>(&CompareHits));
  // The images alternate by position, so they are set again once the rows have moved.
  SetAlternateRowImages(s.Hits());
}

// Takes over the hit: the row keeps it in its lParam until ClearRows deletes it, and a hit whose
// row could not be inserted is deleted here. The sender must not use it afterwards.
void InsertHitRow(FindState& s, FindHit* hit) {
  std::u16string group = plat::FromAnsi(hit->group);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  // New rows go in at the top, so hits stand in reverse order of arrival until they are sorted.
  item.iItem = 0;
  item.pszText = group.data();
  item.lParam = reinterpret_cast<LPARAM>(hit);
  item.iImage = 2;
  const auto row = SendMessageW(s.Hits(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (row < 0) {
    delete hit;
    return;
  }
  // The other columns are answered from the record when shown.
  for (int column = 1, n = s.reading_mode ? 7 : 6; column < n; ++column) {
    LVITEMW sub{};
    sub.iSubItem = column;
    sub.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(s.Hits(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  }
}

void ClearRows(FindState& s) {
  HWND list = s.Hits();
  // The list view does not own what its lParam points to, so the records are deleted first, while
  // the rows can still be asked for them.
  for (int i = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i) delete RowHit(list, i);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
}

void AnswerDisplayInfo(FindState& s, NMLVDISPINFOW* info) {
  // The list also asks for things other than text, and those requests are left alone. A buffer
  // without room for a terminator is refused, because the length below is cchTextMax - 1.
  if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  const auto* hit = reinterpret_cast<const FindHit*>(info->item.lParam);
  // Falls back to asking the list when the request carries no record.
  if (!hit) hit = RowHit(s.Hits(), info->item.iItem);
  std::u16string text = hit ? plat::FromAnsi(ColumnText(*hit, info->item.iSubItem, s.reading_mode)) : u"";
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
  std::copy_n(text.begin(), n, info->item.pszText);
  info->item.pszText[n] = u'\0';
}

// Select while a row is chosen and the request allows a kind; Add to book while a row is
// chosen and the last search went to a directory server.
void UpdateRowButtons(FindState& s) {
  const bool chosen = SendMessageW(s.Hits(), LVM_GETSELECTEDCOUNT, 0, 0) > 0;
  Enable(s.dialog, kSelect, chosen && (s.request.bFaxAllowed || s.request.bMailAllowed));
  Enable(s.dialog, kAddToBook, chosen && s.last_directory);
}

// ---- the pages ----

ReadingIme g_ime;

void RequestSearch(FindState& s) {
  // Posted rather than called, so the page's handler returns before the search starts in the main
  // dialog. A disabled Find button means that a search is not possible now, and Enter does
  // nothing.
  if (IsWindowEnabled(GetDlgItem(s.dialog, kFind))) PostMessageW(s.dialog, WM_COMMAND, kFind, 0);
}

void RequestClose(FindState& s) { PostMessageW(s.dialog, WM_COMMAND, kClose, 0); }

INT_PTR CALLBACK NamePageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  FindState* s = State(page);
  switch (message) {
    case WM_INITDIALOG: {
      // lparam is the FindState given to CreateDialogParamW; it is kept for the later messages.
      SetWindowLongPtrW(page, DWLP_USER, lparam);
      s = reinterpret_cast<FindState*>(lparam);
      SetControlTexts(*s->language, page, {{1085, 121}, {1087, 120}, {1089, 118}});
      // The fax and mail limits equal the widths that the result file reader keeps for these
      // fields.
      SendDlgItemMessageW(page, kName, EM_LIMITTEXT, 32, 0);
      SendDlgItemMessageW(page, kFax, EM_LIMITTEXT, 128, 0);
      SendDlgItemMessageW(page, kMail, EM_LIMITTEXT, 192, 0);
      if (s->reading_mode) {
        SendDlgItemMessageW(page, kReading, EM_LIMITTEXT, 64, 0);
        Enable(page, kReading, true);
      } else {
        // Disabled as well as hidden: Search looks at the enabled state to decide whether the
        // field counts.
        Enable(page, kReading, false);
        ShowWindow(GetDlgItem(page, kReading), SW_HIDE);
      }
      if (s->reading_label) SetControlText(*s->language, page, kReadingLabel, 465);
      else ShowWindow(GetDlgItem(page, kReadingLabel), SW_HIDE);
      // FALSE keeps the dialog manager from moving the focus into the page while it is being
      // created.
      return FALSE;
    }
    case WM_COMMAND:
      if (!s) return FALSE;
      switch (LOWORD(wparam)) {
        // Enter and Esc arrive at the page that has the focus, so they are handed on to the main
        // dialog.
        case IDOK: RequestSearch(*s); return TRUE;
        case IDCANCEL: RequestClose(*s); return TRUE;
        case kReading:
          if (HIWORD(wparam) == EN_SETFOCUS || HIWORD(wparam) == EN_KILLFOCUS)
            g_ime.Focus(reinterpret_cast<HWND>(lparam), HIWORD(wparam) == EN_SETFOCUS);
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

ConditionLine* LineAt(HWND page, int index) {
  // The item data is the line's record, owned by the list box entry. LB_ERR becomes null, so
  // callers can test the pointer.
  const LRESULT data = SendDlgItemMessageW(page, kLines, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<ConditionLine*>(data);
}

int LineCount(HWND page) { return static_cast<int>(SendDlgItemMessageW(page, kLines, LB_GETCOUNT, 0, 0)); }

void LinesToFirst(HWND page) {
  SendDlgItemMessageW(page, kField, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(page, kKind, CB_SETCURSEL, 0, 0);
}

void DeleteLine(HWND page, int index) {
  // The record goes before the entry: once the entry is deleted, the index names the next line.
  delete LineAt(page, index);
  SendDlgItemMessageW(page, kLines, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void ClearLines(HWND page) {
  // From the end backwards, because deleting a line moves up those after it.
  for (int i = LineCount(page) - 1; i >= 0; --i) DeleteLine(page, i);
}

// Removes field `text` from the field list with every line on it.
void RemoveField(FindState& s, UINT text) {
  HWND page = s.condition_page;
  HWND fields = GetDlgItem(page, kField);
  const int at = FindComboData(fields, text);
  if (at >= 0) SendMessageW(fields, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
  // Lines on a field that can no longer be chosen would still take part in the search, so they go
  // with it; backwards again, as lines are deleted on the way.
  for (int i = LineCount(page) - 1; i >= 0; --i)
    if (LineAt(page, i)->label == text) DeleteLine(page, i);
}

void AddFieldIfMissing(FindState& s, UINT text) {
  HWND fields = GetDlgItem(s.condition_page, kField);
  // Runs on each change of source, so the test keeps the field from being listed twice. A field
  // that comes back is added anew and may stand in another place, which is why code finds fields
  // by their data and not by position.
  if (FindComboData(fields, text) < 0) AddComboText(fields, Wide(*s.language, text), text);
}

// Add and Remove of the condition page after a search stopped or ended.
void RestoreConditionButtons(FindState& s) {
  // Add stays off until the next change of a field, a kind or a value; Remove depends on whether a
  // line is chosen.
  Enable(s.condition_page, kAddLine, false);
  Enable(s.condition_page, kRemoveLine, SendDlgItemMessageW(s.condition_page, kLines, LB_GETCURSEL, 0, 0) != LB_ERR);
  s.busy = false;
}

void ConditionChanged(FindState& s) {
  HWND page = s.condition_page;
  // AddLine works only after this has been set, so pressing Add again without a change does
  // nothing.
  s.changed = true;
  // Add needs a chosen field, a chosen kind and a value that is not empty, and is held back while
  // a search has marked the page busy.
  const bool all = SendDlgItemMessageW(page, kField, CB_GETCURSEL, 0, 0) >= 0 &&
                   SendDlgItemMessageW(page, kKind, CB_GETCURSEL, 0, 0) >= 0 && !ControlAnsi(page, kValue).empty();
  Enable(page, kAddLine, all && !s.busy);
}

void FocusFind(FindState& s) { SetFocus(GetDlgItem(s.dialog, kFind)); }

// Builds a record from the three controls, checks it and hangs it on a new list entry. The record
// belongs to the unique_ptr until the entry exists, so each early return frees it.
void AddLine(FindState& s) {
  HWND page = s.condition_page;
  if (!s.changed) return;
  s.changed = false;
  const int field = static_cast<int>(SendDlgItemMessageW(page, kField, CB_GETCURSEL, 0, 0));
  const int kind = static_cast<int>(SendDlgItemMessageW(page, kKind, CB_GETCURSEL, 0, 0));
  if (field < 0 || kind < 0 || kind >= static_cast<int>(std::size(kKinds))) return;
  auto line = std::make_unique<ConditionLine>();
  // The field is taken from the item data because the field list changes with the source. The kind
  // list is fixed, so its index is enough.
  line->label = static_cast<UINT>(SendDlgItemMessageW(page, kField, CB_GETITEMDATA, static_cast<WPARAM>(field), 0));
  line->label_text = ComboText(GetDlgItem(page, kField), field);
  line->kind_text = ComboText(GetDlgItem(page, kKind), kind);
  line->kind = kKinds[kind].kind;
  // Turns a value of only blanks into an empty one, which the next test then refuses.
  EmptyIfBlank(page, kValue);
  line->value = ControlAnsi(page, kValue);
  if (line->value.empty()) {
    s.language->Show(138, Box::kWarning);
    SetFocus(GetDlgItem(page, kValue));
    return;
  }
  // The value is emptied and refused when it holds characters that a reading may not have.
  if (line->label == kReadingText && s.reading_mode && !IsValidReading(line->value.c_str())) {
    SetDlgItemTextW(page, kValue, u"");
    s.language->Show(468, Box::kWarning);
    SetFocus(GetDlgItem(page, kValue));
    return;
  }
  const std::u16string text = plat::FromAnsi(line->label_text + " " + line->kind_text + " " + line->value);
  // The visible text identifies a line. LB_FINDSTRINGEXACT ignores case, so values that differ
  // only in case count as the same line; a duplicate is dropped silently and the value field is
  // emptied.
  if (SendDlgItemMessageW(page, kLines, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(text.c_str())) == LB_ERR) {
    // At most three lines. A fourth shows text 495 and is not stored, but its value is still
    // cleared.
    if (LineCount(page) >= 3) {
      s.language->Show(495, Box::kWarning);
    } else {
      const auto at = SendDlgItemMessageW(page, kLines, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // The list entry takes the record over only when it was really added.
      if (at >= 0)
        SendDlgItemMessageW(page, kLines, LB_SETITEMDATA, static_cast<WPARAM>(at),
                            reinterpret_cast<LPARAM>(line.release()));
      LinesToFirst(page);
    }
    SetDlgItemTextW(page, kValue, u"");
  }
  FocusFind(s);
  Enable(page, kAddLine, false);
}

void RemoveLine(FindState& s) {
  HWND page = s.condition_page;
  const auto at = SendDlgItemMessageW(page, kLines, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) {
    s.language->Show(81, Box::kWarning);
    SetFocus(GetDlgItem(page, kValue));
    return;
  }
  // Deletes the record too, so a pointer to this line must not be kept across the call.
  DeleteLine(page, static_cast<int>(at));
  LinesToFirst(page);
  SetDlgItemTextW(page, kValue, u"");
  Enable(page, kRemoveLine, false);
  FocusFind(s);
  // Lets a value typed next be added, even if it equals the line just removed.
  s.changed = true;
}

void ShowSelectedLine(FindState& s) {
  HWND page = s.condition_page;
  const auto at = SendDlgItemMessageW(page, kLines, LB_GETCURSEL, 0, 0);
  ConditionLine* line = at == LB_ERR ? nullptr : LineAt(page, static_cast<int>(at));
  // Nothing is chosen, or the entry has no record; the controls keep what they show.
  if (!line) return;
  Enable(page, kRemoveLine, !s.busy);
  // Copies the line into the three controls as a starting point. Add then makes a new line and
  // does not replace the chosen one.
  const int field = FindComboData(GetDlgItem(page, kField), line->label);
  if (field >= 0) SendDlgItemMessageW(page, kField, CB_SETCURSEL, static_cast<WPARAM>(field), 0);
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i].kind == line->kind) SendDlgItemMessageW(page, kKind, CB_SETCURSEL, i, 0);
  SetControlAnsi(page, kValue, line->value);
}

INT_PTR CALLBACK ConditionPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  FindState* s = State(page);
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(page, DWLP_USER, lparam);
      s = reinterpret_cast<FindState*>(lparam);
      s->changed = false;
      Enable(page, kAddLine, false);
      Enable(page, kRemoveLine, false);
      SendDlgItemMessageW(page, kValue, EM_LIMITTEXT, 256, 0);
      SetControlTexts(*s->language, page,
                      {{1077, 117}, {1122, 227}, {1123, 228}, {1124, 229}, {kAddLine, 362}, {kRemoveLine, 128}});
      // The data is the text number, not the MatchKind; AddLine gets the kind from the position in
      // kKinds.
      for (const KindEntry& k : kKinds) AddComboText(GetDlgItem(page, kKind), Wide(*s->language, k.text), k.text);
      for (UINT f : kFields) AddComboText(GetDlgItem(page, kField), Wide(*s->language, f), f);
      // The reading is offered only in reading mode, and comes last.
      if (s->reading_mode) AddComboText(GetDlgItem(page, kField), Wide(*s->language, kReadingText), kReadingText);
      LinesToFirst(page);
      return FALSE;
    }
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wparam), code = HIWORD(wparam);
      switch (id) {
        case kField:
        case kKind:
          if (code == CBN_SELCHANGE) ConditionChanged(*s);
          return TRUE;
        case kValue:
          if (code == EN_CHANGE) ConditionChanged(*s);
          if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
            // The value box serves every field, so the input method is switched only while the
            // chosen field is the reading.
            const int field = static_cast<int>(SendDlgItemMessageW(page, kField, CB_GETCURSEL, 0, 0));
            if (s->reading_mode && field >= 0 &&
                SendDlgItemMessageW(page, kField, CB_GETITEMDATA, static_cast<WPARAM>(field), 0) == kReadingText)
              g_ime.Focus(reinterpret_cast<HWND>(lparam), code == EN_SETFOCUS);
          }
          return TRUE;
        case kLines:
          if (code == LBN_SELCHANGE) ShowSelectedLine(*s);
          return TRUE;
        case kAddLine: AddLine(*s); return TRUE;
        case kRemoveLine: RemoveLine(*s); return TRUE;
        case IDOK: {
          // Enter does what the focused button would do, and starts a search from anywhere else on
          // the page.
          HWND focus = GetFocus();
          if (focus == GetDlgItem(page, kAddLine)) AddLine(*s);
          else if (focus == GetDlgItem(page, kRemoveLine)) RemoveLine(*s);
          else RequestSearch(*s);
          return TRUE;
        }
        case IDCANCEL: RequestClose(*s); return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

// ---- the dialog ----

int CurrentTab(FindState& s) { return static_cast<int>(SendDlgItemMessageW(s.dialog, kTab, TCM_GETCURSEL, 0, 0)); }

void ShowPage(FindState& s, int tab) {
  ShowWindow(s.name_page, tab == 0 ? SW_SHOW : SW_HIDE);
  ShowWindow(s.condition_page, tab == 1 ? SW_SHOW : SW_HIDE);
}

// 1 for text 59, 2 for text 60, 5 for text 66, 0 for any other entry, -1 when none is chosen.
int RuleKind(FindState& s) {
  HWND sources = GetDlgItem(s.dialog, kSources);
  const int at = static_cast<int>(SendMessageW(sources, CB_GETCURSEL, 0, 0));
  if (at < 0) return -1;
  // The books are recognized by their text, because they all have 0 as item data.
  const std::string text = ComboText(sources, at);
  if (text == s.language->Text(59)) return 1;
  if (text == s.language->Text(60)) return 2;
  if (text == s.language->Text(66)) return 5;
  return 0;
}

void ApplySourceRules(FindState& s) {
  const int kind = RuleKind(s);
  // The reading can be used with no source chosen, with texts 59 and 66, and with text 60 unless
  // hv3310 is set. For text 60 with hv3310 set, the reading box is emptied and disabled, and the
  // field leaves the condition page together with its lines.
  const bool allowed = kind == -1 || kind == 1 || kind == 5 || (kind == 2 && !s.hv3310);
  if (s.reading_mode) {
    if (!allowed) SetDlgItemTextW(s.name_page, kReading, u"");
    Enable(s.name_page, kReading, allowed);
    if (allowed) {
      AddFieldIfMissing(s, kReadingText);
    } else {
      RemoveField(s, kReadingText);
      // The chosen field may just have been removed, so both lists go back to their first entry.
      LinesToFirst(s.condition_page);
    }
  }
  if (s.model_flag) {
    // Kind 2 is the device book. Other sources, and no source at all, get the fields back.
    if (kind == 2) {
      for (UINT f : kModelFields) RemoveField(s, f);
      LinesToFirst(s.condition_page);
    } else {
      for (UINT f : kModelFields) AddFieldIfMissing(s, f);
    }
  }
}

// The source kind of an entry's text (Sources): 1 to 5 the books, 6 a server.
int SourceKindOf(FindState& s, const std::string& text) {
  // The position gives the kind, so text 66 is 5. A text that is none of these is taken for a
  // server name.
  const UINT names[] = {59, 60, 61, 62, 66};
  for (int i = 0; i < 5; ++i)
    if (text == s.language->Text(names[i])) return i + 1;
  return kDirectorySource;
}

// What step 8 of a search restores when the search does not start.
void SearchNotStarted(FindState& s) {
  // Stop goes off and Find and New come back on. Select and Add to book stay off, as Search has
  // already emptied the list.
  Enable(s.dialog, kStop, false);
  Enable(s.dialog, kFind, true);
  Enable(s.dialog, kNew, true);
  RestoreConditionButtons(s);
}

void SetCloseAllowed(FindState& s, bool allowed) {
  Enable(s.dialog, kClose, allowed);
  // The button and the Close entry of the window menu change together, so that neither ends the
  // dialog while a worker still uses it.
  EnableMenuItem(GetSystemMenu(s.dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
}

// A named auto-reset event made unsignalled: created, or the existing one reset.
HANDLE FreshStopEvent(const char16_t* name) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name);
  // When the name already exists, CreateEventW returns that event in its current state, and a
  // signal left over would stop the new search at once.
  if (event) ResetEvent(event);
  return event;
}

// The field's text; one of only blanks is emptied and counts as not given.
std::string GivenField(HWND page, int id) {
  if (EmptyIfBlank(page, id)) return {};
  return ControlAnsi(page, id);
}

// Starts the worker on its job; when no thread can be had the job is freed, the dialog is
// made usable again as after a search that did not start, and text 101 says why.
template <typename Job>
void StartWorker(FindState& s, LPTHREAD_START_ROUTINE routine, std::unique_ptr<Job> job) {
  if (s.worker) {
    // Search refuses to start while one is running, so this waits for a worker that has reported
    // its end. Its handle is closed before the new one takes its place.
    WaitForSingleObject(s.worker, INFINITE);
    CloseHandle(s.worker);
  }
  // The thread gets the bare pointer, and ownership passes only once the thread exists; on failure
  // the job is still held here.
  s.worker = CreateThread(nullptr, 0, routine, job.get(), 0, nullptr);
  if (s.worker) {
    job.release();  // the worker frees it
    return;
  }
  job.reset();
  // The callers set these flags and locked the Close button before the call, so both are undone
  // here. Otherwise Searching() would stay true and the dialog could not be closed.
  s.private_running = false;
  s.directory_running = false;
  SetCloseAllowed(s, true);
  Enable(s.dialog, kHelp, true);
  SearchNotStarted(s);
  s.language->Show(text::kNoMemory, Box::kError);
}

HANDLE g_stop_events[2] = {};  // kept open while the dialog lives

// Checks the input, then hands the work to a thread: BookSearchThread for a book, LdapSearchThread
// for a server. The buttons are switched off first, so each early exit has to switch them on
// again, mostly through SearchNotStarted. Hits come back as kInsertHit messages and the end as
// kSearchEnded.
void Search(FindState& s) {
  if (s.Searching()) return;
  for (int id : {kFind, kNew, kSelect, kAddToBook}) Enable(s.dialog, id, false);
  // The focus must not stay on a button that has just been disabled.
  SetFocus(s.Hits());
  Language language;
  if (!language.Loaded()) {
    Enable(s.dialog, kFind, true);
    Enable(s.dialog, kNew, true);
    return;
  }
  // Assumed until the source turns out to be a book; UpdateRowButtons reads it to allow Add to
  // book.
  s.last_directory = true;
  // The old hits go before the input is checked, so a refused search also leaves an empty list.
  ClearRows(s);
  const int tab = CurrentTab(s);
  std::string name, fax, mail, reading;
  std::vector<const ConditionLine*> lines;
  if (tab == 0) {
    name = GivenField(s.name_page, kName);
    fax = GivenField(s.name_page, kFax);
    mail = GivenField(s.name_page, kMail);
    // A disabled box means that the source has no reading, and its text is not looked at.
    if (s.reading_mode && IsWindowEnabled(GetDlgItem(s.name_page, kReading))) {
      reading = GivenField(s.name_page, kReading);
      if (!reading.empty() && !IsValidReading(reading.c_str())) {
        language.Show(468, Box::kWarning);
        SetDlgItemTextW(s.name_page, kReading, u"");
        SetFocus(GetDlgItem(s.name_page, kReading));
        SearchNotStarted(s);
        return;
      }
    }
    // At least one field is needed, since an empty name page would ask for everything.
    if (name.empty() && fax.empty() && mail.empty() && reading.empty()) {
      language.Show(77, Box::kWarning);
      SetFocus(GetDlgItem(s.name_page, kName));
      SearchNotStarted(s);
      return;
    }
  } else {
    // Only lines in the list count; a value typed but not added is dropped.
    SetDlgItemTextW(s.condition_page, kValue, u"");
    Enable(s.condition_page, kAddLine, false);
    Enable(s.condition_page, kRemoveLine, false);
    s.busy = true;
    // These point to records owned by the list box and are used only inside this function; what
    // the worker needs is copied into its job.
    for (int i = 0, n = LineCount(s.condition_page); i < n; ++i) lines.push_back(LineAt(s.condition_page, i));
    if (lines.empty()) {
      language.Show(138, Box::kWarning);
      s.busy = false;
      SetFocus(GetDlgItem(s.condition_page, kValue));
      SearchNotStarted(s);
      return;
    }
  }
  HWND sources = GetDlgItem(s.dialog, kSources);
  const int chosen = static_cast<int>(SendMessageW(sources, CB_GETCURSEL, 0, 0));
  if (chosen < 0) {
    language.Show(167, Box::kWarning);
    SetFocus(sources);
    SearchNotStarted(s);
    return;
  }
  const std::string source = ComboText(sources, chosen);
  const int kind = SourceKindOf(s, source);
  if (kind != kDirectorySource) {
    s.last_directory = false;
    s.last_kind = kind;
    // A result of 1 from earlier in this dialog is kept; other values go back to 0.
    if (s.result != 1) s.result = 0;
    auto job = std::make_unique<BookWorkerJob>();
    job->state = &s;
    job->book = language.Text(SourceBookText(kind));
    auto criterion = [&job](const std::string& label, const std::string& value, MatchKind match) {
      // Zeroed, so next is null until the chain is built. CopyField gets the array sizes, so the
      // texts have to fit those.
      contactdb::ContactSearchCriterion c{};
      CopyField(c.label, sizeof c.label, label);
      CopyField(c.value, sizeof c.value, value);
      c.match_kind = static_cast<std::int32_t>(match);
      job->criteria.push_back(c);
    };
    if (tab == 0) {
      const std::pair<UINT, const std::string*> fields[] = {{119, &name}, {68, &fax}, {69, &mail}, {239, &reading}};
      for (auto [label, value] : fields)
        if (!value->empty()) criterion(language.Text(label), *value, MatchKind::kContains);
    } else {
      for (const ConditionLine* l : lines) criterion(l->label_text, l->value, l->kind);
    }
    // Linked only after the last push_back, because a growing vector moves its elements and would
    // leave earlier pointers dangling. With three criteria, 0 points to 1, 1 to 2, and the last
    // keeps null.
    for (std::size_t i = 0; i + 1 < job->criteria.size(); ++i) job->criteria[i].next = &job->criteria[i + 1];
    Enable(s.dialog, kHelp, false);
    SetCloseAllowed(s, false);
    // The event is created once and then reset, so a Stop from the last search does not end this
    // one.
    if (!g_stop_events[1]) g_stop_events[1] = FreshStopEvent(u"AddressBookFindStopEvent");
    else ResetEvent(g_stop_events[1]);
    // Set before the thread exists, because the worker clears it through kSearchEnded and may be
    // quick.
    s.private_running = true;
    s.busy = false;
    StartWorker(s, BookSearchThread, std::move(job));
    return;
  }
  s.last_kind = kDirectorySource;
  std::optional<std::string> filter;
  if (tab == 0) {
    // The reading is not passed. Given alone it yields no filter and the search is refused; given
    // with other fields it has no effect on a server.
    filter = NamePageFilter(name, fax, mail);
  } else {
    std::vector<Condition> conditions;
    for (const ConditionLine* l : lines) conditions.push_back({l->label, l->value, l->kind});
    filter = ConditionFilter(conditions);
  }
  // Only a filter too long for its field (or a reading alone, which the directory has not)
  // gets here without one: refused, never cut.
  if (!filter) {
    language.Show(text::kGeneralError, Box::kError);
    SearchNotStarted(s);
    return;
  }
  {
    // Loaded only to find out whether the library and its function are there, so the message can
    // come from this thread. The handle goes at the end of the block.
    LoadedLibrary query(u"ldapquery.dll");
    if (!query) {
      language.Show(338, Box::kError);
      SearchNotStarted(s);
      return;
    }
    if (!query.Get<GetLdapDataFn>("GetLDAPData")) {
      language.Show(text::kGeneralError, Box::kError);
      SearchNotStarted(s);
      return;
    }
  }
  auto job = std::make_unique<DirectoryWorkerJob>();
  job->state = &s;
  // FillServers stored the server's number, from 1 up, as the entry's data.
  const auto k = static_cast<std::uint32_t>(SendMessageW(sources, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
  if (!ReadSearchJob(k, source, &job->job)) {
    language.Show(text::kRegistryFailed, Box::kError);
    SearchNotStarted(s);
    return;
  }
  job->job.filter = *filter;
  SetCloseAllowed(s, false);
  if (!g_stop_events[0]) g_stop_events[0] = FreshStopEvent(u"LDAPFindStopEvent");
  else ResetEvent(g_stop_events[0]);
  s.directory_running = true;
  // Stop stays off until the kEnableStop message comes.
  for (int id : {kStop, kAddToBook, kHelp}) Enable(s.dialog, id, false);
  StartWorker(s, LdapSearchThread, std::move(job));
}

void ChooseDataSource(FindState& s) {
  const std::uint32_t v = s.data_source;
  // Values 1 to 4 choose entries 0 to 3, so the four books must be the first entries of the list.
  // 0 and anything above 4 choose nothing, which the index -1 stands for.
  SendDlgItemMessageW(s.dialog, kSources, CB_SETCURSEL, v >= 1 && v <= 4 ? v - 1 : static_cast<WPARAM>(-1), 0);
}

void NewSearch(FindState& s) {
  if (s.Searching()) return;
  // The lists, the fields and the condition lines are emptied and the stored default source is
  // chosen again.
  ClearRows(s);
  for (int id : {kName, kFax, kMail}) SetDlgItemTextW(s.name_page, id, u"");
  LinesToFirst(s.condition_page);
  SetDlgItemTextW(s.condition_page, kValue, u"");
  ClearLines(s.condition_page);
  if (s.reading_mode) {
    Enable(s.name_page, kReading, true);
    SetDlgItemTextW(s.name_page, kReading, u"");
    AddFieldIfMissing(s, kReadingText);
  }
  ChooseDataSource(s);
  // Choosing an entry by message sends no CBN_SELCHANGE, so the rules have to be applied by hand.
  if (s.reading_mode || s.model_flag) ApplySourceRules(s);
  Enable(s.dialog, kSelect, false);
  Enable(s.dialog, kAddToBook, false);
}

void PlacePages(FindState& s) {
  HWND tab = GetDlgItem(s.dialog, kTab);
  RECT frame{}, first{};
  GetClientRect(tab, &frame);
  // The pages are children of the tab control, so they are placed in its coordinates, just below
  // the first tab.
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // The factors leave a margin for the frame and the tabs, and fractions are cut: a client area of
  // 410 by 310 gives pages of 405 by 269.
  for (HWND page : {s.name_page, s.condition_page})
    SetWindowPos(page, HWND_TOP, first.left + 1, first.bottom + 1, static_cast<int>(width * 0.99),
                 static_cast<int>(height * 0.87), SWP_NOACTIVATE);
}

void SetUpHitList(FindState& s) {
  HWND list = s.Hits();
  ApplyRowListLook(list, s.com);
  struct Column {
    UINT text;
    int width;
  };
  // The order must match ColumnText: group, display name, fax, mail, the reading when it is used,
  // department, company. InsertHitRow counts on the same 7 or 6 columns.
  std::vector<Column> columns = {{122, 115}, {119, 127}, {68, 95}, {69, 183}};
  if (s.reading_mode) columns.push_back({239, 100});
  columns.push_back({70, 100});
  columns.push_back({130, 100});
  int index = 0;
  for (const Column& c : columns) {
    std::u16string t = Wide(*s.language, c.text);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = c.width;
    column.pszText = t.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&column));
  }
}

// Adds the sources; false after text 102 (the profile cannot be expanded).
bool FillSources(FindState& s) {
  HWND sources = GetDlgItem(s.dialog, kSources);
  // Data 0 marks a book, as server numbers start at 1. These four must stay first, because
  // ChooseDataSource selects them by index.
  for (UINT t : {59u, 60u, 61u, 62u}) AddComboText(sources, Wide(*s.language, t), 0);
  const std::u16string profile = ProfileFolder();
  if (profile.empty()) {
    s.language->Show(text::kGeneralError, Box::kError);
    return false;
  }
  const std::u16string import = profile + u"\\abviewer\\" + Wide(*s.language, 157);
  // The import book is offered only when its file exists in the profile.
  if (GetFileAttributesW(import.c_str()) != INVALID_FILE_ATTRIBUTES) AddComboText(sources, Wide(*s.language, 66), 0);
  return true;
}

void FillServers(FindState& s) {
  std::uint32_t count = 0;
  // Without a readable count the list just has no servers, and no message is shown.
  if (!ReadServerCount(&count, false)) return;
  HWND sources = GetDlgItem(s.dialog, kSources);
  for (std::uint32_t k = 1; k <= count; ++k) {
    std::string name;
    // One unreadable name ends the filling after a message; the servers already added stay.
    if (!ReadServerName(k, &name)) {
      s.language->Show(text::kRegistryFailed, Box::kError);
      return;
    }
    AddComboText(sources, plat::FromAnsi(name), static_cast<LPARAM>(k));
  }
}

// False only when the settings file failed, which makes FindProc end the dialog. That happens
// before the pages exist, so nothing has to be released.
bool InitFind(FindState& s) {
  // The dialog still opens, but without pages or sources; CloseFind therefore tests both page
  // handles.
  if (!s.language->Loaded()) return true;
  switch (OpenSettingsFile(*s.language)) {
    case SettingsFile::kFailed: return false;
    case SettingsFile::kOpen:
      s.reading_mode = xmlvalue::GetXmlVal(u"FuriganaF") == 1;
      s.reading_label = xmlvalue::GetXmlVal(u"FuriganaTitleF") == 1;
      break;
    // Without a settings file, both reading options follow the ANSI code page and are on for 932,
    // Japanese Shift-JIS.
    case SettingsFile::kOff: s.reading_mode = s.reading_label = codepage::AnsiCodePage() == 932; break;
  }
  // The pages are created after the reading options are known, because their WM_INITDIALOG
  // handlers use them.
  s.condition_page = CreateDialogParamW(ManagerInstance(), MAKEINTRESOURCEW(kConditionTemplate),
                                        GetDlgItem(s.dialog, kTab), ConditionPageProc, reinterpret_cast<LPARAM>(&s));
  s.name_page = CreateDialogParamW(ManagerInstance(), MAKEINTRESOURCEW(kNameTemplate), GetDlgItem(s.dialog, kTab),
                                   NamePageProc, reinterpret_cast<LPARAM>(&s));
  HWND tab = GetDlgItem(s.dialog, kTab);
  int index = 0;
  for (UINT t : {115u, 116u}) {
    std::u16string text = Wide(*s.language, t);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
  }
  PlacePages(s);
  ShowPage(s, 0);
  SendMessageW(tab, TCM_SETCURSEL, 0, 0);
  SetUpHitList(s);
  SetControlTexts(*s.language, s.dialog,
                  {{0, 234},
                   {kSourcesLabel, 114},
                   {kFind, 123},
                   {kStop, 124},
                   {kNew, 125},
                   {kAddToBook, 126},
                   {kSelect, 450},
                   {kClose, 127},
                   {kHelp, 359}});
  Enable(s.dialog, kSelect, false);
  Enable(s.dialog, kAddToBook, false);
  // Read only in reading mode, as ApplySourceRules looks at it for nothing but the reading.
  if (s.reading_mode) s.hv3310 = ReadDword(kSettingsKey, u"HV3310").value_or(0) == 1;
  if (FillSources(s)) {
    Enable(s.dialog, kStop, false);
    SetFocus(GetDlgItem(s.dialog, kSources));
    Key key;
    if (key.Create(kSettingsKeyA)) {
      auto value = QueryDword(key.h, "DataSourceValue");
      // A missing value is stored as 0, so that it exists from the first run on; 0 chooses no
      // source.
      if (!value) SetDword(key.h, "DataSourceValue", 0);
      s.data_source = value.value_or(0);
    }
    ChooseDataSource(s);
    if (s.reading_mode) ApplySourceRules(s);
    FillServers(s);
  }
  s.model_flag = ReadDword(kSettingsKey, u"KelvaDorn").value_or(0) == 1;
  s.result = 0;
  return true;
}

INT_PTR CALLBACK FindProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  FindState* s = State(dialog);
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      s = reinterpret_cast<FindState*>(lparam);
      // InitFind and its helpers find the controls through this handle, so it has to be set first.
      s->dialog = dialog;
      if (!InitFind(*s)) EndDialog(dialog, 0);
      return FALSE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wparam);
      switch (id) {
        case kFind:
        case IDOK:
          // Enter reaches this as IDOK even while the button is off, so the button's state is
          // tested here.
          if (IsWindowEnabled(GetDlgItem(dialog, kFind))) Search(*s);
          return TRUE;
        case kStop: StopSearch(*s); return TRUE;
        case kNew: NewSearch(*s); return TRUE;
        case kAddToBook:
          if (!s->Searching()) AddToBook(*s);
          return TRUE;
        case kSelect:
          if (!s->Searching()) SelectHits(*s);
          return TRUE;
        case kClose:
        case IDCANCEL:
          if (!s->Searching()) CloseFind(*s);
          return TRUE;
        case kHelp:
          if (!s->Searching()) s->help = OpenHelp(*s->language, kHelpContext);
          return TRUE;
        case kSources:
          if (HIWORD(wparam) == CBN_SELCHANGE) ApplySourceRules(*s);
          return TRUE;
        default: return FALSE;
      }
    }
    case WM_NOTIFY: {
      if (!s) return FALSE;
      auto* hdr = reinterpret_cast<NMHDR*>(lparam);
      if (hdr->idFrom == static_cast<UINT_PTR>(kTab) && hdr->code == TCN_SELCHANGE) {
        const int tab = CurrentTab(*s);
        ShowPage(*s, tab);
        // The rules cover controls on both pages, so they are applied again when the tab changes.
        ApplySourceRules(*s);
        SetFocus(GetDlgItem(tab == 0 ? s->name_page : s->condition_page, tab == 0 ? kName : kField));
      } else if (hdr->idFrom == static_cast<UINT_PTR>(kHits)) {
        // Answered even during a search, because the list is drawn while hits arrive. The other
        // notifications wait until the search has ended.
        if (hdr->code == LVN_GETDISPINFOW) {
          AnswerDisplayInfo(*s, reinterpret_cast<NMLVDISPINFOW*>(lparam));
        } else if (s->Searching()) {
          return FALSE;
        } else if (hdr->code == LVN_COLUMNCLICK) {
          // One flag serves all columns, so each click turns the direction, even on another
          // column. A dialog opened ascending sorts descending on the first click.
          s->click_ascending = !s->click_ascending;
          HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
          SortRows(*s, reinterpret_cast<NMLISTVIEW*>(lparam)->iSubItem, s->click_ascending);
          SetCursor(old);
        } else if (hdr->code == LVN_ITEMCHANGED || hdr->code == NM_CLICK) {
          UpdateRowButtons(*s);
        }
      }
      return FALSE;
    }
    case kInsertHit:
      // The answer tells the worker that the row took the hit.
      if (!s) return FALSE;
      InsertHitRow(*s, reinterpret_cast<FindHit*>(wparam));
      // A dialog procedure's own return value only says that the message was handled; the sender
      // gets its answer from DWLP_MSGRESULT.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
      return TRUE;
    case kSortHits:
      // Uses the order the caller of FindContact asked for, not that of the last column click.
      if (s) SortRows(*s, s->initial_column, s->initial_ascending);
      return TRUE;
    case kEnableStop:
      if (s) Enable(dialog, kStop, true);
      return TRUE;
    case kSearchEnded:
      if (!s) return TRUE;
      // Undoes what Search locked. Select and Add to book are left to UpdateRowButtons, since they
      // depend on a chosen row.
      Enable(dialog, kStop, false);
      for (int id : {kFind, kNew, kHelp}) Enable(dialog, id, true);
      SetCloseAllowed(*s, true);
      RestoreConditionButtons(*s);
      // A nonzero wparam asks for the focus to go to the hit list.
      if (wparam) SetFocus(s->Hits());
      // Both flags are cleared, whichever worker ran; from here on Searching() no longer blocks
      // the commands.
      s->private_running = false;
      s->directory_running = false;
      return TRUE;
    case WM_HELP:
      if (s && !s->Searching()) s->help = OpenHelp(*s->language, kHelpContext);
      return TRUE;
    case WM_CLOSE:
      // TRUE even when the close is refused, so default handling does not end the dialog during a
      // search.
      if (s && !s->Searching()) CloseFind(*s);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

UINT SourceBookText(int kind) {
  // Indexed by kind - 1. A kind outside 1 to 6 gets the text of kind 6, as in SourceNameText.
  constexpr UINT books[] = {148, 150, 152, 154, 157, 156};
  return kind >= 1 && kind <= 6 ? books[kind - 1] : 156;
}

UINT SourceNameText(int kind) {
  constexpr UINT names[] = {59, 60, 61, 62, 66, 63};
  return kind >= 1 && kind <= 6 ? names[kind - 1] : 63;
}

FindHit* RowHit(HWND list, int index) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // Null when the row does not exist.
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<FindHit*>(item.lParam);
}

std::vector<int> SelectedRows(HWND list) {
  std::vector<int> rows;
  // Starting from -1 makes the list search from its first row, and each answer is the next
  // starting point, so the rows come out in ascending order. Code that deletes by these indexes
  // has to go from the back.
  for (int i = -1;
       (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
    rows.push_back(i);
  return rows;
}

void CloseFind(FindState& s) {
  // The records hang on the list box entries, so they are deleted while the page still exists; the
  // hits below go before the dialog for the same reason.
  if (s.condition_page) ClearLines(s.condition_page);
  if (s.name_page) DestroyWindow(s.name_page);
  if (s.condition_page) DestroyWindow(s.condition_page);
  s.name_page = s.condition_page = nullptr;
  ClearRows(s);
  // Setting a null image list detaches the current one and returns it, so it can be destroyed
  // here.
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(s.Hits(), LVM_SETIMAGELIST, LVSIL_SMALL, 0));
  if (images) ImageList_Destroy(images);
  // Closes help windows only if this dialog opened one.
  if (s.help) HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  s.help = nullptr;
  EndDialog(s.dialog, 0);
}

// Accepts spaces and a small set of double-byte characters, and refuses every other single-byte
// character. Empty text is valid, null is not.
bool IsValidReading(const char* text) {
  if (!text) return false;
  const bool katakana = codepage::AnsiCodePage() == 932;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // The second test catches a lead byte at the very end of the text, so the step of two below
    // cannot jump over the terminator.
    if (!IsDBCSLeadByte(*p) || !p[1]) return false;
    const unsigned c = (static_cast<unsigned>(p[0]) << 8) | p[1];
    // In Shift-JIS the first range is the full-width katakana, where 0x7F is never a trail byte,
    // followed by the long vowel mark and the full-width digits. The bytes 0x83 0x41 form 0x8341
    // and pass on code page 932; on other code pages only the last two groups do.
    const bool ok =
        (katakana && c >= 0x8340 && c <= 0x8396 && c != 0x837F) || c == 0x815B || (c >= 0x824F && c <= 0x8258);
    if (!ok) return false;
    p += 2;
  }
  return true;
}

std::int32_t FindContact(std::uint8_t ascending, std::int32_t sort_column, FindContactRequest* request) {
  if (!request) return 0;
  Language language;
  FindState s;
  s.language = &language;
  // The dialog works on a copy; only the four counts are written back at the end.
  s.request = *request;
  s.initial_ascending = s.click_ascending = ascending != 0;
  // Column 0 of the list is the group, so the caller's column 0 means the display name.
  s.initial_column = sort_column + 1;
  FindKeys keys(s);
  DialogBoxParamW(ManagerInstance(), MAKEINTRESOURCEW(kFindTemplate), nullptr, FindProc, reinterpret_cast<LPARAM>(&s));
  // The worker's job points to s, which lives on this stack, so the function must not return
  // before the thread has ended.
  if (s.worker) {
    WaitForSingleObject(s.worker, INFINITE);
    CloseHandle(s.worker);
  }
  // Closed only after the worker is gone, and set to null so that the next call creates them anew.
  for (HANDLE& e : g_stop_events) {
    if (e) CloseHandle(e);
    e = nullptr;
  }
  request->nEntryCount = s.request.nEntryCount;
  request->nSelectedCount = s.request.nSelectedCount;
  request->nFaxCount = s.request.nFaxCount;
  request->nMailCount = s.request.nMailCount;
  return s.result;
}

}  // namespace abmanager
