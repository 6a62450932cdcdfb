// The running-object table, item and file monikers, bind contexts, and the active objects of
// the automation calls (GetActiveObject: the item moniker "!{clsid}").
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "com_internal.h"
#include "plat/unicode.h"
#include "win/objidl.h"
#include "win/sysinfoapi.h"

namespace plat::com {
namespace {

// Keeps the process's table of running objects and makes the monikers that name them. A moniker's
// display name is the key: lookups compare it in upper case with the local entries, and it is also
// what gets published so that other processes can find the object. Binding a moniker and asking
// for an active object both end in the table's GetObject, which tries this process first and
// others next. The table is never destroyed and ignores AddRef and Release, while monikers,
// enumerators and bind contexts count references and delete themselves.
constexpr std::size_t kMaxItemChars = 1024;

// The copy includes the terminating NUL and belongs to the caller, who frees it with
// CoTaskMemFree.
HRESULT CopyToTaskMem(const std::u16string& text, LPOLESTR* out) {
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return S_OK;
}

// The display name of any moniker; nullopt when it has none.
std::optional<std::u16string> DisplayName(IMoniker* m) {
  // A null moniker gives nullopt too, which lets the table's methods pass their argument on
  // unchecked.
  if (!m) return std::nullopt;
  LPOLESTR name = nullptr;
  if (FAILED(m->GetDisplayName(nullptr, nullptr, &name)) || !name) return std::nullopt;
  std::u16string s(plat::U16View(name));
  // The moniker allocated the name for the caller, so it is freed once copied.
  CoTaskMemFree(name);
  return s;
}

// --- The table

struct Entry {
  // Identifies the registration to Revoke and NoteChangeTime, and to the publish and withdraw
  // calls.
  DWORD cookie;
  std::u16string upper;  // the name without regard to case
  IUnknown* object;      // one reference
  FILETIME changed;
  IMoniker* name;  // one reference: the moniker it was registered with
};

// The monikers of the table at one moment, each with a reference held until the run goes.
class MonikerRun final : public IEnumMoniker {
 public:
  explicit MonikerRun(std::vector<IMoniker*> monikers, std::size_t at = 0) : monikers_(std::move(monikers)), at_(at) {
    // Takes its own reference to each moniker, so callers and Clone pass plain pointers and keep
    // theirs.
    for (IMoniker* m : monikers_) m->AddRef();
  }
  ~MonikerRun() {
    for (IMoniker* m : monikers_) m->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IEnumMoniker) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IMoniker** out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    // With a count above 1 the caller could not tell how many slots were filled, so fetched may be
    // null for single steps only.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && at_ < monikers_.size(); ++n, ++at_) {
      out[n] = monikers_[at_];
      out[n]->AddRef();
    }
    if (fetched) *fetched = n;
    // Fewer than asked is S_FALSE, yet the monikers delivered are valid: asking for 3 with 2 left
    // fills two slots and sets fetched to 2.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    // at_ stops at the end: skipping 5 with 3 left moves by 3 and returns S_FALSE.
    const std::size_t left = monikers_.size() - at_;
    at_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker** out) override {
    if (!out) return E_POINTER;
    *out = new MonikerRun(monikers_, at_);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<IMoniker*> monikers_;
  std::size_t at_;
};

// The lock covers the entries alone. Publishing, withdrawing and the releases in Revoke happen
// outside it, since they may run foreign code that calls back into the table, and the mutex is not
// recursive.
class RunningObjectTable final : public IRunningObjectTable {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IRunningObjectTable) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    return S_OK;
  }
  // The table lives for the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!cookie) return E_INVALIDARG;
    *cookie = 0;
    if (!object || !name) return E_INVALIDARG;
    // Publishing the object to other processes needs a COM apartment on the calling thread.
    if (!ThreadInApartment()) return CO_E_NOTINITIALIZED;
    const auto display = DisplayName(name);
    if (!display || display->empty()) return E_INVALIDARG;
    Entry e{next_cookie_++, plat::ToUpper(*display), object, {}, name};
    GetSystemTimeAsFileTime(&e.changed);
    bool already = false;
    {
      std::lock_guard l(mu_);
      // A name that is already taken is no error: the new entry is added as well and the caller
      // gets a success code that says so. Names differing only in case count as the same.
      for (const auto& x : entries_) already = already || x.upper == e.upper;
    }
    // Every registration is published: the other processes find the earliest one still
    // registered, so revoking the first leaves the second reachable.
    if (const HRESULT hr = PublishRunningObject(*display, object, e.cookie); FAILED(hr)) {
      // At this point no reference has been taken and no entry added, so withdrawing the
      // publication undoes everything except the used-up cookie.
      WithdrawRunningObject(e.cookie);
      return hr;
    }
    // These two references belong to the entry; Revoke gives them back.
    object->AddRef();
    name->AddRef();
    {
      std::lock_guard l(mu_);
      entries_.push_back(e);
    }
    *cookie = e.cookie;
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Revoke(DWORD cookie) override {
    IUnknown* object = nullptr;
    IMoniker* name = nullptr;
    {
      std::lock_guard l(mu_);
      auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cookie == cookie; });
      if (it == entries_.end()) return E_INVALIDARG;
      object = it->object;
      name = it->name;
      // Removing the entry under the lock means that of two calls with the same cookie just one
      // gets the references; the other returns E_INVALIDARG.
      entries_.erase(it);
    }
    WithdrawRunningObject(cookie);
    object->Release();
    name->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsRunning(IMoniker* name) override {
    IUnknown* p = nullptr;
    // Runs the full lookup, other processes included, and drops the object at once. Not found
    // becomes S_FALSE; other errors pass through unchanged.
    const HRESULT hr = GetObject(name, &p);
    if (p) p->Release();
    return SUCCEEDED(hr) ? S_OK : (hr == MK_E_UNAVAILABLE ? S_FALSE : hr);
  }
  HRESULT STDMETHODCALLTYPE GetObject(IMoniker* name, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const auto display = DisplayName(name);
    if (!display) return E_INVALIDARG;
    // Find has already added the reference that the caller receives. Since this comes before the
    // apartment test, objects of this process are found without one.
    if (IUnknown* local = Find(plat::ToUpper(*display))) {
      *out = local;
      return S_OK;
    }
    if (!ThreadInApartment()) return CO_E_NOTINITIALIZED;
    void* p = nullptr;
    const auto hr = RunningObjectElsewhere(*display, IID_IUnknown, &p);
    // An empty result and a failed one both read as not running, whatever the underlying error
    // was.
    if (!hr || FAILED(*hr)) return MK_E_UNAVAILABLE;
    *out = static_cast<IUnknown*>(p);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NoteChangeTime(DWORD cookie, FILETIME* time) override {
    if (!time) return E_INVALIDARG;
    std::lock_guard l(mu_);
    for (auto& e : entries_) {
      if (e.cookie == cookie) {
        // Overwrites the time set at registration; GetTimeOfLastChange reports it.
        e.changed = *time;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IMoniker* name, FILETIME* time) override {
    if (!time) return E_POINTER;
    const auto display = DisplayName(name);
    if (!display) return E_INVALIDARG;
    const std::u16string upper = plat::ToUpper(*display);
    std::lock_guard l(mu_);
    // Looks at this process's entries alone, so an object that GetObject finds elsewhere has no
    // time here. With duplicate names the earliest registration answers.
    for (const auto& e : entries_) {
      if (e.upper == upper) {
        *time = e.changed;
        return S_OK;
      }
    }
    return MK_E_UNAVAILABLE;
  }
  // The monikers of this process's registrations, in the order they were registered.
  HRESULT STDMETHODCALLTYPE EnumRunning(IEnumMoniker** out) override {
    if (!out) return E_INVALIDARG;
    std::vector<IMoniker*> names;
    {
      std::lock_guard l(mu_);
      for (const auto& e : entries_) names.push_back(e.name);
      // The run takes its references before the lock goes, so a revoke cannot free one first.
      *out = new MonikerRun(std::move(names));
    }
    return S_OK;
  }

 private:
  // Returns the earliest registration under the name; once that is revoked the next one takes
  // over. The reference is added under the lock, so a Revoke on another thread cannot free the
  // object in between.
  IUnknown* Find(const std::u16string& upper) {
    std::lock_guard l(mu_);
    for (const auto& e : entries_) {
      if (e.upper == upper) {
        e.object->AddRef();
        return e.object;
      }
    }
    return nullptr;
  }

  std::mutex mu_;
  std::vector<Entry> entries_;
  // Apart from the cookies of class registrations, which share the local-server table.
  std::atomic<DWORD> next_cookie_{0x40000001u};
};

RunningObjectTable& Table() {
  // Created on first use, which the language makes thread-safe, and not deleted, so it can still
  // be used while static objects are destroyed at exit.
  static auto* t = new RunningObjectTable;
  return *t;
}

// --- Monikers

// {00000303-0000-0000-C000-000000000046}, {00000304-0000-0000-C000-000000000046}
constexpr CLSID kFileMonikerClass = {0x00000303, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr CLSID kItemMonikerClass = {0x00000304, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// One class for both file and item monikers; kind_ sets the class id and takes part in
// comparisons. Name and kind do not change after construction, so they need no lock.
class NameMoniker final : public IMoniker {
 public:
  NameMoniker(std::u16string name, DWORD kind) : name_(std::move(name)), kind_(kind) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMoniker || riid == IID_IPersistStream || riid == IID_IPersist) {
      *ppv = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* c) override {
    if (!c) return E_POINTER;
    *c = kind_ == MKSYS_FILEMONIKER ? kFileMonikerClass : kItemMonikerClass;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker* left, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A moniker to the left would mean a composite, and ComposeWith makes none.
    if (left) return E_NOTIMPL;
    IUnknown* object = nullptr;
    // Binds to an object that is already registered; nothing is loaded or started for a file
    // moniker. The reference from the table is dropped after the query, leaving the caller with
    // the one for riid.
    if (const HRESULT hr = Table().GetObject(this, &object); FAILED(hr)) return hr;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reduce(IBindCtx*, DWORD, IMoniker** left, IMoniker** reduced) override {
    if (!reduced) return E_POINTER;
    if (left) *left = nullptr;
    // The moniker is its own reduced form, so the caller gets another reference to this same
    // object.
    AddRef();
    *reduced = this;
    return MK_S_REDUCED_TO_SELF;
  }
  HRESULT STDMETHODCALLTYPE ComposeWith(IMoniker*, BOOL, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Enum(BOOL, IEnumMoniker** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;  // no parts
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsEqual(IMoniker* other) override {
    const auto name = DisplayName(other);
    DWORD kind = 0;
    // A null argument has no display name and leaves here before it is used. The kinds must match,
    // so a file and an item moniker with the same text are not equal.
    if (!name || FAILED(other->IsSystemMoniker(&kind)) || kind != kind_) return S_FALSE;
    return plat::ToUpper(*name) == plat::ToUpper(name_) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Hash(DWORD* out) override {
    if (!out) return E_POINTER;
    DWORD h = 0;
    // Hashes the upper-case name, so that monikers IsEqual finds equal hash alike. "ab" gives 65 *
    // 31 + 66 = 2081; longer names wrap around modulo 2^32.
    for (char16_t c : plat::ToUpper(name_)) h = h * 31 + c;
    *out = h;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsRunning(IBindCtx*, IMoniker* left, IMoniker*) override {
    if (left) return E_NOTIMPL;
    return Table().IsRunning(this);
  }
  HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME* time) override {
    return Table().GetTimeOfLastChange(this, time);
  }
  HRESULT STDMETHODCALLTYPE Inverse(IMoniker** out) override { return Refuse(out); }
  HRESULT STDMETHODCALLTYPE CommonPrefixWith(IMoniker*, IMoniker** out) override { return Refuse(out); }
  HRESULT STDMETHODCALLTYPE RelativePathTo(IMoniker*, IMoniker** out) override { return Refuse(out); }
  HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* out) override {
    if (!out) return E_POINTER;
    return CopyToTaskMem(name_, out);
  }
  HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) override {
    if (eaten) *eaten = 0;
    return Refuse(out);
  }
  HRESULT STDMETHODCALLTYPE IsSystemMoniker(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  // Clears the result before refusing, so a caller that ignores the error does not use a stray
  // pointer.
  static HRESULT Refuse(IMoniker** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  std::atomic<ULONG> refs_{1};
  std::u16string name_;
  DWORD kind_;
};

// --- Bind contexts

class BindContext final : public IBindCtx {
 public:
  ~BindContext() { ReleaseBoundObjects(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IBindCtx) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE RegisterObjectBound(IUnknown* p) override {
    if (!p) return E_INVALIDARG;
    p->AddRef();
    bound_.push_back(p);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RevokeObjectBound(IUnknown* p) override {
    // Compares plain pointers and removes one entry per call, so an object registered twice has to
    // be revoked twice.
    auto it = std::find(bound_.begin(), bound_.end(), p);
    if (it == bound_.end()) return MK_E_NOOBJECT;
    bound_.erase(it);
    p->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseBoundObjects() override {
    // The list is emptied before the releases, because a final Release can run code that calls
    // back into this context. The clear after the move is needed as a moved-from vector has no
    // guaranteed content.
    auto bound = std::move(bound_);
    bound_.clear();
    for (IUnknown* p : bound) p->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetBindOptions(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBindOptions(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRunningObjectTable(IRunningObjectTable** out) override {
    // The leading :: picks the free function, which the member of the same name hides.
    return ::GetRunningObjectTable(0, out);
  }
  HRESULT STDMETHODCALLTYPE RegisterObjectParam(LPOLESTR, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetObjectParam(LPOLESTR, IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumObjectParam(void** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RevokeObjectParam(LPOLESTR) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<IUnknown*> bound_;
};

// Registering and looking up share this function, so both sides arrive at the same name.
std::u16string ActiveName(REFCLSID clsid) { return u"!" + GuidText(clsid); }

}  // namespace
}  // namespace plat::com

using namespace plat::com;

// No AddRef is needed for the pointer handed out, as the table does not count references.
HRESULT GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *out = &Table();
  return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delim, LPCOLESTR item, IMoniker** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!item) return E_INVALIDARG;
  // Delimiter and item are joined into a single name, so "!" with "a" equals a null delimiter with
  // "!a". The length limit below applies to each part, giving at most 2048 characters.
  const std::u16string d = delim ? std::u16string(plat::U16View(delim)) : std::u16string();
  const std::u16string i(plat::U16View(item));
  if (d.size() > kMaxItemChars || i.size() > kMaxItemChars) return E_INVALIDARG;
  *out = new NameMoniker(d + i, MKSYS_ITEMMONIKER);
  return S_OK;
}

HRESULT CreateFileMoniker(LPCOLESTR path, IMoniker** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!path) return E_INVALIDARG;
  const std::u16string p(plat::U16View(path));
  // The limit leaves room for the terminating NUL, so with MAX_PATH at 260 the longest path has
  // 259 characters. The path is kept as given, not made absolute, so two spellings of one file are
  // different names.
  if (p.empty() || p.size() >= MAX_PATH) return MK_E_SYNTAX;
  *out = new NameMoniker(p, MKSYS_FILEMONIKER);
  return S_OK;
}

HRESULT CreateBindCtx(DWORD reserved, LPBC* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *out = new BindContext;
  return S_OK;
}

HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD, DWORD* pdwRegister) {
  if (!punk || !pdwRegister) return E_INVALIDARG;
  *pdwRegister = 0;
  IMoniker* m = nullptr;
  const std::u16string name = ActiveName(rclsid);
  if (HRESULT hr = CreateItemMoniker(u"", name.c_str(), &m); FAILED(hr)) return hr;
  // The table holds a strong reference whatever the flags ask (no dangling entry).
  const HRESULT hr = Table().Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, punk, m, pdwRegister);
  // Drops the creator's reference. After a successful Register the entry still holds its own;
  // after a failure this destroys the moniker.
  m->Release();
  return hr;
}

// The number is the table's cookie, so an unknown or already revoked one gives E_INVALIDARG.
HRESULT RevokeActiveObject(DWORD dwRegister, void*) { return Table().Revoke(dwRegister); }

HRESULT GetActiveObject(REFCLSID rclsid, void*, IUnknown** ppunk) {
  if (!ppunk) return E_INVALIDARG;
  *ppunk = nullptr;
  IMoniker* m = nullptr;
  const std::u16string name = ActiveName(rclsid);
  if (HRESULT hr = CreateItemMoniker(u"", name.c_str(), &m); FAILED(hr)) return hr;
  // On success the caller owns the reference in ppunk; a class without a registered object gives
  // MK_E_UNAVAILABLE.
  const HRESULT hr = Table().GetObject(m, ppunk);
  m->Release();
  return hr;
}
