// Fixture of the preview watcher and summary tests: a mediator of the preview model
// (tests/data/preview.model) with its watcher and a user-interface context, stored states set
// by text and the controls' windows made on demand (list and combo boxes whose items carry the
// captions' string ids).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver_fixture.h"
#include "model_bytes.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/state.h"
#include "prnpreview/preview_watcher.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "win/winuser.h"

namespace previewtest {

inline std::u16string IdText(int id) {
  const std::string s = std::to_string(id);
  return std::u16string(s.begin(), s.end());
}

class PreviewModelTest : public drvtest::ContextTest {
 protected:
  void SetUp() override {
    drvtest::ContextTest::SetUp();
    drvtest::Pieces p;
    p.model = false;
    mfptest::PrinterBuilder b = drvtest::ContextPrinter(p);
    b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(
                                         drvtest::ModelBytesOfFile(std::string(PREVIEW_TEST_DATA) + "/preview.model")));
    CMediator& m = Mediator(b);
    watcher_ = dynamic_cast<CDriverPreviewWindow*>(m.GetPreviewWindow());
    ASSERT_NE(nullptr, watcher_) << "the driver's mediators make the preview library's watcher";
    ASSERT_EQ(&m, watcher_->mediator);
    GetCurrentOrDefaultDevmode(printer_, devmode_.Public(), devmode_.PrivateBytes(), &m);
    context_ = CreateUIContext(printer_, printer_, devmode_.Public(), devmode_.PrivateBytes(), &m);
    ASSERT_NE(nullptr, context_);
    SetPreviewModeFlag(1);
  }
  void TearDown() override {
    ForgetWindows();
    if (context_) FreeUIContext(context_);
    context_ = nullptr;
    SetPreviewModeFlag(1);
    drvtest::ContextTest::TearDown();
  }
  CMediator& M() { return *mediator_; }

  void ForgetWindows() {
    for (auto& [id, w] : windows_) {
      if (CObserver* o = M().FindObserver(IdText(id))) o->control_window = nullptr;
      DestroyWindow(w);
    }
    windows_.clear();
  }
  // The stored state of a control becomes `text`; null forgets it.
  void State(int id, const char16_t* text) {
    CObserver* o = M().FindObserver(IdText(id));
    ASSERT_NE(nullptr, o) << id;
    if (!text) {
      M().GetStateStore().SetState(IdText(id), nullptr);
      return;
    }
    std::unique_ptr<CState> s = CreateStateForType(o->description->type_code);
    s->SetValue(text);
    M().GetStateStore().SetState(IdText(id), s.get());
  }
  // The control's window: a list or combo box whose items carry `data` (and the texts
  // `texts`, when given), item `selected` chosen (-1: none).
  HWND Pick(int id, std::vector<int> data, int selected, std::vector<std::u16string> texts = {}) {
    CObserver* o = M().FindObserver(IdText(id));
    EXPECT_NE(nullptr, o) << id;
    if (!o) return nullptr;
    const bool list = o->description->type_code == u"LST";
    HWND w = CreateWindowExW(0, list ? u"LISTBOX" : u"COMBOBOX", u"", WS_POPUP | (list ? 0 : CBS_DROPDOWNLIST), 0, 0,
                             100, 100, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t k = 0; k < data.size(); ++k) {
      const char16_t* text = k < texts.size() ? texts[k].c_str() : u"item";
      const LRESULT at = SendMessageW(w, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendMessageW(w, list ? LB_SETITEMDATA : CB_SETITEMDATA, static_cast<WPARAM>(at), data[k]);
    }
    SendMessageW(w, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    Bind(id, w);
    return w;
  }
  // One item carrying `data`, selected.
  HWND Pick(int id, int data) { return Pick(id, {data}, 0); }
  // `window` becomes the control's window (destroyed with the test's windows).
  void Bind(int id, HWND window) {
    if (CObserver* o = M().FindObserver(IdText(id))) o->control_window = window;
    windows_.push_back({id, window});
  }
  // The observer takes its bound window as its own (what the fresh states are read from).
  void InitializeObserver(int id) {
    if (CObserver* o = M().FindObserver(IdText(id))) o->Initialize(o->description);
  }
  // Every watched control back at its model default, without windows.
  void SetUpFreshControls() {
    ForgetWindows();
    std::vector<std::uint32_t> ids = watcher_->WatchedControls();
    ids.insert(ids.end(), {18721, 18048});
    for (std::uint32_t id : ids)
      if (CObserver* o = M().FindObserver(IdText(static_cast<int>(id))))
        State(static_cast<int>(id), o->description->default_value.c_str());
  }

  CDriverPreviewWindow* watcher_ = nullptr;
  DevmodeBuffer devmode_;
  UIContext* context_ = nullptr;
  std::vector<std::pair<int, HWND>> windows_;
};

}  // namespace previewtest
