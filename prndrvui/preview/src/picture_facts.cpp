// The sheet's facts the composed preview reads through the windows: the profile panel's
// selection, the scheduled time and the Basic tab's scale field.
#include "prnpreview/picture_facts.h"

#include "plat/unicode.h"
#include "prndriver/page_tab.h"
#include "prndriver/uicontext.h"
#include "prnpreview/profile_panel.h"
#include "win/winuser.h"

namespace {
constexpr int kScaleField = 18049;
}  // namespace

bool GatherFinishingFacts(UIContext* context, FinishingFacts* facts) {
  if (!context || !context->ProfilePanel) return false;
  auto* panel = dynamic_cast<CWnd*>(context->ProfilePanel);
  HWND combo = panel ? ::GetDlgItem(panel->GetSafeHwnd(), kProfileCombo) : nullptr;
  // Item 0 stands for no profile.
  facts->profile_selected = combo && ::SendMessageW(combo, CB_GETCURSEL, 0, 0) > 0;
  facts->schedule_chosen = context->ScheduleChosen;
  facts->schedule_text = std::u16string(plat::U16View(context->ScheduleDisplayText));
  facts->release_text = MediatorText(context, kReleaseAtPanelText);
  facts->punch_unit = ChosenPunchUnit(context);
  return true;
}

bool BasicScaleText(UIContext* context, std::u16string* text) {
  HWND basic = context ? context->TabWindows[0] : nullptr;
  if (!basic || !::IsWindow(basic)) return false;
  WCHAR buffer[64] = {};
  ::GetDlgItemTextW(basic, kScaleField, buffer, 64);
  *text = std::u16string(plat::U16View(buffer));
  return true;
}
