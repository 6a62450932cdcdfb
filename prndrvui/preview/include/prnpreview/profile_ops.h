// What the profile panel asks of the settings when a profile is chosen (defined beside the
// profile handler, on the engine's side).
#pragma once

#include <string>

struct UIContext;

// Loads the profile at `path` into the sheet's settings.
void LoadProfileIntoSheet(UIContext* context, const std::u16string& path);
// The entries the user made for the current print mode (2 scheduled: the time texts and the
// time-chosen flag; 5 store to box: the box fields; 3 private: the private-print block) are
// cleared, so that a profile never brings job-specific entries along.
void ClearPrintModeEntries(UIContext* context);
// With a full watermark list (21 records besides the template) the watermark Add button
// (18235) is stored disabled and shown so.
void DisableWatermarkAddWhenFull(UIContext* context);
