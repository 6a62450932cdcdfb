// fnGetAddrBook: the backup conversion behind its modeless progress dialog (template 1020),
// the worker thread and the calling thread's pump.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "abmanager/fetch.h"
#include "abmanager/frame.h"
#include "backup.h"
#include "exchange/exchange.h"
#include "instance.h"
#include "plat/codepage.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace abmanager {

namespace {

// Converts a backup into the two exchange files on a worker thread while the calling thread keeps
// a progress dialog alive. ConvertBackup loads the document and calls ConvertWithProgress, which
// creates the dialog, starts Worker and pumps messages until the thread ends. Both threads share
// one WorkerBlock: the worker reports by posting messages to the dialog, and the dialog answers
// through the cancelled flag. The block must outlive both the thread and the window, which hold
// plain pointers to it.
constexpr WORD kTemplate = 1020;
constexpr int kProgressBar = 1216, kMessage = 1217;
constexpr UINT kWorkerStep = WM_APP + 11, kWorkerRange = WM_APP + 12;
constexpr DWORD kRowPauseMs = 5, kPumpPauseMs = 5;

// The position and the cancel flag are atomic because both threads use them during the run. The
// other members are set before the thread starts, except result, which is read after it has ended.
struct WorkerBlock {
  HWND window = nullptr;
  const plat::xml::Document* document = nullptr;
  std::u16string contact_file, group_file;
  std::int32_t result = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<std::int32_t> position{0};
};

class WindowProgress : public BackupProgress {
 public:
  explicit WindowProgress(WorkerBlock& block) : block_(block) {}
  void SetRange(std::int32_t upper) override { PostMessageW(block_.window, kWorkerRange, 0, upper); }
  void Step() override {
    // Counted before the message is posted, and the dialog reads the counter, not the message. If
    // three steps are counted before the first message is handled, all three messages set the bar
    // to 3.
    block_.position.fetch_add(1);
    PostMessageW(block_.window, kWorkerStep, 0, 0);
  }
  // Cancelling is a request: the worker goes on until the conversion asks here.
  bool Cancelled() override { return block_.cancelled.load(); }
  void Pause() override { Sleep(kRowPauseMs); }

 private:
  WorkerBlock& block_;
};

void SetTexts(HWND window) {
  HMODULE library = LoadLibraryW(u"ablang.dll");
  if (!library) {
    MessageBoxW(window, u"Unable to load Language dll", kFixedCaption, MB_OK | MB_ICONERROR);
    return;
  }
  struct Item {
    UINT id;
    int control;  // 0: the title
  } const items[] = {{365, 0}, {366, kMessage}, {357, IDCANCEL}};
  for (const Item& item : items) {
    char buffer[256] = {};
    if (LoadStringA(library, item.id, buffer, sizeof buffer) <= 0) {
      MessageBoxW(window, kNoText, kFixedCaption, MB_OK | MB_ICONERROR);
      // A missing title or message text is reported twice, a missing button text once.
      if (item.control != IDCANCEL) MessageBoxW(window, kNoText, kFixedCaption, MB_OK | MB_ICONERROR);
      break;  // the controls not yet set keep the template's texts
    }
    std::u16string text = plat::FromAnsi(buffer);
    if (item.control == 0) SetWindowTextW(window, text.c_str());
    else SetDlgItemTextW(window, item.control, text.c_str());
  }
  FreeLibrary(library);
}

INT_PTR ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer, hence the tests below.
  auto* block = reinterpret_cast<WorkerBlock*>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      SetTexts(window);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL && block) {
        block->cancelled.store(true);
        // Hidden, not destroyed: the worker may still post to the window, and ConvertWithProgress
        // destroys it after the thread has ended.
        ShowWindow(window, SW_HIDE);
      }
      return TRUE;
    case WM_CLOSE:
      if (block) block->cancelled.store(true);
      // FALSE passes the message on to the default dialog handling, which turns it into an
      // IDCANCEL command.
      return FALSE;
    case kWorkerRange: SendDlgItemMessageW(window, kProgressBar, PBM_SETRANGE32, 0, lparam); return TRUE;
    case kWorkerStep:
      if (block) SendDlgItemMessageW(window, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(block->position.load()), 0);
      return TRUE;
    default: return FALSE;
  }
}

DWORD Worker(LPVOID parameter) {
  auto* block = static_cast<WorkerBlock*>(parameter);
  WindowProgress progress(*block);
  try {
    block->result = ConvertBackupDocument(*block->document, block->contact_file, block->group_file, progress);
  } catch (...) {
    block->result = kConvertFailed;
  }
  return 0;
}

void PumpUntilEnded(HANDLE worker, HWND window) {
  bool quit = false;
  int quit_code = 0;
  // A wait of 0 merely asks whether the worker is still running; WAIT_TIMEOUT means it is.
  while (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) {
    MSG m{};
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // With the queue empty, sleeps until a message arrives or the worker ends. If that wait
      // fails, it waits for the worker alone, as the block must not be freed under it.
      if (MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED)
        WaitForSingleObject(worker, INFINITE);
      continue;
    }
    // Noted and posted again after the loop, so that the caller's own message loop still sees it
    // without the worker being abandoned.
    if (m.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(m.wParam);
    } else if (!IsWindow(window) || !IsDialogMessageW(window, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(kPumpPauseMs);
  }
  if (quit) PostQuitMessage(quit_code);
}

// One conversion at a time per process.
std::mutex g_conversion;

std::int32_t ConvertWithProgress(const plat::xml::Document& document, const std::u16string& profile) {
  auto block = std::unique_ptr<WorkerBlock>(new (std::nothrow) WorkerBlock);
  if (!block) return kConvertFailed;
  block->document = &document;
  block->contact_file = profile + u"\\" + plat::FromAnsi(exchange::kFtpContactFile);
  block->group_file = profile + u"\\" + plat::FromAnsi(exchange::kFtpGroupFile);
  HWND window = CreateDialogParamW(ManagerInstance(), MAKEINTRESOURCEW(kTemplate), nullptr, ProgressProc,
                                   reinterpret_cast<LPARAM>(block.get()));
  if (!window) return kConvertFailed;
  // Must be set before the thread starts, since the worker posts to this window.
  block->window = window;
  ShowWindow(window, SW_SHOW);
  HANDLE worker = CreateThread(nullptr, 0, Worker, block.get(), 0, nullptr);
  if (!worker) {
    DestroyWindow(window);
    return kConvertFailed;
  }
  PumpUntilEnded(worker, window);
  CloseHandle(worker);
  std::int32_t result = block->result;
  // Destroyed while the block still exists, because the dialog procedure uses it up to the last
  // message.
  if (IsWindow(window)) DestroyWindow(window);
  return result;
}

}  // namespace

std::int32_t ConvertBackup(const char* backup_path) {
  char path[260] = {};
  // Copying at most 259 bytes into the zeroed buffer leaves the last byte as the terminator.
  if (backup_path) std::strncpy(path, backup_path, 259);
  std::u16string wide = plat::FromAnsi(path);
  std::int32_t result = kConvertFailed;
  // Another conversion running in this process fails this one; its backup still goes.
  if (std::unique_lock lock(g_conversion, std::try_to_lock); lock.owns_lock()) {
    try {
      std::u16string profile = ProfileFolder();
      plat::xml::Document document = LoadBackup(wide);
      if (document && !profile.empty()) result = ConvertWithProgress(document, profile);
    } catch (...) {
      result = kConvertFailed;
    }
  }
  DeleteFileW(wide.c_str());  // the backup goes whatever the result
  return result;
}

}  // namespace abmanager
