// The deliverable's entry points as the spooler finds them: by name in the loaded library.
#include <gtest/gtest.h>

#include "afx/afxwin.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "win/compstui.h"
#include "win/libloaderapi.h"
#include "win/winddiui.h"

namespace {

// Loads the library by file name from the system directory and resolves each entry point with
// GetProcAddress, so a lost or renamed export fails here. The module handle is shared by the tests
// and stays valid from SetUp until TearDown frees it.
class EntryExportsTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    mfptest::InstallLibrary("prndrvui", u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"prndrvui.dll");
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    // TearDown also runs when SetUp's assertion failed, so the handle may be null here.
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  template <class F>
  F Fn(const char* name) {
    // The cast is unchecked: F must match the export's real signature.
    auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
    // ASSERT_NE needs a void function, so a missing export comes back as null and the caller must
    // test it before calling.
    EXPECT_NE(nullptr, f) << name;
    return f;
  }
  HMODULE module_ = nullptr;
};

TEST_F(EntryExportsTest, FixedAnswersAndTheSizeQuery) {
  auto advanced = Fn<LONG (*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW)>("DrvAdvancedDocumentProperties");
  auto query = Fn<BOOL (*)(PDEVQUERYPRINT_INFO)>("DevQueryPrintEx");
  auto upgrade = Fn<BOOL (*)(DWORD, LPBYTE)>("DrvUpgradePrinter");
  auto sheets = Fn<LONG (*)(PPROPSHEETUI_INFO, LPARAM)>("DrvDocumentPropertySheets");
  auto device = Fn<LONG (*)(PPROPSHEETUI_INFO, LPARAM)>("DrvDevicePropertySheets");
  auto entry = Fn<BOOL (*)(HINSTANCE, DWORD, LPVOID)>("DllMain");
  ASSERT_TRUE(advanced && query && upgrade && sheets && device && entry);
  EXPECT_EQ(10, advanced(nullptr, nullptr, nullptr, nullptr, nullptr));
  DEVQUERYPRINT_INFO q{sizeof q, 1, nullptr, nullptr, nullptr, 0, 0};
  EXPECT_TRUE(query(&q));
  EXPECT_TRUE(upgrade(1, nullptr));
  // With cbOut starting at 0 and no sheet info passed, the 4088 checked below must come from the
  // call, both as its result and in the header.
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, nullptr, nullptr, nullptr, nullptr, 0, 0};
  EXPECT_EQ(4088, sheets(nullptr, reinterpret_cast<LPARAM>(&h)));
  EXPECT_EQ(4088u, h.cbOut);
  EXPECT_EQ(0, device(nullptr, 0));
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
    EXPECT_TRUE(entry(module_, reason, nullptr)) << reason;
  // 7 lies outside the four defined reasons, 0 to 3.
  EXPECT_FALSE(entry(module_, 7, nullptr));
}

// The library's application object is bound to the library's module when it is loaded.
TEST_F(EntryExportsTest, TheApplicationBelongsToTheLoadedLibrary) {
  // DllMain's address serves only to pick out the module state of the library containing it.
  AFX_MODULE_STATE* state = AfxModuleStateOf(reinterpret_cast<const void*>(GetProcAddress(module_, "DllMain")));
  ASSERT_NE(nullptr, state);
  EXPECT_TRUE(state->m_bDll);
  ASSERT_NE(nullptr, state->m_pCurrentWinApp);
  EXPECT_EQ(module_, state->m_pCurrentWinApp->m_hInstance);
  EXPECT_EQ(module_, state->m_hCurrentInstanceHandle);
  EXPECT_NE(AfxGetModuleState(), state) << "the program's own state is another";
}

}  // namespace
