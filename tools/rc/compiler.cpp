// mfprc's compiler: a script's statements into resources in the platform's binary layouts
// (string blocks, dialog templates, menus, bitmaps, icons, version blocks, raw data).
#include "mfprc.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

namespace mfprc {

namespace {

std::u16string U16(const std::string& s) {
  std::u16string u;
  AppendUtf8As16(&u, s);
  return u;
}
// Only a to z are raised, so accented letters in resource and class names keep their case.
std::u16string Upper16(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// One parsed control, kept in 64-bit numbers until Dialog writes it. The narrowing waits until
// then because the template formats differ in field order and in the width of the id.
struct Control {
  Key cls;  // atom or class name
  Key text;
  int64_t id = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0, ex_style = 0, help_id = 0;
};

// A recursive-descent parser over one token vector with the single cursor p_. Statement picks a
// handler by keyword, the handler consumes its own tokens, builds the payload in a Bytes buffer
// and appends a Resource to out_. Strings are the exception: StringTable only collects them in
// strings_, and FlushStrings turns them into resources once the script has been read. Errors are
// thrown as Error, so a failed compile yields no partial list.
class Compiler {
 public:
  Compiler(std::vector<Token> t, Preprocessor* pp, fs::path dir) : t_(std::move(t)), pp_(pp), dir_(std::move(dir)) {}

  // Good for one call: it uses up the tokens and moves the result out. FlushStrings has to come
  // last because one block of 16 strings may be filled from several STRINGTABLE statements.
  std::vector<Resource> Run() {
    while (!AtEnd()) Statement();
    FlushStrings();
    return std::move(out_);
  }

 private:
  // --- token helpers
  bool AtEnd() const { return p_ >= t_.size(); }
  // The end check makes a truncated script an error instead of a read past the vector. The Is...
  // helpers return false at the end, so a loop waiting for END goes on into its body and fails
  // there.
  const Token& Cur() const {
    if (AtEnd()) throw Error(Where() + ": unexpected end of script");
    return t_[p_];
  }
  // At the end of the script there is no current token, so the last one supplies the position.
  std::string Where() const { return p_ < t_.size() ? t_[p_].where : (t_.empty() ? "script" : t_.back().where); }
  [[noreturn]] void Fail(const std::string& m) const { throw Error(Where() + ": " + m); }
  // Keywords match in any case because the token is raised first; w itself must be passed in upper
  // case.
  bool IsWord(const char* w) const { return !AtEnd() && t_[p_].kind == Tok::Ident && Upper(t_[p_].text) == w; }
  bool IsPunct(const char* s) const { return !AtEnd() && t_[p_].kind == Tok::Punct && t_[p_].text == s; }
  bool Accept(const char* s) {
    if (IsPunct(s)) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(const char* s) {
    if (!Accept(s)) Fail(std::string("'") + s + "' expected");
  }
  bool Begin() {
    if (IsWord("BEGIN") || IsPunct("{")) {
      ++p_;
      return true;
    }
    return false;
  }
  bool End() {
    if (IsWord("END") || IsPunct("}")) {
      ++p_;
      return true;
    }
    return false;
  }
  void ExpectBegin() {
    if (!Begin()) Fail("BEGIN expected");
  }

  // The expression parser works on p_ itself, so the cursor stands behind the expression
  // afterwards.
  int64_t Number() {
    ExprParser e(t_, &p_);
    return e.Full();
  }
  std::u16string String() {
    if (AtEnd() || Cur().kind != Tok::String) Fail("string expected");
    std::u16string s = t_[p_++].str;
    while (!AtEnd() && t_[p_].kind == Tok::String) s += t_[p_++].str;  // adjacent literals join
    return s;
  }
  bool IsString() const { return !AtEnd() && t_[p_].kind == Tok::String; }
  bool StartsValue() const {
    if (AtEnd()) return false;
    const Token& k = t_[p_];
    return k.kind == Tok::Number || k.kind == Tok::String ||
           (k.kind == Tok::Punct && (k.text == "(" || k.text == "-" || k.text == "~")) ||
           (k.kind == Tok::Ident && (Upper(k.text) == "NOT"));
  }

  // Style: `defaults`, then terms joined by '|', "NOT x" clearing bits.
  uint32_t Style(uint32_t defaults) {
    // Terms apply from left to right, so NOT clears only what the defaults and earlier terms have
    // set. With defaults 0x50010000, "NOT 0x10000 | 0x2" goes to 0x50000000 and then to
    // 0x50000002. Each step parses a single term and not a full expression, which leaves the '|'
    // for this loop.
    uint64_t v = defaults;
    for (;;) {
      if (IsWord("NOT")) {
        ++p_;
        ExprParser e(t_, &p_);
        v &= ~static_cast<uint64_t>(e.UnaryOnly());
      } else {
        ExprParser e(t_, &p_);
        v |= static_cast<uint64_t>(e.Term());
      }
      if (!Accept("|")) break;
    }
    return static_cast<uint32_t>(v);
  }

  // A resource name or id: a number, a string, or a name that is not a defined symbol.
  Key NameOrId() {
    // Names are raised to upper case so that spellings differing only in case give the same
    // resource name. A quoted "5" stays a name, while a bare 5 becomes the number.
    if (IsString()) return Upper16(String());
    // NOT is left to the expression parser, since it is an operator and not a name.
    if (!AtEnd() && Cur().kind == Tok::Ident && !IsWord("NOT")) return Upper16(U16(t_[p_++].text));
    const int64_t v = Number();
    if (v < 0 || v > 0xFFFF) Fail("resource id out of range");
    return static_cast<uint16_t>(v);
  }

  // The first search directory that has the file wins. The error_code overload makes a directory
  // that can't be examined count as a miss, so the search goes on. A hit is also recorded as a
  // dependency, with an absolute path that holds from any working directory.
  fs::path FindFile(const std::u16string& name) {
    const std::string n = Utf16To8(name);
    for (const auto& d : pp_->SearchDirs(dir_)) {
      std::error_code ec;
      if (fs::is_regular_file(d / n, ec)) {
        pp_->AddDependency(fs::absolute(d / n));
        return d / n;
      }
    }
    Fail("cannot find file \"" + n + "\"");
  }
  std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) Fail("cannot read " + p.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // These words are accepted and dropped; they have no effect on the output.
  void SkipMemoryOptions() {
    static const std::set<std::string> opts = {"PRELOAD", "LOADONCALL",  "MOVEABLE", "FIXED",    "PURE",
                                               "IMPURE",  "DISCARDABLE", "SHARED",   "NONSHARED"};
    while (!AtEnd() && Cur().kind == Tok::Ident && opts.count(Upper(Cur().text))) ++p_;
  }
  // LANGUAGE, CHARACTERISTICS, VERSION before a resource's body.
  bool CommonOption(uint16_t* language) {
    // This sets the language of one resource through the caller's local copy and leaves language_
    // alone. The sublanguage goes above the ten bits of the primary language: "LANGUAGE 9, 1"
    // gives (1 << 10) | 9 = 0x0409.
    if (IsWord("LANGUAGE")) {
      ++p_;
      const int64_t l = Number();
      Expect(",");
      const int64_t s = Number();
      *language = static_cast<uint16_t>((s << 10) | l);
      return true;
    }
    // The value is parsed only to move past it and is not stored.
    if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
      ++p_;
      Number();
      return true;
    }
    return false;
  }

  // LANGUAGE and STRINGTABLE have no name in front and must be tested first, otherwise NameOrId
  // would take the keyword as a resource name. A LANGUAGE statement here holds for the resources
  // after it, up to the next one.
  void Statement() {
    if (IsWord("LANGUAGE")) {
      ++p_;
      const int64_t l = Number();
      Expect(",");
      const int64_t s = Number();
      language_ = static_cast<uint16_t>((s << 10) | l);
      return;
    }
    if (IsWord("STRINGTABLE")) {
      ++p_;
      StringTable();
      return;
    }
    const Key name = NameOrId();
    if (AtEnd()) Fail("resource type expected");
    // Empty when the type is a number or a string; no keyword below matches then, and the type is
    // parsed as one of the script's own.
    const std::string type = Cur().kind == Tok::Ident ? Upper(Cur().text) : "";
    if (type == "DIALOG" || type == "DIALOGEX") {
      ++p_;
      Dialog(name, type == "DIALOGEX");
      return;
    }
    if (type == "VERSIONINFO") {
      ++p_;
      VersionInfo(name);
      return;
    }
    if (type == "BITMAP") {
      ++p_;
      Bitmap(name);
      return;
    }
    if (type == "ICON") {
      ++p_;
      Icon(name);
      return;
    }
    if (type == "RCDATA") {
      ++p_;
      Data(name, uint16_t{10});
      return;
    }
    if (type == "MENU") {
      ++p_;
      Menu(name);
      return;
    }
    if (type == "MENUEX") {
      ++p_;
      MenuEx(name);
      return;
    }
    if (type == "ACCELERATORS") {
      ++p_;
      Accelerators(name);
      return;
    }
    if (type == "TOOLBAR") {
      ++p_;
      Toolbar(name);
      return;
    }
    // Without this test these words would pass as type names of the script's own, and the data
    // would be stored under a named type instead of the platform's numbered one.
    if (type == "CURSOR" || type == "FONT" || type == "MESSAGETABLE" || type == "TEXTINCLUDE" || type == "DLGINIT" ||
        type == "HTML") {
      Fail("resource type " + type + " is not supported");
    }
    // A type of the script's own: a number or a name.
    Key t;
    // A numeric type may be written as an expression in parentheses. Zero is refused, and 10 has
    // the same effect as RCDATA.
    if (Cur().kind == Tok::Number || IsPunct("(")) {
      const int64_t v = Number();
      if (v < 1 || v > 0xFFFF) Fail("resource type out of range");
      t = static_cast<uint16_t>(v);
    } else if (Cur().kind == Tok::Ident || Cur().kind == Tok::String) {
      t = NameOrId();
    } else {
      Fail("resource type expected");
    }
    Data(name, t);
  }

  // --- STRINGTABLE
  void StringTable() {
    uint16_t lang = language_;
    SkipMemoryOptions();
    // The condition does the work: options are consumed until the next token is none.
    while (CommonOption(&lang)) {
    }
    ExpectBegin();
    while (!End()) {
      const int64_t id = Number();
      if (id < 0 || id > 0xFFFF) Fail("string id out of range");
      Accept(",");
      const std::u16string s = String();
      // The length is stored in a WORD in front of the characters, which sets this limit.
      if (s.size() > 0xFFFF) Fail("string too long");
      // Tables are kept per language, so the same id may appear once in each language. The
      // duplicate check spans all STRINGTABLE statements of that language, not just the current
      // one.
      auto& table = strings_[lang];
      if (table.count(static_cast<uint16_t>(id))) Fail("string " + std::to_string(id) + " is defined twice");
      table[static_cast<uint16_t>(id)] = s;
    }
  }
  // The platform stores strings in blocks of 16 consecutive ids. The block's resource id is id /
  // 16 + 1 and the slot is id % 16: string 100 goes to block 7, slot 4. The slots hold pointers
  // into strings_, which must not change while this runs.
  void FlushStrings() {
    for (const auto& [lang, table] : strings_) {
      std::map<uint16_t, std::vector<const std::u16string*>> blocks;
      for (const auto& [id, s] : table) {
        auto& block = blocks[static_cast<uint16_t>((id >> 4) + 1)];
        // Sizes a new block to 16 empty slots; for a block already begun it changes nothing.
        block.resize(16, nullptr);
        block[id & 15] = &s;
      }
      for (const auto& [block_id, slots] : blocks) {
        Bytes b;
        for (const auto* s : slots) {
          // Unused slots still need their zero length, because a reader finds slot n by stepping
          // over the n strings before it. The strings carry no terminator. An empty string and an
          // undefined one look the same here.
          b.U16(s ? static_cast<uint32_t>(s->size()) : 0);
          if (s)
            for (char16_t c : *s) b.U16(c);
        }
        out_.push_back({uint16_t{6}, block_id, lang, std::move(b.b)});
      }
    }
  }

  // --- DIALOG / DIALOGEX
  void Dialog(const Key& name, bool ex) {
    // A LANGUAGE option changes only this copy.
    uint16_t lang = language_;
    SkipMemoryOptions();
    const int64_t x = Number();
    Expect(",");
    const int64_t y = Number();
    Expect(",");
    const int64_t cx = Number();
    Expect(",");
    const int64_t cy = Number();
    uint32_t help = 0;
    // Only the extended template has a field for a help id. In a plain DIALOG the comma stays
    // unread and ends in "BEGIN expected".
    if (ex && Accept(",")) help = static_cast<uint32_t>(Number());
    // Optional, so that "STYLE 0" can be told from no STYLE at all; only the latter gets the
    // default style.
    std::optional<uint32_t> style;
    uint32_t ex_style = 0;
    std::optional<std::u16string> caption;
    // An empty string is written as a single zero WORD, which means no menu and the standard
    // dialog class.
    Key menu = std::u16string(), cls = std::u16string();
    bool font = false;
    // Character set 1 is DEFAULT_CHARSET. Weight, italic and character set reach the output only
    // for DIALOGEX.
    int64_t point = 0, weight = 0, italic = 0, charset = 1;
    std::u16string face;
    // The options may come in any order, and the first word that is none of them ends the loop.
    for (;;) {
      if (CommonOption(&lang)) continue;
      if (IsWord("STYLE")) {
        ++p_;
        style = Style(0);
        continue;
      }
      if (IsWord("EXSTYLE")) {
        ++p_;
        ex_style = Style(0);
        continue;
      }
      if (IsWord("CAPTION")) {
        ++p_;
        caption = String();
        continue;
      }
      if (IsWord("MENU")) {
        ++p_;
        menu = NameOrId();
        continue;
      }
      if (IsWord("CLASS")) {
        ++p_;
        if (IsString()) cls = String();
        else {
          const int64_t v = Number();
          cls = static_cast<uint16_t>(v);
        }
        continue;
      }
      if (IsWord("FONT")) {
        ++p_;
        font = true;
        point = Number();
        Expect(",");
        face = String();
        // Weight, italic and character set are nested because a later one can be given only if
        // those before it are.
        if (ex && Accept(",")) {
          weight = Number();
          if (Accept(",")) {
            italic = Number();
            if (Accept(",")) charset = Number();
          }
        }
        continue;
      }
      break;
    }
    ExpectBegin();
    std::vector<Control> controls;
    while (!End()) controls.push_back(ControlStatement(ex));
    if (controls.size() > 0xFFFF) Fail("too many controls");

    // CAPTION and FONT add their bits even to an explicit STYLE. With no STYLE but both of these,
    // the result is 0x80880000 | 0x00C00000 | 0x40 = 0x80C80040.
    uint32_t s = style.value_or(0x80000000u | 0x00800000u | 0x00080000u);  // WS_POPUP | WS_BORDER | WS_SYSMENU
    if (caption) s |= 0x00C00000u;                                         // WS_CAPTION
    if (font) s |= 0x40u;                                                  // DS_SETFONT
    Bytes b;
    if (ex) {
      // Version 1 and the signature 0xFFFF mark an extended template. A plain one begins directly
      // with its style, and there the style comes before the extended style, not after it.
      b.U16(1);
      b.U16(0xFFFF);
      b.U32(help);
      b.U32(ex_style);
      b.U32(s);
    } else {
      b.U32(s);
      b.U32(ex_style);
    }
    b.U16(static_cast<uint32_t>(controls.size()));
    // The cast keeps the low 16 bits, so a negative position survives as two's complement: -5
    // becomes 0xFFFB.
    b.U16(static_cast<uint16_t>(x));
    b.U16(static_cast<uint16_t>(y));
    b.U16(static_cast<uint16_t>(cx));
    b.U16(static_cast<uint16_t>(cy));
    // Menu and class share one encoding: 0xFFFF followed by a number, or else a terminated string.
    // Menu, class and title must be written in this order even when they are empty.
    if (auto* id = std::get_if<uint16_t>(&menu)) {
      b.U16(0xFFFF);
      b.U16(*id);
    } else b.Text(std::get<std::u16string>(menu));
    if (auto* id = std::get_if<uint16_t>(&cls)) {
      b.U16(0xFFFF);
      b.U16(*id);
    } else b.Text(std::get<std::u16string>(cls));
    b.Text(caption.value_or(u""));
    // The style bit decides, not the FONT statement, because the bit is what tells a reader that
    // font fields follow. If STYLE sets 0x40 without a FONT, point size 0 and an empty face name
    // are written so that the controls still start where expected.
    if (s & 0x40u) {
      b.U16(static_cast<uint16_t>(point));
      if (ex) {
        b.U16(static_cast<uint16_t>(weight));
        b.U8(static_cast<uint8_t>(italic));
        b.U8(static_cast<uint8_t>(charset));
      }
      b.Text(face);
    }
    for (const auto& c : controls) {
      // Every control starts on a DWORD boundary. The texts before it have any length, so the
      // padding must be redone each time.
      b.Align4();
      if (ex) {
        b.U32(c.help_id);
        b.U32(c.ex_style);
        b.U32(c.style);
      } else {
        b.U32(c.style);
        b.U32(c.ex_style);
      }
      b.U16(static_cast<uint16_t>(c.x));
      b.U16(static_cast<uint16_t>(c.y));
      b.U16(static_cast<uint16_t>(c.cx));
      b.U16(static_cast<uint16_t>(c.cy));
      // The id is a DWORD in the extended layout and a WORD in the plain one; ControlStatement has
      // already checked it against the matching range.
      if (ex) b.U32(static_cast<uint32_t>(c.id));
      else b.U16(static_cast<uint16_t>(c.id));
      b.SzOrOrd(c.cls);
      b.SzOrOrd(c.text);
      b.U16(0);  // no creation data
    }
    out_.push_back({uint16_t{5}, name, lang, std::move(b.b)});
  }

  // A number stands for a resource instead of a text, as with the icon shown by an ICON control.
  Key ControlText() {
    if (IsString()) return String();
    const int64_t v = Number();
    return static_cast<uint16_t>(v);
  }
  // A control's class: a predefined class by atom, else its name.
  Key ClassKey() {
    std::u16string n;
    if (IsString()) {
      n = String();
    } else if (!AtEnd() && Cur().kind == Tok::Ident) {
      n = U16(t_[p_++].text);
    } else {
      const int64_t v = Number();
      return static_cast<uint16_t>(v);
    }
    // Template readers know these six classes by atom. The lookup ignores case, but a class not
    // found here is returned as the script spells it.
    static const std::map<std::u16string, uint16_t> atoms = {{u"BUTTON", 0x80},    {u"EDIT", 0x81},
                                                             {u"STATIC", 0x82},    {u"LISTBOX", 0x83},
                                                             {u"SCROLLBAR", 0x84}, {u"COMBOBOX", 0x85}};
    if (auto it = atoms.find(Upper16(n)); it != atoms.end()) return it->second;
    return n;
  }

  // Reads one control. CONTROL spells out class and style ahead of the position; the other
  // keywords take both from the table and allow a style only after the size. The keyword is
  // consumed before it is looked up.
  Control ControlStatement(bool ex) {
    if (AtEnd() || Cur().kind != Tok::Ident) Fail("control statement expected");
    const std::string kw = Upper(t_[p_++].text);
    constexpr uint32_t kChild = 0x40000000u | 0x10000000u;  // WS_CHILD | WS_VISIBLE
    constexpr uint32_t kTab = 0x00010000u, kGroup = 0x00020000u, kBorder = 0x00800000u;
    struct Kind {
      uint16_t atom;
      uint32_t style;
      bool text;  // takes a text first
    };
    // The base style of a keyword is its type bits plus its usual tab stop, group or border bit.
    // Keywords whose last member is false start directly with the id, so a text there would fail
    // as a number.
    static const std::map<std::string, Kind> kinds = {
        {"LTEXT", {0x82, 0x0 | kGroup, true}},
        {"RTEXT", {0x82, 0x2 | kGroup, true}},
        {"CTEXT", {0x82, 0x1 | kGroup, true}},
        {"ICON", {0x82, 0x3, true}},
        {"PUSHBUTTON", {0x80, 0x0 | kTab, true}},
        {"DEFPUSHBUTTON", {0x80, 0x1 | kTab, true}},
        {"CHECKBOX", {0x80, 0x2 | kTab, true}},
        {"AUTOCHECKBOX", {0x80, 0x3 | kTab, true}},
        {"RADIOBUTTON", {0x80, 0x4 | kTab, true}},
        {"AUTORADIOBUTTON", {0x80, 0x9 | kTab, true}},
        {"STATE3", {0x80, 0x5 | kTab, true}},
        {"AUTO3STATE", {0x80, 0x6 | kTab, true}},
        {"GROUPBOX", {0x80, 0x7, true}},
        {"PUSHBOX", {0x80, 0xA | kTab, true}},
        {"EDITTEXT", {0x81, 0x0 | kBorder | kTab, false}},
        {"COMBOBOX", {0x85, 0x1 | kTab, false}},
        {"LISTBOX", {0x83, 0x1 | kBorder, false}},
        {"SCROLLBAR", {0x84, 0x0, false}},
    };
    Control c;
    if (kw == "CONTROL") {
      c.text = ControlText();
      Expect(",");
      c.id = Number();
      Expect(",");
      c.cls = ClassKey();
      Expect(",");
      // The child and visible bits are defaults, so a script has to write NOT to get a hidden
      // control.
      c.style = Style(kChild);
      Expect(",");
      c.x = Number();
      Expect(",");
      c.y = Number();
      Expect(",");
      c.cx = Number();
      Expect(",");
      c.cy = Number();
      if (Accept(",")) {
        c.ex_style = Style(0);
        // The help id can follow only an extended style, and only in a DIALOGEX.
        if (ex && Accept(",")) c.help_id = static_cast<uint32_t>(Number());
      }
    } else {
      auto it = kinds.find(kw);
      if (it == kinds.end()) Fail("unknown control statement " + kw);
      const Kind& k = it->second;
      c.cls = k.atom;
      c.text = std::u16string();
      if (k.text) {
        c.text = ControlText();
        Expect(",");
      }
      c.id = Number();
      Expect(",");
      c.x = Number();
      Expect(",");
      c.y = Number();
      // Holds when no style is given. If one follows, Style starts over from the same defaults, so
      // "NOT 0x10000" on a PUSHBUTTON removes its tab stop.
      c.style = kChild | k.style;
      // Only here may the size be left out; width and height then stay 0.
      if (kw == "ICON") {
        // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
        if (Accept(",")) {
          c.cx = Number();
          Expect(",");
          c.cy = Number();
          if (Accept(",")) {
            c.style = Style(kChild | k.style);
            if (Accept(",")) c.ex_style = Style(0);
          }
        }
      } else {
        Expect(",");
        c.cx = Number();
        Expect(",");
        c.cy = Number();
        if (Accept(",")) {
          c.style = Style(kChild | k.style);
          if (Accept(",")) {
            c.ex_style = Style(0);
            if (ex && Accept(",")) c.help_id = static_cast<uint32_t>(Number());
          }
        }
      }
    }
    // The range covers both signed and unsigned spellings of the field. In a plain DIALOG, -1 and
    // 0xFFFF both pass and are stored as the same WORD.
    if (ex ? (c.id < -0x80000000LL || c.id > 0xFFFFFFFFLL) : (c.id < -0x8000 || c.id > 0xFFFF))
      Fail("control id out of range");
    return c;
  }

  // --- MENU: POPUP "text" [options] BEGIN ... END, MENUITEM "text", id [options],
  // MENUITEM SEPARATOR. Options (commas optional): CHECKED GRAYED INACTIVE MENUBARBREAK
  // MENUBREAK HELP.
  uint32_t MenuOptions() {
    static const std::map<std::string, uint32_t> opts = {{"CHECKED", 0x8},       {"GRAYED", 0x1},     {"INACTIVE", 0x2},
                                                         {"MENUBARBREAK", 0x20}, {"MENUBREAK", 0x40}, {"HELP", 0x4000}};
    uint32_t f = 0;
    for (;;) {
      // The comma before an option is read on trial. If no option follows it, the cursor goes
      // back, so the caller sees the comma as if it had not been touched.
      const std::size_t at = p_;
      Accept(",");
      if (!AtEnd() && Cur().kind == Tok::Ident)
        if (auto it = opts.find(Upper(Cur().text)); it != opts.end()) {
          f |= it->second;
          ++p_;
          continue;
        }
      p_ = at;
      return f;
    }
  }
  // Writes one level and calls itself for a pop-up, whose items directly follow its text. `last`
  // is an offset and not a pointer because the buffer may move as it grows.
  void MenuItems(Bytes& b, int depth) {
    // Bounds the recursion: Menu starts at depth 1, so 16 levels are accepted and the 17th fails.
    if (depth > 16) Fail("menus nested too deeply");
    ExpectBegin();
    std::size_t last = 0;
    bool any = false;
    while (!End()) {
      last = b.b.size();
      any = true;
      if (IsWord("POPUP")) {
        ++p_;
        // The script gives the text before the options, the layout wants the flags before the
        // text; hence the text is held in a variable.
        const std::u16string text = String();
        // 0x10 marks a pop-up. Such an item has no id field, unlike a MENUITEM.
        b.U16(MenuOptions() | 0x10);
        b.Text(text);
        MenuItems(b, depth + 1);
      } else if (IsWord("MENUITEM")) {
        ++p_;
        if (IsWord("SEPARATOR")) {
          ++p_;
          // A separator is an ordinary item with zero flags, zero id and an empty text, the last
          // being just its terminator.
          b.U16(0);
          b.U16(0);
          b.U16(0);
          continue;
        }
        const std::u16string text = String();
        Expect(",");
        const int64_t id = Number();
        if (id < 0 || id > 0xFFFF) Fail("menu item id out of range");
        b.U16(MenuOptions());
        b.U16(static_cast<uint32_t>(id));
        b.Text(text);
      } else {
        Fail("POPUP or MENUITEM expected");
      }
    }
    // Without an item there is nothing to carry the end mark, and `last` would point at data of
    // the level above.
    if (!any) Fail("a menu or pop-up without items");
    // This has to wait for END, since only then is the last item known. Nested levels have
    // appended behind it, but its offset still holds. A final pop-up with flags 0x0010 ends up as
    // 0x0090.
    b.Put16At(last, (b.b[last] | (b.b[last + 1] << 8)) | 0x80u);  // MF_END on the level's last item
  }
  void Menu(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {
    }
    Bytes b;
    b.U16(0);
    b.U16(0);  // MENUHEADER: version 0, no extra header
    MenuItems(b, 1);
    out_.push_back({uint16_t{4}, name, lang, std::move(b.b)});
  }

  // --- MENUEX: POPUP "text" [, id [, type [, state [, help id]]]] BEGIN ... END,
  // MENUITEM "text" [, id [, type [, state]]] and MENUITEM SEPARATOR; the numbers are MFT_*
  // and MFS_* values (expressions). The layout: a header (version 1, offset 4, help id 0),
  // then per item on a DWORD boundary its type, state and id, a WORD with 0x01 for a pop-up
  // and 0x80 for a level's last item, the text, and for a pop-up its help id (on a DWORD
  // boundary) and its items.
  void MenuExItems(Bytes& b, int depth) {
    // Same scheme as MenuItems, with records of fixed fields, so the end mark sits inside the
    // record and not at its start.
    if (depth > 16) Fail("menus nested too deeply");
    ExpectBegin();
    std::size_t last = 0;
    bool any = false;
    while (!End()) {
      any = true;
      const bool popup = IsWord("POPUP");
      if (!popup && !IsWord("MENUITEM")) Fail("POPUP or MENUITEM expected");
      ++p_;
      std::u16string text;
      int64_t v[4] = {0, 0, 0, 0};  // id, type, state, help id
      if (!popup && IsWord("SEPARATOR")) {
        ++p_;
        v[1] = 0x800;  // MFT_SEPARATOR
      } else {
        text = String();
        // Values fill up from the left until a comma is missing; the rest stay 0. Only a pop-up
        // takes the fourth, the help id.
        for (int i = 0; i < (popup ? 4 : 3) && Accept(","); ++i) v[i] = Number();
      }
      if (v[0] < -0x80000000LL || v[0] > 0xFFFFFFFFLL) Fail("menu item id out of range");
      for (int i = 1; i < 4; ++i)
        if (v[i] < 0 || v[i] > 0xFFFFFFFFLL) Fail("menu item type, state or help id out of range");
      // The padding must come before `last` is taken. Otherwise the end mark would be placed
      // relative to the padding and miss its WORD.
      b.Align4();
      last = b.b.size();
      b.U32(static_cast<uint32_t>(v[1]));
      b.U32(static_cast<uint32_t>(v[2]));
      b.U32(static_cast<uint32_t>(v[0]));
      b.U16(popup ? 0x01 : 0);
      b.Text(text);
      if (popup) {
        b.Align4();
        b.U32(static_cast<uint32_t>(v[3]));
        MenuExItems(b, depth + 1);
      }
    }
    if (!any) Fail("a menu or pop-up without items");
    // Type, state and id take 12 bytes, so the flag WORD is at offset 12. It is read back and
    // combined so that the 0x01 of a pop-up is kept: 0x01 becomes 0x81.
    b.Put16At(last + 12, (b.b[last + 12] | (b.b[last + 13] << 8)) | 0x80u);  // the level's last item
  }
  void MenuEx(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {
    }
    Bytes b;
    b.U16(1);
    // The offset counts from behind this field to the first item and so skips the four bytes of
    // the help id.
    b.U16(4);
    b.U32(0);  // the menu's help id
    MenuExItems(b, 1);
    out_.push_back({uint16_t{4}, name, lang, std::move(b.b)});
  }

  // --- ACCELERATORS: event, id [, ASCII|VIRTKEY] [, NOINVERT] [, ALT] [, SHIFT] [, CONTROL].
  // The event is a character ("a", "^C" for Ctrl+C) or a number (a key code with VIRTKEY).
  void Accelerators(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {
    }
    ExpectBegin();
    Bytes b;
    while (!End()) {
      uint32_t key = 0;
      bool from_text = false;
      if (IsString()) {
        const std::u16string s = String();
        // A caret and one character give a control code, the distance from '@': "^c" is raised to
        // 'C', and 67 - 64 = 3. The accepted range '@' to '_' yields 0 to 31. A lone "^" has
        // length 1 and is taken as a plain character below.
        if (s.size() == 2 && s[0] == u'^') {
          const char16_t c = s[1] >= u'a' && s[1] <= u'z' ? static_cast<char16_t>(s[1] - 32) : s[1];
          if (c < u'@' || c > u'_') Fail("control character ^" + Utf16To8(s.substr(1)) + " is not valid");
          key = static_cast<uint32_t>(c - u'@');
        } else if (s.size() == 1) {
          key = s[0];
          from_text = true;
        } else {
          Fail("an accelerator's character is one letter or ^letter");
        }
      } else {
        const int64_t v = Number();
        if (v < 0 || v > 0xFFFF) Fail("accelerator key out of range");
        key = static_cast<uint32_t>(v);
      }
      Expect(",");
      const int64_t id = Number();
      if (id < 0 || id > 0xFFFF) Fail("accelerator id out of range");
      uint32_t flags = 0;
      bool virtkey = false, ascii = false;
      // The options may come in any order, so the rules on their combination are checked after the
      // loop.
      while (Accept(",")) {
        if (AtEnd() || Cur().kind != Tok::Ident) Fail("accelerator option expected");
        const std::string w = Upper(t_[p_++].text);
        if (w == "VIRTKEY") virtkey = true;
        else if (w == "ASCII") ascii = true;
        else if (w == "NOINVERT") flags |= 0x02;
        else if (w == "SHIFT") flags |= 0x04;
        else if (w == "CONTROL") flags |= 0x08;
        else if (w == "ALT") flags |= 0x10;
        else Fail("unknown accelerator option " + w);
      }
      if (virtkey && ascii) Fail("an accelerator is ASCII or VIRTKEY, not both");
      if (virtkey) {
        flags |= 0x01;
        // Only a key written as text is raised, 'a' (97) to 65. The number 97 must stay, because
        // as a virtual key it is a different key, numeric pad 1.
        if (from_text && key >= u'a' && key <= u'z') key -= 32;  // key codes of letters are upper case
      } else if (flags & 0x0C) {
        Fail("SHIFT and CONTROL need VIRTKEY");
      }
      // An entry is four WORDs, the fourth being padding.
      b.U16(flags);
      b.U16(key);
      b.U16(static_cast<uint32_t>(id));
      b.U16(0);
    }
    if (b.b.empty()) Fail("an accelerator table without entries");
    // With 8 bytes to an entry, size - 8 is the low flag byte of the last one. The check for an
    // empty table must come first, or the index would wrap.
    b.b[b.b.size() - 8] |= 0x80;  // the last entry
    out_.push_back({uint16_t{9}, name, lang, std::move(b.b)});
  }

  // --- TOOLBAR cx, cy BEGIN BUTTON id | SEPARATOR ... END (the class library's layout).
  void Toolbar(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    const int64_t cx = Number();
    Expect(",");
    const int64_t cy = Number();
    if (cx < 1 || cx > 0xFFFF || cy < 1 || cy > 0xFFFF) Fail("tool bar button size out of range");
    while (CommonOption(&lang)) {
    }
    ExpectBegin();
    std::vector<uint16_t> ids;
    while (!End()) {
      if (IsWord("SEPARATOR")) {
        ++p_;
        // Id 0 stands for a separator in the layout, which is why BUTTON ids below start at 1.
        ids.push_back(0);
        continue;
      }
      if (!IsWord("BUTTON")) Fail("BUTTON or SEPARATOR expected");
      ++p_;
      const int64_t id = Number();
      if (id < 1 || id > 0xFFFF) Fail("tool bar button id out of range");
      ids.push_back(static_cast<uint16_t>(id));
    }
    if (ids.size() > 0xFFFF) Fail("too many tool bar buttons");
    Bytes b;
    b.U16(1);
    b.U16(static_cast<uint32_t>(cx));
    b.U16(static_cast<uint32_t>(cy));
    b.U16(static_cast<uint32_t>(ids.size()));
    for (auto id : ids) b.U16(id);
    out_.push_back({uint16_t{241}, name, lang, std::move(b.b)});
  }

  // --- VERSIONINFO
  struct VNode {
    // One node of the version tree. value_length counts characters including the NUL for text but
    // bytes for binary data, so it can't be derived from value.size() alone.
    std::u16string key;
    bool text = false;
    std::vector<uint8_t> value;  // text: UTF-16 with NUL
    uint16_t value_length = 0;
    std::vector<VNode> children;
  };
  // Writes a node and its children depth first. The length is known only at the end, so a zero
  // holds its place. A key "K" with the text "ab" takes 6 + 4 bytes, 2 of padding and 6 of value:
  // length 18, value length 3.
  static void WriteNode(Bytes& b, const VNode& n) {
    // The padding in front of a node lies before `start`. It therefore counts towards the parent's
    // length but not the node's own.
    b.Align4();
    const std::size_t start = b.b.size();
    b.U16(0);
    b.U16(n.value_length);
    b.U16(n.text ? 1 : 0);
    b.Text(n.key);
    b.Align4();
    b.b.insert(b.b.end(), n.value.begin(), n.value.end());
    for (const auto& c : n.children) WriteNode(b, c);
    const std::size_t len = b.b.size() - start;
    if (len > 0xFFFF) throw Error("version block too large");
    b.Put16At(start, static_cast<uint32_t>(len));
  }
  // Reads one BEGIN ... END body. BLOCK recurses into a body of its own, while VALUE ends in a
  // list of items; the order of the script is kept.
  std::vector<VNode> VersionBlock() {
    std::vector<VNode> nodes;
    ExpectBegin();
    while (!End()) {
      VNode n;
      if (IsWord("BLOCK")) {
        ++p_;
        n.key = String();
        n.text = true;
        n.children = VersionBlock();
      } else if (IsWord("VALUE")) {
        ++p_;
        n.key = String();
        std::vector<std::variant<std::u16string, std::pair<uint32_t, bool>>> items;
        while (Accept(",")) {
          if (IsString()) items.emplace_back(String());
          else {
            // The L suffix must be read off the token before Number moves past it. It decides
            // between a DWORD and a WORD: "0x409, 1200" takes two WORDs and a value length of 4.
            const bool is_long = !AtEnd() && Cur().kind == Tok::Number && Cur().is_long;
            items.emplace_back(std::pair<uint32_t, bool>(static_cast<uint32_t>(Number()), is_long));
          }
        }
        // A VALUE without items counts as binary with length 0, not as an empty text.
        const bool all_text =
            !items.empty() && std::all_of(items.begin(), items.end(), [](auto& v) { return v.index() == 0; });
        Bytes v;
        if (all_text) {
          std::u16string s;
          for (auto& i : items) s += std::get<0>(i);
          // Scripts often end a text with an explicit \0. Text adds a terminator itself, so one is
          // dropped here, and "1.0\0" and "1.0" give the same bytes.
          if (!s.empty() && s.back() == 0) s.pop_back();
          v.Text(s);
          n.text = true;
          n.value_length = static_cast<uint16_t>(s.size() + 1);
        } else {
          for (auto& i : items) {
            // In a mixed list the value is binary, and each string keeps a terminator of its own.
            if (i.index() == 0) {
              for (char16_t c : std::get<0>(i)) v.U16(c);
              v.U16(0);
            } else if (std::get<1>(i).second) v.U32(std::get<1>(i).first);
            else v.U16(std::get<1>(i).first);
          }
          n.value_length = static_cast<uint16_t>(v.b.size());
        }
        n.value = std::move(v.b);
      } else {
        Fail("BLOCK or VALUE expected");
      }
      nodes.push_back(std::move(n));
    }
    return nodes;
  }
  void VersionInfo(const Key& name) {
    // The 13 DWORDs of VS_FIXEDFILEINFO, starting with its signature and structure version. Fields
    // the script doesn't set stay 0, among them the last two, the file date, for which there is no
    // statement.
    uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u};
    uint16_t lang = language_;
    // Packs up to four numbers into two DWORDs, with missing ones as 0: "1,2,3,4" gives 0x00010002
    // and 0x00030004.
    auto four = [&](uint32_t* ms, uint32_t* ls) {
      uint32_t parts[4] = {0, 0, 0, 0};
      parts[0] = static_cast<uint32_t>(Number());
      for (int i = 1; i < 4 && Accept(","); ++i) parts[i] = static_cast<uint32_t>(Number());
      *ms = (parts[0] << 16) | (parts[1] & 0xFFFF);
      *ls = (parts[2] << 16) | (parts[3] & 0xFFFF);
    };
    for (;;) {
      if (CommonOption(&lang)) continue;
      if (IsWord("FILEVERSION")) {
        ++p_;
        four(&fixed[2], &fixed[3]);
        continue;
      }
      if (IsWord("PRODUCTVERSION")) {
        ++p_;
        four(&fixed[4], &fixed[5]);
        continue;
      }
      if (IsWord("FILEFLAGSMASK")) {
        ++p_;
        fixed[6] = static_cast<uint32_t>(Number());
        continue;
      }
      if (IsWord("FILEFLAGS")) {
        ++p_;
        fixed[7] = static_cast<uint32_t>(Number());
        continue;
      }
      if (IsWord("FILEOS")) {
        ++p_;
        fixed[8] = static_cast<uint32_t>(Number());
        continue;
      }
      if (IsWord("FILETYPE")) {
        ++p_;
        fixed[9] = static_cast<uint32_t>(Number());
        continue;
      }
      if (IsWord("FILESUBTYPE")) {
        ++p_;
        fixed[10] = static_cast<uint32_t>(Number());
        continue;
      }
      break;
    }
    VNode root;
    root.key = u"VS_VERSION_INFO";
    Bytes fv;
    for (uint32_t v : fixed) fv.U32(v);
    root.value = std::move(fv.b);
    // 13 DWORDs of 4 bytes; this must change together with the size of `fixed`.
    root.value_length = 52;
    root.children = VersionBlock();
    Bytes b;
    WriteNode(b, root);
    out_.push_back({uint16_t{16}, name, lang, std::move(b.b)});
  }

  // --- BITMAP, ICON, RCDATA and types of the script's own
  void Bitmap(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {
    }
    const fs::path file = FindFile(String());
    auto data = ReadFile(file);
    // The smallest acceptable file is the 14-byte file header and a 12-byte core header. The size
    // is tested first so that the two signature bytes exist when they are read.
    if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M') Fail(file.string() + " is not a bitmap file");
    data.erase(data.begin(), data.begin() + 14);  // the file header is not part of the resource
    out_.push_back({uint16_t{2}, name, lang, std::move(data)});
  }
  // Splits an icon file into one resource per image and a group resource that lists them. The
  // script's name goes to the group, and the images get running numbers.
  void Icon(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {
    }
    const fs::path file = FindFile(String());
    const auto d = ReadFile(file);
    // Little-endian reads without a bounds check; the size tests below have to come before any use
    // of them.
    auto u16 = [&](std::size_t o) { return static_cast<uint32_t>(d[o] | (d[o + 1] << 8)); };
    auto u32 = [&](std::size_t o) { return u16(o) | (u16(o + 2) << 16); };
    // The second WORD is 1 for icons, so a cursor file, which has 2 there, is refused.
    if (d.size() < 6 || u16(0) != 0 || u16(2) != 1) Fail(file.string() + " is not an icon file");
    const uint32_t count = u16(4);
    if (count == 0 || d.size() < 6 + 16 * std::size_t{count}) Fail(file.string() + " is damaged");
    Bytes group;
    group.U16(0);
    group.U16(1);
    group.U16(count);
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t e = 6 + 16 * std::size_t{i};
      const uint32_t size = u32(e + 8), off = u32(e + 12);
      // Testing the offset first keeps the subtraction from wrapping; adding offset and size in 32
      // bits could overflow and let a bad entry pass.
      if (off > d.size() || size > d.size() - off) Fail(file.string() + " is damaged");
      // The counter runs through the whole script, so the images of a second ICON statement don't
      // take the ids of the first.
      const uint16_t id = next_icon_id_++;
      out_.push_back({uint16_t{3}, id, lang, std::vector<uint8_t>(d.begin() + off, d.begin() + off + size)});
      // A group entry is the file's directory entry with the 4-byte file offset replaced by the
      // 2-byte resource id, 14 bytes instead of 16. These four bytes are width, height, colour
      // count and a reserved byte.
      for (int k = 0; k < 4; ++k) group.U8(d[e + static_cast<std::size_t>(k)]);
      group.U16(u16(e + 4));
      group.U16(u16(e + 6));
      group.U32(size);
      group.U16(id);
    }
    out_.push_back({uint16_t{14}, name, lang, std::move(group.b)});
  }
  // Takes either a file, stored byte for byte, or a list of strings and numbers between BEGIN and
  // END. RCDATA and the script's own types both come here.
  void Data(const Key& name, const Key& type) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {
    }
    if (IsString()) {
      out_.push_back({type, name, lang, ReadFile(FindFile(String()))});
      return;
    }
    ExpectBegin();
    Bytes b;
    while (!End()) {
      if (IsString()) {
        // Taken before String moves the cursor. Adjacent literals are joined, and the first one
        // decides the width of the whole.
        const bool wide = Cur().wide;
        // No terminator is added; a script that needs one writes \0 itself.
        const std::u16string s = String();
        if (wide)
          for (char16_t c : s) b.U16(c);
        else
          for (char c : Utf16To8(s)) b.U8(static_cast<uint8_t>(c));
      } else {
        const bool is_long = Cur().kind == Tok::Number && Cur().is_long;
        // Without an L suffix a number is written as a WORD and loses its upper half: 0x12345 is
        // stored as 0x2345.
        const auto v = static_cast<uint32_t>(Number());
        if (is_long) b.U32(v);
        else b.U16(v);
      }
      Accept(",");
    }
    out_.push_back({type, name, lang, std::move(b.b)});
  }

  std::vector<Token> t_;
  // The next unread token. The expression parser advances it too, through a pointer.
  std::size_t p_ = 0;
  // Not owned; it must outlive the compiler, because FindFile uses it for the search path and the
  // dependencies.
  Preprocessor* pp_;
  fs::path dir_;
  // US English until the script has a LANGUAGE statement.
  uint16_t language_ = 0x0409;
  uint16_t next_icon_id_ = 1;
  // Language, then string id, then text. The ordered maps make the order of the string resources
  // independent of the order in the script.
  std::map<uint16_t, std::map<uint16_t, std::u16string>> strings_;
  std::vector<Resource> out_;
};

}  // namespace

std::vector<Resource> Compile(std::vector<Token> tokens, Preprocessor* pp, fs::path dir) {
  Compiler c(std::move(tokens), pp, std::move(dir));
  return c.Run();
}

}  // namespace mfprc
