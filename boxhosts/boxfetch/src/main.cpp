// The launcher program: its application object run by the class library's program entry.
#include <win/processthreadsapi.h>

#include "boxfetch/launcher.h"

namespace {
CFDFileDownLoaderApp theApp;
}  // namespace

int main() { return AfxWinMain(nullptr, nullptr, const_cast<char16_t*>(GetCommandLineW()), SW_SHOWNORMAL); }
