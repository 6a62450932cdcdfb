// The automatic download's configuration and run state: the module's settings record, the
// values under the "Automatic DownLoad" key of the current user and the restart manager that
// restores and saves them.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <win/windef.h>

#include "boxbrowse/backend.h"

class CSHLIBSharedLibrary;

// The source file the automatic download's error records name.
inline constexpr const char* kAutoDownloadSource = "SHAREDLIBRARY/AutoDownload";

// What the wizard fills and every start of the engine copies.
struct AutoDownloadSettings {
  int pollingInterval = -1;  // minutes between passes
  int boxNumber = -1;
  std::string boxText;       // "%.3d %s" of the box number and name
  std::string targetFolder;  // ends with a backslash
  int fileFormat = -1;       // 1 to 4
  int compression = -1;      // position of the compression entry
  int folderCount = 0;
  std::vector<int> folderNumbers;
  std::vector<int> folderKinds;  // 0 for a folder
  int deleteAfterDownload = 0;
  int advanced = 0;  // 1: only the chosen folders
};
extern AutoDownloadSettings g_adSettings;

// Module values of the automatic download.
extern std::atomic<int> g_nBoxNumberBefore;  // the box number from before the wizard
extern std::atomic<int> g_nLastADStatus;
extern std::atomic<unsigned char> g_bResumeAD;
extern std::atomic<DWORD> g_nLastDownloadTime;
extern std::atomic<int> g_bTimeQuerySupported;
extern std::atomic<int> g_bFirstPass;
extern std::atomic<int> g_bRetryListing;
extern std::atomic<int> g_bRetryListingFolders;
extern std::string g_strLongestFolderName;
// The box name read with the configuration ("MFP Name").
extern std::string g_strADBoxName;

// The password protected for the effective user (user scope, no prompt) as base64 text; empty
// when it cannot be protected.
std::string ProtectBoxPassword(const std::string& password);
// The password of a protected text; none when it does not unprotect for the effective user,
// is not one of ours or gives more than 259 bytes.
std::optional<std::string> UnprotectBoxPassword(const std::string& text);

// Queues "Box Password" (as text) on the back end's settings queue.
void QueueBoxPassword(const std::string& password);
// Queues a number or a text value on the back end's settings queue.
void QueueNumber(const std::string& name, DWORD value);
void QueueText(const std::string& name, const std::string& value);
// One number or text value of `key`; false (the back end's code in `error`, when given) when
// it is missing.
bool ReadSettingNumber(const char* key, const char* name, DWORD* out, CSHLIBException* error = nullptr);
bool ReadSettingText(const char* key, const char* name, std::string* out, CSHLIBException* error = nullptr);

class CADRestartManager {
 public:
  explicit CADRestartManager(CSHLIBSharedLibrary* dialog, HMODULE language)
      : m_pDialog(dialog), m_hLanguage(language) {}
  virtual ~CADRestartManager() = default;

  // Restores the configuration into g_adSettings and the module values (1), or 0 when the target
  // folder or a box value is missing (the registry's code in `error`; what was read stays) or
  // the target folder cannot be made.
  BOOL RestoreAll(const char* key, CSHLIBException* error);
  // Writes the run state; 0 when the key does not exist.
  BOOL SaveState(const char* key, CSHLIBException* error);
  // True when the saved automatic download belongs to the current device and was running. A
  // configuration of another device (addresses compared without regard to ASCII case) is
  // deleted.
  bool CheckLastState(const char* key);
  static BOOL KeyExists(const char* key);

 private:
  CSHLIBSharedLibrary* m_pDialog;
  HMODULE m_hLanguage;
};

CADRestartManager* GetRestartManager(CSHLIBSharedLibrary* dialog);
void ReleaseRestartManager();

// Creates `path` (a Windows path, UTF-8) and, when its parent is missing, the parents first.
BOOL CreateFolderPath(const std::string& path);
