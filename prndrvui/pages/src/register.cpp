#include "prnpages/register.h"

#include "prndriver/page_tab.h"
#include "prndriver/pages.h"
#include "prnpages/device_tabs.h"
#include "prnpages/frame.h"
#include "prnpages/paper_handling.h"

// Each tab and panel adds its registration here.
void RegisterPropertyPages() {
  RegisterFrame();
  RegisterTabCreator(108, CreateFontsTab);
  RegisterTabCreator(109, CreateConfigurationTab);
  RegisterSubDialog(155, CreateDrawerSettings);
  RegisterPaperHandlingTab();
}
