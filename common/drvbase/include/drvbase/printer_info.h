// The spooler's printer information as both drivers read it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "win/winspool.h"

// Events of DrvPrinterEvent.
inline constexpr int kPrinterEventAddConnection = 1;
inline constexpr int kPrinterEventDeleteConnection = 2;
inline constexpr int kPrinterEventInitialize = 3;
inline constexpr int kPrinterEventDelete = 4;

// The heap copy of a printer's PRINTER_INFO_2W with its texts and device mode.
class PrinterInfo2Copy {
 public:
  explicit PrinterInfo2Copy(std::vector<BYTE> block) : block_(std::move(block)) {}
  PRINTER_INFO_2W* get() { return reinterpret_cast<PRINTER_INFO_2W*>(block_.data()); }
  PRINTER_INFO_2W* operator->() { return get(); }
  // True when the `size` bytes at `p` lie inside the copy.
  bool Holds(const void* p, std::size_t size) const {
    auto* b = static_cast<const BYTE*>(p);
    return b >= block_.data() && b <= block_.data() + block_.size() &&
           size <= static_cast<std::size_t>(block_.data() + block_.size() - b);
  }

 private:
  std::vector<BYTE> block_;
};

// A copy of the printer's level-2 information; null for a closed handle or a failed read.
std::unique_ptr<PrinterInfo2Copy> GetPrinterInfo2(HANDLE printer);
// The printer's driver name, at most 31 characters, into 32 characters (empty on failure).
void GetPrinterDriverName(HANDLE printer, WCHAR* driver_name);
// This computer's name (empty when it cannot be read).
std::u16string ComputerName();
// The name without a leading "\\<this computer>\" (any letter case); without it, the name
// is cut before ",Local" too. Other names are returned as they are.
std::u16string WithoutLocalComputer(std::u16string name);
