// Any bytes as a settings profile: the validity check, the whole load over a mediator with
// controls of every kind the load treats apart (the print mode, the paper source and a drawer,
// the watermark and overlay combo boxes, edits and lists), the watermark selection, the overlay
// name and the margins; then a save and a load of what it wrote. State texts of any length and
// alphabet must be read safely by the engine and the observers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../fuzz_root.h"
#include "modelgen/modelgen.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnpreview/profile.h"
#include "prndriver/mediator_services.h"

namespace {

CMediator& Mediator() {
  static CMediator* mediator = [] {
    fuzzroot::Profile("profile_reader");
    auto* m = new CMediator(&DriverMediatorServices());
    m->Init(nullptr);
    modelgen::ModelDesc desc;
    std::string error;
    modelgen::ParseModel(
        "title 1 Fuzz\n"
        "paper 600,600 4001 1 2159 2794 5100 6600 100 110 120 130 Letter\n"
        "paper 600,600 4002 9 2100 2970 4960 7014 10 20 30 40 A4\n"
        "media p1 Plain\n"
        "tab 101 Basic\n"
        "control 18050 CMB default=E21 values=4006:9,4001:1 profile=1\n"
        "control 18051 CMB default=E2111 values=4011:256,4012:257,4013:259,4014:260 profile=1\n"
        "control 2120 RDB default=E1 profile=1\n"
        "control 2126 CHK default=E0 profile=1\n"
        "control 1003 LST default=E211 values=4101:1,4102:3 profile=1\n"
        "tab 102 Print job\n"
        "control 18693 CMB default=E21111 values=4801:1,4802:2,4803:3,4805:5,4809:9 profile=1\n"
        "tab 149 Others\n"
        "control 1006 EDT default=E profile=1\n"
        "control 18049 EDT default=E100 min=25 max=400 profile=1\n"
        "tab 158 Effect panel\n"
        "control 18089 DCMB default=E2C values=4391:0 profile=1\n"
        "control 18005 DCMB default=E2C values=4057:0\n"
        "tab 155 Drawers\n"
        "control 2207 CMB default=E211 values=4001:1,4002:9,4270:270 profile=1\n",
        desc, error);
    const auto bytes = modelgen::Encode(desc);
    m->GetDataLayer()->LoadFromBytes(bytes.data(), bytes.size());
    m->CreateObserverGroups();
    for (int tab : {101, 102, 149, 158, 155}) m->CreateObservers(tab, nullptr);
    m->LoadModelDefaults(nullptr);
    m->CreateInterfaceHandlers();
    return m;
  }();
  return *mediator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMediator& m = Mediator();
  static const std::filesystem::path host = fuzzroot::Profile("profile_reader") / "p.gps";
  const std::u16string path = u"C:\\Users\\tester\\p.gps";
  {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  DevmodeBuffer devmode;
  auto context = std::make_unique<UIContext>();
  context->Mediator = &m;
  context->PublicDevmode = devmode.Public();
  context->PrivateDevmode = devmode.PrivateBytes();
  context->DriverBlock = context->PrivateDevmode + kDriverBlockOffset;
  context->WatermarkList = std::make_unique<BYTE[]>(3 * kWatermarkRecordSize);
  context->WatermarkCapacity = 3;
  context->WatermarkCount = 2;
  std::memcpy(context->WatermarkList.get() + kWatermarkRecordSize + 4, u"Draft", 10);
  context->ColorSettings[1].InUse = 1;

  CDriverProfileHandler profile;
  profile.IsValidProfile(path);
  profile.LoadProfile(path, context.get());
  profile.SelectSavedWatermark(path, context.get());
  profile.LoadOverlayName(path, context.get());
  std::int16_t margins[5] = {};
  profile.ReadCustomMargins(&margins[0], &margins[1], &margins[2], &margins[3], &margins[4], path);
  // What the load made of the file saves and loads again.
  if (profile.SaveProfile(context.get(), path)) {
    if (!profile.IsValidProfile(path)) std::abort();
    profile.LoadProfile(path, context.get());
  }
  // Back to the model's states for the next input.
  m.LoadModelDefaults(nullptr);
  return 0;
}
