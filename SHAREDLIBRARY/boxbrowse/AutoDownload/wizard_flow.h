// The automatic download's set-up wizard as the browser's Start command runs it.
#pragma once

class CWnd;

// Runs the wizard's pages over `parent`: true after Finish (the configuration is then in
// g_adSettings and under the automatic-download key), false when it was cancelled. The
// browser puts back its box choice, its views and the key when it was cancelled.
bool RunAutoDownloadWizard(CWnd* parent);

// The wizard the Start command runs: RunAutoDownloadWizard unless a test sets its own.
using AutoDownloadWizardFn = bool (*)(CWnd* parent);
extern AutoDownloadWizardFn g_pfnAutoDownloadWizard;
