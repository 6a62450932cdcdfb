// Messages: per-thread queues, sent messages (also between threads), posted messages, the
// message loop calls, timers, painting and the device-context hooks.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "winsys/paint_hooks.h"
#include "plat/unicode.h"
#include "win/processthreadsapi.h"
#include "win_internal.h"

namespace plat::win {

// Message and timer times: the layer's tick count, so a test's fixed clock moves them.
LONG TickNow() { return static_cast<LONG>(plat::NowTickMs() & 0xFFFFFFFFu); }

// Everything that gives a queue new work ends here. The counter lets a wait on a fixed clock
// notice the change, the condition wakes the thread inside the layer, and the event wakes one that
// waits on the object from QueueWaitable.
void Queue::Wake() {
  std::atomic_ref<std::uint32_t>(wakes).fetch_add(1);
  cv.notify_all();
  if (wake) {
    DWORD e;
    SetEventObject(*wake, true, &e);
  }
}

namespace {

// Needs S().mu held. A sender blocked in SendInternal sees `done`, then `failed`, and returns an
// error instead of waiting for a thread that is gone.
void FailPendingLocked(Queue& q) {
  for (auto& sm : q.sent) {
    sm->failed = true;
    sm->done = true;
    if (sm->sender) sm->sender->Wake();
  }
  q.sent.clear();
}

// Ends the queue of a thread that exits: senders waiting on it get an error, its windows go.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  // Runs at thread exit. Marking the queue dead, failing its senders and removing it from the
  // table happen under one lock, so no message can be queued in between. The windows are dropped
  // after that lock is released.
  ~QueueHolder() {
    if (!q) return;
    {
      Lock l(S().mu);
      q->dead = true;
      FailPendingLocked(*q);
      S().queues.erase(q->tid);
    }
    DropThreadWindows(q->tid);
  }
};
// Empty until CurrentQueue fills it; a thread that never uses messages has nothing to end.
thread_local QueueHolder t_queue;

// No filter accepts everything, -1 accepts only messages without a window, and a window accepts
// itself and its descendants. Needs the lock for the descendant test.
bool HwndFilter(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return h == nullptr;
  return h == filter || IsDescendantLocked(filter, h);
}

// The range 0 to 0 means no restriction, as in GetMessageW.
bool InRange(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

// Answers one message sent to the calling thread. Called and returns with `l` held.
void RunOneSent(Queue& q, Lock& l) {
  auto sm = q.sent.front();
  q.sent.pop_front();
  // `running` works as a stack: a procedure that waits in a send of its own may answer another
  // message, and ReplyMessage and InSendMessage look at the innermost one.
  q.running.push_back(sm);
  // The window procedure must run without the lock, since it may send, post or paint, and other
  // threads need the lock meanwhile.
  l.unlock();
  auto w = Find(sm->hwnd);
  const LRESULT r = w ? CallProc(w, sm->msg, sm->wp, sm->lp) : 0;
  l.lock();
  q.running.erase(std::find(q.running.begin(), q.running.end(), sm));
  // Already done means that ReplyMessage answered early or the sender timed out; the late result
  // is then dropped. A window that vanished before its turn makes the send fail.
  if (!sm->done) {
    sm->result = r;
    sm->failed = !w;
    sm->done = true;
    if (sm->sender) sm->sender->Wake();
  }
}

// Searches the thread's top-level windows in their listed order, a parent before its children. A
// hidden window cuts off its whole subtree, so nothing below it gets WM_PAINT.
HWND FindPaintLocked(DWORD tid, HWND filter) {
  std::function<HWND(HWND)> walk = [&](HWND h) -> HWND {
    auto w = FindLocked(h);
    if (!w || !(w->style & WS_VISIBLE)) return nullptr;
    if (w->has_update && HwndFilter(filter, h)) return h;
    for (HWND c : w->children)
      if (HWND r = walk(c)) return r;
    return nullptr;
  };
  for (HWND t : S().top) {
    auto w = FindLocked(t);
    if (!w || w->tid != tid) continue;
    if (HWND r = walk(t)) return r;
  }
  return nullptr;
}

// One message for GetMessageW/PeekMessageW; sent messages are answered on the way. With `l`.
bool Fetch(Queue& q, Lock& l, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  while (!q.sent.empty()) RunOneSent(q, l);
  // The sources are tried in a fixed order: posted messages, quit, paint, timers. Paint and timers
  // therefore wait until no posted message matches the filter. Messages that don't match stay in
  // place for a later call.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!HwndFilter(filter, it->hwnd) || !InRange(it->message, lo, hi)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    q.last_time = out->time;
    return true;
  }
  // Quit is a flag, not a queue entry, so messages posted before or after PostQuitMessage are
  // delivered first. Without a window filter it gets through even when the range leaves out
  // WM_QUIT.
  if (q.quit && (InRange(WM_QUIT, lo, hi) || !filter)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, static_cast<DWORD>(TickNow()), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  // WM_PAINT is made up from the window's update area and is not used up by fetching, even with
  // `remove`. It comes back until BeginPaint or ValidateRect clears the area.
  if (InRange(WM_PAINT, lo, hi)) {
    if (HWND h = FindPaintLocked(q.tid, filter)) {
      *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(TickNow()), {0, 0}};
      return true;
    }
  }
  if (InRange(WM_TIMER, lo, hi)) {
    // The timer due first (the earliest set among equals); one WM_TIMER however many periods
    // went by, and the next period counts from now.
    const std::uint64_t now = plat::NowTickMs();
    Timer* first = nullptr;
    for (auto& t : q.timers)
      if (t.due <= now && HwndFilter(filter, t.hwnd) && (!first || t.due < first->due)) first = &t;
    if (first) {
      *out = MSG{first->hwnd,
                 WM_TIMER,
                 first->id,
                 reinterpret_cast<LPARAM>(first->proc),
                 static_cast<DWORD>(now & 0xFFFFFFFFu),
                 {0, 0}};
      // With a period of 100 due at 1000 and fetched at 1350, the next is due at 1450; the missed
      // periods are not made up. A peek without removal leaves the timer due.
      if (remove) {
        first->due = now + first->elapse_ms;
        q.last_time = static_cast<LONG>(out->time);
      }
      return true;
    }
  }
  // Nothing matched, so the event goes back to unsignalled and a wait on it blocks until the next
  // Wake.
  if (q.wake) {
    DWORD e;
    SetEventObject(*q.wake, false, &e);
  }
  return false;
}

bool TimerDueLocked(const Queue& q) {
  const std::uint64_t now = plat::NowTickMs();
  for (auto& t : q.timers)
    if (t.due <= now) return true;
  return false;
}

// When the next timer falls due in host time. A fixed clock moves only when a test advances it
// (which wakes the queues), so then only a timer already due counts.
std::optional<Clock::time_point> NextTimerLocked(const Queue& q) {
  if (q.timers.empty()) return std::nullopt;
  const std::uint64_t now = plat::NowTickMs();
  std::uint64_t next = UINT64_MAX;
  for (auto& t : q.timers) next = std::min(next, t.due);
  // An overdue timer gives the present moment, so the wait ends at once; this also keeps the
  // unsigned subtraction below from wrapping.
  if (next <= now) return Clock::now();
  if (plat::ClockIsFixed()) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(next - now);
}

// The clock was fixed, moved or given back: timers keep their remaining time on the new tick
// count; an advance makes timers due, so every queue looks again.
void OnClockChange(std::uint64_t old_tick, std::uint64_t new_tick, bool rebase) {
  Lock l(S().mu);
  for (auto& [tid, q] : S().queues) {
    if (rebase) {
      for (auto& t : q->timers) {
        // With the old tick at 10000, a timer due at 10300 and a new tick of 500, 300 ms remain
        // and the timer is due at 800. An overdue timer has 0 left and is due at once; the
        // remainder is never more than one period.
        const std::uint64_t left = t.due > old_tick ? std::min<std::uint64_t>(t.due - old_tick, t.elapse_ms) : 0;
        t.due = new_tick + left;
      }
    }
    // A thread already waiting worked out its end from the old clock and has to do so again.
    if (!q->timers.empty()) q->Wake();
  }
}

// Waits on the queue's condition with `l` held; on a fixed clock the thread is parked meanwhile,
// its pending end the first of its timers.
template <typename Wait>
void ParkedWait(Queue& q, std::uint64_t end, Wait wait) {
  // On a running clock no parking is needed and the wait is made directly.
  if (!plat::WaitsOnFixedClock()) return wait();
  const std::uint32_t* words[] = {&q.wakes};
  // Read while the lock is held and before the wait starts, so a later Wake leaves the counter
  // different from this value.
  const std::uint32_t value = std::atomic_ref<std::uint32_t>(q.wakes).load();
  plat::ParkedScope park(end, words, &value, 1);
  wait();
}

// Gives kNoPendingEnd when the queue has no timers.
std::uint64_t FirstTimerDueLocked(const Queue& q) {
  std::uint64_t next = plat::kNoPendingEnd;
  for (auto& t : q.timers) next = std::min(next, t.due);
  return next;
}

// Waits at most once, until a wake, the deadline or the next timer, whichever is first. It can
// return with nothing to fetch, so callers must look at the queue again.
void WaitForInputLocked(Queue& q, Lock& l, std::optional<Clock::time_point> deadline) {
  auto next = NextTimerLocked(q);
  if (deadline && (!next || *deadline < *next)) next = deadline;
  auto pending = [&] { return !q.sent.empty() || !q.posted.empty() || q.quit; };
  if (pending()) return;
  ParkedWait(q, FirstTimerDueLocked(q), [&] {
    if (next) q.cv.wait_until(l, *next);
    else q.cv.wait(l);
  });
}

// Gives the calling thread's queue as an object to wait on, made on first use and kept in the
// queue.
std::shared_ptr<KernelObject> QueueWaitable(DWORD) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  if (!q->wake) {
    SyncParams p;
    p.kind = SyncKind::Event;
    // Manual reset keeps it signalled until a Fetch finds nothing, however many waits it has
    // satisfied.
    p.manual_reset = true;
    q->wake = NewLocalObject(p);
  }
  // Input that came before the event existed had no event to set, so the present state is checked
  // here.
  if (!q->sent.empty() || !q->posted.empty() || q->quit || TimerDueLocked(*q) || FindPaintLocked(q->tid, nullptr)) {
    DWORD e;
    SetEventObject(*q->wake, true, &e);
  }
  return q->wake;
}

// The comma expression runs both registrations during static initialisation; the value `true` only
// gives the constant something to hold.
const bool g_hook_installed = (SetMessageQueueHook(&QueueWaitable), plat::SetClockChangeHook(&OnClockChange), true);

// Null or the address of g_paint_store. g_no_hooks stands in for null, so GetPaintHooks can return
// a reference in either case.
std::atomic<const PaintHooks*> g_paint_hooks{nullptr};
PaintHooks g_paint_store;
const PaintHooks g_no_hooks{};

// One table for all threads, by virtual key: 0x8000 while the key is down, bit 0 for its toggle
// state.
SHORT g_key_state[256];

}  // namespace

// Makes and registers the thread's queue on the first call. That takes S().mu, so the callers here
// call it before they lock.
std::shared_ptr<Queue> CurrentQueue() {
  if (t_queue.q) return t_queue.q;
  auto q = std::make_shared<Queue>();
  q->tid = GetCurrentThreadId();
  {
    Lock l(S().mu);
    S().queues[q->tid] = q;
  }
  // From now on the holder's destructor ends the queue when the thread exits.
  t_queue.q = q;
  (void)g_hook_installed;
  return q;
}

// Needs the lock. Null for a thread that has not used messages yet or has ended.
std::shared_ptr<Queue> QueueOfLocked(DWORD tid) {
  auto it = S().queues.find(tid);
  return it == S().queues.end() ? nullptr : it->second;
}

// Clears a window's posted messages and timers, so none reaches a handle that is gone. Sent
// messages stay: RunOneSent fails them when it can't find the window, which also releases their
// senders.
void ForgetWindowInQueuesLocked(HWND h, DWORD tid) {
  auto q = QueueOfLocked(tid);
  if (!q) return;
  q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
                  q->posted.end());
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
                  q->timers.end());
}

// The lock covers only reading the procedure; the call runs without it, so the procedure can use
// the message functions. The caller's shared pointer keeps the window's record alive even if the
// procedure destroys the window.
LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    Lock l(S().mu);
    if (w->removed) return 0;
    proc = w->proc;
  }
  // A window without a procedure gets the default handling.
  if (!proc) return DefWindowProcW(w->h, msg, wp, lp);
  return proc(w->h, msg, wp, lp);
}

// Delivers a message and waits for its result, by one of three ways: a remote handle goes to
// SendRemote, a window of this thread is called directly, and a window of another thread gets an
// entry in that thread's sent queue. False means that `error` is set and `result` is not to be
// used.
bool SendInternal(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD timeout_ms, LRESULT* result, DWORD* error) {
  auto w = Find(h);
  if (!w && IsRemoteHandle(h)) return SendRemote(h, msg, wp, lp, timeout_ms, result, error);
  if (!w) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  auto me = CurrentQueue();
  // A direct call can't be cut short, so the timeout has no effect here.
  if (w->tid == me->tid) {
    *result = CallProc(w, msg, wp, lp);
    return true;
  }
  Lock l(S().mu);
  auto tq = QueueOfLocked(w->tid);
  if (!tq || tq->dead) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = h;
  sm->msg = msg;
  sm->wp = wp;
  sm->lp = lp;
  // The receiver wakes this thread's own queue when it is done, which is why the loop below waits
  // on `me` and not on the target's queue.
  sm->sender = me;
  tq->sent.push_back(sm);
  tq->Wake();
  std::optional<Clock::time_point> deadline;
  if (timeout_ms != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!sm->done) {
    // Answering incoming messages while waiting keeps two threads that send to each other from
    // blocking each other for good.
    if (!me->sent.empty()) {
      RunOneSent(*me, l);
      continue;
    }
    if (deadline) {
      std::cv_status status = std::cv_status::no_timeout;
      ParkedWait(*me, plat::kNoPendingEnd, [&] { status = me->cv.wait_until(l, *deadline); });
      // An answer that arrived just as the time ran out still counts.
      if (status == std::cv_status::timeout && !sm->done) {
        // If still queued, the message is taken back and never runs. If its procedure is already
        // running, `done` and the cleared sender make RunOneSent discard the result.
        auto it = std::find(tq->sent.begin(), tq->sent.end(), sm);
        if (it != tq->sent.end()) tq->sent.erase(it);
        sm->sender = nullptr;
        sm->done = true;
        *error = ERROR_TIMEOUT;
        return false;
      }
    } else {
      ParkedWait(*me, plat::kNoPendingEnd, [&] { me->cv.wait(l); });
    }
  }
  // The receiving thread ended, or the window was gone before the message's turn.
  if (sm->failed) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  *result = sm->result;
  return true;
}

}  // namespace plat::win

using namespace plat::win;

namespace plat {

// Handles at most one message and waits at most once. False means either that nothing came in time
// or that quit is pending.
bool PumpOne(DWORD timeout_ms) {
  MSG m;
  if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The peek took the quit flag away; setting it again lets the enclosing message loops see it
      // and end too.
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    return true;
  }
  if (timeout_ms == 0) return false;
  {
    auto q = CurrentQueue();
    Lock l(S().mu);
    WaitForInputLocked(*q, l,
                       timeout_ms == INFINITE
                           ? std::nullopt
                           : std::optional<Clock::time_point>(Clock::now() + std::chrono::milliseconds(timeout_ms)));
  }
  // The wait doesn't tell what arrived, so look once more; the zero timeout ends the recursion
  // there.
  return PumpOne(0);
}

void SetPaintHooks(const PaintHooks* hooks) {
  if (!hooks) {
    g_paint_hooks.store(nullptr);
    return;
  }
  // The table is copied before its address is published, so the caller's structure need not
  // outlive the call.
  g_paint_store = *hooks;
  g_paint_hooks.store(&g_paint_store);
}

const PaintHooks& GetPaintHooks() {
  const PaintHooks* h = g_paint_hooks.load();
  return h ? *h : g_no_hooks;
}

// From 0, a press gives 0x8001 and its release 1; the next press gives 0x8000 and its release 0.
// Keys outside 0 to 255 are ignored, which keeps the index inside the table.
void SetKeyState(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  if (down) {
    // The low bit toggles on each press, as for the lock keys.
    g_key_state[vk] = static_cast<SHORT>(0x8000 | ((g_key_state[vk] & 1) ^ 1));
  } else {
    g_key_state[vk] = static_cast<SHORT>(g_key_state[vk] & 1);
  }
}

}  // namespace plat

// ---------------------------------------------------------------------------------------------
// Sending and posting

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  DWORD e = 0;
  // A failed send returns 0, which a procedure may return as well; only the last error tells them
  // apart.
  if (!SendInternal(hWnd, Msg, wParam, lParam, INFINITE, &r, &e)) {
    SetLastError(e);
    return 0;
  }
  return r;
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult) {
  LRESULT r = 0;
  DWORD e = 0;
  // Cleared first, so the caller reads 0 after a failure or timeout.
  if (lpdwResult) *lpdwResult = 0;
  if (!SendInternal(hWnd, Msg, wParam, lParam, uTimeout, &r, &e)) {
    SetLastError(e);
    return 0;
  }
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  return 1;
}

// Calls a window of this thread directly; for another thread it queues the message and returns
// without waiting.
BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto me = CurrentQueue();
  if (w->tid == me->tid) {
    CallProc(w, Msg, wParam, lParam);
    return TRUE;
  }
  Lock l(S().mu);
  auto tq = QueueOfLocked(w->tid);
  if (!tq || tq->dead) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hWnd;
  sm->msg = Msg;
  sm->wp = wParam;
  sm->lp = lParam;
  // There is no sender to wake; this mark lets InSendMessage still recognise the message as one
  // from another thread.
  sm->no_reply = true;
  tq->sent.push_back(sm);
  tq->Wake();
  return TRUE;
}

namespace {
// Needs the lock. The time is stamped at posting, so GetMessageTime later gives when the message
// was posted and not when it was fetched.
BOOL PostTo(const std::shared_ptr<Queue>& q, HWND h, UINT Msg, WPARAM wParam, LPARAM lParam) {
  q->posted.push_back(MSG{h, Msg, wParam, lParam, static_cast<DWORD>(TickNow()), {0, 0}});
  q->Wake();
  return TRUE;
}
}  // namespace

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue.
  if (!hWnd) {
    auto q = CurrentQueue();
    Lock l(S().mu);
    return PostTo(q, nullptr, Msg, wParam, lParam);
  }
  Lock l(S().mu);
  if (hWnd == HWND_BROADCAST) {
    // One copy for each top-level window whose thread has a queue; the result is TRUE even if
    // there was none.
    for (HWND t : S().top)
      if (auto w = FindLocked(t))
        if (auto q = QueueOfLocked(w->tid)) PostTo(q, t, Msg, wParam, lParam);
    return TRUE;
  }
  auto w = FindLocked(hWnd);
  auto q = w ? QueueOfLocked(w->tid) : nullptr;
  if (!q || q->dead) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostTo(q, hWnd, Msg, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Makes sure that a thread can post to itself before its first message call. Another thread
  // without a queue is an error.
  if (idThread == GetCurrentThreadId()) CurrentQueue();
  Lock l(S().mu);
  auto q = QueueOfLocked(idThread);
  if (!q || q->dead) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostTo(q, nullptr, Msg, wParam, lParam);
}

// Only sets a flag, so a second call before the quit is fetched replaces the exit code.
void PostQuitMessage(int nExitCode) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  q->quit = true;
  q->quit_code = nExitCode;
  q->Wake();
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // -1 is a filter for messages without a window, not a handle, so it skips the window check.
  if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = CurrentQueue();
  Lock l(S().mu);
  for (;;) {
    if (Fetch(*q, l, lpMsg, hWnd, lo, hi, true)) return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    WaitForInputLocked(*q, l, std::nullopt);
  }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT lo, UINT hi, UINT wRemoveMsg) {
  if (!lpMsg) return FALSE;
  auto q = CurrentQueue();
  Lock l(S().mu);
  // Doesn't wait for input, yet window procedures can run inside this call, because Fetch answers
  // sent messages first.
  return Fetch(*q, l, lpMsg, hWnd, lo, hi, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  MSG m;
  for (;;) {
    // Fetching without removal leaves the message for the caller's next call. The lock is held
    // from a failed Fetch until the wait begins, so a message posted in between can't be missed.
    if (Fetch(*q, l, &m, nullptr, 0, 0, false)) return TRUE;
    WaitForInputLocked(*q, l, std::nullopt);
  }
}

// Turns a key press into a WM_CHAR posted behind the messages already queued. The key message
// itself stays as it is and still has to be dispatched.
BOOL TranslateMessage(const MSG* m) {
  if (!m || m->message != WM_KEYDOWN) return FALSE;
  const int vk = static_cast<int>(m->wParam);
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  char16_t ch = 0;
  // Shift and caps lock cancel out: key 65 gives 97, 'a', with neither or both and 65, 'A', with
  // just one.
  if (vk >= 'A' && vk <= 'Z') ch = static_cast<char16_t>((shift != caps) ? vk : vk + 32);
  else if (vk >= '0' && vk <= '9' && !shift) ch = static_cast<char16_t>(vk);
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) ch = static_cast<char16_t>('0' + vk - VK_NUMPAD0);
  else {
    switch (vk) {
      case VK_SPACE: ch = u' '; break;
      case VK_RETURN: ch = u'\r'; break;
      case VK_BACK: ch = 8; break;
      case VK_TAB: ch = 9; break;
      case VK_ESCAPE: ch = 27; break;
      case VK_OEM_COMMA: ch = u','; break;
      case VK_OEM_PERIOD: ch = u'.'; break;
      case VK_DECIMAL: ch = u'.'; break;
      case VK_OEM_MINUS:
      case VK_SUBTRACT: ch = u'-'; break;
      case VK_ADD: ch = u'+'; break;
      case VK_OEM_PLUS: ch = shift ? u'+' : u'='; break;
      default: break;
    }
  }
  if (!ch) return FALSE;
  return PostMessageW(m->hwnd, WM_CHAR, ch, m->lParam);
}

LRESULT DispatchMessageW(const MSG* m) {
  if (!m) return 0;
  // Fetch puts the timer's callback in lParam. It is called directly and the window procedure
  // doesn't see the message, so such timers work without a window.
  if (m->message == WM_TIMER && m->lParam) {
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, static_cast<DWORD>(TickNow()));
    return 0;
  }
  // Thread messages have no window to go to; a loop has to handle them before dispatching.
  if (!m->hwnd) return 0;
  return SendMessageW(m->hwnd, m->message, m->wParam, m->lParam);
}

UINT RegisterWindowMessageW(LPCWSTR lpString) {
  if (!lpString || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Upper case makes names that differ only in case share one number.
  auto key = plat::ToUpper(plat::U16View(lpString));
  if (key.find_first_of(u"\r\n") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The same number in every process of the machine, from the system root's table.
  if (const UINT machine = MachineMessageNumber(key)) return machine;
  // The process's own table is used only when the machine's table gave 0. A known name keeps its
  // number, and new numbers stop after 0xFFFF.
  Lock l(S().mu);
  auto it = S().messages.find(key);
  if (it != S().messages.end()) return it->second;
  if (S().next_message > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT id = S().next_message++;
  S().messages.emplace(std::move(key), id);
  return id;
}

BOOL InSendMessage() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  // Direct calls within a thread never enter `running`, so they don't count as sent.
  return !q->running.empty() && (q->running.back()->sender || q->running.back()->no_reply) ? TRUE : FALSE;
}

// Releases the waiting sender before the procedure returns. RunOneSent then finds `done` set and
// ignores the procedure's own result; a second reply gives FALSE.
BOOL ReplyMessage(LRESULT lResult) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  if (q->running.empty()) return FALSE;
  auto sm = q->running.back();
  if (sm->done) return FALSE;
  sm->result = lResult;
  sm->done = true;
  if (sm->sender) sm->sender->Wake();
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  DWORD s = 0;
  if (!q->posted.empty() || q->quit) s |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!q->sent.empty()) s |= QS_SENDMESSAGE;
  if (FindPaintLocked(q->tid, nullptr)) s |= QS_PAINT;
  if (TimerDueLocked(*q)) s |= QS_TIMER;
  s &= flags;
  // Both halves carry the same bits: a due timer alone, QS_TIMER 0x0010, gives 0x00100010.
  return (s << 16) | s;
}

LONG GetMessageTime() {
  auto q = CurrentQueue();
  Lock l(S().mu);
  return q->last_time;
}

DWORD GetMessagePos() { return 0; }

SHORT GetKeyState(int nVirtKey) { return (nVirtKey >= 0 && nVirtKey < 256) ? g_key_state[nVirtKey] : 0; }
// Drops the toggle bit and keeps only whether the key is down.
SHORT GetAsyncKeyState(int vKey) { return static_cast<SHORT>(GetKeyState(vKey) & 0x8000); }

// ---------------------------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  // An interval of 0 is raised to the minimum, so a timer is never due again the moment it was
  // fetched.
  uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::shared_ptr<Queue> q;
  if (hWnd) {
    auto w = Find(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers live in the calling thread's queue, so a window of another thread would not get its
    // WM_TIMER there.
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  q = CurrentQueue();
  Lock l(S().mu);
  Timer t{hWnd, nIDEvent, uElapse, lpTimerFunc, plat::NowTickMs() + uElapse};
  for (auto& old : q->timers) {
    // Setting an existing timer again replaces it and restarts its period. With neither window nor
    // id there is nothing to match, so each such call makes a new timer.
    if (old.hwnd == hWnd && old.id == nIDEvent && (hWnd || nIDEvent)) {
      old = t;
      q->Wake();
      return hWnd ? nIDEvent : old.id;
    }
  }
  // Without a window the caller's id is replaced by a fresh number; KillTimer needs the returned
  // one.
  if (!hWnd) t.id = S().next_timer_id++;
  q->timers.push_back(t);
  q->Wake();
  return hWnd ? (nIDEvent ? nIDEvent : 1) : t.id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto q = CurrentQueue();
  Lock l(S().mu);
  // Window and id must both match, and only the calling thread's timers are searched.
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (it == q->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->timers.erase(it);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {
void InvalidateOne(const std::shared_ptr<Wnd>& w, const RECT* r, bool erase) {
  // The client area moved to its own origin, the coordinates that `r` and the update area use.
  const RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT area = client;
  // A part outside the client area leaves the window unmarked and causes no paint.
  if (r && !IntersectRect(&area, r, &client)) return;
  if (IsRectEmpty(&area)) return;
  // The update area is one bounding rectangle: (0,0,10,10) joined with (50,50,60,60) becomes
  // (0,0,60,60). A request to erase is kept until something clears it, even if later calls don't
  // ask for it.
  if (w->has_update) UnionRect(&w->update, &w->update, &area);
  else w->update = area;
  w->has_update = true;
  w->erase = w->erase || erase;
  if (auto q = QueueOfLocked(w->tid)) q->Wake();
}

// `r` is in the parent's coordinates, so children are marked whole instead of being given a
// converted part.
void InvalidateTree(const std::shared_ptr<Wnd>& w, const RECT* r, bool erase, bool children) {
  InvalidateOne(w, r, erase);
  if (!children) return;
  for (HWND c : w->children)
    if (auto cw = FindLocked(c)) InvalidateTree(cw, nullptr, erase, true);
}
}  // namespace

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  Lock l(S().mu);
  // No window means all top-level windows with everything below them; a given window is marked
  // alone, without its children.
  if (!hWnd) {
    for (HWND t : S().top)
      if (auto w = FindLocked(t)) InvalidateTree(w, nullptr, bErase != FALSE, true);
    return TRUE;
  }
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  InvalidateOne(w, lpRect, bErase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->has_update) return TRUE;
  RECT both;
  // The update area is one rectangle: it goes when the validated part covers it.
  if (!lpRect || (IntersectRect(&both, lpRect, &w->update) && EqualRect(&both, &w->update))) {
    // Validating (0,0,20,10) of an update area (0,0,20,20) doesn't get here and leaves the whole
    // area to be painted.
    w->has_update = false;
    w->erase = false;
    w->update = {};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  std::shared_ptr<Wnd> w;
  bool erase_now = false;
  BOOL has;
  {
    Lock l(S().mu);
    w = FindLocked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    has = w->has_update ? TRUE : FALSE;
    if (lpRect) *lpRect = w->has_update ? w->update : RECT{};
    // The flag is taken under the lock, so the background is erased once; the message goes out
    // below, after the lock is released.
    if (bErase && w->erase) {
      w->erase = false;
      erase_now = true;
    }
  }
  if (erase_now) {
    HDC dc = GetDC(hWnd);
    CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(hWnd, dc);
  }
  return has;
}

BOOL UpdateWindow(HWND hWnd) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool paint;
  {
    Lock l(S().mu);
    paint = w->has_update && IsWindowVisible(hWnd);
  }
  // Calls the procedure directly, past the queue and any posted messages, and only for a visible
  // window with something to paint. The lock is already released, since BeginPaint takes it.
  if (paint) CallProc(w, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool children = (flags & RDW_ALLCHILDREN) != 0;
  if (flags & RDW_INVALIDATE) {
    Lock l(S().mu);
    InvalidateTree(w, lprcUpdate, (flags & RDW_ERASE) != 0, children);
  }
  if (flags & RDW_VALIDATE) ValidateRect(hWnd, lprcUpdate);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    // Updates a window before its children, so that they paint over their parent's new content.
    std::function<void(HWND)> update = [&](HWND h) {
      UpdateWindow(h);
      if (children)
        for (HWND c : plat::ChildrenOf(h)) update(c);
    };
    update(hWnd);
  }
  return TRUE;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) {
  auto w = Find(hWnd);
  if (!w || !ps) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  bool erase;
  {
    Lock l(S().mu);
    // The area is copied and cleared before any drawing. Otherwise Fetch would report the same
    // WM_PAINT again and again, while an invalidation made during painting must survive as a new
    // one.
    erase = w->erase;
    ps->rcPaint = w->has_update ? w->update : RECT{};
    w->has_update = false;
    w->erase = false;
    w->update = {};
  }
  const auto& hooks = plat::GetPaintHooks();
  ps->hdc = hooks.get_dc ? hooks.get_dc(hWnd, false, ps->rcPaint) : nullptr;
  ps->fErase = FALSE;
  // fErase is TRUE when the procedure returned 0, meaning the background was not erased and the
  // painter has to do it.
  if (erase) ps->fErase = CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  // Only the device context is left to give back; BeginPaint has already cleared the update area.
  if (ps->hdc) ReleaseDC(hWnd, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hWnd) {
  // Without a window the context covers the whole screen.
  RECT r{0, 0, plat::kScreenWidth, plat::kScreenHeight};
  if (hWnd && !GetClientRect(hWnd, &r)) return nullptr;
  const auto& hooks = plat::GetPaintHooks();
  return hooks.get_dc ? hooks.get_dc(hWnd, false, r) : nullptr;
}

HDC GetWindowDC(HWND hWnd) {
  RECT r{0, 0, plat::kScreenWidth, plat::kScreenHeight};
  if (hWnd) {
    if (!GetWindowRect(hWnd, &r)) return nullptr;
    // Window contexts count from the window's own corner: (100,50,300,200) becomes (0,0,200,150).
    OffsetRect(&r, -r.left, -r.top);
  }
  const auto& hooks = plat::GetPaintHooks();
  return hooks.get_dc ? hooks.get_dc(hWnd, true, r) : nullptr;
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  if (!hDC) return 0;
  const auto& hooks = plat::GetPaintHooks();
  // Gives 1 only if a release hook is set and reports success.
  return hooks.release_dc && hooks.release_dc(hWnd, hDC) ? 1 : 0;
}
