/*
 * Maps numeric setting ids to named registry values with defaults, and reads or writes them under
 * one key of the current user. Each access looks up the row by id, opens the key with just the
 * right it needs, transfers one value and closes the key again, so nothing is cached and a change
 * in the registry shows at the next read. Numbers fall back to the default in the row, texts to an
 * empty string. Writers report nothing to the caller, whether or not the value was stored.
 */
#include "docmon_settings.h"

#include <algorithm>
#include <cstring>

#include "win/winreg.h"

namespace disc {
namespace {

// Each row is id, registry value name and default. The ids are what callers pass, so they must
// stay unique and keep their meaning. They are not positions: 98 is followed by 101, so id 101
// sits at index 98. The names are the stored value names, and renaming one would cut it off from
// the data already saved under it.
constexpr DocMonSetting kRows[] = {
    {1, "DocMonRefresh", 30000},
    {2, "JobsViewRefresh", 10000},
    {3, "SummaryViewRefresh", 60000},
    {4, "StartUp", 1},
    {5, "NotifyOnJobComplete", 1},
    {6, "NotifyOnJobPrivateHeld", 1},
    {7, "NotifyOnJobProofHeld", 1},
    {8, "NotifyOnJobFaxComplete", 1},
    {9, "NotifyOnJobCancelled", 1},
    {10, "NotifyOnJobUnserviceable", 1},
    {11, "NotifyOnJobFaxFailed", 1},
    {12, "NotifyOnJobInvalidHeld", 1},
    {13, "NotifyOnPrinterPaperJam", 1},
    {14, "NotifyOnPrinterOffline", 1},
    {15, "NotifyOnPrinterPaperEmpty", 1},
    {16, "NotifyOnPrinterPaperFull", 1},
    {17, "NotifyOnPrinterCoverOpen", 1},
    {18, "NotifyOnPrinterRequiresAttn", 1},
    {19, "NotifyOnPrinterTonerLow", 1},
    {20, "NotifyOnPrinterTonerEmpty", 1},
    {21, "NotifyOnPrinterWasteTonerFull", 1},
    {22, "SubmissionTimeOutInMinutes", 10},
    {23, "DocMonEnabled", 1},
    {24, "NotifyByPopup", 1},
    {25, "NotifyByAudio", 0},
    {26, "DebugCriticalSections", 0},
    {27, "PrinterInfoPosX", -1},
    {28, "PrinterInfoPosY", -1},
    {29, "PrinterInfoWidth", 0},
    {30, "PrinterInfoHeight", 0},
    {31, "SnapAllColumns", 0},
    {32, "GodMode", 0},
    {33, "AutoSummaryResize", 1},
    {34, "UseFuzzyColumnDefaults", 1},
    {35, "CurrentJobsCol0", -1},
    {36, "CurrentJobsCol1", -1},
    {37, "CurrentJobsCol2", -1},
    {38, "CurrentJobsCol3", -1},
    {39, "CurrentJobsCol4", -1},
    {40, "CurrentJobsCol5", -1},
    {41, "CurrentJobsCol6", -1},
    {42, "CurrentJobsCol7", -1},
    {43, "CurrentJobsCol8", -1},
    {44, "CurrentJobsCol9", -1},
    {45, "PrivateJobsCol0", -1},
    {46, "PrivateJobsCol1", -1},
    {47, "PrivateJobsCol2", -1},
    {48, "PrivateJobsCol3", -1},
    {49, "PrivateJobsCol4", -1},
    {50, "PrivateJobsCol5", -1},
    {51, "PrivateJobsCol6", -1},
    {52, "PrivateJobsCol7", -1},
    {53, "PrivateJobsCol8", -1},
    {54, "PrivateJobsCol9", -1},
    {55, "ProofJobsCol0", -1},
    {56, "ProofJobsCol1", -1},
    {57, "ProofJobsCol2", -1},
    {58, "ProofJobsCol3", -1},
    {59, "ProofJobsCol4", -1},
    {60, "ProofJobsCol5", -1},
    {61, "ProofJobsCol6", -1},
    {62, "ProofJobsCol7", -1},
    {63, "ProofJobsCol8", -1},
    {64, "ProofJobsCol9", -1},
    {65, "ScheduledJobsCol0", -1},
    {66, "ScheduledJobsCol1", -1},
    {67, "ScheduledJobsCol2", -1},
    {68, "ScheduledJobsCol3", -1},
    {69, "ScheduledJobsCol4", -1},
    {70, "ScheduledJobsCol5", -1},
    {71, "ScheduledJobsCol6", -1},
    {72, "ScheduledJobsCol7", -1},
    {73, "ScheduledJobsCol8", -1},
    {74, "ScheduledJobsCol9", -1},
    {75, "FaxJobsCol0", -1},
    {76, "FaxJobsCol1", -1},
    {77, "FaxJobsCol2", -1},
    {78, "FaxJobsCol3", -1},
    {79, "FaxJobsCol4", -1},
    {80, "FaxJobsCol5", -1},
    {81, "FaxJobsCol6", -1},
    {82, "FaxJobsCol7", -1},
    {83, "FaxJobsCol8", -1},
    {84, "FaxJobsCol9", -1},
    {85, "BoxJobsCol0", -1},
    {86, "BoxJobsCol1", -1},
    {87, "BoxJobsCol2", -1},
    {88, "BoxJobsCol3", -1},
    {89, "BoxJobsCol4", -1},
    {90, "BoxJobsCol5", -1},
    {91, "BoxJobsCol7", -1},
    {92, "BoxJobsCol8", -1},
    {93, "BoxJobsCol9", -1},
    {94, "DiscoveryIsVirgin", 1},
    {95, "DiscoveryTimeoutInMilliseconds", 100},
    {96, "PrinterInfoOpen", 0},
    {97, "DoIpxDiscovery", 1},
    {98, "DoIpDiscovery", 1},
    {101, "DoIpDiscoveryUseSubnet", 1},
    {102, "DoIpDiscoveryRangeFrom", 0},
    {103, "DoIpDiscoveryRangeTo", 0},
    {104, "DoIpDiscoveryIPV6RangeFrom", 0},
    {105, "DoIpDiscoveryIPV6RangeTo", 0},
    {106, "JobActionExpirationInRefreshes", 10},
    {107, "SNMPTimeoutInHundredthOfASecond", 2000},
    {108, "SNMPRetries", 3},
    {109, "SNMPNoConnnectTimeoutInHundredthOfASecond", 1000},
    {110, "JobShowUnknownStateJobs", 0},
    {111, "MajorNetwareClientRequiredNT", 4},
    {112, "MinorNetwareClientRequiredNT", 60},
    {113, "MajorNetwareClientRequired9X", 3},
    {114, "MinorNetwareClientRequired9X", 10},
    {115, "ConnectionFailureTicks", 2},
    {116, "BoxJobsCol0Brackton", -1},
    {117, "BoxJobsCol1Brackton", -1},
    {118, "BoxJobsCol2Brackton", -1},
    {119, "BoxJobsCol3Brackton", -1},
    {120, "BoxJobsCol4Brackton", -1},
    {121, "BoxJobsCol5Brackton", -1},
    {122, "BoxJobsCol6Brackton", -1},
    {123, "BoxJobsCol7Brackton", -1},
    {124, "BoxJobsCol8Brackton", -1},
    {125, "BoxJobsCol9Brackton", -1},
};

// Size of the text buffer in bytes, terminator included.
constexpr DWORD kTextBytes = 260;

// Closes the key on every way out of the functions below, early returns included. It must not be
// copied, since both copies would close the same handle.
struct OpenKey {
  HKEY h = nullptr;
  ~OpenKey() {
    if (h) RegCloseKey(h);
  }
};

}  // namespace

// Points at the static table, which stays valid for the whole run and is not to be freed;
// DocMonSettingCount gives its length, as there is no end marker row.
const DocMonSetting* DocMonSettings() { return kRows; }
int DocMonSettingCount() { return static_cast<int>(sizeof kRows / sizeof kRows[0]); }

// A linear search, because the gap in the ids rules out indexing. The first row with the id wins,
// and an unknown id gives null, which the readers and writers check before use.
const DocMonSetting* FindDocMonSetting(int id) {
  for (const DocMonSetting& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

// An unknown id gives 0, which a caller cannot tell from a stored 0. For a known id, a missing
// key, a missing value or a failed query gives the default of the row.
std::int32_t ReadDocMonDword(int id) {
  const DocMonSetting* row = FindDocMonSetting(id);
  if (!row) return 0;
  OpenKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS) return row->fallback;
  // Read without regard to the stored type; a value longer than 4 bytes gives the default.
  unsigned char bytes[4] = {};
  // Passes the buffer size in and takes the stored size back. Data shorter than 4 bytes leaves the
  // rest of the zeroed buffer alone, so a single byte 5 reads as 5 on little-endian Windows.
  DWORD cb = sizeof bytes;
  if (RegQueryValueExA(key.h, row->name, nullptr, nullptr, bytes, &cb) != ERROR_SUCCESS) return row->fallback;
  std::int32_t value = 0;
  // Copied rather than cast, because a byte array need not be aligned for a 32-bit integer.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The default of the row plays no part here: each failure gives an empty text, the same as a
// stored empty one. With ranges_read false the registry is not touched at all.
std::string ReadDocMonText(int id, bool ranges_read) {
  const DocMonSetting* row = FindDocMonSetting(id);
  if (!ranges_read || !row) return std::string();
  OpenKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS &&
      RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS)
    return std::string();
  char buf[kTextBytes] = {};
  DWORD cb = kTextBytes;
  // Data longer than the 260-byte buffer makes the query fail, so an overlong text comes back
  // empty, not cut. The stored type is not asked for, so the bytes are taken as characters
  // whatever it is.
  if (RegQueryValueExA(key.h, row->name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS)
    return std::string();
  // A text stored without its terminator still ends inside the buffer.
  return std::string(buf, strnlen(buf, std::min<DWORD>(cb, kTextBytes - 1)));
}

// Stores the number as REG_DWORD, the 4 bytes ReadDocMonDword expects.
void WriteDocMonDword(int id, std::int32_t value) {
  const DocMonSetting* row = FindDocMonSetting(id);
  if (!row) return;
  OpenKey key;
  // Opens the key but does not create it: if it is missing, the value is dropped and later reads
  // go on giving the default.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_SET_VALUE, &key.h) != ERROR_SUCCESS) return;
  RegSetValueExA(key.h, row->name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void WriteDocMonText(int id, const std::string& text) {
  const DocMonSetting* row = FindDocMonSetting(id);
  if (!row) return;
  OpenKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocMonKey, 0, KEY_SET_VALUE, &key.h) != ERROR_SUCCESS) return;
  // REG_SZ data counts its terminator, hence size + 1; an empty text is stored as one zero byte.
  // ReadDocMonText takes at most 260 bytes, so texts of up to 259 characters can be read back.
  RegSetValueExA(key.h, row->name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

}  // namespace disc
