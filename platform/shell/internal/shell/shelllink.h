// The shell's in-process objects, handed to the object model's table of built-in classes
// by the layer's start (start/builtin_objects.cpp).
#pragma once

#include "win/unknwn.h"

namespace plat::shell {

// DllGetClassObject of the shell link class (CLSID_ShellLink): its class object, which lives
// for the process.
HRESULT ShellLinkClassObject(REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace plat::shell
