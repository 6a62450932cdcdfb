// Test doubles of the mediator's neighbours: services that find the model data file in a
// folder, and observers and a preview watcher that record what the rule pass pushes.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "mfptest/root.h"
#include "plat/unicode.h"
#include "prnengine/mediator.h"

namespace enginetest {

struct Log {
  std::vector<std::pair<std::u16string, std::u16string>> pushes;  // control id, state text
  int refreshes = 0;
  std::vector<std::u16string> created;  // type codes of the observers made
};

class RecordingObserver : public CObserver {
 public:
  RecordingObserver(std::u16string type, Log* log) : type_(std::move(type)), log_(log) {}
  CState* CreateStateFromControl() override {
    own_state = CreateStateForType(type_);
    own_state->SetValue(text_.empty() && description ? description->default_value : text_);
    return own_state.get();
  }
  std::u16string GetControlValue() override { return value_; }
  bool Update(CState* state, int) override {
    log_->pushes.emplace_back(GetId(), state ? state->Value() : u"(null)");
    if (state) text_ = state->Value();
    return true;
  }
  bool OnCommand(WPARAM, LPARAM) override { return true; }
  // What the user does to the control.
  void SetUserState(std::u16string text, std::u16string value = {}) {
    text_ = std::move(text);
    value_ = std::move(value);
  }

 private:
  std::u16string type_;
  Log* log_;
  std::u16string text_, value_;
};

class RecordingPreview : public COPreviewWindow {
 public:
  explicit RecordingPreview(Log* log) : log_(log) {}
  void Refresh(CObserver*) override { ++log_->refreshes; }

 private:
  Log* log_;
};

// A defaults block whose device mode cannot be built.
class FailingDefaults : public CInterfaceDataDefaultValues {
 public:
  int BuildDefaultDevmode() override { return 0; }
};

class CountingHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
};

// The driver's files are the files of one folder of the test root ("C:\Drivers"); language,
// libraries and neighbours are the test's.
class TestServices : public CMediatorServices {
 public:
  std::filesystem::path folder;  // its host path
  LANGID lang = 0x0409;
  bool with_resources = true;
  bool with_observers = true;
  bool failing_defaults = false;
  Log log;
  int loads = 0, frees = 0;
  std::vector<std::u16string> messages;
  std::vector<std::uint8_t> custom_sizes;  // the printer's "CustomSizes"

  std::u16string FindDriverFile(HANDLE, std::u16string_view name) override {
    if (name == u"prnres.dll" && !with_resources) return {};
    if (!std::filesystem::exists(folder / plat::ToUtf8(name))) return {};
    return u"C:\\Drivers\\" + std::u16string(name);
  }
  HMODULE LoadLibrary(std::u16string_view) override {
    ++loads;
    return reinterpret_cast<HMODULE>(this);
  }
  void FreeLibrary(HMODULE) override { ++frees; }
  LANGID GetUserDefaultLangID() override { return lang; }
  std::vector<std::uint8_t> ReadCustomSizes(HANDLE) override { return custom_sizes; }
  void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
  CObserver* CreateObserver(std::u16string_view type) override {
    if (!with_observers) return nullptr;
    log.created.emplace_back(type);
    return new RecordingObserver(std::u16string(type), &log);
  }
  COPreviewWindow* CreatePreviewWindow() override { return new RecordingPreview(&log); }
  CInterfaceDataDefaultValues* CreateDefaultValues(CMediator&) override {
    return failing_defaults ? new FailingDefaults() : nullptr;
  }
  CInterfaceHandler* CreateInterfaceHandler(int page_id, CMediator& m) override {
    return new CountingHandler(DecimalText(page_id), &m);
  }

  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// A folder of driver files per test: the fixture under the three region names (each with its
// own first title) and a resource library.
class DriverFolder : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    services.folder = Host("drive_c/Drivers");
    std::filesystem::create_directories(services.folder);
    auto desc = FixtureDesc();
    for (const char* region : {"uc", "eu", "jp"}) {
      desc.titles[0] = std::string("Fixture ") + region;
      services.WriteFile(std::string("prndrv") + region + ".bin", modelgen::Encode(desc));
    }
    services.WriteFile("prnres.dll", {0});
  }

  // Builds a mediator and forgets what Init pushed.
  std::unique_ptr<CMediator> Build() {
    auto m = std::make_unique<CMediator>(&services);
    EXPECT_EQ(m->Init(nullptr), 1);
    services.log.pushes.clear();
    services.log.refreshes = 0;
    return m;
  }
  RecordingObserver* Observer(CMediator& m, const char16_t* id) {
    return dynamic_cast<RecordingObserver*>(m.FindObserver(id));
  }
  // The user changes a control: the observer stores its state and runs the rules.
  void Change(CMediator& m, const char16_t* id, const char16_t* text, const char16_t* value = u"") {
    RecordingObserver* o = Observer(m, id);
    ASSERT_NE(o, nullptr);
    o->SetUserState(text, value);
    if (m.GetStateStore().StoreObserverState(*o)) m.GetStateStore().ApplyRules(*o, 1);
  }
  std::u16string StateOf(CMediator& m, const char16_t* id) {
    CState* s = m.GetState(id);
    return s ? s->Value() : u"(none)";
  }

  TestServices services;
};

}  // namespace enginetest
