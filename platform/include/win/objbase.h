// The object model's calls: apartments, the task allocator, GUID texts, class objects and
// object creation from the registry (HKEY_CLASSES_ROOT\CLSID).
#pragma once

#include "win/objidl.h"
#include "win/unknwn.h"

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2
#define REGCLS_SUSPENDED 4

// --- Apartments. A thread joins one with CoInitializeEx (S_OK the first time, S_FALSE when
// it already has one of that kind, RPC_E_CHANGED_MODE for the other kind) and leaves it with
// one CoUninitialize per successful call. Object calls need it (CO_E_NOTINITIALIZED).
WINBASEAPI HRESULT CoInitialize(LPVOID pvReserved);
WINBASEAPI HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINBASEAPI void CoUninitialize();

// --- Task allocator: blocks that cross an interface (arrays, texts handed out).
WINBASEAPI LPVOID CoTaskMemAlloc(SIZE_T cb);
WINBASEAPI LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
WINBASEAPI void CoTaskMemFree(LPVOID pv);

// --- GUID texts: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex, 38 characters).
// The characters written including the terminating zero (39), or 0 when cchMax is too small.
WINBASEAPI int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The text in a task-allocator block.
WINBASEAPI HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
WINBASEAPI HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// A braced GUID text (either case), or a ProgID looked up under HKEY_CLASSES_ROOT;
// CO_E_CLASSSTRING for anything else. A null text gives CLSID_NULL.
WINBASEAPI HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// A braced GUID text only; E_INVALIDARG otherwise. A null text gives IID_NULL.
WINBASEAPI HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
WINBASEAPI HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
WINBASEAPI HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// --- Class objects and objects.
// A class object: one this process registered, else HKCR\CLSID\{clsid}\InprocServer32 (the
// library loaded by name, its DllGetClassObject asked), else a class the layer serves itself
// (CLSID_ShellLink, win/shlobj.h), else LocalServer32 (the program
// started with "-Embedding" until it registers its class object, or found running).
// REGDB_E_CLASSNOTREG when the class has no server of the kinds asked.
WINBASEAPI HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
// The class object's CreateInstance, then the class object released.
WINBASEAPI HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Registers a class object of this process: for CLSCTX_LOCAL_SERVER other processes of the
// same logon reach it; its calls run one at a time in the registering thread's message loop.
WINBASEAPI HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                         LPDWORD lpdwRegister);
WINBASEAPI HRESULT CoRevokeClassObject(DWORD dwRegister);
// Frees the in-process server libraries whose DllCanUnloadNow answers S_OK.
WINBASEAPI void CoFreeUnusedLibraries();

// The exports an in-process server library gives.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();
