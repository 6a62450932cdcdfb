#include "prnpages/register.h"

#include "prndriver/page_tab.h"
#include "prndriver/pages.h"

// Each tab and panel adds its registration here.
void RegisterPropertyPages() {}
