// The built-in control classes' registration, one function per class; the layer's table of
// system classes (start/system_classes.cpp) calls them when the window system starts.
#pragma once

namespace plat::ctl {

void RegisterAnimateClass();
void RegisterButtonClass();
void RegisterComboBoxClass();
void RegisterComboListClass();
void RegisterDateTimeClass();
void RegisterEditClass();
void RegisterHeaderClass();
void RegisterIpAddressClass();
void RegisterListBoxClass();
void RegisterListViewClass();
void RegisterProgressClass();
void RegisterScrollBarClass();
void RegisterStaticClass();
void RegisterStatusBarClass();
void RegisterTabClass();
void RegisterToolbarClass();
void RegisterToolTipClass();
void RegisterTrackbarClass();
void RegisterTreeViewClass();
void RegisterUpDownClass();

}  // namespace plat::ctl
