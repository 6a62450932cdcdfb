// Fixture of the page tests: the pages model in a driver folder, the pages' resource library
// as "prnres.dll", handler doubles, and headless pages made from its templates that bind
// their tab's observers and route their commands as the property pages do.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../doubles.h"
#include "image_list_double.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/driver_defaults.h"
#include "prnengine/observers.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace enginetest {

struct HandlerLog {
  std::vector<std::pair<std::u16string, WORD>> notifications;
  std::vector<std::u16string> edits;
  std::vector<std::pair<std::u16string, std::u16string>> forwarded;  // id, state text
};

// One handler double for every page: two run-time entries for 18050 (values 700 and 701).
class PageHandler : public CTabPaperInterfaceHandler {
 public:
  PageHandler(std::u16string page, CMediator* m, HandlerLog* log)
      : CTabPaperInterfaceHandler(std::move(page), m), log_(log) {}
  void OnControlNotify(const std::u16string& id, WORD code) override { log_->notifications.emplace_back(id, code); }
  BOOL OnEditUpdated(const std::u16string& id) override {
    log_->edits.push_back(id);
    return TRUE;
  }
  void GetDynamicItems(const std::u16string& id, std::vector<std::u16string>& items, int& selected, int model_count,
                       int value) override {
    if (id != u"18050") return;
    items = {u"Run A", u"Run B"};
    if (value == 700 || value == 701) selected = model_count + value - 700;
  }
  int DynamicIndexToValue(int index, int model_count) override {
    const int entry = index - model_count;
    return entry == 0 || entry == 1 ? 700 + entry : -1;
  }
  void ForwardStateToDialog(const std::u16string& id, CState& state) override {
    log_->forwarded.emplace_back(id, state.Value());
  }

 private:
  HandlerLog* log_;
};

class PageServices : public TestServices {
 public:
  HandlerLog handlers;
  std::u16string FindDriverFile(HANDLE printer, std::u16string_view name) override {
    if (name == u"prnres.dll") return u"prnres.dll";
    return TestServices::FindDriverFile(printer, name);
  }
  HMODULE LoadLibrary(std::u16string_view) override {
    ++loads;
    return ::LoadLibraryW(u"prnres.dll");
  }
  void FreeLibrary(HMODULE m) override {
    ++frees;
    if (m) ::FreeLibrary(m);
  }
  CInterfaceHandler* CreateInterfaceHandler(int page, CMediator& m) override {
    return new PageHandler(DecimalText(page), &m, &handlers);
  }
  void DisableDeviceOptionControls(UIContext* context) override { ::DisableDeviceOptionControls(context); }
};

class PagesTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    ASSERT_FALSE(mfptest::InstallLibrary("prnengine_pages_res", u"C:\\Windows\\System32", u"prnres.dll").empty());
    services.with_observers = false;  // the engine's own kinds
    services.folder = Host("drive_c/Drivers");
    std::filesystem::create_directories(services.folder);
    modelgen::ModelDesc desc;
    std::string error;
    ASSERT_TRUE(modelgen::ParseModel(ReadText(std::string(ENGINE_TEST_DATA) + "/pages.model"), desc, error)) << error;
    services.WriteFile("prndrvuc.bin", modelgen::Encode(desc));
    mediator = std::make_unique<CMediator>(&services);
    mediator->Init(nullptr);
  }
  void TearDown() override {
    for (auto& [tab, page] : pages_)
      if (IsWindow(page.window)) DestroyWindow(page.window);
    pages_.clear();
    if (frame_) DestroyWindow(frame_);
    mediator.reset();
    ReleaseImageListBoxes();
    TestRoot::TearDown();
  }

  struct Page {
    CMediator* mediator = nullptr;
    int tab = 0;
    CObserverGroup* group = nullptr;
    HWND window = nullptr;
    ImageListBoxAccess* list = nullptr;
  };

  // A page of template `tab`: it takes its group, becomes the group's page window and binds
  // the tab's observers in its WM_INITDIALOG; its commands go to the group.
  HWND OpenPage(int tab) {
    Page& p = pages_[tab];
    p.mediator = mediator.get();
    p.tab = tab;
    p.window = CreateDialogParamW(mediator->GetResourceLibrary(), MAKEINTRESOURCEW(tab), Frame(), &PageProc,
                                  reinterpret_cast<LPARAM>(&p));
    EXPECT_NE(p.window, nullptr) << tab;
    return p.window;
  }
  ImageListBoxAccess* ListOf(int tab) { return pages_[tab].list; }
  // The top-level window the pages sit in, as in a property sheet.
  HWND Frame() {
    if (!frame_)
      frame_ = CreateWindowExW(0, u"Static", u"Sheet", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    return frame_;
  }

  CState* State(const char16_t* id) { return mediator->GetState(id); }
  std::u16string StateText(const char16_t* id) {
    CState* s = State(id);
    return s ? s->Value() : u"(none)";
  }
  // Pushes `text` into the control's observer, as a rule pass does.
  void Push(const char16_t* id, const char16_t* text) {
    auto s = CreateStateForType(mediator->GetDataLayer()->GetControlTypeCode(id));
    s->SetValue(text);
    EXPECT_EQ(mediator->UpdateObserver(id, s.get()), 1) << plat::ToUtf8(id);
  }
  template <class T>
  T* ObserverOf(const char16_t* id) {
    return dynamic_cast<T*>(mediator->FindObserver(id));
  }

  PageServices services;
  std::unique_ptr<CMediator> mediator;

 private:
  static INT_PTR CALLBACK PageProc(HWND dlg, UINT message, WPARAM w, LPARAM l) {
    auto* p = reinterpret_cast<Page*>(GetWindowLongPtrW(dlg, GWLP_USERDATA));
    switch (message) {
      case WM_INITDIALOG: {
        p = reinterpret_cast<Page*>(l);
        SetWindowLongPtrW(dlg, GWLP_USERDATA, l);
        p->window = dlg;
        if (p->tab == 153) p->list = SubclassImageListBox(GetDlgItem(dlg, 1003), 3, 3);
        p->group = p->mediator->GetObserverGroup(p->tab);
        if (p->group) p->group->page_window = dlg;
        p->mediator->AttachDialog(p->tab, dlg);
        return TRUE;
      }
      case WM_COMMAND:
        if (p && p->group) p->group->OnCommand(w, l);
        return TRUE;
      default: return FALSE;
    }
  }
  std::map<int, Page> pages_;
  HWND frame_ = nullptr;
};

}  // namespace enginetest
