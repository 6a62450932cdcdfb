// Any bytes as the viewer's result file "FaxData" merged into the send page's list: the first
// two bytes give the maximum asked (0 to 400). Never more than asked nor than the bytes hold;
// the list stays well formed and round-trips through the destination file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../fuzz_root.h"
#include "sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzroot::Profile("fax_viewer_result");
  if (size < 2) return 0;
  const int maximum = (data[0] | data[1] << 8) % 401;
  const std::vector<BYTE> file(data + 2, data + size);
  fax::RecipientNode working;
  fax::AppendRecipient(working, fax::MakeFaxEntry(u"kept", u"1"), nullptr);
  std::vector<std::u16string> texts;
  const int added = fax::MergeViewerResult(file, maximum, working, &texts, u"SUB:", u"SID:");
  if (added < 0 || added > maximum || static_cast<int>(texts.size()) != added) std::abort();
  const std::size_t records = file.size() >= 8 ? (file.size() - 8) / fax::kMailRecordBytes : 0;
  if (static_cast<std::size_t>(added) > records) std::abort();
  std::size_t listed = 0;
  for (const fax::RecipientNode* n = &working; n; n = n->next.get())
    if (n->record) {
      if (!n->record->fax == !n->record->mail) std::abort();
      ++listed;
    }
  if (listed != static_cast<std::size_t>(added) + 1) std::abort();
  const std::vector<BYTE> encoded = fax::EncodeDestinationFile(working, true);
  fax::RecipientNode back;
  bool mark = false;
  if (fax::DecodeDestinationFile(encoded.data(), encoded.size(), back, &mark) != listed) std::abort();
  return 0;
}
