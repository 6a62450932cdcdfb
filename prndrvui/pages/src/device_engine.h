// The settings engine's side of the device sheet's tabs, kept apart from the class-library
// headers (the engine's model classes and the class library's object base share names).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "win/windef.h"

struct UIContext;

// The model's device-configuration and device-query library names and its family code; false
// without a mediator or model data.
bool DeviceLibraryNames(UIContext* context, std::u16string* config_library, std::u16string* query_library, int* family);
// After a fetched record was copied into the context: the memory in megabytes, the current
// SNMP and update states into the device information, page 109 (and page 155 when its handler
// exists) loaded from the records and pushed into their controls, the preview redrawn. 0 when
// page 109 has no handler.
int ReloadConfigurationPages(UIContext* context);
// Pages 109 and 155 take their states from the context's device information and configuration
// (the records the printer data held when the sheet started).
void LoadConfigurationPages(UIContext* context);
// The preview watcher repaints everything; `dialog` (when given) becomes the pane it paints.
void RedrawPreview(UIContext* context);
void SetPreviewDialog(UIContext* context, void* dialog);
// The automatic update's conditions on the states: 2135 selected and its stored state
// enabled, 18519 ticked. `*observer` tells whether 2135 has an observer at all.
bool AutoUpdateSelected(UIContext* context, bool* observer);
// The Drawer Settings handler saves page 155 into the records.
void SaveDrawerPage(UIContext* context);
// The factory-default block's TrueType option; false without a block.
bool DefaultTrueTypeOption(UIContext* context, std::int16_t* option);
