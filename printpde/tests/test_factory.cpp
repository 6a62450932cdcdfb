// The factory, the instance's references and the extension's interface objects, through the
// bundle as the print system opens it.
#include "pde_fixture.h"

namespace {

using namespace pdetest;

// The caller owns the result and must release it; the string is only needed for the parsing.
CFUUIDRef Uuid(const char* text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFUUIDRef u = CFUUIDCreateFromString(nullptr, s);
  CFRelease(s);
  return u;
}

class PdeFactory : public ::testing::Test {
 protected:
  // Opens the built bundle and makes the two identifiers the tests share. The baseline is taken
  // last, so the fixture's own objects are already in it and a later difference comes from the
  // test alone.
  void SetUp() override {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(BuiltBundle().c_str()), static_cast<CFIndex>(BuiltBundle().string().size()), true);
    bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    ASSERT_NE(bundle, nullptr);
    factoryID = Uuid("B9DD4012-AEB0-11D8-9888-000A9573BCE6");
    pdeType = Uuid(kPMPDEPrinterTypeIDStr);
    baseline = mactest::LiveObjects();
  }
  void TearDown() override {
    CFRelease(pdeType);
    CFRelease(factoryID);
    CFRelease(bundle);
  }
  CFBundleRef bundle = nullptr;
  CFUUIDRef factoryID = nullptr, pdeType = nullptr;
  long baseline = 0;
};

// The count starts at 1 with the creation, so AddRef answers 2 and the first Release 1; the second
// Release ends the instance and takes it off the factory's count.
TEST_F(PdeFactory, ThePDETypeGivesOneInstanceAndOtherTypesNone) {
  CFArrayRef factories = CFPlugInFindFactoriesForPlugInType(pdeType);
  // Must be an ASSERT, because the next line reads index 0.
  ASSERT_EQ(CFArrayGetCount(factories), 1);
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(factories, 0), factoryID));
  CFRelease(factories);

  auto instance = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(nullptr, factoryID, pdeType));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(mactest::InstancesForFactory(factoryID), 1);
  // The table is the record's own storage, right behind the pointer; _reserved is null.
  EXPECT_EQ(static_cast<void*>(*instance), static_cast<void*>(instance + 1));
  EXPECT_EQ((*instance)->_reserved, nullptr);
  EXPECT_EQ((*instance)->AddRef(instance), 2u);
  EXPECT_EQ((*instance)->Release(instance), 1u);

  CFUUIDRef other = Uuid("A996FD7E-B738-11D3-8519-0050E4603277");
  // A type the factory doesn't serve gives null, and the instance count below stays at 1, so the
  // refused request leaves no half-made instance behind.
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factoryID, other), nullptr);
  CFRelease(other);
  EXPECT_EQ(mactest::InstancesForFactory(factoryID), 1);

  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(mactest::InstancesForFactory(factoryID), 0);
  EXPECT_EQ(mactest::LiveObjects(), baseline) << "the instance held its factory identifier";
}

TEST_F(PdeFactory, QueryInterfaceAnswersIUnknownThePDEInterfaceAndNothingElse) {
  auto instance = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(nullptr, factoryID, pdeType));
  ASSERT_NE(instance, nullptr);
  // A value that isn't null shows that the call really writes the pointer.
  LPVOID out = reinterpret_cast<LPVOID>(1);

  // The interface is the instance itself, with one more reference: 1 from the creation and 1 from
  // this query make 2, which is why the AddRef below answers 3.
  EXPECT_EQ((*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(IUnknownUUID), &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(instance));
  EXPECT_EQ((*instance)->AddRef(instance), 3u) << "QueryInterface for IUnknown adds a reference";
  EXPECT_EQ((*instance)->Release(instance), 2u);

  CFUUIDRef pde = Uuid(kPMPDEInterfaceIDStr);
  LPVOID a = nullptr, b = nullptr;
  // These queries add nothing to the instance's own count. It is still 2 at the end of the test,
  // so the interface objects have a life and a count of their own.
  EXPECT_EQ((*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(pde), &a), S_OK);
  EXPECT_EQ((*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(pde), &b), S_OK);
  CFRelease(pde);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b) << "a new object each time";
  auto ia = static_cast<PlugInIntf*>(a), ib = static_cast<PlugInIntf*>(b);
  EXPECT_NE(ia->vtable, ib->vtable) << "each with a table of its own";

  // Nines in the four fields make a field that GetAPIVersion leaves alone show up.
  PMPlugInAPIVersion v{9, 9, 9, 9};
  EXPECT_EQ(ia->vtable->plugInHeader.GetAPIVersion(a, &v), noErr);
  EXPECT_EQ(v.buildVersionMajor, 1u);
  EXPECT_EQ(v.buildVersionMinor, 0u);
  EXPECT_EQ(v.baseVersionMajor, 1u);
  EXPECT_EQ(v.baseVersionMinor, 0u);

  // Retain, then two Releases: the first leaves the object, both clear the caller's pointer.
  EXPECT_EQ(ia->vtable->plugInHeader.Retain(a), noErr);
  // Release takes the address of the pointer and clears it, so a copy is passed and the object can
  // still be reached through `a` for the second Release.
  void* p = a;
  EXPECT_EQ(ia->vtable->plugInHeader.Release(&p), noErr);
  EXPECT_EQ(p, nullptr);
  p = a;
  EXPECT_EQ(ia->vtable->plugInHeader.Release(&p), noErr);  // frees: the sanitizer build sees a leak or a double free
  EXPECT_EQ(p, nullptr);
  // This object was not retained, so one Release frees it; without it the baseline check could not
  // hold.
  p = b;
  ib->vtable->plugInHeader.Release(&p);

  CFUUIDRef other = Uuid("00000000-1111-2222-3333-444444444444");
  // Set to a non-null value again, because a refused query has to clear the pointer as well as
  // return the error status.
  out = reinterpret_cast<LPVOID>(1);
  EXPECT_EQ((*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(other), &out),
            static_cast<HRESULT>(0x80000004));
  EXPECT_EQ(out, nullptr);
  CFRelease(other);

  // Two references are left, one from the creation and one from the IUnknown query, so the answers
  // are 1 and then 0.
  EXPECT_EQ((*instance)->Release(instance), 1u);
  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(mactest::InstancesForFactory(factoryID), 0);
  EXPECT_EQ(mactest::LiveObjects(), baseline);
}

// A null instance answers 0 without touching the real one: its single reference is still there for
// the last Release to drop to 0.
TEST_F(PdeFactory, NullInstancesCountZero) {
  auto instance = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(nullptr, factoryID, pdeType));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ((*instance)->AddRef(nullptr), 0u);
  EXPECT_EQ((*instance)->Release(nullptr), 0u);
  EXPECT_EQ((*instance)->Release(instance), 0u);
}

// The whole life of the pane as the print dialog drives it leaves no object alive.
TEST(PdeLife, AfterTerminateAndReleaseNothingIsLeft) {
  const std::string ppd = PPDNamed(kModel);
  // Counted before the session and the dialog exist. The inner block ends their lives before the
  // second count, so their own objects don't show as leaks.
  const long before = mactest::LiveObjects();
  {
    Session s(&ppd);
    mactest::PrintDialog d(BuiltBundle().string());
    ASSERT_EQ(d.Show(s.session), noErr);
    EXPECT_EQ(d.creator, static_cast<OSType>('ovk '));
    EXPECT_EQ(d.kind, "org.mfpsuite.pde.print-mode.QTR-5160_5165");
    EXPECT_EQ(d.title, "Job Options");
    EXPECT_EQ(d.maxH, 460u);
    EXPECT_EQ(d.maxV, 230u);
    // Item 3 of the print mode is Private; turning the run loop lets the scheduled update enable
    // the number field before the ticket is written.
    d.Choose(5, 3);
    d.Turn();
    EXPECT_EQ(d.Sync(s.session, false), noErr);
    std::vector<std::pair<std::string, std::string>> lines;
    EXPECT_EQ(d.Summary(lines), noErr);
    EXPECT_EQ(d.Close(), noErr);
    EXPECT_EQ(d.Terminate(), noErr);
    d.Release();
    // Fourteen keys: the print mode, five number digits, the department switch, five code digits,
    // blank pages and thin lines. It is read here because the session's end releases the ticket
    // that owns the dictionary.
    EXPECT_EQ(CFDictionaryGetCount(s.ppdDict), 14);
  }
  EXPECT_EQ(mactest::LiveObjects(), before);
  EXPECT_EQ(mactest::LiveTickets(), 0);
}

}  // namespace
