// The automatic download's set-up wizard as the browser's Start command runs it.
#pragma once

#include "AutoDownload/wizard.h"

// After a cancel the browser also puts back its box choice, its views and the key.

// The wizard the Start command runs: RunAutoDownloadWizard unless a test sets its own.
using AutoDownloadWizardFn = bool (*)(CWnd* parent);
extern AutoDownloadWizardFn g_pfnAutoDownloadWizard;
