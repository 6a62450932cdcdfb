// Printer events and printer data: what the driver stores for a printer when the spooler
// initialises it or a client connects, the formats of those printer data values, and the small
// printer-access helpers the rest of the driver uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prndriver/device_info.h"
#include "prndriver/devmode.h"
#include "drvbase/printer_info.h"
#include "win/winspool.h"

class CMediator;
class CPaperSizeHandler;
class CMediaTypeInfo;
class XpiDescription;

// ---- printer access

// Opens a printer for the driver. "\\<this computer>\name" is shortened to "name" and cut at
// ",Local". Access denied is retried with PRINTER_ACCESS_USE; when that fails too the result
// is INVALID_HANDLE_VALUE. Any other failure gives null, and so does a name that would open
// the print server instead of a printer (empty, or "\\<computer>" alone).
HANDLE OpenPrinterForDriver(LPCWSTR printer_name, ACCESS_MASK desired_access);
// 1 when the printer's port reaches the device over the network: "LPT" and "COM" ports only
// without a trailing ':', never "FILE:" or "USB" ports, any other port unless it names
// "NulPort". 0 also when the printer information cannot be read.
int IsNetworkPort(HANDLE printer);
// Closes a handle OpenPrinterForDriver gave (null and INVALID_HANDLE_VALUE give FALSE).
BOOL ClosePrinterHandle(HANDLE printer);
// True for a handle OpenPrinterForDriver gave on success.
inline bool IsOpenPrinter(HANDLE printer) { return printer && printer != INVALID_HANDLE_VALUE; }

// The printer's device mode when both parts pass their checks, else the factory default built
// for the printer's name. 1 when the printer had a device mode at all; 0 also when the printer
// information cannot be read (nothing written then).
int GetCurrentOrDefaultDevmode(HANDLE printer, DEVMODEW* public_out, BYTE* private_out, CMediator* mediator);
// Makes the 4,088 bytes the printer's device mode (level 2, everything else kept).
BOOL SetPrinterDevmode(HANDLE printer, const BYTE* devmode);
// 0 when printer data can be written and read back (probe "Test123"), else 1.
int IsPrinterDataReadOnly(HANDLE printer);

// "FontSubs" and "FontSubAll", both the multi-string of `size_bytes` bytes.
BOOL StoreFontSubstitutions(HANDLE printer, const WCHAR* multi_string, DWORD size_bytes);

// "DeviceInfo" (exactly 40 bytes) and "PrinterData" (exactly 864 bytes) of the printer, else
// DefaultDeviceInfo. Null when neither can be had.
std::unique_ptr<DeviceInfoBlock> LoadDeviceInfo(HANDLE printer, CMediator* mediator);
// The defaults block's DeviceInfo and device configuration; null without a block.
std::unique_ptr<DeviceInfoBlock> DefaultDeviceInfo(HANDLE printer, CMediator* mediator);
// Writes "DeviceInfo" (with ConfigPointer 0), then "PrinterData"; 0 when either fails;
// then "Memory" and 1.
int StoreDeviceInfo(HANDLE printer, const DeviceInfoBlock& block);
// Reads "CustomSizes" whole into `out`; the number of whole 144-byte entries it holds (at most
// 20) when read, else 0 (`out` emptied).
int LoadCustomSizes(HANDLE printer, std::vector<BYTE>& out);

// ---- printer data values, built as bytes

inline constexpr std::size_t kCustomSizeEntries = 20;
inline constexpr std::size_t kCustomSizeEntrySize = 144;  // 16 size bytes, then a 64-unit UTF-16 name
inline constexpr std::size_t kCustomSizeNameOffset = 16;
inline constexpr std::size_t kMarginEntrySize = 54;
inline constexpr UINT kCustomPaperNameFirstId = 19796;  // "Custom Paper 1" .. 20: 19796 .. 19815

// "PaperSizes": per paper of the list, id, width, length (u16, tenths of a millimetre).
std::vector<BYTE> BuildPaperSizesValue(const CPaperSizeHandler* papers);
// "Margin": one portrait MarginEntry per paper, then one landscape entry per paper.
std::vector<BYTE> BuildMarginValue(const CPaperSizeHandler* papers);
// "MediaTypes": each name in the OEM code page with its zero (empty when it needs more than
// 128 bytes), then one more zero.
std::vector<BYTE> BuildMediaTypesValue(const CMediaTypeInfo& media);
// "CustomSizes": 20 entries named by strings 19796 to 19815 of `resources` (null: empty names).
std::vector<BYTE> BuildCustomSizesValue(HMODULE resources);

// ---- printer events

// "FontSubs" and "FontSubAll" from the model description: nothing is written without font
// records, two zero characters for an empty list. False when a write fails.
bool StoreFontSubsFromXpi(HANDLE printer, const XpiDescription* description);

// Stores the printer's printer data values (see the driver's documentation for the order);
// 1 when every step succeeded; a failing step ends it, leaving the values written so far.
int InitPrinterData(HANDLE printer, CMediator* mediator);
// The initialise event: the default device mode with its checksum, "DefName", InitPrinterData.
BOOL OnPrinterInitialize(LPCWSTR printer_name);
// The connection-added event's printer data work (the SNMP library copy is separate).
void OnConnectionAdded(HANDLE printer);
// Copies the driver file named exactly "snmpbase6.dll" (compared without regard to case) into
// the system folder; FALSE when the printer's driver files have none or the copy fails.
BOOL CopySnmpLibraryToSystem(HANDLE printer);
void RegisterNetworkInstall(LPCWSTR printer_name);
void UnregisterNetworkInstall(LPCWSTR printer_name);
// On a cluster node, clears the attributes of the printer driver's files in the cluster's
// driver folders.
void ResetClusterDriverFiles(HANDLE printer);
// The printer-deleted event's clean-up: the rendered files named by records 0 to n - 1 of the
// user's watermark list are deleted (the list file stays).
void DeleteRenderedFilesOfList(HANDLE printer);
// DrvPrinterEvent's body.
BOOL HandlePrinterEvent(LPCWSTR printer_name, int event, DWORD flags, LPARAM parameter);

// The semaphore name of a printer: the name with every "\" turned into "/".
std::u16string NetworkInstallSemaphoreName(std::u16string_view printer_name);
