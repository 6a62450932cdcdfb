// The Others tab.
#include "prnpages/others_tab.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/job_lines.h"
#include "prndriver/utilities.h"
#include "prnpages/job_options.h"
#include "prnpages/page_states.h"
#include "win/dpapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "window_text.h"

namespace {

constexpr int kDepartmentCodeChars = 5;

// Writing needs both conditions: access to the registry and a context whose printer data is not
// read-only.
bool MayWriteSettings(const UIContext* c) { return CanWriteToRegistry() && !c->PrinterDataReadOnly; }

}  // namespace

COthersTab::~COthersTab() {
  // The slot is cleared only while it still points here, so a late destruction can't wipe the
  // entry of a newer tab.
  if (UIContext* c = Context(); c && c->Dialogs.Others == this) c->Dialogs.Others = nullptr;
}

BOOL COthersTab::OnInitDialog() {
  if (!CPageFrameTab::OnInitDialog()) return FALSE;
  UIContext* c = Context();
  c->Dialogs.Others = this;
  if (HWND edit = ObserverWindow(c, kDepartmentCodeControl))
    ::SendMessageW(edit, EM_LIMITTEXT, kDepartmentCodeChars, 0);
  // The Others tab is made last: the states that follow the print mode are worked out now that
  // every tab and panel exists.
  RunRulesFor(c, kPrintModeControl);
  may_write_ = MayWriteSettings(c);
  if (!may_write_) DisableCustomPaperButton();
  // Comes after the rules have run, so the stored code replaces whatever text and flag they left
  // in this state.
  ShowEditStateEnabled(c, kDepartmentCodeControl, ReadStoredDepartmentCode(c->Printer));
  return TRUE;
}

BOOL COthersTab::OnCommand(WPARAM wparam, LPARAM lparam) {
  // Repeated on each command, so a button that was enabled again in the meantime is disabled
  // before the command is handled.
  if (!may_write_) DisableCustomPaperButton();
  return CPageFrameTab::OnCommand(wparam, lparam);
}

void COthersTab::ValidateDigitsEdit(int control_id) {
  UIContext* c = Context();
  if (!c) return;
  const std::u16string text = EditStateText(c, control_id);
  const std::u16string digits = prnpages::DigitsOf(text);
  // Writes back only when a character was dropped: "12a4" becomes "124". A text that is all digits
  // causes no store and no new run of the rules.
  if (digits.size() != text.size()) SetEditStateText(c, control_id, digits);
}

void COthersTab::OpenPSSettings() {
  if (UIContext* c = Context()) RunSubDialog(kPSSettingsTemplate, GetSafeHwnd(), c);
}

void COthersTab::OpenVersion() {
  if (UIContext* c = Context()) RunSubDialog(kVersionTemplate, GetSafeHwnd(), c);
}

void COthersTab::OpenCustomPaperSize() {
  // The owner is the tab's parent window here, while the other two dialogs are given the tab
  // itself.
  if (UIContext* c = Context()) RunSubDialog(kCustomPaperTemplate, ::GetParent(GetSafeHwnd()), c);
}

void COthersTab::DisableCustomPaperButton() { ::EnableWindow(::GetDlgItem(GetSafeHwnd(), kCustomPaperButton), FALSE); }

void RegisterOthersTab() {
  RegisterTabCreator(kOthersTemplate, [](int i, UIContext* c) -> CPageTab* { return new COthersTab(i, c); });
}
