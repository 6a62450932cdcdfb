// The device-user login dialog and the document number exports.
#include <cstring>

#include <snmpbase/snmpbase.h>

#include "dialogs.h"
#include "jobs.h"
#include "mfpquery/ipx.h"
#include "mfpquery/login.h"
#include "mfpquery/resolver.h"
#include "res/resource.h"
#include "win/memoryapi.h"

namespace mfpq {

// Logs a user in at a device over IPX and serves the exports that ask for a login or a document
// number. The login's run function finds the printer's server and hands both names and the folder
// to the dialog before opening it. The dialog then resolves an address, builds one request, sends
// it and waits for one reply, all inside the button handler. It closes with OK only when the reply
// is accepted; the run function then copies the user name and password to the caller.
BEGIN_MESSAGE_MAP(CPennawayUser, CDialog)
ON_BN_CLICKED(IDC_LOGIN_OK, &CPennawayUser::OnLogin)
ON_EN_CHANGE(IDC_LOGIN_PASSWORD, &CPennawayUser::OnPasswordChange)
ON_EN_UPDATE(IDC_LOGIN_PASSWORD, &CPennawayUser::OnPasswordUpdate)
END_MESSAGE_MAP()

CPennawayUser::CPennawayUser() : CDialog(IDD_DEVICE_LOGIN, nullptr) {}

void CPennawayUser::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_LOGIN_USER, m_strUser);
  DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
  DDX_Text(pDX, IDC_LOGIN_SPARE, m_strSpare);
}

BOOL CPennawayUser::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SendMessageW(::GetDlgItem(m_hWnd, IDC_LOGIN_PASSWORD), EM_SETPASSWORDCHAR, u'*', 0);
  // Neither text may be longer than the room a request leaves for both; whether the two fit
  // together, escaped and in ANSI, is checked when the login is sent.
  const std::size_t room = kLoginRequestMax - BuildLoginRequest(m_nFolder, "", "")->size();
  ::SendMessageW(::GetDlgItem(m_hWnd, IDC_LOGIN_USER), EM_LIMITTEXT, room, 0);
  ::SendMessageW(::GetDlgItem(m_hWnd, IDC_LOGIN_PASSWORD), EM_LIMITTEXT, room, 0);
  return TRUE;
}

// Repaints at once, because OnLogin goes on to wait for the network without returning to the
// message loop.
void CPennawayUser::SetCaption(UINT id) {
  SetWindowText(LoadText(id));
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CPennawayUser::OnLogin() {
  UpdateData(TRUE);
  if (m_strUser.IsEmpty()) {
    ShowMessage(LoadText(IDS_LOGIN_NO_USER), kBoxCaption);
    return;
  }
  SetCaption(IDS_LOGIN_WAIT);
  char address[kAddressSize] = {};
  const std::string server = Ansi(m_strServer), printer = Ansi(m_strPrinter);
  // The server name is looked up first; the address discovered for the printer is the fallback.
  if (!FindIpxDeviceByName(server.c_str(), address))
    ReadMachineDiscoveredAddress(printer.c_str(), address, sizeof address);
  if (!address[0]) return;
  // Reads the fields again after the lookup, so that the request carries the texts as they stand
  // now; the user name is tested anew for the same reason.
  UpdateData(TRUE);
  if (m_strUser.IsEmpty()) {
    ShowMessage(LoadText(IDS_LOGIN_NO_USER), kBoxCaption);
    return;
  }
  SetCaption(IDS_LOGIN_WAIT);
  IpxNodeAddress to;
  // An address without its '-' names no device: nothing can be attempted.
  if (!SplitIpxAddress(address, &to)) return;
  const auto request = BuildLoginRequest(m_nFolder, Ansi(m_strUser), Ansi(m_strPassword));
  if (!request) {
    // Longer than a request may be: nothing is sent, and the user is told why.
    ShowMessage(LoadText(IDS_LOGIN_TOO_LONG), kBoxCaption);
    return;
  }
  // Zeroed because LoginReplyAccepts gets the whole buffer and not the received length; a short
  // reply is thus followed by zeros.
  char reply[kLoginReplySize] = {};
  {
    Snmp::socket_startup();
    std::unique_ptr<LoginChannel> channel = OpenLoginChannel();
    if (!channel) {
      ShowMessage(u"ERROR on socket()", u"ERROR");
      Snmp::socket_cleanup();
      return;
    }
    if (!channel->Connect(to)) {
      ShowMessage(LoadText(IDS_CONNECT_ERROR), kBoxCaption);
      Snmp::socket_cleanup();
      return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request->c_str());
    // The added byte sends the terminating zero along with the text.
    const bool sent = channel->Send(bytes, request->size() + 1);
    const int got =
        sent ? channel->Receive(reinterpret_cast<std::uint8_t*>(reply), sizeof reply, kLoginReplyWaitMs) : -1;
    channel.reset();
    Snmp::socket_cleanup();
    // A failed send was also turned into -1, so this one test covers sending and receiving.
    if (got < 0) return;
  }
  if (LoginReplyAccepts(reply, sizeof reply)) {
    SetCaption(IDS_LOGIN_WELCOME);
    CDialog::OnOK();
    return;
  }
  SetCaption(IDS_LOGIN_TITLE);
  // Folder 2 has its own refusal text; the other folders share one.
  ShowMessage(LoadText(m_nFolder == 2 ? IDS_LOGIN_NOT_ADMIN : IDS_LOGIN_REFUSED), kBoxCaption);
}

// Returns 1 only after an accepted login. Without a server for the printer it returns 0, with a
// message if report_no_server is set. Either buffer may be null, but no sizes are passed: a given
// buffer must hold the whole text and its terminator.
int RunLogin(char* user, char* password, const char* printer, int folder, bool report_no_server) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CPennawayUser dialog;
  char server[kAddressSize] = {};
  if (FindPrinterServer(printer, server, sizeof server, nullptr) == 0) {
    if (report_no_server) ShowMessage(LoadText(IDS_LOGIN_NO_PRINTER), LoadText(IDS_ERROR));
    return 0;
  }
  dialog.m_strPrinter = Wide(printer);
  dialog.m_strServer = Wide(server);
  dialog.m_nFolder = folder;
  if (dialog.DoModal() != IDOK) return 0;
  const std::string u = Ansi(dialog.m_strUser), p = Ansi(dialog.m_strPassword);
  if (user) std::memcpy(user, u.c_str(), u.size() + 1);
  if (password) std::memcpy(password, p.c_str(), p.size() + 1);
  return 1;
}

// number serves as both the starting text, read up to 255 characters, and the result, which takes
// up to six bytes with the terminator. Either pointer may be null.
int RunValidateDin(char* number, char** fresh) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CValidateDIN dialog;
  if (number) dialog.m_strDin = Wide(std::string(number, strnlen(number, 255)).c_str());
  if (dialog.DoModal() != IDOK) return 0;
  const std::string digits = Ansi(dialog.m_strDin).substr(0, 5);
  if (number) std::memcpy(number, digits.c_str(), digits.size() + 1);
  if (fresh) {
    // The caller owns the buffer (process heap); the library never frees it.
    auto* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 256));
    if (!buffer) return 0;
    std::memcpy(buffer, digits.c_str(), digits.size() + 1);
    *fresh = buffer;
  }
  return 1;
}

}  // namespace mfpq
