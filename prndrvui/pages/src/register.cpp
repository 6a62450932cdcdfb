/*
 * Registers the property pages and their dialogs with the functions that create them.
 */
#include "prnpages/register.h"

#include "prndriver/page_tab.h"
#include "prndriver/pages.h"
#include "prnpages/basic_tab.h"
#include "prnpages/custom_paper.h"
#include "prnpages/custom_margin.h"
#include "prnpages/device_tabs.h"
#include "prnpages/finishing.h"
#include "prnpages/effect_tab.h"
#include "prnpages/frame.h"
#include "prnpages/job_panels.h"
#include "prnpages/others_dialogs.h"
#include "prnpages/others_tab.h"
#include "prnpages/paper_handling.h"
#include "prnpages/store_to_box.h"
#include "prnpages/tab_paper.h"

// Each tab and panel adds its registration here.
void RegisterPropertyPages() {
  RegisterFrame();
  // These two tabs and the drawer dialog are registered directly, with their template numbers
  // written here. The Others tab and others like it pass their own number inside their register
  // function, so a changed template has to be followed there.
  RegisterTabCreator(108, CreateFontsTab);
  RegisterTabCreator(109, CreateConfigurationTab);
  RegisterSubDialog(155, CreateDrawerSettings);
  RegisterPaperHandlingTab();
  RegisterJobPanels();
  RegisterStoreToBox();
  RegisterOthersTab();
  RegisterOthersDialogs();
  RegisterCustomPaperSize();
  RegisterBasicTab();
  RegisterFinishingTab();
  RegisterEffectTab();
  RegisterImageQualityTab();
  RegisterCustomMarginDialog();
  RegisterTabPaperDialog();
}
