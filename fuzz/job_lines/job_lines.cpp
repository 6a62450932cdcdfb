// The header's line writers that need no dialog: any device mode in; every line they write is
// "@PJL " ... CR LF with no other control character.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../job_sheet/job_mediator.h"
#include "prndriver/job_lines.h"
#include "prndriver/uicontext.h"

namespace {

void CheckLines(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) std::abort();
    if (text.compare(at, 5, "@PJL ") != 0) std::abort();
    for (std::size_t i = at; i < end; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == 0x7F) std::abort();
    }
    at = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMediator& m = jobfuzz::Mediator();
  DevmodeBuffer d;
  jobfuzz::FillDevmode(d, data, size);
  PrivateDevmode pd = d.Private();
  std::string text;
  // No printer: the device settings come from the factory defaults.
  const HANDLE printer = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xFEED));
  if (!WriteJobOptionLines(text, d.Public(), printer, &m)) std::abort();
  if (!WritePrintQualityLines(text, d.Public(), printer, &m)) std::abort();
  UIContext context;
  context.PublicDevmode = d.Public();
  context.PrivateDevmode = d.PrivateBytes();
  context.DriverBlock = d.PrivateBytes() + kDriverBlockOffset;
  context.Mediator = &m;
  // The dialogs are left out: a box job writes its lines as after a confirmed store-to-box
  // dialog, and a private job is one under user accounts (which shows no dialog). The resource
  // library is only used by the dialogs, which this run never opens.
  const HMODULE resources = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(1));
  if (pd.PrintMode() == 5) {
    const std::size_t before = text.size();
    if (!WriteBoxJobLines(text, context.DriverBlock) && text.size() != before) std::abort();
  } else {
    WritePrintModeLines(text, &context, context.DriverBlock, resources, 1);
  }
  CheckLines(text);
  return 0;
}
