// The parts of mfprc, the layer's resource compiler: the lexer (lexer.cpp), the preprocessor
// and its integer expressions (preprocessor.cpp), the compiler of a script's statements into
// resources (compiler.cpp) and the writer of the resources' blob as a C++ source (writer.cpp);
// mfprc.cpp reads the command line and runs them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace mfprc {

namespace fs = std::filesystem;

// A script error: names the file and line; ends the run.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --- Lexer ----------------------------------------------------------------------------------

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;      // identifier or punctuation; raw text for numbers
  uint32_t value = 0;    // numbers
  bool is_long = false;  // number with an L suffix
  bool wide = false;     // L"..."
  std::u16string str;    // string contents, escapes resolved
  std::string where;     // "file:line"
};

void AppendUtf8As16(std::u16string* out, const std::string& s);
std::string Utf16To8(const std::u16string& s);
std::string Upper(std::string s);
// Splits one logical line (comments already removed) into tokens.
std::vector<Token> Lex(const std::string& line, const std::string& where);

// --- Preprocessor ---------------------------------------------------------------------------

// Preprocessor: #include, #define (object-like; function-like ones are kept out of the
// way), #undef, #if/#ifdef/#ifndef/#elif/#else/#endif, #pragma (ignored), #error.

class Preprocessor {
 public:
  Preprocessor(std::vector<fs::path> include_dirs);
  void Define(const std::string& name, const std::string& value);
  void RunText(const std::string& text, const std::string& name, bool directives_only);
  void RunFile(const fs::path& file, bool directives_only);
  std::vector<Token>& tokens();
  const std::set<fs::path>& dependencies() const;
  std::vector<fs::path> SearchDirs(const fs::path& current) const;
  void AddDependency(const fs::path& p);

 private:
  static std::string ReadSource(const fs::path& file);

  // Removes comments, joins continued lines; keeps line numbers (a joined line leaves
  // empty lines behind it).
  static std::vector<std::string> Lines(const std::string& text);
  bool Active() const;
  std::vector<Token> Expand(const std::vector<Token>& in, std::set<std::string>& busy, bool keep_defined);
  uint32_t EvalCondition(const std::vector<Token>& toks, const std::string& where);
  void Process(const std::string& text, const std::string& name, const fs::path& dir, bool directives_only);
  void Directive(const std::string& rest, const std::string& where, const fs::path& dir);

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
  ExprParser(const std::vector<Token>& t, std::size_t* pos);
  ~ExprParser();
  int64_t Full();
  // One term of a style expression: everything but '|' at the top level.
  int64_t Term();
  int64_t UnaryOnly();

 private:
  const Token* Peek() const;
  bool Is(const char* punct) const;
  [[noreturn]] void Fail(const std::string& m) const;
  int64_t Or();
  int64_t And();
  int64_t Cmp();
  int64_t Shift();
  int64_t Add();
  int64_t Mul();
  int64_t Unary();
  int64_t Primary();
  const std::vector<Token>& t_;
  std::size_t p_;
  std::size_t* pos_;
};

// --- Compiler -------------------------------------------------------------------------------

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
  void U16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void SzOrOrd(const Key& k) {
    if (auto* id = std::get_if<uint16_t>(&k)) {
      U16(0xFFFF);
      U16(*id);
    } else Text(std::get<std::u16string>(k));
  }
  void Align4() {
    while (b.size() % 4) b.push_back(0);
  }
  void Put16At(std::size_t off, uint32_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
  }
};

// The resources of a preprocessed script's tokens; `dir` is the script's folder (bitmaps and
// icons are found from there and the preprocessor's search folders).
std::vector<Resource> Compile(std::vector<Token> tokens, Preprocessor* pp, fs::path dir);

// --- Writer ---------------------------------------------------------------------------------

// The blob (layout in plat/resources.h) of the resources; an error for a resource defined twice.
std::vector<uint8_t> Blob(const std::vector<Resource>& res);
// The C++ source that holds the blob in section "mfp_rsrc" and registers it when loaded.
std::string Source(const std::vector<uint8_t>& blob, const std::string& input);
// Writes through a temporary file, so a failed run leaves no half-written output.
void WriteAtomically(const fs::path& path, const std::string& text);

}  // namespace mfprc
