// The entry of a combo id table: the tables that fill a combo box from string ids and map
// its items to setting values.
#pragma once

#include <cstdint>

// One entry of a combo id table; a string id of 0 ends the table.
struct ComboIdEntry {
  int32_t combo_index;  // written by FillComboFromIdTable: the entry's index, -1 when left out
  int32_t mask;         // shown when the caller's mask shares a bit; -1 always shown
  int32_t string_id;
  int32_t value;
};
