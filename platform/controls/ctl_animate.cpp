// The animation control: a clip from an "AVI" resource or a file, shown a frame at a time on a
// window timer between two frames, a number of times or until stopped.
#include <memory>
#include <optional>
#include <vector>

#include "controls/classes.h"
#include "ctl_internal.h"
#include "plat/avi.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/winresource.h"

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr LONGLONG kMaxFileBytes = 64ll << 20;  // a clip file larger than this is refused

struct Anim {
  std::optional<plat::AviClip> clip;
  std::vector<BYTE> canvas;  // the frame on show, in the clip's layout
  std::vector<BYTE> info;    // BITMAPINFO with the palette, for drawing the canvas
  int shown = -1;            // the frame on the canvas
  bool playing = false;
  int first = 0, last = 0;
  // Play stores each negative count as -1, and Tick counts down just the positive ones.
  int repeats = 0;  // left to play; -1 without end
};

Anim* St(HWND h) { return reinterpret_cast<Anim*>(plat::ctl::Slot(h, 0)); }

// Puts frame `i` on the canvas; a run-length clip going back starts again from frame 0.
void ShowFrame(HWND h, Anim& a, int i) {
  const plat::AviClip& c = *a.clip;
  // Run-length frames are drawn over the picture before them, so an earlier one can't be reached
  // by stepping back.
  if (c.compression == BI_RLE8 && i < a.shown) {
    a.canvas.assign(c.FrameBytes(), 0);
    a.shown = -1;
  }
  // Run-length clips decode each frame from the one after `shown` up to `i`; uncompressed clips
  // copy frame `i` alone. With frame 2 on show and `i` 5, the first kind decodes 3, 4 and 5. Going
  // from 5 to 2 decodes 0, 1 and 2.
  for (int k = c.compression == BI_RLE8 ? a.shown + 1 : i; k <= i; ++k)
    plat::DrawAviFrame(c, static_cast<std::size_t>(k), a.canvas);
  a.shown = i;
  InvalidateRect(h, nullptr, FALSE);
}

// SendMessageW returns after the parent has handled the message, so the parent's code runs in the
// middle of the caller and can send this control further messages.
void Notify(HWND h, WORD code) {
  SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), code),
               reinterpret_cast<LPARAM>(h));
}

bool Stop(HWND h, Anim& a) {
  KillTimer(h, kFrameTimer);
  if (!a.playing) return false;
  // Cleared before the parent is told, so an ACM_STOP sent from its ACN_STOP handler finds nothing
  // playing and sends no second notice.
  a.playing = false;
  Notify(h, ACN_STOP);
  return true;
}

void Close(HWND h, Anim& a) {
  Stop(h, a);
  a.clip.reset();
  a.canvas.clear();
  a.info.clear();
  a.shown = -1;
  InvalidateRect(h, nullptr, TRUE);
}

std::optional<std::vector<BYTE>> ReadClipFile(LPCWSTR path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::vector<BYTE>> out;
  LARGE_INTEGER size{};
  // The size limit also keeps the byte count within the DWORD that ReadFile takes. An empty file
  // or a short read gives no result.
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxFileBytes) {
    std::vector<BYTE> data(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) && got == data.size())
      out = std::move(data);
  }
  CloseHandle(f);
  return out;
}

// ACM_OPENW: the "AVI" resource `name` of `inst`, else (a name that is text) the file `name`.
BOOL Open(HWND h, Anim& a, HINSTANCE inst, LPCWSTR name) {
  // The old clip goes first, so a failed open leaves the control without a clip. A null name is
  // the way to close, and counts as success.
  Close(h, a);
  if (!name) return TRUE;
  std::optional<plat::AviClip> clip;
  HRSRC res = FindResourceW(inst, name, u"AVI");
  if (res) {
    HGLOBAL g = LoadResource(inst, res);
    const auto* p = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
    if (p) clip = plat::ParseAvi(std::span<const BYTE>(p, SizeofResource(inst, res)));
  } else if (!IS_INTRESOURCE(name)) {
    if (auto data = ReadClipFile(name)) clip = plat::ParseAvi(*data);
  }
  if (!clip) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  a.clip = std::move(clip);
  const plat::AviClip& c = *a.clip;
  // Header and colour table lie in one block, as BITMAPINFO requires. An 8-bit clip has 256
  // colours and needs 40 + 256 * 4 = 1064 bytes; other depths have an empty palette.
  a.info.assign(sizeof(BITMAPINFOHEADER) + c.palette.size() * sizeof(RGBQUAD), 0);
  auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(a.info.data());
  bi->biSize = sizeof(BITMAPINFOHEADER);
  bi->biWidth = c.width;
  // A negative height tells GDI that the rows run from the top down.
  bi->biHeight = c.top_down ? -c.height : c.height;
  bi->biPlanes = 1;
  bi->biBitCount = c.bit_count;
  // The canvas holds decoded pixels, so this is BI_RGB for run-length clips as well.
  bi->biCompression = BI_RGB;
  bi->biClrUsed = static_cast<DWORD>(c.palette.size());
  if (!c.palette.empty())
    std::copy(c.palette.begin(), c.palette.end(), reinterpret_cast<RGBQUAD*>(a.info.data() + sizeof(BITMAPINFOHEADER)));
  a.canvas.assign(c.FrameBytes(), 0);
  ShowFrame(h, a, 0);
  // Without ACS_CENTER the window takes the clip's size; with it the window keeps its own size and
  // Paint centres the picture.
  if (!(plat::ctl::StyleOf(h) & ACS_CENTER))
    SetWindowPos(h, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL Play(HWND h, Anim& a, int repeats, int first, int last) {
  if (!a.clip || repeats == 0) return FALSE;
  const int count = static_cast<int>(a.clip->frames.size());
  // 0xFFFF is -1 in the message's high word and stands for the clip's last frame.
  if (last == 0xFFFF) last = count - 1;
  if (first < 0 || first >= count || last >= count || first > last) return FALSE;
  KillTimer(h, kFrameTimer);
  a.first = first;
  a.last = last;
  a.repeats = repeats < 0 ? -1 : repeats;
  ShowFrame(h, a, first);
  // Playing again during playback changes range and count without a second ACN_START.
  const bool was = a.playing;
  a.playing = true;
  if (!was) Notify(h, ACN_START);
  // The parent can destroy the window while handling ACN_START, and WM_NCDESTROY deletes `a`, so
  // the window is checked before `a` is read again. The timer counts milliseconds: 100000
  // microseconds give 100, and less than 1000 is raised to 1.
  if (IsWindow(h)) SetTimer(h, kFrameTimer, std::max<UINT>(1, a.clip->us_per_frame / 1000), nullptr);
  return TRUE;
}

// One tick: the next frame, or the start again after the last, until the repeats are done.
void Tick(HWND h, Anim& a) {
  if (!a.playing || !a.clip) return;
  int next = a.shown + 1;
  if (next > a.last) {
    // The count drops when the last frame's time is over. With frames 0 to 3 and two repeats, the
    // first pass leaves 1 and starts again, the second leaves 0 and stops with frame 3 on show. At
    // -1 the test fails and play goes on.
    if (a.repeats > 0 && --a.repeats == 0) {
      Stop(h, a);
      return;
    }
    next = a.first;
  }
  // When the range is a single frame, the next frame is the one already on show and needs no
  // redraw.
  if (next != a.shown) ShowFrame(h, a, next);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Anim* a = St(h);
  if (dc && a) {
    RECT c;
    GetClientRect(h, &c);
    // WM_ERASEBKGND paints nothing, so the whole client area is filled here, including what lies
    // around a centred clip.
    FillRect(dc, &c, plat::ctl::ControlBrush(h, dc, WM_CTLCOLORSTATIC));
    if (a->clip && !a->canvas.empty()) {
      const plat::AviClip& clip = *a->clip;
      int x = 0, y = 0;
      if (plat::ctl::StyleOf(h) & ACS_CENTER) {
        // A 120-pixel clip in a 200-pixel client area starts at 40; a clip wider than the window
        // gets a negative start and loses both edges.
        x = (c.right - clip.width) / 2;
        y = (c.bottom - clip.height) / 2;
      }
      StretchDIBits(dc, x, y, clip.width, clip.height, 0, 0, clip.width, clip.height, a->canvas.data(),
                    reinterpret_cast<const BITMAPINFO*>(a->info.data()), DIB_RGB_COLORS, SRCCOPY);
    }
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK AnimateProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared the slot, so
  // the cases below test it.
  Anim* a = St(h);
  switch (m) {
    case WM_NCCREATE: plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new Anim)); return DefWindowProcW(h, m, w, l);
    case WM_CREATE: {
      // A dialog template's text names the clip.
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
      if (a && cs && cs->lpszName && *cs->lpszName && Open(h, *a, cs->hInstance, cs->lpszName) &&
          (plat::ctl::StyleOf(h) & ACS_AUTOPLAY))
        Play(h, *a, -1, 0, 0xFFFF);
      return 0;
    }
    case WM_NCDESTROY:
      if (a) KillTimer(h, kFrameTimer);
      delete a;
      // Clears the slot so that a later message finds null instead of the deleted state.
      plat::ctl::SetSlot(h, 0, 0);
      return DefWindowProcW(h, m, w, l);
    case WM_PAINT: Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (a && w == kFrameTimer) Tick(h, *a);
      return 0;
    case ACM_OPENW: {
      if (!a) return FALSE;
      const BOOL ok = Open(h, *a, reinterpret_cast<HINSTANCE>(w), reinterpret_cast<LPCWSTR>(l));
      if (ok && a->clip && (plat::ctl::StyleOf(h) & ACS_AUTOPLAY)) Play(h, *a, -1, 0, 0xFFFF);
      return ok;
    }
    // The low word is the first frame, the high word the last; the repeat count is cast through a
    // signed type so that -1 stays negative.
    case ACM_PLAY: return a ? Play(h, *a, static_cast<int>(static_cast<INT_PTR>(w)), LOWORD(l), HIWORD(l)) : FALSE;
    case ACM_STOP:
      if (a) Stop(h, *a);
      return TRUE;
    case ACM_ISPLAYING: return a && a->playing;
    default: return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace

void plat::ctl::RegisterAnimateClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = AnimateProc;
  // Reserves the per-window bytes in which slot 0 keeps the Anim pointer.
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = ANIMATE_CLASSW;
  plat::RegisterSystemClass(wc);
}
