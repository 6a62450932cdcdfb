// Nib references. In this build the interface file "<name>" of a bundle is a description text
// of ours, Resources/<name>.nibtext, from which a Mac build makes the real nib:
//   window "<name>" title "<title>" size <width> <height>
//   control '<sign>' <id> <userpane|popup|edittext|statictext> bounds <top> <left> <bottom> <right>
//           [in <embedder id>] [label "<text>"] [text "<text>"] [menu "<item>" ...]
// one statement a line, the controls after their window; "#" starts a comment line.
#include <fstream>
#include <map>
#include <sstream>

#include "cf/bundle.h"
#include "cf/object.h"
#include "hitoolbox/views.h"

// Keeps the whole description as unparsed text. Build reads it afresh for each window, so one
// reference can yield several windows, and a malformed statement shows up when a window is made,
// not when the reference is.
struct OpaqueIBNibRef {
  std::string text;
};

namespace {

enum { kCantFindNibFile = -10960, kCantFindObject = -10962, kCantReadNib = -10961 };

// The statement's words; quoted texts ("..." with \" and \\, or '....') are one word each.
bool Words(const std::string& line, std::vector<std::string>& out) {
  // Cleared here so that Build can reuse one vector for line after line.
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A quote opens a quoted word only where a word starts; inside a bare word it is an ordinary
    // character, so a"b stays one word of three characters.
    if (line[i] == '"' || line[i] == '\'') {
      const char q = line[i++];
      std::string w;
      while (i < line.size() && line[i] != q) {
        // In double quotes a backslash is dropped and the character after it taken as it stands,
        // so "a\"b" gives a"b. In single quotes the backslash is kept.
        if (q == '"' && line[i] == '\\' && i + 1 < line.size()) ++i;
        w += line[i++];
      }
      // The line ended before the closing quote.
      if (i >= line.size()) return false;
      ++i;
      out.push_back(w);
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

// Accepts a whole decimal word within lo..hi. stoi stops at the first foreign character, so "12x"
// leaves n at 2 against a size of 3 and is refused. The limit of seven characters, sign included,
// keeps ids at or below 9999999. On failure out may already hold the refused value.
bool Number(const std::string& w, int lo, int hi, int& out) {
  if (w.empty() || w.size() > 7) return false;
  std::size_t n = 0;
  try {
    out = std::stoi(w, &n);
  } catch (...) {
    return false;
  }
  return n == w.size() && out >= lo && out <= hi;
}

// Reads the statements in order until the wanted window's block ends. *out is written only on
// success; the caller then owns the window.
OSStatus Build(const std::string& text, const std::u16string& wanted, WindowRef* out) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> w;
  WindowRef window = nullptr;
  bool inWanted = false;
  std::map<SInt32, ControlRef> byId;
  // Disposing of the half-built window also frees the controls made so far, since the window owns
  // them.
  auto fail = [&] {
    if (window) DisposeWindow(window);
    return static_cast<OSStatus>(kCantReadNib);
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Words(line, w)) return fail();
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "window") {
      if (inWanted) break;  // the wanted window ends at the next one
      int width = 0, height = 0;
      // Seven words: window, name, title, its text, size, width, height. They are checked before
      // the name is compared, so a malformed window ahead of the wanted one also fails the build.
      if (w.size() != 7 || w[2] != "title" || w[4] != "size" || !Number(w[5], 1, 4000, width) ||
          !Number(w[6], 1, 4000, height))
        return fail();
      if (mac::FromUtf8(w[1]) != wanted) continue;
      inWanted = true;
      // Rect runs top, left, bottom, right, so the height comes before the width. The limit of
      // 4000 keeps both within SInt16.
      Rect r{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)};
      CreateNewWindow(0, 0, &r, &window);
      window->title = mac::FromUtf8(w[3]);
      continue;
    }
    if (w[0] != "control") return fail();
    // Controls of other windows are passed over without checking their words.
    if (!inWanted) continue;
    int id = 0, v[4] = {};
    // Nine words are the least a control has, up to its four bounds. The size test stands first
    // because the later tests index into w.
    if (w.size() < 9 || w[1].size() != 4 || !Number(w[2], 0, 0x7FFFFFFF, id) || w[4] != "bounds") return fail();
    for (int k = 0; k < 4; ++k)
      if (!Number(w[5 + k], -32768, 32767, v[k])) return fail();
    mac::Kind kind;
    if (w[3] == "userpane") kind = mac::Kind::UserPane;
    else if (w[3] == "popup") kind = mac::Kind::Popup;
    else if (w[3] == "edittext") kind = mac::Kind::EditText;
    else if (w[3] == "statictext") kind = mac::Kind::StaticText;
    else return fail();
    Rect r{static_cast<SInt16>(v[0]), static_cast<SInt16>(v[1]), static_cast<SInt16>(v[2]), static_cast<SInt16>(v[3])};
    ControlRef c = nullptr;
    // The new control is already owned by the window and embedded in its root; its kind is then
    // overwritten, and an "in" option below embeds it anew.
    CreateUserPaneControl(window, &r, 0, &c);
    c->kind = kind;
    const auto& s = w[1];
    // The first character goes into the highest byte, so 'ovk ' becomes 0x6F766B20, the value the
    // same character constant has in code. The unsigned casts keep bytes from 0x80 up from being
    // sign-extended.
    c->id = {static_cast<OSType>((static_cast<unsigned char>(s[0]) << 24) | (static_cast<unsigned char>(s[1]) << 16) |
                                 (static_cast<unsigned char>(s[2]) << 8) | static_cast<unsigned char>(s[3])),
             id};
    // The options may come in different orders, but "menu" takes all the remaining words as items
    // and so must be last.
    for (std::size_t k = 9; k < w.size();) {
      if (w[k] == "in" && k + 1 < w.size()) {
        int e = 0;
        // The embedder must stand on an earlier line, and it is found by its number alone, without
        // the sign.
        if (!Number(w[k + 1], 0, 0x7FFFFFFF, e) || !byId.count(e)) return fail();
        EmbedControl(c, byId[e]);
        k += 2;
      } else if (w[k] == "label" && k + 1 < w.size()) {
        c->title = mac::FromUtf8(w[k + 1]);
        k += 2;
      } else if (w[k] == "text" && k + 1 < w.size()) {
        c->text = mac::FromUtf8(w[k + 1]);
        k += 2;
      } else if (w[k] == "menu" && kind == mac::Kind::Popup) {
        c->menu = std::make_unique<OpaqueMenuRef>();
        for (++k; k < w.size(); ++k) c->menu->items.push_back({mac::FromUtf8(w[k]), false});
      } else {
        return fail();
      }
    }
    // Pop-up values count items from 1, so three items give the range 1..3 with the first one
    // chosen. Without a menu the range is 1..1.
    if (kind == mac::Kind::Popup) {
      c->minimum = 1;
      c->maximum = c->menu ? static_cast<SInt32>(c->menu->items.size()) : 1;
      c->value = 1;
    }
    // When an id is repeated, later "in" options refer to the newer control.
    byId[id] = c;
  }
  // No window statement carried the wanted name, so there is nothing to dispose of.
  if (!window) return kCantFindObject;
  *out = window;
  return noErr;
}

}  // namespace

extern "C" {

// Reads the file whole in binary mode, so carriage returns survive until Build strips them.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef name, IBNibRef* out) {
  if (out) *out = nullptr;
  if (!bundle || !name || !out) return paramErr;
  const std::string path = mac::BundleResourceFolder(bundle) + "/" + mac::ToUtf8(mac::TextOf(name)) + ".nibtext";
  std::ifstream in(path, std::ios::binary);
  if (!in) return kCantFindNibFile;
  std::stringstream ss;
  ss << in.rdbuf();
  *out = new OpaqueIBNibRef{ss.str()};
  return noErr;
}

OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef name, WindowRef* out) {
  if (out) *out = nullptr;
  if (!nib || !name || !out) return paramErr;
  return Build(nib->text, mac::TextOf(name), out);
}

void DisposeNibReference(IBNibRef nib) { delete nib; }

}  // extern "C"
