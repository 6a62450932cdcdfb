// The backup document's tables "ADR", "ADRGRP" and "ADRGRPSET" into the exchange files.
#include "backup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "abmanager/fetch.h"
#include "abmanager/frame.h"
#include "codepage/mbcs.h"
#include "exchange/exchange.h"
#include "import.h"
#include "plat/codepage.h"
#include "plat/filestream.h"

namespace abmanager {

namespace {

using plat::xml::Node;
using plat::xml::NodeType;

struct GroupRow {
  std::int32_t number = 0, field3 = 0, identifier = 0;
  std::string name, reading;
};
// A membership row is one group line: cell 0 the group's identifier (field 8), cell 1 the
// member number (field 6), cell 2 the member kind (field 7); the join adds the group's number,
// cell 3, name and reading.
using MemberRow = exchange::GroupExchangeRecord;

// Rows and cells are the element children; white space between them is not a row.
std::vector<Node> Elements(const Node& parent) {
  std::vector<Node> out;
  for (Node c = parent.firstChild(); c; c = c.nextSibling())
    if (c.nodeType() == NodeType::Element) out.push_back(c);
  return out;
}

std::vector<Node> Tables(const plat::xml::Document& document, std::u16string_view name) {
  std::vector<Node> out;
  Node root = document.documentElement();
  if (!root) return out;
  for (const Node& n : root.getElementsByTagName(name)) out.push_back(n);
  return out;
}

// Row count of a table: the children of the last element of that name.
std::int32_t CountRows(const std::vector<Node>& tables) {
  return tables.empty() ? 0 : static_cast<std::int32_t>(Elements(tables.back()).size());
}

// A cell's value: the text of its first child, in the ANSI code page; nullopt without one.
std::optional<std::string> CellText(const Node& cell) {
  Node first = cell.firstChild();
  if (!first) return std::nullopt;
  return plat::ToAnsi(first.text());
}

std::string Cut(const std::string& s, std::size_t width) {
  return std::string(codepage::CutToBytes(codepage::AnsiCodePage(), s, width));
}

// Number cells are read as the exchange files' numbers are: saturating at the 32-bit range.
std::int32_t Number(const std::string& s) { return NumberOf(s); }

void SetContactCell(exchange::ContactExchangeRecord& r, int cell, const std::string& v) {
  switch (cell) {
    case 0: r.member_number = Number(v); break;
    case 1: r.furigana = Cut(v, 64); break;
    case 2: r.last_name = Cut(v, 32); break;
    case 3: r.first_name = Cut(v, 32); break;
    case 4: r.first_fax = Cut(v, 128); break;
    case 5: r.second_fax = Cut(v, 128); break;
    case 6: r.sub_address = Cut(v, 20); break;
    case 7: r.sender_id = Cut(v, 20); break;
    case 8: r.sep = Cut(v, 20); break;
    case 9: r.password = Cut(v, 20); break;
    case 10: r.oversea_calls = Number(v); break;
    case 11: r.transmission_type = Number(v); break;
    case 12: r.error_correction_mode = Number(v); break;
    case 13: r.line_selection = Number(v); break;
    case 14: r.print_transmission_report = Number(v); break;
    case 15: r.option_type = Number(v); break;
    case 16: r.attenuation = Number(v); break;
    case 17: r.short_protocol = Number(v); break;
    case 18: r.email = Cut(v, 192); break;
    case 19: r.line_monitor = Number(v); break;
    case 20: r.resolution = Number(v); break;
    case 21: r.compression = Number(v); break;
    case 22: r.page_width = Number(v); break;
    case 23: r.fax_mode = Number(v); break;
    case 25: r.company_name = Cut(v, 64); break;
    case 26: r.department_name = Cut(v, 64); break;
    case 27: r.notes = Cut(v, 256); break;
    case 29: r.device_text3 = Cut(v, 14); break;
    case 30: r.device_text1 = Cut(v, 30); break;
    case 31: r.device_text2 = Cut(v, 30); break;
    case 33: r.one_touch_id = Cut(v, 5); break;
    default: break;
  }
}

void SetGroupCell(GroupRow& r, int cell, const std::string& v) {
  switch (cell) {
    case 0: r.number = Number(v); break;
    case 1: r.name = Cut(v, 64); break;
    case 2: r.reading = Cut(v, 64); break;
    case 3: r.field3 = Number(v); break;
    case 4: r.identifier = Number(v); break;
    default: break;
  }
}

void SetMemberCell(MemberRow& r, int cell, const std::string& v) {
  switch (cell) {
    case 0: r.group_number = Number(v); break;
    case 1: r.member_number = Number(v); break;
    case 2: r.member_kind = Number(v); break;
    default: break;
  }
}

template <typename Row, typename Set>
void ReadCells(const Node& row_node, Row& row, Set set) {
  int cell = 0;
  for (const Node& c : Elements(row_node)) {
    if (auto v = CellText(c)) set(row, cell, *v);
    ++cell;
  }
}

bool WriteContacts(const std::u16string& path, const std::vector<exchange::ContactExchangeRecord>& rows,
                   std::size_t count) {
  unsigned cp = codepage::AnsiCodePage();
  std::string bytes;
  for (std::size_t i = 0; i < count && i < rows.size(); ++i) {
    exchange::ContactExchangeRecord r = rows[i];
    r.use_device_settings = 1;  // the mark of a row that was read
    bytes += exchange::FormatContactLine(r, cp);
  }
  return plat::ReplaceWholeFile(path, bytes);
}

// Through the same writer as the contact lines, so that a group's texts are cleaned alike.
bool WriteGroups(const std::u16string& path, const std::vector<MemberRow>& rows, std::size_t count) {
  std::vector<MemberRow> lines(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(count, rows.size())));
  return exchange::WriteGroupFile(path, lines, codepage::AnsiCodePage(), exchange::kBackupGroupWidths);
}

}  // namespace

plat::xml::Document LoadBackup(const std::u16string& path) {
  plat::FileStream file;
  if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return {};
  auto size = file.Size();
  file.Close();
  if (!size || *size > kMaxBackupBytes) return {};
  auto document = plat::xml::Document::Create(plat::xml::DomVersion::V3);
  if (!document) return {};
  document.put_resolveExternals(false);
  document.put_validateOnParse(false);
  if (document.load(path) != S_OK || !document.documentElement()) return {};
  return document;
}

std::int32_t ConvertBackupDocument(const plat::xml::Document& document, const std::u16string& contact_file,
                                   const std::u16string& group_file, BackupProgress& progress) {
  auto contact_tables = Tables(document, u"ADR");
  auto group_tables = Tables(document, u"ADRGRP");
  auto member_tables = Tables(document, u"ADRGRPSET");
  std::int32_t contact_count = CountRows(contact_tables);
  std::int32_t group_count = CountRows(group_tables);
  std::int32_t member_count = CountRows(member_tables);
  progress.SetRange(contact_count + 3 * group_count + 2 * member_count);
  bool cancelled = false;

  // Contacts: the file is written after each table element, from the start of the list, with
  // at most the rows read so far.
  std::int32_t result = 0;
  std::vector<exchange::ContactExchangeRecord> contacts;
  if (contact_tables.empty()) contact_count = 0;
  for (const Node& table : contact_tables) {
    for (const Node& row : Elements(table)) {
      exchange::ContactExchangeRecord r;
      ReadCells(row, r, SetContactCell);
      progress.Step();
      progress.Pause();
      if (progress.Cancelled()) {
        // the rows finished before this one are written; this one is not
        cancelled = true;
        contact_count = static_cast<std::int32_t>(contacts.size());
        break;
      }
      contacts.push_back(std::move(r));
    }
    result =
        contact_count >= 1 && WriteContacts(contact_file, contacts, static_cast<std::size_t>(contact_count)) ? 1 : 0;
    if (cancelled) break;
  }
  if (contact_tables.empty()) result = 0;

  // Memberships.
  std::vector<MemberRow> members;
  if (member_count > 0 && group_count > 0 && contact_count > 0 && !cancelled) {
    for (const Node& table : member_tables) {
      for (const Node& row : Elements(table)) {
        MemberRow m;
        ReadCells(row, m, SetMemberCell);
        progress.Pause();
        progress.Step();
        if (progress.Cancelled()) {
          cancelled = true;
          member_count = static_cast<std::int32_t>(members.size());
          group_count = 0;
          break;
        }
        members.push_back(std::move(m));
      }
      if (cancelled) break;
    }
  } else {
    member_count = group_count = 0;
  }

  // Groups.
  std::vector<GroupRow> groups;
  if (member_count > 0 && !cancelled) {
    for (const Node& table : group_tables) {
      for (const Node& row : Elements(table)) {
        GroupRow g;
        ReadCells(row, g, SetGroupCell);
        progress.Pause();
        progress.Step();
        if (progress.Cancelled()) {
          cancelled = true;
          group_count = static_cast<std::int32_t>(groups.size());
          break;
        }
        groups.push_back(std::move(g));
      }
      if (cancelled) break;
    }
  } else {
    group_count = 0;
  }

  // Join: each membership takes its group's number, cell 3, name and reading.
  if (group_count > 0 && member_count > 0 && !cancelled) {
    for (std::size_t gi = 0; gi < groups.size() && gi < static_cast<std::size_t>(group_count); ++gi) {
      const GroupRow& g = groups[gi];
      for (MemberRow& m : members)
        if (m.group_number == g.identifier) {
          m.field1 = g.number;
          m.field3 = g.field3;
          m.name = g.name;
          m.furigana = g.reading;
        }
      progress.Pause();
      progress.Step();
      if (progress.Cancelled()) {
        cancelled = true;
        break;
      }
    }
  }

  if (group_count > 0 && member_count > 0 && !cancelled &&
      WriteGroups(group_file, members, static_cast<std::size_t>(member_count)))
    result = 2;
  else if (result != 1 && !(group_count > 0 && member_count > 0 && !cancelled)) result = 3;
  if (!cancelled)
    for (std::size_t i = 0; i < members.size() + groups.size(); ++i) progress.Step();
  return result;
}

}  // namespace abmanager
