// The Configuration tab's question to the device: the device-configuration library's
// GetXQ3DeviceCfg, with the device-query library's box status before it.
#pragma once

#include <memory>

#include "win/windef.h"

struct UIContext;

// 1 with `*record` a new 864-byte configuration record in the driver's terms (the caller owns
// it), else 0 with `*record` empty. The messages go over `owner`: 4256 when the library cannot
// be loaded, 4258 when the device could not be asked; none when the user cancelled the
// library's progress dialog or the library lacks the export. The box flag of the device
// information follows the box status whenever the query ran.
int QueryDeviceConfiguration(UIContext* context, HWND owner, std::unique_ptr<BYTE[]>* record);
