// The registrar: registry scripts of object servers read into keys and values, then applied
// to the registry in registering or unregistering mode (plat/com.h).
#include <cctype>

#include "plat/com.h"
#include "plat/unicode.h"
#include "plat/utf8.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"
#include "win/winresource.h"

namespace plat::com {
namespace {

// Longest text a name or value may have, in characters.
constexpr std::size_t kMaxText = 16383;

// One word of the script after its replacements. A quoted token is plain text even if it reads
// like a brace or a keyword, and line is where the token starts, which error texts use.
struct Token {
  std::u16string text;
  bool quoted = false;
  int line = 1;
};

// Recursive-descent parser with one token of look-ahead. Next supplies the tokens, Body calls
// itself for nested keys, and the first failure ends the parse for good. It keeps a view of the
// source and a reference to the replacements, so both must outlive it.
class Parser {
 public:
  Parser(std::u16string_view src, const RegistrarReplacements& repl, std::string* error)
      : src_(src), repl_(repl), error_(error) {}

  std::optional<std::vector<RegistrarRoot>> Script() {
    std::vector<RegistrarRoot> roots;
    Token t;
    while (Next(&t)) {
      RegistrarRoot r;
      if (t.quoted || !(r.root = RootKey(t.text))) return Fail(t.line, "unknown root key");
      if (!Expect(u"{")) return std::nullopt;
      if (!Body(&r.keys, nullptr, 1)) return std::nullopt;
      roots.push_back(std::move(r));
    }
    // Next returns false both at the end of the script and on an error; failed_ tells the two
    // apart. A script without tokens gives an empty list, which is a success.
    if (failed_) return std::nullopt;
    return roots;
  }

 private:
  std::nullopt_t Fail(int line, const std::string& why) {
    // Keeps the first error. Callers up the stack add their own general text, such as "expected at
    // the end", after a nested failure, and that must not hide the precise cause.
    if (!failed_ && error_) *error_ = "line " + std::to_string(line) + ": " + why;
    failed_ = true;
    return std::nullopt;
  }

  // Returns null for an unknown word, which Script turns into an error.
  static HKEY RootKey(const std::u16string& word) {
    const std::u16string w = plat::ToUpper(word);
    if (w == u"HKCR" || w == u"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (w == u"HKCU" || w == u"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (w == u"HKLM" || w == u"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (w == u"HKU" || w == u"HKEY_USERS") return HKEY_USERS;
    return nullptr;
  }

  static bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

  // The next token with its replacements made; false at the end or on an error.
  bool Next(Token* t) {
    if (failed_) return false;
    if (pending_) {
      *t = std::move(*pending_);
      pending_.reset();
      return true;
    }
    // Line feeds are counted here and inside quoted text, so that line numbers stay right after a
    // text that spans lines.
    while (at_ < src_.size() && Blank(src_[at_])) {
      if (src_[at_] == u'\n') ++line_;
      ++at_;
    }
    if (at_ >= src_.size()) return false;
    t->line = line_;
    t->text.clear();
    t->quoted = src_[at_] == u'\'';
    std::u16string raw;
    if (t->quoted) {
      ++at_;
      for (;;) {
        // The comma runs Fail for its effect and then yields false, since Fail itself returns
        // nullopt.
        if (at_ >= src_.size()) return Fail(t->line, "text without its closing quote"), false;
        const char16_t c = src_[at_++];
        if (c == u'\'') {
          // Two quotes in a row inside a quoted text stand for one: 'it''s' gives it's. A single
          // one ends the text.
          if (at_ < src_.size() && src_[at_] == u'\'') {
            raw += u'\'';
            ++at_;
            continue;
          }
          break;
        }
        if (c == u'\n') ++line_;
        raw += c;
      }
    } else {
      while (at_ < src_.size() && !Blank(src_[at_])) raw += src_[at_++];
    }
    // Replacement comes after the token is cut out, so blanks or quotes within a replacement value
    // cannot split or end the token.
    if (!Replace(raw, t->line, &t->text)) return false;
    if (t->text.size() > kMaxText) return Fail(t->line, "text longer than 16383 characters"), false;
    return true;
  }
  // Holds a single token; Body reads it again before it looks ahead another time.
  void PushBack(Token t) { pending_ = std::move(t); }

  // Swaps %name% for its value, ignoring the case of the name, and "%%" for one percent sign:
  // "50%%" gives "50%". Values go straight to the output and are not searched again, so a percent
  // sign in a path does no harm. With duplicate names the first one counts.
  bool Replace(const std::u16string& raw, int line, std::u16string* out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != u'%') {
        *out += raw[i];
        continue;
      }
      const std::size_t end = raw.find(u'%', i + 1);
      if (end == std::u16string::npos) return Fail(line, "'%' without its closing '%'"), false;
      const std::u16string name = raw.substr(i + 1, end - i - 1);
      i = end;
      if (name.empty()) {
        *out += u'%';
        continue;
      }
      const std::u16string upper = plat::ToUpper(name);
      bool found = false;
      for (const auto& [n, v] : repl_) {
        if (plat::ToUpper(n) == upper) {
          *out += v;
          found = true;
          break;
        }
      }
      if (!found) return Fail(line, "no replacement for %" + plat::ToUtf8(name) + "%"), false;
      // Tested after each replacement, so a text with many of them stops growing early; the check
      // in Next covers the literal characters.
      if (out->size() > kMaxText) return Fail(line, "text longer than 16383 characters"), false;
    }
    return true;
  }

  bool Expect(std::u16string_view what) {
    Token t;
    if (!Next(&t)) return Fail(line_, "'" + plat::ToUtf8(what) + "' expected at the end"), false;
    if (t.quoted || t.text != what) return Fail(t.line, "'" + plat::ToUtf8(what) + "' expected"), false;
    return true;
  }

  static bool Is(const Token& t, std::u16string_view word) {
    return !t.quoted && plat::ToUpper(t.text) == plat::ToUpper(std::u16string(word));
  }

  // Reads the kind letter and then its text, which must be quoted even for numbers, as in d
  // '0x1F'. The caller has already consumed the "=".
  bool Value(RegistrarValue* v) {
    Token kind, data;
    if (!Next(&kind)) return Fail(line_, "value expected at the end"), false;
    if (!Next(&data)) return Fail(line_, "value text expected at the end"), false;
    if (!data.quoted) return Fail(data.line, "value text must be quoted"), false;
    if (Is(kind, u"s")) {
      v->type = REG_SZ;
      v->text = data.text;
    } else if (Is(kind, u"e")) {
      v->type = REG_EXPAND_SZ;
      v->text = data.text;
    } else if (Is(kind, u"d")) {
      v->type = REG_DWORD;
      const std::string s = plat::ToUtf8(data.text);
      // The prefix counts as hex only with something behind it; a bare "0x" is taken as decimal
      // and fails at the "x".
      const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
      const std::string digits = hex ? s.substr(2) : s;
      // Eight hex digits fill a DWORD exactly. Ten decimal digits can exceed it, so 4294967296
      // passes here and is refused by the range check below; the wider n holds it without
      // overflow.
      if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return Fail(data.line, "bad number"), false;
      unsigned long long n = 0;
      for (char c : digits) {
        const int d = hex ? (std::isxdigit(static_cast<unsigned char>(c))
                                 ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10)
                                 : -1)
                          : (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1);
        if (d < 0) return Fail(data.line, "bad number"), false;
        // For 0x1F, n goes 0, 1, then 1 * 16 + 15 = 31.
        n = n * (hex ? 16 : 10) + static_cast<unsigned>(d);
      }
      if (n > 0xFFFFFFFFull) return Fail(data.line, "number out of range"), false;
      v->number = static_cast<DWORD>(n);
    } else if (Is(kind, u"b")) {
      v->type = REG_BINARY;
      const std::string s = plat::ToUtf8(data.text);
      // Two digits make one byte: "0aFF" gives 10 and 255. An empty text is accepted and gives a
      // value of zero bytes.
      if (s.size() % 2) return Fail(data.line, "odd number of hex digits"), false;
      for (std::size_t i = 0; i < s.size(); i += 2) {
        const auto hexval = [](char c) {
          return std::isdigit(static_cast<unsigned char>(c))    ? c - '0'
                 : std::isxdigit(static_cast<unsigned char>(c)) ? (c | 0x20) - 'a' + 10
                                                                : -1;
        };
        const int hi = hexval(s[i]), lo = hexval(s[i + 1]);
        if (hi < 0 || lo < 0) return Fail(data.line, "bad hex digit"), false;
        v->bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
      }
    } else {
      return Fail(kind.line, "unknown value kind '" + plat::ToUtf8(kind.text) + "'"), false;
    }
    return true;
  }

  // Keys and "val" entries up to the closing brace.
  bool Body(std::vector<RegistrarKey>* keys, RegistrarKey* owner, int depth) {
    // Script starts at depth 1 and each nested block adds one. The limit bounds the recursion here
    // and, since they walk the same tree, in Register and Unregister.
    if (depth > kMaxRegistrarDepth) return Fail(line_, "keys nested too deep"), false;
    Token t;
    for (;;) {
      if (!Next(&t)) return Fail(line_, "'}' expected at the end"), false;
      if (!t.quoted && t.text == u"}") return true;
      if (!t.quoted && t.text == u"{") return Fail(t.line, "key name expected"), false;
      if (Is(t, u"val")) {
        // Directly under a root there is no owner, so "val" is refused there; it would otherwise
        // write into the root key.
        if (!owner) return Fail(t.line, "a value needs a key"), false;
        Token name;
        if (!Next(&name)) return Fail(line_, "value name expected at the end"), false;
        if (!Expect(u"=")) return false;
        RegistrarValue v;
        if (!Value(&v)) return false;
        owner->values.emplace_back(name.text, std::move(v));
        continue;
      }
      RegistrarKey k;
      if (Is(t, u"NoRemove")) k.kind = RegistrarKey::Kind::NoRemove;
      else if (Is(t, u"ForceRemove")) k.kind = RegistrarKey::Kind::ForceRemove;
      else if (Is(t, u"Delete")) k.kind = RegistrarKey::Kind::Delete;
      // A modifier word is followed by the real key name, which replaces it in t. A key that is
      // itself called like a modifier has to be quoted.
      if (k.kind != RegistrarKey::Kind::Plain && !Next(&t)) return Fail(line_, "key name expected at the end"), false;
      if (!t.quoted && (t.text == u"{" || t.text == u"}" || t.text == u"="))
        return Fail(t.line, "key name expected"), false;
      // A backslash would make the registry calls reach several levels down, and an empty name
      // would address the parent itself, which the deleting kinds must not do.
      if (t.text.empty() || t.text.find(u'\\') != std::u16string::npos)
        return Fail(t.line, "a key name is one non-empty level"), false;
      k.name = t.text;
      Token next;
      if (Next(&next)) {
        if (!next.quoted && next.text == u"=") {
          RegistrarValue v;
          if (!Value(&v)) return false;
          k.default_value = std::move(v);
          if (!Next(&next)) return Fail(line_, "'}' expected at the end"), false;
        }
        // After the name and the optional default value comes either a block or the start of the
        // next entry. The latter goes back for the next round of the loop, so a key without braces
        // is complete as it stands.
        if (!next.quoted && next.text == u"{") {
          if (!Body(&k.keys, &k, depth + 1)) return false;
        } else {
          PushBack(std::move(next));
        }
      }
      // Without this test an error found while looking ahead would pass for the end of the script.
      if (failed_) return false;
      keys->push_back(std::move(k));
    }
  }

  std::u16string_view src_;
  const RegistrarReplacements& repl_;
  std::string* error_;
  std::size_t at_ = 0;
  int line_ = 1;
  bool failed_ = false;
  std::optional<Token> pending_;
};

LONG SetValue(HKEY key, const std::u16string& name, const RegistrarValue& v) {
  // A null name addresses the key's default value.
  const auto* n = name.empty() ? nullptr : reinterpret_cast<LPCWSTR>(name.c_str());
  switch (v.type) {
    case REG_DWORD:
      return RegSetValueExW(key, n, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), sizeof(DWORD));
    case REG_BINARY: return RegSetValueExW(key, n, 0, REG_BINARY, v.bytes.data(), static_cast<DWORD>(v.bytes.size()));
    default:
      // The byte count of a text value includes its terminating NUL: "abc" is stored with (3 + 1)
      // * 2 = 8 bytes.
      return RegSetValueExW(key, n, 0, v.type, reinterpret_cast<const BYTE*>(v.text.c_str()),
                            static_cast<DWORD>((v.text.size() + 1) * sizeof(WCHAR)));
  }
}

// Creates the key, then writes its default value, its named values and its subkeys, stopping at
// the first error. What was written before the error stays.
LONG Register(HKEY parent, const RegistrarKey& k) {
  const auto* name = reinterpret_cast<LPCWSTR>(k.name.c_str());
  // ForceRemove clears the old tree first so that nothing stale survives under the new key; a
  // missing tree is fine. Delete ends there and creates nothing.
  if (k.kind == RegistrarKey::Kind::ForceRemove || k.kind == RegistrarKey::Kind::Delete) {
    const LONG rc = RegDeleteTreeW(parent, name);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
    if (k.kind == RegistrarKey::Kind::Delete) return ERROR_SUCCESS;
  }
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  if (k.default_value) rc = SetValue(key, u"", *k.default_value);
  for (std::size_t i = 0; rc == ERROR_SUCCESS && i < k.values.size(); ++i)
    rc = SetValue(key, k.values[i].first, k.values[i].second);
  for (std::size_t i = 0; rc == ERROR_SUCCESS && i < k.keys.size(); ++i) rc = Register(key, k.keys[i]);
  RegCloseKey(key);
  return rc;
}

// Undoes Register by kind: Delete does nothing, ForceRemove takes the whole tree, NoRemove keeps
// the key, and a plain key goes only when no subkeys remain. Missing keys count as success, so a
// second run also succeeds.
LONG Unregister(HKEY parent, const RegistrarKey& k) {
  const auto* name = reinterpret_cast<LPCWSTR>(k.name.c_str());
  if (k.kind == RegistrarKey::Kind::Delete) return ERROR_SUCCESS;
  if (k.kind == RegistrarKey::Kind::ForceRemove) {
    const LONG rc = RegDeleteTreeW(parent, name);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
  }
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) return rc;
  // Children go first, so the subkey count further down shows just what this script did not
  // remove.
  for (std::size_t i = 0; rc == ERROR_SUCCESS && i < k.keys.size(); ++i) rc = Unregister(key, k.keys[i]);
  // The key stays, so its named values have to be removed one at a time; with a plain key they
  // vanish together with it. A failure does not stop the loop, and the last one is reported.
  if (rc == ERROR_SUCCESS && k.kind == RegistrarKey::Kind::NoRemove) {
    for (const auto& [n, v] : k.values) {
      const LONG d = RegDeleteValueW(key, reinterpret_cast<LPCWSTR>(n.c_str()));
      if (d != ERROR_SUCCESS && d != ERROR_FILE_NOT_FOUND) rc = d;
    }
  }
  DWORD subkeys = 0;
  if (rc == ERROR_SUCCESS)
    rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || k.kind == RegistrarKey::Kind::NoRemove || subkeys > 0) return rc;
  // What others put below a plain key keeps it (with its values).
  rc = RegDeleteKeyW(parent, name);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Bytes FF FE at the start mean little-endian UTF-16; anything else is read as UTF-8, with or
// without its byte-order mark. The pair 41 00 becomes 0x0041, "A". An odd byte count or an invalid
// sequence gives nullopt.
std::optional<std::u16string> DecodeScript(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2) return std::nullopt;
    std::u16string s;
    for (std::size_t i = 2; i < bytes.size(); i += 2)
      s +=
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return s;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::u16string s;
  // UTF-8 needs at least as many bytes as UTF-16 needs units, so this one allocation is enough.
  s.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const plat::Utf8Char c = plat::DecodeUtf8Char(bytes.substr(i));
    if (!c.valid) return std::nullopt;
    plat::AppendUtf16(s, c.code);
    i += c.length;
  }
  return s;
}

}  // namespace

std::optional<std::vector<RegistrarRoot>> ParseRegistrarScript(std::string_view bytes,
                                                               const RegistrarReplacements& replacements,
                                                               std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (bytes.size() > kMaxRegistrarScriptBytes) {
    *error = "script larger than 1 MiB";
    return std::nullopt;
  }
  const auto text = DecodeScript(bytes);
  if (!text) {
    *error = "script is neither UTF-8 nor UTF-16 text";
    return std::nullopt;
  }
  // Key names go to the registry as NUL-terminated strings, so a NUL in the script would silently
  // cut them short.
  if (text->find(u'\0') != std::u16string::npos) {
    *error = "script holds a NUL";
    return std::nullopt;
  }
  return Parser(*text, replacements, error).Script();
}

HRESULT RunRegistrarScript(std::string_view bytes, const RegistrarReplacements& replacements, bool do_register,
                           std::string* error) {
  // The whole script is parsed before the registry is touched, so a syntax error changes nothing.
  const auto roots = ParseRegistrarScript(bytes, replacements, error);
  if (!roots) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  for (const auto& r : *roots) {
    for (const auto& k : r.keys) {
      const LONG rc = do_register ? Register(r.root, k) : Unregister(r.root, k);
      if (rc != ERROR_SUCCESS) {
        // Names the top-level key of the script, even when the error arose in one of its subkeys.
        if (error) *error = "registry error " + std::to_string(rc) + " at key " + plat::ToUtf8(k.name);
        return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
      }
    }
  }
  return S_OK;
}

HRESULT RunRegistrarResource(HMODULE module, LPCWSTR id, const RegistrarReplacements& replacements, bool do_register,
                             std::string* error) {
  HRSRC res = FindResourceW(module, id, u"REGISTRY");
  if (!res) {
    const DWORD e = GetLastError();
    // The fallback keeps this a failure, as an error code of 0 would turn into S_OK. Failures
    // ahead of the script run are told by the result alone; error is left unwritten.
    return HRESULT_FROM_WIN32(e ? e : ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  HGLOBAL data = LoadResource(module, res);
  const DWORD size = SizeofResource(module, res);
  const void* p = data ? LockResource(data) : nullptr;
  if (!p) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  RegistrarReplacements all = replacements;
  bool has_module = false;
  // A MODULE entry from the caller, in whatever case, wins over the module's own path.
  for (const auto& [n, v] : replacements) has_module = has_module || plat::ToUpper(n) == u"MODULE";
  if (!has_module) {
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A result of MAX_PATH or more means the path was cut off, and a cut path must not reach the
    // registry.
    if (n == 0 || n >= MAX_PATH) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_DATA);
    all.emplace_back(u"MODULE", std::u16string(path, n));
  }
  return RunRegistrarScript(std::string_view(static_cast<const char*>(p), size), all, do_register, error);
}

}  // namespace plat::com
