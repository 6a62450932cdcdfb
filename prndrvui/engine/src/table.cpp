/*
 * Holds decision tables: column ids plus rows of state cells, read from an archive or from
 * comma-separated text. The filters match cells to a map of control ids and states, resolving each
 * id to a cell index through the column list, so cell order within a row must follow column order.
 * Filtering and collapsing replace the table's rows with copies, because rows and cells read from
 * an archive can be shared with other tables.
 */
#include "prnengine/table.h"

#include "prnengine/mediator.h"
#include "prnengine/model.h"

namespace {
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

// Appends to out without clearing it and yields at least one piece, which LoadFromText relies on
// when it takes lines[0]. With a comma, "a,,b" gives "a", "" and "b", and a trailing comma gives a
// final empty piece.
void SplitString(std::u16string_view text, std::u16string_view sep, std::vector<std::u16string>& out) {
  if (sep.empty()) {
    out.emplace_back(text);
    return;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::u16string_view::npos) break;
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.emplace_back(text.substr(start));
}

std::u16string DecimalText(int value) {
  std::string s = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening byte by byte is enough.
  return std::u16string(s.begin(), s.end());
}

std::u16string Trim(std::u16string_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && IsSpace(t[b])) ++b;
  while (e > b && IsSpace(t[e - 1])) --e;
  return std::u16string(t.substr(b, e - b));
}

// Keeps one entry per id: a known id gets its state replaced in place, a new one goes to the end.
void StateMapSet(StateMap& map, const std::u16string& id, CState* state) {
  for (auto& e : map)
    if (e.first == id) {
      e.second = state;
      return;
    }
  map.emplace_back(id, state);
}

// ---- CRow

ENGINE_IMPLEMENT_SERIAL(CRow)

void CRow::CopyCells(const std::vector<ModelPtr<CState>>& cells) {
  cells_.clear();
  // An empty cell stays as a null entry, so later cells keep their column positions.
  for (const auto& c : cells) cells_.push_back(c ? c->Clone() : nullptr);
}

void CRow::Serialize(CArchive& ar) {
  std::uint64_t n = ar.ReadCount();
  // A record takes at least two bytes, so a count too large for the remaining data is caught
  // before the loop.
  ar.CheckCount(n, 2);
  for (std::uint64_t i = 0; i < n; ++i) cells_.push_back(ar.ReadShared<CState>());
}

// ---- CTable

ENGINE_IMPLEMENT_SERIAL(CTable)

int CTable::FindColumn(std::u16string_view id) const {
  // The comparison is exact, and the first of duplicate ids wins.
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == id) return static_cast<int>(i);
  return -1;
}

void CTable::Clear() {
  DeleteRows();
  columns_.clear();
}

void CTable::CopyFrom(const CTable& other) {
  // Without this check, Clear would empty the source before it is copied.
  if (&other == this) return;
  Clear();
  id_ = other.id_;
  columns_ = other.columns_;
  for (const auto& r : other.rows_) {
    auto row = std::make_unique<CRow>();
    row->CopyFrom(*r);
    rows_.push_back(std::move(row));
  }
}

// A row is kept only if it passes for every map entry. An empty map keeps no rows, and an id
// without a column rejects them all.
void CTable::Filter(const StateMap& map, const std::u16string_view* trigger) {
  std::vector<ModelPtr<CRow>> kept;
  if (!map.empty()) {
    for (const auto& row : rows_) {
      bool pass = true;
      for (const auto& [id, state] : map) {
        int col = FindColumn(id);
        const CState* cell = (col >= 0 && static_cast<std::size_t>(col) < row->Cells().size())
                                 ? row->Cells()[static_cast<std::size_t>(col)].get()
                                 : nullptr;
        if (!cell) {
          pass = false;
          break;
        }
        // Tested before the ordinary match, so an "X" in the trigger's column rejects the row
        // whatever state is wanted.
        if (trigger && id == *trigger && cell->Matches(u"X")) {
          pass = false;
          break;
        }
        if (!state || !cell->Matches(*state)) {
          pass = false;
          break;
        }
      }
      if (pass) {
        auto copy = std::make_unique<CRow>();
        copy->CopyFrom(*row);
        kept.push_back(std::move(copy));
      }
    }
  }
  rows_ = std::move(kept);
}

void CTable::FilterByStates(const StateMap& map) { Filter(map, nullptr); }

void CTable::FilterDontCare(const StateMap& map, std::u16string_view trigger) { Filter(map, &trigger); }

// If all rows end in the same text, only the first remains: E1,D21 and E0,D21 become E1,D21. A
// missing last cell counts as empty text.
void CTable::CollapseSameResult() {
  if (rows_.empty()) return;
  auto last_text = [](const CRow& r) -> std::u16string {
    if (r.Cells().empty() || !r.Cells().back()) return {};
    return r.Cells().back()->Value();
  };
  std::u16string first = last_text(*rows_[0]);
  for (std::size_t i = 1; i < rows_.size(); ++i)
    if (last_text(*rows_[i]) != first) return;
  auto keep = std::make_unique<CRow>();
  keep->CopyFrom(*rows_[0]);
  rows_.clear();
  rows_.push_back(std::move(keep));
}

int CTable::LoadFromText(std::u16string_view text) {
  std::vector<std::u16string> lines;
  SplitString(text, u"\n", lines);
  columns_.clear();
  SplitString(lines[0], u",", columns_);
  std::u16string kinds;
  CPalDataLayer* layer = mediator_ ? mediator_->GetDataLayer() : nullptr;
  if (layer) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // The separator is added even when a code is empty, so the codes still line up with the
      // columns.
      if (i) kinds += u';';
      kinds += layer->GetControlTypeCode(Trim(columns_[i]));
    }
  }
  for (std::size_t l = 1; l < lines.size(); ++l) {
    std::vector<std::u16string> cells, codes;
    SplitString(lines[l], u",", cells);
    SplitString(kinds, u";", codes);
    // Skips lines whose cell count differs, such as the empty piece after a final newline in a
    // table of several columns.
    if (cells.size() != codes.size()) continue;
    auto row = std::make_unique<CRow>();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      auto s = CreateStateForType(codes[i]);
      // Trimming also drops the carriage return left on the last cell by CRLF line ends.
      s->SetValue(Trim(cells[i]));
      row->Cells().push_back(std::move(s));
    }
    rows_.push_back(std::move(row));
  }
  return 1;
}

void CTable::Serialize(CArchive& ar) {
  id_ = ar.ReadString();
  columns_ = ar.ReadStringArray();
  std::uint64_t n = ar.ReadCount();
  ar.CheckCount(n, 2);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto row = ar.ReadShared<CRow>();
    // Null rows are dropped here, whereas CRow keeps null cells for their position.
    if (row) rows_.push_back(std::move(row));
  }
}
