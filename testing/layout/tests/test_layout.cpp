// Every dialog template of every library the build ships with resources, made into a window by
// the dialog manager from the library loaded by name: every control inside its dialog, no shown
// controls on top of each other, texts that fit. The printer driver's resource library is walked
// by its own test, which also knows the pages that hold its tabs.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "mfptest/layout_check.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

class ShippedLayout : public mfptest::TestRoot {};

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::vector<std::string> Shipped() {
  std::vector<std::string> names;
  std::stringstream all(SHIPPED_LIBRARIES);
  for (std::string n; std::getline(all, n, ',');)
    if (!n.empty()) names.push_back(n);
  return names;
}

struct Allowance {
  const char* library;
  mfptest::LayoutAllowance pair;
};

// Overlaps the templates have on purpose, each with its reason.
const std::vector<Allowance> kAllowed = {
    {"portselect", {1000, 1039, 1031, "the title is drawn on the page's white banner"}},
    {"portselect", {1000, 1038, 1031, "the subtitle is drawn on the page's white banner"}},
    {"boxbrowse", {135, 1013, 1012, "Back shows only on the summary page, View Log file only on the status dialog"}},
};

// The private window class a template names, if any ({} for the dialog class or an ordinal).
std::u16string ClassOf(HMODULE m, int id) {
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), RT_DIALOG);
  const DWORD size = r ? SizeofResource(m, r) : 0;
  const auto* words = r ? static_cast<const uint16_t*>(LockResource(LoadResource(m, r))) : nullptr;
  if (!words || size < 26) return {};
  const std::size_t count = size / 2;
  std::size_t at = words[1] == 0xFFFF ? 13 : 9;  // past the header of the extended or the plain form
  auto skip = [&]() {                            // a menu or class field: none, an ordinal or a text
    if (at >= count) return false;
    if (words[at] == 0) return ++at, true;
    if (words[at] == 0xFFFF) return at += 2, true;
    while (at < count && words[at]) ++at;
    return ++at, true;
  };
  if (!skip() || at >= count || words[at] == 0 || words[at] == 0xFFFF) return {};
  std::u16string name;
  while (at < count && words[at]) name += static_cast<char16_t>(words[at++]);
  return name;
}

// A template with a private class is made, as its program makes it, after that class is
// registered as a copy of the dialog class under its name.
void RegisterPrivateClass(HMODULE m, const std::u16string& name) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (name.empty() || GetClassInfoExW(m, name.c_str(), &existing)) return;
  WNDCLASSEXW dialog{};
  dialog.cbSize = sizeof dialog;
  if (!GetClassInfoExW(m, u"#32770", &dialog)) return;
  dialog.hInstance = m;
  dialog.lpszClassName = name.c_str();
  RegisterClassExW(&dialog);
}

std::vector<std::string> FaultsOf(const std::string& library, HMODULE m) {
  std::vector<mfptest::LayoutAllowance> allowed;
  for (const Allowance& a : kAllowed)
    if (library == a.library) allowed.push_back(a.pair);
  std::vector<std::string> all;
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
  for (int id = 1; id < 65536; ++id) {
    if (!FindResourceW(m, MAKEINTRESOURCEW(id), RT_DIALOG)) continue;
    RegisterPrivateClass(m, ClassOf(m, id));
    HWND w = CreateDialogParamW(m, MAKEINTRESOURCEW(id), owner, Quiet, 0);
    if (!w) {
      all.push_back(library + ": template " + std::to_string(id) + ": the dialog manager cannot make it");
      continue;
    }
    for (std::string& f : mfptest::LayoutFaults(w, id, SIZE{}, allowed)) all.push_back(library + ": " + f);
    DestroyWindow(w);
  }
  DestroyWindow(owner);
  return all;
}

TEST_F(ShippedLayout, EveryLibrarysTemplatesShowEveryControlWhole) {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  const std::vector<std::string> libraries = Shipped();
  ASSERT_FALSE(libraries.empty());
  int templates = 0;
  for (const std::string& name : libraries) {
    if (name == "prnres") continue;  // walked by its own test with its holder pages
    SCOPED_TRACE(name);
    const std::u16string path = mfptest::InstallLibrary(name, u"C:\\Shipped");
    ASSERT_FALSE(path.empty());
    HMODULE m = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, m) << name;
    for (int id = 1; id < 65536; ++id) templates += FindResourceW(m, MAKEINTRESOURCEW(id), RT_DIALOG) != nullptr;
    for (const std::string& f : FaultsOf(name, m)) ADD_FAILURE() << f;
    FreeLibrary(m);
  }
  EXPECT_GT(templates, 10);
}

}  // namespace
