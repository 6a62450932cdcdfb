// The vCard components: the data stream and the person objects, and the entries of the
// built-in module "CDOSYS.DLL" that serves them (com/vcard.h, win/cdosys.h).
#include <atomic>
#include <string>

#include "com/vcard.h"
#include "com_internal.h"
#include "plat/com.h"
#include "plat/filestream.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/cdosys.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/winnls.h"

namespace plat::com::vcard {
namespace {

// Serves vCard streams and persons as COM objects and registers their classes as in-process
// servers. CdoGetClassObject hands out a class factory, whose CreateInstance makes a stream or a
// person. A person writes its texts into a new stream through GetVCardStream; loading a file
// changes just the bytes of that stream, and Flush parses them back into the person, so an import
// runs in the order get stream, load, flush. The counter here follows the lifetime of these
// objects and decides whether the module may unload.
std::atomic<long> g_live{0};

// Must run straight after the failing call, before another call changes the last error. A last
// error of 0 becomes E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and would report success.
HRESULT LastErrorResult() {
  const DWORD e = GetLastError();
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

// Takes the length from the BSTR itself, so embedded NULs survive; a null BSTR counts as the empty
// string.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Reference counting and QueryInterface for an object with one interface besides IUnknown. The
// count starts at 1, which belongs to whoever called new; Self is the final class that Release
// deletes at 0.
template <class Self, class Interface, const IID* Iid>
class Object : public Interface {
 public:
  Object() { ++g_live; }
  virtual ~Object() { --g_live; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != *Iid) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *ppv = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class Person;

class Stream final : public Object<Stream, _Stream, &IID__Stream> {
 public:
  explicit Stream(Person* person = nullptr, std::string bytes = {});
  ~Stream() override;
  HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR file_name) override;
  HRESULT STDMETHODCALLTYPE SaveToFile(BSTR file_name, SaveOptionsEnum options) override;
  HRESULT STDMETHODCALLTYPE Flush() override;
  // Drops the bytes without passing them to the person, so a Flush has to come first. Afterwards
  // load, save, flush and a second close answer E_UNEXPECTED; the reference to the person stays
  // until the destructor.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closed_) return E_UNEXPECTED;
    closed_ = true;
    bytes_.clear();
    return S_OK;
  }

 private:
  Person* person_;  // holds a reference; null for a plain stream
  std::string bytes_;
  bool closed_ = false;
};

#define MFP_PERSON_TEXT(Name, field)                           \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override { \
    if (!value) return E_POINTER;                              \
    *value = MakeBstr(texts.field);                            \
    return *value ? S_OK : E_OUTOFMEMORY;                      \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR value) override {  \
    texts.field = Text(value);                                 \
    return S_OK;                                               \
  }

class Person final : public Object<Person, IPerson, &IID_IPerson> {
 public:
  MFP_PERSON_TEXT(FirstName, first_name)
  MFP_PERSON_TEXT(LastName, last_name)
  MFP_PERSON_TEXT(Company, company)
  MFP_PERSON_TEXT(WorkFax, work_fax)
  MFP_PERSON_TEXT(HomeFax, home_fax)
  MFP_PERSON_TEXT(Email, email)
  MFP_PERSON_TEXT(NamePrefix, name_prefix)
  MFP_PERSON_TEXT(NameSuffix, name_suffix)
  MFP_PERSON_TEXT(FileAs, file_as)
  HRESULT STDMETHODCALLTYPE GetVCardStream(_Stream** stream) override {
    // The stream gets the card as the texts stand now; later changes to the person do not reach
    // it. It also takes a reference, so the person outlives its streams.
    if (!stream) return E_POINTER;
    *stream = new Stream(this, WriteCard(texts));
    return S_OK;
  }
  PersonTexts texts;
};
#undef MFP_PERSON_TEXT

// Defined down here because AddRef needs the complete Person type, which is only forward-declared
// where Stream is.
Stream::Stream(Person* person, std::string bytes) : person_(person), bytes_(std::move(bytes)) {
  if (person_) person_->AddRef();
}
Stream::~Stream() {
  if (person_) person_->Release();
}

HRESULT Stream::LoadFromFile(BSTR file_name) {
  if (closed_) return E_UNEXPECTED;
  if (!file_name) return E_POINTER;
  plat::FileStream file;
  if (!file.Open(Text(file_name), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return LastErrorResult();
  const auto size = file.Size();
  if (!size) return LastErrorResult();
  // Checked before the buffer is allocated, so the file's size cannot ask for more memory than the
  // limit.
  if (*size > kMaxCardFile) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  std::size_t read = 0;
  if (!file.Read(bytes.data(), bytes.size(), &read)) return LastErrorResult();
  // A read may deliver less than the size asked for. The stream's bytes are replaced just below,
  // after the last failure exit, so a failed load keeps the old content.
  bytes.resize(read);
  bytes_ = std::move(bytes);
  return S_OK;
}

HRESULT Stream::SaveToFile(BSTR file_name, SaveOptionsEnum options) {
  if (closed_) return E_UNEXPECTED;
  if (!file_name) return E_POINTER;
  DWORD disposition = 0;
  // CREATE_NEW fails when the file exists, CREATE_ALWAYS empties it first; other option values,
  // combinations included, are refused before a file is touched.
  if (options == adSaveCreateNotExist) disposition = CREATE_NEW;
  else if (options == adSaveCreateOverWrite) disposition = CREATE_ALWAYS;
  else return E_INVALIDARG;
  plat::FileStream file;
  if (!file.Open(Text(file_name), GENERIC_WRITE, 0, disposition)) return LastErrorResult();
  if (!file.Write(bytes_.data(), bytes_.size())) return LastErrorResult();
  return S_OK;
}

HRESULT Stream::Flush() {
  if (closed_) return E_UNEXPECTED;
  // Replaces the person's texts as a whole, not field by field. A plain stream has no person and
  // succeeds without doing anything.
  if (person_) person_->texts = ReadCard(bytes_, GetACP());
  return S_OK;
}

template <class T, class Interface>
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    return S_OK;
  }
  // The class objects live for the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new T;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the creator's reference: the count goes 1, 2, 1 when the interface was found, and
    // 1, 0 when it was not, which destroys the object.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Both classes in-process, served by this module.
constexpr const char* kScript = R"(HKCR
{
	NoRemove CLSID
	{
		ForceRemove {00000566-0000-0010-8000-00AA006D2EA4} = s 'Stream'
		{
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Both'
			}
		}
		ForceRemove {CD000107-8B95-11D1-82DB-00C04FB1625D} = s 'Person'
		{
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Both'
			}
		}
	}
}
)";

HRESULT Register(bool do_register) {
  return RunRegistrarScript(kScript, {{u"MODULE", plat::SystemDirectory() + u"\\" + kModuleName}}, do_register);
}

}  // namespace

HRESULT CdoGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  static Factory<Stream, _Stream> streams;
  static Factory<Person, IPerson> persons;
  if (clsid == CLSID_Stream) return streams.QueryInterface(riid, ppv);
  if (clsid == CLSID_Person) return persons.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Counts streams and persons, not the factories, which are static.
HRESULT CdoCanUnloadNow() { return g_live.load() == 0 ? S_OK : S_FALSE; }
HRESULT CdoRegisterServer() { return Register(true); }
HRESULT CdoUnregisterServer() { return Register(false); }

}  // namespace plat::com::vcard
