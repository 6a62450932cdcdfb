/*
 * Reads a stored printer user-interface model from an archive into a tree of objects and answers
 * lookups on that tree. LoadFromFile hands the bytes to LoadFromBytes, which empties the data
 * layer, runs its Serialize over titles, printer data, tabs, staple rows, dependencies and the
 * rest, and empties it again on failure. The nested Serialize methods read one field after
 * another, so their order is the file format. Decision tables arrive as text and are parsed later,
 * by LinkDecisionTables or on the first GetControlTable call. The lookups return borrowed
 * pointers, null when nothing matches, which end with the next reset or load.
 */
#include "prnengine/model.h"

#include <new>

#include "prnengine/dependency.h"
#include "plat/filestream.h"
#include "plat/unicode.h"

// Replaces out with the pieces between commas. A piece closed by a comma is stored as it stands,
// blanks and empty pieces included; only the last one is trimmed, and it is dropped when nothing
// is left. So "a, b ," gives "a" and " b ", and an empty text gives an empty list. The text must
// not view a string held in out, because out is cleared first.
void SplitCommaList(std::u16string_view text, std::vector<std::u16string>& out) {
  out.clear();
  std::u16string piece;
  for (char16_t c : text) {
    if (c == u',') {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  piece = Trim(piece);
  if (!piece.empty()) out.push_back(piece);
}

ENGINE_IMPLEMENT_SERIAL(CPalControlValues)
void CPalControlValues::Serialize(CArchive& ar) {
  // The label comes before the value in the archive. GetControlValueText finds an entry by its
  // value and returns its label, which the observers load as a string resource number.
  label = ar.ReadString();
  value = ar.ReadString();
}

ENGINE_IMPLEMENT_SERIAL(CPalControlInfo)
void CPalControlInfo::Serialize(CArchive& ar) {
  // The reads are positional: adding, dropping or moving one shifts the fields after it, so the
  // unused-looking reserved fields must still be read.
  id = ar.ReadString();
  type_code = ar.ReadString();
  reserved_text1 = ar.ReadString();
  default_value = ar.ReadString();
  reserved_int1 = ar.ReadInt();
  reserved_int2 = ar.ReadInt();
  read_only = ar.ReadInt();
  value_count = ar.ReadInt();
  // The checked count n sizes the list, while value_count keeps the number as it stood in the
  // archive.
  std::size_t n = ar.CheckIntCount(value_count, 2);
  values.resize(n);
  for (auto& v : values) v.Serialize(ar);
  reserved_value.Serialize(ar);
  reserved_text2 = ar.ReadString();
  client_ids = ar.ReadString();
  trigger_ids = ar.ReadString();
  print_ticket_names = ar.ReadString();
  table_text = ar.ReadString();
  companion_ids = ar.ReadString();
  companion_string_ids = ar.ReadString();
  reserved_int3 = ar.ReadInt();
  profile_flag = ar.ReadInt();
  minimum = ar.ReadString();
  maximum = ar.ReadString();
  table.Serialize(ar);
}

ENGINE_IMPLEMENT_SERIAL(CPalGUITabInfo)
void CPalGUITabInfo::Serialize(CArchive& ar) {
  id = ar.ReadString();
  name = ar.ReadString();
  control_count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(control_count, 1);
  // Controls are appended, so this expects an empty list; the data layer makes a new tab object
  // for each one it reads. Holding them by unique_ptr keeps a control's address fixed while the
  // vector grows, which lets FindControl hand out plain pointers.
  for (std::size_t i = 0; i < n; ++i) {
    controls.push_back(std::make_unique<CPalControlInfo>());
    controls.back()->Serialize(ar);
  }
}
// Linear search by exact text; with duplicate ids the first control read wins. The tab keeps
// ownership of the result.
CPalControlInfo* CPalGUITabInfo::FindControl(std::u16string_view cid) {
  for (auto& c : controls)
    if (c->id == cid) return c.get();
  return nullptr;
}

ENGINE_IMPLEMENT_SERIAL(CPalDialogInfo)
void CPalDialogInfo::Serialize(CArchive& ar) { text = ar.ReadString(); }

ENGINE_IMPLEMENT_SERIAL(CPaperDimensionInfo)
void CPaperDimensionInfo::Serialize(CArchive& ar) {
  name_id = ar.ReadInt();
  paper_id = ar.ReadInt();
  name_text = ar.ReadString();
  width_tenth_mm = ar.ReadInt();
  length_tenth_mm = ar.ReadInt();
  width_dots = ar.ReadInt();
  length_dots = ar.ReadInt();
  left_margin_dots = ar.ReadInt();
  right_margin_dots = ar.ReadInt();
  top_margin_dots = ar.ReadInt();
  bottom_margin_dots = ar.ReadInt();
}

ENGINE_IMPLEMENT_SERIAL(CPaperSizeHandler)
void CPaperSizeHandler::Serialize(CArchive& ar) {
  // The text FindPaperSizeHandler compares with; GetPaperSizeHandler asks for "600,600" when its
  // caller gives none.
  key = ar.ReadString();
  std::size_t n = ar.CheckIntCount(ar.ReadInt(), 41);
  for (std::size_t i = 0; i < n; ++i) {
    papers.push_back(std::make_unique<CPaperDimensionInfo>());
    papers.back()->Serialize(ar);
  }
}
// Returns the first paper with this id, still owned by the handler, or null.
CPaperDimensionInfo* CPaperSizeHandler::FindPaper(int paper_id) {
  for (auto& p : papers)
    if (p->paper_id == paper_id) return p.get();
  return nullptr;
}

ENGINE_IMPLEMENT_SERIAL(CGeneralPrinterInfo)
void CGeneralPrinterInfo::Serialize(CArchive& ar) {
  text1 = ar.ReadString();
  text2 = ar.ReadString();
  model_setting = ar.ReadInt();
  text3 = ar.ReadString();
  text4 = ar.ReadString();
}

ENGINE_IMPLEMENT_SERIAL(CCapabilityInfo)
void CCapabilityInfo::Serialize(CArchive& ar) {
  reserved1 = ar.ReadInt();
  max_copies = ar.ReadInt();
  reserved_text = ar.ReadString();
  colour = ar.ReadInt();
  reserved5 = ar.ReadInt();
  reserved6 = ar.ReadInt();
  reserved7 = ar.ReadInt();
  list_count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(list_count, 4);
  reserved_list.resize(n);
  for (auto& v : reserved_list) v = ar.ReadInt();
}

ENGINE_IMPLEMENT_SERIAL(CPrinterFileInfo)
void CPrinterFileInfo::Serialize(CArchive& ar) {
  // names has a fixed length, so no count precedes these strings in the archive.
  for (auto& n : names) n = ar.ReadString();
}

ENGINE_IMPLEMENT_SERIAL(CMiscPrinterInfo)
void CMiscPrinterInfo::Serialize(CArchive& ar) {
  family_code = ar.ReadString();
  second_text = ar.ReadString();
}

ENGINE_IMPLEMENT_SERIAL(CPalPrinterInfoData)
void CPalPrinterInfoData::Serialize(CArchive& ar) {
  // The paper tables come first with their count; the four embedded objects follow without one and
  // are read in place.
  paper_table_count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(paper_table_count, 5);
  for (std::size_t i = 0; i < n; ++i) {
    paper_tables.push_back(std::make_unique<CPaperSizeHandler>());
    paper_tables.back()->Serialize(ar);
  }
  general.Serialize(ar);
  capability.Serialize(ar);
  files.Serialize(ar);
  misc.Serialize(ar);
}
// The key is compared as a whole text, so "600,600" and "600, 600" are different tables.
CPaperSizeHandler* CPalPrinterInfoData::FindPaperSizeHandler(std::u16string_view key) {
  for (auto& t : paper_tables)
    if (t->key == key) return t.get();
  return nullptr;
}

ENGINE_IMPLEMENT_SERIAL(CControlTextPreviewInfo)
void CControlTextPreviewInfo::Serialize(CArchive& ar) {
  control_id = ar.ReadInt();
  label_id = ar.ReadInt();
  second_label_id = ar.ReadInt();
  text = ar.ReadString();
}

ENGINE_IMPLEMENT_SERIAL(CTabTextPreviewInfo)
void CTabTextPreviewInfo::Serialize(CArchive& ar) {
  entry_count = ar.ReadInt();
  reserved = ar.ReadInt();
  heading_id = ar.ReadInt();
  reserved_text = ar.ReadString();
  // entry_count is the first field, but the entries themselves start only after the two integers
  // and the text that follow it.
  std::size_t n = ar.CheckIntCount(entry_count, 13);
  for (std::size_t i = 0; i < n; ++i) {
    entries.push_back(std::make_unique<CControlTextPreviewInfo>());
    entries.back()->Serialize(ar);
  }
}
CControlTextPreviewInfo* CTabTextPreviewInfo::FindControl(std::int32_t cid) {
  for (auto& e : entries)
    if (e->control_id == cid) return e.get();
  return nullptr;
}

ENGINE_IMPLEMENT_SERIAL(CPalTextPreviewInfo)
void CPalTextPreviewInfo::Serialize(CArchive& ar) {
  tab_count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(tab_count, 13);
  for (std::size_t i = 0; i < n; ++i) {
    tabs.push_back(std::make_unique<CTabTextPreviewInfo>());
    tabs.back()->Serialize(ar);
  }
}

ENGINE_IMPLEMENT_SERIAL(CDefaultWatermarkInfo)
void CDefaultWatermarkInfo::Serialize(CArchive& ar) {
  count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(count, 48);
  // Twelve integers belong to one entry, stored flat: a count of 3 gives 36 reads, and entry i
  // starts at values[i * 12].
  values.assign(n * 12, 0);
  for (auto& v : values) v = ar.ReadInt();
}

// Looks the id up in a fixed table: 4324 gives 255, 145, 24. For an id that is not listed it
// returns false and leaves r, g and b as they were, so the caller needs a colour of its own ready.
bool WatermarkColour(int id, BYTE& r, BYTE& g, BYTE& b) {
  struct C {
    int id;
    BYTE r, g, b;
  };
  static const C kTable[] = {{4389, 128, 128, 128}, {4315, 0, 0, 0},     {4323, 255, 0, 0},   {4324, 255, 145, 24},
                             {4325, 255, 255, 0},   {4326, 0, 200, 130}, {4327, 0, 190, 255}, {4328, 0, 0, 255},
                             {4334, 175, 0, 255},   {4335, 255, 0, 255}};
  for (const C& c : kTable)
    if (c.id == id) {
      r = c.r;
      g = c.g;
      b = c.b;
      return true;
    }
  return false;
}

// Ids 4318 to 4320 pass through and anything else becomes 4321: 4319 stays 4319, 4400 turns into
// 4321.
int WatermarkStyle(int style_id) { return (style_id >= 4318 && style_id <= 4320) ? style_id : 4321; }

ENGINE_IMPLEMENT_SERIAL(CStaplePJLInfo)
void CStaplePJLInfo::Serialize(CArchive& ar) {
  row_count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(row_count, 84);
  // Sized before the byte loop, which writes by index and does not append.
  for (auto& e : rows) e.assign(n, Entry{});
  // The nesting follows the archive: row, then first or second array, then position, with the four
  // columns innermost. A byte lies at r * 80 + arr * 40 + pos * 4 + e from the start of the row
  // data, so byte 131 (1, 1, 2, 3) lands in rows[3][1].second[2]. Reordering the loops would put
  // the bytes in other fields.
  for (std::size_t r = 0; r < n; ++r)
    for (int arr = 0; arr < 2; ++arr)
      for (int pos = 0; pos < 10; ++pos)
        for (int e = 0; e < 4; ++e) {
          BYTE v = ar.ReadByte();
          (arr == 0 ? rows[e][r].first : rows[e][r].second)[pos] = v;
        }
  // The paper ids stand together behind the last row, not beside their rows; paper_ids[i] belongs
  // to row i of the four columns.
  paper_ids.resize(n);
  for (auto& p : paper_ids) p = ar.ReadInt();
}
// Only the low 16 bits of the id count, read as a signed number: 65546 is looked up as 10 and
// 65535 as -1. An id without a match gives 0, the same answer as a match in the first row, and so
// does an empty list, so a caller must know that rows exist before indexing with it.
int CStaplePJLInfo::FindIndex(int paper_id) const {
  auto wanted = static_cast<std::int16_t>(static_cast<std::uint16_t>(paper_id & 0xFFFF));
  for (std::size_t i = 0; i < paper_ids.size(); ++i)
    if (paper_ids[i] == wanted) return static_cast<int>(i);
  return 0;
}

ENGINE_IMPLEMENT_SERIAL(CMediaTypeInfo)
void CMediaTypeInfo::Serialize(CArchive& ar) {
  count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(count, 2);
  // Two parallel lists: the archive stores the texts in pairs, and index i joins first_texts and
  // names again.
  first_texts.resize(n);
  names.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    first_texts[i] = ar.ReadString();
    names[i] = ar.ReadString();
  }
}

// ---- data layer

ENGINE_IMPLEMENT_SERIAL(CPalDataLayer)

CPalDataLayer::CPalDataLayer() : watermarks(std::make_unique<CDefaultWatermarkInfo>()) {}
CPalDataLayer::~CPalDataLayer() = default;

// Puts the loaded content back to its initial state. The file path, the stored load error, the
// message sink and the link-on-use switch are left alone. Pointers that earlier lookups returned
// are invalid afterwards.
void CPalDataLayer::ResetToDefaults() {
  dependencies.clear();
  tab_count = 0;
  for (auto& t : titles) t.clear();
  printer = CPalPrinterInfoData();
  summary = CPalTextPreviewInfo();
  tabs.clear();
  // Serialize and other users of watermarks need an object here, so it is replaced by a fresh one
  // and not just released.
  watermarks = std::make_unique<CDefaultWatermarkInfo>();
  // Null until Serialize creates it, so code that uses the staple data has to allow for its
  // absence.
  staple.reset();
  media = CMediaTypeInfo();
  objects_.Clear();  // after the tabs and the map that borrowed the objects
}

// Appends tabs and adds to the map, so it relies on the empty state that ResetToDefaults leaves.
// An exception part way through leaves the members half filled; LoadFromBytes does the clearing.
void CPalDataLayer::Serialize(CArchive& ar) {
  for (auto& t : titles) t = ar.ReadString();
  printer.Serialize(ar);
  summary.Serialize(ar);
  tab_count = ar.ReadInt();
  std::size_t n = ar.CheckIntCount(tab_count, 6);
  for (std::size_t i = 0; i < n; ++i) {
    tabs.push_back(std::make_unique<CPalGUITabInfo>());
    tabs.back()->Serialize(ar);
  }
  staple = std::make_unique<CStaplePJLInfo>();
  staple->Serialize(ar);
  std::uint64_t pairs = ar.ReadCount();
  ar.CheckCount(pairs, 3);
  for (std::uint64_t i = 0; i < pairs; ++i) {
    // The key has to be taken from the archive before the object. Putting both reads into one
    // assignment would evaluate the right-hand side first and read the object from the key's
    // bytes.
    std::u16string key = ar.ReadString();
    dependencies[key] = ar.ReadShared<CSpecialDependency>();  // the later pair wins
  }
  watermarks->Serialize(ar);
  media.Serialize(ar);
}

// Returns 1 when the whole model was read and 0 otherwise, with the reason kept in load_error_.
// The previous model is given up in either case, because the reset comes before the first read.
int CPalDataLayer::LoadFromBytes(const std::uint8_t* data, std::size_t size) {
  load_error_.reset();
  ResetToDefaults();
  try {
    // The archive works on objects_, a member, so the shared objects it creates outlive this local
    // and stay valid for the dependencies map.
    CArchive ar(data, size, objects_);
    Serialize(ar);
  } catch (const CArchiveException& e) {
    load_error_ = e;
  } catch (const std::bad_alloc&) {
    // A failed allocation is recorded like an archive error, so callers have one place to look.
    // Exceptions of other types pass through.
    load_error_ = CArchiveException(ArchiveCause::kMemory, 0);
  }
  if (load_error_) {
    // A damaged file leaves the model as a missing one does.
    ResetToDefaults();
    return 0;
  }
  return 1;
}

int CPalDataLayer::LoadFromFile(const std::u16string& path) {
  // Recorded before the read, so file_path names the last file asked for even when it could not be
  // opened.
  file_path = path;
  // Read sharing reading and writing with every other open.
  auto bytes = plat::ReadWholeFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  // Leaves before LoadFromBytes, so neither the model nor load_error_ is touched when the file
  // cannot be read.
  if (!bytes) return 0;
  return LoadFromBytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
}

// Parses the pending table texts in one pass. The text is optional and is reset once handled, so a
// second call, or a later GetControlTable, finds nothing to do.
void CPalDataLayer::LinkDecisionTables() {
  for (auto& tab : tabs)
    for (auto& c : tab->controls) {
      if (!c->table_text) continue;
      // An empty text leaves the table as the archive gave it.
      if (!c->table_text->empty()) c->table.LoadFromText(*c->table_text);
      c->table_text.reset();
    }
}

CPalGUITabInfo* CPalDataLayer::GetTabInfo(std::u16string_view id) {
  for (auto& t : tabs)
    if (t->id == id) return t.get();
  return nullptr;
}

// The tab's id text as a number, so a tab with id "109" gives 109. A negative index or one past
// the last tab gives 0.
int CPalDataLayer::GetTabId(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= tabs.size()) return 0;
  return ParseDecimal(tabs[static_cast<std::size_t>(index)]->id);
}

// Searches tab by tab in load order; a control id that occurs on two tabs resolves to the first of
// them.
CPalControlInfo* CPalDataLayer::GetControlInfo(std::u16string_view id) {
  for (auto& t : tabs)
    if (CPalControlInfo* c = t->FindControl(id)) return c;
  return nullptr;
}

std::u16string CPalDataLayer::GetControlTypeCode(std::u16string_view id) {
  CPalControlInfo* c = GetControlInfo(id);
  return c ? c->type_code : std::u16string();
}

// With link_tables_on_use_ set, the first request parses the text and resets it, so later requests
// return the same table without parsing. The result points into the control and is null only for
// an unknown id.
CTable* CPalDataLayer::GetControlTable(std::u16string_view id) {
  CPalControlInfo* c = GetControlInfo(id);
  if (!c) return nullptr;
  if (link_tables_on_use_ && c->table_text) {
    if (!c->table_text->empty()) c->table.LoadFromText(*c->table_text);
    c->table_text.reset();
  }
  return &c->table;
}

// Compares the value texts as numbers and returns the label of the first match. Both misses return
// an empty text, but only an unknown control is reported through message_sink; an unknown value
// stays silent.
std::u16string CPalDataLayer::GetControlValueText(std::u16string_view id, int value) {
  CPalControlInfo* c = GetControlInfo(id);
  if (!c) {
    if (message_sink)
      message_sink(u"Control with ID " + plat::FromUtf8(std::to_string(ParseDecimal(id))) + u" does not exist.");
    return {};
  }
  for (const auto& v : c->values)
    if (ParseDecimal(v.value) == value) return v.label;
  return {};
}

// Uses find and not the index operator, which would insert an empty entry for an unknown name.
CSpecialDependency* CPalDataLayer::FindDependency(std::u16string_view name) {
  auto it = dependencies.find(std::u16string(name));
  return it == dependencies.end() ? nullptr : it->second.get();
}

CPaperSizeHandler* CPalDataLayer::GetPaperSizeHandler(std::u16string_view key) {
  // An empty key stands for "600,600"; the result is still null when the model has no table under
  // the key.
  return printer.FindPaperSizeHandler(key.empty() ? std::u16string_view(u"600,600") : key);
}
