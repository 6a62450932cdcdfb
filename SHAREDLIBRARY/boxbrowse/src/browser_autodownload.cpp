// The automatic download inside the browser window: its Start, Stop and Summary commands,
// the start inside the dialog (0x418), the engine's notifications (0x406), the two timers that
// start the next pass, the retry message, and the return to the previous view after the
// set-up wizard.
#include <win/libloaderapi.h>
#include <win/synchapi.h>
#include <win/winreg.h>

#include <plat/unicode.h>

#include <cstdio>

#include "AutoDownload/engine.h"
#include "AutoDownload/logger.h"
#include "AutoDownload/settings.h"
#include "AutoDownload/summary.h"
#include "AutoDownload/wizard_flow.h"
#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/dialogs.h"
#include "boxbrowse/download.h"
#include "boxbrowse/properties.h"

// Runs the automatic download from the browser window. A start, either from the wizard or from a
// restored state, locks the controls, writes the log banner, empties the views and hands the
// engine the window handle it reports to. The engine's codes then drive the progress window until
// EndPass either arms the two timers for another pass or ends the run and unlocks the browser.
// g_bAutoDownloadOn marks the run from start to end, and a non-null g_pDownloadProgress marks a
// pass that has its window open. Stopping and closing both halt the engine, kill the timers and
// take down the retry message.
std::atomic<int> g_nMinuteCounter{1};
std::atomic<int> g_nProgressPages{0};
AutoDownloadWizardFn g_pfnAutoDownloadWizard = RunAutoDownloadWizard;

namespace {

constexpr const char16_t* kNoLanguage = u"Loading boxlang.dll is failed";
constexpr DWORD kMinuteMs = 60'000;
// Everything a pass locks: the browsing commands (0xE847F); what the end gives back (0xE8474).
constexpr DWORD kBrowsingCommands = 0xE847F, kBrowsingAfterEnd = 0xE8474;
constexpr DWORD kStopAndSummary = 0x600000, kStart = 0x100000;
// What the stop command gives back: properties, list and report views, the size and arrange
// submenus, refresh, both device commands and Shrink To Half.
constexpr DWORD kAfterStop = 0x4 | 0x10 | 0x20 | 0x40 | 0x400 | 0x8000 | 0x20000 | 0x40000 | 0x80000;

// Gives an empty string while there is no back end, so callers that use the result as a format
// then print an empty line.
std::string Utf8Text(UINT id) { return g_pBackEnd ? g_pBackEnd->LoadText(id) : std::string(); }

// A language text that takes a number and a text, in that order (382).
std::string NumberAndText(UINT id, int number, const std::string& text) {
  char line[600];
  // The language text itself is the format, so it must take an int and then a string. Output is
  // cut at 599 characters plus the terminator.
  std::snprintf(line, sizeof line, Utf8Text(id).c_str(), number, text.c_str());
  return line;
}

std::string LogFilePath() { return g_strTempFolder + "\\LogFile.txt"; }

}  // namespace

// ----------------------------------------------------------------------- shared steps

void CSHLIBSharedLibrary::EnableTopMenus(BOOL enable) {
  // Works on the first five menus of the bar by position, not by command id. The bar has to be
  // redrawn by hand, because changing a top-level item does not repaint it.
  CMenu* bar = GetMenu();
  if (!bar) return;
  for (UINT i = 0; i < 5; ++i) bar->EnableMenuItem(i, MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
  DrawMenuBar();
}

// Disables the dialog window itself as well as its controls, so callers that want Stop and Summary
// reachable must enable the window again afterwards, as both start paths do.
void CSHLIBSharedLibrary::LockForAutoDownload() {
  m_btnClose.EnableWindow(FALSE);
  EnableWindow(FALSE);
  m_treeBoxes.EnableWindow(FALSE);
  m_listDocuments.EnableWindow(FALSE);
  if (m_wndToolBar.GetSafeHwnd()) m_wndToolBar.EnableWindow(FALSE);
  EnableCommands(0, kBrowsingCommands, 1);
  EnableTopMenus(FALSE);
}

// Gives back the controls and the top menus but not the command bits that LockForAutoDownload
// switched off. Each caller follows it with EnableCommands and the mask that suits its case.
void CSHLIBSharedLibrary::UnlockAfterAutoDownload() {
  EnableWindow(TRUE);
  m_btnClose.EnableWindow(TRUE);
  m_treeBoxes.EnableWindow(TRUE);
  m_listDocuments.EnableWindow(TRUE);
  if (m_wndToolBar.GetSafeHwnd()) m_wndToolBar.EnableWindow(TRUE);
  EnableTopMenus(TRUE);
}

// Must run after the settings are in g_adSettings, since the banner copies them. Afterwards both
// views are empty and the tree has no root, so the browser needs a refresh or rebuild before it
// can be used again.
void CSHLIBSharedLibrary::OpenLogAndClearViews() {
  CADLogger::GetInstance(g_strTempFolder + "\\", m_hLangLib);
  StartBannerValues banner;
  banner.deviceName = g_szDeviceName;
  banner.deviceAddress = g_szDeviceAddress;
  banner.boxText = g_adSettings.boxText;
  banner.targetFolder = g_adSettings.targetFolder;
  banner.fileFormat = g_adSettings.fileFormat;
  banner.compression = g_adSettings.compression;
  banner.halving = g_bShrinkToHalf;
  banner.pollingInterval = g_adSettings.pollingInterval;
  banner.deleteAfterDownload = g_adSettings.deleteAfterDownload;
  WriteStartBanner(banner);

  // The loading worker reads the records released here: it ends first.
  if (g_hWorkerEvent) SetEvent(g_hWorkerEvent);
  WaitForWorker();
  m_listDocuments.DeleteAllItems();
  // Tree items carry pointers to their records, so the records are released while the items can
  // still be walked. After DeleteAllItems there would be no way to reach them.
  ReleaseRecords(m_treeBoxes.GetRootItem());
  // Deleting items makes the tree control send notifications. The flag marks that time as a
  // rebuild rather than a choice by the user.
  m_bTreeChanging = 1;
  m_treeBoxes.DeleteAllItems();
  m_bTreeChanging = 0;
  m_treeBoxes.Invalidate();
  m_listDocuments.Invalidate();
  // The handle belonged to a tree item that has just been deleted.
  m_hRememberedItem = nullptr;
}

void CSHLIBSharedLibrary::PublishTitle(const std::u16string& title) {
  SetWindowText(title.c_str());
  // The title bar changes in each host mode, but the registry copy is written in mode 0 alone. A
  // key that cannot be opened is passed over silently.
  if (g_nHostMode != 0) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kPublishedWindowKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // REG_SZ data is counted in bytes and includes the terminator: a title of 10 characters gives
  // (10 + 1) * 2 = 22 bytes.
  RegSetValueExW(key, u"WndTitle", 0, REG_SZ, reinterpret_cast<const BYTE*>(title.c_str()),
                 static_cast<DWORD>((title.size() + 1) * 2));
  RegCloseKey(key);
}

void CSHLIBSharedLibrary::StopTimers() {
  KillTimer(kNextPassTimer);
  KillTimer(kMinuteTimer);
}

// May be called when no window exists, and clears the global pointer at the end. Other methods
// test that pointer to learn whether a pass has its window open, so it must not be left pointing
// at the deleted object.
void CSHLIBSharedLibrary::EndProgressWindow() {
  if (!g_pDownloadProgress) return;
  if (g_pDownloadProgress->GetSafeHwnd()) g_pDownloadProgress->EndDialog(IDCANCEL);
  g_pDownloadProgress->DestroyForBrowser();
  delete g_pDownloadProgress;
  g_pDownloadProgress = nullptr;
}

// Modal: it returns when the user has closed the dialog. It reads the engine directly, so
// m_pAutoDownload must be set, and the engine's stop time and totals must be final before the
// call.
void CSHLIBSharedLibrary::ShowStatusDialog() {
  CAutoDownload* engine = m_pAutoDownload;
  CADSumry status(m_hLangLib, engine->m_strStartTime, engine->m_strStopTime, engine->TotalsText(), LogFilePath(),
                  CAutoDownload::FormatSizeText(engine->Bytes()), engine->State(), this);
  status.DoModal();
}

// ------------------------------------------------------------------------ retry message

void CSHLIBSharedLibrary::ShowRetryMessage() {
  // One retry message exists at a time. The old thread writes to the same two members that the new
  // one is given, so it must be gone before they are reused.
  CloseRetryMessage();
  auto* thread = new CRetryMsgThread(this, m_hLangLib, &m_pRetryThread, &m_hRetryWindow);
  // Stored before the thread starts. A thread that ended at once would clear the member first, and
  // a later store would leave a stale pointer on which CloseRetryMessage would wait for ever.
  m_pRetryThread = thread;
  if (!thread->CreateThread()) delete thread;  // clears m_pRetryThread
}

void CSHLIBSharedLibrary::CloseRetryMessage() {
  // The thread's object clears m_pRetryThread as the thread ends. Meanwhile this thread answers
  // what is sent to it (the message's modal loop enables this window again as it ends).
  bool posted = false;
  while (m_pRetryThread.load()) {
    // The window handle may not be there yet when the thread has only just started. The loop then
    // tries again on each turn, and posts the closing message once it has succeeded no second
    // time.
    if (!posted)
      if (HWND w = m_hRetryWindow.load()) posted = ::PostMessageW(w, WM_BOX_USER_10, 0, 0) != FALSE;
    // With no handles to wait for, WAIT_OBJECT_0 means that a sent message has arrived. Otherwise
    // the wait gives up after 20 ms and m_pRetryThread is looked at again.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
      MSG m;
      // PeekMessageW delivers pending sent messages as a side effect. PM_NOREMOVE leaves posted
      // messages in the queue for the normal loop. Without this call the retry thread could block
      // on a message sent to this window while this window waits for the thread.
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
  }
  m_hRetryWindow = nullptr;
}

// ----------------------------------------------------------------------- start in dialog

LRESULT CSHLIBSharedLibrary::OnStartInDialog(WPARAM, LPARAM) {
  // The box list the wizard chose from is not needed by the engine, which fetches its own.
  ReleaseBoxList();
  m_nBoxCount = 0;

  CSHLIBException error;
  bool failed = !m_pRestartManager || !m_pRestartManager->RestoreAll(kAutoDownloadKey, &error);
  if (!failed) {
    // A stored setting without the resume flag starts afresh, so the time of the last download is
    // cleared. With g_bResumeAD set, the restored time is kept.
    if (g_nLastADSetting == 1 && g_bResumeAD == 0) g_nLastDownloadTime = 0;
    if (m_pAutoDownload) {
      g_nBoxNumberBefore = static_cast<int>(g_nBoxNumber.load());
      g_bAutoDownloadOn = 1;
      LockForAutoDownload();
      if (g_nLastADSetting == 1 && g_bResumeAD == 0) g_pBackEnd->CloseConnection(&error);
      // The same object served the restore and the closing of the connection. It is reset so that
      // neither result is carried on.
      error = CSHLIBException();
      OpenLogAndClearViews();
      ShowConnectionPicture(276);
      if (m_pAutoDownload->StartAutoDownload(g_adSettings, m_hWnd, m_nRetryCount)) SetStatusText(Text(372), 1);
    }
  }
  if (failed) {
    g_nLastADStatus = 0;
    ShowConnectionPicture(277);
  }
  // The flag can be on even if the engine refused to start, as it is set before StartAutoDownload.
  // Stop is therefore offered in that case too.
  if (g_nHostMode == 0 && g_bAutoDownloadOn == 1) {
    EnableCommands(1, kStopAndSummary, 1);
    EnableCommands(0, kStart, 1);
    // Between passes the window answers, so that Stop, Summary and Close can be reached.
    if (!g_pDownloadProgress) EnableWindow(TRUE);
    EnableTopMenus(TRUE);
  }
  RefreshSettingsSummary();
  g_bResumeAD = 0;
  if (m_pRestartManager) {
    CSHLIBException saving;
    m_pRestartManager->SaveState(kAutoDownloadKey, &saving);
  }
  return 0;
}

// ----------------------------------------------------------------------- notifications

LRESULT CSHLIBSharedLibrary::OnEngineNotification(WPARAM code, LPARAM value) {
  CSHLIBDownLoadInProgress* progress = g_pDownloadProgress;
  switch (static_cast<int>(code)) {
    case 0: {
      m_hRememberedItem = nullptr;
      char title[600];
      std::snprintf(title, sizeof title, Utf8Text(443).c_str(), g_adSettings.boxText.c_str());
      PublishTitle(plat::FromUtf8(title));
      g_strLastStatus = title;
      break;
    }
    case 1: SetStatusText(Text(372), 1); break;
    case 2:
      // A window left from an earlier pass is removed first, since the next line overwrites the
      // only pointer to it.
      EndProgressWindow();
      g_pDownloadProgress = new CSHLIBDownLoadInProgress(this);
      if (g_pDownloadProgress->Create(4082, this)) {
        g_pDownloadProgress->ShowWindow(SW_SHOW);
        g_pDownloadProgress->UpdateWindow();
      }
      EnableWindow(FALSE);
      m_btnClose.EnableWindow(FALSE);
      SetStatusText(Text(373), 1);
      m_wndStatusBar.UpdatePanes(TRUE, TRUE);
      break;
    // The page total must arrive before codes 4 and 6, which use it for the length of the bar and
    // for the counter.
    case 3: g_nProgressPages = static_cast<int>(value); break;
    case 4:
      if (progress && value) {
        // The value is a char pointer and is copied at once. The last backslash splits it:
        // "Scans\\May\\a.tif" gives folder "Scans\\May" and name "a.tif", while "a.tif" alone
        // gives an empty folder.
        const std::string path = reinterpret_cast<const char*>(value);
        const size_t slash = path.rfind('\\');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        progress->StartBar(g_nProgressPages);
        progress->SetFolderName(folder);
        progress->ShowDocument(name);
        progress->ShowCounter(0, g_nProgressPages);
      }
      break;
    case 5:
      if (progress) progress->CompleteBar();
      Sleep(1000);  // the engine waits for this answer
      break;
    case 6:
      if (progress) {
        progress->FillPageShare();
        progress->ShowCounter(static_cast<int>(value), g_nProgressPages);
      }
      break;
    case 7:
    case 8:
    case 9: EndPass(static_cast<int>(code)); break;
    case 10:
      if (progress) {
        // The percentage is set before the step, and the fall-through then repaints both windows,
        // so code 10 needs no separate code 11 to become visible.
        progress->SetPagePercent(static_cast<int>(value));
        progress->StepBar();
      }
      [[fallthrough]];
    case 11:
      RedrawWindow();
      if (g_pDownloadProgress && g_pDownloadProgress->GetSafeHwnd()) g_pDownloadProgress->RedrawWindow();
      break;
    default: break;
  }
  return 0;
}

// Code 8 ends the whole run; 7 and 9 end one pass and leave the run on. After 9 the retry count
// grows and is passed to the engine with the next start, while 7 sets it back to 0.
void CSHLIBSharedLibrary::EndPass(int code) {
  if (g_pDownloadProgress) {
    if (g_nHostMode == 0 && m_pAutoDownload) {
      if (code != 8) EnableCommands(1, kStopAndSummary, 1);
      if (code == 8) EnableCommands(1, kStart, 1);
    }
    EndProgressWindow();
  }
  if (code == 8) {
    // The count is above 0 here when the previous pass ended with code 9. In that case this
    // message box is not shown.
    if (m_nRetryCount < 1) {
      const std::u16string text = Text(503) + Text(381);
      MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
      CADLogger::Release();
    }
    g_strLastStatus = "\n";
    g_bAutoDownloadOn = 0;
    UnlockAfterAutoDownload();
    // The mask lacks 0x1, 0x2 and 0x8 of what was locked (0xE847F - 0xE8474 = 0xB). Those commands
    // act on documents, and the list is empty at this point.
    EnableCommands(1, kBrowsingAfterEnd, 1);
    RefreshSettingsSummary();
    PublishTitle(Text(6));
    SetStatusText(Text(350), 1);
    SetStatusText(Text(120), 0);
    m_wndStatusBar.UpdatePanes(TRUE, TRUE);
    m_nRetryCount = 0;
    // The dialog is modal, so the refresh sent below does not begin until the user has closed the
    // summary.
    ShowStatusDialog();
    g_nLastADStatus = 0;
    SendMessage(WM_COMMAND, 32835);  // the refresh reconnects the browser
    return;
  }
  // The pass's window is gone: the browser's window answers again until the next pass.
  EnableWindow(TRUE);
  m_btnClose.EnableWindow(TRUE);
  if (code == 7) SetStatusText(Text(351), 1);
  // An interval of 0, or no engine, arms no timer, so no further pass starts from here.
  const int interval = m_pAutoDownload ? m_pAutoDownload->m_settings.pollingInterval : 0;
  if (interval > 0) {
    // With an interval of 5 the status shows 5 now and the next pass is due after 5 * 60,000 =
    // 300,000 ms. The minute timer then shows 5 - 1 = 4 at its first tick, 3 at the second, and so
    // on.
    g_nMinuteCounter = 1;
    SetTimer(kMinuteTimer, kMinuteMs, nullptr);
    SetTimer(kNextPassTimer, static_cast<UINT>(interval) * kMinuteMs, nullptr);
    g_strLastStatus = NumberAndText(382, interval, g_adSettings.boxText);
    SetStatusText(plat::FromUtf8(g_strLastStatus), 1);
    ShowConnectionPicture(277);
  }
  if (code == 9) {
    ++m_nRetryCount;
    // The message lives in its own thread, so this call returns without an answer and the timers
    // set above decide when the next pass starts.
    ShowRetryMessage();
  } else {
    m_nRetryCount = 0;
  }
}

// ------------------------------------------------------------------------------ timers

void CSHLIBSharedLibrary::OnTimer(UINT_PTR id) {
  if (id == kMinuteTimer) {
    // The counter holds the minutes gone by at this tick. It starts at 1 because the first tick
    // comes one minute after the timer was set, and it is raised after the text has been made.
    if (g_nMinuteCounter != 0) {
      g_strLastStatus = NumberAndText(382, g_adSettings.pollingInterval - g_nMinuteCounter, g_adSettings.boxText);
      SetStatusText(plat::FromUtf8(g_strLastStatus), 1);
      m_wndStatusBar.UpdatePanes(TRUE, TRUE);
      ++g_nMinuteCounter;
    }
    return;
  }
  if (id != kNextPassTimer) return;
  CloseRetryMessage();
  // If the engine is not in state 2, the timers are left running and the check is repeated after
  // another full interval.
  if (m_pAutoDownload && m_pAutoDownload->State() == 2 && g_bAutoDownloadOn) {
    g_nMinuteCounter = 1;
    // Windows timers repeat. Both are stopped before the pass starts, or they would go on firing
    // during it; EndPass sets them again.
    StopTimers();
    if (m_pAutoDownload->StartAutoDownload(g_adSettings, m_hWnd, m_nRetryCount)) {
      SetStatusText(Text(372), 1);
      ShowConnectionPicture(276);
    }
  }
}

// ---------------------------------------------------------------------------- commands

void CSHLIBSharedLibrary::OnStartAutoDownload() {
  if (!m_pAutoDownload) return;
  if (m_pAutoDownload->State() <= 0 && !g_bAutoDownloadOn) {
    CSHLIBException error;
    if (CADRestartManager::KeyExists(kAutoDownloadKey) && g_nLastADSetting == 1) {
      if (MessageBoxW(m_hWnd, Text(530).c_str(), Text(6).c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES) {
        // Sent, not posted: OnStartInDialog has finished, commands included, when this returns.
        SendMessage(kStartInDialog, 0, 0);
        return;
      }
      g_nLastADSetting = 0;
      g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
    }
    // Kept so that a cancelled wizard leaves the box choice as it was. They must be put back
    // before ReturnToPreviousPlace, which fetches the contents of g_nBoxNumber.
    const int box_index = g_nBoxIndex;
    const DWORD box_number = g_nBoxNumber;
    if (!g_pfnAutoDownloadWizard || !g_pfnAutoDownloadWizard(this)) {
      g_nBoxIndex = box_index;
      g_nBoxNumber = box_number;
      ReturnToPreviousPlace();
      g_nLastADSetting = 0;
      g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
    } else {
      g_bAutoDownloadOn = 1;
      g_nLastADSetting = 1;
      // The order matters: input is locked before the connection is closed and the views are
      // emptied, so the user cannot act on a half-cleared window. The engine starts last.
      LockForAutoDownload();
      g_pBackEnd->CloseConnection(&error);
      OpenLogAndClearViews();
      if (m_pAutoDownload->StartAutoDownload(g_adSettings, m_hWnd, m_nRetryCount)) SetStatusText(Text(372), 1);
    }
  }
  if (g_nHostMode == 0 && g_bAutoDownloadOn) {
    EnableCommands(1, kStopAndSummary, 1);
    EnableCommands(0, kStart, 1);
    if (!g_pDownloadProgress) EnableWindow(TRUE);
    EnableTopMenus(TRUE);
  }
  RefreshSettingsSummary();
}

// Stops a run on the user's command. When the engine is idle or the flag is off, just the saved
// state and the commands are touched.
void CSHLIBSharedLibrary::OnStopAutoDownload() {
  if (m_pAutoDownload) {
    g_nLastADStatus = 0;
    CSHLIBException error;
    if (m_pRestartManager && CADRestartManager::KeyExists(kAutoDownloadKey))
      m_pRestartManager->SaveState(kAutoDownloadKey, &error);
    [[maybe_unused]] CWaitCursor wait;
    if (m_pAutoDownload->State() > 0 && g_bAutoDownloadOn) {
      SetStatusText(Text(350), 1);
      SetStatusText(Text(120), 0);
      m_wndStatusBar.UpdatePanes(TRUE, TRUE);
      m_pAutoDownload->StopAutoDownload();
      m_pAutoDownload->m_bCancelRequest = 0;
      // Raised while the summary is still to be shown, and cleared once the modal dialog below has
      // returned.
      m_pAutoDownload->m_bSummaryPending = 1;
      g_bRetryListing = 0;
      if (g_pDownloadProgress) {
        EndProgressWindow();
        SendMessage(WM_BOX_DOWNLOAD_ENDED, 0, 0);
      }
      // Comes after StopAutoDownload so that the stop time and totals written to the log are those
      // of the finished run.
      WriteStopBanner(Utf8Text(437), m_pAutoDownload->m_strStopTime, m_pAutoDownload->TotalsText(),
                      CAutoDownload::FormatSizeText(m_pAutoDownload->Bytes()));
      g_strLastStatus = "\n";
      g_bAutoDownloadOn = 0;
      StopTimers();
      CloseRetryMessage();
      m_hRememberedItem = nullptr;
      UnlockAfterAutoDownload();
      m_nRetryCount = 0;
      // The bits of kAfterStop add up to 0xE8474, the same set that EndPass gives back at the end
      // of a run.
      EnableCommands(1, kAfterStop, 1);
      PublishTitle(Text(6));
      RefreshSettingsSummary();
      ShowStatusDialog();
      m_pAutoDownload->m_bSummaryPending = 0;
      SendMessage(WM_COMMAND, 32835);  // the refresh reconnects the browser
    }
  }
  if (g_nHostMode == 0) {
    EnableCommands(0, kStopAndSummary, 1);
    EnableCommands(1, kStart, 1);
  }
}

// Refused while the engine is in state 1. Unlike ShowStatusDialog the window is modeless, so the
// object is on the heap; it is deleted here if creation fails, and no pointer to it is kept on
// success.
void CSHLIBSharedLibrary::OnAutoDownloadSummary() {
  if (!m_pAutoDownload || m_pAutoDownload->State() == 1) return;
  auto* status = new CADSumry(m_hLangLib, m_pAutoDownload->m_strStartTime, m_pAutoDownload->m_strStopTime,
                              m_pAutoDownload->TotalsText(), LogFilePath(),
                              CAutoDownload::FormatSizeText(m_pAutoDownload->Bytes()), m_pAutoDownload->State(), this);
  if (!status->CreateModeless(this)) delete status;
}

// Asks for confirmation if the engine is active, then stops the run, saves its state, closes the
// connection and ends the dialog. Cancelling changes nothing but g_nLastADStatus, which goes back
// to 0.
void CSHLIBSharedLibrary::CloseBrowser() {
  [[maybe_unused]] CWaitCursor wait;
  bool engine_stopped = false;
  if (m_pAutoDownload && m_pAutoDownload->State() > 0) {
    g_nLastADStatus = 1;
    CExitConfirmDlg confirm(this);
    if (confirm.DoModal() == IDCANCEL) {
      g_nLastADStatus = 0;
      return;
    }
    CADLogger::Release();
    if (g_bRetryListing) g_nLastDownloadTime = 0;
    if (g_pDownloadProgress) {
      // The request is raised before the progress window is ended and the engine stopped, so that
      // it is already visible to the engine during both steps.
      m_pAutoDownload->m_bCancelRequest = 1;
      if (g_pDownloadProgress->GetSafeHwnd()) g_pDownloadProgress->EndDialog(IDCANCEL);
      m_pAutoDownload->StopAutoDownload();
      m_pAutoDownload->m_bSummaryPending = 1;
      g_bRetryListing = 0;
      EndProgressWindow();
      engine_stopped = true;
    } else {
      // Idle between passes: nothing runs, but the engine and the flag must not outlive the
      // window (a later browser of the process starts from them).
      m_pAutoDownload->StopAutoDownload();
    }
    g_strLastStatus = "\n";
    g_bAutoDownloadOn = 0;
    StopTimers();
    CloseRetryMessage();
  }
  if (g_nHostMode == 0 && g_nLastADSetting == 1 && m_pRestartManager) {
    CSHLIBException error;
    m_pRestartManager->SaveState(kAutoDownloadKey, &error);
  }
  // Skipped when a pass was stopped above with its progress window open; otherwise the browser
  // closes the connection itself.
  if (!engine_stopped && g_pBackEnd) {
    CSHLIBException error;
    const BOOL closed = g_pBackEnd->CloseConnection(&error);
    if (m_pAutoDownload) m_pAutoDownload->m_bSessionOpened = closed;
  }
  SetStatusText(Text(120), 0);
  EndDialog(0);
}

// ---------------------------------------------------------------- the previous place

void CSHLIBSharedLibrary::ReturnToPreviousPlace() {
  [[maybe_unused]] CWaitCursor wait;
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  HTREEITEM item = m_treeBoxes.GetSelectedItem();
  if (!item) return;
  const int row = m_listDocuments.GetNextItem(-1, LVNI_SELECTED);
  const bool row_chosen = row != -1 && g_bListFocus;
  const DWORD_PTR data = m_treeBoxes.GetItemData(item);
  auto row_record = [&]() -> TreeItemRecord* {
    const DWORD_PTR d = m_listDocuments.GetItemData(row);
    return d > kRootItemData ? reinterpret_cast<TreeItemRecord*>(d) : nullptr;
  };
  if (data == kRootItemData) {
    m_hRememberedItem = nullptr;
    if (row_chosen) {
      OpenSelectedRow();
      return;
    }
    // From here the old item handle is dead. The code below works with the root that
    // InsertRootItem returns.
    ReleaseRecords(item);
    m_bTreeChanging = 1;
    m_treeBoxes.DeleteAllItems();
    m_bTreeChanging = 0;
    g_nBoxNumber = static_cast<DWORD>(-1);
    g_nBoxNumberBefore = -1;
    HTREEITEM root = InsertRootItem();
    RefreshSettingsSummary();
    if (!root) return;
    CSHLIBException error;
    g_pBackEnd->CloseConnection(&error);
    // A failure to close the old connection must not be taken for a failure to open the new one.
    error = CSHLIBException();
    if (g_pBackEnd->OpenConnection(g_szDeviceAddress, &error)) {
      ShowConnectionPicture(276);
      FillBoxList(root, &error);
    } else if (!error.IsConnectionValid()) {
      ShowConnectionPicture(277);
    }
    SetStatusText(plat::FromUtf8(g_szDeviceAddress), 1);
    m_treeBoxes.SelectItem(root);
    m_treeBoxes.Expand(root, TVE_EXPAND);
    return;
  }
  if (data < kRootItemData) {  // a box
    if (!row_chosen) {
      ClearListCache(FALSE);
      m_listDocuments.DeleteAllItems();
      DeleteChildren(item);
      g_nFolderId = 0;
      if (FetchCollection(g_nBoxNumber, 0)) FillBoxChildren(item);
      m_treeBoxes.Expand(item, TVE_EXPAND);
      ShowBoxContents(FALSE);
      ShowCountText(0, 0);
      return;
    }
    TreeItemRecord* wanted = row_record();
    for (HTREEITEM c = m_treeBoxes.GetChildItem(item); wanted && c; c = m_treeBoxes.GetNextSiblingItem(c)) {
      const DWORD_PTR cd = m_treeBoxes.GetItemData(c);
      if (cd <= kRootItemData) continue;
      const auto* r = reinterpret_cast<TreeItemRecord*>(cd);
      // Both numbers must match, because folders and documents can stand side by side below a box.
      if (r->folder != wanted->folder || r->document != wanted->document) continue;
      if (!(m_treeBoxes.GetItemState(c, TVIS_EXPANDED) & TVIS_EXPANDED)) m_treeBoxes.Expand(c, TVE_EXPAND);
      m_bSkipPasswordPrompt = 1;
      const DWORD index = static_cast<DWORD>(data);
      // The item data is used as an index into the box entries, so it is checked against
      // m_nBoxCount first. For a document in a protected box the password is checked before
      // selecting, and a refusal leaves the selection unchanged.
      if (r->document != 0 && g_pBoxEntries && index < m_nBoxCount && g_pBoxEntries[index].isProtected == 1) {
        CSHLIBException error;
        if (!g_pBackEnd->CheckBoxAccess(r->box, g_szBoxPassword, &error)) return;
      }
      m_treeBoxes.SelectItem(c);
      return;
    }
    return;
  }
  // A folder or a document.
  if (!row_chosen) {
    ClearListCache(FALSE);
    m_listDocuments.DeleteAllItems();
    DeleteChildren(item);
    ShowSelectedNode();
    return;
  }
  TreeItemRecord* wanted = row_record();
  m_bSkipPasswordPrompt = 1;
  // Below a folder the document number alone identifies the child. If no child matches, or the row
  // has no record, the selection stays where it was.
  for (HTREEITEM c = m_treeBoxes.GetChildItem(item); wanted && c; c = m_treeBoxes.GetNextSiblingItem(c)) {
    const DWORD_PTR cd = m_treeBoxes.GetItemData(c);
    if (cd <= kRootItemData || reinterpret_cast<TreeItemRecord*>(cd)->document != wanted->document) continue;
    if (!(m_treeBoxes.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) m_treeBoxes.Expand(item, TVE_EXPAND);
    m_treeBoxes.SelectItem(c);
    return;
  }
}
