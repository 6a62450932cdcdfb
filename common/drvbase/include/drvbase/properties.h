// The document-properties call as both drivers answer it: the header their property-sheet
// entry point takes, without a sheet.
#pragma once

#include "win/wingdi.h"
#include "win/winddiui.h"

// The header of a document-properties call: the printer, its name, both device modes and the
// mode; cbOut is the input's dmSize when the mode has DM_IN_BUFFER and there is an input, else
// the 220 bytes of the public part.
DOCUMENTPROPERTYHEADER MakeDocumentPropertyHeader(HANDLE printer, LPWSTR device_name, DEVMODEW* out, DEVMODEW* in,
                                                  DWORD mode);
