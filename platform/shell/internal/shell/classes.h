// The shell's window classes' registration; the layer's table of system classes
// (start/system_classes.cpp) calls them when the window system starts.
#pragma once

namespace plat::shell {

void RegisterFolderBrowserClass();  // "MfpFolderBrowser"
void RegisterHelpWindowClass();     // "MfpHelpWindow"
// "MfpSheetPageHost"; also hands the automation layer its property-sheet hooks.
void RegisterSheetPageHostClass();

}  // namespace plat::shell
