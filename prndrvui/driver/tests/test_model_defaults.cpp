// The model defaults on an installed test printer: the shipped default profile, the
// device-options file read through the date-and-time picker library's XML reader, and the handlers of the
// configuration and drawer pages taking the options into their states.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_fixture.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "prndriver/uicontext.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/inifile.h"

namespace {

using namespace drvtest;

struct Log {
  std::vector<std::string> events;
  int profile_loads = 0;
};

// A profile reader: [ValidProfile] Valid, and the black-and-white keys of section [BW].
class ProfileDouble : public CProfileHandler {
 public:
  explicit ProfileDouble(Log* log) : log_(log) {}
  int IsValidProfile(const std::u16string& path) override {
    return GetPrivateProfileIntW(u"ValidProfile", u"Valid", 0, path.c_str()) != 0;
  }
  void LoadProfile(const std::u16string& path, UIContext* c) override {
    ++log_->profile_loads;
    c->BwHalfTone = static_cast<int32_t>(GetPrivateProfileIntW(u"BW", u"BW Half Tone", 0, path.c_str()));
    c->BwUseBlack = static_cast<int32_t>(GetPrivateProfileIntW(u"BW", u"BW Use Black", 0, path.c_str()));
    c->BwDistinguishThinLines =
        static_cast<int32_t>(GetPrivateProfileIntW(u"BW", u"BW Distinguish Thin Lines", 0, path.c_str()));
    c->BwSmoothing = static_cast<int32_t>(GetPrivateProfileIntW(u"BW", u"Smoothing", 0, path.c_str()));
  }
  void SelectSavedWatermark(const std::u16string&, UIContext*) override {}

 private:
  Log* log_;
};

// The configuration and drawer handlers: their state shows the device option they read.
class OptionHandler : public CInterfaceHandler {
 public:
  OptionHandler(int page, CMediator* m, Log* log) : CInterfaceHandler(DecimalText(page), m), log_(log) {}
  BOOL LoadFromDevmode() override {
    log_->events.push_back("load " + plat::ToUtf8(page_id));
    const auto& config = context->DeviceInfo->config;
    uint32_t v = 0;
    std::memcpy(&v, config.data() + (page_id == u"155" ? 284 : 280), 4);  // upper tray paper; memory
    auto s = std::make_unique<CEditState>();
    s->SetValue(u"E" + DecimalText(static_cast<int>(v)));
    mediator->GetStateStore().SetState(page_id == u"155" ? u"3902" : u"3901", s.get());
    return TRUE;
  }

 private:
  Log* log_;
};

class DefaultsServices : public CDriverMediatorServices {
 public:
  Log log;
  HMODULE last_library = nullptr;
  int frees = 0;
  std::unique_ptr<CProfileHandler> CreateProfileHandler() override { return std::make_unique<ProfileDouble>(&log); }
  CInterfaceHandler* CreateInterfaceHandler(int page, CMediator& m) override {
    return page == 155 || page == 109 ? new OptionHandler(page, &m, &log) : nullptr;
  }
  int OpenDeviceOptionsXml(HANDLE printer, HMODULE* library, CMediator* mediator) override {
    const int r = CDriverMediatorServices::OpenDeviceOptionsXml(printer, library, mediator);
    last_library = *library;
    return r;
  }
  void FreeLibrary(HMODULE module) override {
    ++frees;
    CDriverMediatorServices::FreeLibrary(module);
  }
};

const char kProfile[] =
    "[ValidProfile]\r\nValid=1\r\n"
    "[18050]\r\n18050=E0002C\r\n"
    "[2124]\r\n2124=E1\r\n"
    "[3800]\r\n3800=\r\n"
    "[18089]\r\n18089=E12\r\n"
    "[BW]\r\nBW Half Tone=3\r\nBW Use Black=1\r\nBW Distinguish Thin Lines=0\r\nSmoothing=1\r\n";

std::string Options(int valid) {
  return "<Options><Valid>" + std::to_string(valid) +
         "</Valid><MemSize>256</MemSize><EnableSNMP>2</EnableSNMP><OverrideDriverPaperSettings>1"
         "</OverrideDriverPaperSettings><UpperPaperE>9</UpperPaperE><UpperPaperJ>272</UpperPaperJ>"
         "<BypassPaper>5</BypassPaper><LCFMedia>4</LCFMedia><ADUunit>1</ADUunit></Options>";
}

class ModelDefaults : public ContextTest {
 protected:
  CMediator& Build(int valid = 1, const char* lcid = "1033") {
    Pieces p;
    p.model_file = "defaults.model";
    auto b = ContextPrinter(p);
    b.DependentFile(u"prndrveu.bin", mfptest::FileContent::Bytes(ModelBytes("defaults.model")));
    b.DependentFile(u"prndrvpr.gps", mfptest::FileContent::Text(kProfile));
    b.DependentFile(u"prndrvval.xml", mfptest::FileContent::Text(Options(valid)));
    InstallAndOpen(b);
    plat::SetMachineSetting("LCID", plat::FromUtf8(lcid));
    mediator_ = std::make_unique<CMediator>(&services);
    mediator_->Init(printer_);
    return *mediator_;
  }
  CDriverDefaultValues& Defaults() { return *DriverDefaults(mediator_.get()); }
  uint32_t Config(std::size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, Defaults().device_config.data() + offset, 4);
    return v;
  }
  DeviceInfo Info() {
    DeviceInfo info{};
    std::memcpy(&info, Defaults().device_info.data(), sizeof info);
    return info;
  }
  std::u16string DefaultOf(const char16_t* id) { return mediator_->GetDataLayer()->GetControlInfo(id)->default_value; }
  DefaultsServices services;
};

TEST_F(ModelDefaults, DeviceOptionsFillTheDefaultsBlockAndTheDrawerStates) {
  Build();
  EXPECT_EQ(Info().MemoryMB, 256u);
  EXPECT_EQ(Config(280), 262144u);
  EXPECT_EQ(Info().SnmpEnabled, 0);  // 2 is no flag
  EXPECT_EQ(Info().OverrideSource, 1);
  EXPECT_EQ(Config(284), 9u);  // region 0 reads UpperPaperE
  EXPECT_EQ(Config(288), 5u);  // bypass
  EXPECT_EQ(Config(332), 4u);  // large-capacity feeder media
  EXPECT_EQ(Config(340), 1u);
  EXPECT_EQ(Info().ConfigPointer, 0u);
  // The drawer page loads before the configuration page; their states became the defaults.
  EXPECT_EQ(services.log.events, (std::vector<std::string>{"load 155", "load 109"}));
  EXPECT_EQ(DefaultOf(u"3902"), u"E9");
  EXPECT_EQ(DefaultOf(u"3901"), u"E262144");
  EXPECT_EQ(services.frees, 1);
}

TEST_F(ModelDefaults, RegionTwoReadsTheJapaneseAndEuropeanPaperKeys) {
  Build(1, "2057");
  EXPECT_EQ(mediator_->GetRegion(), 2);
  EXPECT_EQ(Config(284), 272u);
}

TEST_F(ModelDefaults, OptionsThatAreNotValidReadNothingAndFreeTheLibrary) {
  Build(0);
  EXPECT_NE(services.last_library, nullptr);
  EXPECT_EQ(services.frees, 1);
  EXPECT_EQ(Info().MemoryMB, 128u);  // the factory default stays
  EXPECT_TRUE(services.log.events.empty());
}

TEST_F(ModelDefaults, ProfileSetsTheDefaultsOfItsControlsAndTheBlackAndWhiteFields) {
  Build();
  EXPECT_EQ(services.log.profile_loads, 1);
  EXPECT_EQ(DefaultOf(u"18050"), u"E0002C");
  EXPECT_EQ(mediator_->GetState(u"18050")->Value(), u"E0002C");
  EXPECT_EQ(DefaultOf(u"2124"), u"E0");  // profile flag 0
  EXPECT_EQ(DefaultOf(u"3800"), u"E0");  // an empty profile value changes nothing
  EXPECT_EQ(DefaultOf(u"18089"), u"E12");
  ConstPrivateDevmode pd = Defaults().devmode.Private();
  EXPECT_EQ(pd.Halftone(), 3u);
  EXPECT_EQ(pd.ImageQualityFlags() & 7, 1 | 4);
  const auto area = pd.ControlSnapshot();
  EXPECT_STREQ(reinterpret_cast<const char*>(area.data()), "18050,E0002C,1003,E211,2124,E0,");
  // Restoring the Effect page brings the profile's watermark back.
  mediator_->GetState(u"18089")->SetValue(u"E21");
  mediator_->GetStateStore().RestoreDefaults(u"106");
  EXPECT_EQ(mediator_->GetState(u"18089")->Value(), u"E12");
}

// ---- the control-state snapshot

TEST_F(ModelDefaults, AdjustAllStatesAppliesTheSnapshotThatFitsTheModel) {
  Build();
  DevmodeBuffer dm;
  dm.bytes = Defaults().devmode.bytes;
  UIContext context;
  context.PrivateDevmode = dm.PrivateBytes();
  auto area = dm.Private().ControlSnapshot();
  struct Case {
    const char* snapshot;
    const char16_t* s18050;
    const char16_t* s2124;
  } cases[] = {
      {"18050,E0010S2,", u"E0010S2", u"E0"},           // four characters before "S": four items
      {"18050,E00100S2,2124,E1,", u"E0002C", u"E1"},   // five: the default
      {",,2124,E1,,18050,E1000C,", u"E1000C", u"E1"},  // runs of commas cut once
      {"2124,E1,18050", u"E0002C", u"E1"},             // a trailing list id: the default
      {"18050,E0010S2,2124", u"E0010S2", u""},         // a trailing check box id: empty
      {"4242,E1,2124,E1,", u"E0002C", u"E1"},          // a pair without a stored state is skipped
  };
  for (const auto& c : cases) {
    std::memset(area.data(), 0, area.size());
    std::memcpy(area.data(), c.snapshot, std::strlen(c.snapshot));
    mediator_->GetState(u"18050")->SetValue(u"E0002C");
    mediator_->GetState(u"2124")->SetValue(u"E0");
    EXPECT_EQ(mediator_->AdjustAllStates(&context), 1);
    EXPECT_EQ(mediator_->GetState(u"18050")->Value(), c.s18050) << c.snapshot;
    EXPECT_EQ(mediator_->GetState(u"2124")->Value(), c.s2124) << c.snapshot;
    EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](BYTE b) { return b == 0; }));
  }
  // A second call finds the field empty and applies nothing.
  mediator_->GetState(u"2124")->SetValue(u"E0");
  mediator_->AdjustAllStates(&context);
  EXPECT_EQ(mediator_->GetState(u"2124")->Value(), u"E0");
}

}  // namespace
