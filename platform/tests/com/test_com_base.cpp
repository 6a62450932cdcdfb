// The object model's base: GUID texts, BSTRs, variants, apartments, and objects created from
// in-process servers named in the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com_registry.h"
#include "libs/comtest.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/ole2.h"
#include "win/winreg.h"

namespace {

// {46AC151B-8490-4531-96CC-55BF2BF19E11}
constexpr GUID kSample = {0x46AC151B, 0x8490, 0x4531, {0x96, 0xCC, 0x55, 0xBF, 0x2B, 0xF1, 0x9E, 0x11}};

// A GUID text has 38 characters, and the returned count of 39 includes the terminating zero. The
// check is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
std::u16string Text(REFGUID g) {
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  return buf;
}

TEST(ComGuid, TextsRoundTripAndRefuseWhatIsNotAGuid) {
  EXPECT_EQ(Text(kSample), u"{46AC151B-8490-4531-96CC-55BF2BF19E11}");
  EXPECT_EQ(Text(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
  // One unit short: the text would fit but its terminator would not, and the call returns 0
  // instead of giving a cut text.
  OLECHAR small[38];
  EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0);

  struct Case {
    const char16_t* text;
    HRESULT clsid_hr;
    HRESULT iid_hr;
  };
  // The two parsers refuse the same texts with different codes. CLSIDFromString also accepts a
  // ProgID, so a text without braces is looked up as a name before it fails.
  const Case cases[] = {
      {u"{46AC151B-8490-4531-96CC-55BF2BF19E11}", S_OK, S_OK},
      {u"{46ac151b-8490-4531-96cc-55bf2bf19e11}", S_OK, S_OK},
      {u"46AC151B-8490-4531-96CC-55BF2BF19E11", CO_E_CLASSSTRING, E_INVALIDARG},     // no braces: a ProgID, unknown
      {u"{46AC151B-8490-4531-96CC-55BF2BF19E1G}", CO_E_CLASSSTRING, E_INVALIDARG},   // not hex
      {u"{46AC151B-8490-4531-96CC55BF2BF19E11}", CO_E_CLASSSTRING, E_INVALIDARG},    // a dash missing
      {u"{46AC151B-8490-4531-96CC-55BF2BF19E11} ", CO_E_CLASSSTRING, E_INVALIDARG},  // trailing blank
      {u"", CO_E_CLASSSTRING, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    CLSID clsid{};
    IID iid{};
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.clsid_hr) << plat::ToUtf8(c.text);
    EXPECT_EQ(IIDFromString(c.text, &iid), c.iid_hr) << plat::ToUtf8(c.text);
    if (c.clsid_hr == S_OK) {
      EXPECT_EQ(clsid, kSample);
    }
    if (c.iid_hr == S_OK) {
      EXPECT_EQ(iid, kSample);
    }
  }
  // Starts as a real GUID, so the check shows that a null text succeeds and overwrites the output
  // with CLSID_NULL.
  CLSID n = kSample;
  EXPECT_EQ(CLSIDFromString(nullptr, &n), S_OK);
  EXPECT_EQ(n, CLSID_NULL);

  LPOLESTR s = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"{46AC151B-8490-4531-96CC-55BF2BF19E11}");
  // The text was allocated for the caller, who must free it with the task allocator.
  CoTaskMemFree(s);
}

TEST(ComMemory, TaskBlocksGrowKeepingTheirBytes) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcd", 4);
  // Growing may move the block, so the old pointer must not be used after this call.
  p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  CoTaskMemFree(p);
  // Freeing null is allowed and does nothing.
  CoTaskMemFree(nullptr);
}

TEST(ComBstr, ByteLengthIsKeptOddOrEven) {
  // Narrow text packed into a BSTR: five bytes are two characters and a half.
  BSTR b = SysAllocStringByteLen("ftmt\0", 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 5u);
  // The character length is the byte length halved and rounded down: 5 / 2 gives 2.
  EXPECT_EQ(SysStringLen(b), 2u);
  EXPECT_EQ(std::memcmp(b, "ftmt", 5), 0);
  EXPECT_EQ(reinterpret_cast<const char*>(b)[5], 0);  // terminated after the last byte
  EXPECT_EQ(reinterpret_cast<const char*>(b)[6], 0);
  SysFreeString(b);

  BSTR w = SysAllocString(u"h\u00e9llo");
  EXPECT_EQ(SysStringLen(w), 5u);
  EXPECT_EQ(SysStringByteLen(w), 10u);
  EXPECT_EQ(w[5], 0);
  SysFreeString(w);

  // With a null source the length alone decides the size. Index 3 in the check below is the
  // terminator after the three characters.
  BSTR z = SysAllocStringLen(nullptr, 3);  // room for three characters, zeroed
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(SysStringLen(z), 3u);
  EXPECT_EQ(z[0] | z[1] | z[2] | z[3], 0);
  // Takes the address of the BSTR because the text may move to a new block. The old one is
  // released by the call, so z is freed just once.
  ASSERT_TRUE(SysReAllocString(&z, u"xy"));
  EXPECT_EQ(std::u16string(z), u"xy");
  SysFreeString(z);

  // Null counts as an empty BSTR in these calls: it has length 0 and may be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);  // too long: refused, not wrapped
}

// An object that counts its references.
struct Counted : IDispatch {
  // The first reference belongs to the test itself. Release never deletes, because the object
  // lives on the stack and the count must stay readable afterwards.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = this;
      ++refs;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // The dispatch methods are there to make the type complete. Copying and clearing a variant needs
  // only AddRef and Release.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

TEST(ComVariant, CopyAndClearOwnWhatTheyHold) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocStringByteLen("abc", 3);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // The copy has its own BSTR, so clearing a leaves the text in b valid.
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(SysStringByteLen(b.bstrVal), 3u);  // the odd length survives the copy
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);

  Counted obj;
  a.vt = VT_DISPATCH;
  a.pdispVal = &obj;
  // A variant owns one reference to its object, so storing the pointer by hand needs this AddRef.
  // The count goes from 1 to 2 here, to 3 with the copy, and back to 1 after both variants are
  // cleared.
  obj.AddRef();
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);  // clears b's text first
  EXPECT_EQ(obj.refs, 3u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(obj.refs, 1u);

  a.vt = 0x0FFF;  // no such type
  // A failed clear leaves the type as it was, so the caller can still see what was refused.
  EXPECT_EQ(VariantClear(&a), DISP_E_BADVARTYPE);
  EXPECT_EQ(a.vt, 0x0FFF);
}

VARIANT I4(LONG v) {
  VARIANT x;
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
// The caller owns the BSTR and has to release it with VariantClear.
VARIANT Str(const char16_t* s) {
  VARIANT x;
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(s);
  return x;
}

TEST(ComVariant, ChangeTypeConvertsOrLeavesTheDestination) {
  // One conversion. Only the expectation that belongs to the target type is read: i4 for the
  // number and boolean targets, text for VT_BSTR. Neither is read when hr is a failure.
  struct Case {
    const char* label;
    VARIANT src;
    USHORT flags;
    VARTYPE to;
    HRESULT hr;
    LONG i4;               // expected VT_I4/VT_I2/VT_BOOL value
    const char16_t* text;  // expected VT_BSTR text
  };
  VARIANT empty;
  VariantInit(&empty);
  // VARIANT_TRUE is -1, which is why a boolean turns into the text "-1" unless VARIANT_ALPHABOOL
  // asks for the name.
  VARIANT boolean;
  boolean.vt = VT_BOOL;
  boolean.boolVal = VARIANT_TRUE;
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 0.1;
  // The largest unsigned 32-bit value, one that a signed LONG cannot hold.
  VARIANT big;
  big.vt = VT_UI4;
  big.ulVal = 4294967295u;
  VARIANT null;
  null.vt = VT_NULL;
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. I2 ends at 32767, so 70000
  // overflows while -32768 just fits. Empty converts to 0 or to an empty text, but null is a type
  // mismatch.
  const Case cases[] = {
      {"I4 to text", I4(42), 0, VT_BSTR, S_OK, 0, u"42"},
      {"negative to text", I4(-7), 0, VT_BSTR, S_OK, 0, u"-7"},
      {"text with blanks to I4", Str(u" -17 "), 0, VT_I4, S_OK, -17, nullptr},
      {"2.5 rounds to even", Str(u"2.5"), 0, VT_I4, S_OK, 2, nullptr},
      {"3.5 rounds to even", Str(u"3.5"), 0, VT_I4, S_OK, 4, nullptr},
      {"not a number", Str(u"12abc"), 0, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"too big for I2", I4(70000), 0, VT_I2, DISP_E_OVERFLOW, 0, nullptr},
      {"fits I2", I4(-32768), 0, VT_I2, S_OK, -32768, nullptr},
      {"UI4 max to I4", big, 0, VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {"bool to text", boolean, 0, VT_BSTR, S_OK, 0, u"-1"},
      {"bool to text by name", boolean, VARIANT_ALPHABOOL, VT_BSTR, S_OK, 0, u"True"},
      {"name to bool", Str(u"true"), 0, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
      {"zero to bool", I4(0), 0, VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
      {"empty to I4", empty, 0, VT_I4, S_OK, 0, nullptr},
      {"empty to text", empty, 0, VT_BSTR, S_OK, 0, u""},
      {"real to text", real, 0, VT_BSTR, S_OK, 0, u"0.1"},
      {"null to I4", null, 0, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"to a safe array", I4(1), 0, VT_ARRAY | VT_I4, DISP_E_BADVARTYPE, 0, nullptr},
  };
  // Taken by value because VariantClear writes to its argument and the table is const. The copied
  // variant still points to the row's BSTR, which is freed at the end of the pass, so a row must
  // not be used again afterwards.
  for (auto c : cases) {
    // A value that is in no row, so a failed conversion can be seen to leave the destination
    // alone.
    VARIANT dst = I4(555);
    const HRESULT hr = VariantChangeType(&dst, &c.src, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << c.label;
    if (FAILED(hr)) {
      EXPECT_EQ(dst.vt, VT_I4) << c.label;
      EXPECT_EQ(dst.lVal, 555) << c.label;
    } else {
      EXPECT_EQ(dst.vt, c.to) << c.label;
      if (c.to == VT_BSTR) {
        // Built with the BSTR's own length, so characters after an embedded zero would count as
        // well.
        EXPECT_EQ(std::u16string(dst.bstrVal, SysStringLen(dst.bstrVal)), c.text) << c.label;
      } else if (c.to == VT_I2 || c.to == VT_BOOL) {
        // iVal and boolVal share the same 16 bits of the union, so one comparison serves both
        // types.
        EXPECT_EQ(dst.iVal, c.i4) << c.label;
      } else if (c.to == VT_I4) {
        EXPECT_EQ(dst.lVal, c.i4) << c.label;
      }
    }
    VariantClear(&dst);
    VariantClear(&c.src);
  }
}

TEST(ComVariant, ChangeTypeReadsThroughReferencesAndWorksInPlace) {
  LONG value = 31;
  VARIANT ref;
  // The variant holds a pointer to value and does not own it, so ref needs no clearing.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  VARIANT dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantChangeType(&dst, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(dst.bstrVal), u"31");
  // In place: the text becomes a number and its BSTR is freed (the sanitizer build sees a leak).
  ASSERT_EQ(VariantChangeType(&dst, &dst, 0, VT_I4), S_OK);
  EXPECT_EQ(dst.vt, VT_I4);
  // The variant now holds a plain number, so nothing is left to free.
  EXPECT_EQ(dst.lVal, 31);
}

class ComApartment : public mfptest::TestRoot {};

// The second join returns S_FALSE but still counts, while the refused change of mode does not.
// Three calls are therefore balanced by two CoUninitialize calls, and after those the thread is
// outside an apartment.
TEST_F(ComApartment, JoinsCountAndKindsDoNotMix) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  // Not null at the start, so the check below proves that the failing call cleared the output.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_ComTest, nullptr, CLSCTX_ALL, IID_IAdder, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  // Once the last join is undone, the same thread may choose the other kind of apartment.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

// Objects from in-process servers: each test installs the library and its class entries.
class ComInproc : public mfptest::TestRoot {
 protected:
  // The right to write comes before the test bodies, which fill HKEY_CLASSES_ROOT through
  // SetClassesRootText.
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");  // installing software writes HKCR
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override {
    // Unused libraries are released while the apartment still exists, and both steps come before
    // the base class takes down the root that the libraries were installed in.
    CoFreeUnusedLibraries();
    CoUninitialize();
    TestRoot::TearDown();
  }
  // Gives a path such as CLSID\{...}, relative to HKEY_CLASSES_ROOT. Tests append the server
  // subkey to it.
  static std::u16string Key(REFCLSID c) { return u"CLSID\\" + Text(c); }
};

// Follows the whole chain: the ProgID key leads to the CLSID, its InprocServer32 key to the
// library path, and the library to the object.
TEST_F(ComInproc, CreatesFromTheRegisteredLibraryAndUnloadsItWhenUnused) {
  const auto path = mfptest::InstallLibrary("comtest", u"C:\\Program Files\\Com Test");
  SetClassesRootText(Key(CLSID_ComTest) + u"\\InprocServer32", path);
  SetClassesRootText(u"ComTest.Adder\\CLSID", Text(CLSID_ComTest));
  CLSID byname{};
  ASSERT_EQ(CLSIDFromProgID(u"ComTest.Adder", &byname), S_OK);
  EXPECT_EQ(byname, CLSID_ComTest);
  // The same name goes through the other parser, which falls back to the ProgID lookup when the
  // text is not a GUID.
  ASSERT_EQ(CLSIDFromString(u"ComTest.Adder", &byname), S_OK);

  IAdder* adder = nullptr;
  ASSERT_EQ(CoCreateInstance(byname, nullptr, CLSCTX_INPROC_SERVER, IID_IAdder, reinterpret_cast<void**>(&adder)),
            S_OK);
  LONG sum = 0;
  EXPECT_EQ(adder->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  IUnknown* unk = nullptr;
  // A refused interface adds no reference, so the single Release further down is enough to end the
  // object.
  EXPECT_EQ(adder->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&unk)), E_NOINTERFACE);

  // The library stays while an object lives, and goes once none does.
  HMODULE m = GetModuleHandleW(path.c_str());
  // GetModuleHandleW does not add to the library's load count, so asking for the handle cannot be
  // what keeps the library loaded.
  ASSERT_NE(m, nullptr);
  auto counts = reinterpret_cast<ComTestCountsFn>(GetProcAddress(m, "ComTestCounts"));
  ASSERT_NE(counts, nullptr);
  // The adder is the one object alive at this point.
  EXPECT_EQ(counts(), 1);
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
  // Drops the last reference. After the next call the library is gone, so neither m nor counts may
  // be used any more.
  adder->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(ComInproc, MissingClassesAndServersFailWithTheirCodes) {
  mfptest::InstallLibrary("rdtest", u"C:\\Windows\\System32");
  // {6F1A8B2F-...}: entries that lead nowhere.
  CLSID other = CLSID_ComTest;
  // The made-up classes differ from the real one in Data1 only, which is enough to give them
  // registry keys of their own.
  other.Data1 = 0x6F1A8B2F;
  CLSID nolib = CLSID_ComTest;
  nolib.Data1 = 0x6F1A8B2E;
  CLSID noexport = CLSID_ComTest;
  noexport.Data1 = 0x6F1A8B2D;
  SetClassesRootText(Key(nolib) + u"\\InprocServer32", u"C:\\Windows\\System32\\absent.dll");
  // Named without a folder, so the loader has to find it in System32. It loads but cannot supply
  // class objects, which is a different failure from a missing file.
  SetClassesRootText(Key(noexport) + u"\\InprocServer32", u"rdtest.dll");
  SetClassesRootText(Key(CLSID_ComTest) + u"\\InprocServer32",
                     mfptest::InstallLibrary("comtest", u"C:\\Windows\\System32"));
  struct Case {
    const char* label;
    CLSID clsid;
    DWORD context;
    HRESULT hr;
  };
  // The last row has a working entry for an in-process server. Asking for a local server must not
  // fall back to it.
  const Case cases[] = {
      {"class not registered", other, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
      {"library missing", nolib, CLSCTX_ALL, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"library without class objects", noexport, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"only an in-process server, a local one asked", CLSID_ComTest, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const auto& c : cases) {
    // Starts out non-null to show that the output is cleared on failure too.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &p), c.hr) << c.label;
    EXPECT_EQ(p, nullptr) << c.label;
  }
  // The library's own answers come back unchanged.
  IUnknown* outer = reinterpret_cast<IUnknown*>(8);
  void* p = nullptr;
  // outer is an invented address, so this works only as long as the library refuses aggregation
  // without touching the object.
  EXPECT_EQ(CoCreateInstance(CLSID_ComTest, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_ComTest, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST_F(ComInproc, ClassObjectsRegisteredByTheProcessComeFirst) {
  // A factory on the stack that counts references and requests. It must be revoked before the test
  // ends, since the registration holds a pointer to it.
  struct Factory : IClassFactory {
    ULONG refs = 1;
    int made = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = this;
        ++refs;
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** ppv) override {
      ++made;
      *ppv = nullptr;
      // A code that the registry lookup would not give, so seeing it in the result proves that
      // this factory was asked.
      return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  } factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ComTest, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The test's own reference plus the one held by the registration.
  EXPECT_EQ(factory.refs, 2u);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ComTest, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), E_FAIL);
  EXPECT_EQ(factory.made, 1);
  EXPECT_EQ(factory.refs, 2u);  // the request's reference was given back
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs, 1u);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  // No registry entry was written for the class, so without the factory nothing answers for it.
  EXPECT_EQ(CoCreateInstance(CLSID_ComTest, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

}  // namespace
