// The Finishing tab: six picture lists whose picture sets follow the orientation and the
// pages-per-sheet choice.
#include <vector>

#include "prnpages/finishing_states.h"
#include "prndriver/measure.h"
#include "prndriver/pages.h"
#include "prnpages/finishing.h"
#include "win/commctrl.h"
#include "win/wingdi.h"

namespace {

// Keeps the pictures of six list boxes in step with the page orientation and the pages-per-sheet
// choice. The first data exchange fills the image lists from bitmaps in the context's resource
// library, along with the maps that pair a picture with an item value. After that RefreshPictures
// reads the current selections, points the lists at the image lists for the present pair and side,
// and puts the selections back. Commands, a button's colour message and the free functions at the
// end lead to it or to SelectImageSets. The context points to the tab from OnInitDialog until the
// destructor.
constexpr int kCopyHandling = 1002, kTwoSided = 1003, kPagesPerSheet = 18689, kDirection = 18690;
constexpr int kStaple = 18691, kPunch = 18692, kRestoreDefaults = 1001, kPortrait = 2120;
constexpr int kBookletValue = 4101;
constexpr int kPictureSize = 32;
constexpr COLORREF kTransparent = RGB(255, 0, 0);

using Ids = std::vector<int>;

// The pictures of a list that follows the pages-per-sheet choice: for each of the six pairs the
// list for portrait pages (A) and the one for landscape pages (B).
struct PairPictures {
  Ids a, b;
};
// 1002 and 1003 and the staple list: pairs 1, 3, 4 show one set, pairs 2, 5, 6 the other.
struct TwoKinds {
  PairPictures first, second;
  // Pairs count from 1 here but m_pairs counts from 0, so callers add 1: m_pairs[3] is pair 4 and
  // gets first, m_pairs[4] is pair 5 and gets second.
  const PairPictures& Of(int pair) const { return pair == 1 || pair == 3 || pair == 4 ? first : second; }
};
// The second kind is the first with the sides exchanged: 137, 142, 141 serves landscape pages in
// the first and portrait pages in the second.
const TwoKinds kCopyPictures{{{140, 139, 138}, {137, 142, 141}}, {{137, 142, 141}, {140, 139, 138}}};
const TwoKinds kTwoSidedPictures{{{148, 146, 145}, {147, 143, 144}}, {{147, 143, 145}, {148, 146, 144}}};
// The sets differ in their last picture alone, 168 or 169.
const TwoKinds kStaplePictures{{{172, 167, 171, 170, 168}, {172, 167, 171, 170, 169}},
                               {{172, 167, 171, 170, 169}, {172, 167, 171, 170, 168}}};
// Row p fills m_pairs[p] of the direction list, the portrait set first. Rows hold one to four
// pictures.
const PairPictures kDirectionPictures[6] = {
    {{184, 189}, {183, 176}}, {{179, 190, 186, 185}, {177, 181, 178, 182}},
    {{187}, {173}},           {{187}, {173}},
    {{173}, {180}},           {{188}, {180}},
};
const PairPictures kPagesPerSheetPictures{{151, 153, 149, 157, 159, 155}, {150, 152, 154, 156, 158, 160}};
const PairPictures kPunchPictures{{175, 174}, {175, 174}};

// Value (string id of the item) -> picture, per list.
const ImageData kCopyMap[] = {{0, 4046}, {1, 4047}, {2, 4048}};
const ImageData kTwoSidedMap[] = {{0, 4061}, {1, 4062}, {2, 4101}};
const ImageData kPagesPerSheetMap[] = {{0, 4146}, {1, 4148}, {2, 4152}, {3, 4153}, {4, 4154}, {5, 4155}};
const ImageData kDirectionMap[] = {{0, 5042}, {1, 5043}, {2, 5044}, {3, 5045}};
const ImageData kStapleMap[] = {{0, 4052}, {1, 4054}, {2, 4053}, {3, 4055}, {4, 4435}};
const ImageData kPunchMap[] = {{0, 4058}, {1, 4059}};

template <std::size_t N>
void SetMap(CImageListBox& list, const ImageData (&map)[N]) {
  // Replaces the whole map of the list. N comes from the array, so a longer table needs no other
  // change.
  list.m_imageMap.assign(map, map + N);
}

// Pages per sheet that turn the sheet (2, 6 and 8 on a sheet).
bool TurnsSheet(int value) { return value == 4146 || value == 4147 || value == 4152 || value == 4153; }

// Without a selection the result is LB_ERR (-1), which matches none of the item values compared
// below.
int SelectedValue(CListBox& list, int selection) {
  return selection >= 0 ? static_cast<int>(list.GetItemData(selection)) : LB_ERR;
}

// A missing state compares unequal to the text, so it counts as landscape.
bool PortraitState(UIContext* c) { return prnfinishing::StateValue(c, kPortrait) == std::u16string(u"E1"); }

// Yields null until the tab has a window, so the free functions below do nothing before that.
CPdFinishingTab* FinishingTabOf(UIContext* c) {
  auto* tab = dynamic_cast<CPdFinishingTab*>(PageTabOf(c, 1));
  return tab && tab->GetSafeHwnd() ? tab : nullptr;
}

}  // namespace

CPdFinishingTab::CPdFinishingTab(int page_index, UIContext* context) : CPageFrameTab(page_index, context) {}

CPdFinishingTab::~CPdFinishingTab() {
  // The slot is cleared only while it still names this tab; a newer tab may have taken it over.
  if (Context() && Context()->Dialogs.Finishing == this) Context()->Dialogs.Finishing = nullptr;
  FreeBitmaps();
}

BOOL CPdFinishingTab::OnInitDialog() {
  FreeBitmaps();
  bitmaps_.reserve(30);
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  if (!c) return FALSE;
  // The frame's set-up: the data exchange binds and fills the picture lists before the
  // observers are bound, so the list observers find their pictures.
  CPageFrameTab::OnInitDialog();
  c->Dialogs.Finishing = this;
  bitmaps_.shrink_to_fit();
  return FALSE;
}

void CPdFinishingTab::DoDataExchange(CDataExchange* dx) {
  CPageFrameTab::DoDataExchange(dx);
  DDX_Control(dx, kCopyHandling, copy_handling_);
  DDX_Control(dx, kTwoSided, two_sided_);
  DDX_Control(dx, kPagesPerSheet, pages_per_sheet_);
  DDX_Control(dx, kDirection, direction_);
  DDX_Control(dx, kStaple, staple_);
  DDX_Control(dx, kPunch, punch_);
  // The lists are built once, on the first exchange that loads the controls. Later exchanges must
  // not call Create again on image lists that already exist.
  if (dx->m_bSaveAndValidate || lists_built_) return;
  lists_built_ = true;
  BuildPictureLists();
  FillImageMaps();
}

void CPdFinishingTab::AddPictures(CImageList& list, const std::vector<int>& bitmap_ids) {
  // Without a context or resource library the list is still created, but stays empty.
  list.Create(kPictureSize, kPictureSize, ILC_COLOR24 | ILC_MASK, static_cast<int>(bitmap_ids.size()), 0);
  UIContext* c = Context();
  for (int id : bitmap_ids) {
    HBITMAP bitmap = c && c->ResourceLibrary ? LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(id)) : nullptr;
    // A picture that does not load leaves its place out: the later ones move up.
    if (!bitmap) continue;
    bitmaps_.push_back(bitmap);
    // Pure red pixels become the transparent mask. The call copies the bitmap, so deleting the
    // handle in FreeBitmaps leaves the image list intact.
    ImageList_AddMasked(list.GetSafeHandle(), bitmap, kTransparent);
  }
}

void CPdFinishingTab::BuildPictureLists() {
  for (CImageListBoxEx* list : {&copy_handling_, &two_sided_, &direction_, &staple_})
    list->m_pCompanion = &pages_per_sheet_;
  AddPictures(pages_per_sheet_.m_imageListA, kPagesPerSheetPictures.a);
  AddPictures(pages_per_sheet_.m_imageListB, kPagesPerSheetPictures.b);
  for (int p = 0; p < 6; ++p) {
    AddPictures(direction_.m_pairs[p][0], kDirectionPictures[p].a);
    AddPictures(direction_.m_pairs[p][1], kDirectionPictures[p].b);
  }
  // Gives the direction list a starting set, pair 2 for portrait pages, since RefreshPictures does
  // not set one for it.
  direction_.SetImageList(&direction_.m_pairs[1][0]);
  for (auto [list, pictures] : {std::pair{&copy_handling_, &kCopyPictures}, std::pair{&two_sided_, &kTwoSidedPictures},
                                std::pair{&staple_, &kStaplePictures}}) {
    for (int p = 0; p < 6; ++p) {
      AddPictures(list->m_pairs[p][0], pictures->Of(p + 1).a);
      AddPictures(list->m_pairs[p][1], pictures->Of(p + 1).b);
    }
  }
  AddPictures(punch_.m_imageListA, kPunchPictures.a);
  AddPictures(punch_.m_imageListB, kPunchPictures.b);
}

void CPdFinishingTab::FillImageMaps() {
  SetMap(copy_handling_, kCopyMap);
  SetMap(two_sided_, kTwoSidedMap);
  SetMap(pages_per_sheet_, kPagesPerSheetMap);
  SetMap(direction_, kDirectionMap);
  SetMap(staple_, kStapleMap);
  SetMap(punch_, kPunchMap);
}

// The order fixed here is what the loops over 0 to 5 rely on; any other index gives null.
CImageListBox* CPdFinishingTab::ListOf(int index) {
  CImageListBox* lists[] = {&copy_handling_, &two_sided_, &pages_per_sheet_, &direction_, &staple_, &punch_};
  return index >= 0 && index < 6 ? lists[index] : nullptr;
}

void CPdFinishingTab::SelectImageSets(bool portrait) {
  for (int i = 0; i < 6; ++i) ListOf(i)->SelectImageSet(portrait);
}

void CPdFinishingTab::RefreshForOrientation() { RefreshPictures(PortraitState(Context())); }

// Before the controls are bound there is nothing to refresh. The selections are read first and put
// back after the image lists are exchanged.
void CPdFinishingTab::RefreshPictures(bool portrait) {
  if (!GetSafeHwnd() || !pages_per_sheet_.GetSafeHwnd()) return;
  const int per_sheet_selection = pages_per_sheet_.GetCurSel();
  const int per_sheet = SelectedValue(pages_per_sheet_, per_sheet_selection);
  const int two_sided_selection = two_sided_.GetCurSel();
  const int two_sided = SelectedValue(two_sided_, two_sided_selection);
  const int copy_selection = copy_handling_.GetCurSel();
  const bool two_sided_enabled = two_sided_.IsWindowEnabled() != FALSE;
  const bool per_sheet_enabled = pages_per_sheet_.IsWindowEnabled() != FALSE;

  const int side = portrait ? 0 : 1;
  // A choice that turns the sheet counts only while its list is enabled. Value 4152 in an enabled
  // list gives pair index 0, so a portrait page shows copy pictures 140, 139, 138; in a disabled
  // list it gives index 1 and 137, 142, 141.
  const int pair = TurnsSheet(per_sheet) && per_sheet_enabled ? 0 : 1;
  two_sided_.SetImageList(&two_sided_.m_pairs[pair][side]);
  copy_handling_.SetImageList(&copy_handling_.m_pairs[pair][side]);
  two_sided_.SetCurSel(two_sided_selection);
  copy_handling_.SetCurSel(copy_selection);
  two_sided_.Invalidate(TRUE);
  copy_handling_.Invalidate(TRUE);
  // The staple list is switched only for an enabled booklet choice; otherwise it keeps the set it
  // has.
  if (two_sided == kBookletValue && two_sided_enabled) {
    staple_.SetImageList(&staple_.m_pairs[0][side]);
    staple_.Invalidate(TRUE);
  }
  if (const std::optional<std::u16string> state = prnfinishing::StateValue(Context(), kPagesPerSheet)) {
    // The state text has one leading character and then one character per item, with 2 marking the
    // chosen one. In "E1211" the 2 is at position 2, so item 1 is selected; with no 2 the
    // selection is cleared.
    const std::size_t at = state->find(u'2');
    pages_per_sheet_.SetCurSel(at == std::u16string::npos ? -1 : static_cast<int>(at) - 1);
  } else {
    pages_per_sheet_.SetCurSel(per_sheet_selection);
  }
}

// Preview commands leave the pictures alone. A negative result from RouteTabCommand means the
// command was not taken and goes on to the message map; any other result may have changed a state
// the pictures depend on, so they are refreshed.
BOOL CPdFinishingTab::OnCommand(WPARAM wparam, LPARAM lparam) {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  if (IsPreviewCommand(LOWORD(wparam))) return RoutePreviewCommand(c, wparam, lparam);
  if (RouteTabCommand(c, Template(), wparam, lparam) < 0) return CWnd::OnCommand(wparam, lparam);
  RefreshPictures(PortraitState(c));
  return TRUE;
}

LRESULT CPdFinishingTab::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The lists are marked for redraw before the tab itself paints or erases, so they are drawn
  // again on top of it.
  if (message == WM_PAINT || message == WM_ERASEBKGND)
    for (int i = 0; i < 6; ++i)
      if (ListOf(i)->GetSafeHwnd()) ::InvalidateRect(ListOf(i)->GetSafeHwnd(), nullptr, TRUE);
  const LRESULT r = CPageFrameTab::WindowProc(message, wparam, lparam);
  // For this message lparam is the button's window. The Restore Defaults button asking for its
  // colours serves as the signal to bring the pictures up to date; the base result is still what
  // is returned.
  if (message == WM_CTLCOLORBTN && reinterpret_cast<HWND>(lparam) == ::GetDlgItem(GetSafeHwnd(), kRestoreDefaults))
    RefreshForOrientation();
  return r;
}

// RunSubDialog gives -1 when the dialog cannot be run, so a failure reads the same as a dialog
// closed with 0.
BOOL CPdFinishingTab::RunBookletDetails() {
  UIContext* c = Context();
  if (!c) return FALSE;
  return RunSubDialog(kBookletTemplate, ::GetParent(GetSafeHwnd()), c) > 0;
}

void CPdFinishingTab::OpenCustomMargin() {
  if (UIContext* c = Context()) RunSubDialog(kCustomMarginTemplate, ::GetParent(GetSafeHwnd()), c);
}

void CPdFinishingTab::RebuildInsertPagesText() { prnfinishing::RebuildInsertPagesText(Context()); }

void CPdFinishingTab::FreeBitmaps() {
  for (HBITMAP b : bitmaps_)
    if (b) ::DeleteObject(b);
  bitmaps_.clear();
}

CWnd* CPdFinishingTab::CustomMarginDialog() {
  CPageSubDialog* dialog = SubDialogOf(Context(), kCustomMarginTemplate);
  // The context keeps the object after its dialog closes, so the window check tells whether the
  // dialog is open now.
  return dialog && dialog->GetSafeHwnd() ? dialog : nullptr;
}

void SelectFinishingImageSets(UIContext* c, bool portrait) {
  if (CPdFinishingTab* tab = FinishingTabOf(c)) tab->SelectImageSets(portrait);
}

void RefreshFinishingPictures(UIContext* c) {
  if (CPdFinishingTab* tab = FinishingTabOf(c)) tab->RefreshForOrientation();
}

void RegisterFinishingTab() {
  RegisterTabCreator(kFinishingTemplate, [](int i, UIContext* c) -> CPageTab* { return new CPdFinishingTab(i, c); });
  // The factory hands over a raw pointer; the context's sub-dialog table takes ownership of it.
  RegisterSubDialog(kBookletTemplate, [](UIContext*) -> CPageSubDialog* { return new CBookletDetailsDlg(); });
}
