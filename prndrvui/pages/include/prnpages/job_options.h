// The job options of the print-job panel and the store-to-box dialog that need the settings
// engine or the support libraries, kept apart from the class-library dialogs: the print modes
// a device offers, the scheduled time, the device's boxes and the box password check. The
// support libraries are found among the driver files by the model data's names and loaded for
// one call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

struct UIContext;
class CMediator;

inline constexpr int kPrintModeControl = 18693;
inline constexpr UINT kPublicBoxString = 4077;

// Print mode `mode` made unavailable in the state of the print-mode combo box; when no item
// stays selected the first available one (else the first item) is selected. The state is
// pushed into the combo box. 1, also when there is no such control.
int RemovePrintMode(CMediator* mediator, int mode);
// The device-options file's verdict on the print modes: 1 when the file was read and valid
// (the modes its "Rad..." keys give 0 are removed), else 0 with nothing removed.
int ApplyPrintModeAvailability(UIContext* context);

// The date-and-time picker of the model's date-and-time library on two 256-character buffers.
// -1 when the library or its export is missing, 0 when the model names no support libraries,
// else the picker's result; the stamp goes to the job, its copy and offset 1952 whatever the
// result, and the context's scheduled-time display text takes a non-empty display text.
int PickScheduleTime(UIContext* context, WCHAR* display, WCHAR* stamp);
// The current date and time into the two buffers; unchanged when the library is missing.
void CallGetCurrTime(UIContext* context, WCHAR* display, WCHAR* stamp);

// A box of the device's list: number and name as UTF-16, without control characters.
struct DeviceBox {
  std::u16string number, name;
};
// The device's boxes through the device-query library (printer on a network port only).
// 1 with `boxes` filled (possibly empty), 0 when the list could not be had. Every node the
// library hands out is freed once.
int ReadDeviceBoxes(UIContext* context, std::vector<DeviceBox>* boxes);
// Sets the context's box display text for the box of the job settings: "number:name" when the
// device lists that number with that name, else "Public Box". 1 when the list was read.
int LookUpSelectedBox(UIContext* context);

// The device's answer to the job settings' box password (see CStoreToStashfold): 0 accepted
// (the accepted password, without control characters, replaces the job's), 1 the user
// cancelled the library's own dialog, 2 a password of 1 to 4 characters (not asked), 3 no
// context, -1 the device or the library could not be asked.
int VerifyJobBoxPassword(UIContext* context);

// The text without characters below U+0020 and without U+007F: what a device hands out goes
// into the job header's lines.
std::u16string WithoutControlCharacters(std::u16string_view text);
// The text of a NUL-ended field of `size` units (all of it when no NUL).
std::u16string FieldText(const char16_t* field, std::size_t size);
// The same for a field of ANSI bytes, converted from the machine's ANSI code page.
std::u16string AnsiFieldText(const char* field, std::size_t size);
// Copies at most `size` - 1 units of `text` into the field and zero-fills the rest.
void SetField(char16_t* field, std::size_t size, std::u16string_view text);
