// The thread's last-error value, system message texts, FormatMessage and the debugger trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "format_internal.h"
#include "plat/codepage.h"
#include "plat/trace.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "win/memoryapi.h"

namespace {
// Holds each thread's last-error value, formats message texts and keeps a bounded log of debug
// strings. FormatMessageW and FormatMessageA share one path: Compose picks the text from the
// caller or the table, Expand replaces escapes and inserts with arguments from InsertArgs, and
// Deliver copies the result into the caller's buffer or a new one. The work is done in UTF-16; the
// A version converts on entry and exit. A failing step sets the last error and the call returns 0.
// Debug strings go through AddTrace into one list shared by the threads and guarded by its mutex.
thread_local DWORD t_last_error = 0;
}

// Reading does not reset the value. It stays until the same thread's next SetLastError, so it is
// meaningful only right after a call that reports through it.
DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

namespace {

struct Message {
  unsigned code;
  const char16_t* text;
};

// The platform's English texts (the "\r\n" that ends each is added when formatting).
constexpr Message kMessages[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {11, u"An attempt was made to load a program with an incorrect format."},
    {12, u"The access code is invalid."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {15, u"The system cannot find the drive specified."},
    {18, u"There are no more files."},
    {19, u"The media is write protected."},
    {20, u"The system cannot find the device specified."},
    {21, u"The device is not ready."},
    {23, u"Data error (cyclic redundancy check)."},
    {24, u"The program issued a command but the command length is incorrect."},
    {25, u"The drive cannot locate a specific area or track on the disk."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {31, u"A device attached to the system is not functioning."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {38, u"Reached the end of the file."},
    {39, u"The disk is full."},
    {50, u"The request is not supported."},
    {51,
     u"Windows cannot find the network path. Verify that the network path is correct and the destination "
     u"computer is not busy or turned off. If Windows still cannot find the network path, contact your network "
     u"administrator."},
    {53, u"The network path was not found."},
    {54, u"The network is busy."},
    {58, u"The specified server cannot perform the requested operation."},
    {59, u"An unexpected network error occurred."},
    {67, u"The network name cannot be found."},
    {80, u"The file exists."},
    {82, u"The directory or file cannot be created."},
    {86, u"The specified network password is not correct."},
    {87, u"The parameter is incorrect."},
    {109, u"The pipe has been ended."},
    {110, u"The system cannot open the device or file specified."},
    {111, u"The file name is too long."},
    {112, u"There is not enough space on the disk."},
    {120, u"This function is not supported on this system."},
    {121, u"The semaphore timeout period has expired."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {124, u"The system call level is not correct."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {128, u"There are no child processes to wait for."},
    {131, u"An attempt was made to move the file pointer before the beginning of the file."},
    {132, u"The file pointer cannot be set on the specified device or file."},
    {145, u"The directory is not empty."},
    {158, u"The segment is already unlocked."},
    {160, u"One or more arguments are not correct."},
    {161, u"The specified path is invalid."},
    {170, u"The requested resource is in use."},
    {182, u"The operating system cannot run %1."},
    {183, u"Cannot create a file when that file already exists."},
    {192, u"The operating system cannot run %1."},
    {193, u"%1 is not a valid Win32 application."},
    {203, u"The system could not find the environment option that was entered."},
    {206, u"The filename or extension is too long."},
    {230, u"The pipe state is invalid."},
    {232, u"The pipe is being closed."},
    {234, u"More data is available."},
    {258, u"The wait operation timed out."},
    {259, u"No more data is available."},
    {267, u"The directory name is invalid."},
    {288, u"Attempt to release mutex not owned by caller."},
    {298, u"Too many posts were made to a semaphore."},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {487, u"Attempt to access invalid address."},
    {534, u"Arithmetic result exceeded 32 bits."},
    {535, u"There is a process on other end of the pipe."},
    {995, u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, u"Overlapped I/O event is not in a signaled state."},
    {997, u"Overlapped I/O operation is in progress."},
    {998, u"Invalid access to memory location."},
    {1004, u"Invalid flags."},
    {1006, u"The volume for a file has been externally altered so that the opened file is no longer valid."},
    {1008, u"An attempt was made to reference a token that does not exist."},
    {1011, u"The configuration registry key could not be opened."},
    {1012, u"The configuration registry key could not be read."},
    {1013, u"The configuration registry key could not be written."},
    {1015,
     u"The registry is corrupted. The structure of one of the files containing registry data is corrupted, or "
     u"the system's memory image of the file is corrupted, or the file could not be recovered because the "
     u"alternate copy or log was absent or corrupted."},
    {1016,
     u"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
     u"write out, or flush, one of the files that contain the system's image of the registry."},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1021, u"Cannot create a stable subkey under a volatile parent key."},
    {1058,
     u"The service cannot be started, either because it is disabled or because it has no enabled devices "
     u"associated with it."},
    {1060, u"The specified service does not exist as an installed service."},
    {1062, u"The service has not been started."},
    {1067, u"The process terminated unexpectedly."},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1114, u"A dynamic link library (DLL) initialization routine failed."},
    {1127, u"While accessing the hard disk, a disk operation failed even after retries."},
    {1154, u"One of the library files needed to run this application is damaged."},
    {1155, u"No application is associated with the specified file for this operation."},
    {1167, u"The device is not connected."},
    {1168, u"Element not found."},
    {1212, u"The format of the specified domain name is invalid."},
    {1216, u"The format of the specified password is invalid."},
    {1222, u"The network is not present or not started."},
    {1223, u"The operation was canceled by the user."},
    {1225, u"The remote computer refused the network connection."},
    {1231,
     u"The network location cannot be reached. For information about network troubleshooting, see Windows "
     u"Help."},
    {1232,
     u"The network location cannot be reached. For information about network troubleshooting, see Windows "
     u"Help."},
    {1314, u"A required privilege is not held by the client."},
    {1317, u"The specified account does not exist."},
    {1332, u"No mapping between account names and security IDs was done."},
    {1337, u"The security ID structure is invalid."},
    {1349, u"The type of the token is inappropriate for its attempted use."},
    {1359, u"An internal error occurred."},
    {1392, u"The file or directory is corrupted and unreadable."},
    {1400, u"Invalid window handle."},
    {1401, u"Invalid menu handle."},
    {1410, u"Class already exists."},
    {1411, u"Class does not exist."},
    {1413, u"Invalid index."},
    {1421, u"Control ID not found."},
    {1450, u"Insufficient system resources exist to complete the requested service."},
    {1460, u"This operation returned because the timeout period expired."},
    {1465, u"Windows was unable to parse the requested XML data."},
    {1627, u"Function failed during execution."},
    {1629, u"Data supplied is of wrong type."},
    {1630, u"Data of this type is not supported."},
    {1784, u"The supplied user buffer is not valid for the requested operation."},
    {1796, u"The specified port is unknown."},
    {1797, u"The printer driver is unknown."},
    {1798, u"The print processor is unknown."},
    {1801, u"The printer name is invalid."},
    {1802, u"The printer already exists."},
    {1803, u"The printer command is invalid."},
    {1804, u"The specified datatype is invalid."},
    {1805, u"The environment specified is invalid."},
    {1812, u"The specified image file did not contain a resource section."},
    {1813, u"The specified resource type cannot be found in the image file."},
    {1814, u"The specified resource name cannot be found in the image file."},
    {1815, u"The specified resource language ID cannot be found in the image file."},
    {1902, u"The specified form name is invalid."},
    {1903, u"The specified form size is invalid."},
    {2250, u"This network connection does not exist."},
    {3001, u"The specified printer driver is currently in use."},
    {4319, u"The device is not ready for use."},
    {5023, u"The group or resource is not in the correct state to perform the requested operation."},
    {6001, u"The specified file could not be decrypted."},
};

// Linear search, so the table's order does not matter for finding a code. An unlisted code such as
// 7 gives null; a found text is a literal that lives as long as the process and has no line break.
const char16_t* FindMessage(DWORD code) {
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return nullptr;
}

// Arguments of the inserts: a DWORD_PTR array, or a va_list read slot by slot as far as the
// highest insert asks.
class InsertArgs {
 public:
  // Keeps the caller's va_list by pointer, not a copy, so reading arguments in list mode advances
  // the caller's own list.
  InsertArgs(bool array, va_list* list) : array_(array), list_(list) {}
  bool Available() const { return list_ != nullptr; }
  // n counts from 1. A va_list can only be read forward, so slots passed on the way are kept: for
  // "%2 %1", Get(2) reads two slots and returns the second, then Get(1) returns the first from
  // slots_ without reading more.
  std::uint64_t Get(unsigned n) {
    // In array mode the pointer really leads to DWORD_PTR values, so an insert is reached
    // directly. The array's length is unknown here; the caller must supply as many entries as the
    // highest insert number.
    if (array_) return reinterpret_cast<const DWORD_PTR*>(list_)[n - 1];
    while (slots_.size() < n) slots_.push_back(va_arg(*list_, std::uint64_t));
    return slots_[n - 1];
  }

 private:
  bool array_;
  va_list* list_;
  std::vector<std::uint64_t> slots_;
};

// Expands the text; nullopt with the error set when an insert has no argument.
std::optional<std::u16string> Expand(std::u16string_view text, DWORD flags, InsertArgs& args, bool narrow) {
  // Ignored inserts stay as written, so "%1!d!" comes out unchanged, while escapes such as %n and
  // %t are still expanded.
  const bool ignore = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
  // Any nonzero width bits turn the text's own line breaks into single spaces. The system text for
  // code 5 then ends in "denied. ", because its "\r\n" counts as one break. Breaks made by %n
  // stay.
  const bool no_breaks = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
  std::u16string out;
  // The loop header has no step: each branch that goes on moves i itself, since breaks, escapes
  // and inserts take differing numbers of characters.
  for (std::size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A line break of the text itself (not %n).
      std::size_t n = (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
      out += no_breaks ? std::u16string(u" ") : std::u16string(text.substr(i, n));
      i += n;
      continue;
    }
    // A '%' at the very end has nothing to escape and is copied as it is. Past this test, text[i +
    // 1] is within the text.
    if (c != u'%' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const char16_t e = text[i + 1];
    // Zero is left to the switch below, so n is at least 1, as the n - 1 index in Get requires.
    if (e >= u'1' && e <= u'9') {
      const std::size_t start = i;
      unsigned n = e - u'0';
      i += 2;
      // At most two digits belong to the number: "%12" is insert 12, and "%123" is insert 12
      // followed by the character '3'.
      if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') n = n * 10 + (text[i++] - u'0');
      std::u16string spec = u"%s";
      if (i < text.size() && text[i] == u'!') {
        const std::size_t close = text.find(u'!', i + 1);
        // "%1!08x!" gives the spec "%08x". Without a closing '!' the spec stays "%s", i is not
        // moved, and the '!' comes out as ordinary text.
        if (close != std::u16string_view::npos) {
          spec = u"%" + std::u16string(text.substr(i + 1, close - i - 1));
          i = close + 1;
        }
      }
      if (ignore) {
        out += text.substr(start, i - start);
        continue;
      }
      // Tested only once an insert is met, so a text without inserts, or one whose inserts are
      // ignored, needs no Arguments.
      if (!args.Available()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
      }
      const std::uint64_t slot = args.Get(n);
      // The A call formats with the narrow function and converts the piece back, so that out stays
      // UTF-16 whichever version was called.
      if (narrow) {
        out += plat::FromAnsi(plat::FormatOneA(plat::ToAnsi(spec).c_str(), slot));
      } else {
        out += plat::FormatOneW(spec.c_str(), slot);
      }
      continue;
    }
    i += 2;
    switch (e) {
      // Drops the rest of the text, including a line break that ends it: "Name: %0\r\n" gives
      // "Name: ".
      case u'0': return out;
      case u'n': out += u"\r\n"; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      default: out += e; break;  // %% %. %! "% " and anything else: the character itself
    }
  }
  return out;
}

// When several source flags are set, the caller's string goes first, then the system table, then
// the module branch. A code missing from the table fails at once, even if the module flag is set
// too. With no source flag the call is invalid.
std::optional<std::u16string> Compose(DWORD flags, std::u16string_view source_text, DWORD id, va_list* arguments,
                                      bool narrow) {
  std::u16string text;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    text = source_text;
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    const char16_t* m = FindMessage(id);
    if (!m) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return std::nullopt;
    }
    // Added before Expand runs, so that the width bits can turn this break into a space as well.
    text = std::u16string(m) + u"\r\n";
  } else if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
    // Message tables of modules are not kept by this layer.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  InsertArgs args((flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0, arguments);
  return Expand(text, flags, args, narrow);
}

// Returns the length without the terminator, counted in Ch units. An empty text therefore also
// returns 0, but no error is set for it.
template <class Ch>
DWORD Deliver(const std::basic_string<Ch>& s, DWORD flags, Ch* buffer, DWORD size) {
  const std::size_t need = s.size() + 1;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // The size acts as a minimum here: a text of 5 characters needs 6, so a size of 0 allocates 6
    // and a size of 100 allocates 100.
    const std::size_t chars = need > size ? need : size;
    auto* p = static_cast<Ch*>(LocalAlloc(LMEM_FIXED, chars * sizeof(Ch)));
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // need includes the terminator. In this mode buffer is really the address of the caller's
    // pointer, which receives the new block; the caller owns it and releases it with LocalFree.
    std::memcpy(p, s.c_str(), need * sizeof(Ch));
    *reinterpret_cast<Ch**>(buffer) = p;
    return static_cast<DWORD>(s.size());
  }
  // Nothing is copied in part: 5 characters into a size of 5 fail, as the terminator needs a sixth
  // place.
  if (need > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, s.c_str(), need * sizeof(Ch));
  return static_cast<DWORD>(s.size());
}

// mu guards texts, where the oldest entry is at the front.
struct Trace {
  std::mutex mu;
  std::deque<std::u16string> texts;
};

Trace& trace() {
  static Trace* t = new Trace;  // written to until the very end of the process
  return *t;
}

// Bounds the memory of a long run: the 10001st text pushes out the first.
constexpr std::size_t kTraceKept = 10000;

void AddTrace(std::u16string text) {
  // Read on each call, so a change takes effect with the next text. std::getenv looks at the C
  // runtime's environment, not at the table that SetEnvironmentVariableW changes.
  const char* mode = std::getenv(plat::kDebugTraceEnv);
  if (mode && std::strcmp(mode, "stderr") == 0) {
    // Written before the mutex is taken, so slow output does not hold up other threads. With
    // several threads the order on stderr can therefore differ from the order in the list.
    const std::string u8 = plat::ToUtf8(text);
    std::fwrite(u8.data(), 1, u8.size(), stderr);
    if (u8.empty() || u8.back() != '\n') std::fputc('\n', stderr);
  }
  auto& t = trace();
  std::lock_guard lock(t.mu);
  t.texts.push_back(std::move(text));
  // One text was added under this lock, so removing one is enough to return to the limit.
  if (t.texts.size() > kTraceKept) t.texts.pop_front();
}

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments) {
  if (!lpBuffer || ((dwFlags & FORMAT_MESSAGE_FROM_STRING) && !lpSource)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Cleared before anything else can fail, so after an error the caller finds a null pointer
  // instead of an unset one.
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *reinterpret_cast<LPWSTR*>(lpBuffer) = nullptr;
  const auto text =
      Compose(dwFlags, plat::U16View(static_cast<const char16_t*>(lpSource)), dwMessageId, Arguments, false);
  if (!text) return 0;
  return Deliver<char16_t>(*text, dwFlags, lpBuffer, nSize);
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments) {
  if (!lpBuffer || ((dwFlags & FORMAT_MESSAGE_FROM_STRING) && !lpSource)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *reinterpret_cast<LPSTR*>(lpBuffer) = nullptr;
  // Converted only for FROM_STRING; with other flags lpSource may be a module handle, which must
  // not be read as text.
  const std::u16string source =
      (dwFlags & FORMAT_MESSAGE_FROM_STRING) ? plat::FromAnsi(static_cast<const char*>(lpSource)) : u"";
  const auto text = Compose(dwFlags, source, dwMessageId, Arguments, true);
  if (!text) return 0;
  // Conversion comes before the size check because nSize counts bytes here, and one UTF-16 unit
  // may become more than one byte in the ANSI code page.
  return Deliver<char>(plat::ToAnsi(*text), dwFlags, lpBuffer, nSize);
}

// A null string is ignored and adds no entry, whereas an empty string is kept as one.
void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString) AddTrace(std::u16string(plat::U16View(lpOutputString)));
}

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString) AddTrace(plat::FromAnsi(lpOutputString));
}

namespace plat {

// Returns a copy, oldest first, so the caller can walk it while other threads go on adding texts.
std::vector<std::u16string> DebugTrace() {
  auto& t = trace();
  std::lock_guard lock(t.mu);
  return std::vector<std::u16string>(t.texts.begin(), t.texts.end());
}

void ClearDebugTrace() {
  auto& t = trace();
  std::lock_guard lock(t.mu);
  t.texts.clear();
}

// Gives the bare table text: no "\r\n" is added and inserts such as %1 stay in place. An unlisted
// code gives an empty string and leaves the last error alone.
std::u16string SystemMessageText(unsigned code) {
  const char16_t* m = FindMessage(code);
  return m ? std::u16string(m) : std::u16string();
}

}  // namespace plat
