// The typed state helpers and the model look-ups of every feature handler, and the handler
// factory of the driver's mediator services.
#include <algorithm>
#include <array>

#include "prndriver/devmode.h"
#include "prnengine/mediator.h"
#include "prnengine/observers.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// FindValueByName leaves this in its output for every option it passes over, so a failed search of
// a non-empty list yields 306 along with the return value 0.
constexpr int kNoMatch = 306;

// The observer of a control on any page, or null.
CObserver* FindAny(CMediator* mediator, int control_id) {
  return mediator ? mediator->FindObserver(DecimalText(control_id)) : nullptr;
}

const CState* Stored(CMediator* mediator, int control_id) {
  return mediator ? mediator->GetState(DecimalText(control_id)) : nullptr;
}

// A null state is dropped and the control keeps what it had. The mediator is not tested here:
// callers come only after FindAny returned an observer, which it cannot do for a null mediator.
void Store(CMediator* mediator, int control_id, const CState* state) {
  if (state) mediator->GetStateStore().SetState(DecimalText(control_id), state);
}

// The state an item control (combo box, dynamic combo box, list box) builds for a value.
CState* ItemStateFromValue(CObserver* o, int value) {
  if (auto* c = dynamic_cast<COComboBox*>(o)) return c->StateFromValue(value);
  if (auto* d = dynamic_cast<CODynamiccombo*>(o)) return d->StateFromValue(value);
  if (auto* l = dynamic_cast<COListBox*>(o)) return l->StateFromValue(value);
  // Another control class gives null, which Store ignores, so setting an item value on such a
  // control changes nothing.
  return nullptr;
}

// The inverse of ItemStateFromValue. A control of another class gives 0, the same as an item whose
// value is 0.
int ItemValueFromState(CObserver* o, const CState* state) {
  if (auto* c = dynamic_cast<COComboBox*>(o)) return c->ValueFromState(state);
  if (auto* d = dynamic_cast<CODynamiccombo*>(o)) return d->ValueFromState(state);
  if (auto* l = dynamic_cast<COListBox*>(o)) return l->ValueFromState(state);
  return 0;
}

// Check boxes and radio buttons share this path, which is why SetRadioCheck can simply call
// SetCheck.
CState* MarkState(CObserver* o, int flag) {
  if (auto* c = dynamic_cast<COCheckBox*>(o)) return c->MakeState(flag);
  if (auto* r = dynamic_cast<CORadioButton*>(o)) return r->StateFromValue(flag);
  return nullptr;
}

int MarkValue(CObserver* o, const CState* state) {
  if (auto* c = dynamic_cast<COCheckBox*>(o)) return c->IsCheckedState(state);
  if (auto* r = dynamic_cast<CORadioButton*>(o)) return r->ValueFromState(state);
  return 0;
}

// The option name without its keyword prefix: the first "psk:" anywhere, else the first
// private "vrel:".
std::u16string WithoutKeywordPrefix(std::u16string name) {
  for (std::u16string_view prefix : {u"psk:", u"vrel:"}) {
    const std::size_t at = name.find(prefix);
    // At most one prefix goes, and text before it stays: "vrel:psk:X" becomes "vrel:X", because
    // "psk:" is looked for first.
    if (at != std::u16string::npos) return name.erase(at, prefix.size());
  }
  return name;
}

// The control's model description when the control has an observer, else null.
CPalControlInfo* DescriptionOf(CMediator* mediator, int control_id) {
  // FindAny also covers a null mediator, so it has to stay the first operand; the second one
  // dereferences the mediator.
  if (!FindAny(mediator, control_id) || !mediator->GetDataLayer()) return nullptr;
  return mediator->GetDataLayer()->GetControlInfo(DecimalText(control_id));
}

}  // namespace

void CInterfaceHandler::SetComboValue(int control_id, int value) const {
  if (CObserver* o = FindAny(mediator, control_id)) Store(mediator, control_id, ItemStateFromValue(o, value));
}
// Needs both the stored state and the observer, since the control class decodes the state. If
// either is missing the result is 0, which callers cannot tell from a real 0.
int CInterfaceHandler::GetComboValue(int control_id) const {
  const CState* s = Stored(mediator, control_id);
  CObserver* o = FindAny(mediator, control_id);
  return s && o ? ItemValueFromState(o, s) : 0;
}
// The dynamic combo and list variants forward to the combo ones because the item helpers pick the
// control class at run time.
void CInterfaceHandler::SetDynamicComboValue(int control_id, int value) const { SetComboValue(control_id, value); }
int CInterfaceHandler::GetDynamicComboValue(int control_id) const { return GetComboValue(control_id); }
void CInterfaceHandler::SetListValue(int control_id, int value) const { SetComboValue(control_id, value); }
int CInterfaceHandler::GetListValue(int control_id) const { return GetComboValue(control_id); }

void CInterfaceHandler::SetEditText(int control_id, std::u16string_view text) const {
  if (auto* e = dynamic_cast<COEditbox*>(FindAny(mediator, control_id)))
    Store(mediator, control_id, e->StateFromText(text));
}
std::u16string CInterfaceHandler::GetEditText(int control_id) const {
  const CState* s = Stored(mediator, control_id);
  auto* e = dynamic_cast<COEditbox*>(FindAny(mediator, control_id));
  return s && e ? e->TextFromState(s) : std::u16string();
}

void CInterfaceHandler::SetCheck(int control_id, int flag) const {
  if (CObserver* o = FindAny(mediator, control_id)) Store(mediator, control_id, MarkState(o, flag));
}
int CInterfaceHandler::GetCheck(int control_id) const {
  const CState* s = Stored(mediator, control_id);
  CObserver* o = FindAny(mediator, control_id);
  return s && o ? MarkValue(o, s) : 0;
}
void CInterfaceHandler::SetRadioCheck(int control_id, int flag) const { SetCheck(control_id, flag); }

// Pairs print-ticket names and model values by position: with names "psk:A,psk:B" and values 1 and
// 9, the name "B" gives 9. Pass `name` without its keyword prefix, as the prefix is removed from
// the model's names before comparing. With no description or no values, *value is not written.
int CInterfaceHandler::FindValueByName(int control_id, int* value, std::u16string_view name) const {
  CPalControlInfo* info = DescriptionOf(mediator, control_id);
  if (!info || !value) return 0;
  std::vector<std::u16string> names;
  SplitCommaList(info->print_ticket_names, names);
  for (std::size_t i = 0; i < info->values.size(); ++i) {
    const std::u16string option = i < names.size() ? WithoutKeywordPrefix(names[i]) : std::u16string();
    // The index test keeps an empty `name` from matching an option that has no name in the list.
    if (i < names.size() && option == name) {
      *value = ParseDecimal(info->values[i].value);
      return 1;
    }
    *value = kNoMatch;
  }
  return 0;
}

// Returns 1 whenever the control has a description, even if `value` is not among its options; the
// texts are then those of the first option. Either output pointer may be null. The option name
// keeps its prefix, unlike the names FindValueByName compares.
int CInterfaceHandler::GetItemText(int control_id, int value, std::u16string* display,
                                   std::u16string* option_name) const {
  CPalControlInfo* info = DescriptionOf(mediator, control_id);
  if (!info) return 0;
  std::vector<std::u16string> names;
  SplitCommaList(info->print_ticket_names, names);
  std::size_t index = 0;
  for (std::size_t i = 0; i < info->values.size(); ++i)
    if (ParseDecimal(info->values[i].value) == value) {
      index = i;
      break;
    }
  if (display) {
    display->clear();
    if (index < info->values.size()) {
      std::array<WCHAR, 256> buffer{};
      // The option's label is a string resource number in decimal. If the string cannot be loaded,
      // the display text stays empty.
      const int n = ::LoadStringW(mediator->GetResourceLibrary(),
                                  static_cast<UINT>(ParseDecimal(info->values[index].label)), buffer.data(), 256);
      if (n > 0) display->assign(buffer.data(), static_cast<std::size_t>(std::min(n, 255)));
    }
  }
  if (option_name) *option_name = index < names.size() ? names[index] : std::u16string();
  return 1;
}

// Returns a new handler that the caller takes over, or null for a page without one. Pages 158 and
// 159 share a class and differ in the id they are given.
CInterfaceHandler* CreateFeatureHandler(int page_id, CMediator* mediator) {
  const std::u16string id = DecimalText(page_id);
  switch (page_id) {
    case 101: return new CBasicInterfaceHandler(id, mediator);
    case 102: return new CPrnJobIH(id, mediator);
    case 104: return new CBookletDetailsInterfaceHandler(id, mediator);
    case 106: return new CEffectBaseIH(id, mediator);
    case 107: return new CImageQualityInterfaceHandler(id, mediator);
    case 109: return new CConfigurationInterfaceHandler(id, mediator);
    case 120: return new CWaterMarkInterfaceHandler(id, mediator);
    case 121: return new CPSSettingsInterfaceHandler(id, mediator);
    case 122: return new CTabPaperPageHandler(id, mediator);
    case 124: return new CPaperHandlingInterfaceHandler(id, mediator);
    case 149: return new COthersInterfaceHandler(id, mediator);
    case 153: return new CFinishingInterfaceHandler(id, mediator);
    case 155: return new CDrawerSettingsInterfaceHandler(id, mediator);
    case 158:
    case 159: return new CEffectInterfaceHandler(id, mediator);
    default: return nullptr;
  }
}
