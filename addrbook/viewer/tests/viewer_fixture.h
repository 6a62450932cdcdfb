// The viewer as its callers run it: "abviewer.dll" loaded by name with the shipped language
// library and private database, its main window answered by scripts.
#pragma once

#include <gtest/gtest.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winerror.h"
#include "win/winreg.h"
#include "win/winuser.h"

namespace viewertest {

namespace ui = plat::automation;

using OpenPlain = std::int32_t (*)(const char*, std::int32_t, const char*);
using OpenNew = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t);
using OpenSuccess = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t, HWND);

inline constexpr WORD kMainWindow = 3000;

// One node of the book tree: depth, text and item data.
struct TreeNode {
  int depth;
  std::u16string text;
  LPARAM data;
  bool operator==(const TreeNode&) const = default;
};

inline void ReadTree(HWND tree, HTREEITEM item, int depth, std::vector<TreeNode>& out) {
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char16_t text[260] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back({depth, text, it.lParam});
    ReadTree(tree,
             reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
             depth + 1, out);
  }
}

inline std::vector<TreeNode> Tree(HWND tree) {
  std::vector<TreeNode> out;
  ReadTree(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
  return out;
}

inline std::optional<std::string> UserText(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  char buffer[512] = {};
  DWORD type = 0, size = sizeof buffer;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer, size);
}

inline std::optional<DWORD> UserDword(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, type = 0, size = sizeof value;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

class ViewerTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    for (const char* lib : {"abviewer", "ablang", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    std::filesystem::create_directories(Host("drive_c/Users/tester/Fax"));
    module_ = LoadLibraryW(u"abviewer.dll");
    ASSERT_NE(nullptr, module_);
    plain_ = reinterpret_cast<OpenPlain>(GetProcAddress(module_, "OpenAddressViewer"));
    new_ = reinterpret_cast<OpenNew>(GetProcAddress(module_, "OpenAddressViewerNew"));
    success_ = reinterpret_cast<OpenSuccess>(GetProcAddress(module_, "OpenAddressViewerSuccess"));
    ASSERT_TRUE(plain_ && new_ && success_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  // The next main window runs `script`, then is closed as a person closes it.
  void ExpectWindow(std::function<void(ui::DialogDriver&)> script = {}) {
    session_.ExpectDialog(kMainWindow, [script](ui::DialogDriver& d) {
      if (script) script(d);
      if (IsWindow(d.hwnd())) ui::Close(d.hwnd());
    });
  }

  static constexpr const char* kResultPath = "C:\\Users\\tester\\Fax\\FaxData";
  HMODULE module_ = nullptr;
  OpenPlain plain_ = nullptr;
  OpenNew new_ = nullptr;
  OpenSuccess success_ = nullptr;
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

}  // namespace viewertest
