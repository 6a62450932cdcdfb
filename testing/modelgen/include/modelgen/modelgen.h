// Writer of model data files for tests, benchmarks and the demo: turns a readable model
// description into the archive bytes, and can damage them on purpose. Its encoders are its
// own, kept apart from the engine's reader, so that one misreading cannot hide in both.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace modelgen {

// Low-level encoder of the archive's primitives and object records.
class ArchiveWriter {
 public:
  enum class Damage {
    kNone,
    kUnknownClass,        // the first class record names a class nobody knows
    kWrongSchema,         // the first class record carries schema 2
    kLongClassName,       // the first class record has a 64-character name
    kIndexOutOfRange,     // the first class reference becomes a reference past the table
    kClassIndexToObject,  // the first class reference names an object's index
  };
  bool wide_texts = false;   // every text in the UTF-16 form
  bool long_counts = false;  // every count with the 0xFFFF escape
  bool big_tags = false;     // every reference with the 0x7FFF tag
  Damage damage = Damage::kNone;

  std::vector<std::uint8_t> bytes;

  void Byte(std::uint8_t v) { bytes.push_back(v); }
  void Word(std::uint16_t v);
  void Dword(std::uint32_t v);
  void Qword(std::uint64_t v);
  void Int(std::int32_t v) { Dword(static_cast<std::uint32_t>(v)); }
  void Count(std::uint64_t n);
  // A text given in UTF-8; one-byte form when every character is below 0x100 and wide_texts
  // is off, else UTF-16.
  void Text(const std::string& utf8);
  void WideText(const std::u16string& text);
  void TextArray(const std::vector<std::string>& texts);
  // Object records. Begin writes the class record or class reference; the object's data follows.
  void Null() { Word(0); }
  void BackRef(std::uint32_t index);
  std::uint32_t BeginObject(const std::string& class_name);
  std::uint32_t last_object = 0;

 private:
  void ReferenceTag(std::uint32_t v);
  std::map<std::string, std::uint32_t> classes_;
  std::uint32_t next_index_ = 1;
  bool damaged_ = false;
};

struct StateDesc {
  // Class name; "" for the default class, "~" for a null record, "^" for a reference to the
  // last object, "&name" for a reference to the object labelled `name`.
  std::string cls;
  std::string label;  // names this object for later references
  std::string text;
  std::vector<StateDesc> children;
  std::vector<std::string> value_ids;  // group nodes
  std::string dep_text = "____NO_DEP_SET____";
};

struct ControlDesc {
  std::string id, type, reserved1, def;
  std::int32_t read_only = 0;
  std::vector<std::pair<std::string, std::string>> values;  // label, value
  std::string clients, triggers, pt_names, table_text, companions, comp_strings;
  std::int32_t profile = 0;
  std::string min, max;
  std::string table_id;
  bool text_started = false;
  std::vector<std::string> columns;
  std::vector<std::vector<StateDesc>> rows;
  // Per row: "" plain, "#name" labels the row, "&name" refers to a labelled row instead.
  std::vector<std::string> row_marks;
};

struct TabDesc {
  std::string id, name;
  std::vector<ControlDesc> controls;
};

struct PaperDesc {
  std::int32_t name_id = 0, paper_id = 0;
  std::string name;
  std::int32_t w = 0, l = 0, wd = 0, ld = 0, ml = 0, mr = 0, mt = 0, mb = 0;
};

struct SummaryEntry {
  std::int32_t control = 0, label = 0, label2 = 0;
  std::string text;
};
struct SummaryTab {
  std::int32_t heading = 0;
  std::vector<SummaryEntry> entries;
};

struct DependDesc {
  std::string key, name;
  std::string label;              // names the dependency object for later references
  std::string ref;                // the value is a reference to the dependency labelled so
  std::vector<StateDesc> groups;  // cls "CControlIDGroupState"
  std::vector<std::string> ids;
};

struct ModelDesc {
  std::string titles[3];
  std::vector<std::pair<std::string, std::vector<PaperDesc>>> paper_tables;
  std::int32_t model_setting = 0;
  std::int32_t copies = 1, colour = 0;
  std::vector<std::int32_t> caps_list;
  std::string files[7];
  std::string family, misc2;
  std::vector<SummaryTab> summary;
  std::vector<TabDesc> tabs;
  std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> staples;  // paper id, 80 bytes in file order
  std::vector<DependDesc> depends;
  std::vector<std::vector<std::int32_t>> watermarks;  // 12 each
  std::vector<std::pair<std::string, std::string>> media;
  std::vector<std::uint8_t> trailing;
  bool wide_texts = false, long_counts = false, big_tags = false;
};

// Class name of a cell for a control type code.
std::string StateClassForType(const std::string& type);

// Parses the line-based description (see the fixture models); false with a message naming
// the line on a mistake.
bool ParseModel(const std::string& text, ModelDesc& model, std::string& error);
std::vector<std::uint8_t> Encode(const ModelDesc& model, ArchiveWriter::Damage damage = ArchiveWriter::Damage::kNone);

}  // namespace modelgen
