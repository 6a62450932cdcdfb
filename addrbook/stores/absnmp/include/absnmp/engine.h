// The SNMP address-book engine's core: one fetch of a device's contact and group tables into
// the two exchange files, with the result codes of CreateEngineAB. The export runs Fetch on
// its worker thread behind the progress dialog; tests call it directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace absnmp {

// Results of a fetch (and of CreateEngineAB).
inline constexpr std::int32_t kFamilyDevice = 100;      // both lists read, a known device family
inline constexpr std::int32_t kControllerDevice = 101;  // the controller model answered
inline constexpr std::int32_t kBadAddress = -102;
inline constexpr std::int32_t kNoSession = -103;  // or a count failed for another reason
inline constexpr std::int32_t kFileFailed = -104;
inline constexpr std::int32_t kNoResources = -105;  // memory, dialog, worker, settings key
inline constexpr std::int32_t kCountTimedOut = -106;
inline constexpr std::int32_t kIncomplete = -107;  // neither list in full, or cancelled
inline constexpr std::int32_t kNoContactTable = -108;
inline constexpr std::int32_t kNoGroupTable = -109;

// The address-book settings key under HKEY_CURRENT_USER and the values the engine uses.
inline constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";
inline constexpr std::uint32_t kDefaultTimeoutCs = 300;
inline constexpr std::uint32_t kDefaultRetry = 5;
inline constexpr std::uint32_t kDefaultRetryIntervalMs = 500;

// Row counts beyond these are not a book the workstation can hold (2,000 contacts; 200
// groups of at most 400 members, one group row per membership): such a count is refused
// as unreadable rather than allocated and written out.
inline constexpr std::int32_t kMaxContactRows = 2000;
inline constexpr std::int32_t kMaxGroupRows = 200 * 400;

// The log file name, in the address-book data folder ("%USERPROFILE%\abviewer").
inline constexpr const char* kLogFileName = "ABVFaxSNMPLog.dat";

// How the address text is taken: an IPv6 literal when it holds at least two ':', else IPv4
// up to 15 characters, IPX from 16 to 21, nothing beyond.
enum class AddressKind { kNone, kIpv4, kIpv6, kIpx };
AddressKind ClassifyAddress(std::string_view text);

// The model check's answer from a sysObjectID text: 1 known family (…2.3.14, 15, 16, 18,
// 19, 20), -1 otherwise; `family_flag` is set to 1 for …2.3.21 and …2.3.24, to 0 for the
// other identifiers, and left as it is when none is found. Identifiers match whole
// sub-identifiers ("…2.3.14" is not found in "…2.3.140").
int ModelFromObjectId(std::string_view object_id, int* family_flag);

// What the worker reports to the progress dialog, and asks it.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void SetRange(std::int32_t upper) {}
  virtual void SetPosition(std::int32_t position) {}
  virtual bool Cancelled() { return false; }
};

// One whole fetch of the device at `address` (ANSI text, at most 43 characters are used),
// run on the calling thread. Not re-entrant: the engine's state is the process's.
std::int32_t Fetch(std::string_view address, Progress& progress);

// Forgets the state kept between fetches (the family flag, a log given up). The library
// calls it when it is loaded and unloaded, so that its state lasts exactly as long as it
// stays loaded, whether or not the system unmaps it.
void ResetEngineState();

// Process-wide guard of the engine's state: one fetch at a time per process.
class FetchGuard {
 public:
  FetchGuard();
  ~FetchGuard();
  FetchGuard(const FetchGuard&) = delete;
  FetchGuard& operator=(const FetchGuard&) = delete;
  bool owns() const { return owns_; }

 private:
  bool owns_;
};

}  // namespace absnmp
