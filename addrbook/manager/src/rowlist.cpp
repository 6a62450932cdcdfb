/*
 * Gives a list view its striped, picture-backed look and switches the input method of edits as the
 * focus moves. ApplyRowListLook loads the row pictures that SetAlternateRowImages then assigns by
 * index, so it has to run first. The two Focus methods keep state between gaining and losing the
 * focus, so both calls must reach the same object.
 */
#include "rowlist.h"

#include <string>

#include "instance.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/imm.h"
#include "win/objbase.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace abmanager {

void ListCom::Join() {
  // S_FALSE, for a thread already joined in the same model, also counts as success and also needs
  // its CoUninitialize.
  if (!joined_) joined_ = SUCCEEDED(CoInitialize(nullptr));
}

ListCom::~ListCom() {
  if (joined_) CoUninitialize();
}

bool ApplyRowListLook(HWND list, ListCom& com) {
  constexpr WORD kRowBitmap = 1018;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  com.Join();
  char16_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  std::u16string picture = std::u16string(folder) + u"\\blue_whi.bmp";
  LVBKIMAGEW background{};
  background.ulFlags = LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE;
  background.pszImage = picture.data();
  SendMessageW(list, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&background));
  // Without a text ground of its own, each row lets the tiled picture show through.
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, 0);
  HIMAGELIST images =
      ImageList_LoadImageW(ManagerInstance(), MAKEINTRESOURCEW(kRowBitmap), 1, 2, RGB(255, 0, 255), IMAGE_BITMAP, 0);
  if (!images) return false;
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  return true;
}

void SetAlternateRowImages(HWND list) {
  for (int i = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    // Rows 0, 1, 2 get pictures 2, 1, 2. The picture belongs to the item, so the stripes need
    // setting again after rows are added, removed or sorted.
    item.iImage = i % 2 == 1 ? 1 : 2;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void ReadingIme::Focus(HWND edit, bool gained) {
  HIMC context = ImmGetContext(edit);
  if (!context) return;
  if (gained) {
    was_open_ = ImmGetOpenStatus(context) != FALSE;
    ImmGetConversionStatus(context, &conversion_, &sentence_);
    saved_ = true;
    ImmSetOpenStatus(context, TRUE);
    // The sentence mode just read is passed back, so only the conversion mode changes.
    ImmSetConversionStatus(context, IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE, sentence_);
  } else if (saved_) {
    ImmSetConversionStatus(context, conversion_, sentence_);
    if (!was_open_) ImmSetOpenStatus(context, FALSE);
    saved_ = false;
  }
  ImmReleaseContext(edit, context);
}

void DetachedIme::Focus(HWND edit, bool gained) {
  if (gained) {
    // One edit is remembered at a time; the loss of focus of another edit is ignored.
    edit_ = edit;
    context_ = ImmAssociateContext(edit, nullptr);
  } else if (edit == edit_) {
    ImmAssociateContext(edit, context_);
    edit_ = nullptr;
    context_ = nullptr;
  }
}

}  // namespace abmanager
