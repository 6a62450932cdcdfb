// Helpers the pages, their panels and dialogs share: combo boxes filled from tables of string
// ids, lengths and decimal values parsed and formatted with the user's decimal separator (the
// context's DecimalSeparator), and a lightened colour. Lengths are kept in hundredths of a
// millimetre; edit boxes show millimetres or inches.
#pragma once

#include <cstdint>
#include <string>

#include "prndriver/combo_id.h"
#include "win/windef.h"

struct UIContext;

// True for the preview's picture and summary buttons (18180, 18181).
bool IsPreviewCommand(int command_id);
// True for the languages whose users measure in inches: English of the United States or
// Canada, French of Canada.
bool IsInchLanguage(LANGID language);
// Empties the combo box and adds the table's shown entries ("UNDEFINED" for a missing string).
void FillComboFromIdTable(HWND dialog, UIContext* context, int combo_id, ComboIdEntry* table, int32_t mask);
// The combo index of the first shown entry with `value`, else 0.
int ComboIndexFromValue(int32_t value, const ComboIdEntry* table);
// The value of the first entry shown at `combo_index`, else 0; -1 never matches.
int32_t ValueFromComboIndex(int combo_index, const ComboIdEntry* table);
int32_t StringIdFromComboIndex(int combo_index, const ComboIdEntry* table);

// Brightens a colour by the factor 1.083 (nothing on an 8-bit screen).
void LightenColor(BYTE* red, BYTE* green, BYTE* blue);

// The context's decimal separator (one or two characters), "." without a context or when it
// holds none.
std::u16string DecimalSeparatorText(const UIContext* context);
// A length typed in millimetres (`millimetres` 1, one decimal place) or inches (0, three
// places) in hundredths of a millimetre; a text that is no number gives 0. The integer part is
// read in 64 bits and the result clamped to the 32-bit range, so a huge number never wraps. A
// two-character separator counts whole, as in ParseDecimalValue ("210::5" is 21050 with "::").
int32_t ParseMeasurement(const WCHAR* text, const UIContext* context, int millimetres);
// A decimal value with at most two places in hundredths; negative values and texts that are no
// number give 0. A two-character separator counts whole ("3,,94" is 394 with ",,").
int32_t ParseDecimalValue(const WCHAR* text, const UIContext* context, int unused);
// Whole part and fraction (tenths of a millimetre, or thousandths of an inch) of a length in
// hundredths of a millimetre, of its absolute value, rounded.
void SplitHundredthsMm(int32_t value, int unit, int16_t* whole, int16_t* fraction);
// Whole part and fraction (one decimal or two) of a value in thousandths, rounded; 0 and 0 for
// a negative value.
void SplitThousandths(int32_t value, int one_decimal, int16_t* whole, int16_t* fraction);
// The value (thousandths of the shown unit) in the dialog item: one decimal for millimetres,
// two for inches.
void SetDlgItemMeasurement(HWND dialog, const UIContext* context, int item, double value, int millimetres);
// The value (thousandths of the shown unit) with two decimals.
std::u16string FormatMeasurement(const UIContext* context, double value);
// A length in hundredths of a millimetre: millimetres with one decimal, inches with three.
std::u16string FormatSignedMeasurement(const UIContext* context, int32_t value, int unit);
void SwapDoubles(double* a, double* b);
