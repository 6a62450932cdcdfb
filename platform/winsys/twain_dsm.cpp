// The built-in TWAIN source manager "TWAIN_32.DLL": applications open it under a parent
// window, list the data sources (".ds" files in the Windows directory's "twain_32" folder and
// its subfolders), open one by its product name (loaded by its full path, given a new Id),
// and talk to it through the manager; a source's messages to an application that opened the
// manager (DAT_NULL) are recorded and posted to the application's parent window.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plat/testing/twain.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"
#include "win/twain.h"
#include "win/winuser.h"

namespace {

// Requests reach DSM_Entry from two directions. Without a destination the manager answers for
// itself; with one, it either records and posts a source's DAT_NULL notice or hands the call to
// the entry point of an open source. The state is a single Manager behind one mutex, keyed by Ids
// that applications and sources draw from the same counter. An application has to open the manager
// before it can list or open sources, and cannot close it while a source it opened is still open.
// A failed manager operation leaves a condition code, which a status request returns and resets.
struct Application {
  HWND parent = nullptr;
};

// Holds one LoadLibraryW reference on the module, given back when the source accepts MSG_CLOSEDS.
// The application field is the opener's Id, which is what blocks that application's MSG_CLOSEDSM.
struct OpenSource {
  HMODULE module = nullptr;
  DSENTRYPROC entry = nullptr;
  TW_UINT32 application = 0;
};

struct FoundSource {
  std::u16string path;
  TW_IDENTITY identity{};
};

struct Manager {
  // Recursive because listing and opening call into source libraries with the lock held, and a
  // source may enter DSM_Entry again on the same thread.
  std::recursive_mutex mu;
  // Starts at 1 because an Id of 0 marks an application that has not been given one.
  TW_UINT32 next_id = 1;
  std::map<TW_UINT32, Application> applications;
  std::map<TW_UINT32, OpenSource> sources;
  std::map<TW_UINT32, TW_UINT16> condition;             // per application
  std::map<TW_UINT32, std::vector<FoundSource>> lists;  // per application, from its GETFIRST
  std::map<TW_UINT32, std::size_t> list_pos;            // GETNEXT position per application
  std::vector<plat::testing::TwainSourceMessage> record;
};

// Never freed, so calls that arrive during static destruction still find valid state.
Manager& M() {
  static Manager* m = new Manager();
  return *m;
}

// Appends a folder's own files before those of its subfolders. Depth counts the levels still to
// descend: 2 covers the folder, its subfolders and their subfolders. A folder that cannot be read
// adds nothing.
void FindDsFiles(const std::u16string& folder, int depth, std::vector<std::u16string>* out) {
  WIN32_FIND_DATAW fd;
  const std::u16string pattern = folder + u"\\*";
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::u16string> files, dirs;
  do {
    const std::u16string name(fd.cFileName);
    if (name == u"." || name == u"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      dirs.push_back(folder + u"\\" + name);
    } else if (name.size() > 3 && plat::ToUpper(name.substr(name.size() - 3)) == u".DS") {
      files.push_back(folder + u"\\" + name);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  // Sorting makes the order independent of the file system's. It matters because the first source
  // listed serves as the default.
  std::sort(files.begin(), files.end());
  std::sort(dirs.begin(), dirs.end());
  out->insert(out->end(), files.begin(), files.end());
  if (depth > 0)
    for (const auto& d : dirs) FindDsFiles(d, depth - 1, out);
}

std::u16string SourceFolder() {
  WCHAR windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  return std::u16string(windows, n) + u"\\twain_32";
}

// Every source that loads and answers IDENTITY GET, in file order.
std::vector<FoundSource> ListSources(pTW_IDENTITY application) {
  std::vector<std::u16string> paths;
  FindDsFiles(SourceFolder(), 2, &paths);
  std::vector<FoundSource> found;
  for (const auto& path : paths) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) continue;
    auto entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(module, "DS_Entry"));
    FoundSource s{path, {}};
    if (entry && entry(application, DG_CONTROL, DAT_IDENTITY, MSG_GET, &s.identity) == TWRC_SUCCESS) {
      // The Id a source puts in its own identity is dropped; the manager assigns one when the
      // source is opened.
      s.identity.Id = 0;
      found.push_back(s);
    }
    FreeLibrary(module);
  }
  return found;
}

TW_UINT16 Fail(Manager& m, TW_UINT32 app, TW_UINT16 code) {
  m.condition[app] = code;
  return TWRC_FAILURE;
}

TW_UINT16 ManagerOperation(Manager& m, pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                           TW_MEMREF data) {
  if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_OPENDSM) {
    if (!data) return Fail(m, origin->Id, TWCC_BADVALUE);
    // An application that already carries an Id keeps it, so opening again only replaces its
    // parent window.
    if (origin->Id == 0) origin->Id = m.next_id++;
    m.applications[origin->Id].parent = *static_cast<HWND*>(data);
    m.condition[origin->Id] = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  const auto app = m.applications.find(origin->Id);
  if (app == m.applications.end()) return Fail(m, origin->Id, TWCC_SEQERROR);
  // Has to come before the reset below, or the code left by the previous operation would be lost
  // before it could be read.
  if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
    auto* status = static_cast<TW_STATUS*>(data);
    status->ConditionCode = m.condition[origin->Id];
    status->Reserved = 0;
    m.condition[origin->Id] = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  m.condition[origin->Id] = TWCC_SUCCESS;
  if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_CLOSEDSM) {
    for (const auto& [id, s] : m.sources)
      if (s.application == origin->Id) return Fail(m, origin->Id, TWCC_SEQERROR);
    m.applications.erase(app);
    m.list_pos.erase(origin->Id);
    m.lists.erase(origin->Id);
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && (msg == MSG_GETFIRST || msg == MSG_GETNEXT || msg == MSG_GETDEFAULT)) {
    auto* out = static_cast<pTW_IDENTITY>(data);
    // GETFIRST reads the sources; GETNEXT walks what it read.
    auto& list = m.lists[origin->Id];
    // Without an earlier GETFIRST both entries are created empty, so GETNEXT reports the end of
    // the list.
    std::size_t& pos = m.list_pos[origin->Id];
    if (msg == MSG_GETFIRST || msg == MSG_GETDEFAULT) {
      list = ListSources(origin);
      pos = 0;
    }
    if (list.empty()) return msg == MSG_GETDEFAULT ? Fail(m, origin->Id, TWCC_NODS) : TW_UINT16(TWRC_ENDOFLIST);
    if (pos >= list.size()) return TWRC_ENDOFLIST;
    *out = list[pos].identity;
    // With two sources, GETFIRST returns entry 0 and leaves the position at 1, GETNEXT returns
    // entry 1, and the next call gets TWRC_ENDOFLIST. GETDEFAULT stays at 0, so a GETNEXT after it
    // returns the first source.
    if (msg != MSG_GETDEFAULT) ++pos;
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
    auto* want = static_cast<pTW_IDENTITY>(data);
    const auto list = ListSources(origin);
    const FoundSource* chosen = nullptr;
    // An empty product name takes the first source; otherwise the first whose name matches is
    // chosen.
    for (const auto& s : list)
      if (want->ProductName[0] == 0 || std::strncmp(s.identity.ProductName, want->ProductName, 34) == 0) {
        chosen = &s;
        break;
      }
    if (!chosen) return Fail(m, origin->Id, TWCC_NODS);
    // ListSources released its reference to every library, so the chosen one is loaded anew and
    // stays loaded while the source is open.
    HMODULE module = LoadLibraryW(chosen->path.c_str());
    auto entry = module ? reinterpret_cast<DSENTRYPROC>(GetProcAddress(module, "DS_Entry")) : nullptr;
    if (!entry) {
      if (module) FreeLibrary(module);
      return Fail(m, origin->Id, TWCC_NODS);
    }
    *want = chosen->identity;
    // Assigned before the source is called, so it already knows its Id while opening.
    want->Id = m.next_id++;
    const TW_UINT16 rc = entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, want);
    if (rc != TWRC_SUCCESS) {
      // The reason must be asked for while the library is still loaded. A source that gives no
      // code is reported as TWCC_BUMMER.
      TW_STATUS status{};
      entry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
      FreeLibrary(module);
      return Fail(m, origin->Id, status.ConditionCode ? status.ConditionCode : TW_UINT16(TWCC_BUMMER));
    }
    m.sources[want->Id] = {module, entry, origin->Id};
    return TWRC_SUCCESS;
  }
  return Fail(m, origin->Id, TWCC_BADPROTOCOL);
}

}  // namespace

WINBASEAPI TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF data) {
  if (!origin) return TWRC_FAILURE;
  Manager& m = M();
  std::unique_lock lock(m.mu);
  if (!dest) return ManagerOperation(m, origin, dg, dat, msg, data);

  // A source telling its application something.
  if (dg == DG_CONTROL && dat == DAT_NULL) {
    // In this direction the roles are swapped: dest is the application and origin is the source.
    const auto app = m.applications.find(dest->Id);
    if (app == m.applications.end()) return TWRC_FAILURE;
    m.record.push_back({origin->Id, dest->Id, msg});
    const HWND parent = app->second.parent;
    static const UINT posted = RegisterWindowMessageW(TWAIN_SOURCE_MESSAGE_NAME);
    if (parent) PostMessageW(parent, posted, msg, origin->Id);
    return TWRC_SUCCESS;
  }

  const auto src = m.sources.find(dest->Id);
  if (src == m.sources.end()) {
    m.condition[origin->Id] = TWCC_BADDEST;
    return TWRC_FAILURE;
  }
  // Copied because the map entry may be erased by another thread once the lock is released.
  const OpenSource s = src->second;
  // The source may call back into the manager (DAT_NULL) and show dialogs: not under the lock.
  lock.unlock();
  const TW_UINT16 rc = s.entry(origin, dg, dat, msg, data);
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS && rc == TWRC_SUCCESS) {
    // The entry goes only after the source has accepted the close; a refused close leaves it open.
    // The library is released outside the lock, since unloading runs its own code.
    lock.lock();
    m.sources.erase(dest->Id);
    lock.unlock();
    FreeLibrary(s.module);
  }
  return rc;
}

namespace plat::testing {

// Swapping empties the record, so each message is handed out once.
std::vector<TwainSourceMessage> TakeTwainSourceMessages() {
  Manager& m = M();
  std::lock_guard lock(m.mu);
  std::vector<TwainSourceMessage> out;
  out.swap(m.record);
  return out;
}

}  // namespace plat::testing
