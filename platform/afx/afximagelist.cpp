// CImageList over the window system's image lists, with the permanent and temporary maps
// that FromHandle uses.
#include <map>
#include <memory>
#include <mutex>

#include "afx/afxcmn.h"

// Wraps native image lists and maps their handles back to objects. Attach records the owning
// object in a process-wide map under a mutex, and the Create overloads go through it. FromHandle
// prefers that owner and otherwise returns a per-thread wrapper that owns nothing and lasts until
// DeleteTempMap. Destruction runs through Detach, which removes the record before the native list
// is destroyed.
IMPLEMENT_DYNAMIC(CImageList, CObject)

namespace {

// Lists owned by an object (Create, Attach), across threads.
struct Permanent {
  std::mutex mu;
  std::map<HIMAGELIST, CImageList*> objects;
};
Permanent& Perm() {
  // Allocated once and never freed, so image lists destroyed during program exit can still lock
  // the map.
  static auto* p = new Permanent;
  return *p;
}

// Wrappers handed out for lists no object owns: they own nothing.
struct Temps {
  std::map<HIMAGELIST, std::unique_ptr<CImageList>> objects;
  void Clear() {
    // Without this the wrapper's destructor would destroy a list it does not own.
    for (auto& [h, o] : objects) o->m_hImageList = nullptr;
    objects.clear();
  }
  ~Temps() { Clear(); }
};
Temps& Tmp() {
  thread_local Temps t;
  return t;
}

}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

// The lock covers only the lookup; the caller must know that the owner stays alive while the
// pointer is used.
CImageList* CImageList::FromHandlePermanent(HIMAGELIST h) {
  std::lock_guard<std::mutex> l(Perm().mu);
  auto it = Perm().objects.find(h);
  return it == Perm().objects.end() ? nullptr : it->second;
}

CImageList* CImageList::FromHandle(HIMAGELIST h) {
  if (!h) return nullptr;
  // Owners come first, so once a list is attached its owner is returned even if this thread has an
  // older temporary for it.
  if (CImageList* p = FromHandlePermanent(h)) return p;
  auto& m = Tmp().objects;
  auto it = m.find(h);
  if (it != m.end()) return it->second.get();
  auto o = std::make_unique<CImageList>();
  o->m_hImageList = h;
  CImageList* p = o.get();
  m.emplace(h, std::move(o));
  return p;
}

void CImageList::DeleteTempMap() { Tmp().Clear(); }

BOOL CImageList::Attach(HIMAGELIST hImageList) {
  // Refuses to replace a list already held, which is why the Create overloads empty the object
  // first.
  if (!hImageList || m_hImageList) return FALSE;
  m_hImageList = hImageList;
  std::lock_guard<std::mutex> l(Perm().mu);
  Perm().objects[hImageList] = this;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST h = m_hImageList;
  if (h) {
    std::lock_guard<std::mutex> l(Perm().mu);
    auto it = Perm().objects.find(h);
    // The record goes only if it names this object: a temporary wrapper, or an object whose record
    // was replaced by a later Attach, must not remove another's entry.
    if (it != Perm().objects.end() && it->second == this) Perm().objects.erase(it);
  }
  m_hImageList = nullptr;
  return h;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // Unregistering first keeps FromHandlePermanent from returning this object for a handle that is
  // dead or has been reused.
  return ImageList_Destroy(Detach());
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  // The old list is gone even if creation then fails; Attach rejects the null handle and the
  // object is left empty.
  DeleteImageList();
  return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  return Create(MAKEINTRESOURCEW(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(const char16_t* lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
  DeleteImageList();
  return Attach(ImageList_LoadImageW(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, 0));
}

BOOL CImageList::Create(CImageList* pImageList) {
  if (!pImageList) return FALSE;
  DeleteImageList();
  // The duplicate is an independent list, so both objects can destroy their own.
  return Attach(ImageList_Duplicate(pImageList->m_hImageList));
}

namespace {
// Maps a missing bitmap to a null handle, which is how Add and Replace pass "no mask".
HBITMAP BitmapOf(CBitmap* b) { return b ? static_cast<HBITMAP>(b->m_hObject) : nullptr; }
}  // namespace

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
  return ImageList_Add(m_hImageList, BitmapOf(pbmImage), BitmapOf(pbmMask));
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  // Pixels of colour crMask become transparent, so no separate mask bitmap is needed.
  return ImageList_AddMasked(m_hImageList, BitmapOf(pbmImage), crMask);
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
  return ImageList_Replace(m_hImageList, nImage, BitmapOf(pbmImage), BitmapOf(pbmMask));
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
  return pDC && ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
}

BOOL CImageList::DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle) {
  return pDC && ImageList_DrawEx(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, sz.cx, sz.cy, clrBk, clrFg, nStyle);
}

BOOL CImageList::DragEnter(CWnd* pWndLock, POINT point) {
  // Without a window the drag image is placed relative to the screen rather than to a window.
  return ImageList_DragEnter(pWndLock ? pWndLock->GetSafeHwnd() : nullptr, point.x, point.y);
}

BOOL CImageList::DragLeave(CWnd* pWndLock) { return ImageList_DragLeave(pWndLock ? pWndLock->GetSafeHwnd() : nullptr); }
