// The class library's window class ("AfxWnd"), registered from the layer's table of system
// classes (start/system_classes.cpp) when the window system starts.
#pragma once

namespace plat::afx {

void RegisterWindowClass();

}  // namespace plat::afx
