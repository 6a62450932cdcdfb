// Decision tables: columns of control ids (the last one is the client), rows of cell states.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prnengine/state.h"

class CMediator;

inline constexpr char16_t kTableNullId[] = u"____TABLE_NULL____";

// Appends to `out` the pieces of `text` between occurrences of `sep` (the rest after the last
// one always, even when empty). `out` is not emptied first.
void SplitString(std::u16string_view text, std::u16string_view sep, std::vector<std::u16string>& out);
// "%d" of a number.
std::u16string DecimalText(int value);
// Removes white space at both ends.
std::u16string Trim(std::u16string_view text);

class CRow : public CObject {
  ENGINE_DECLARE_SERIAL(CRow)
  void DeleteCells() { cells_.clear(); }
  void CopyCells(const std::vector<ModelPtr<CState>>& cells);
  void CopyFrom(const CRow& other) { CopyCells(other.cells_); }
  void Serialize(CArchive& ar) override;
  std::vector<ModelPtr<CState>>& Cells() { return cells_; }
  const std::vector<ModelPtr<CState>>& Cells() const { return cells_; }

 private:
  // Entries may be null (as an archive gave them); cells read from an archive are borrowed
  // from its object store and may stand in other rows too.
  std::vector<ModelPtr<CState>> cells_;
};

// Condition states by control id, in column order (a repeated id keeps its first place).
using StateMap = std::vector<std::pair<std::u16string, CState*>>;
void StateMapSet(StateMap& map, const std::u16string& id, CState* state);

class CTable : public CObject {
  ENGINE_DECLARE_SERIAL(CTable)
  const std::u16string& GetId() const { return id_; }
  void SetId(std::u16string_view id) { id_ = id; }
  int FindColumn(std::u16string_view id) const;
  void DeleteRows() { rows_.clear(); }
  void Clear();
  void CopyFrom(const CTable& other);
  // Keeps the rows whose cells accept every state of the map. A row lacking a cell of a map
  // entry's column is dropped.
  void FilterByStates(const StateMap& map);
  // As FilterByStates, and drops the rows with a don't-care cell in the trigger's column.
  void FilterDontCare(const StateMap& map, std::u16string_view trigger);
  void CollapseSameResult();
  int LoadFromText(std::u16string_view text);
  void Serialize(CArchive& ar) override;

  void SetMediator(CMediator* mediator) { mediator_ = mediator; }
  CMediator* GetMediator() const { return mediator_; }
  std::vector<std::u16string>& Columns() { return columns_; }
  const std::vector<std::u16string>& Columns() const { return columns_; }
  std::vector<ModelPtr<CRow>>& Rows() { return rows_; }
  const std::vector<ModelPtr<CRow>>& Rows() const { return rows_; }

 private:
  void Filter(const StateMap& map, const std::u16string_view* trigger);
  std::vector<std::u16string> columns_;
  // Never null: null rows of an archive are dropped. Rows read from an archive are borrowed
  // from its object store and may stand in other tables too; copies and rows made from text
  // belong to the table.
  std::vector<ModelPtr<CRow>> rows_;
  CMediator* mediator_ = nullptr;
  std::u16string id_;
};
