// mfprc: the layer's resource compiler. Reads a resource script in the platform's .rc
// notation and writes a C++ source that holds the compiled resources (string blocks, dialog
// templates, bitmaps, icons, version blocks, raw data) in the platform's binary layouts, as
// one blob in the section "mfp_rsrc", registered with the loader when the object is loaded.
//
//   mfprc -o out.cpp [-d out.d] [-I dir]... [-D NAME[=VALUE]]... script.rc
//
// Errors name the file and line and end the run with status 1; nothing is written then.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kPrelude =
#include "prelude.inc"
    ;

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------
// Tokens

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;       // identifier or punctuation; raw text for numbers
  uint32_t value = 0;     // numbers
  bool is_long = false;   // number with an L suffix
  bool wide = false;      // L"..."
  std::u16string str;     // string contents, escapes resolved
  std::string where;      // "file:line"
};

void AppendUtf8As16(std::u16string* out, const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) { cp = c & 7; extra = 3; }
    else if (c >= 0xE0) { cp = c & 15; extra = 2; }
    else if (c >= 0xC0) { cp = c & 31; extra = 1; }
    else if (c >= 0x80) { cp = 0xFFFD; }
    ++i;
    for (int k = 0; k < extra; ++k) {
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) { cp = 0xFFFD; break; }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
      ++i;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
}

std::string Utf16To8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 63))); }
    else if (cp < 0x10000) { out.push_back(static_cast<char>(0xE0 | (cp >> 12))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63))); out.push_back(static_cast<char>(0x80 | (cp & 63))); }
    else { out.push_back(static_cast<char>(0xF0 | (cp >> 18))); out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 63))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63))); out.push_back(static_cast<char>(0x80 | (cp & 63))); }
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits one logical line (comments already removed) into tokens.
std::vector<Token> Lex(const std::string& line, const std::string& where) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto fail = [&](const std::string& m) { throw Error(where + ": " + m); };
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') { ++i; continue; }
    Token t;
    t.where = where;
    const bool wide_str = (c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"';
    if (c == '"' || wide_str) {
      t.kind = Tok::String;
      t.wide = wide_str;
      i += wide_str ? 2 : 1;
      std::string bytes;  // narrow: UTF-8 source text
      std::u16string units;
      auto flush = [&] { AppendUtf8As16(&units, bytes); bytes.clear(); };
      bool closed = false;
      while (i < line.size()) {
        char d = line[i];
        if (d == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') { bytes.push_back('"'); i += 2; continue; }
          ++i;
          closed = true;
          break;
        }
        if (d == '\\' && i + 1 < line.size()) {
          const char e = line[i + 1];
          i += 2;
          switch (e) {
            case 'n': bytes.push_back('\n'); break;
            case 't': bytes.push_back('\t'); break;
            case 'r': bytes.push_back('\r'); break;
            case 'a': bytes.push_back('\a'); break;
            case 'b': bytes.push_back('\b'); break;
            case 'f': bytes.push_back('\f'); break;
            case 'v': bytes.push_back('\v'); break;
            case '\\': bytes.push_back('\\'); break;
            case '"': bytes.push_back('"'); break;
            case '\'': bytes.push_back('\''); break;
            case 'x': case 'X': {
              uint32_t v = 0;
              int n = 0;
              const int max = t.wide ? 4 : 2;
              while (n < max && i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                v = v * 16 + static_cast<uint32_t>(std::stoi(std::string(1, line[i]), nullptr, 16));
                ++i; ++n;
              }
              if (!n) fail("bad \\x escape");
              flush();
              units.push_back(static_cast<char16_t>(v));
              break;
            }
            default:
              if (e >= '0' && e <= '7') {
                uint32_t v = static_cast<uint32_t>(e - '0');
                int n = 1;
                while (n < (t.wide ? 6 : 3) && i < line.size() && line[i] >= '0' && line[i] <= '7') {
                  v = v * 8 + static_cast<uint32_t>(line[i] - '0');
                  ++i; ++n;
                }
                flush();
                units.push_back(static_cast<char16_t>(v));
              } else {
                // An unknown escape keeps its backslash.
                bytes.push_back('\\');
                bytes.push_back(e);
              }
          }
          continue;
        }
        bytes.push_back(d);
        ++i;
      }
      if (!closed) fail("unterminated string");
      flush();
      t.str = std::move(units);
      out.push_back(std::move(t));
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Tok::Number;
      std::size_t j = i;
      uint64_t v = 0;
      if (c == '0' && j + 1 < line.size() && (line[j + 1] == 'x' || line[j + 1] == 'X')) {
        j += 2;
        std::size_t start = j;
        while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j]))) {
          v = v * 16 + static_cast<uint64_t>(std::stoi(std::string(1, line[j]), nullptr, 16));
          ++j;
        }
        if (j == start) fail("bad number");
      } else if (c == '0') {
        while (j < line.size() && line[j] >= '0' && line[j] <= '7') v = v * 8 + static_cast<uint64_t>(line[j++] - '0');
      } else {
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) v = v * 10 + static_cast<uint64_t>(line[j++] - '0');
      }
      while (j < line.size() && std::strchr("lLuU", line[j])) {
        if (line[j] == 'l' || line[j] == 'L') t.is_long = true;
        ++j;
      }
      if (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) fail("bad number");
      if (v > 0xFFFFFFFFull) fail("number out of range");
      t.value = static_cast<uint32_t>(v);
      t.text = line.substr(i, j - i);
      i = j;
      out.push_back(std::move(t));
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
      t.kind = Tok::Ident;
      t.text = line.substr(i, j - i);
      i = j;
      out.push_back(std::move(t));
      continue;
    }
    t.kind = Tok::Punct;
    static const char* two[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
    t.text = std::string(1, c);
    for (const char* p : two) {
      if (line.compare(i, 2, p) == 0) { t.text = p; break; }
    }
    i += t.text.size();
    out.push_back(std::move(t));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Preprocessor: #include, #define (object-like; function-like ones are kept out of the
// way), #undef, #if/#ifdef/#ifndef/#elif/#else/#endif, #pragma (ignored), #error.

class Preprocessor {
 public:
  Preprocessor(std::vector<fs::path> include_dirs) : include_dirs_(std::move(include_dirs)) {}

  void Define(const std::string& name, const std::string& value) {
    macros_[name] = Lex(value, "<command line>");
  }
  void RunText(const std::string& text, const std::string& name, bool directives_only) {
    Process(text, name, fs::path(), directives_only);
  }
  void RunFile(const fs::path& file, bool directives_only) {
    Process(ReadSource(file), file.string(), file.parent_path(), directives_only);
  }
  std::vector<Token>& tokens() { return out_; }
  const std::set<fs::path>& dependencies() const { return deps_; }
  std::vector<fs::path> SearchDirs(const fs::path& current) const {
    std::vector<fs::path> dirs;
    if (!current.empty()) dirs.push_back(current);
    dirs.insert(dirs.end(), include_dirs_.begin(), include_dirs_.end());
    return dirs;
  }
  void AddDependency(const fs::path& p) { deps_.insert(p); }

 private:
  static std::string ReadSource(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(file.string() + ": cannot be read");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xFE) {
      std::u16string u;
      for (std::size_t i = 2; i + 1 < s.size(); i += 2)
        u.push_back(static_cast<char16_t>(static_cast<unsigned char>(s[i]) | (static_cast<unsigned char>(s[i + 1]) << 8)));
      return Utf16To8(u);
    }
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
    return s;
  }

  // Removes comments, joins continued lines; keeps line numbers (a joined line leaves
  // empty lines behind it).
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    bool in_block = false;
    std::size_t pending = 0;  // continuations joined into the current line
    auto newline = [&] {
      for (; pending; --pending) lines.emplace_back();
      lines.emplace_back();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (in_block) {
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') { in_block = false; ++i; }
        else if (c == '\n') newline();
        continue;
      }
      std::string& l = lines.back();
      if (c == '"') {
        // A string literal is copied whole ("" and \" are quotes inside it).
        l.push_back(c);
        for (++i; i < text.size() && text[i] != '\n'; ++i) {
          l.push_back(text[i]);
          if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') { l.push_back(text[++i]); continue; }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') { l.push_back(text[++i]); continue; }
            break;
          }
        }
        if (i < text.size() && text[i] == '\n') newline();
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') { in_block = true; ++i; l.push_back(' '); continue; }
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') { ++i; ++pending; l.push_back(' '); continue; }
      if (c == '\\' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') { i += 2; ++pending; l.push_back(' '); continue; }
      if (c == '\n') { newline(); continue; }
      l.push_back(c);
    }
    return lines;
  }

  bool Active() const {
    for (const auto& c : conds_)
      if (!c.active) return false;
    return true;
  }

  std::vector<Token> Expand(const std::vector<Token>& in, std::set<std::string>& busy, bool keep_defined) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Token& t = in[i];
      if (keep_defined && t.kind == Tok::Ident && t.text == "defined") {
        // defined NAME / defined(NAME): evaluated here, before expansion.
        std::size_t j = i + 1;
        bool paren = j < in.size() && in[j].text == "(";
        if (paren) ++j;
        if (j >= in.size() || in[j].kind != Tok::Ident) throw Error(t.where + ": bad defined()");
        Token n;
        n.kind = Tok::Number;
        n.value = macros_.count(in[j].text) ? 1 : 0;
        n.where = t.where;
        out.push_back(n);
        i = j + (paren ? 1 : 0);
        continue;
      }
      if (t.kind == Tok::Ident && macros_.count(t.text) && !busy.count(t.text)) {
        busy.insert(t.text);
        auto e = Expand(macros_[t.text], busy, keep_defined);
        busy.erase(t.text);
        for (auto& x : e) x.where = t.where;
        out.insert(out.end(), e.begin(), e.end());
        continue;
      }
      out.push_back(t);
    }
    return out;
  }

  uint32_t EvalCondition(const std::vector<Token>& toks, const std::string& where);

  void Process(const std::string& text, const std::string& name, const fs::path& dir, bool directives_only) {
    if (++depth_ > 32) throw Error(name + ": includes nested too deeply");
    const auto lines = Lines(text);
    const std::size_t base_conds = conds_.size();
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string where = name + ":" + std::to_string(n + 1);
      const std::string& line = lines[n];
      std::size_t p = line.find_first_not_of(" \t");
      if (p != std::string::npos && line[p] == '#') {
        Directive(line.substr(p + 1), where, dir);
        continue;
      }
      if (directives_only || !Active()) continue;
      auto toks = Lex(line, where);
      std::set<std::string> busy;
      auto expanded = Expand(toks, busy, false);
      out_.insert(out_.end(), expanded.begin(), expanded.end());
    }
    if (conds_.size() != base_conds) throw Error(name + ": #if without #endif");
    --depth_;
  }

  void Directive(const std::string& rest, const std::string& where, const fs::path& dir) {
    auto toks = Lex(rest, where);
    if (toks.empty()) return;
    const std::string d = toks[0].text;
    std::vector<Token> args(toks.begin() + 1, toks.end());
    if (d == "ifdef" || d == "ifndef") {
      if (args.empty() || args[0].kind != Tok::Ident) throw Error(where + ": #" + d + " needs a name");
      bool def = macros_.count(args[0].text) > 0;
      bool on = d == "ifdef" ? def : !def;
      conds_.push_back({on, on});
      return;
    }
    if (d == "if") {
      bool on = Active() ? EvalCondition(args, where) != 0 : false;
      conds_.push_back({on, on});
      return;
    }
    if (d == "elif") {
      if (conds_.empty()) throw Error(where + ": #elif without #if");
      auto& c = conds_.back();
      if (c.taken) { c.active = false; return; }
      conds_.pop_back();
      bool on = Active() ? EvalCondition(args, where) != 0 : false;
      conds_.push_back({on, on});
      return;
    }
    if (d == "else") {
      if (conds_.empty()) throw Error(where + ": #else without #if");
      auto& c = conds_.back();
      c.active = !c.taken;
      c.taken = true;
      return;
    }
    if (d == "endif") {
      if (conds_.empty()) throw Error(where + ": #endif without #if");
      conds_.pop_back();
      return;
    }
    if (!Active()) return;
    if (d == "define") {
      if (args.empty() || args[0].kind != Tok::Ident) throw Error(where + ": #define needs a name");
      const std::string name = args[0].text;
      // A function-like macro ("NAME(" without a space) is not used by scripts: skipped.
      std::size_t at = rest.find("define") + 6;
      at = rest.find_first_not_of(" \t", at);
      if (at != std::string::npos && at + name.size() < rest.size() && rest[at + name.size()] == '(') return;
      macros_[name] = std::vector<Token>(args.begin() + 1, args.end());
      return;
    }
    if (d == "undef") {
      if (!args.empty()) macros_.erase(args[0].text);
      return;
    }
    if (d == "include") {
      std::string file;
      bool system = false;
      if (!args.empty() && args[0].kind == Tok::String) {
        file = Utf16To8(args[0].str);
      } else {
        const auto lt = rest.find('<'), gt = rest.find('>');
        if (lt == std::string::npos || gt == std::string::npos || gt < lt) throw Error(where + ": bad #include");
        file = rest.substr(lt + 1, gt - lt - 1);
        system = true;
      }
      for (const auto& d2 : SearchDirs(dir)) {
        fs::path p = d2 / file;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
          deps_.insert(fs::absolute(p));
          const std::string ext = Upper(p.extension().string());
          const bool header = ext == ".H" || ext == ".HPP" || ext == ".HH" || ext == ".C" || ext == ".CPP";
          RunFile(p, header);
          return;
        }
      }
      // The platform's own headers (styles, ids, versions) are built in.
      static const std::set<std::string> builtin = {"WINDOWS.H", "WINRES.H", "AFXRES.H", "WINRESRC.H", "COMMCTRL.H",
                                                    "WINUSER.H", "WINVER.H", "VERRSRC.H", "WINNT.H", "DLGS.H",
                                                    "NTVERP.H", "COMMON.VER", "RICHEDIT.H", "WINUSER.RH"};
      if (builtin.count(Upper(fs::path(file).filename().string()))) return;
      (void)system;
      throw Error(where + ": cannot find include file \"" + file + "\"");
    }
    if (d == "pragma" || d == "line") return;
    if (d == "error") throw Error(where + ": #error" + rest.substr(rest.find("error") + 5));
    throw Error(where + ": unknown directive #" + d);
  }

  struct Cond {
    bool active;
    bool taken;
  };
  std::vector<fs::path> include_dirs_;
  std::map<std::string, std::vector<Token>> macros_;
  std::vector<Cond> conds_;
  std::vector<Token> out_;
  std::set<fs::path> deps_;
  int depth_ = 0;

  friend class ExprParser;
};

// Integer expressions over tokens: | & + - * / % << >> ~ - ! NOT, comparisons, parentheses.
class ExprParser {
 public:
  ExprParser(const std::vector<Token>& t, std::size_t* pos) : t_(t), p_(*pos), pos_(pos) {}
  ~ExprParser() { *pos_ = p_; }

  int64_t Full() { return Or(); }
  // One term of a style expression: everything but '|' at the top level.
  int64_t Term() { return And(); }
  int64_t UnaryOnly() { return Unary(); }

 private:
  const Token* Peek() const { return p_ < t_.size() ? &t_[p_] : nullptr; }
  bool Is(const char* punct) const { auto* k = Peek(); return k && k->kind == Tok::Punct && k->text == punct; }
  [[noreturn]] void Fail(const std::string& m) const {
    throw Error((p_ < t_.size() ? t_[p_].where : (t_.empty() ? std::string("?") : t_.back().where)) + ": " + m);
  }
  int64_t Or() {
    int64_t v = And();
    while (Is("|") || Is("||")) {
      const bool logical = Peek()->text == "||";
      ++p_;
      const int64_t r = And();
      v = logical ? (v || r) : (v | r);
    }
    return v;
  }
  int64_t And() {
    int64_t v = Cmp();
    while (Is("&") || Is("&&")) {
      const bool logical = Peek()->text == "&&";
      ++p_;
      const int64_t r = Cmp();
      v = logical ? (v && r) : (v & r);
    }
    return v;
  }
  int64_t Cmp() {
    int64_t v = Shift();
    for (;;) {
      if (Is("==")) { ++p_; v = v == Shift(); }
      else if (Is("!=")) { ++p_; v = v != Shift(); }
      else if (Is("<")) { ++p_; v = v < Shift(); }
      else if (Is(">")) { ++p_; v = v > Shift(); }
      else if (Is("<=")) { ++p_; v = v <= Shift(); }
      else if (Is(">=")) { ++p_; v = v >= Shift(); }
      else return v;
    }
  }
  int64_t Shift() {
    int64_t v = Add();
    for (;;) {
      if (Is("<<")) { ++p_; v = static_cast<int64_t>(static_cast<uint64_t>(v) << (Add() & 31)); }
      else if (Is(">>")) { ++p_; v = v >> (Add() & 31); }
      else return v;
    }
  }
  int64_t Add() {
    int64_t v = Mul();
    for (;;) {
      if (Is("+")) { ++p_; v += Mul(); }
      else if (Is("-")) { ++p_; v -= Mul(); }
      else return v;
    }
  }
  int64_t Mul() {
    int64_t v = Unary();
    for (;;) {
      if (Is("*")) { ++p_; v *= Unary(); }
      else if (Is("/") || Is("%")) {
        const bool div = Peek()->text == "/";
        ++p_;
        const int64_t r = Unary();
        if (r == 0) Fail("division by zero");
        v = div ? v / r : v % r;
      } else return v;
    }
  }
  int64_t Unary() {
    if (Is("-")) { ++p_; return -Unary(); }
    if (Is("+")) { ++p_; return Unary(); }
    if (Is("~")) { ++p_; return ~Unary(); }
    if (Is("!")) { ++p_; return !Unary(); }
    auto* k = Peek();
    if (k && k->kind == Tok::Ident && Upper(k->text) == "NOT") { ++p_; return ~Unary(); }
    return Primary();
  }
  int64_t Primary() {
    auto* k = Peek();
    if (!k) Fail("expression expected");
    if (k->kind == Tok::Number) { ++p_; return k->value; }
    if (Is("(")) {
      ++p_;
      const int64_t v = Or();
      if (!Is(")")) Fail("')' expected");
      ++p_;
      return v;
    }
    if (k->kind == Tok::Ident) Fail("undefined symbol " + k->text);
    Fail("number expected, found '" + k->text + "'");
  }

  const std::vector<Token>& t_;
  std::size_t p_;
  std::size_t* pos_;
};

uint32_t Preprocessor::EvalCondition(const std::vector<Token>& toks, const std::string& where) {
  std::set<std::string> busy;
  auto e = Expand(toks, busy, true);
  // Names left after expansion count as 0, as in C.
  for (auto& t : e) {
    if (t.kind == Tok::Ident) { t.kind = Tok::Number; t.value = 0; }
  }
  if (e.empty()) throw Error(where + ": #if needs an expression");
  std::size_t pos = 0;
  int64_t v;
  {
    ExprParser p(e, &pos);
    v = p.Full();
  }
  if (pos != e.size()) throw Error(where + ": bad #if expression");
  return v != 0;
}

// ---------------------------------------------------------------------------------------
// Resources

using Key = std::variant<uint16_t, std::u16string>;

struct Resource {
  Key type;
  Key name;
  uint16_t language = 0x0409;
  std::vector<uint8_t> data;
};

class Bytes {
 public:
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void Text(const std::u16string& s) { for (char16_t c : s) U16(c); U16(0); }
  void SzOrOrd(const Key& k) {
    if (auto* id = std::get_if<uint16_t>(&k)) { U16(0xFFFF); U16(*id); }
    else Text(std::get<std::u16string>(k));
  }
  void Align4() { while (b.size() % 4) b.push_back(0); }
  void Put16At(std::size_t off, uint32_t v) { b[off] = static_cast<uint8_t>(v); b[off + 1] = static_cast<uint8_t>(v >> 8); }
};

std::u16string U16(const std::string& s) { std::u16string u; AppendUtf8As16(&u, s); return u; }
std::u16string Upper16(std::u16string s) {
  for (auto& c : s) if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

struct Control {
  Key cls;  // atom or class name
  Key text;
  int64_t id = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t style = 0, ex_style = 0, help_id = 0;
};

class Compiler {
 public:
  Compiler(std::vector<Token> t, Preprocessor* pp, fs::path dir) : t_(std::move(t)), pp_(pp), dir_(std::move(dir)) {}

  std::vector<Resource> Run() {
    while (!AtEnd()) Statement();
    FlushStrings();
    return std::move(out_);
  }

 private:
  // --- token helpers
  bool AtEnd() const { return p_ >= t_.size(); }
  const Token& Cur() const {
    if (AtEnd()) throw Error(Where() + ": unexpected end of script");
    return t_[p_];
  }
  std::string Where() const { return p_ < t_.size() ? t_[p_].where : (t_.empty() ? "script" : t_.back().where); }
  [[noreturn]] void Fail(const std::string& m) const { throw Error(Where() + ": " + m); }
  bool IsWord(const char* w) const { return !AtEnd() && t_[p_].kind == Tok::Ident && Upper(t_[p_].text) == w; }
  bool IsPunct(const char* s) const { return !AtEnd() && t_[p_].kind == Tok::Punct && t_[p_].text == s; }
  bool Accept(const char* s) { if (IsPunct(s)) { ++p_; return true; } return false; }
  void Expect(const char* s) { if (!Accept(s)) Fail(std::string("'") + s + "' expected"); }
  bool Begin() { if (IsWord("BEGIN") || IsPunct("{")) { ++p_; return true; } return false; }
  bool End() { if (IsWord("END") || IsPunct("}")) { ++p_; return true; } return false; }
  void ExpectBegin() { if (!Begin()) Fail("BEGIN expected"); }

  int64_t Number() { ExprParser e(t_, &p_); return e.Full(); }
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
    return k.kind == Tok::Number || k.kind == Tok::String || (k.kind == Tok::Punct && (k.text == "(" || k.text == "-" || k.text == "~")) ||
           (k.kind == Tok::Ident && (Upper(k.text) == "NOT"));
  }

  // Style: `defaults`, then terms joined by '|', "NOT x" clearing bits.
  uint32_t Style(uint32_t defaults) {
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
    if (IsString()) return Upper16(String());
    if (!AtEnd() && Cur().kind == Tok::Ident && !IsWord("NOT")) return Upper16(U16(t_[p_++].text));
    const int64_t v = Number();
    if (v < 0 || v > 0xFFFF) Fail("resource id out of range");
    return static_cast<uint16_t>(v);
  }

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

  void SkipMemoryOptions() {
    static const std::set<std::string> opts = {"PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "PURE", "IMPURE", "DISCARDABLE", "SHARED", "NONSHARED"};
    while (!AtEnd() && Cur().kind == Tok::Ident && opts.count(Upper(Cur().text))) ++p_;
  }
  // LANGUAGE, CHARACTERISTICS, VERSION before a resource's body.
  bool CommonOption(uint16_t* language) {
    if (IsWord("LANGUAGE")) {
      ++p_;
      const int64_t l = Number();
      Expect(",");
      const int64_t s = Number();
      *language = static_cast<uint16_t>((s << 10) | l);
      return true;
    }
    if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) { ++p_; Number(); return true; }
    return false;
  }

  void Statement() {
    if (IsWord("LANGUAGE")) {
      ++p_;
      const int64_t l = Number();
      Expect(",");
      const int64_t s = Number();
      language_ = static_cast<uint16_t>((s << 10) | l);
      return;
    }
    if (IsWord("STRINGTABLE")) { ++p_; StringTable(); return; }
    const Key name = NameOrId();
    if (AtEnd()) Fail("resource type expected");
    const std::string type = Cur().kind == Tok::Ident ? Upper(Cur().text) : "";
    if (type == "DIALOG" || type == "DIALOGEX") { ++p_; Dialog(name, type == "DIALOGEX"); return; }
    if (type == "VERSIONINFO") { ++p_; VersionInfo(name); return; }
    if (type == "BITMAP") { ++p_; Bitmap(name); return; }
    if (type == "ICON") { ++p_; Icon(name); return; }
    if (type == "RCDATA") { ++p_; Data(name, uint16_t{10}); return; }
    if (type == "MENU" || type == "MENUEX" || type == "ACCELERATORS" || type == "CURSOR" || type == "FONT" ||
        type == "MESSAGETABLE" || type == "TEXTINCLUDE" || type == "DLGINIT" || type == "TOOLBAR" || type == "HTML") {
      Fail("resource type " + type + " is not supported");
    }
    // A type of the script's own: a number or a name.
    Key t;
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
    while (CommonOption(&lang)) {}
    ExpectBegin();
    while (!End()) {
      const int64_t id = Number();
      if (id < 0 || id > 0xFFFF) Fail("string id out of range");
      Accept(",");
      const std::u16string s = String();
      if (s.size() > 0xFFFF) Fail("string too long");
      auto& table = strings_[lang];
      if (table.count(static_cast<uint16_t>(id))) Fail("string " + std::to_string(id) + " is defined twice");
      table[static_cast<uint16_t>(id)] = s;
    }
  }
  void FlushStrings() {
    for (const auto& [lang, table] : strings_) {
      std::map<uint16_t, std::vector<const std::u16string*>> blocks;
      for (const auto& [id, s] : table) {
        auto& block = blocks[static_cast<uint16_t>((id >> 4) + 1)];
        block.resize(16, nullptr);
        block[id & 15] = &s;
      }
      for (const auto& [block_id, slots] : blocks) {
        Bytes b;
        for (const auto* s : slots) {
          b.U16(s ? static_cast<uint32_t>(s->size()) : 0);
          if (s) for (char16_t c : *s) b.U16(c);
        }
        out_.push_back({uint16_t{6}, block_id, lang, std::move(b.b)});
      }
    }
  }

  // --- DIALOG / DIALOGEX
  void Dialog(const Key& name, bool ex) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    const int64_t x = Number(); Expect(",");
    const int64_t y = Number(); Expect(",");
    const int64_t cx = Number(); Expect(",");
    const int64_t cy = Number();
    uint32_t help = 0;
    if (ex && Accept(",")) help = static_cast<uint32_t>(Number());
    std::optional<uint32_t> style;
    uint32_t ex_style = 0;
    std::optional<std::u16string> caption;
    Key menu = std::u16string(), cls = std::u16string();
    bool font = false;
    int64_t point = 0, weight = 0, italic = 0, charset = 1;
    std::u16string face;
    for (;;) {
      if (CommonOption(&lang)) continue;
      if (IsWord("STYLE")) { ++p_; style = Style(0); continue; }
      if (IsWord("EXSTYLE")) { ++p_; ex_style = Style(0); continue; }
      if (IsWord("CAPTION")) { ++p_; caption = String(); continue; }
      if (IsWord("MENU")) { ++p_; menu = NameOrId(); continue; }
      if (IsWord("CLASS")) {
        ++p_;
        if (IsString()) cls = String();
        else { const int64_t v = Number(); cls = static_cast<uint16_t>(v); }
        continue;
      }
      if (IsWord("FONT")) {
        ++p_;
        font = true;
        point = Number();
        Expect(",");
        face = String();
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

    uint32_t s = style.value_or(0x80000000u | 0x00800000u | 0x00080000u);  // WS_POPUP | WS_BORDER | WS_SYSMENU
    if (caption) s |= 0x00C00000u;  // WS_CAPTION
    if (font) s |= 0x40u;           // DS_SETFONT
    Bytes b;
    if (ex) {
      b.U16(1); b.U16(0xFFFF); b.U32(help); b.U32(ex_style); b.U32(s);
    } else {
      b.U32(s); b.U32(ex_style);
    }
    b.U16(static_cast<uint32_t>(controls.size()));
    b.U16(static_cast<uint16_t>(x)); b.U16(static_cast<uint16_t>(y));
    b.U16(static_cast<uint16_t>(cx)); b.U16(static_cast<uint16_t>(cy));
    if (auto* id = std::get_if<uint16_t>(&menu)) { b.U16(0xFFFF); b.U16(*id); } else b.Text(std::get<std::u16string>(menu));
    if (auto* id = std::get_if<uint16_t>(&cls)) { b.U16(0xFFFF); b.U16(*id); } else b.Text(std::get<std::u16string>(cls));
    b.Text(caption.value_or(u""));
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
      b.Align4();
      if (ex) {
        b.U32(c.help_id); b.U32(c.ex_style); b.U32(c.style);
      } else {
        b.U32(c.style); b.U32(c.ex_style);
      }
      b.U16(static_cast<uint16_t>(c.x)); b.U16(static_cast<uint16_t>(c.y));
      b.U16(static_cast<uint16_t>(c.cx)); b.U16(static_cast<uint16_t>(c.cy));
      if (ex) b.U32(static_cast<uint32_t>(c.id)); else b.U16(static_cast<uint16_t>(c.id));
      b.SzOrOrd(c.cls);
      b.SzOrOrd(c.text);
      b.U16(0);  // no creation data
    }
    out_.push_back({uint16_t{5}, name, lang, std::move(b.b)});
  }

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
    static const std::map<std::u16string, uint16_t> atoms = {{u"BUTTON", 0x80}, {u"EDIT", 0x81}, {u"STATIC", 0x82},
                                                             {u"LISTBOX", 0x83}, {u"SCROLLBAR", 0x84}, {u"COMBOBOX", 0x85}};
    if (auto it = atoms.find(Upper16(n)); it != atoms.end()) return it->second;
    return n;
  }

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
    static const std::map<std::string, Kind> kinds = {
        {"LTEXT", {0x82, 0x0 | kGroup, true}},          {"RTEXT", {0x82, 0x2 | kGroup, true}},
        {"CTEXT", {0x82, 0x1 | kGroup, true}},          {"ICON", {0x82, 0x3, true}},
        {"PUSHBUTTON", {0x80, 0x0 | kTab, true}},       {"DEFPUSHBUTTON", {0x80, 0x1 | kTab, true}},
        {"CHECKBOX", {0x80, 0x2 | kTab, true}},         {"AUTOCHECKBOX", {0x80, 0x3 | kTab, true}},
        {"RADIOBUTTON", {0x80, 0x4 | kTab, true}},      {"AUTORADIOBUTTON", {0x80, 0x9 | kTab, true}},
        {"STATE3", {0x80, 0x5 | kTab, true}},           {"AUTO3STATE", {0x80, 0x6 | kTab, true}},
        {"GROUPBOX", {0x80, 0x7, true}},                {"PUSHBOX", {0x80, 0xA | kTab, true}},
        {"EDITTEXT", {0x81, 0x0 | kBorder | kTab, false}}, {"COMBOBOX", {0x85, 0x1 | kTab, false}},
        {"LISTBOX", {0x83, 0x1 | kBorder, false}},      {"SCROLLBAR", {0x84, 0x0, false}},
    };
    Control c;
    if (kw == "CONTROL") {
      c.text = ControlText(); Expect(",");
      c.id = Number(); Expect(",");
      c.cls = ClassKey(); Expect(",");
      c.style = Style(kChild); Expect(",");
      c.x = Number(); Expect(",");
      c.y = Number(); Expect(",");
      c.cx = Number(); Expect(",");
      c.cy = Number();
      if (Accept(",")) {
        c.ex_style = Style(0);
        if (ex && Accept(",")) c.help_id = static_cast<uint32_t>(Number());
      }
    } else {
      auto it = kinds.find(kw);
      if (it == kinds.end()) Fail("unknown control statement " + kw);
      const Kind& k = it->second;
      c.cls = k.atom;
      c.text = std::u16string();
      if (k.text) { c.text = ControlText(); Expect(","); }
      c.id = Number(); Expect(",");
      c.x = Number(); Expect(",");
      c.y = Number();
      c.style = kChild | k.style;
      if (kw == "ICON") {
        // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
        if (Accept(",")) {
          c.cx = Number(); Expect(",");
          c.cy = Number();
          if (Accept(",")) {
            c.style = Style(kChild | k.style);
            if (Accept(",")) c.ex_style = Style(0);
          }
        }
      } else {
        Expect(",");
        c.cx = Number(); Expect(",");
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
    if (ex ? (c.id < -0x80000000LL || c.id > 0xFFFFFFFFLL) : (c.id < -0x8000 || c.id > 0xFFFF)) Fail("control id out of range");
    return c;
  }

  // --- VERSIONINFO
  struct VNode {
    std::u16string key;
    bool text = false;
    std::vector<uint8_t> value;  // text: UTF-16 with NUL
    uint16_t value_length = 0;
    std::vector<VNode> children;
  };
  static void WriteNode(Bytes& b, const VNode& n) {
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
            const bool is_long = !AtEnd() && Cur().kind == Tok::Number && Cur().is_long;
            items.emplace_back(std::pair<uint32_t, bool>(static_cast<uint32_t>(Number()), is_long));
          }
        }
        const bool all_text = !items.empty() && std::all_of(items.begin(), items.end(), [](auto& v) { return v.index() == 0; });
        Bytes v;
        if (all_text) {
          std::u16string s;
          for (auto& i : items) s += std::get<0>(i);
          if (!s.empty() && s.back() == 0) s.pop_back();
          v.Text(s);
          n.text = true;
          n.value_length = static_cast<uint16_t>(s.size() + 1);
        } else {
          for (auto& i : items) {
            if (i.index() == 0) { for (char16_t c : std::get<0>(i)) v.U16(c); v.U16(0); }
            else if (std::get<1>(i).second) v.U32(std::get<1>(i).first);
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
    uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u};
    uint16_t lang = language_;
    auto four = [&](uint32_t* ms, uint32_t* ls) {
      uint32_t parts[4] = {0, 0, 0, 0};
      parts[0] = static_cast<uint32_t>(Number());
      for (int i = 1; i < 4 && Accept(","); ++i) parts[i] = static_cast<uint32_t>(Number());
      *ms = (parts[0] << 16) | (parts[1] & 0xFFFF);
      *ls = (parts[2] << 16) | (parts[3] & 0xFFFF);
    };
    for (;;) {
      if (CommonOption(&lang)) continue;
      if (IsWord("FILEVERSION")) { ++p_; four(&fixed[2], &fixed[3]); continue; }
      if (IsWord("PRODUCTVERSION")) { ++p_; four(&fixed[4], &fixed[5]); continue; }
      if (IsWord("FILEFLAGSMASK")) { ++p_; fixed[6] = static_cast<uint32_t>(Number()); continue; }
      if (IsWord("FILEFLAGS")) { ++p_; fixed[7] = static_cast<uint32_t>(Number()); continue; }
      if (IsWord("FILEOS")) { ++p_; fixed[8] = static_cast<uint32_t>(Number()); continue; }
      if (IsWord("FILETYPE")) { ++p_; fixed[9] = static_cast<uint32_t>(Number()); continue; }
      if (IsWord("FILESUBTYPE")) { ++p_; fixed[10] = static_cast<uint32_t>(Number()); continue; }
      break;
    }
    VNode root;
    root.key = u"VS_VERSION_INFO";
    Bytes fv;
    for (uint32_t v : fixed) fv.U32(v);
    root.value = std::move(fv.b);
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
    while (CommonOption(&lang)) {}
    const fs::path file = FindFile(String());
    auto data = ReadFile(file);
    if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M') Fail(file.string() + " is not a bitmap file");
    data.erase(data.begin(), data.begin() + 14);  // the file header is not part of the resource
    out_.push_back({uint16_t{2}, name, lang, std::move(data)});
  }
  void Icon(const Key& name) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {}
    const fs::path file = FindFile(String());
    const auto d = ReadFile(file);
    auto u16 = [&](std::size_t o) { return static_cast<uint32_t>(d[o] | (d[o + 1] << 8)); };
    auto u32 = [&](std::size_t o) { return u16(o) | (u16(o + 2) << 16); };
    if (d.size() < 6 || u16(0) != 0 || u16(2) != 1) Fail(file.string() + " is not an icon file");
    const uint32_t count = u16(4);
    if (count == 0 || d.size() < 6 + 16 * std::size_t{count}) Fail(file.string() + " is damaged");
    Bytes group;
    group.U16(0); group.U16(1); group.U16(count);
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t e = 6 + 16 * std::size_t{i};
      const uint32_t size = u32(e + 8), off = u32(e + 12);
      if (off > d.size() || size > d.size() - off) Fail(file.string() + " is damaged");
      const uint16_t id = next_icon_id_++;
      out_.push_back({uint16_t{3}, id, lang, std::vector<uint8_t>(d.begin() + off, d.begin() + off + size)});
      for (int k = 0; k < 4; ++k) group.U8(d[e + static_cast<std::size_t>(k)]);
      group.U16(u16(e + 4)); group.U16(u16(e + 6));
      group.U32(size);
      group.U16(id);
    }
    out_.push_back({uint16_t{14}, name, lang, std::move(group.b)});
  }
  void Data(const Key& name, const Key& type) {
    uint16_t lang = language_;
    SkipMemoryOptions();
    while (CommonOption(&lang)) {}
    if (IsString()) {
      out_.push_back({type, name, lang, ReadFile(FindFile(String()))});
      return;
    }
    ExpectBegin();
    Bytes b;
    while (!End()) {
      if (IsString()) {
        const bool wide = Cur().wide;
        const std::u16string s = String();
        if (wide) for (char16_t c : s) b.U16(c);
        else for (char c : Utf16To8(s)) b.U8(static_cast<uint8_t>(c));
      } else {
        const bool is_long = Cur().kind == Tok::Number && Cur().is_long;
        const auto v = static_cast<uint32_t>(Number());
        if (is_long) b.U32(v); else b.U16(v);
      }
      Accept(",");
    }
    out_.push_back({type, name, lang, std::move(b.b)});
  }

  std::vector<Token> t_;
  std::size_t p_ = 0;
  Preprocessor* pp_;
  fs::path dir_;
  uint16_t language_ = 0x0409;
  uint16_t next_icon_id_ = 1;
  std::map<uint16_t, std::map<uint16_t, std::u16string>> strings_;
  std::vector<Resource> out_;
};

// ---------------------------------------------------------------------------------------
// Output: the blob (layout in plat/resources.h) as a C++ source.

std::vector<uint8_t> Blob(const std::vector<Resource>& res) {
  // Duplicate resources are an error, as in the platform's compiler.
  std::set<std::tuple<Key, Key, uint16_t>> seen;
  for (const auto& r : res) {
    if (!seen.insert({r.type, r.name, r.language}).second) throw Error("a resource is defined twice");
  }
  Bytes b;
  b.b.assign(16 + 20 * res.size(), 0);
  std::memcpy(b.b.data(), "MFPRSRC1", 8);
  auto put32 = [&](std::size_t off, uint32_t v) { b.Put16At(off, v & 0xFFFF); b.Put16At(off + 2, v >> 16); };
  put32(8, static_cast<uint32_t>(res.size()));
  auto name = [&](const Key& k, uint16_t* flag, uint16_t bit) -> uint32_t {
    if (auto* id = std::get_if<uint16_t>(&k)) return *id;
    *flag |= bit;
    if (b.b.size() % 2) b.U8(0);
    const uint32_t off = static_cast<uint32_t>(b.b.size());
    const auto& s = std::get<std::u16string>(k);
    if (s.size() > 0xFFFF) throw Error("resource name too long");
    b.U16(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) b.U16(c);
    return off;
  };
  for (std::size_t i = 0; i < res.size(); ++i) {
    const std::size_t e = 16 + 20 * i;
    uint16_t flags = 0;
    const uint32_t t = name(res[i].type, &flags, 1);
    const uint32_t n = name(res[i].name, &flags, 2);
    while (b.b.size() % 8) b.U8(0);
    const uint32_t off = static_cast<uint32_t>(b.b.size());
    b.b.insert(b.b.end(), res[i].data.begin(), res[i].data.end());
    put32(e, t);
    put32(e + 4, n);
    b.Put16At(e + 8, res[i].language);
    b.Put16At(e + 10, flags);
    put32(e + 12, off);
    put32(e + 16, static_cast<uint32_t>(res[i].data.size()));
  }
  while (b.b.size() % 8) b.U8(0);
  put32(12, static_cast<uint32_t>(b.b.size()));
  return std::move(b.b);
}

std::string Source(const std::vector<uint8_t>& blob, const std::string& input) {
  std::ostringstream o;
  o << "// Compiled by mfprc from " << fs::path(input).filename().string() << "; do not edit.\n"
    << "#include \"plat/resources.h\"\n\nnamespace {\n"
    << "alignas(16) __attribute__((used, section(\"mfp_rsrc\"))) const unsigned char kMfpResources["
    << blob.size() << "] = {";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    if (i % 16 == 0) o << "\n   ";
    o << ' ' << static_cast<unsigned>(blob[i]) << ',';
  }
  o << "\n};\nconst ::plat::ResourceRegistrar kMfpResourceRegistrar(kMfpResources, sizeof kMfpResources);\n}  // namespace\n";
  return o.str();
}

void WriteAtomically(const fs::path& path, const std::string& text) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw Error(tmp.string() + ": cannot be written");
  }
  fs::rename(tmp, path);
}

int Usage() {
  std::fprintf(stderr, "usage: mfprc -o out.cpp [-d out.d] [-I dir]... [-D NAME[=VALUE]]... script.rc\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, input;
  std::vector<fs::path> includes;
  std::vector<std::pair<std::string, std::string>> defines;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::size_t skip) -> std::string {
      if (a.size() > skip) return a.substr(skip);
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    if (a.rfind("-o", 0) == 0) output = value(2);
    else if (a.rfind("-d", 0) == 0) depfile = value(2);
    else if (a.rfind("-I", 0) == 0) includes.emplace_back(value(2));
    else if (a.rfind("-D", 0) == 0) {
      const std::string d = value(2);
      const auto eq = d.find('=');
      defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? "1" : d.substr(eq + 1));
    } else if (!a.empty() && a[0] == '-') return Usage();
    else if (input.empty()) input = a;
    else return Usage();
  }
  if (output.empty() || input.empty()) return Usage();
  try {
    const fs::path in = fs::absolute(input);
    std::vector<fs::path> dirs = {in.parent_path()};
    dirs.insert(dirs.end(), includes.begin(), includes.end());
    Preprocessor pp(dirs);
    pp.RunText(kPrelude, "<built-in>", true);
    for (const auto& [n, v] : defines) pp.Define(n, v);
    pp.AddDependency(in);
    pp.RunFile(in, false);
    Compiler c(std::move(pp.tokens()), &pp, in.parent_path());
    const auto resources = c.Run();
    WriteAtomically(output, Source(Blob(resources), input));
    if (!depfile.empty()) {
      std::string d = output + ":";
      for (const auto& p : pp.dependencies()) {
        std::string s = p.string();
        std::string esc;
        for (char ch : s) {
          if (ch == ' ') esc += '\\';
          esc += ch;
        }
        d += " " + esc;
      }
      WriteAtomically(depfile, d + "\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mfprc: %s\n", e.what());
    return 1;
  }
  return 0;
}
