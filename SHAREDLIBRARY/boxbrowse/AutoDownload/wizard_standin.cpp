// Until the wizard's pages are in this library, the wizard answers as if it was cancelled.
#include "AutoDownload/wizard_flow.h"

bool RunAutoDownloadWizard(CWnd*) { return false; }
