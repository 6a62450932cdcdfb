// Test controls of the shim's toolbox.
#pragma once

namespace mactest {
// The next call of InstallEventHandler fails (memFullErr).
void FailNextHandlerInstallation();
}
