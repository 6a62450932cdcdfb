// The fourteen observer kinds, one per control type code of the model, and the builders and
// readers that the feature handlers use to turn a value into a state and back.
//
//   auto* combo = dynamic_cast<COComboBox*>(mediator.FindObserver(u"18056"));
//   mediator.GetStateStore().SetState(u"18056", combo->StateFromValue(2));  // stores a copy
//   int v = COComboBox::ValueFromState(combo, mediator.GetState(u"18056"));
//
// State texts are read by position; a position past the end of a text counts as "0".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prnengine/neighbours.h"
#include "prnengine/page_control_access.h"

// The observer of a type code (exact, case-sensitive); any other code gives a static text.
std::unique_ptr<CObserver> CreateObserverForType(std::u16string_view type_code);

// What the three combo kinds share: the combo window (the page's combo box or the wrapper
// that subclasses it), the entries of the model values and the state built from them.
class COComboBase : public CObserver {
 public:
  ~COComboBase() override;
  int Initialize(CPalControlInfo* description) override;
  std::u16string GetControlValue() override;

  HWND combo_window = nullptr;
  ExpandingCBPtr wrapper;

 protected:
  // Empties the combo box and adds the entries of the values `text` offers ("1" or "2");
  // the index of the selected entry, -1 when none is; `hidden` counts the values left out.
  int FillEntries(HWND combo, std::u16string_view text, int* hidden = nullptr);
  // The flag and one character per value from the entries' item data; `hidden` counts the
  // values no entry carries, `selected` tells whether a model value is selected.
  std::u16string StateTextFromEntries(HWND combo, int* hidden, bool* selected);
};

// Drop-down combo box ("CMB").
class COComboBox : public COComboBase {
 public:
  COComboBox();
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM command, LPARAM parameter) override;

  CState* StateFromValue(int value);
  // The value number of the first value the state selects; 0 when none.
  int ValueFromState(const CState* state) const;
};

// A combo box bound in several page dialogs ("MCMB").
class COMultiComboBox : public COComboBox {
 public:
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;

  std::vector<HWND> combo_windows;
};

// A combo box with entries the page's handler adds at run time ("DCMB").
class CODynamiccombo : public COComboBase {
 public:
  CODynamiccombo();
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM command, LPARAM parameter) override;

  CState* StateFromValue(int value);
  int ValueFromState(const CState* state) const;
};

// The owner-drawn image list box ("LST").
class COListBox : public CObserver {
 public:
  COListBox();
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM command, LPARAM parameter) override;

  CState* StateFromValue(int value);
  int ValueFromState(const CState* state) const;

  HWND list_window = nullptr;

 private:
  void ChooseImageSet(ImageListBoxAccess* box);
};

// Push button ("BUT").
class COButton : public CObserver {
 public:
  COButton();
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM command, LPARAM parameter) override;

  HWND button_window = nullptr;
};

// A push button bound in several page dialogs ("MBUT").
class COMultiButton : public COButton {
 public:
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;

  std::vector<HWND> button_windows;
};

// The restore-defaults button ("RESTOREBUT").
class CORestoreButton : public COButton {
 public:
  bool OnCommand(WPARAM command, LPARAM parameter) override;
  // OnControlNotify to the handler of page 102, then to the button's own page's handler.
  void NotifyHandlers(WPARAM command);
};

// The shared part of check boxes and radio buttons.
class COMarkButton : public CObserver {
 public:
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;

  // The flag followed by "1" for 1, "0" for 0, nothing for any other number; pending.
  CState* MakeMarkState(int mark);
  // 1 when the second character of the state's text is "1".
  int IsMarkedState(const CState* state) const;

  HWND button_window = nullptr;
};

// Check box ("CHK").
class COCheckBox : public COMarkButton {
 public:
  COCheckBox();
  bool OnCommand(WPARAM command, LPARAM parameter) override;
  CState* MakeState(int mark) { return MakeMarkState(mark); }
  int IsCheckedState(const CState* state) const { return IsMarkedState(state); }
};

// One radio button ("RDB").
class CORadioButton : public COMarkButton {
 public:
  CORadioButton();
  bool OnCommand(WPARAM command, LPARAM parameter) override;
  CState* StateFromValue(int mark) { return MakeMarkState(mark); }
  int ValueFromState(const CState* state) const { return IsMarkedState(state); }
};

// Edit box ("EDT").
class COEditbox : public CObserver {
 public:
  COEditbox();
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM command, LPARAM parameter) override;

  CState* StateFromText(std::u16string_view text);
  std::u16string TextFromState(const CState* state) const;

  std::int32_t suppress = 0;  // 1 while the observer's own text change is pending
  HWND edit_window = nullptr;
};

// Edit box holding a number ("CEDT"), with the tab-paper unit bookkeeping.
class COCalcEditbox : public COEditbox {
 public:
  COCalcEditbox();
  int Initialize(CPalControlInfo* description) override;
  bool Update(CState* state, int sequence) override;
  // 1 when this update is to be handed to the tab-paper dialog.
  int SyncTabPaperUnits();

  std::int32_t unit_change = 0;  // 1 once updated while the units were being switched
};

// Scroll bar ("SCRBAR") and slider ("SLBAR").
class COBar : public CObserver {
 public:
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM, LPARAM) override { return true; }

  HWND bar_window = nullptr;
};
class COScrollBar : public COBar {
 public:
  COScrollBar();
};
class COSliderBar : public COBar {
 public:
  COSliderBar();
};

// Static text (every other type code).
class COStaticBox : public CObserver {
 public:
  COStaticBox();
  int Initialize(CPalControlInfo* description) override;
  CState* CreateStateFromControl() override;
  bool Update(CState* state, int sequence) override;
  bool OnCommand(WPARAM, LPARAM) override { return true; }

  HWND static_window = nullptr;
};
