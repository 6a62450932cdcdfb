// The print-ticket provider as the print system meets it: the driver library loaded by name,
// its class object, the factory, binding, both conversions, capabilities and validation on the
// handler model's printer. Every document the provider makes is checked with xmllint.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "handler_fixture.h"
#include "ticket_fixture.h"
#include "mfptest/libraries.h"
#include "plat/unicode.h"
#include "prnhandlers/print_schema.h"
#include "prndriver/provider.h"
#include "prnhandlers/snapshot.h"
#include "prnhandlers/driver_defaults.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/winuser.h"

namespace {

using namespace hdltest;
using plat::xml::Document;
using plat::xml::Node;

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT (*)();

// Exercises the ticket provider through its exported entry points and interfaces, as a client of a
// COM library would. Open() loads the library and fetches two exports, Make() gets a provider from
// the factory, and Bind() attaches it to the printer; until a bind has succeeded the conversions
// answer S_FALSE. Device modes and XML tickets are then turned into each other, and the results
// are checked by XPath, by byte comparison and by ExpectWellFormed. Ownership passes to the
// caller: objects are released, and strings, arrays and device modes are freed with the function
// that matches their allocator.
const std::u16string kNamespaces = ProviderNamespaceList();

using tickettest::TicketFile;

std::u16string At(Document d, std::u16string_view xpath) { return tickettest::At(d, kNamespaces, xpath); }
int Count(Document d, std::u16string_view xpath) { return tickettest::Count(d, kNamespaces, xpath); }

// xmllint reads the document without complaint, and every prefix that a name or an xsi:type
// value uses is declared on the root.
void ExpectWellFormed(Document d, const char* what) {
  SCOPED_TRACE(what);
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("provider_lint_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "doc.xml", err = dir / "err.txt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before xmllint opens it.
  std::ofstream(file, std::ios::binary) << plat::ToUtf8(d.xml());
  const std::string command = "xmllint --noout '" + file.string() + "' 2>'" + err.string() + "'";
  EXPECT_EQ(0, std::system(command.c_str()));
  std::ifstream e(err);
  std::stringstream complaints;
  complaints << e.rdbuf();
  // An exit status of 0 is not enough: a warning on the error stream also fails the check.
  EXPECT_EQ("", complaints.str());
  std::filesystem::remove_all(dir);

  std::set<std::u16string> declared;
  // Attributes that start with xmlns: declare a prefix, and dropping those 6 characters leaves it,
  // so xmlns:psk gives psk. A default xmlns has no colon and is passed over.
  for (const Node& a : d.documentElement().attributes())
    if (a.nodeName().rfind(u"xmlns:", 0) == 0) declared.insert(a.nodeName().substr(6));
  plat::xml::NodeList all;
  ASSERT_EQ(S_OK, d.selectNodes(u"//@name | //@*[local-name()='type']", &all));
  // To an XML parser these values are plain text, so prefixes used inside them are checked here:
  // xsd:integer needs xsd among the declared ones. Values without a colon need none.
  for (const Node& a : all) {
    const std::u16string v = a.text();
    const std::size_t colon = v.find(u':');
    if (colon != std::u16string::npos) {
      EXPECT_TRUE(declared.count(v.substr(0, colon))) << plat::ToUtf8(v);
    }
  }
}

// Holds the loaded library and its two entry points for one test, plus the printer's default
// device mode as a starting point for conversions. Open() must run before the helpers that make or
// bind a provider, since they call through get_ or use what it returned.
class ProviderTest : public HandlerTest {
 protected:
  void Open() {
    CMediator& m = Start();
    factory_dm_ = DriverDefaults(&m)->devmode;
    // The library has to be installed in the system folder before LoadLibraryW can find it by its
    // bare name.
    mfptest::InstallLibrary("prndrvui", u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"prndrvui.dll");
    ASSERT_NE(nullptr, module_);
    get_ = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module_, "DllGetClassObject"));
    can_unload_ = reinterpret_cast<CanUnloadFn>(GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, get_);
    ASSERT_NE(nullptr, can_unload_);
  }
  void TearDown() override {
    // The function pointers are invalid once the library is freed, so this comes last for them.
    // module_ is null when Open() stopped before loading.
    if (module_) FreeLibrary(module_);
    HandlerTest::TearDown();
  }
  IClassFactory* Factory() {
    IClassFactory* f = nullptr;
    EXPECT_EQ(S_OK, get_(kProviderClassId, IID_IClassFactory, reinterpret_cast<void**>(&f)));
    return f;
  }
  // The factory is released at once; the provider lives on by its own count, and the caller owns
  // that one reference.
  IPrintTicketProvider* Make() {
    IClassFactory* f = Factory();
    IPrintTicketProvider* p = nullptr;
    EXPECT_EQ(S_OK, f->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&p)));
    f->Release();
    return p;
  }
  // Checks what a bind hands out whatever its result: one namespace string, even for a refused
  // version. The string and the array are separate allocations and are freed here, so the text is
  // copied into declaration first. options starts as SHIMOPTS_NOSNAPSHOT so that the
  // SHIMOPTS_DEFAULT written for version 1 can be seen.
  HRESULT Bind(IPrintTicketProvider* p, INT version, std::u16string* declaration = nullptr) {
    SHIMOPTS options = SHIMOPTS_NOSNAPSHOT;
    INT count = 0;
    BSTR* namespaces = nullptr;
    const HRESULT hr = p->BindPrinter(printer_, version, &options, nullptr, &count, &namespaces);
    EXPECT_EQ(1, count);
    if (namespaces) {
      if (declaration && namespaces[0]) *declaration = plat::U16View(namespaces[0]);
      SysFreeString(namespaces[0]);
      CoTaskMemFree(namespaces);
    }
    if (version == 1) {
      EXPECT_EQ(SHIMOPTS_DEFAULT, options);
    }
    return hr;
  }
  IPrintTicketProvider* Bound() {
    IPrintTicketProvider* p = Make();
    EXPECT_EQ(S_OK, Bind(p, 1));
    return p;
  }
  // A device mode handed out by the provider, copied and freed.
  static DevmodeBuffer Take(DEVMODEW* dm) {
    // The device mode lives on the process heap and freeing it is left to the caller, so the bytes
    // are copied out before HeapFree.
    DevmodeBuffer b;
    std::memcpy(b.bytes.data(), dm, kDevmodeSize);
    HeapFree(GetProcessHeap(), 0, dm);
    return b;
  }
  // base is a copy, so nothing done to it reaches the caller's buffer. For an expected result
  // other than S_OK no device mode may come back, and a default buffer is returned.
  DevmodeBuffer ToDevmode(IPrintTicketProvider* p, Document ticket, DevmodeBuffer base, HRESULT want = S_OK) {
    // Starts at a wrong value so that a size left unwritten fails the check.
    ULONG size = 1;
    DEVMODEW* out = nullptr;
    EXPECT_EQ(want, p->ConvertPrintTicketToDevMode(&ticket, kDevmodeSize, base.Public(), &size, &out));
    if (want != S_OK) {
      EXPECT_EQ(nullptr, out);
      return {};
    }
    EXPECT_EQ(kDevmodeSize, size);
    return out ? Take(out) : DevmodeBuffer{};
  }

  HMODULE module_ = nullptr;
  GetClassObjectFn get_ = nullptr;
  CanUnloadFn can_unload_ = nullptr;
  DevmodeBuffer factory_dm_;
};

TEST_F(ProviderTest, ClassObjectFactoryAndReferenceCounts) {
  Open();
  // The value 1 marks an out pointer that was not written. The class look-up leaves it alone on
  // failure, whereas CreateInstance below resets it to null.
  void* untouched = reinterpret_cast<void*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get_(IID_IUnknown, IID_IClassFactory, &untouched));
  EXPECT_EQ(reinterpret_cast<void*>(1), untouched);
  for (const CLSID& id : {kProviderClassId, kPluginClassId}) {
    IClassFactory* f = nullptr;
    ASSERT_EQ(S_OK, get_(id, IID_IClassFactory, reinterpret_cast<void**>(&f)));
    // A new factory holds one reference, so the counts run 2, 1, 0.
    EXPECT_EQ(2u, f->AddRef());
    EXPECT_EQ(1u, f->Release());
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IPrintTicketProvider, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(0u, f->Release());
  }

  IClassFactory* f = Factory();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, f->CreateInstance(f, IID_IPrintTicketProvider, &out));
  EXPECT_EQ(nullptr, out);
  out = reinterpret_cast<void*>(1);
  // CreateInstance refuses IID_IUnknown, although the finished provider answers to it in
  // QueryInterface below.
  EXPECT_EQ(E_NOINTERFACE, f->CreateInstance(nullptr, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  IPrintTicketProvider* p = nullptr;
  ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_IPrintTicketProvider, reinterpret_cast<void**>(&p)));
  f->Release();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  EXPECT_EQ(static_cast<IUnknown*>(p), unknown);
  // The count left is p's own reference; the query added one and this gives it back.
  EXPECT_EQ(1u, unknown->Release());
  EXPECT_EQ(E_NOINTERFACE, p->QueryInterface(IID_IClassFactory, &out));
  EXPECT_EQ(E_POINTER, p->QueryInterface(IID_IUnknown, nullptr));

  // The library stays while an object lives or a lock is held.
  EXPECT_EQ(S_FALSE, can_unload_());
  EXPECT_EQ(0u, p->Release());
  EXPECT_EQ(S_OK, can_unload_());
  f = Factory();
  // The lock outlives the factory it was set through and is lifted through another one, so the
  // count belongs to the library and not to the object.
  EXPECT_EQ(S_OK, f->LockServer(TRUE));
  f->Release();
  EXPECT_EQ(S_FALSE, can_unload_());
  f = Factory();
  EXPECT_EQ(S_OK, f->LockServer(FALSE));
  MSG msg{};
  // Lifting the last lock posts WM_QUIT to the calling thread. It is removed here so that the next
  // peek shows whether another one was posted.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(WM_QUIT, msg.message);
  // Unlocking at 0 leaves -1 and posts nothing.
  EXPECT_EQ(S_OK, f->LockServer(FALSE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(S_OK, f->LockServer(TRUE));
  f->Release();
  EXPECT_EQ(S_OK, can_unload_());
}

TEST_F(ProviderTest, VersionsBindingAndCallsBeforeBinding) {
  Open();
  IPrintTicketProvider* p = Make();
  INT* versions = nullptr;
  INT count = 0;
  ASSERT_EQ(S_OK, p->GetSupportedVersions(printer_, &versions, &count));
  ASSERT_EQ(1, count);
  EXPECT_EQ(1, versions[0]);
  CoTaskMemFree(versions);
  EXPECT_EQ(E_INVALIDARG, p->GetSupportedVersions(printer_, nullptr, &count));
  BSTR device = nullptr;
  ASSERT_EQ(S_OK, p->QueryDeviceNamespace(&device));
  EXPECT_EQ(PrivateSchemaUri(true), std::u16string(plat::U16View(device)));
  EXPECT_EQ(u"/printing/seriesA/v.1.9", std::u16string(plat::U16View(device)).substr(30));
  SysFreeString(device);

  // Before a bind nothing converts.
  Document ticket = TicketFile("t1.xml"), caps;
  EXPECT_EQ(S_FALSE, p->ConvertDevModeToPrintTicket(kDevmodeSize, factory_dm_.Public(), &ticket));
  EXPECT_EQ(S_FALSE, p->GetPrintCapabilities(nullptr, &caps));
  EXPECT_FALSE(caps);
  EXPECT_EQ(S_FALSE, p->ValidatePrintTicket(&ticket));
  ToDevmode(p, ticket, factory_dm_, S_FALSE);

  // Version 2 is refused, yet the declaration was handed out; the provider stays unbound.
  std::u16string declaration;
  EXPECT_EQ(E_VERSION_NOT_SUPPORTED, Bind(p, 2, &declaration));
  EXPECT_EQ(u"xmlns:vrel='" + PrivateSchemaUri() + u"'", declaration);
  EXPECT_EQ(S_FALSE, p->ConvertDevModeToPrintTicket(kDevmodeSize, factory_dm_.Public(), &ticket));
  SHIMOPTS options;
  INT n = 0;
  BSTR* namespaces = nullptr;
  EXPECT_EQ(E_INVALIDARG, p->BindPrinter(nullptr, 1, &options, nullptr, &n, &namespaces));
  EXPECT_EQ(E_INVALIDARG, p->BindPrinter(printer_, 1, nullptr, nullptr, &n, &namespaces));

  // A second bind starts over on the same provider.
  EXPECT_EQ(S_OK, Bind(p, 1));
  EXPECT_EQ(S_OK, Bind(p, 1));
  EXPECT_EQ(S_OK, p->ConvertDevModeToPrintTicket(kDevmodeSize, factory_dm_.Public(), &ticket));
  p->Release();
}

TEST_F(ProviderTest, DeviceModeSizesAreCheckedBeforeAnyCopy) {
  Open();
  IPrintTicketProvider* p = Bound();
  Document ticket = TicketFile("t1.xml");
  DevmodeBuffer dm = factory_dm_;
  // The size argument itself is too small here, although the buffer behind it is whole.
  EXPECT_EQ(E_INVALIDARG, p->ConvertDevModeToPrintTicket(4087, dm.Public(), &ticket));
  ULONG size = 0;
  DEVMODEW* out = nullptr;
  EXPECT_EQ(E_INVALIDARG, p->ConvertPrintTicketToDevMode(&ticket, 100, dm.Public(), &size, &out));
  // The size argument is right, but the device mode's own header claims a different driver part.
  // Header and argument have to agree, and dmSize is held to the same rule below.
  dm.Public()->dmDriverExtra = 3000;
  EXPECT_EQ(E_INVALIDARG, p->ConvertDevModeToPrintTicket(kDevmodeSize, dm.Public(), &ticket));
  EXPECT_EQ(E_INVALIDARG, p->ConvertPrintTicketToDevMode(&ticket, kDevmodeSize, dm.Public(), &size, &out));
  dm = factory_dm_;
  dm.Public()->dmSize = 200;
  EXPECT_EQ(E_INVALIDARG, p->ConvertDevModeToPrintTicket(kDevmodeSize, dm.Public(), &ticket));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_INVALIDARG, p->GetPrintCapabilities(nullptr, nullptr));

  // A snapshot the mediator refuses (its public part claims another size) is a failure with
  // no device mode, not a success.
  dm = factory_dm_;
  dm.Public()->dmSize = 300;
  Document bad = tickettest::SnapshotTicket(kNamespaces, dm);
  // Wrong arguments give E_INVALIDARG, while a bad device mode inside the ticket gives E_FAIL.
  ToDevmode(p, bad, factory_dm_, E_FAIL);
  // So is one whose private part claims another size.
  ToDevmode(p, TicketFile("bad-private-size.xml"), factory_dm_, E_FAIL);
  Document caps;
  EXPECT_EQ(E_FAIL, p->GetPrintCapabilities(&bad, &caps));
  EXPECT_FALSE(caps);
  p->Release();
}

TEST_F(ProviderTest, RoundTripKeepsTheDeviceMode) {
  Open();
  IPrintTicketProvider* p = Bound();
  DevmodeBuffer base = factory_dm_;
  // The passwords are put in the base so that the test can follow them: they pass from base to
  // result, but are blank in the ticket's snapshot.
  base.Private().PrivatePassword().Set(u"hush1234");
  base.Private().BoxPassword().Set(u"4321");
  const DevmodeBuffer first = ToDevmode(p, TicketFile("t1.xml"), base);
  EXPECT_EQ(1, first.Private().TicketFlag());
  EXPECT_EQ(u"hush1234", first.Private().PrivatePassword().Get());

  Document ticket = TicketFile("t1.xml");
  DevmodeBuffer in = first;
  ASSERT_EQ(S_OK, p->ConvertDevModeToPrintTicket(kDevmodeSize, in.Public(), &ticket));
  ExpectWellFormed(ticket, "device mode to ticket");
  EXPECT_EQ(0, Count(ticket, u"//psf:ParameterInit[@name='ns0000:PageDevmodeSnapshot']"));
  const std::u16string snapshot = At(ticket, u"//psf:ParameterInit[@name='vrel:PageDevmodeSnapshot']/psf:Value");
  const std::vector<BYTE> carried = Base64Decode(plat::ToUtf8(snapshot));
  ASSERT_EQ(kDevmodeSize, carried.size());
  EXPECT_EQ(0, carried[kPublicDevmodeSize + PrivateDevmode::kPrivatePassword]);  // passwords never travel
  EXPECT_EQ(0, carried[kPublicDevmodeSize + PrivateDevmode::kBoxPassword]);

  // The base supplies the passwords that the snapshot lacks, so the second device mode can match
  // the first.
  const DevmodeBuffer second = ToDevmode(p, ticket, base);
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < kDevmodeSize; ++i)
    if (first.bytes[i] != second.bytes[i]) differ.push_back(i);
  for (std::size_t at : differ) {
    // For an offset in the public part this unsigned difference wraps to a huge number, matches
    // none of the permitted places and so fails the check. Permitted are the two bytes of the
    // ticket flag and the four of the checksum.
    const std::size_t priv = at - kPublicDevmodeSize;
    EXPECT_TRUE(priv == PrivateDevmode::kTicketFlag || priv == PrivateDevmode::kTicketFlag + 1 ||
                (priv >= PrivateDevmode::kChecksum && priv < PrivateDevmode::kChecksum + 4))
        << "offset " << at;
  }
  p->Release();
}

// A ticket whose keywords prefix is not "psk": what the provider writes with "psk:" names is
// declared on the root, beside the ticket's own prefix.
TEST_F(ProviderTest, ATicketWithAnotherKeywordsPrefixGetsThePrefixesTheProviderWrites) {
  Open();
  IPrintTicketProvider* p = Bound();
  std::ifstream in(std::string(HANDLERS_TEST_DATA) + "/tickets/t1.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  // Two passes are needed, since xmlns:psk= contains "psk=" and not "psk:". Neither replacement
  // brings back the text searched for, so both loops end.
  for (std::size_t at; (at = xml.find("psk:")) != std::string::npos;) xml.replace(at, 4, "k:");
  for (std::size_t at; (at = xml.find("xmlns:psk=")) != std::string::npos;) xml.replace(at, 10, "xmlns:k=");
  // A fresh document per use, because the provider writes into the document it is given.
  auto k_ticket = [&] {
    Document d = Document::Create(plat::xml::DomVersion::V6);
    EXPECT_EQ(S_OK, d.loadXML(plat::FromUtf8(xml)));
    EXPECT_FALSE(d.documentElement().getAttribute(u"xmlns:psk"));
    return d;
  };
  Document ticket = k_ticket();
  DevmodeBuffer dm = factory_dm_;
  ASSERT_EQ(S_OK, p->ConvertDevModeToPrintTicket(kDevmodeSize, dm.Public(), &ticket));
  ExpectWellFormed(ticket, "device mode to ticket");
  EXPECT_EQ(std::u16string(kKeywordsNamespace), ticket.documentElement().getAttribute(u"xmlns:psk").value_or(u""));
  EXPECT_EQ(std::u16string(kKeywordsNamespace), ticket.documentElement().getAttribute(u"xmlns:k").value_or(u""));

  Document validated = k_ticket();
  EXPECT_EQ(S_PT_NO_CONFLICT, p->ValidatePrintTicket(&validated));
  ExpectWellFormed(validated, "validated ticket");
  p->Release();
}

TEST_F(ProviderTest, EditedTicketLandsInTheNamedFields) {
  Open();
  IPrintTicketProvider* p = Bound();
  Document ticket = TicketFile("t1.xml");
  DevmodeBuffer in = factory_dm_;
  ASSERT_EQ(S_OK, p->ConvertDevModeToPrintTicket(kDevmodeSize, in.Public(), &ticket));
  // The psf: in the XPath below is resolved through this property.
  ticket.setProperty(u"SelectionNamespaces", kNamespaces);
  // A failed ASSERT leaves the lambda and not the test, so a missing feature is reported and the
  // remaining steps still run.
  auto rename = [&](const std::u16string& feature, const std::u16string& option) {
    Node o;
    ASSERT_EQ(S_OK, ticket.selectSingleNode(u"//psf:Feature[@name='psk:" + feature + u"']/psf:Option", &o))
        << plat::ToUtf8(feature);
    o.setAttribute(u"name", option);
  };
  rename(u"PageScaling", u"psk:CustomSquare");
  rename(u"JobDuplexAllDocumentsContiguously", u"psk:TwoSidedLongEdge");
  rename(u"PageOrientation", u"psk:Landscape");
  rename(u"PageMediaSize", u"psk:CustomMediaSize");
  Node init = ticket.createNode(plat::xml::NodeType::Element, u"psf:ParameterInit", kFrameworkNamespace);
  init.setAttribute(u"name", u"psk:PageMediaSizeMediaSizeWidth");
  Node value = ticket.createNode(plat::xml::NodeType::Element, u"psf:Value", kFrameworkNamespace);
  // In microns: 150000 is a width of 150 mm, and the capabilities further down must report the
  // same number.
  value.put_text(u"150000");
  init.appendChild(value);
  ticket.documentElement().appendChild(init);

  const DevmodeBuffer out = ToDevmode(p, ticket, factory_dm_);
  EXPECT_EQ(2, out.Private().OutputSizeMode());
  // The scale stands in both parts of the device mode, public and private, and the two must agree.
  EXPECT_EQ(out.Public()->dmScale, out.Private().OutputPaperSize());
  EXPECT_EQ(1u, out.Private().DuplexMode());
  EXPECT_EQ(2, out.Public()->dmOrientation);
  EXPECT_EQ(306, out.Public()->dmPaperSize);  // no paper of the model carries that name

  rename(u"PageOrientation", u"psk:Portrait");
  Document caps;
  ASSERT_EQ(S_OK, p->GetPrintCapabilities(&ticket, &caps));
  EXPECT_EQ(u"150000", At(caps, u"//psf:Property[@name='psk:ImageableSizeWidth']"));
  ExpectWellFormed(caps, "capabilities with a ticket");
  p->Release();
}

TEST_F(ProviderTest, CapabilitiesByXPath) {
  Open();
  IPrintTicketProvider* p = Bound();
  Document caps;
  ASSERT_EQ(S_OK, p->GetPrintCapabilities(nullptr, &caps));
  ExpectWellFormed(caps, "capabilities");
  EXPECT_EQ(u"psk:PageInputBin", At(caps, u"/psf:PrintCapabilities/psf:Feature[1]/@name"));
  EXPECT_EQ(u"psk:JobCollateAllDocuments", At(caps, u"/psf:PrintCapabilities/psf:Feature[last()]/@name"));
  EXPECT_EQ(14, Count(caps, u"/psf:PrintCapabilities/psf:Feature"));
  const std::string encoded = Base64Encode(factory_dm_.bytes.data(), kDevmodeSize);
  EXPECT_EQ(std::u16string(encoded.begin(), encoded.end()),
            At(caps, u"//psf:ParameterDef[@name='vrel:PageDevmodeSnapshot']/psf:Property[@name='psf:DefaultValue']"));
  EXPECT_EQ(0, Count(caps, u"//psf:Feature[@name='psk:PageMediaType']/psf:Option[@name='vrel:Tab']"));
  EXPECT_EQ(0, Count(caps, u"//psf:Feature[@name='psk:PageMediaSize']/psf:Option[@name='vrel:A4Tab']"));

  // Margins of 100 dots carried in the ticket's snapshot, in inches and in millimetres.
  for (auto [unit, microns] : {std::pair{2, u"4191"}, std::pair{1, u"4210"}}) {
    DevmodeBuffer dm = factory_dm_;
    for (std::size_t i = 0; i < 4; ++i) dm.Private().CustomMargins()[i] = 100;
    dm.Private().CustomMarginUnits() = static_cast<std::int16_t>(unit);
    Document ticket = tickettest::SnapshotTicket(kNamespaces, dm);
    ASSERT_EQ(S_OK, p->GetPrintCapabilities(&ticket, &caps));
    // The 100 dots are the same in both runs and the unit alone moves the result: 4191 microns is
    // 0.165 inch, and 4210 is 4.21 mm.
    EXPECT_EQ(microns, At(caps, u"//psf:Property[@name='psk:OriginHeight']"));
  }
  p->Release();
}

TEST_F(ProviderTest, ValidationAndTheHostileTicket) {
  Open();
  IPrintTicketProvider* p = Bound();
  Document t1 = TicketFile("t1.xml");
  EXPECT_EQ(S_PT_NO_CONFLICT, p->ValidatePrintTicket(&t1));
  // Even when there is no conflict to resolve, the root has to declare the private prefix
  // afterwards.
  EXPECT_EQ(PrivateSchemaUri(), t1.documentElement().getAttribute(u"xmlns:vrel").value_or(u""));
  ExpectWellFormed(t1, "validated ticket");

  // Quotes in names select nothing else; the snapshot's job header and paths do not survive.
  const DevmodeBuffer out = ToDevmode(p, TicketFile("t7.xml"), factory_dm_);
  // Size mode 2 and orientation 2 are what the edited ticket produced in its test; here neither
  // may appear.
  EXPECT_NE(2, out.Private().OutputSizeMode());
  EXPECT_EQ(1, out.Public()->dmOrientation);
  EXPECT_EQ(306, out.Public()->dmPaperSize);
  // Built with an explicit length of 640, so a zero byte early in the area does not hide text
  // behind it.
  const std::string header(reinterpret_cast<const char*>(out.Private().JobHeaderArea().data()), 640);
  EXPECT_EQ(std::string::npos, header.find("EVIL"));
  EXPECT_EQ(std::string::npos, header.find("STORETOFILE"));
  EXPECT_EQ(u"", out.Private().OverlayFile().Get());
  EXPECT_EQ(u"", out.Private().WatermarkFile().Get());
  p->Release();
}

}  // namespace
