// Local servers: not yet reachable from other processes.
#include "com_internal.h"

namespace plat::com {

HRESULT PublishLocalClass(REFCLSID, IUnknown*, DWORD, DWORD) { return S_OK; }
void WithdrawLocalClass(DWORD) {}
HRESULT GetLocalClassObject(REFCLSID, const std::u16string&, REFIID, void**) { return CO_E_SERVER_EXEC_FAILURE; }

}  // namespace plat::com
