// The text rules of the settings summary's lines.
#include "prnpreview/summary_text.h"

// A group such as "(&P)" is four characters and goes whole: "Print(&P)" becomes "Print". Without a
// group just the first '&' is removed, so "&Size" becomes "Size".
void RemoveAccelerator(std::u16string& text) {
  const std::size_t group = text.find(u"(&");
  if (group != std::u16string::npos) {
    text.erase(group, 4);
    return;
  }
  const std::size_t amp = text.find(u'&');
  if (amp != std::u16string::npos) text.erase(amp, 1);
}

std::size_t SummaryLabelWidth(std::uint32_t code_page, std::size_t label_length) {
  if (code_page == 932) return 20;
  if (code_page == 936) return label_length <= 6 ? 24 : 18;
  return 24;
}

std::optional<std::u16string> ComposeSummaryLine(std::u16string label, std::u16string value, std::uint32_t code_page) {
  // The leading blank is part of the label when its width is measured. The label's own first colon
  // goes because one is added after the tab: "Size:" becomes " Size", padded to 24 columns in the
  // default case.
  label.insert(label.begin(), u' ');
  RemoveAccelerator(label);
  if (const std::size_t colon = label.find(u':'); colon != std::u16string::npos) label.erase(colon, 1);
  RemoveAccelerator(value);
  const std::size_t width = SummaryLabelWidth(code_page, label.size());
  if (label.size() < width) label.append(width - label.size(), u' ');
  label.push_back(u'\t');
  if (label.size() >= kSummaryLabelLimit) return std::nullopt;
  std::u16string line = label + u":";
  // A value that does not fit is shortened by the room the padded label has used, then marked with
  // "...".
  if (line.size() + value.size() > kSummaryLineMax) {
    line.append(value, 0, kSummaryLabelLimit - label.size());
    line.append(u"...");
  } else {
    line.append(value);
  }
  return line;
}

std::u16string ComposeSummaryText(std::u16string text) {
  text.insert(text.begin(), u' ');
  RemoveAccelerator(text);
  return text;
}
