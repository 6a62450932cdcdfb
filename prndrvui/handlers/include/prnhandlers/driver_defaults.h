// The driver's factory-default block of the mediator, the default paper of the model's paper
// list, and the device-option states: what the feature handlers make and read with the
// engine's states (defaults.cpp, device_states.cpp).
#pragma once

#include <array>
#include <cstddef>

#include "prndriver/devmode.h"
#include "prnengine/neighbours.h"

class CMediator;
struct UIContext;

// The mediator's factory-default block: the default device mode (public and private part,
// the private part's last 2,048 bytes being the driver block), the default job-settings
// record, the driver-block work area the handlers' save pass writes, the default DeviceInfo
// record and its device configuration record. Construction fills the fixed, model and region
// values (prnhandlers); BuildDefaultDevmode runs every handler's save into the block. Without
// a mediator only the values that need no model are filled.
class CDriverDefaultValues : public CInterfaceDataDefaultValues, public DriverDefaultRecords {
 public:
  explicit CDriverDefaultValues(CMediator* mediator = nullptr);
  // 1 when every handler saved its page into the block, 0 when no scratch context or no
  // handler list could be made (the work area is then not copied).
  int BuildDefaultDevmode() override { return RunHandlersPass(); }
  int RunHandlersPass();
  // Appends "<id>,<model default state>," in the OEM code page to the work area's
  // control-state snapshot; a piece that does not fit whole is not appended.
  void AppendDefaultControlState(int control_id);

  CMediator* mediator = nullptr;

 private:
  void FillDefaults();
  void ApplyModelDefaults();
  void ApplyRegion();
};

// The mediator's block when it is the driver's, else null (also for a null mediator).
CDriverDefaultValues* DriverDefaults(CMediator* mediator);

// ---- paper helpers of the model's paper list (the "600,600" table)

// The defaults block's dmPaperSize, 0 without a block.
int GetDefaultPaperSize(CMediator* mediator);

// Width and length (tenths of a millimetre) of a paper id: 256 stands for the default paper
// size, 4 is looked up as 3; an id the list lacks takes the default paper's (unless it is -1).
// Nothing is written when neither is found.
void GetPaperDimensions(int paper_id, SHORT* width, SHORT* length, CMediator* mediator);

// ---- the device-option states of the context's mediator

// Disables the stored states of controls 2135, 2136 and 18139 ("E" -> "D") and pushes them
// to their observers.
void DisableDeviceOptionControls(UIContext* context);

// Appends "<id>,<value text>," of the control's stored state to the private part's
// ControlSnapshot; a piece that does not fit whole in the 300-byte area is not appended.
// 1 when appended.
int AppendControlStateToDevmode(UIContext* context, int control_id);
