// GetXQ3DeviceCfg of the built library against the real snmpd in the test's own network:
// whole records compared with records written by hand, the order of the device's questions,
// the failures, the discovery offer and Cancel on a slow device.
#include <mfpdevice/agent.h>
#include <mfpdevice/fault.h>
#include <mfpdevice/netlab.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "devcfg_fixture.h"
#include "mfptest/sweep.h"
#include "devconfig/devconfig.h"
#include "plat/testing/automation.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/wingdi.h"
#include "win/winspool.h"
#include "win/winuser.h"

namespace devcfgtest {
namespace {

namespace ui = plat::automation;
using Clock = std::chrono::steady_clock;
using GetCfgFn = std::int32_t (*)(void*, HANDLE);

// The device's objects.
const std::string kPriv = "1.3.6.1.4.1.7261.2.3.50.";
const std::string kReach = kPriv + "1.3.7.1.1.2.1.1", kModel = kPriv + "1.2.4.1.3.1.1",
                  kOption = kPriv + "1.3.20.1.1.6.1.1", kFinisher = kPriv + "1.2.4.1.9.1.1",
                  kDuplex = kPriv + "1.2.4.1.10.1.1", kMemory = "1.3.6.1.2.1.25.2.2.0";
std::string OutName(int i) { return "1.3.6.1.2.1.43.9.2.1.7.1." + std::to_string(i); }
std::string Kind(int i) { return kPriv + "1.3.5.1.1.4.1." + std::to_string(i); }
std::string Paper(int i) { return kPriv + "1.3.5.1.1.1.1." + std::to_string(i); }
std::string Media(int i) { return kPriv + "1.3.5.1.1.2.1." + std::to_string(i); }
std::string Attr(int i) { return kPriv + "1.3.5.1.1.6.1." + std::to_string(i); }

struct Obj {
  std::string oid, type, value;
};

// One row of the tray table; an attribute of -1 is missing.
std::vector<Obj> Tray(int row, int kind, int paper, int media, int attribute) {
  std::vector<Obj> o = {{Kind(row), "integer", std::to_string(kind)},
                        {Paper(row), "integer", std::to_string(paper)},
                        {Media(row), "integer", std::to_string(media)}};
  if (attribute != -1) o.push_back({Attr(row), "integer", std::to_string(attribute)});
  return o;
}

mfpdevice::Profile ProfileOf(const std::vector<std::vector<Obj>>& parts) {
  mfpdevice::Profile p;
  for (const auto& part : parts)
    for (const Obj& o : part) p.Set(o.oid, o.type, o.value);
  return p;
}

// A device with every question answered: family 3 model, finisher then saddle tray, seven trays
// of every slot kind (kinds 5 and 8 both slot 3, row 2 without attribute, paper codes 11 on
// kinds 4 and 13, an unknown paper code on the feeder).
std::vector<std::vector<Obj>> FullDevice() {
  return {{{kReach, "integer", "1"},
           {kModel, "string", "Korvath QTR-5160 PS"},
           {kOption, "integer", "5"},
           {OutName(1), "string", "FINISHER BIN1"},
           {OutName(2), "string", "SADDLE TRAY1"},
           {OutName(3), "string", "OFFSET CATCH TRAY"},
           {kFinisher, "integer", "3"},
           {kDuplex, "integer", "3"},
           {kMemory, "integer", "262144"}},
          Tray(1, 3, 5, 4, 7),
          Tray(2, 4, 11, 5, -1),
          Tray(3, 5, 15, 105, 9),
          Tray(4, 8, 3, 12, 10),
          Tray(5, 13, 11, 99, 11),
          Tray(6, 15, 99, 3, 12),
          Tray(7, 6, 23, 19, 13)};
}

const Fields kFullDeviceFields = {{264, 3},  {268, 9},  {272, 3}, {276, 3}, {280, 262144}, {284, 1},   {292, 2},
                                  {296, 6},  {300, 23}, {304, 2}, {308, 0}, {312, 107},    {320, 108}, {324, 12},
                                  {328, 19}, {332, 0},  {336, 3}, {340, 1}, {344, 7},      {352, 7},   {356, 10},
                                  {360, 13}, {364, 11}, {636, 1}, {640, 1}};

class DeviceConfigPeers : public DevcfgRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    DevcfgRoot::SetUp();
  }
  void TearDown() override {
    agents_.clear();
    slow_.reset();
    DevcfgRoot::TearDown();
  }
  mfpdevice::Agent& Device(const mfpdevice::Profile& profile, const std::string& listen) {
    mfpdevice::AgentOptions o;
    o.listen = {listen};
    o.dir = Host("peers/agent" + std::to_string(agents_.size()));
    agents_.push_back(std::make_unique<mfpdevice::Agent>(profile, o));
    return *agents_.back();
  }
  // A printer on a device at `ip` (a Standard TCP/IP port).
  mfpdevice::Agent& PrinterOnDevice(const std::u16string& printer, const mfpdevice::Profile& profile,
                                    const std::string& ip) {
    const std::u16string wide = plat::FromAnsi(ip);
    AddPrinter(printer, u"IP_" + wide, wide);
    return Device(profile, "udp:" + ip + ":161");
  }
  int Query(Record& record, HANDLE printer = nullptr) {
    auto f = Entry<GetCfgFn>("GetXQ3DeviceCfg");
    return f ? f(record.data(), printer) : -1;
  }
  // A script for the progress dialog while a session answers the worker's boxes: the dialog is
  // left to the worker's closing command.
  static ui::DialogScript LeaveToWorker() {
    return [](ui::DialogDriver& d) {
      const auto end = Clock::now() + std::chrono::seconds(60);
      while (IsWindowVisible(d.hwnd()) && Clock::now() < end) {
        ui::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
  }
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
  std::unique_ptr<mfpdevice::FaultResponder> slow_;
};

auto Failing() {
  return [](const std::string& why) { ADD_FAILURE() << why; };
}

struct ProfileCase {
  const char* what;
  std::int32_t family;
  const char* lcid;
  std::vector<std::vector<Obj>> device;
  Fields want;
};

TEST_F(DeviceConfigPeers, RecordsOfDeviceProfiles) {
  const std::vector<ProfileCase> cases = {
      {"family 3, every slot kind", 3, "1033", FullDevice(), kFullDeviceFields},
      {"family 2 offset tray, German default, row 3 only",
       2,
       "1031",
       {{{kReach, "integer", "1"},
         {kModel, "string", "XQ 4580"},
         {kOption, "integer", "7"},
         {OutName(2), "string", "OTHER"},
         {OutName(3), "string", "OFFSET CATCH TRAY"},
         {kDuplex, "integer", "2"},
         {kMemory, "integer", "65536"}},
        Tray(3, 9, 15, 11, -1)},
       {{264, 1},
        {268, 6},
        {272, 2},
        {276, 0},
        {280, 65536},
        {284, 2},
        {292, 2},
        {296, 2},
        {300, 11},
        {304, 2},
        {308, 2},
        {328, 11},
        {340, 0},
        {360, 3},
        {640, 1}}},
      {"other family, saddle before finisher, finisher kind 7 stops the walk",
       9,
       "1033",
       {{{kReach, "integer", "1"},
         {kModel, "string", "Korvath QTR-5160"},
         {OutName(1), "string", "SADDLE TRAY1"},
         {OutName(2), "string", "FINISHER BIN1"},
         {OutName(3), "string", "JOB SEPARATOR UPPER"},
         {kFinisher, "integer", "7"},
         {kMemory, "integer", "1024"}},
        Tray(2, 13, 5, 13, 4),
        Tray(4, 99, 3, 3, -1)},
       {{268, 11}, {272, 7}, {280, 1024}, {304, 2}, {332, 13}, {364, 4}, {640, 1}}},
      {"family 6, finisher kind 4 then job separator, row 5 only",
       6,
       "1033",
       {{{kReach, "integer", "1"},
         {kModel, "string", "PELVANE QUORELLE146L"},
         {kOption, "integer", "6"},
         {OutName(1), "string", "FINISHER BIN1"},
         {OutName(2), "string", "JOB SEPARATOR UPPER"},
         {kFinisher, "integer", "4"},
         {kDuplex, "integer", "3"},
         {kMemory, "integer", "2048"}},
        Tray(5, 3, 17, 18, 2)},
       {{264, 4}, {268, 5}, {272, 4}, {276, 4}, {280, 2048}, {284, 15}, {312, 18}, {340, 1}, {344, 2}, {640, 1}}},
      {"family 93, finisher kind 6 stops, feeder only",
       93,
       "1033",
       {{{kReach, "integer", "1"},
         {kModel, "string", "PELVANE QUORELLE237 X"},
         {OutName(1), "string", "FINISHER BIN1"},
         {OutName(2), "string", "OFFSET CATCH TRAY"},
         {kFinisher, "integer", "6"},
         {kMemory, "integer", "512"}},
        Tray(1, 15, 11, 4, 5)},
       {{264, 0}, {268, 4}, {272, 6}, {280, 512}, {308, 2}, {336, 107}, {636, 1}, {640, 1}}},
      {"a model name ending at character 259 counts",
       7,
       "1033",
       {{{kReach, "integer", "1"},
         {kModel, "string", std::string(243, 'x') + "Korvath QTR-5160"},
         {kMemory, "integer", "1"}}},
       {{264, 3}, {268, 4}, {280, 1}, {640, 1}}},
      {"a model name past character 259 is cut off",
       7,
       "1033",
       {{{kReach, "integer", "1"},
         {kModel, "string", std::string(244, 'x') + "Korvath QTR-5160"},
         {kMemory, "integer", "1"}}},
       {{264, 1}, {268, 4}, {280, 1}, {640, 1}}},
      {"family 2 without output names or model numbers, no trays",
       2,
       "1033",
       {{{kReach, "integer", "1"}, {kModel, "string", "ABC"}, {kMemory, "integer", "1"}}},
       {{264, 3}, {268, 4}, {280, 1}, {640, 1}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ProfileCase& c = cases[i];
    SCOPED_TRACE(c.what);
    plat::SetMachineSetting("LCID", plat::FromAnsi(c.lcid));
    const std::string ip = "127.0.0." + std::to_string(10 + i);
    const std::string name = "Case " + std::to_string(i);
    PrinterOnDevice(plat::FromAnsi(name), ProfileOf(c.device), ip);
    Record record = NewRecord(name, c.family);
    EXPECT_EQ(Query(record), 1);
    const Record want = RecordWith(name, c.family, c.want);
    EXPECT_EQ(record, want) << Differences(record, want);
  }
}

// The record swept: each registry, spooler, library, thread, socket and allocation call of one
// query fails in turn. An answer of 1 is the whole record an untouched query gives; a failed
// query answers 0.
TEST_F(DeviceConfigPeers, ARecordQueryFailedAtAnyCallAnswersZeroOrTheWholeRecord) {
  plat::SetMachineSetting("LCID", u"1033");
  PrinterOnDevice(u"Swept", ProfileOf(FullDevice()), "127.0.0.10");
  ASSERT_NE(nullptr, Entry<GetCfgFn>("GetXQ3DeviceCfg"));  // loaded before the sweep
  const Record want = RecordWith("Swept", 3, kFullDeviceFields);
  Record record = NewRecord("Swept", 3);
  int result = Query(record);
  ASSERT_EQ(1, result);
  ASSERT_EQ(record, want) << Differences(record, want);
  mfptest::SweepOptions o;
  o.kinds = {plat::FaultCall::RegistryOpen, plat::FaultCall::Spooler,      plat::FaultCall::LibraryLoad,
             plat::FaultCall::ThreadCreate, plat::FaultCall::SocketCreate, plat::FaultCall::HeapAlloc,
             plat::FaultCall::GlobalAlloc,  plat::FaultCall::LocalAlloc};
  o.edge = 20;
  o.spread = 20;
  const auto report = mfptest::SweepCalls(
      "device configuration record", [&] { record = NewRecord("Swept", 3); },
      [&] {
        result = Query(record);
        return result == 1;
      },
      [&](const mfptest::SweptCall&, bool ok) {
        EXPECT_TRUE(result == 0 || result == 1) << result;
        if (ok) {
          EXPECT_EQ(record, want) << Differences(record, want);
        }
      },
      o);
  EXPECT_GT(report.road_failed, 0u);
}

TEST_F(DeviceConfigPeers, QuestionsComeInTheirOrder) {
  auto& agent = PrinterOnDevice(u"Office", ProfileOf(FullDevice()), "127.0.0.5");
  Record record = NewRecord("Office", 3);
  ASSERT_EQ(Query(record), 1);
  std::vector<std::string> want = {kReach,     kModel,  kOption, OutName(1), kFinisher,
                                   OutName(2), Kind(2), Kind(5), kDuplex,    kMemory};
  for (int row = 1; row <= 7; ++row)
    for (const std::string& oid : {Kind(row), Paper(row), Media(row), Attr(row)}) want.push_back(oid);
  for (std::string& w : want) w = "get " + w;
  EXPECT_EQ(agent.Requests(), want);
}

TEST_F(DeviceConfigPeers, TrayCombinationAsksRowsTwoFiveFourThree) {
  // Row 2 missing and rows 4 and 3 present: 2, 5, 4 are asked, 3 is not.
  auto& agent = PrinterOnDevice(
      u"Office",
      ProfileOf({{{kReach, "integer", "1"}, {kMemory, "integer", "1"}}, Tray(4, 4, 4, 4, 4), Tray(3, 3, 3, 3, 3)}),
      "127.0.0.5");
  Record record = NewRecord("Office", 3);
  ASSERT_EQ(Query(record), 1);
  EXPECT_EQ(record[268], 7);
  const auto asked = agent.Requests();
  const auto at = std::find(asked.begin(), asked.end(), "get " + kDuplex);
  ASSERT_NE(at, asked.end());
  EXPECT_EQ(std::vector<std::string>(at - 3, at),
            (std::vector<std::string>{"get " + Kind(2), "get " + Kind(5), "get " + Kind(4)}));
}

TEST_F(DeviceConfigPeers, Ipv6Devices) {
  // The loopback literal through a URL port, and a unique local address of 16 characters,
  // which is still asked over IPv6 (not taken for an IPX address).
  mfpdevice::AddLoopbackAddress("fd00:1:2:3::abcd/128");
  for (const std::string ip : {"::1", "fd00:1:2:3::abcd"}) {
    SCOPED_TRACE(ip);
    const std::u16string printer = u"v6 " + plat::FromAnsi(ip);
    AddPrinter(printer, u"http://[" + plat::FromAnsi(ip) + u"]:631/ipp/print");
    auto& agent = Device(ProfileOf(FullDevice()), "udp6:[" + ip + "]:161");
    Record record = NewRecord(plat::ToAnsi(printer), 3);
    EXPECT_EQ(Query(record), 1);
    const Record want = RecordWith(plat::ToAnsi(printer), 3, kFullDeviceFields);
    EXPECT_EQ(record, want) << Differences(record, want);
    EXPECT_EQ(agent.CountRequests("get", kMemory), 1);
  }
}

TEST_F(DeviceConfigPeers, PrinterOpenedByNameWhenNoHandleAndThroughTheHandleOtherwise) {
  PrinterOnDevice(u"Office", ProfileOf(FullDevice()), "127.0.0.5");
  HANDLE handle = nullptr;
  std::u16string name = u"Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
  // The handle decides which printer is asked: the record's name is another printer's.
  AddPrinter(u"Elsewhere", u"LPT1:");
  Record record = NewRecord("Elsewhere", 3);
  EXPECT_EQ(Query(record, handle), 1);
  EXPECT_EQ(record, RecordWith("Elsewhere", 3, kFullDeviceFields));
  ClosePrinter(handle);
  Record by_name = NewRecord("Elsewhere", 3);
  EXPECT_EQ(Query(by_name), 0);  // LPT1: resolves to no device
}

TEST_F(DeviceConfigPeers, FailuresGiveZero) {
  // No memory answer: 0 with the fields read before it and the reachable mark.
  PrinterOnDevice(u"No memory", ProfileOf({{{kReach, "integer", "1"}, {kDuplex, "integer", "3"}}}), "127.0.0.5");
  Record record = NewRecord("No memory", 3);
  EXPECT_EQ(Query(record), 0);
  EXPECT_EQ(record, RecordWith("No memory", 3, {{268, 4}, {340, 1}, {640, 1}}));

  // No agent: the reachability question fails.
  AddPrinter(u"Nobody", u"IP_127.0.0.6", u"127.0.0.6");
  Record nobody = NewRecord("Nobody", 3);
  EXPECT_EQ(Query(nobody), 0);
  EXPECT_EQ(nobody, NewRecord("Nobody", 3));

  // A port taken for a host name that does not resolve: nothing can be asked.
  AddPrinter(u"Parallel", u"LPT1:");
  Record parallel = NewRecord("Parallel", 3);
  EXPECT_EQ(Query(parallel), 0);
  EXPECT_EQ(parallel, NewRecord("Parallel", 3));
  // A printer that is not installed: no printer information, the query fails before asking.
  Record unknown = NewRecord("Not installed", 3);
  EXPECT_EQ(Query(unknown), 0);
  EXPECT_EQ(unknown, RecordWith("Not installed", 3, {{640, 1}}));
}

class DiscoveryOffer : public DeviceConfigPeers {
 protected:
  void SetUp() override {
    DeviceConfigPeers::SetUp();
    log_ = Host("discovery.log");
    setenv("DISCOVERY_STUB_LOG", log_.c_str(), 1);
    unsetenv("DISCOVERY_STUB_CHOICE");
    Device(ProfileOf(FullDevice()), "udp:127.0.0.5:161");
    // A Standard TCP/IP port without an address and no discovered one: the resolver gives 50.
    AddPrinter(u"Unplaced", u"IP_unplaced");
  }
  void TearDown() override {
    unsetenv("DISCOVERY_STUB_LOG");
    unsetenv("DISCOVERY_STUB_CHOICE");
    DeviceConfigPeers::TearDown();
  }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the query with the discovery question answered `answer`.
  int Run(int answer, Record& record) {
    ui::Session session(Failing());
    session.ExpectDialog(8000, LeaveToWorker());
    session.ExpectMessageBox(u"찾으시겠습니까?", answer);
    const int result = Query(record);
    const auto boxes = session.MessageBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].caption, u"Korvath QTR Series");
      EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_TOPMOST));
      EXPECT_EQ(boxes[0].owner, nullptr);
    }
    return result;
  }
  std::filesystem::path log_;
};

TEST_F(DiscoveryOffer, YesTakesTheAddressTheDiscoveryStoredForThePort) {
  setenv("DISCOVERY_STUB_CHOICE", "127.0.0.5", 1);
  Record record = NewRecord("Unplaced", 3);
  EXPECT_EQ(Run(IDYES, record), 1);
  EXPECT_EQ(Log(), "85 IP_unplaced\n");
  EXPECT_EQ(record, RecordWith("Unplaced", 3, kFullDeviceFields));
}

TEST_F(DiscoveryOffer, NoOrNoChoiceOrNoDiscoveryGivesZero) {
  Record no = NewRecord("Unplaced", 3);
  EXPECT_EQ(Run(IDNO, no), 0);
  EXPECT_EQ(Log(), "");

  Record cancelled = NewRecord("Unplaced", 3);  // the dialog ran, nothing was chosen
  EXPECT_EQ(Run(IDYES, cancelled), 0);
  EXPECT_EQ(Log(), "85 IP_unplaced\n");

  // Another discovery dialog is open.
  setenv("DISCOVERY_STUB_CHOICE", "127.0.0.5", 1);
  HANDLE running = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  Record busy = NewRecord("Unplaced", 3);
  EXPECT_EQ(Run(IDYES, busy), 0);
  CloseHandle(running);
  EXPECT_EQ(Log(), "85 IP_unplaced\n");

  // The printer's driver files hold no discovery library.
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"Bare").Port(u"IP_bare").Install());
  Record bare = NewRecord("Bare", 3);
  EXPECT_EQ(Run(IDYES, bare), 0);
  for (const Record* r : {&no, &cancelled, &busy}) EXPECT_EQ(*r, RecordWith("Unplaced", 3, {{640, 1}}));
}

// The progress dialog as its template lays it out: the three controls at their places in
// dialog units, every one in the default GUI font, the dialog centred over the desktop.
void CheckLayout(HWND dialog) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
  RECT client{0, 0, 200, 60};
  MapDialogRect(dialog, &client);
  RECT got{};
  GetClientRect(dialog, &got);
  EXPECT_EQ(got.right, client.right);
  EXPECT_EQ(got.bottom, client.bottom);
  HWND icon = nullptr;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLongW(c, GWL_STYLE) & 0x1F) == SS_ICON) icon = c;
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
  const struct {
    HWND control;
    RECT units;
  } controls[] = {{icon, {14, 16, 34, 36}},
                  {GetDlgItem(dialog, 8003), {41, 21, 187, 29}},
                  {GetDlgItem(dialog, IDCANCEL), {143, 39, 193, 53}}};
  for (const auto& c : controls) {
    ASSERT_NE(c.control, nullptr);
    // Position and size are each turned into pixels, as the dialog manager does.
    RECT origin{c.units.left, c.units.top, c.units.left, c.units.top};
    RECT size{0, 0, c.units.right - c.units.left, c.units.bottom - c.units.top};
    MapDialogRect(dialog, &origin);
    MapDialogRect(dialog, &size);
    RECT at{};
    GetWindowRect(c.control, &at);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    EXPECT_EQ(at.left, origin.left);
    EXPECT_EQ(at.top, origin.top);
    EXPECT_EQ(at.right - at.left, size.right);
    EXPECT_EQ(at.bottom - at.top, size.bottom);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(c.control, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
  }
  RECT desk{}, own{};
  GetWindowRect(GetDesktopWindow(), &desk);
  GetWindowRect(dialog, &own);
  EXPECT_EQ(own.left, desk.left + (desk.right - desk.left - (own.right - own.left)) / 2);
  EXPECT_EQ(own.top, desk.top + (desk.bottom - desk.top - (own.bottom - own.top)) / 2);
}

TEST_F(DeviceConfigPeers, CancelOnASlowDeviceClosesAtOnceAndReturnsAfterTheWorker) {
  // The reachability answer comes late; the network printer's name gives the cancel event.
  mfpdevice::FaultOptions o;
  o.listen = {"127.0.0.7:161"};
  o.mode = "late-cell";
  o.late_cell = kReach;
  o.late_count = 1;
  o.delay_ms = 2000;
  o.dir = Host("peers/slow");
  slow_ = std::make_unique<mfpdevice::FaultResponder>(ProfileOf(FullDevice()), o);
  ASSERT_EQ(ERROR_SUCCESS, mfptest::PrinterBuilder(u"q").Network(u"srv").Port(u"IP_127.0.0.7").Install());

  ui::Session session(Failing());
  HANDLE cancel = nullptr;
  Clock::time_point closed;
  bool shown_after_cancel = true;
  std::u16string caption, progress, button;
  session.ExpectDialog(8000, [&](ui::DialogDriver& d) {
    cancel = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, u"--srv-q");
    WCHAR text[64] = {};
    GetWindowTextW(d.hwnd(), text, 64);
    caption = text;
    progress = d.Text(8003);
    button = d.Text(IDCANCEL);
    CheckLayout(d.hwnd());
    d.Cancel();
    shown_after_cancel = IsWindowVisible(d.hwnd()) != FALSE;
    closed = Clock::now();
  });
  Record record = NewRecord("\\\\srv\\q", 3);
  EXPECT_EQ(Query(record), 2);
  const auto returned = Clock::now();
  // The dialog went at once; the call waited for the late answer and the questions after it.
  EXPECT_FALSE(shown_after_cancel);
  EXPECT_GE(returned - closed, std::chrono::milliseconds(1000));
  // The worker's last question was asked before the call returned.
  const auto asked = slow_->Requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "get " + Attr(7));
  // One try of the late question: its answer came within the three seconds a try waits.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "get " + kReach), 1);
  EXPECT_EQ(caption, u"Korvath QTR Series");
  EXPECT_EQ(progress, u"프린트 설정값 검색하기");
  EXPECT_EQ(button, u"취소");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(WaitForSingleObject(cancel, 0), WAIT_OBJECT_0);
  CloseHandle(cancel);
  // The event exists only during the call.
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"--srv-q"), nullptr);
}

TEST_F(DeviceConfigPeers, YesRunsTheRealDiscoveryDialogAndAsksTheChosenDevice) {
  // The printer flavour of discovery among the driver files, its language library in the system
  // folder, and one device on the lab's bridge that identifies itself as of family 20 (the one
  // the caller code 85 lists) and answers the query.
  mfpdevice::Lab lab;
  auto profile = ProfileOf(FullDevice());
  profile.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3.20.1")
      .Set(kPriv + "1.2.3.1.2.1", "string", "PC Family 20")
      .Set(kPriv + "1.2.3.1.2.1.1", "string", "Family 20")
      .Set("1.3.6.1.2.1.25.3.2.1.3.1", "string", "Model Family 20")
      .Set(kPriv + "1.2.4.1.4.1.1", "string", "Floor Family 20");
  mfpdevice::AgentOptions o;
  o.listen = {"udp:161", "udp6:161"};
  o.placement = lab.NextDevice();
  o.dir = Host("peers/lab");
  agents_.push_back(std::make_unique<mfpdevice::Agent>(profile, o));
  mfptest::InstallLibrary("prndiscl6", u"C:\\Windows\\System32");
  ASSERT_EQ(ERROR_SUCCESS,
            mfptest::PrinterBuilder(u"Unplaced")
                .Port(u"IP_unplaced")
                .DependentFile(u"prndisc6.dll", mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib/prndisc6.so"))
                .Install());

  ui::Session session(Failing());
  session.ExpectDialog(8000, LeaveToWorker());
  session.ExpectMessageBox(u"찾으시겠습니까?", IDYES);
  std::vector<std::vector<std::u16string>> rows;
  session.ExpectDialog(15010, [&](ui::DialogDriver& d) {
    d.Click(3);    // the settings: IPv4 only
    d.Click(301);  // start the search, and wait for its end
    d.Click(301);
    rows = d.Rows(1022);
    if (!rows.empty()) d.Choose(1022, 0);
    d.Ok();
  });
  session.ExpectDialog(15011, [](ui::DialogDriver& s) {
    s.SetChecked(3006, false);
    s.Ok();
  });
  Record record = NewRecord("Unplaced", 3);
  EXPECT_EQ(Query(record), 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(0), u"Family 20");
  EXPECT_EQ(record, RecordWith("Unplaced", 3, kFullDeviceFields));
  EXPECT_EQ(ReadValue(plat::ToAnsi(kMakerKey), "IP_unplaced"), mfpdevice::Lab::DeviceIPv4(1) + std::string(1, '\0'));
}

TEST_F(DeviceConfigPeers, WithoutItsDialogTheWorkersResultCounts) {
  // The core run with a module that holds no dialog 8000: no wait for a dialog that never
  // comes, and the worker's own result.
  PrinterOnDevice(u"Office", ProfileOf(FullDevice()), "127.0.0.5");
  Record record = NewRecord("Office", 3);
  EXPECT_EQ(devcfg::GetDeviceConfig(record.data(), nullptr, nullptr), 1);
  EXPECT_EQ(record, RecordWith("Office", 3, kFullDeviceFields));
  Record none = NewRecord("Not installed", 3);
  EXPECT_EQ(devcfg::GetDeviceConfig(none.data(), nullptr, nullptr), 0);
}

}  // namespace
}  // namespace devcfgtest
