// What the kv exports share: the held reply and mutex, query building, the failure path.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <win/handleapi.h>
#include <win/synchapi.h>

#include <plat/unicode.h>

#include "internal.h"

namespace boxaccess {

// Frames the work of the exports: RunCode or RunHandle runs a body and turns whatever it raises
// into a log line, a return value and the last error. Inside, CheckConnection guards the record,
// BoxQuery builds the parameters, and Exchange sends them, loads the reply and hands its result to
// MapDeviceResult. A Held owns the reply, the document and the session mutex, and frees them when
// the body ends or unwinds.
inline bool Usable(const BoxConnection* c) { return c && c->connection && c->sessionId != 0; }

// What an export holds; released on every path.
struct Held {
  HGLOBAL reply = nullptr;
  std::optional<Doc> doc;
  HANDLE mutex = nullptr;
  bool owns_mutex = false;
  ~Held() { Release(); }
  // May run early and again in the destructor, since each member is cleared. ReleaseMutex is for
  // the owning thread only, hence owns_mutex.
  void Release() {
    doc.reset();
    if (reply) BlockFree(reply);
    reply = nullptr;
    if (mutex) {
      if (owns_mutex) ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    mutex = nullptr;
    owns_mutex = false;
  }
};

inline std::string Fmt(const char* format, unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct Query {
  std::string text;
  Query& Add(const char* key, const std::string& value) {
    text += text.empty() ? "?" : "&";
    text += key;
    text += "=";
    text += value;
    return *this;
  }
};

inline std::string Sid(const BoxConnection* c) { return Fmt("%08lu", c->sessionId); }
// Folder 12 gives F0000012; folder 0 gives an empty value, and BoxQuery still sends the key as
// FID=.
inline std::string Fid(DWORD folder) { return folder ? Fmt("F%07lu", folder) : std::string(); }

// SID, BNO, PWD, FID (and DID when a document is given) of a box request.
inline Query BoxQuery(const BoxConnection* c, DWORD box, const char* prepared, DWORD folder, DWORD document = 0) {
  Query q;
  q.Add("SID", Sid(c)).Add("BNO", Fmt("%03lu", box)).Add("PWD", EncodeQueryValue(prepared)).Add("FID", Fid(folder));
  if (document) q.Add("DID", Fmt("D%07lu", document));
  return q;
}

// Sends the GET, loads the reply and maps its result.
inline void Exchange(BoxConnection* c, const std::string& path, Held* held) {
  held->reply = BoxProcGet(c, path);
  if (!held->reply) Raise(GetLastError());
  held->doc = LoadReplyDocument(held->reply);
  if (!held->doc) Raise(ERROR_INVALID_DATA);
  MapDeviceResult(Text(*held->doc, "BoxNwLib/Message/Result"));
}

inline void GetExclusiveRights(DWORD session_id, Held* held) {
  // The name is the session id alone, so another process in the same logon session using that id
  // waits here too.
  std::u16string name = plat::FromUtf8(std::to_string(static_cast<int>(session_id)));
  held->mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!held->mutex) {
    LogFailure("GetExclusiveRights - Creating Mutex Event Failed !!!", GetLastError());
    return;
  }
  // An abandoned mutex counts as owned. After 50 seconds or a failed wait the export goes on
  // without ownership; nothing is raised.
  DWORD wait = WaitForSingleObject(held->mutex, 50000);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    held->owns_mutex = true;
  } else if (wait == WAIT_TIMEOUT) {
    DebugOut("Wait for Exclusive Rights Timeouted");
  } else {
    DebugOut("Wait for Event Failed");
  }
}

// Runs an export that returns a code.
template <class Fn>
DWORD RunCode(const char* name, Fn fn, bool map161 = false) {
  try {
    fn();
    SetLastError(0);
    return 0;
  } catch (const BoxError& e) {
    LogFailure(name, e.code);
    // With map161 the log line keeps 161 while the caller gets 1359.
    DWORD code = map161 && e.code == 161 ? 1359 : e.code;
    SetLastError(code);
    return code;
  } catch (...) {
    LogFailure(name, 1359);
    SetLastError(1359);
    return 1359;
  }
}

// Runs an export that returns a block handle.
template <class Fn>
HGLOBAL RunHandle(const char* name, Fn fn, bool map161 = false) {
  try {
    HGLOBAL h = fn();
    SetLastError(0);
    return h;
  } catch (const BoxError& e) {
    LogFailure(name, e.code);
    SetLastError(map161 && e.code == 161 ? 1359 : e.code);
    return nullptr;
  } catch (...) {
    LogFailure(name, 1359);
    SetLastError(1359);
    return nullptr;
  }
}

inline void CheckConnection(const BoxConnection* c) {
  if (!Usable(c)) Raise(ERROR_INVALID_PARAMETER);
}

// Clearing the fields makes Usable false, so later calls refuse the record until it is opened
// again.
inline void CloseHandles(BoxConnection* c) {
  if (c->connection) InternetCloseHandle(c->connection);
  if (c->session) InternetCloseHandle(c->session);
  c->connection = nullptr;
  c->session = nullptr;
  c->sessionId = 0;
}

}  // namespace boxaccess
