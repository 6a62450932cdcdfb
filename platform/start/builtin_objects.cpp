// The layer's start: the object model learns the classes the layer serves in-process itself.
// A new built-in class adds one line here.
#include "com/builtin_classes.h"
#include "shell/shelllink.h"
#include "win/shlobj.h"

namespace {

__attribute__((constructor)) void RegisterBuiltinObjects() {
  plat::com::RegisterBuiltinClass(CLSID_ShellLink, &plat::shell::ShellLinkClassObject);
}

}  // namespace
