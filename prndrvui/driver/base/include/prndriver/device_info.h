// The printer's device-settings record and its device configuration record, as the context
// keeps them (the printer data that stores them: prndriver/printer.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "prndriver/devmode.h"

// The 40-byte device-settings record, stored as printer data "DeviceInfo" beside its 864-byte
// device configuration record ("PrinterData"). The record never carries an address: the
// configuration travels beside it in DeviceInfoBlock, and ConfigPointer is always 0, in memory
// and in what is stored.
struct DeviceInfo {
  std::uint32_t MemoryMB;       // 0: printer memory in megabytes
  BYTE reserved4[4];            // 4
  std::uint64_t ConfigPointer;  // 8: always 0
  std::int16_t AutoUpdate;      // 16: 1 "Update Automatically"
  std::int16_t SnmpEnabled;     // 18: 1 "Enable SNMP Communication"
  std::int16_t BoxStorage;      // 20: 1 when the device has box storage (GetBoxStatus answered non-zero)
  BYTE reserved22[6];           // 22
  std::int16_t TrueTypeOption;  // 28: the Fonts page's "True Type Options:" item
  std::int16_t OverrideSource;  // 30: 1 "Override Application Paper Source Settings"
  std::uint32_t IEPrintMode;    // 32
  BYTE reserved36[4];           // 36
};
static_assert(sizeof(DeviceInfo) == kDeviceInfoSize);
static_assert(offsetof(DeviceInfo, ConfigPointer) == 8);
static_assert(offsetof(DeviceInfo, AutoUpdate) == 16);
static_assert(offsetof(DeviceInfo, TrueTypeOption) == 28);
static_assert(offsetof(DeviceInfo, OverrideSource) == 30);
static_assert(offsetof(DeviceInfo, IEPrintMode) == 32);

// A DeviceInfo record with its device configuration record, as LoadDeviceInfo hands them out.
struct DeviceInfoBlock {
  DeviceInfo info{};
  std::array<BYTE, kDeviceConfigSize> config{};
};
