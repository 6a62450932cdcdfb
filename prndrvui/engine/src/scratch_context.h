// A user-interface context bound to the mediator's factory-default block for one operation:
// its device mode is the block's, its device information a copy that goes back into the block
// when the context ends. It owns nothing of the block.
#pragma once

#include <memory>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"

class CMediator;

class ScratchContext {
 public:
  ScratchContext(CMediator& mediator, HANDLE printer);
  ~ScratchContext();
  ScratchContext(const ScratchContext&) = delete;
  ScratchContext& operator=(const ScratchContext&) = delete;
  // Null when the mediator has no driver defaults block or memory is short.
  UIContext* get() const { return context_.get(); }

 private:
  DriverDefaultRecords* defaults_;
  std::unique_ptr<UIContext> context_;
};
