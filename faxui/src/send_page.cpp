// The send page: the recipients (by hand, from the address-book viewer), the department code,
// resolution, paper, orientation, sending time and send-as-file, applied into the working
// settings and the destination file.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "drvbase/job_text.h"
#include "faxdriver.h"
#include "sheet.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/sysinfoapi.h"
#include "win/winresource.h"

namespace fax {

namespace {

// The index is shared: kComboTables, `values` in OnInitDialog and the numbers given to `chosen` in
// Apply follow this order (0 resolution, 1 paper, 2 orientation, 3 send time, 4 file format).
// Reordering one means reordering all of them.
constexpr int kComboIds[5] = {ids::kResolution, ids::kPaper, ids::kOrientation, ids::kSendTime, ids::kFileFormat};
constexpr ComboTable kComboTables[5] = {kResolutionTable, kPaperTable, kOrientationTable, kSendTimeTable,
                                        kFileFormatTable};

using ViewerNewFn = int (*)(const char*, int, const char*, int, int);
using ViewerFn = int (*)(const char*, int, const char*);
using PickerFn = std::int32_t (*)(char16_t*, char16_t*);

// The records of a list in order (an empty first node holds none).
std::vector<RecipientRecord*> Records(RecipientNode* head) {
  // The pointers are borrowed from the list and go stale once their node is removed or the list is
  // replaced.
  std::vector<RecipientRecord*> out;
  for (RecipientNode* n = head; n; n = n->next.get())
    if (n->record) out.push_back(n->record.get());
  return out;
}

// Unlinks and releases the node of the index-th record.
void RemoveRecipientAt(std::unique_ptr<RecipientNode>& head, std::size_t index) {
  // `link` points at the owner of the current node, either the head or the previous node's `next`,
  // so the first node is unlinked in the same way as a later one. An index past the last record
  // changes nothing.
  std::unique_ptr<RecipientNode>* link = &head;
  std::size_t i = 0;
  while (*link) {
    if ((*link)->record) {
      if (i == index) {
        std::unique_ptr<RecipientNode> gone = std::move(*link);
        *link = std::move(gone->next);
        // The head must never stay null: the page dereferences the working list when it merges
        // viewer records, so an empty node takes the place of the last one removed.
        if (!head) head = std::make_unique<RecipientNode>();
        return;
      }
      // Nodes without a record are passed over uncounted, as in Records, so both number the
      // records alike.
      ++i;
    }
    link = &(*link)->next;
  }
}

// A text of a viewer record: `chars` units at `offset`, cut to `keep` characters.
std::u16string RecordText(const std::vector<BYTE>& r, std::size_t offset, std::size_t chars, std::size_t keep) {
  // The caller must make sure that `r` reaches offset + chars * 2 bytes. A field filled to its end
  // without a null is accepted: the search then stops at `chars`, and `keep` cuts the text so that
  // a terminator still fits the target.
  std::u16string s(chars, u'\0');
  std::memcpy(s.data(), r.data() + offset, chars * 2);
  s.resize(static_cast<std::size_t>(std::find(s.begin(), s.end(), u'\0') - s.begin()));
  if (s.size() > keep) s.resize(keep);
  return s;
}

// The fields lie back to back, each starting where the one before ends: 0 + 6 x 2 = 12, 12 + 33 x
// 2 = 78, and so on to 488 + 65 x 2 = 618, where the fax number or mail address begins.
void RecordNames(const std::vector<BYTE>& r, RecipientNames& n) {
  PutText(n.prefix, RecordText(r, 0, 6, 5));
  PutText(n.first_name, RecordText(r, 12, 33, 32));
  PutText(n.last_name, RecordText(r, 78, 33, 32));
  PutText(n.suffix, RecordText(r, 144, 6, 5));
  PutText(n.display_name, RecordText(r, 156, 101, 100));
  PutText(n.company, RecordText(r, 358, 65, 64));
  PutText(n.department, RecordText(r, 488, 65, 64));
}

// Copied bytewise, since an offset in a byte buffer promises no alignment for a 32-bit read.
std::uint32_t RecordU32(const std::vector<BYTE>& r, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, r.data() + offset, 4);
  return v;
}

// Copies of the entries with the reserved fields empty.
std::unique_ptr<FaxRecipientEntry> CopyEntry(const FaxRecipientEntry& e) {
  // The entry is zeroed first and then filled field by field, so what is not named here stays
  // zero. 128 units of the number are copied while FaxListText reads up to 129: the last one is
  // left as the terminator. The sub-address and sender id work alike with 20 and 21.
  auto c = std::make_unique<FaxRecipientEntry>();
  std::memset(c.get(), 0, sizeof *c);
  static_cast<RecipientNames&>(*c) = e;
  std::copy_n(e.fax_number, 128, c->fax_number);
  std::copy_n(e.sub_address, 20, c->sub_address);
  std::copy_n(e.sender_id, 20, c->sender_id);
  c->use_device_settings = e.use_device_settings;
  return c;
}

std::unique_ptr<MailRecipientEntry> CopyEntry(const MailRecipientEntry& e) {
  // Same scheme as for a fax entry: 192 units are copied and the 193rd, which MailListText may
  // read, stays zero.
  auto c = std::make_unique<MailRecipientEntry>();
  std::memset(c.get(), 0, sizeof *c);
  static_cast<RecipientNames&>(*c) = e;
  std::copy_n(e.mail_address, 192, c->mail_address);
  c->use_device_settings = e.use_device_settings;
  return c;
}

// A fresh device context does not carry the control's font, so the list box's own font is selected
// before measuring. The former object goes back in before the context is released.
int TextWidth(HWND box, std::u16string_view text) {
  HDC dc = ::GetDC(box);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(box, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ::ReleaseDC(box, dc);
  return size.cx;
}

}  // namespace

// Empty parts are left out with their brackets, but the number's brackets always appear. With name
// "Office", number 123, labels "S:" and "I:", sub-address 7 and sender id 9 the text is "Office
// (123) (S:7) (I:9)"; `page_start` adds just a blank after the sender id.
std::u16string FaxListText(const FaxRecipientEntry& e, std::u16string_view sub_label, std::u16string_view sid_label,
                           bool page_start) {
  std::u16string s;
  const std::u16string_view display = FieldText(e.display_name, 101), sub = FieldText(e.sub_address, 21),
                            sid = FieldText(e.sender_id, 21);
  if (!display.empty()) s.append(display).append(u" ");
  s.append(u"(").append(FieldText(e.fax_number, 129)).append(u") ");
  if (!sub.empty()) s.append(u"(").append(sub_label).append(sub).append(u") ");
  if (!sid.empty()) s.append(u"(").append(sid_label).append(sid).append(page_start ? u") " : u")");
  return s;
}

// The quoted name drops out when it is empty, leaving the address in its angle brackets.
std::u16string MailListText(const MailRecipientEntry& e) {
  std::u16string s;
  const std::u16string_view display = FieldText(e.display_name, 101);
  if (!display.empty()) s.append(u"\"").append(display).append(u"\" ");
  s.append(u"<").append(FieldText(e.mail_address, 193)).append(u">");
  return s;
}

// The file holds two 32-bit counts, mail first, then the mail records, then the fax records.
// Returns the number of entries added to `working`; a file under 8 bytes or a maximum of 0 or less
// adds none. `texts`, when given, receives one line per entry in the order of the list, so the
// caller can add matching rows to the list box.
int MergeViewerResult(const std::vector<BYTE>& file, int maximum, RecipientNode& working,
                      std::vector<std::u16string>* texts, std::u16string_view sub_label,
                      std::u16string_view sid_label) {
  if (file.size() < 8 || maximum <= 0) return 0;
  std::uint32_t counts[2];
  std::memcpy(counts, file.data(), 8);
  const auto cap = static_cast<std::uint32_t>(maximum);
  // Whole records only, as far as the file holds them.
  const std::size_t mails = std::min<std::size_t>(std::min(counts[0], cap), (file.size() - 8) / kMailRecordBytes);
  const std::size_t fax_start = 8 + mails * kMailRecordBytes;
  // When the file ends before the expected mail records do, what is left is less than one mail
  // record, so no fax records are looked for.
  const std::size_t faxes =
      mails == std::min(counts[0], cap)
          ? std::min<std::size_t>(std::min(counts[1], cap), (file.size() - fax_start) / kFaxRecordBytes)
          : 0;
  int added = 0;
  // Fax entries go in first although they come second in the file, and mail entries get the room
  // that remains. With a maximum of 5, and 4 mail and 3 fax records present, all 3 faxes are added
  // but just the first 2 mails.
  for (std::size_t i = 0; i < faxes && added < maximum; ++i, ++added) {
    const std::vector<BYTE> r(file.begin() + static_cast<std::ptrdiff_t>(fax_start + i * kFaxRecordBytes),
                              file.begin() + static_cast<std::ptrdiff_t>(fax_start + (i + 1) * kFaxRecordBytes));
    auto e = std::make_unique<FaxRecipientEntry>();
    std::memset(e.get(), 0, sizeof *e);
    RecordNames(r, *e);
    PutText(e->fax_number, RecordText(r, 618, 129, 128));
    PutText(e->sub_address, RecordText(r, 876, 21, 20));
    PutText(e->sender_id, RecordText(r, 918, 21, 20));
    // Read at byte 1304, so a fax record must be at least 1308 bytes long; the mail record's flag
    // at 1264 needs 1268.
    e->use_device_settings = RecordU32(r, 1304);
    if (texts) texts->push_back(FaxListText(*e, sub_label, sid_label, true));
    AppendRecipient(working, std::move(e), nullptr);
  }
  for (std::size_t i = 0; i < mails && added < maximum; ++i, ++added) {
    const std::vector<BYTE> r(file.begin() + static_cast<std::ptrdiff_t>(8 + i * kMailRecordBytes),
                              file.begin() + static_cast<std::ptrdiff_t>(8 + (i + 1) * kMailRecordBytes));
    auto e = std::make_unique<MailRecipientEntry>();
    std::memset(e.get(), 0, sizeof *e);
    RecordNames(r, *e);
    PutText(e->mail_address, RecordText(r, 618, 193, 192));
    e->use_device_settings = RecordU32(r, 1264);
    if (texts) texts->push_back(MailListText(*e));
    AppendRecipient(working, nullptr, std::move(e));
  }
  return added;
}

// An empty code passes, since the department code is optional here. Otherwise it takes exactly
// five ASCII digits that are not all zero: "00012" passes, "123" and "00000" do not.
int AccessCodePasses(std::u16string_view code) {
  if (code.empty()) return 1;
  if (code.size() != 5 || code == u"00000") return 0;
  return std::all_of(code.begin(), code.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; }) ? 1 : 0;
}

// ---- the page

BOOL CFaxSendPage::OnInitDialog() {
  // Order matters: the combo boxes are filled before a position is selected, and the list before
  // the recipient limit is applied. Without a context the page stays unfilled.
  CDialog::OnInitDialog();
  FaxSheetContext* c = context_;
  if (!c) return TRUE;
  HWND page = GetSafeHwnd();
  for (int i = 0; i < 5; ++i) combos_[i].SubclassDlgItem(static_cast<UINT>(kComboIds[i]), this);
  const struct {
    int control;
    UINT text;
  } texts[] = {{17002, 1050},
               {ids::kAddressBook, 1049},
               {ids::kAdd, 1047},
               {ids::kRemove, 1048},
               {17009, 1051},
               {17011, 1052},
               {17014, 1053},
               {17015, 1054},
               {17017, 1055},
               {17019, 1057},
               {ids::kPickTime, 1046},
               {ids::kAsFile, 1056},
               {ids::kFileFormatLabel, 1058}};
  for (const auto& t : texts) SetItemString(t.control, t.text);
  for (int i = 0; i < 5; ++i) {
    ComboValueTable& table = c->tables[kComboTables[i]];
    // A table is built just when the context holds none, so one already there is used again until
    // ReleaseTables clears it.
    if (table.empty()) table = SendPageTable(kComboTables[i]);
    const int filter = kComboTables[i] == kFileFormatTable && c->model_flag == 1 ? 1 : -1;
    FillValueCombo(page, kComboIds[i], table, filter, c->resources);
  }
  const FaxSheetSettings& s = *c->settings;
  // Paper and orientation come from the public device mode, the other three from the fax settings;
  // Apply writes them back to the same places.
  const int values[5] = {s.resolution, c->public_part->dmPaperSize, c->public_part->dmOrientation, s.send_time,
                         s.file_format};
  for (int i = 0; i < 5; ++i)
    ::SendDlgItemMessageW(page, kComboIds[i], CB_SETCURSEL,
                          static_cast<WPARAM>(ValueToComboPosition(values[i], c->tables[kComboTables[i]])), 0);

  const std::u16string sub = SheetString(c, 1532, 20), sid = SheetString(c, 1533, 20);
  // A record with neither a fax nor a mail entry still gets an empty row, because RemoveSelected
  // takes a row number as a record number.
  for (RecipientRecord* r : Records(c->working.get()))
    AddListText(r->fax ? FaxListText(*r->fax, sub, sid, true) : r->mail ? MailListText(*r->mail) : u"");
  ApplyRecipientLimit();
  ::EnableWindow(::GetDlgItem(page, ids::kRemove), FALSE);

  // Setting the text raises EN_CHANGE; the flag keeps OnCommand from passing it to
  // FilterAccessCode as if the user had typed.
  filtering_ = true;
  ::SetDlgItemTextW(page, ids::kAccessCode, std::u16string(FieldText(s.access_code, 6)).c_str());
  filtering_ = false;
  ::CheckDlgButton(page, ids::kAsFile, s.send_as_file ? BST_CHECKED : BST_UNCHECKED);
  SendTimeRule();
  SendAsFileRule();
  // SendTimeRule fills in the time only for string 1001; this call gives the other choices a
  // starting time as well.
  CurrentTime();
  ::SendDlgItemMessageW(page, ids::kAccessCode, EM_LIMITTEXT, 5, 0);
  return TRUE;
}

// Two records of the change are kept: the flag in the shared context and the state of the sheet
// itself.
void CFaxSendPage::MarkChanged() {
  context_->page_dirty[kSendPage] = 1;
  MarkPageChanged(Sheet(), GetSafeHwnd());
}

int CFaxSendPage::ListCount() const {
  return static_cast<int>(::SendDlgItemMessageW(GetSafeHwnd(), ids::kList, LB_GETCOUNT, 0, 0));
}

// The view may lack a terminator, so the text is copied before it goes to the list box. A list box
// does not work out its own scroll width, so the extent is widened here when the new row is
// longer; it is not narrowed when rows go.
void CFaxSendPage::AddListText(std::u16string_view text) {
  HWND box = ::GetDlgItem(GetSafeHwnd(), ids::kList);
  const std::u16string item(text);
  ::SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  const int width = TextWidth(box, item);
  if (width > static_cast<int>(::SendMessageW(box, LB_GETHORIZONTALEXTENT, 0, 0)))
    ::SendMessageW(box, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
}

// Counts the list box rows, so it has to run after rows are added or removed. Both ways of adding
// go off at kMaxRecipients and come back once a row is removed.
void CFaxSendPage::ApplyRecipientLimit() {
  const BOOL room = ListCount() < kMaxRecipients;
  ::EnableWindow(::GetDlgItem(GetSafeHwnd(), ids::kAdd), room);
  ::EnableWindow(::GetDlgItem(GetSafeHwnd(), ids::kAddressBook), room);
}

void CFaxSendPage::SendTimeRule() {
  HWND page = GetSafeHwnd();
  const int position = static_cast<int>(::SendDlgItemMessageW(page, ids::kSendTime, CB_GETCURSEL, 0, 0));
  // The choice is recognised by its string id, not its position, so it still works if the table's
  // order changes.
  const bool now = ComboPositionToStringId(position, context_->tables[kSendTimeTable]) == 1001;
  ::EnableWindow(::GetDlgItem(page, ids::kPickTime), now ? FALSE : TRUE);
  if (now) CurrentTime();
  MarkChanged();
}

void CFaxSendPage::SendAsFileRule() {
  HWND page = GetSafeHwnd();
  const BOOL on = ::IsDlgButtonChecked(page, ids::kAsFile) == BST_CHECKED;
  ::EnableWindow(::GetDlgItem(page, ids::kFileFormat), on);
  ::EnableWindow(::GetDlgItem(page, ids::kFileFormatLabel), on);
  MarkChanged();
}

// The export fills two buffers: the text the page shows, and the stamp kept in `stamp_` until
// Apply stores it. When the export cannot be had, both stay as they were.
void CFaxSendPage::CurrentTime() {
  jobtext::DriverLibrary picker(context_->printer, u"dtpicker.dll");
  auto now = picker.Export<PickerFn>("GetCurrTime");
  if (!now) return;
  char16_t text[256] = {}, stamp[256] = {};
  now(text, stamp);
  // Forces an end on both buffers in case the export filled them completely.
  text[255] = stamp[255] = 0;
  ::SetDlgItemTextW(GetSafeHwnd(), ids::kTimeText, text);
  stamp_ = std::u16string(FieldText(stamp, 256));
}

void CFaxSendPage::PickTime() {
  // -1 also stands for a library or export that could not be had, so that case leaves through the
  // same test as the results 2 and 3, with the shown time and `stamp_` untouched.
  int result = -1;
  char16_t text[256] = {}, stamp[256] = {};
  {
    jobtext::DriverLibrary picker(context_->printer, u"dtpicker.dll");
    if (auto pick = picker.Export<PickerFn>("DateTimePickerFax")) result = pick(text, stamp);
  }
  if (result == 2 || result == 3 || result == -1) return;
  text[255] = stamp[255] = 0;
  ::SetDlgItemTextW(GetSafeHwnd(), ids::kTimeText, text);
  stamp_ = std::u16string(FieldText(stamp, 256));
  MarkChanged();
}

void CFaxSendPage::FilterAccessCode() {
  HWND edit = ::GetDlgItem(GetSafeHwnd(), ids::kAccessCode);
  // The modify flag has to be read before the text is rewritten, because SetWindowTextW clears it.
  if (::SendMessageW(edit, EM_GETMODIFY, 0, 0)) MarkChanged();
  const std::u16string text = WindowText(edit);
  std::u16string digits;
  for (char16_t ch : text)
    if (ch >= u'0' && ch <= u'9') digits.push_back(ch);
  // Leaving unchanged text alone keeps the caret where the user is typing.
  if (digits == text) return;
  // SetWindowTextW raises EN_CHANGE again before it returns, and the flag stops that second pass.
  // "12a4" becomes "124" with the caret moved behind the 4, since setting the text would put it at
  // the start.
  filtering_ = true;
  ::SetWindowTextW(edit, digits.c_str());
  ::SendMessageW(edit, EM_SETSEL, digits.size(), static_cast<LPARAM>(digits.size()));
  filtering_ = false;
}

void CFaxSendPage::RemoveSelected() {
  HWND page = GetSafeHwnd();
  HWND box = ::GetDlgItem(page, ids::kList);
  const int n = static_cast<int>(::SendMessageW(box, LB_GETSELCOUNT, 0, 0));
  // LB_GETSELCOUNT gives -1 on error, which must not become a vector size.
  std::vector<int> selected(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) ::SendMessageW(box, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(selected.data()));
  // Highest row first: with rows 1 and 3 selected, deleting 1 first would turn row 3 into row 2
  // and the wrong recipient would go.
  std::sort(selected.rbegin(), selected.rend());
  for (int at : selected) {
    ::SendMessageW(box, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    // The row and its record go together, which keeps the list box and the working list in step
    // for the next removal.
    RemoveRecipientAt(context_->working, static_cast<std::size_t>(at));
  }
  ::EnableWindow(::GetDlgItem(page, ids::kRemove), FALSE);
  ApplyRecipientLimit();
  ::SetFocus(box);
  MarkChanged();
}

// Returns 1 once the viewer's result file has been read, even if it added nobody, and 0 when the
// viewer, the folder or the file cannot be used or the viewer does not answer 1. The viewer is
// handed a file path and the room left; its records come back through that file, not through
// memory.
int CFaxSendPage::OpenAddressBook() {
  FaxSheetContext* c = context_;
  const int before = ListCount();
  const std::u16string sub = SheetString(c, 1532, 20), sid = SheetString(c, 1533, 20);
  int faxes = 0, mails = 0;
  for (RecipientRecord* r : Records(c->working.get())) {
    if (r->fax) ++faxes;
    else if (r->mail) ++mails;
  }
  // What the viewer may add is the room left after the present recipients, never below 0. The same
  // number limits the read and the merge further down.
  const int maximum = std::max(0, kMaxRecipients - faxes - mails);
  const std::string printer = jobtext::ToCodePage(FieldText(c->printer_name, 260), CP_ACP, 259);
  // The viewer is taken from the system directory by its full path, never from the search path.
  WCHAR system[260] = {};
  GetSystemDirectoryW(system, 260);
  const std::u16string library_path = std::u16string(FieldText(system, 260)) + u"\\abviewer.dll";
  HMODULE viewer = LoadLibraryW(library_path.c_str());
  if (!viewer) return 0;
  auto open_new = reinterpret_cast<ViewerNewFn>(GetProcAddress(viewer, "OpenAddressViewerNew"));
  auto open_old = reinterpret_cast<ViewerFn>(GetProcAddress(viewer, "OpenAddressViewer"));
  if (!open_new && !open_old) {
    FreeLibrary(viewer);
    return 0;
  }
  // The newer export is also told whether fax and mail are allowed, so a device check that is
  // still due must come first. If neither is allowed the user is warned, but the viewer opens all
  // the same.
  if (open_new) {
    if (c->device_check_due) CheckFaxDevice(c);
    if (!c->fax_allowed && !c->mail_allowed)
      ::MessageBoxW(GetSafeHwnd(), SheetString(c, 1614).c_str(), SheetString(c, 1516).c_str(), MB_ICONWARNING | MB_OK);
  }
  const std::u16string folder = GetFaxUserFolder(c->printer);
  if (folder.empty() || !CreateFolderPath(folder)) {
    FreeLibrary(viewer);
    return 0;
  }
  const std::u16string result_path = folder + u"FaxData";
  // The viewer takes a narrow path while the page opens the wide one; both have to name the same
  // file.
  const std::string ansi_path = jobtext::ToCodePage(result_path, CP_ACP, 259);
  const int result = open_new ? open_new(printer.c_str(), maximum, ansi_path.c_str(), c->fax_allowed, c->mail_allowed)
                              : open_old(printer.c_str(), maximum, ansi_path.c_str());
  if (result != 1) {
    FreeLibrary(viewer);
    return 0;
  }
  HANDLE f = CreateFileW(result_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    FreeLibrary(viewer);
    return 0;
  }
  // The file is read no further than the records asked for can reach.
  const std::size_t limit = 8 + static_cast<std::size_t>(maximum) * (kMailRecordBytes + kFaxRecordBytes);
  // `limit` has room for `maximum` mail records and `maximum` fax records together, because the
  // split is not known before the counts are read.
  std::vector<BYTE> bytes(limit, 0);
  DWORD got = 0;
  ReadFile(f, bytes.data(), static_cast<DWORD>(limit), &got, nullptr);
  // Cut to what was really read, so that the merge judges the file by its true length; a failed
  // read leaves 0 bytes and adds nothing.
  bytes.resize(got);
  // The handle is closed before the delete because it was opened without delete sharing, and an
  // open handle would make DeleteFileW fail.
  CloseHandle(f);
  DeleteFileW(result_path.c_str());
  FreeLibrary(viewer);
  std::vector<std::u16string> texts;
  MergeViewerResult(bytes, maximum, *c->working, &texts, sub, sid);
  for (const std::u16string& t : texts) AddListText(t);
  ApplyRecipientLimit();
  // The page counts as changed only if rows were really added.
  if (ListCount() > before) MarkChanged();
  return 1;
}

// Leaves its verdict in the context too: -1 for a code that passes, 0 after the warning for one
// that does not.
int CFaxSendPage::CheckAccessCode() {
  const std::u16string code = WindowText(::GetDlgItem(GetSafeHwnd(), ids::kAccessCode));
  if (AccessCodePasses(code)) {
    context_->access_check = -1;
    return 1;
  }
  ::MessageBoxW(GetSafeHwnd(), SheetString(context_, 1506).c_str(), SheetString(context_, 1505).c_str(),
                MB_ICONWARNING | MB_OK);
  context_->access_check = 0;
  return 0;
}

// Moves the page's state into the shared settings. The output list gets copies of its own, so
// later edits to the working list do not reach what was applied. The department code is not tested
// here; that is CheckAccessCode's part.
void CFaxSendPage::Apply() {
  FaxSheetContext* c = context_;
  HWND page = GetSafeHwnd();
  const std::u16string code = WindowText(::GetDlgItem(page, ids::kAccessCode));
  const std::u16string time_text = WindowText(::GetDlgItem(page, ids::kTimeText));
  auto output = std::make_unique<RecipientNode>();
  for (RecipientRecord* r : Records(c->working.get())) {
    if (r->fax) AppendRecipient(*output, CopyEntry(*r->fax), nullptr);
    else if (r->mail) AppendRecipient(*output, nullptr, CopyEntry(*r->mail));
  }
  c->output = std::move(output);
  const std::vector<RecipientRecord*> out = Records(c->output.get());
  FaxSheetSettings& s = *c->settings;
  // Relies on the last record carrying the running totals of fax and mail entries, so their sum is
  // the size of the whole list.
  s.recipient_count = out.empty() ? 0 : out.back()->fax_count + out.back()->mail_count;
  if (c->shell_sheet) WriteSenderInfo(*c->output, c->printer);
  else WriteSenderInfoAppl(*c->output, c->printer);

  // `index` is a place in kComboIds; the selected position is turned into the stored value through
  // the same table that filled the box.
  auto chosen = [&](int index) {
    const int position = static_cast<int>(::SendDlgItemMessageW(page, kComboIds[index], CB_GETCURSEL, 0, 0));
    return ComboPositionToValue(position, c->tables[kComboTables[index]]);
  };
  s.resolution = static_cast<std::uint16_t>(chosen(0));
  PutText(s.access_code, std::u16string_view(code).substr(0, 5));
  s.send_as_file = ::IsDlgButtonChecked(page, ids::kAsFile) == BST_CHECKED ? 1 : 0;
  s.send_time = static_cast<std::uint16_t>(chosen(3));
  s.file_format = static_cast<std::uint16_t>(chosen(4));
  PutText(s.scheduled_text, time_text);
  PutText(s.scheduled_stamp, stamp_);
  DEVMODEW* d = c->public_part;
  d->dmPaperSize = static_cast<short>(chosen(1));
  // Needs the new paper code in place, so that width and length in the device mode match it.
  LookUpFaxPaperSize(d->dmPaperSize, &d->dmPaperWidth, &d->dmPaperLength);
  d->dmOrientation = static_cast<short>(chosen(2));
  // Comes last, when the settings and the public device mode are complete.
  CommitSheetSettings(c, kSendPage);
}

// OnInitDialog builds empty tables anew, so the page can be opened again after this.
void CFaxSendPage::ReleaseTables() {
  for (ComboTable t : kComboTables) context_->tables[t].clear();
}

BOOL CFaxSendPage::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam), code = HIWORD(wparam);
  if (!context_) return CFaxPage::OnCommand(wparam, lparam);
  HWND page = GetSafeHwnd();
  switch (id) {
    case ids::kAccessCode:
      if (code == EN_CHANGE && !filtering_) FilterAccessCode();
      return TRUE;
    case ids::kAdd:
      if (code == BN_CLICKED) {
        // The dialog reports through the context, not through a result, so a grown row count is
        // what shows that recipients were added. The context's dirty flag is set in either case,
        // the sheet's state only on growth.
        const int before = ListCount();
        DialogBoxParamW(context_->resources, MAKEINTRESOURCEW(17075), page, DirectDialProc,
                        reinterpret_cast<LPARAM>(context_));
        context_->page_dirty[kSendPage] = 1;
        if (ListCount() > before) MarkPageChanged(Sheet(), page);
      }
      return TRUE;
    case ids::kRemove:
      if (code == BN_CLICKED) RemoveSelected();
      return TRUE;
    case ids::kAddressBook:
      if (code == BN_CLICKED) OpenAddressBook();
      return TRUE;
    case ids::kList:
      // Remove is usable only while at least one row is selected.
      if (code == LBN_SELCHANGE)
        ::EnableWindow(::GetDlgItem(page, ids::kRemove),
                       ::SendDlgItemMessageW(page, ids::kList, LB_GETSELCOUNT, 0, 0) > 0);
      if (code == LBN_KILLFOCUS) ::InvalidateRect(page, nullptr, TRUE);
      return TRUE;
    case ids::kSendTime:
      if (code == CBN_SELCHANGE) SendTimeRule();
      return TRUE;
    case ids::kPickTime:
      if (code == BN_CLICKED) PickTime();
      return TRUE;
    case ids::kAsFile:
      if (code == BN_CLICKED) SendAsFileRule();
      return TRUE;
    // These boxes have no rule of their own; Apply reads their positions later, so marking the
    // change is enough.
    case ids::kResolution:
    case ids::kPaper:
    case ids::kOrientation:
    case ids::kFileFormat:
      if (code == CBN_SELCHANGE) MarkChanged();
      return TRUE;
    case IDOK:
    case IDCANCEL: return TRUE;  // the sheet's own buttons end the sheet, never the page
    default: return CFaxPage::OnCommand(wparam, lparam);
  }
}

}  // namespace fax
