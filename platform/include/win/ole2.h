// Object linking's start and end calls, over the object model's apartments.
#pragma once

#include "win/objbase.h"
#include "win/oleauto.h"

// A single-threaded apartment for the calling thread (as CoInitializeEx).
WINBASEAPI HRESULT OleInitialize(LPVOID pvReserved);
WINBASEAPI void OleUninitialize();
// Puts an object into its running state: S_OK for every object here.
WINBASEAPI HRESULT OleRun(LPUNKNOWN pUnknown);
