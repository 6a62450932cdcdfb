// The states of a page's controls, saved when a cancellable dialog opens and stored back when it
// is cancelled. Free of the class library, so the engine's side can define it.
#pragma once

#include <memory>

struct UIContext;

class StateSnapshot {
 public:
  StateSnapshot();
  ~StateSnapshot();
  StateSnapshot(const StateSnapshot&) = delete;
  StateSnapshot& operator=(const StateSnapshot&) = delete;
  // Replaces the snapshot with the stored states of every control of page `page_id`.
  void Save(UIContext* context, int page_id);
  // Stores the saved states back (the snapshot is emptied), lets the rules carry each control
  // of the page to its dependants and shows the states in the windows.
  void Restore(UIContext* context, int page_id);
  bool Empty() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
