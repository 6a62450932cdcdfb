// The settings summary's walk over the model's text-preview tables and the control states.
#include <algorithm>
#include <string>

#include "prnengine/table.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "summary_source.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace prnpane {

namespace {

constexpr int kPrintJobHeading = 4076, kFinishingHeading = 4518;
constexpr int kPrintMode = 18693, kTwoSided = 1003, kPagesPerSheet = 18689, kLandscape = 2121;
constexpr int kWatermark = 18089, kOverlay = 18005, kInsertedPages = 18105, kInsertPages = 18079;
constexpr int kBookletPage = 104, kBookletLayout = 3;

// Limits a text to n characters; shorter texts pass unchanged.
std::u16string Cut(std::u16string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

std::u16string WindowText(HWND window) {
  // The zeroed buffer gives an empty string when the read fails, and a longer window text is cut
  // to 255 characters.
  WCHAR text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return std::u16string(text);
}

// The first character of a state text is a flag. 'E' is taken as enabled and 'D' as disabled; the
// characters after it carry the value.
bool StartsWithE(const std::u16string& t) { return !t.empty() && t[0] == u'E'; }

// The state made afresh from the control's window; empty without an observer or a window.
// The builder's state is not left pending for the observer's next update.
std::u16string FreshState(CMediator* m, int id) {
  CObserver* o = m->FindObserver(DecimalText(id));
  if (!o) return {};
  CState* s = o->CreateStateFromControl();
  // The value is copied out before ResetCurrentState drops the pending state. The reset runs even
  // when no state could be made.
  std::u16string text = s ? s->GetValue() : std::u16string();
  o->ResetCurrentState();
  return text;
}

// Position (index in the text) of the first `c` after the flag character; npos when none.
std::size_t FirstAfterFlag(const std::u16string& text, char16_t c) {
  // The search starts at index 1 so that the flag itself never matches. "E0200" searched for '2'
  // gives 2.
  return text.size() > 1 ? text.find(c, 1) : std::u16string::npos;
}

// The text of the two-sided list's selection r, its first two items exchanged for the
// orientation and the pages per sheet the pictures show turned.
std::u16string ListValue(CMediator* m, SummaryLines& lines, HWND list, int control, int r,
                         const std::u16string& orientation) {
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  int item = r;
  if (control == kTwoSided && (r == 0 || r == 1)) {
    const std::u16string q = FreshState(m, kPagesPerSheet);
    const std::size_t two = FirstAfterFlag(q, u'2');
    // Turns the index in the text into a zero-based item number: "E0200" has its '2' at index 2,
    // so k is 1. The value -2 stands for no '2' and matches none of the cases below.
    const int k = two == std::u16string::npos ? -2 : static_cast<int>(two) - 1;
    const bool q_enabled = StartsWithE(q), q_disabled = !q.empty() && q[0] == u'D';
    // With orientation "E1" and "E0200" pages per sheet, k is 1 and the first two items trade
    // places: r = 0 reads item 1 and r = 1 reads item 0. With "E0" the same k leaves them alone.
    const bool exchange = (orientation == u"E1" && q_enabled && (k == 1 || k == 4 || k == 5)) ||
                          (orientation == u"E1" && q_disabled) ||
                          (orientation == u"E0" && q_enabled && (k == 0 || k == 2 || k == 3));
    // A list with fewer than two items has nothing to exchange, so selection 0 stays on item 0.
    if (exchange) item = r == 0 ? (count < 2 ? 0 : 1) : 0;
  }
  return Cut(lines.ListItemText(list, item), 255);
}

// Decides whether one table entry yields a line by comparing the control's stored state S with the
// entry's text T. The rule depends on the control's type code, and the type branches come before
// the plain equality test at the end.
void ApplyEntry(CMediator* m, SummaryLines& lines, const CTabTextPreviewInfo& tab, const CControlTextPreviewInfo& e,
                const std::u16string& orientation) {
  const int id = e.GetControlId();
  CState* stored = m->GetState(DecimalText(id));
  CObserver* o = m->FindObserver(DecimalText(id));
  // The description and window are used without further checks below, so an entry lacking either,
  // or lacking a stored state, gives no line.
  if (!stored || !o || !o->description || !IsLiveWindow(o->control_window)) return;
  const std::u16string S = stored->GetValue();
  const std::u16string T = e.GetText();
  const std::u16string& type = o->description->type_code;
  const std::u16string label = SummaryString(m, static_cast<UINT>(e.GetLabelId()));
  if (type == u"CMB" || type == u"LST") {
    const std::size_t two = FirstAfterFlag(S, u'2');
    // A list entry counts only if its own '2' stands where the state's first one does. State
    // "E0200" accepts entry "E0200" and refuses "E0020". The size test comes before T[two] to keep
    // the index in range.
    if (two == std::u16string::npos || !StartsWithE(S) || !StartsWithE(T) || T.size() <= two || T[two] != u'2') return;
    if (type == u"CMB") {
      lines.AddLine(label, WindowText(o->control_window));
      return;
    }
    const LRESULT r = ::SendMessageW(o->control_window, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL returns a negative value when nothing is selected.
    if (r < 0) return;
    lines.AddLine(label, ListValue(m, lines, o->control_window, id, static_cast<int>(r), orientation));
    // The booklet lines directly follow the two-sided line, and only under the finishing heading,
    // so another tab listing the same control does not repeat them.
    if (id == kTwoSided && tab.heading_id == kFinishingHeading) {
      CInterfaceHandler* booklet = m->GetInterfaceHandler(kBookletPage);
      if (booklet && booklet->GetListValue(kTwoSided) == kBookletLayout) lines.AddBookletDetailLines();
    }
    return;
  }
  if (type == u"DCMB") {
    const std::size_t b = FirstAfterFlag(S, u'2'), a = FirstAfterFlag(S, u'S');
    // For these two controls a '2' directly after the flag suppresses the line; other combo boxes
    // of this type still show theirs.
    if ((id == kWatermark || id == kOverlay) && b == 1) return;
    if (b == std::u16string::npos && a == std::u16string::npos) return;
    if (StartsWithE(S) && StartsWithE(T)) lines.AddLine(label, WindowText(o->control_window));
    return;
  }
  // The inserted-pages field may show although its state is not enabled; the freshly read
  // insert-pages control decides instead. An edit field that fails this condition goes on to the
  // equality test below.
  if (type == u"EDT" && ((StartsWithE(S) && StartsWithE(T)) || (id == kInsertedPages && StartsWithE(T)))) {
    if (id == kInsertedPages && m->FindObserver(DecimalText(kInsertPages)) && FreshState(m, kInsertPages) != u"E1")
      return;
    const std::u16string unit = SummaryString(m, static_cast<UINT>(e.GetSecondLabelId()));
    lines.AddLine(label, Cut(WindowText(o->control_window) + unit, 255));
    return;
  }
  // Remaining types show a line only for an exact match: state "E1" picks the entry "E1" and
  // passes over "E0". An entry without a second text becomes a label alone.
  if (T != S) return;
  const std::u16string value = SummaryString(m, static_cast<UINT>(e.GetSecondLabelId()));
  if (value.empty()) lines.AddText(label);
  else lines.AddLine(label, value);
}

}  // namespace

std::u16string SummaryString(CMediator* m, UINT id) {
  if (!m || !m->GetResourceLibrary()) return {};
  WCHAR text[256] = {};
  ::LoadStringW(m->GetResourceLibrary(), id, text, 256);
  return std::u16string(text);
}

bool BoundWindowText(CMediator* m, int id, std::u16string* text) {
  CObserver* o = m ? m->FindObserver(DecimalText(id)) : nullptr;
  if (!o || !IsLiveWindow(o->control_window)) return false;
  *text = WindowText(o->control_window);
  return true;
}

void FillSummaryLines(CMediator* m, SummaryLines& lines) {
  if (!m || !m->GetDataLayer()) return;
  // Read once for the whole walk, since each two-sided list line needs it to choose between its
  // first two items.
  const std::u16string orientation = FreshState(m, kLandscape);
  CPalTextPreviewInfo& info = m->GetDataLayer()->GetTextPreviewInfo();
  for (const auto& tab : info.tabs) {
    if (!tab) continue;
    lines.AddHeading(SummaryString(m, static_cast<UINT>(tab->heading_id)));
    for (const auto& entry : tab->entries)
      if (entry) ApplyEntry(m, lines, *tab, *entry, orientation);
    // The print mode rows come after the tab's ordinary entries, and only if the table lists the
    // control with an enabled text.
    if (tab->heading_id == kPrintJobHeading)
      if (const CControlTextPreviewInfo* mode = tab->FindControl(kPrintMode); mode && StartsWithE(mode->GetText()))
        lines.AddPrintModeLines();
  }
}

std::vector<std::pair<std::u16string, std::u16string>> BookletDetailLines(CMediator* m) {
  CInterfaceHandler* h = m ? m->GetInterfaceHandler(kBookletPage) : nullptr;
  if (!h) return {};
  const bool inches = h->GetRadioCheck(18719) != 0, millimetres = h->GetRadioCheck(18720) != 0;
  // The unit's name is added only when exactly one radio button is checked; otherwise the numbers
  // are followed by a blank alone.
  std::u16string unit = u" ";
  if (inches && !millimetres) unit += SummaryString(m, 4135);
  else if (millimetres && !inches) unit += SummaryString(m, 4136);
  std::u16string layout;
  if (CPalDataLayer* data = m->GetDataLayer()) {
    // The combo box's value is translated by the data layer into a decimal text, which is itself
    // the id of the string to show.
    const std::u16string id = data->GetControlValueText(u"18707", h->GetComboValue(18707));
    layout = SummaryString(m, static_cast<UINT>(ParseDecimal(id)));
  }
  return {{SummaryString(m, 4137), layout},
          {SummaryString(m, 4056), Cut(h->GetEditText(18015), 255) + unit},
          {SummaryString(m, 5178), Cut(h->GetEditText(18100), 255) + unit}};
}

}  // namespace prnpane
