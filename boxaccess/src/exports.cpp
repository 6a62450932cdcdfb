// The kvBox* exports: argument checks, the request of each operation, the reply's result and
// records, and the one failure path (log the export's name with the code, release, return).
#include <cstdio>
#include <cstring>
#include <tuple>

#include <win/handleapi.h>
#include <win/synchapi.h>

#include <plat/unicode.h>

#include "export_helpers.h"

using namespace boxaccess;

// Each export turns one device operation into a request, and its reply into the caller's record,
// block or code. kvBoxOpenConnection must come first, since it fills the handles and the session
// id that the other exports check; kvBoxCloseConnection clears them again. Locking, unlocking and
// closing also take a mutex named after the session id, so that they wait for one another. The
// usual path is argument check, password preparation, query, Exchange, and for queries a Build
// function that takes the values out before the reply is freed.
BOXACCESS_API DWORD kvBoxOpenConnection(BoxConnection* c) {
  if (!c) {
    LogFailure("kvBoxOpenConnection", ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  for (const char16_t* file : {u"boxfetch.exe", u"boxaccess.dll", u"pekLibW.dll", u"devobjsvr.exe"})
    TraceModuleVersion(file);
  // Stands until the reply's WebSessionID replaces it. As it is not 0, kvBoxCloseConnection still
  // accepts the record when reading the connect reply fails.
  c->sessionId = 1;
  if (DWORD rc = OpenSession(c)) {
    LogFailure("kvBoxOpenConnection - _kvOpenSession", rc);
    SetLastError(rc);
    return rc;
  }
  Held held;
  held.reply = BoxProcGet(c, "/StashfoldBox/boxnwConnect");
  if (!held.reply) {
    DWORD error = GetLastError();
    CloseHandles(c);
    LogFailure("kvBoxOpenConnection - _kvBoxProcGet", error);
    DWORD rc = error == 12002 || error == 12029 ? 4319 : error;
    SetLastError(rc);
    return rc;
  }
  DWORD timeout = 75000;
  InternetSetOptionA(c->session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionA(c->session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionA(c->session, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  bool version_too_new = false;
  DWORD rc = RunCode("kvBoxOpenConnection", [&] {
    held.doc = LoadReplyDocument(held.reply);
    if (!held.doc) Raise(ERROR_INVALID_DATA);
    Text(*held.doc, "BoxNwLib/Header/Version");
    MapDeviceResult(Text(*held.doc, "BoxNwLib/Message/Result"));
    c->sessionId = static_cast<std::uint32_t>(Number(Text(*held.doc, "BoxNwLib/Message/SessionInfo/WebSessionID")));
    std::string version = Text(*held.doc, "BoxNwLib/Header/Version");
    DebugOut("\n Stashfold Version ->>> " + version + " \n");
    // The major version is the number after the last 'V'; a text without one reads as 0.
    size_t v = version.rfind('V');
    // A version ending in V2 gives 2 and passes; V3 gives 3 and is refused below.
    long major = v == std::string::npos ? 0 : Number(version.substr(v + 1));
    if (major > 2) {
      DebugOut("\n Higher Major Version is Found..!!! DisConnecting. \n");
      // The flag carries the refusal out, since a plain return makes RunCode report 0. The
      // disconnect follows outside, once the reply is released, and uses the session id stored
      // above.
      version_too_new = true;
      return;
    }
    std::string mode;
    // The mode is optional: it is set to 0 first and replaced only when ReadReplyText returns 0.
    c->accessMode = 0;
    if (ReadReplyText(*held.doc, "BoxNwLib/Message/AccessMode", &mode) == 0)
      c->accessMode = static_cast<std::uint32_t>(Number(mode));
  });
  held.Release();
  if (version_too_new) {
    kvBoxCloseConnection(c);
    LogFailure("kvBoxOpenConnection", 1605);
    SetLastError(1605);
    return 1605;
  }
  return rc;
}

// The handles are closed and the session id cleared even if the disconnect request fails; the code
// of that request is still returned. A second call on the same record therefore gets
// ERROR_INVALID_PARAMETER.
BOXACCESS_API DWORD kvBoxCloseConnection(BoxConnection* c) {
  if (!Usable(c)) {
    LogFailure("kvBoxCloseConnection", ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  Held held;
  // Waits up to 50 seconds for a lock or unlock on the same session, so that the session is not
  // ended under it. `held` keeps the mutex until the handles are closed.
  GetExclusiveRights(c->sessionId, &held);
  DWORD rc = RunCode("kvBoxCloseConnection",
                     [&] { Exchange(c, "/StashfoldBox/boxnwDisconnect" + Query().Add("SID", Sid(c)).text, &held); });
  CloseHandles(c);
  held.Release();
  // Closing the handles and releasing the mutex may change the last error that RunCode set.
  SetLastError(rc);
  return rc;
}

// The returned block is separate from the reply, which `held` frees on the way out. With a null
// `entries` the block comes back unlocked, and the caller has to lock it to read it.
BOXACCESS_API HGLOBAL kvBoxGetBoxList(BoxConnection* c, int* count, BoxListEntry** entries) {
  return RunHandle("kvBoxGetBoxList", [&]() -> HGLOBAL {
    CheckConnection(c);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwGetBoxList" + Query().Add("SID", Sid(c)).text, &held);
    HGLOBAL block = BuildBoxList(*held.doc, count);
    if (!block) Raise(GetLastError());
    if (entries) *entries = static_cast<BoxListEntry*>(GlobalLock(block));
    return block;
  });
}

// An unusable record is refused without a log line, while what fails inside RunCode is logged. The
// closing `true` is map161, so a 161 raised inside reaches the caller as 1359.
BOXACCESS_API DWORD kvBoxGetBoxProperty(BoxConnection* c, DWORD box, const char* password, BoxProperty* property) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode(
      "kvBoxGetBoxProperty",
      [&] {
        CheckConnection(c);
        if (!property) Raise(ERROR_INVALID_PARAMETER);
        char pwd[21];
        PrepareBoxPassword(c, password, pwd);
        Held held;
        Query q;
        q.Add("SID", Sid(c)).Add("BNO", Fmt("%03lu", box)).Add("PWD", EncodeQueryValue(pwd));
        Exchange(c, "/StashfoldBox/boxnwGetBoxProperty" + q.text, &held);
        if (!BuildBoxProperty(*held.doc, property)) Raise(GetLastError());
      },
      true);
}

// Shared body of the two collection exports. `since` reaches BuildCollection as given: null from
// kvBoxGetCollection, but never null from kvBoxGetCollectionByTime.
static HGLOBAL GetCollection(const char* name, BoxConnection* c, DWORD box, const char* password, DWORD folder,
                             int* count, BoxCollectionItem** items, const std::uint32_t* since) {
  return RunHandle(
      name,
      [&]() -> HGLOBAL {
        CheckConnection(c);
        char pwd[21];
        PrepareBoxPassword(c, password, pwd);
        Held held;
        Exchange(c, "/StashfoldBox/boxnwGetFolderDocList" + BoxQuery(c, box, pwd, folder).text, &held);
        HGLOBAL block = BuildCollection(*held.doc, count, since);
        if (!block) Raise(GetLastError());
        if (items) *items = static_cast<BoxCollectionItem*>(GlobalLock(block));
        return block;
      },
      true);
}

BOXACCESS_API HGLOBAL kvBoxGetCollection(BoxConnection* c, DWORD box, const char* password, DWORD folder, int* count,
                                         BoxCollectionItem** items) {
  return GetCollection("kvBoxGetCollection", c, box, password, folder, count, items, nullptr);
}

BOXACCESS_API HGLOBAL kvBoxGetCollectionByTime(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                               int* count, BoxCollectionItem** items,
                                               const std::uint32_t* since_unix_seconds) {
  // Replaces a null time from the caller with a pointer to 0, so that BuildCollection can still
  // tell this call from kvBoxGetCollection.
  static const std::uint32_t kZero = 0;
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return GetCollection("kvBoxGetCollectionByTime", c, box, password, folder, count, items,
                       since_unix_seconds ? since_unix_seconds : &kZero);
}

BOXACCESS_API DWORD kvBoxGetFolderProperty(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                           BoxCollectionItem* item) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode(
      "kvBoxGetFolderProperty",
      [&] {
        CheckConnection(c);
        // Folder 0 is refused because Fid would turn it into an empty FID, which names no folder.
        if (folder == 0 || !item) Raise(ERROR_INVALID_PARAMETER);
        char pwd[21];
        PrepareBoxPassword(c, password, pwd);
        Held held;
        Exchange(c, "/StashfoldBox/boxnwGetFolderProperty" + BoxQuery(c, box, pwd, folder).text, &held);
        if (!BuildFolderProperty(*held.doc, item)) Raise(GetLastError());
      },
      true);
}

// The address and the version are stored before the test for versions without a time, so
// ERROR_UNSUPPORTED_TYPE can come with these two filled and currentTime untouched. The log shows
// this export under the name kvBoxGetEngineVersion.
BOXACCESS_API DWORD kvBoxGetEngineInfo(BoxConnection* c, const char* admin_password, BoxEngineInfo* info) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode("kvBoxGetEngineVersion", [&] {
    CheckConnection(c);
    if (!info) Raise(ERROR_INVALID_PARAMETER);
    char pwd[21];
    PrepareBoxPassword(c, admin_password, pwd);
    Held held;
    std::string path =
        "/StashfoldBox/Admin/boxnwGetEngineVersion" + Query().Add("SID", Sid(c)).Add("PWD", EncodeQueryValue(pwd)).text;
    // Exchange is not used because error 2 has to be told apart here: it is taken to mean that the
    // device lacks this operation, and becomes ERROR_UNSUPPORTED_TYPE.
    held.reply = BoxProcGet(c, path);
    if (!held.reply) {
      DWORD error = GetLastError();
      if (error == 2) {
        DebugOut("This Stashfold Version is not Supporting boxnwGetEngineVersion CGI \n");
        Raise(ERROR_UNSUPPORTED_TYPE);
      }
      Raise(error);
    }
    held.doc = LoadReplyDocument(held.reply);
    if (!held.doc) Raise(ERROR_INVALID_DATA);
    MapDeviceResult(Text(*held.doc, "BoxNwLib/Message/Result"));
    CopyField(info->macAddress, Text(*held.doc, "BoxNwLib/Message/MACAddress"));
    std::string version = Text(*held.doc, "BoxNwLib/Message/VersionInfo/EngineVersion");
    CopyField(info->engineVersion, version);
    DebugOut(version);
    static const char* kWithoutTime[] = {"QUORELLE2647/3458 V1.0", "QUORELLE2647/3458 V1.1", "QUORELLE2647/3458 V1.2",
                                         "QUORELLE268/334 V1.0",   "QUORELLE268/334 V1.1",   "QUORELLE268/334 V1.2",
                                         "QUORELLE171/215 V1.0",   "QUORELLE171/215 V1.1"};
    for (const char* old : kWithoutTime) {
      // The match may lie anywhere in the version text. "QUORELLE171/215 V1.1" stops here, while
      // "QUORELLE171/215 V1.2" is not listed and goes on to the time.
      if (version.find(old) != std::string::npos) {
        DebugOut("Stashfold Version \"" + version + "\" is not Supporting CurrentMFP Time tag \n");
        Raise(ERROR_UNSUPPORTED_TYPE);
      }
    }
    info->currentTime = static_cast<std::uint32_t>(Number(Text(*held.doc, "BoxNwLib/Message/CurrentTime")));
  });
}

// Document 0 is refused because BoxQuery would leave out DID and the request would name no
// document. A 161 is returned unchanged, as map161 is not passed.
BOXACCESS_API DWORD kvBoxGetDocumentProperty(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                             DWORD document, BoxCollectionItem* item) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode("kvBoxGetDocumentProperty", [&] {
    CheckConnection(c);
    if (document == 0 || !item) Raise(ERROR_INVALID_PARAMETER);
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwGetDocProperty" + BoxQuery(c, box, pwd, folder, document).text, &held);
    if (!BuildDocumentProperty(*held.doc, item)) Raise(GetLastError());
  });
}

BOXACCESS_API HGLOBAL kvBoxGetPagePropertyList(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                               DWORD document, int* count, PageProperty** pages) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return RunHandle("kvBoxGetPagePropertyList", [&]() -> HGLOBAL {
    CheckConnection(c);
    // As in kvBoxGetDocumentProperty, 0 would drop DID from the query.
    if (document == 0) Raise(ERROR_INVALID_PARAMETER);
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwGetPageList" + BoxQuery(c, box, pwd, folder, document).text, &held);
    HGLOBAL block = BuildPageList(*held.doc, count);
    if (!block) Raise(GetLastError());
    if (pages) *pages = static_cast<PageProperty*>(GlobalLock(block));
    return block;
  });
}

BOXACCESS_API DWORD kvBoxGetPageProperty(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                         DWORD document, DWORD page, PageProperty* property) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode(
      "kvBoxGetPageProperty",
      [&] {
        CheckConnection(c);
        if (document == 0 || !property) Raise(ERROR_INVALID_PARAMETER);
        char pwd[21];
        PrepareBoxPassword(c, password, pwd);
        Held held;
        Query q = BoxQuery(c, box, pwd, folder, document);
        // The page goes out as a plain decimal number without padding, and page 0 is not refused
        // here.
        q.Add("PNO", Fmt("%lu", page));
        Exchange(c, "/StashfoldBox/boxnwGetPageProperty" + q.text, &held);
        if (!BuildPageProperty(*held.doc, property)) Raise(GetLastError());
      },
      true);
}

// Deletes whatever document has this id now; kvBoxDeleteDocumentWithPropCheck compares the
// creation time first.
BOXACCESS_API DWORD kvBoxDeleteDocument(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                        DWORD document) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode("kvBoxDeleteDocument", [&] {
    CheckConnection(c);
    if (document == 0) Raise(ERROR_INVALID_PARAMETER);
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwDeleteDoc" + BoxQuery(c, box, pwd, folder, document).text, &held);
  });
}

namespace {

// The property check: 20 (with the caller's item rebuilt) when the device's document is
// newer than the caller's; `creation` compares creation times, else last updates.
void CheckDocumentUnchanged(BoxConnection* c, const Query& q, BoxCollectionItem* expected, bool creation) {
  Held held;
  Exchange(c, "/StashfoldBox/boxnwGetDocProperty" + q.text, &held);
  std::uint32_t device = static_cast<std::uint32_t>(Number(
      Text(*held.doc, creation ? "BoxNwLib/Message/DocProp/CreateDate" : "BoxNwLib/Message/DocProp/LastUpdateDate")));
  SYSTEMTIME device_time;
  UnixTimeToSystemTime(device, &device_time);
  const SYSTEMTIME& mine = creation ? expected->creationTime : expected->lastUpdate;
  // Tuples compare from the left, so the year decides first and the milliseconds last: 31 January
  // against 1 February of one year is settled by the month. wDayOfWeek is left out, as it follows
  // from the date and would spoil the order if placed before the day.
  auto key = [](const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  };
  // Equal times pass, and so does a caller's time later than the device's. The item is refilled
  // before 20 is raised, so the caller can look at the current values and decide whether to call
  // again.
  if (key(mine) < key(device_time)) {
    if (!BuildDocumentProperty(*held.doc, expected)) Raise(GetLastError());
    Raise(20);
  }
}

bool CheckExpected(const char* name, BoxConnection* c, BoxCollectionItem* expected, DWORD* rc) {
  if (!Usable(c)) {
    *rc = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Id 0 would leave DID out of the query. Of the three refusals only this one is logged; setting
  // the last error is left to the callers.
  if (expected && expected->id == 0) {
    LogFailure(name, ERROR_INVALID_PARAMETER);
    *rc = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!expected) {
    *rc = ERROR_INVALID_PARAMETER;
    return false;
  }
  return true;
}

}  // namespace

// Compares creation times, so a newer document under the same id stops the deletion with 20, while
// a mere later update does not. The check raises, so the delete request goes out only after it
// passes.
BOXACCESS_API DWORD kvBoxDeleteDocumentWithPropCheck(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                                     BoxCollectionItem* expected) {
  DWORD rc = 0;
  if (!CheckExpected("kvBoxDeleteDocumentWithPropCheck", c, expected, &rc)) {
    SetLastError(rc);
    return rc;
  }
  return RunCode("kvBoxDeleteDocumentWithPropCheck", [&] {
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    // Built before the check, which may overwrite `expected`; one query then names the same
    // document in both requests.
    Query q = BoxQuery(c, box, pwd, folder, expected->id);
    CheckDocumentUnchanged(c, q, expected, true);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwDeleteDoc" + q.text, &held);
  });
}

BOXACCESS_API DWORD kvBoxDeletePages(BoxConnection* c, DWORD box, const char* password, DWORD folder, DWORD document,
                                     DWORD page_count, const std::uint32_t* pages) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  return RunCode("kvBoxDeletePages", [&] {
    CheckConnection(c);
    if (document == 0 || page_count == 0 || !pages) Raise(ERROR_INVALID_PARAMETER);
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    // Box 5, folder 0, document 12 and pages 1 and 3 give BNO=005, an empty FID, DID=D0000012,
    // TNP=2 and PNO=1,3. Query is not used because it would start the text with '?', which does
    // not belong in a POST body.
    std::string body = "SID=" + Sid(c) + "&BNO=" + Fmt("%03lu", box) + "&PWD=" + EncodeQueryValue(pwd) +
                       "&FID=" + Fid(folder) + "&DID=" + Fmt("D%07lu", document) + "&TNP=" + Fmt("%lu", page_count) +
                       "&PNO=";
    for (DWORD i = 0; i < page_count; ++i) {
      body += (i ? "," : "") + Fmt("%lu", pages[i]);
      // The body is built in a 65,536-byte block; a longer list is refused.
      if (body.size() >= kDeleteBodyBytes) Raise(ERROR_INVALID_PARAMETER);
    }
    Held held;
    held.reply = BoxProcPost(c, "/StashfoldBox/boxnwDeletePages", body);
    if (!held.reply) Raise(GetLastError());
    held.doc = LoadReplyDocument(held.reply);
    if (!held.doc) Raise(ERROR_INVALID_DATA);
    MapDeviceResult(Text(*held.doc, "BoxNwLib/Message/Result"));
  });
}

BOXACCESS_API DWORD kvBoxLockDocument(BoxConnection* c, DWORD box, const char* password, DWORD folder, DWORD document) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  if (document == 0) {
    LogFailure("kvBoxLockDocument", ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // Declared outside RunCode, so the mutex stays held until the device's answer has been mapped,
  // and is released on return whatever the outcome. The argument checks come first, so a bad call
  // never waits for it.
  Held rights;
  GetExclusiveRights(c->sessionId, &rights);
  return RunCode("kvBoxLockDocument", [&] {
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwLockDoc" + BoxQuery(c, box, pwd, folder, document).text, &held);
  });
}

// Compares last updates, so a change made after the caller read the item refuses the lock with 20.
// When the mutex is owned it covers both the check and the lock request, which keeps other locks,
// unlocks and closes that hold it from coming between.
BOXACCESS_API DWORD kvBoxLockDocumentWithPropCheck(BoxConnection* c, DWORD box, const char* password, DWORD folder,
                                                   BoxCollectionItem* expected) {
  DWORD rc = 0;
  if (!CheckExpected("kvBoxLockDocumentWithPropCheck", c, expected, &rc)) {
    SetLastError(rc);
    return rc;
  }
  Held rights;
  GetExclusiveRights(c->sessionId, &rights);
  return RunCode("kvBoxLockDocumentWithPropCheck", [&] {
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    Query q = BoxQuery(c, box, pwd, folder, expected->id);
    CheckDocumentUnchanged(c, q, expected, false);
    Held held;
    Exchange(c, "/StashfoldBox/boxnwLockDoc" + q.text, &held);
  });
}

BOXACCESS_API DWORD kvBoxUnlockDocument(BoxConnection* c, DWORD box, const char* password, DWORD folder, DWORD document,
                                        int flag) {
  if (!Usable(c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  if (document == 0) {
    LogFailure("kvBoxUnlockDocument", ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  Held rights;
  GetExclusiveRights(c->sessionId, &rights);
  return RunCode("kvBoxUnlockDocument", [&] {
    char pwd[21];
    PrepareBoxPassword(c, password, pwd);
    Query q = BoxQuery(c, box, pwd, folder, document);
    // Any nonzero flag is sent as 1. This request has the longest timeouts in ReceiveTimeoutFor
    // and runs with the mutex held, so another call for the session can reach the end of its
    // 50-second wait meanwhile.
    q.Add("SDF", flag ? "1" : "0");
    Held held;
    Exchange(c, "/StashfoldBox/boxnwUnlockDoc" + q.text, &held);
  });
}
