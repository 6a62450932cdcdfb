// mfpquerysvr.exe: the device-check automation server.
#include "mfpquerysvr/module.h"
#include "win/processthreadsapi.h"

int main() { return mfpsvr::RunServer(GetCommandLineW()); }
