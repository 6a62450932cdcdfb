// Opening the viewer: the launch values the window reads, the one-window-per-logon mutex with
// its probe message, the range test and the probe of the result path.
#pragma once

#include <cstdint>
#include <functional>

#include "win/windef.h"

namespace abviewer {

inline constexpr UINT kProbeMessage = 8060;
inline constexpr const char16_t* kMutexName = u"KORVATHABVmutex";
inline constexpr const char16_t* kWindowClass = u"{314274C6-3A59-48ec-9E6D-98167EB332A2}";
inline constexpr const char16_t* kFixedCaption = u"Korvath Norv AddressBook";
inline constexpr std::int32_t kMaxDestinationLimit = 400;

struct ViewerLaunchSettings {
  char szPrinterName[260];
  char szResultPath[260];
  std::int32_t nMaxDestinations;
  std::uint8_t bFaxAllowed;
  std::uint8_t bMailAllowed;
  std::uint8_t bLaunchFlagsGiven;
};
// The library's copy, empty and 0 at load.
ViewerLaunchSettings& LaunchSettings();

// Which entry was called: the oldest one probes the result path only with a printer name and
// takes no flags.
enum class EntryKind { kPlain, kWithFlags };

struct OpenRequest {
  EntryKind kind = EntryKind::kPlain;
  const char* printer_name = nullptr;
  std::int32_t max_destinations = 0;
  const char* result_path = nullptr;
  std::int32_t fax_allowed = 0;
  std::int32_t mail_allowed = 0;
  HWND parent = nullptr;
};

// Runs the main window modally on this thread (given the owner window).
using WindowRunner = std::function<void(HWND parent)>;

// The shared steps of the three entries: 1 in every case but -1 (a printer name with a
// maximum outside 0..400). `module` is the library's instance, where the private class is
// registered.
std::int32_t OpenViewer(const OpenRequest& request, HINSTANCE module, const WindowRunner& run);

// Sends the probe to every top-level window; the first that answers 8060 comes to the front,
// restored when minimised. False when none answered.
bool ActivateOpenViewer();

}  // namespace abviewer
