// The discovery dialog (template 15010): Start in two phases (a 3-second delay with the
// animation, then the broadcasts and the identification of every answer), the finishing pump,
// the device list with its web link, the settings and manual selection, and the result each
// build hands over on OK.
#include <cstdio>

#include "dialogs.h"
#include "docmon_settings.h"
#include "handover.h"
#include "plat/codepage.h"
#include "resource.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "workstation.h"

namespace disc {

// Runs the search window from its setup to the handover of the chosen row. OnStart locks the
// window and starts two timers; the delay timer, or a second press of Start, leads to SearchNow,
// which lists identified answers through AddDeviceToList and ends in Finish. Finish dispatches
// what is waiting while the controls are disabled, then unlocks the window. The rows of list_ and
// view_ must stay in step, because a row number from the view indexes the list directly. While
// running_ is set, OK, Cancel and closing do nothing.
BEGIN_MESSAGE_MAP(CDiscoveryLocal, CDialog)
ON_BN_CLICKED(IDC_START, &CDiscoveryLocal::OnStart)
ON_BN_CLICKED(IDC_ADVANCED, &CDiscoveryLocal::OnAdvanced)
ON_BN_CLICKED(IDC_MANUAL, &CDiscoveryLocal::OnManual)
ON_BN_CLICKED(IDC_HELP_BUTTON, &CDiscoveryLocal::OnHelp)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_DEVICES, &CDiscoveryLocal::OnItemChanged)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

// The ids are nonzero because the timer fields use 0 for "not running", which is also what
// SetTimer returns on failure.
enum : UINT_PTR { kAnimationTimer = 1, kDelayTimer = 2, kPumpTimer = 3 };
inline constexpr UINT kAnimationMs = 250, kDelayMs = 3000, kPumpMs = 101;
inline constexpr DWORD kDialogHelpContext = 1002;
inline constexpr int kLinkHeight = 24;
inline constexpr int kLastFrame = 6;

// Each "%d" of a language text replaced by the next number; nothing else is interpreted.
CString FormatNumbers(const CString& text, std::initializer_list<int> numbers) {
  std::u16string out;
  const std::u16string in = text.GetString();
  auto next = numbers.begin();
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A "%d" left over when the numbers run out is copied as it stands. With 4 and 60, "%d.%d"
    // becomes "4.60".
    if (in[i] == u'%' && i + 1 < in.size() && in[i + 1] == u'd' && next != numbers.end()) {
      out += plat::FromAnsi(std::to_string(*next++));
      ++i;
    } else {
      out += in[i];
    }
  }
  return CString(out);
}

}  // namespace

// The caller sets m_code and m_name only after construction, so nothing here may depend on them.
CDiscoveryLocal::CDiscoveryLocal(Flavour f, CWnd* parent, bool load_language)
    : CDialog(IDD_DISCOVERY, parent), flavour_(f) {
  RequiredNetWareVersion(&required_major_, &required_minor_);
  if (load_language) lang_ = LoadLanguageLibrary(f);
}

CDiscoveryLocal::~CDiscoveryLocal() {
  if (lang_) FreeLibrary(lang_);
}

int CDiscoveryLocal::Message(UINT text, UINT caption, UINT flags) {
  // A caption id of 0 gives an empty caption. The temporary strings live until the call returns,
  // so the pointer from GetString stays valid throughout it.
  return MessageBoxW(m_hWnd, LanguageText(lang_, text), caption ? LanguageText(lang_, caption).GetString() : u"",
                     flags);
}

void CDiscoveryLocal::SetText(int id, UINT string) { ::SetDlgItemTextW(m_hWnd, id, LanguageText(lang_, string)); }

// Guards the button handlers, since a WM_COMMAND sent straight to the dialog reaches them even
// while the button is disabled.
bool CDiscoveryLocal::Usable(int id) const {
  HWND control = ::GetDlgItem(m_hWnd, id);
  return control && ::IsWindowEnabled(control);
}

void CDiscoveryLocal::EnableClose(bool on) {
  if (HMENU menu = ::GetSystemMenu(m_hWnd, FALSE))
    ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  if (on) ::DrawMenuBar(m_hWnd);
}

void CDiscoveryLocal::CloseHelp() {
  // The user may have closed the help window meanwhile, so the kept handle is tested before it is
  // used.
  if (help_ && ::IsWindow(help_)) ::SendMessageW(help_, WM_CLOSE, 0, 0);
  help_ = nullptr;
}

// The view has no window until OnInitDialog subclasses it; until then the answer is -1, the same
// as for no selection.
int CDiscoveryLocal::Selected() const { return view_.m_hWnd ? view_.GetNextItem(-1, LVNI_SELECTED) : -1; }

// SearchNow calls this once per search, so the texts and the timeout are not read again for each
// answer.
IdentifyOptions CDiscoveryLocal::Options() const {
  IdentifyOptions o;
  o.flavour = flavour_;
  o.code = m_code;
  o.switches = state_.families;
  o.hv3310_model_a = plat::ToAnsi(LanguageText(lang_, 67).GetString());
  o.hv3310_model_b = plat::ToAnsi(LanguageText(lang_, 68).GetString());
  o.timeout_cs = ReadIdentifyTimeout(flavour_, m_code);
  return o;
}

BOOL CDiscoveryLocal::OnInitDialog() {
  CDialog::OnInitDialog();
  link_.SubclassDlgItem(IDC_LINK, this);
  link_.EnableWindow(FALSE);
  // The document monitor's own discovery is open: this one ends at once, as if cancelled.
  if (HANDLE other = OpenEventW(SYNCHRONIZE, FALSE, u"LaunchND")) {
    // Opening the event was only a test of its existence; a handle kept open would keep the event
    // alive after its owner has gone.
    CloseHandle(other);
    // running_ is still false, so OnClose goes on to OnCancel and the installer build's
    // ClearInstallerChoice runs here too.
    SendMessage(WM_CLOSE);
    return TRUE;
  }
  if (InfoOf(flavour_).help_hidden) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_HELP_BUTTON), SW_HIDE);
  view_.SubclassDlgItem(IDC_DEVICES, this);
  // Each pair is a heading's string id and a width in pixels. The order fixes the subitem numbers
  // that ShowRow fills: name, address, location, model.
  const std::pair<UINT, int> columns[] = {{14, 158}, {15, 106}, {18, 106}, {59, 104}};
  for (int i = 0; i < 4; ++i)
    view_.InsertColumn(i, LanguageText(lang_, columns[i].first), LVCFMT_LEFT, columns[i].second);
  small_.Create(IDB_DEVICE_ICONS, 16, 0, RGB(0, 128, 128));
  animation_.Create(IDB_SEARCHING, 31, 0, RGB(255, 0, 255));
  view_.SetImageList(&small_, LVSIL_SMALL);
  // The list keeps its own copy of the image list's handle; the object stays ours.
  if (HWND place = ::GetDlgItem(m_hWnd, IDC_ANIMATION)) {
    RECT r;
    ::GetWindowRect(place, &r);
    // The frames are painted in client coordinates, while GetWindowRect answers in screen
    // coordinates.
    POINT at{r.left, r.top};
    ::ScreenToClient(m_hWnd, &at);
    animation_at_ = CPoint(at.x, at.y);
    ::ShowWindow(place, SW_HIDE);  // it only marks the place; the frames are drawn there
  }
  const std::pair<int, UINT> texts[] = {{IDC_DEVICE_INFO, 71}, {IDC_START, 17}, {IDC_STATUS, 40}, {IDC_ADVANCED, 1},
                                        {IDC_MANUAL, 41},      {IDOK, 4},       {IDCANCEL, 3},    {IDC_HELP_BUTTON, 2}};
  SetWindowText(LanguageText(lang_, 50));
  for (const auto& [id, s] : texts) SetText(id, s);
  // The NetWare check is passed in as a callback; its result stays in netware_ because OnAdvanced
  // reports a failed query from it later.
  ws_ = FindWorkstation([this] {
    netware_ = CheckNetWareClient(required_major_, required_minor_, NetWareFolders(AfxGetInstanceHandle()));
    return netware_.accepted;
  });
  // Needs the workstation's data, so it has to follow FindWorkstation.
  state_ = LoadSearchSettings(flavour_, m_code, ws_);
  if (flavour_ == Flavour::AddressBook) {
    // Each device goes in at view row 0, so three read as A, B, C stand as C, B, A.
    for (const ListedDevice& d : ReadStoredDevices()) {
      list_.AddStoredAtTop(d);
      ShowRow(0, d);
    }
  }
  if (!ws_.ipv4 && !ws_.ipx && !ws_.ipv6) Enable(IDC_MANUAL, false);
  return TRUE;
}

void CDiscoveryLocal::ShowRow(int index, const ListedDevice& row) {
  // InsertItem returns the row really used, and the other columns are written to that one. Picture
  // 3 marks a row with a nonzero family, picture 2 one without.
  const int i = view_.InsertItem(index, plat::FromAnsi(row.name).c_str(), row.family ? 3 : 2);
  view_.SetItemText(i, 1, plat::FromAnsi(row.address).c_str());
  view_.SetItemText(i, 2, plat::FromAnsi(row.location).c_str());
  view_.SetItemText(i, 3, plat::FromAnsi(row.model).c_str());
}

void CDiscoveryLocal::AddDeviceToList(const ListedDevice& device) {
  // A device the list does not take must not reach the view either, or the row numbers of the two
  // would drift apart.
  if (!list_.Add(device)) return;
  ShowRow(static_cast<int>(list_.rows().size()) - 1, list_.rows().back());
  // Paints the row now, because the dialog's message loop is held up until the search returns.
  view_.UpdateWindow();
}

void CDiscoveryLocal::OnStart() {
  if (!Usable(IDC_START)) return;
  // When StartSearches says no, the old results are still cleared, but no timer is started.
  if (!StartSearches(state_)) {
    view_.DeleteAllItems();
    list_.Clear();
    return;
  }
  // Start stays enabled during the delay, so a second press skips what is left of it.
  if (running_) {
    SearchNow();
    return;
  }
  EnableClose(false);
  pump_done_ = false;
  for (int id : {IDC_ADVANCED, IDC_MANUAL, IDOK, IDCANCEL}) Enable(id, false);
  link_.EnableWindow(FALSE);
  // A width of 0 hides the link, whose row is about to be deleted.
  link_.SetWindowPos(nullptr, 0, 0, 0, kLinkHeight, SWP_NOMOVE | SWP_NOZORDER);
  SetText(IDC_START, 16);
  SetText(IDC_STATUS, 20);
  view_.DeleteAllItems();
  list_.Clear();
  view_.UpdateWindow();
  running_ = true;
  animation_timer_ = SetTimer(kAnimationTimer, kAnimationMs);
  delay_timer_ = SetTimer(kDelayTimer, kDelayMs);
}

void CDiscoveryLocal::SearchNow() {
  // The delay is over either way; its timer must not start a second search from the pump.
  if (delay_timer_) KillTimer(kDelayTimer);
  delay_timer_ = 0;
  // The plan and the options are made once, before the first broadcast, and serve the whole
  // search.
  const SearchPlan plan = PlanSearch(state_, ws_, PlatformMajorVersion());
  const IdentifyOptions options = Options();
  RunSearch(plan, [&](const std::string& address) {
    // An address for which IdentifyDevice returns nothing is dropped without a message.
    if (auto row = IdentifyDevice(options, address)) AddDeviceToList(*row);
  });
  if (animation_timer_) KillTimer(kAnimationTimer);
  animation_timer_ = 0;
  Finish();
}

void CDiscoveryLocal::Finish() {
  if (animation_timer_) KillTimer(kAnimationTimer);
  animation_timer_ = 0;
  SetText(IDC_START, 17);
  for (int id : {IDC_START, IDOK, IDCANCEL, IDC_ADVANCED, IDC_MANUAL}) Enable(id, false);
  SetText(IDC_STATUS, 22);
  // Whatever waits is dispatched now, input included: the disabled controls and the running
  // flag keep it from acting.
  pump_timer_ = SetTimer(kPumpTimer, kPumpMs);
  HCURSOR before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  // A delay message may already be queued although its timer was killed. running_ is still true
  // here, so this flag is what keeps OnTimer from starting a search inside the loop.
  pumping_ = true;
  // OnStart cleared pump_done_; the pump timer's message, dispatched below, sets it and so ends
  // the loop.
  while (!pump_done_) {
    MSG msg;
    while (!pump_done_ && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message was taken from the queue, so it is posted again for the outer loop to
      // see.
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        pump_done_ = true;
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Sleeps until a message arrives or 10 ms have passed, so that the loop does not spin.
    if (!pump_done_) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  pumping_ = false;
  ::SetCursor(before);
  KillTimer(kPumpTimer);
  pump_timer_ = 0;
  for (int id : {IDCANCEL, IDC_START, IDOK, IDC_ADVANCED, IDC_MANUAL}) Enable(id, true);
  SetText(IDC_STATUS, 21);
  running_ = false;
  frame_ = 1;
  InvalidateRect(CRect(animation_at_.x, animation_at_.y, animation_at_.x + 31, animation_at_.y + 31));
  EnableClose(true);
  // The loop above enabled OK with the rest; it stays on only if a row is selected.
  Enable(IDOK, Selected() >= 0);
  // The store has to come before ClearDiscovered, which would leave it nothing to write.
  StoreLastDiscovered(list_.discovered());
  list_.ClearDiscovered();
  for (UINT_PTR id : {kAnimationTimer, kDelayTimer, kPumpTimer}) KillTimer(id);
  // Disabling the controls took the keyboard focus away, so it is put back on Start.
  GotoDlgCtrl(GetDlgItem(IDC_START));
}

void CDiscoveryLocal::OnTimer(UINT_PTR id) {
  switch (id) {
    case kAnimationTimer:
      // From the resting frame 1 the count runs 2, 3, 4, 5, 6 and then 2 again; frame 1 returns
      // only when Finish resets it.
      frame_ = frame_ >= kLastFrame ? 2 : frame_ + 1;
      InvalidateRect(CRect(animation_at_.x, animation_at_.y, animation_at_.x + 31, animation_at_.y + 31));
      break;
    case kPumpTimer: pump_done_ = true; break;
    case kDelayTimer:
      if (running_ && !pumping_) SearchNow();
      break;
    default: break;
  }
}

void CDiscoveryLocal::OnPaint() {
  CPaintDC dc(this);
  // WM_PAINT can arrive when OnInitDialog has not created the pictures, as when it ended early.
  if (animation_.GetSafeHandle()) animation_.Draw(&dc, frame_, animation_at_, ILD_TRANSPARENT);
}

void CDiscoveryLocal::OnClose() {
  // Greying the menu entry does not stop a WM_CLOSE sent to the window, so the flag is tested as
  // well.
  if (running_) return;
  OnCancel();
}

void CDiscoveryLocal::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
  if (pResult) *pResult = 0;
  // Moving the selection brings one notification for the row left and one for the row chosen; only
  // the second gets past this test and turns OK on.
  if (!(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_SELECTED)) {
    Enable(IDOK, false);
    return;
  }
  const int row = change->iItem;
  Enable(IDOK, false);
  // The row number comes from the view and is checked against the list before it is used as an
  // index.
  const bool valid = row >= 0 && row < static_cast<int>(list_.rows().size());
  link_.EnableWindow(valid && !running_ ? TRUE : FALSE);
  link_.SetWindowPos(nullptr, 0, 0, 0, kLinkHeight, SWP_NOMOVE | SWP_NOZORDER);
  if (valid && !running_) {
    const ListedDevice& d = list_.rows()[static_cast<std::size_t>(row)];
    const CString text(plat::FromAnsi(LinkTextFor(d.address, d.name)));
    CClientDC dc(this);
    // The text is measured in the dialog's own font; the old font goes back before the device
    // context is released.
    HGDIOBJ old = dc.SelectObject(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    const CSize extent = dc.GetTextExtent(text);
    dc.SelectObject(old);
    // The link is made as wide as its text, so that the empty space beside it does not react to
    // clicks.
    link_.SetWindowPos(nullptr, 0, 0, extent.cx, kLinkHeight, SWP_NOMOVE | SWP_NOZORDER);
    link_.SetWindowText(text);
  }
  Enable(IDOK, true);
}

void CDiscoveryLocal::OnAdvanced() {
  if (!Usable(IDC_ADVANCED)) return;
  // This only warns; the settings open afterwards all the same.
  if (netware_.query_failed) {
    const CString text =
        FormatNumbers(LanguageText(lang_, 25), {netware_.major, netware_.minor, required_major_, required_minor_});
    MessageBoxW(m_hWnd, text, LanguageText(lang_, 26), MB_OK | MB_ICONWARNING);
  }
  // Until the settings have been accepted once, the families start from StartSwitches; afterwards
  // the user's own choice is kept.
  if (!settings_opened_) state_.families = StartSwitches(flavour_, m_code, true);
  // The dialog works on a copy, so its edits reach state_ only after OK.
  CLocalDiscoveryCfgDlg settings(flavour_, SettingsState{state_, ws_, m_code}, this);
  if (settings.DoModal() != IDOK) return;
  // After Cancel the settings dialog has closed its help itself; after OK that is left to this
  // code.
  if (settings.help_opened() && settings.help_window() && ::IsWindow(settings.help_window()))
    ::SendMessageW(settings.help_window(), WM_CLOSE, 0, 0);
  state_ = settings.state().search;
  settings_opened_ = true;
}

void CDiscoveryLocal::OnManual() {
  if (!Usable(IDC_MANUAL)) return;
  if (list_.rows().size() >= kMaxListedRows) {
    Message(47, 46, MB_OK | MB_ICONERROR);
    return;
  }
  CManualSelection manual(flavour_, this);
  manual.m_ipx = ws_.ipx;
  manual.m_ip = ws_.tcpip;
  manual.m_ipv4 = ws_.ipv4;
  manual.m_ipv6 = ws_.ipv6;
  if (manual.DoModal() != IDOK) return;
  // The result is 0 on success, otherwise the string id of the message to show.
  const int result = AddManualDevice(list_, manual.m_name, manual.m_address, manual.m_location);
  if (result != 0) {
    Message(static_cast<UINT>(result), 46, MB_OK | MB_ICONERROR);
    return;
  }
  ShowRow(static_cast<int>(list_.rows().size()) - 1, list_.rows().back());
}

void CDiscoveryLocal::OnHelp() { help_ = OpenDiscoveryHelp(flavour_, m_hWnd, kDialogHelpContext); }

BOOL CDiscoveryLocal::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) {
    OnHelp();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDiscoveryLocal::OnOK() {
  if (running_ || !Usable(IDOK)) return;
  // Saved before the handover, so the settings are kept even if that fails and the dialog stays
  // open.
  SaveSearchSettings(state_);
  // Without exactly one selected row, chosen is -1 and row is null, and the handover goes on with
  // that.
  const int chosen = view_.GetSelectedCount() == 1 ? Selected() : -1;
  const ListedDevice* row = chosen >= 0 && chosen < static_cast<int>(list_.rows().size())
                                ? &list_.rows()[static_cast<std::size_t>(chosen)]
                                : nullptr;
  switch (flavour_) {
    case Flavour::Installer: {
      const InstallerResult r = WriteInstallerChoice(row, ReadPortText);
      if (r.key_failed) {
        // The choice could not be stored: the user is told and may try again or cancel.
        Message(49, 46, MB_OK | MB_ICONERROR);
        return;
      }
      // One message for each value that failed; unlike a failed key, these do not keep the dialog
      // open.
      for (int i = 0; i < r.failed_values; ++i) Message(49, 0, MB_OK);
      break;
    }
    case Flavour::Twain:
    case Flavour::AddressBook: {
      const ListResult r = WriteDeviceList(flavour_, list_.rows(), chosen, ReadPortText);
      if (r.delete_failed) {
        Message(49, 46, MB_OK | MB_ICONERROR);
        return;
      }
      for (int i = 0; i < r.failed_rows; ++i) Message(49, 46, MB_OK | MB_ICONERROR);
      break;
    }
    case Flavour::Fax:
    case Flavour::Printer:
    case Flavour::Printer64:
      // With no row selected nothing is written and the dialog still closes; a failed write leaves
      // it open.
      if (row && !WritePortAddress(m_name, row->address)) return;
      break;
  }
  CloseHelp();
  EndDialog(IDOK);
}

void CDiscoveryLocal::OnCancel() {
  if (running_) return;
  if (flavour_ == Flavour::Installer) ClearInstallerChoice();
  CloseHelp();
  EndDialog(IDCANCEL);
}

int CDiscoveryLocal::RunSilently() {
  const int major = PlatformMajorVersion();
  netware_ = CheckNetWareClient(required_major_, required_minor_, NetWareFolders(AfxGetInstanceHandle()));
  auto store = [this](const std::string& address) {
    // The number goes up only for an identified device, so stored numbers run 1, 2, 3 without
    // gaps, across all three protocols.
    if (auto row = IdentifySilently(m_code, address)) StoreSilentDevice(++silent_count_, *row);
  };
  if (netware_.accepted)
    for (const std::string& a : BroadcastIpx()) store(a);
  for (const std::string& a : BroadcastIPv4()) store(a);
  if (major > 5)
    for (const std::string& a : BroadcastIPv6()) store(a);
  return silent_count_;
}

}  // namespace disc
