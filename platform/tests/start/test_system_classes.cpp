// The built-in window classes: registered from the layer's table, in its order, once per
// process, when the window system starts. Each case runs in a fresh process, where nothing
// has started yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mfptest/root.h"
#include "plat/unicode.h"
#include "win/winuser.h"
#include "winsys/winsys.h"

namespace {

std::vector<std::u16string> TableNames() {
  std::vector<std::u16string> names;
  for (const plat::SystemClass& c : plat::SystemClassTable()) names.push_back(c.name);
  return names;
}

// Reports the first difference on standard output; 0 when the names match.
int Compare(const char* what, const std::vector<std::u16string>& got, const std::vector<std::u16string>& want) {
  if (got == want) return 0;
  std::printf("%s: %zu classes, table has %zu\n", what, got.size(), want.size());
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? plat::ToUtf8(got[i]) : "-";
    const std::string w = i < want.size() ? plat::ToUtf8(want[i]) : "-";
    if (g != w) {
      std::printf("  at %zu: %s, table %s\n", i, g.c_str(), w.c_str());
      break;
    }
  }
  return 1;
}

MFPTEST_CHILD(start_once) {
  if (!plat::SystemClassNames().empty()) {
    std::printf("classes registered before the window system started\n");
    return 1;
  }
  WNDCLASSEXW wc{sizeof wc};
  if (!GetClassInfoExW(nullptr, u"Button", &wc)) return 2;  // the first look-up starts it
  if (int r = Compare("after start", plat::SystemClassNames(), TableNames())) return 10 + r;
  plat::StartWindowSystem();
  HWND h = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!h) return 3;
  DestroyWindow(h);
  if (int r = Compare("after a second start", plat::SystemClassNames(), TableNames())) return 20 + r;
  return 0;
}

// Threads that all make the window system's first start at once: each must find every class
// as soon as its call returns.
MFPTEST_CHILD(start_concurrently) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      WNDCLASSEXW wc{sizeof wc};
      for (const plat::SystemClass& c : plat::SystemClassTable()) {
        if (!GetClassInfoExW(nullptr, c.name, &wc)) missing.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  if (missing.load()) {
    std::printf("%d look-ups found no class\n", missing.load());
    return 1;
  }
  return Compare("after concurrent starts", plat::SystemClassNames(), TableNames());
}

class SystemClasses : public mfptest::TestRoot {};

TEST_F(SystemClasses, RegisteredInTheTablesOrderOnceAtStart) {
  auto r = mfptest::RunChild("start_once");
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST_F(SystemClasses, ConcurrentFirstStartsAllSeeEveryClass) {
  for (int round = 0; round < 5; ++round) {
    auto r = mfptest::RunChild("start_concurrently");
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
}

// The standard classes keep their order: the dialog class first, the controls before the
// shell's and the class library's windows. New classes may come in between.
TEST(SystemClassTable, KeepsTheKnownOrder) {
  const std::vector<std::u16string> known = {
      u"#32770",           u"Button",        u"ComboBox",         u"ComboLBox", u"Edit",
      u"ListBox",          u"SysListView32", u"ScrollBar",        u"Static",    u"SysTreeView32",
      u"MfpFolderBrowser", u"MfpHelpWindow", u"MfpSheetPageHost", u"AfxWnd"};
  const auto names = TableNames();
  auto at = names.begin();
  for (const auto& k : known) {
    at = std::find(at, names.end(), k);
    ASSERT_NE(at, names.end()) << plat::ToUtf8(k) << " missing or out of order";
  }
  EXPECT_EQ(names.front(), u"#32770");
  std::vector<std::u16string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a class listed twice";
}

}  // namespace
