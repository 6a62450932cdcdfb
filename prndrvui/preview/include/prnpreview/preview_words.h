// The preview parameters the preview watcher condenses from the control states and hands to
// the pane that is shown, and the pane as the watcher drives it. Kept free of the class library
// and of the engine's model headers, so that both sides include it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "win/windef.h"

class ContextDialog;  // prndriver/uicontext.h
struct UIContext;
class CDriverPreviewWindow;  // prnpreview/preview_watcher.h

// The page layout, the finishing and the page order of the document.
struct PreviewLayout {
  std::int32_t layoutBits = 0;
  std::int32_t finishingBits = 0;
  std::int32_t pageOrder = 0;
};

// One paper source: the string ids of its page size and paper type, whether it is the job's
// source and whether its page size was read.
struct TrayPaperEntry {
  std::int32_t paperSizeId = -1;
  std::int32_t paperTypeId = -1;
  std::int32_t selected = 0;
  std::int32_t present = 0;
};

// Drawer 1, Drawer 2, Drawer 3, Drawer 4, LCF and bypass tray, in this order.
inline constexpr int kTrayCount = 6;
using TrayPaperTable = std::array<TrayPaperEntry, kTrayCount>;
// Every entry {-1, -1, 0, 0}.
inline TrayPaperTable EmptyTrayTable() { return TrayPaperTable{}; }

// The preview commands of every document tab: the composed picture and the settings summary.
inline constexpr int kShowPictureCommand = 18180;
inline constexpr int kShowSummaryCommand = 18181;

// The process-wide preview mode: 1 while the panes show the composed picture, 0 while they
// show the settings summary (kept by the page frame, prnpages/frame.h).
int PreviewModeFlag();
void SetPreviewModeFlag(int flag);

// A preview pane as the watcher sees it. The pane stores what the setters give; the watcher
// invalidates it afterwards. The watchers that drive a pane and the pane know each other: a
// pane being destroyed leaves every watcher that still drives it, and a watcher being
// destroyed leaves its pane, so neither ever reaches the other after its end.
class PreviewPaneTarget {
 public:
  PreviewPaneTarget() = default;
  PreviewPaneTarget(const PreviewPaneTarget&) = delete;
  PreviewPaneTarget& operator=(const PreviewPaneTarget&) = delete;
  virtual ~PreviewPaneTarget();
  virtual void SetLayout(const PreviewLayout& layout) = 0;
  virtual void SetPaperSizes(std::int32_t original_paper_id, std::int32_t print_paper_id) = 0;
  virtual void SetPreviewFlags(std::uint32_t option_bits) = 0;
  virtual void SetTrayPapers(const TrayPaperTable& trays) = 0;
  // Picture control shown and summary hidden (or the reverse), the process-wide mode flag set
  // (1 or 0) and the whole pane invalidated with erasing.
  virtual void ShowPicture() = 0;
  virtual void ShowSummary() = 0;
  virtual HWND PaneWindow() const = 0;
  // 1 for the Basic tab's paper-source pane and for the Configuration tab's pane.
  virtual int IsPaperSourcePane() const = 0;
  virtual int IsConfigurationPane() const = 0;
  // Set once by the tab right after the pane is made (the modes never change afterwards).
  virtual void MarkPaperSourcePane() = 0;
  virtual void MarkConfigurationPane() = 0;

 protected:
  // Every watcher still driving this pane drives no pane from now on. A derived pane calls it
  // first in its own destructor, before its members go; the base's destructor calls it again
  // (then it does nothing).
  void LeaveWatchers();

 private:
  friend class CDriverPreviewWindow;
  std::vector<CDriverPreviewWindow*> watchers_;  // exactly those whose pane is this one
};

// The pane behind a context dialog (the pointers the page hosting keeps), or null.
PreviewPaneTarget* PreviewPaneOf(ContextDialog* dialog);

// The Basic tab's paper-source pane after one of the tab's commands: the installed options and
// the tray table of the current states handed to `pane` (nothing without a watcher or a pane).
// The caller invalidates the pane when the command asks for it.
void UpdatePaperSourcePane(UIContext* context, ContextDialog* pane);
