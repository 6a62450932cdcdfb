// SnmpCalls: each method resolves the printer's device from its port, server and attribute
// bits, asks the device over SNMP version 1 and answers in the caller's VARIANT.
#include "mfpquerysvr/snmpcalls.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "mfpquery/address.h"
#include "mfpquery/query.h"
#include "mfpquery/resolver.h"
#include "mfpquery/session.h"
#include "mfpquerysvr/resolver.h"
#include "mfpquerysvr/texts.h"
#include "plat/codepage.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"

namespace mfpsvr {
namespace {

using mfpq::Channel;
using mfpq::DeviceQuery;
using mfpq::Read;
using mfpq::Value;

constexpr unsigned long kTimeout = 300;  // hundredths of a second
const std::string P = mfpq::kPrivateMib;

// The device preparation: the resolution of the port and server texts. A text too long for
// its buffer is refused as an address that is not found.
struct Device {
  int resolved = mfpq::kNoUsableAddress;
  std::string address;  // what the resolution left, a partial text after a failure
};

Device Prepare(LONG family, BSTR port, BSTR server, LONG attributes) {
  Device d;
  const auto p = NarrowText(port), s = NarrowText(server);
  if (!p || !s) return d;
  // The buffer starts zeroed because a refused request can leave it untouched, and its text is
  // copied out whatever the result.
  char buffer[mfpq::kAddressSize] = {};
  d.resolved = ResolveServerAddress(p->c_str(), s->c_str(), buffer, family, static_cast<DWORD>(attributes));
  d.address = buffer;
  return d;
}

// The query of a found device with its sessions open and the server's time-out; null when the
// device was not found or neither session opened.
std::unique_ptr<DeviceQuery> OpenFound(const Device& d) {
  if (d.resolved != mfpq::kResolved) return nullptr;
  auto q = std::make_unique<DeviceQuery>(d.address);
  if (!q->Open(ServerChannel(d.address))) return nullptr;
  q->SetTimeout(kTimeout);
  return q;
}

// VariantClear frees what the variant held before, so the caller must pass an initialised one; a
// string left from an earlier call would otherwise leak.
void Answer(VARIANT* out, LONG value) {
  VariantClear(out);
  out->vt = VT_I4;
  out->lVal = value;
}

bool IsThree(const Value& v) { return v.ok() && v.Text() == "3"; }

// First on the IPX session, then on the UDP session, whatever the address.
Value GetOnBoth(DeviceQuery& q, const std::string& oid) {
  Value v = q.GetOver(true, oid);
  return v.ok() ? v : q.GetOver(false, oid);
}

std::u16string FolderOf(const std::u16string& path) {
  const auto cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// The viewer library from the server's own folder, else from the system directory.
HMODULE LoadViewer() {
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string name = plat::FromAnsi(kViewerLibrary);
  for (const std::u16string& folder : {FolderOf(self), std::u16string(system) + u"\\"}) {
    // A failed system directory lookup leaves just the added backslash, one character, and a
    // failed module path leaves none. Both are skipped, since they would point at the drive's root
    // or the current folder.
    if (folder.size() <= 1) continue;
    const std::u16string path = folder + name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // A file that exists but does not load still lets the next folder be tried. The caller must
    // free the module that comes back.
    if (HMODULE m = LoadLibraryW(path.c_str())) return m;
  }
  return nullptr;
}

// One reference count serves both interfaces. It starts at 1 for the creator, and the private
// destructor leaves Release as the only way to end the object. The type information is held by a
// reference of its own, since the IDispatch methods run on it.
class SnmpCalls final : public ISnmpCalls, public ISupportErrorInfo {
 public:
  SnmpCalls(ITypeInfo* info, void (*on_last_release)()) : info_(info), on_last_(on_last_release) { info_->AddRef(); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is always answered with the ISnmpCalls pointer, because COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object. The casts matter because the
    // two bases lie at different addresses.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISnmpCalls) {
      *ppv = static_cast<ISnmpCalls*>(this);
    } else if (riid == IID_ISupportErrorInfo) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) {
      // The callback is copied out first because the members are gone after the delete. It runs
      // last, so the type information is already released when the server's count falls and a
      // shutdown can begin.
      auto last = on_last_;
      delete this;
      if (last) last();
    }
    return n;
  }

  // IDispatch, over the type information
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (!n) return E_POINTER;
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID, ITypeInfo** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (i != 0) return DISP_E_BADINDEX;
    info_->AddRef();
    *pp = info_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(info_, names, n, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* r, EXCEPINFO* e,
                                   UINT* argerr) override {
    // DispInvoke calls through the vtable that the type information describes, so the pointer must
    // be the ISnmpCalls one, and the order of the interface's methods must stay in step with the
    // type library.
    return DispInvoke(static_cast<ISnmpCalls*>(this), info_, id, flags, p, r, e, argerr);
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_ISnmpCalls ? S_OK : S_FALSE;
  }

  // ISnmpCalls
  HRESULT STDMETHODCALLTYPE PrintScanFaxBoardCheck(BSTR, LONG family, BSTR port, BSTR server, LONG attributes,
                                                   VARIANT* out) override {
    if (!out) return E_POINTER;
    const Device d = Prepare(family, port, server, attributes);
    char code[5] = "ftmt";  // every failure allows both
    if (d.resolved == mfpq::kResolved) {
      DeviceQuery q(d.address);
      mfpq::AbvCheckOn(q, code, ServerChannel(d.address));
    }
    VariantClear(out);
    out->vt = VT_BSTR;
    // The four letters go out as raw bytes: the string's byte length is 4, which a caller reading
    // wide characters would see as two. The caller frees it with the variant.
    out->bstrVal = SysAllocStringByteLen(code, 4);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetMFPAddrAndValidate(BSTR, LONG family, BSTR port, BSTR server, LONG attributes,
                                                  VARIANT* out) override {
    if (!out) return E_POINTER;
    // The answer rests on the resolution alone; no query session is opened here, though the
    // resolver may probe a print server.
    Answer(out, Prepare(family, port, server, attributes).resolved == mfpq::kResolved ? 1 : 0);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE LocalDiscoveryforFax(BSTR port, BSTR path) override {
    const auto p = NarrowText(port), library = NarrowText(path);
    // The path is checked before the load because loading a library already runs its start-up
    // code.
    if (!p || !library || !IsDiscoveryLibraryPath(*library)) return S_FALSE;
    HMODULE m = LoadLibraryA(library->c_str());
    if (!m) return S_FALSE;
    using Discover = int (*)(int, const char*);
    auto discover = reinterpret_cast<Discover>(GetProcAddress(m, "DoNetworkDiscoveryFax"));
    const int found = discover ? discover(kFaxCallerCode, p->c_str()) : 0;
    FreeLibrary(m);
    return found ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE InvokeABV(BSTR name, LONG maximum, BSTR file, LONG fax, LONG mail, LONG parent) override {
    const auto n = NarrowText(name), f = NarrowText(file);
    if (!n || !f) return S_FALSE;
    HMODULE m = LoadViewer();
    if (!m) return S_FALSE;
    int answer = 0;
    // The entries are tried from the longest parameter list to the shortest, and the first one
    // exported is used even if it returns 0. The last receives neither the fax nor the mail
    // status. With none of them the answer stays 0 and the result is S_FALSE.
    if (auto success = reinterpret_cast<OpenAddressViewerSuccessFn>(GetProcAddress(m, "OpenAddressViewerSuccess"))) {
      // The window handle travels as a 32-bit number; it is sign-extended back.
      answer = success(n->c_str(), maximum, f->c_str(), fax, mail,
                       reinterpret_cast<HWND>(static_cast<LONG_PTR>(parent)));
    } else if (auto fresh = reinterpret_cast<OpenAddressViewerNewFn>(GetProcAddress(m, "OpenAddressViewerNew"))) {
      answer = fresh(n->c_str(), maximum, f->c_str(), fax, mail);
    } else if (auto plain = reinterpret_cast<OpenAddressViewerFn>(GetProcAddress(m, "OpenAddressViewer"))) {
      answer = plain(n->c_str(), maximum, f->c_str());
    }
    FreeLibrary(m);
    return answer != 0 ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE RetrieveMFPModel(LONG family, BSTR port, BSTR server, LONG attributes,
                                             VARIANT* out) override {
    if (!out) return E_POINTER;
    auto opened = OpenFound(Prepare(family, port, server, attributes));
    if (!opened) return S_FALSE;
    DeviceQuery& q = *opened;
    const Value id = q.Get("1.3.6.1.2.1.1.2.0", Read::kFallback);
    if (!id.ok()) return S_OK;
    const std::string text = id.Text();
    bool known = false;
    // A model counts when one of the three identifiers occurs anywhere in the text, so
    // "1.3.6.1.4.1.7261.2.3.14.5" gives 1 too.
    for (const char* n : {"14", "15", "16"})
      known = known || text.find(std::string("1.3.6.1.4.1.7261.2.3.") + n) != std::string::npos;
    Answer(out, known ? 1 : 0);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE UserAccountEnforcementCheck(LONG family, BSTR port, BSTR server, LONG attributes,
                                                        VARIANT* out) override {
    if (!out) return E_POINTER;
    const Device d = Prepare(family, port, server, attributes);
    // Without an address the text the resolution left is asked, as neither IPv6 nor IPX.
    const Channel channel = d.resolved == mfpq::kResolved ? ServerChannel(d.address) : Channel::kUdp4;
    DeviceQuery q(d.address);
    if (!q.Open(channel)) return S_FALSE;
    q.SetTimeout(kTimeout);
    const bool on_ipx = channel == Channel::kIpx;
    const Value v = q.GetOver(on_ipx, P + ".1.3.21.7.1.2.1.1");
    if (v.ok()) {
      Answer(out, IsThree(v) ? 1 : 0);
      return S_OK;
    }
    // After a failed read on a channel other than IPX, S_FALSE goes back with the variant
    // untouched unless an IPX session is open. In the remaining cases a time-out is answered with
    // its own status number and other failures with 0.
    if (!on_ipx && !q.ipx_open()) return S_FALSE;
    Answer(out, v.status == SNMP_CLASS_TIMEOUT ? SNMP_CLASS_TIMEOUT : 0);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DeptCodeEnforcementCheck(LONG family, BSTR port, BSTR server, LONG attributes,
                                                     VARIANT* out) override {
    if (!out) return E_POINTER;
    auto opened = OpenFound(Prepare(family, port, server, attributes));
    if (!opened) return S_FALSE;
    DeviceQuery& q = *opened;
    const Value enforced = GetOnBoth(q, P + ".1.3.21.3.1.10.1.1");
    // The second object is read only when the first one is "3". An unreadable first object returns
    // S_OK and leaves the variant alone; another value, or an unreadable second object, returns
    // S_FALSE.
    if (!enforced.ok()) return S_OK;
    if (!IsThree(enforced)) return S_FALSE;
    const Value rule = q.Get(P + ".1.3.21.3.1.9.1.1", Read::kFallback);
    if (!rule.ok()) return S_FALSE;
    Answer(out, IsThree(rule) ? 1 : 0);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DeptCodeValidation(BSTR code, LONG family, BSTR port, BSTR server, LONG attributes,
                                               VARIANT* out) override {
    if (!out) return E_POINTER;
    const auto c = NarrowText(code);
    // A code too long for the buffers skips the resolution and takes the same -1 as a device that
    // was not found. This is judged before the digits, so -1 also wins over the 0 for a malformed
    // code.
    const Device d = c ? Prepare(family, port, server, attributes) : Device{};
    if (d.resolved != mfpq::kResolved) {
      Answer(out, -1);
      return S_OK;
    }
    // Only a code of digits becomes part of the object identifier; the device is not asked
    // about any other.
    if (!mfpq::IsDepartmentCodeText(c->c_str())) {
      Answer(out, 0);
      return S_OK;
    }
    DeviceQuery q(d.address);
    if (!q.Open(ServerChannel(d.address))) {
      Answer(out, 2);
      return S_OK;
    }
    q.SetTimeout(kTimeout);
    // The code becomes the last part of the object identifier: 1234 asks for the entry ending in
    // ".4.1.2.1.1234". A failed read is answered with 2 unless the code is empty.
    const Value v = q.Get(P + ".1.3.21.4.1.2.1." + *c, Read::kFallback);
    if (!v.ok() && !c->empty()) {
      Answer(out, 2);
      return S_OK;
    }
    Answer(out, v.Integer(-1) == -1 ? 0 : 1);
    return S_OK;
  }

 private:
  ~SnmpCalls() { info_->Release(); }
  std::atomic<ULONG> refs_{1};
  ITypeInfo* info_;
  void (*on_last_)();
};

}  // namespace

HRESULT CreateSnmpCalls(ITypeInfo* info, REFIID riid, void** ppv, void (*on_create)(), void (*on_last_release)()) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!info) return E_UNEXPECTED;
  // Null type information is refused before on_create runs, so the two callbacks stay paired.
  if (on_create) on_create();
  auto* object = new SnmpCalls(info, on_last_release);
  // The object starts with one reference and a successful query adds a second, so the Release
  // leaves one for the caller. After a failed query the same Release brings the count to 0,
  // deletes the object and runs on_last_release, which balances on_create.
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace mfpsvr
