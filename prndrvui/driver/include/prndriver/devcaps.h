// What the printer can do (DrvDeviceCapabilities), device-mode conversion (DrvConvertDevMode)
// and the directory-service values the device sheet publishes: the print speed of the chosen
// model and the papers loaded in the device's trays.
#pragma once

#include <cstdint>
#include <string>

#include "win/windef.h"
#include "win/wingdi.h"

class CMediator;
struct UIContext;

// DrvDeviceCapabilities: a mediator for the call answers the capability.
DWORD DeviceCapabilities(HANDLE printer, LPCWSTR device, WORD capability, void* output, const DEVMODEW* devmode);
// The answer from the mediator's model; 0 without model data, paper list, capability part or
// defaults block. A null output writes nothing and the answer is the number of entries.
DWORD AnswerDeviceCapability(HANDLE printer, WORD capability, void* output, CMediator* mediator);

// DrvConvertDevMode: copies a valid 4,088-byte input, else the factory default, into the
// output; a size query answers FALSE with ERROR_INSUFFICIENT_BUFFER. The size becomes 4,088.
BOOL ConvertDevMode(LPCWSTR printer_name, const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode);

// The selected item index of the Configuration page's "Model Selection:" (control 2141),
// -1 when the page has no handler or nothing is selected.
int ModelSelectionIndex(CMediator* mediator);
// Pages per minute of a model value 0 to 4 (30, 28, 25, 23, 20), else `other`.
int PagesPerMinute(int model, int other);

inline constexpr std::size_t kMediaNameChars = 64;
// The names of the papers loaded in the trays of the printer's stored device configuration,
// in tray order and each once. With `output`, each name goes into the next zero-filled
// 64-character entry; with `printer_name`, the list is written as "printMediaReady" under the
// printer's "DsDriver" key (never created; a name with "\" writes nothing). A tray whose paper
// has no name lists nothing. The number of names.
int BuildMediaReadyList(CMediator* mediator, HANDLE printer, WCHAR* output, LPCWSTR printer_name);
// Cuts `name` at its first "-" and replaces it by the first paper name of the model that
// contains it (an empty name stays empty).
void NormalizeMediaName(CMediator* mediator, std::u16string& name);
// "printPagesPerMinute" and, when that was written, "printRate" for the context's model.
void PublishPagesPerMinute(UIContext* context);
