// CreateEngineAB: the modeless progress dialog, the worker thread that runs the fetch and
// the caller's message pump until the worker ends.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "absnmp/engine.h"
#include "win/commctrl.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winuser.h"

namespace {

constexpr WORD kDialogTemplate = 101;
constexpr int kProgressBar = 1000;
constexpr int kMessageText = 1001;
constexpr UINT kWorkerPosition = WM_APP + 1;  // the worker's latest row is ready to show
constexpr UINT kWorkerDone = WM_APP + 2;
constexpr DWORD kPumpPauseMs = 100;
constexpr const char16_t* kCaption = u"Korvath Norv AddressBook";

HINSTANCE g_instance = nullptr;

// Shared by the caller's thread and the worker: the worker writes the result before it ends;
// the dialog writes the cancel flag.
struct EngineParameterBlock {
  HWND dialog = nullptr;
  char address[44] = {};
  std::int32_t result = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<std::int32_t> position{0};
  std::atomic<bool> position_posted{false};
};

// Progress reports go to the dialog as posted messages, so the worker never waits for the
// caller's pump (which pauses after every message); positions are coalesced into at most
// one message in the queue.
class DialogProgress : public absnmp::Progress {
 public:
  explicit DialogProgress(EngineParameterBlock& block) : block_(block) {}
  void SetRange(std::int32_t upper) override {
    PostMessageW(GetDlgItem(block_.dialog, kProgressBar), PBM_SETRANGE32, 0, upper);
  }
  void SetPosition(std::int32_t position) override {
    block_.position.store(position);
    if (!block_.position_posted.exchange(true)) PostMessageW(block_.dialog, kWorkerPosition, 0, 0);
  }
  bool Cancelled() override { return block_.cancelled.load(); }

 private:
  EngineParameterBlock& block_;
};

// Text `id` of the language library, trailing blanks removed; false when missing.
bool LoadText(HMODULE library, UINT id, std::u16string* text) {
  char16_t buffer[128] = {};  // 256 bytes
  int n = LoadStringW(library, id, buffer, static_cast<int>(std::size(buffer)));
  if (n <= 0) return false;
  text->assign(buffer, static_cast<std::size_t>(n));
  while (!text->empty() && (text->back() == u' ' || text->back() == u'\t')) text->pop_back();
  return true;
}

void SetLanguageTexts(HWND dialog) {
  HMODULE library = LoadLibraryW(u"ablang.dll");
  if (!library) {
    MessageBoxW(dialog, u"Unable to load Language dll", kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  struct Text {
    UINT id;
    int control;  // 0: the dialog's title
  } const texts[] = {{365, 0}, {366, kMessageText}, {357, IDCANCEL}};
  for (const Text& t : texts) {
    std::u16string text;
    if (!LoadText(library, t.id, &text)) {
      MessageBoxW(dialog, u"Failed to load the string from the Language Dll", kCaption, MB_OK | MB_ICONERROR);
      continue;  // the resource's own text stays
    }
    if (t.control == 0) SetWindowTextW(dialog, text.c_str());
    else SetDlgItemTextW(dialog, t.control, text.c_str());
  }
  FreeLibrary(library);
}

INT_PTR ProgressProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* block = reinterpret_cast<EngineParameterBlock*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      SetLanguageTexts(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL && block) block->cancelled.store(true);
      return TRUE;
    case kWorkerPosition:
      if (block) {
        block->position_posted.store(false);
        SendDlgItemMessageW(dialog, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(block->position.load()), 0);
      }
      return TRUE;
    case kWorkerDone: EndDialog(dialog, 0); return TRUE;
    default: return FALSE;
  }
}

DWORD Worker(LPVOID parameter) {
  auto* block = static_cast<EngineParameterBlock*>(parameter);
  DialogProgress progress(*block);
  try {
    block->result = absnmp::Fetch(block->address, progress);
  } catch (...) {
    block->result = absnmp::kNoResources;
  }
  PostMessageW(block->dialog, kWorkerDone, 0, 0);
  return 0;
}

// Until the worker ends: wait for the next message of this thread, hand it to the dialog's
// keyboard handling or translate and dispatch it, then pause. A quit message taken here is
// posted again afterwards, so the caller's own loop still sees it.
void PumpUntilEnded(HANDLE worker, HWND dialog) {
  bool quit = false;
  int quit_code = 0;
  while (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) {
    MSG m{};
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED)
        WaitForSingleObject(worker, INFINITE);
      continue;
    }
    if (m.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(m.wParam);
    } else if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(kPumpPauseMs);
  }
  if (quit) PostQuitMessage(quit_code);
}

HINSTANCE Instance() { return g_instance ? g_instance : GetModuleHandleW(u"absnmp.dll"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH) absnmp::ResetEngineState();
  return TRUE;
}

// Fetches the device's address book into the exchange files; the result also tells the
// device kind (see absnmp/engine.h). One call at a time per process: a second call while
// one runs returns -105 at once and touches nothing.
extern "C" __attribute__((visibility("default"))) std::int32_t CreateEngineAB(const char* address) {
  absnmp::FetchGuard guard;
  if (!guard.owns()) return absnmp::kNoResources;
  auto* block = new (std::nothrow) EngineParameterBlock;
  if (!block) return absnmp::kNoResources;
  HWND dialog = CreateDialogParamW(Instance(), MAKEINTRESOURCEW(kDialogTemplate), nullptr, ProgressProc,
                                   reinterpret_cast<LPARAM>(block));
  if (!dialog) {
    delete block;
    return absnmp::kNoResources;
  }
  block->dialog = dialog;
  ShowWindow(dialog, SW_SHOW);
  if (address) std::strncpy(block->address, address, sizeof block->address - 1);
  block->result = 0;
  HANDLE worker = CreateThread(nullptr, 0, Worker, block, 0, nullptr);
  if (!worker) {
    EndDialog(dialog, 0);
    DestroyWindow(dialog);
    delete block;
    return absnmp::kNoResources;
  }
  PumpUntilEnded(worker, dialog);
  CloseHandle(worker);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  std::int32_t result = block->result;
  delete block;
  return result;
}
