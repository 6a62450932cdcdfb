// The Paper Handling tab (template 124) and its Insert Pages dialog (prnpages/insert_pages.h).
#pragma once

// Gives the page hosting the tab's creator.
void RegisterPaperHandlingTab();
