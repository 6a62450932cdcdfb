// The automatic download's log.
#include "AutoDownload/logger.h"

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/sysinfoapi.h>
#include <win/winnls.h>

#include <plat/codepage.h>
#include <plat/unicode.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "boxbrowse/backend.h"

namespace {

// Keeps a single log file open for the whole program. Text from LogText, LogPrintf and the banners
// ends in LogWrite, which converts it to the ANSI code page and writes it under g_logLock.
// g_pLogger is set by GetInstance and emptied by Release; while it is null, writers do nothing.
// WriteStopBanner releases the logger, so later text is dropped until GetInstance starts a new
// file.
std::mutex g_logLock;
std::atomic<CADLogger*> g_pLogger{nullptr};

const std::string kAsterisks(77, '*');

std::string Text(UINT id) { return g_pBackEnd ? g_pBackEnd->LoadText(id) : std::string(); }
std::string Label(UINT id) { return Text(id) + Text(408); }

}  // namespace

CADLogger* CADLogger::GetInstance(const std::string& folder, HMODULE language) {
  // An open log is returned whatever folder is asked for, so changing the folder needs a Release
  // first.
  if (CADLogger* existing = g_pLogger.load()) return existing;
  std::u16string path = plat::FromUtf8(folder + "LogFile.txt");
  DeleteFileW(path.c_str());
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // g_pLogger stays null on failure, so the download runs on without a log.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  auto* logger = new CADLogger(h, language);
  g_pLogger = logger;
  return logger;
}

CADLogger* CADLogger::Current() { return g_pLogger.load(); }

// The pointer is emptied before the object is deleted, so new callers find no logger. A pointer
// fetched earlier must not be used afterwards.
void CADLogger::Release() { delete g_pLogger.exchange(nullptr); }

CADLogger::~CADLogger() {
  // Waits for a write in progress before the handle is closed.
  std::lock_guard lock(g_logLock);
  if (m_hFile) CloseHandle(m_hFile);
  m_hFile = nullptr;
}

BOOL CADLogger::LogWrite(const std::string& text) {
  // The limit counts ANSI bytes after conversion, and the cut does not split a multibyte
  // character.
  std::string bytes = plat::CutAtCharacter(CP_ACP, plat::ToAnsi(plat::FromUtf8(text)), kLogLineBytes);
  std::lock_guard lock(g_logLock);
  if (!m_hFile) return 0;
  DWORD written = 0;
  BOOL ok = WriteFile(m_hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Flushed after each write, so the lines so far are on disk even if the process ends suddenly.
  FlushFileBuffers(m_hFile);
  return ok && written == bytes.size();
}

BOOL LogText(const std::string& text) {
  CADLogger* logger = CADLogger::Current();
  return logger ? logger->LogWrite(text) : 0;
}

BOOL LogPrintf(const char* format, ...) {
  CADLogger* logger = CADLogger::Current();
  if (!logger) return 0;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the second formatting needs its own copy. For "%d ok" with
  // 12 it returns 5, the buffer takes 6 with the terminator, and 5 go to the log.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line;
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    line.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return logger->LogWrite(line);
}

std::string DateTimeText(const SYSTEMTIME& time) {
  char16_t date[101] = {}, clock[101] = {};
  if (GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_LONGDATE, &time, nullptr, date, 100) == 0) return std::string();
  // A failed time still returns the date, followed by a space; a failed date returns an empty
  // string.
  if (GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, nullptr, clock, 100) == 0) clock[0] = 0;
  return plat::ToUtf8(date) + " " + plat::ToUtf8(clock);
}

std::string CurrentDateTimeText() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return DateTimeText(now);
}

void WriteStartBanner(const StartBannerValues& v) {
  CADLogger* logger = CADLogger::Current();
  if (!logger) return;
  const std::string line = kAsterisks + "\n";
  logger->LogWrite(line);
  logger->LogWrite(Text(426));
  logger->LogWrite(line);
  logger->LogWrite(Text(427));
  auto row = [&](UINT label, const std::string& value) { logger->LogWrite(Label(label) + value + "\n"); };
  row(74, v.deviceName);
  row(428, v.deviceAddress);
  row(392, v.boxText);
  row(95, v.targetFolder);
  // Formats 1 to 4 map to texts 433 to 436, so 3 gives 435. Other values leave the row empty.
  row(393, v.fileFormat >= 1 && v.fileFormat <= 4 ? Text(432 + v.fileFormat) : std::string());
  row(141, Text(v.halving ? 142 : 143));
  row(394, v.compression == 0   ? Text(332)
           : v.compression == 1 ? Text(331)
           : v.compression == 2 ? Text(333)
                                : std::string());
  LogPrintf("%s%d %s\n", Label(395).c_str(), v.pollingInterval, Text(118).c_str());
  row(510, Text(v.deleteAfterDownload ? 511 : 517));
  row(429, CurrentDateTimeText());
  logger->LogWrite(line);
}

void WriteStopBanner(const std::string& reason, const std::string& stop_time, const std::string& totals,
                     const std::string& size) {
  CADLogger* logger = CADLogger::Current();
  if (!logger) return;
  const std::string line = kAsterisks + "\n";
  logger->LogWrite(line);
  logger->LogWrite(Label(430) + reason);
  logger->LogWrite(Label(431) + stop_time + "\n");
  logger->LogWrite(Label(399) + totals + "\n");
  logger->LogWrite(Label(400) + size + "\n");
  logger->LogWrite(line);
  // Closes the file with the banner as its last entry, so callers write everything else first.
  CADLogger::Release();
}
