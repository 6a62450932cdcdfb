// Reads DLGTEMPLATE and DLGTEMPLATEEX with their items, every field bounds-checked.
#include "loader/dlgtemplate.h"

#include <cstring>

namespace plat {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const BYTE> d) : d_(d) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }

  template <class T>
  T Get() {
    T v{};
    if (!ok_ || pos_ + sizeof v > d_.size()) {
      ok_ = false;
      return v;
    }
    std::memcpy(&v, d_.data() + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  std::u16string Text() {
    std::u16string s;
    for (;;) {
      const WORD c = Get<WORD>();
      if (!ok_ || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }
  SzOrOrd NameOrOrdinal() {
    SzOrOrd r;
    if (!ok_ || pos_ + 2 > d_.size()) {
      ok_ = false;
      return r;
    }
    WORD first;
    std::memcpy(&first, d_.data() + pos_, 2);
    if (first == 0xFFFF) {
      pos_ += 2;
      r.is_ordinal = true;
      r.ordinal = Get<WORD>();
    } else {
      r.text = Text();
    }
    return r;
  }
  void Bytes(std::size_t n, std::vector<BYTE>* out) {
    if (!ok_ || pos_ + n > d_.size()) {
      ok_ = false;
      return;
    }
    out->assign(d_.begin() + static_cast<std::ptrdiff_t>(pos_), d_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
  }
  void Align4() {
    const std::size_t p = (pos_ + 3) & ~std::size_t{3};
    pos_ = p <= d_.size() ? p : d_.size();
  }

 private:
  std::span<const BYTE> d_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

const char16_t* AtomName(WORD atom) {
  switch (atom) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return nullptr;
  }
}

}  // namespace

std::optional<DialogDescription> ParseDialogTemplate(std::span<const BYTE> data) {
  Reader r(data);
  DialogDescription d;
  WORD count = 0;
  if (data.size() >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF) {
    d.extended = true;
    r.Get<WORD>();
    r.Get<WORD>();
    d.help_id = r.Get<DWORD>();
    d.ex_style = r.Get<DWORD>();
    d.style = r.Get<DWORD>();
  } else {
    d.style = r.Get<DWORD>();
    d.ex_style = r.Get<DWORD>();
  }
  count = r.Get<WORD>();
  d.x = r.Get<SHORT>();
  d.y = r.Get<SHORT>();
  d.cx = r.Get<SHORT>();
  d.cy = r.Get<SHORT>();
  d.menu = r.NameOrOrdinal();
  d.window_class = r.NameOrOrdinal();
  d.caption = r.Text();
  if (d.style & kDsSetFont) {
    d.has_font = true;
    d.point_size = r.Get<WORD>();
    if (d.extended) {
      d.weight = r.Get<WORD>();
      d.italic = r.Get<BYTE>();
      d.charset = r.Get<BYTE>();
    }
    d.face = r.Text();
  }
  if (!r.ok()) return std::nullopt;
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    DialogControl c;
    if (d.extended) {
      c.help_id = r.Get<DWORD>();
      c.ex_style = r.Get<DWORD>();
      c.style = r.Get<DWORD>();
    } else {
      c.style = r.Get<DWORD>();
      c.ex_style = r.Get<DWORD>();
    }
    c.x = r.Get<SHORT>();
    c.y = r.Get<SHORT>();
    c.cx = r.Get<SHORT>();
    c.cy = r.Get<SHORT>();
    c.id = d.extended ? r.Get<DWORD>() : r.Get<WORD>();
    SzOrOrd cls = r.NameOrOrdinal();
    if (cls.is_ordinal) {
      const char16_t* name = AtomName(cls.ordinal);
      if (!name) return std::nullopt;
      c.class_atom = cls.ordinal;
      c.class_name = name;
    } else {
      c.class_name = std::move(cls.text);
    }
    c.text = r.NameOrOrdinal();
    const WORD extra = r.Get<WORD>();
    if (extra) r.Bytes(extra, &c.creation_data);
    if (!r.ok()) return std::nullopt;
    d.controls.push_back(std::move(c));
  }
  d.bytes = r.pos();
  return d;
}

std::optional<DialogDescription> ParseDialogTemplateInMemory(const void* tmpl) {
  // No size comes with the block; reads stop at its end, so any bound past it will do.
  constexpr std::size_t kBound = std::size_t{1} << 24;
  if (!tmpl) return std::nullopt;
  return ParseDialogTemplate(std::span<const BYTE>(static_cast<const BYTE*>(tmpl), kBound));
}

}  // namespace plat
