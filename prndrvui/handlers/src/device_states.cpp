// The device-option states of a context's mediator, as the pages and the services change them.
#include <algorithm>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnhandlers/driver_defaults.h"

void DisableDeviceOptionControls(UIContext* c) {
  if (!c || !c->Mediator) return;
  for (int id : {2135, 2136, 18139}) {
    const std::u16string key = plat::FromUtf8(std::to_string(id));
    CState* state = c->Mediator->GetState(key);
    if (!state) continue;
    std::u16string value = state->GetValue();
    if (value.empty()) continue;
    std::replace(value.begin(), value.end(), u'E', u'D');
    state->SetValue(value);
    c->Mediator->UpdateObserver(key, state);
  }
}

int AppendControlStateToDevmode(UIContext* c, int control_id) {
  if (!c || !c->Mediator || !c->PrivateDevmode) return 0;
  const std::u16string key = plat::FromUtf8(std::to_string(control_id));
  CState* state = c->Mediator->GetState(key);
  if (!state) return 0;
  std::u16string piece = key + u"," + state->GetValue() + u",";
  if (piece.size() > 299) piece.resize(299);
  const std::string bytes = plat::CutAtCharacter(CP_OEMCP, plat::ToOem(piece), 299);
  auto area = PrivateDevmode(c->PrivateDevmode).ControlSnapshot();
  const std::size_t used = strnlen(reinterpret_cast<const char*>(area.data()), area.size());
  // The area is never written past its end: the text and its NUL stay within 300 bytes.
  if (used + bytes.size() + 1 > area.size()) return 0;
  std::memcpy(area.data() + used, bytes.data(), bytes.size());
  area[used + bytes.size()] = 0;
  return 1;
}
