// The fields every record of the rendering kit's job calls holds at the same offsets (packed,
// little-endian, 8-byte pointers), read and written through a byte view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drvbase/byteview.h"
#include "win/windef.h"

// The fields the three records share at the same offsets.
class JobRecordView {
 public:
  explicit JobRecordView(BYTE* bytes) : p_(bytes) {}
  BYTE* data() const { return p_; }
  DRVBASE_FIELD(std::uint16_t, Size, 0)
  DRVBASE_FIELD(std::uint64_t, PrinterName, 2)  // the printer's UTF-16 name
  DRVBASE_FIELD(std::uint64_t, Printer, 10)     // the open printer handle
  DRVBASE_FIELD(std::int32_t, JobId, 18)
  DRVBASE_FIELD(std::uint64_t, JobContext, 22)  // the driver's JobContext

  HANDLE PrinterHandle() const { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(Printer().get())); }
  void SetPrinterHandle(HANDLE h) const { Printer() = reinterpret_cast<std::uintptr_t>(h); }

 protected:
  BYTE* p_;
};

