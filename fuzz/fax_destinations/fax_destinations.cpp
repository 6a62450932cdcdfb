// A fax destination file as the job start reads it: the list read from any bytes, its header
// lines (each one line, the counts those of the entries read), and the list written again
// and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../fuzz_root.h"
#include "destinations.h"
#include "job.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::size_t Count(const fax::RecipientNode& head, bool faxes) {
  std::size_t n = 0;
  for (const fax::RecipientNode* p = &head; p; p = p->next.get())
    if (p->record && (faxes ? p->record->fax != nullptr : p->record->mail != nullptr)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzroot::Profile("fax_destinations");  // the code pages of the machine's locale
  fax::RecipientNode head;
  const std::size_t entries = fax::DecodeDestinationFile(data, size, head, nullptr);
  const std::size_t faxes = Count(head, true), mails = Count(head, false);
  Check(entries == faxes + mails);

  std::string text;
  fax::WriteRecipientLines(head, text);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    Check(end != std::string::npos);
    for (std::size_t i = at; i < end; ++i) Check(static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != 0x7F);
    at = end + 2;
    ++lines;
  }
  Check(lines == entries + 2 + (entries ? 1 : 0));
  Check(text.find("FAX NUM=" + std::to_string(faxes) + "\r\n") != std::string::npos);
  Check(text.find("IFAX NUM=" + std::to_string(mails) + "\r\n") != std::string::npos);

  const std::vector<BYTE> again = fax::EncodeDestinationFile(head, false);
  fax::RecipientNode reread;
  Check(fax::DecodeDestinationFile(again.data(), again.size(), reread, nullptr) == entries);
  Check(fax::EncodeDestinationFile(reread, false) == again);
  return 0;
}
