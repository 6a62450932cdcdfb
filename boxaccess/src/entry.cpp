// The library's entry point: the library keeps no global state, so there is nothing to set
// up or tear down.
#include <win/windef.h>

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
