// What the settings summary reads of the settings engine, kept out of the files that include
// the class library: the engine side walks the model's text-preview tables and tells the pane
// which lines to add.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "win/windef.h"

class CMediator;
struct UIContext;

namespace prnpane {

// The pane's side of the summary.
class SummaryLines {
 public:
  virtual ~SummaryLines() = default;
  // A tab's caption in the highlight colour (the row flag unchanged).
  virtual void AddHeading(const std::u16string& text) = 0;
  // AddSummaryLine and AddSummaryText of the pane.
  virtual void AddLine(const std::u16string& label, const std::u16string& value) = 0;
  virtual void AddText(const std::u16string& text) = 0;
  virtual void AddPrintModeLines() = 0;
  virtual void AddBookletDetailLines() = 0;
  // The caption of item `index` of the image list box of `list` (empty for none).
  virtual std::u16string ListItemText(HWND list, int index) = 0;
};

// Steps 2 and 3 of the summary: every tab of the text-preview tables, its heading and the lines
// of its entries; nothing without a mediator or its model.
void FillSummaryLines(CMediator* mediator, SummaryLines& lines);
// String `id` of the mediator's resource library, at most 255 characters (empty when missing).
std::u16string SummaryString(CMediator* mediator, UINT id);
// The window text of the live window bound to control `id`, at most 255 characters; false
// without such a window.
bool BoundWindowText(CMediator* mediator, int id, std::u16string* text);
// The three booklet lines {label, value} (output layout, centre and outer margin with their
// unit); none without the booklet-details handler (page 104).
std::vector<std::pair<std::u16string, std::u16string>> BookletDetailLines(CMediator* mediator);

}  // namespace prnpane
