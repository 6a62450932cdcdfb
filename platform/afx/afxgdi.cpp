// The drawing wrappers and their per-thread temporary objects.
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <unordered_map>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"

// Wraps GDI objects and device contexts in C++ objects. A CGdiObject deletes the handle it holds
// when destroyed, whereas FromHandle hands out per-thread cached wrappers that are stripped of
// their handles before being freed. A CDC deletes its context only if owned_ says it created it,
// and the paint, client and window variants give theirs back by the matching call. SelectObject
// returns the previous selection as a cached wrapper, valid until AfxDeleteGdiTemps_ runs on that
// thread.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// Temporary wrappers: they own nothing, so freeing them never deletes a handle. One
// wrapper per handle and wrapper kind, so a pointer handed out stays valid until idle time.
struct GdiTemps {
  // The type is part of the key because one handle may be asked for both as CGdiObject and as
  // CPen; it also makes the static_cast in TempObject valid.
  std::map<std::pair<const void*, std::type_index>, std::unique_ptr<CGdiObject>> objects;
  std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
  void Clear() {
    // Handles are dropped first, since ~CGdiObject would otherwise delete objects that belong to
    // someone else.
    for (auto& [k, o] : objects) o->m_hObject = nullptr;
    for (auto& [h, d] : dcs) d->m_hDC = d->m_hAttribDC = nullptr;
    objects.clear();
    dcs.clear();
  }
  ~GdiTemps() { Clear(); }
};
// One cache per thread needs no lock, but a wrapper must not be used beyond the life of the thread
// that obtained it.
GdiTemps& Temps() {
  thread_local GdiTemps t;
  return t;
}

// Asking again for the same handle and type gives the same pointer until the cache is cleared. A
// null handle gives null and is never cached.
template <class T>
T* TempObject(HGDIOBJ h) {
  if (!h) return nullptr;
  auto& m = Temps().objects;
  const auto key = std::make_pair(static_cast<const void*>(h), std::type_index(typeid(T)));
  auto it = m.find(key);
  if (it != m.end()) return static_cast<T*>(it->second.get());
  auto o = std::make_unique<T>();
  o->m_hObject = h;
  T* p = o.get();
  m.emplace(key, std::move(o));
  return p;
}

}  // namespace

// Frees the calling thread's temporary drawing wrappers and image lists (CWinThread::OnIdle).
void AfxDeleteGdiTemps_() {
  Temps().Clear();
  CImageList::DeleteTempMap();
}

CGdiObject::~CGdiObject() { DeleteObject(); }

// Replaces and deletes the handle held before. A null argument changes nothing, so when a load or
// create call fails, the old object survives.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h) return FALSE;
  DeleteObject();
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detached first, so the member never names a deleted handle and the destructor cannot delete it
  // twice.
  HGDIOBJ h = Detach();
  return ::DeleteObject(h);  // stock objects are refused by the layer and stay
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) { return TempObject<CGdiObject>(h); }
CPen* CPen::FromHandle(HPEN h) { return TempObject<CPen>(h); }
CBrush* CBrush::FromHandle(HBRUSH h) { return TempObject<CBrush>(h); }
CFont* CFont::FromHandle(HFONT h) { return TempObject<CFont>(h); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return TempObject<CBitmap>(h); }

BOOL CFont::CreatePointFont(int nPointSize, const char16_t* lpszFaceName, CDC* pDC) {
  LOGFONTW lf{};
  HDC dc = pDC ? pDC->m_hDC : ::GetDC(nullptr);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (!pDC && dc) ::ReleaseDC(nullptr, dc);
  // The size is in tenths of a point, hence 720 per inch, and 360 rounds to nearest. For 120 at 96
  // dpi, (11520 + 360) / 720 gives 16, so lfHeight is -16; the minus sign selects character height
  // rather than cell height.
  lf.lfHeight = -((nPointSize * (dpi > 0 ? dpi : 96) + 360) / 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Stopping one short of LF_FACESIZE leaves the zero from the initialiser as terminator.
  for (int i = 0; lpszFaceName && lpszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = lpszFaceName[i];
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEW(nIDResource)); }

BOOL CBitmap::LoadBitmap(const char16_t* lpszResourceName) {
  return Attach(::LoadBitmapW(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

CSize CBitmap::GetBitmapDimension() const {
  BITMAP bm{};
  if (!GetBitmap(&bm)) return CSize();
  return CSize(bm.bmWidth, bm.bmHeight);
}

CDC::~CDC() {
  if (owned_) DeleteDC();
}

CDC* CDC::FromHandle(HDC h) {
  if (!h) return nullptr;
  auto& m = Temps().dcs;
  auto it = m.find(h);
  if (it != m.end()) return it->second.get();
  auto d = std::make_unique<CDC>();
  d->m_hDC = d->m_hAttribDC = h;
  CDC* p = d.get();
  m.emplace(h, std::move(d));
  return p;
}

// Unlike CGdiObject::Attach, this refuses when a context is already held. The attached context
// stays the caller's to free.
BOOL CDC::Attach(HDC h) {
  if (!h || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = h;
  owned_ = false;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  owned_ = false;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
  if (m_hDC) return FALSE;
  HDC h = ::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr);
  if (!h) return FALSE;
  m_hDC = m_hAttribDC = h;
  owned_ = true;
  return TRUE;
}

BOOL CDC::CreateDC(const char16_t* lpszDriverName, const char16_t* lpszDeviceName, const char16_t* lpszOutput,
                   const DEVMODEW* lpInitData) {
  if (m_hDC) return FALSE;
  HDC h = ::CreateDCW(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData);
  if (!h) return FALSE;
  m_hDC = m_hAttribDC = h;
  owned_ = true;
  return TRUE;
}

// Ownership is not checked here, only in the destructor, so an explicit call deletes an attached
// context too.
BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  HDC h = Detach();
  return ::DeleteDC(h);
}

// The DC merely borrows p's handle, so p must outlive the selection; callers usually select the
// returned object back before p goes away.
CPen* CDC::SelectObject(CPen* p) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* p) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* p) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* p) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, p ? p->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectStockObject(int nIndex) {
  HGDIOBJ stock = ::GetStockObject(nIndex);
  // The untyped wrapper is used because the index may name a pen, a brush or a font.
  return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}

void CDC::FillSolidRect(const RECT* r, COLORREF c) {
  if (!r) return;
  // An opaque, empty text output paints the rectangle in the background colour, which saves
  // creating a brush; the old colour is then put back.
  const COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  // Right and bottom are exclusive edges: (10, 20, 30, 40) becomes {10, 20, 40, 60}.
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  HDC h = ::BeginPaint(m_hWnd, &m_ps);
  if (h) Attach(h);
}
CPaintDC::~CPaintDC() {
  // EndPaint gives the context back, so the base destructor must find nothing left to handle.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  HDC h = ::GetDC(m_hWnd);
  if (h) Attach(h);
}
CClientDC::~CClientDC() {
  HDC h = Detach();
  if (h) ::ReleaseDC(m_hWnd, h);
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  HDC h = ::GetWindowDC(m_hWnd);
  if (h) Attach(h);
}
CWindowDC::~CWindowDC() {
  HDC h = Detach();
  if (h) ::ReleaseDC(m_hWnd, h);
}

// The wrapper is temporary but the context is not: clearing the cache does not release it, so pair
// this with ReleaseDC.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) {
  if (!pDC) return 0;
  // Read before the erase below, which destroys pDC when it is the cached wrapper. A CDC of the
  // caller's own is left as it is.
  HDC h = pDC->m_hDC;
  // The temporary wrapper must not outlive the DC it names.
  auto& m = Temps().dcs;
  auto it = m.find(h);
  if (it != m.end() && it->second.get() == pDC) {
    pDC->m_hDC = pDC->m_hAttribDC = nullptr;
    m.erase(it);
  }
  return ::ReleaseDC(m_hWnd, h);
}
