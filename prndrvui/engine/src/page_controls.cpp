#include "prnengine/page_controls.h"

#include <algorithm>

#include "win/wingdi.h"

// ---- CExpandingCB

void ExpandingCBDeleter::operator()(CExpandingCB* wrapper) const { delete wrapper; }

ExpandingCBPtr SubclassExpandingCB(HWND combo) {
  if (!combo || !::IsWindow(combo) || CWnd::FromHandlePermanent(combo)) return nullptr;
  ExpandingCBPtr w(new CExpandingCB());
  if (!w->SubclassWindow(combo)) return nullptr;
  return w;
}

BEGIN_MESSAGE_MAP(CExpandingCB, CComboBox)
ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, &CExpandingCB::OnDropDownReflect)
END_MESSAGE_MAP()

BOOL CExpandingCB::OnDropDownReflect() {
  OnDropDown();
  return FALSE;  // the parent hears of the drop-down too
}

void CExpandingCB::OnDropDown() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  int widest = 0;
  for (int i = 0, n = GetCount(); i < n; ++i) {
    const int len = GetLBTextLen(i);
    if (len <= 0) continue;
    std::u16string text(static_cast<std::size_t>(len) + 1, u'\0');
    GetLBText(i, text.data());
    SIZE size{};
    if (::GetTextExtentPoint32W(dc, text.c_str(), len, &size)) widest = std::max<int>(widest, size.cx);
  }
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  RECT r{};
  GetWindowRect(&r);
  const int width = widest + 2 * ::GetSystemMetrics(SM_CXEDGE) + ::GetSystemMetrics(SM_CXVSCROLL);
  SetDroppedWidth(static_cast<UINT>(std::max<int>(width, r.right - r.left)));
}

// ---- CImageListBox

CImageListBox* CImageListBox::FromWindow(HWND window) {
  return dynamic_cast<CImageListBox*>(CWnd::FromHandlePermanent(window));
}

ImageListBoxAccess* FindImageListBox(HWND window) { return CImageListBox::FromWindow(window); }

void CImageListBox::SetOrientation(int portrait) {
  chosen_ = portrait == 1 ? &portrait_images : &landscape_images;
  if (m_hWnd) Invalidate(TRUE);
}

int CImageListBox::AddImageItem(int image, int value) {
  const int at = static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"")));
  if (at < 0) return at;
  SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at), value);
  if (static_cast<std::size_t>(at) >= entry_images_.size()) entry_images_.resize(static_cast<std::size_t>(at) + 1, -1);
  entry_images_[static_cast<std::size_t>(at)] = image;
  return at;
}

int CImageListBox::ImageOf(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < entry_images_.size()
             ? entry_images_[static_cast<std::size_t>(index)]
             : -1;
}
