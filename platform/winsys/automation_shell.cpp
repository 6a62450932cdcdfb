// The records of shell "open" requests, beeps and input-method changes
// (plat::automation::ShellOpens, Beeps, ImeCalls), and MessageBeep, which only records.
#include <mutex>
#include <utility>
#include <vector>

#include "winsys/automation_hooks.h"
#include "win/winuser.h"

namespace plat::automation {
namespace {

// One mutex guards all three lists, which grow in call order until their own Clear function
// empties them.
struct Records {
  std::mutex mu;
  std::vector<ShellOpen> opens;
  std::vector<UINT> beeps;
  std::vector<ImeCall> ime;
};

// The records are never freed, so a call made while static objects are being destroyed still finds
// them.
Records& Rec() {
  static auto* r = new Records;
  return *r;
}

}  // namespace

void RecordShellOpen(ShellOpen open) {
  std::lock_guard<std::mutex> l(Rec().mu);
  Rec().opens.push_back(std::move(open));
}

std::vector<ShellOpen> ShellOpens() {
  std::lock_guard<std::mutex> l(Rec().mu);
  // The copy is made before the lock is released, so the caller can read it while other threads
  // record more.
  return Rec().opens;
}

void ClearShellOpens() {
  std::lock_guard<std::mutex> l(Rec().mu);
  Rec().opens.clear();
}

std::vector<UINT> Beeps() {
  std::lock_guard<std::mutex> l(Rec().mu);
  return Rec().beeps;
}

void ClearBeeps() {
  std::lock_guard<std::mutex> l(Rec().mu);
  Rec().beeps.clear();
}

void RecordImeCall(ImeCall call) {
  std::lock_guard<std::mutex> l(Rec().mu);
  Rec().ime.push_back(call);
}

std::vector<ImeCall> ImeCalls() {
  std::lock_guard<std::mutex> l(Rec().mu);
  return Rec().ime;
}

void ClearImeCalls() {
  std::lock_guard<std::mutex> l(Rec().mu);
  Rec().ime.clear();
}

}  // namespace plat::automation

BOOL MessageBeep(UINT uType) {
  // Makes no sound: the type is added to the list that Beeps returns, and the call reports success
  // for any value.
  std::lock_guard<std::mutex> l(plat::automation::Rec().mu);
  plat::automation::Rec().beeps.push_back(uType);
  return TRUE;
}
