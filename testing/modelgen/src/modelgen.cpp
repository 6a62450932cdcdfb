/*
 * Parses a line-based model description into a ModelDesc and encodes that as little-endian archive
 * bytes. ParseModel walks the lines and remembers the current control, summary and dependency, so
 * the order of lines decides what belongs to what. Encode then makes one forward pass over the
 * model and appends to a single ArchiveWriter. Classes and objects share one index counter there,
 * so the order in which records are begun fixes every later reference. Labels resolve only to
 * objects already written.
 */
#include "modelgen/modelgen.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "plat/utf8.h"

namespace modelgen {

// ---- encoder

void ArchiveWriter::Word(std::uint16_t v) {
  // Low byte first: 0x1234 becomes 34 12. The wider integers are built on this, so they are
  // little-endian too.
  Byte(static_cast<std::uint8_t>(v));
  Byte(static_cast<std::uint8_t>(v >> 8));
}
void ArchiveWriter::Dword(std::uint32_t v) {
  Word(static_cast<std::uint16_t>(v));
  Word(static_cast<std::uint16_t>(v >> 16));
}
void ArchiveWriter::Qword(std::uint64_t v) {
  Dword(static_cast<std::uint32_t>(v));
  Dword(static_cast<std::uint32_t>(v >> 32));
}

// Each size is used only below its own all-ones value, since that value announces the next larger
// size. So 5 is 05 00, and 65535 is FF FF followed by FF FF 00 00. With long_counts even 5 takes
// the escape: FF FF 05 00 00 00.
void ArchiveWriter::Count(std::uint64_t n) {
  if (n < 0xFFFF && !long_counts) return Word(static_cast<std::uint16_t>(n));
  Word(0xFFFF);
  if (n < 0xFFFFFFFFull) return Dword(static_cast<std::uint32_t>(n));
  Dword(0xFFFFFFFFu);
  Qword(n);
}

// Length of a one-byte text, in growing sizes: 5 is 05, 255 is FF FF 00, and 300 is FF 2C 01.
static void LengthPrefix(ArchiveWriter& w, std::uint64_t n) {
  if (n < 0xFF) return w.Byte(static_cast<std::uint8_t>(n));
  w.Byte(0xFF);
  // The limit is 0xFFFE, not 0xFFFF, because FF followed by the word 0xFFFE is the marker that
  // opens a UTF-16 text. A length of 65534 therefore moves on to the 32-bit form.
  if (n < 0xFFFE) return w.Word(static_cast<std::uint16_t>(n));
  w.Word(0xFFFF);
  if (n < 0xFFFFFFFFull) return w.Dword(static_cast<std::uint32_t>(n));
  w.Dword(0xFFFFFFFFu);
  w.Qword(n);
}

// The length counts 16-bit units, so a character outside the basic plane counts as two. "A"
// becomes FF FE FF 01 41 00: marker, length, unit.
void ArchiveWriter::WideText(const std::u16string& t) {
  Byte(0xFF);
  Word(0xFFFE);
  // After the marker a 16-bit length of 0xFFFE is a plain length.
  if (t.size() < 0xFF) {
    Byte(static_cast<std::uint8_t>(t.size()));
  } else {
    Byte(0xFF);
    if (t.size() < 0xFFFF) {
      Word(static_cast<std::uint16_t>(t.size()));
    } else {
      Word(0xFFFF);
      Dword(static_cast<std::uint32_t>(t.size()));
    }
  }
  for (char16_t c : t) Word(c);
}

// Chooses the form for the whole text: a single unit of 0x100 or more turns all of it to UTF-16.
// "é" is U+00E9 and stays narrow as 01 E9. An empty text is the one byte 00, or FF FE FF 00 with
// wide_texts.
void ArchiveWriter::Text(const std::string& utf8) {
  std::u16string t = plat::Utf8ToUtf16(utf8);
  bool narrow = !wide_texts;
  for (char16_t c : t) narrow = narrow && c < 0x100;
  if (!narrow) return WideText(t);
  LengthPrefix(*this, t.size());
  for (char16_t c : t) Byte(static_cast<std::uint8_t>(c));
}

void ArchiveWriter::TextArray(const std::vector<std::string>& texts) {
  Count(texts.size());
  for (const auto& t : texts) Text(t);
}

// Packs a reference into one word when it can, moving the class flag from bit 31 to bit 15: object
// 5 is 0x0005, class 5 (0x80000005) is 0x8005.
void ArchiveWriter::ReferenceTag(std::uint32_t v) {
  // v: an object index, or a class index with bit 31 set.
  std::uint32_t index = v & 0x7FFFFFFFu;
  // Index 0x7FFF must take the long form as well: as a short object reference it would equal the
  // escape tag, and as a class reference it would equal 0xFFFF, which opens a class record.
  if (big_tags || index >= 0x7FFF) {
    Word(0x7FFF);
    Dword(v);
  } else {
    Word(static_cast<std::uint16_t>(((v >> 16) & 0x8000) | index));
  }
}

// Uses up no index and leaves last_object alone, as no new object comes into being.
void ArchiveWriter::BackRef(std::uint32_t index) { ReferenceTag(index); }

// Starts an object and returns its index, which callers keep for labels. A class seen for the
// first time takes an index of its own before the object does: a first "CRow" gets class index 1
// and object index 2, and the next "CRow" writes the reference 0x8001 and becomes object 3.
std::uint32_t ArchiveWriter::BeginObject(const std::string& class_name) {
  auto it = classes_.find(class_name);
  if (it == classes_.end()) {
    std::string name = class_name;
    std::uint16_t schema = 1;
    // damaged_ limits the damage to one place in the file; everything after it is encoded
    // normally.
    if (!damaged_) {
      if (damage == Damage::kUnknownClass) name = "CNoSuchClass", damaged_ = true;
      if (damage == Damage::kWrongSchema) schema = 2, damaged_ = true;
      if (damage == Damage::kLongClassName) name = std::string(64, 'C'), damaged_ = true;
    }
    Word(0xFFFF);
    Word(schema);
    Word(static_cast<std::uint16_t>(name.size()));
    for (char c : name) Byte(static_cast<std::uint8_t>(c));
    // Registered under the requested name even if a damaged one was written, so later objects of
    // this class still find it and write a reference.
    classes_[class_name] = next_index_++;
  } else {
    std::uint32_t cls = it->second;
    if (!damaged_ && damage == Damage::kIndexOutOfRange) {
      damaged_ = true;
      // Returns without taking an index, so the numbering of later objects does not count this
      // record.
      ReferenceTag(next_index_ + 5);  // an object index nobody has used
      return last_object;
    }
    if (!damaged_ && damage == Damage::kClassIndexToObject && last_object != 0) {
      damaged_ = true;
      // The class bit is set on an index that belongs to an object, so the reference has a valid
      // shape but the wrong kind of target.
      ReferenceTag(0x80000000u | last_object);
    } else {
      ReferenceTag(0x80000000u | cls);
    }
  }
  // Must come after the class branch, so that a new class gets the lower index.
  last_object = next_index_++;
  return last_object;
}

// ---- model encoding

std::string StateClassForType(const std::string& t) {
  // Types not listed, including the empty one that TypeOf gives for an unknown id, fall through to
  // CStaticState.
  if (t == "CMB" || t == "MCMB") return "CComboState";
  if (t == "LST") return "CListState";
  if (t == "CHK") return "CCheckState";
  if (t == "EDT") return "CEditState";
  if (t == "SCRBAR") return "CScrollbarState";
  if (t == "SLBAR") return "CSliderBarState";
  if (t == "RDB") return "CRadioState";
  if (t == "BUT" || t == "MBUT") return "CCommandButtonState";
  if (t == "DCMB") return "CDynamicComboState";
  if (t == "CEDT") return "CCalcEditState";
  return "CStaticState";
}

namespace {

// Holds the model by reference, so the model must outlive the encoder. The label map is shared by
// cells, rows and dependencies: a label set in one can be used from the others.
struct Encoder {
  const ModelDesc& m;
  ArchiveWriter w;
  std::map<std::string, std::uint32_t> labels;  // object index of each labelled object

  void Reference(const std::string& label) {
    auto it = labels.find(label);
    // A label is known only once its object has been begun, so a reference ahead of its target
    // ends here too.
    if (it == labels.end()) throw std::runtime_error("reference to unknown label " + label);
    w.BackRef(it->second);
  }
  void Label(const std::string& label, std::uint32_t index) {
    // A label used twice moves to the newer object; references already written keep the older
    // index.
    if (!label.empty()) labels[label] = index;
  }

  // Searches all tabs, since a table may name a control from another tab. The first match wins.
  std::string TypeOf(const std::string& id) {
    for (const auto& t : m.tabs)
      for (const auto& c : t.controls)
        if (c.id == id) return c.type;
    return "";
  }

  // Writes one node and then its children, depth first. The three reference and null forms return
  // early, with no text or children after them. The label is set before the children are written,
  // so a descendant can refer back to its ancestor.
  void State(const StateDesc& s, const std::string& default_class) {
    if (s.cls == "~") return w.Null();
    // The last object begun may be the enclosing one: in the first cell of a row, "^" points to
    // the row itself.
    if (s.cls == "^") return w.BackRef(w.last_object);
    if (!s.cls.empty() && s.cls[0] == '&') return Reference(s.cls.substr(1));
    std::string cls = s.cls.empty() ? default_class : s.cls;
    Label(s.label, w.BeginObject(cls));
    w.Text(s.text);
    w.Count(s.children.size());
    for (const auto& c : s.children) State(c, "CStaticState");
    // Tests the resolved class, so the two extra fields follow at any depth where this class is
    // used, not just for top groups.
    if (cls == "CControlIDGroupState") {
      w.Text(s.dep_text);
      w.TextArray(s.value_ids);
    }
  }

  // The order of the calls is the file layout, so a field moved or left out shifts everything
  // behind it. The literal zeros and empty texts hold the places of fields for which ControlDesc
  // has no member.
  void Control(const ControlDesc& c) {
    w.Text(c.id);
    w.Text(c.type);
    w.Text(c.reserved1);
    w.Text(c.def);
    w.Int(0);
    w.Int(0);
    w.Int(c.read_only);
    // Written as a 32-bit integer, so long_counts does not affect it, while the columns and rows
    // below go through Count.
    w.Int(static_cast<std::int32_t>(c.values.size()));
    for (const auto& [label, value] : c.values) {
      w.Text(label);
      w.Text(value);
    }
    w.Text("");  // reserved value
    w.Text("");
    w.Text("");
    w.Text(c.clients);
    w.Text(c.triggers);
    w.Text(c.pt_names);
    w.Text(c.table_text);
    w.Text(c.companions);
    w.Text(c.comp_strings);
    w.Int(0);
    w.Int(c.profile);
    w.Text(c.min);
    w.Text(c.max);
    // decision table
    w.Text(c.table_id);
    w.TextArray(c.columns);
    w.Count(c.rows.size());
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      const auto& row = c.rows[r];
      // A mark list shorter than the rows is allowed; rows beyond its end are plain.
      const std::string mark = r < c.row_marks.size() ? c.row_marks[r] : "";
      if (!mark.empty() && mark[0] == '&') {
        // A repeated row is just the reference, without a cell count or cells.
        Reference(mark.substr(1));
        continue;
      }
      std::uint32_t index = w.BeginObject("CRow");
      // Labelled before its cells are written, which keeps the row's own index and not that of a
      // cell.
      if (!mark.empty()) Label(mark.substr(1), index);
      w.Count(row.size());
      // A cell without a class takes it from the control its column names: for a column whose
      // control has type "CMB" it is CComboState. Cells past the last column become CStaticState.
      for (std::size_t i = 0; i < row.size(); ++i)
        State(row[i], StateClassForType(i < c.columns.size() ? TypeOf(c.columns[i]) : ""));
    }
  }

  // Writes the whole file in its fixed order. Tabs come before dependencies, so a dependency may
  // refer to objects labelled in a decision table, but not the other way round.
  void Run() {
    for (const auto& t : m.titles) w.Text(t);
    w.Int(static_cast<std::int32_t>(m.paper_tables.size()));
    for (const auto& [key, papers] : m.paper_tables) {
      w.Text(key);
      w.Int(static_cast<std::int32_t>(papers.size()));
      for (const auto& p : papers) {
        w.Int(p.name_id);
        w.Int(p.paper_id);
        w.Text(p.name);
        for (std::int32_t v : {p.w, p.l, p.wd, p.ld, p.ml, p.mr, p.mt, p.mb}) w.Int(v);
      }
    }
    w.Text("");
    w.Text("");
    w.Int(m.model_setting);
    w.Text("");
    w.Text("");
    w.Int(0);
    w.Int(m.copies);
    w.Text("");
    w.Int(m.colour);
    w.Int(0);
    w.Int(0);
    w.Int(0);
    w.Int(static_cast<std::int32_t>(m.caps_list.size()));
    for (auto v : m.caps_list) w.Int(v);
    for (const auto& f : m.files) w.Text(f);
    w.Text(m.family);
    w.Text(m.misc2);
    w.Int(static_cast<std::int32_t>(m.summary.size()));
    for (const auto& s : m.summary) {
      w.Int(static_cast<std::int32_t>(s.entries.size()));
      w.Int(0);
      w.Int(s.heading);
      w.Text("");
      for (const auto& e : s.entries) {
        w.Int(e.control);
        w.Int(e.label);
        w.Int(e.label2);
        w.Text(e.text);
      }
    }
    w.Int(static_cast<std::int32_t>(m.tabs.size()));
    for (const auto& t : m.tabs) {
      w.Text(t.id);
      w.Text(t.name);
      w.Int(static_cast<std::int32_t>(t.controls.size()));
      for (const auto& c : t.controls) Control(c);
    }
    w.Int(static_cast<std::int32_t>(m.staples.size()));
    // Two passes over the same list: first the data blocks of all entries, then all their paper
    // ids. The blocks carry no length, so their fixed size of 80 bytes is what keeps the ids in
    // place.
    for (const auto& s : m.staples)
      for (std::uint8_t b : s.second) w.Byte(b);
    for (const auto& s : m.staples) w.Int(s.first);
    w.Count(m.depends.size());
    for (const auto& d : m.depends) {
      w.Text(d.key);
      // The key is written for a reference too; only the object's name, groups and ids are left
      // out.
      if (!d.ref.empty()) {
        Reference(d.ref);
        continue;
      }
      Label(d.label, w.BeginObject("CStapleAndHolePunchDependency"));
      w.Text(d.name);
      w.Count(d.groups.size());
      for (const auto& g : d.groups) State(g, "CControlIDGroupState");
      w.TextArray(d.ids);
    }
    w.Int(static_cast<std::int32_t>(m.watermarks.size()));
    for (const auto& wm : m.watermarks)
      for (auto v : wm) w.Int(v);
    w.Int(static_cast<std::int32_t>(m.media.size()));
    for (const auto& [first, name] : m.media) {
      w.Text(first);
      w.Text(name);
    }
    // Raw bytes with no count before them.
    for (auto b : m.trailing) w.Byte(b);
  }
};

// Gives one piece more than there are separators, and keeps empty ones: "a,,b" gives "a", "" and
// "b", and an empty string gives one empty piece, not an empty list.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : s) {
    if (c == sep) {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  out.push_back(piece);
  return out;
}

// Skips everything that is not a hex digit, so bytes may be grouped freely: "0A 1b" gives 0x0A and
// 0x1B. A single digit left at the end is dropped.
std::vector<std::uint8_t> Hex(const std::string& h) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : h)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Reads one table cell. "#top:@CListState:x" is first stripped of its label, then the rest is read
// by a second call, giving label "top", class CListState and text "x". Plain text leaves the class
// empty for Control to fill in from the column.
StateDesc Cell(const std::string& text) {
  StateDesc s;
  if (!text.empty() && text[0] == '#') {  // "#name:cell" labels the cell
    auto colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error("label without ':' in " + text);
    s = Cell(text.substr(colon + 1));
    s.label = text.substr(1, colon - 1);
    return s;
  }
  if (text == "~" || text == "^" || (!text.empty() && text[0] == '&')) {
    s.cls = text;
  } else if (!text.empty() && text[0] == '@') {
    auto colon = text.find(':');
    // Without a colon the length is still huge, so substr takes all the rest as the class name and
    // the text stays empty.
    s.cls = text.substr(1, colon - 1);
    s.text = colon == std::string::npos ? "" : text.substr(colon + 1);
  } else {
    s.text = text;
  }
  return s;
}

}  // namespace

std::vector<std::uint8_t> Encode(const ModelDesc& model, ArchiveWriter::Damage damage) {
  // The writer's switches must be set before Run, whose very first text already depends on them. A
  // damage kind takes effect only if its record occurs: the two index kinds need a class that is
  // used at least twice.
  Encoder e{model, {}};
  e.w.wide_texts = model.wide_texts;
  e.w.long_counts = model.long_counts;
  e.w.big_tags = model.big_tags;
  e.w.damage = damage;
  e.Run();
  return e.w.bytes;
}

// Adds to the model as it reads, so after a failure the model holds the lines up to the mistake.
bool ParseModel(const std::string& text, ModelDesc& m, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // These point at the newest element of their vectors and are set again after each push_back,
  // which may move the elements.
  ControlDesc* control = nullptr;
  SummaryTab* summary = nullptr;
  DependDesc* depend = nullptr;
  std::vector<StateDesc*> levels;  // levels[0]: the current group
  try {
    while (std::getline(in, line)) {
      // Blank and comment lines count too, so the number in a message matches the text file.
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line[b] == '#') continue;
      std::string body = line.substr(b);
      std::string word = body.substr(0, body.find(' '));
      // Drops exactly one space after the keyword; further spaces stay part of the rest, which
      // matters for lines that use it whole.
      std::string rest = body.size() > word.size() ? body.substr(word.size() + 1) : "";
      std::istringstream args(rest);
      // Reads all remaining words of the line, so positional arguments must be taken first. Only
      // the first '=' separates, so a value may contain more of them but no blanks; a repeated key
      // keeps the last value.
      auto kv = [&](std::map<std::string, std::string>& out) {
        std::string item;
        while (args >> item) {
          auto eq = item.find('=');
          if (eq == std::string::npos) throw std::runtime_error("expected key=value: " + item);
          out[item.substr(0, eq)] = item.substr(eq + 1);
        }
      };
      if (word == "option") {
        if (rest == "wide-texts") m.wide_texts = true;
        else if (rest == "escape-counts") m.long_counts = true;
        else if (rest == "big-tags") m.big_tags = true;
        else throw std::runtime_error("unknown option " + rest);
      } else if (word == "title") {
        int n;
        args >> n;
        if (n < 1 || n > 3) throw std::runtime_error("title number 1 to 3");
        std::string t;
        std::getline(args >> std::ws, t);
        m.titles[n - 1] = t;
      } else if (word == "paper") {
        std::string key;
        PaperDesc p;
        args >> key >> p.name_id >> p.paper_id >> p.w >> p.l >> p.wd >> p.ld >> p.ml >> p.mr >> p.mt >> p.mb;
        // Checked before the name is read, which makes the name optional: the 11 fields are the
        // key and ten numbers.
        if (!args) throw std::runtime_error("paper needs 11 fields");
        args >> p.name;
        // A linear search in a vector keeps the tables in the order their keys first appear, and
        // lines of one table need not stand together.
        auto it = m.paper_tables.begin();
        for (; it != m.paper_tables.end(); ++it)
          if (it->first == key) break;
        if (it == m.paper_tables.end()) {
          m.paper_tables.push_back({key, {}});
          it = m.paper_tables.end() - 1;
        }
        it->second.push_back(p);
      } else if (word == "general") {
        args >> m.model_setting;
      } else if (word == "caps") {
        // "caps 2 1 7 8" sets copies to 2 and colour to 1, and adds 7 and 8 to the list.
        args >> m.copies >> m.colour;
        std::int32_t v;
        while (args >> v) m.caps_list.push_back(v);
      } else if (word == "files") {
        auto parts = Split(rest, '|');
        // Names past the seventh are ignored, and missing ones stay as they were.
        for (std::size_t i = 0; i < 7 && i < parts.size(); ++i) m.files[i] = parts[i];
      } else if (word == "misc") {
        args >> m.family >> m.misc2;
      } else if (word == "summary") {
        m.summary.push_back({});
        summary = &m.summary.back();
        args >> summary->heading;
      } else if (word == "entry") {
        if (!summary) throw std::runtime_error("entry outside summary");
        SummaryEntry e;
        args >> e.control >> e.label >> e.label2 >> e.text;
        summary->entries.push_back(e);
      } else if (word == "tab") {
        m.tabs.push_back({});
        args >> m.tabs.back().id;
        std::getline(args >> std::ws, m.tabs.back().name);
        // Table lines after a new tab need a new control; the old pointer must not carry over from
        // the previous tab.
        control = nullptr;
      } else if (word == "control") {
        if (m.tabs.empty()) throw std::runtime_error("control outside a tab");
        m.tabs.back().controls.push_back({});
        control = &m.tabs.back().controls.back();
        args >> control->id >> control->type;
        std::map<std::string, std::string> o;
        kv(o);
        // Reading an absent key through [] gives an empty text, which is the wanted default.
        // Numbers ask count() first, as std::stoi throws on an empty string.
        control->def = o["default"];
        control->read_only = o.count("readonly") ? std::stoi(o["readonly"]) : 0;
        control->clients = o["clients"];
        control->triggers = o["triggers"];
        control->pt_names = o["ptnames"];
        control->companions = o["companions"];
        control->comp_strings = o["compstrings"];
        control->profile = o.count("profile") ? std::stoi(o["profile"]) : 0;
        control->min = o["min"];
        control->max = o["max"];
        // Without this test an absent list would split into one empty piece and fail the check for
        // a colon.
        if (!o["values"].empty())
          for (const auto& v : Split(o["values"], ',')) {
            auto c = v.find(':');
            if (c == std::string::npos) throw std::runtime_error("value label:value expected");
            control->values.push_back({v.substr(0, c), v.substr(c + 1)});
          }
      } else if (word == "text" || word == "tableid" || word == "columns" || word == "row") {
        if (!control) throw std::runtime_error(word + " outside a control");
        if (word == "text") {
          // Lines are joined with "\n"; a bare "text" adds an empty line.
          if (control->text_started) control->table_text += "\n";
          control->table_text += rest;
          control->text_started = true;
        } else if (word == "tableid") {
          control->table_id = rest;
        } else if (word == "columns") {
          control->columns = Split(rest, ',');
        } else {
          // "row #name cells" labels the row; "row &name" (one word, no comma) repeats a
          // labelled row.
          std::string mark, cells = rest;
          std::string first = rest.substr(0, rest.find(' '));
          // A comma or colon in the first word means it is cell data: "#a:x,y" labels only the
          // first cell, while "#a x,y" labels the row.
          if (!first.empty() && (first[0] == '#' || first[0] == '&') && first.find(',') == std::string::npos &&
              first.find(':') == std::string::npos) {
            mark = first;
            cells = rest.size() > mark.size() ? rest.substr(mark.size() + 1) : "";
          }
          std::vector<StateDesc> row;
          if (mark.empty() || mark[0] == '#')
            for (const auto& c : Split(cells, ',')) row.push_back(Cell(c));
          control->rows.push_back(row);
          // Keeps the marks parallel to the rows, with one mark for each, empty for a plain row.
          control->row_marks.resize(control->rows.size() - 1);
          control->row_marks.push_back(mark);
        }
      } else if (word == "staple") {
        std::int32_t paper;
        std::string hex;
        args >> paper;
        std::getline(args, hex);
        auto bytes = Hex(hex);
        // Run writes these blocks without a length, so another size would shift everything after
        // them.
        if (bytes.size() != 80) throw std::runtime_error("staple row needs 80 bytes");
        m.staples.push_back({paper, bytes});
      } else if (word == "depend") {
        m.depends.push_back({});
        depend = &m.depends.back();
        args >> depend->key;
        std::map<std::string, std::string> o;
        kv(o);
        depend->name = o.count("name") ? o["name"] : depend->key;
        depend->label = o["label"];
        depend->ref = o["ref"];
        depend->ids = Split(o["ids"], ',');
        // The old pointers lead into the previous dependency. With no levels left, a node line
        // before the next group fails the depth check.
        levels.clear();
      } else if (word == "group") {
        if (!depend) throw std::runtime_error("group outside depend");
        std::map<std::string, std::string> o;
        kv(o);
        StateDesc g;
        g.cls = "CControlIDGroupState";
        g.text = "____CONTROLID_GROUP_STATE____";
        g.value_ids = Split(o["values"], ',');
        if (o.count("dep")) g.dep_text = o["dep"];
        depend->groups.push_back(g);
        // Taken from the stored group, not the local copy, so that nodes are added to the model.
        levels.assign(1, &depend->groups.back());
      } else if (word == "node") {
        // "node depth class text [#label]" or "node depth &label" (a reference).
        std::size_t depth;
        std::string cls, t, label;
        args >> depth >> cls;
        // A reference stands alone and takes neither text nor label.
        if (cls.empty() || cls[0] != '&') args >> t >> label;
        // A node may go at most one level below the one before it: after a node of depth 1 there
        // are two levels, so depth 1 or 2 is accepted and 3 is not.
        if (depth < 1 || depth > levels.size()) throw std::runtime_error("node depth out of order");
        StateDesc s;
        s.cls = cls;
        // "-" stands for an empty text, which a blank-separated word could not express.
        s.text = t == "-" ? "" : t;
        if (!label.empty()) {
          if (label[0] != '#') throw std::runtime_error("node label must start with '#'");
          s.label = label.substr(1);
        }
        // Cuts back to the parent before adding the child. The deeper pointers lead into the
        // parent's children, which the push_back may move.
        levels.resize(depth);
        levels.back()->children.push_back(s);
        levels.push_back(&levels.back()->children.back());
      } else if (word == "watermark") {
        std::vector<std::int32_t> v(12, 0);
        for (auto& x : v) args >> x;
        if (!args) throw std::runtime_error("watermark needs 12 numbers");
        m.watermarks.push_back(v);
      } else if (word == "media") {
        std::string first, name;
        args >> first;
        std::getline(args >> std::ws, name);
        m.media.push_back({first, name});
      } else if (word == "trailing") {
        auto bytes = Hex(rest);
        // Several such lines add up in order.
        m.trailing.insert(m.trailing.end(), bytes.begin(), bytes.end());
      } else {
        throw std::runtime_error("unknown line " + word);
      }
    }
  } catch (const std::exception& e) {
    // Also catches what the standard conversions throw, so a bad number is reported with its line
    // as well.
    error = "line " + std::to_string(number) + ": " + e.what();
    return false;
  }
  return true;
}

}  // namespace modelgen
