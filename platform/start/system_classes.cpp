// The layer's start: when the library is loaded it hands the window system the table of
// built-in window classes. The window system registers them in this order when it starts
// (the first window created or class looked up); see winsys/winsys.h. A new built-in class
// adds one line here.
#include "afx/classes.h"
#include "controls/classes.h"
#include "shell/classes.h"
#include "win/commctrl.h"
#include "winsys/winsys.h"

namespace {

constexpr plat::SystemClass kSystemClasses[] = {
    {u"#32770", &plat::RegisterDialogClass},
    {u"Button", &plat::ctl::RegisterButtonClass},
    {ANIMATE_CLASSW, &plat::ctl::RegisterAnimateClass},
    {u"ComboBox", &plat::ctl::RegisterComboBoxClass},
    {u"ComboLBox", &plat::ctl::RegisterComboListClass},
    {DATETIMEPICK_CLASSW, &plat::ctl::RegisterDateTimeClass},
    {u"Edit", &plat::ctl::RegisterEditClass},
    {WC_HEADERW, &plat::ctl::RegisterHeaderClass},
    {WC_IPADDRESSW, &plat::ctl::RegisterIpAddressClass},
    {u"ListBox", &plat::ctl::RegisterListBoxClass},
    {WC_LISTVIEWW, &plat::ctl::RegisterListViewClass},
    {PROGRESS_CLASSW, &plat::ctl::RegisterProgressClass},
    {u"ScrollBar", &plat::ctl::RegisterScrollBarClass},
    {u"Static", &plat::ctl::RegisterStaticClass},
    {STATUSCLASSNAMEW, &plat::ctl::RegisterStatusBarClass},
    {WC_TABCONTROLW, &plat::ctl::RegisterTabClass},
    {TOOLBARCLASSNAMEW, &plat::ctl::RegisterToolbarClass},
    {TOOLTIPS_CLASSW, &plat::ctl::RegisterToolTipClass},
    {TRACKBAR_CLASSW, &plat::ctl::RegisterTrackbarClass},
    {WC_TREEVIEWW, &plat::ctl::RegisterTreeViewClass},
    {UPDOWN_CLASSW, &plat::ctl::RegisterUpDownClass},
    {u"MfpFolderBrowser", &plat::shell::RegisterFolderBrowserClass},
    {u"MfpHelpWindow", &plat::shell::RegisterHelpWindowClass},
    {u"MfpSheetPageHost", &plat::shell::RegisterSheetPageHostClass},
    {u"AfxWnd", &plat::afx::RegisterWindowClass},
};

// The layer's one load-time step: it only stores the table, so it needs nothing else of the
// layer to be set up yet.
__attribute__((constructor)) void StartLayer() { plat::SetSystemClassTable(kSystemClasses, std::size(kSystemClasses)); }

}  // namespace
