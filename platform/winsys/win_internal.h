// Shared state of the window system: windows, classes and the per-thread queues, under one
// process-wide lock. Window procedures are never called with the lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/kobjects.h"
#include "winsys/winsys.h"

namespace plat::win {

using Clock = std::chrono::steady_clock;
using Lock = std::unique_lock<std::recursive_mutex>;

struct Class {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  bool system = false;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menu;
  std::vector<BYTE> extra;
  int windows = 0;
};

struct Queue;

// A message sent to a window of another thread, waiting for that thread to run it.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
  bool done = false;
  bool failed = false;
  bool no_reply = false;  // SendNotifyMessageW: nobody waits
  std::shared_ptr<Queue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse_ms = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;  // on the layer's tick count (GetTickCount64), host or fixed
};

struct Queue {
  DWORD tid = 0;
  bool dead = false;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  std::condition_variable_any cv;
  std::shared_ptr<SyncObject> wake;                   // signalled while something waits (MsgWaitForMultipleObjects)
  std::vector<std::shared_ptr<SentMessage>> running;  // sent messages being answered, innermost last
  LONG last_time = 0;
  std::uint32_t wakes = 0;  // bumped by every Wake (a fixed clock's parked threads watch it)
  void Wake();
};

struct Wnd {
  HWND h = nullptr;
  DWORD tid = 0;
  std::shared_ptr<Class> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exstyle = 0;
  HWND parent = nullptr;       // WS_CHILD windows
  HWND owner = nullptr;        // top-level windows
  std::vector<HWND> children;  // z-order, top first
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  RECT rect{};    // parent's client coordinates for a child, the screen for a top-level window
  RECT client{};  // client area relative to the window's top-left corner
  std::u16string text;
  std::vector<BYTE> extra;
  LONG_PTR userdata = 0;
  HMENU menu = nullptr;  // a top-level window's menu bar
  std::map<std::u16string, HANDLE> props;
  bool destroying = false;
  bool removed = false;
  bool has_update = false;
  bool erase = false;
  RECT update{};
};

struct State {
  std::recursive_mutex mu;
  std::unordered_map<UINT_PTR, std::shared_ptr<Wnd>> windows;
  std::vector<HWND> top;  // top-level windows, z-order, topmost ones first
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::vector<std::shared_ptr<Class>> classes;
  UINT_PTR next_handle = 0x10010;
  ATOM next_atom = 0xC000;
  UINT_PTR next_timer_id = 1;
  std::map<std::u16string, UINT> messages;
  UINT next_message = 0xC000;
};

// The process's state; never destroyed, so thread exits at process end may still use it.
State& S();

// Under the lock. Null for a bogus or removed window.
std::shared_ptr<Wnd> FindLocked(HWND h);
// Takes the lock.
std::shared_ptr<Wnd> Find(HWND h);
// The calling thread's queue, made on first use. Under the lock or not.
std::shared_ptr<Queue> CurrentQueue();
// A thread's queue or null. Under the lock.
std::shared_ptr<Queue> QueueOfLocked(DWORD tid);

// Calls the window's procedure on the calling thread (the window must be the caller's).
LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wp, LPARAM lp);
// Sends to any window of this process: directly on the owner thread, otherwise through the
// owner's queue. False when the window went away or the time-out passed (`*error`).
bool SendInternal(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout_ms, LRESULT* result, DWORD* error);

// Windows: under the lock.
POINT ClientOriginOnScreenLocked(const Wnd& w);
POINT WindowOriginOnScreenLocked(const Wnd& w);
bool IsDescendantLocked(HWND ancestor, HWND h);
// The paint hooks the drawing calls use for windows (win_render.cpp).
void InstallRenderHooks();

// Shared by the win_*.cpp files.
bool IsAtomName(LPCWSTR name);
// Under the lock. A class by name or atom: of `instance` (any instance when `any_instance`),
// else a system or global class of that name.
std::shared_ptr<Class> FindClassLocked(LPCWSTR name, HINSTANCE instance, bool any_instance);
// Takes the lock. 0 with the last error set when the class cannot be added.
ATOM AddClass(const WNDCLASSEXW& wc, bool system, ATOM fixed_atom = 0);
// Under the lock: the list of siblings a window lives in.
std::vector<HWND>* SiblingsLocked(const Wnd& w);
// Under the lock: places `w` among its siblings; false when `after` is neither a sibling nor
// a special value.
bool ZInsertLocked(Wnd& w, HWND after);
// The non-client sizes of a window of these styles.
RECT NonClientInsets(DWORD style, DWORD exstyle);
// Recomputes the client area through WM_NCCALCSIZE.
void UpdateClient(const std::shared_ptr<Wnd>& w);
// The window, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Wnd> OwnWindow(HWND h);
// Under the lock: the window and every parent up to its top-level window are enabled.
bool EnabledChainLocked(const Wnd& w);
// Under the lock: takes a window out of every table.
void RemoveLocked(const std::shared_ptr<Wnd>& w);
// WM_DESTROY to the window, then to its children; WM_NCDESTROY to the children first, then to
// the window, which is then removed.
void SendDestroy(HWND h);
void NcDestroy(HWND h);
void SendWindowPosChanged(const std::shared_ptr<Wnd>& w, WINDOWPOS* wp);
// Drops the messages and timers of a window that goes away. Under the lock.
void ForgetWindowInQueuesLocked(HWND h, DWORD tid);
// Destroys the windows of a thread that ended, without messages.
void DropThreadWindows(DWORD tid);

LONG TickNow();

// The machine's window directory (win_directory.cpp).
void PublishWindow(HWND h);
void UnpublishWindow(HWND h);
bool IsRemoteHandle(HWND h);
bool RemoteWindowExists(HWND h);
HWND FindRemoteWindow(LPCWSTR cls, LPCWSTR title);
bool SendRemote(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout_ms, LRESULT* result, DWORD* error);
// Every other process's top-level window in the directory, as proxy handles.
std::vector<HWND> RemoteTopLevelWindows();
// Window calls another process makes on one of this process's top-level windows: carried as
// these messages, which the window's default procedure carries out on the window's thread.
inline constexpr UINT kRemoteIsIconic = 0x0378, kRemoteShowWindow = 0x0379, kRemoteSetForeground = 0x037A;
// Sends one of them to a proxy handle: the answer, or `failed` when the owner does not answer.
LRESULT RemoteCall(HWND h, UINT msg, WPARAM wp, LRESULT failed);
UINT MachineMessageNumber(const std::u16string& upper_name);

}  // namespace plat::win
