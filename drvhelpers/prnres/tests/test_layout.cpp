// Every dialog template of the resource library, made into a window by the dialog manager,
// lays out so that a person sees every control whole: inside the dialog (and inside the page
// that holds a tab), no shown controls on top of each other, texts that fit.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "mfptest/layout_check.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

using PrnresLayout = prnrestest::Library;

// Answers FALSE to every message, so the dialog manager's default handling runs and the controls
// stay as the template makes them.
INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Overlaps the templates have on purpose.
const std::vector<mfptest::LayoutAllowance> kAllowed = {
    {129, 18226, 18227, "the summary list takes the picture's place; one of them is shown at a time"},
    {129, 18226, 0, "the picture area is a unit larger than its pane each way; the pane clips its edge"},
    {129, 18227, 0, "the summary list has the picture area's size"},
    {122, 18613, 18615, "18615 is an empty, disabled anchor the picture's place is measured from; it paints nothing"},
};

// The holder page of each tab template inside the sheet.
const std::map<int, int> kHolder = {{101, 127}, {153, 127}, {124, 127}, {107, 127},
                                    {106, 140}, {149, 152}, {108, 127}, {109, 127}};

// Works in two passes: each holder page is created once to measure its client area in pixels, then
// each template found is created and checked against the size kept for it. Faults are gathered in
// a list, so one bad template does not hide the next.
std::vector<std::string> FaultsOf(HMODULE m, const std::vector<mfptest::LayoutAllowance>& allowed) {
  std::vector<std::string> all;
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
  std::map<int, SIZE> holder_size;
  for (const auto& [tab, holder] : kHolder) {
    HWND h = CreateDialogParamW(m, MAKEINTRESOURCEW(holder), owner, Quiet, 0);
    RECT r{};
    if (h) GetClientRect(h, &r);
    // If the holder cannot be made, r stays zero and the tab gets the same empty size as a
    // template that has no holder.
    holder_size[tab] = SIZE{r.right, r.bottom};
    if (h) DestroyWindow(h);
  }
  // Integer resource ids are 16 bits wide, so trying each one also covers templates that no list
  // here names.
  for (int id = 1; id < 65536; ++id) {
    if (!FindResourceW(m, MAKEINTRESOURCEW(id), RT_DIALOG)) continue;
    HWND w = CreateDialogParamW(m, MAKEINTRESOURCEW(id), owner, Quiet, 0);
    if (!w) {
      all.push_back("template " + std::to_string(id) + ": the dialog manager cannot make it");
      continue;
    }
    auto page = holder_size.find(id);
    for (std::string& f : mfptest::LayoutFaults(w, id, page == holder_size.end() ? SIZE{} : page->second, allowed))
      all.push_back(std::move(f));
    DestroyWindow(w);
  }
  DestroyWindow(owner);
  return all;
}

TEST_F(PrnresLayout, EveryTemplateShowsEveryControlWhole) {
  for (const std::string& f : FaultsOf(module_, kAllowed)) ADD_FAILURE() << f;
}

}  // namespace

// A template built here with one fault each: the check names the template and the controls.
class BrokenTemplate {
 public:
  struct Control {
    uint16_t atom;  // 0x80 button, 0x82 static
    uint32_t style;
    int16_t x, y, cx, cy;
    uint16_t id;
    std::u16string text;
  };
  explicit BrokenTemplate(const std::vector<Control>& controls) {
    // DS_SETFONT makes the dialog manager expect a point size and a face name after the title.
    // Without the 8 and the font name written below, it would read the items from the wrong place.
    Dword(WS_POPUP | DS_SETFONT);
    Dword(0);
    Word(static_cast<uint16_t>(controls.size()));
    for (int16_t v : {0, 0, 200, 100}) Word(static_cast<uint16_t>(v));
    Word(0);  // menu
    Word(0);  // class
    Word(0);  // title
    Word(8);
    Text(u"MS Shell Dlg");
    // An item starts on a DWORD boundary, which is an even word count here. The header with its
    // font takes 26 words and an item with the text "OK" takes 15, which makes 41, so one zero
    // word goes in before the next item.
    for (const Control& c : controls) {
      while (words_.size() % 2) Word(0);
      Dword(c.style | WS_CHILD | WS_VISIBLE);
      Dword(0);
      for (int16_t v : {c.x, c.y, c.cx, c.cy}) Word(static_cast<uint16_t>(v));
      Word(c.id);
      // 0xFFFF says that a class atom follows in place of a class name.
      Word(0xFFFF);
      Word(c.atom);
      Text(c.text);
      Word(0);
    }
  }
  // The pointer reaches into words_, so it holds only while this object lives. Nothing is appended
  // after the constructor.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(uint16_t w) { words_.push_back(w); }
  // Low word first, as a little-endian DWORD lies in memory: 0x50000000 is stored as 0x0000,
  // 0x5000.
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  std::vector<uint16_t> words_;
};

TEST_F(PrnresLayout, TheCheckNamesTheTemplateAndControlsOfEachFault) {
  struct Case {
    std::vector<BrokenTemplate::Control> controls;
    std::vector<mfptest::LayoutAllowance> allowed;
    std::vector<std::string> wanted;  // pieces of the one fault line; empty: no fault
  };
  const BrokenTemplate::Control ok{0x80, BS_PUSHBUTTON, 10, 10, 60, 14, 11, u"OK"};
  // The button covers x 10 to 70 and y 10 to 24 in a dialog of 200 by 100 units. The static ends
  // at 150 + 80 = 230, past the right edge; the check box from 40 to 100 covers 30 units of the
  // button. The allowance names that pair as 13, 11 although the fault line names 11 first.
  const std::vector<Case> cases = {
      {{ok}, {}, {}},
      {{ok, {0x82, SS_LEFT, 150, 90, 80, 8, 12, u"Moved out"}}, {}, {"template 900: control 12 \"Moved out\"", "leaves"}},
      {{ok, {0x80, BS_AUTOCHECKBOX, 40, 12, 60, 10, 13, u"On top"}},
       {},
       {"template 900: controls 11 \"OK\"", "and 13 \"On top\"", "overlap by"}},
      {{ok, {0x80, BS_AUTOCHECKBOX, 40, 12, 60, 10, 13, u"On top"}}, {{900, 13, 11, "placed so"}}, {}},
      {{ok, {0x80, BS_GROUPBOX, 5, 5, 100, 40, 14, u"Group"}}, {}, {}},  // a group box holding the button whole
      {{ok, {0x80, BS_GROUPBOX, 30, 5, 100, 40, 14, u"Group"}}, {}, {"controls 11 \"OK\"", "and 14 \"Group\""}},
      {{{0x80, BS_PUSHBUTTON, 10, 10, 20, 14, 15, u"Restore Defaults"}}, {}, {"control 15", "pixels of width"}},
      {{{0x82, SS_LEFT, 10, 10, 30, 8, 16, u"A label that wraps onto lines it has no room for"}},
       {},
       {"control 16", "of height"}},
  };
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(n);
    BrokenTemplate t(cases[n].controls);
    HWND w = CreateDialogIndirectParamW(nullptr, t.get(), owner, Quiet, 0);
    ASSERT_NE(nullptr, w);
    // The template comes from memory, so 900 is only the number that the fault lines and the
    // allowances go by.
    const std::vector<std::string> faults = mfptest::LayoutFaults(w, 900, SIZE{}, cases[n].allowed);
    DestroyWindow(w);
    if (cases[n].wanted.empty()) {
      // The message is built only when the check fails, and then the list has a first element.
      EXPECT_TRUE(faults.empty()) << faults.front();
      continue;
    }
    ASSERT_EQ(1u, faults.size()) << faults.front();
    for (const std::string& piece : cases[n].wanted) EXPECT_NE(std::string::npos, faults[0].find(piece)) << faults[0];
  }
  DestroyWindow(owner);
}

// A tab whose page is shorter than the tab: the control below the page's edge is named.
TEST_F(PrnresLayout, AControlBelowItsHoldingPageIsNamed) {
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
  HWND w = CreateDialogParamW(module_, MAKEINTRESOURCEW(149), owner, Quiet, 0);
  ASSERT_NE(nullptr, w);
  RECT button{};
  GetWindowRect(GetDlgItem(w, 18701), &button);
  // GetWindowRect gives screen coordinates; the rectangle is mapped as two points into the
  // dialog's client area, where the page height is measured.
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&button), 2);
  // The page ends 5 pixels below the button's top edge and so cuts through it. Exactly one fault
  // is expected, so no other control may reach below that line.
  const std::vector<std::string> faults =
      mfptest::LayoutFaults(w, 149, SIZE{600, button.top + 5}, kAllowed);
  ASSERT_EQ(1u, faults.size());
  EXPECT_NE(std::string::npos, faults[0].find("template 149: control 18701 \"Restore Defaults\"")) << faults[0];
  EXPECT_NE(std::string::npos, faults[0].find("leaves the page")) << faults[0];
  DestroyWindow(w);
  DestroyWindow(owner);
}
