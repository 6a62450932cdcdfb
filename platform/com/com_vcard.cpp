// The person object's vCard reader and writer (com/vcard.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "com/vcard.h"
#include "plat/codepage.h"
#include "plat/unicode.h"
#include "plat/utf8.h"

namespace plat::com::vcard {
namespace {

// Changes only the ASCII letters and ignores the locale, so bytes of 0x80 and above, as in
// multi-byte characters, pass through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperText(a) == UpperText(b);
}

// The physical lines, each without its line end (CR LF, LF or a lone CR).
std::vector<std::string_view> PhysicalLines(std::string_view bytes) {
  // The views point into `bytes`, which has to outlive them. A line end at the very end adds no
  // empty line: "A\r\nB\r\n" gives two lines.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.push_back(bytes.substr(at, end - at));
    // CR is taken first and LF second, so CR LF counts as one line end, while LF CR counts as two
    // with an empty line between them.
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    if (end < bytes.size() && bytes[end] == '\n') ++end;
    at = end;
  }
  return lines;
}

struct Property {
  std::string name;                // upper case, group removed
  std::vector<std::string> types;  // upper case
  std::string encoding, charset;   // upper case
  bool pref = false, uri = false;
  std::string value;  // raw bytes after the colon
};

// Splits "group.NAME;params:value". False for a line without a colon.
bool ParseLine(std::string_view line, Property* p) {
  std::size_t colon = std::string_view::npos;
  bool quoted = false;
  // A colon inside double quotes belongs to a parameter value, so the first one outside quotes
  // ends the head.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return false;
  p->value = std::string(line.substr(colon + 1));
  std::string_view head = line.substr(0, colon);
  std::vector<std::string_view> parts;
  quoted = false;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is pushed as well. An empty head still gives
  // one part, which keeps parts[0] valid below. "TEL;TYPE=WORK,FAX" becomes "TEL" and
  // "TYPE=WORK,FAX".
  for (std::size_t i = 0; i <= head.size(); ++i) {
    if (i < head.size() && head[i] == '"') quoted = !quoted;
    if (i == head.size() || (head[i] == ';' && !quoted)) {
      parts.push_back(head.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view name = parts[0];
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  p->name = UpperText(name);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view param = parts[i];
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) {
      // 2.1's bare parameters: a type, or an encoding.
      const std::string bare = UpperText(param);
      if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT") p->encoding = bare;
      else if (bare == "PREF") p->pref = true, p->types.push_back(bare);
      else p->types.push_back(bare);
      continue;
    }
    const std::string key = UpperText(param.substr(0, eq));
    std::string value(param.substr(eq + 1));
    // The quotes go before the list is split at commas, so TYPE="work,fax" gives the two types
    // WORK and FAX.
    std::string plain;
    for (char c : value)
      if (c != '"') plain += c;
    if (key == "TYPE") {
      std::size_t s = 0;
      for (std::size_t j = 0; j <= plain.size(); ++j) {
        if (j == plain.size() || plain[j] == ',') {
          const std::string t = UpperText(std::string_view(plain).substr(s, j - s));
          if (t == "PREF") p->pref = true;
          p->types.push_back(t);
          s = j + 1;
        }
      }
    } else if (key == "ENCODING") {
      p->encoding = UpperText(plain);
    } else if (key == "CHARSET") {
      p->charset = UpperText(plain);
    } else if (key == "PREF") {
      // The number after the '=' is not read: PREF=1 and PREF=50 count the same.
      p->pref = true;
    } else if (key == "VALUE") {
      p->uri = UpperText(plain) == "URI";
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text. An '=' without two hex digits after it is kept as an
    // ordinary character, while "=41" gives 4 * 16 + 1 = 65, the letter A.
    if (s[i] == '=' && i + 2 < s.size()) {
      const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Compares exactly, so the name has to be in upper case, as ParseLine stores it.
std::optional<UINT> CharsetCodePage(const std::string& name) {
  static const struct {
    const char* name;
    UINT cp;
  } kNames[] = {{"UTF-8", 65001},       {"UTF8", 65001},        {"SHIFT_JIS", 932},     {"SHIFT-JIS", 932},
                {"SJIS", 932},          {"CP932", 932},         {"WINDOWS-31J", 932},   {"GB2312", 936},
                {"GBK", 936},           {"CP936", 936},         {"EUC-KR", 949},        {"KS_C_5601-1987", 949},
                {"BIG5", 950},          {"ISO-8859-1", 28591},  {"US-ASCII", 20127},    {"ASCII", 20127},
                {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252}, {"WINDOWS-1253", 1253},
                {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255}, {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257},
                {"WINDOWS-1258", 1258}};
  for (const auto& n : kNames)
    if (name == n.name) return n.cp;
  return std::nullopt;
}

// Takes the first decoding that succeeds. A charset that is not in the table, or that does not fit
// the bytes, is no error: the later attempts still run, and FromAnsi ends the chain without a
// failure to report.
std::u16string DecodeText(const std::string& bytes, const std::string& charset, UINT ansi_cp) {
  if (!charset.empty()) {
    if (auto cp = CharsetCodePage(charset))
      if (auto text = DecodeCodePage(*cp, bytes)) return *text;
  }
  if (auto text = DecodeCodePage(65001, bytes, true)) return *text;
  if (auto text = DecodeCodePage(ansi_cp, bytes)) return *text;
  return FromAnsi(bytes);
}

// The value split at unescaped semicolons (structured values), each part unescaped.
std::vector<std::u16string> Components(std::u16string_view value) {
  // Starting with one part means that element 0 exists even for an empty value, which ReadCard
  // relies on for ORG.
  std::vector<std::u16string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c == u'\\' && i + 1 < value.size()) {
      // Consuming the next character here keeps an escaped semicolon away from the split below:
      // Smith\;Co;Sales gives "Smith;Co" and "Sales". An unknown escape keeps its backslash, and
      // so does a backslash at the very end.
      const char16_t n = value[++i];
      if (n == u'n' || n == u'N') parts.back() += u"\r\n";
      else if (n == u'\\' || n == u',' || n == u';' || n == u':') parts.back() += n;
      else parts.back() += c, parts.back() += n;
    } else if (c == u';') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Knows the same escapes as Components, so a change to one set belongs in both.
std::u16string Unescaped(std::u16string_view value) {
  // A text value is one component: its semicolons were escaped or stand as they are.
  std::u16string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c == u'\\' && i + 1 < value.size()) {
      const char16_t n = value[++i];
      if (n == u'n' || n == u'N') out += u"\r\n";
      else if (n == u'\\' || n == u',' || n == u';' || n == u':') out += n;
      else out += c, out += n;
    } else {
      out += c;
    }
  }
  return out;
}

bool HasType(const Property& p, const char* type) {
  for (const auto& t : p.types)
    if (t == type) return true;
  return false;
}

// Escapes a text value of a 3.0 card.
std::u16string Escaped(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // CR LF, a lone CR and a lone LF each become one escaped \n. A raw line end left in the text
    // would end the content line early. ReadCard turns each of them back into CR LF, so a lone CR
    // or LF does not come back in its old form.
    if (c == u'\r') {
      out += u"\\n";
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\\' || c == u',' || c == u';') {
      out += u'\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Folds one line (without its end) at 75 octets, never inside a UTF-8 sequence.
std::string Folded(const std::string& line) {
  std::string out;
  std::size_t at = 0, room = 75;
  // The blank that starts a continuation line counts towards its 75 octets, so later pieces have
  // room for 74. An ASCII line of 160 octets is cut into 75, 74 and 11.
  while (line.size() - at > room) {
    // Steps back while the octet after the cut is a continuation byte (10xxxxxx), so the cut lands
    // in front of a character's first octet. The line must be valid UTF-8: there at most three
    // such bytes stand in a row, and each round moves forward.
    std::size_t cut = at + room;
    while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, at, cut - at);
    out += "\r\n ";
    at = cut;
    room = 74;
  }
  out.append(line, at, std::string::npos);
  out += "\r\n";
  return out;
}

}  // namespace

PersonTexts ReadCard(std::string_view bytes, UINT ansi_cp) {
  PersonTexts person;
  // Logical lines: a line starting with a blank or a tab continues the one before it, and a
  // quoted-printable value ending in '=' continues on the next line.
  std::vector<std::string> logical;
  bool soft_break = false;
  for (std::string_view line : PhysicalLines(bytes)) {
    // Comes before the test for folding, because after a soft break a leading blank is part of the
    // value and has to stay.
    if (!logical.empty() && soft_break) {
      logical.back().pop_back();  // the '='
      logical.back().append(line);
    } else if (!logical.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      logical.back().append(line.substr(1));
    } else {
      logical.emplace_back(line);
    }
    const std::string& last = logical.back();
    // Base64 data can end in '=' too, so the text before the colon has to name QUOTED-PRINTABLE
    // before the next line is joined on.
    const std::size_t colon = last.find(':');
    soft_break = !last.empty() && last.back() == '=' && colon != std::string::npos &&
                 UpperText(std::string_view(last).substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
  }
  // Depth 1 is the first card; a card inside it (2.1's AGENT) is passed over.
  int depth = 0;
  bool have_work = false, have_home = false, have_email = false, email_pref = false;
  for (const std::string& line : logical) {
    Property p;
    if (!ParseLine(line, &p)) continue;
    if (p.name == "BEGIN" && EqualsNoCase(p.value, "VCARD")) {
      ++depth;
      continue;
    }
    // Skips what stands before the first BEGIN, and keeps a stray END from taking the depth below
    // zero.
    if (depth == 0) continue;
    if (p.name == "END" && EqualsNoCase(p.value, "VCARD")) {
      // Leaves the loop at the end of the first card. When its END is missing, the person holds
      // what was read up to the end of the bytes.
      if (--depth == 0) break;
      continue;
    }
    if (depth > 1) continue;
    if (p.encoding == "BASE64" || p.encoding == "B") continue;
    // The order matters: quoted-printable gives bytes, the charset turns them into characters, and
    // escapes are resolved last. In code pages such as 932 the second byte of a character can
    // equal a backslash, so unescaping the bytes would damage text.
    const std::string raw = p.encoding == "QUOTED-PRINTABLE" ? DecodeQuotedPrintable(p.value) : p.value;
    const std::u16string value = DecodeText(raw, p.charset, ansi_cp);
    if (p.name == "N") {
      auto parts = Components(value);
      // Missing components become empty and extra ones are cut off, so the indexes below are valid
      // for a short N such as "Smith;Ann".
      parts.resize(5);
      person.last_name = parts[0];
      person.first_name = parts[1];
      person.name_prefix = parts[3];
      person.name_suffix = parts[4];
    } else if (p.name == "FN") {
      // N, FN and ORG overwrite, so the last one in the card wins, unlike TEL and EMAIL below.
      person.file_as = Unescaped(value);
    } else if (p.name == "ORG") {
      person.company = Components(value)[0];
    } else if (p.name == "TEL" && HasType(p, "FAX")) {
      std::u16string number = Unescaped(value);
      // A number given as a URI loses its scheme: "tel:+1-555" becomes "+1-555".
      if (p.uri && number.size() >= 4 && plat::EqualsNoCase(number.substr(0, 4), u"tel:")) number = number.substr(4);
      // The first number of each kind is kept. One TEL typed WORK, HOME and FAX fills both fields.
      if (HasType(p, "WORK") && !have_work) person.work_fax = number, have_work = true;
      if (HasType(p, "HOME") && !have_home) person.home_fax = number, have_home = true;
    } else if (p.name == "EMAIL") {
      // The first address is taken and replaced at most once, by the first preferred one after it.
      if (!have_email || (p.pref && !email_pref)) {
        person.email = Unescaped(value);
        have_email = true;
        email_pref = p.pref;
      }
    }
  }
  return person;
}

// `name` goes out as given, so it can carry parameters, as in "TEL;TYPE=WORK,FAX". Its semicolons
// would be escaped if it were passed as text.
std::string TextLine(std::string_view name, std::u16string_view text) {
  return Folded(std::string(name) + ":" + ToUtf8(Escaped(text)));
}

std::string WriteCard(const PersonTexts& p) {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  if (!p.file_as.empty()) card += TextLine("FN", p.file_as);
  // Each part is escaped by itself and the separating semicolons are added afterwards; TextLine
  // would escape them too. The empty third place holds the additional names, so the order matches
  // the indexes in ReadCard: "N:Lovelace;Ada;;Dr.;".
  card += Folded("N:" + ToUtf8(Escaped(p.last_name) + u";" + Escaped(p.first_name) + u";;" + Escaped(p.name_prefix) +
                               u";" + Escaped(p.name_suffix)));
  if (!p.company.empty()) card += TextLine("ORG", p.company);
  if (!p.work_fax.empty()) card += TextLine("TEL;TYPE=WORK,FAX", p.work_fax);
  if (!p.home_fax.empty()) card += TextLine("TEL;TYPE=HOME,FAX", p.home_fax);
  if (!p.email.empty()) card += TextLine("EMAIL;TYPE=INTERNET", p.email);
  card += "END:VCARD\r\n";
  return card;
}

}  // namespace plat::com::vcard
