// The property pages' entry into the driver's page hosting.
#pragma once

// Registers the creators of the tabs and panels this library builds with the page hosting
// (prndriver/pages.h, prndriver/page_tab.h). Idempotent.
void RegisterPropertyPages();
