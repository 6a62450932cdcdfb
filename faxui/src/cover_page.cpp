// The cover-sheet page and the sender note page, and the auto-width combo box the pages use.
#include <algorithm>

#include "sheet.h"
#include "win/wingdi.h"

namespace fax {

namespace {

// The check boxes whose states are kept as flags in the cover settings. OnInitDialog and Apply
// both walk this list through FlagOf, so a box added here also needs its own case there; without
// one it would share recipient_number.
constexpr int kFlagBoxes[7] = {ids::kSenderSection, ids::kToSection, ids::kShortLineSection, ids::kName, ids::kCompany,
                               ids::kDepartment,    ids::kNumber};

// Gives the address of the flag behind a box, so that one mapping serves both loading and storing.
// kNumber has no case of its own and is answered by the default.
std::uint32_t* FlagOf(CoverSheetSettings& c, int box) {
  switch (box) {
    case ids::kSenderSection: return &c.sender_section;
    case ids::kToSection: return &c.to_section;
    case ids::kShortLineSection: return &c.short_line_section;
    case ids::kName: return &c.recipient_name;
    case ids::kCompany: return &c.recipient_company;
    case ids::kDepartment: return &c.recipient_department;
    default: return &c.recipient_number;
  }
}

// Carries the target combo box through the LPARAM of the font enumeration to AddTrueTypeFace.
struct FaceList {
  HWND box;
};

int CALLBACK AddTrueTypeFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  // Returning 1 keeps the enumeration going, so a face of another type is skipped without ending
  // the list; 0 would stop it.
  if (!(type & TRUETYPE_FONTTYPE)) return 1;
  HWND box = reinterpret_cast<FaceList*>(param)->box;
  // A face the enumeration reports once per character set is listed once.
  if (::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font->lfFaceName)) ==
      CB_ERR)
    ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
  return 1;
}

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

void Enable(HWND page, int id, bool on) { ::EnableWindow(::GetDlgItem(page, id), on ? TRUE : FALSE); }

}  // namespace

// ---- auto-width combo box

LRESULT CAutoWidthComboBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == CB_ADDSTRING || message == CB_INSERTSTRING) {
    const LRESULT r = CComboBox::WindowProc(message, wparam, lparam);
    ++added_;
    // The string is measured only after the base class has stored it, so a refused string cannot
    // widen the list.
    if (r != CB_ERR && r != CB_ERRSPACE && lparam) {
      const auto* text = reinterpret_cast<const WCHAR*>(lparam);
      const int length = static_cast<int>(std::char_traits<char16_t>::length(text));
      HWND self = GetSafeHwnd();
      HDC dc = ::GetDC(self);
      // A DC from GetDC does not carry the control's own font, so that font is selected first;
      // otherwise the width would be measured in another one.
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(self, WM_GETFONT, 0, 0)));
      int width = 0;
      // With this style bit set the text is measured with its tabs expanded, at default stops
      // since no positions are passed, and the width is the low word of the result. Without it the
      // plain text extent is taken.
      if (::GetWindowLongW(self, GWL_STYLE) & 0x80) {
        width = static_cast<int>(LOWORD(GetTabbedTextExtentW(dc, text, length, 0, nullptr))) + 2;
      } else {
        SIZE size{};
        GetTextExtentPoint32W(dc, text, length, &size);
        width = size.cx + 3;
      }
      // The earlier font goes back into the DC before the DC is released.
      SelectObject(dc, old);
      ::ReleaseDC(self, dc);
      widest_ = std::max(widest_, width);
    }
    return r;
  }
  // The list box sends this message to the combo box before it is drawn, with its own handle in
  // lparam, which makes it a point where the list can be widened.
  if (message == WM_CTLCOLORLISTBOX) {
    const LRESULT r = CComboBox::WindowProc(message, wparam, lparam);
    HWND list = reinterpret_cast<HWND>(lparam);
    RECT rect{};
    // Only a list narrower than the widest string is moved. Once widened it no longer meets this
    // condition, so the redraw caused by MoveWindow does not move it again.
    if (widest_ > 0 && list && ::GetWindowRect(list, &rect) && rect.right - rect.left < widest_) {
      // For a widest string of 200 pixels the list becomes 203 wide with up to four added strings
      // and 220 wide from the fifth on.
      const int width = widest_ + 3 + (added_ > 4 ? 17 : 0);
      ::MoveWindow(list, rect.left, rect.top, width, rect.bottom - rect.top, TRUE);
    }
    return r;
  }
  return CComboBox::WindowProc(message, wparam, lparam);
}

// ---- cover-sheet page

BOOL CFaxCoverPage::OnInitDialog() {
  CDialog::OnInitDialog();
  FaxSheetContext* c = context_;
  if (!c) return TRUE;
  HWND page = GetSafeHwnd();
  // Subclassing comes before the boxes are filled, because a string added earlier would not pass
  // through the member's window procedure.
  template_box_.SubclassDlgItem(ids::kTemplate, this);
  face_box_.SubclassDlgItem(ids::kFace, this);
  const struct {
    int control;
    UINT text;
  } texts[] = {{17054, 1118},
               {17097, 1121},
               {17056, 1119},
               {17058, 1120},
               {ids::kSenderSection, 1111},
               {ids::kToSection, 1112},
               {ids::kName, 1113},
               {ids::kCompany, 1114},
               {ids::kDepartment, 1115},
               {ids::kNumber, 1116},
               {ids::kShortLineSection, 1117}};
  for (const auto& t : texts) SetItemString(t.control, t.text);
  ComboValueTable& table = c->tables[kTemplateTable];
  // Built only when empty, so a table still present is reused. SenderSectionOn, TemplateRule and
  // Apply translate combo positions with this same table, so it must keep matching the filled box.
  if (table.empty()) table = CoverTemplateTable();
  FillValueCombo(page, ids::kTemplate, table, -1, c->resources);
  HDC dc = ::GetDC(page);
  LOGFONTW all{};
  // With this character set and an empty face name, the enumeration covers the faces of all
  // character sets, which is why AddTrueTypeFace meets repeated names.
  all.lfCharSet = DEFAULT_CHARSET;
  FaceList faces{::GetDlgItem(page, ids::kFace)};
  // The call returns only after the last callback, so the local FaceList outlives its use.
  EnumFontFamiliesExW(dc, &all, AddTrueTypeFace, reinterpret_cast<LPARAM>(&faces), 0);
  ::ReleaseDC(page, dc);

  ::SendDlgItemMessageW(page, ids::kTemplate, CB_SETCURSEL,
                        static_cast<WPARAM>(ValueToComboPosition(c->settings->cover_template, table)), 0);
  CoverSheetSettings& cover = *c->settings->cover;
  ::SetDlgItemTextW(page, ids::kSubject, cover.subject);
  ::SetDlgItemTextW(page, ids::kComments, cover.comments);
  ::SetDlgItemTextW(page, ids::kShortLine, cover.short_line);
  // Only the value 1 counts as set; any other value shows an unchecked box.
  for (int box : kFlagBoxes) ::CheckDlgButton(page, box, *FlagOf(cover, box) == 1 ? BST_CHECKED : BST_UNCHECKED);
  // The first two rules look at their check boxes alone. TemplateRule has to come last, since it
  // also weighs the chosen template and may disable what they enabled.
  ToRule();
  ShortLineRule();
  TemplateRule();
  HWND face = ::GetDlgItem(page, ids::kFace);
  auto find = [&](const std::u16string& name) {
    return static_cast<int>(
        ::SendMessageW(face, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())));
  };
  // Tries the saved face, then the face named by string 1601, then the first in the list. A saved
  // face that is no longer installed is therefore replaced by the next choice.
  int at = cover.body_face[0] ? find(cover.body_face) : CB_ERR;
  if (at == CB_ERR) at = find(SheetString(c, 1601));
  if (at == CB_ERR) at = 0;
  ::SendMessageW(face, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  ::SendDlgItemMessageW(page, ids::kSubject, EM_LIMITTEXT, 40, 0);
  ::SendDlgItemMessageW(page, ids::kComments, EM_LIMITTEXT, 500, 0);
  ::SendDlgItemMessageW(page, ids::kShortLine, EM_LIMITTEXT, 20, 0);
  return TRUE;
}

// Sets the page's own dirty flag and reports the change to the sheet. The rule methods end with it
// and also run from OnInitDialog, so the page is dirty from the start.
void CFaxCoverPage::MarkChanged() {
  context_->page_dirty[kCoverPage] = 1;
  MarkPageChanged(Sheet(), GetSafeHwnd());
}

// The four recipient boxes can be used only while their section is checked. Disabling leaves their
// check marks alone, and Apply stores those marks all the same.
void CFaxCoverPage::ToRule() {
  HWND page = GetSafeHwnd();
  const bool on = Checked(page, ids::kToSection);
  for (int box : {ids::kName, ids::kCompany, ids::kDepartment, ids::kNumber}) Enable(page, box, on);
  MarkChanged();
}

void CFaxCoverPage::ShortLineRule() {
  Enable(GetSafeHwnd(), ids::kShortLine, Checked(GetSafeHwnd(), ids::kShortLineSection));
  MarkChanged();
}

// Tells the sender page whether its note applies, from the live controls rather than the saved
// settings. Both tests are needed: with the template of string 1101, TemplateRule disables the
// sender box but leaves its check mark.
bool CFaxCoverPage::SenderSectionOn() const {
  HWND page = GetSafeHwnd();
  if (!page || !context_) return false;
  const int position = static_cast<int>(::SendDlgItemMessageW(page, ids::kTemplate, CB_GETCURSEL, 0, 0));
  return Checked(page, ids::kSenderSection) &&
         ComboPositionToStringId(position, context_->tables[kTemplateTable]) != 1101;
}

void CFaxCoverPage::TemplateRule() {
  HWND page = GetSafeHwnd();
  const int position = static_cast<int>(::SendDlgItemMessageW(page, ids::kTemplate, CB_GETCURSEL, 0, 0));
  const bool cover = ComboPositionToStringId(position, context_->tables[kTemplateTable]) != 1101;
  for (int id : {ids::kSubject, ids::kComments, ids::kSenderSection, ids::kToSection, ids::kShortLineSection, 17097,
                 17056, 17058, ids::kFace})
    Enable(page, id, cover);
  // Dependent controls need both conditions: with a cover template chosen but the recipient
  // section unchecked, the four boxes stay disabled.
  const bool to = cover && Checked(page, ids::kToSection);
  for (int box : {ids::kName, ids::kCompany, ids::kDepartment, ids::kNumber}) Enable(page, box, to);
  Enable(page, ids::kShortLine, cover && Checked(page, ids::kShortLineSection));
  MarkChanged();
}

// Copies the controls into the settings first and commits last, so that CommitSheetSettings sees
// the new values. It needs the page's window and a filled template table.
void CFaxCoverPage::Apply() {
  FaxSheetContext* c = context_;
  HWND page = GetSafeHwnd();
  const int position = static_cast<int>(::SendDlgItemMessageW(page, ids::kTemplate, CB_GETCURSEL, 0, 0));
  c->settings->cover_template = static_cast<std::uint16_t>(ComboPositionToValue(position, c->tables[kTemplateTable]));
  CoverSheetSettings& cover = *c->settings->cover;
  // The limits 40, 500 and 20 used here repeat those OnInitDialog sets on the edit boxes; change
  // them together.
  PutText(cover.subject, WindowText(::GetDlgItem(page, ids::kSubject)), 40);
  PutText(cover.comments, WindowText(::GetDlgItem(page, ids::kComments)), 500);
  for (int box : kFlagBoxes) *FlagOf(cover, box) = Checked(page, box) ? 1 : 0;
  PutText(cover.short_line, WindowText(::GetDlgItem(page, ids::kShortLine)), 20);
  HWND face = ::GetDlgItem(page, ids::kFace);
  const int chosen = static_cast<int>(::SendMessageW(face, CB_GETCURSEL, 0, 0));
  std::u16string name;
  // Without a selection the position is negative and the name stays empty.
  if (chosen >= 0) {
    const int n = static_cast<int>(::SendMessageW(face, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0));
    // The reported length leaves out the terminator that CB_GETLBTEXT writes, so "Arial" needs 6
    // units and is cut back to 5 afterwards. An error length is raised to 0.
    name.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
    ::SendMessageW(face, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(name.data()));
    name.resize(static_cast<std::size_t>(std::max(n, 0)));
  }
  PutText(cover.body_face, name, 255);
  CommitSheetSettings(c, kCoverPage);
}

// Call it only after the last use of the combo positions, since they are translated through this
// table. The next OnInitDialog builds it again.
void CFaxCoverPage::ReleaseTable() { context_->tables[kTemplateTable].clear(); }

BOOL CFaxCoverPage::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam), code = HIWORD(wparam);
  if (!context_) return CFaxPage::OnCommand(wparam, lparam);
  HWND page = GetSafeHwnd();
  switch (id) {
    case IDCANCEL:
      // Esc in the comments reaches the page: the sheet ends as on its own Cancel.
      ::SendMessageW(Sheet(), WM_COMMAND, wparam, lparam);
      return TRUE;
    // Enter is swallowed here and does not reach the base class.
    case IDOK: return TRUE;
    case ids::kToSection:
      if (code == BN_CLICKED) ToRule();
      return TRUE;
    case ids::kShortLineSection:
      if (code == BN_CLICKED) ShortLineRule();
      return TRUE;
    case ids::kTemplate:
      if (code == CBN_SELCHANGE) TemplateRule();
      return TRUE;
    case ids::kFace:
      if (code == CBN_SELCHANGE) MarkChanged();
      return TRUE;
    case ids::kSenderSection:
    case ids::kName:
    case ids::kCompany:
    case ids::kDepartment:
    case ids::kNumber:
      if (code == BN_CLICKED) MarkChanged();
      return TRUE;
    case ids::kSubject:
    case ids::kComments:
    case ids::kShortLine:
      // Setting a text from code can also raise this notification, but it clears the edit's modify
      // flag. The sheet therefore hears only of edits by the user, while the dirty flag is set in
      // both cases.
      if (code == EN_CHANGE) {
        context_->page_dirty[kCoverPage] = 1;
        if (::SendDlgItemMessageW(page, id, EM_GETMODIFY, 0, 0)) MarkPageChanged(Sheet(), page);
      }
      return TRUE;
    default: return CFaxPage::OnCommand(wparam, lparam);
  }
}

// ---- sender note page

BOOL CFaxSenderPage::OnInitDialog() {
  CDialog::OnInitDialog();
  FaxSheetContext* c = context_;
  if (!c) return TRUE;
  HWND page = GetSafeHwnd();
  SetItemString(ids::kSenderLabel, 1201);
  ::SetDlgItemTextW(page, ids::kSenderText, c->settings->sender_text);
  // The first state comes from the saved settings, because the cover page may not have a window
  // yet. OnSetActive replaces it with the live state once that window exists.
  Enable(c->settings->cover->sender_section == 1 && c->settings->cover_template != 0);
  ::SendDlgItemMessageW(page, ids::kSenderText, EM_LIMITTEXT, 500, 0);
  return TRUE;
}

void CFaxSenderPage::Enable(bool on) {
  // The qualified name reaches the helper with the page argument; unqualified, the member of the
  // same name would hide it.
  fax::Enable(GetSafeHwnd(), ids::kSenderText, on);
  fax::Enable(GetSafeHwnd(), ids::kSenderLabel, on);
}

// Runs at each activation, so a change of template or sender box on the cover page takes effect
// here without a message between the pages.
void CFaxSenderPage::OnSetActive() {
  CFaxCoverPage* cover = context_ ? context_->cover_page.get() : nullptr;
  if (cover && cover->GetSafeHwnd()) Enable(cover->SenderSectionOn());
}

void CFaxSenderPage::Apply() {
  // The limit equals the one OnInitDialog sets on the edit box.
  PutText(context_->settings->sender_text, WindowText(::GetDlgItem(GetSafeHwnd(), ids::kSenderText)), 500);
  CommitSheetSettings(context_, kSenderPage);
}

BOOL CFaxSenderPage::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam), code = HIWORD(wparam);
  if (!context_) return CFaxPage::OnCommand(wparam, lparam);
  if (id == IDCANCEL) {
    ::SendMessageW(Sheet(), WM_COMMAND, wparam, lparam);
    return TRUE;
  }
  if (id == IDOK) return TRUE;
  if (id == ids::kSenderText && code == EN_UPDATE) {
    context_->page_dirty[kSenderPage] = 1;
    // As on the cover page, a text set from code leaves the modify flag clear and is not reported
    // to the sheet.
    if (::SendDlgItemMessageW(GetSafeHwnd(), id, EM_GETMODIFY, 0, 0)) MarkPageChanged(Sheet(), GetSafeHwnd());
    return TRUE;
  }
  return CFaxPage::OnCommand(wparam, lparam);
}

}  // namespace fax
