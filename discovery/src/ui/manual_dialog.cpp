// The Manual Selection dialog (template 102): an IPv4, IPv6 or IPX address with a name and a
// location, checked in order on OK.
#include "dialogs.h"
#include "plat/codepage.h"
#include "resource.h"

namespace disc {

// Collects one device entered by hand and leaves the verdict to CheckManualSelection. The caller
// sets m_ipx, m_ip, m_ipv4 and m_ipv6 before DoModal, and OnInitDialog disables what they rule
// out. OnIPv4 and OnIPv6 keep the two mode flags exclusive, and OnOK copies the fields and flags
// into a ManualForm. Only an accepted form fills the result strings and closes the dialog. The
// language library is loaded just for setup and for each OK, so lang_ is null in between.
BEGIN_MESSAGE_MAP(CManualSelection, CDialog)
ON_BN_CLICKED(IDC_MANUAL_IPV4_MODE, &CManualSelection::OnIPv4)
ON_BN_CLICKED(IDC_MANUAL_IPV6_MODE, &CManualSelection::OnIPv6)
END_MESSAGE_MAP()

namespace {

void EnableItem(HWND dialog, int id, bool on) { ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE); }

}  // namespace

CManualSelection::CManualSelection(Flavour f, CWnd* parent) : CDialog(IDD_MANUAL_SELECTION, parent), flavour_(f) {}

// The IPv4 address is not exchanged here; OnOK reads it from its control.
void CManualSelection::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_MANUAL_LOCATION, location_);
  DDX_Text(pDX, IDC_MANUAL_NAME, name_);
  DDX_Text(pDX, IDC_MANUAL_IPX_NETWORK, network_);
  DDX_Text(pDX, IDC_MANUAL_IPX_NODE, node_);
  DDX_Text(pDX, IDC_MANUAL_IPV6, ipv6_);
}

BOOL CManualSelection::OnInitDialog() {
  CDialog::OnInitDialog();
  // The limits keep longer entries from being typed.
  const std::pair<int, int> limits[] = {{IDC_MANUAL_LOCATION, 64},
                                        {IDC_MANUAL_NAME, 32},
                                        {IDC_MANUAL_IPX_NETWORK, 8},
                                        {IDC_MANUAL_IPX_NODE, 12},
                                        {IDC_MANUAL_IPV6, 39}};
  // 39 characters fit a full IPv6 address: eight groups of four digits and seven colons. The IPX
  // fields take 8 and 12 hex digits, for 4 and 6 bytes.
  for (const auto& [id, n] : limits) ::SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, n, 0);
  lang_ = LoadLanguageLibrary(flavour_);
  // Without the library the rest of the setup is skipped and ipv4_ gets no window, which is why
  // OnOK tests its handle.
  if (!lang_) return TRUE;
  ipv4_.SubclassDlgItem(IDC_MANUAL_IPV4, this);
  ipv4_.SetAddress(255, 255, 255, 255);
  SetWindowText(LanguageText(lang_, 69));
  const std::pair<int, UINT> texts[] = {{IDC_MANUAL_NAME_LABEL, 43},
                                        {IDC_MANUAL_IPV4_LABEL, 44},
                                        {IDC_MANUAL_LOCATION_LABEL, 45},
                                        {IDC_MANUAL_IPV6_LABEL, 44},
                                        {IDC_MANUAL_IPX_LABEL, 87},
                                        {IDC_MANUAL_IPV4_MODE, 134},
                                        {IDC_MANUAL_IPV6_MODE, 135},
                                        {IDOK, 4},
                                        {IDCANCEL, 3}};
  for (const auto& [id, s] : texts) ::SetDlgItemTextW(m_hWnd, id, LanguageText(lang_, s));
  if (m_ipv4) {
    ::CheckDlgButton(m_hWnd, IDC_MANUAL_IPV4_MODE, BST_CHECKED);
    ipv4_mode_ = true;
  }
  // The controls hold their own copies of the texts by now.
  FreeLibrary(lang_);
  lang_ = nullptr;
  if (!m_ipv4)
    for (int id : {IDC_MANUAL_IPV4, IDC_MANUAL_IPV4_LABEL, IDC_MANUAL_IPV4_MODE}) EnableItem(m_hWnd, id, false);
  // Where both versions are offered the dialog starts in IPv4 mode, so the IPv6 field waits
  // disabled until its button is clicked.
  if (m_ipv6) {
    ::CheckDlgButton(m_hWnd, IDC_MANUAL_IPV6_MODE, BST_UNCHECKED);
    EnableItem(m_hWnd, IDC_MANUAL_IPV6_MODE, true);
    EnableItem(m_hWnd, IDC_MANUAL_IPV6, false);
    EnableItem(m_hWnd, IDC_MANUAL_IPV6_LABEL, false);
  } else {
    for (int id : {IDC_MANUAL_IPV6_LABEL, IDC_MANUAL_IPV6, IDC_MANUAL_IPV6_MODE}) EnableItem(m_hWnd, id, false);
  }
  if (m_ipv6 && !m_ipv4) {
    ::CheckDlgButton(m_hWnd, IDC_MANUAL_IPV6_MODE, BST_CHECKED);
    // CheckDlgButton sends no click notification, so the handler is called directly to switch the
    // mode and the fields.
    OnIPv6();
  }
  if (!m_ipx)
    for (int id : {IDC_MANUAL_IPX_NETWORK, IDC_MANUAL_IPX_NODE, IDC_MANUAL_IPX_LABEL, IDC_MANUAL_IPX_COLON})
      EnableItem(m_hWnd, id, false);
  return TRUE;
}

void CManualSelection::OnIPv4() {
  if (!m_ip) return;
  ipv4_mode_ = true;
  ipv6_mode_ = false;
  EnableItem(m_hWnd, IDC_MANUAL_IPV4, true);
  EnableItem(m_hWnd, IDC_MANUAL_IPV4_LABEL, true);
  EnableItem(m_hWnd, IDC_MANUAL_IPV6_LABEL, false);
  EnableItem(m_hWnd, IDC_MANUAL_IPV6, false);
}

void CManualSelection::OnIPv6() {
  // Without IP, or without IPv6, the mode flags stay as they were.
  if (!m_ip || !m_ipv6) return;
  ipv6_mode_ = true;
  ipv4_mode_ = false;
  EnableItem(m_hWnd, IDC_MANUAL_IPV4, false);
  EnableItem(m_hWnd, IDC_MANUAL_IPV4_LABEL, false);
  EnableItem(m_hWnd, IDC_MANUAL_IPV6_LABEL, true);
  EnableItem(m_hWnd, IDC_MANUAL_IPV6, true);
}

// Needs lang_ loaded, so OnOK calls it before freeing the library.
void CManualSelection::Refuse(const ManualMessage& m) {
  if (m.emptied) ::SetDlgItemTextW(m_hWnd, m.focus, u"");
  ::SetFocus(::GetDlgItem(m_hWnd, m.focus));
  // The focus was set before the box opens, so the user is back in the refused field when it
  // closes.
  MessageBoxW(m_hWnd, LanguageText(lang_, static_cast<UINT>(m.text)), LanguageText(lang_, 46), MB_OK | MB_ICONERROR);
}

void CManualSelection::OnOK() {
  lang_ = LoadLanguageLibrary(flavour_);
  // With no library there is no text to explain a refusal, so OK does nothing and the dialog stays
  // open.
  if (!lang_) return;
  UpdateData(TRUE);
  ManualForm form;
  form.ipx_available = m_ipx;
  form.ip_available = m_ip;
  form.ipv4_available = m_ipv4;
  form.ipv6_available = m_ipv6;
  form.ipv4_mode = ipv4_mode_;
  form.ipv6_mode = ipv6_mode_;
  form.name = plat::ToAnsi(name_.GetString());
  form.location = plat::ToAnsi(location_.GetString());
  form.ipx_network = plat::ToAnsi(network_.GetString());
  form.ipx_node = plat::ToAnsi(node_.GetString());
  form.ipv6 = plat::ToAnsi(ipv6_.GetString());
  if (ipv4_.m_hWnd) {
    BYTE a = 0, b = 0, c = 0, d = 0;
    ipv4_.GetAddress(a, b, c, d);
    form.ipv4 = {a, b, c, d};
  }
  const ManualOutcome outcome = CheckManualSelection(form);
  if (outcome.refused) {
    Refuse(*outcome.refused);
  } else {
    m_address = outcome.address;
    m_name = form.name;
    m_location = form.location;
  }
  // Accepted or refused, both paths pass here, so each load in OnOK is matched by one free.
  FreeLibrary(lang_);
  lang_ = nullptr;
  if (!outcome.refused) EndDialog(IDOK);
}

}  // namespace disc
