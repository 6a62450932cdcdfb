// The user-interface toolbox calls the print-dialog extension makes, written for this build:
// windows from the bundle's interface file, controls, menus and event handlers; with the
// print system's calls (PrintCore/PrintCore.h).
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#include <PrintCore/PrintCore.h>

#ifdef __cplusplus
extern "C" {
#endif

// Mind the order when initialising: top, left, bottom, right, not x before y. Width is right -
// left and height bottom - top.
typedef struct Rect { SInt16 top; SInt16 left; SInt16 bottom; SInt16 right; } Rect;
// The reference types are pointers to structs left incomplete here, so callers can hold and pass
// them but not look inside.
typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;
// The same type as ControlRef, so the two mix without a cast.
typedef ControlRef HIViewRef;
typedef struct OpaqueMenuRef* MenuRef;
typedef struct OpaqueIBNibRef* IBNibRef;
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
// Returning eventNotHandledErr lets the event travel on to the embedding controls and the window;
// another result ends its way. userData is the pointer given at installation.
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef call, EventRef event, void* userData);
// Here a UPP is the plain function pointer itself.
typedef EventHandlerProcPtr EventHandlerUPP;
// Counts from 1 and is unsigned, so 0 names no item.
typedef UInt16 MenuItemIndex;
typedef SInt16 ControlPartCode;
typedef UInt32 ResType;
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef UInt32 WindowRegionCode;

// Both parts must match in GetControlByID; the same number under another signature is a different
// control.
typedef struct ControlID { OSType signature; SInt32 id; } ControlID;
typedef struct EventTypeSpec { UInt32 eventClass; UInt32 eventKind; } EventTypeSpec;
// Offsets count UTF-16 units from the start of the text, and equal ones mean a caret. Being 16
// bits wide, they reach no further than 32767.
typedef struct ControlEditTextSelectionRec { SInt16 selStart; SInt16 selEnd; } ControlEditTextSelectionRec;

// The constants are static so that each source including this header has its own copy and linking
// finds no duplicates.
static const OSStatus eventNotHandledErr = -9874;
static const OSStatus errUnknownControl = -30584;
static const OSStatus errDataNotSupported = -30583;
static const OSStatus errInvalidWindowRef = -5600;
static const OSStatus eventParameterNotFoundErr = -9870;
static const OSStatus memFullErr = -108;
enum { kWindowContentRgn = 33 };
enum { kControlEntireControl = 0 };
// The tag decides what the data buffer holds: for the string tag a CFStringRef itself, for the
// selection tag a ControlEditTextSelectionRec. Character codes put the first character in the
// highest byte, so 'cfst' is 0x63667374.
enum {
  kControlEditTextCFStringTag = 'cfst',
  kControlEditTextSelectionTag = 'sele',
};
// Kinds are numbered within their class: kEventRawKeyDown and kEventCommandProcess are both 1, so
// a handler serving both classes must check the class as well.
enum {
  kEventClassKeyboard = 'keyb',
  kEventClassCommand = 'cmds',
  kEventRawKeyDown = 1,
  kEventRawKeyRepeat = 2,
  kEventCommandProcess = 1,
  kEventParamKeyMacCharCodes = 'kchr',
  typeChar = 'TEXT',
};

// Nib references: the interface file named in the bundle's resources.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef* out);
// Builds a new window on each call, which the caller disposes of. The window keeps nothing of the
// nib, so the reference may be disposed of first.
OSStatus CreateWindowFromNib(IBNibRef nib, CFStringRef windowName, WindowRef* out);
void DisposeNibReference(IBNibRef nib);

// Windows.
OSStatus CreateNewWindow(UInt32 windowClass, UInt32 attributes, const Rect* contentBounds, WindowRef* out);
// Frees the window's controls as well, so ControlRefs and MenuRefs taken from it must not be used
// afterwards.
void DisposeWindow(WindowRef window);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* out);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* out);
OSStatus GetRootControl(WindowRef window, ControlRef* out);

// Controls.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* out);
OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* out);
OSStatus GetControlID(ControlRef control, ControlID* out);
Rect* GetControlBounds(ControlRef control, Rect* out);
// Embedded controls shift along with the control, though they are not resized.
void SetControlBounds(ControlRef control, const Rect* bounds);
// May move the control, with all that is embedded in it, to the container's window, which then
// owns it.
OSErr EmbedControl(ControlRef control, ControlRef container);
OSErr GetSuperControl(ControlRef control, ControlRef* out);
WindowRef GetControlOwner(ControlRef control);
SInt32 GetControl32BitValue(ControlRef control);
// Limits the value to the control's range and sends no event; a caller imitating a user's choice
// must send the command itself.
void SetControl32BitValue(ControlRef control, SInt32 value);
SInt32 GetControl32BitMaximum(ControlRef control);
MenuRef GetControlPopupMenuHandle(ControlRef control);
// Call with a null buffer to learn the size through actualSize. A string received this way is a
// new one, for the caller to release.
OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, size_t size, void* buffer,
                     size_t* actualSize);
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, size_t size, const void* data);
OSStatus EnableControl(ControlRef control);
OSStatus DisableControl(ControlRef control);
Boolean IsControlEnabled(ControlRef control);
OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* out);

// Menus.
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
Boolean IsMenuItemChecked(MenuRef menu, MenuItemIndex item);
// Sets *out to null before the item is checked, so a failed call leaves no stale reference behind.
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* out);
UInt16 CountMenuItems(MenuRef menu);

// Events.
EventTargetRef GetControlEventTarget(ControlRef control);
EventTargetRef GetWindowEventTarget(WindowRef window);
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
void DisposeEventHandlerUPP(EventHandlerUPP upp);
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* out);
OSStatus RemoveEventHandler(EventHandlerRef handler);
// The caller holds the new event and gives it up with ReleaseEvent once it has been sent.
OSStatus CreateEvent(CFAllocatorRef a, UInt32 eventClass, UInt32 kind, double when, UInt32 flags, EventRef* out);
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, size_t size,
                           const void* data);
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, size_t bufferSize, size_t* actualSize, void* data);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
void ReleaseEvent(EventRef event);
// Sends the event to the target, then to each embedding control and the window, while the
// handlers answer eventNotHandledErr.
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

#ifdef __cplusplus
}
// GetControlData and SetControlData copy the selection record as raw bytes, so its size must be
// the same on both sides. Two SInt16 make 4 bytes, four make 8, and two 32-bit fields make 8.
static_assert(sizeof(Rect) == 8 && sizeof(ControlID) == 8 && sizeof(ControlEditTextSelectionRec) == 4,
              "the toolbox's record sizes");
#endif
