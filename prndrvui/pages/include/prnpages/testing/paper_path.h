// A test control of the Basic tab: another side for its paper-path pane than the preview's.
// The product never sets it; tests do, to see what the tab hands over.
#pragma once

#include "prnpages/basic_tab.h"

// Another side for the paper-path pane than the preview's own hand-off (the preview hook
// UpdatePaperSourcePane, prnhandlers/preview_hooks.h): the watcher fills the parameters, the pane
// takes them. An empty link goes back to the preview's hand-off.
struct PaperPathLink {
  void (*ask_watcher)(UIContext* context, PaperPathParameters* parameters) = nullptr;
  void (*give_pane)(CPagePanel* pane, const PaperPathParameters& parameters) = nullptr;
};
void RegisterPaperPathLink(PaperPathLink link);
