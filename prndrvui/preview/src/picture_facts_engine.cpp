// The sheet's facts the composed preview reads through the settings: the hole punch unit's
// chosen item and the mediator's texts.
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "prndriver/uicontext.h"
#include "prnpreview/picture_facts.h"
#include "win/winresource.h"

namespace {
constexpr char16_t kPunchUnitList[] = u"18010";
}  // namespace

int ChosenPunchUnit(UIContext* context) {
  CMediator* m = context ? context->Mediator : nullptr;
  if (!m) return 0;
  CObserver* observer = m->FindObserver(kPunchUnitList);
  CState* state = m->GetState(kPunchUnitList);
  if (!observer || !observer->description || !state) return 0;
  // One status character, then one character per item.
  const std::size_t chosen = state->Value().find(u'2');
  if (chosen == std::u16string::npos || chosen == 0) return 0;
  const auto& values = observer->description->values;
  if (chosen - 1 >= values.size()) return 0;
  // The item's string id names the unit; its value is the device's number for it.
  int value = 0;
  for (char16_t ch : values[chosen - 1].label) {
    if (ch < u'0' || ch > u'9') break;
    value = value * 10 + (ch - u'0');
    if (value > 1000000) return 0;
  }
  return value;
}

HMODULE MediatorLibrary(CMediator* mediator) { return mediator ? mediator->GetResourceLibrary() : nullptr; }

std::u16string MediatorText(UIContext* context, UINT id) {
  HMODULE library = MediatorLibrary(context ? context->Mediator : nullptr);
  WCHAR text[255] = {};
  if (library) LoadStringW(library, id, text, 255);
  return text;
}
