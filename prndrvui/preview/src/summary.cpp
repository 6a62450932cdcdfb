// The settings summary: the pane's text mode, one coloured line per setting of the model's
// text-preview tables.
#include <cstring>
#include <string>

#include "prndriver/devmode.h"
#include "prnengine/page_controls.h"
#include "prnpreview/preview_window.h"
#include "prnpreview/summary_text.h"
#include "summary_source.h"

namespace {

// These are string ids for SummaryString. The scheduled-print and store-to-box texts are also
// compared with the mode's shown text, so mode detection depends on the resource wording matching
// the combo box's items.
constexpr UINT kBoxLabel = 4078, kStoreAndPrint = 4079, kScheduledPrint = 4084, kStoreToBox = 4088;
constexpr UINT kTimeLabel = 4091;
constexpr int kPrintModeCombo = 18693;
constexpr std::uint32_t kStoreAndPrintMode = 1;

// Copies at most 255 characters into a 256-character buffer.
void CopyInto(char16_t (&buffer)[256], std::u16string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
}

// Adapter through which the engine's walk reaches the pane. It holds only a reference to the pane,
// so it must not outlive it; FillSettingsSummary keeps it on the stack for a single fill.
class PaneLines final : public prnpane::SummaryLines {
 public:
  explicit PaneLines(CPdPrevWindowDlg& pane) : pane_(pane) {}
  void AddHeading(const std::u16string& text) override {
    pane_.summaryList.AddColorItem(text.c_str(), static_cast<int32_t>(::GetSysColor(COLOR_HIGHLIGHT)));
  }
  void AddLine(const std::u16string& label, const std::u16string& value) override {
    // AddSummaryLine writes to its arguments, emptying them on return, so it gets writable copies
    // and the caller's const strings stay as they are. Longer texts are cut to 255 characters
    // here.
    char16_t l[256], v[256];
    CopyInto(l, label);
    CopyInto(v, value);
    pane_.AddSummaryLine(l, v);
  }
  void AddText(const std::u16string& text) override {
    char16_t t[256];
    CopyInto(t, text);
    pane_.AddSummaryText(t);
  }
  void AddPrintModeLines() override { pane_.AddPrintModeLines(); }
  void AddBookletDetailLines() override { pane_.AddBookletDetailLines(); }
  std::u16string ListItemText(HWND list, int index) override {
    // The caption is asked of the list box object behind the handle; a handle with no such object
    // gives an empty caption.
    CImageListBox* box = CImageListBox::FromWindow(list);
    return box ? box->ItemCaption(index) : std::u16string();
  }

 private:
  CPdPrevWindowDlg& pane_;
};

}  // namespace

void CPdPrevWindowDlg::FillSettingsSummary() {
  if (!summaryList.GetSafeHwnd()) return;
  summaryList.ResetContent();
  // With the toggle at 1 the first setting row comes out white. Headings leave the toggle alone,
  // so the striping runs on across tabs.
  summaryRowToggle = 1;
  PaneLines lines(*this);
  prnpane::FillSummaryLines(mediator, lines);
}

void CPdPrevWindowDlg::AddSummaryLine(char16_t* label, char16_t* value) {
  // The composed line is empty when the label is too long. No row is added then, but the toggle
  // still flips and the buffers are still cleared.
  const std::optional<std::u16string> line = ComposeSummaryLine(label, value, codePage);
  summaryRowColour = summaryRowToggle == 1 ? kSummaryWhite : kSummaryGreyBlue;
  if (line) summaryList.AddColorItem(line->c_str(), static_cast<int32_t>(summaryRowColour));
  summaryRowToggle = summaryRowToggle == 1 ? 0 : 1;
  // Emptying both buffers lets a caller refill the same pair for its next line, as
  // AddBookletDetailLines does in its loop.
  label[0] = u'\0';
  value[0] = u'\0';
}

void CPdPrevWindowDlg::AddSummaryText(char16_t* text) {
  const std::u16string line = ComposeSummaryText(text);
  summaryRowColour = summaryRowToggle == 1 ? kSummaryWhite : kSummaryGreyBlue;
  summaryList.AddColorItem(line.c_str(), static_cast<int32_t>(summaryRowColour));
  summaryRowToggle = summaryRowToggle == 1 ? 0 : 1;
  text[0] = u'\0';
}

void CPdPrevWindowDlg::AddPrintModeLines() {
  const std::u16string scheduled = prnpane::SummaryString(mediator, kScheduledPrint);
  const std::u16string to_box = prnpane::SummaryString(mediator, kStoreToBox);
  // A null context leaves panel null and returns below, so the later uses of context need no check
  // of their own.
  auto* panel = context ? dynamic_cast<CWnd*>(context->PrintJobPanel) : nullptr;
  if (!panel || !panel->GetSafeHwnd()) return;
  // The combo box the print mode's observer is bound to shows the current mode; the panel made
  // last may be another tab's.
  std::u16string mode;
  if (!prnpane::BoundWindowText(mediator, kPrintModeCombo, &mode)) {
    char16_t text[256] = {};
    ::GetDlgItemTextW(panel->GetSafeHwnd(), kPrintModeCombo, text, 256);
    mode = text;
  }
  // Store to box confirmed with store and print shows that mode; store only and any other
  // mode keep the store-to-box text.
  std::u16string shown = mode;
  if (mode == to_box && context->DriverBlock) {
    // DriverBlock points kDriverBlockOffset bytes into the block that PrivateDevmode reads, so the
    // offset is taken off to reach its start.
    const PrivateDevmode block(context->DriverBlock - kDriverBlockOffset);
    if (block.StoreToBox() == 1 && block.PrintMode() == kStoreAndPrintMode)
      shown = prnpane::SummaryString(mediator, kStoreAndPrint);
  }
  const std::u16string line = u" " + shown;
  // The mode row bypasses AddSummaryLine and is white whatever the toggle says. Setting the toggle
  // to 0 makes the detail row below it grey-blue.
  summaryList.AddColorItem(line.c_str(), static_cast<int32_t>(kSummaryWhite));
  summaryRowToggle = 0;
  char16_t label[256], value[256];
  // The tests use mode, not shown: a store-to-box job displayed as store and print still gets its
  // box name row. Other modes get no detail row.
  if (mode == scheduled) {
    CopyInto(label, prnpane::SummaryString(mediator, kTimeLabel));
    CopyInto(value, std::u16string_view(context->ScheduleDisplayText));
    AddSummaryLine(label, value);
  } else if (mode == to_box) {
    CopyInto(label, prnpane::SummaryString(mediator, kBoxLabel));
    CopyInto(value, std::u16string_view(context->BoxNameText));
    AddSummaryLine(label, value);
  }
}

void CPdPrevWindowDlg::AddBookletDetailLines() {
  char16_t label[256], value[256];
  for (const auto& [l, v] : prnpane::BookletDetailLines(mediator)) {
    CopyInto(label, l);
    CopyInto(value, v);
    AddSummaryLine(label, value);
  }
}
