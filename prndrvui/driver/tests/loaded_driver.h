// Fixture of the tests of the loaded driver: the sheet printer installed and opened, the
// deliverable "prndrvui" loaded by name, and a document sheet's INIT and DESTROY through its
// export over a property-sheet service that accepts every page.
#pragma once

#include <memory>

#include "mfptest/libraries.h"
#include "sheet_fixture.h"
#include "win/compstui.h"
#include "win/winddiui.h"

namespace drvtest {

class LoadedDriverTest : public SheetFixture {
 protected:
  void SetUp() override {
    SheetFixture::SetUp();
    InstallAndOpen(SheetPrinter());
    library_ = std::make_unique<mfptest::LoadedLibrary>("prndrvui");
  }
  void TearDown() override {
    library_.reset();
    SheetFixture::TearDown();
  }
  template <class F>
  F Fn(const char* name) {
    return library_->Fn<F>(name);
  }
  // INIT of a document sheet for the open printer named `name`, with `out_size` bytes at `out`,
  // then DESTROY when a sheet was made; INIT's answer.
  LONG InitDocumentSheet(LPWSTR name, DEVMODEW* out, DWORD out_size) {
    auto sheets = Fn<LONG (*)(PPROPSHEETUI_INFO, LPARAM)>("DrvDocumentPropertySheets");
    if (!sheets) return 0;
    DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer_, name, nullptr, out, out_size, DM_PROMPT | DM_COPY | DM_MODIFY};
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Reason = PROPSHEETUI_REASON_INIT;
    info.hComPropSheet = reinterpret_cast<HANDLE>(0x5);
    info.pfnComPropSheet = AcceptingService;
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    const LONG r = sheets(&info, 0);
    if (info.UserData) {
      info.Reason = PROPSHEETUI_REASON_DESTROY;
      sheets(&info, 0);
    }
    return r;
  }
  std::unique_ptr<mfptest::LoadedLibrary> library_;

 private:
  static LONG_PTR AcceptingService(HANDLE, UINT function, LPARAM, LPARAM) {
    static LONG_PTR next = 0x100;
    return function == CPSFUNC_ADD_PROPSHEETPAGEW ? ++next : 0;
  }
};

}  // namespace drvtest
