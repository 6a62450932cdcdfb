// The box browser's back end: the one device connection of the module over the box access
// library, the outcome record of every operation, the browser's current selection and the
// values handed to the hosts, and the temporary download folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <boxaccess/boxaccess.h>
#include <win/windef.h>

// The source file every back-end outcome names.
inline constexpr const char* kBackEndSource = "SHAREDLIBRARY/SHLIBBackEndData";

// The outcome of one back-end call: the system code and whether the connection can still
// be used. The message is built on request from the language library.
class CSHLIBException {
 public:
  CSHLIBException() = default;
  CSHLIBException(const CSHLIBException& other);
  CSHLIBException& operator=(const CSHLIBException& other);
  virtual ~CSHLIBException();

  void SetError(const char* source_file, int line, DWORD code);
  BOOL IsConnectionValid() const { return m_bConnectionValid; }
  DWORD GetCode() const { return m_dwCode; }
  BOOL IsCode(DWORD code) const { return m_dwCode == code; }
  BOOL IsNotCode(DWORD code) const { return m_dwCode != code; }
  // Empty when boxlang is not loaded in the process (no flag changes then).
  std::string BuildMessage();
  const char* SourceFile() const { return m_pszSourceFile; }
  int Line() const { return m_nLine; }

 private:
  char* m_pszSourceFile = nullptr;
  int m_nLine = 0;
  DWORD m_dwCode = 0;
  BOOL m_bConnectionValid = 1;
  std::string m_strMessage;
};

// Module-wide: 1 while the connection to the device can still be used.
extern std::atomic<int> g_bDeviceConnectionValid;

// One registry value waiting to be written, or one to read.
struct SettingValue {
  char* name = nullptr;      // heap text
  std::uintptr_t value = 0;  // a number, or a heap text for kind 1
  DWORD kind = 0;            // 0 REG_DWORD, 1 REG_SZ
};

// The current selection, written by the browser and the automatic download. Multi-field
// values are read by other threads only while the browser's input is blocked.
extern std::atomic<DWORD> g_nBoxNumber;
extern char g_szBoxPassword[260];
extern std::atomic<DWORD> g_nFolderId;
extern std::atomic<DWORD> g_nDocumentId;
extern BoxListEntry* g_pBoxEntries;
extern std::atomic<int> g_nBoxCount;
extern std::atomic<int> g_nBoxIndex;
extern std::atomic<int> g_nListLevel;
inline constexpr int kBoxFlagCount = 400;
extern std::atomic<unsigned char> g_abBoxChecked[kBoxFlagCount];
extern std::atomic<int> g_bShrinkToHalf;
extern std::atomic<int> g_bEnableLog;
// 1: the browser runs inside the scanner source, 0: run by the launcher.
extern std::atomic<int> g_nHostMode;

// The box password dialog (4029) of the browser; IDOK stores the password as the current one.
// The browser's dialog installs itself here; null: no dialog, treated as cancelled.
using BoxPasswordDialogFn = INT_PTR (*)(HWND parent);
extern BoxPasswordDialogFn g_pfnBoxPasswordDialog;

class CSHLIBBackEndData {
 public:
  // Loads "boxlang.dll" from `library_folder` (the box browser library's own folder, a
  // Windows path ending in '\').
  explicit CSHLIBBackEndData(const std::u16string& library_folder);
  virtual ~CSHLIBBackEndData();
  CSHLIBBackEndData(const CSHLIBBackEndData&) = delete;
  CSHLIBBackEndData& operator=(const CSHLIBBackEndData&) = delete;

  BOOL OpenConnection(const char* host, CSHLIBException* error);
  BOOL CloseConnection(CSHLIBException* error);
  HGLOBAL GetBoxList(int* count, BoxListEntry** list, CSHLIBException* error);
  BOOL CheckBoxAccess(DWORD box, const char* password, CSHLIBException* error);
  // state: 1 accepted, 2 cancelled, 3 refused.
  BOOL AskBoxPassword(BOOL ask, CSHLIBException* error, int* state, BoxProperty* property);
  HGLOBAL GetCollection(DWORD folder, int* count, CSHLIBException* error);
  HGLOBAL GetCollectionByTime(DWORD folder, int* count, const std::uint32_t* since, CSHLIBException* error);
  BOOL GetFolderProperty(CSHLIBException* error, BoxCollectionItem* item);
  BOOL GetDocumentProperty(CSHLIBException* error, BoxCollectionItem* item);
  // The page array (kept as the current page list); `block` receives its memory handle.
  PageProperty* GetPagePropertyList(DWORD document, DWORD folder, DWORD box, CSHLIBException* error, int* count,
                                    HGLOBAL* block = nullptr);
  PageProperty* GetPageProperty(DWORD page, CSHLIBException* error);
  HGLOBAL GetThumbnail(PageProperty* item, CSHLIBException* error);
  HGLOBAL GetPageBitmap(PageProperty* page, HANDLE abort_event, HANDLE progress_event, DWORD* percent,
                        CSHLIBException* error);
  HGLOBAL GetPageRaw(PageProperty* page, HANDLE abort_event, HANDLE progress_event, DWORD* size,
                     CSHLIBException* error);
  BOOL DeletePages(DWORD count, const std::uint32_t* pages, CSHLIBException* error);
  BOOL DeleteDocument(DWORD document, CSHLIBException* error);
  BOOL DeletePagesChecked(DWORD count, const std::uint32_t* pages, CSHLIBException* error, BoxCollectionItem* expected,
                          BOOL already_locked);
  BOOL DeleteDocumentChecked(CSHLIBException* error, BoxCollectionItem* expected, BOOL already_locked);
  BOOL LockDocument(DWORD document, DWORD folder, CSHLIBException* error);
  BOOL LockDocumentChecked(DWORD folder, CSHLIBException* error, BoxCollectionItem* expected);
  BOOL UnlockDocument(DWORD document, DWORD folder, BOOL changed, CSHLIBException* error);
  BOOL GetEngineInfo(CSHLIBException* error, const char* admin_password);
  const BoxEngineInfo& EngineInfo() const { return m_engineInfo; }
  BOOL CreatePdf(const char* path, unsigned char overwrite, CSHLIBException* error);
  BOOL CreateTiff(const char* path, unsigned char overwrite, CSHLIBException* error);
  BOOL AddPageToPdf(HGLOBAL image, const PageProperty* page, DWORD ignored, int quality_kind, unsigned char last_page,
                    CSHLIBException* error);
  BOOL AddPageToTiff(HGLOBAL image, const PageProperty* page, DWORD ignored, int quality_kind, unsigned char last_page,
                     CSHLIBException* error);
  BOOL SaveBitmapAsJpeg(const char* path, HGLOBAL bitmap, DWORD ignored, int quality_kind, unsigned char overwrite,
                        CSHLIBException* error);

  // Texts, settings and pictures.
  HMODULE GetLanguageModule() const { return m_hLanguage; }  // none without boxlang
  // The box browser library's own folder, a Windows path ending in '\'.
  const std::u16string& LibraryFolder() const { return m_strLibraryFolder; }
  std::string LoadText(UINT id) const;
  std::string FormatPageLabel(int number) const;
  std::string FormatDocumentSize(const BoxCollectionItem* item) const;
  std::string SourceTypeText(DWORD kind) const;
  std::string PaperSizeText(DWORD code) const;
  void QueueSetting(SettingValue* value) { m_settings.push_back(value); }
  BOOL WriteSettings(const char* key, CSHLIBException* error);
  BOOL ReadSetting(const char* key, SettingValue* value, CSHLIBException* error);
  BOOL DeleteSettingsKey(const char* key, CSHLIBException* error);
  void SaveBitmapAsBmp(HGLOBAL bitmap, const char* path, CSHLIBException* error);
  // The square picture of a thumbnail size kind (1: 85, 2: 127, else 255 pixels) from a bitmap
  // file, centred and, unless `keep_size`, scaled down (1/3, 1/2) and framed; a file that cannot
  // be opened gives the blank square, one that is not a bitmap none. The caller deletes it.
  static HBITMAP MakeThumbnailBitmap(int kind, const char* path, BOOL keep_size);
  // A white square of the kind's size with a black frame one pixel wide.
  static HBITMAP MakeBlankThumbnail(int kind);
  // Runs the scanner flavour of the network discovery (caller code 91); the chosen device is
  // then under the "Twain" key. Hosted by the scanner source, the flavour comes from that
  // source's folder, else from this library's own folder.
  void RunDiscovery();
  static void FreeChosenPages(struct SelectedPageNode* node);

  static int QualityOf(int quality_kind) { return quality_kind == 1 ? 100 : quality_kind == 2 ? 15 : 50; }
  DWORD ShrinkFlagFor(const PageProperty* page) const;

  BOOL IsConnected() const { return m_bConnected; }
  // From another thread than the one using the connection: closes the session's Internet
  // handles, which ends a request in flight (its call fails) and fails every later request of
  // the session; the next CloseConnection forgets them. Takes no lock, so it cannot wait for
  // the call it ends.
  void CloseSessionHandles();
  BoxConnection* Connection() { return &m_connection; }
  std::atomic<int> m_nShrinkOverride{-1};  // -1 the option, 100 shrink, other: no shrinking

 private:
  std::atomic<int> m_bConnected{0};
  HMODULE m_hLanguage = nullptr;
  std::u16string m_strLibraryFolder;
  BoxCollectionItem* m_pCollection = nullptr;
  BoxConnection m_connection{};
  PageProperty* m_pPageList = nullptr;
  BoxEngineInfo m_engineInfo{};
  OutputFile m_outputFile{};
  PageProperty m_pageBuffer{};
  int m_nCollectionCount = 0;
  std::vector<SettingValue*> m_settings;
};

// "TwainFileDownloader": the dialog class "#32770" copied under the browser's own name.
BOOL RegisterBrowserWindowClass(HINSTANCE instance);
inline constexpr const char* kTwainClientKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Twain";
// The debug-trace switch: g_bEnableLog := 1 when "EnableLog" under `key` reads as the decimal
// 1, else 0; a missing key or value leaves it and gives 0.
BOOL ReadDebugLogSwitch(const char* key);

// The module's back end; made when the box browser library is loaded.
extern CSHLIBBackEndData* g_pBackEnd;

// One chosen page handed to the host.
struct SelectedPageNode {
  std::uint32_t folderId;
  std::uint32_t documentId;
  std::uint32_t pageNumber;
  PageProperty* page;  // heap copy (malloc)
  SelectedPageNode* next;
};

// Hand-over state for the hosts.
extern SelectedPageNode* g_pChosenPages;
extern std::atomic<int> g_nChosenPageCount;
extern std::atomic<unsigned char> g_bWholeDocument;
extern std::string g_strDocumentName, g_strFolderName;
extern std::atomic<int> g_bTransferConnectionLost;
extern std::atomic<HGLOBAL> g_hLastPageBitmap;
// A new browser run starts with the device considered present again.
void ResetHandOverForNewRun();

// The temporary folder of one browser run and the clean-up of folders left behind.
class CSHLIBCleanup {
 public:
  CSHLIBCleanup();
  virtual ~CSHLIBCleanup();
  static CSHLIBCleanup* StartTempCleanup();
  BOOL GetSessionFolder(std::string* path);
  BOOL RemoveSessionFolder();
  static BOOL MarkTempFolder(const std::string& name, DWORD number);
  static BOOL DeleteFolder(const char* path);
  // Only "Folder" and a 36-character UUID text name a folder of ours.
  static bool IsSessionFolderName(const std::u16string& name);
  void Stop() { m_bRunning = 0; }
  void Walk();

  std::string m_strFolderPath;
  std::string m_strFolderName;
  HANDLE m_hWorker = nullptr;
  std::atomic<int> m_bRunning{1};
};
extern CSHLIBCleanup* g_pCleanup;
inline constexpr const char16_t* kTempListKey = u"SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Temp";
