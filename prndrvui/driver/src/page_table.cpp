// The page table of the property sheets: each sheet arranges its own copy; the last order
// asked for is remembered process-wide so that an unknown start page keeps it.
#include <mutex>

#include "prndriver/pages.h"
#include "prndriver/sheets.h"

namespace {

// By page index: title string and procedure.
struct PageKind {
  int32_t title_id;
  DLGPROC proc;
};
const PageKind kPages[8] = {
    {4517, BasicPageProc},  {4518, FinishingPageProc},     {4519, PaperHandlingPageProc},
    {4158, EffectPageProc}, {4175, ImageQualityPageProc},  {4520, OthersPageProc},
    {4198, FontsPageProc},  {4215, ConfigurationPageProc},
};

// Document page orders by start page (page indexes: 0 Basic, 1 Finishing, 2 Paper Handling,
// 3 Effect, 4 Image Quality, 5 Others).
using Order = std::array<int, 6>;
constexpr Order kOrders[6] = {
    {0, 1, 2, 4, 3, 5}, {1, 0, 2, 4, 3, 5}, {2, 0, 1, 4, 3, 5},
    {4, 0, 1, 2, 3, 5}, {3, 0, 1, 2, 4, 5}, {5, 0, 1, 2, 4, 3},
};

std::mutex g_order_lock;
Order g_last_order = kOrders[0];

PageTable TableOf(const Order& order) {
  PageTable t;
  std::size_t at = 0;
  for (int index : order) t.entries[at++] = {kPages[index].title_id, index, kPages[index].proc};
  for (int index : {6, 7}) t.entries[at++] = {kPages[index].title_id, index, kPages[index].proc};
  t.entries[at] = {};
  return t;
}

}  // namespace

PageTable DefaultPageTable() { return TableOf(kOrders[0]); }

int ArrangePageTable(PageTable& table, int start) {
  std::lock_guard<std::mutex> lock(g_order_lock);
  if (start < 0 || start > 5) {
    table = TableOf(g_last_order);
    return 0;
  }
  g_last_order = kOrders[start];
  table = TableOf(g_last_order);
  return 1;
}
