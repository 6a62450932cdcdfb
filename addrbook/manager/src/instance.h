// The manager library's module handle, for its dialog templates.
#pragma once

#include "win/windef.h"

namespace abmanager {

void SetManagerInstance(HINSTANCE instance);
HINSTANCE ManagerInstance();

}  // namespace abmanager
