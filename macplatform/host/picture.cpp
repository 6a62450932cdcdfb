// A schematic picture of a window's controls (not the Mac look): white content, frames of
// panes, pop-up buttons and fields, their labels to the left, chosen items and texts; a
// disabled control in grey. Text through FreeType over the packaged DejaVu Sans, PNG through
// libpng.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <vector>

#include "cf/object.h"
#include "hitoolbox/views.h"
#include <mactesting/pdehost.h>

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Canvas {
  int w, h;
  std::vector<unsigned char> px;  // RGB
  // Starts out all white, three bytes a pixel, with no padding between rows.
  Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_ * 3, 255) {}
  // Mixes grey into a pixel: alpha 0 leaves it, 255 replaces it, and black at 128 over white gives
  // 255 * 127 / 255 = 127. Points outside the canvas are dropped, so callers may draw past the
  // edges.
  void Blend(int x, int y, int grey, int alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
    for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>((p[k] * (255 - alpha) + grey * alpha) / 255);
  }
  // Right and bottom lie just outside the rectangle, hence the - 1: left 10 and right 20 colour
  // columns 10 to 19.
  void Frame(const Rect& r, int grey) {
    for (int x = r.left; x < r.right; ++x) Blend(x, r.top, grey, 255), Blend(x, r.bottom - 1, grey, 255);
    for (int y = r.top; y < r.bottom; ++y) Blend(r.left, y, grey, 255), Blend(r.right - 1, y, grey, 255);
  }
};

// Draws the text with its baseline at y, from x (or ending at x when right-aligned).
void DrawText(Canvas& c, FT_Face face, const std::u16string& text, int x, int y, int grey, bool right = false) {
  // Without a font the picture is still made, just without texts.
  if (!face) return;
  // Right-aligned text is measured first and its start moved left by the width. Advances are in
  // 64ths of a pixel, so 448 >> 6 is 7 pixels.
  if (right) {
    int width = 0;
    for (char16_t ch : text)
      if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) width += static_cast<int>(face->glyph->advance.x >> 6);
    x -= width;
  }
  for (char16_t ch : text) {
    // A character that fails to load takes no space, matching the measuring loop above.
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    // bitmap_top counts upwards from the baseline to the glyph's first row, so it is subtracted
    // from y. Rows are pitch bytes apart, which may be more than the width. The grey levels serve
    // as alpha.
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col)
        c.Blend(x + g->bitmap_left + static_cast<int>(col), y - g->bitmap_top + static_cast<int>(row), grey,
                g->bitmap.buffer[row * g->bitmap.pitch + col]);
    x += static_cast<int>(g->advance.x >> 6);
  }
}

// A control counts as enabled only if all its embedders are too, unlike IsControlEnabled, which
// looks at one flag.
bool Enabled(ControlRef c) {
  for (; c; c = c->embedder)
    if (!c->enabled) return false;
  return true;
}

bool WritePng(FILE* f, Canvas& canvas) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    return false;
  }
  // libpng reports errors by jumping back here, so a failure in the calls below ends in this
  // cleanup. The file stays open for the caller to close.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, canvas.w, canvas.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < canvas.h; ++y) png_write_row(png, &canvas.px[static_cast<std::size_t>(y) * canvas.w * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool mactest::SaveWindowPicture(WindowRef window, const std::string& path) {
  if (!window) return false;
  // Just the size of the content matters; the controls' bounds already count from its top left
  // corner.
  const int w = window->content.right - window->content.left, h = window->content.bottom - window->content.top;
  if (w <= 0 || h <= 0) return false;
  Canvas canvas(w, h);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // If either step fails, face stays null. A width of 0 means the same as the height, 12 pixels.
  if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, kFont, 0, &face) == 0) FT_Set_Pixel_Sizes(face, 0, 12);
  // Drawn in list order, so a later control paints over an earlier one.
  for (ControlRef c : mac::Controls(window)) {
    if (c->kind == mac::Kind::Root) continue;
    const int ink = Enabled(c) ? 0 : 160;
    const Rect& r = c->bounds;
    // Places the baseline a little below the middle: top 10 and bottom 30 give 24.
    const int base = (r.top + r.bottom) / 2 + 4;
    switch (c->kind) {
      case mac::Kind::UserPane:
        canvas.Frame(r, 215);
        break;
      case mac::Kind::Popup: {
        canvas.Frame(r, ink);
        std::u16string item;
        // Values are 1-based; one outside the menu leaves the item empty.
        if (c->menu && c->value >= 1 && static_cast<std::size_t>(c->value) <= c->menu->items.size())
          item = c->menu->items[c->value - 1].text;
        DrawText(canvas, face, item, r.left + 6, base, ink);
        // The pop-up's arrow.
        for (int k = 0; k < 4; ++k)
          for (int x = r.right - 14 + k; x < r.right - 6 - k; ++x) canvas.Blend(x, base - 6 + k, ink, 255);
        break;
      }
      case mac::Kind::EditText: {
        canvas.Frame(r, ink);
        Rect inner{static_cast<SInt16>(r.top + 1), static_cast<SInt16>(r.left + 1), static_cast<SInt16>(r.bottom - 1),
                   static_cast<SInt16>(r.right - 1)};
        // ink is nonzero for a disabled field, which gets a light grey filling inside its frame.
        // This comes before the text, which it would otherwise cover.
        if (ink) {
          for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left; x < inner.right; ++x) canvas.Blend(x, y, 235, 255);
        }
        DrawText(canvas, face, c->text, r.left + 4, base, ink);
        break;
      }
      case mac::Kind::StaticText:
        DrawText(canvas, face, c->title, r.left, base, ink);
        break;
      case mac::Kind::Root:
        break;
    }
    // The label ends 8 pixels left of the control. Static texts are left out because their title
    // was drawn as their content above.
    if (c->kind != mac::Kind::StaticText && !c->title.empty()) DrawText(canvas, face, c->title, r.left - 8, base, ink, true);
  }
  if (face) FT_Done_Face(face);
  if (lib) FT_Done_FreeType(lib);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = WritePng(f, canvas);
  // fclose stands first so that the file is closed even after a failed write. Its own result
  // counts too, because buffered data may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}
