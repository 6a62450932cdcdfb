// A top-level window of a class of the test's own, with the button face as its ground, for
// controls that report to their parent.
#pragma once

#include <string>

#include "win/wingdi.h"
#include "win/winuser.h"

namespace mfptest {

class ParentWindow {
 public:
  ParentWindow(const char16_t* cls, WNDPROC proc, DWORD style, int width, int height) : cls_(cls) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = cls;
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, cls, cls, style, 10, 10, width, height, nullptr, nullptr, nullptr, nullptr);
  }
  ~ParentWindow() {
    DestroyWindow(hwnd_);
    UnregisterClassW(cls_.c_str(), nullptr);
  }
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  std::u16string cls_;
  HWND hwnd_ = nullptr;
};

}  // namespace mfptest
