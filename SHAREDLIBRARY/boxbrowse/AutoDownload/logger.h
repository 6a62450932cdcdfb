// The automatic download's log "LogFile.txt" in the browser's temporary folder: the start and
// stop banners and the engine's lines, written in the ANSI code page.
#pragma once

#include <string>

#include <win/windef.h>

class CADLogger {
 public:
  // The logger, made on first use: `folder` (UTF-8, ending with '\') + "LogFile.txt", emptied.
  // None when the file cannot be made (the log stays off).
  static CADLogger* GetInstance(const std::string& folder, HMODULE language);
  static CADLogger* Current();
  // Closes the file and forgets the instance.
  static void Release();
  virtual ~CADLogger();
  // Writes `text` (UTF-8) and flushes; 0 when not all of it was written.
  BOOL LogWrite(const std::string& text);

 private:
  CADLogger(HANDLE file, HMODULE language) : m_hFile(file), m_hLanguage(language) {}
  HANDLE m_hFile;
  HMODULE m_hLanguage;
};

// The longest line written, in bytes of the ANSI code page; longer lines are cut at a
// character's boundary.
inline constexpr size_t kLogLineBytes = 779;

// Formats a line (printf style) and writes it; 0 when there is no logger.
BOOL LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a name, a path or a message as it stands (a '%' in it is no placeholder).
BOOL LogText(const std::string& text);

// The long date of the system's default locale and its time, joined by a blank; an empty text
// when the date cannot be formatted.
std::string DateTimeText(const SYSTEMTIME& time);
std::string CurrentDateTimeText();

struct StartBannerValues {
  std::string deviceName, deviceAddress, boxText, targetFolder;
  int fileFormat = 0, halving = 0, compression = 0, pollingInterval = 0, deleteAfterDownload = 0;
};
void WriteStartBanner(const StartBannerValues& values);
// Writes the stop banner (`reason` ends with its own line feed) and releases the logger.
void WriteStopBanner(const std::string& reason, const std::string& stop_time, const std::string& totals,
                     const std::string& size);
