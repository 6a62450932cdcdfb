// Command targets enabled for automation answer with a dispatch interface of an empty map.
#include <gtest/gtest.h>

#include "afx/afxwin.h"
#include "mfptest/root.h"
#include "win/oaidl.h"

namespace {

// Checks that a CCmdTarget with automation enabled hands out an IDispatch that answers identity
// queries but resolves no name and invokes no member. CLoginTarget supplies an empty dispatch map
// and an interface map with the one IDispatch entry, and the test counts its references by hand.
class CLoginTarget : public CCmdTarget {
 public:
  CLoginTarget() { EnableAutomation(); }
  DECLARE_DISPATCH_MAP()
  DECLARE_INTERFACE_MAP()
};

BEGIN_DISPATCH_MAP(CLoginTarget, CCmdTarget)
END_DISPATCH_MAP()
BEGIN_INTERFACE_MAP(CLoginTarget, CCmdTarget)
INTERFACE_PART(CLoginTarget, IID_IDispatch, Dispatch)
END_INTERFACE_MAP()

TEST(AfxAutomation, AnEnabledTargetKnowsNoNamesAndNoMembers) {
  CCmdTarget plain;
  EXPECT_EQ(nullptr, plain.GetIDispatch(FALSE));

  CLoginTarget target;
  IDispatch* d = target.GetIDispatch(TRUE);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(d, target.GetIDispatch(FALSE));
  void* same = nullptr;
  ASSERT_EQ(S_OK, d->QueryInterface(IID_IUnknown, &same));
  EXPECT_EQ(static_cast<IUnknown*>(d), same);
  d->Release();
  // Starts non-null so that the check below proves a failed query clears the pointer; count and id
  // are preset for the same reason.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, d->QueryInterface(IID_ITypeInfo, &none));
  EXPECT_EQ(nullptr, none);

  UINT count = 7;
  EXPECT_EQ(S_OK, d->GetTypeInfoCount(&count));
  EXPECT_EQ(0u, count);
  char16_t name[] = u"Login";
  LPOLESTR names[] = {name};
  DISPID id = 5;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, d->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);
  DISPPARAMS none_params{};
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none_params, nullptr, nullptr, nullptr));
  // The object's life is its owner's: releasing every reference leaves it usable.
  d->Release();
  // GetIDispatch(TRUE) took one reference, already given back above, so this release goes beyond
  // what the test holds.
  d->Release();
  EXPECT_EQ(S_OK, target.GetIDispatch(FALSE)->GetTypeInfoCount(&count));
}

}  // namespace
