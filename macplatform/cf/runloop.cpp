// The shim's clock, the run loop of each thread with its timers, and the system log.
#include <algorithm>
#include <mutex>
#include <vector>

#include "cf/object.h"
#include <mactesting/controls.h>

namespace {

// Seconds that move only through SetClock and AdvanceClock, so timers come due at chosen moments
// and not with real time.
std::atomic<double> g_clock{0.0};
std::atomic<bool> g_failTimer{false};
std::mutex g_logLock;
std::vector<mactest::LogLine> g_log;

}  // namespace

struct __CFRunLoopTimer : mac::Object {
  __CFRunLoopTimer() : Object(mac::kTimer) {}
  ~__CFRunLoopTimer() override {
    if (context.release && context.info) context.release(context.info);
  }
  CFAbsoluteTime fire = 0;
  CFTimeInterval interval = 0;
  CFRunLoopTimerCallBack callout = nullptr;
  CFRunLoopTimerContext context{};
  bool valid = true;
  // Null while the timer is in no loop. It is not retained, which works because run loops are
  // constant objects.
  CFRunLoopRef loop = nullptr;
};

struct __CFRunLoop : mac::Object {
  __CFRunLoop() : Object(mac::kRunLoop, true) {}
  std::vector<__CFRunLoopTimer*> timers;  // retained while added
};

namespace {

__CFRunLoop* Current() {
  thread_local __CFRunLoop* loop = new __CFRunLoop();  // lives as long as the process
  return loop;
}

void Detach(__CFRunLoop* loop, __CFRunLoopTimer* t) {
  auto it = std::find(loop->timers.begin(), loop->timers.end(), t);
  if (it == loop->timers.end()) return;
  loop->timers.erase(it);
  // Cleared before the release, since the loop's reference may be the last one and CFRelease then
  // deletes the timer.
  t->loop = nullptr;
  CFRelease(t);
}

}  // namespace

extern "C" {

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) { return g_clock.load(); }

CFRunLoopRef CFRunLoopGetCurrent(void) { return Current(); }

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags, CFIndex, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context) {
  // The exchange comes first, so a pending failure is used up by this call even if the callout is
  // null.
  if (g_failTimer.exchange(false) || !callout) return nullptr;
  auto* t = new __CFRunLoopTimer();
  t->fire = fireDate;
  t->interval = interval;
  t->callout = callout;
  if (context) {
    t->context = *context;
    // The retain callback may return another pointer, and that one is kept for the callout and for
    // the release in the destructor.
    if (t->context.retain && t->context.info) t->context.info = const_cast<void*>(t->context.retain(t->context.info));
  }
  return t;
}

void CFRunLoopAddTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFStringRef) {
  auto* l = mac::As<__CFRunLoop>(loop, mac::kRunLoop);
  auto* t = mac::As<__CFRunLoopTimer>(timer, mac::kTimer);
  // A timer is in one loop at most. Adding it again does nothing, so the loop holds exactly one
  // reference to it.
  if (!l || !t || !t->valid || t->loop) return;
  CFRetain(t);
  t->loop = l;
  l->timers.push_back(t);
}

void CFRunLoopRemoveTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFStringRef) {
  auto* l = mac::As<__CFRunLoop>(loop, mac::kRunLoop);
  auto* t = mac::As<__CFRunLoopTimer>(timer, mac::kTimer);
  if (l && t) Detach(l, t);
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
  if (auto* t = mac::As<__CFRunLoopTimer>(timer, mac::kTimer)) t->fire = fireDate;
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
  auto* t = mac::As<__CFRunLoopTimer>(timer, mac::kTimer);
  return t ? t->fire : 0;
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
  auto* t = mac::As<__CFRunLoopTimer>(timer, mac::kTimer);
  if (!t) return;
  // Set before Detach, which may delete the timer; t must not be touched after that.
  t->valid = false;
  if (t->loop) Detach(static_cast<__CFRunLoop*>(t->loop), t);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
  auto* t = mac::As<__CFRunLoopTimer>(timer, mac::kTimer);
  return t && t->valid;
}

// Makes one pass over the timers due at the current clock and does not wait; the mode and the time
// limit are ignored.
SInt32 CFRunLoopRunInMode(CFStringRef, CFTimeInterval, Boolean) { return mactest::TurnRunLoop(); }

void CFLog(int32_t level, CFStringRef format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before the lock is taken, so g_logLock covers just the append. A null format gives a
  // null string, which is logged as an empty line.
  CFStringRef s = CFStringCreateWithFormatAndArguments(nullptr, nullptr, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_logLock);
  g_log.push_back({level, mac::ToUtf8(mac::TextOf(s))});
  CFRelease(s);
}

}  // extern "C"

void mactest::SetClock(CFAbsoluteTime now) { g_clock = now; }
void mactest::AdvanceClock(CFTimeInterval s) { g_clock = g_clock.load() + s; }
void mactest::FailNextTimerCreation() { g_failTimer = true; }
int mactest::TimersInRunLoop() { return static_cast<int>(Current()->timers.size()); }

int mactest::TurnRunLoop() {
  auto* loop = Current();
  // Read once, so a callback that advances the clock makes no further timers due in this pass.
  const CFAbsoluteTime now = g_clock.load();
  // The timers due now, held while they fire: a callback may remove or invalidate any of them.
  std::vector<__CFRunLoopTimer*> due;
  for (auto* t : loop->timers)
    if (t->fire <= now) {
      CFRetain(t);
      due.push_back(t);
    }
  int fired = 0;
  for (auto* t : due) {
    // Checked again because an earlier callback in this pass may have invalidated or removed the
    // timer.
    if (t->valid && t->loop == loop) {
      if (t->interval > 0) {
        // Counted from now and not from the old date: with an interval of 0.5, a timer due at 3
        // that fires at 10 is next due at 10.5, and missed periods are not made up. Set before the
        // callout, so the callout can still choose another date.
        t->fire = now + t->interval;
      } else {
        // A one-shot timer is already invalid and out of the loop when its callout runs. The
        // reference taken above keeps it alive until then.
        t->valid = false;
        Detach(loop, t);
      }
      t->callout(t, t->context.info);
      ++fired;
    }
    CFRelease(t);
  }
  return fired;
}

std::vector<mactest::LogLine> mactest::LogLines() {
  std::lock_guard<std::mutex> lock(g_logLock);
  return g_log;
}

void mactest::ClearLog() {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_log.clear();
}
