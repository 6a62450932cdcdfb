// The preview watcher of one settings mediator: it knows the controls that change the preview,
// reads their states when one of them changed, condenses them into the preview words and hands
// these to the pane shown last, which then repaints. It also carries the Graphics and Text
// buttons of every tab (18180, 18181).
//
//   CMediator::Init makes it (CMediatorServices::CreatePreviewWindow) and sets its mediator;
//   the pane registers itself through CMediator::SetPreviewDialog (a ContextDialog*) and leaves
//   the watcher again when it is deleted (PreviewPaneTarget).
//
// Kept free of the class library: the pane is reached through PreviewPaneTarget.
#pragma once

#include <cstdint>
#include <vector>

#include "prnengine/neighbours.h"
#include "prnpreview/preview_words.h"

class CDriverPreviewWindow final : public COPreviewWindow {
 public:
  // The 54 watched controls, in order (18089 twice).
  CDriverPreviewWindow();
  // The pane it drives forgets it.
  ~CDriverPreviewWindow() override;

  // `dialog` is the ContextDialog of a pane (or null); anything that is no pane drives nothing.
  // A pane destroyed while registered leaves the watcher without a pane (it draws nothing until
  // the next registration).
  void SetPreviewDialog(void* dialog) override;
  // Recomputes the words and repaints. In picture mode a change of a control that is not
  // watched does nothing; a null `changed` always recomputes.
  void Refresh(CObserver* changed) override;
  // A WM_COMMAND word of 18180 or 18181: a click switches the pane's mode and refreshes; any
  // notification other than 0 does nothing. Always TRUE.
  BOOL OnPreviewCommand(WPARAM command);

  // Adds the installed-option bits to `*option_bits` (set to 0 by the caller).
  void GetPreviewFlags(std::uint32_t* option_bits);
  // Fills the table the caller initialised to {-1, -1, 0, 0} per entry.
  void GetTrayPapers(TrayPaperTable& trays);
  // `*layout_bits` becomes 1 plus the layout bits; the finishing bits are added to
  // `*finishing_bits` (set to 0 by the caller).
  void GetLayoutWords(std::int32_t* layout_bits, std::int32_t* finishing_bits);
  void GetPageOrder(std::int32_t* page_order);
  void GetPaperSizes(std::int32_t* original_paper_id, std::int32_t* print_paper_id);
  void ShowLayout(const PreviewLayout& layout, std::int32_t original_paper_id, std::int32_t print_paper_id);
  void ShowOptions(std::uint32_t option_bits);

  const std::vector<std::uint32_t>& WatchedControls() const { return watched_; }
  PreviewPaneTarget* Pane() const { return pane_; }
  // How often the words were computed (a test's measure of the refresh gating).
  int RecomputeCount() const { return recomputed_; }

 private:
  friend class PreviewPaneTarget;
  // `pane` becomes the pane driven, and the two know each other (the old pane forgets this one).
  void Drive(PreviewPaneTarget* pane);

  std::vector<std::uint32_t> watched_;
  PreviewPaneTarget* pane_ = nullptr;
  int recomputed_ = 0;
};

// The watcher of the context's mediator, or null.
CDriverPreviewWindow* PreviewWatcherOf(UIContext* context);
// The driver's mediators make this watcher (a new one each call).
COPreviewWindow* MakeDriverPreviewWindow();
