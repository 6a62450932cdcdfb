// Type libraries: the description text, loading it from a module's resource, registration,
// and calls by DISPID that reach the same method as the table of methods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "libs/calc.h"
#include "mfptest/libraries.h"
#include "mfptest/registry_dump.h"
#include "mfptest/root.h"
#include "plat/com.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/ole2.h"

namespace {

// Checks type libraries at two levels. First the parser alone is fed descriptions from a table,
// and each must be accepted or refused with the expected line and reason. Then a fixture installs
// and loads a real library, and its tests share that loaded library: they read its descriptions,
// register and unregister it, and call its calculator object. Call turns an argument list into an
// Invoke by DISPID, so those results can be held against the same object's direct methods.
TEST(ComTypeLibText, RefusesBadDescriptionsWithTheLine) {
  struct Case {
    std::string text;
    const char* error;  // start of the reason, or null when it reads
  };
  const char* lib = "library L {6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B} 1.0\n";
  const std::string iface = std::string(lib) + "interface I {6F1A8B31-3C4D-4E5F-8A9B-0C1D2E3F4A5B} dual\n";
  const Case cases[] = {
      {lib, nullptr},
      {"# nothing\n", "line 1: no library"},
      {"interface I {6F1A8B31-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\n", "line 1: the description starts with its library"},
      {"library L {6F1A8B30-3C4D-4E5F-8A9B} 1.0\n", "line 1: library: expected {id}"},
      {iface + "method 1 M\nparam in long a\nparam out long b\n", "line 5: param: an out parameter"},
      {iface + "method 1 M\nparam in widget a\n", "line 4: param: unknown type"},
      {iface + "method 1 M\nmethod 1 N\n", "line 4: DISPID used twice"},
      {iface + "method 1 M\nparam out retval long* r\nparam in long a\n", "line 5: param after the retval"},
      {iface + "help \"unclosed\n", "line 3: text not closed"},
      {iface + "method 1 M extra\n", "line 3: unexpected text"},
      {std::string(lib) + "coclass C {6F1A8B32-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\nimplements Nope\n",
       "line 3: implements an interface the library does not define"},
      {iface + "method 1 M\nparam in IDispatch a\n", "line 4: param: unknown type"},  // needs its '*'
  };
  for (const auto& c : cases) {
    std::string error;
    const auto d = plat::com::ParseTypeLibrary(c.text, &error);
    if (!c.error) {
      EXPECT_TRUE(d.has_value()) << c.text << error;
    } else {
      EXPECT_FALSE(d.has_value()) << c.text;
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test: it gives 0 on a match and npos otherwise.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
  }
}

// Gives each test an initialized apartment and the installed library, already loaded. The fixture
// owns one reference to lib_; a test must not release it.
class ComTypeLib : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    // A fatal assertion here ends SetUp and skips the test body, but TearDown still runs. That is
    // why lib_ starts as null and is checked before its release.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    path_ = mfptest::InstallLibrary("calclib", u"C:\\Program Files\\Calc");
    ASSERT_EQ(LoadTypeLib(path_.c_str(), &lib_), S_OK);
  }
  void TearDown() override {
    // The library goes before CoUninitialize, because no COM object may be used after the
    // apartment is closed.
    if (lib_) lib_->Release();
    CoUninitialize();
    TestRoot::TearDown();
  }
  std::u16string path_;
  ITypeLib* lib_ = nullptr;
};

TEST_F(ComTypeLib, DescribesSlotsDispidsParametersAndHelp) {
  BSTR name = nullptr, doc = nullptr;
  // Member id -1 asks for the documentation of the library itself instead of one of its types.
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"CalcLib");
  EXPECT_EQ(std::u16string(doc), u"Calc 1.0 Type Library");
  SysFreeString(name);
  SysFreeString(doc);
  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->guid, LIBID_CalcLib);
  EXPECT_EQ(la->lcid, 0x409u);
  // The attributes belong to the object that handed them out, so they go back through its own
  // release method. The type attributes and the function description below follow the same rule.
  lib_->ReleaseTLibAttr(la);

  ITypeInfo* ti = nullptr;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_ICalc, &ti), S_OK);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
  // Only the interface's own methods are counted. The seven slots of IDispatch appear in the table
  // offset checked below, not in this number.
  EXPECT_EQ(ta->cFuncs, 7);
  EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
  ti->ReleaseTypeAttr(ta);
  FUNCDESC* f = nullptr;
  ASSERT_EQ(ti->GetFuncDesc(5, &f), S_OK);  // Scale: after IDispatch's seven slots, the sixth
  EXPECT_EQ(f->memid, 6);
  // oVft is a byte offset with eight bytes a slot: (7 + 5) * 8 = 96. The index 5 counts from zero,
  // while the DISPID of the same method is 6.
  EXPECT_EQ(f->oVft, (7 + 5) * 8);
  ASSERT_EQ(f->cParams, 2);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_R8);
  EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  // A pointer parameter is described in two steps: the outer type says VT_PTR, and lptdesc leads
  // to the type pointed at, here a double.
  EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_PTR);
  EXPECT_EQ(f->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_R8);
  EXPECT_EQ(f->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  ti->ReleaseFuncDesc(f);
  // The 2 is a DISPID and not an index like the 5 given to GetFuncDesc.
  ASSERT_EQ(ti->GetDocumentation(2, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"Echo");
  EXPECT_EQ(std::u16string(doc), u"method Echo");
  SysFreeString(name);
  SysFreeString(doc);

  // The first name is the method and the rest are its parameters, matched without regard to case.
  // A parameter's id is its position from zero, so the second parameter gets 1. One unknown name
  // fails the whole call, yet the names that were found still have their ids filled in.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"scale"), const_cast<LPOLESTR>(u"VALUE"), const_cast<LPOLESTR>(u"nope")};
  DISPID ids[3];
  EXPECT_EQ(ti->GetIDsOfNames(names, 3, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 6);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  ti->Release();

  // A path ending in "\<n>" asks for another resource: there is none.
  ITypeLib* other = nullptr;
  EXPECT_EQ(LoadTypeLib((path_ + u"\\2").c_str(), &other), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(u"C:\\nowhere.tlb", &other), TYPE_E_CANTLOADLIBRARY);
}

TEST_F(ComTypeLib, RegistersAndUnregistersItsEntries) {
  // No help directory is passed; the HELPDIR entry expected below is the folder of the library's
  // path.
  ASSERT_EQ(RegisterTypeLib(lib_, path_.c_str(), nullptr), S_OK);
  // The dump doubles backslashes inside values but not in key names, so after C++ escaping a value
  // shows four and a key path two.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"TypeLib"),
            "[]\n"
            "[{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}]\n"
            "[{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\1.0]\n"
            "@=REG_SZ:\"Calc 1.0 Type Library\"\n"
            "[{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\1.0\\409]\n"
            "[{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\1.0\\409\\win64]\n"
            "@=REG_SZ:\"C:\\\\Program Files\\\\Calc\\\\calclib.dll\"\n"
            "[{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\1.0\\FLAGS]\n"
            "@=REG_SZ:\"0\"\n"
            "[{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\1.0\\HELPDIR]\n"
            "@=REG_SZ:\"C:\\\\Program Files\\\\Calc\"\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"Interface"),
            "[]\n"
            "[{6F1A8B31-3C4D-4E5F-8A9B-0C1D2E3F4A5B}]\n"
            "@=REG_SZ:\"ICalc\"\n"
            "[{6F1A8B31-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\ProxyStubClsid32]\n"
            "@=REG_SZ:\"{00020424-0000-0000-C000-000000000046}\"\n"
            "[{6F1A8B31-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\TypeLib]\n"
            "@=REG_SZ:\"{6F1A8B30-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\"\n"
            "\"Version\"=REG_SZ:\"1.0\"\n");
  // Found again by id, version and locale.
  ITypeLib* again = nullptr;
  ASSERT_EQ(LoadRegTypeLib(LIBID_CalcLib, 1, 0, 0x409, &again), S_OK);
  again->Release();
  // Registering also makes the interface's description available by its id alone, without going
  // through the library.
  EXPECT_NE(plat::com::InterfaceDescription(IID_ICalc), nullptr);
  ASSERT_EQ(UnRegisterTypeLib(LIBID_CalcLib, 1, 0, 0x409, SYS_WIN64), S_OK);
  // The TypeLib and Interface keys themselves remain and are empty; only what was below them has
  // gone.
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"TypeLib"), "[]\n");
  EXPECT_EQ(mfptest::DumpRegistry(HKEY_CLASSES_ROOT, u"Interface"), "[]\n");
  EXPECT_EQ(LoadRegTypeLib(LIBID_CalcLib, 1, 0, 0x409, &again), TYPE_E_LIBNOTREGISTERED);
}

// Invoke by DISPID with arguments in the platform's order (last first).
HRESULT Call(ICalc* c, DISPID id, std::initializer_list<VARIANT> args, VARIANT* result, EXCEPINFO* e = nullptr,
             UINT* argerr = nullptr) {
  // The variants are copied bit by bit, so strings and references inside them still belong to the
  // caller, who clears them after the call.
  std::vector<VARIANT> v(args.begin(), args.end());
  // Add with {40, 2} is passed on as {2, 40}, so tests can list arguments in the order the method
  // declares them.
  std::reverse(v.begin(), v.end());
  // There are no named arguments: the pointer to their ids is null and their count is 0. The
  // vector must live until Invoke returns, since only its address is passed.
  DISPPARAMS p{v.data(), nullptr, static_cast<UINT>(v.size()), 0};
  return c->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, result, e, argerr);
}
VARIANT Long(LONG x) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = x;
  return v;
}

TEST_F(ComTypeLib, DispidCallsReachTheSameMethodsAsTheTable) {
  ITypeInfo* ti = nullptr;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_ICalc, &ti), S_OK);
  auto* calc = new Calc(ti);
  ti->Release();

  VARIANT r;
  VariantInit(&r);
  ASSERT_EQ(Call(calc, 1, {Long(40), Long(2)}, &r), S_OK);  // Add: the retval comes back as the result
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 42);
  LONG sum = 0;
  EXPECT_EQ(calc->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, r.lVal);

  // A text argument converts to the parameter's type; an out VARIANT by reference.
  VARIANT text;
  text.vt = VT_BSTR;
  // Three bytes are not a whole number of UTF-16 units. A copy that counted characters would lose
  // the last byte, so the checks below compare the byte length and the raw bytes.
  text.bstrVal = SysAllocStringByteLen("odd", 3);
  VARIANT out;
  VariantInit(&out);
  VARIANT ref;
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &out;
  ASSERT_EQ(Call(calc, 2, {text, ref}, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(SysStringByteLen(out.bstrVal), 3u);
  EXPECT_EQ(std::memcmp(out.bstrVal, "odd", 3), 0);
  // out owns the string it received and is cleared; ref only points at out and owns nothing.
  VariantClear(&out);
  VariantClear(&text);

  // Doubles in registers, an in-out reference changed in place.
  double value = 2.5;
  VARIANT factor;
  factor.vt = VT_R8;
  factor.dblVal = 4;
  VARIANT vref;
  vref.vt = VT_BYREF | VT_R8;
  vref.pdblVal = &value;
  // The method multiplies the referenced double by the factor: 2.5 * 4 = 10, written straight into
  // value.
  ASSERT_EQ(Call(calc, 6, {factor, vref}, nullptr), S_OK);
  EXPECT_EQ(value, 10.0);

  // The method's failure comes back as an exception carrying its code.
  EXCEPINFO e{};
  EXPECT_EQ(Call(calc, 5, {Long(static_cast<LONG>(E_ACCESSDENIED))}, nullptr, &e), DISP_E_EXCEPTION);
  EXPECT_EQ(e.scode, E_ACCESSDENIED);
  // S_FALSE is a success code, so it comes back as the return value and does not turn into an
  // exception.
  EXPECT_EQ(Call(calc, 5, {Long(S_FALSE)}, nullptr), S_FALSE);

  // Wrong calls are refused before the method runs.
  UINT argerr = 99;
  VARIANT bad;
  bad.vt = VT_BSTR;
  bad.bstrVal = SysAllocString(u"x1");
  EXPECT_EQ(Call(calc, 1, {Long(1), bad}, &r, nullptr, &argerr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argerr, 0u);  // the last argument, counted from the end
  VariantClear(&bad);
  EXPECT_EQ(Call(calc, 1, {Long(1)}, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(calc, 99, {}, &r), DISP_E_MEMBERNOTFOUND);

  // An interface result keeps its reference in the variant.
  VariantInit(&r);
  ASSERT_EQ(Call(calc, 7, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_DISPATCH);
  EXPECT_EQ(r.pdispVal, static_cast<IDispatch*>(calc));
  // Clearing the variant gives up the reference that the result held; the test's own reference
  // from new is released separately after it.
  VariantClear(&r);
  calc->Release();
}

}  // namespace
