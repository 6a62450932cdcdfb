// The plug-in's factory, its instance (IUnknown) and the extension's interface objects.
#include <cstdlib>

#include "ovk-source.h"

namespace {

// Callers get the instance as a plain pointer and find the function table through its first word,
// so vtable must stay the first member.
struct IUnknownInstance {
  IUnknownVTbl* vtable;  // points at vtableStorage
  IUnknownVTbl vtableStorage;
  CFUUIDRef factoryID;
  ULONG refCount;
};

// The same layout rule holds here: vtable comes first. The table is a separate allocation, which
// Release frees together with the object.
struct PrintQualityPlugInInterface {
  PlugInIntfVTable* vtable;  // a table of this object's own
  UInt32 refCount;
};

}  // namespace

static HRESULT QueryInterface(void* thisPointer, REFIID iid, LPVOID* ppv);
static ULONG IUnknownAddRef(void* thisPointer);
static ULONG IUnknownRelease(void* thisPointer);

static OSStatus Retain(void* obj) {
  if (obj) ++static_cast<PrintQualityPlugInInterface*>(obj)->refCount;
  return noErr;
}

// Clears the caller's pointer whatever the count, so the same variable cannot give a reference
// back twice. From a count of 2 the object lives on with 1; from 1 both allocations are freed.
static OSStatus Release(void** objPtr) {
  if (!objPtr || !*objPtr) return noErr;
  auto obj = static_cast<PrintQualityPlugInInterface*>(*objPtr);
  *objPtr = nullptr;
  if (obj->refCount <= 1) {
    std::free(obj->vtable);
    std::free(obj);
  } else {
    --obj->refCount;
  }
  return noErr;
}

static OSStatus GetAPIVersion(void*, PMPlugInAPIVersion* version) {
  if (version) {
    version->buildVersionMajor = 1;
    version->buildVersionMinor = 0;
    version->baseVersionMajor = 1;
    version->baseVersionMinor = 0;
  }
  return noErr;
}

// A failed allocation shows as a null *objPtr, not in the status, which is noErr either way;
// QueryInterface tests the pointer for that reason.
OSStatus CreatePlugInInterface(void** objPtr) {
  auto obj = static_cast<PrintQualityPlugInInterface*>(std::calloc(1, sizeof(PrintQualityPlugInInterface)));
  auto table = static_cast<PlugInIntfVTable*>(std::calloc(1, sizeof(PlugInIntfVTable)));
  if (!obj || !table) {
    std::free(obj);
    std::free(table);
    *objPtr = nullptr;
    return noErr;
  }
  obj->refCount = 1;
  obj->vtable = table;
  table->plugInHeader.Retain = Retain;
  table->plugInHeader.Release = Release;
  table->plugInHeader.GetAPIVersion = GetAPIVersion;
  table->Prologue = Prologue;
  table->Initialize = Initialize;
  table->Sync = Sync;
  table->GetSummaryText = GetSummaryText;
  table->Open = Open;
  table->Close = Close;
  table->Terminate = Terminate;
  *objPtr = obj;
  return noErr;
}

static HRESULT QueryInterface(void* thisPointer, REFIID iid, LPVOID* ppv) {
  if (!ppv) return E_NOINTERFACE;
  *ppv = nullptr;
  CFUUIDRef requested = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
  CFUUIDRef pde = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPMPDEInterfaceIDStr));
  HRESULT result = E_NOINTERFACE;
  // A request for IUnknown gives out the same instance and so costs one more reference. A request
  // for the dialog extension interface makes a fresh object that starts with its own count of 1
  // and leaves this instance's count alone.
  if (CFEqual(requested, IUnknownUUID)) {
    IUnknownAddRef(thisPointer);
    *ppv = thisPointer;
    result = S_OK;
  } else if (CFEqual(requested, pde)) {
    CreatePlugInInterface(ppv);
    result = *ppv ? S_OK : E_NOINTERFACE;
  }
  if (pde) CFRelease(pde);
  if (requested) CFRelease(requested);
  return result;
}

static ULONG IUnknownAddRef(void* thisPointer) {
  auto instance = static_cast<IUnknownInstance*>(thisPointer);
  return instance ? ++instance->refCount : 0;
}

static ULONG IUnknownRelease(void* thisPointer) {
  auto instance = static_cast<IUnknownInstance*>(thisPointer);
  // A count already at 0 is left alone, since the unsigned value would wrap around.
  if (!instance || instance->refCount == 0) return 0;
  if (--instance->refCount == 0) {
    // This call still needs the factory ID, so the ID is released only after it.
    CFPlugInRemoveInstanceForFactory(instance->factoryID);
    CFRelease(instance->factoryID);
    std::free(instance);
    return 0;
  }
  return instance->refCount;
}

// Answers only for the printer pane type; another type, or none, gives null. The new instance
// starts with one reference, which belongs to the caller.
extern "C" __attribute__((visibility("default"))) void* CreatePDEFactory(CFAllocatorRef, CFUUIDRef typeID) {
  CFUUIDRef pdeType = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPMPDEPrinterTypeIDStr));
  const bool wanted = typeID && CFEqual(typeID, pdeType);
  if (pdeType) CFRelease(pdeType);
  if (!wanted) return nullptr;
  auto instance = static_cast<IUnknownInstance*>(std::calloc(1, sizeof(IUnknownInstance)));
  if (!instance) return nullptr;
  instance->factoryID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kOVKFactoryIDStr));
  instance->vtableStorage._reserved = nullptr;
  instance->vtableStorage.QueryInterface = QueryInterface;
  instance->vtableStorage.AddRef = IUnknownAddRef;
  instance->vtableStorage.Release = IUnknownRelease;
  instance->vtable = &instance->vtableStorage;
  instance->refCount = 1;
  // Registers the instance with its factory, which keeps the plug-in's code loaded;
  // IUnknownRelease makes the matching removal.
  CFPlugInAddInstanceForFactory(instance->factoryID);
  return instance;
}
