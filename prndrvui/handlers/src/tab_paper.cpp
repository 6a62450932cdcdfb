// The tab-paper dialog's handler (122): the two tab stocks' media, tab extension, image shift
// and unit, between the dialog, the job settings and the device mode.
#include "page_common.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"

using namespace handler_detail;

namespace {

constexpr int kMedia = 18271, kExtension = 18704, kShift = 18533, kInches = 19818, kMillimetres = 19819;
constexpr int kPrintPaper = 18050, kLetterTab = 266, kA4Tab = 267;
constexpr std::uint32_t kUnitInches = 2, kUnitMillimetres = 1;

// The set index of a tab paper (0 letter tab, 1 A4 tab), -1 for any other paper.
int SetOf(int paper) { return paper == kLetterTab ? 0 : paper == kA4Tab ? 1 : -1; }

int PrintPaper(CMediator* m, const CInterfaceHandler& self) {
  CInterfaceHandler* basic = m->GetInterfaceHandler(101);
  return (basic ? *basic : self).GetDynamicComboValue(kPrintPaper);
}

}  // namespace

std::u16string FormatThousandths(const UIContext* context, double thousandths) {
  long long v = static_cast<long long>(thousandths);
  const bool negative = v < 0;
  if (negative) v = -v;
  std::u16string fraction = DecimalText(static_cast<int>(v % 1000));
  while (fraction.size() < 3) fraction.insert(0, 1, u'0');
  const std::u16string separator = context && context->DecimalSeparator[0] ? context->DecimalSeparator : u".";
  return (negative ? u"-" : u"") + DecimalText(static_cast<int>(v / 1000)) + separator + fraction;
}

int ParseThousandths(const UIContext* context, std::u16string_view text) {
  const char16_t separator = context && context->DecimalSeparator[0] ? context->DecimalSeparator[0] : u'.';
  std::size_t at = 0;
  while (at < text.size() && text[at] == u' ') ++at;
  const bool negative = at < text.size() && text[at] == u'-';
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) ++at;
  long long whole = 0;
  bool digits = false;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && whole < 1000000) {
    whole = whole * 10 + (text[at++] - u'0');
    digits = true;
  }
  int fraction = 0;
  if (at < text.size() && text[at] == separator) {
    ++at;
    for (int weight : {100, 10, 1}) {
      if (at >= text.size() || text[at] < u'0' || text[at] > u'9') break;
      fraction += weight * (text[at++] - u'0');
      digits = true;
    }
  }
  while (at < text.size() && text[at] == u' ') ++at;
  if (!digits || at != text.size()) return 0;
  const long long v = whole * 1000 + fraction;
  return static_cast<int>(negative ? -v : v);
}

BOOL CTabPaperPageHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 1;
  const PrivateDevmode block = Block(context);
  for (std::size_t i = 0; i < 2; ++i) SetComboValue(kMedia, static_cast<int>(block.TabManufacturer()[i]));
  for (std::size_t i = 0; i < 2; ++i)
    SetEditText(kExtension, FormatThousandths(context, block.TabExtension()[i] * 1000.0));
  for (std::size_t i = 0; i < 2; ++i)
    SetEditText(kShift, FormatThousandths(context, block.TabImageShift()[i] * 1000.0));
  for (std::size_t i = 0; i < 2; ++i) {
    const bool mm = block.TabUnits()[i] == kUnitMillimetres;
    SetRadioCheck(kInches, mm ? 0 : 1);
    SetRadioCheck(kMillimetres, mm ? 1 : 0);
  }
  return 1;
}

BOOL CTabPaperPageHandler::SaveToDevmode() {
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
  const int set = SetOf(PrintPaper(mediator, *this));
  if (set < 0 || !context || !context->JobSettings) return;
  const JobSettings& job = *context->JobSettings;
  const bool mm = job.TabUnits[set] == kUnitMillimetres;
  SetRadioCheck(kInches, mm ? 0 : 1);
  SetRadioCheck(kMillimetres, mm ? 1 : 0);
  SetEditText(kExtension, FormatThousandths(context, job.TabExtension[set] * 1000.0));
  SetEditText(kShift, FormatThousandths(context, job.TabImageShift[set] * 1000.0));
}

void CTabPaperPageHandler::SaveTabSettings() {
  const int set = SetOf(PrintPaper(mediator, *this));
  if (set < 0 || !context || !context->JobSettings) return;
  JobSettings& job = *context->JobSettings;
  job.TabManufacturer[set] = static_cast<std::uint32_t>(GetComboValue(kMedia));
  job.TabUnits[set] = GetCheck(kInches) ? kUnitInches : kUnitMillimetres;
  job.TabExtension[set] = ParseThousandths(context, GetEditText(kExtension)) / 1000.0;
  job.TabImageShift[set] = ParseThousandths(context, GetEditText(kShift)) / 1000.0;
}

void CTabPaperPageHandler::OnControlNotify(const std::u16string& control_id, WORD code) {
  CPdPrimaryTabDlg* dialog = context ? context->Dialogs.TabPaper : nullptr;
  if (!dialog) return;
  switch (const int id = ParseDecimal(control_id)) {
    case kMedia: dialog->OnManufacturerChanged(); break;
    case kShift:
      if (code == EN_KILLFOCUS) dialog->ConvertImageShiftUnits();
      else dialog->ValidateEdit(id);
      break;
    case kExtension:
      if (code == EN_KILLFOCUS) dialog->ConvertTabExtensionUnits();
      else dialog->ValidateEdit(id);
      break;
    default: break;
  }
}

void CTabPaperPageHandler::ForwardStateToDialog(const std::u16string& control_id, const CState& state) {
  if (context && context->Dialogs.TabPaper) context->Dialogs.TabPaper->OnStateChanged(control_id, state);
}
