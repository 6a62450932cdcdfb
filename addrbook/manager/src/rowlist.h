// What the manager's member and hit lists share: their look (tiled background picture, clear
// text ground, the row pictures of bitmap 1018) and the alternating row pictures; and the
// input method of the reading edits and of the edits that take none.
#pragma once

#include "win/windef.h"

namespace abmanager {

// COM on the list's thread for its background picture, joined while the holder lives (let go
// of only when the join took: a thread already in another apartment model keeps its own).
class ListCom {
 public:
  ListCom() = default;
  ListCom(const ListCom&) = delete;
  ListCom& operator=(const ListCom&) = delete;
  ~ListCom();
  void Join();

 private:
  bool joined_ = false;
};

// Full-row selection, "blue_whi.bmp" of the system folder tiled behind black text, and the
// two one-pixel row pictures; `com` joined for the picture. False when the picture list
// could not be made.
bool ApplyRowListLook(HWND list, ListCom& com);
// Rows at odd positions picture 1, at even positions picture 2.
void SetAlternateRowImages(HWND list);

// Opens the input method in full-width katakana while a reading edit has the focus and puts
// its state before back when the focus leaves.
class ReadingIme {
 public:
  void Focus(HWND edit, bool gained);

 private:
  bool saved_ = false, was_open_ = false;
  DWORD conversion_ = 0, sentence_ = 0;
};

// Takes the input method away from an edit of numbers or addresses while it has the focus and
// gives it back when the focus leaves.
class DetachedIme {
 public:
  void Focus(HWND edit, bool gained);

 private:
  HWND edit_ = nullptr;
  HIMC context_ = nullptr;
};

}  // namespace abmanager
