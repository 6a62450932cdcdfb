// The small control wrappers: the IP address control, the check list box and the date-time
// picker.
#include <algorithm>

#include "afx/afxcmn.h"

// Gives the IP address, check list box and date-time wrappers the behaviour that takes more than
// one message. The check list box keeps a vector of marks, check state and enabled flag, parallel
// to the native list's rows. WindowProc keeps the two in step as rows come and go, and turns
// clicks and Space into a new check and a notice to the parent; DrawItem paints from the marks.
// The date-time part converts between CTime and SYSTEMTIME, with flags saying which values count.
IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const {
  DWORD a = 0;
  const int n = GetAddress(a);
  // The first field sits in the highest byte: 0xC0A8010A splits into 192, 168, 1 and 10.
  nField0 = static_cast<BYTE>(FIRST_IPADDRESS(a));
  nField1 = static_cast<BYTE>(SECOND_IPADDRESS(a));
  nField2 = static_cast<BYTE>(THIRD_IPADDRESS(a));
  nField3 = static_cast<BYTE>(FOURTH_IPADDRESS(a));
  return n;
}

namespace {
constexpr int kBox = 13;    // the check box's size
constexpr int kBoxGap = 2;  // room left of the box and between it and the text
}  // namespace

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // DrawItem paints each row and reads its text back with GetText, so the list must be owner-drawn
  // and must store strings.
  if (!(dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || !(dwStyle & LBS_HASSTRINGS)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CListBox::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  // A fixed-height list has one height for all its rows, so index 0 sets it; a variable one asks
  // through MeasureItem.
  if (dwStyle & LBS_OWNERDRAWFIXED) SetItemHeight(0, static_cast<UINT>(CalcMinimumItemHeight()));
  return TRUE;
}

void CCheckListBox::PreSubclassWindow() {
  // A list taken over by subclassing may already hold rows, so each gets a fresh mark. The max
  // turns an error count of -1 into an empty vector.
  marks_.assign(static_cast<std::size_t>(std::max(0, GetCount())), Mark{});
  if (GetStyle() & LBS_OWNERDRAWFIXED) SetItemHeight(0, static_cast<UINT>(CalcMinimumItemHeight()));
}

BOOL CCheckListBox::SetCheckStyle(UINT nStyle) {
  if (nStyle != BS_CHECKBOX && nStyle != BS_AUTOCHECKBOX && nStyle != BS_3STATE && nStyle != BS_AUTO3STATE)
    return FALSE;
  // Existing marks are not converted: a row in state 2 stays there until it is next set or
  // stepped.
  style_ = nStyle;
  return TRUE;
}

// Grows the vector on demand: with 2 marks, asking for row 4 makes it 5 long. Callers check Valid
// first, since a negative index would become a huge size. The reference holds only until the
// vector next changes size.
CCheckListBox::Mark& CCheckListBox::MarkOf(int i) const {
  if (marks_.size() <= static_cast<std::size_t>(i)) marks_.resize(static_cast<std::size_t>(i) + 1);
  return marks_[static_cast<std::size_t>(i)];
}

void CCheckListBox::SetCheck(int nIndex, int nCheck) {
  if (!Valid(nIndex) || nCheck < 0 || nCheck > 2) return;
  // State 2, indeterminate, exists only in the three-state styles; elsewhere the call leaves the
  // mark alone.
  if (nCheck == 2 && style_ != BS_3STATE && style_ != BS_AUTO3STATE) return;
  MarkOf(nIndex).check = nCheck;
  CRect r = CheckRect(nIndex);
  InvalidateRect(r, FALSE);
}

// -1 marks a bad index, so it can't be confused with 0 for unchecked.
int CCheckListBox::GetCheck(int nIndex) const { return Valid(nIndex) ? MarkOf(nIndex).check : -1; }

void CCheckListBox::Enable(int nIndex, BOOL bEnabled) {
  if (!Valid(nIndex)) return;
  MarkOf(nIndex).enabled = bEnabled != FALSE;
  // The whole row is repainted, not just the box, because the text colour changes too.
  CRect r;
  GetItemRect(nIndex, r);
  InvalidateRect(r, FALSE);
}

BOOL CCheckListBox::IsEnabled(int nIndex) const { return Valid(nIndex) && MarkOf(nIndex).enabled ? TRUE : FALSE; }

int CCheckListBox::CalcMinimumItemHeight() {
  int text = 0;
  // A memory DC is enough to measure the font. If none can be had, text stays 0 and the box
  // decides: 13 + 2 = 15.
  if (HDC dc = ::CreateCompatibleDC(nullptr)) {
    HGDIOBJ f = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
    HGDIOBJ old = ::SelectObject(dc, f ? f : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    text = tm.tmHeight;
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  return std::max(text, kBox + kBoxGap);
}

CRect CCheckListBox::OnGetCheckPosition(CRect rectItem, CRect rectCheckBox) {
  // The box at the row's left, in the middle of its height.
  const int top = rectItem.top + (rectItem.Height() - rectCheckBox.Height()) / 2;
  // For a row at left 0, top 0 and 20 high, the 13-pixel box starts at (20 - 13) / 2 = 3 and spans
  // x from 2 to 15.
  return CRect(rectItem.left + kBoxGap, top, rectItem.left + kBoxGap + rectCheckBox.Width(),
               top + rectCheckBox.Height());
}

// Uses the same position method and box size as DrawItem, so the hit test and the repaint match
// the painted box.
CRect CCheckListBox::CheckRect(int i) const {
  CRect item;
  GetItemRect(i, item);
  return const_cast<CCheckListBox*>(this)->OnGetCheckPosition(item, CRect(0, 0, kBox, kBox));
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT mi) {
  if (mi) mi->itemHeight = static_cast<UINT>(CalcMinimumItemHeight());
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT di) {
  // An item ID of -1 comes from an empty list that has the focus; there is no row to draw.
  if (!di || di->itemID == static_cast<UINT>(-1)) return;
  const int i = static_cast<int>(di->itemID);
  const CRect row(di->rcItem);
  const CRect box = OnGetCheckPosition(row, CRect(0, 0, kBox, kBox));
  HDC dc = di->hDC;
  // The box stands on the list's ground; the selection marks the text part only.
  CRect ground(row.left, row.top, box.right + kBoxGap, row.bottom);
  ::FillRect(dc, ground, ::GetSysColorBrush(COLOR_WINDOW));
  const Mark m = Valid(i) ? MarkOf(i) : Mark{};
  const bool enabled = m.enabled && IsWindowEnabled();
  UINT state = DFCS_BUTTONCHECK;
  if (m.check) state |= DFCS_CHECKED;
  // State 2 carries both flags, as the line above has already added DFCS_CHECKED for any non-zero
  // check.
  if (m.check == 2) state |= DFCS_BUTTON3STATE;
  if (!enabled) state |= DFCS_INACTIVE;
  CRect b = box;
  ::DrawFrameControl(dc, b, DFC_BUTTON, state);
  CRect text(box.right + kBoxGap, row.top, row.right, row.bottom);
  const bool selected = (di->itemState & ODS_SELECTED) != 0 && IsWindowEnabled();
  ::FillRect(dc, text, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  CString s;
  GetText(i, s);
  CRect tr = text;
  tr.left += 2;
  ::DrawTextW(dc, s.GetString(), s.GetLength(), tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // DrawFocusRect inverts pixels, so it must follow the fill and the text.
  if (di->itemState & ODS_FOCUS) ::DrawFocusRect(dc, text);
}

// A person's click on a box or Space: the auto styles step the check (three-state: unchecked,
// checked, indeterminate) and tell the parent; with the other styles the check is the
// parent's to set and nothing happens.
bool CCheckListBox::Steps() const { return style_ == BS_AUTOCHECKBOX || style_ == BS_AUTO3STATE; }

void CCheckListBox::Step(int i) {
  // Three-state runs 0, 1, 2, 0; two-state runs 0, 1, 0.
  const int modulo = style_ == BS_AUTO3STATE ? 3 : 2;
  SetCheck(i, (MarkOf(i).check + 1) % modulo);
}

void CCheckListBox::TellParent() {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // The list acts first because only its answer gives the real position; a sorted list picks
      // its own.
      const LRESULT at = CListBox::WindowProc(message, wParam, lParam);
      if (at >= 0) {
        const std::size_t n = static_cast<std::size_t>(at);
        // Marks may lag behind the rows, as MarkOf creates them late. Inserting at 3 with 1 mark
        // first pads to 3, then makes 4.
        if (marks_.size() < n) marks_.resize(n);
        marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(n), Mark{});
      }
      return at;
    }
    case LB_DELETESTRING: {
      const LRESULT left = CListBox::WindowProc(message, wParam, lParam);
      // The mark goes only if the list really deleted the row; otherwise later marks would slide
      // onto the wrong rows.
      if (left >= 0 && wParam < marks_.size()) marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(wParam));
      return left;
    }
    case LB_RESETCONTENT: {
      const LRESULT r = CListBox::WindowProc(message, wParam, lParam);
      marks_.clear();
      return r;
    }
    case WM_LBUTTONDOWN:
    // A quick second click arrives as a double-click, so it has to step the check as well.
    case WM_LBUTTONDBLCLK: {
      const CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      BOOL outside = TRUE;
      const int i = static_cast<int>(ItemFromPoint(p, outside));
      if (outside || !Valid(i)) break;
      if (!MarkOf(i).enabled) {
        // A disabled item takes no click, not even for the selection.
        if (::GetFocus() != m_hWnd) SetFocus();
        return 0;
      }
      if (!Steps() || !CheckRect(i).PtInRect(p)) break;
      // The check steps before the list handles the click, so a parent told of the selection
      // change already reads the new state.
      Step(i);
      const LRESULT r = CListBox::WindowProc(message, wParam, lParam);
      // Handlers run during the click may have destroyed the window.
      if (m_hWnd) TellParent();
      return r;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        // Space steps the item with the caret; in a list of several selected items every
        // selected one takes its new check.
        const int caret = GetCaretIndex();
        if (!Valid(caret) || !MarkOf(caret).enabled || !Steps()) return 0;
        Step(caret);
        if (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
          // The others copy the caret row's check instead of stepping themselves: if the caret
          // goes 0 to 1, a selected row already at 1 stays 1.
          const int check = GetCheck(caret);
          for (int i = 0; i < GetCount(); ++i)
            if (i != caret && GetSel(i) > 0 && MarkOf(i).enabled) SetCheck(i, check);
        }
        TellParent();
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == u' ') return 0;  // Space is the check's, not a search for a blank
      break;
    default: break;
  }
  return CListBox::WindowProc(message, wParam, lParam);
}

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const {
  SYSTEMTIME st{};
  const DWORD r = GetTime(&st);
  // Without a valid date, timeDest keeps its old value; callers must look at the result.
  if (r == static_cast<DWORD>(GDT_VALID)) timeDest = CTime(st);
  return r;
}

BOOL CDateTimeCtrl::SetTime(const CTime* pTimeNew) {
  // A null time clears the date; the cast picks the SYSTEMTIME overload.
  if (!pTimeNew) return SetTime(static_cast<LPSYSTEMTIME>(nullptr));
  SYSTEMTIME st{};
  if (!pTimeNew->GetAsSystemTime(st)) return FALSE;
  return SetTime(&st);
}

DWORD CDateTimeCtrl::GetRange(CTime* pMinTime, CTime* pMaxTime) const {
  SYSTEMTIME r[2] = {};
  const DWORD flags = static_cast<DWORD>(SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(r)));
  // A limit that is not set comes back as a default CTime, and the returned flags tell which ones
  // are real.
  if (pMinTime) *pMinTime = (flags & GDTR_MIN) ? CTime(r[0]) : CTime();
  if (pMaxTime) *pMaxTime = (flags & GDTR_MAX) ? CTime(r[1]) : CTime();
  return flags;
}

BOOL CDateTimeCtrl::SetRange(const CTime* pMinTime, const CTime* pMaxTime) {
  SYSTEMTIME r[2] = {};
  DWORD flags = 0;
  // A null or unconvertible limit leaves its flag off, so its zeroed entry isn't taken as a date.
  if (pMinTime && pMinTime->GetAsSystemTime(r[0])) flags |= GDTR_MIN;
  if (pMaxTime && pMaxTime->GetAsSystemTime(r[1])) flags |= GDTR_MAX;
  return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(r)));
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  SYSTEMTIME st{};
  if (pDX->m_bSaveAndValidate) {
    // No date in the control becomes a default CTime; in the other direction a time of 0 shows as
    // no date.
    value = ::SendMessageW(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID ? CTime(st) : CTime();
  } else if (value.GetTime() != 0 && value.GetAsSystemTime(st)) {
    ::SendMessageW(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  } else {
    ::SendMessageW(h, DTM_SETSYSTEMTIME, GDT_NONE, 0);
  }
}
