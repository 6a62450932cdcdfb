// The document-properties merge, the device-mode conversion and the device capabilities.
#include <algorithm>
#include <cstring>
#include <vector>

#include "drvbase/job_text.h"
#include "drvbase/printer_info.h"
#include "drvbase/properties.h"
#include "faxdriver.h"
#include "sheet.h"
#include "win/compstui.h"
#include "win/errhandlingapi.h"
#include "win/winerror.h"
#include "win/winresource.h"
#include "win/winspool.h"

namespace fax {

namespace {

// One whole device mode in memory.
struct Devmode {
  // Starts as zeros, so a part that nobody fills is still defined. Public() and Private() work out
  // their pointers on each call and so stay right after the object is copied.
  std::vector<BYTE> bytes = std::vector<BYTE>(kDevmodeSize, 0);
  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  BYTE* Private() { return bytes.data() + kPublicSize; }
};

// Document properties without a sheet: the source chosen part by part, then copied into the
// output as far as cbOut reaches, never past it.
LONG MergeWithoutSheet(DOCUMENTPROPERTYHEADER* h) {
  // Each part comes from the caller's input if it passes its own check, else from the printer. A
  // valid public part with a foreign private part therefore keeps the caller's paper and copies
  // but takes the printer's fax settings.
  Devmode source;
  std::size_t public_size = kPublicSize;
  const bool with_input = (h->fMode & DM_IN_BUFFER) && h->pdmIn;
  bool public_from_input = false, private_from_input = false;
  if (with_input) {
    // The checks repair a copy, never the caller's input.
    std::memcpy(source.Public(), h->pdmIn, kPublicSize);
    if (CheckFaxPublicDevmode(source.Public())) {
      public_from_input = true;
      const BYTE* input_private = reinterpret_cast<const BYTE*>(h->pdmIn) + h->pdmIn->dmSize;
      // The extra size is tested first, so the signature is not read from an input that declares
      // no full private part.
      private_from_input = h->pdmIn->dmDriverExtra >= kPrivateSize && CheckFaxSignature(input_private);
      if (private_from_input) std::memcpy(source.Private(), input_private, kPrivateSize);
      // An accepted input has dmSize 220 or 4,088, and both give 220 here.
      public_size = std::min<std::size_t>(h->pdmIn->dmSize, kPublicSize);
    }
  }
  if (!public_from_input || !private_from_input) {
    Devmode printer;
    // The result is not needed: stored device mode or built defaults, either will do as the
    // source.
    GetPrinterFaxDevmode(h->hPrinter, printer.Public(), printer.Private());
    if (!public_from_input) std::memcpy(source.Public(), printer.Public(), kPublicSize);
    if (!private_from_input) std::memcpy(source.Private(), printer.Private(), kPrivateSize);
  }
  if (!(h->fMode & (DM_UPDATE | DM_COPY)) || !h->pdmOut) return 1;
  // An input with this extra size leaves the output untouched, although success is reported.
  if (with_input && h->pdmIn->dmDriverExtra == 2048) return 1;
  if (h->cbOut < public_size) return 1;
  // A short buffer gets the public part and as much of the private part as fits: cbOut 1000 gives
  // 220 plus 780 bytes.
  const std::size_t private_size = h->cbOut >= kDevmodeSize ? kPrivateSize : h->cbOut - public_size;
  auto* out = reinterpret_cast<BYTE*>(h->pdmOut);
  std::memcpy(out, source.Public(), public_size);
  std::memcpy(out + public_size, source.Private(), std::min(private_size, kPrivateSize));
  // The adjustments below write up to private offset 1660, which a cut private part may not reach.
  if (private_size < kPrivateSize) return 1;
  DEVMODEW* d = h->pdmOut;
  BYTE* p = out + public_size;
  std::int16_t resolution = 0;
  std::memcpy(&resolution, p + 160, 2);
  d->dmColor = 1;
  // The private part's resolution wins over whatever print quality the public part carried.
  d->dmPrintQuality = resolution;
  d->dmYResolution = resolution;
  // Clears the field bits together with the values below. These settings are fixed here, whatever
  // the caller asked for.
  d->dmFields &= ~(DM_COLOR | DM_DUPLEX | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE);
  d->dmICMMethod = 0;
  d->dmICMIntent = 0;
  d->dmDuplex = 0;
  std::memset(p + 1636, 0, 24);
  return 1;
}

}  // namespace

// Serves two kinds of caller. With `info` it is a property sheet callback, called once per reason,
// and the header comes from lParamInit; without it, `param` is the header itself and no window is
// shown.
LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  if (info) param = info->lParamInit;
  auto* h = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(param);
  if (info && info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) info->Flags &= static_cast<WORD>(~2u);
  if (!h) return -1;
  // A size query: the answer goes into cbOut as well as into the return value.
  if (h->fMode == 0 || !h->pdmOut) {
    h->cbOut = kDevmodeSize;
    return kDevmodeSize;
  }
  if (!info) return MergeWithoutSheet(h);
  if (!(h->fMode & DM_PROMPT)) return 1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      const LONG r = StartDocumentSheet(info, h);
      // The result is stored for the sheet's caller as well as returned.
      info->Result = static_cast<ULONG_PTR>(r);
      return r;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // UserData holds the sheet's context for its whole life; it is cleared after the release so
      // that no stale pointer is left behind.
      FreeFaxSheetContext(reinterpret_cast<FaxSheetContext*>(info->UserData));
      info->UserData = 0;
      return 1;
    default: return 1;
  }
}

// Passes no sheet info, so DM_PROMPT opens no window on this path.
LONG DocumentProperties(HANDLE printer, LPWSTR device_name, DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  DOCUMENTPROPERTYHEADER h = MakeDocumentPropertyHeader(printer, device_name, out, in, mode);
  return DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
}

BOOL ConvertDevMode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read before *size is overwritten. From here on the caller learns the needed 4,088 bytes
  // whatever the outcome, so a first call with a null `out` works as a size query.
  const bool fits = out && *size >= static_cast<LONG>(kDevmodeSize);
  *size = kDevmodeSize;
  if (!fits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Opened even when the input turns out valid, so an unknown printer name fails in both cases.
  HANDLE printer = OpenPrinterByName(printer_name, PRINTER_ACCESS_USE);
  if (printer == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  Devmode check;
  bool valid = false;
  if (in) {
    std::memcpy(check.Public(), in, kPublicSize);
    // The checks run on a copy because they may rewrite it. The sizes are then tested on the input
    // itself: 4,088 plus 0 passes after repair in the copy, but is refused here.
    valid = CheckFaxPublicDevmode(check.Public()) && in->dmSize == kPublicSize && in->dmDriverExtra == kPrivateSize &&
            CheckFaxSignature(reinterpret_cast<const BYTE*>(in) + kPublicSize);
  }
  if (valid) {
    // memmove, because `in` and `out` may be the same buffer. The input goes out as it came,
    // without the repairs made to the copy.
    std::memmove(out, in, kDevmodeSize);
  } else {
    Devmode defaults;
    // A 0 is not treated as an error: without the model description file the templates still make
    // up the output.
    BuildFaxDefaultDevmode(printer, printer_name, defaults.Public(), defaults.Private());
    std::memcpy(out, defaults.bytes.data(), kDevmodeSize);
  }
  ClosePrinter(printer);
  return TRUE;
}

// For capabilities that fill an array, a null `output` asks just for the number of entries.
// Callers ask first, allocate, then call again, so both calls must report the same count.
DWORD DeviceCapabilities(HANDLE printer, WORD capability, void* output) {
  auto* words = static_cast<std::int16_t*>(output);
  auto* points = static_cast<POINT*>(output);
  auto* texts = static_cast<WCHAR*>(output);
  switch (capability) {
    case DC_FIELDS: return kCapabilityFields;
    case DC_PAPERS:
      if (words)
        for (int i = 0; i < kFaxPaperCount; ++i) words[i] = kFaxPaperTable[i].code;
      return kFaxPaperCount;
    case DC_PAPERSIZE:
      if (points)
        for (int i = 0; i < kFaxPaperCount; ++i) points[i] = {kFaxPaperTable[i].width, kFaxPaperTable[i].length};
      return kFaxPaperCount;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
      // Width and length are reduced separately, so the pair need not be a real paper: the
      // smallest are 1400 (code 6) and 2100 (code 11), the largest 2970 and 4318.
      const bool min = capability == DC_MINEXTENT;
      std::int16_t w = kFaxPaperTable[0].width, l = kFaxPaperTable[0].length;
      for (const FaxPaper& p : kFaxPaperTable) {
        w = min ? std::min(w, p.width) : std::max(w, p.width);
        l = min ? std::min(l, p.length) : std::max(l, p.length);
      }
      // Width in the low word, length in the high word. The cast to 16 unsigned bits keeps a sign
      // from spreading into the other half.
      return static_cast<DWORD>(static_cast<std::uint16_t>(w)) | static_cast<DWORD>(static_cast<std::uint16_t>(l))
                                                                     << 16;
    }
    case DC_BINS:
      if (words) words[0] = 7;
      return 1;
    case DC_SIZE: return kPublicSize;
    case DC_EXTRA: return kPrivateSize;
    case DC_VERSION: return kSpecVersion;
    case DC_DRIVER: return kDriverVersion;
    case DC_BINNAMES:
    case DC_PAPERNAMES: {
      jobtext::DriverLibrary resources(printer, u"faxres.dll");
      if (!resources) return 0;
      const bool bins = capability == DC_BINNAMES;
      // The caller's array has fixed slots of 24 characters for a bin name and 64 for a paper
      // name.
      const std::size_t slot = bins ? 24 : 64;
      const int count = bins ? 1 : kFaxPaperCount;
      for (int i = 0; texts && i < count; ++i) {
        WCHAR* s = texts + static_cast<std::size_t>(i) * slot;
        // Zeroed first, so a string that cannot be loaded yields an empty name instead of leftover
        // memory.
        std::fill_n(s, slot, u'\0');
        LoadStringW(resources.get(), bins ? kBinName : kFaxPaperTable[i].name_id, s, static_cast<int>(slot));
      }
      return static_cast<DWORD>(count);
    }
    case DC_ENUMRESOLUTIONS:
      if (output) {
        LONG pair[2] = {600, 600};
        std::memcpy(output, pair, sizeof pair);
      }
      return 1;
    case DC_TRUETYPE: return 3;
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return 999;
    case DC_COLLATE: return 1;
    case DC_PERSONALITY:
      // Six characters and the terminator.
      if (texts) std::copy_n(u"PCL XL", 7, texts);
      return 1;
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: return 45;
    case DC_PRINTRATEUNIT: return 1;
    case DC_PRINTERMEM: {
      // The result of the read is ignored: if it fails, `memory` stays 0 and so does the answer.
      DWORD type = 0, memory = 0, needed = 0;
      GetPrinterDataW(printer, const_cast<LPWSTR>(u"Memory"), &type, reinterpret_cast<BYTE*>(&memory), sizeof memory,
                      &needed);
      return memory * 1024;
    }
    case DC_MEDIAREADY:
      if (texts) {
        // Follows the user's language, not the printer's trays.
        const std::u16string_view paper = GetDefaultPaperSize() == 1 ? u"Letter" : u"A4";
        std::copy(paper.begin(), paper.end(), texts);
        texts[paper.size()] = 0;
      }
      return 1;
    case DC_NUP:
      if (output) {
        // Seven values; the count returned below must change with this list.
        const DWORD nup[] = {1, 2, 4, 6, 8, 9, 16};
        std::memcpy(output, nup, sizeof nup);
      }
      return 7;
    default: return 0;
  }
}

}  // namespace fax
