// Typing rules of the pane's number fields: at most n characters, digits only.
#pragma once
#include <Carbon/Carbon.h>

enum : SInt32 { kOVKConstraintMaxLength = 1, kOVKConstraintDigitOnly = 2 };

typedef struct OVK_LengthConstraintContext {
  ControlRef controlToConstrain;
  SInt32 constraintToApply;
  SInt32 maxLength;
  EventHandlerUPP thisEventFunction;
  EventHandlerRef thisEventHandler;
} OVK_LengthConstraintContext, *OVK_LengthConstraintContextPtr;

// A rule record, or null when its key handler cannot be installed (the field is then free).
OVK_LengthConstraintContextPtr AttachTextConstraint(ControlRef field, SInt32 constraint, SInt32 maxLength);
OVK_LengthConstraintContextPtr AttachTextLengthConstraint(ControlRef field, SInt32 maxLength);
OVK_LengthConstraintContextPtr AttachTextDigitOnlyConstraint(ControlRef field);
void DetachTextConstraint(OVK_LengthConstraintContextPtr rule);

OSStatus TextConstraint(EventHandlerCallRef call, EventRef event, void* userData);
// True when the key may go through.
Boolean TextLengthConstraint(ControlRef field, SInt32 maxLength);
Boolean TextDigitOnlyConstraint(unsigned char character);
