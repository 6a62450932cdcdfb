// Stand-ins of the address-book viewer library, installed as "abviewer.dll" in three builds:
// every entry (ABV_ENTRIES 3), only OpenAddressViewer (1), none (0). Each entry logs its
// arguments as a line of "C:\ABV.LOG" and keeps the viewer's contract: -1 for a maximum out of
// range with a name; 1 at once for a result file whose folder is missing or a viewer already
// open (the mutex "KORVATHABVmutex"); else it writes the result file and answers as
// "C:\ABV.MODE" says ("0", "1" the default, or "wait": until the event "ABVGO" is set). The
// result file holds the bytes of "C:\ABV.RESULT" when that file exists (a viewer result file
// made by the test), else one line; "cancel" in the mode file writes none.
#include <cstdint>
#include <string>

#include "plat/codepage.h"
#include "plat/filestream.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"

namespace {

[[maybe_unused]] void Log(const std::string& line) { plat::AppendToFile(u"C:\\ABV.LOG", line + "\n"); }

[[maybe_unused]] std::string Text(const char* s) { return s ? s : "(null)"; }

bool FolderExists(const char* file) {
  const std::u16string path = plat::FromAnsi(file ? file : "");
  const auto cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return false;
  const DWORD a = GetFileAttributesW(path.substr(0, cut).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

[[maybe_unused]] int Open(const char* name, int maximum, const char* file, bool check_folder, bool unsigned_maximum) {
  const bool named = name && *name;
  const bool out_of_range = unsigned_maximum ? static_cast<unsigned>(maximum) > 400u : (maximum < 0 || maximum > 400);
  if (named && out_of_range) return -1;
  if (check_folder && !FolderExists(file)) return 1;
  HANDLE open = OpenMutexW(SYNCHRONIZE, FALSE, u"KORVATHABVmutex");
  if (open) {
    CloseHandle(open);
    return 1;
  }
  HANDLE mine = CreateMutexW(nullptr, TRUE, u"KORVATHABVmutex");
  const std::string mode = plat::ReadWholeFile(u"C:\\ABV.MODE").value_or("1");
  if (mode.find("cancel") == std::string::npos)
    plat::WriteWholeFile(plat::FromAnsi(file ? file : ""),
                         plat::ReadWholeFile(u"C:\\ABV.RESULT").value_or("destination\n"));
  int answer = 1;
  if (mode.rfind("0", 0) == 0) {
    answer = 0;
  } else if (mode.rfind("wait", 0) == 0) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"ABVGO");
    WaitForSingleObject(go, 30000);
    CloseHandle(go);
  }
  if (mine) {
    ReleaseMutex(mine);
    CloseHandle(mine);
  }
  return answer;
}

}  // namespace

#if ABV_ENTRIES >= 3
PLAT_EXPORT int OpenAddressViewerSuccess(const char* name, int maximum, const char* file, int fax, int mail,
                                         void* parent) {
  Log("Success " + Text(name) + " " + std::to_string(maximum) + " " + Text(file) + " " + std::to_string(fax) + " " +
      std::to_string(mail) + " " + std::to_string(reinterpret_cast<std::intptr_t>(parent)));
  return Open(name, maximum, file, true, false);
}

PLAT_EXPORT int OpenAddressViewerNew(const char* name, int maximum, const char* file, int fax, int mail) {
  Log("New " + Text(name) + " " + std::to_string(maximum) + " " + Text(file) + " " + std::to_string(fax) + " " +
      std::to_string(mail));
  Open(name, maximum, file, true, false);
  return 1;
}
#endif

#if ABV_ENTRIES >= 1
PLAT_EXPORT int OpenAddressViewer(const char* name, int maximum, const char* file) {
  Log("Plain " + Text(name) + " " + std::to_string(maximum) + " " + Text(file));
  return Open(name, maximum, file, name && *name, true);
}
#endif

// A library without any viewer entry still exports something.
PLAT_EXPORT int AbvStandEntries() { return ABV_ENTRIES; }
