// The print dialog's extension interface: the plug-in header, the entry table and its types.
#pragma once
#include <Carbon/Carbon.h>

#ifdef __cplusplus
extern "C" {
#endif

// Lays out the function table through which a print dialog drives an extension's pane. The dialog
// reaches it through the pointer at the start of the interface object. Prologue hands out the
// context that the later entries take; Initialize and Open follow, and Close and Terminate end the
// pane's life.
#define kPMPDEPrinterTypeIDStr "BDB091F4-E57F-11D3-B5CC-0050E4603277"
#define kPMPDEInterfaceIDStr "A996FD7E-B738-11D3-8519-0050E4603277"

typedef void* PMPDEContext;
typedef UInt32 PMPDEFlags;
typedef struct OpaquePMPDERef* PMPDERef;

typedef struct PMPlugInAPIVersion {
  UInt32 buildVersionMajor;
  UInt32 buildVersionMinor;
  UInt32 baseVersionMajor;
  UInt32 baseVersionMinor;
} PMPlugInAPIVersion;

typedef struct PMPlugInHeader {
  OSStatus (*Retain)(void* obj);
  // Takes the address of the caller's pointer, unlike Retain, so the callee is able to clear it.
  OSStatus (*Release)(void** objPtr);
  OSStatus (*GetAPIVersion)(void* obj, PMPlugInAPIVersion* version);
} PMPlugInHeader;

typedef struct PlugInIntfVTable {
  PMPlugInHeader plugInHeader;
  OSStatus (*Prologue)(PMPDEContext* context, OSType* creator, CFStringRef* userOptionKind, CFStringRef* title,
                       UInt32* maxH, UInt32* maxV);
  OSStatus (*Initialize)(PMPDEContext context, PMPDEFlags* flags, PMPDERef ref, ControlRef parentUserPane,
                         PMPrintSession session);
  OSStatus (*Sync)(PMPDEContext context, PMPrintSession session, Boolean reinitializePlugIn);
  // The two arrays run in parallel, a title and its summary at the same index, and the caller
  // releases both.
  OSStatus (*GetSummaryText)(PMPDEContext context, CFArrayRef* titles, CFArrayRef* summaries);
  OSStatus (*Open)(PMPDEContext context);
  OSStatus (*Close)(PMPDEContext context);
  OSStatus (*Terminate)(PMPDEContext context, OSStatus status);
} PlugInIntfVTable;

// What an interface object starts with.
typedef struct PlugInIntf { PlugInIntfVTable* vtable; } PlugInIntf;

#ifdef __cplusplus
}
static_assert(sizeof(PMPlugInAPIVersion) == 16, "four 32-bit numbers");
#endif
