// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX with their items) read into a plain
// description for the window system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/windef.h"

namespace plat {

// A name or ordinal field of a template (menu, class, title, control class or text).
struct SzOrOrd {
  bool is_ordinal = false;
  WORD ordinal = 0;
  std::u16string text;
  bool empty() const { return !is_ordinal && text.empty(); }
};

struct DialogControl {
  // The class: predefined classes given by atom (0x0080 button, 0x0081 edit, 0x0082 static,
  // 0x0083 list box, 0x0084 scroll bar, 0x0085 combo box) are reported by name in
  // `class_name` ("Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox") with
  // `class_atom` set; others keep their name and atom 0.
  std::u16string class_name;
  WORD class_atom = 0;
  DWORD id = 0;                        // a 16-bit id in a DLGTEMPLATE
  SzOrOrd text;                        // text, or the ordinal of a resource (an icon's id)
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  std::vector<BYTE> creation_data;
};

struct DialogDescription {
  bool extended = false;  // DLGTEMPLATEEX
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  SzOrOrd menu;
  SzOrOrd window_class;
  std::u16string caption;
  bool has_font = false;  // DS_SETFONT (or DS_SHELLFONT) set
  WORD point_size = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string face;
  std::vector<DialogControl> controls;
  std::size_t bytes = 0;  // the template's length, up to the end of its last item
};

inline constexpr DWORD kDsSetFont = 0x40;

// Parses a template; nullopt when it is truncated or damaged.
std::optional<DialogDescription> ParseDialogTemplate(std::span<const BYTE> data);
// Parses a template in memory, whose size its caller does not know: the parser reads it field
// by field and never past its last item.
std::optional<DialogDescription> ParseDialogTemplateInMemory(const void* tmpl);

}  // namespace plat
