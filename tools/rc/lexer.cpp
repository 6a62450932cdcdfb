// mfprc's lexer: UTF-8 and UTF-16, and the tokens of a line.
#include "mfprc.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plat/utf8.h"

namespace mfprc {

// Appends and does not replace, so Lex can build a string from several pieces.
void AppendUtf8As16(std::u16string* out, const std::string& s) { *out += plat::Utf8ToUtf16(s); }

std::string Utf16To8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A high surrogate followed by a low one is a single character: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. The extra step of i skips the second
    // half.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 63)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    }
  }
  return out;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes of UTF-8 text can be where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits one logical line (comments already removed) into tokens.
std::vector<Token> Lex(const std::string& line, const std::string& where) {
  // Each pass skips a blank or takes one token, and always moves i forward. `where` is copied into
  // every token so that the parser can name the place of an error later.
  std::vector<Token> out;
  std::size_t i = 0;
  auto fail = [&](const std::string& m) { throw Error(where + ": " + m); };
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    Token t;
    t.where = where;
    // Has to be decided before the identifier branch, which would otherwise take the L as a name
    // of its own.
    const bool wide_str = (c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"';
    if (c == '"' || wide_str) {
      t.kind = Tok::String;
      t.wide = wide_str;
      i += wide_str ? 2 : 1;
      std::string bytes;  // narrow: UTF-8 source text
      std::u16string units;
      // Source text gathers as UTF-8 bytes, numeric escapes are finished UTF-16 units. The bytes
      // must be converted before a unit is added, or the order of the characters would change.
      auto flush = [&] {
        AppendUtf8As16(&units, bytes);
        bytes.clear();
      };
      bool closed = false;
      while (i < line.size()) {
        char d = line[i];
        if (d == '"') {
          // A doubled quote stands for one quote inside the string and does not end it.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            bytes.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        // A backslash as the last character of the line has nothing to escape and is taken
        // literally.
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
            case 'x':
            case 'X': {
              uint32_t v = 0;
              int n = 0;
              // The digit limit depends on the prefix: "\x414" is 0x41 and then the character 4,
              // while L"\x414" is the single unit 0x414.
              const int max = t.wide ? 4 : 2;
              while (n < max && i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                v = v * 16 + static_cast<uint32_t>(std::stoi(std::string(1, line[i]), nullptr, 16));
                ++i;
                ++n;
              }
              if (!n) fail("bad \\x escape");
              flush();
              // The value is a UTF-16 unit and not a byte of UTF-8, so "\xE9" is U+00E9 in a
              // narrow string too.
              units.push_back(static_cast<char16_t>(v));
              break;
            }
            default:
              if (e >= '0' && e <= '7') {
                uint32_t v = static_cast<uint32_t>(e - '0');
                int n = 1;
                // The first digit is already in v, hence n starts at 1. "\101" gives 65, and "\0"
                // puts a NUL into the string, which may stand anywhere in it.
                while (n < (t.wide ? 6 : 3) && i < line.size() && line[i] >= '0' && line[i] <= '7') {
                  v = v * 8 + static_cast<uint32_t>(line[i] - '0');
                  ++i;
                  ++n;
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
      // The prefix sets the base as in C: "0x10" is 16, "010" is 8 and "10" is ten. A single 0
      // goes through the octal branch.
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
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])))
          v = v * 10 + static_cast<uint64_t>(line[j++] - '0');
      }
      // Suffixes may be combined in any order; only L matters later, where it selects a DWORD in
      // raw data and version values.
      while (j < line.size() && std::strchr("lLuU", line[j])) {
        if (line[j] == 'l' || line[j] == 'L') t.is_long = true;
        ++j;
      }
      // Catches digits that don't fit the base as well as letters: in "08" the octal loop stops at
      // the 8, which is then refused here.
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
      // The spelling is kept, since the identifier may be a class name; keywords are compared
      // without regard to case later.
      t.kind = Tok::Ident;
      t.text = line.substr(i, j - i);
      i = j;
      out.push_back(std::move(t));
      continue;
    }
    t.kind = Tok::Punct;
    // Operators of two characters are tried first so that "<<" doesn't become two tokens. Any
    // other character becomes a token of its own, and it is left to the parser to refuse it.
    static const char* two[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
    t.text = std::string(1, c);
    for (const char* p : two) {
      if (line.compare(i, 2, p) == 0) {
        t.text = p;
        break;
      }
    }
    i += t.text.size();
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace mfprc
