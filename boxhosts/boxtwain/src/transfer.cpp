// The transfer state: the chosen pages fetched one at a time on a worker while the progress
// dialog runs, and handed to the application natively, in memory buffers or as a bitmap file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <win/commctrl.h>
#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/memoryapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/winnls.h>
#include <win/winstring.h>
#include <win/winuser.h>

#include "source_internal.h"

namespace boxtwain {
namespace {

// Carries a series of chosen pages from the browser to the application, one page in memory at a
// time. PrepareNextImage opens the series on its first call, then has FetchPage load the current
// page on a worker thread and AcceptImage check it and derive the sizes the transfers use. Run
// routes the application's calls to a native, memory or file transfer; EndTransfer then drops the
// page and either prepares the next one or closes the series. The image block belongs to image_
// until it is freed or handed over, and cancelled_ is tested between steps because Cancel can
// arrive whenever messages are pumped.
constexpr int kDialog = 18000, kLabel = 18006, kBar = 18000, kClip = 18008, kPath = 18009, kClipResource = 18023;

// Everything here is borrowed by the worker, so the request, the events and the image slot must
// outlive the thread. FetchPage waits for the thread to end before it releases them.
struct WorkerRequest {
  SelectedPageNode* page;
  HANDLE abort_event;
  HANDLE progress_event;
  DWORD* percentage;
  std::atomic<HGLOBAL>* image;
};

// The result travels through the image slot, not the exit code: a null handle stands for a failed
// or missing fetch, and FetchPage reads it once the thread has ended.
DWORD WINAPI PageWorker(LPVOID parameter) {
  auto* request = static_cast<WorkerRequest*>(parameter);
  HGLOBAL image = g_source.calls.PageDownLoadingBmp
                      ? g_source.calls.PageDownLoadingBmp(request->page, request->abort_event, request->progress_event,
                                                          request->percentage)
                      : nullptr;
  request->image->store(image);
  return 0;
}

DWORD g_percentage = 0;  // written by the browser's page fetch, read here after its event

// The first conversion call returns the length including the final zero, so 1 means an empty text
// and 0 a failure; both give an empty string. The zero written by the second call is then cut off.
std::u16string FromAnsi(const char* text) {
  if (!text || !*text) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// Takes at most one message per call, so the caller must keep calling. The dialog sees the message
// first, which makes its keyboard handling work although it is modeless.
void Pump(HWND dialog, HWND filter) {
  MSG msg;
  if (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) {
    if (!dialog || !IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  TransferState* self = g_source.transfer;
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
      // The dialog test ignores commands that arrive while the window is still being created,
      // before dialog_ is set, or that come from a window no longer current.
      if (LOWORD(wparam) == IDCANCEL && self && self->dialog_ == dialog) self->OnCancel();
      return TRUE;
    default: return FALSE;
  }
}

// The event resets itself when a wait takes it, and starts unsignalled. If it cannot be created,
// Valid() answers false.
TransferState::TransferState() { abort_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr); }

TransferState::~TransferState() {
  FreeImage();
  if (dialog_) DestroyWindow(dialog_);
  if (abort_event_) CloseHandle(abort_event_);
}

// Forgets the handles without releasing them: the window must be destroyed and the image freed
// beforehand, as EndTransfers does, or they leak.
void TransferState::ResetTransferState() {
  worker_ = nullptr;
  cancelled_ = 0;
  dialog_ = nullptr;
  transfer_ended_ = 0;
  rows_delivered_ = 0;
  image_ = nullptr;
  g_source.state = 5;
  handed_over_ = 0;
}

// The exchange takes the handle out of the slot before freeing it, so a second call finds null and
// does nothing.
void TransferState::FreeImage() {
  if (HGLOBAL h = image_.exchange(nullptr)) GlobalFree(h);
  image_ready_ = 0;
}

// The flag is cleared only when the browser reports success, so a refused unlock is tried again by
// the next caller.
void TransferState::UnlockIfLocked() {
  if (locked_ && g_source.calls.UnLockDocument && g_source.calls.UnLockDocument(0)) locked_ = 0;
}

// The connection is closed once per series.
void TransferState::CloseTransferWindow() {
  // The document is unlocked while the connection is still open. Clearing series_open_ makes the
  // next PrepareNextImage start a new series, and it also keeps a second call from closing the
  // connection twice. A source-owned memory buffer given to the application becomes invalid here;
  // the image itself is not touched.
  if (dialog_) DestroyWindow(dialog_);
  dialog_ = nullptr;
  UnlockIfLocked();
  if (series_open_ && g_source.calls.CloseConnection) g_source.calls.CloseConnection();
  series_open_ = false;
  own_buffer_.clear();
  own_buffer_.shrink_to_fit();
}

void TransferState::EndTransfers() {
  UnlockIfLocked();
  CloseTransferWindow();
  if (!handed_over_) FreeImage();
  ResetTransferState();
}

void TransferState::CancelTransfer() {
  cancelled_ = 1;
  // Signalled only while a worker runs: with none to take it, the event would stay set and abort
  // the next page's fetch.
  if (worker_) SetEvent(abort_event_);
  g_source.close_request = 1;
}

// Shows the cancelling state at once, because the worker may need a while to return. Disabling the
// button keeps a second click from repeating the request.
void TransferState::OnCancel() {
  SetDlgItemTextW(dialog_, kLabel, LanguageText(350).c_str());
  SendDlgItemMessageW(dialog_, kClip, ACM_STOP, 0, 0);
  EnableWindow(GetDlgItem(dialog_, IDCANCEL), FALSE);
  CancelTransfer();
}

// True means the dialog has consumed the message, and the application must not dispatch it again.
bool TransferState::ProgressMessage(MSG* msg) { return dialog_ && msg && IsDialogMessageW(dialog_, msg); }

void TransferState::SetUpMemory(TW_SETUPMEMXFER* out) const { *out = buffers_; }

// The name must end within its 256-byte field; otherwise the old name stays.
bool TransferState::SetFileName(const TW_SETUPFILEXFER* in) {
  const void* end = std::memchr(in->FileName, 0, sizeof(in->FileName));
  if (!end) return false;
  file_name_.assign(in->FileName, static_cast<const char*>(end));
  return true;
}

bool TransferState::CreateProgressDialog() {
  dialog_ = CreateDialogParamW(g_source.module, MAKEINTRESOURCEW(kDialog), nullptr, &ProgressProc, 0);
  if (!dialog_) return false;
  SetWindowTextW(dialog_, LanguageText(1).c_str());
  SetDlgItemTextW(dialog_, kLabel, LanguageText(273).c_str());
  SetDlgItemTextW(dialog_, IDCANCEL, LanguageText(528).c_str());
  // Each page counts for 100 steps, so three chosen pages give a range of 0 to 300. The cap keeps
  // the upper limit within the signed 32 bits the control takes.
  const std::uint64_t range = std::uint64_t{chosen_count_} * 100;
  SendDlgItemMessageW(dialog_, kBar, PBM_SETRANGE32, 0,
                      static_cast<LPARAM>(std::min<std::uint64_t>(range, 0x7fffffff)));
  SendDlgItemMessageW(dialog_, kBar, PBM_SETSTEP, 1, 0);
  SendDlgItemMessageW(dialog_, kBar, PBM_SETPOS, 0, 0);
  bar_ = 0;
  SendDlgItemMessageW(dialog_, kClip, ACM_OPENW, reinterpret_cast<WPARAM>(g_source.module),
                      reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(kClipResource)));
  // A repeat count of -1 loops the clip until ACM_STOP; the range runs from frame 0 to the last
  // frame.
  SendDlgItemMessageW(dialog_, kClip, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xffff));
  SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ShowWindow(dialog_, SW_SHOW);
  return true;
}

// Turns a page's own percentage into movement of the whole bar. If the page stood at 40 and 65 is
// reported, bar_ grows by 25; a repeated or lower value is ignored, so the bar does not run
// backwards. FetchPage sets page_progress_ back to 0 before each worker starts.
void TransferState::AdvancePage(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent <= page_progress_) return;
  bar_ += static_cast<std::uint64_t>(percent - page_progress_);
  page_progress_ = percent;
  if (dialog_) SendDlgItemMessageW(dialog_, kBar, PBM_SETPOS, static_cast<WPARAM>(bar_), 0);
}

void TransferState::CompletePage() { AdvancePage(100); }

// Fills the bar whatever was counted so far, since a transfer count can end the series before all
// chosen pages were fetched.
void TransferState::StepBarToEnd() {
  bar_ = std::uint64_t{chosen_count_} * 100;
  if (dialog_)
    SendDlgItemMessageW(dialog_, kBar, PBM_SETPOS, static_cast<WPARAM>(std::min<std::uint64_t>(bar_, 0x7fffffff)), 0);
}

void TransferState::SetPathText(const std::u16string& head, const std::u16string& tail) {
  head_ = head;
  tail_ = tail;
  HWND control = dialog_ ? GetDlgItem(dialog_, kPath) : nullptr;
  if (!control) return;
  const std::u16string full = head.empty() ? tail : head + u"\\" + tail;
  int fit = static_cast<int>(full.size());
  if (!full.empty()) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, full.c_str(), static_cast<int>(full.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    RECT r{};
    GetClientRect(control, &r);
    // The number of characters that fit is estimated from the text's average width in the
    // control's own font. A text of 50 characters measuring 600 pixels averages 12, so a control
    // 240 pixels wide gets a fit of 20.
    const int average = static_cast<int>(extent.cx) / static_cast<int>(full.size());
    if (average > 0) fit = (r.right - r.left) / average;
  }
  SetWindowTextW(control, FitPathText(head, tail, fit).c_str());
}

bool TransferState::FetchPage() {
  const BrowserCalls& calls = g_source.calls;
  // The document counts as locked from here on, so every way out of the series has to go through
  // an unlock.
  locked_ = 1;
  char* document = nullptr;
  char* folder = nullptr;
  std::u16string head, tail;
  if (calls.GetDocAndFolderName && calls.GetDocAndFolderName(&document, &folder)) {
    head = FromAnsi(document);
    tail = FromAnsi(folder);
  }
  // The browser allocates both names on the process heap and leaves them to the caller. They are
  // freed even when the call reported failure.
  if (document) HeapFree(GetProcessHeap(), 0, document);
  if (folder) HeapFree(GetProcessHeap(), 0, folder);
  SetPathText(head, tail);
  if (dialog_) {
    if (page_index_ == 0) {
      SetDlgItemTextW(dialog_, kLabel, LanguageText(1).c_str());
    } else {
      WCHAR label[300];
      wsprintfW(label, LanguageText(479).c_str(), static_cast<int>(page_index_), static_cast<int>(chosen_count_));
      SetDlgItemTextW(dialog_, kLabel, label);
    }
  }
  // A cancel that came before the fetch starts no thread.
  if (cancelled_) {
    UnlockIfLocked();
    return false;
  }
  HANDLE progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto* request = new WorkerRequest{page_, abort_event_, progress, &g_percentage, &image_};
  page_progress_ = 0;
  worker_ = CreateThread(nullptr, 0, &PageWorker, request, 0, nullptr);
  if (!worker_) {
    delete request;
    if (progress) CloseHandle(progress);
    UnlockIfLocked();
    return false;
  }
  // Polls instead of blocking, so that the dialog repaints and its Cancel button works during the
  // fetch. A cancel does not leave the loop: it signals the abort event, and the loop goes on
  // until the worker has returned, because the worker still uses the request and image_.
  while (WaitForSingleObject(worker_, 0) == WAIT_TIMEOUT) {
    if (dialog_) Pump(dialog_, dialog_);
    // A window filter of -1 takes only messages posted to the thread itself, which the dialog's
    // filter does not match.
    Pump(dialog_, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)));
    Sleep(5);
    if (!cancelled_ && progress && WaitForSingleObject(progress, 0) == WAIT_OBJECT_0)
      AdvancePage(static_cast<int>(std::atomic_ref<DWORD>(g_percentage).load()));
  }
  // Adds whatever the reports left out, so a page that last reported 70 still moves the bar by its
  // full 100.
  CompletePage();
  CloseHandle(worker_);
  worker_ = nullptr;
  if (progress) CloseHandle(progress);
  delete request;
  // The worker may have finished its image before it saw the abort, so the image is dropped here.
  if (cancelled_) {
    FreeImage();
    return false;
  }
  return image_.load() != nullptr;
}

// Checks the fetched bitmap against its block and takes over its description; a bitmap with
// the 12-byte core header is rewritten with the 40-byte header.
bool TransferState::AcceptImage(HGLOBAL fetched) {
  const SIZE_T size = GlobalSize(fetched);
  auto* base = static_cast<BYTE*>(GlobalLock(fetched));
  if (!base || size < 12) {
    if (base) GlobalUnlock(fetched);
    return false;
  }
  // The header is copied out because its size field decides which layout the rest of the block
  // has.
  DWORD header_size;
  std::memcpy(&header_size, base, 4);
  const bool core = header_size == 12;
  BITMAPINFOHEADER h{};
  if (core) {
    WORD w, ht, planes, bits;
    std::memcpy(&w, base + 4, 2);
    std::memcpy(&ht, base + 6, 2);
    std::memcpy(&planes, base + 8, 2);
    std::memcpy(&bits, base + 10, 2);
    h.biSize = 40;
    h.biWidth = w;
    h.biHeight = ht;
    h.biPlanes = planes;
    h.biBitCount = bits;
  } else if (header_size >= 40 && header_size <= size) {
    std::memcpy(&h, base, 40);
  } else {
    GlobalUnlock(fetched);
    return false;
  }
  const int bits = h.biBitCount;
  const bool known_bits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  // A negative height marks rows stored from the top down. It is widened before abs so that the
  // smallest 32-bit value has a positive counterpart.
  const std::int64_t width = h.biWidth, height = std::abs(static_cast<std::int64_t>(h.biHeight));
  // The limits on width and height also keep the 64-bit size calculations below from overflowing.
  if (!known_bits || h.biCompression != BI_RGB || width <= 0 || width > 65536 || height == 0 || height > 65536) {
    GlobalUnlock(fetched);
    return false;
  }
  // A count of zero stands for the full table of the bit depth, such as 256 entries for 8 bits and
  // none above 8. The core header has no count field, so its table is always full.
  std::uint64_t colours = h.biClrUsed;
  if (core) colours = bits <= 8 ? 1u << bits : 0;
  else if (colours == 0) colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which round up to 8 units of 32
  // bits, or 32 bytes.
  const std::uint64_t row = ((static_cast<std::uint64_t>(bits) * width + 31) / 32) * 4;
  const std::uint64_t image = row * height;
  const std::uint64_t table = colours * (core ? 3 : 4);
  const std::uint64_t offset = (core ? 12 : header_size) + table;
  // The whole table and all rows must lie inside the block, since the transfers later copy from it
  // without checking again. The image size must also fit the 32-bit fields it is stored in.
  if (colours > 65536 || offset + image > size || image > 0xffffffffu) {
    GlobalUnlock(fetched);
    return false;
  }
  if (core) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + colours * 4 + image);
    auto* out = copy ? static_cast<BYTE*>(GlobalLock(copy)) : nullptr;
    if (!out) {
      if (copy) GlobalFree(copy);
      GlobalUnlock(fetched);
      return false;
    }
    std::memcpy(out, &h, 40);
    // Core table entries have 3 bytes and the new ones 4; the fourth stays zero from the
    // allocation.
    for (std::uint64_t i = 0; i < colours; ++i) std::memcpy(out + 40 + i * 4, base + 12 + i * 3, 3);
    std::memcpy(out + 40 + colours * 4, base + offset, image);
    GlobalUnlock(copy);
    GlobalUnlock(fetched);
    // The copy replaces the fetched block in image_ and the old block is freed, so `fetched` is no
    // longer valid after this line.
    GlobalFree(image_.exchange(copy));
    header_size = 40;
  } else {
    GlobalUnlock(fetched);
  }
  if (h.biSizeImage == 0) h.biSizeImage = static_cast<DWORD>(image);
  if (h.biClrUsed == 0 && !core) h.biClrUsed = 0;
  header_ = h;
  header_.biSize = 40;
  colours_ = static_cast<std::uint32_t>(colours);
  row_bytes_ = static_cast<std::uint32_t>(row);
  image_bytes_ = static_cast<std::uint32_t>(image);
  // The original header size is kept here, because a header longer than 40 bytes still stands
  // before the table. The table therefore starts at pixel_offset_ - colours_ * 4, as the transfers
  // rely on.
  pixel_offset_ = header_size + colours_ * 4;

  info_ = TW_IMAGEINFO{};
  // Rounding up undoes the loss in whole pixels per metre: 7874 gives 199.9996 and is reported as
  // 200 dpi.
  auto dpi = [](LONG ppm) { return static_cast<float>(std::ceil(static_cast<double>(ppm) * 0.0254)); };
  info_.XResolution = ToFix32(dpi(h.biXPelsPerMeter));
  info_.YResolution = ToFix32(dpi(h.biYPelsPerMeter));
  info_.ImageWidth = static_cast<TW_INT32>(width);
  info_.ImageLength = static_cast<TW_INT32>(height);
  info_.BitsPerPixel = static_cast<TW_INT16>(bits);
  info_.PixelType = bits == 1 ? TWPT_BW : bits == 8 ? TWPT_GRAY : TWPT_RGB;
  if (bits > 23) {
    info_.SamplesPerPixel = 3;
    info_.BitsPerSample[0] = info_.BitsPerSample[1] = info_.BitsPerSample[2] = 8;
  } else {
    info_.SamplesPerPixel = 1;
    info_.BitsPerSample[0] = static_cast<TW_INT16>(bits);
  }
  SetImageKind(bits);
  // One row is the smallest buffer and the whole image the largest. With rows of 300 bytes and 250
  // rows the limits are 300 and 75000, and the preferred size is 100 rows, or 30000.
  buffers_.MinBufSize = row_bytes_;
  buffers_.MaxBufSize = image_bytes_;
  buffers_.Preferred = row_bytes_ * static_cast<std::uint32_t>(std::min<std::int64_t>(height, 100));
  return true;
}

// Reports its result through image_ alone: it is non-null only when the page was fetched and
// accepted.
void TransferState::LoadCurrentImage() {
  FreeImage();
  if (!page_ || cancelled_) return;
  if (!FetchPage()) {
    FreeImage();
    return;
  }
  if (!AcceptImage(image_.load())) FreeImage();
}

bool TransferState::PrepareNextImage() {
  image_ready_ = 0;
  if (cancelled_) return false;
  // The page list, the count and the pending number are read once per series; later calls go on
  // with the page EndTransfer has set.
  if (!series_open_) {
    series_open_ = true;
    page_ = g_source.calls.GetSelectedPages ? g_source.calls.GetSelectedPages() : nullptr;
    chosen_count_ = g_source.calls.GetTotalPages ? g_source.calls.GetTotalPages() : 0;
    page_index_ = 1;
    pending_ = TransferCount();
    if (!CreateProgressDialog()) {
      CloseTransferWindow();
      return false;
    }
  }
  LoadCurrentImage();
  if (image_.load()) {
    image_ready_ = 1;
    return true;
  }
  if (dialog_) SendDlgItemMessageW(dialog_, kClip, ACM_STOP, 0, 0);
  // Shown before the window closes because the dialog is its owner. A cancelled fetch gets no
  // error message.
  if (!cancelled_) ShowLanguageError(dialog_, 334);
  CloseTransferWindow();
  return false;
}

// Leaves the window and the state as they are; EndTransfer or ResetTransfers closes them when the
// application ends the transfer.
TW_UINT16 TransferState::CancelAnswer() {
  UnlockIfLocked();
  return TWRC_CANCEL;
}

TW_UINT16 TransferState::ImageInfo(TW_IMAGEINFO* out) {
  if (!image_ready_ || !image_.load()) return TWRC_FAILURE;
  *out = info_;
  return TWRC_SUCCESS;
}

TW_UINT16 TransferState::NativeTransfer(TW_HANDLE* out) {
  if (!image_ready_ || !image_.load()) return cancelled_ ? CancelAnswer() : TW_UINT16(TWRC_FAILURE);
  if (cancelled_) return CancelAnswer();
  HGLOBAL fetched = image_.load();
  HGLOBAL handed = fetched;
  // With up to 8 bits the application gets a new block with a full colour table. An 8-bit image
  // declaring 16 colours is thus given 256 entries, and its pixels start at 40 + 1024. Deeper
  // images hand over the fetched block itself.
  if (header_.biBitCount <= 8) {
    const std::uint32_t entries = 1u << header_.biBitCount;
    handed = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 40 + entries * 4 + image_bytes_);
    if (!handed) {
      g_source.condition = TWCC_LOWMEMORY;
      return TWRC_FAILURE;
    }
    auto* to = static_cast<BYTE*>(handed);
    const auto* from = static_cast<const BYTE*>(GlobalLock(fetched));
    BITMAPINFOHEADER h = header_;
    if (h.biClrUsed != 0) h.biClrUsed = entries;  // the table below is always full
    std::memcpy(to, &h, 40);
    // Only the declared colours are copied; the rest of the table stays zero.
    std::memcpy(to + 40, from + pixel_offset_ - colours_ * 4, std::min(colours_, entries) * 4);
    std::memcpy(to + 40 + entries * 4, from + pixel_offset_, image_bytes_);
    GlobalUnlock(fetched);
    GlobalFree(image_.exchange(nullptr));
  } else {
    image_ = nullptr;
  }
  *out = handed;
  // From here the application owns the block. image_ is already null, so later cleanup cannot free
  // it.
  transfer_ended_ = 1;
  handed_over_ = 1;
  image_ready_ = 0;
  return TWRC_XFERDONE;
}

TW_UINT16 TransferState::MemoryTransfer(TW_IMAGEMEMXFER* out) {
  handed_over_ = 0;
  if (!page_) return TWRC_FAILURE;
  const TW_UINT32 length = out->Memory.Length;
  // The limits come from AcceptImage. The lower one guarantees room for at least one row, so every
  // accepted call makes progress.
  if (length < buffers_.MinBufSize || length > buffers_.MaxBufSize) {
    g_source.condition = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  if (!(out->Memory.Flags & TWMF_APPOWNS)) {
    // The source's buffer lives until the next buffer or the end of the series.
    own_buffer_.assign(length, 0);
    out->Memory.TheMem = own_buffer_.data();
    out->Memory.Flags = TWMF_DSOWNS | TWMF_POINTER;
  }
  if (!out->Memory.TheMem) {
    g_source.condition = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  if (!image_ready_ || !image_.load()) return cancelled_ ? CancelAnswer() : TW_UINT16(TWRC_FAILURE);
  // Gives a click on Cancel a chance to arrive between two buffers.
  if (dialog_) Pump(dialog_, dialog_);
  if (cancelled_) {
    FreeImage();
    return CancelAnswer();
  }
  const std::uint32_t height = static_cast<std::uint32_t>(std::abs(header_.biHeight));
  if (rows_delivered_ >= height) return TWRC_XFERDONE;
  const std::uint64_t remaining = std::uint64_t{height - rows_delivered_} * row_bytes_;
  // Only whole rows are delivered: a buffer of 1000 bytes with rows of 300 takes 3 rows, and the
  // last 100 bytes stay unused.
  const std::uint64_t whole = (length / row_bytes_) * std::uint64_t{row_bytes_};
  const auto rows = static_cast<std::uint32_t>(std::min(remaining, whole) / row_bytes_);
  HGLOBAL image = image_.load();
  const auto* pixels = static_cast<const BYTE*>(GlobalLock(image)) + pixel_offset_;
  auto* to = static_cast<BYTE*>(out->Memory.TheMem);
  const bool bottom_up = header_.biHeight > 0;
  const bool rgb = header_.biBitCount == 24;
  const std::size_t pixel_bytes = rgb ? static_cast<std::size_t>(header_.biWidth) * 3 : 0;
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::uint32_t top = rows_delivered_ + i;
    // The application receives rows from the top down. In a bottom-up image of 4 rows, row 1 from
    // the top is stored as row 2.
    const std::uint32_t stored = bottom_up ? height - 1 - top : top;
    const BYTE* from = pixels + std::uint64_t{stored} * row_bytes_;
    BYTE* row = to + std::uint64_t{i} * row_bytes_;
    std::memcpy(row, from, row_bytes_);
    // Bitmaps store blue first, while the memory transfer delivers red first, so the outer bytes
    // of each pixel are swapped. The row's padding is left alone.
    if (rgb)
      for (std::size_t x = 0; x + 2 < pixel_bytes; x += 3) std::swap(row[x], row[x + 2]);
  }
  GlobalUnlock(image);
  out->Compression = 0;
  out->BytesPerRow = row_bytes_;
  out->Columns = static_cast<TW_UINT32>(header_.biWidth);
  out->Rows = rows;
  out->XOffset = 0;
  out->YOffset = rows_delivered_;
  out->BytesWritten = rows * row_bytes_;
  rows_delivered_ += rows;
  return rows_delivered_ < height ? TW_UINT16(TWRC_SUCCESS) : TW_UINT16(TWRC_XFERDONE);
}

TW_UINT16 TransferState::FileTransfer() {
  HGLOBAL image = image_.load();
  if (!image_ready_ || !image) return TWRC_FAILURE;
  const std::u16string name = FromAnsi(file_name_.c_str());
  HANDLE file = name.empty() ? INVALID_HANDLE_VALUE
                             : CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    g_source.condition = TWCC_OPERATIONERROR;
    return TWRC_FAILURE;
  }
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4d42;
  // The 54 bytes are the 14-byte file header and the 40-byte bitmap header. An 8-bit image with
  // 256 colours, 100-byte rows and 10 rows gives (256 + 25 * 10) * 4 + 54 = 2078.
  fh.bfSize = (colours_ + row_bytes_ / 4 * static_cast<std::uint32_t>(std::abs(header_.biHeight))) * 4 + 54;
  fh.bfOffBits = colours_ * 4 + 54;
  const auto* from = static_cast<const BYTE*>(GlobalLock(image));
  DWORD written = 0;
  bool ok = WriteFile(file, &fh, sizeof(fh), &written, nullptr) && written == sizeof(fh);
  ok = ok && WriteFile(file, &header_, 40, &written, nullptr) && written == 40;
  // Table and pixels are adjacent in the block, so one write covers both and skips the rest of a
  // longer header.
  ok = ok && WriteFile(file, from + pixel_offset_ - colours_ * 4, colours_ * 4 + image_bytes_, &written, nullptr) &&
       written == colours_ * 4 + image_bytes_;
  GlobalUnlock(image);
  CloseHandle(file);
  if (!ok) {
    g_source.condition = TWCC_OPERATIONERROR;
    return TWRC_FAILURE;
  }
  // Freed only after success; after a failed write the image stays ready and the application can
  // try again.
  FreeImage();
  return TWRC_XFERDONE;
}

TW_UINT16 TransferState::EndTransfer(TW_PENDINGXFERS* out) {
  Source& s = g_source;
  transfer_ended_ = 1;
  if (!handed_over_) FreeImage();
  TW_UINT16 count = 0;
  if (cancelled_) {
    CloseTransferWindow();
    s.state = 5;
    cancelled_ = 0;
  } else {
    // -1 stands for all pages and is not counted down. With a count of 2 and three pages, the
    // first call leaves 1 and goes on, and the second leaves 0 and ends the series.
    if (pending_ != -1 && pending_ > 0) --pending_;
    const bool last_page = !page_ || !page_->next;
    if (!last_page && pending_ != 0) {
      page_ = page_->next;
      ++page_index_;
      if (!cancelled_ && PrepareNextImage()) {
        handed_over_ = 0;
        // A pending_ of -1 becomes 65535, which tells the application that more images follow in
        // unknown number.
        count = static_cast<TW_UINT16>(pending_);
      } else {
        s.state = 5;
        CloseTransferWindow();
        cancelled_ = 0;
        // The application expected another image, so it is asked to close the source.
        SendToApplication(MSG_CLOSEDSREQ);
      }
    } else {
      // Deleted only when the series reached the last chosen page.
      if (s.delete_after && last_page) {
        const BrowserCalls& calls = s.calls;
        // When IsDoc answers yes, the lock is released before the deletion. Otherwise it is held
        // during the deletion, and the unlock then passes on DeleteDoc's result. All this must
        // come before CloseTransferWindow, which closes the connection.
        if (calls.IsDoc && calls.IsDoc() && locked_ && calls.UnLockDocument && calls.UnLockDocument(0)) locked_ = 0;
        const DWORD deleted = calls.DeleteDoc ? calls.DeleteDoc() : 0;
        if (locked_ && calls.UnLockDocument && calls.UnLockDocument(deleted)) locked_ = 0;
      }
      StepBarToEnd();
      CloseTransferWindow();
      s.state = 5;
    }
  }
  if (count == 0) s.close_request = 1;
  rows_delivered_ = 0;
  out->Count = count;
  return TWRC_SUCCESS;
}

// Drops the current image and all remaining pages. cancelled_ stays set, so PrepareNextImage
// refuses to work until it is cleared.
TW_UINT16 TransferState::ResetTransfers(TW_PENDINGXFERS* out) {
  CancelTransfer();
  out->Count = 0;
  CloseTransferWindow();
  if (!handed_over_) FreeImage();
  g_source.state = 5;
  g_source.close_request = 1;
  return TWRC_SUCCESS;
}

TW_UINT16 TransferState::Run(Op op, TW_MEMREF data) {
  auto fail = [](TW_UINT16 code) {
    g_source.condition = code;
    return TW_UINT16(TWRC_FAILURE);
  };
  switch (op) {
    // Settings cannot change while a transfer is under way, so these answer with a sequence error.
    // Operations not listed here fall through to the shared base.
    case Op::CapSet:
    case Op::CapReset:
    case Op::LayoutSet:
    case Op::LayoutReset: return fail(TWCC_SEQERROR);
    case Op::ProcessEvent: {
      if (!data) return fail(TWCC_BADVALUE);
      auto* event = static_cast<TW_EVENT*>(data);
      if (ProgressMessage(static_cast<MSG*>(event->pEvent))) {
        // The event was the dialog's own and carries no message for the application.
        event->TWMessage = MSG_NULL;
        return TWRC_DSEVENT;
      }
      return TWRC_NOTDSEVENT;
    }
    case Op::EndXfer: return data ? EndTransfer(static_cast<TW_PENDINGXFERS*>(data)) : fail(TWCC_BADVALUE);
    case Op::PendingReset: return data ? ResetTransfers(static_cast<TW_PENDINGXFERS*>(data)) : fail(TWCC_BADVALUE);
    case Op::ImageInfoGet: return data ? ImageInfo(static_cast<TW_IMAGEINFO*>(data)) : fail(TWCC_BADVALUE);
    case Op::NativeXferGet: return data ? NativeTransfer(static_cast<TW_HANDLE*>(data)) : fail(TWCC_BADVALUE);
    case Op::MemoryXferGet: return data ? MemoryTransfer(static_cast<TW_IMAGEMEMXFER*>(data)) : fail(TWCC_BADVALUE);
    case Op::FileImageXferGet: return FileTransfer();
    default: return StateObject::Run(op, data);
  }
}

}  // namespace boxtwain

// Shortens the head first, then the tail. With "Contract" and "Scans" the full text has 14
// characters: a fit of 11 cuts 3 from the head and gives "Contr...\Scans". A fit of 5 exceeds what
// the head can give up, so the head is dropped and the tail keeps 2 characters: "...\Sc...".
std::u16string FitPathText(const std::u16string& head, const std::u16string& tail, int fit) {
  const std::u16string full = head.empty() ? tail : head + u"\\" + tail;
  const int excess = static_cast<int>(full.size()) - fit;
  if (full.empty() || excess <= 0) return full;
  if (excess < static_cast<int>(head.size()))
    return head.substr(0, head.size() - static_cast<std::size_t>(excess)) + u"...\\" + tail;
  return u"...\\" + tail.substr(0, static_cast<std::size_t>(std::max(fit - 3, 0))) + u"...";
}
