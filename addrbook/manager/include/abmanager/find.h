// The find dialog's export and the record the viewer passes it.
#pragma once

#include <cstdint>

namespace abmanager {

// Owned by the viewer; the four counts are copied back however the dialog ends.
struct FindContactRequest {
  std::int32_t nEntryCount;  // sections of the selection file; also the number of the next one
  std::uint8_t bFaxAllowed;
  std::uint8_t bMailAllowed;
  std::int32_t nMaxDestinations;
  std::int32_t nSelectedCount;
  std::int32_t nFaxCount;
  std::int32_t nMailCount;
};
static_assert(sizeof(FindContactRequest) == 24);

// Runs the find dialog; 0 searched only, 1 hits were added to the directory-results book,
// 2 hits were handed over as destinations. The hits are sorted by column `sort_column` + 1.
std::int32_t FindContact(std::uint8_t ascending, std::int32_t sort_column, FindContactRequest* request);

// True when every character is a single-byte space, a full-width katakana of code page 932
// (0x8340..0x8396 without 0x837F, only while the ANSI code page is 932), the long-vowel mark
// 0x815B or a full-width digit 0x824F..0x8258.
bool IsValidReading(const char* text);

}  // namespace abmanager
