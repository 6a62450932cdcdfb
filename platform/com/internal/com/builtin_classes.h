// Classes the layer serves in-process itself (the shell link, ...). The layer's start hands
// them over when the library loads (start/builtin_objects.cpp); CoGetClassObject asks such a
// class's function when HKCR\CLSID\{clsid} names no InprocServer32 library.
#pragma once

#include "win/objbase.h"

namespace plat::com {

void RegisterBuiltinClass(REFCLSID clsid, LPFNGETCLASSOBJECT get_class_object);

}  // namespace plat::com
