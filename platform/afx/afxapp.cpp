// CWinThread, AfxBeginThread, CWinApp and the module states.
#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstring>
#include <map>
#include <mutex>

#include "afx/afxwin.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

// Called both when a thread ends and on its first idle pass, next to the temporary window map
// clean-up.
void AfxDeleteGdiTemps_();

// ---- module states -------------------------------------------------------------------------

namespace {

// Made on first use and never freed, so application objects built or destroyed as statics can
// still lock it, whatever order the modules start and end in.
std::mutex& StateMutex() {
  static auto* m = new std::mutex;
  return *m;
}

// The state shared by the program and this platform library; m_bDll stays false here, which is how
// the rest of the code tells it from a library's.
AFX_MODULE_STATE& ProcessState() {
  static auto* s = new AFX_MODULE_STATE;
  return *s;
}

// Keyed by load base. Reach it only under StateMutex.
std::map<const void*, AFX_MODULE_STATE*>& LibraryStates() {
  static auto* m = new std::map<const void*, AFX_MODULE_STATE*>;
  return *m;
}

// AT_PHDR is the address of the main executable's program headers, so dladdr on it yields the
// program's own load base. Null if either lookup fails.
const void* ProgramBase() {
  static const void* base = [] {
    Dl_info info{};
    const auto phdr = reinterpret_cast<const void*>(getauxval(AT_PHDR));
    return phdr && ::dladdr(phdr, &info) ? info.dli_fbase : nullptr;
  }();
  return base;
}

// Found from the address of a function in this code; equals ProgramBase when the platform is
// linked into the program itself.
const void* PlatformBase() {
  static const void* base = [] {
    Dl_info info{};
    return ::dladdr(reinterpret_cast<const void*>(&ProcessState), &info) ? info.dli_fbase : nullptr;
  }();
  return base;
}

// Null means the process state, so a thread that never switched modules needs no set-up.
thread_local AFX_MODULE_STATE* t_state = nullptr;
// Set only while ThreadEntry runs; null on the main thread and on threads started some other way.
thread_local CWinThread* t_thread = nullptr;

// The program's fallback handle is asked for each time, while a library's is looked up once and
// kept in its state. The result can be null when a library is not known under its file name.
HINSTANCE InstanceOf(AFX_MODULE_STATE* s) {
  if (!s->m_bDll) return s->m_hCurrentInstanceHandle ? s->m_hCurrentInstanceHandle : ::GetModuleHandleW(nullptr);
  if (!s->m_hCurrentInstanceHandle && s->m_path[0]) {
    // A library loaded by name is known to the loader under its file name.
    const char* slash = std::strrchr(s->m_path, '/');
    const std::u16string name = plat::FromUtf8(slash ? slash + 1 : s->m_path);
    s->m_hCurrentInstanceHandle = ::GetModuleHandleW(name.c_str());
  }
  return s->m_hCurrentInstanceHandle;
}

}  // namespace

// Maps an address to its module's state. A null address, one in no loaded module (heap memory, for
// instance), and those of the program or platform all give the process state.
AFX_MODULE_STATE* AfxModuleStateOf(const void* address) {
  Dl_info info{};
  if (!address || !::dladdr(address, &info) || !info.dli_fbase || info.dli_fbase == ProgramBase() ||
      info.dli_fbase == PlatformBase())
    return &ProcessState();
  std::lock_guard lock(StateMutex());
  AFX_MODULE_STATE*& s = LibraryStates()[info.dli_fbase];
  if (!s) s = new AFX_MODULE_STATE;  // lives as long as the process: a library may come back
  // The stored path may be cut to the buffer, so only that many characters are compared; a longer
  // path still matches itself. The reset happens in place, so pointers already handed out stay
  // valid but now describe the new library.
  if (!s->m_bDll || std::strncmp(s->m_path, info.dli_fname ? info.dli_fname : "", sizeof s->m_path - 1) != 0) {
    // First seen, or another library loaded where an unloaded one was.
    *s = AFX_MODULE_STATE{};
    s->m_bDll = true;
    s->m_base = info.dli_fbase;
    if (info.dli_fname) std::strncpy(s->m_path, info.dli_fname, sizeof s->m_path - 1);
  }
  return s;
}

AFX_MODULE_STATE* AfxGetModuleState() { return t_state ? t_state : &ProcessState(); }

// Scopes nest by each remembering the state before it, so they must end in reverse order on the
// thread that opened them.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : prev_(t_state) { t_state = state; }
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_state = prev_; }

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

CWnd* AfxGetMainWnd() {
  if (CWinThread* t = AfxGetThread()) return t->GetMainWnd();
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return InstanceOf(AfxGetModuleState()); }

HINSTANCE AfxGetResourceHandle() {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  return s->m_hCurrentResourceHandle ? s->m_hCurrentResourceHandle : InstanceOf(s);
}

void AfxSetResourceHandle(HINSTANCE hInstResource) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource; }

const char16_t* AfxGetAppName() {
  const char16_t* n = AfxGetModuleState()->m_lpszCurrentAppName;
  return n ? n : u"";
}

// ---- threads -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread* AfxGetThread() {
  // A thread started through CWinThread finds its own object. Otherwise only the application's
  // thread gets an answer, and other threads get null, whichever module state is current.
  if (t_thread) return t_thread;
  // The main thread's object is the program's application.
  CWinApp* app = ProcessState().m_pCurrentWinApp;
  return app && app->m_nThreadID == ::GetCurrentThreadId() ? app : nullptr;
}

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);
}

// A thread with a procedure runs just that; one without runs InitInstance and then the message
// loop, and Run calls ExitInstance itself. A failed InitInstance goes straight to ExitInstance.
DWORD CWinThread::ThreadEntry(LPVOID p) {
  auto* t = static_cast<CWinThread*>(p);
  t_thread = t;
  int code = 0;
  if (t->m_pfnThreadProc) {
    code = static_cast<int>(t->m_pfnThreadProc(t->m_pThreadParams));
  } else if (t->InitInstance()) {
    code = t->Run();
  } else {
    code = t->ExitInstance();
  }
  CWnd::DeleteTempMap();
  AfxDeleteGdiTemps_();
  t_thread = nullptr;
  // The object may be gone after this, so the exit code is held in a local.
  if (t->m_bAutoDelete) t->Delete();
  return static_cast<DWORD>(code);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, void*) {
  if (m_hThread) return FALSE;
  // Started suspended so that the object's fields are set before it can run (and end).
  DWORD tid = 0;
  HANDLE h =
      ::CreateThread(nullptr, nStackSize, &CWinThread::ThreadEntry, this, dwCreateFlags | CREATE_SUSPENDED, &tid);
  if (!h) return FALSE;
  m_hThread = h;
  m_nThreadID = tid;
  // Once resumed, the thread may finish and delete this object, so the local handle is used and no
  // member is touched afterwards. A caller that asked for CREATE_SUSPENDED must call ResumeThread
  // itself.
  if (!(dwCreateFlags & CREATE_SUSPENDED)) ::ResumeThread(h);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return m_hThread ? ::ResumeThread(m_hThread) : static_cast<DWORD>(-1); }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) { return AfxPreTranslateMessage(pMsg); }

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    AfxDeleteGdiTemps_();
  }
  // FALSE ends the idle round; an override that returns TRUE is called again with the next count
  // while the queue stays empty.
  return FALSE;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CWinThread::PumpMessage() {
  MSG msg{};
  const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
  // Stored before the result is tested, because WM_QUIT makes GetMessageW return 0 and
  // ExitInstance reads the exit code from this message: PostQuitMessage(3) ends with 3.
  m_msgCur = msg;
  if (r <= 0) return FALSE;
  if (!PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return TRUE;
}

int CWinThread::Run() {
  for (;;) {
    MSG peek{};
    LONG idle = 0;
    // The count restarts at 0 after each message. When idling is done, PumpMessage blocks until
    // the next one.
    while (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!PumpMessage()) return ExitInstance();
  }
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* lpSecurityAttrs) {
  if (!pfnThreadProc) return nullptr;
  auto* t = new CWinThread(pfnThreadProc, pParam);
  t->SetThreadPriority(nPriority);
  // On failure ThreadEntry never ran, so the object is still ours to delete. On success an
  // auto-deleting object may already be gone when the caller gets the pointer, unless it was
  // created suspended.
  if (!t->CreateThread(dwCreateFlags, nStackSize, lpSecurityAttrs)) {
    delete t;
    return nullptr;
  }
  return t;
}

CWinThread* AfxBeginThread(const CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           void* lpSecurityAttrs) {
  // The check makes the static_cast below valid.
  if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  auto* t = static_cast<CWinThread*>(pThreadClass->CreateObject());
  if (!t) return nullptr;
  t->SetThreadPriority(nPriority);
  if (!t->CreateThread(dwCreateFlags, nStackSize, lpSecurityAttrs)) {
    delete t;
    return nullptr;
  }
  return t;
}

// ---- the application -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(const char16_t* lpszAppName) {
  // The object's own address picks the module, so a static application in a library registers with
  // that library. This must come before the lock, as AfxModuleStateOf may take the same
  // non-recursive mutex.
  state_ = AfxModuleStateOf(this);
  if (lpszAppName) app_name_ = lpszAppName;
  m_pszAppName = lpszAppName ? app_name_.c_str() : nullptr;
  std::lock_guard lock(StateMutex());
  // The first application of a module wins; later ones leave the registration alone.
  if (!state_->m_pCurrentWinApp) {
    state_->m_pCurrentWinApp = this;
    state_->m_lpszCurrentAppName = m_pszAppName;
  }
  // Lets AfxGetThread find the program's application on this thread even before AfxWinMain runs.
  if (!state_->m_bDll) m_nThreadID = ::GetCurrentThreadId();
}

CWinApp::~CWinApp() {
  std::lock_guard lock(StateMutex());
  // Only the registered application clears the entry. The name must go too, since it points into
  // this object.
  if (state_->m_pCurrentWinApp == this) {
    state_->m_pCurrentWinApp = nullptr;
    state_->m_lpszCurrentAppName = nullptr;
    if (state_->m_bDll) {
      // The library is going: its handles go with it.
      state_->m_hCurrentInstanceHandle = nullptr;
      state_->m_hCurrentResourceHandle = nullptr;
    }
  }
}

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

// A program without a main window has nothing to wait for: it ends at once.
int CWinApp::Run() { return m_pMainWnd ? CWinThread::Run() : ExitInstance(); }

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, char16_t* lpCmdLine, int nCmdShow) {
  CWinApp* app = ProcessState().m_pCurrentWinApp;
  if (!app) return -1;
  app->m_hInstance = hInstance ? hInstance : ::GetModuleHandleW(nullptr);
  app->m_lpCmdLine = lpCmdLine;
  app->m_nCmdShow = nCmdShow;
  // Set again because the thread that runs the program need not be the one that built the object.
  app->m_nThreadID = ::GetCurrentThreadId();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

// On attach, the result of InitInstance becomes the answer, so FALSE reports a failed start; a
// library without an application just records its handle. Reasons other than attach and detach do
// nothing and return TRUE.
BOOL AfxDllMainFor(AFX_MODULE_STATE* state, HINSTANCE hInstance, DWORD dwReason) {
  if (!state) return FALSE;
  if (dwReason == DLL_PROCESS_ATTACH) {
    state->m_hCurrentInstanceHandle = hInstance;
    CWinApp* app = state->m_pCurrentWinApp;
    if (!app) return TRUE;
    app->m_hInstance = hInstance;
    // Makes the library's state current until the scope ends, so AfxGetApp and the resource handle
    // resolve to it inside InitInstance.
    AFX_MANAGE_STATE(state);
    return app->InitInstance();
  }
  if (dwReason == DLL_PROCESS_DETACH) {
    if (CWinApp* app = state->m_pCurrentWinApp) {
      AFX_MANAGE_STATE(state);
      app->ExitInstance();
    }
  }
  return TRUE;
}
