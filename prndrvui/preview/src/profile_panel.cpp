// The profile panel of the document tabs and its dialogs.
#include "prnpreview/profile_panel.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "plat/unicode.h"
#include "prndriver/page_tab.h"
#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/dialogs.h"
#include "prnpreview/name_list.h"
#include "prnpreview/overlay.h"
#include "prnpreview/profile.h"
#include "prnpreview/profile_ops.h"
#include "win/fileapi.h"
#include "win/winnls.h"
#include "win/winuser.h"

namespace {

// These ids go to ResourceText, SetDlgItemTextFromId or SetTexts and name strings. kNoneAtInit
// labels the first entry when a panel is created, while kNoneText labels it on each refresh and is
// what a selection is compared with.
constexpr UINT kNoneAtInit = 4159, kNoneText = 4057, kNoProfile = 4391, kTemporaryProfile = 4458;
constexpr UINT kOkText = 4272, kCancelText = 4273;
constexpr UINT kNameTitle = 4439, kNameLabel = 4440, kFullTitle = 4443, kFullText = 4444;
constexpr UINT kDeleteTitle = 4448, kDeleteText = 4449, kYesText = 4451, kNoText = 4452;
constexpr UINT kSaveText = 4269, kDeleteButtonText = 4270, kGroupText = 4266;
constexpr int kNameStatic = 18594, kNameEdit = 18595, kNameOk = 18596, kNameCancel = 18597;
constexpr int kFullStatic = 18703, kDeleteStatic = 18601, kProfileGroup = 18179;
constexpr int kNameLimit = 63;
// PanelOf uses 0 to 5 as indexes into TabWindows, so this count must not exceed the size of that
// array.
constexpr int kDocumentTabs = 6;

// The length of -1 makes CompareStringW read up to the terminator, and the user's locale decides
// which letters match.
bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// Rebuilds the list with `none` at index 0. It goes in last through CB_INSERTSTRING, which ignores
// a sort style, so it stays first whatever order CB_ADDSTRING gives the names. The reset also
// drops the selection, so callers must select again. Code throughout this panel relies on index 0
// meaning no profile.
void Fill(HWND combo, const std::vector<std::u16string>& names, const std::u16string& none) {
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& n : names) ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  ::SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
}

// The sheet learns that the page of `window` (a tab or a panel of it) changed.
void MarkPageChanged(HWND tab) {
  // The page is the parent of the tab, and the sheet is two levels above the page. A null tab is
  // accepted and does nothing.
  HWND page = tab ? ::GetParent(tab) : nullptr;
  if (page) NotifySheetChanged(::GetParent(::GetParent(page)), page);
}

// One instance sits on each document tab. The instances hold no selection of their own: the combo
// box is the state, and SelectEverywhere copies a change from one panel to the others.
class CPdProfileDlg : public CPagePanel {
 public:
  // The tab is taken from CurrentTab at construction, so the context must already point to the tab
  // being built. If it is no CPageTab, tab_ stays null and MarkPageChanged later skips it.
  CPdProfileDlg(WORD panel_template, UIContext* context)
      : CPagePanel(panel_template, context), tab_(dynamic_cast<CPageTab*>(context->CurrentTab)) {}

  HWND Combo() const { return ::GetDlgItem(GetSafeHwnd(), kProfileCombo); }
  HWND DeleteButton() const { return ::GetDlgItem(GetSafeHwnd(), kDeleteProfileButton); }
  HWND TabWindow() const { return tab_ ? tab_->GetSafeHwnd() : nullptr; }

  BOOL OnInitDialog() override {
    CPagePanel::OnInitDialog();
    // The context is read from the window's user data after the base class has run. Without one
    // the combo stays unfilled and the buttons keep their template texts.
    UIContext* c = reinterpret_cast<UIContext*>(::GetWindowLongPtrW(GetSafeHwnd(), DWLP_USER));
    if (!c) return TRUE;
    Fill(Combo(), ListProfileNames(c), ResourceText(c, kNoneAtInit));
    ::SendMessageW(Combo(), CB_SETCURSEL, 0, 0);
    ::EnableWindow(DeleteButton(), FALSE);
    c->SetDlgItemTextFromId(GetSafeHwnd(), kSaveText, kSaveProfileButton);
    c->SetDlgItemTextFromId(GetSafeHwnd(), kDeleteButtonText, kDeleteProfileButton);
    c->SetDlgItemTextFromId(GetSafeHwnd(), kGroupText, kProfileGroup);
    return TRUE;
  }

  // Notifications from the two buttons and the combo end here, even those that are not acted on.
  // Other commands, or a panel without a context, go to the base class.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
    UIContext* c = Context();
    if (c) switch (LOWORD(wparam)) {
        case kSaveProfileButton:
          if (HIWORD(wparam) == BN_CLICKED) PromptNewProfileName(c, GetSafeHwnd());
          return TRUE;
        case kDeleteProfileButton:
          if (HIWORD(wparam) == BN_CLICKED) OnDelete(c);
          return TRUE;
        case kProfileCombo:
          if (HIWORD(wparam) == CBN_SELCHANGE) OnSelChangeProfile(c);
          return TRUE;
      }
    return CPagePanel::OnCommand(wparam, lparam);
  }

 private:
  void OnDelete(UIContext* c) {
    // Index 0 is the entry for no profile and -1 means no selection, so neither reaches the
    // question. A dialog that fails to open does not return IDOK and therefore deletes nothing.
    if (::SendMessageW(Combo(), CB_GETCURSEL, 0, 0) > 0 && RunDeleteConfirmation(c, GetSafeHwnd()) == IDOK)
      DeleteSelectedProfile(c);
    ::SetFocus(Combo());
  }
  void OnSelChangeProfile(UIContext* c);

  CPageTab* tab_;
};

// The panel of document tab `index` (0 Basic ... 5 Others), or null.
CPdProfileDlg* PanelOf(UIContext* c, int index) {
  HWND tab = c ? c->TabWindows[static_cast<std::size_t>(index)] : nullptr;
  for (HWND child = tab ? ::GetWindow(tab, GW_CHILD) : nullptr; child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (auto* p = dynamic_cast<CPdProfileDlg*>(CWnd::FromHandlePermanent(child))) return p;
  return nullptr;
}

// The six panels, or none when a tab lacks its panel.
std::vector<CPdProfileDlg*> AllPanels(UIContext* c) {
  std::vector<CPdProfileDlg*> panels;
  for (int i = 0; i < kDocumentTabs; ++i) {
    CPdProfileDlg* p = PanelOf(c, i);
    // All or nothing: with five panels present and one tab not yet created, the result is empty,
    // so callers never update just some of the combos.
    if (!p) return {};
    panels.push_back(p);
  }
  return panels;
}

void SelectEverywhere(const std::vector<CPdProfileDlg*>& panels, LRESULT index) {
  for (CPdProfileDlg* p : panels) {
    ::SendMessageW(p->Combo(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::EnableWindow(p->DeleteButton(), index > 0);
  }
}

// Applies the entry picked in this panel: the other panels follow, a real profile is loaded into
// the sheet, and then the preview is redrawn. The button is set here first because AllPanels may
// return nothing, in which case SelectEverywhere does not run.
void CPdProfileDlg::OnSelChangeProfile(UIContext* c) {
  const LRESULT index = ::SendMessageW(Combo(), CB_GETCURSEL, 0, 0);
  ::EnableWindow(DeleteButton(), index > 0);
  const std::vector<CPdProfileDlg*> panels = AllPanels(c);
  if (!panels.empty() && index >= 0) SelectEverywhere(panels, index);
  // The choice is judged by its text, not its index, and the result is kept for the second step
  // that depends on it further down.
  const bool chosen = ComboSelectedText(Combo()) != ResourceText(c, kNoneText);
  if (chosen) {
    WCHAR path[260] = {};
    const std::u16string name = ComboSelectedText(Combo());
    // When no path is found the load is skipped, but the page is still marked as changed.
    if (GetProfilePath(c, name.c_str(), path)) LoadProfileIntoSheet(c, plat::U16View(path).data());
    MarkPageChanged(TabWindow());
    if (c->Dialogs.PrintJob) c->Dialogs.PrintJob->ApplyPrintModeAvailability();
  }
  DisableWatermarkAddWhenFull(c);
  // The first tab's page is marked for each selection, also when the entry for no profile was
  // picked.
  MarkPageChanged(c->TabWindows[0]);
  if (auto* pane = dynamic_cast<CWnd*>(c->PreviewPane)) ::InvalidateRect(pane->GetSafeHwnd(), nullptr, TRUE);
  if (chosen) {
    // Cleared after the load, and left alone when the entry for no profile was picked.
    ClearPrintModeEntries(c);
    if (HWND others = c->TabWindows[5]) ::SetDlgItemTextW(others, 1006, u"");
  }
}

// ---- the dialogs

struct DialogTexts {
  UINT title;
  std::vector<std::pair<UINT, int>> items;  // string id, control id
};

void SetTexts(HWND dialog, UIContext* c, const DialogTexts& t) {
  SetWindowTextW(dialog, ResourceText(c, t.title).c_str());
  for (const auto& [id, item] : t.items) c->SetDlgItemTextFromId(dialog, id, item);
}

// The panel whose selection counts: the one created last, else the one the button was on.
HWND PanelCombo(UIContext* c, HWND parent) {
  if (auto* p = dynamic_cast<CPdProfileDlg*>(c->ProfilePanel)) return p->Combo();
  return ::GetDlgItem(parent, kProfileCombo);
}

// Saves the sheet's settings as `name`: a new file first; only a complete save is listed, in
// one rewrite of the list that also drops the profile it replaces (`replaced`) and any earlier
// profile of the name, whose files are deleted last. A failure leaves the list and the old
// profiles as they were.
bool SaveAs(UIContext* c, const std::u16string& name, const std::u16string& replaced) {
  // `path` is where the settings are written, and `file` is the name the list entry will carry.
  // Both failure exits below delete the new file, since no list entry would refer to it.
  WCHAR path[260] = {}, file[kEntryFileChars + 1] = {};
  if (!MakeProfileFileName(c, path, file)) return false;
  if (!SaveProfileFile(c, plat::U16View(path).data())) {
    DeleteFileW(path);
    return false;
  }
  if (!ReplaceProfile(c, replaced.c_str(), name.c_str(), file)) {
    DeleteFileW(path);
    return false;
  }
  return true;
}

// Refuses an empty name and the two reserved texts in any letter case, because the combos and
// dialogs recognise those entries by their text.
bool NameAllowed(UIContext* c, const std::u16string& name) {
  return !name.empty() && !EqualIgnoringCase(name, ResourceText(c, kNoneText)) &&
         !EqualIgnoringCase(name, ResourceText(c, kTemporaryProfile));
}

std::u16string EditText(HWND dialog) {
  // The limit passed counts the terminator: 64 allows 63 characters, and the zeroed buffer of 65
  // keeps the text terminated.
  WCHAR text[kNameLimit + 2] = {};
  GetDlgItemTextW(dialog, kNameEdit, text, kNameLimit + 1);
  return std::u16string(plat::U16View(text));
}

// Stores the name in CurrentProfileName, where RefreshProfileCombos looks for the entry to select,
// then saves the sheet under it. The name is checked again because IDOK can arrive without the OK
// button, whose enabled state normally guards it.
void AcceptProfileName(HWND dialog, UIContext* c) {
  const std::u16string name = EditText(dialog);
  if (!NameAllowed(c, name)) return;
  std::fill(std::begin(c->CurrentProfileName), std::end(c->CurrentProfileName), u'\0');
  // At most 255 characters are copied into the cleared array.
  std::copy_n(name.data(), std::min<std::size_t>(name.size(), 255), c->CurrentProfileName);
  // EndDialog only marks the dialog for closing; it is destroyed after the procedure returns. The
  // overwrite question is therefore given the panel as its parent instead of this dialog.
  EndDialog(dialog, IDOK);
  auto* panel = dynamic_cast<CPdProfileDlg*>(c->ProfilePanel);
  if (!panel) return;
  const std::u16string temporary = ResourceText(c, kTemporaryProfile);
  // A listed name is overwritten only when the user says so, also when the temporary profile
  // is being saved under it; the rewrite then drops both.
  if (ProfileNameExists(c, name.c_str()) && RunOverwriteDialog(c, panel->GetSafeHwnd()) != IDOK) return;
  // With the temporary profile selected and "Draft" typed, `replaced` is the temporary one, so it
  // disappears as "Draft" is listed. With any other selection it is "Draft" itself.
  const std::u16string replaced = ComboSelectedText(panel->Combo()) == temporary ? temporary : name;
  SaveAs(c, name, replaced);
  RefreshProfileCombos(c);
}

INT_PTR CALLBACK ProfileNameProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* c = reinterpret_cast<UIContext*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    c = reinterpret_cast<UIContext*>(lparam);
    if (!c) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    // Only WM_INITDIALOG carries the context in lparam, so later messages depend on this stored
    // copy. Until then it reads as null and commands are refused.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    ::SetDlgItemTextW(dialog, kNameEdit, u"");
    SendDlgItemMessageW(dialog, kNameEdit, EM_LIMITTEXT, kNameLimit, 0);
    SetTexts(dialog, c, {kNameTitle, {{kNameLabel, kNameStatic}, {kOkText, kNameOk}, {kCancelText, kNameCancel}}});
    ::EnableWindow(::GetDlgItem(dialog, kNameOk), FALSE);
    return TRUE;
  }
  if (message != WM_COMMAND || !c) return FALSE;
  switch (LOWORD(wparam)) {
    case kNameEdit:
      // The button follows each edit and is enabled only while the typed name is allowed.
      if (HIWORD(wparam) == EN_CHANGE) ::EnableWindow(::GetDlgItem(dialog, kNameOk), NameAllowed(c, EditText(dialog)));
      return TRUE;
    case kNameOk:
    case IDOK: AcceptProfileName(dialog, c); return TRUE;
    case kNameCancel:
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
  }
  return FALSE;
}

// Shown when the list has no room for another named profile. OK saves the sheet as the temporary
// profile instead.
INT_PTR CALLBACK ProfileFullProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* c = reinterpret_cast<UIContext*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    c = reinterpret_cast<UIContext*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    if (c) SetTexts(dialog, c, {kFullTitle, {{kFullText, kFullStatic}, {kOkText, IDOK}}});
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wparam) == IDOK && c) {
    const std::u16string temporary = ResourceText(c, kTemporaryProfile);
    std::fill(std::begin(c->CurrentProfileName), std::end(c->CurrentProfileName), u'\0');
    std::copy_n(temporary.data(), std::min<std::size_t>(temporary.size(), 255), c->CurrentProfileName);
    // The temporary profile replaces itself, so repeated saves do not pile up entries.
    SaveAs(c, temporary, temporary);
    RefreshProfileCombos(c);
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK DeleteConfirmProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (auto* c = reinterpret_cast<UIContext*>(lparam))
      SetTexts(dialog, c, {kDeleteTitle, {{kDeleteText, kDeleteStatic}, {kYesText, IDOK}, {kNoText, IDCANCEL}}});
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    // The Yes and No buttons carry IDOK and IDCANCEL, so the pressed id is itself the dialog's
    // result.
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR Run(UIContext* c, WORD id, HWND parent, DLGPROC proc) {
  return DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(id), parent, proc, reinterpret_cast<LPARAM>(c));
}

}  // namespace

INT_PTR RunDeleteConfirmation(UIContext* c, HWND parent) {
  return c ? Run(c, kDeleteConfirmTemplate, parent, DeleteConfirmProc) : -1;
}

// Picks the dialog from the number of combo entries, which includes the one for no profile. With
// 20 entries, that is 19 profiles, a name can be asked for. With 21 it can be only if the
// temporary profile is among them, since saving under a new name can take its place.
void PromptNewProfileName(UIContext* c, HWND parent) {
  if (!c) return;
  HWND combo = PanelCombo(c, parent);
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  const std::u16string temporary = ResourceText(c, kTemporaryProfile);
  const LRESULT listed =
      ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(temporary.c_str()));
  // CB_FINDSTRINGEXACT ignores case, so the entry found is compared once more exactly.
  const bool temporary_listed = listed >= 0 && ComboItemText(combo, listed) == temporary;
  if ((ComboSelectedText(combo) == temporary && count == 21) || (temporary_listed && count == 21) || count <= 20)
    Run(c, kProfileNameTemplate, parent, ProfileNameProc);
  else Run(c, kProfileFullTemplate, parent, ProfileFullProc);
}

// Refills the combos from the stored list and selects CurrentProfileName in them. Nothing is
// changed unless all the panels exist.
void RefreshProfileCombos(UIContext* c) {
  if (!c) return;
  const std::vector<std::u16string> names = ListProfileNames(c);
  std::u16string current(plat::U16View(c->CurrentProfileName));
  if (current.empty()) current = ResourceText(c, kNoProfile);
  const bool temporary = current == ResourceText(c, kTemporaryProfile);
  const std::vector<CPdProfileDlg*> panels = AllPanels(c);
  if (panels.empty()) return;
  const std::u16string none = ResourceText(c, kNoneText);
  for (CPdProfileDlg* p : panels) Fill(p->Combo(), names, none);
  // One search is enough, as the combos were just filled with the same entries. A name that is not
  // listed gives -1, and that case, like the temporary profile, selects index 0, which also
  // disables the Delete buttons.
  LRESULT found = ::SendMessageW(panels[0]->Combo(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(current.c_str()));
  if (found < 0 || temporary) found = 0;
  SelectEverywhere(panels, found);
}

// Reads the name from the first tab's combo, which SelectEverywhere keeps equal to the others. If
// the deletion fails, lists and selection stay as they are.
void DeleteSelectedProfile(UIContext* c) {
  const std::vector<CPdProfileDlg*> panels = AllPanels(c);
  if (panels.empty()) return;
  HWND basic = panels[0]->Combo();
  if (::SendMessageW(basic, CB_GETCURSEL, 0, 0) >= 0) {
    const std::u16string name = ComboSelectedText(basic);
    if (!DeleteProfile(c, name.c_str())) return;
    RefreshProfileCombos(c);
  }
  // The refresh may have selected CurrentProfileName again, so the selection is put back to no
  // profile.
  SelectEverywhere(panels, 0);
}

void RegisterProfilePanel() {
  RegisterPanelCreator(kProfilePanelTemplate, [](WORD panel_template, UIContext* c) -> CPagePanel* {
    return new CPdProfileDlg(panel_template, c);
  });
}
