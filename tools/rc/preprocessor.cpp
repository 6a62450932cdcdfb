// mfprc's preprocessor and its integer expressions.
#include "mfprc.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace mfprc {

Preprocessor::Preprocessor(std::vector<fs::path> include_dirs) : include_dirs_(std::move(include_dirs)) {}

void Preprocessor::Define(const std::string& name, const std::string& value) {
  // Replaces an earlier definition of the same name. The caller runs the built-in text first, then
  // these, then the script, so a later definition wins.
  macros_[name] = Lex(value, "<command line>");
}

void Preprocessor::RunText(const std::string& text, const std::string& name, bool directives_only) {
  // The empty folder means an #include in this text is looked up only in the include folders.
  Process(text, name, fs::path(), directives_only);
}

void Preprocessor::RunFile(const fs::path& file, bool directives_only) {
  Process(ReadSource(file), file.string(), file.parent_path(), directives_only);
}

// Handed out as a mutable reference so that the caller can move the tokens out once the last Run
// call is done.
std::vector<Token>& Preprocessor::tokens() { return out_; }

const std::set<fs::path>& Preprocessor::dependencies() const { return deps_; }

// The including file's folder comes first, then the include folders in the order given. The first
// match wins, so this order decides between files of the same name.
std::vector<fs::path> Preprocessor::SearchDirs(const fs::path& current) const {
  std::vector<fs::path> dirs;
  if (!current.empty()) dirs.push_back(current);
  dirs.insert(dirs.end(), include_dirs_.begin(), include_dirs_.end());
  return dirs;
}

// Needed for the main script, since only files reached through #include are recorded while
// running.
void Preprocessor::AddDependency(const fs::path& p) { deps_.insert(p); }

std::string Preprocessor::ReadSource(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(file.string() + ": cannot be read");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A little-endian UTF-16 mark: the text is converted, so the lexer gets UTF-8. Without a mark
  // the bytes pass as they stand. An odd last byte is dropped by the loop's bound.
  if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xFF && static_cast<unsigned char>(s[1]) == 0xFE) {
    std::u16string u;
    for (std::size_t i = 2; i + 1 < s.size(); i += 2)
      u.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(s[i]) | (static_cast<unsigned char>(s[i + 1]) << 8)));
    return Utf16To8(u);
  }
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  return s;
}

// Walks the text once, character by character. Element n of the result is source line n + 1, which
// Process relies on for its error positions.
std::vector<std::string> Preprocessor::Lines(const std::string& text) {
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
      if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        in_block = false;
        ++i;
      } else if (c == '\n') newline();
      continue;
    }
    // Taken afresh for each character: newline() can reallocate the vector, so this reference must
    // not be used after calling it.
    std::string& l = lines.back();
    if (c == '"') {
      // A string literal is copied whole ("" and \" are quotes inside it).
      l.push_back(c);
      for (++i; i < text.size() && text[i] != '\n'; ++i) {
        l.push_back(text[i]);
        // The escaped character is copied along with its backslash, so \" does not end the
        // literal. Escapes stay undecoded here for Lex.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          l.push_back(text[++i]);
          continue;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            l.push_back(text[++i]);
            continue;
          }
          break;
        }
      }
      // The loop above stopped on the line break of an unclosed literal. It has to be counted
      // here, because the outer loop steps past it.
      if (i < text.size() && text[i] == '\n') newline();
      continue;
    }
    // Stops just before the line break, so the next round still ends the line.
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      in_block = true;
      ++i;
      l.push_back(' ');
      continue;
    }
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      ++pending;
      l.push_back(' ');
      continue;
    }
    if (c == '\\' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
      i += 2;
      ++pending;
      l.push_back(' ');
      continue;
    }
    if (c == '\n') {
      newline();
      continue;
    }
    l.push_back(c);
  }
  return lines;
}

// Text counts only if each enclosing condition is on, so a nested #if may record its own state
// without regard to the outer ones.
bool Preprocessor::Active() const {
  for (const auto& c : conds_)
    if (!c.active) return false;
  return true;
}

// Replaces macros recursively. `busy` holds the names being expanded, which stay as they are when
// met again. With A defined as B + 1 and B as A, expanding A gives A + 1 instead of recursing
// forever.
std::vector<Token> Preprocessor::Expand(const std::vector<Token>& in, std::set<std::string>& busy, bool keep_defined) {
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
      // Existence counts, not the value: after "#define X 0", defined(X) gives 1.
      n.value = macros_.count(in[j].text) ? 1 : 0;
      n.where = t.where;
      out.push_back(n);
      i = j + (paren ? 1 : 0);
      continue;
    }
    if (t.kind == Tok::Ident && macros_.count(t.text) && !busy.count(t.text)) {
      busy.insert(t.text);
      auto e = Expand(macros_[t.text], busy, keep_defined);
      // Released again so that a second use of the name in the same line expands too.
      busy.erase(t.text);
      // Errors should point to the place where the macro is used, not to its definition.
      for (auto& x : e) x.where = t.where;
      out.insert(out.end(), e.begin(), e.end());
      continue;
    }
    out.push_back(t);
  }
  return out;
}

void Preprocessor::Process(const std::string& text, const std::string& name, const fs::path& dir,
                           bool directives_only) {
  // Stops files that include each other endlessly: the 33rd nested level fails. The count is
  // lowered only on a normal return, as an error ends the run.
  if (++depth_ > 32) throw Error(name + ": includes nested too deeply");
  const auto lines = Lines(text);
  // Conditions opened by the including file are already on the stack, so the check at the end
  // compares with this depth, not with zero.
  const std::size_t base_conds = conds_.size();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = name + ":" + std::to_string(n + 1);
    const std::string& line = lines[n];
    std::size_t p = line.find_first_not_of(" \t");
    // Directives are handled even in skipped text, because nested #if and #endif must still be
    // paired.
    if (p != std::string::npos && line[p] == '#') {
      Directive(line.substr(p + 1), where, dir);
      continue;
    }
    // With directives_only, a file contributes its macros and conditions but no tokens.
    if (directives_only || !Active()) continue;
    auto toks = Lex(line, where);
    std::set<std::string> busy;
    // Expansion happens as each line is read, so a line sees the macros as defined at that point,
    // not later changes.
    auto expanded = Expand(toks, busy, false);
    out_.insert(out_.end(), expanded.begin(), expanded.end());
  }
  if (conds_.size() != base_conds) throw Error(name + ": #if without #endif");
  --depth_;
}

void Preprocessor::Directive(const std::string& rest, const std::string& where, const fs::path& dir) {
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
    // Inside skipped text the expression is not evaluated, so a bad one there raises no error.
    bool on = Active() ? EvalCondition(args, where) != 0 : false;
    conds_.push_back({on, on});
    return;
  }
  if (d == "elif") {
    if (conds_.empty()) throw Error(where + ": #elif without #if");
    auto& c = conds_.back();
    // An earlier branch was chosen, so this one is off and its expression is not evaluated.
    if (c.taken) {
      c.active = false;
      return;
    }
    // Popped first so that Active() looks only at the enclosing conditions. The failed branch
    // itself would otherwise always make it false.
    conds_.pop_back();
    bool on = Active() ? EvalCondition(args, where) != 0 : false;
    conds_.push_back({on, on});
    return;
  }
  if (d == "else") {
    if (conds_.empty()) throw Error(where + ": #else without #if");
    auto& c = conds_.back();
    c.active = !c.taken;
    // Marks the group as used up, so no later branch can turn on.
    c.taken = true;
    return;
  }
  if (d == "endif") {
    if (conds_.empty()) throw Error(where + ": #endif without #if");
    conds_.pop_back();
    return;
  }
  // Conditionals are done above this line, and everything below has an effect only in active text.
  if (!Active()) return;
  if (d == "define") {
    if (args.empty() || args[0].kind != Tok::Ident) throw Error(where + ": #define needs a name");
    const std::string name = args[0].text;
    // A function-like macro ("NAME(" without a space) is not used by scripts: skipped.
    std::size_t at = rest.find("define") + 6;
    at = rest.find_first_not_of(" \t", at);
    // The raw text is needed, since tokens do not show spacing: "X(a) a" is skipped, while "X (1)"
    // defines X as (1).
    if (at != std::string::npos && at + name.size() < rest.size() && rest[at + name.size()] == '(') return;
    // An empty body is allowed: the name then expands to nothing but counts as defined.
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
    // Quoted and angle-bracket names are searched the same way. The error_code overload makes a
    // failed lookup count as not found instead of throwing.
    for (const auto& d2 : SearchDirs(dir)) {
      fs::path p = d2 / file;
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) {
        deps_.insert(fs::absolute(p));
        const std::string ext = Upper(p.extension().string());
        // Files with these extensions give only macros, since their C declarations are not
        // resource statements. Others, such as .rc or .dlg, add their tokens to the output.
        const bool header = ext == ".H" || ext == ".HPP" || ext == ".HH" || ext == ".C" || ext == ".CPP";
        RunFile(p, header);
        return;
      }
    }
    // The platform's own headers (styles, ids, versions) are built in.
    static const std::set<std::string> builtin = {"WINDOWS.H", "WINRES.H",   "AFXRES.H",   "WINRESRC.H", "COMMCTRL.H",
                                                  "WINUSER.H", "WINVER.H",   "VERRSRC.H",  "WINNT.H",    "DLGS.H",
                                                  "NTVERP.H",  "COMMON.VER", "RICHEDIT.H", "WINUSER.RH"};
    // Reached only after the search failed, so a real file of that name takes precedence. Only the
    // last path part is compared, ignoring case: sys/windows.h matches too.
    if (builtin.count(Upper(fs::path(file).filename().string()))) return;
    (void)system;
    throw Error(where + ": cannot find include file \"" + file + "\"");
  }
  if (d == "pragma" || d == "line") return;
  if (d == "error") throw Error(where + ": #error" + rest.substr(rest.find("error") + 5));
  throw Error(where + ": unknown directive #" + d);
}

ExprParser::ExprParser(const std::vector<Token>& t, std::size_t* pos) : t_(t), p_(*pos), pos_(pos) {}

// The caller's position is updated only here, so the parser must be destroyed before that position
// is read.
ExprParser::~ExprParser() { *pos_ = p_; }

int64_t ExprParser::Full() { return Or(); }

int64_t ExprParser::Term() { return And(); }

// Stops before a binary operator: for 5 - 3 it returns 5 and leaves the position at the minus.
int64_t ExprParser::UnaryOnly() { return Unary(); }

const Token* ExprParser::Peek() const { return p_ < t_.size() ? &t_[p_] : nullptr; }

bool ExprParser::Is(const char* punct) const {
  auto* k = Peek();
  return k && k->kind == Tok::Punct && k->text == punct;
}

void ExprParser::Fail(const std::string& m) const {
  // At the end of the input there is no current token, so the last one gives the position.
  throw Error((p_ < t_.size() ? t_[p_].where : (t_.empty() ? std::string("?") : t_.back().where)) + ": " + m);
}

// Lowest level of the descent; each level calls the next tighter one. | and || share this level,
// left to right. The right side is parsed before the result is formed, as its tokens must be
// consumed either way.
int64_t ExprParser::Or() {
  int64_t v = And();
  while (Is("|") || Is("||")) {
    const bool logical = Peek()->text == "||";
    ++p_;
    const int64_t r = And();
    v = logical ? (v || r) : (v | r);
  }
  return v;
}

int64_t ExprParser::And() {
  int64_t v = Cmp();
  while (Is("&") || Is("&&")) {
    const bool logical = Peek()->text == "&&";
    ++p_;
    const int64_t r = Cmp();
    v = logical ? (v && r) : (v & r);
  }
  return v;
}

// All comparisons share one level, left to right: 3 > 2 == 1 becomes 1 == 1, which is 1.
int64_t ExprParser::Cmp() {
  int64_t v = Shift();
  for (;;) {
    if (Is("==")) {
      ++p_;
      v = v == Shift();
    } else if (Is("!=")) {
      ++p_;
      v = v != Shift();
    } else if (Is("<")) {
      ++p_;
      v = v < Shift();
    } else if (Is(">")) {
      ++p_;
      v = v > Shift();
    } else if (Is("<=")) {
      ++p_;
      v = v <= Shift();
    } else if (Is(">=")) {
      ++p_;
      v = v >= Shift();
    } else return v;
  }
}

int64_t ExprParser::Shift() {
  int64_t v = Add();
  for (;;) {
    if (Is("<<")) {
      ++p_;
      // The count is cut to 0..31, so 1 << 33 gives 2. The unsigned cast keeps shifting a negative
      // value defined.
      v = static_cast<int64_t>(static_cast<uint64_t>(v) << (Add() & 31));
    } else if (Is(">>")) {
      ++p_;
      v = v >> (Add() & 31);
    } else return v;
  }
}

int64_t ExprParser::Add() {
  int64_t v = Mul();
  for (;;) {
    if (Is("+")) {
      ++p_;
      v += Mul();
    } else if (Is("-")) {
      ++p_;
      v -= Mul();
    } else return v;
  }
}

int64_t ExprParser::Mul() {
  int64_t v = Unary();
  for (;;) {
    if (Is("*")) {
      ++p_;
      v *= Unary();
    } else if (Is("/") || Is("%")) {
      const bool div = Peek()->text == "/";
      ++p_;
      const int64_t r = Unary();
      if (r == 0) Fail("division by zero");
      // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
      v = div ? v / r : v % r;
    } else return v;
  }
}

int64_t ExprParser::Unary() {
  if (Is("-")) {
    ++p_;
    return -Unary();
  }
  if (Is("+")) {
    ++p_;
    return Unary();
  }
  if (Is("~")) {
    ++p_;
    return ~Unary();
  }
  if (Is("!")) {
    ++p_;
    return !Unary();
  }
  auto* k = Peek();
  if (k && k->kind == Tok::Ident && Upper(k->text) == "NOT") {
    ++p_;
    // NOT is a bitwise complement, so NOT 1 is -2: all bits set but the lowest.
    return ~Unary();
  }
  return Primary();
}

int64_t ExprParser::Primary() {
  auto* k = Peek();
  if (!k) Fail("expression expected");
  if (k->kind == Tok::Number) {
    ++p_;
    // Widened from unsigned 32 bits, so a token of 0xFFFFFFFF is 4294967295, not -1.
    return k->value;
  }
  if (Is("(")) {
    ++p_;
    // Restarts at the lowest level, so | is allowed inside parentheses even when the caller asked
    // for a Term().
    const int64_t v = Or();
    if (!Is(")")) Fail("')' expected");
    ++p_;
    return v;
  }
  if (k->kind == Tok::Ident) Fail("undefined symbol " + k->text);
  Fail("number expected, found '" + k->text + "'");
}

uint32_t Preprocessor::EvalCondition(const std::vector<Token>& toks, const std::string& where) {
  std::set<std::string> busy;
  auto e = Expand(toks, busy, true);
  // Names left after expansion count as 0, as in C.
  for (auto& t : e) {
    if (t.kind == Tok::Ident) {
      t.kind = Tok::Number;
      t.value = 0;
    }
  }
  if (e.empty()) throw Error(where + ": #if needs an expression");
  std::size_t pos = 0;
  int64_t v;
  {
    // The inner block destroys the parser, which writes `pos`, before the check below reads it.
    ExprParser p(e, &pos);
    v = p.Full();
  }
  // Full() stops at the first token it cannot use, so leftovers such as the second number in "1 2"
  // are caught here.
  if (pos != e.size()) throw Error(where + ": bad #if expression");
  return v != 0;
}

}  // namespace mfprc
