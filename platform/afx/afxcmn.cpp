// Common-control wrappers and the image list.
#include "afx/afxcmn.h"

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImageList, CObject)

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  struct {
    int low, high;
  } r{0, 0};
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&r));
  nLower = r.low;
  nUpper = r.high;
}

namespace {
// A memory DC with one bitmap selected for the life of the object.
struct MemDC {
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  explicit MemDC(HBITMAP bm) : dc(CreateCompatibleDC(nullptr)) {
    if (dc) old = SelectObject(dc, bm);
  }
  ~MemDC() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  }
  MemDC(const MemDC&) = delete;
  MemDC& operator=(const MemDC&) = delete;
};
}  // namespace

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  DeleteImageList();
  cx_ = cx;
  cy_ = cy;
  flags_ = nFlags;
  created_ = true;
  return TRUE;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  CBitmap bm;
  if (!bm.LoadBitmap(nBitmapID)) return FALSE;
  BITMAP info{};
  if (!bm.GetBitmap(&info) || !Create(cx, info.bmHeight, crMask == CLR_NONE ? ILC_COLOR24 : ILC_COLOR24 | ILC_MASK, 0, nGrow))
    return FALSE;
  return Add(&bm, crMask) >= 0;
}

void CImageList::Free(Image& im) {
  if (im.color) DeleteObject(im.color);
  if (im.mask) DeleteObject(im.mask);
  im = Image{};
}

BOOL CImageList::DeleteImageList() {
  if (!created_) return FALSE;
  for (Image& im : images_) Free(im);
  images_.clear();
  created_ = false;
  return TRUE;
}

BOOL CImageList::GetIconSize(int* cx, int* cy) const {
  if (!created_ || !cx || !cy) return FALSE;
  *cx = cx_;
  *cy = cy_;
  return TRUE;
}

bool CImageList::Cut(HBITMAP source, HBITMAP mask_source, COLORREF key, int x, Image* out) const {
  Image im;
  im.color = CreateBitmap(cx_, cy_, 1, 32, nullptr);
  if (!im.color) return false;
  MemDC src(source), dst(im.color);
  BitBlt(dst.dc, 0, 0, cx_, cy_, src.dc, x, 0, SRCCOPY);
  if (flags_ & ILC_MASK) {
    im.mask = CreateBitmap(cx_, cy_, 1, 1, nullptr);
    MemDC m(im.mask);
    if (mask_source) {
      MemDC ms(mask_source);
      BitBlt(m.dc, 0, 0, cx_, cy_, ms.dc, x, 0, SRCCOPY);
    } else if (key != CLR_NONE) {
      // Colour to monochrome: pixels of the background colour become 1 (transparent).
      const COLORREF old = ::SetBkColor(dst.dc, key);
      BitBlt(m.dc, 0, 0, cx_, cy_, dst.dc, 0, 0, SRCCOPY);
      ::SetBkColor(dst.dc, old);
    } else {
      PatBlt(m.dc, 0, 0, cx_, cy_, BLACKNESS);
    }
    // Transparent pixels of the image are made black, so that drawing can OR them in.
    const COLORREF t = ::SetTextColor(dst.dc, RGB(0, 0, 0));
    const COLORREF b = ::SetBkColor(dst.dc, RGB(255, 255, 255));
    BitBlt(dst.dc, 0, 0, cx_, cy_, m.dc, 0, 0, 0x00220326);  // destination AND NOT mask
    ::SetTextColor(dst.dc, t);
    ::SetBkColor(dst.dc, b);
  }
  *out = im;
  return true;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!created_ || !pbmImage || !pbmImage->m_hObject) return -1;
  BITMAP info{};
  if (!pbmImage->GetBitmap(&info) || info.bmWidth < cx_) return -1;
  const int first = GetImageCount();
  for (int x = 0; x + cx_ <= info.bmWidth; x += cx_) {
    Image im;
    if (!Cut(static_cast<HBITMAP>(pbmImage->m_hObject), pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr,
             CLR_NONE, x, &im))
      return -1;
    images_.push_back(im);
  }
  return first;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  if (!created_ || !pbmImage || !pbmImage->m_hObject) return -1;
  BITMAP info{};
  if (!pbmImage->GetBitmap(&info) || info.bmWidth < cx_) return -1;
  const UINT saved = flags_;
  if (crMask != CLR_NONE) flags_ |= ILC_MASK;
  const int first = GetImageCount();
  for (int x = 0; x + cx_ <= info.bmWidth; x += cx_) {
    Image im;
    if (!Cut(static_cast<HBITMAP>(pbmImage->m_hObject), nullptr, crMask, x, &im)) {
      flags_ = saved;
      return -1;
    }
    images_.push_back(im);
  }
  flags_ = saved | (crMask != CLR_NONE ? ILC_MASK : 0);
  return first;
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
  if (nImage < 0 || nImage >= GetImageCount() || !pbmImage) return FALSE;
  Image im;
  if (!Cut(static_cast<HBITMAP>(pbmImage->m_hObject), pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr,
           CLR_NONE, 0, &im))
    return FALSE;
  Free(images_[static_cast<std::size_t>(nImage)]);
  images_[static_cast<std::size_t>(nImage)] = im;
  return TRUE;
}

BOOL CImageList::Remove(int nImage) {
  if (nImage == -1) {
    for (Image& im : images_) Free(im);
    images_.clear();
    return TRUE;
  }
  if (nImage < 0 || nImage >= GetImageCount()) return FALSE;
  Free(images_[static_cast<std::size_t>(nImage)]);
  images_.erase(images_.begin() + nImage);
  return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF cr) {
  const COLORREF old = bk_;
  bk_ = cr;
  return old;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
  if (!pDC || !pDC->m_hDC || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  const Image& im = images_[static_cast<std::size_t>(nImage)];
  HDC dc = pDC->m_hDC;
  MemDC color(im.color);
  if (im.mask && (nStyle & ILD_MASK)) {
    MemDC mask(im.mask);
    return BitBlt(dc, pt.x, pt.y, cx_, cy_, mask.dc, 0, 0, SRCCOPY);
  }
  if (im.mask && ((nStyle & ILD_TRANSPARENT) || bk_ == CLR_NONE)) {
    MemDC mask(im.mask);
    const COLORREF t = ::SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF b = ::SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, pt.x, pt.y, cx_, cy_, mask.dc, 0, 0, SRCAND);  // keeps the ground where transparent
    ::SetTextColor(dc, t);
    ::SetBkColor(dc, b);
    return BitBlt(dc, pt.x, pt.y, cx_, cy_, color.dc, 0, 0, SRCPAINT);
  }
  if (im.mask && bk_ != CLR_NONE) {
    // Transparent pixels show the list's background colour.
    HBRUSH brush = CreateSolidBrush(bk_);
    const RECT r{pt.x, pt.y, pt.x + cx_, pt.y + cy_};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    MemDC mask(im.mask);
    const COLORREF t = ::SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF b = ::SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, pt.x, pt.y, cx_, cy_, mask.dc, 0, 0, SRCAND);
    ::SetTextColor(dc, t);
    ::SetBkColor(dc, b);
    return BitBlt(dc, pt.x, pt.y, cx_, cy_, color.dc, 0, 0, SRCPAINT);
  }
  return BitBlt(dc, pt.x, pt.y, cx_, cy_, color.dc, 0, 0, SRCCOPY);
}
