// The extension's entry points, the pane and the ticket.
#pragma once
#include "apple-utilities.h"
#include "ovk-globals.h"

OSStatus CreatePlugInInterface(void** objPtr);

// The creator and the option kind are handed out even when the interface description is absent;
// the status is then kPMInvalidPDEContext, and the context still comes back non-null.
OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* userOptionKind, CFStringRef* title,
                  UInt32* maxH, UInt32* maxV);
// Must follow Prologue. A null parentUserPane gives paramErr, and a printer whose model name
// differs in any character gives kPMInvalidPDEContext with nothing embedded. Without a settings
// ticket the controls are embedded all the same and kPMInvalidTicket is returned.
OSStatus Initialize(PMPDEContext context, PMPDEFlags* flags, PMPDERef ref, ControlRef parentUserPane,
                    PMPrintSession session);
// True for reinitializePlugIn carries the ticket into the pane, false carries the pane into the
// ticket.
OSStatus Sync(PMPDEContext context, PMPrintSession session, Boolean reinitializePlugIn);
// On failure both arrays are set to null, so the caller has nothing to release.
OSStatus GetSummaryText(PMPDEContext context, CFArrayRef* titles, CFArrayRef* summaries);
OSStatus Open(PMPDEContext context);
OSStatus Close(PMPDEContext context);
OSStatus Terminate(PMPDEContext context, OSStatus status);

Boolean IsPDENeededForThisPrinter(PMPrintSession session);
WindowRef CreatePDEWindow(void);
OSStatus MoveControlToPane(WindowRef window, OSType signature, SInt32 id, ControlRef destination);
ControlRef GetControlFromWindow(WindowRef window, OSType signature, SInt32 id);

// Control values.
CFStringRef GetPrintMode(ControlRef control);
void SetPrintMode(ControlRef control, CFStringRef value);
CFStringRef GetDepartmentCode(ControlRef control);
void SetDepartmentCode(ControlRef control, CFStringRef value);
CFStringRef GetBlankPages(ControlRef control);
void SetBlankPages(ControlRef control, CFStringRef value);
CFStringRef GetDistinguishThinLines(ControlRef control);
void SetDistinguishThinLines(ControlRef control, CFStringRef value);

// Digits.
CFStringRef CreateZeroPaddedDigitsFromTextField(ControlRef field, CFIndex maxLength);
CFStringRef CreateNthDigitFromTextField(ControlRef field, CFIndex offset, CFIndex maxLength);
void SetDigitsInTextField(ControlRef field, CFStringRef text);
// The keys are the prefix followed by a number from 1: "DINDigit" with five digits gives DINDigit1
// to DINDigit5.
void SetIndividualDigitsInPPDFromTextField(ControlRef field, CFIndex maxLength, CFStringRef prefix,
                                           CFMutableDictionaryRef ppd);
CFStringRef CreateDigitsFromPPDDict(CFDictionaryRef ppd, CFStringRef prefix, CFIndex maxLength);

OSStatus SyncPaneFromTicket(OVK_PDEContextPtr context, PMPrintSession session);
OSStatus SyncTicketFromPane(OVK_PDEContextPtr context, PMPrintSession session);

// Relationships of the pop-ups and the number fields.
void AttachRelationshipHandlers(OVK_PDEContextPtr context);
void DetachRelationshipHandlers(OVK_PDEContextPtr context);
OSStatus HandleRelationships(EventHandlerCallRef call, EventRef event, void* userData);
// Commands that arrive before the run loop turns share one timer, so five choices lead to one
// update.
void ScheduleRelationshipUpdate(OVK_PDEContextPtr context);
void DelayedRelationshipCallback(CFRunLoopTimerRef timer, void* info);
void EnforceRelationships(OVK_PDEContextPtr context);
void EnforcePrivatePrintModeRelationship(OVK_PDEContextPtr context);
void EnforceDepartmentCodeRelationship(OVK_PDEContextPtr context);
