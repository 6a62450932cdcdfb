// Geometry (CPoint, CSize, CRect) and the drawing wrappers (CGdiObject, CPen, CBrush, CFont,
// CBitmap, CRgn; CDC, CPaintDC, CClientDC, CWindowDC) over the layer's GDI.
// FromHandle gives a temporary object of the calling thread that wraps a handle without
// owning it; temporaries live until the thread's idle time (CWinThread::OnIdle) or its end.
#pragma once

#include <utility>

#include "afx/afxobj.h"
#include "afx/afxstr.h"
#include "win/wingdi.h"
#include "win/winuser.h"

// The colour macros, where the drawing header has none.
#ifndef RGB
#define RGB(r, g, b)                                                                              \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#endif
#ifndef GetRValue
// A colour keeps red in the low byte, green in the next and blue in the third: RGB(0x11, 0x22,
// 0x33) is 0x00332211. Each macro shifts its byte down and lets the BYTE cast drop the rest, so
// GetGValue of that colour is 0x22.
#define GetRValue(rgb) (static_cast<BYTE>(rgb))
#define GetGValue(rgb) (static_cast<BYTE>((rgb) >> 8))
#define GetBValue(rgb) (static_cast<BYTE>((rgb) >> 16))
#endif

// Adds neither data nor virtual functions to SIZE, so a CSize can be passed by address wherever
// the platform wants a SIZE. The same holds for CPoint over POINT and CRect over RECT.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  bool operator==(SIZE o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(SIZE o) const { return !(*this == o); }
  CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  // Takes cx as x and cy as y. It is implicit, so a size can stand where a CPoint is expected.
  CPoint(SIZE s) : POINT{s.cx, s.cy} {}
  // Low word x, high word y, signed.
  explicit CPoint(LPARAM dw) : POINT{static_cast<short>(LOWORD(dw)), static_cast<short>(HIWORD(dw))} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void SetPoint(int x0, int y0) {
    x = x0;
    y = y0;
  }
  bool operator==(POINT o) const { return x == o.x && y == o.y; }
  bool operator!=(POINT o) const { return !(*this == o); }
  CPoint& operator+=(SIZE s) {
    x += s.cx;
    y += s.cy;
    return *this;
  }
  CPoint& operator-=(SIZE s) {
    x -= s.cx;
    y -= s.cy;
    return *this;
  }
  CPoint& operator+=(POINT p) {
    x += p.x;
    y += p.y;
    return *this;
  }
  CPoint& operator-=(POINT p) {
    x -= p.x;
    y -= p.y;
    return *this;
  }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The difference of two points is a distance, hence a CSize: (10, 20) - (4, 5) gives cx 6, cy
  // 15. Subtracting a SIZE instead moves the point and gives a CPoint.
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

// The right and bottom edges lie just outside the rectangle, so the width is right - left with
// nothing added. No constructor orders the edges; a rectangle built from swapped corners stays
// inverted until NormalizeRect.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}                          // NOLINT
  // A null pointer gives the all-zero rectangle, unlike CopyRect, which leaves the target as it
  // was.
  CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}  // NOLINT
  // Corner plus extent: point (10, 20) with size (30, 40) gives {10, 20, 40, 60}. The two-point
  // form below takes the second point as the right and bottom edges themselves.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT tl, POINT br) : RECT{tl.x, tl.y, br.x, br.y} {}

  // Negative when left is greater than right; Height behaves the same way for top and bottom.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division drops the fraction toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Lets a CRect be passed directly to functions that fill in a RECT. The pointer is the object's
  // own address, so it is good only while the object lives.
  operator LPRECT() { return this; }             // NOLINT
  operator const RECT*() const { return this; }  // NOLINT

  // True for inverted edges as well as for zero width or height. IsRectNull is narrower: {5, 5, 5,
  // 5} is empty but not null.
  BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 10} holds (9, 9) but
  // not (10, 9). An inverted rectangle holds no point, so normalize it first.
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(const RECT* r) {
    if (r) *static_cast<RECT*>(this) = *r;
  }
  // A null pointer compares as unequal rather than being read.
  BOOL EqualRect(const RECT* r) const {
    return r && left == r->left && top == r->top && right == r->right && bottom == r->bottom;
  }
  // Moves both sides outward, so the width grows by twice x: {10, 10, 20, 20} by (2, 3) becomes
  // {8, 7, 22, 23}. Negative amounts shrink it.
  void InflateRect(int x, int y) {
    left -= x;
    top -= y;
    right += x;
    bottom += y;
  }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // Each side has its own amount, counted outward; the arguments are not a rectangle to merge
  // with.
  void InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  // Inflates by the negated amounts and does not stop at empty: {0, 0, 4, 4} deflated by 3 each
  // way becomes {3, 3, 1, 1}, which is inverted.
  void DeflateRect(int x, int y) { InflateRect(-x, -y); }
  void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  // The right edge must be set first, because Width() still needs the old left. With left 10,
  // right 30 and x 50, right becomes 50 + 20 = 70 and then left becomes 50. MoveToY keeps the same
  // order for top and bottom.
  void MoveToX(int x) {
    right = x + Width();
    left = x;
  }
  void MoveToY(int y) {
    bottom = y + Height();
    top = y;
  }
  void MoveToXY(int x, int y) {
    MoveToX(x);
    MoveToY(y);
  }
  void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
  // Orders each axis on its own, so a rectangle dragged out from any corner comes out with left <=
  // right and top <= bottom.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Empty (all zero) when they do not meet, as the platform's IntersectRect.
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  // The smallest rectangle around both; an empty source is ignored, as in the platform's
  // UnionRect.
  BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }

  bool operator==(const RECT& r) const { return EqualRect(&r) != 0; }
  bool operator!=(const RECT& r) const { return !(*this == r); }
  CRect& operator+=(POINT p) {
    OffsetRect(p);
    return *this;
  }
  CRect& operator-=(POINT p) {
    OffsetRect(-p.x, -p.y);
    return *this;
  }
  // This object is both the destination and the first source of the call. The BOOL is dropped, so
  // test IsRectEmpty afterwards to learn whether the two met.
  CRect& operator&=(const RECT& r) {
    IntersectRect(this, &r);
    return *this;
  }
  CRect& operator|=(const RECT& r) {
    UnionRect(this, &r);
    return *this;
  }
  // Moves a copy, leaving this rectangle unchanged; += is the form that moves it in place.
  CRect operator+(POINT p) const {
    CRect r(*this);
    r.OffsetRect(p);
    return r;
  }
  CRect operator-(POINT p) const {
    CRect r(*this);
    r.OffsetRect(-p.x, -p.y);
    return r;
  }
  CRect operator&(const RECT& o) const {
    CRect r;
    r.IntersectRect(this, &o);
    return r;
  }
  CRect operator|(const RECT& o) const {
    CRect r;
    r.UnionRect(this, &o);
    return r;
  }
};

// Holds one GDI handle for the typed wrappers below, which add no data of their own. Their Create
// methods make the object with the platform call and hand the handle to Attach, whose result they
// return. Copying is disabled because two wrappers of one handle would both try to delete it.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  // Deletes the object it owns (not one only wrapped by FromHandle).
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  // Returns the number of bytes stored, or 0 on failure; nCount must not exceed the size of the
  // buffer.
  int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectW(m_hObject, nCount, lpObject); }
  UINT GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }
  // Makes nothing new: the handle is one of the system's shared stock objects.
  BOOL CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }
  static CGdiObject* FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // The result of CreatePen is not reported from here; check the handle for null after
  // construction. The CBrush colour constructor works the same way.
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
  }
  BOOL CreatePenIndirect(LOGPEN* lp) { return Attach(::CreatePenIndirect(lp)); }
  // The cast is unchecked. Attach accepts any kind of GDI handle, so the caller must have attached
  // a pen for this to be one.
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
  BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
  // The handle is the system's shared brush for that colour index, not a newly created one.
  BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
  // Writing "class CDC" here also declares the name in the enclosing namespace, which is needed
  // because CDC is defined only further down and itself uses CFont.
  BOOL CreatePointFont(int nPointSize, const char16_t* lpszFaceName, class CDC* pDC = nullptr);
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, const char16_t* lpszFacename) {
    // For the platform call a negative nHeight asks for a character height and a positive one for
    // a cell height, which includes the internal leading.
    return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
  }
  int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // From the current resource library (AfxGetResourceHandle).
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(const char16_t* lpszResourceName);
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
  }
  BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
  // Fills the bitmap's header data (size, planes, bit depth) and returns the bytes stored, 0 on
  // failure.
  int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
  CSize GetBitmapDimension() const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* FromHandle(HBITMAP h);
};

// Has no FromHandle of its own; the inherited one returns a CGdiObject*. The right and bottom
// edges of a rectangular region are outside it.
class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
  BOOL CreateRectRgnIndirect(const RECT* r) { return Attach(::CreateRectRgnIndirect(r)); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
};

class CWnd;

// Most drawing and query methods pass m_hDC straight to the platform call of the same name and
// return its result, so failures show up as that call's failure value. The classes at the end of
// the header differ only in how they get the DC and give it back.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  // Deletes a DC it created (CreateCompatibleDC, CreateDC); an attached one is only let go.
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  // The inline query methods of this class ask m_hDC, not this handle.
  HDC m_hAttribDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }  // NOLINT
  static CDC* FromHandle(HDC h);
  BOOL Attach(HDC h);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* pDC);
  BOOL CreateDC(const char16_t* lpszDriverName, const char16_t* lpszDeviceName, const char16_t* lpszOutput,
                const DEVMODEW* lpInitData);
  BOOL DeleteDC();
  // Returns the saved level, 0 on failure. RestoreDC takes that level, or -1 for the latest save;
  // going back to an earlier level discards those saved after it.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int n) { return ::RestoreDC(m_hDC, n); }
  int GetDeviceCaps(int n) const { return ::GetDeviceCaps(m_hDC, n); }

  // The previous object as a temporary wrapper (null when the selection failed).
  CPen* SelectObject(CPen* p);
  // Select the returned object back before the one passed in is destroyed, since a GDI object
  // should not be deleted while a DC still has it selected. Being temporary, the returned wrapper
  // must not be kept beyond the current message handling.
  CBrush* SelectObject(CBrush* p);
  CFont* SelectObject(CFont* p);
  CBitmap* SelectObject(CBitmap* p);
  CGdiObject* SelectStockObject(int nIndex);
  // Works on bare handles and makes no temporary wrapper. A region has to be passed here by its
  // handle, as there is no overload for CRgn.
  HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  CBitmap* GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }
  int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
  // Returns the previous origin. The point starts as zero and the call's result is dropped, so a
  // failure cannot be told from an old origin of (0, 0).
  CPoint SetViewportOrg(int x, int y) {
    POINT p{};
    ::SetViewportOrgEx(m_hDC, x, y, &p);
    return p;
  }
  // Names the logical point that falls on the viewport origin, so it shifts the opposite way from
  // SetViewportOrg: SetWindowOrg(10, 0) moves drawing 10 units left in the default mapping.
  CPoint SetWindowOrg(int x, int y) {
    POINT p{};
    ::SetWindowOrgEx(m_hDC, x, y, &p);
    return p;
  }
  // Converts n points in place. A RECT can be converted as two points, with n = 2.
  void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hDC, p, n); }
  void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hDC, p, n); }
  // Can only narrow the clip region. To widen it again, restore a saved DC state or select another
  // region.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  // The pointer is read without a check, so it must not be null; the same goes for the rectangle
  // forms of Rectangle and Ellipse.
  int IntersectClipRect(const RECT* r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  // A null pointer, or a CRgn holding no handle, removes the clip region. The DC works with a
  // copy, so the CRgn may be destroyed afterwards.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }

  CPoint MoveTo(int x, int y) {
    POINT p{};
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
  }
  CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
  // Draws from the current position up to but not including the end point, then makes that point
  // the current position. Joined segments therefore do not draw their shared point twice.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
  // Outlines with the selected pen and fills with the selected brush, so both must be selected
  // beforehand.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(const RECT* r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  // Closes the figure and fills it with the current brush; Polyline does neither.
  BOOL Polygon(const POINT* p, int n) { return ::Polygon(m_hDC, p, n); }
  BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  // A null CBrush is passed on as a null brush handle. The right and bottom edges are not filled.
  void FillRect(const RECT* r, CBrush* b) { ::FillRect(m_hDC, r, b ? static_cast<HBRUSH>(b->m_hObject) : nullptr); }
  void FillSolidRect(const RECT* r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  void FrameRect(const RECT* r, CBrush* b) { ::FrameRect(m_hDC, r, b ? static_cast<HBRUSH>(b->m_hObject) : nullptr); }
  void InvertRect(const RECT* r) { ::InvertRect(m_hDC, r); }
  // Drawn by XOR, so a second call with the same rectangle erases it; InvertRect undoes itself in
  // the same way.
  void DrawFocusRect(const RECT* r) { ::DrawFocusRect(m_hDC, r); }
  // The rectangle is writable because BF_ADJUST in the flags shrinks it to the area inside the
  // edge.
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  // src may be null only for raster operations that use no source, such as BLACKNESS or PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }

  // n counts UTF-16 units, not bytes; a character outside the basic plane counts as two.
  BOOL TextOut(int x, int y, const char16_t* s, int n) { return ::TextOutW(m_hDC, x, y, s, n); }
  BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s.GetString(), s.GetLength()); }
  // dx, when not null, gives the advance for each unit of the string and so needs n entries; null
  // uses the font's own spacing.
  BOOL ExtTextOut(int x, int y, UINT opts, const RECT* r, const char16_t* s, UINT n, const INT* dx) {
    return ::ExtTextOutW(m_hDC, x, y, opts, r, s, n, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT opts, const RECT* r, const CString& s, const INT* dx) {
    return ExtTextOut(x, y, opts, r, s.GetString(), static_cast<UINT>(s.GetLength()), dx);
  }
  // n may be -1 for a zero-terminated string. With DT_CALCRECT nothing is drawn and the rectangle
  // is resized to fit the text, which is why it is not const.
  int DrawText(const char16_t* s, int n, LPRECT r, UINT fmt) { return ::DrawTextW(m_hDC, s, n, r, fmt); }
  int DrawText(const CString& s, LPRECT r, UINT fmt) { return DrawText(s.GetString(), s.GetLength(), r, fmt); }
  // Measures with the font selected at the time, as a single line. The size starts as zero, so a
  // failed call gives (0, 0).
  CSize GetTextExtent(const char16_t* s, int n) const {
    SIZE z{};
    ::GetTextExtentPoint32W(m_hDC, s, n, &z);
    return z;
  }
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s.GetString(), s.GetLength()); }
  CSize GetOutputTextExtent(const CString& s) const { return GetTextExtent(s); }
  // The platform packs the width into the low word and the height into the high word: 0x00100050
  // means 80 wide and 16 high. Neither can exceed 65535.
  CSize GetTabbedTextExtent(const char16_t* s, int n, int nTabPositions, LPINT tabs) const {
    const DWORD d = ::GetTabbedTextExtentW(m_hDC, s, n, nTabPositions, tabs);
    return CSize(LOWORD(d), HIWORD(d));
  }
  CSize GetTabbedTextExtent(const CString& s, int nTabPositions, LPINT tabs) const {
    return GetTabbedTextExtent(s.GetString(), s.GetLength(), nTabPositions, tabs);
  }
  BOOL GetTextMetrics(LPTEXTMETRICW tm) const { return ::GetTextMetricsW(m_hDC, tm); }

 protected:
  bool owned_ = false;  // made by CreateCompatibleDC/CreateDC
};

// BeginPaint/EndPaint for the life of the object.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  // Belongs in the handling of WM_PAINT only, one object per message; for drawing at other times
  // use CClientDC.
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  // Holds what BeginPaint reported, including rcPaint, the area to redraw. EndPaint needs the same
  // structure, so it has to live as long as the object.
  PAINTSTRUCT m_ps{};

 protected:
  // Kept because EndPaint takes the window as well as the paint structure.
  HWND m_hWnd;
};

// GetDC/ReleaseDC for the life of the object.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  // Kept because ReleaseDC needs the window the DC was taken from, not just the DC.
  HWND m_hWnd;
};

// A DC for the whole window, frame and caption included, with its origin at the window's top left
// corner rather than the client area's.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* pWnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};
