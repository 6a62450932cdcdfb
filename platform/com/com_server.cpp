// Local servers and their clients.
//
// A process that registers a class object for CLSCTX_LOCAL_SERVER listens on an abstract
// Unix socket "mfpcom-<pid>-<random>" and names it in "<root>/run/com/<user>/<CLSID>", so
// the other processes of the same logon find it (one server per logon for multiple use).
// Each connection admits only a peer of the same user (SO_PEERCRED, then the logon name in
// its greeting) and has one call at a time; every call runs in the registering thread's
// message loop, through a hidden window, so the server's objects see one call after
// another. Objects cross as references (object id and interface id) counted per connection:
// when a connection ends its references are released, as if the client had released them.
// A message that does not read whole drops the connection as if the peer had died.
//
// A client finds the server (or starts LocalServer32 with "-Embedding" and waits, bounded,
// for its registration) and gets proxies: IClassFactory, ISupportErrorInfo and IDispatch by hand, other
// interfaces from their registered type information, each method a libffi closure that
// sends the call and writes the answers back. A server that goes away during a call gives
// RPC_S_CALL_FAILED, every later call RPC_S_SERVER_UNAVAILABLE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "com_internal.h"
#include "plat/identity.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "plat/utf8.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/rpcdce.h"
#include "win/winuser.h"

namespace fs = std::filesystem;

namespace plat::com {
namespace {

// The greeting carries this number and ServeConnection demands an exact match. On a mismatch the
// server closes without answering, so Connect returns null and FromRunningServer reports that no
// server runs. Raise it when the layout of a message changes.
constexpr std::uint32_t kProtocol = 1;
// Milliseconds that GetLocalClassObject waits for a started server to register. It is read once
// per start, so a change leaves a wait already under way untouched.
std::atomic<int> g_start_timeout_ms{30000};

// --- Transport

bool SendAll(int fd, const void* p, std::size_t n) {
  // A stream socket may take fewer bytes than asked, so the loop goes on from where the last send
  // stopped. MSG_NOSIGNAL turns a vanished peer into a false return; without it SIGPIPE could end
  // the process.
  const auto* b = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    b += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}
bool RecvAll(int fd, void* p, std::size_t n) {
  auto* b = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t k = ::recv(fd, b, n, 0);
    if (k < 0 && errno == EINTR) continue;
    // Zero means the peer closed, and inside a frame that counts as a failure like any error.
    if (k <= 0) return false;
    b += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}
// A frame is a four-byte length in the machine's own byte order, which both ends share because the
// socket is local, then the body. RecvFrame refuses a length of zero, so a body needs at least its
// kind byte.
bool SendFrame(int fd, const std::vector<std::uint8_t>& body) {
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  return body.size() <= kMaxFrameBytes && SendAll(fd, &n, 4) && SendAll(fd, body.data(), body.size());
}
bool RecvFrame(int fd, std::vector<std::uint8_t>* body) {
  std::uint32_t n = 0;
  if (!RecvAll(fd, &n, 4) || n == 0 || n > kMaxFrameBytes) return false;  // checked before allocating
  body->resize(n);
  return RecvAll(fd, body->data(), n);
}

// Abstract names are delimited by the address length, not by a terminating zero, so *len must
// cover exactly the bytes used. For the 28 characters of "mfpcom-4242-000000000000001f" it is 2 +
// 1 + 28 = 31. Binding with the full structure size would make the trailing zeros part of the
// name, and a connect with the short length would miss it.
sockaddr_un Address(const std::string& name, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::size_t n = std::min(name.size(), sizeof a.sun_path - 2);
  std::memcpy(a.sun_path + 1, name.data(), n);  // abstract: sun_path[0] stays 0
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

// The kernel supplies the peer's user id, so nothing the peer sends can change the result. Both
// ends ask: Listen about the client and Connect about the server.
bool PeerIsSameUser(int fd) {
  ucred c{};
  socklen_t len = sizeof c;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) == 0 && c.uid == ::geteuid();
}

// The logon's folder of class registrations; a user name outside [A-Za-z0-9._-] is spelt in
// hex so that it never builds a path.
fs::path ClassDir() {
  // Upper-casing gives one folder for all spellings of a logon name. It also keeps the two forms
  // below apart, since a plain ASCII name can then not begin with the lower-case "x" that marks
  // the hex form.
  const std::string user = ToUtf8(ToUpper(ProcessUser()));
  // An empty name and one with a leading dot also go to the hex form, which keeps "." and ".."
  // from being used as folder names.
  bool plain = !user.empty() && user[0] != '.';
  for (char c : user)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-');
  std::string name = user;
  if (!plain) {
    // For example, "A@B" has a character outside the set and becomes "x414042".
    name = "x";
    for (unsigned char c : user) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      name += b;
    }
  }
  return SystemRoot() / "run" / "com" / name;
}
fs::path RegistrationFile(REFCLSID c) { return ClassDir() / ToUtf8(GuidText(c)); }

// The 16 raw bytes serve as a map key inside this process. The length is given explicitly because
// an id may contain zero bytes.
std::string GuidKey(REFIID g) { return std::string(reinterpret_cast<const char*>(&g), 16); }

void PutHeader(Writer& w, MsgKind k) { w.U8(static_cast<std::uint8_t>(k)); }

// --- Server side

struct Job {
  std::function<void()> work;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

// One object that clients hold. It lives while at least one connection has a count in refs;
// DropRefs then gives back the identity reference and the reference of each interface together.
struct Export {
  IUnknown* identity = nullptr;                 // one reference
  std::map<std::string, IUnknown*> interfaces;  // by interface id, one reference each
  // The count covers the object as a whole, not one interface, so a client's proxies for two
  // interfaces of the object add to the same number.
  std::map<std::uint64_t, std::uint32_t> refs;  // per connection
};

struct ClassEntry {
  CLSID clsid;
  IUnknown* object;  // the registration's own reference is held by the activation table
  DWORD cookie;
  DWORD flags;
  // Set when a single-use class has been handed out, after which GetClass passes over the entry.
  bool used = false;
};

// Posted to the hidden window as a wake-up. It carries no data; the work itself waits in
// Server::jobs.
constexpr UINT kRunJobs = WM_USER + 0x4C4F;

// The mutex guards the job queue, the class list, the window, the socket name and the connection
// counter. The export tables have no lock: code that touches them must run through RunOnSta, or
// two threads would change the maps at once.
struct Server {
  std::mutex mu;
  std::string socket_name;
  DWORD sta_thread = 0;
  HWND window = nullptr;
  std::deque<std::shared_ptr<Job>> jobs;
  std::vector<ClassEntry> classes;
  // Connection and object numbers only go up and are not reused, so a stale number finds nothing
  // instead of somebody else's entry.
  std::uint64_t next_connection = 1;
  // Touched only on the registering thread:
  std::map<std::uint64_t, Export> exports;
  std::map<IUnknown*, std::uint64_t> by_identity;
  std::uint64_t next_oid = 1;
};
// The object is allocated once and not destroyed, because the detached listener and connection
// threads may still use it while the process exits.
Server& Srv() {
  static auto* s = new Server;
  return *s;
}

LRESULT CALLBACK ServerWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kRunJobs) return DefWindowProcW(h, msg, wp, lp);
  // One message drains the whole queue, so a later message may find it empty and simply return.
  // The queue lock is dropped before the work runs; the work may take the same mutex, as GetClass
  // does, and it is not recursive.
  for (;;) {
    std::shared_ptr<Job> j;
    {
      std::lock_guard l(Srv().mu);
      if (Srv().jobs.empty()) break;
      j = Srv().jobs.front();
      Srv().jobs.pop_front();
    }
    j->work();
    std::lock_guard l(j->mu);
    j->done = true;
    j->cv.notify_all();
  }
  return 0;
}

// Runs `work` in the registering thread's message loop and waits for it.
bool RunOnSta(std::function<void()> work) {
  auto j = std::make_shared<Job>();
  j->work = std::move(work);
  HWND w;
  {
    // The window test and the push share one lock, so a job is queued only once there is a window
    // to run it.
    std::lock_guard l(Srv().mu);
    w = Srv().window;
    if (!w) return false;
    Srv().jobs.push_back(j);
  }
  if (!PostMessageW(w, kRunJobs, 0, 0)) return false;
  std::unique_lock l(j->mu);
  j->cv.wait(l, [&] { return j->done; });
  return true;
}

// A reference to `p` (as `iid`) for connection `conn`: "oid, iid".
bool ExportRef(std::uint64_t conn, IUnknown* p, REFIID iid, Writer& w) {
  auto& s = Srv();
  IUnknown* identity = nullptr;
  if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return false;
  std::uint64_t oid;
  if (auto it = s.by_identity.find(identity); it != s.by_identity.end()) {
    oid = it->second;
    // The table already holds its own identity reference, so the one just obtained goes back. In
    // the other branch it is kept as the table's.
    identity->Release();
  } else {
    oid = s.next_oid++;
    s.by_identity[identity] = oid;
    s.exports[oid].identity = identity;
  }
  Export& e = s.exports[oid];
  const std::string key = GuidKey(iid);
  if (!e.interfaces.count(key)) {
    void* q = nullptr;
    if (FAILED(p->QueryInterface(iid, &q)) || !q) {
      // The object lacks the interface. If the entry was made just now, nothing refers to it and
      // no later DropRefs would reach it, so it is taken out here. An entry that a connection
      // already holds stays as it was.
      if (e.refs.empty() && e.interfaces.empty()) {
        s.by_identity.erase(e.identity);
        e.identity->Release();
        s.exports.erase(oid);
      }
      return false;
    }
    e.interfaces[key] = static_cast<IUnknown*>(q);
  }
  ++e.refs[conn];
  w.U64(oid);
  w.Guid(iid);
  return true;
}

// Takes back up to count references of one connection. An unknown object or connection is ignored,
// and a count larger than the connection holds is cut to what it has: holding 3 and releasing 5
// leaves 0, not a wrapped number.
void DropRefs(std::uint64_t oid, std::uint64_t conn, std::uint32_t count) {
  auto& s = Srv();
  auto it = s.exports.find(oid);
  if (it == s.exports.end()) return;
  Export& e = it->second;
  auto r = e.refs.find(conn);
  if (r == e.refs.end()) return;
  r->second -= std::min(r->second, count);
  if (r->second == 0) e.refs.erase(r);
  if (!e.refs.empty()) return;
  // No connection holds it: give back every reference the table took.
  std::vector<IUnknown*> release;
  // The pointers are copied out and the table entries erased before the first Release, because a
  // Release may run a destructor that comes back into these tables.
  for (auto& [k, p] : e.interfaces) release.push_back(p);
  release.push_back(e.identity);
  s.by_identity.erase(e.identity);
  s.exports.erase(it);
  for (IUnknown* p : release) p->Release();
}

void DropConnection(std::uint64_t conn) {
  // The holdings are listed first because DropRefs erases from the map this loop walks.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> held;
  for (const auto& [oid, e] : Srv().exports)
    if (auto r = e.refs.find(conn); r != e.refs.end()) held.emplace_back(oid, r->second);
  for (const auto& [oid, n] : held) DropRefs(oid, conn, n);
}

// The server's own objects come back from its clients as "oid, iid".
struct ServerCodec : RefCodec {
  std::uint64_t conn;
  explicit ServerCodec(std::uint64_t c) : conn(c) {}
  bool Put(Writer& w, IUnknown* p, REFIID iid) override { return ExportRef(conn, p, iid, w); }
  // A returning reference must name an object this connection still holds; a number known only
  // through another connection is refused. The result is a new local reference, and the
  // connection's count does not change.
  bool Get(Reader& r, IUnknown** out) override {
    std::uint64_t oid;
    GUID iid;
    if (!r.U64(&oid) || !r.Guid(&iid)) return false;
    auto it = Srv().exports.find(oid);
    if (it == Srv().exports.end() || !it->second.refs.count(conn)) return false;
    return SUCCEEDED(it->second.identity->QueryInterface(iid, reinterpret_cast<void**>(out)));
  }
};

// The interface pointer of an export for a call on `iid`.
IUnknown* Target(std::uint64_t conn, std::uint64_t oid, REFIID iid) {
  auto it = Srv().exports.find(oid);
  if (it == Srv().exports.end() || !it->second.refs.count(conn)) return nullptr;
  auto i = it->second.interfaces.find(GuidKey(iid));
  return i == it->second.interfaces.end() ? nullptr : i->second;
}

void ClearCells(std::vector<std::unique_ptr<VARIANT>>& cells) {
  for (auto& c : cells) VariantClear(c.get());
}

// IDispatch's four methods on the server side; false for a message that does not read.
bool StubDispatch(IDispatch* d, int slot, Reader& r, Writer& w, ServerCodec& codec) {
  switch (slot) {
    case 3: {
      UINT n = 0;
      const HRESULT hr = d->GetTypeInfoCount(&n);
      w.U32(static_cast<std::uint32_t>(hr));
      w.U32(n);
      return r.AtEnd();
    }
    case 4: {
      std::uint32_t index, lcid;
      if (!r.U32(&index) || !r.U32(&lcid) || !r.AtEnd()) return false;
      ITypeInfo* ti = nullptr;
      HRESULT hr = d->GetTypeInfo(index, lcid, &ti);
      // The type information object stays here and only its GUID crosses. P_GetTypeInfo looks the
      // description up again from that GUID on the client's side.
      GUID g{};
      if (SUCCEEDED(hr) && ti) {
        TYPEATTR* a = nullptr;
        hr = ti->GetTypeAttr(&a);
        if (SUCCEEDED(hr)) g = a->guid, ti->ReleaseTypeAttr(a);
        ti->Release();
      }
      w.U32(static_cast<std::uint32_t>(hr));
      w.Guid(g);
      return true;
    }
    case 5: {
      std::uint32_t lcid, n;
      if (!r.U32(&lcid) || !r.U32(&n) || n == 0 || n > kMaxArgs) return false;
      // The vector has its final size before pointers into its strings are taken, so the buffers
      // do not move while ptrs refers to them.
      std::vector<std::u16string> names(n);
      std::vector<LPOLESTR> ptrs;
      for (auto& s : names) {
        if (!r.Text(&s)) return false;
        ptrs.push_back(s.data());
      }
      if (!r.AtEnd()) return false;
      // The ids are sent whatever the HRESULT is. Presetting DISPID_UNKNOWN gives a defined value
      // to entries the object leaves alone, and a client can see which names failed.
      std::vector<DISPID> ids(n, DISPID_UNKNOWN);
      const HRESULT hr = d->GetIDsOfNames(IID_NULL, ptrs.data(), n, lcid, ids.data());
      w.U32(static_cast<std::uint32_t>(hr));
      for (DISPID id : ids) w.U32(static_cast<std::uint32_t>(id));
      return true;
    }
    case 6: {
      std::uint32_t dispid, lcid, argc, named;
      std::uint16_t flags;
      std::uint8_t want_result, want_excep;
      // The fields are read in the order P_Invoke writes them: id, locale, flags, arguments, named
      // ids, then two bytes telling which optional answers the caller wants. The argument count is
      // checked before it sizes a vector.
      if (!r.U32(&dispid) || !r.U32(&lcid) || !r.U16(&flags) || !r.U32(&argc) || argc > kMaxArgs) return false;
      std::vector<VARIANT> args(argc);
      // By-reference arguments point into these cells, which stand in for the caller's variables.
      // They have to outlive both Invoke and the loop that sends the new values back.
      std::vector<std::unique_ptr<VARIANT>> cells;
      bool ok = true;
      std::uint32_t got = 0;
      for (; ok && got < argc; ++got) ok = GetVariant(r, &args[got], &codec, &cells);
      std::vector<DISPID> names;
      ok = ok && r.U32(&named) && named <= argc;
      for (std::uint32_t k = 0; ok && k < named; ++k) {
        std::uint32_t id;
        ok = r.U32(&id);
        names.push_back(static_cast<DISPID>(id));
      }
      ok = ok && r.U8(&want_result) && r.U8(&want_excep) && want_result <= 1 && want_excep <= 1 && r.AtEnd();
      auto cleanup = [&] {
        for (std::uint32_t k = 0; k < got; ++k)
          if (!(args[k].vt & VT_BYREF)) VariantClear(&args[k]);
        ClearCells(cells);
      };
      if (!ok) {
        cleanup();
        return false;
      }
      DISPPARAMS p{args.data(), names.data(), argc, named};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO e{};
      UINT argerr = 0;
      const HRESULT hr = d->Invoke(static_cast<DISPID>(dispid), IID_NULL, lcid, flags, &p,
                                   want_result ? &result : nullptr, want_excep ? &e : nullptr, &argerr);
      w.U32(static_cast<std::uint32_t>(hr));
      // The answer is ordered as P_Invoke reads it: result, new by-reference values in argument
      // order, argument error index, exception texts. They are sent on failure too, so the client
      // can read them without looking at the HRESULT.
      bool wrote = !want_result || PutVariant(w, result, &codec);
      for (auto& a : args) {
        if (!(a.vt & VT_BYREF)) continue;
        VARIANT now;
        if ((a.vt & VT_TYPEMASK) == VT_VARIANT) {
          now = *a.pvarVal;
        } else {
          // A plain view of the cell under its base type: 0x4003 (VT_BYREF | VT_I4) becomes 3,
          // VT_I4. It is a shallow copy and is not cleared, since the cell still owns a string or
          // interface in it.
          now.vt = a.vt & VT_TYPEMASK;
          now.llVal = 0;
          std::memcpy(&now.llVal, a.byref, sizeof now.llVal);
        }
        wrote = wrote && PutVariant(w, now, &codec);
      }
      w.U32(argerr);
      if (want_excep) {
        w.U16(e.wCode);
        for (BSTR b : {e.bstrSource, e.bstrDescription, e.bstrHelpFile}) PutValue(w, VT_BSTR, &b, nullptr);
        w.U32(e.dwHelpContext);
        w.U32(static_cast<std::uint32_t>(e.scode));
        SysFreeString(e.bstrSource);
        SysFreeString(e.bstrDescription);
        SysFreeString(e.bstrHelpFile);
      }
      VariantClear(&result);
      cleanup();
      // If a value could not be written, the whole request counts as failed: Handle returns false
      // and the connection ends, as half an answer could not be read.
      return wrote;
    }
    default: return false;
  }
}

// A method of a described interface: arguments read by its parameters, the call through
// the slot, the out values written back.
bool StubMethod(IUnknown* target, const TlInterface& desc, int slot, Reader& r, Writer& w, ServerCodec& codec) {
  // Handle has checked the slot against the method list. With a first slot of 7, slot 9 is
  // methods[2].
  const TlMethod& m = desc.methods[static_cast<std::size_t>(slot - desc.FirstSlot())];
  const std::size_t n = m.params.size();
  // cells and pointers get their full size at once, because values keeps addresses into both;
  // growing either would leave those addresses dangling.
  std::vector<VARIANT> cells(n);
  std::vector<void*> pointers(n, nullptr);
  std::vector<void*> values;
  std::vector<ffi_type*> types;
  std::vector<bool> present(n, false);
  std::size_t read = 0;
  bool ok = true;
  for (; ok && read < n; ++read) {
    const TlParam& p = m.params[read];
    VARIANT& c = cells[read];
    VariantInit(&c);
    types.push_back(FfiTypeOf(p.type));
    // A VARIANT parameter uses the cell itself, other types only the value part. The union's
    // members share one address, so the same pointer serves an integer, a double or a BSTR.
    void* at = p.type.vt == VT_VARIANT ? static_cast<void*>(&c) : static_cast<void*>(&c.llVal);
    if (p.type.pointers == 0) {
      ok = GetValue(r, p.type.vt, &c, &codec);
      values.push_back(at);
      continue;
    }
    // A pointer parameter is preceded by one byte, 0 for a null pointer and 1 otherwise. A null
    // from the client therefore reaches the method as null.
    std::uint8_t has = 0;
    ok = r.U8(&has) && has <= 1;
    present[read] = has == 1;
    if (ok && has) {
      if (p.flags & PARAMFLAG_FIN) {
        ok = GetValue(r, p.type.vt, &c, &codec);
      } else if (p.type.vt != VT_VARIANT) {
        // An out-only parameter starts as zero of its type, so a method that fails without setting
        // a BSTR or interface leaves a null for the clean-up.
        c.vt = p.type.vt;
        c.llVal = 0;
      }
      pointers[read] = at;
    }
    // libffi wants the address of each argument. Here the argument is itself a pointer, hence the
    // address of the pointer and not the pointer.
    values.push_back(&pointers[read]);
  }
  ok = ok && r.AtEnd();
  if (!ok) {
    for (std::size_t k = 0; k < read; ++k) VariantClear(&cells[k]);
    return false;
  }
  const HRESULT hr = CallSlot(target, slot, types, values);
  w.U32(static_cast<std::uint32_t>(hr));
  bool wrote = true;
  for (std::size_t k = 0; k < n; ++k) {
    const TlParam& p = m.params[k];
    if (p.type.pointers == 0 || !(p.flags & PARAMFLAG_FOUT)) continue;
    // A failed call sends 0 for each out parameter but still sends the byte, so the client's loop
    // over the same parameters stays in step.
    const bool send = present[k] && SUCCEEDED(hr);
    w.U8(send ? 1 : 0);
    if (send) wrote = wrote && PutValue(w, p.type.vt, pointers[k], &codec);
  }
  // After the call the cells own the in and out values. PutValue has written what the client
  // needs, so they are released here.
  for (auto& c : cells) VariantClear(&c);
  return wrote;
}

// One request on the registering thread; false drops the connection.
bool Handle(std::uint64_t conn, const std::vector<std::uint8_t>& msg, Writer& w) {
  Reader r(msg.data(), msg.size());
  std::uint8_t kind = 0;
  if (!r.U8(&kind)) return false;
  PutHeader(w, MsgKind::Result);
  ServerCodec codec(conn);
  switch (static_cast<MsgKind>(kind)) {
    case MsgKind::GetClass: {
      CLSID clsid;
      IID iid;
      if (!r.Guid(&clsid) || !r.Guid(&iid) || !r.AtEnd()) return false;
      IUnknown* object = nullptr;
      {
        std::lock_guard l(Srv().mu);
        for (auto& c : Srv().classes) {
          // REGCLS_SINGLEUSE is zero, so single use shows as neither of the other two flags being
          // set.
          const bool multiple = (c.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) != 0;
          if (c.clsid != clsid || (c.used && !multiple)) continue;
          object = c.object;
          // Taken under the lock, since the list holds no reference of its own and the entry may
          // be withdrawn once the lock is released.
          object->AddRef();
          if (!multiple) {
            c.used = true;  // single use: the next client starts a server of its own
            std::error_code ec;
            fs::remove(RegistrationFile(clsid), ec);
          }
          break;
        }
      }
      if (!object) {
        w.U32(static_cast<std::uint32_t>(REGDB_E_CLASSNOTREG));
        return true;
      }
      Writer ref;
      // Runs after the lock is released because it calls the object's QueryInterface, and an
      // object that registers or revokes a class there would lock the same mutex again. The
      // separate Writer is needed because the HRESULT goes into the answer before the reference.
      const bool ok = ExportRef(conn, object, iid, ref);
      object->Release();
      w.U32(static_cast<std::uint32_t>(ok ? S_OK : E_NOINTERFACE));
      if (ok) w.Raw(ref.Data().data(), ref.Data().size());
      return true;
    }
    case MsgKind::Release: {
      std::uint64_t oid;
      std::uint32_t count;
      if (!r.U64(&oid) || !r.U32(&count) || !r.AtEnd()) return false;
      DropRefs(oid, conn, count);
      w.U32(S_OK);
      return true;
    }
    case MsgKind::Call: {
      std::uint64_t oid;
      IID iid;
      std::uint16_t slot;
      if (!r.U64(&oid) || !r.Guid(&iid) || !r.U16(&slot)) return false;
      IUnknown* target = Target(conn, oid, iid);
      if (!target) {
        // The client named an object or interface it does not hold. That is reported as a COM
        // error, and the connection with its other references goes on.
        w.U32(static_cast<std::uint32_t>(RPC_E_DISCONNECTED));
        return true;
      }
      // AddRef and Release (slots 1 and 2) are not served as calls; the proxy counts locally and
      // sends a Release message at the end. For a described interface they fall through to the
      // range check and are refused.
      if (slot == 0) {  // QueryInterface
        IID want;
        if (!r.Guid(&want) || !r.AtEnd()) return false;
        Writer ref;
        const bool ok = ExportRef(conn, Srv().exports[oid].identity, want, ref);
        w.U32(static_cast<std::uint32_t>(ok ? S_OK : E_NOINTERFACE));
        if (ok) w.Raw(ref.Data().data(), ref.Data().size());
        return true;
      }
      if (iid == IID_IClassFactory) {
        auto* f = static_cast<IClassFactory*>(target);
        if (slot == 3) {
          IID want;
          if (!r.Guid(&want) || !r.AtEnd()) return false;
          void* p = nullptr;
          HRESULT hr = f->CreateInstance(nullptr, want, &p);
          Writer ref;
          if (SUCCEEDED(hr) && p) {
            if (!ExportRef(conn, static_cast<IUnknown*>(p), want, ref)) hr = E_NOINTERFACE;
            // The export table took its own references in ExportRef, so the one from
            // CreateInstance goes back whether or not the export worked.
            static_cast<IUnknown*>(p)->Release();
          } else if (SUCCEEDED(hr)) {
            hr = E_UNEXPECTED;
          }
          w.U32(static_cast<std::uint32_t>(hr));
          if (SUCCEEDED(hr)) w.Raw(ref.Data().data(), ref.Data().size());
          return true;
        }
        if (slot == 4) {
          std::uint32_t lock;
          if (!r.U32(&lock) || !r.AtEnd()) return false;
          w.U32(static_cast<std::uint32_t>(f->LockServer(lock ? TRUE : FALSE)));
          return true;
        }
        return false;
      }
      if (iid == IID_ISupportErrorInfo) {
        IID asked;
        if (slot != 3 || !r.Guid(&asked) || !r.AtEnd()) return false;
        w.U32(static_cast<std::uint32_t>(static_cast<ISupportErrorInfo*>(target)->InterfaceSupportsErrorInfo(asked)));
        return true;
      }
      const TlInterface* desc = iid == IID_IDispatch ? nullptr : InterfaceDescription(iid);
      if (iid != IID_IDispatch && !desc) return false;
      // Slots 3 to 6 belong to IDispatch only when the interface derives from it. On an interface
      // derived straight from IUnknown slot 3 is its own first method and goes to StubMethod.
      const bool dispatch = iid == IID_IDispatch || desc->base != TlBase::Unknown;
      if (dispatch && slot >= 3 && slot <= 6) return StubDispatch(static_cast<IDispatch*>(target), slot, r, w, codec);
      // A pure dispatch interface has no further slots, so only the four methods above reach it.
      // The bounds test protects the index StubMethod computes.
      if (!desc || desc->base == TlBase::Dispatch || slot < desc->FirstSlot() ||
          slot >= desc->FirstSlot() + static_cast<int>(desc->methods.size()))
        return false;
      return StubMethod(target, *desc, slot, r, w, codec);
    }
    default: return false;
  }
}

// Runs on a thread of its own for each client. The next frame is read only after the answer to the
// last one was sent, which gives one call at a time per connection, while RunOnSta puts the calls
// of different connections in a row.
void ServeConnection(int fd) {
  std::uint64_t conn;
  {
    std::lock_guard l(Srv().mu);
    conn = Srv().next_connection++;
  }
  // The greeting: the protocol and the client's logon, which must be the server's.
  std::vector<std::uint8_t> msg;
  bool ok = RecvFrame(fd, &msg);
  if (ok) {
    Reader r(msg.data(), msg.size());
    std::uint8_t kind = 0;
    std::uint32_t version = 0;
    std::u16string user;
    // The whole greeting has to match, with no bytes left over. On a mismatch nothing is sent and
    // the loop below is not entered.
    ok = r.U8(&kind) && kind == static_cast<std::uint8_t>(MsgKind::Hello) && r.U32(&version) && version == kProtocol &&
         r.Text(&user) && r.AtEnd() && EqualsNoCase(user, ProcessUser());
    Writer w;
    PutHeader(w, MsgKind::Result);
    w.U32(S_OK);
    ok = ok && SendFrame(fd, w.Data());
  }
  while (ok && RecvFrame(fd, &msg)) {
    Writer w;
    bool handled = false;
    if (!RunOnSta([&] { handled = Handle(conn, msg, w); }) || !handled) break;
    if (!SendFrame(fd, w.Data())) break;
  }
  ::close(fd);
  // The clean-up also goes through the message loop, because the export tables belong to that
  // thread. For a client refused at the greeting it finds nothing to drop.
  RunOnSta([conn] { DropConnection(conn); });
}

void Listen(int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These two errors concern one interrupted or abandoned attempt and not the listening
      // socket, so the loop carries on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!PeerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    std::thread(ServeConnection, fd).detach();
  }
}

// Starts listening and makes the hidden window on the calling (registering) thread.
bool EnsureServing() {
  auto& s = Srv();
  std::lock_guard l(s.mu);
  if (s.window) return true;
  static const WNDCLASSW wc = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = ServerWndProc;
    c.lpszClassName = u"MfpObjectServer";
    RegisterClassW(&c);
    return c;
  }();
  // Creating the window sends messages to ServerWndProc while s.mu is held. That does not deadlock
  // because it takes the mutex only for kRunJobs.
  HWND w = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!w) return false;
  std::uint64_t nonce = 0;
  // Without random bytes the name falls back on the process id alone, which still differs from
  // that of other live processes in the same pid namespace.
  if (::getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) nonce = static_cast<std::uint64_t>(::getpid()) << 20;
  char name[64];
  std::snprintf(name, sizeof name, "mfpcom-%d-%016llx", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(nonce));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t len;
  sockaddr_un a = Address(name, &len);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 64) != 0) {
    if (fd >= 0) ::close(fd);
    DestroyWindow(w);
    return false;
  }
  // The fields are set only after bind and listen have worked. A failure above leaves window null,
  // and the next registration tries again from the start.
  s.window = w;
  s.sta_thread = GetCurrentThreadId();
  s.socket_name = name;
  std::thread(Listen, fd).detach();
  return true;
}

// --- Client side

struct Proxy;

// The client's end of a link to one server. Each proxy shares ownership and the map holds only
// plain pointers, so the last proxy to go closes the socket, and the server then drops whatever
// this client still held.
struct Connection {
  int fd = -1;
  std::string name;
  // Held for a whole request and answer, since answers carry no number that would match them to
  // their requests.
  std::mutex call_mu;
  std::atomic<bool> dead{false};
  // Guards the proxy map and remote_refs. It is a separate lock so that looking up a proxy does
  // not wait for a call in progress.
  std::mutex map_mu;
  std::map<std::pair<std::uint64_t, std::string>, Proxy*> proxies;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

// What all proxies for one interface id share: the function table, and for a described interface
// one closure per method. A finished type is cached for the life of the process, since live
// proxies point at its table.
struct ProxyType {
  IID iid;
  const TlInterface* desc = nullptr;  // null for IUnknown, IClassFactory, IDispatch
  std::vector<void*> table;
  struct Method {
    ProxyType* type;
    std::size_t index;
    ffi_cif cif;
    // ffi_cif keeps a pointer to this array, so it must not change once ffi_prep_cif has run.
    // Method objects are held by unique_ptr for a similar reason: each closure keeps its Method's
    // address.
    std::vector<ffi_type*> args;
    ffi_closure* closure;
  };
  std::vector<std::unique_ptr<Method>> methods;
};

// table has to stay the first member. COM callers find the function table through the first
// pointer of an object, and ClientCodec::Put reads the same place to recognise a proxy.
struct Proxy {
  void** table;
  std::atomic<ULONG> refs{1};
  std::shared_ptr<Connection> conn;
  std::uint64_t oid;
  IID iid;
  // References the server has counted for this proxy, one per arrival. Local AddRef calls do not
  // change it.
  std::uint32_t remote_refs = 0;  // under conn->map_mu
};

std::mutex g_types_mu;
std::map<std::string, ProxyType*>& Types() {
  static auto* m = new std::map<std::string, ProxyType*>;
  return *m;
}
// The addresses of the function tables made by TypeFor, guarded by g_types_mu like Types(). An
// object whose table pointer is in here is one of our proxies.
std::set<const void*>& Tables() {
  static auto* s = new std::set<const void*>;
  return *s;
}
std::mutex g_conns_mu;
// Weak pointers, so this list does not keep a connection open after its last proxy is gone.
std::map<std::string, std::weak_ptr<Connection>>& Connections() {
  static auto* m = new std::map<std::string, std::weak_ptr<Connection>>;
  return *m;
}

ProxyType* TypeFor(REFIID iid);
HRESULT Unmarshal(const std::shared_ptr<Connection>& c, Reader& r, IUnknown** out);

// One request and its answer; the answer's HRESULT read, the rest left in `reply`.
HRESULT Exchange(Connection& c, const Writer& req, std::vector<std::uint8_t>* reply, std::size_t* at) {
  reply->clear();
  *at = 0;
  std::lock_guard l(c.call_mu);
  if (c.dead) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  pollfd pf{c.fd, POLLOUT, 0};
  // A look without waiting. A server that has already gone is noticed before the request is sent
  // and reported as unavailable, not as a call that broke off and may have run in part.
  if (::poll(&pf, 1, 0) == 1 && (pf.revents & (POLLHUP | POLLERR))) {  // the server is gone
    c.dead = true;
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  }
  if (!SendFrame(c.fd, const_cast<Writer&>(req).Data())) {
    c.dead = true;
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  }
  std::uint8_t kind = 0;
  std::uint32_t hr = 0;
  // Five bytes are the least an answer can have: the kind byte and the four of the HRESULT.
  if (!RecvFrame(c.fd, reply) || reply->size() < 5 ||
      (kind = (*reply)[0]) != static_cast<std::uint8_t>(MsgKind::Result)) {
    // After a broken answer the stream has no known frame boundary, so the connection cannot be
    // used again. The shutdown tells the server at once, though proxies may keep the descriptor
    // open for long.
    c.dead = true;  // gone during the call, or an answer that does not read
    ::shutdown(c.fd, SHUT_RDWR);
    reply->clear();
    return HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
  }
  std::memcpy(&hr, reply->data() + 1, 4);
  *at = 5;
  return static_cast<HRESULT>(hr);
}

void CallHeader(Writer& w, const Proxy* p, int slot) {
  PutHeader(w, MsgKind::Call);
  w.U64(p->oid);
  w.Guid(p->iid);
  w.U16(static_cast<std::uint16_t>(slot));
}

// Proxies of this connection go back to the server as its own references.
struct ClientCodec : RefCodec {
  std::shared_ptr<Connection> conn;
  explicit ClientCodec(std::shared_ptr<Connection> c) : conn(std::move(c)) {}
  bool Put(Writer& w, IUnknown* p, REFIID) override {
    {
      std::lock_guard l(g_types_mu);
      // Reads the first pointer of the object, its function table, and looks it up. An object of
      // the client's own is refused because clients have no server side that could take calls for
      // it.
      if (!Tables().count(*reinterpret_cast<void**>(p))) return false;  // only proxies cross back
    }
    auto* x = reinterpret_cast<Proxy*>(p);
    // An object number means something only to the server that gave it, and only on the connection
    // that holds it.
    if (x->conn != conn) return false;
    w.U64(x->oid);
    // The proxy's own interface id is sent in place of the one asked for; the server does a
    // QueryInterface for it on its side.
    w.Guid(x->iid);
    return true;
  }
  bool Get(Reader& r, IUnknown** out) override { return SUCCEEDED(Unmarshal(conn, r, out)); }
};

void SendRelease(Connection& c, std::uint64_t oid, std::uint32_t n) {
  // On a dead connection there is nothing to send: the server releases the connection's references
  // itself when it ends.
  if (c.dead || n == 0) return;
  Writer w;
  PutHeader(w, MsgKind::Release);
  w.U64(oid);
  w.U32(n);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  Exchange(c, w, &reply, &at);
}

// Each "oid, iid" that arrives is one reference the server has counted, and it must end up in a
// proxy or be sent back. Three arrivals of the same pair give one proxy with refs 3 and
// remote_refs 3, and its last Release returns all 3 in one message.
HRESULT Unmarshal(const std::shared_ptr<Connection>& c, Reader& r, IUnknown** out) {
  *out = nullptr;
  std::uint64_t oid;
  IID iid;
  if (!r.U64(&oid) || !r.Guid(&iid)) return RPC_E_INVALID_DATA;
  ProxyType* type = TypeFor(iid);
  if (!type) {
    // No proxy can be built for this interface, so the reference is returned now; otherwise the
    // server would keep the object until the connection ended.
    SendRelease(*c, oid, 1);
    return E_NOINTERFACE;
  }
  // Lookup and insertion form one step under the lock, so two threads receiving the same pair
  // cannot make two proxies for it.
  std::lock_guard l(c->map_mu);
  auto key = std::make_pair(oid, GuidKey(iid));
  if (auto it = c->proxies.find(key); it != c->proxies.end()) {
    ++it->second->refs;
    ++it->second->remote_refs;
    *out = reinterpret_cast<IUnknown*>(it->second);
    return S_OK;
  }
  auto* p = new Proxy{type->table.data(), {1}, c, oid, iid, 1};
  c->proxies[key] = p;
  *out = reinterpret_cast<IUnknown*>(p);
  return S_OK;
}

// --- Proxy methods of IUnknown, IClassFactory and IDispatch

// A call whose one argument is an interface id and whose answer is an object of it
// (QueryInterface, CreateInstance).
HRESULT CallForObject(Proxy* self, int slot, REFIID riid, void** ppv) {
  Writer w;
  CallHeader(w, self, slot);
  w.Guid(riid);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  const HRESULT hr = Exchange(*self->conn, w, &reply, &at);
  if (FAILED(hr)) return hr;
  Reader r(reply.data() + at, reply.size() - at);
  IUnknown* p = nullptr;
  const HRESULT u = Unmarshal(self->conn, r, &p);
  *ppv = p;
  // The server's own code is returned on success, so a success value other than S_OK reaches the
  // caller.
  return FAILED(u) ? u : hr;
}

HRESULT P_QueryInterface(Proxy* self, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == self->iid || (riid == IID_IUnknown && self->iid == IID_IUnknown)) {
    ++self->refs;
    *ppv = self;
    return S_OK;
  }
  {
    std::lock_guard l(self->conn->map_mu);
    // An interface already held is answered without a call. As there is one live proxy per object
    // and interface, two IUnknown pointers to the same object on this connection compare equal, as
    // COM requires.
    if (auto it = self->conn->proxies.find({self->oid, GuidKey(riid)}); it != self->conn->proxies.end()) {
      ++it->second->refs;
      *ppv = it->second;
      return S_OK;
    }
  }
  return CallForObject(self, 0, riid, ppv);
}
ULONG P_AddRef(Proxy* self) { return ++self->refs; }
ULONG P_Release(Proxy* self) {
  std::uint32_t remote = 0;
  // Keeps the connection, and with it the mutex locked below, alive past the deletion of the
  // proxy, which may hold the last other reference.
  std::shared_ptr<Connection> c = self->conn;
  ULONG n;
  {
    std::lock_guard l(c->map_mu);
    // The count drops under the lock that lookups take, so Unmarshal or P_QueryInterface cannot
    // pick up a proxy that has just reached zero. It leaves the map in the same step.
    n = --self->refs;
    if (n == 0) {
      c->proxies.erase({self->oid, GuidKey(self->iid)});
      remote = self->remote_refs;
    }
  }
  if (n == 0) {
    // Sent after the lock is released because it waits for an answer. If the object arrives again
    // meanwhile, a new proxy with its own count takes it, and this message returns only the old
    // one's references.
    SendRelease(*c, self->oid, remote);
    delete self;
  }
  return n;
}

HRESULT P_CreateInstance(Proxy* self, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object would have to be called from the server's process, which the protocol has no
  // message for, so aggregation is refused before anything is sent.
  if (outer) return CLASS_E_NOAGGREGATION;
  return CallForObject(self, 3, riid, ppv);
}
HRESULT P_LockServer(Proxy* self, BOOL lock) {
  Writer w;
  CallHeader(w, self, 4);
  w.U32(lock ? 1 : 0);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  return Exchange(*self->conn, w, &reply, &at);
}

HRESULT P_InterfaceSupportsErrorInfo(Proxy* self, REFIID riid) {
  Writer w;
  CallHeader(w, self, 3);
  w.Guid(riid);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  return Exchange(*self->conn, w, &reply, &at);
}

HRESULT P_GetTypeInfoCount(Proxy* self, UINT* n) {
  if (!n) return E_POINTER;
  // A described interface has its type information on this side, so the answer is 1 without a
  // call. TypeFor cannot be null here, because the proxy was built from that cached type.
  if (TypeFor(self->iid)->desc) return *n = 1, S_OK;
  Writer w;
  CallHeader(w, self, 3);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  const HRESULT hr = Exchange(*self->conn, w, &reply, &at);
  if (reply.size() <= at) return hr;
  Reader r(reply.data() + at, reply.size() - at);
  std::uint32_t count = 0;
  if (!r.U32(&count)) return RPC_E_INVALID_DATA;
  *n = count;
  return hr;
}
HRESULT P_GetTypeInfo(Proxy* self, UINT index, LCID lcid, ITypeInfo** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  GUID g = self->iid;
  // A plain IDispatch does not tell which interface is behind it, so the server is asked for the
  // GUID. A described one uses its own id and accepts only index 0.
  if (!TypeFor(self->iid)->desc) {
    Writer w;
    CallHeader(w, self, 4);
    w.U32(index);
    w.U32(lcid);
    std::vector<std::uint8_t> reply;
    std::size_t at;
    const HRESULT hr = Exchange(*self->conn, w, &reply, &at);
    if (FAILED(hr)) return hr;
    Reader r(reply.data() + at, reply.size() - at);
    if (!r.Guid(&g)) return RPC_E_INVALID_DATA;
  } else if (index != 0) {
    return DISP_E_BADINDEX;
  }
  ITypeInfo* ti = InterfaceTypeInfo(g);
  if (!ti) return TYPE_E_ELEMENTNOTFOUND;
  // The pointer from the lookup is borrowed, so the caller gets a reference of its own to release.
  ti->AddRef();
  *pp = ti;
  return S_OK;
}
HRESULT P_GetIDsOfNames(Proxy* self, REFIID, LPOLESTR* names, UINT n, LCID lcid, DISPID* ids) {
  if (!names || !ids || n == 0) return E_INVALIDARG;
  // Names of a described interface are resolved from the type information here, without a call.
  if (const auto* t = TypeFor(self->iid); t->desc) return InterfaceTypeInfo(self->iid)->GetIDsOfNames(names, n, ids);
  // The server drops the connection for more names than this, so the limit is enforced before
  // sending.
  if (n > kMaxArgs) return E_INVALIDARG;
  Writer w;
  CallHeader(w, self, 5);
  w.U32(lcid);
  w.U32(n);
  for (UINT k = 0; k < n; ++k) w.Text(U16View(names[k]));
  std::vector<std::uint8_t> reply;
  std::size_t at;
  const HRESULT hr = Exchange(*self->conn, w, &reply, &at);
  if (reply.size() <= at) return hr;  // an answer without values
  Reader r(reply.data() + at, reply.size() - at);
  for (UINT k = 0; k < n; ++k) {
    std::uint32_t id;
    if (!r.U32(&id)) return RPC_E_INVALID_DATA;
    ids[k] = static_cast<DISPID>(id);
  }
  return hr;
}

// Writes a value that came back into what a reference points at.
void StoreThrough(VARTYPE base, void* where, VARIANT& v, bool free_old) {
  switch (base) {
    case VT_VARIANT:
      if (free_old) VariantClear(static_cast<VARIANT*>(where));
      *static_cast<VARIANT*>(where) = v;
      return;
    case VT_BSTR:
      if (free_old) SysFreeString(*static_cast<BSTR*>(where));
      *static_cast<BSTR*>(where) = v.bstrVal;
      return;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (free_old && *static_cast<IUnknown**>(where)) (*static_cast<IUnknown**>(where))->Release();
      *static_cast<IUnknown**>(where) = v.punkVal;
      return;
    default: {
      // Types not listed below, such as VT_I8, VT_R8 and VT_DATE, take all 8 bytes. The exact size
      // matters because a caller's VT_BOOL is 2 bytes, and copying 8 would overwrite its
      // neighbours.
      std::size_t size = 8;
      switch (base) {
        case VT_I1:
        case VT_UI1: size = 1; break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: size = 2; break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_R4: size = 4; break;
        default: break;
      }
      std::memcpy(where, &v.llVal, size);
    }
  }
}

HRESULT P_Invoke(Proxy* self, DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* p, VARIANT* result,
                 EXCEPINFO* excep, UINT* argerr) {
  if (!p || (p->cArgs && !p->rgvarg) || (p->cNamedArgs && !p->rgdispidNamedArgs) || p->cNamedArgs > p->cArgs)
    return E_INVALIDARG;
  if (p->cArgs > kMaxArgs) return E_INVALIDARG;
  ClientCodec codec(self->conn);
  Writer w;
  CallHeader(w, self, 6);
  w.U32(static_cast<std::uint32_t>(id));
  w.U32(lcid);
  w.U16(flags);
  w.U32(p->cArgs);
  // Arguments travel in the order of rgvarg, which DISPPARAMS keeps reversed. StubDispatch hands
  // them on in the same order, so argerr still points at the right entry.
  for (UINT k = 0; k < p->cArgs; ++k)
    if (!PutVariant(w, p->rgvarg[k], &codec)) return DISP_E_TYPEMISMATCH;
  w.U32(p->cNamedArgs);
  for (UINT k = 0; k < p->cNamedArgs; ++k) w.U32(static_cast<std::uint32_t>(p->rgdispidNamedArgs[k]));
  // These two bytes settle which parts the answer contains, and the reading below relies on the
  // same result and excep tests.
  w.U8(result ? 1 : 0);
  w.U8(excep ? 1 : 0);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  const HRESULT hr = Exchange(*self->conn, w, &reply, &at);
  if (reply.size() <= at) return hr;  // the transport failed, or an answer without values
  Reader r(reply.data() + at, reply.size() - at);
  if (result) {
    VARIANT v;
    if (!GetVariant(r, &v, &codec, nullptr)) return RPC_E_INVALID_DATA;
    VariantClear(result);
    *result = v;
  }
  for (UINT k = 0; k < p->cArgs; ++k) {
    VARIANT& a = p->rgvarg[k];
    if (!(a.vt & VT_BYREF)) continue;
    VARIANT v;
    if (!GetVariant(r, &v, &codec, nullptr)) return RPC_E_INVALID_DATA;
    const VARTYPE base = a.vt & VT_TYPEMASK;
    // The base type decides how many bytes are written and what is freed, so an answer of another
    // type is refused before the caller's variable is touched.
    if (base != VT_VARIANT && v.vt != base) {
      VariantClear(&v);
      return RPC_E_INVALID_DATA;
    }
    // By-reference arguments were sent with their current value, so they hold something valid that
    // has to be freed before it is replaced.
    StoreThrough(base, base == VT_VARIANT ? static_cast<void*>(a.pvarVal) : a.byref, v, true);
  }
  std::uint32_t e = 0;
  if (!r.U32(&e)) return RPC_E_INVALID_DATA;
  if (argerr) *argerr = e;
  if (excep) {
    VARIANT texts[3];
    std::uint32_t ctx, scode;
    std::memset(excep, 0, sizeof *excep);
    bool ok = r.U16(&excep->wCode);
    for (auto& t : texts) ok = ok && GetValue(r, VT_BSTR, &t, nullptr);
    if (!ok || !r.U32(&ctx) || !r.U32(&scode)) return RPC_E_INVALID_DATA;
    excep->bstrSource = texts[0].bstrVal;
    excep->bstrDescription = texts[1].bstrVal;
    excep->bstrHelpFile = texts[2].bstrVal;
    excep->dwHelpContext = ctx;
    excep->scode = static_cast<SCODE>(scode);
  }
  return hr;
}

// A described method: the closure's arguments are the proxy and the method's parameters.
void MethodThunk(ffi_cif*, void* ret, void** args, void* user) {
  auto* m = static_cast<ProxyType::Method*>(user);
  Proxy* self = *static_cast<Proxy**>(args[0]);
  const TlInterface& desc = *m->type->desc;
  const TlMethod& method = desc.methods[m->index];
  ClientCodec codec(self->conn);
  HRESULT hr = S_OK;
  Writer w;
  CallHeader(w, self, desc.FirstSlot() + static_cast<int>(m->index));
  for (std::size_t k = 0; k < method.params.size() && SUCCEEDED(hr); ++k) {
    const TlParam& p = method.params[k];
    if (p.type.pointers == 0) {
      if (!PutValue(w, p.type.vt, args[k + 1], &codec)) hr = E_NOTIMPL;  // only the server's own objects cross
      continue;
    }
    // For a pointer parameter args[k + 1] is the address of the pointer, so one step gives the
    // caller's variable. The byte written next says whether it is null, matching what StubMethod
    // reads.
    void* where = *static_cast<void**>(args[k + 1]);
    w.U8(where ? 1 : 0);
    if (where && (p.flags & PARAMFLAG_FIN) && !PutValue(w, p.type.vt, where, &codec)) hr = E_NOTIMPL;
  }
  std::vector<std::uint8_t> reply;
  std::size_t at = 0;
  if (SUCCEEDED(hr)) hr = Exchange(*self->conn, w, &reply, &at);
  if (reply.size() > at) {  // not for a failed transport or an answer without values
    Reader r(reply.data() + at, reply.size() - at);
    for (std::size_t k = 0; k < method.params.size(); ++k) {
      const TlParam& p = method.params[k];
      // The same test as in StubMethod's answer loop. The two must stay alike, or the reading
      // would take one parameter's byte for another's.
      if (p.type.pointers == 0 || !(p.flags & PARAMFLAG_FOUT)) continue;
      void* where = *static_cast<void**>(args[k + 1]);
      std::uint8_t has = 0;
      // A value for a pointer the caller passed as null has nowhere to go, so it counts as a
      // broken answer.
      if (!r.U8(&has) || has > 1 || (has && !where)) {
        hr = RPC_E_INVALID_DATA;
        break;
      }
      if (!has) continue;
      VARIANT v;
      if (!GetValue(r, p.type.vt, &v, &codec)) {
        hr = RPC_E_INVALID_DATA;
        break;
      }
      // Only an [in, out] variable holds a value that must be freed first.
      StoreThrough(p.type.vt, where, v, (p.flags & PARAMFLAG_FIN) != 0);
    }
  }
  *static_cast<ffi_sarg*>(ret) = hr;
}

// Returns the cached type for an interface id, building it on first use, or null when the
// interface has no description. Callers must not hold g_types_mu.
ProxyType* TypeFor(REFIID iid) {
  std::lock_guard l(g_types_mu);
  const std::string key = GuidKey(iid);
  if (auto it = Types().find(key); it != Types().end()) return it->second;
  auto* t = new ProxyType;
  t->iid = iid;
  auto slot = [](auto fn) { return reinterpret_cast<void*>(fn); };
  // The order is the contract: entries sit at the positions a COM caller expects, and the numbers
  // given to CallHeader are those same positions.
  t->table = {slot(P_QueryInterface), slot(P_AddRef), slot(P_Release)};
  if (iid == IID_IClassFactory) {
    t->table.push_back(slot(P_CreateInstance));
    t->table.push_back(slot(P_LockServer));
  } else if (iid == IID_ISupportErrorInfo) {
    t->table.push_back(slot(P_InterfaceSupportsErrorInfo));
  } else if (iid == IID_IDispatch) {
    for (void* f : {slot(P_GetTypeInfoCount), slot(P_GetTypeInfo), slot(P_GetIDsOfNames), slot(P_Invoke)})
      t->table.push_back(f);
  } else if (iid != IID_IUnknown) {
    g_types_mu.unlock();  // the description may load a type library
    const TlInterface* d = InterfaceDescription(iid);
    g_types_mu.lock();
    // Another thread may have built the type while the lock was open. Its copy is used, so that
    // one interface id keeps one table.
    if (auto it = Types().find(key); it != Types().end()) {
      delete t;
      return it->second;
    }
    if (!d) {
      delete t;
      return nullptr;
    }
    t->desc = d;
    // An interface derived from IDispatch gets its four methods at slots 3 to 6. If it is not
    // purely a dispatch interface, its own methods follow through closures.
    if (d->base != TlBase::Unknown)
      for (void* f : {slot(P_GetTypeInfoCount), slot(P_GetTypeInfo), slot(P_GetIDsOfNames), slot(P_Invoke)})
        t->table.push_back(f);
    if (d->base != TlBase::Dispatch) {
      for (std::size_t k = 0; k < d->methods.size(); ++k) {
        auto m = std::make_unique<ProxyType::Method>();
        m->type = t;
        m->index = k;
        m->args.push_back(&ffi_type_pointer);
        for (const auto& p : d->methods[k].params) m->args.push_back(FfiTypeOf(p.type));
        void* code = nullptr;
        // libffi returns two addresses for a closure: the writable one used to prepare and later
        // free it, and the executable one in code, which goes into the table.
        m->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &code));
        if (!m->closure ||
            ffi_prep_cif(&m->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(m->args.size()), &ffi_type_sint32,
                         m->args.data()) != FFI_OK ||
            ffi_prep_closure_loc(m->closure, &m->cif, MethodThunk, m.get(), code) != FFI_OK) {
          return nullptr;  // kept: a half-built type is never used
        }
        t->table.push_back(code);
        t->methods.push_back(std::move(m));
      }
    }
  }
  // Done last, because the address is final only once the table stops growing. Proxies and
  // Tables() both keep that address.
  Tables().insert(t->table.data());
  Types()[key] = t;
  return t;
}

// Reuses the open connection to that server if it still works. Two threads that find none may each
// open one; both work, and the later one stays in the list for the next caller.
std::shared_ptr<Connection> Connect(const std::string& name) {
  {
    std::lock_guard l(g_conns_mu);
    if (auto it = Connections().find(name); it != Connections().end())
      if (auto c = it->second.lock(); c && !c->dead) return c;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  socklen_t len;
  sockaddr_un a = Address(name, &len);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || !PeerIsSameUser(fd)) {
    ::close(fd);
    return nullptr;
  }
  auto c = std::make_shared<Connection>();
  c->fd = fd;
  c->name = name;
  Writer w;
  PutHeader(w, MsgKind::Hello);
  w.U32(kProtocol);
  w.Text(ProcessUser());
  std::vector<std::uint8_t> reply;
  std::size_t at;
  // On failure the only reference to c goes away here, and its destructor closes the socket.
  if (FAILED(Exchange(*c, w, &reply, &at))) return nullptr;
  std::lock_guard l(g_conns_mu);
  Connections()[name] = c;
  return c;
}

// The class object from a running server, or nullopt when none runs for the class.
std::optional<HRESULT> FromRunningServer(REFCLSID clsid, REFIID riid, void** ppv) {
  std::ifstream in(RegistrationFile(clsid));
  std::string name;
  // A missing file, an empty one or a line without the prefix all count as no registration.
  if (!in || !std::getline(in, name) || name.rfind("mfpcom-", 0) != 0) return std::nullopt;
  auto c = Connect(name);
  if (!c) return std::nullopt;
  Writer w;
  PutHeader(w, MsgKind::GetClass);
  w.Guid(clsid);
  w.Guid(riid);
  std::vector<std::uint8_t> reply;
  std::size_t at;
  const HRESULT hr = Exchange(*c, w, &reply, &at);
  if (hr == REGDB_E_CLASSNOTREG || hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) ||
      hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE))
    return std::nullopt;  // revoked meanwhile, or going away: start another
  if (FAILED(hr)) return hr;
  Reader r(reply.data() + at, reply.size() - at);
  IUnknown* p = nullptr;
  const HRESULT u = Unmarshal(c, r, &p);
  *ppv = p;
  return u;
}

}  // namespace

void SetServerStartTimeoutMs(int ms) { g_start_timeout_ms = ms; }

// Takes no reference on the object; the caller has to keep it alive until WithdrawLocalClass. It
// should be called on the thread whose message loop is to run the calls.
HRESULT PublishLocalClass(REFCLSID clsid, IUnknown* object, DWORD cookie, DWORD flags) {
  if (!EnsureServing()) return E_OUTOFMEMORY;
  auto& s = Srv();
  std::string name;
  {
    std::lock_guard l(s.mu);
    // The class joins the list before its file appears, so a client that reads the file finds a
    // server that already knows the class.
    s.classes.push_back({clsid, object, cookie, flags});
    name = s.socket_name;
  }
  std::error_code ec;
  fs::create_directories(ClassDir(), ec);
  const fs::path file = RegistrationFile(clsid);
  // Written under another name and then renamed. A rename within a folder replaces the target in
  // one step, so readers see the old line or the whole new one, and the process id keeps two
  // writers apart.
  const fs::path tmp = file.string() + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << name << "\n";
    if (!out) return E_ACCESSDENIED;
  }
  fs::rename(tmp, file, ec);
  return ec ? E_ACCESSDENIED : S_OK;
}

void WithdrawLocalClass(DWORD cookie) {
  auto& s = Srv();
  CLSID clsid{};
  bool found = false;
  std::string name;
  {
    std::lock_guard l(s.mu);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
      if (it->cookie == cookie) {
        clsid = it->clsid;
        found = true;
        s.classes.erase(it);
        break;
      }
    }
    name = s.socket_name;
  }
  if (!found) return;
  // Only our own registration is removed.
  std::ifstream in(RegistrationFile(clsid));
  std::string line;
  // Another server may have registered the class since and replaced the file. Its socket name
  // differs from ours, and then the file stays.
  if (in && std::getline(in, line) && line == name) {
    in.close();
    std::error_code ec;
    fs::remove(RegistrationFile(clsid), ec);
  }
}

HRESULT GetLocalClassObject(REFCLSID clsid, const std::u16string& server_command, REFIID riid, void** ppv) {
  std::error_code ec;
  fs::create_directories(ClassDir(), ec);
  // One starter at a time per class and logon, so two clients never start two servers.
  const fs::path lock_path = RegistrationFile(clsid).string() + ".lock";
  // The lock file stays in the folder afterwards. If it were deleted, one client could hold a lock
  // on the deleted file while another locked a new one. O_CLOEXEC matters too: an inherited
  // descriptor would keep the lock held in the started server.
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return CO_E_SERVER_EXEC_FAILURE;
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct Unlock {
    int fd;
    // Closing the only descriptor releases the flock, on each way out of the function.
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  // Asked only with the lock held: a client that waited behind another finds the server the other
  // one has just started.
  if (auto hr = FromRunningServer(clsid, riid, ppv)) return *hr;

  // Built in a local string because CreateProcessW may write into the command line it is given.
  std::u16string command = server_command + u" -Embedding";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return CO_E_SERVER_EXEC_FAILURE;
  CloseHandle(pi.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_start_timeout_ms.load());
  HRESULT result = CO_E_SERVER_EXEC_FAILURE;
  for (;;) {
    // The registration is looked at before the process and the clock, so there is one attempt even
    // with a timeout of 0. With the default of 30000 ms and pauses of 10 ms there are at most
    // about 3000.
    if (auto hr = FromRunningServer(clsid, riid, ppv)) {
      result = *hr;
      break;
    }
    // A server that ended without registering, or one that stays silent, has failed.
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Gives up only this process's handle; the server keeps running.
  CloseHandle(pi.hProcess);
  return result;
}

namespace {

// What this process needs to take back a running object: the cookie it is revoked by, and the key
// and name from which its index file is found again.
struct RunningEntry {
  DWORD cookie;
  GUID key;
  std::string name;  // UTF-8 of the upper-cased name
};
std::mutex g_running_mu;
std::vector<RunningEntry> g_running;

// Every registration of a name has an index file of its own, "rot-<hash of the name>-<key>",
// so revoking one registration leaves the others of the name reachable.
std::string RunningIndexPrefix(const std::string& upper_name) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  // The multiplication wraps modulo 2^64, as the hash intends. An empty name leaves the start
  // value and gives "rot-cbf29ce484222325-".
  for (unsigned char c : upper_name) h = (h ^ c) * 0x100000001b3ull;
  // The prefix has 4 + 16 + 1 = 21 characters, 22 with the terminating zero.
  char buf[24];
  std::snprintf(buf, sizeof buf, "rot-%016llx-", static_cast<unsigned long long>(h));
  return buf;
}

fs::path RunningIndexFile(const std::string& upper_name, REFGUID key) {
  return ClassDir() / (RunningIndexPrefix(upper_name) + ToUtf8(GuidText(key)));
}

}  // namespace

HRESULT PublishRunningObject(std::u16string_view name, IUnknown* object, DWORD cookie) {
  constexpr char16_t kBreaks[] = {u'\0', u'\r', u'\n'};
  // The index file holds one item per line, so a name with a line break or zero character could
  // not be read back. Such a name is reported as S_OK but stays unknown to other processes.
  if (name.find_first_of(std::u16string_view(kBreaks, 3)) != std::u16string_view::npos) return S_OK;
  // A fresh GUID takes the place of a class id, so a running object is published, found and called
  // through the same path as a class object.
  GUID key{};
  if (UuidCreate(&key) != RPC_S_OK) return E_FAIL;
  if (HRESULT hr = PublishLocalClass(key, object, cookie, REGCLS_MULTIPLEUSE); FAILED(hr)) return hr;
  const std::string upper = ToUtf8(ToUpper(name));
  {
    std::lock_guard l(g_running_mu);
    // Noted before the index is written, so WithdrawRunningObject can still undo the registration
    // if the writing fails.
    g_running.push_back({cookie, key, upper});
  }
  // The index tells the key, the name (hashes may collide) and when it was registered: the
  // earliest registration that still answers is the one found.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const fs::path file = RunningIndexFile(upper, key);
  const fs::path tmp = file.string() + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << ToUtf8(GuidText(key)) << "\n" << upper << "\n" << ns << "\n";
    if (!out) return E_ACCESSDENIED;
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  return ec ? E_ACCESSDENIED : S_OK;
}

void WithdrawRunningObject(DWORD cookie) {
  RunningEntry e{};
  {
    std::lock_guard l(g_running_mu);
    auto it =
        std::find_if(g_running.begin(), g_running.end(), [&](const RunningEntry& r) { return r.cookie == cookie; });
    if (it == g_running.end()) return;
    // Copied before the erase, which ends the entry's life. The lock is then free while files are
    // removed.
    e = *it;
    g_running.erase(it);
  }
  WithdrawLocalClass(cookie);
  std::error_code ec;
  fs::remove(RunningIndexFile(e.name, e.key), ec);
}

namespace {

// A registration whose server can never answer again: its file is gone (withdrawn), or nothing
// listens on its server's name any more (the name carries the process and a random part, and
// its socket ends with the process). A server that is only slow or busy is not gone.
bool RegistrationGone(REFCLSID key) {
  std::ifstream in(RegistrationFile(key));
  if (!in) return true;
  std::string name;
  if (!std::getline(in, name) || name.rfind("mfpcom-", 0) != 0) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len;
  sockaddr_un a = Address(name, &len);
  // Linux refuses a connection to an abstract name that has no listener. Other errors do not prove
  // that, so only ECONNREFUSED counts; errno is read before close could change it.
  const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 && errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

}  // namespace

std::optional<HRESULT> RunningObjectElsewhere(std::u16string_view name, REFIID riid, void** ppv) {
  const std::string upper = ToUtf8(ToUpper(name));
  const std::string prefix = RunningIndexPrefix(upper);
  struct Candidate {
    long long registered;
    std::string key_text;
    fs::path file;
  };
  std::vector<Candidate> found;
  std::error_code ec;
  // A folder that is missing or cannot be read sets ec, the loop does not run, and the result is
  // nullopt.
  for (fs::directory_iterator it(ClassDir(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // 38 is the length of a GUID in text with its braces: 36 characters and 2. With the prefix of
    // 21, an index name has 59.
    if (file.rfind(prefix, 0) != 0 || file.size() != prefix.size() + 38) continue;  // a .tmp being written
    std::ifstream in(it->path());
    std::string key_text, stored, when;
    // The stored name is compared as a whole, since two names may share a hash and therefore a
    // prefix.
    if (!in || !std::getline(in, key_text) || !std::getline(in, stored) || stored != upper || !std::getline(in, when))
      continue;
    char* stop = nullptr;
    const long long registered = std::strtoll(when.c_str(), &stop, 10);
    // A time with anything after its digits is taken as damaged, and the entry is skipped.
    if (when.empty() || *stop) continue;
    found.push_back({registered, key_text, it->path()});
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    // The key breaks a tie in time, so processes reading the same files try them in the same
    // order.
    return a.registered != b.registered ? a.registered < b.registered : a.key_text < b.key_text;
  });
  // An index whose process is gone answers nothing and is removed; the next one is tried.
  for (const Candidate& c : found) {
    GUID key{};
    if (!ParseGuid(plat::Utf8ToUtf16(c.key_text), &key)) continue;
    // The first server that gives an answer ends the search, even if the answer is a failure. Only
    // one that cannot be reached, or no longer knows the key, lets the next candidate have its
    // turn.
    if (auto hr = FromRunningServer(key, riid, ppv)) return hr;
    // A server that did not answer but still listens keeps its files, as it may only be busy or
    // ending.
    if (RegistrationGone(key)) {
      fs::remove(c.file, ec);
      fs::remove(RegistrationFile(key), ec);
    }
  }
  return std::nullopt;
}

}  // namespace plat::com
