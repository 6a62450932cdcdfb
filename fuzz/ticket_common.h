// What the print-ticket fuzz targets share: mediator services without a printer, and the check
// of a device mode handed out by a conversion.
#pragma once

#include <cstdlib>
#include <cstring>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prndriver/bare_services.h"
#include "win/memoryapi.h"

namespace fuzzticket {

using BareContextServices = CBareContextServices;

// A handed-out device mode is whole: its sizes, only the driver's job-header prefix, a
// matching checksum. It is freed afterwards; anything else aborts.
inline void CheckAndFree(DEVMODEW* out, ULONG size) {
  if (!out || size != kDevmodeSize || out->dmSize != kPublicDevmodeSize) std::abort();
  BYTE* priv = reinterpret_cast<BYTE*>(out) + kPublicDevmodeSize;
  PrivateDevmode pd(priv);
  BYTE header[640] = {};
  WritePjlAreaPrefix(header);
  if (std::memcmp(pd.JobHeaderArea().data(), header, sizeof header) != 0) std::abort();
  const std::uint32_t checksum = pd.Checksum();
  pd.Checksum() = 0;
  if (ComputePrivateChecksum(priv) != checksum) std::abort();
  HeapFree(GetProcessHeap(), 0, out);
}

}  // namespace fuzzticket
