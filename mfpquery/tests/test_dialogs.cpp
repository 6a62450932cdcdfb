// The dialogs with the seams of the machine: the device-user login against a loopback UDP
// stand-in for the IPX device, the IPX name lookups, the box password dialog and the fax
// discovery library among a printer's driver files.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <optional>
#include <strings.h>
#include <string>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/printer_builder.h>
#include <mfptest/root.h>

#include "dialogs.h"
#include "jobs.h"
#include "mfpquery/ipx.h"
#include "mfpquery/login.h"
#include "mfpquery/resolver.h"
#include "plat/codepage.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace ui = plat::automation;

// Drives the login, box password and fax discovery dialogs through scripted UI sessions, and
// checks the IPX name lookup, with machine services replaced by local ones. A login travels from
// RunLogin through the installed name service and probe to a UdpChannel, whose Send makes the
// StandIn answer on the same thread. The fixture owns the StandIn and installs these hooks before
// a test and removes them after it. Dialogs are modal, so a test queues the expected boxes and
// dialog scripts before it makes the call that opens them.
CWinApp theApp(u"QueryDialogs");

namespace {

// The device: a UDP socket on loopback that records each request and answers with the next
// scripted reply (none: silence).
struct StandIn {
  // Binding with port 0 lets the kernel choose a free port; getsockname then reads it back, so
  // UdpChannel::Connect knows where to send and parallel runs do not collide.
  StandIn() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~StandIn() { close(fd); }
  // Takes the request just sent and answers it.
  void Serve() {
    // Handles one datagram per call, and recvfrom blocks until it arrives. UdpChannel::Send
    // therefore calls this only after its own send has succeeded.
    char buffer[1024];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return;
    requests.emplace_back(buffer, static_cast<std::size_t>(got));
    std::optional<std::string> reply;
    // Two states mean silence: an empty queue, and a queued nullopt, which is still popped so that
    // the following reply stays matched to the following request.
    if (!replies.empty()) {
      reply = replies.front();
      replies.pop_front();
    }
    if (reply) sendto(fd, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), n);
  }
  int fd = -1;
  std::uint16_t port = 0;
  std::vector<std::string> requests;
  std::deque<std::optional<std::string>> replies;
  // Addresses and wait times that the login code passed to the channel. They are recorded rather
  // than obeyed, and the tests compare them afterwards.
  std::vector<mfpq::IpxNodeAddress> connects;
  std::vector<int> waits;
};

// Login transport that replaces IPX with loopback UDP. It holds a plain pointer to the StandIn,
// which must outlive it; the fixture's member does. Destroying the channel closes its own socket
// and leaves the device's open.
class UdpChannel : public mfpq::LoginChannel {
 public:
  explicit UdpChannel(StandIn* device) : device_(device), fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~UdpChannel() override { close(fd_); }
  bool Connect(const mfpq::IpxNodeAddress& to) override {
    device_->connects.push_back(to);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(device_->port);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool Send(const std::uint8_t* data, std::size_t size) override {
    if (send(fd_, data, size, 0) != static_cast<ssize_t>(size)) return false;
    // Serving inside Send puts the reply in this socket's receive queue before Receive is called,
    // so the test needs no device thread and has no race between the two.
    device_->Serve();
    return true;
  }
  int Receive(std::uint8_t* buffer, std::size_t size, int wait_ms) override {
    // The caller's timeout is stored for the test to check, while the real poll is capped at 200
    // ms. A scripted silence thus costs a fifth of a second instead of the full login wait.
    device_->waits.push_back(wait_ms);
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 200) != 1) return -1;  // the stand-in answers at once or never
    return static_cast<int>(recv(fd_, buffer, size, 0));
  }

 private:
  StandIn* device_;
  int fd_;
};

mfpq::SapAnswer Answer(std::array<std::uint8_t, 4> network, std::array<std::uint8_t, 6> node) {
  mfpq::SapAnswer a;
  a.has_address = true;
  a.network = network;
  a.node = node;
  // This socket number is not the one a login connects to: the login test expects 0x1A0B in the
  // address handed to Connect.
  a.socket = 0x0900;
  return a;
}

class DialogsTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The factory builds a fresh channel, with its own socket, each time it is called. It captures
    // the fixture, so it must be removed before the fixture goes away.
    mfpq::SetLoginTransport([this] { return std::make_unique<UdpChannel>(&device_); });
    // One advertised device, named "srv1", at 0000abcd-00a0c9123456.
    mfpq::SetIpxNameService(
        {[] { return std::vector<std::string>{}; },
         [](const char*) {
           return std::vector<mfpq::SapAnswer>{Answer({0, 0, 0xab, 0xcd}, {0x00, 0xa0, 0xc9, 0x12, 0x34, 0x56})};
         }});
    // The probe confirms a candidate by address and name together, and the comparison is exact.
    // Logins below pass "srv1,", so the closing comma has to be gone by the time the name gets
    // here.
    mfpq::SetIpxNameProbe([](const char* address, const char* name) {
      return std::string(address) == "0000abcd-00a0c9123456" && std::string(name) == "srv1" ? 1 : 0;
    });
  }
  void TearDown() override {
    // Empty hooks are put back before the base class tears down, since the login factory refers to
    // device_ and would dangle in the next test.
    mfpq::SetLoginTransport({});
    mfpq::SetIpxNameService({});
    mfpq::SetIpxNameProbe({});
    TestRoot::TearDown();
  }
  StandIn device_;
};

std::string Request(const char* kind, const char* user, const char* password) {
  // The request ends with a NUL byte that is part of the datagram. It is appended as a
  // one-character string because a "\0" literal would be read as an empty C string and add
  // nothing.
  return std::string("<Request>") + kind + "</Request><UserName>" + user + "</UserName><Password>" + password +
         "</Password>" + std::string(1, '\0');
}

// Runs complete logins: folder 2 asks for administrator rights, folder 1 for an ordinary user. A
// refusal keeps the dialog open for another attempt, which the first case uses by answering 0 and
// then 1; an accepted login closes it with result 1.
TEST_F(DialogsTest, LoginRequestsRepliesAndRefusals) {
  const std::string reply0 = "<ReturnValue>0</ReturnValue>", reply1 = "<ReturnValue>1</ReturnValue>";
  struct Case {
    int folder;
    // Runs parallel to messages: entry i of both belongs to the i-th press of button 4008, so the
    // two lists must have the same length.
    std::vector<std::optional<std::string>> replies;
    std::vector<std::u16string> messages;  // one per attempt: empty when none is shown
    int result;
  } cases[] = {
      {2, {reply0, reply1}, {u"Please log in as an 'Administrator' to access this folder.", u""}, 1},
      {1, {reply0}, {u"Username / Password does not exist."}, 0},
      {1, {std::string("1")}, {u"Username / Password does not exist."}, 0},  // no tags: refused
      {1, {reply1 + std::string(72, 'x')}, {u""}, 1},                        // 100 bytes, no terminator
      {1, {std::nullopt}, {u""}, 0},                                         // silence: nothing shown
  };
  for (const Case& c : cases) {
    // The device lives as long as the test, so the records of the previous case are dropped here;
    // otherwise the request count below would include them.
    device_.requests.clear();
    device_.connects.clear();
    device_.waits.clear();
    device_.replies.assign(c.replies.begin(), c.replies.end());
    ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
    for (const auto& m : c.messages)
      if (!m.empty()) s.ExpectMessageBox(m, IDOK);
    s.ExpectDialog(4004, [&](ui::DialogDriver& d) {
      EXPECT_EQ(u"LumvaraComposer Login", ui::ReadText(d.hwnd()));
      // Together the two texts hold the five characters XML reserves, & < > ' and ", so the
      // request comparison below covers the escaping of each one.
      d.Type(4001, u"a&b");
      d.Type(4004, u"p<'1\">");
      d.PressKey(4004, VK_RETURN);  // Enter does not close the dialog
      ASSERT_TRUE(IsWindowVisible(d.hwnd()));
      for (std::size_t i = 0; i < c.messages.size() && IsWindowVisible(d.hwnd()); ++i) {
        d.Click(4008);
        // A hidden dialog means the login was accepted, and there is no title left to check.
        if (!IsWindowVisible(d.hwnd())) break;
        // During a request the title reads "Please Wait...". A refusal restores the login title,
        // but after silence the waiting title remains, so the user sees that no answer came.
        EXPECT_EQ(c.replies[i] ? u"LumvaraComposer Login" : u"Please Wait...", ui::ReadText(d.hwnd()));
      }
      // Cases that end in refusal or silence leave the dialog open; cancelling it lets RunLogin
      // return 0.
      if (IsWindowVisible(d.hwnd())) d.Cancel();
    });
    // The filler shows whether the buffers were written: a failed login has to leave both as they
    // were.
    char user[64] = "untouched", password[64] = "untouched";
    EXPECT_EQ(c.result, mfpq::RunLogin(user, password, "srv1,", c.folder, false));
    const char* kind = c.folder == 2 ? "ValidateUserPriveledge" : "ValidateUser";
    // One request per attempt, also when the device stays silent, so this catches a resend after a
    // timeout.
    ASSERT_EQ(c.messages.size(), device_.requests.size());
    for (const std::string& r : device_.requests) EXPECT_EQ(Request(kind, "a&amp;b", "p&lt;&apos;1&quot;&gt;"), r);
    for (int w : device_.waits) EXPECT_EQ(mfpq::kLoginReplyWaitMs, w);
    // Stops the test before connects[0] is read from an empty vector.
    ASSERT_FALSE(device_.connects.empty());
    EXPECT_EQ((std::array<std::uint8_t, 4>{0, 0, 0xab, 0xcd}), device_.connects[0].network);
    EXPECT_EQ((std::array<std::uint8_t, 6>{0x00, 0xa0, 0xc9, 0x12, 0x34, 0x56}), device_.connects[0].node);
    EXPECT_EQ(0x1A0B, device_.connects[0].socket);
    // The caller gets the typed text back, not the escaped form that went over the wire.
    EXPECT_STREQ(c.result ? "a&b" : "untouched", user);
    EXPECT_STREQ(c.result ? "p<'1\">" : "untouched", password);
  }
}

// Covers the ways a login ends before a request leaves: an empty user name, no transport and an
// unknown printer. The expectations are queued on one session, so the boxes collect in the order
// they were shown.
TEST_F(DialogsTest, LoginWithoutUserServerOrTransport) {
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectMessageBox(u"Please enter a valid username.", IDOK);
  s.ExpectDialog(4004, [](ui::DialogDriver& d) {
    d.Click(4008);
    d.Cancel();
  });
  EXPECT_EQ(0, mfpq::RunLogin(nullptr, nullptr, "srv1,", 1, false));
  // The empty name is caught in the dialog itself, before the device hears of it.
  EXPECT_TRUE(device_.requests.empty());

  // The product's datagram socket cannot be made here.
  mfpq::SetLoginTransport({});
  s.ExpectMessageBox(u"ERROR on socket()", IDOK);
  s.ExpectDialog(4004, [](ui::DialogDriver& d) {
    d.Type(4001, u"ann");
    d.Click(4008);
    d.Cancel();
  });
  EXPECT_EQ(0, mfpq::RunLogin(nullptr, nullptr, "srv1,", 1, false));

  // No print server for the printer: silent, or message 5013 with the caption "Error".
  EXPECT_EQ(0, mfpq::RunLogin(nullptr, nullptr, "no such printer", 1, false));
  s.ExpectMessageBox(u"Could not get printer name.", IDOK);
  EXPECT_EQ(0, mfpq::RunLogin(nullptr, nullptr, "no such printer", 1, true));
  const auto boxes = s.MessageBoxes();
  // Three boxes from four calls: the silent one added none. The captions differ by letter case,
  // "ERROR" for the socket and "Error" for the missing printer, and are compared exactly.
  ASSERT_EQ(3u, boxes.size());
  EXPECT_EQ(u"ERROR", boxes[1].caption);
  EXPECT_EQ(u"Error", boxes[2].caption);
  EXPECT_EQ(u"PELVANE QUORELLE412-626", boxes[0].caption);
}

// A name and password whose escaped ANSI text makes the request too long are sent nowhere, and
// the user is told so, not that the device refused them.
TEST_F(DialogsTest, LoginTooLongForOneRequest) {
  // Code page 932 makes the katakana two bytes each, so lengths have to be measured after
  // conversion rather than in characters.
  plat::SetMachineSetting("ACP", u"932");
  // The limit concerns the request as a whole: 170 bytes in both fields (340) are refused, though
  // 180 bytes in the name alone fit.
  struct Case {
    std::u16string user, password;
    bool fits;
  } cases[] = {
      {std::u16string(85, u'&'), u"", false},                                 // 425 bytes once escaped
      {std::u16string(85, u'\u30A2'), std::u16string(85, u'\u30A2'), false},  // two bytes a character
      {std::u16string(90, u'\u30A2'), u"", true},                             // 180 bytes: fits
  };
  for (const Case& c : cases) {
    device_.requests.clear();
    device_.replies.assign({std::string("<ReturnValue>1</ReturnValue>")});
    ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
    if (!c.fits) s.ExpectMessageBox(u"The username and password are too long.", IDOK);
    s.ExpectDialog(4004, [&](ui::DialogDriver& d) {
      d.Type(4001, c.user);
      d.Type(4004, c.password);
      d.Click(4008);
      // A refused text leaves the dialog open for correction, so the script closes it; the fitting
      // one is accepted and closes by itself.
      if (IsWindowVisible(d.hwnd())) d.Cancel();
    });
    char user[512] = {}, password[512] = {};
    EXPECT_EQ(c.fits ? 1 : 0, mfpq::RunLogin(user, password, "srv1,", 1, false));
    EXPECT_EQ(c.fits ? 1u : 0u, device_.requests.size());
    if (c.fits) {
      // The 90 characters come back as 180 bytes of code page 932, hence the comparison with the
      // ANSI conversion.
      EXPECT_EQ(plat::ToAnsi(c.user), user);
    }
  }
}

// The lookup asks for every instance with "*", passes over an answer without an address, and
// probes the remaining addresses until one answers to the name.
TEST_F(DialogsTest, IpxLookupTakesTheDeviceThatAnswersToTheName) {
  std::vector<std::string> instances;
  std::vector<std::string> providers;
  // The lambda captures providers by reference, so the loop further down changes the reported
  // providers without installing the service again.
  mfpq::SetIpxNameService({[&] { return providers; },
                           [&](const char* instance) {
                             instances.push_back(instance ? instance : "<none>");
                             return std::vector<mfpq::SapAnswer>{mfpq::SapAnswer{},
                                                                 Answer({0, 0, 0, 1}, {1, 2, 3, 4, 5, 6}),
                                                                 Answer({0, 0, 0, 2}, {0xa, 0xb, 0xc, 0xd, 0xe, 0xf})};
                           }});
  std::map<std::string, std::string> names{{"00000001-010203040506", "other"}, {"00000002-0a0b0c0d0e0f", "Srv1"}};
  // The probe ignores case, so "SRV1" matches "Srv1". An address missing from the map gets an
  // empty name there, which matches neither name looked up.
  mfpq::SetIpxNameProbe(
      [&](const char* address, const char* name) { return strcasecmp(names[address].c_str(), name) == 0 ? 1 : 0; });
  char out[32] = "untouched";
  EXPECT_EQ(1, mfpq::FindIpxDeviceByName("SRV1", out));
  EXPECT_STREQ("00000002-0a0b0c0d0e0f", out);
  EXPECT_EQ(0, mfpq::FindIpxDeviceByName("nobody", out));
  // A failed lookup leaves the output as it was, here still the address found by the call before.
  EXPECT_STREQ("00000002-0a0b0c0d0e0f", out);
  EXPECT_EQ((std::vector<std::string>{"*", "*"}), instances);  // no provider: kind 4

  // Kind 2 needs the Novell provider, compared without regard to case, and no NWLink entry in the
  // list. The other combinations, an empty list among them, give 4.
  struct Kind {
    std::vector<std::string> providers;
    int kind;
  } kinds[] = {{{}, 4},
               {{"novell ipx/spx sap name provider"}, 2},
               {{"NWLink IPX/SPX Compatible Transport Protocol", "Novell IPX/SPX SAP Name Provider"}, 4},
               {{"Tcpip"}, 4}};
  for (const Kind& k : kinds) {
    providers = k.providers;
    EXPECT_EQ(k.kind, mfpq::GetIpxNameProviderKind());
  }
  mfpq::SapAnswer one;
  one.network = {0, 0, 0, 1};
  one.node = {0, 0, 0, 0, 0, 0xAB};
  // This text form puts a colon between network and node, where FindIpxDeviceByName writes a dash.
  // Both use lower-case hex padded with zeros: 0xAB as the last node byte becomes 0000000000ab.
  EXPECT_EQ("00000001:0000000000ab", mfpq::SapAddressText(one));
  // Without a name service nothing is found.
  mfpq::SetIpxNameService({});
  EXPECT_EQ(0, mfpq::FindIpxDeviceByName("SRV1", out));
}

TEST_F(DialogsTest, BoxPasswordDialog) {
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectDialog(4047, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"Invalid Password", ui::ReadText(d.hwnd()));
    EXPECT_EQ(u"Please Enter a Valid Password !", d.Text(4117));
    EXPECT_EQ(0u, GetWindowLongW(d.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // OK follows the text at each change: it is enabled for an empty password or exactly five
    // digits, and one, three or four digits disable it.
    struct Step {
      const char16_t* text;
      bool ok;
    } steps[] = {{u"123", false}, {u"", true}, {u"1234", false}, {u"12345", true}, {u"9", false}};
    for (const Step& st : steps) {
      d.SetText(4116, st.text);
      EXPECT_EQ(st.ok, d.Enabled(IDOK)) << std::string(st.text, st.text + std::char_traits<char16_t>::length(st.text));
    }
    d.SetText(4116, u"54321");
    d.Ok();
  });
  mfpq::DialogUi dialogs;
  std::string entered;
  EXPECT_TRUE(dialogs.AskBoxPassword("11", &entered));
  EXPECT_EQ("54321", entered);
  s.ExpectDialog(4047, [](ui::DialogDriver& d) {
    // The password passed in is shown for editing even when, like "11", it is too short to be
    // accepted.
    EXPECT_EQ(u"11", d.Text(4116));
    d.Cancel();
  });
  EXPECT_FALSE(dialogs.AskBoxPassword("11", &entered));
}

// Discovery runs a library listed among the printer driver's dependent files. Three printers
// separate the cases: the right library, a similar name and no dependent file. A success stores
// the address under the printer's port.
TEST_F(DialogsTest, FaxDiscoveryFromTheDriverFiles) {
  const auto stub = mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / "faxdisc_stub.so");
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"fax")
                               .Port(u"FAXPORT1")
                               .Driver(u"Fax Driver")
                               .DependentFile(u"faxdisc.dll", stub)
                               .Install());
  // A file whose name only contains the library's name is never loaded.
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"lookalike")
                               .Port(u"FAXPORT2")
                               .Driver(u"Other Driver")
                               .DependentFile(u"myfaxdisc.dll", stub)
                               .Install());
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"plain").Port(u"FAXPORT3").Driver(u"Plain Driver").Install());
  // The library is looked for through the printer's handle.
  auto handle = [](const char16_t* name) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<char16_t*>(name), &h, nullptr));
    return h;
  };
  HANDLE fax = handle(u"fax"), lookalike = handle(u"lookalike"), plain = handle(u"plain");
  EXPECT_EQ(1, mfpq::PnpFaxLocalDiscovery("fax", fax));
  char address[260] = {};
  EXPECT_EQ(1, mfpq::ReadDiscoveredAddress("FAXPORT1", address, 7));  // stored for the port, caller 95
  EXPECT_STREQ("10.9.8.95", address);
  EXPECT_EQ(0, mfpq::PnpFaxLocalDiscovery("lookalike", lookalike));
  EXPECT_EQ(0, mfpq::PnpFaxLocalDiscovery("plain", plain));
  EXPECT_EQ(0, mfpq::PnpFaxLocalDiscovery("no such printer", nullptr));
  // While another discovery dialog is open the call returns at once.
  HANDLE open = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  ASSERT_NE(nullptr, open);
  EXPECT_EQ(0, mfpq::PnpFaxLocalDiscovery("fax", fax));
  CloseHandle(open);
  EXPECT_EQ(1, mfpq::PnpFaxLocalDiscovery("fax", fax));
  for (HANDLE h : {fax, lookalike, plain}) ClosePrinter(h);
}

// On Windows 9x the library is taken from the driver's list of files as well, and again only a
// file of exactly that name.
TEST_F(DialogsTest, FaxDiscoveryOnWindows9xTakesOnlyTheNamedFile) {
  plat::SetMachineSetting("Administrators", u"tester");  // to write the driver's key
  plat::SetMachineSetting("OSVersion", u"4.10.2222");
  plat::SetMachineSetting("OSPlatformId", u"1");
  // Guards the rest of the test: unless the machine passes for Windows 9x, the registry path below
  // is not the one under test.
  ASSERT_TRUE(mfpq::IsWindows9x());
  // Both files really exist in the system directory, so the lookalike printer's refusal comes from
  // the name comparison and not from a missing file.
  for (const char16_t* file : {u"faxdisc.dll", u"myfaxdisc.dll"})
    ASSERT_FALSE(mfptest::InstallLibrary("faxdisc_stub", u"C:\\Windows\\System32", file).empty());
  const std::u16string drivers = u"System\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers\\";
  auto files = [&](const char16_t* driver, std::u16string list) {
    // A REG_MULTI_SZ value ends with two NULs. This one closes the last string; the size + 1 below
    // takes in the one c_str() supplies, and the factor 2 turns UTF-16 units into bytes.
    list.push_back(u'\0');
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (drivers + driver).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Dependent Files", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                             static_cast<DWORD>((list.size() + 1) * 2)));
    RegCloseKey(key);
  };
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"fax").Port(u"FAXPORT1").Driver(u"Fax Driver").Install());
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"lookalike").Port(u"FAXPORT2").Driver(u"Other Driver").Install());
  // The explicit length keeps the embedded NUL: 10 characters, the separator and 11 more make 22.
  // The upper-case entry also shows that the match ignores case.
  files(u"Fax Driver", std::u16string(u"prnres.dll\0FAXDISC.DLL", 22));
  // Neither entry equals the library name: one has extra characters in front, the other behind. 13
  // + 1 + 15 gives the 29.
  files(u"Other Driver", std::u16string(u"myfaxdisc.dll\0faxdisc.dll.bak", 29));
  EXPECT_EQ(1, mfpq::PnpFaxLocalDiscovery("fax", nullptr));
  EXPECT_EQ(0, mfpq::PnpFaxLocalDiscovery("lookalike", nullptr));
  char address[260] = {};
  // The lookalike's port must have no stored address, which shows its library was not run.
  EXPECT_EQ(0, mfpq::ReadDiscoveredAddress("FAXPORT2", address, 7));
  EXPECT_EQ(1, mfpq::ReadDiscoveredAddress("FAXPORT1", address, 7));
}

}  // namespace
