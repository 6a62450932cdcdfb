// Readers of the MENU (and MENUEX), ACCELERATORS and TOOLBAR resource layouts (plat/resources.h).
#include <cstring>

#include "plat/resources.h"

namespace plat {
namespace {

constexpr WORD kPopup = 0x0010;  // MF_POPUP
constexpr WORD kEnd = 0x0080;    // MF_END

class Reader {
 public:
  explicit Reader(std::span<const BYTE> d) : d_(d) {}
  bool Word(WORD* v) {
    if (p_ + 2 > d_.size()) return false;
    std::memcpy(v, d_.data() + p_, 2);
    p_ += 2;
    return true;
  }
  bool Dword(DWORD* v) {
    if (p_ + 4 > d_.size()) return false;
    std::memcpy(v, d_.data() + p_, 4);
    p_ += 4;
    return true;
  }
  // To the next multiple of four from the resource's start (it must be there).
  bool Align4() { return Skip((4 - p_ % 4) % 4); }
  bool Text(std::u16string* s) {
    for (;;) {
      WORD c = 0;
      if (!Word(&c)) return false;
      if (c == 0) return true;
      s->push_back(static_cast<char16_t>(c));
    }
  }
  bool Skip(std::size_t n) {
    if (n > d_.size() - p_) return false;
    p_ += n;
    return true;
  }

 private:
  std::span<const BYTE> d_;
  std::size_t p_ = 0;
};

// One level of items, up to and including the one marked MF_END.
bool MenuLevel(Reader& r, std::size_t depth, std::size_t* count, std::vector<MenuTemplateItem>* out) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    if (++*count > kMaxMenuItems) return false;
    MenuTemplateItem it;
    WORD flags = 0;
    if (!r.Word(&flags)) return false;
    it.flags = static_cast<WORD>(flags & ~kEnd);
    if (!(flags & kPopup) && !r.Word(&it.id)) return false;
    if (!r.Text(&it.text)) return false;
    if ((flags & kPopup) && !MenuLevel(r, depth + 1, count, &it.items)) return false;
    out->push_back(std::move(it));
    if (flags & kEnd) return true;
  }
}

// One level of the extended layout: type, state, id (DWORDs), a WORD with 0x01 for a pop-up
// and 0x80 for the level's last item, the text, then on a DWORD boundary a pop-up's help id
// and its items.
bool MenuExLevel(Reader& r, std::size_t depth, std::size_t* count, std::vector<MenuTemplateItem>* out) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    if (++*count > kMaxMenuItems) return false;
    MenuTemplateItem it;
    it.extended = true;
    WORD info = 0;
    if (!r.Align4() || !r.Dword(&it.type) || !r.Dword(&it.state) || !r.Dword(&it.ex_id) || !r.Word(&info) ||
        !r.Text(&it.text))
      return false;
    if (info & 0x01) {
      it.flags = kPopup;
      if (!r.Align4() || !r.Dword(&it.help_id) || !MenuExLevel(r, depth + 1, count, &it.items)) return false;
    }
    out->push_back(std::move(it));
    if (info & kEnd) return true;
  }
}

}  // namespace

std::optional<std::vector<MenuTemplateItem>> ParseMenuTemplate(std::span<const BYTE> data) {
  Reader r(data);
  WORD version = 0, header = 0;
  if (!r.Word(&version) || !r.Word(&header) || version > 1 || !r.Skip(header)) return std::nullopt;
  std::vector<MenuTemplateItem> items;
  std::size_t count = 0;
  if (!(version == 0 ? MenuLevel(r, 1, &count, &items) : MenuExLevel(r, 1, &count, &items))) return std::nullopt;
  return items;
}

std::optional<std::vector<AcceleratorEntry>> ParseAcceleratorTable(std::span<const BYTE> data) {
  std::vector<AcceleratorEntry> out;
  Reader r(data);
  for (;;) {
    WORD flags = 0, key = 0, cmd = 0, pad = 0;
    if (!r.Word(&flags) || !r.Word(&key) || !r.Word(&cmd) || !r.Word(&pad)) return std::nullopt;
    out.push_back({static_cast<BYTE>(flags & 0x7F), key, cmd});
    if (flags & 0x80) return out;
  }
}

std::optional<ToolbarTemplate> ParseToolbarTemplate(std::span<const BYTE> data) {
  Reader r(data);
  WORD version = 0, count = 0;
  ToolbarTemplate t;
  if (!r.Word(&version) || version != 1 || !r.Word(&t.width) || !r.Word(&t.height) || !r.Word(&count))
    return std::nullopt;
  t.commands.resize(count);
  for (auto& c : t.commands)
    if (!r.Word(&c)) return std::nullopt;
  return t;
}

}  // namespace plat
