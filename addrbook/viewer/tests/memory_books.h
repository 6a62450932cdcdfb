// The private database's calls over books in memory, with its limits (2,000 contacts, 200
// groups, 400 members) and its answers, and a host that records what the readers ask of the
// viewer. Used by the CSV tests and the fuzz target.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "csv.h"

namespace csvtest {

using contactdb::ContactRecord;

// Keeps contact books in maps so that the CSV readers can run without database files, and writes
// down what they ask of their host. The contacts and groups of a book share one entry, because a
// group-book name is turned into its contact-book name before the lookup. Some calls find their
// book by the name passed in, others use the one Open left open, so a book must be opened before
// its groups or contacts are listed. The recorder can point at the same books, and a delete
// request then removes the import book.
struct MemoryGroup {
  std::string name, furigana;
  std::vector<std::int32_t> members;
};

struct MemoryBook {
  std::map<std::int32_t, ContactRecord> contacts;
  std::map<std::int32_t, MemoryGroup> groups;
};

class MemoryBooks : public abviewer::csv::CsvBooks {
 public:
  std::map<std::string, MemoryBook> books;  // by contact-book name; groups under it too
  std::string open;                         // the open book, empty when none
  int opens = 0;
  int open_failures = 0;  // the next n opens fail

  std::int32_t Open(const char* name, char) override {
    // Tested before the failure count, so an Open on top of an open book uses up none of the
    // planned failures.
    if (!open.empty()) return contactdb::kEnd;  // one open book per process
    if (open_failures > 0) {
      --open_failures;
      return contactdb::kEnd;
    }
    open = name;
    ++opens;
    return contactdb::kOk;
  }
  void Close() override { open.clear(); }
  MemoryBook& Book() { return books[Base(open)]; }
  static std::string Base(const std::string& name) {
    // "ImportGrpDB" loses its last 5 characters and becomes "ImportConDB".
    if (name.ends_with("GrpDB")) return name.substr(0, name.size() - 5) + "ConDB";
    return name;
  }
  std::int32_t AddNewContact(ContactRecord* record, std::int32_t group_key, std::int32_t mode,
                             const char* contact_book) override {
    MemoryBook& b = books[Base(contact_book)];
    if (mode == 2) {
      if (b.contacts.size() >= contactdb::kMaxContacts) return contactdb::kNoContactSlot;
      // Takes the lowest free key: with 1, 2 and 4 in use the new contact gets 3, which the caller
      // reads back from the record.
      std::int32_t key = 1;
      while (b.contacts.count(key)) ++key;
      record->contact_key = key;
      b.contacts[key] = *record;
      // The contact is already stored here, so a missing or full group is reported but leaves it
      // in the book.
      return group_key == 0 ? contactdb::kOk : AddMember(b, group_key, key);
    }
    if (mode == 4) {
      if (!b.contacts.count(record->contact_key)) return contactdb::kWriteFailed;
      return AddMember(b, group_key, record->contact_key);
    }
    return contactdb::kOk;
  }
  std::int32_t AddMember(MemoryBook& b, std::int32_t group_key, std::int32_t key) {
    auto g = b.groups.find(group_key);
    if (g == b.groups.end()) return contactdb::kReadFailed;
    if (g->second.members.size() >= contactdb::kMaxMembers) return contactdb::kGroupFull;
    g->second.members.push_back(key);
    return contactdb::kOk;
  }
  // Reserves nothing: the same key comes back until AddNewGroup stores a group under it.
  std::int32_t RetriveNewGroupKey() override {
    MemoryBook& b = Book();
    for (std::int32_t k = 1; k <= contactdb::kMaxGroups; ++k)
      if (!b.groups.count(k)) return k;
    return contactdb::kNoGroupSlot;
  }
  std::int32_t AddNewGroup(const char* name, std::int32_t key, const char* group_book, std::int32_t,
                           const char* furigana, const void*) override {
    books[Base(group_book)].groups[key] = {name, furigana, {}};
    return contactdb::kOk;
  }
  std::int32_t GetContact(ContactRecord* record) override {
    MemoryBook& b = Book();
    if (auto c = b.contacts.find(record->contact_key); c != b.contacts.end()) *record = c->second;
    return contactdb::kOk;
  }
  std::int32_t populate_key = 0;
  std::int32_t PopulateContact(ContactRecord* record) override {
    MemoryBook& b = Book();
    // populate_key is the last key handed out and upper_bound finds the next larger one: keys 1
    // and 4 come as 1, 4, then kEndOfContacts, which rewinds the walk.
    auto c = b.contacts.upper_bound(populate_key);
    if (c == b.contacts.end()) {
      populate_key = 0;
      return contactdb::kEndOfContacts;
    }
    populate_key = c->first;
    *record = c->second;
    return c->first;
  }
  std::int32_t GetFirstContact(std::int32_t group_key) override {
    auto g = Book().groups.find(group_key);
    return g == Book().groups.end() ? 0 : static_cast<std::int32_t>(g->second.members.size());
  }
  std::int32_t GetNextContact(std::int32_t group_key, std::int32_t* members, char* furigana, char*) override {
    auto g = Book().groups.find(group_key);
    if (g == Book().groups.end()) return 0;
    // The caller's array must hold the whole group, which AddMember caps at kMaxMembers.
    for (std::size_t i = 0; i < g->second.members.size(); ++i) members[i] = g->second.members[i];
    std::strncpy(furigana, g->second.furigana.c_str(), 64);
    return static_cast<std::int32_t>(g->second.members.size());
  }
};

// What the readers did to the viewer, in order.
class RecordingHost : public abviewer::csv::ImportHost {
 public:
  std::vector<std::uint32_t> positions;
  std::vector<int> messages;  // text numbers; warnings negative
  std::vector<std::pair<std::string, std::int32_t>> nodes;
  int ended = 0, cleared = 0, deleted = 0;
  int cancel_after = -1;  // Cancelled() answers true from this many records handled on
  MemoryBooks* books = nullptr;

  void SetPosition(std::uint32_t p) override { positions.push_back(p); }
  // With cancel_after at 2 the answer turns true once two positions are recorded; 0 cancels at the
  // first question.
  bool Cancelled() override { return cancel_after >= 0 && static_cast<int>(positions.size()) >= cancel_after; }
  void EndProgress() override { ++ended; }
  void Message(int text, bool warning) override { messages.push_back(warning ? -text : text); }
  void AddGroupNode(const std::string& name, std::int32_t key) override { nodes.emplace_back(name, key); }
  void ClearImportTree() override {
    ++cleared;
    nodes.clear();
  }
  void DeleteImportBooks() override {
    ++deleted;
    // The groups go too, since they are kept under the contact-book name.
    if (books) books->books.erase("ImportConDB");
  }
};

inline const abviewer::csv::ImportBooks kImportNames{"ImportConDB", "ImportGrpDB"};

}  // namespace csvtest
