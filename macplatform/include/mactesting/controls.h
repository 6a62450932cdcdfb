// Test controls of the Mac shim: what a test reads and sets beside the calls the plug-in makes.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace mactest {

// Counted objects alive now (constant strings and UUIDs are not counted).
long LiveObjects();
// Instances registered for a factory.
int InstancesForFactory(CFUUIDRef factory);

// The shim's clock (seconds); it moves only when a test or the host moves it.
void SetClock(CFAbsoluteTime now);
void AdvanceClock(CFTimeInterval seconds);

// One turn of the calling thread's run loop: fires every due timer once; answers how many fired.
int TurnRunLoop();
// Timers now added to the calling thread's run loop.
int TimersInRunLoop();
// The next call of CFRunLoopTimerCreate answers null.
void FailNextTimerCreation();

// The system log.
struct LogLine {
  int priority;
  std::string text;
};
std::vector<LogLine> LogLines();
void ClearLog();

// Text of a string (UTF-8).
std::string Text(CFStringRef s);

}  // namespace mactest
