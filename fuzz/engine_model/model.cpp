// Fuzz target of the model data file reader: any bytes must load or fail cleanly, and a
// loaded model must link and answer lookups.
#include <cstddef>
#include <cstdint>

#include "prnengine/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CPalDataLayer layer;
  if (layer.LoadFromBytes(data, size)) {
    layer.LinkDecisionTables();
    for (auto& tab : layer.tabs)
      for (auto& c : tab->controls) {
        layer.GetControlTypeCode(c->id);
        layer.GetControlValueText(c->id, 1);
        std::vector<std::u16string> list;
        c->GetClients(list);
      }
    layer.GetPaperSizeHandler(u"");
    if (layer.GetStaplePJLInfo()) layer.GetStaplePJLInfo()->FindIndex(9);
  }
  return 0;
}
