/*
 * Keeps the viewer's choice of fax and e-mail destinations in two profile files, one of contact
 * entries and one of group entries, each entry a numbered section. The free functions work out
 * image numbers and command rules; SelectionStore reads and writes single keys; SelectionSession
 * changes entries together with its counters and flags. A changed contact entry can lead through
 * ReevaluateGroup to SummarizeGroupMembers and, if its result is not 0, UpdateGroupFromMembers,
 * whose guard flag SaveGroupSelection then reads and clears. Deleted entries leave gaps, so the
 * two entry counters bound the indexes and do not tell how many entries exist.
 */
#include "selection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "language.h"
#include "ldapquery/result_file.h"
#include "plat/codepage.h"
#include "win/inifile.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace abviewer {

namespace {

using Kind = SelectionFileKind;

constexpr const char* kContactId = "Contact ID: ";
constexpr const char* kAddressBook = "Address Book: ";
constexpr const char* kImage = "Image: ";
constexpr const char* kGroupName = "Group Name: ";
constexpr const char* kGroupKey = "Group Key: ";
constexpr const char* kDbFile = "DB File: ";
constexpr const char* kRemoval = "Removal Status: ";
constexpr const char* kFaxSelected = "Fax Selected: ";
constexpr const char* kMailSelected = "Mail Selected: ";

constexpr UINT kWriteFailed = 343, kSectionFormat = 243;

// Compares byte by byte without regard to case. The casts are needed because std::tolower is
// undefined for negative values, which bytes from 0x80 up give where char is signed.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// What the contact entries of one group of one book hold, removal status not looked at.
struct MemberChoices {
  bool both = false;  // an entry with both kinds chosen
  bool fax = false;
  bool mail = false;
};

// Image 7 sets both and ends the scan at once, so fax and mail may then be incomplete; callers
// test both first. Images 5 and 6 on different contacts give fax and mail without both.
MemberChoices ScanMembers(const SelectionStore& s, std::int32_t count, const std::string& display,
                          std::int32_t group_key) {
  MemberChoices out;
  for (std::int32_t i = 0; i < count && !out.both; ++i) {
    if (s.Text(Kind::kContacts, i, kAddressBook) != display || s.Number(Kind::kContacts, i, kGroupKey) != group_key)
      continue;
    const int image = s.Number(Kind::kContacts, i, kImage);
    out.both = image == 7;
    out.fax = out.fax || image == 2 || image == 5;
    out.mail = out.mail || image == 3 || image == 6;
  }
  return out;
}

}  // namespace

std::int32_t& ChosenRows() {
  static std::int32_t rows = 0;
  return rows;
}

// An image number tells what a row offers and what is chosen. 0 is fax only, 1 e-mail only and 4
// both, with nothing chosen; 2 is fax only, chosen; 3 is e-mail only, chosen; 5, 6 and 7 offer
// both, with fax, e-mail or both chosen.
bool IsChosenImage(int image) { return image == 2 || image == 3 || (image >= 5 && image <= 7); }

// The first number is the change in chosen rows, the second the change in rows chosen for this
// kind. Choosing fax on image 6 gives 0 and 1, as the row already counts through e-mail; taking
// fax from 7 gives 0 and -1. Rows that offer only the other kind, and unknown images, give
// nullopt.
std::optional<RowChange> RowChangeOf(bool fax, int image) {
  const int own_only = fax ? 0 : 1, own_chosen = fax ? 2 : 3, both_own = fax ? 5 : 6, both_other = fax ? 6 : 5;
  if (image == own_only || image == 4) return RowChange{1, 1, false};
  if (image == own_chosen || image == both_own) return RowChange{-1, -1, true};
  if (image == both_other) return RowChange{0, 1, false};
  if (image == 7) return RowChange{0, -1, true};
  return std::nullopt;
}

// Switches one kind on or off and leaves the other alone: fax takes 6 to 7 and 7 back to 6. For
// fax the images 1 and 3 map to themselves, for e-mail 0 and 2, because such rows do not offer the
// kind.
int ImageAfterSelect(bool fax, int image) {
  static constexpr int kFax[8] = {2, 1, 0, 3, 5, 4, 7, 6};
  static constexpr int kMail[8] = {0, 3, 2, 1, 6, 7, 4, 5};
  if (image < 0 || image > 7) return image;
  return fax ? kFax[image] : kMail[image];
}

int FaxCountOf(int image) { return image == 2 || image == 5 || image == 7 ? 1 : 0; }
int MailCountOf(int image) { return image == 3 || image == 6 || image == 7 ? 1 : 0; }

// The last value is the image the command leads to. Without an entry it comes from the kinds the
// members offer: for fax, kind 0 gives 2, kind 1 stays at 1 and kind 4 gives 5; kind -1, a failed
// query, gives 0.
GroupCommandRule GroupNodeRule(bool fax, const std::optional<GroupEntry>& entry, int kind) {
  if (!entry) {
    // A group without an entry: by the kinds its members offer.
    if (kind == -1) return {false, 0, 0, 0};
    if (fax) return {false, 0, 0, kind == 0 ? 2 : kind == 1 ? 1 : 5};
    return {false, 0, 0, kind == 0 ? 0 : kind == 1 ? 3 : 6};
  }
  const int image = entry->image;
  const std::int32_t own = fax ? entry->fax_selected : entry->mail_selected;
  const std::int32_t other = fax ? entry->mail_selected : entry->fax_selected;
  // Per image for fax and e-mail: what a group in that state becomes.
  const int only = fax ? 0 : 1, only_chosen = fax ? 2 : 3, both_own = fax ? 5 : 6, both_other = fax ? 6 : 5;
  if (image == only) return {false, 0, 0, only_chosen};
  if (image == 4) return {false, 0, 0, both_own};
  if (image == both_other) return {false, 0, 0, 7};
  if (image == only_chosen) return {false, 1, 1, only};
  // When the group's flag for the other kind is 0, removing this kind clears the entry to 4. Fax
  // on image 7 gives 4 with mail_selected 0 but 6 with mail_selected 1, and then the third value
  // is 1 only if fax_selected is not 0.
  if (image == both_own || image == 7) {
    if (other == 0) return {false, 1, 1, 4};
    return {false, 1, static_cast<std::uint8_t>(own != 0 ? 1 : 0), both_other};
  }
  // The members have nothing of this kind (or the stored image is unknown).
  return {true, 0, 0, image};
}

void GroupFolderRestrictions(bool, int image, std::int32_t own_flag, std::int32_t other_flag, std::uint8_t* no_add,
                             std::uint8_t* may_remove) {
  // A row with nothing chosen has no restriction. For a chosen row the other kind's flag decides:
  // 0 sets both outputs to 1, otherwise no_add is 0 and removal depends on own_flag.
  if (!IsChosenImage(image)) {
    *no_add = 0;
    *may_remove = 0;
  } else if (other_flag == 0) {
    *no_add = 1;
    *may_remove = 1;
  } else {
    *no_add = 0;
    *may_remove = own_flag != 0 ? 1 : 0;
  }
}

int GroupFolderNewImage(bool fax, std::uint8_t no_add, int image, std::int32_t own_flag) {
  if (image < 0 || image > 7) return image;
  if (no_add == 1) {
    static constexpr int kPlain[8] = {0, 1, 0, 1, 4, 4, 4, 4};
    return kPlain[image];
  }
  // The rows showing the command's own kind chosen (fax 2 and 5, e-mail 3 and 6) lose it
  // when the group chose that kind itself; otherwise they stay.
  static constexpr int kFax[8] = {2, 1, -1, 3, 5, -1, 7, 6};
  static constexpr int kMail[8] = {0, 3, 2, -1, 6, 7, -1, 5};
  const int to = (fax ? kFax : kMail)[image];
  if (to != -1) return to;
  // For fax on image 5 the table gives -1: own_flag 1 leads to 4, other values leave 5. Image 7 is
  // not held back this way and loses fax, becoming 6, whatever own_flag is.
  if (own_flag != 1) return image;
  return image == 2 ? 0 : image == 3 ? 1 : 4;
}

// The order is fixed, as other code uses positions: 0 is the private book, and 1 and 5 are the
// books whose group entries DropBookSelections resets. Positions 0, 1 and 5 have a group file,
// which is what keyed records.
std::vector<SelectionBook> SelectionBooks(HWND owner, HMODULE language) {
  struct Ids {
    UINT display, contacts, groups;
  } const ids[] = {{59, 148, 149}, {60, 150, 151}, {61, 152, 0}, {62, 154, 0}, {63, 156, 0}, {66, 157, 158}};
  std::vector<SelectionBook> out;
  for (const Ids& id : ids) {
    char text[256] = {};
    SelectionBook b;
    LoadLanguageString(owner, language, id.display, text, sizeof text);
    b.display = text;
    LoadLanguageString(owner, language, id.contacts, text, sizeof text);
    b.contacts = text;
    if (id.groups) {
      LoadLanguageString(owner, language, id.groups, text, sizeof text);
      b.groups = text;
    }
    b.keyed = id.groups != 0;
    out.push_back(std::move(b));
  }
  return out;
}

std::string SelectionSectionName(const std::string& format, std::int32_t index) {
  return ldapquery::NumberedText(format, index);
}

std::optional<std::u16string> SelectionFolder() {
  std::u16string folder = abmanager::ProfileFolder();
  if (folder.empty()) return std::nullopt;
  return folder;
}

SelectionStore::SelectionStore(std::u16string folder, std::string section_format)
    : folder_(std::move(folder)), format_(std::move(section_format)) {}

std::u16string SelectionStore::Path(Kind kind) const {
  return folder_ + (kind == Kind::kContacts ? u"\\TempSel.dat" : u"\\TempGrpSel.dat");
}

std::string SelectionStore::Text(Kind kind, std::int32_t index, const char* key) const {
  // A missing file, section or key gives the empty default, and a value longer than 255 characters
  // is cut.
  char16_t value[256] = {};
  GetPrivateProfileStringW(plat::FromAnsi(SelectionSectionName(format_, index)).c_str(), plat::FromAnsi(key).c_str(),
                           u"", value, 256, Path(kind).c_str());
  return plat::ToAnsi(value);
}

std::int32_t SelectionStore::Number(Kind kind, std::int32_t index, const char* key) const {
  // An absent value reads as 0, so a deleted entry shows image 0, group key 0 and removal status
  // 0; a number alone cannot tell that an entry exists.
  const std::string text = Text(kind, index, key);
  return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

bool SelectionStore::Write(Kind kind, std::int32_t index, const char* key, const std::string& value) const {
  return WritePrivateProfileStringW(plat::FromAnsi(SelectionSectionName(format_, index)).c_str(),
                                    plat::FromAnsi(key).c_str(), plat::FromAnsi(value).c_str(),
                                    Path(kind).c_str()) != FALSE;
}

bool SelectionStore::Write(Kind kind, std::int32_t index, const char* key, std::int32_t value) const {
  return Write(kind, index, key, std::to_string(value));
}

void SelectionStore::Delete(Kind kind, std::int32_t index) const {
  // A null key name makes the call remove the whole section. The entries after it keep their
  // indexes, so positions held by a running loop stay valid.
  WritePrivateProfileStringW(plat::FromAnsi(SelectionSectionName(format_, index)).c_str(), nullptr, nullptr,
                             Path(kind).c_str());
}

std::vector<ChosenEntry> ReadChosenEntries(const SelectionStore& store, std::int32_t count,
                                           const std::vector<SelectionBook>& books) {
  std::vector<ChosenEntry> out;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string id = store.Text(Kind::kContacts, i, kContactId);
    const int image = store.Number(Kind::kContacts, i, kImage);
    std::string group_name = store.Text(Kind::kContacts, i, kGroupName);
    std::string db_file = store.Text(Kind::kContacts, i, kDbFile);
    if (store.Number(Kind::kContacts, i, kRemoval) != 0) continue;
    const bool fax = image == 2 || image == 5 || image == 7, mail = image == 3 || image == 6 || image == 7;
    if (!fax && !mail) continue;
    bool known = false;
    // The empty test keeps a book without a file name from matching an entry without one.
    for (const SelectionBook& b : books) known = known || (!b.contacts.empty() && b.contacts == db_file);
    if (!known) continue;
    out.push_back({i, static_cast<std::int32_t>(std::strtol(id.c_str(), nullptr, 10)), fax, mail, std::move(group_name),
                   std::move(db_file)});
  }
  return out;
}

std::vector<SelectionMark> ReadSelectionMarks(const SelectionStore& store, std::int32_t count,
                                              const std::string& book_file, std::int32_t group_key) {
  std::vector<SelectionMark> out;
  for (std::int32_t i = 0; i < count; ++i) {
    if (store.Text(Kind::kContacts, i, kDbFile) != book_file ||
        store.Number(Kind::kContacts, i, kGroupKey) != group_key)
      continue;
    out.push_back({store.Number(Kind::kContacts, i, kContactId), store.Number(Kind::kContacts, i, kRemoval),
                   static_cast<int>(store.Number(Kind::kContacts, i, kImage))});
  }
  return out;
}

int MarkedImage(const std::vector<SelectionMark>& marks, std::int32_t contact_key, int own_image) {
  // The first mark of the contact decides. With removal 1 the row falls back to own_image, even if
  // a later mark of the same contact holds a chosen image.
  for (const SelectionMark& m : marks)
    if (m.contact_id == contact_key) return m.removal == 0 ? m.image : own_image;
  return own_image;
}

SelectionSession::SelectionSession(HWND owner, SelectionCounters& counters, GroupSelectionFlags& flags,
                                   BoxOpenFlag* box_open)
    : owner_(owner), counters_(counters), flags_(flags), box_open_(box_open) {
  language_ = LoadLibraryW(u"ablang.dll");
  if (!language_) {
    MessageBoxW(owner, kNoLanguage, abmanager::kFixedCaption, MB_OK | MB_ICONERROR);
    return;
  }
  auto folder = SelectionFolder();
  if (!folder) {
    Message(text::kNoProfile);
    return;
  }
  char format[256] = {};
  LoadLanguageString(owner, language_, kSectionFormat, format, sizeof format);
  books_ = SelectionBooks(owner, language_);
  // The store comes last and stays empty after an earlier return. The methods that work on entries
  // dereference it without a test, so they need a session that was built completely.
  store_.emplace(std::move(*folder), format);
}

SelectionSession::~SelectionSession() {
  if (language_) FreeLibrary(language_);
}

void SelectionSession::Message(UINT text) {
  ShowLanguageMessage(owner_, text, text::kCaption, MB_ICONERROR, box_open_);
}

const SelectionBook* SelectionSession::BookByName(const std::string& display) const {
  for (const SelectionBook& b : books_)
    if (SameText(b.display, display)) return &b;
  return nullptr;
}

void SelectionSession::ReevaluateGroup(const std::string& display, std::int32_t group_key, bool clear_guard) {
  // A summary of 0 asks for no change and leaves the guard alone. Otherwise UpdateGroupFromMembers
  // may leave bGroupEntryGuard at 1 for the next SaveGroupSelection; clear_guard takes that back,
  // so that the next group command is stored normally.
  const int summary = SummarizeGroupMembers(display, group_key);
  if (summary != 0) {
    UpdateGroupFromMembers(display, group_key, summary);
    if (clear_guard) flags_.bGroupEntryGuard = 0;
  }
}

bool SelectionSession::SaveContactSelection(const SelectionBook& book, const std::vector<SelectedRow>& rows,
                                            const std::string& group_name, std::int32_t group_key) {
  const SelectionStore& s = *store_;
  struct Kept {
    std::int32_t index, contact, group;
  };
  // The book's entries are read once, before the rows are handled. Entries added below do not join
  // the list, so rows of the same contact must stand next to each other, where the test on
  // previous drops the repeats.
  std::vector<Kept> kept;
  for (std::int32_t i = 0; i < counters_.nSelEntryCount; ++i) {
    if (s.Text(Kind::kContacts, i, kAddressBook) != book.display) continue;
    kept.push_back({i, s.Number(Kind::kContacts, i, kContactId), s.Number(Kind::kContacts, i, kGroupKey)});
  }
  std::optional<std::int32_t> previous;
  for (const SelectedRow& row : rows) {
    if (previous == row.contact_key || row.image < 0) continue;
    previous = row.contact_key;
    const Kept* found = nullptr;
    for (const Kept& k : kept) {
      // In a keyed book a contact can have one entry per group, so the group must match too;
      // elsewhere the contact alone identifies the entry.
      if (k.contact == row.contact_key && (!book.keyed || k.group == group_key)) {
        found = &k;
        break;
      }
    }
    if (!IsChosenImage(row.image)) {
      if (!found) continue;
      // The entry takes the plain image first, so that the group's re-evaluation no longer
      // counts it.
      s.Write(Kind::kContacts, found->index, kImage, row.image);
      // Must be read before the delete, after which the group key reads as 0.
      const std::int32_t entry_group = s.Number(Kind::kContacts, found->index, kGroupKey);
      ReevaluateGroup(book.display, entry_group, false);
      s.Delete(Kind::kContacts, found->index);
      continue;
    }
    // A new entry takes the index just past the last one. The counter grows only after the writes
    // have succeeded, so a half-written section stays outside the range that loops read and is
    // overwritten by the next new entry.
    const std::int32_t index = found ? found->index : counters_.nSelEntryCount;
    const std::int32_t entry_group = found ? s.Number(Kind::kContacts, index, kGroupKey) : group_key;
    bool ok = s.Write(Kind::kContacts, index, kContactId, row.contact_key) &&
              s.Write(Kind::kContacts, index, kAddressBook, book.display) &&
              s.Write(Kind::kContacts, index, kImage, row.image);
    // An existing entry keeps its group, except that in a book without group files an entry in
    // group 0 takes the current one. DropDeletedGroup can leave entries in that state.
    if (ok && (!found || (!book.keyed && entry_group == 0)))
      ok = s.Write(Kind::kContacts, index, kGroupName, group_name) &&
           s.Write(Kind::kContacts, index, kGroupKey, group_key);
    ok = ok && s.Write(Kind::kContacts, index, kDbFile, book.contacts) &&
         s.Write(Kind::kContacts, index, kRemoval, std::string("0"));
    if (!ok) {
      Message(kWriteFailed);
      return false;
    }
    if (!found) {
      ++counters_.nSelEntryCount;
    } else if (entry_group != 0 && entry_group != group_key) {
      // Reached only in books that are not keyed, since a keyed match already has this group. The
      // entry's new image can change what its own group shows.
      ReevaluateGroup(book.display, entry_group, true);
    }
  }
  return true;
}

void SelectionSession::RemoveContactSelection(std::int32_t contact_key) {
  const SelectionStore& s = *store_;
  const std::string& private_contacts = books_[0].contacts;
  for (std::int32_t i = 0; i < counters_.nSelEntryCount; ++i) {
    if (s.Text(Kind::kContacts, i, kDbFile) != private_contacts ||
        s.Number(Kind::kContacts, i, kContactId) != contact_key)
      continue;
    if (s.Text(Kind::kContacts, i, kRemoval) != "0") continue;
    // The group key is needed after the delete, so it is read first; the re-evaluation follows the
    // delete so that its scan no longer meets this entry.
    const std::int32_t group = s.Number(Kind::kContacts, i, kGroupKey);
    const int image = s.Number(Kind::kContacts, i, kImage);
    counters_.nFaxChosen -= FaxCountOf(image);
    counters_.nMailChosen -= MailCountOf(image);
    --ChosenRows();
    s.Delete(Kind::kContacts, i);
    ReevaluateGroup(books_[0].display, group, true);
  }
}

void SelectionSession::AdjustSelectionAfterEdit(const std::string& fax, const std::string& email, int image,
                                                std::int32_t contact_key) {
  // The selection is dropped when the edited texts no longer fit the kinds the image offers: image
  // 2, fax only, with an e-mail address now filled in, or image 5, both kinds, with either text
  // emptied.
  bool drop = false;
  if (image == 0 || image == 2) drop = !email.empty();
  else if (image == 1 || image == 3) drop = !fax.empty();
  else if (image >= 4 && image <= 7) drop = fax.empty() || email.empty();
  if (drop) RemoveContactSelection(contact_key);
}

void SelectionSession::DropBookSelections(const std::string& display) {
  const SelectionStore& s = *store_;
  if (display == books_[1].display || display == books_[5].display) {
    for (std::int32_t i = 0; i < counters_.nGroupSelEntryCount; ++i) {
      if (s.Text(Kind::kGroups, i, kAddressBook) != display) continue;
      s.Write(Kind::kGroups, i, kImage, 4);
      s.Write(Kind::kGroups, i, kFaxSelected, 0);
      s.Write(Kind::kGroups, i, kMailSelected, 0);
    }
  }
  for (std::int32_t i = 0; i < counters_.nSelEntryCount; ++i) {
    if (s.Text(Kind::kContacts, i, kAddressBook) != display) continue;
    // Entries with removal status 1 were already taken off the counters by MarkDeletedContacts;
    // counting them again would make the totals too low.
    if (s.Number(Kind::kContacts, i, kRemoval) != 1) {
      const int image = s.Number(Kind::kContacts, i, kImage);
      --ChosenRows();
      counters_.nFaxChosen -= FaxCountOf(image);
      counters_.nMailChosen -= MailCountOf(image);
    }
    s.Delete(Kind::kContacts, i);
  }
}

void SelectionSession::DropDeletedGroup(const std::string& display, std::int32_t group_key) {
  const SelectionStore& s = *store_;
  for (std::int32_t i = 0; i < counters_.nGroupSelEntryCount; ++i) {
    if (s.Number(Kind::kGroups, i, kGroupKey) != group_key || s.Text(Kind::kGroups, i, kAddressBook) != display)
      continue;
    s.Write(Kind::kGroups, i, kImage, 4);
    s.Write(Kind::kGroups, i, kFaxSelected, std::string("0"));
    s.Write(Kind::kGroups, i, kMailSelected, std::string("0"));
  }
  for (std::int32_t i = 0; i < counters_.nSelEntryCount; ++i) {
    if (s.Number(Kind::kContacts, i, kGroupKey) != group_key || s.Text(Kind::kContacts, i, kAddressBook) != display)
      continue;
    // The members stay chosen, so the counters do not change; only their tie to the group goes.
    // With group key 0, SummarizeGroupMembers and CheckGroupSelection return at once.
    s.Write(Kind::kContacts, i, kGroupKey, std::string("0"));
    s.Write(Kind::kContacts, i, kGroupName, std::string(" "));
  }
}

void SelectionSession::MarkDeletedContacts(const std::string& display, const std::vector<std::int32_t>& keys) {
  const SelectionStore& s = *store_;
  for (std::int32_t i = 0; i < counters_.nSelEntryCount; ++i) {
    // Passing over entries already marked keeps a repeated call from lowering the counters twice.
    if (s.Text(Kind::kContacts, i, kAddressBook) != display || s.Number(Kind::kContacts, i, kRemoval) == 1) continue;
    const std::int32_t id = s.Number(Kind::kContacts, i, kContactId);
    if (std::find(keys.begin(), keys.end(), id) == keys.end()) continue;
    const int image = s.Number(Kind::kContacts, i, kImage);
    --ChosenRows();
    counters_.nFaxChosen -= FaxCountOf(image);
    counters_.nMailChosen -= MailCountOf(image);
    s.Write(Kind::kContacts, i, kRemoval, std::string("1"));
    if (const std::int32_t group = s.Number(Kind::kContacts, i, kGroupKey); group != 0)
      ReevaluateGroup(display, group, true);
  }
}

// The result tells which kinds the group has lost: 1 fax, 2 e-mail, 3 both, while 0 asks for no
// update. An entry that NormalizeGroupSelection resets also gives 0, as it has just been
// rewritten.
int SelectionSession::SummarizeGroupMembers(const std::string& display, std::int32_t group_key) {
  if (group_key == 0) return 0;
  const SelectionBook* book = BookByName(display);
  const bool has_files = book && book->keyed;
  const int kind = GroupKind(group_key, has_files ? book->groups : "", has_files ? book->contacts : "");
  if (NormalizeGroupSelection(group_key, kind, display)) return 0;
  const MemberChoices chosen = ScanMembers(*store_, counters_.nSelEntryCount, display, group_key);
  if (chosen.both) return 0;
  const bool fax = chosen.fax, mail = chosen.mail;
  if (fax && mail) return 0;
  // Members chosen for e-mail only mean that the group has lost fax, unless kind is 1 and its
  // members offer no fax to lose.
  if (mail) return kind != 1 ? 1 : 0;
  if (fax) return kind != 0 ? 2 : 0;
  return 3;
}

void SelectionSession::UpdateGroupFromMembers(const std::string& display, std::int32_t group_key, int summary) {
  flags_.bGroupFaxDropped = 0;
  flags_.bGroupMailDropped = 0;
  flags_.bNoChosenGroupEntry = 1;
  const SelectionStore& s = *store_;
  const bool fax_gone = summary == 1 || summary == 3, mail_gone = summary == 2 || summary == 3;
  for (std::int32_t i = 0; i < counters_.nGroupSelEntryCount; ++i) {
    if (s.Text(Kind::kGroups, i, kAddressBook) != display || s.Number(Kind::kGroups, i, kGroupKey) != group_key)
      continue;
    const int image = s.Number(Kind::kGroups, i, kImage);
    if (IsChosenImage(image)) flags_.bNoChosenGroupEntry = 0;
    // With summary 1, an entry with image 5 is deleted because fax was all it had chosen, while
    // image 7 keeps e-mail and becomes 6.
    if ((image == 2 || image == 5) && fax_gone) {
      flags_.bGroupFaxDropped = 1;
      s.Delete(Kind::kGroups, i);
    } else if ((image == 3 || image == 6) && mail_gone) {
      flags_.bGroupMailDropped = 1;
      s.Delete(Kind::kGroups, i);
    } else if (image == 7 && summary == 3) {
      s.Delete(Kind::kGroups, i);
    } else if (image == 7 && summary == 1) {
      flags_.bGroupFaxDropped = 1;
      s.Write(Kind::kGroups, i, kImage, 6);
      s.Write(Kind::kGroups, i, kFaxSelected, 0);
    } else if (image == 7 && summary == 2) {
      flags_.bGroupMailDropped = 1;
      s.Write(Kind::kGroups, i, kImage, 5);
      s.Write(Kind::kGroups, i, kMailSelected, 0);
    }
  }
  // The guard keeps the next SaveGroupSelection from storing its image and flags over what was
  // done here. It is 0 only for summary 1 or 2 with no chosen entry found: a group at 7 with
  // summary 1 becomes 6 and sets the guard, since 7 was a chosen image.
  if (group_key != 0)
    flags_.bGroupEntryGuard = flags_.bNoChosenGroupEntry == 1 && (summary == 1 || summary == 2) ? 0 : 1;
}

bool SelectionSession::NormalizeGroupSelection(std::int32_t group_key, int kind, const std::string& display) {
  if (kind == -1) kind = 4;
  // Per stored image: the new image for kinds 0, 1 and 4; -1 resets the entry, -2 leaves it.
  constexpr int R = -1, N = -2;
  // Image 7 becomes 2 where the members offer fax only and 3 where they offer e-mail only, and
  // stays where they offer both; image 2 in an e-mail-only group is reset. The plain images 0, 1
  // and 4 are reset in every column.
  static constexpr int kRule[8][3] = {{R, R, R}, {R, R, R}, {N, R, 5}, {R, N, 6},
                                      {R, R, R}, {2, R, N}, {R, 3, N}, {2, 3, N}};
  const int column = kind == 0 ? 0 : kind == 1 ? 1 : 2;
  const SelectionStore& s = *store_;
  for (std::int32_t i = 0; i < counters_.nGroupSelEntryCount; ++i) {
    if (s.Text(Kind::kGroups, i, kAddressBook) != display || s.Number(Kind::kGroups, i, kGroupKey) != group_key)
      continue;
    const int image = s.Number(Kind::kGroups, i, kImage);
    if (image < 0 || image > 7) continue;
    const int rule = kRule[image][column];
    if (rule == R) {
      // The kind numbers 0, 1 and 4 equal the plain images for the same offers, so kind is stored
      // as the image directly. The first reset ends the search.
      s.Write(Kind::kGroups, i, kImage, kind);
      s.Write(Kind::kGroups, i, kFaxSelected, 0);
      s.Write(Kind::kGroups, i, kMailSelected, 0);
      return true;
    }
    if (rule != N) s.Write(Kind::kGroups, i, kImage, rule);
  }
  return false;
}

std::optional<GroupEntry> SelectionSession::FindGroupEntry(const std::string& display, std::int32_t group_key) const {
  const SelectionStore& s = *store_;
  for (std::int32_t i = 0; i < counters_.nGroupSelEntryCount; ++i) {
    if (s.Text(Kind::kGroups, i, kAddressBook) != display || s.Number(Kind::kGroups, i, kGroupKey) != group_key)
      continue;
    return GroupEntry{i, static_cast<int>(s.Number(Kind::kGroups, i, kImage)), s.Number(Kind::kGroups, i, kFaxSelected),
                      s.Number(Kind::kGroups, i, kMailSelected)};
  }
  return std::nullopt;
}

bool SelectionSession::SaveGroupSelection(bool fax, const std::string& display, std::int32_t group_key, int image) {
  const SelectionStore& s = *store_;
  const std::optional<GroupEntry> found = FindGroupEntry(display, group_key);
  std::int32_t fax_flag = fax ? 1 : 0, mail_flag = fax ? 0 : 1;
  if (found) {
    const bool allows = fax ? image != 1 && image != 3 : image != 0 && image != 2;
    const std::int32_t old_own = fax ? found->fax_selected : found->mail_selected;
    // Repeating the command switches the group's own flag: a stored 1 becomes 0, and 0 becomes 1
    // if the image offers this kind. The other kind's flag is carried over as stored.
    const std::int32_t own = old_own != 1 && allows ? 1 : 0;
    fax_flag = fax ? own : found->fax_selected;
    mail_flag = fax ? found->mail_selected : own;
  }
  const std::int32_t index = found ? found->index : counters_.nGroupSelEntryCount;
  s.Write(Kind::kGroups, index, kAddressBook, display);
  s.Write(Kind::kGroups, index, kGroupKey, group_key);
  if (!found) {
    if (flags_.bGroupEntryGuard == 1) {
      // The re-evaluation found the members unchosen: the plain image, unless it has just
      // dropped a kind from the group.
      static constexpr int kPlain[8] = {0, 1, 0, 1, 4, 4, 4, 4};
      const bool dropped = flags_.bGroupFaxDropped == 1 || flags_.bGroupMailDropped == 1;
      s.Write(Kind::kGroups, index, kImage, dropped || image < 0 || image > 7 ? image : kPlain[image]);
      s.Write(Kind::kGroups, index, kFaxSelected, std::string("0"));
      s.Write(Kind::kGroups, index, kMailSelected, std::string("0"));
    } else {
      s.Write(Kind::kGroups, index, kImage, image);
      s.Write(Kind::kGroups, index, kFaxSelected, fax_flag);
      s.Write(Kind::kGroups, index, kMailSelected, mail_flag);
    }
    ++counters_.nGroupSelEntryCount;
  } else if (flags_.bGroupEntryGuard == 0) {
    s.Write(Kind::kGroups, index, kFaxSelected, fax_flag);
    s.Write(Kind::kGroups, index, kMailSelected, mail_flag);
    s.Write(Kind::kGroups, index, kImage, image);
  }
  // The guard holds for one call only. During that call an existing entry keeps its image and
  // flags; left at 1, it would hold back the next group's choice too.
  flags_.bGroupEntryGuard = 0;
  return true;
}

// Gives the same codes as SummarizeGroupMembers but leaves the stored entries and flags_
// untouched.
int SelectionSession::CheckGroupSelection(const std::string& display, std::int32_t group_key) {
  if (group_key == 0) return 0;
  // Books other than the private, device and Import books have no group files: their groups
  // count as offering both kinds, as when the query fails.
  int kinds = 4;
  if (const SelectionBook* book = BookByName(display); book && book->keyed)
    kinds = GroupKind(group_key, book->groups, book->contacts);
  const MemberChoices chosen = ScanMembers(*store_, counters_.nSelEntryCount, display, group_key);
  if (chosen.both) return 0;
  const bool fax = chosen.fax, mail = chosen.mail;
  if (!fax && !mail) return 3;
  if (mail && !fax) return kinds == 1 ? 0 : 1;
  if (fax && !mail) return kinds == 0 ? 0 : 2;
  return 0;
}

void SelectionSession::UpdateGroupSelection(const std::string& display, std::int32_t group_key, int change) {
  const SelectionStore& s = *store_;
  for (std::int32_t i = 0; i < counters_.nGroupSelEntryCount; ++i) {
    if (s.Text(Kind::kGroups, i, kAddressBook) != display || s.Number(Kind::kGroups, i, kGroupKey) != group_key)
      continue;
    const int image = s.Number(Kind::kGroups, i, kImage);
    // change uses the codes 1 for fax gone, 2 for e-mail gone and 3 for both. Unlike
    // UpdateGroupFromMembers, this keeps a cleared entry with its plain image and leaves flags_
    // alone. The value 0 must not be passed, as the unequal tests below would clear images 2, 3, 5
    // and 6.
    int to = -1;  // the new image with both flags 0
    if (image == 2 && change != 2) to = 0;
    else if (image == 3 && change != 1) to = 1;
    else if ((image == 5 && change != 2) || (image == 6 && change != 1) || (image == 7 && change == 3)) to = 4;
    if (to >= 0) {
      s.Write(Kind::kGroups, i, kImage, to);
      s.Write(Kind::kGroups, i, kFaxSelected, 0);
      s.Write(Kind::kGroups, i, kMailSelected, 0);
    } else if (image == 7 && change == 1) {
      s.Write(Kind::kGroups, i, kImage, 6);
      s.Write(Kind::kGroups, i, kFaxSelected, 0);
    } else if (image == 7 && change == 2) {
      s.Write(Kind::kGroups, i, kImage, 5);
      s.Write(Kind::kGroups, i, kMailSelected, 0);
    }
  }
}

int SelectionSession::GroupKind(std::int32_t group_key, const std::string& group_book,
                                const std::string& contact_book) {
  return GroupDestinationKinds(owner_, language_, group_key, group_book, contact_book, box_open_);
}

int GroupDestinationKinds(HWND owner, HMODULE language, std::int32_t group_key, const std::string& group_book,
                          const std::string& contact_book, BoxOpenFlag* box_open) {
  auto message = [&](UINT id) { ShowLanguageMessage(owner, id, text::kCaption, MB_ICONERROR, box_open); };
  auto record = std::make_unique<contactdb::ContactRecord>();
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) {
    message(text::kNoDatabase);
    return -1;
  }
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto first = db.Get<std::int32_t (*)(std::int32_t)>("GetFirstContact");
  auto next = db.Get<std::int32_t (*)(std::int32_t, std::int32_t*, char*, char*)>("GetNextContact");
  auto get = db.Get<std::int32_t (*)(contactdb::ContactRecord*)>("GetContact");
  if (!open || !close || !first || !next || !get) {
    message(text::kMissingExport);
    return -1;
  }
  char device_book[256] = {};
  LoadLanguageString(owner, language, text::kDeviceContacts, device_book, sizeof device_book);
  if (!abmanager::OpenBookWithRetry(open, close, group_book.c_str(), 'r')) {
    message(text::kOpenFailed);
    return -1;
  }
  std::int32_t members[contactdb::kMaxMembers] = {};
  char furigana[65] = {}, extra[8] = {};
  std::int32_t n = first(group_key);
  next(group_key, members, furigana, extra);
  // Close takes no handle, so the group book is closed before the contact book is opened.
  close();
  // The result of GetFirstContact serves as the number of members. It is kept between 0 and the
  // size of the array, so the loop below stays inside it; a negative result counts as no members.
  if (n < 0) n = 0;
  if (n > contactdb::kMaxMembers) n = contactdb::kMaxMembers;
  if (!abmanager::OpenBookWithRetry(open, close, contact_book.c_str(), 'r')) {
    message(text::kOpenFailed);
    return -1;
  }
  const bool device = contact_book == device_book;
  bool fax = false, mail = false;
  // The loop ends once both kinds are found. The record is cleared for each member, so that a
  // lookup that fills nothing leaves no address of the member before.
  for (std::int32_t m = 0; m < n && !(fax && mail); ++m) {
    *record = contactdb::ContactRecord{};
    record->contact_key = members[m];
    get(record.get());
    // A device contact holds one value per group: group 3 reads group_keys[2], where 1 means fax,
    // 2 e-mail and 5 both. A group key outside the array counts as 0, neither kind.
    if (device) {
      const std::int32_t v =
          group_key >= 1 && group_key <= contactdb::kMaxMembers ? record->group_keys[group_key - 1] : 0;
      fax = fax || v == 1 || v == 5;
      mail = mail || v == 2 || v == 5;
    } else {
      mail = mail || record->email[0] != '\0';
      fax = fax || record->first_fax[0] != '\0';
    }
  }
  close();
  if (fax && mail) return 4;
  if (mail) return 1;
  if (fax) return 0;
  // No kind found, as in an empty group, gives the same answer as both kinds; -1 is kept for a
  // failed query.
  return 4;
}

}  // namespace abviewer
