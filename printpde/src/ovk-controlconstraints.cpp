// The rules answer a raw key-down or key-repeat on their field: eventNotHandledErr lets the key
// through to the field, noErr swallows it. Control characters (below 0x20, and 0x7F: backspace,
// arrows, tab, return, delete) always go through; a key, text or selection that cannot be read
// goes through too.
#include "ovk-controlconstraints.h"

#include <cstdlib>

OVK_LengthConstraintContextPtr AttachTextConstraint(ControlRef field, SInt32 constraint, SInt32 maxLength) {
  auto rule = static_cast<OVK_LengthConstraintContextPtr>(std::calloc(1, sizeof(OVK_LengthConstraintContext)));
  if (!rule) return nullptr;
  rule->controlToConstrain = field;
  rule->constraintToApply = constraint;
  rule->maxLength = maxLength;
  rule->thisEventFunction = NewEventHandlerUPP(TextConstraint);
  const EventTypeSpec keys[] = {{kEventClassKeyboard, kEventRawKeyDown}, {kEventClassKeyboard, kEventRawKeyRepeat}};
  if (InstallEventHandler(GetControlEventTarget(field), rule->thisEventFunction, 2, keys, rule,
                          &rule->thisEventHandler) != noErr) {
    DisposeEventHandlerUPP(rule->thisEventFunction);
    std::free(rule);
    return nullptr;
  }
  return rule;
}

OVK_LengthConstraintContextPtr AttachTextLengthConstraint(ControlRef field, SInt32 maxLength) {
  return AttachTextConstraint(field, kOVKConstraintMaxLength, maxLength);
}

OVK_LengthConstraintContextPtr AttachTextDigitOnlyConstraint(ControlRef field) {
  return AttachTextConstraint(field, kOVKConstraintDigitOnly, 0);
}

void DetachTextConstraint(OVK_LengthConstraintContextPtr rule) {
  if (!rule) return;
  RemoveEventHandler(rule->thisEventHandler);
  DisposeEventHandlerUPP(rule->thisEventFunction);
  std::free(rule);
}

Boolean TextLengthConstraint(ControlRef field, SInt32 maxLength) {
  CFStringRef text = nullptr;
  if (GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof text, &text, nullptr) != noErr ||
      !text)
    return true;
  const CFIndex length = CFStringGetLength(text);
  CFRelease(text);
  if (length < maxLength) return true;
  // At the maximum, a typed character may only replace a selected range.
  ControlEditTextSelectionRec sel;
  if (GetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr) != noErr)
    return true;
  return sel.selStart < sel.selEnd;
}

Boolean TextDigitOnlyConstraint(unsigned char character) { return character >= '0' && character <= '9'; }

OSStatus TextConstraint(EventHandlerCallRef, EventRef event, void* userData) {
  auto rule = static_cast<OVK_LengthConstraintContextPtr>(userData);
  unsigned char character = 0;
  if (!rule || GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof character, nullptr,
                                 &character) != noErr)
    return eventNotHandledErr;
  if (character < 0x20 || character == 0x7F) return eventNotHandledErr;
  Boolean pass = true;
  if (rule->constraintToApply == kOVKConstraintMaxLength) {
    pass = TextLengthConstraint(rule->controlToConstrain, rule->maxLength);
  } else if (rule->constraintToApply == kOVKConstraintDigitOnly) {
    pass = TextDigitOnlyConstraint(character);
  }
  return pass ? eventNotHandledErr : noErr;
}
