// Mediator services for a provider or mediator without a printer (fuzz targets, the bench):
// the model is one file of the system root, every context is a bare one bound to the device
// mode, the current device mode is the factory default and the private part always passes.
#pragma once

#include <cstring>
#include <string>

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"

class CBareContextServices : public CDriverMediatorServices {
 public:
  // `model_path`: the Windows path of the model file, empty for none.
  explicit CBareContextServices(std::u16string model_path = {}) : model_path_(std::move(model_path)) {}
  std::u16string FindDriverFile(HANDLE, std::u16string_view name) override {
    return name.ends_with(u".bin") ? model_path_ : std::u16string();
  }
  UIContext* CreateUIContext(HANDLE, HANDLE, DEVMODEW* public_part, BYTE* private_part, CMediator* m) override {
    auto* c = new UIContext();
    c->PublicDevmode = public_part;
    c->PrivateDevmode = private_part;
    c->DriverBlock = private_part + kDriverBlockOffset;
    c->Mediator = m;
    return c;
  }
  void FreeUIContext(UIContext* c) override { delete c; }
  int GetCurrentOrDefaultDevmode(HANDLE, DEVMODEW* public_out, BYTE* private_out, CMediator* m) override {
    CDriverDefaultValues* d = DriverDefaults(m);
    if (!d) return 0;
    std::memcpy(public_out, d->devmode.bytes.data(), kPublicDevmodeSize);
    std::memcpy(private_out, d->devmode.PrivateBytes(), kPrivateDevmodeSize);
    return 1;
  }
  int ValidatePrivateDevmode(HANDLE, const BYTE*) override { return 1; }
  std::u16string GetUserWorkFolder(HANDLE) override { return u"C:\\Users\\tester\\Korvath\\QTR-5165\\PS3"; }

 private:
  std::u16string model_path_;
};
