// The Pages text of edit 18105 ("3, 5b, (7,8)") read back into inserted sheets: pieces cut at
// blanks, each giving the next sheet; a piece with "(" is printed on both sides, one with "b"
// is blank, any other printed on one side; its number is the page (a pair gives its first).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct InsertedSheet {
  std::int16_t page = 0;
  std::uint8_t style = 1;  // 0 blank, 1 one side, 2 both sides
};

inline constexpr std::size_t kMaxInsertedSheets = 50;

// At most 50 sheets; a piece whose number is above `highest` is left out (a number too long
// for an int counts as above it); the rest of the text past the 50th sheet is ignored.
std::vector<InsertedSheet> ParsePagesText(std::u16string_view text, int highest);
