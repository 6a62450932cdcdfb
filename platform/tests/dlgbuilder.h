// Builds dialog templates in memory (DLGTEMPLATEEX with its items) for the tests of the dialog
// manager, as a resource compiler would lay them out.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "win/wingdi.h"
#include "win/winuser.h"

namespace dlgtest {

struct Item {
  WORD class_atom = 0;  // 0x80 button ... 0x85 combo box; 0: `class_name`
  std::u16string class_name;
  DWORD id = 0;
  DWORD style = WS_VISIBLE;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string text;
  int text_ordinal = -1;  // >= 0: the text is this resource ordinal
};

class Template {
 public:
  // `point_size` 0: no DS_SETFONT.
  Template(DWORD style, short cx, short cy, std::u16string caption, WORD point_size = 0,
           std::u16string face = u"MS Shell Dlg", WORD weight = FW_NORMAL)
      : style_(style | (point_size ? DS_SETFONT : 0u)),
        cx_(cx),
        cy_(cy),
        caption_(std::move(caption)),
        point_size_(point_size),
        face_(std::move(face)),
        weight_(weight) {}
  Template& Add(Item i) {
    items_.push_back(std::move(i));
    return *this;
  }
  // The bytes, 4-aligned storage so the block can be passed as a DLGTEMPLATE.
  const DLGTEMPLATE* Build() {
    w_.clear();
    Word(1);
    Word(0xFFFF);
    Dword(0);  // help id
    Dword(0);  // extended style
    Dword(style_);
    Word(static_cast<WORD>(items_.size()));
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx_));
    Word(static_cast<WORD>(cy_));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption_);
    if (style_ & DS_SETFONT) {
      Word(point_size_);
      Word(weight_);
      Word(0);  // italic, charset
      Text(face_);
    }
    for (const Item& i : items_) {
      while (w_.size() % 2) Word(0);
      Dword(0);
      Dword(0);
      Dword(i.style | WS_CHILD);
      Word(static_cast<WORD>(i.x));
      Word(static_cast<WORD>(i.y));
      Word(static_cast<WORD>(i.cx));
      Word(static_cast<WORD>(i.cy));
      Dword(i.id);
      if (i.class_atom) {
        Word(0xFFFF);
        Word(i.class_atom);
      } else {
        Text(i.class_name);
      }
      if (i.text_ordinal >= 0) {
        Word(0xFFFF);
        Word(static_cast<WORD>(i.text_ordinal));
      } else {
        Text(i.text);
      }
      Word(0);  // no creation data
    }
    bytes_.assign((w_.size() + 1) / 2, 0);
    std::memcpy(bytes_.data(), w_.data(), w_.size() * 2);
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  void Word(WORD v) { w_.push_back(v); }
  void Dword(DWORD v) {
    Word(static_cast<WORD>(v & 0xFFFF));
    Word(static_cast<WORD>(v >> 16));
  }
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }

  DWORD style_;
  short cx_, cy_;
  std::u16string caption_;
  WORD point_size_;
  std::u16string face_;
  WORD weight_;
  std::vector<Item> items_;
  std::vector<WORD> w_;
  std::vector<DWORD> bytes_;
};

}  // namespace dlgtest
