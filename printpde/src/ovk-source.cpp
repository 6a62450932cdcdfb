// The entry points of the extension, its pane in the print dialog and the job options in the
// print settings ticket.
#include "ovk-source.h"

#include <cstdio>

namespace {

// "ModelName" as a length-prefixed name.
const unsigned char kModelNameKeyword[] = "\x09ModelName";

// CFSTR takes only literals, so names that arrive as a variable go through the function behind it.
// The result is a constant string and is not released.
CFStringRef Key(const char* name) { return __CFStringMakeConstantString(name); }

#define kPrintModeKey CFSTR("PrintMode")
// This key and DCDigit are prefixes: the position from 1 to 5 is appended, one digit per key, as
// in DINDigit1.
#define kDINDigitKey CFSTR("DINDigit")
#define kDeptCodeKey CFSTR("DeptCode")
#define kDCDigitKey CFSTR("DCDigit")
#define kBlankPageKey CFSTR("BlankPage")
#define kDistinguishThinLinesKey CFSTR("DistinguishThinLines")
// Must have kOVKDigitCount characters: SetDigitsInPPD stops at the end of its text, so a shorter
// string would leave old digits in the last keys.
#define kZeroDigits CFSTR("00000")

// Null equals nothing, not even another null, so a missing value falls through to the caller's
// default choice.
bool Is(CFStringRef a, CFStringRef b) { return a && b && CFStringCompare(a, b, 0) == kCFCompareEqualTo; }

// Chooses the item, after clearing the check mark of the item chosen so far.
void ChooseItem(ControlRef control, SInt32 item) {
  // The control still holds the old item here; once the new value is set, the item to uncheck is
  // no longer known.
  CheckMenuItem(GetControlPopupMenuHandle(control), static_cast<MenuItemIndex>(GetControl32BitValue(control)), false);
  SetControl32BitValue(control, item);
}

// Item 2 is "True"; any other value, including 0 for no choice, reads as "False".
CFStringRef GetTrueFalse(ControlRef control) {
  return GetControl32BitValue(control) == 2 ? CFSTR("True") : CFSTR("False");
}

// The inverse of GetTrueFalse. The comparison is case-sensitive, so "true" or a null value chooses
// item 1.
void SetTrueFalse(ControlRef control, CFStringRef value) { ChooseItem(control, Is(value, CFSTR("True")) ? 2 : 1); }

// The string value under the key, or the default (a value of another type counts as missing).
CFStringRef StringValue(CFDictionaryRef ppd, CFStringRef key, CFStringRef fallback) {
  // The value is borrowed from the dictionary: callers must not release it, and must not use it
  // after the entry is replaced.
  CFTypeRef v = CFDictionaryGetValue(ppd, key);
  return v && CFGetTypeID(v) == CFStringGetTypeID() ? static_cast<CFStringRef>(v) : fallback;
}

// Spreads the text over numbered keys: "00042" with the prefix DINDigit sets DINDigit1 to
// DINDigit3 to "0", DINDigit4 to "4" and DINDigit5 to "2". Characters past maxLength are not
// written, and keys past the end of a shorter text keep their old values.
void SetDigitsInPPD(CFStringRef digits, CFIndex maxLength, CFStringRef prefix, CFMutableDictionaryRef ppd) {
  for (CFIndex position = 1; position <= maxLength; ++position) {
    if (position > CFStringGetLength(digits)) break;
    CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%@%d"), prefix,
                                               static_cast<int>(position));
    // Key positions count from 1, string indexes from 0.
    const UniChar c = CFStringGetCharacterAtIndex(digits, position - 1);
    CFStringRef digit = CFStringCreateWithCharacters(kCFAllocatorDefault, &c, 1);
    // Both strings are released right below, so the dictionary has to hold references of its own.
    if (key && digit) CFDictionarySetValue(ppd, key, digit);
    if (digit) CFRelease(digit);
    if (key) CFRelease(key);
  }
}

// The dictionary is the ticket's own: callers change it in place and do not release it. A null
// dictionary is turned into an error, so that after noErr it can be used without another test.
OSStatus GetPPDDict(PMPrintSession session, CFMutableDictionaryRef* ppd) {
  PMTicketRef ticket = nullptr;
  OSStatus err = GetTicketFromSession(session, kPDE_PMPrintSettingsRef, &ticket);
  if (err == noErr) err = PMTicketGetPPDDict(ticket, ppd);
  if (err == noErr && !*ppd) err = kPMInvalidTicket;
  return err;
}

// The chosen item's text of a pop-up; kPMGeneralError without a menu or a text.
OSStatus CopyChosenItemText(ControlRef popup, CFStringRef* text) {
  *text = nullptr;
  MenuRef menu = GetControlPopupMenuHandle(popup);
  if (!menu) return kPMGeneralError;
  // The pop-up's value serves directly as the menu item number. The text is a copy, which the
  // caller has to release.
  if (CopyMenuItemTextAsCFString(menu, static_cast<MenuItemIndex>(GetControl32BitValue(popup)), text) != noErr ||
      !*text)
    return kPMGeneralError;
  return noErr;
}

// Titles and values are matched by their index in the two arrays. Both strings are checked before
// the first append, so a failure adds to neither array and they stay equally long.
OSStatus AddSummaryLine(CFBundleRef bundle, const char* key, CFStringRef value, CFMutableArrayRef titles,
                        CFMutableArrayRef summaries) {
  if (!value) return kPMGeneralError;
  // A key without a translation gives the fallback text as its title rather than an error, so the
  // line still appears.
  CFStringRef title = CFBundleCopyLocalizedString(bundle, Key(key), CFSTR("Missing Localizable.strings"), nullptr);
  if (!title) return kPMGeneralError;
  CFArrayAppendValue(titles, title);
  CFArrayAppendValue(summaries, value);
  // The array has retained the title, so the copy made here can go.
  CFRelease(title);
  return noErr;
}

// The array keeps its own reference to the text, so the copy is released on success and on failure
// alike.
OSStatus AddItemLine(CFBundleRef bundle, const char* key, ControlRef popup, CFMutableArrayRef titles,
                     CFMutableArrayRef summaries) {
  CFStringRef text = nullptr;
  OSStatus err = CopyChosenItemText(popup, &text);
  if (err == noErr) err = AddSummaryLine(bundle, key, text, titles, summaries);
  if (text) CFRelease(text);
  return err;
}

// The digits are listed as the ticket gets them, padded: a field holding "42" shows "00042". A
// field that cannot be read gives null, which AddSummaryLine turns into an error.
OSStatus AddDigitsLine(CFBundleRef bundle, const char* key, ControlRef field, CFMutableArrayRef titles,
                       CFMutableArrayRef summaries) {
  CFStringRef digits = CreateZeroPaddedDigitsFromTextField(field, kOVKDigitCount);
  OSStatus err = AddSummaryLine(bundle, key, digits, titles, summaries);
  if (digits) CFRelease(digits);
  return err;
}

}  // namespace

// --- The pane's window and controls -------------------------------------------------------

WindowRef CreatePDEWindow(void) {
  // Found by identifier and only borrowed, so there is no release. The window returned below, in
  // contrast, belongs to the caller, who must dispose of it.
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR(kOVKBundleIdentifier));
  if (!bundle) return nullptr;
  IBNibRef nib = nullptr;
  if (CreateNibReferenceWithCFBundle(bundle, CFSTR("PDE"), &nib) != noErr) return nullptr;
  WindowRef window = nullptr;
  if (CreateWindowFromNib(nib, CFSTR("Window"), &window) != noErr) window = nullptr;
  // The nib reference is needed only while the window is built; it goes whether or not that
  // worked.
  DisposeNibReference(nib);
  return window;
}

// Null when the window has no such control; Initialize relies on this to notice an incomplete
// pane.
ControlRef GetControlFromWindow(WindowRef window, OSType signature, SInt32 id) {
  const ControlID controlID = {signature, id};
  ControlRef control = nullptr;
  if (GetControlByID(window, &controlID, &control) != noErr) return nullptr;
  return control;
}

OSStatus MoveControlToPane(WindowRef window, OSType signature, SInt32 id, ControlRef destination) {
  // Tested first, since the pane's bounds are read and the control embedded without further
  // checks.
  if (!window || !destination) return paramErr;
  const ControlID controlID = {signature, id};
  ControlRef control = nullptr;
  OSStatus err = GetControlByID(window, &controlID, &control);
  if (err != noErr) return err;
  Rect windowBounds, bounds, destBounds;
  err = GetWindowBounds(window, kWindowContentRgn, &windowBounds);
  if (err != noErr) return err;
  GetControlBounds(control, &bounds);
  GetControlBounds(destination, &destBounds);
  int h = ((windowBounds.right - windowBounds.left) - (destBounds.right - destBounds.left)) / 2;
  int v = ((windowBounds.bottom - windowBounds.top) - (destBounds.bottom - destBounds.top)) / 2;
  if (h < 0) h = 0;
  if (v < 0) v = 0;
  // The shift includes the destination's own corner: with destBounds.left at 20 and h at 0, a
  // control at 5 moves to 25. Adding the same amount to opposite edges keeps the control's size.
  const int dh = destBounds.left + h, dv = destBounds.top + v;
  bounds.left = static_cast<SInt16>(bounds.left + dh);
  bounds.right = static_cast<SInt16>(bounds.right + dh);
  bounds.top = static_cast<SInt16>(bounds.top + dv);
  bounds.bottom = static_cast<SInt16>(bounds.bottom + dv);
  SetControlBounds(control, &bounds);
  // Embedding takes along whatever the control contains. Only the outer pane is moved this way, so
  // the other controls must lie inside it to reach the dialog.
  return EmbedControl(control, destination);
}

// Says yes only when each step succeeds and the PPD's model name is exactly kOVKModelName; a
// missing ticket, PPD or keyword means no.
Boolean IsPDENeededForThisPrinter(PMPrintSession session) {
  PMTicketRef printerInfo = nullptr;
  if (GetTicketFromSession(session, kPDE_PMPrinterInfoRef, &printerInfo) != noErr) return false;
  PMCompiledPPD ppd = nullptr;
  if (PMTicketOpenCompiledPPD(printerInfo, &ppd) != noErr) return false;
  Boolean matched = false;
  Str255 value;
  if (PMPPDGetMainKeyword(ppd, kModelNameKeyword, value) == noErr) {
    CFStringRef name = CFStringCreateWithPascalString(kCFAllocatorDefault, value, kCFStringEncodingMacRoman);
    if (name) {
      // A Pascal string holds at most 255 characters, and a MacRoman character takes up to 3 bytes
      // in UTF-8: 255 * 3 + 1 = 766 bytes fit into these 769.
      char text[256 * 3 + 1];
      if (CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8)) std::fprintf(stderr, "%s\n", text);
      matched = CFStringCompare(name, CFSTR(kOVKModelName), 0) == kCFCompareEqualTo;
      CFRelease(name);
    }
  }
  // Closed whether or not the keyword was found. A failing close turns even a matching name into
  // no.
  const OSStatus closed = PMPPDCloseCompiledPPD(ppd);
  return matched && closed == noErr;
}

// --- Control values -----------------------------------------------------------------------

CFStringRef GetPrintMode(ControlRef control) {
  // The item numbers must agree with SetPrintMode and with the order of the pop-up's menu. A value
  // outside 2 and 3 counts as "Normal".
  switch (GetControl32BitValue(control)) {
    case 2: return CFSTR("Proof");
    case 3: return CFSTR("Private");
    default: return CFSTR("Normal");
  }
}

void SetPrintMode(ControlRef control, CFStringRef value) {
  // An unknown or null value falls to item 1, the same default GetPrintMode uses.
  ChooseItem(control, Is(value, CFSTR("Private")) ? 3 : Is(value, CFSTR("Proof")) ? 2 : 1);
}

// The three switches share one coding, item 1 for "False" and item 2 for "True"; a menu with
// another order would need its own mapping.
CFStringRef GetDepartmentCode(ControlRef control) { return GetTrueFalse(control); }
void SetDepartmentCode(ControlRef control, CFStringRef value) { SetTrueFalse(control, value); }
CFStringRef GetBlankPages(ControlRef control) { return GetTrueFalse(control); }
void SetBlankPages(ControlRef control, CFStringRef value) { SetTrueFalse(control, value); }
CFStringRef GetDistinguishThinLines(ControlRef control) { return GetTrueFalse(control); }
void SetDistinguishThinLines(ControlRef control, CFStringRef value) { SetTrueFalse(control, value); }

// --- Digits -------------------------------------------------------------------------------

CFStringRef CreateZeroPaddedDigitsFromTextField(ControlRef field, CFIndex maxLength) {
  // Pads on the left, which keeps the number's value: with maxLength 5 an empty field gives
  // "00000" and "42" gives "00042". Text that is already longer comes back uncut. The caller
  // releases the result.
  CFStringRef text = nullptr;
  if (GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof text, &text, nullptr) != noErr ||
      !text)
    return nullptr;
  // The copy is needed because zeros are inserted into it; the capacity 0 sets no limit on its
  // length.
  CFMutableStringRef padded = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, text);
  // The control hands out a copy under this tag, so it is released as soon as the mutable copy
  // exists.
  CFRelease(text);
  if (!padded) return nullptr;
  while (CFStringGetLength(padded) < maxLength) CFStringInsert(padded, 0, CFSTR("0"));
  return padded;
}

// The offset counts from 0 in the padded text: for "42" padded to 5, offset 3 gives "4" and offset
// 0 gives "0". An offset outside the text gives null. The caller releases the digit.
CFStringRef CreateNthDigitFromTextField(ControlRef field, CFIndex offset, CFIndex maxLength) {
  CFStringRef padded = CreateZeroPaddedDigitsFromTextField(field, maxLength);
  if (!padded) return nullptr;
  CFStringRef digit = nullptr;
  if (offset >= 0 && offset < CFStringGetLength(padded)) {
    const UniChar c = CFStringGetCharacterAtIndex(padded, offset);
    digit = CFStringCreateWithCharacters(kCFAllocatorDefault, &c, 1);
  }
  CFRelease(padded);
  return digit;
}

void SetDigitsInTextField(ControlRef field, CFStringRef text) {
  // The data for this tag is the string reference itself, hence the address and size of the
  // variable and not of the characters.
  SetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof text, &text);
}

void SetIndividualDigitsInPPDFromTextField(ControlRef field, CFIndex maxLength, CFStringRef prefix,
                                           CFMutableDictionaryRef ppd) {
  CFStringRef padded = CreateZeroPaddedDigitsFromTextField(field, maxLength);
  // If the field cannot be read, the digits already in the dictionary stay as they are.
  if (!padded) return;
  SetDigitsInPPD(padded, maxLength, prefix, ppd);
  CFRelease(padded);
}

// The counterpart of SetDigitsInPPD, and all or nothing: if only DINDigit3 is missing, the result
// is null and not a four-digit number with its places shifted. The caller supplies a default and
// releases a result that is not null.
CFStringRef CreateDigitsFromPPDDict(CFDictionaryRef ppd, CFStringRef prefix, CFIndex maxLength) {
  if (!ppd || !prefix || maxLength <= 0) return nullptr;
  CFMutableStringRef digits = CFStringCreateMutable(kCFAllocatorDefault, 0);
  // The test of digits ends the loop both when the string could not be created and after a missing
  // key has discarded it.
  for (CFIndex position = 1; position <= maxLength && digits; ++position) {
    CFStringRef key = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%@%d"), prefix,
                                               static_cast<int>(position));
    CFStringRef value = StringValue(ppd, key, nullptr);
    if (key) CFRelease(key);
    if (!value) {
      CFRelease(digits);
      digits = nullptr;
    } else {
      CFStringAppend(digits, value);
    }
  }
  return digits;
}

// --- Ticket -------------------------------------------------------------------------------

OSStatus SyncPaneFromTicket(OVK_PDEContextPtr context, PMPrintSession session) {
  CFMutableDictionaryRef ppd = nullptr;
  OSStatus err = GetPPDDict(session, &ppd);
  if (err != noErr) return err;
  // Either string is null when the ticket lacks a digit; the field then shows five zeros, and only
  // a string really created is released below.
  CFStringRef din = CreateDigitsFromPPDDict(ppd, kDINDigitKey, kOVKDigitCount);
  CFStringRef dc = CreateDigitsFromPPDDict(ppd, kDCDigitKey, kOVKDigitCount);
  SetPrintMode(context->control_PrintMode, StringValue(ppd, kPrintModeKey, CFSTR("Normal")));
  SetDigitsInTextField(context->control_DIN, din ? din : kZeroDigits);
  SetDepartmentCode(context->control_Department, StringValue(ppd, kDeptCodeKey, CFSTR("False")));
  SetDigitsInTextField(context->control_DC, dc ? dc : kZeroDigits);
  SetBlankPages(context->control_BlankPages, StringValue(ppd, kBlankPageKey, CFSTR("False")));
  SetDistinguishThinLines(context->control_DistinguishThinLines,
                          StringValue(ppd, kDistinguishThinLinesKey, CFSTR("False")));
  if (din) CFRelease(din);
  if (dc) CFRelease(dc);
  // The values were set by code and not by a user's command, so the number fields are enabled or
  // disabled here directly.
  EnforceRelationships(context);
  return noErr;
}

// Every key is written; the document number only for a private job and the department code
// only with the switch on, "00000" otherwise, so that neither stays in the tickets and saved
// presets of jobs that do not use it.
OSStatus SyncTicketFromPane(OVK_PDEContextPtr context, PMPrintSession session) {
  // These four values are constant strings, so nothing has to be released on the early return
  // below.
  CFStringRef printMode = GetPrintMode(context->control_PrintMode);
  CFStringRef department = GetDepartmentCode(context->control_Department);
  CFStringRef blankPages = GetBlankPages(context->control_BlankPages);
  CFStringRef thinLines = GetDistinguishThinLines(context->control_DistinguishThinLines);
  CFMutableDictionaryRef ppd = nullptr;
  OSStatus err = GetPPDDict(session, &ppd);
  // Without a dictionary nothing has been written yet, so a failure leaves no half-updated ticket.
  if (err != noErr) return err;
  CFDictionarySetValue(ppd, kDeptCodeKey, department);
  CFDictionarySetValue(ppd, kPrintModeKey, printMode);
  CFDictionarySetValue(ppd, kBlankPageKey, blankPages);
  CFDictionarySetValue(ppd, kDistinguishThinLinesKey, thinLines);
  if (Is(printMode, CFSTR("Private"))) {
    SetIndividualDigitsInPPDFromTextField(context->control_DIN, kOVKDigitCount, kDINDigitKey, ppd);
  } else {
    // Zeros are written rather than the keys skipped, because digits from an earlier private job
    // could otherwise remain in the dictionary.
    SetDigitsInPPD(kZeroDigits, kOVKDigitCount, kDINDigitKey, ppd);
  }
  if (Is(department, CFSTR("True"))) {
    SetIndividualDigitsInPPDFromTextField(context->control_DC, kOVKDigitCount, kDCDigitKey, ppd);
  } else {
    SetDigitsInPPD(kZeroDigits, kOVKDigitCount, kDCDigitKey, ppd);
  }
  return noErr;
}

// --- Relationships ------------------------------------------------------------------------

void EnforcePrivatePrintModeRelationship(OVK_PDEContextPtr context) {
  // Disabling leaves the field's text in place, so the digits are there again when the user
  // returns to "Private". SyncTicketFromPane therefore goes by the mode and not by what the field
  // holds.
  if (Is(GetPrintMode(context->control_PrintMode), CFSTR("Private"))) {
    EnableControl(context->control_DIN);
  } else {
    DisableControl(context->control_DIN);
  }
}

void EnforceDepartmentCodeRelationship(OVK_PDEContextPtr context) {
  // The same rule for the department code: its field can be used only while the switch is at
  // "True", and keeps its text meanwhile.
  if (Is(GetDepartmentCode(context->control_Department), CFSTR("True"))) {
    EnableControl(context->control_DC);
  } else {
    DisableControl(context->control_DC);
  }
}

void EnforceRelationships(OVK_PDEContextPtr context) {
  EnforcePrivatePrintModeRelationship(context);
  EnforceDepartmentCodeRelationship(context);
}

// The timer passes the context as a bare pointer, so the context must outlive the timer.
void DelayedRelationshipCallback(CFRunLoopTimerRef, void* info) {
  EnforceRelationships(static_cast<OVK_PDEContextPtr>(info));
}

// Puts the check off to a later pass of the run loop. HandleRelationships runs before the
// command's normal handling, so reading the controls at once could still find the old choice.
void ScheduleRelationshipUpdate(OVK_PDEContextPtr context) {
  if (context->updateRelationshipsTimer) {
    // Further commands before the timer fires only move its date, so several quick changes lead to
    // one check.
    CFRunLoopTimerSetNextFireDate(context->updateRelationshipsTimer, CFAbsoluteTimeGetCurrent());
    return;
  }
  // No retain or release callbacks are given: the timer does not keep the context alive, and
  // Terminate has to stop it first.
  CFRunLoopTimerContext timerContext = {0, context, nullptr, nullptr, nullptr};
  // The interval of 86400 seconds, one day, makes this a repeating timer. A one-shot timer would
  // become invalid after firing and could not be set to a new date as above.
  CFRunLoopTimerRef timer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), 86400.0, 0, 0,
                                                 DelayedRelationshipCallback, &timerContext);
  // The field stays null on failure, so the next command tries to create the timer again.
  if (!timer) {
    CFLog(kCFLogLevelError, CFSTR("Relationship timer creation failed! Probably lack of memory."));
    return;
  }
  // The common modes let the timer fire in other registered modes too, not just in the default
  // one.
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
  context->updateRelationshipsTimer = timer;
}

OSStatus HandleRelationships(EventHandlerCallRef, EventRef, void* userData) {
  ScheduleRelationshipUpdate(static_cast<OVK_PDEContextPtr>(userData));
  return eventNotHandledErr;  // the command goes on to its normal handling
}

void AttachRelationshipHandlers(OVK_PDEContextPtr context) {
  const EventTypeSpec command = {kEventClassCommand, kEventCommandProcess};
  context->relationshipHandlerUPP = NewEventHandlerUPP(HandleRelationships);
  // Installed on the outer pane, where commands from the controls embedded in it arrive when
  // nothing further in has handled them.
  if (InstallEventHandler(GetControlEventTarget(context->control_InvisiblePane), context->relationshipHandlerUPP, 1,
                          &command, context, &context->relationshipEventRef) != noErr) {
    DisposeEventHandlerUPP(context->relationshipHandlerUPP);
    // Both fields are null after a failure, so DetachRelationshipHandlers finds nothing to remove.
    context->relationshipHandlerUPP = nullptr;
    context->relationshipEventRef = nullptr;
  }
}

void DetachRelationshipHandlers(OVK_PDEContextPtr context) {
  // The handler goes before its function pointer, which it would otherwise still refer to.
  // Clearing the fields afterwards makes a second call do nothing.
  if (context->relationshipEventRef) RemoveEventHandler(context->relationshipEventRef);
  if (context->relationshipHandlerUPP) DisposeEventHandlerUPP(context->relationshipHandlerUPP);
  context->relationshipEventRef = nullptr;
  context->relationshipHandlerUPP = nullptr;
}

// --- Entry points -------------------------------------------------------------------------

OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* userOptionKind, CFStringRef* title,
                  UInt32* maxH, UInt32* maxV) {
  // Opens the nib's window only to learn the pane's size and title, then disposes of it;
  // Initialize opens another for the controls. An error does not end the function: the remaining
  // outputs are still filled in and the first error is returned.
  OSStatus err = noErr;
  if (title) *title = nullptr;
  OVK_PDEContextPtr ovk = CreateOVKContext();
  if (context) *context = ovk;
  if (!ovk) err = kPMInvalidPDEContext;
  WindowRef window = CreatePDEWindow();
  if (!window) {
    if (err == noErr) err = kPMInvalidPDEContext;
  } else {
    Rect bounds;
    OSStatus r = GetWindowBounds(window, kWindowContentRgn, &bounds);
    if (r == noErr) {
      if (maxH) *maxH = static_cast<UInt32>(bounds.right - bounds.left);
      if (maxV) *maxV = static_cast<UInt32>(bounds.bottom - bounds.top);
      // The title is a copy that passes to the caller.
      if (title) r = CopyWindowTitleAsCFString(window, title);
    }
    if (err == noErr) err = r;
    DisposeWindow(window);
  }
  if (creator) *creator = kOVKCreator;
  if (userOptionKind) *userOptionKind = CFSTR(kOVKUserOptionKind);
  return err;
}

OSStatus Initialize(PMPDEContext pdeContext, PMPDEFlags* flags, PMPDERef, ControlRef parentUserPane,
                    PMPrintSession session) {
  OVK_PDEContextPtr context = GetOVKContext(pdeContext);
  if (!context) return kPMInvalidPDEContext;
  // Refused before any control is looked up, so on a context fresh from Prologue control_PrintMode
  // stays null and later calls to Sync and GetSummaryText fail too.
  if (!IsPDENeededForThisPrinter(session)) return kPMInvalidPDEContext;
  context->updateRelationshipsTimer = nullptr;
  if (flags) *flags = 0;

  WindowRef window = CreatePDEWindow();
  if (!window) return kPMInvalidPDEContext;
  OSStatus err = MoveControlToPane(window, kOVKCreator, kOVKInvisiblePaneID, parentUserPane);
  if (err != noErr) {
    DisposeWindow(window);
    return err;
  }
  // The controls now live in the print dialog's window.
  WindowRef owner = GetControlOwner(parentUserPane);
  // The lookups go to the dialog's window, because the embedded pane has left the nib's window;
  // searching the old one would not find it.
  context->control_InvisiblePane = GetControlFromWindow(owner, kOVKCreator, kOVKInvisiblePaneID);
  context->control_PrintMode = GetControlFromWindow(owner, kOVKCreator, kOVKPrintModeID);
  context->control_DIN = GetControlFromWindow(owner, kOVKCreator, kOVKDINID);
  context->control_Department = GetControlFromWindow(owner, kOVKCreator, kOVKDepartmentID);
  context->control_DC = GetControlFromWindow(owner, kOVKCreator, kOVKDCID);
  context->control_BlankPages = GetControlFromWindow(owner, kOVKCreator, kOVKBlankPagesID);
  context->control_DistinguishThinLines = GetControlFromWindow(owner, kOVKCreator, kOVKDistinguishThinLinesID);
  DisposeWindow(window);
  // The later code uses these controls without testing each one, so a single missing control fails
  // the whole call.
  if (!context->control_InvisiblePane || !context->control_PrintMode || !context->control_DIN ||
      !context->control_Department || !context->control_DC || !context->control_BlankPages ||
      !context->control_DistinguishThinLines)
    return kPMInvalidPDEContext;

  // Loads the pane from the ticket. An error is kept for the return value, but the rules and
  // handlers below are attached all the same.
  err = Sync(context, session, true);
  // Each number field gets two independent rules, and a character must pass both: a sixth digit
  // stops at the length rule, a letter at the digit rule.
  context->constraintLength_DIN = AttachTextLengthConstraint(context->control_DIN, kOVKDigitCount);
  context->constraintLength_DC = AttachTextLengthConstraint(context->control_DC, kOVKDigitCount);
  context->constraintDigitOnly_DIN = AttachTextDigitOnlyConstraint(context->control_DIN);
  context->constraintDigitOnly_DC = AttachTextDigitOnlyConstraint(context->control_DC);
  AttachRelationshipHandlers(context);
  // Needed besides the call within Sync, which returns before that point when the ticket cannot be
  // read.
  EnforceRelationships(context);
  return err;
}

OSStatus Sync(PMPDEContext pdeContext, PMPrintSession session, Boolean reinitializePlugIn) {
  OVK_PDEContextPtr context = GetOVKContext(pdeContext);
  // A null control_PrintMode means Initialize has not got as far as the controls. Past this test,
  // true copies the ticket into the pane and false the pane into the ticket.
  if (!context || !context->control_PrintMode) return kPMInvalidPDEContext;
  return reinitializePlugIn ? SyncPaneFromTicket(context, session) : SyncTicketFromPane(context, session);
}

OSStatus GetSummaryText(PMPDEContext pdeContext, CFArrayRef* titleArray, CFArrayRef* summaryArray) {
  if (!titleArray || !summaryArray) return paramErr;
  *titleArray = nullptr;
  *summaryArray = nullptr;
  OVK_PDEContextPtr context = GetOVKContext(pdeContext);
  if (!context || !context->control_PrintMode) return kPMInvalidPDEContext;
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR(kOVKBundleIdentifier));
  // These callbacks make the arrays retain their strings, which the helpers count on when they
  // release their own copies.
  CFMutableArrayRef titles = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  CFMutableArrayRef summaries = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  OSStatus err = titles && summaries ? noErr : kPMGeneralError;
  // The title key DINTITLE goes with the print mode's line; DIN is the title of the digits below.
  if (err == noErr) err = AddItemLine(bundle, "DINTITLE", context->control_PrintMode, titles, summaries);
  // The digits are listed only for a private job, the same condition under which
  // SyncTicketFromPane writes them.
  if (err == noErr && Is(GetPrintMode(context->control_PrintMode), CFSTR("Private")))
    err = AddDigitsLine(bundle, "DIN", context->control_DIN, titles, summaries);
  if (err == noErr) err = AddItemLine(bundle, "BLANKPAGES", context->control_BlankPages, titles, summaries);
  if (err == noErr)
    err = AddItemLine(bundle, "DISTINGUISHTHINLINES", context->control_DistinguishThinLines, titles, summaries);
  if (err == noErr && Is(GetDepartmentCode(context->control_Department), CFSTR("True")))
    err = AddDigitsLine(bundle, "DC", context->control_DC, titles, summaries);
  // A failed line drops the whole summary, and the outputs stay null as set above. On success both
  // arrays pass to the caller.
  if (err != noErr) {
    if (titles) CFRelease(titles);
    if (summaries) CFRelease(summaries);
    return err;
  }
  *titleArray = titles;
  *summaryArray = summaries;
  return noErr;
}

// Nothing to do on either call: the pane's state is set up in Initialize and lasts until
// Terminate.
OSStatus Open(PMPDEContext) { return noErr; }
OSStatus Close(PMPDEContext) { return noErr; }

OSStatus Terminate(PMPDEContext pdeContext, OSStatus) {
  OVK_PDEContextPtr context = GetOVKContext(pdeContext);
  if (!context) return noErr;
  // The timer goes first, since it holds the bare context pointer and must not fire once the
  // context is freed.
  if (context->updateRelationshipsTimer) {
    CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), context->updateRelationshipsTimer, kCFRunLoopCommonModes);
    CFRunLoopTimerInvalidate(context->updateRelationshipsTimer);
    // Gives back the reference from CFRunLoopTimerCreate; removal from the run loop drops only the
    // loop's own.
    CFRelease(context->updateRelationshipsTimer);
    context->updateRelationshipsTimer = nullptr;
  }
  // A null rule is accepted, so this also works when Initialize stopped early and the fields are
  // still zero.
  DetachTextConstraint(context->constraintLength_DIN);
  DetachTextConstraint(context->constraintLength_DC);
  DetachTextConstraint(context->constraintDigitOnly_DIN);
  DetachTextConstraint(context->constraintDigitOnly_DC);
  DetachRelationshipHandlers(context);
  // Must come last, because the steps above read their handles from the context.
  DisposeOVKContext(context);
  return noErr;
}
