// The rules of the Finishing tab and the Booklet Details dialog that need no window: the Pages
// text rebuilt from the insert table, and the typing, leaving and spin rules of the booklet
// margins. Margins are texts in the current unit with the context's decimal separator (one or
// two characters) and two decimals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "prndriver/devmode.h"

struct UIContext;

namespace finishing {

// The Pages text of the device mode's insert table (pages at 2540, styles at 2640), up to its
// first page 0 or its 50 entries: "3, 5b" for page 3 printed on one side and a blank page 5.
// Sheets printed on both sides become blank ones, in the table too. An entry of a damaged table
// (a page below 0, a style other than 0 to 2) adds nothing, not even its blank, so the text
// stays one the Pages parser reads whole.
std::u16string PagesTextOfInsertTable(const PrivateDevmode& block);

// A model limit of a margin (hundredths of an inch, as text) in the shown unit.
double MarginLimit(const UIContext* context, const std::u16string& limit_text, bool inches);

// The margin as it is typed: characters other than digits and the separator's removed; the
// previous text instead when the entry is over seven characters, has more than two digits
// before the separator or after it, a second separator, or exceeds `maximum` (in the shown
// unit). None when the typed text stands as it is.
std::optional<std::u16string> CorrectTypedMargin(const UIContext* context, std::u16string_view typed,
                                                 const std::u16string& previous, double maximum);

// The margin when its edit is left: the model's minimum text for an empty entry, the separator
// alone or an entry whose whole part is below the minimum's; else the entry with two decimals.
std::u16string MarginOnLeave(const UIContext* context, std::u16string_view text, const std::u16string& minimum_text);

// One spin step (scroll codes 0 and 2 up, 1 and 3 down; others none) of 0.01 inch or 0.1 mm,
// held within the limits; the new text.
std::u16string SteppedMargin(const UIContext* context, std::u16string_view text, int code, bool inches, double minimum,
                             double maximum);

// The margin converted between units: `to_inches` divides by 25.4, else multiplies; with two
// decimals.
std::u16string ConvertedMargin(const UIContext* context, std::u16string_view text, std::optional<bool> to_inches);

}  // namespace finishing
