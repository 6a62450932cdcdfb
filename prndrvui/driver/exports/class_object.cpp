// The driver's in-process server entry points: the print-ticket provider's class object and
// the unload answer.
#include "prndriver/provider.h"

#define PRNDRVUI_COM_API extern "C" __attribute__((visibility("default")))

PRNDRVUI_COM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return PrintTicketClassObject(rclsid, riid, ppv);
}

PRNDRVUI_COM_API HRESULT DllCanUnloadNow() { return PrintTicketCanUnloadNow(); }
