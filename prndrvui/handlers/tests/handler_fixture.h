// Fixture of the feature-handler tests: a printer with the handler model (colour or
// monochrome), its mediator built with the driver's services, and a context on a device mode
// that starts as the factory default.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver_fixture.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"

namespace hdltest {

using namespace drvtest;

// The driver fixture's printer with a model of this folder, its texts changed by `edits`.
inline mfptest::PrinterBuilder HandlerPrinter(const std::string& model, std::u16string name = u"P1",
                                              const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  Pieces p;
  p.model = false;
  p.resources = false;
  mfptest::PrinterBuilder b = ContextPrinter(p, std::move(name));
  b.DependentFile(u"prnres.dll", BuiltLibrary("prnres_handlers_test"));
  const std::vector<BYTE> bytes = ModelBytesOfFile(std::string(HANDLERS_TEST_DATA) + "/" + model, edits);
  // The same model for the first region and the others.
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(bytes));
  b.DependentFile(u"prndrveu.bin", mfptest::FileContent::Bytes(bytes));
  return b;
}

class HandlerTest : public ContextTest {
 protected:
  void TearDown() override {
    FreeUIContext(context_);
    context_ = nullptr;
    ContextTest::TearDown();
  }
  // The mediator of a printer with the given model description, and a context on `dm_`.
  CMediator& Start(const std::string& model = "handlers.model") {
    CMediator& m = Mediator(HandlerPrinter(model));
    if (CDriverDefaultValues* d = DriverDefaults(&m)) dm_ = d->devmode;
    context_ = CreateUIContext(printer_, printer_, dm_.Public(), dm_.PrivateBytes(), &m);
    EXPECT_NE(nullptr, context_);
    m.AttachContext(context_);
    return m;
  }
  CInterfaceHandler* Handler(int page) { return mediator_->GetInterfaceHandler(page); }
  std::u16string State(int id) {
    CState* s = mediator_->GetState(DecimalText(id));
    return s ? s->Value() : u"<none>";
  }
  void SetState(int id, std::u16string_view text) {
    CState* s = mediator_->GetState(DecimalText(id));
    ASSERT_NE(nullptr, s) << id;
    s->SetValue(text);
  }
  PrivateDevmode Private() { return dm_.Private(); }
  // The 16-bit field at a private offset.
  std::int16_t Word(std::size_t offset) {
    std::int16_t v;
    std::memcpy(&v, dm_.PrivateBytes() + offset, sizeof v);
    return v;
  }
  DEVMODEW* Public() { return dm_.Public(); }

  DevmodeBuffer dm_;
  UIContext* context_ = nullptr;
};

}  // namespace hdltest
