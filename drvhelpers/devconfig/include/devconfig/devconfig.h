// The device configuration library's core: the 864-byte configuration record that the
// printer driver user interface hands in, the device query that fills it (on a worker, with
// the progress dialog on the calling thread), and the job-monitor hand-off with the
// document monitor's registration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win/windef.h"

namespace devcfg {

// --- The configuration record: little-endian 32-bit integers at fixed offsets, no pointers.
inline constexpr std::size_t kRecordSize = 864;
inline constexpr std::size_t kPrinterNameSize = 260;  // offset 0, NUL-terminated ANSI
inline constexpr std::size_t kModelIndex = 264;
inline constexpr std::size_t kTrayCombination = 268;
inline constexpr std::size_t kOutputCode = 272;
inline constexpr std::size_t kOptionCode = 276;
inline constexpr std::size_t kMemorySize = 280;
inline constexpr std::size_t kPaperSizes = 284;  // int32[7]
inline constexpr std::size_t kMedia = 312;       // int32[7]
inline constexpr std::size_t kDuplex = 340;
inline constexpr std::size_t kAttributes = 344;  // int32[7]; slot 6 has none
inline constexpr std::size_t kFamily = 376;
inline constexpr std::size_t kLargeFeeder = 636;
inline constexpr std::size_t kReachable = 640;

std::int32_t GetField(const std::uint8_t* record, std::size_t offset);
void SetField(std::uint8_t* record, std::size_t offset, std::int32_t value);

// --- Mappings of the device's codes to the record's.
// 0 (Letter) for English (United States), English (Canada) and French (Canada), else 2 (A4).
int DefaultPaperSizeFor(LANGID language);
// Of the user's language (on the Windows 9x family its "Locale" text).
int DefaultPaperSizeCode();
int MapTrayPaperSize(int device_code, int tray_kind, int language_default);
int MapTrayMediaType(int device_code);
// The tray slot of a tray kind (0, 2 to 6), or -1 for a kind that is ignored.
int TraySlotOf(int tray_kind);
// The model index of the device's model text for the family; none for a family that has none.
std::optional<int> ModelIndexOf(int family, std::string_view model_text);
int OptionCodeOf(int device_value);
// Which of the tray rows 2, 5, 4 and 3 answered (4 to 11).
int TrayCombinationOf(bool row2, bool row5, bool row4, bool row3);

// --- The device query.
struct DeviceConfigQuery;
// The cancel event's name: the printer name with every "\" as "-".
std::string CancelEventName(std::string_view printer_name);
// The whole call: 1 filled, 0 failed, 2 cancelled. `module` holds the dialog and its texts.
int GetDeviceConfig(std::uint8_t* record, HANDLE printer, HINSTANCE module);
// The worker's query on its own (no dialog): 1 filled, 0 failed.
int QueryDeviceConfig(DeviceConfigQuery& query);

// --- The job-monitor hand-off.
inline constexpr std::size_t kTokenSize = 260;
struct MonitorCommand {
  std::string printer, submission_id;
  int family = 0;
};
// Printer name, submission id and family from "printer,id,family": exactly three tokens
// (empty ones between adjacent commas skipped), none longer than 259 characters.
std::optional<MonitorCommand> ParseMonitorCommand(std::string_view text);
// An id that names one registry key: not empty, no "\" and no control character.
bool IsUsableSubmissionId(std::string_view id);
inline constexpr const char* kMonitorEvent = "XQDOCMON_MONITOR_DOCUMENT";
inline constexpr const char* kSubmissionsKey = "Software\\Korvath-vrel\\Submissions";
void HandOverSubmission(const std::string& printer, const std::string& submission_id, int family);
// Creates or opens the key of the id and writes "Address", then "Printer"; false when the key
// could not be made (nothing written).
bool WriteSubmissionRecord(const std::string& printer, const std::string& submission_id, const std::string& address);
// The monitor entry's whole work on its command-line text.
void MonitorJob(const char* text);
// 1 and a new UUID text cut to size - 1 characters in a cleared buffer, or 0 (buffer untouched).
int GetSubmissionId(char* buffer, int size);

// --- The document monitor's registration.
int PnpPrinterDiscovery(const char* printer_name, HANDLE printer);
void RegisterObject();
// The folder of the monitor's components by the printer driver's version.
std::string GetDocMonFolder(HANDLE printer);
int GetPrinterDriverVersion(HANDLE printer);

}  // namespace devcfg
