// Closing and duplicating kernel handles.
#pragma once

#include "winerror.h"

WINBASEAPI BOOL CloseHandle(HANDLE hObject);
