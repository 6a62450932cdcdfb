// The Discovery Settings dialog (template 15011): protocols, the search range and the family
// list, folded to the caller code's own entry or unfolded to its families.
#include <cstdio>

#include "dialogs.h"
#include "plat/codepage.h"
#include "resource.h"

namespace disc {

// Edits a copy of the search state, s_, which the caller fetches through state() after OK.
// OnInitDialog shows that state cut down to what the workstation offers, then calls the click
// handlers to bring the controls in line. The family list holds either one folded entry or the
// separate families, and SetFolded stores the visible checks before swapping them. OnOK first
// checks the choice, then reads and checks the ranges; only a form that passes both closes the
// dialog.
BEGIN_MESSAGE_MAP(CLocalDiscoveryCfgDlg, CDialog)
ON_BN_CLICKED(IDC_IP_SEARCH, &CLocalDiscoveryCfgDlg::OnIpSearch)
ON_BN_CLICKED(IDC_IPX_SEARCH, &CLocalDiscoveryCfgDlg::OnIpxSearch)
ON_BN_CLICKED(IDC_IPV4, &CLocalDiscoveryCfgDlg::OnIpv4)
ON_BN_CLICKED(IDC_IPV6, &CLocalDiscoveryCfgDlg::OnIpv6)
ON_BN_CLICKED(IDC_LOCAL_SUBNET, &CLocalDiscoveryCfgDlg::OnLocalSubnet)
ON_BN_CLICKED(IDC_RANGE, &CLocalDiscoveryCfgDlg::OnRange)
ON_BN_CLICKED(IDC_FOLD, &CLocalDiscoveryCfgDlg::OnFold)
ON_BN_CLICKED(IDC_HELP_BUTTON, &CLocalDiscoveryCfgDlg::OnHelp)
END_MESSAGE_MAP()

namespace {

inline constexpr DWORD kSettingsHelpContext = 1003;
// Eight groups of four hex digits and seven colons make 39 characters.
inline constexpr int kIpv6TextLimit = 39;

}  // namespace

CLocalDiscoveryCfgDlg::CLocalDiscoveryCfgDlg(Flavour f, const SettingsState& state, CWnd* parent)
    : CDialog(IDD_DISCOVERY_SETTINGS, parent), flavour_(f), s_(state) {
  lang_ = LoadLanguageLibrary(f);
}

CLocalDiscoveryCfgDlg::~CLocalDiscoveryCfgDlg() {
  if (lang_) FreeLibrary(lang_);
  // A button does not take over a bitmap set with BM_SETIMAGE, so both pictures are deleted here.
  for (HBITMAP b : fold_pictures_)
    if (b) DeleteObject(b);
}

void CLocalDiscoveryCfgDlg::DoDataExchange(CDataExchange* pDX) {
  // Only reads from the controls. The call made by CDialog::OnInitDialog goes the other way and is
  // ignored, because OnInitDialog fills the controls itself.
  if (!pDX->m_bSaveAndValidate) return;
  SearchState& s = s_.search;
  s.ip_search = Checked(IDC_IP_SEARCH);
  s.ipx_search = Checked(IDC_IPX_SEARCH);
  s.ipv4_chosen = Checked(IDC_IPV4);
  s.ipv6_chosen = Checked(IDC_IPV6);
  s.local_subnet = Checked(IDC_LOCAL_SUBNET);
  ReadRanges();
}

void CLocalDiscoveryCfgDlg::ReadRanges() {
  SearchState& s = s_.search;
  s.ipv4_from = IpText(IDC_IPV4_FROM);
  s.ipv4_to = IpText(IDC_IPV4_TO);
  // One more than the limit, for the terminator. The buffer can serve both fields because each
  // read ends its text anew.
  char16_t text[kIpv6TextLimit + 1] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_IPV6_FROM, text, kIpv6TextLimit + 1);
  s.ipv6_from = plat::ToAnsi(text);
  ::GetDlgItemTextW(m_hWnd, IDC_IPV6_TO, text, kIpv6TextLimit + 1);
  s.ipv6_to = plat::ToAnsi(text);
}

std::string CLocalDiscoveryCfgDlg::IpText(int id) const {
  DWORD a = 0;
  ::SendDlgItemMessageW(m_hWnd, id, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a));
  // The control packs the first number into the highest byte: 0xC0A80105 gives 192.168.1.5.
  return FormatIpv4({static_cast<unsigned char>(a >> 24), static_cast<unsigned char>(a >> 16),
                     static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a)});
}

void CLocalDiscoveryCfgDlg::SetIpText(int id, const std::string& dotted) {
  // Text that does not parse is shown as 0.0.0.0.
  const Ipv4 a = ParseIpv4(dotted).value_or(Ipv4{});
  ::SendDlgItemMessageW(m_hWnd, id, IPM_SETADDRESS, 0, MAKEIPADDRESS(a[0], a[1], a[2], a[3]));
}

BOOL CLocalDiscoveryCfgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const Workstation& w = s_.offer;
  SearchState& s = s_.search;
  if (InfoOf(flavour_).help_hidden) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_HELP_BUTTON), SW_HIDE);
  ::CheckDlgButton(m_hWnd, IDC_IP_SEARCH, s.ip_search && w.tcpip ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_IPX_SEARCH, s.ipx_search && w.ipx ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_IPV4, s.ipv4_chosen && w.ipv4 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_IPV6, s.ipv6_chosen && w.ipv6 ? BST_CHECKED : BST_UNCHECKED);
  Enable(IDC_IP_SEARCH, w.tcpip);
  Enable(IDC_IPX_SEARCH, w.ipx);
  Enable(IDC_IPV4, w.ipv4);
  Enable(IDC_IPV6, w.ipv6);
  ::CheckDlgButton(m_hWnd, s.local_subnet ? IDC_LOCAL_SUBNET : IDC_RANGE, BST_CHECKED);
  // Taken from the button just set, so that the flag and the display start out equal.
  range_mode_ = Checked(IDC_RANGE);
  for (int id : {IDC_IPV4_FROM, IDC_IPV4_TO, IDC_IPV4_FROM_LABEL, IDC_IPV4_TO_LABEL}) Enable(id, w.ipv4);
  for (int id : {IDC_IPV6_FROM_LABEL, IDC_IPV6_TO_LABEL}) Enable(id, w.ipv6);
  ::SendDlgItemMessageW(m_hWnd, IDC_IPV6_FROM, EM_LIMITTEXT, kIpv6TextLimit, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_IPV6_TO, EM_LIMITTEXT, kIpv6TextLimit, 0);
  SetIpText(IDC_IPV4_FROM, w.ipv4 ? s.ipv4_from : std::string());
  SetIpText(IDC_IPV4_TO, w.ipv4 ? s.ipv4_to : std::string());
  if (w.ipv6) {
    ::SetDlgItemTextW(m_hWnd, IDC_IPV6_FROM, plat::FromAnsi(s.ipv6_from).c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_IPV6_TO, plat::FromAnsi(s.ipv6_to).c_str());
  }
  // Must come before ShowEntries, which fills the list through this object.
  families_.SubclassDlgItem(IDC_FAMILIES, this);
  HINSTANCE res = AfxGetResourceHandle();
  fold_pictures_[0] = LoadBitmapW(res, MAKEINTRESOURCEW(IDB_UNFOLD));
  fold_pictures_[1] = LoadBitmapW(res, MAKEINTRESOURCEW(IDB_FOLD));
  ShowEntries({FoldedEntry(flavour_, s_.code)});
  ::SendDlgItemMessageW(m_hWnd, IDC_FOLD, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fold_pictures_[0]));
  // In subnet mode the stored range gives way to one computed from the current address and mask.
  if (s.ip_search && s.local_subnet) OnLocalSubnet();
  SetWindowText(LanguageText(lang_, 70));
  const std::pair<int, UINT> texts[] = {{IDC_PROTOCOL_GROUP, 13},
                                        {IDC_FAMILY_GROUP, 12},
                                        {IDC_IPX_SEARCH, 42},
                                        {IDC_IP_SEARCH, 6},
                                        {IDC_LOCAL_SUBNET, 7},
                                        {IDC_RANGE, 8},
                                        {IDOK, 4},
                                        {IDCANCEL, 3},
                                        {IDC_HELP_BUTTON, 2},
                                        {IDC_IPV4_FROM_LABEL, 9},
                                        {IDC_IPV6_FROM_LABEL, 9},
                                        {IDC_IPV4_TO_LABEL, 10},
                                        {IDC_IPV6_TO_LABEL, 10},
                                        {IDC_IPV4, 134},
                                        {IDC_IPV6, 135}};
  for (const auto& [id, str] : texts) ::SetDlgItemTextW(m_hWnd, id, LanguageText(lang_, str));
  // Called as if clicked. This writes the shown IP and IPX checks back, so a search that was saved
  // as on but is not offered becomes off. OnIpv4 and OnIpv6 come after OnIpSearch because they
  // have the last word on the range fields of their version.
  OnIpSearch();
  OnIpv4();
  OnIpv6();
  OnIpxSearch();
  return TRUE;
}

void CLocalDiscoveryCfgDlg::OnIpSearch() {
  const Workstation& w = s_.offer;
  SearchState& s = s_.search;
  s.ip_search = Checked(IDC_IP_SEARCH);
  const bool subnet = Checked(IDC_LOCAL_SUBNET);
  Enable(IDC_LOCAL_SUBNET, s.ip_search);
  Enable(IDC_RANGE, s.ip_search);
  Enable(IDC_IPV4, s.ip_search && w.ipv4);
  Enable(IDC_IPV6, s.ip_search && w.ipv6);
  // The ends of a range can be edited only while the local subnet is not chosen.
  Enable(IDC_IPV4_FROM, s.ip_search && w.ipv4 && !subnet);
  Enable(IDC_IPV4_TO, s.ip_search && w.ipv4 && !subnet);
  Enable(IDC_IPV6_FROM, s.ip_search && w.ipv6 && !subnet);
  Enable(IDC_IPV6_TO, s.ip_search && w.ipv6 && !subnet);
}

void CLocalDiscoveryCfgDlg::OnIpxSearch() { s_.search.ipx_search = Checked(IDC_IPX_SEARCH); }

void CLocalDiscoveryCfgDlg::OnIpv4() {
  if (!s_.offer.ipv4) return;
  s_.search.ipv4_chosen = Checked(IDC_IPV4);
  const bool on = s_.search.ipv4_chosen && !Checked(IDC_LOCAL_SUBNET);
  Enable(IDC_IPV4_FROM, on);
  Enable(IDC_IPV4_TO, on);
}

void CLocalDiscoveryCfgDlg::OnIpv6() {
  if (!s_.offer.tcpip || !s_.offer.ipv6) return;
  s_.search.ipv6_chosen = Checked(IDC_IPV6);
  const bool on = s_.search.ipv6_chosen && !Checked(IDC_LOCAL_SUBNET);
  Enable(IDC_IPV6_FROM, on);
  Enable(IDC_IPV6_TO, on);
}

void CLocalDiscoveryCfgDlg::OnLocalSubnet() {
  ::CheckDlgButton(m_hWnd, IDC_LOCAL_SUBNET, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, IDC_RANGE, BST_UNCHECKED);
  // The two buttons are set by hand as a pair, and range_mode_ has to change with them because
  // OnOK passes it to the checks.
  range_mode_ = false;
  ::SetDlgItemTextW(m_hWnd, IDC_IPV6_FROM, u"");
  ::SetDlgItemTextW(m_hWnd, IDC_IPV6_TO, u"");
  for (int id : {IDC_IPV4_FROM, IDC_IPV4_TO, IDC_IPV6_FROM, IDC_IPV6_TO}) Enable(id, false);
  if (s_.offer.ipv4) {
    // The fields are disabled but filled, and ReadRanges takes the computed range from them on OK.
    const auto [from, to] = ComputeSubnetRange(s_.offer.mask, s_.offer.address);
    SetIpText(IDC_IPV4_FROM, from);
    SetIpText(IDC_IPV4_TO, to);
  }
}

void CLocalDiscoveryCfgDlg::OnRange() {
  ::CheckDlgButton(m_hWnd, IDC_RANGE, BST_CHECKED);
  SearchState& s = s_.search;
  // The range on show is kept in the state and stays in the fields as a starting point for
  // editing.
  ReadRanges();
  range_mode_ = true;
  const bool v4 = s_.offer.ipv4 && s.ipv4_chosen, v6 = s_.offer.ipv6 && s.ipv6_chosen;
  Enable(IDC_IPV4_FROM, v4);
  Enable(IDC_IPV4_TO, v4);
  Enable(IDC_IPV6_FROM, v6);
  Enable(IDC_IPV6_TO, v6);
  ::CheckDlgButton(m_hWnd, IDC_LOCAL_SUBNET, BST_UNCHECKED);
}

void CLocalDiscoveryCfgDlg::ShowEntries(const std::vector<Family>& entries) {
  families_.ResetContent();
  // StoreChecks pairs list row i with shown_[i], which holds only while the list box keeps the
  // order in which entries are added.
  shown_ = entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    families_.AddString(LanguageText(lang_, static_cast<UINT>(FamilyEntryString(entries[i]))));
    // An entry shows as checked when any of its bits is set in the switches.
    families_.SetCheck(static_cast<int>(i), (s_.search.families & entries[i]) ? 1 : 0);
  }
  // With no current row, Space does not toggle anything until an arrow key has picked one.
  families_.SetCurSel(-1);
  ::ShowScrollBar(families_.m_hWnd, SB_VERT, TRUE);
}

void CLocalDiscoveryCfgDlg::StoreChecks() {
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    // Only the bits of the entries on show change. With switches 5, unchecking entry 4 leaves 5 &
    // ~4 = 1.
    if (families_.GetCheck(static_cast<int>(i)) == 1) s_.search.families |= shown_[i];
    else s_.search.families &= static_cast<FamilySwitches>(~shown_[i]);
  }
}

void CLocalDiscoveryCfgDlg::Unfold() { SetFolded(false); }

void CLocalDiscoveryCfgDlg::Fold() { SetFolded(true); }

// Must not be called for the state the list is already in, as the height would be scaled a second
// time; the callers test unfolded_ first.
void CLocalDiscoveryCfgDlg::SetFolded(bool fold) {
  // The checks shown so far go into their switches before the other entries are shown.
  StoreChecks();
  ShowEntries(fold ? std::vector<Family>{FoldedEntry(flavour_, s_.code)} : UnfoldedEntries(flavour_, s_.code));
  ::SendDlgItemMessageW(m_hWnd, IDC_FOLD, BM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(fold_pictures_[fold ? 0 : 1]));
  if (UnfoldingGrowsList(flavour_)) {
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_IPX_SEARCH), fold ? SW_SHOW : SW_HIDE);
    CRect r;
    families_.GetWindowRect(&r);
    // A list 40 pixels high grows to 40 * 9 / 2 = 180 and folds back to 180 * 2 / 9 = 40.
    // Multiplying first keeps the integer division from dropping the fraction early.
    const int height = fold ? r.Height() * 2 / 9 : r.Height() * 9 / 2;
    families_.SetWindowPos(nullptr, 0, 0, r.Width(), height, SWP_NOMOVE | SWP_NOZORDER);
  }
  unfolded_ = !fold;
}

void CLocalDiscoveryCfgDlg::OnFold() {
  if (unfolded_) Fold();
  else Unfold();
}

void CLocalDiscoveryCfgDlg::OnHelp() {
  help_ = OpenDiscoveryHelp(flavour_, m_hWnd, kSettingsHelpContext);
  help_opened_ = true;
}

void CLocalDiscoveryCfgDlg::Show(const SettingsMessage& m, bool fold) {
  // Folding comes before the box, so the IPX check box is visible again if the focus is to go
  // there.
  if (fold && unfolded_) Fold();
  const UINT icon = m.icon == MessageIcon::Error ? MB_ICONERROR : m.icon == MessageIcon::Warning ? MB_ICONWARNING : 0;
  MessageBoxW(m_hWnd, LanguageText(lang_, static_cast<UINT>(m.text)), LanguageText(lang_, static_cast<UINT>(m.caption)),
              MB_OK | icon);
  ::SetFocus(::GetDlgItem(m_hWnd, m.focus));
}

void CLocalDiscoveryCfgDlg::OnOK() {
  // The list's checks go into the switches first (a folded list is unfolded for it).
  if (unfolded_) StoreChecks();
  else Unfold();
  // This first form holds the state as the click handlers left it; the range fields have not been
  // read yet.
  SettingsForm form{s_.offer, s_.search, range_mode_};
  if (const auto refused = CheckSettingsChoice(form)) {
    Show(*refused, refused->fold_list);
    return;
  }
  // Runs DoDataExchange, which reads the checks and both ranges into s_; the form is a copy and
  // has to be refreshed from it.
  UpdateData(TRUE);
  form.state = s_.search;
  form.range_mode = range_mode_;
  if (const auto refused = CheckSettingsRanges(form)) {
    // An all-zero IPv6 end is removed from its field.
    if (refused->text == 137) ::SetDlgItemTextW(m_hWnd, refused->focus, u"");
    Show(*refused, true);
    return;
  }
  // A refusal above may leave s_ partly changed, which does no harm to the caller's state, as that
  // is replaced only after OK.
  s_.search = form.state;
  EndDialog(IDOK);
}

void CLocalDiscoveryCfgDlg::OnCancel() {
  // After OK the help window stays open, and the caller closes it through help_window().
  if (help_ && ::IsWindow(help_)) ::DestroyWindow(help_);
  help_ = nullptr;
  EndDialog(IDCANCEL);
}

BOOL CLocalDiscoveryCfgDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    switch (pMsg->wParam) {
      case VK_TAB:
        // Tab folds the list and then still moves the focus, because the message goes on to the
        // base class.
        if (unfolded_) Fold();
        break;
      case VK_DOWN:
      case VK_UP:
      case VK_LEFT:
      case VK_RIGHT:
        // With the list folded the arrow keys keep their usual meaning.
        if (!unfolded_) break;
        if (pMsg->wParam == VK_DOWN || pMsg->wParam == VK_UP) {
          const int n = families_.GetCount(), at = families_.GetCurSel();
          // The row is held within the list: with none current (-1), Down gives 0 and Up gives -2,
          // raised to 0; in a list of five, Down on row 4 gives 5, lowered to 4.
          int next = pMsg->wParam == VK_DOWN ? at + 1 : at - 1;
          if (next < 0) next = 0;
          if (next >= n) next = n - 1;
          families_.SetCurSel(next);
        }
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
        return TRUE;
      case VK_SPACE:
        // Toggles the current row wherever the focus is, since the arrow keys move it to OK.
        // Without a current row, Space goes on to the focused control.
        if (const int at = families_.GetCurSel(); at >= 0) {
          families_.SetCheck(at, families_.GetCheck(at) == 1 ? 0 : 1);
          return TRUE;
        }
        break;
      case VK_F1: OnHelp(); return TRUE;
      default: break;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

}  // namespace disc
