// The in-process server library the object-model tests create objects from.
#pragma once

#include "win/objbase.h"

// {6F1A8B20-3C4D-4E5F-8A9B-0C1D2E3F4A5B}
inline constexpr CLSID CLSID_ComTest = {0x6F1A8B20, 0x3C4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
// {6F1A8B21-3C4D-4E5F-8A9B-0C1D2E3F4A5B}
inline constexpr IID IID_IAdder = {0x6F1A8B21, 0x3C4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};

struct IAdder : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
};

// Exported besides the class object: objects alive and locks held in the library.
using ComTestCountsFn = LONG (*)();
