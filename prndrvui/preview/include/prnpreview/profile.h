// Settings profiles: INI-syntax files written and read only through the platform's
// private-profile calls. A profile holds "[ValidProfile] Valid=1", one section per control
// (named by its id, key equal to the section) with the control's state text, and the settings
// no control carries (image and colour settings, the selected watermark and overlay, twin
// colour, custom margins, store to box and the inserted-page tables), in that order.
//
//   CDriverProfileHandler profile;              // holds no data
//   profile.SaveProfile(context, path);         // the whole sheet's settings
//   if (profile.IsValidProfile(path)) profile.LoadProfile(path, context);
//
// A save is written to a temporary file beside the profile (a copy of the old one, so the
// sections the writer does not write stay) and moved into place when complete: a save that
// fails part-way leaves the old profile. Control 1006 (the department code) is never written.
// Only the controls whose model description carries profile flag 1 are restored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "prnengine/neighbours.h"
#include "win/windef.h"

struct UIContext;

inline constexpr char16_t kShippedProfileName[] = u"prndrvpr.gps";

class CDriverProfileHandler final : public CProfileHandler {
 public:
  // 1 when the file opens (no sharing), is not empty and its "Valid" reads as a number other
  // than 0.
  int IsValidProfile(const std::u16string& path) override;
  // 1 when the whole profile was written and moved into place, else 0 (the old file stays).
  int SaveProfile(UIContext* context, const std::u16string& path);
  void LoadProfile(const std::u16string& path, UIContext* context) override;
  void SelectSavedWatermark(const std::u16string& path, UIContext* context) override;
  // 1 when a watermark selection was applied; 0 without a mediator or a live combo box.
  int SelectSavedWatermarkResult(const std::u16string& path, UIContext* context);
  // Selects the item of the overlay combo box (18005, items 0 to 20) equal to "Overlay Names",
  // else item 0; 0 without a mediator, an observer or a live combo box.
  int LoadOverlayName(const std::u16string& path, UIContext* context) override;
  // The five custom-margin keys; an output is written only when its key holds a value. 1.
  int ReadCustomMargins(std::int16_t* left, std::int16_t* right, std::int16_t* top, std::int16_t* bottom,
                        std::int16_t* unit, const std::u16string& path);
};

// The number a profile value reads as: blanks, a sign and the digits up to the first other
// character; no digit reads as 0; a number too wide keeps its low 32 bits.
std::int32_t ProfileNumber(std::u16string_view text);

// Clears a read-only attribute of an existing file, then saves the current settings; 1 when
// saved, 0 without a context, when the file stays read-only or the save failed.
int SaveProfileFile(UIContext* context, const std::u16string& path);

// The driver's mediators make this profile handler (a new one each call).
std::unique_ptr<CProfileHandler> MakeDriverProfileHandler();
