// AddOrGetContact: the contact sheet with its personal (template 106), sending (107) and
// device (1001) pages. A contact of the private book is checked and stored; every other book's
// contact is only shown.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "abmanager/contacts.h"
#include "abmanager/find.h"
#include "codepage/mbcs.h"
#include "contactdb/records.h"
#include "device.h"
#include "dialogs.h"
#include "editstate.h"
#include "instance.h"
#include "plat/codepage.h"
#include "rowlist.h"
#include "win/commctrl.h"
#include "win/prsht.h"
#include "win/winresource.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

namespace {

// Shows one contact record in a property sheet and, when the user confirms, writes it back to its
// book. AddOrGetContact validates its arguments, sets the book kind and edit mode in EditState,
// reads an existing contact through ReadContact and then starts RunSheet. The pages share one
// Pages object: their init steps copy the record into the controls, and on OK PageNotify runs a
// page's check and store steps, which copy the controls back. EditState must be filled before the
// sheet opens, because the pages ask Kind() what may be edited and RunSheet asks it which pages to
// show.
constexpr WORD kPersonalTemplate = 106, kSendingTemplate = 107, kDeviceTemplate = 1001;
// Posted to a page, not called directly, so that the focus moves after the sheet has finished
// handling the notification that failed.
constexpr UINT kFocusMessage = WM_APP + 2;
// The personal page.
constexpr int kOneTouch = 1000, kReading = 1002, kPrefix = 1004, kBox1 = 1005, kBox2 = 1008, kSuffix = 1010,
              kDisplay = 1111, kCompany = 1112, kDepartment = 1113, kFax1 = 1114, kFax2 = 1115, kMail = 1116,
              kNotes = 1117;
// The sending page.
constexpr int kUseSub = 1027, kSubAddress = 1028, kSenderId = 1030, kSep = 1032, kPassword = 1034,
              kDeviceSettings = 1130, kResolution = 1057, kCompression = 1058, kPageWidth = 1059;
// Ties a control to a record field by member pointer, so that filling the page, storing it and
// resetting a new record run over the same tables.
struct CheckField {
  int control;
  std::uint8_t contactdb::ContactRecord::*field;
};
constexpr CheckField kChecks[] = {{1037, &contactdb::ContactRecord::oversea_calls},
                                  {1041, &contactdb::ContactRecord::print_transmission_report},
                                  {1040, &contactdb::ContactRecord::short_protocol},
                                  {1038, &contactdb::ContactRecord::attenuation},
                                  {1039, &contactdb::ContactRecord::error_correction_mode},
                                  {1042, &contactdb::ContactRecord::line_monitor},
                                  {kDeviceSettings, &contactdb::ContactRecord::use_device_settings}};
// Each entry names the first of two neighbouring buttons: field value 0 stands for that button, 1
// for the next id. A line_selection of 1 checks 1045, and 0 checks 1044. Renumbering one button of
// a pair breaks both InitSending and StoreSending.
constexpr CheckField kRadios[] = {{1044, &contactdb::ContactRecord::line_selection},
                                  {1047, &contactdb::ContactRecord::transmission_type},
                                  {1051, &contactdb::ContactRecord::fax_mode}};

// One object serves a whole sheet. It lives on AddOrGetContact's stack and owns neither the
// language nor the record, so both must outlive the sheet.
struct Pages {
  Language* language = nullptr;
  contactdb::ContactRecord* record = nullptr;
  // True for a contact read from a book. A new contact gets no preselected combo lines, and its
  // display name starts out as an automatic one.
  bool existing = false;
  bool failed = false;  // the settings file could not be used: the sheet ends with 0
  // The personal page's settings.
  bool box1 = true, box2 = true, prefix = true, suffix = true, reading_editable = false, last_first = false,
       kelva = false;
  std::string last_auto;  // the display name last put in by the page
  // Once true, UpdateDisplayName leaves the name alone; only InitPersonal can turn it back to
  // false.
  bool own_display = false;
  // A failed check: the control to focus, and whether it is emptied.
  int pending = 0;
  bool clear = false;
  // The input method of the reading edit and of the number and address edits.
  ReadingIme reading_ime;
  DetachedIme detached_ime;
};

// Decides by the ANSI code page, not by the language of the texts. It sets which name goes into
// which box, so filling and storing must both ask it.
bool Japanese() { return codepage::AnsiCodePage() == 932; }
// 0 is the private book, the one kind whose fields are checked; -1 means the book's name was not
// recognised.
int Kind() { return EditState().book_kind; }

// Strips blanks and tabs at both ends and leaves inner ones; a text of nothing else becomes empty.
std::string Trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
// The same 80 as the display field's limit in InitPersonal. Composed names need their own cut,
// since the control's limit holds back typing, not text set by the program.
std::string Cut80(const std::string& s) { return std::string(codepage::CutToBytes(codepage::AnsiCodePage(), s, 80)); }

// ---- the personal page ----

void AddItems(HWND combo, const std::string& tab_separated) {
  std::size_t start = 0;
  // Takes the text between two tabs per round. For "A\tB" the first round adds "A" and moves start
  // to 2; the second finds no tab, adds "B" and leaves the loop.
  while (start <= tab_separated.size()) {
    const auto end = tab_separated.find('\t', start);
    const std::string item = tab_separated.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Doubled or trailing tabs give empty items, which are skipped. The temporary string may be
    // passed because SendMessageW returns after the combo box has handled it.
    if (!item.empty()) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plat::FromAnsi(item).c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void AddLine(HWND combo, const std::string& text) {
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plat::FromAnsi(text).c_str()));
}

// CB_SELECTSTRING searches from the top (-1) for the first line that begins with the text,
// ignoring case. The one-touch id "12" therefore finds "12" rather than "120", since "12" comes
// earlier in the list. Without a match the selection stays as it was.
void SelectText(HWND page, int id, const std::string& text) {
  const std::u16string t = plat::FromAnsi(text);
  SendDlgItemMessageW(page, id, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str()));
}

// The values the display name is made of; a hidden field counts as a single space.
struct NameParts {
  std::string prefix, box1, box2, suffix;
};
// Reads the live controls, not the record, and relies on the visibility flags InitPersonal has
// set.
NameParts Parts(Pages& p, HWND page) {
  auto value = [&](bool shown, int id) { return shown ? ControlAnsi(page, id) : std::string(" "); };
  return {value(p.prefix, kPrefix), value(p.box1, kBox1), value(p.box2 && !p.kelva, kBox2), value(p.suffix, kSuffix)};
}

// Joins prefix, names and suffix with single blanks, trimming before the suffix is added so that
// empty parts leave no blanks at the ends. "Dr", "Ann", "Lee" and "Jr" give "Dr Ann Lee Jr".
std::string Composed(Pages& p, const NameParts& n) {
  // Box 1 holds the last name under 932 and the first name otherwise, so it leads exactly when
  // last_first and Japanese() agree. Outside 932, with "Ann" in box 1 and "Lee" in box 2,
  // last_first false gives "Ann Lee" and true gives "Lee Ann".
  const bool box1_first = (p.last_first && Japanese()) || (!p.last_first && !Japanese());
  const std::string names = box1_first ? n.box1 + " " + n.box2 : n.box2 + " " + n.box1;
  return Cut80(Trimmed(Trimmed(n.prefix + " " + names) + " " + n.suffix));
}

// Fills the display name's list with the candidate names.
void RebuildDisplayList(Pages& p, HWND page) {
  const NameParts n = Parts(p, page);
  // An empty candidate stays empty, so a suffix alone does not become a name here; it is added
  // further down when no other line exists.
  auto with_suffix = [&n](const std::string& c) { return c.empty() ? c : Cut80(Trimmed(c + " " + n.suffix)); };
  const std::string c1 = with_suffix(Trimmed(n.prefix + " " + n.box1 + " " + n.box2));
  std::string c2, c3;
  const bool others = !Trimmed(n.prefix).empty() || !Trimmed(n.suffix).empty();
  // The reversed forms are skipped when they would add nothing. With last_first false, "Ann" in
  // box 1, box 2 empty and no prefix or suffix, the list is just "Ann".
  if ((p.last_first && (!Trimmed(n.box1).empty() || others)) ||
      (!p.last_first && (!Trimmed(n.box2).empty() || others))) {
    c2 = with_suffix(Trimmed(n.prefix + " " + n.box2 + " " + n.box1));
    // With "Ann" in box 1 and "Lee" in box 2 this gives "Lee,Ann". Two empty boxes without a
    // prefix leave a lone comma, which the next line drops.
    const std::string comma = Trimmed(n.prefix + " " + n.box2 + "," + n.box1);
    if (comma != ",") c3 = with_suffix(comma);
  }
  std::vector<std::string> lines;
  if (!c1.empty()) lines.push_back(c1);
  // Candidates can come out equal, for example when one box is empty, and a name should be listed
  // once.
  if (!c2.empty() && c2 != c1) lines.push_back(c2);
  if (!c3.empty() && c3 != c1 && c3 != c2) lines.push_back(c3);
  if (lines.empty() && !Trimmed(n.suffix).empty()) lines.push_back(Trimmed(n.suffix));
  HWND list = GetDlgItem(page, kDisplay);
  // Has to be read before the reset, because CB_RESETCONTENT also empties the edit field of the
  // combo box.
  const std::string typed = ControlAnsi(page, kDisplay);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& line : lines) AddLine(list, line);
  // The name in the field: its line chosen, or put first as a name of the user's own (one
  // of only blanks stays as it is, for the blank check).
  const auto at = std::find(lines.begin(), lines.end(), typed);
  if (at != lines.end()) {
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at - lines.begin()), 0);
  } else if (!Trimmed(typed).empty()) {
    SendMessageW(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(plat::FromAnsi(Cut80(Trimmed(typed))).c_str()));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    // While a name box is being edited the field still holds the previous automatic name, which
    // may no longer match a line. Comparing it with last_auto keeps it from being taken for the
    // user's own.
    if (typed != p.last_auto) p.own_display = true;
  } else {
    SetControlAnsi(page, kDisplay, typed);
  }
}

// Makes the display name follow the name boxes until the user enters a name of their own. The list
// is rebuilt first, since that step may itself discover such a name and set own_display.
void UpdateDisplayName(Pages& p, HWND page) {
  RebuildDisplayList(p, page);
  const std::string typed = ControlAnsi(page, kDisplay);
  // An emptied field is not a name of the user's own, so automatic naming goes on unless
  // own_display was already set.
  if (!typed.empty() && typed != p.last_auto) p.own_display = true;
  if (p.own_display) return;
  // Remembered so that the next call can recognise it. Typing "An" into box 1 of an empty form
  // sets "A" first; the second call finds "A" equal to last_auto and replaces it with "An".
  p.last_auto = Composed(p, Parts(p, page));
  SetControlAnsi(page, kDisplay, p.last_auto);
}

// Works in a fixed order: limits and read-only state, then the settings that decide which fields
// show, then the labels and lists, and last the record's values. The values come last because
// comparing the display name with Composed needs the flags from the settings.
void InitPersonal(Pages& p, HWND page) {
  Language& l = *p.language;
  contactdb::ContactRecord& r = *p.record;
  const struct {
    int id;
    int limit;
  } limits[] = {{kReading, 64},    {kBox1, 32},  {kBox2, 32},  {kDisplay, 80}, {kCompany, 64},
                {kDepartment, 64}, {kFax1, 128}, {kFax2, 128}, {kMail, 192},   {kNotes, 256}};
  // The display name is a combo box and takes CB_LIMITTEXT; the others listed are edits.
  for (auto [id, limit] : limits)
    SendDlgItemMessageW(page, id, id == kDisplay ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  HWND one_touch = GetDlgItem(page, kOneTouch);
  for (int i = 1; i <= 1200; ++i) AddLine(one_touch, std::to_string(i));
  // The list must be filled before this, as the selection looks for an existing line.
  if (p.existing) SelectText(page, kOneTouch, r.one_touch_id);
  // Edits become read-only, so their text can still be selected and copied. The combo boxes have
  // no such state and are disabled instead.
  if (Kind() != 0) {
    for (int id : {kReading, kBox1, kBox2, kCompany, kDepartment, kFax1, kFax2, kMail, kNotes})
      SendDlgItemMessageW(page, id, EM_SETREADONLY, TRUE, 0);
    for (int id : {kOneTouch, kPrefix, kSuffix, kDisplay}) EnableWindow(GetDlgItem(page, id), FALSE);
  }
  // Read for kind 1 alone. When set, box 2 is hidden and box 1 gets a different label.
  if (Kind() == 1) p.kelva = ReadDword(kSettingsKey, u"KelvaDorn").value_or(0) == 1;
  auto show = [page](int id, bool on) { ShowWindow(GetDlgItem(page, id), on ? SW_SHOW : SW_HIDE); };
  bool reading_shown = false, prefix_label = true, box1_label = true, box2_label = true, suffix_label = true,
       reading_label = true;
  switch (OpenSettingsFile(l)) {
    case SettingsFile::kFailed:
      p.failed = true;
      // Posted, because the sheet is still setting up this page. The failed flag makes RunSheet
      // report failure whatever the sheet itself answers.
      PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      return;
    case SettingsFile::kOpen:
      reading_shown = xmlvalue::GetXmlVal(u"FuriganaN") == 1;
      // Books of other kinds may show the reading, but it can be edited in the private book alone.
      p.reading_editable = reading_shown && Kind() == 0;
      p.prefix = xmlvalue::GetXmlVal(u"Prefix") == 1;
      p.box1 = xmlvalue::GetXmlVal(u"FirstName") == 1;
      p.box2 = xmlvalue::GetXmlVal(u"LastName") == 1;
      p.suffix = xmlvalue::GetXmlVal(u"Suffix") == 1;
      p.last_first = xmlvalue::GetXmlVal(u"OrderOfName") == 1;
      prefix_label = xmlvalue::GetXmlVal(u"PrefixTitle") == 1;
      box1_label = xmlvalue::GetXmlVal(u"FirstNameTitle") == 1;
      box2_label = xmlvalue::GetXmlVal(u"LastNameTitle") == 1;
      suffix_label = xmlvalue::GetXmlVal(u"SuffixTitle") == 1;
      reading_label = xmlvalue::GetXmlVal(u"FuriganaTitleN") == 1;
      break;
    // Without a settings file the code page decides: 932 shows the reading, hides the prefix and
    // puts the last name first; other code pages do the opposite. The flags not set here keep
    // their starting value, true.
    case SettingsFile::kOff:
      p.box1 = p.box2 = p.suffix = true;
      p.prefix = !Japanese();
      reading_shown = Japanese();
      p.reading_editable = Japanese() && Kind() == 0;
      p.last_first = Japanese();
      prefix_label = !Japanese();
      reading_label = Japanese();
      break;
  }
  // Must follow the switch, since both of its continuing cases set box2 again.
  if (p.kelva) p.box2 = false;
  if (!p.reading_editable) SendDlgItemMessageW(page, kReading, EM_SETREADONLY, TRUE, 0);
  show(kReading, reading_shown);
  EnableWindow(GetDlgItem(page, kReading), reading_shown);
  show(kPrefix, p.prefix);
  show(kBox1, p.box1);
  show(kBox2, p.box2);
  show(kSuffix, p.suffix);
  SetControlText(l, page, 1001, p.kelva ? 497 : 1);
  if (prefix_label && p.prefix) SetControlText(l, page, 1006, 2);
  show(1006, prefix_label && p.prefix);
  if (box1_label) SetControlText(l, page, 1007, p.kelva ? 496 : 3);
  show(1007, box1_label && p.box1);
  if (box2_label && !p.kelva) SetControlText(l, page, 1009, 4);
  show(1009, box2_label && p.box2);
  if (suffix_label) SetControlText(l, page, 1011, 5);
  show(1011, suffix_label && p.suffix);
  // Pairs the labels 1013, 1015 and so on up to 1025 with the texts 6 to 12; for i = 3, control
  // 1019 gets text 9.
  for (int i = 0; i < 7; ++i) SetControlText(l, page, 1013 + 2 * i, static_cast<UINT>(6 + i));
  if (reading_label && reading_shown) SetControlText(l, page, 1003, 239);
  show(1003, reading_label && reading_shown);
  const std::string suffixes = l.Text(79), prefixes = l.Text(80);
  if (suffixes.empty() || prefixes.empty()) {
    MessageBoxW(nullptr, u"Error Loading String: pszStringBuffer", plat::FromAnsi(l.Text(58)).c_str(),
                MB_OK | MB_ICONERROR);
    return;
  }
  // Kinds 0 and 1 get the full list of choices, led by an empty line for "none". Other kinds get
  // the stored text as their one line, so it can be selected even if it is not among the standard
  // choices.
  auto fill = [&](int id, const std::string& items, const char* stored) {
    HWND combo = GetDlgItem(page, id);
    if (Kind() == 0 || Kind() == 1) {
      AddLine(combo, "");
      AddItems(combo, items);
    } else {
      AddLine(combo, stored);
    }
  };
  if (p.suffix) fill(kSuffix, suffixes, r.suffix);
  if (p.prefix) fill(kPrefix, prefixes, r.prefix);
  if (p.existing) {
    SelectText(page, kPrefix, r.prefix);
    SelectText(page, kSuffix, r.suffix);
  }
  // The record's values.
  SetControlAnsi(page, kReading, r.furigana);
  // The name boxes by the code page: First Name in box 2 under 932, else in box 1.
  SetControlAnsi(page, kBox1, Japanese() ? r.last_name : r.first_name);
  SetControlAnsi(page, kBox2, Japanese() ? r.first_name : r.last_name);
  // Set after the name boxes on purpose: filling them raises EN_CHANGE, on which UpdateDisplayName
  // may put a composed name here. The stored name and the two state fields below then replace
  // whatever that left behind.
  SetControlAnsi(page, kDisplay, r.display_name);
  p.last_auto = r.display_name;
  // A stored name that differs from the composed one counts as the user's own. "Bob" for Ann Lee
  // stays through later edits, while "Ann Lee" keeps following the name boxes.
  p.own_display = p.existing && r.display_name[0] != '\0' && p.last_auto != Composed(p, Parts(p, page));
  SetControlAnsi(page, kCompany, r.company_name);
  SetControlAnsi(page, kDepartment, r.department_name);
  SetControlAnsi(page, kFax1, r.first_fax);
  SetControlAnsi(page, kFax2, r.second_fax);
  SetControlAnsi(page, kMail, r.email);
  SetControlAnsi(page, kNotes, r.notes);
}

// An empty text passes, so whether a field must be filled needs a separate check.
bool OnlyOf(const std::string& text, const char* allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

// The page's checks in order; false after the first that fails (its message shown).
bool CheckPersonal(Pages& p, HWND page) {
  struct Check {
    std::function<bool()> fails;
    UINT message;
    int control;
    bool clear;
  };
  auto text = [page](int id) { return ControlAnsi(page, id); };
  auto blank = [&text](int id) { return IsBlankText(text(id).c_str()); };
  const char* fax = "0123456789+-,*#";
  // Each rule carries its message text, the control to go to and whether that control is emptied.
  // Either a first fax number or a mail address is enough for rule 331. Numbers with characters
  // outside the set are kept, so that the user can correct them.
  const std::vector<Check> checks = {
      {[&] { return p.reading_editable && !text(kReading).empty() && !IsValidReading(text(kReading).c_str()); }, 468,
       kReading, true},
      {[&] { return p.box1 && text(kBox1).empty() && text(kBox2).empty(); }, 466, p.last_first ? kBox2 : kBox1, false},
      {[&] { return p.box1 && blank(kBox1); }, 200, kBox1, true},
      {[&] { return p.box2 && blank(kBox2); }, 201, kBox2, true},
      {[&] { return blank(kDisplay); }, 312, kDisplay, true},
      {[&] { return blank(kCompany); }, 202, kCompany, true},
      {[&] { return blank(kDepartment); }, 203, kDepartment, true},
      {[&] { return text(kFax1).empty() && text(kMail).empty(); }, 331, kFax1, false},
      {[&] { return blank(kFax1); }, 204, kFax1, true},
      {[&] { return !OnlyOf(text(kFax1), fax); }, 89, kFax1, false},
      {[&] { return blank(kFax2); }, 205, kFax2, true},
      {[&] { return !OnlyOf(text(kFax2), fax); }, 90, kFax2, false},
      {[&] { return blank(kMail); }, 206, kMail, true},
  };
  for (const Check& c : checks) {
    if (!c.fails()) continue;
    p.language->Show(c.message, Box::kWarning);
    // The failure is only noted here; FocusPending acts on it, either through the message posted
    // below or when the page is activated again.
    p.pending = c.control;
    p.clear = c.clear;
    PostMessageW(page, kFocusMessage, 0, 0);
    return false;
  }
  return true;
}

void StorePersonal(Pages& p, HWND page) {
  contactdb::ContactRecord& r = *p.record;
  auto put = [page](char* field, std::size_t size, int id) { CopyField(field, size, ControlAnsi(page, id)); };
  put(r.one_touch_id, sizeof r.one_touch_id, kOneTouch);
  put(r.furigana, sizeof r.furigana, kReading);
  // The exact reverse of the assignment in InitPersonal: under 932 the first name comes from box
  // 2. If only one side is changed, first and last name swap with every save.
  put(r.first_name, sizeof r.first_name, Japanese() ? kBox2 : kBox1);
  put(r.last_name, sizeof r.last_name, Japanese() ? kBox1 : kBox2);
  put(r.prefix, sizeof r.prefix, kPrefix);
  put(r.suffix, sizeof r.suffix, kSuffix);
  put(r.display_name, sizeof r.display_name, kDisplay);
  put(r.company_name, sizeof r.company_name, kCompany);
  put(r.department_name, sizeof r.department_name, kDepartment);
  put(r.first_fax, sizeof r.first_fax, kFax1);
  put(r.second_fax, sizeof r.second_fax, kFax2);
  put(r.email, sizeof r.email, kMail);
  put(r.notes, sizeof r.notes, kNotes);
}

// The edits that take no input method (the fax numbers, the e-mail address, the sub-address
// and the sender id); the numbers among them are scrolled to the caret by the focus step.
bool TakesNoInputMethod(int id) {
  return id == kFax1 || id == kFax2 || id == kMail || id == kSubAddress || id == kSenderId;
}
bool ScrolledToCaret(int id) { return id == kFax1 || id == kFax2 || id == kSubAddress || id == kSenderId; }

// The focus step after a failed check.
void FocusPending(Pages& p, HWND page) {
  // The message can arrive twice for one failure, from the check and from PSN_SETACTIVE; the
  // second finds nothing pending and does nothing.
  if (!p.pending) return;
  HWND field = GetDlgItem(page, p.pending);
  SetFocus(field);
  if (p.clear) SetWindowTextW(field, u"");
  SendMessageW(field, EM_SETSEL, 0, -1);
  if (ScrolledToCaret(p.pending)) SendMessageW(field, EM_SCROLLCARET, 0, 0);
  // Cleared so that a later switch back to this page does not move the focus or empty a field
  // again.
  p.pending = 0;
  p.clear = false;
}

// EN_SETFOCUS and EN_KILLFOCUS of the page's edits: the input method follows the focus.
void FollowFocus(Pages& p, int id, int code, HWND edit) {
  if (code != EN_SETFOCUS && code != EN_KILLFOCUS) return;
  if (id == kReading) p.reading_ime.Focus(edit, code == EN_SETFOCUS);
  else if (TakesNoInputMethod(id)) p.detached_ime.Focus(edit, code == EN_SETFOCUS);
}

// A page's notifications: OK checks (private book only) and stores, a page shown again after a
// failed check takes the focus step.
bool PageNotify(Pages& p, HWND page, const NMHDR* hdr, bool (*check)(Pages&, HWND), void (*store)(Pages&, HWND)) {
  switch (hdr->code) {
    case PSN_APPLY: {
      // Kinds other than 0 skip the check but still store, so their controls are copied back into
      // the record as well.
      const bool ok = Kind() != 0 || check(p, page);
      if (ok) store(p, page);
      // A dialog procedure hands its answer to a notification over in DWLP_MSGRESULT and returns
      // true. PSNRET_INVALID keeps the sheet open and brings it back to this page.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, ok ? PSNRET_NOERROR : PSNRET_INVALID);
      return true;
    }
    case PSN_SETACTIVE:
      // Covers a failing page that was not in front when OK was pressed: the sheet activates it,
      // and the focus step follows.
      if (p.pending) PostMessageW(page, kFocusMessage, 0, 0);
      return false;
    default: return false;
  }
}

INT_PTR CALLBACK PersonalProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* p = PageState<Pages>(page, message, lparam);
  switch (message) {
    case WM_INITDIALOG: InitPersonal(*p, page); return TRUE;
    case WM_COMMAND: {
      // Controls can send notifications before WM_INITDIALOG has tied the state to the page, so p
      // may still be null.
      if (!p) return FALSE;
      const int id = LOWORD(wparam), code = HIWORD(wparam);
      if ((id == kBox1 || id == kBox2) && code == EN_CHANGE) UpdateDisplayName(*p, page);
      if ((id == kPrefix || id == kSuffix) && code == CBN_SELCHANGE) UpdateDisplayName(*p, page);
      // Rebuilt on opening as well, so that a name typed since the last change of the boxes
      // appears in the list.
      if (id == kDisplay && code == CBN_DROPDOWN) RebuildDisplayList(*p, page);
      FollowFocus(*p, id, code, reinterpret_cast<HWND>(lparam));
      return FALSE;
    }
    case kFocusMessage:
      if (p) FocusPending(*p, page);
      return TRUE;
    case WM_NOTIFY:
      return p && PageNotify(*p, page, reinterpret_cast<const NMHDR*>(lparam), CheckPersonal, StorePersonal);
    default: return FALSE;
  }
}

// ---- the sending page ----

void SetSubAddressFields(HWND page, bool on) {
  // Switching off also empties both fields; their text does not come back when the box is checked
  // again.
  for (int id : {kSubAddress, kSenderId}) {
    if (!on) SetDlgItemTextW(page, id, u"");
    EnableWindow(GetDlgItem(page, id), on);
  }
}

void InitSending(Pages& p, HWND page) {
  Language& l = *p.language;
  contactdb::ContactRecord& r = *p.record;
  for (int id : {kSubAddress, kSenderId, kSep, kPassword}) SendDlgItemMessageW(page, id, EM_LIMITTEXT, 20, 0);
  SetControlTexts(l, page,
                  {{1026, 13},
                   {kUseSub, 21},
                   {1029, 14},
                   {1031, 15},
                   {1033, 16},
                   {1035, 17},
                   {1036, 18},
                   {1037, 22},
                   {1038, 23},
                   {1039, 24},
                   {1040, 25},
                   {1041, 26},
                   {1042, 27},
                   {1043, 19},
                   {1044, 28},
                   {1045, 29},
                   {1046, 20},
                   {1047, 30},
                   {1048, 31},
                   {1049, 260},
                   {1050, 32},
                   {1051, 38},
                   {1052, 39},
                   {1053, 33},
                   {1054, 40},
                   {1055, 41},
                   {1056, 34},
                   {1060, 35},
                   {1061, 36},
                   {1062, 37},
                   {kDeviceSettings, 258}});
  // The line's position is the stored value: a resolution of 1 selects the second line, text 106.
  // Reordering the texts would change the meaning of records already stored.
  const std::pair<int, std::vector<UINT>> lists[] = {
      {kResolution, {105, 106, 107}}, {kCompression, {108, 109, 110, 324}}, {kPageWidth, {111, 112, 113}}};
  for (const auto& [id, texts] : lists)
    for (UINT t : texts)
      SendDlgItemMessageW(page, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plat::FromAnsi(l.Text(t)).c_str()));
  // This button has no record field: it is set here and StoreSending does not read it back.
  CheckDlgButton(page, 1054, BST_CHECKED);
  if (Kind() != 0) {
    EnableWindow(GetDlgItem(page, kUseSub), FALSE);
    for (int id : {kSubAddress, kSenderId, kSep, kPassword}) SendDlgItemMessageW(page, id, EM_SETREADONLY, TRUE, 0);
  }
  for (const CheckField& c : kChecks) CheckDlgButton(page, c.control, r.*c.field ? BST_CHECKED : BST_UNCHECKED);
  for (const CheckField& c : kRadios) CheckDlgButton(page, c.control + (r.*c.field ? 1 : 0), BST_CHECKED);
  SendDlgItemMessageW(page, kResolution, LB_SETCURSEL, static_cast<WPARAM>(r.resolution), 0);
  SendDlgItemMessageW(page, kCompression, LB_SETCURSEL, static_cast<WPARAM>(r.compression), 0);
  SendDlgItemMessageW(page, kPageWidth, LB_SETCURSEL, static_cast<WPARAM>(r.page_width), 0);
  SetControlAnsi(page, kSep, r.sep);
  SetControlAnsi(page, kPassword, r.password);
  bool use = r.use_sub_add_sid == 1;
  // Kind 1 ignores the stored flag and derives it from the texts: either one being present checks
  // the box.
  if (Kind() == 1) use = r.sub_address[0] || r.sender_id[0];
  CheckDlgButton(page, kUseSub, use ? BST_CHECKED : BST_UNCHECKED);
  if (use || Kind() == 1) {
    SetControlAnsi(page, kSubAddress, r.sub_address);
    SetControlAnsi(page, kSenderId, r.sender_id);
  }
  // Kind 1 leaves both fields enabled, though read-only; for the other kinds they are emptied and
  // disabled.
  if (!use) SetSubAddressFields(page, Kind() == 1);
}

bool CheckSending(Pages& p, HWND page) {
  if (IsDlgButtonChecked(page, kUseSub) != BST_CHECKED) return true;
  struct Check {
    int control;
    bool digits;  // else: blank
    UINT message;
  } const checks[] = {{kSubAddress, false, 198}, {kSubAddress, true, 96}, {kSenderId, false, 199},
                      {kSenderId, true, 97},     {kSep, false, 207},      {kPassword, false, 208}};
  // For each field the blank test comes before the character test, which would otherwise reject
  // blanks with the wrong message.
  for (const Check& c : checks) {
    const std::string text = ControlAnsi(page, c.control);
    const bool fails = c.digits ? !OnlyOf(text, "0123456789*#") : IsBlankText(text.c_str());
    if (!fails) continue;
    p.language->Show(c.message, Box::kWarning);
    p.pending = c.control;
    // Blank text is removed, while text with wrong characters stays for the user to correct.
    p.clear = !c.digits;
    PostMessageW(page, kFocusMessage, 0, 0);
    return false;
  }
  return true;
}

void StoreSending(Pages& p, HWND page) {
  contactdb::ContactRecord& r = *p.record;
  r.use_sub_add_sid = IsDlgButtonChecked(page, kUseSub) == BST_CHECKED ? 1 : 0;
  // Zeroed first, so that an unchecked box leaves no earlier address in the record.
  std::memset(r.sub_address, 0, sizeof r.sub_address);
  std::memset(r.sender_id, 0, sizeof r.sender_id);
  if (r.use_sub_add_sid) {
    CopyField(r.sub_address, sizeof r.sub_address, ControlAnsi(page, kSubAddress));
    CopyField(r.sender_id, sizeof r.sender_id, ControlAnsi(page, kSenderId));
  }
  CopyField(r.sep, sizeof r.sep, ControlAnsi(page, kSep));
  CopyField(r.password, sizeof r.password, ControlAnsi(page, kPassword));
  for (const CheckField& c : kChecks) r.*c.field = IsDlgButtonChecked(page, c.control) == BST_CHECKED ? 1 : 0;
  // Reads the second button of the pair, so 0 results from the first one and also from neither
  // being checked.
  for (const CheckField& c : kRadios) r.*c.field = IsDlgButtonChecked(page, c.control + 1) == BST_CHECKED ? 1 : 0;
  auto line = [page](int id) {
    const auto at = SendDlgItemMessageW(page, id, LB_GETCURSEL, 0, 0);
    // A list without a selection answers -1, which is stored as the first line, 0.
    return at < 0 ? 0 : static_cast<std::int32_t>(at);
  };
  r.resolution = line(kResolution);
  r.compression = line(kCompression);
  r.page_width = line(kPageWidth);
}

INT_PTR CALLBACK SendingProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* p = PageState<Pages>(page, message, lparam);
  switch (message) {
    case WM_INITDIALOG: InitSending(*p, page); return TRUE;
    case WM_COMMAND:
      // CheckDlgButton sends no BN_CLICKED, so this runs for the user's clicks; InitSending sets
      // the fields' first state itself.
      if (p && LOWORD(wparam) == kUseSub && HIWORD(wparam) == BN_CLICKED)
        SetSubAddressFields(page, IsDlgButtonChecked(page, kUseSub) == BST_CHECKED);
      if (p) FollowFocus(*p, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return FALSE;
    case kFocusMessage:
      if (p) FocusPending(*p, page);
      return TRUE;
    case WM_NOTIFY:
      return p && PageNotify(*p, page, reinterpret_cast<const NMHDR*>(lparam), CheckSending, StoreSending);
    default: return FALSE;
  }
}

// Fills the page once and handles no other message. OK therefore copies nothing from it into the
// record, and the state need not be kept with the page.
INT_PTR CALLBACK DeviceProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* p = reinterpret_cast<Pages*>(reinterpret_cast<const PROPSHEETPAGEW*>(lparam)->lParam);
  SetControlTexts(*p->language, page, {{1064, 42}, {1035, 17}, {1067, 43}});
  SendDlgItemMessageW(page, 1063, EM_LIMITTEXT, 30, 0);
  SendDlgItemMessageW(page, 1034, EM_LIMITTEXT, 30, 0);
  SendDlgItemMessageW(page, 1066, EM_LIMITTEXT, 14, 0);
  SetControlAnsi(page, 1063, p->record->device_text1);
  SetControlAnsi(page, 1034, p->record->device_text2);
  SetControlAnsi(page, 1066, p->record->device_text3);
  return TRUE;
}

// ---- the sheet ----

bool RunSheet(Pages& pages, UINT title) {
  // The personal page is there for any kind; 0, 1 and 5 add the sending page, and kind 1 the
  // device page too. An unrecognised book (-1) shows the personal page alone.
  std::vector<SheetPage> specs = {{kPersonalTemplate, PersonalProc, 230}};
  if (Kind() == 0 || Kind() == 5 || Kind() == 1) specs.push_back({kSendingTemplate, SendingProc, 231});
  if (Kind() == 1) specs.push_back({kDeviceTemplate, DeviceProc, 52});
  const bool ok = RunManagerSheet(*pages.language, title, specs, reinterpret_cast<LPARAM>(&pages),
                                  EditState().contact_edit == 1 ? 1002 : 1000);
  return ok && !pages.failed;
}

// Reads the contact (its Contact Key set) from `book`; false after a message.
bool ReadContact(Language& l, const std::string& book, contactdb::ContactRecord* record) {
  using OpenFn = std::int32_t (*)(const char*, char);
  using CloseFn = void (*)();
  using GetContactFn = std::int32_t (*)(contactdb::ContactRecord*);
  LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    l.Show(text::kNoDatabase, Box::kError);
    return false;
  }
  auto open = db.Get<OpenFn>("Open");
  auto close = db.Get<CloseFn>("Close");
  // Both are needed before the book is opened, since an opened book must also be closed again.
  if (!open || !close) {
    l.Show(348, Box::kError);
    return false;
  }
  if (!OpenBookWithRetry(open, close, book.c_str(), 'r')) {
    l.Show(text::kOpenFailed, Box::kError);
    return false;
  }
  auto get = db.Get<GetContactFn>("GetContact");
  if (!get) {
    l.Show(348, Box::kError);
    // The book is already open here, unlike on the returns above.
    close();
    return false;
  }
  // GetContact answers 1 (the record filled when its slot is in use) or -8 without memory:
  // then the record holds nothing of the book's and is not shown as the contact.
  const std::int32_t got = get(record);
  // Closed before the result is judged, so that both outcomes leave the book closed, and before
  // the sheet opens, so that it is not held while the user edits.
  close();
  if (got != 1) {
    l.Show(text::kNoMemory, Box::kError);
    return false;
  }
  return true;
}

}  // namespace

// Mode 0 creates a contact in the private book, mode 1 opens an existing one. Returns 1 when the
// contact has been stored; cancelling, bad arguments and failed reads or stores give 0. In mode 1
// the record must come in with its contact key, and the rest is read from the book.
std::uint8_t AddOrGetContact(contactdb::ContactRecord* record, const char* book_name, std::int32_t group_key,
                             std::int32_t mode) {
  if (mode != 0 && mode != 1) return 0;
  Language language;
  // Ends without a message, since the message texts come from this object.
  if (!language.Loaded()) return 0;
  if (!record || group_key < 0 || group_key > contactdb::kMaxGroups || (mode == 1 && !book_name)) {
    language.Show(text::kGeneralError, Box::kError);
    return 0;
  }
  Pages pages;
  pages.language = &language;
  pages.record = record;
  if (mode == 0) {
    EditState().book_kind = 0;
    EditState().contact_edit = 0;
    // A new contact's fax options are those the sending page starts with.
    for (const CheckField& c : kChecks) record->*c.field = 0;
    for (const CheckField& c : kRadios) record->*c.field = 0;
    // A sheet normally creates a page when it is first shown. If the user confirms without
    // visiting the sending page, StoreSending does not run, and without this reset the new contact
    // would keep whatever the caller's record held.
    record->use_sub_add_sid = 0;
    record->resolution = record->compression = record->page_width = 0;
    if (!RunSheet(pages, 53)) return 0;
    record->contact_key = 0;
    const std::string book = language.Text(148);
    return StoreContactInBook(book.c_str(), record, group_key, 2) == kStored ? 1 : 0;
  }
  EditState().contact_edit = 1;
  BookKind book{};
  const bool known = BookKindOf(language, book_name, &book);
  // Set before the sheet runs; -1 is not 0, so the pages of an unrecognised book come up read-only
  // and unchecked.
  EditState().book_kind = known ? book.kind : -1;
  const std::string contacts = known ? language.Text(book.contacts) : "";
  if (!ReadContact(language, contacts, record)) return 0;
  pages.existing = true;
  if (!RunSheet(pages, 54)) return 0;
  return StoreContactInBook(contacts.c_str(), record, group_key, 3) == kStored ? 1 : 0;
}

}  // namespace abmanager
