// The chosen destinations of destination-selection mode: the two INI files "TempSel" (one
// entry per chosen contact and way of choosing it) and "TempGrpSel" (one entry per group a
// group command touched), the counters the main window keeps for them, and the rules that
// keep a group's entry in step with its members' entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "language.h"
#include "win/windef.h"

namespace abviewer {

// ViewerMainWindowCounters: the counts of chosen destinations and the next free index of
// each file (entries are never renumbered, so removed ones leave gaps).
struct SelectionCounters {
  std::int32_t nFaxChosen = 0;
  std::int32_t nMailChosen = 0;
  std::int32_t nSelEntryCount = 0;
  std::int32_t nGroupSelEntryCount = 0;
};
// nChosenRows: the rows with at least one chosen destination, one per process.
std::int32_t& ChosenRows();

// The group rule flags of the main window.
struct GroupSelectionFlags {
  std::uint8_t bGroupEntryGuard = 0;
  std::uint8_t bGroupFaxDropped = 0;
  std::uint8_t bGroupMailDropped = 0;
  std::uint8_t bNoChosenGroupEntry = 1;
};

// Chosen images are 2, 3, 5, 6 and 7; 0, 1 and 4 are the plain images.
bool IsChosenImage(int image);
// What the select command does to one row: the change of `nChosenRows` and of the command's
// own count, nothing for a row whose image the command does not touch.
struct RowChange {
  int chosen_rows;
  int count;
  bool removes;  // an unchoosing step (allowed in group mode only with bMayRemove)
};
std::optional<RowChange> RowChangeOf(bool fax, int image);
// The row's image after the command.
int ImageAfterSelect(bool fax, int image);
// The images a contact entry with image `image` adds to each count.
int FaxCountOf(int image);
int MailCountOf(int image);

// One of the six books: its display name, contact book, group book (empty when it has none)
// and whether entries of its groups carry the group key.
struct SelectionBook {
  std::string display;
  std::string contacts;
  std::string groups;
  bool keyed = false;
};
// Book texts of the language library: the display names 59, 60, 61, 62, 63, 66.
std::vector<SelectionBook> SelectionBooks(HWND owner, HMODULE language);

// The section name: the format of text 243 with the number in place of its first integer
// conversion; the text is never handed to printf as a format.
std::string SelectionSectionName(const std::string& format, std::int32_t index);

// The folder of both files: "%USERPROFILE%" expanded; nothing when it cannot be expanded.
std::optional<std::u16string> SelectionFolder();

enum class SelectionFileKind { kContacts, kGroups };

// Reading and writing entries of the two files in one folder.
class SelectionStore {
 public:
  SelectionStore(std::u16string folder, std::string section_format);
  std::u16string Path(SelectionFileKind kind) const;
  // A key's value (at most 255 characters, empty when missing).
  std::string Text(SelectionFileKind kind, std::int32_t index, const char* key) const;
  // A decimal value; 0 when missing or not a number.
  std::int32_t Number(SelectionFileKind kind, std::int32_t index, const char* key) const;
  bool Write(SelectionFileKind kind, std::int32_t index, const char* key, const std::string& value) const;
  bool Write(SelectionFileKind kind, std::int32_t index, const char* key, std::int32_t value) const;
  void Delete(SelectionFileKind kind, std::int32_t index) const;

 private:
  std::u16string folder_;
  std::string format_;
};

// An active entry of the contact selection file as the Destinations dialog reads it: a
// chosen image (2, 5: fax; 3, 6: e-mail; 7: both) and removal status 0, naming one of the
// books' own contact files (any other "DB File: " value is never opened).
struct ChosenEntry {
  std::int32_t section;
  std::int32_t contact_id;
  bool fax;
  bool mail;
  std::string group_name;
  std::string db_file;
};
std::vector<ChosenEntry> ReadChosenEntries(const SelectionStore& store, std::int32_t count,
                                           const std::vector<SelectionBook>& books);

// The marks a listing of contact book file `book_file` takes from the file: the entries of
// contacts chosen by themselves (group key 0), or for a group's members through that group,
// in file order.
struct SelectionMark {
  std::int32_t contact_id;
  std::int32_t removal;
  int image;
};
std::vector<SelectionMark> ReadSelectionMarks(const SelectionStore& store, std::int32_t count,
                                              const std::string& book_file, std::int32_t group_key = 0);
// The image of a listed contact: the first mark of its key decides; an active one gives its
// image, a removed one or none the contact's own.
int MarkedImage(const std::vector<SelectionMark>& marks, std::int32_t contact_key, int own_image);

// The group entry of one group of one book in "TempGrpSel": its index, image and flags.
struct GroupEntry {
  std::int32_t index;
  int image;
  std::int32_t fax_selected;
  std::int32_t mail_selected;
};

// What a group command on a group node decides before it runs over the members: the
// restrictions of the row operation and the group's new image.
struct GroupCommandRule {
  bool keep_restrictions;  // the members offer nothing of this kind: restrictions unchanged
  std::uint8_t no_add;
  std::uint8_t may_remove;
  int new_image;
};
// By the group's entry, or without one by its kind (0, 1, 4 or -1).
GroupCommandRule GroupNodeRule(bool fax, const std::optional<GroupEntry>& entry, int kind);
// A group row chosen in a groups folder: the restrictions from the row's image and the
// entry's flags (both 0 without an entry), and the new image after the members' run.
void GroupFolderRestrictions(bool fax, int image, std::int32_t own_flag, std::int32_t other_flag,
                             std::uint8_t* no_add, std::uint8_t* may_remove);
int GroupFolderNewImage(bool fax, std::uint8_t no_add, int image, std::int32_t own_flag);

// A selected list row as the selection code sees it.
struct SelectedRow {
  std::int32_t contact_key;
  int image;  // -1 when it cannot be read
};

// The selection code of one operation: the language library, the folder (message 102 when
// it cannot be found) and the section format. Unusable (false) when either is missing.
class SelectionSession {
 public:
  SelectionSession(HWND owner, SelectionCounters& counters, GroupSelectionFlags& flags,
                   BoxOpenFlag* box_open = nullptr);
  ~SelectionSession();
  SelectionSession(const SelectionSession&) = delete;
  SelectionSession& operator=(const SelectionSession&) = delete;
  explicit operator bool() const { return store_.has_value(); }
  const SelectionStore& Store() const { return *store_; }
  HMODULE Language() const { return language_; }
  const std::vector<SelectionBook>& Books() const { return books_; }
  // The book whose display name is `display` compared without regard to case; nothing for
  // another book.
  const SelectionBook* BookByName(const std::string& display) const;

  // Writes the entries of the selected rows (contact book `book`, chosen through group
  // `group_name`/`group_key`, or 0 directly); false after message 343 when a write failed.
  bool SaveContactSelection(const SelectionBook& book, const std::vector<SelectedRow>& rows,
                            const std::string& group_name, std::int32_t group_key);
  // Drops every active entry of private-book contact `contact_key`.
  void RemoveContactSelection(std::int32_t contact_key);
  // Drops the contact's choices when they no longer fit its edited destinations.
  void AdjustSelectionAfterEdit(const std::string& fax, const std::string& email, int image, std::int32_t contact_key);
  // A deleted group of book `display`: its entries plain again, its members' entries chosen
  // directly (group key 0, group name " ").
  void DropDeletedGroup(const std::string& display, std::int32_t group_key);
  // Contacts of book `display` about to be deleted: their active entries marked removed
  // (the counts lowered), the groups they were chosen through re-evaluated.
  void MarkDeletedContacts(const std::string& display, const std::vector<std::int32_t>& keys);
  // Drops the choices of book `display` whose contents are replaced.
  void DropBookSelections(const std::string& display);

  // 0 nothing to change, 1 the fax choice is gone, 2 the e-mail choice, 3 no member chosen.
  int SummarizeGroupMembers(const std::string& display, std::int32_t group_key);
  void UpdateGroupFromMembers(const std::string& display, std::int32_t group_key, int summary);
  // Brings the group's entries in line with its kind; true when it reset one.
  bool NormalizeGroupSelection(std::int32_t group_key, int kind, const std::string& display);

  // The first group entry of book `display` with this key.
  std::optional<GroupEntry> FindGroupEntry(const std::string& display, std::int32_t group_key) const;
  // Writes the group entry of the group command (fax or e-mail) that ran: its flags by the
  // old entry, its image by `image` and the re-evaluation's guard; false without the folder.
  bool SaveGroupSelection(bool fax, const std::string& display, std::int32_t group_key, int image);

  // The Destinations dialog's own rules: what a group lost (0..3) after an entry was removed,
  // and the rewrite of its group entries.
  int CheckGroupSelection(const std::string& display, std::int32_t group_key);
  void UpdateGroupSelection(const std::string& display, std::int32_t group_key, int change);

  // The kinds the group's members offer: 0 fax only, 1 e-mail only, 4 both or neither, -1
  // when the books cannot be read (after a message).
  int GroupKind(std::int32_t group_key, const std::string& group_book, const std::string& contact_book);

 private:
  // SummarizeGroupMembers and, for a non-zero summary, UpdateGroupFromMembers; the guard
  // cleared after it when asked.
  void ReevaluateGroup(const std::string& display, std::int32_t group_key, bool clear_guard);
  void Message(UINT text);

  HWND owner_;
  SelectionCounters& counters_;
  GroupSelectionFlags& flags_;
  BoxOpenFlag* box_open_;
  HMODULE language_ = nullptr;
  std::vector<SelectionBook> books_;
  std::optional<SelectionStore> store_;
};

// The kinds of a group's members through the shipped private database; see GroupKind.
int GroupDestinationKinds(HWND owner, HMODULE language, std::int32_t group_key, const std::string& group_book,
                          const std::string& contact_book, BoxOpenFlag* box_open = nullptr);

}  // namespace abviewer
