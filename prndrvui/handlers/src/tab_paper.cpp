// The tab-paper dialog's handler (122): the two tab stocks' media, tab extension, image shift
// and unit, between the dialog, the job settings and the device mode.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "page_common.h"
#include "prndriver/measure.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"

using namespace handler_detail;

namespace {

constexpr int kMedia = 18271, kExtension = 18704, kShift = 18533, kInches = 19818, kMillimetres = 19819;
constexpr int kPrintPaper = 18050, kLetterTab = 266, kA4Tab = 267;
// These are the numbers kept in the unit fields of both the job settings and the device mode.
constexpr std::uint32_t kUnitInches = 2, kUnitMillimetres = 1;

// The set index of a tab paper (0 letter tab, 1 A4 tab), -1 for any other paper.
int SetOf(int paper) { return paper == kLetterTab ? 0 : paper == kA4Tab ? 1 : -1; }

// The paper box is read through the handler of page 101, and through the calling page only if that
// handler is absent. The mediator must not be null.
int PrintPaper(CMediator* m, const CInterfaceHandler& self) {
  CInterfaceHandler* basic = m->GetInterfaceHandler(101);
  return (basic ? *basic : self).GetDynamicComboValue(kPrintPaper);
}

}  // namespace

namespace {

// Only the ASCII digits count, because the parser computes a digit's value by subtracting u'0'.
bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }
// What ends the decimals: the end of the text, a tab, line feed, carriage return or blank.
bool EndsNumber(char16_t ch) { return ch == 0 || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' '; }
// The white space wcstol skips.
bool IsSpace(char16_t ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }

// Widens each character by itself, which is correct for the digits, signs and points printed here
// but not for multibyte text.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

}  // namespace

// Reads a measurement as thousandths of its unit: with a point as separator, "1.25" gives 1 * 1000
// + 200 + 50 = 1250. Text that does not start with a number, or has something other than a
// separator or white space after it, gives 0. A caller cannot tell such input from a real zero.
int CPdPrimaryTabDlg::ParseThousandths(std::u16string_view text, const UIContext* c) {
  if (!c) return 0;
  const std::u16string separator = DecimalSeparatorText(c);
  // Reading past the end yields a zero character, which ends every scan below, so the loops need
  // no length tests.
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : u'\0'; };
  std::size_t i = 0;
  while (IsSpace(at(i))) ++i;
  bool negative = false;
  if (at(i) == u'+' || at(i) == u'-') negative = text[i++] == u'-';
  // One more than the largest result. Capping at each digit keeps the 64-bit sum from overflowing
  // however long the text is, and the last line then reduces it to INT32_MAX.
  constexpr std::int64_t kPastRange = std::int64_t{INT32_MAX} + 1;
  std::int64_t whole = 0;
  const std::size_t digits_from = i;
  for (; IsDigit(at(i)); ++i) whole = std::min(whole * 10 + (text[i] - u'0'), kPastRange);
  // Without digits nothing was read and the rest is the whole text, as wcstol leaves it.
  const std::size_t rest = i > digits_from ? i : 0;
  if (i == digits_from) whole = 0;
  std::int64_t decimals = 0;
  if (at(rest) == separator[0]) {
    // The weights 100, 10 and 1 admit three decimals; further ones are ignored. Only the
    // separator's first character was compared, so with two characters an extra step of weight
    // 1000 passes over the second one.
    int multiplier = separator.size() == 1 ? 100 : 1000;  // the separator has one or two characters
    for (std::size_t k = rest + 1; multiplier > 0; ++k, multiplier /= 10) {
      const char16_t ch = at(k);
      // A character that neither is a digit nor ends the number discards the decimals so far, but
      // the scan goes on: "1.2x5" gives 1005.
      if (IsDigit(ch)) decimals += (ch - u'0') * multiplier;
      else if (EndsNumber(ch)) multiplier = 0;
      else decimals = 0;
    }
  } else if (!EndsNumber(at(rest))) {
    return 0;
  }
  if (negative && whole > 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(whole * 1000 + decimals, INT32_MAX));
}

std::u16string CPdPrimaryTabDlg::FormatThousandths(const UIContext* c, double thousandths) {
  const double cut = std::trunc(thousandths);
  // The fraction is cut off, not rounded. Negative values and NaN fail the comparison and become
  // 0, and large values are capped before the cast, which would otherwise be undefined.
  const int v = cut > 0 ? static_cast<int>(std::min(cut, double{INT32_MAX})) : 0;
  // From 30 whole units upwards the decimals are shown as zeros: 1250 becomes 1 and 250, while
  // 30500 becomes 30 and 000.
  const int whole = v / 1000, decimals = whole >= 30 ? 0 : v % 1000;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", decimals);
  return DecimalText(whole) + DecimalSeparatorText(c) + Ascii(digits);
}

std::u16string CPdPrimaryTabDlg::FormatDecimalText(const UIContext* c, double value) {
  // Large enough for any finite double, whose whole part can have 309 digits.
  char printed[512];
  std::snprintf(printed, sizeof printed, "%.3f", value);
  const std::string text(printed);
  const std::size_t point = text.find('.');
  // The whole part is limited to nine characters, a minus sign included. Unlike FormatThousandths
  // this text is rounded by the printing: 12.3456 gives 12 and 346.
  const std::string whole = text.substr(0, std::min<std::size_t>(point, 9));
  const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1, 3);
  return Ascii(whole.c_str()) + DecimalSeparatorText(c) + Ascii(decimals.c_str());
}

BOOL CTabPaperPageHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 1;
  const PrivateDevmode block = Block(context);
  for (std::size_t i = 0; i < 2; ++i) SetComboValue(kMedia, static_cast<int>(block.TabManufacturer()[i]));
  for (std::size_t i = 0; i < 2; ++i)
    SetEditText(kExtension, CPdPrimaryTabDlg::FormatThousandths(context, block.TabExtension()[i] * 1000.0));
  for (std::size_t i = 0; i < 2; ++i)
    SetEditText(kShift, CPdPrimaryTabDlg::FormatThousandths(context, block.TabImageShift()[i] * 1000.0));
  for (std::size_t i = 0; i < 2; ++i) {
    const bool mm = block.TabUnits()[i] == kUnitMillimetres;
    SetRadioCheck(kInches, mm ? 0 : 1);
    SetRadioCheck(kMillimetres, mm ? 1 : 0);
  }
  return 1;
}

BOOL CTabPaperPageHandler::SaveToDevmode() {
  // The values come from the job settings and not from the controls, so SaveTabSettings must run
  // first for the user's edits to reach the device mode.
  if (!HasDevmode(context) || !context->JobSettings) return 1;
  const PrivateDevmode block = Block(context);
  const JobSettings& job = *context->JobSettings;
  for (std::size_t i = 0; i < 2; ++i) {
    block.TabManufacturer()[i] = job.TabManufacturer[i];
    block.TabUnits()[i] = job.TabUnits[i];
    block.TabImageShift()[i] = job.TabImageShift[i];
    block.TabExtension()[i] = job.TabExtension[i];
  }
  return 1;
}

void CTabPaperPageHandler::LoadTabSettings() {
  // Only the set of the currently chosen paper is shown; for any paper other than the two tab
  // papers the controls stay as they are.
  const int set = SetOf(PrintPaper(mediator, *this));
  if (set < 0 || !context || !context->JobSettings) return;
  const JobSettings& job = *context->JobSettings;
  // Only the millimetre value is tested, so any other stored number shows as inches.
  const bool mm = job.TabUnits[set] == kUnitMillimetres;
  SetRadioCheck(kInches, mm ? 0 : 1);
  SetRadioCheck(kMillimetres, mm ? 1 : 0);
  SetEditText(kExtension, CPdPrimaryTabDlg::FormatThousandths(context, job.TabExtension[set] * 1000.0));
  SetEditText(kShift, CPdPrimaryTabDlg::FormatThousandths(context, job.TabImageShift[set] * 1000.0));
}

void CTabPaperPageHandler::SaveTabSettings() {
  // The paper decides which set receives the controls' values, so this has to run while the paper
  // they were entered for is still selected.
  const int set = SetOf(PrintPaper(mediator, *this));
  if (set < 0 || !context || !context->JobSettings) return;
  JobSettings& job = *context->JobSettings;
  job.TabManufacturer[set] = static_cast<std::uint32_t>(GetComboValue(kMedia));
  job.TabUnits[set] = GetCheck(kInches) ? kUnitInches : kUnitMillimetres;
  // Parsing gives whole thousandths and the division restores the unit: "1.25" becomes 1250 and is
  // stored as 1.25. Unreadable text is stored as 0.
  job.TabExtension[set] = CPdPrimaryTabDlg::ParseThousandths(GetEditText(kExtension), context) / 1000.0;
  job.TabImageShift[set] = CPdPrimaryTabDlg::ParseThousandths(GetEditText(kShift), context) / 1000.0;
}

void CTabPaperPageHandler::OnControlNotify(const std::u16string& control_id, WORD code) {
  CPdPrimaryTabDlg* dialog = context ? context->Dialogs.TabPaper : nullptr;
  if (!dialog) return;
  switch (ParseDecimal(control_id)) {
    case kMedia: dialog->OnManufacturerChanged(); break;
    case kShift:
      // Normalizing waits until the focus leaves the box, so that it does not interfere between
      // keystrokes; changes are only validated.
      if (code == EN_KILLFOCUS) dialog->NormalizeImageShiftText();
      else if (code == EN_CHANGE) dialog->ValidateEdit(kShift);
      break;
    case kExtension:
      if (code == EN_KILLFOCUS) dialog->NormalizeTabExtensionText();
      else if (code == EN_CHANGE) dialog->ValidateEdit(kExtension);
      break;
    default: break;
  }
}

void CTabPaperPageHandler::ForwardStateToDialog(const std::u16string& control_id, CState& state) {
  if (context && context->Dialogs.TabPaper) context->Dialogs.TabPaper->OnStateChanged(control_id, state);
}
