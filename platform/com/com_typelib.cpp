// Type libraries: the layer's own description text, type library and type information
// objects over it, calls by DISPID through a method's slot, and registration under
// HKEY_CLASSES_ROOT\TypeLib and \Interface.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "com_internal.h"
#include "plat/resources.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "win/winreg.h"

namespace plat::com {
namespace {

// --- Reading the description

struct Token {
  // Word never produces an empty word: at the end of a line or before a quoted text it fails
  // instead, so a missing word turns into an error.
  enum Kind { Word, Text, End } kind = End;
  std::string text;
};

// Reads the description line by line. The first word of a line picks the kind of item, and Word,
// Name, Guid, Number, Version, Type and TextArg each take the next piece and move pos_ past it and
// the blanks after it. An error is sticky: once failed_ is set it stays set, and Read ends with
// nullopt. A reader serves one text, since next_ and failed_ are not reset.
class DescriptionReader {
 public:
  DescriptionReader(std::string_view s, std::string* error) : s_(s), error_(error) {}

  std::optional<TypeLibraryDescription> Read() {
    TypeLibraryDescription d;
    // The kind of the latest item line, which decides where nested lines may attach. A help line
    // leaves it unchanged, so a method may still follow the help of its interface, and a param the
    // help of its method.
    enum class Item { None, Library, Interface, Method, Param, Coclass, Implements } last = Item::None;
    bool have_library = false;
    while (NextLine()) {
      const std::string kw = Word();
      if (failed_) return std::nullopt;
      if (kw == "library") {
        if (have_library) return Fail("a second library");
        d.name = Name();
        // If the helper has already failed, its own message stands, because Fail keeps the first
        // one. This text is reported only when the word was present but could not be read.
        if (!Guid(&d.libid) || !Version(&d.major, &d.minor)) return Fail("library: expected {id} and major.minor");
        if (Peek() == "lcid") {
          Word();
          d.lcid = static_cast<LCID>(Number());
        }
        have_library = true;
        last = Item::Library;
      } else if (!have_library) {
        return Fail("the description starts with its library");
      } else if (kw == "interface") {
        if (d.interfaces.size() + d.coclasses.size() >= kMaxTypes) return Fail("too many types");
        TlInterface i;
        i.name = Name();
        if (!Guid(&i.iid)) return Fail("interface: expected {id}");
        // Attributes may come in any order and run to the end of the line. Peek also gives an
        // empty string before a quote, which ends the loop and leaves the quote to the leftover
        // check at the bottom of Read.
        for (std::string f; !(f = Peek()).empty();) {
          Word();
          if (f == "dual") i.base = TlBase::Dual, i.oleautomation = true;
          else if (f == "dispatch") i.base = TlBase::Dispatch;
          else if (f == "oleautomation") i.oleautomation = true;
          else return Fail("interface: unknown attribute " + f);
        }
        // Both keys must be unique ignoring case for the name: implements lines refer to
        // interfaces by name, and GetTypeInfoOfGuid returns the first match by id.
        for (const auto& o : d.interfaces)
          if (EqualsNoCase(o.name, i.name) || o.iid == i.iid) return Fail("interface defined twice");
        d.interfaces.push_back(std::move(i));
        last = Item::Interface;
      } else if (kw == "method") {
        if (last == Item::None || d.interfaces.empty() ||
            (last != Item::Interface && last != Item::Method && last != Item::Param))
          return Fail("method outside an interface");
        auto& i = d.interfaces.back();
        if (i.methods.size() >= kMaxMethods) return Fail("too many methods");
        TlMethod m;
        // Number accepts both signed and unsigned 32-bit spellings, so -4 and 0xFFFFFFFC end up as
        // the same DISPID, -4.
        m.dispid = static_cast<DISPID>(Number());
        m.name = Name();
        if (Peek() == "propget") Word(), m.kind = INVOKE_PROPERTYGET;
        else if (Peek() == "propput") Word(), m.kind = INVOKE_PROPERTYPUT;
        // One DISPID may serve both a propget and a propput, as for a readable and writable
        // property. Only the pair of DISPID and kind has to be unique, and Invoke relies on the
        // kind to choose between them.
        for (const auto& o : i.methods)
          if (o.dispid == m.dispid && o.kind == m.kind) return Fail("DISPID used twice");
        i.methods.push_back(std::move(m));
        last = Item::Method;
      } else if (kw == "param") {
        if (last != Item::Method && last != Item::Param) return Fail("param outside a method");
        // Both back() calls have an element here: last is Method or Param only after a method was
        // added to the latest interface.
        auto& m = d.interfaces.back().methods.back();
        if (m.params.size() >= kMaxParams) return Fail("too many parameters");
        TlParam p;
        const std::string dir = Word();
        if (dir == "in") p.flags = PARAMFLAG_FIN;
        else if (dir == "out") p.flags = PARAMFLAG_FOUT;
        else if (dir == "inout") p.flags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
        else return Fail("param: direction in, out or inout expected");
        if (Peek() == "retval") Word(), p.flags |= PARAMFLAG_FRETVAL;
        if (!Type(&p.type)) return Fail("param: unknown type");
        p.name = Name();
        // Type has already taken one star off interface types, so an out parameter that yields an
        // interface is written IUnknown**, which has pointers == 1. IUnknown* has pointers == 0
        // and is refused here. The check covers inout as well, since that sets the same flag.
        if ((p.flags & PARAMFLAG_FOUT) && p.type.pointers == 0) return Fail("param: an out parameter is a pointer");
        // The retval has to be the last parameter, because Invoke looks for it in params.back()
        // alone and takes the parameters before it as the ones the caller supplies.
        if (!m.params.empty() && (m.params.back().flags & PARAMFLAG_FRETVAL)) return Fail("param after the retval");
        m.params.push_back(std::move(p));
        last = Item::Param;
      } else if (kw == "coclass") {
        if (d.interfaces.size() + d.coclasses.size() >= kMaxTypes) return Fail("too many types");
        TlCoclass c;
        c.name = Name();
        if (!Guid(&c.clsid)) return Fail("coclass: expected {id}");
        if (Peek() == "cancreate") Word(), c.can_create = true;
        d.coclasses.push_back(std::move(c));
        last = Item::Coclass;
      } else if (kw == "implements") {
        if (last != Item::Coclass && last != Item::Implements) return Fail("implements outside a coclass");
        const std::u16string n = Name();
        bool def = false;
        if (Peek() == "default") Word(), def = true;
        // The interface has to appear earlier in the text than the coclass line naming it.
        // GetRefTypeOfImplType later resolves the stored name with the same comparison.
        const bool known = std::any_of(d.interfaces.begin(), d.interfaces.end(),
                                       [&](const TlInterface& i) { return EqualsNoCase(i.name, n); });
        if (!known) return Fail("implements an interface the library does not define");
        if (d.coclasses.back().implements.size() >= kMaxTypes) return Fail("too many interfaces");
        d.coclasses.back().implements.emplace_back(n, def);
        last = Item::Implements;
      } else if (kw == "help") {
        const std::u16string h = TextArg();
        switch (last) {
          case Item::Library: d.help = h; break;
          case Item::Interface: d.interfaces.back().help = h; break;
          case Item::Method: d.interfaces.back().methods.back().help = h; break;
          case Item::Coclass: d.coclasses.back().help = h; break;
          default: return Fail("help belongs to a library, interface, method or coclass");
        }
      } else {
        return Fail("unknown keyword " + kw);
      }
      // Name, Number and TextArg return an empty or zero value when they fail, and the item may
      // already have been added by then. This check drops the whole description before such a
      // value can be used.
      if (failed_) return std::nullopt;
      // Peek alone does not notice a leftover quoted text, as it returns an empty string there;
      // comparing pos_ with the line length does. A trailing # comment is no leftover, since
      // SkipBlanks has moved pos_ to the end.
      if (!Peek().empty() || pos_ < line_.size()) return Fail("unexpected text at the end of the line");
    }
    if (failed_) return std::nullopt;
    if (!have_library) return Fail("no library");
    return d;
  }

 private:
  // Returns nullopt so that Read can write "return Fail(...)"; helpers with other result types use
  // the comma operator to return their own empty value. Only the first failure is written to
  // error_, which keeps the message closest to the cause, and error_ may be null.
  std::nullopt_t Fail(const std::string& why) {
    if (!failed_ && error_) *error_ = "line " + std::to_string(line_no_) + ": " + why;
    failed_ = true;
    return std::nullopt;
  }
  // Moves to the next line that holds something, passing over blank and comment lines but still
  // counting them, so line numbers in errors match the text. A final line without a newline is
  // read too, and a carriage return before the newline is dropped.
  bool NextLine() {
    while (next_ < s_.size()) {
      const auto e = s_.find('\n', next_);
      line_ = s_.substr(next_, e == std::string_view::npos ? std::string_view::npos : e - next_);
      next_ = e == std::string_view::npos ? s_.size() : e + 1;
      ++line_no_;
      if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
      pos_ = 0;
      SkipBlanks();
      if (pos_ < line_.size()) return true;
    }
    return false;
  }
  void SkipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    // A # where a word could start makes the rest of the line a comment by placing pos_ at its
    // end. Text in quotes is not affected, because TextArg calls this only after the closing
    // quote.
    if (pos_ < line_.size() && line_[pos_] == '#') pos_ = line_.size();
  }
  // The next word without taking it ("" at the end of the line or before a text).
  std::string Peek() {
    // A # also ends a word, so "abc#note" gives "abc", and the SkipBlanks in Word then drops
    // "#note".
    std::size_t p = pos_;
    if (p >= line_.size() || line_[p] == '"') return {};
    while (p < line_.size() && line_[p] != ' ' && line_[p] != '\t' && line_[p] != '#') ++p;
    return std::string(line_.substr(pos_, p - pos_));
  }
  std::string Word() {
    std::string w = Peek();
    if (w.empty()) {
      Fail("a word expected");
      return {};
    }
    pos_ += w.size();
    SkipBlanks();
    return w;
  }
  std::u16string Name() {
    const std::string w = Word();
    if (failed_) return {};
    if (w.size() > 255) return Fail("name too long"), u"";
    for (char c : w)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return Fail("bad name " + w), u"";
    // w[0] exists here because Word fails rather than return an empty word.
    if (std::isdigit(static_cast<unsigned char>(w[0]))) return Fail("bad name " + w), u"";
    return FromUtf8(w);
  }
  bool Guid(GUID* g) {
    const std::string w = Word();
    return !failed_ && ParseGuid(FromUtf8(w), g);
  }
  // Base 0 lets strtoll take the prefix into account: "16", "0x10" and "020" all give 16. The
  // range spans INT32_MIN to UINT32_MAX so that a negative DISPID and a large unsigned value both
  // fit; the caller casts to its own 32-bit type.
  std::int64_t Number() {
    const std::string w = Word();
    if (failed_) return 0;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(w.c_str(), &end, 0);
    if (errno || *end || v < INT32_MIN || v > UINT32_MAX) return Fail("bad number " + w), 0;
    return v;
  }
  bool Version(WORD* major, WORD* minor) {
    const std::string w = Word();
    unsigned a = 0, b = 0;
    char tail = 0;
    // The extra %c detects trailing text: "1.0" converts two items, while "1.0x" converts three
    // and is refused. The parts are decimal here, unlike the hexadecimal ones VersionKey writes to
    // the registry.
    if (failed_ || std::sscanf(w.c_str(), "%u.%u%c", &a, &b, &tail) != 2 || a > 0xFFFF || b > 0xFFFF) return false;
    *major = static_cast<WORD>(a);
    *minor = static_cast<WORD>(b);
    return true;
  }
  // Splits a type word into a base name and its stars, and stores at most one level of pointer.
  // "long*" becomes VT_I4 with pointers 1, "long**" is refused, "IDispatch*" becomes VT_DISPATCH
  // with pointers 0, and "IDispatch**" the same with pointers 1. A bare "IDispatch" is refused.
  // Names are matched with their case.
  bool Type(TlType* t) {
    std::string w = Word();
    if (failed_) return false;
    int stars = 0;
    while (!w.empty() && w.back() == '*') w.pop_back(), ++stars;
    static const std::pair<const char*, VARTYPE> kTypes[] = {
        {"short", VT_I2},  {"long", VT_I4},          {"int", VT_INT},           {"ulong", VT_UI4},   {"uint", VT_UINT},
        {"byte", VT_UI1},  {"char", VT_I1},          {"hyper", VT_I8},          {"double", VT_R8},   {"float", VT_R4},
        {"BSTR", VT_BSTR}, {"VARIANT", VT_VARIANT},  {"VARIANT_BOOL", VT_BOOL}, {"SCODE", VT_ERROR}, {"DATE", VT_DATE},
        {"CY", VT_CY},     {"IUnknown", VT_UNKNOWN}, {"IDispatch", VT_DISPATCH}};
    for (const auto& [n, vt] : kTypes) {
      if (w != n) continue;
      // Interface types are pointers already: "IDispatch*" is the interface itself.
      const int base = (vt == VT_UNKNOWN || vt == VT_DISPATCH) ? 1 : 0;
      if (stars < base || stars - base > 1) return false;
      t->vt = vt;
      t->pointers = stars - base;
      return true;
    }
    return false;
  }
  // Takes a quoted text that must close on the same line. A backslash may stand only before a
  // quote or another backslash, so \" gives a quote without ending the text. The limit of 1024
  // counts bytes before the conversion from UTF-8, and pos_ moves only on success.
  std::u16string TextArg() {
    if (pos_ >= line_.size() || line_[pos_] != '"') return Fail("a quoted text expected"), u"";
    std::string out;
    std::size_t p = pos_ + 1;
    for (;; ++p) {
      if (p >= line_.size()) return Fail("text not closed"), u"";
      const char c = line_[p];
      if (c == '"') break;
      if (c == '\\') {
        if (++p >= line_.size() || (line_[p] != '"' && line_[p] != '\\')) return Fail("bad escape"), u"";
      }
      out.push_back(line_[p]);
      if (out.size() > 1024) return Fail("text too long"), u"";
    }
    pos_ = p + 1;
    SkipBlanks();
    return FromUtf8(out);
  }

  // A view of the caller's text, which must stay alive while the reader is used; line_ is a slice
  // of it. Names and texts are copied out, so the finished description does not depend on it.
  std::string_view s_;
  std::string* error_;
  std::string_view line_;
  std::size_t next_ = 0, pos_ = 0;
  int line_no_ = 0;
  bool failed_ = false;
};

// --- Objects

class TypeLib;

// The count starts at 1, so the reference that comes with new belongs to whoever receives the
// pointer. That is why CreateTypeLib and GetTypeInfo hand out new objects without calling AddRef.
template <class I>
class RefCounted : public I {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decision uses the value this decrement produced. Reading refs_ again could see another
    // thread's change, and after a delete the member would no longer exist.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// The FUNCDESC records of one interface, built once.
struct FuncStore {
  // These records hold raw pointers into the two members below, so the store must not be copied or
  // changed once they are handed out.
  std::vector<FUNCDESC> funcs;
  std::vector<std::vector<ELEMDESC>> params;
  // Each TYPEDESC is allocated on its own, so its address, kept in lptdesc, stays the same while
  // this vector grows.
  std::vector<std::unique_ptr<TYPEDESC>> pointees;
};

// A pointer type takes two records: "long*" gives VT_PTR here, with lptdesc leading to a VT_I4
// record kept in the store. A type without pointers needs just the one returned.
TYPEDESC MakeTypeDesc(const TlType& t, FuncStore* store) {
  TYPEDESC d{};
  d.vt = t.vt;
  if (t.pointers) {
    store->pointees.push_back(std::make_unique<TYPEDESC>());
    store->pointees.back()->vt = t.vt;
    d.vt = VT_PTR;
    d.lptdesc = store->pointees.back().get();
  }
  return d;
}

// Describes one type of a library, either an interface or a coclass. Both share one index range
// with the interfaces first: with 2 interfaces and 1 coclass, index 2 is coclass 0. Iface()
// returns null for a coclass, and the methods use that to tell the two apart.
class TypeInfo : public RefCounted<ITypeInfo> {
 public:
  TypeInfo(TypeLib* lib, std::shared_ptr<const TypeLibraryDescription> d, UINT index);
  ~TypeInfo() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The caller owns the record and gives it back through ReleaseTypeAttr, which deletes it.
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** pp) override {
    if (!pp) return E_INVALIDARG;
    auto* a = new TYPEATTR{};
    a->lcid = d_->lcid;
    a->memidConstructor = a->memidDestructor = -1;
    a->cbAlignment = 8;
    a->wMajorVerNum = d_->major;
    a->wMinorVerNum = d_->minor;
    if (auto* i = Iface()) {
      a->guid = i->iid;
      a->typekind = i->base == TlBase::Dispatch ? TKIND_DISPATCH : TKIND_INTERFACE;
      a->cFuncs = static_cast<WORD>(i->methods.size());
      a->cImplTypes = 1;
      // The size of the method table in bytes, at 8 bytes a slot. With a first slot of 7 and 2
      // methods it is (7 + 2) * 8 = 72. The methods of a Dispatch interface have no slots of their
      // own, so only those before FirstSlot count.
      a->cbSizeVft = static_cast<WORD>((i->FirstSlot() + (i->base == TlBase::Dispatch ? 0 : i->methods.size())) * 8);
      a->cbSizeInstance = 8;
      a->wTypeFlags = static_cast<WORD>((i->base == TlBase::Dual ? TYPEFLAG_FDUAL : 0) |
                                        (i->oleautomation ? TYPEFLAG_FOLEAUTOMATION : 0));
    } else {
      const auto& c = Coclass();
      a->guid = c.clsid;
      a->typekind = TKIND_COCLASS;
      a->cImplTypes = static_cast<WORD>(c.implements.size());
      a->wTypeFlags = c.can_create ? TYPEFLAG_FCANCREATE : 0;
    }
    *pp = a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  // Returns a pointer into the cached store, valid as long as this object lives; ReleaseFuncDesc
  // therefore has nothing to free. A coclass must be turned away before Funcs() is called, because
  // that one uses Iface() without a check.
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** pp) override {
    if (!pp) return E_INVALIDARG;
    const auto* i = Iface();
    if (!i || index >= i->methods.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pp = &Funcs().funcs[index];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return TYPE_E_ELEMENTNOTFOUND; }
  // Gives the method's name first and then its parameters in order, as many as fit into max, and
  // sets count to the number written. The strings belong to the caller. Where a propget and a
  // propput share the DISPID, the one described first supplies the names.
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    const TlMethod* m = Find(memid, 0);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    UINT n = 0;
    if (n < max) names[n++] = MakeBstr(m->name);
    for (const auto& p : m->params)
      if (n < max) names[n++] = MakeBstr(p.name);
    *count = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_INVALIDARG;
    if (Iface()) return TYPE_E_ELEMENTNOTFOUND;  // IUnknown or IDispatch: not in this library
    const auto& c = Coclass();
    if (index >= c.implements.size()) return TYPE_E_ELEMENTNOTFOUND;
    // The reference is simply the interface's index in the library, and GetRefTypeInfo takes the
    // same number back.
    for (UINT k = 0; k < d_->interfaces.size(); ++k)
      if (EqualsNoCase(d_->interfaces[k].name, c.implements[index].first)) return *ref = k, S_OK;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_INVALIDARG;
    // An interface reports one base in cImplTypes, so index 0 is the one accepted here.
    if (Iface()) return *flags = 0, index == 0 ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    const auto& c = Coclass();
    if (index >= c.implements.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = c.implements[index].second ? IMPLTYPEFLAG_FDEFAULT : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    const auto* i = Iface();
    // Keeps the first method whose name matches; a later one of the same name, such as the propput
    // of a property, does not replace it.
    const TlMethod* m = nullptr;
    if (i)
      for (const auto& x : i->methods)
        if (EqualsNoCase(x.name, U16View(names[0]))) m = m ? m : &x;
    if (!m) {
      for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = m->dispid;
    HRESULT hr = S_OK;
    // The remaining names are parameters of that method, and their ids are positions from 0. For a
    // method Add with parameters a and b, the names "add" and "B" give Add's DISPID and 1. A name
    // that is not found gets DISPID_UNKNOWN and makes the call return an error, but the other ids
    // are still filled in.
    for (UINT k = 1; k < count; ++k) {
      ids[k] = DISPID_UNKNOWN;
      for (std::size_t p = 0; p < m->params.size(); ++p)
        if (EqualsNoCase(m->params[p].name, U16View(names[k]))) ids[k] = static_cast<DISPID>(p);
      if (ids[k] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* argerr) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
    std::u16string n, h;
    // -1 asks about the type itself; another value is looked up as a method's DISPID.
    if (memid == -1) {
      if (auto* i = Iface()) n = i->name, h = i->help;
      else n = Coclass().name, h = Coclass().help;
    } else if (const TlMethod* m = Find(memid, 0)) {
      n = m->name, h = m->help;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = MakeBstr(n);
    if (doc) *doc = h.empty() ? nullptr : MakeBstr(h);
    if (ctx) *ctx = 0;
    if (file) *file = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** pp) override;
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return TYPE_E_BADMODULEKIND; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, PVOID* ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (Iface()) return TYPE_E_BADMODULEKIND;
    // The description supplies only the CLSID. Finding and creating the class is left to
    // CoCreateInstance.
    return CoCreateInstance(Coclass().clsid, outer, CLSCTX_SERVER, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* a) override { delete a; }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}  // owned by the type information
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

  const TlInterface* Iface() const { return index_ < d_->interfaces.size() ? &d_->interfaces[index_] : nullptr; }

 private:
  // Valid only when Iface() returned null. For an interface index the subtraction would wrap
  // around and read outside the vector.
  const TlCoclass& Coclass() const { return d_->coclasses[index_ - d_->interfaces.size()]; }
  // The method of `memid` whose kind is among `kinds` (any kind for 0).
  const TlMethod* Find(MEMBERID memid, WORD kinds) const {
    const auto* i = Iface();
    if (!i) return nullptr;
    // Without a kind the first method with the DISPID wins. The kind matters when a propget and a
    // propput share one, as with flags that ask for the propput alone.
    for (const auto& m : i->methods)
      if (m.dispid == memid && (!kinds || (m.kind & kinds))) return &m;
    return nullptr;
  }
  // Builds the records on first use and keeps them for the life of the object. call_once makes
  // threads that arrive together wait for one complete build. It must not be called for a coclass.
  FuncStore& Funcs() {
    std::call_once(funcs_once_, [this] {
      const auto* i = Iface();
      funcs_.params.resize(i->methods.size());
      for (std::size_t k = 0; k < i->methods.size(); ++k) {
        const auto& m = i->methods[k];
        for (const auto& p : m.params) {
          ELEMDESC e{};
          e.tdesc = MakeTypeDesc(p.type, &funcs_);
          e.paramdesc.wParamFlags = p.flags;
          funcs_.params[k].push_back(e);
        }
        FUNCDESC f{};
        f.memid = m.dispid;
        // The parameter list of this method is complete by now, so data() will not move any more.
        // Taking the pointer inside the loop above would leave it dangling after a reallocation.
        f.lprgelemdescParam = funcs_.params[k].empty() ? nullptr : funcs_.params[k].data();
        f.funckind = i->base == TlBase::Dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
        f.invkind = m.kind;
        f.callconv = CC_STDCALL;
        f.cParams = static_cast<SHORT>(m.params.size());
        // The method's offset in the table, in bytes: with a first slot of 3, the method at index
        // 1 sits at (3 + 1) * 8 = 32.
        f.oVft = static_cast<SHORT>((i->FirstSlot() + static_cast<int>(k)) * 8);
        // The function itself returns an HRESULT; a retval stays in the parameter list and is
        // counted in cParams.
        f.elemdescFunc.tdesc.vt = VT_HRESULT;
        funcs_.funcs.push_back(f);
      }
    });
    return funcs_;
  }

  // A counted reference, taken in the constructor and released in the destructor, so a type
  // information object keeps its library alive after the caller has released it.
  TypeLib* lib_;
  std::shared_ptr<const TypeLibraryDescription> d_;
  UINT index_;
  std::once_flag funcs_once_;
  FuncStore funcs_;
};

// Wraps a description that does not change after construction, so its methods read it without a
// lock. Type information objects are made on request and share the description; asking twice for
// one index gives two separate objects.
class TypeLib : public RefCounted<ITypeLib> {
 public:
  explicit TypeLib(TypeLibraryDescription d) : d_(std::make_shared<const TypeLibraryDescription>(std::move(d))) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeLib) {
      *ppv = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  UINT STDMETHODCALLTYPE GetTypeInfoCount() override {
    return static_cast<UINT>(d_->interfaces.size() + d_->coclasses.size());
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    *pp = new TypeInfo(this, d_, index);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = index < d_->interfaces.size()
                ? (d_->interfaces[index].base == TlBase::Dispatch ? TKIND_DISPATCH : TKIND_INTERFACE)
                : TKIND_COCLASS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    for (UINT k = 0; k < d_->interfaces.size(); ++k)
      if (d_->interfaces[k].iid == guid) return GetTypeInfo(k, pp);
    // Coclasses follow the interfaces in the common index range, hence the offset.
    for (UINT k = 0; k < d_->coclasses.size(); ++k)
      if (d_->coclasses[k].clsid == guid) return GetTypeInfo(static_cast<UINT>(d_->interfaces.size()) + k, pp);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = new TLIBATTR{d_->libid, d_->lcid, SYS_WIN64, d_->major, d_->minor, 0};
    // The record is freed by ReleaseTLibAttr once the caller is done with it.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
    if (index == -1) {
      if (name) *name = MakeBstr(d_->name);
      if (doc) *doc = d_->help.empty() ? nullptr : MakeBstr(d_->help);
      if (ctx) *ctx = 0;
      if (file) *file = nullptr;
      return S_OK;
    }
    // The documentation of a single type comes from a temporary type information object. The
    // strings are new ones for the caller, so releasing the object does not affect them.
    ITypeInfo* t = nullptr;
    if (index < 0 || FAILED(GetTypeInfo(static_cast<UINT>(index), &t))) return TYPE_E_ELEMENTNOTFOUND;
    const HRESULT hr = t->GetDocumentation(-1, name, doc, ctx, file);
    t->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = FALSE;
    const auto n = U16View(name);
    for (const auto& i : d_->interfaces) {
      if (EqualsNoCase(i.name, n)) *found = TRUE;
      for (const auto& m : i.methods)
        if (EqualsNoCase(m.name, n)) *found = TRUE;
    }
    for (const auto& c : d_->coclasses)
      if (EqualsNoCase(c.name, n)) *found = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (!name || !infos || !ids || !found) return E_INVALIDARG;
    // On entry *found holds the room in both arrays, on return the number of entries filled. Each
    // type gives at most one entry: a match on its own name gives id -1 and takes precedence over
    // its methods, otherwise the first matching method gives its DISPID. The caller releases the
    // returned objects.
    const USHORT max = *found;
    USHORT n = 0;
    const auto s = U16View(name);
    for (UINT k = 0; k < GetTypeInfoCount() && n < max; ++k) {
      MEMBERID id = -1;
      bool hit = false;
      if (k < d_->interfaces.size()) {
        hit = EqualsNoCase(d_->interfaces[k].name, s);
        for (const auto& m : d_->interfaces[k].methods)
          if (!hit && EqualsNoCase(m.name, s)) hit = true, id = m.dispid;
      } else {
        hit = EqualsNoCase(d_->coclasses[k - d_->interfaces.size()].name, s);
      }
      if (hit) {
        GetTypeInfo(k, &infos[n]);
        ids[n++] = id;
      }
    }
    *found = n;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* a) override { delete a; }

  const std::shared_ptr<const TypeLibraryDescription>& Description() const { return d_; }

 private:
  std::shared_ptr<const TypeLibraryDescription> d_;
};

TypeInfo::TypeInfo(TypeLib* lib, std::shared_ptr<const TypeLibraryDescription> d, UINT index)
    : lib_(lib), d_(std::move(d)), index_(index) {
  lib_->AddRef();
}
TypeInfo::~TypeInfo() { lib_->Release(); }

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (ref >= d_->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
  return lib_->GetTypeInfo(ref, pp);
}

// The index is this type's place in the library, so GetTypeInfo with it yields another object for
// the same type.
HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  lib_->AddRef();
  *lib = lib_;
  if (index) *index = index_;
  return S_OK;
}

// --- Calls by DISPID

// Storage for one argument of a call: its value (a scalar, a pointer, or a whole VARIANT).
struct ArgSlot {
  VARIANT value;  // converted or copied argument value, owned here when `owned`
  void* pointer;  // for pointer parameters: what is passed
  // Stays false until the value has been prepared, so the cleanup after an early error leaves
  // slots that were not reached alone.
  bool owned = false;
};

void* ValueAddress(VARIANT& v) {
  // Every scalar and pointer member sits at the start of the union.
  return &v.llVal;
}

// Turns a call by DISPID into a direct call through the object's method table. It finds the method
// and checks the argument count, converts each argument to the declared type, and lets CallSlot
// make the call. The retval is not an argument the caller passes: it gets a place here and is
// handed back in result.
HRESULT TypeInfo::Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* argerr) {
  if (!instance || !params) return E_INVALIDARG;
  const TlInterface* iface = Iface();
  // A Dispatch interface has no slots for its methods, so there is nothing to call directly.
  if (!iface || iface->base == TlBase::Dispatch) return DISP_E_MEMBERNOTFOUND;
  // Other flag bits are dropped. If none of these four remain, Find accepts a method of any kind.
  WORD kinds = flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  const TlMethod* m = Find(memid, kinds);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  // The one named argument accepted is the new value of a propput. It stands at rgvarg[0], which
  // the reversed order below maps to the last parameter, so it needs no further handling.
  if (params->cNamedArgs && !(m->kind == INVOKE_PROPERTYPUT && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                              params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
    return DISP_E_NONAMEDARGS;
  const std::size_t n = m->params.size();
  const bool has_retval = n && (m->params.back().flags & PARAMFLAG_FRETVAL);
  // For a method with parameters a, b and a retval, n is 3 and given is 2, so the caller must pass
  // exactly 2 arguments.
  const std::size_t given = n - (has_retval ? 1 : 0);
  if (params->cArgs != given) return DISP_E_BADPARAMCOUNT;
  // The method's position in the interface gives its slot: with a first slot of 7, the second
  // method is in slot 8. The order of methods in the description must therefore match the object's
  // table.
  const int slot = iface->FirstSlot() + static_cast<int>(m - iface->methods.data());

  // Sized once and not grown afterwards, because values stores addresses inside these slots that
  // must hold until the call is over.
  std::vector<ArgSlot> slots(n);
  std::vector<ffi_type*> types;
  std::vector<void*> values;
  auto cleanup = [&] {
    for (auto& s : slots)
      if (s.owned) VariantClear(&s.value);
  };
  for (std::size_t k = 0; k < n; ++k) {
    const TlParam& p = m->params[k];
    ArgSlot& s = slots[k];
    VariantInit(&s.value);
    types.push_back(FfiTypeOf(p.type));
    // Without a retval, given equals n and the loop never reaches this index. The vt is set before
    // the call, since the method writes just the bare value: for a BSTR* retval it stores the
    // string pointer and the slot is already a valid VT_BSTR variant. A VARIANT* retval instead
    // receives the address of the whole variant, which the method fills including its vt.
    if (k == given) {  // the retval: a fresh value of the parameter's type
      s.value.vt = p.type.vt == VT_VARIANT ? VARTYPE{VT_EMPTY} : p.type.vt;
      s.value.llVal = 0;
      s.owned = p.type.vt != VT_VARIANT;
      s.pointer = p.type.vt == VT_VARIANT ? static_cast<void*>(&s.value) : ValueAddress(s.value);
      values.push_back(&s.pointer);
      continue;
    }
    // DISPPARAMS holds arguments in reverse order: with 2 given, parameter 0 is rgvarg[1] and
    // parameter 1 is rgvarg[0]. A mismatch reports this same rgvarg index in argerr.
    VARIANT& arg = params->rgvarg[given - 1 - k];
    const auto mismatch = [&] {
      cleanup();
      if (argerr) *argerr = static_cast<UINT>(given - 1 - k);
      return DISP_E_TYPEMISMATCH;
    };
    if (p.type.pointers == 0) {
      if (p.type.vt == VT_VARIANT) {
        // By value: the variant itself, read through a reference.
        if (FAILED(VariantCopyInd(&s.value, &arg))) return mismatch();
        s.owned = true;
        values.push_back(&s.value);
      } else {
        // Converts into a variant of our own, so the caller's argument stays as it was and a
        // string made by the conversion is freed by cleanup.
        if (FAILED(VariantChangeType(&s.value, &arg, 0, p.type.vt))) return mismatch();
        s.owned = true;
        values.push_back(ValueAddress(s.value));
      }
      continue;
    }
    // A pointer: a reference of the same type is passed on; a value is converted into a
    // place of our own (its changes are not seen by the caller).
    if (p.type.vt == VT_VARIANT) {
      // If the argument is not a reference to a VARIANT, the method gets the address of the
      // caller's own entry in rgvarg, so what it writes there is visible to the caller.
      s.pointer = (arg.vt == (VT_BYREF | VT_VARIANT)) ? static_cast<void*>(arg.pvarVal) : static_cast<void*>(&arg);
    } else if (arg.vt == (VT_BYREF | p.type.vt)) {
      s.pointer = arg.byref;
    } else if (arg.vt & VT_BYREF) {
      // A reference to another type cannot be passed on, as the method would read or write it with
      // the wrong type and possibly the wrong size.
      return mismatch();
    } else {
      if (FAILED(VariantChangeType(&s.value, &arg, 0, p.type.vt))) return mismatch();
      s.owned = true;
      s.pointer = ValueAddress(s.value);
    }
    // libffi wants the address of each argument's value. For a pointer parameter the value is the
    // pointer itself, hence the address of s.pointer and not s.pointer.
    values.push_back(&s.pointer);
  }
  const HRESULT hr = CallSlot(instance, slot, types, values);
  if (has_retval) {
    // The retval either moves to the caller or is cleared here. Either way owned is then set to
    // false, so that cleanup does not free the same string or interface a second time.
    ArgSlot& r = slots[given];
    if (SUCCEEDED(hr) && result) {
      // Frees what result held before, so the caller must pass an initialized variant.
      VariantClear(result);
      *result = r.value;  // hands its ownership over
    } else {
      VariantClear(&r.value);
    }
    r.owned = false;
  }
  cleanup();
  // A failure from the method is reported as DISP_E_EXCEPTION with the original code in scode. A
  // success code other than S_OK, such as S_FALSE, is returned unchanged.
  if (FAILED(hr)) {
    if (excep) {
      std::memset(excep, 0, sizeof *excep);
      excep->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }
  return hr;
}

// --- The process's loaded descriptions of registered interfaces

struct Known {
  std::mutex mu;
  std::map<std::u16string, ITypeInfo*> infos;  // by interface id text; null: looked up, none
};
Known& K() {
  // Allocated once and never deleted, so no destructor runs at process exit while other code may
  // still use the map.
  static auto* k = new Known;
  return *k;
}

std::optional<std::vector<BYTE>> ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<BYTE> data;
  char buf[65536];
  // The last, partly filled block makes read() fail, but gcount() still tells how much arrived. A
  // file of 70000 bytes comes as 65536 and then 4464, and the next read gives 0 and ends the loop.
  // Checking the size after each block keeps an oversized file from being read in full.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.insert(data.end(), buf, buf + in.gcount());
    if (data.size() > kMaxTypeLibraryBytes) return std::nullopt;
  }
  return data;
}

// Registry version keys are hexadecimal: version 1.16 becomes "1.10". InterfaceTypeInfo reads the
// Version value back with %x to match.
std::u16string VersionKey(WORD major, WORD minor) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
  return FromUtf8(buf);
}
// Hexadecimal without leading zeros, so locale 1033 becomes "409".
std::u16string LcidKey(LCID lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", lcid);
  return FromUtf8(buf);
}

// Creates the key if needed and sets one value in it; a null name sets the key's default value.
bool SetText(HKEY root, const std::u16string& key, const char16_t* name, std::u16string_view value) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS) return false;
  // A string_view need not end in a zero. The copy does, and the stored size includes it: "0"
  // takes 4 bytes.
  const std::u16string v(value);
  const bool ok = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                                 static_cast<DWORD>((v.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

}  // namespace

// Gives libffi the machine type for a parameter. It must match the size of the value whose address
// Invoke passes, because libffi reads that many bytes from there.
ffi_type* FfiTypeOf(const TlType& t) {
  if (t.pointers) return &ffi_type_pointer;
  switch (t.vt) {
    case VT_I1: return &ffi_type_sint8;
    case VT_UI1: return &ffi_type_uint8;
    case VT_I2:
    case VT_BOOL: return &ffi_type_sint16;
    case VT_UI2: return &ffi_type_uint16;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT: return &ffi_type_sint32;
    case VT_UI4:
    case VT_UINT: return &ffi_type_uint32;
    case VT_I8:
    case VT_CY: return &ffi_type_sint64;
    case VT_UI8: return &ffi_type_uint64;
    case VT_R4: return &ffi_type_float;
    case VT_R8:
    case VT_DATE: return &ffi_type_double;
    case VT_VARIANT: {
      // vt and three reserved words, then 16 bytes: a 24-byte record.
      static ffi_type* elements[] = {&ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16,
                                     &ffi_type_uint64, &ffi_type_uint64, nullptr};
      // Size and alignment start at 0 because ffi_prep_cif works them out from the list of
      // elements, which ends with a null.
      static ffi_type record = {0, 0, FFI_TYPE_STRUCT, elements};
      return &record;
    }
    default: return &ffi_type_pointer;  // BSTR and interfaces
  }
}

// Calls the function in the given slot of the object's method table. types and values run in
// parallel and leave out the object pointer, which is put in front here as the first argument. The
// slot is not checked against the table, so it must come from a description that fits the object.
HRESULT CallSlot(void* instance, int slot, const std::vector<ffi_type*>& types, std::vector<void*>& values) {
  std::vector<ffi_type*> all{&ffi_type_pointer};
  all.insert(all.end(), types.begin(), types.end());
  std::vector<void*> args{&instance};
  args.insert(args.end(), values.begin(), values.end());
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(all.size()), &ffi_type_sint32, all.data()) != FFI_OK)
    return E_UNEXPECTED;
  void** table = *static_cast<void***>(instance);
  // libffi stores a small integer result widened to a full ffi_arg, so a plain 32-bit variable
  // would be too small. The casts below take the HRESULT back out of its low 32 bits.
  ffi_arg rc = 0;
  ffi_call(&cif, reinterpret_cast<void (*)()>(table[slot]), &rc, args.data());
  return static_cast<HRESULT>(static_cast<std::int32_t>(rc));
}

std::optional<TypeLibraryDescription> ParseTypeLibrary(std::string_view text, std::string* error) {
  if (text.size() > kMaxTypeLibraryBytes) {
    if (error) *error = "description too large";
    return std::nullopt;
  }
  // Number and Version hand words to C functions that stop at a zero byte, so text after one would
  // go unnoticed.
  if (text.find('\0') != std::string_view::npos) {
    if (error) *error = "description holds a zero byte";
    return std::nullopt;
  }
  return DescriptionReader(text, error).Read();
}

ITypeLib* CreateTypeLib(TypeLibraryDescription description) { return new TypeLib(std::move(description)); }

// Finds the type information of an interface through its registry entry and remembers the answer,
// including null for one that was not found. The returned pointer is borrowed from the cache.
ITypeInfo* InterfaceTypeInfo(REFIID iid) {
  const std::u16string key = GuidText(iid);
  {
    std::lock_guard l(K().mu);
    if (auto it = K().infos.find(key); it != K().infos.end()) return it->second;
  }
  // The registry and the library file are read without the lock, so other lookups are not held up.
  // Two threads may then load the same interface; emplace keeps the first result, and the second
  // thread releases its own copy and returns the stored one.
  ITypeInfo* info = nullptr;
  const auto lib_text = ClassesRootText(u"Interface\\" + key + u"\\TypeLib");
  const auto version = ClassesRootText(u"Interface\\" + key + u"\\TypeLib", u"Version");
  GUID libid{};
  unsigned major = 0, minor = 0;
  if (lib_text && ParseGuid(*lib_text, &libid) && version &&
      std::sscanf(ToUtf8(*version).c_str(), "%x.%x", &major, &minor) == 2) {
    ITypeLib* lib = nullptr;
    if (SUCCEEDED(LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), 0, &lib))) {
      lib->GetTypeInfoOfGuid(iid, &info);
      // The type information holds its own reference to the library, so it stays usable after this
      // release.
      lib->Release();
    }
  }
  std::lock_guard l(K().mu);
  auto [it, fresh] = K().infos.emplace(key, info);
  if (!fresh && info) info->Release();  // another thread got there first
  return it->second;
}

const TlInterface* InterfaceDescription(REFIID iid) {
  ITypeInfo* info = InterfaceTypeInfo(iid);
  // The cast depends on the cached objects being made by TypeLib::GetTypeInfo. The result points
  // into the description that the cached object keeps alive.
  return info ? static_cast<TypeInfo*>(info)->Iface() : nullptr;
}

}  // namespace plat::com

using namespace plat::com;

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib); }

// Loads a library from a module's resource or from a plain description file. Only REGKIND_REGISTER
// writes to the registry; the other values just load.
HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!szFile || !pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  std::u16string path(plat::U16View(szFile));
  // "<module>\<n>": resource "TYPELIB" n of the module.
  WORD resource = 1;
  if (const auto slash = path.rfind(u'\\'); slash != std::u16string::npos && slash + 1 < path.size()) {
    const auto tail = path.substr(slash + 1);
    // At most 5 digits, so stoul cannot overflow; a value above 0xFFFF is sorted out below.
    if (std::all_of(tail.begin(), tail.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) && tail.size() <= 5) {
      const unsigned long n = std::stoul(plat::ToUtf8(tail));
      DWORD e = 0;
      const auto m = plat::MapPath(path.substr(0, slash), plat::PathUse::Existing, &e);
      // The split applies only if the part before the slash is itself a file. "C:\app\tool.dll\2"
      // then means resource 2 of tool.dll, while in "C:\app\2" the front part is a directory, so
      // the whole path names a file called "2".
      if (n <= 0xFFFF && m && std::filesystem::is_regular_file(m->host)) {
        resource = static_cast<WORD>(n);
        path.resize(slash);
      }
    }
  }
  DWORD error = 0;
  const auto mapped = plat::MapPath(path, plat::PathUse::Existing, &error);
  if (!mapped || !std::filesystem::is_regular_file(mapped->host)) return TYPE_E_CANTLOADLIBRARY;
  std::vector<BYTE> text;
  // The outcome decides the format. With a resource section the library must be among its entries;
  // ERROR_BAD_EXE_FORMAT means the file is not a module and is read as a description. Other errors
  // end the load.
  if (auto blob = plat::ReadResourceSection(mapped->host, &error)) {
    const auto entries = plat::ParseResourceBlob(*blob);
    if (!entries) return TYPE_E_CANTLOADLIBRARY;
    bool found = false;
    for (const auto& e : *entries) {
      const auto* t = std::get_if<std::u16string>(&e.type);
      const auto* n = std::get_if<WORD>(&e.name);
      if (t && *t == u"TYPELIB" && n && *n == resource) {
        text.assign(e.data, e.data + e.size);
        found = true;
        break;
      }
    }
    if (!found) return TYPE_E_CANTLOADLIBRARY;
  } else if (error == ERROR_BAD_EXE_FORMAT) {
    auto data = ReadHostFile(mapped->host);  // a description file of its own
    // Also reached when the file is larger than kMaxTypeLibraryBytes, as ReadHostFile gives no
    // data then either.
    if (!data) return TYPE_E_IOERROR;
    text = std::move(*data);
  } else {
    return TYPE_E_CANTLOADLIBRARY;
  }
  std::string why;
  auto d = ParseTypeLibrary(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &why);
  if (!d) return TYPE_E_CANTLOADLIBRARY;
  ITypeLib* lib = CreateTypeLib(std::move(*d));
  if (regkind == REGKIND_REGISTER) {
    // Registers the path as the caller gave it, not the shortened one, so a resource number at its
    // end is kept and a later LoadRegTypeLib opens the same resource.
    const std::u16string full(plat::U16View(szFile));
    if (const HRESULT hr = RegisterTypeLib(lib, full.c_str(), nullptr); FAILED(hr)) {
      lib->Release();
      return hr;
    }
  }
  *pptlib = lib;
  return S_OK;
}

namespace {
// Looks for the path from the most specific locale to the least: for locale 0x409 it tries "409",
// then "9" for the language alone, then "0" for neutral, and last whatever locale is there.
std::optional<std::u16string> RegisteredPath(REFGUID rguid, WORD maj, WORD min, LCID lcid) {
  const std::u16string base = u"TypeLib\\" + GuidText(rguid) + u"\\" + VersionKey(maj, min) + u"\\";
  for (const std::u16string& l : {LcidKey(lcid), LcidKey(PRIMARYLANGID(lcid)), std::u16string(u"0")})
    if (auto p = ClassesRootText(base + l + u"\\win64")) return p;
  // Any locale the library was registered for.
  HKEY h = nullptr;
  const std::u16string version_key = base.substr(0, base.size() - 1);
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, version_key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::u16string> found;
  WCHAR name[256];
  // The FLAGS and HELPDIR keys are listed here too, but RegisterTypeLib gives them no win64
  // subkey, so they yield no path and the search goes on. n is both the room on entry and the
  // length on return, so it is reset for each key.
  for (DWORD i = 0; !found; ++i) {
    DWORD n = 256;
    if (RegEnumKeyExW(h, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    found = ClassesRootText(base + std::u16string(name, n) + u"\\win64");
  }
  RegCloseKey(h);
  return found;
}
}  // namespace

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  const auto path = RegisteredPath(rguid, wVerMajor, wVerMinor, lcid);
  if (!path) return TYPE_E_LIBNOTREGISTERED;
  return LoadTypeLib(path->c_str(), pptlib);
}

HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName) {
  if (!lpbstrPathName) return E_INVALIDARG;
  const auto path = RegisteredPath(guid, wMaj, wMin, lcid);
  if (!path) return TYPE_E_LIBNOTREGISTERED;
  *lpbstrPathName = MakeBstr(*path);
  return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
}

// {00020424-0000-0000-C000-000000000046}: the marshaller that works from type information.
static constexpr CLSID kTypeInfoMarshaller = {0x00020424, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath) return E_INVALIDARG;
  // The description is read straight from the object, so a type library of another implementation
  // is refused.
  auto* lib = dynamic_cast<TypeLib*>(ptlib);
  if (!lib) return E_INVALIDARG;
  const auto& d = *lib->Description();
  const std::u16string path(plat::U16View(szFullPath));
  std::u16string help_dir = szHelpDir ? std::u16string(plat::U16View(szHelpDir)) : path.substr(0, path.rfind(u'\\'));
  const std::u16string key = u"TypeLib\\" + GuidText(d.libid) + u"\\" + VersionKey(d.major, d.minor);
  // The writes stop at the first failure, and keys written before it stay in place.
  bool ok = SetText(HKEY_CLASSES_ROOT, key, nullptr, d.help.empty() ? d.name : d.help) &&
            SetText(HKEY_CLASSES_ROOT, key + u"\\" + LcidKey(d.lcid) + u"\\win64", nullptr, path) &&
            SetText(HKEY_CLASSES_ROOT, key + u"\\FLAGS", nullptr, u"0") &&
            SetText(HKEY_CLASSES_ROOT, key + u"\\HELPDIR", nullptr, help_dir);
  for (const auto& i : d.interfaces) {
    if (!ok) break;
    // Only interfaces that can be marshalled from type information get an entry naming that
    // marshaller. A dual interface qualifies because the reader sets oleautomation for it.
    if (!i.oleautomation && i.base != TlBase::Dispatch) continue;
    const std::u16string ik = u"Interface\\" + GuidText(i.iid);
    ok = SetText(HKEY_CLASSES_ROOT, ik, nullptr, i.name) &&
         SetText(HKEY_CLASSES_ROOT, ik + u"\\ProxyStubClsid32", nullptr, GuidText(kTypeInfoMarshaller)) &&
         SetText(HKEY_CLASSES_ROOT, ik + u"\\TypeLib", nullptr, GuidText(d.libid)) &&
         SetText(HKEY_CLASSES_ROOT, ik + u"\\TypeLib", u"Version", VersionKey(d.major, d.minor));
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND) {
  ITypeLib* lib = nullptr;
  // The library has to be loaded first, since its description tells which interface entries to
  // look at. If that fails, nothing is removed.
  if (HRESULT hr = LoadRegTypeLib(libID, wVerMajor, wVerMinor, lcid, &lib); FAILED(hr)) return hr;
  // Copies the shared pointer, so the description outlives the library object released on the next
  // line.
  const auto d = static_cast<TypeLib*>(lib)->Description();
  lib->Release();
  bool ok = true;
  for (const auto& i : d->interfaces) {
    if (!i.oleautomation && i.base != TlBase::Dispatch) continue;
    const std::u16string ik = u"Interface\\" + GuidText(i.iid);
    // Only entries that still name this library are removed.
    if (ClassesRootText(ik + u"\\TypeLib") == std::optional<std::u16string>(GuidText(libID))) {
      const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ik.c_str());
      // An entry that has disappeared in the meantime counts as removed.
      ok = ok && (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND);
    }
  }
  const std::u16string lk = u"TypeLib\\" + GuidText(libID);
  const std::u16string vk = lk + u"\\" + VersionKey(wVerMajor, wVerMinor);
  // Removes the version with all its locales, not just the one passed in lcid, and is skipped if
  // an interface entry could not be removed.
  ok = ok && RegDeleteTreeW(HKEY_CLASSES_ROOT, vk.c_str()) == ERROR_SUCCESS;
  // The library's key goes with its last version.
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, lk.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
    DWORD subkeys = 0;
    RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(h);
    if (subkeys == 0) RegDeleteKeyW(HKEY_CLASSES_ROOT, lk.c_str());
  }
  {
    std::lock_guard l(K().mu);  // interfaces may now be described elsewhere
    for (const auto& i : d->interfaces) {
      auto it = K().infos.find(GuidText(i.iid));
      // Only remembered misses are dropped. A non-null entry may still be in use by callers that
      // borrowed it without a reference, so it stays.
      if (it != K().infos.end() && !it->second) K().infos.erase(it);
    }
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

// _this must be a pointer to the very interface that ptinfo describes, because TypeInfo::Invoke
// picks the function from its method table by slot number.
HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
