// The engine's fetch against the real agent (and the fault responder) in the test's own
// network namespace: result codes, exchange files, settings, repetitions, cancel, the log.
#include <fstream>
#include <functional>

#include "engine_fixture.h"
#include "mfptest/sweep.h"
#include "win/fileapi.h"

using namespace enginetest;

namespace {

// Records what the fetch reports; cancels when `cancel_at` says so.
class RecordingProgress : public absnmp::Progress {
 public:
  void SetRange(std::int32_t upper) override { range = upper; }
  void SetPosition(std::int32_t p) override { positions.push_back(p); }
  bool Cancelled() override { return cancel_at && cancel_at(positions); }
  std::int32_t range = -1;
  std::vector<std::int32_t> positions;
  std::function<bool(const std::vector<std::int32_t>&)> cancel_at;
};

using AbsnmpFetch = EngineTest;

TEST(AbsnmpAddress, KindFollowsColonsAndLength) {
  struct Case {
    const char* text;
    absnmp::AddressKind kind;
  } cases[] = {
      {"fe80::1", absnmp::AddressKind::kIpv6},
      {"::1", absnmp::AddressKind::kIpv6},
      {"192.168.100.200", absnmp::AddressKind::kIpv4},  // 15 characters
      {"", absnmp::AddressKind::kIpv4},
      {"0000000a:00c0a8010203", absnmp::AddressKind::kIpx},  // 21 characters
      {"0000000a00c0a8010203", absnmp::AddressKind::kIpx},
      {"1234567890123456", absnmp::AddressKind::kIpx},  // 16
      {"123456789012345678901234567890", absnmp::AddressKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, absnmp::ClassifyAddress(c.text)) << c.text;
}

TEST(AbsnmpModel, FamilyIdentifiersInOrderAndWholeSubidentifiers) {
  struct Case {
    const char* object_id;
    int result;
    int flag_before, flag_after;
  } cases[] = {
      {"1.3.6.1.4.1.7261.2.3.18.1", 1, 1, 0},   {"1.3.6.1.4.1.7261.2.3.14", 1, 1, 0},
      {"1.3.6.1.4.1.7261.2.3.17.4", -1, 1, 0},  {"1.3.6.1.4.1.7261.2.3.21.1", -1, 0, 1},
      {"1.3.6.1.4.1.7261.2.3.24.9", -1, 0, 1},  {"1.3.6.1.4.1.7261.2.3.22.1", -1, 1, 0},
      {"1.3.6.1.4.1.7261.2.3.140.1", -1, 1, 1},  // not family 14: the flag stays
      {"1.3.6.1.4.1.9999.1", -1, 0, 0},         {"", -1, 1, 1},
  };
  for (const Case& c : cases) {
    int flag = c.flag_before;
    EXPECT_EQ(c.result, absnmp::ModelFromObjectId(c.object_id, &flag)) << c.object_id;
    EXPECT_EQ(c.flag_after, flag) << c.object_id;
  }
}

TEST_F(AbsnmpFetch, FamilyDeviceGivesBothFilesAsGoldenAndProgressOverBothLists) {
  StartAgent(FamilyProfile());
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(std::optional<std::string>(kFamilyContacts), Read(ContactFile()));
  EXPECT_EQ(std::optional<std::string>(kFamilyGroups), Read(GroupFile()));
  EXPECT_EQ(6, progress.range);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}), progress.positions);
  EXPECT_EQ(std::optional<DWORD>(0), Value(u"HV3310"));
  EXPECT_EQ(std::optional<DWORD>(0), Value(u"KelvaDorn"));
  // One GET per cell: 31 contact columns and 9 group columns a row.
  EXPECT_EQ(1, agent_->CountRequests("get", ab::ContactCell(37, 3)));
  EXPECT_EQ(0, agent_->CountRequests("getnext", ab::kContactTable));
}

TEST_F(AbsnmpFetch, ControllerModelGivesItsFiveColumnFileAndNoGroupFile) {
  std::ofstream(GroupFile()) << "from an earlier fetch\n";
  StartAgent(ControllerProfile());
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kControllerDevice, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(std::optional<std::string>(kControllerContacts), Read(ContactFile()));
  EXPECT_EQ(std::optional<std::string>("from an earlier fetch\n"), Read(GroupFile()));  // left in place
  EXPECT_EQ(2, progress.range);
  EXPECT_EQ(std::optional<DWORD>(1), Value(u"HV3310"));
  EXPECT_EQ(0, agent_->CountRequests("get", ab::kGroupCount));
}

// Devices that differ only in their data, and what the fetch makes of them.
struct DeviceCase {
  const char* name;
  std::function<void(mfpdevice::Profile&)> change;
  std::int32_t result;
  bool contact_file, group_file;
  std::optional<DWORD> kelva_dorn;
};

class AbsnmpDevices : public AbsnmpFetch, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(AbsnmpDevices, ResultAndFiles) {
  const DeviceCase& c = GetParam();
  mfpdevice::Profile p = FamilyProfile();
  c.change(p);
  StartAgent(p);
  RecordingProgress progress;
  EXPECT_EQ(c.result, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(c.contact_file, std::filesystem::exists(ContactFile()));
  EXPECT_EQ(c.group_file, std::filesystem::exists(GroupFile()));
  if (c.kelva_dorn) {
    EXPECT_EQ(c.kelva_dorn, Value(u"KelvaDorn"));
  }
}

mfpdevice::Profile Without(const mfpdevice::Profile& p, const std::string& prefix) {
  mfpdevice::Profile out;
  for (const auto& [oid, v] : p.objects())
    if (!oid.starts_with(Oid(prefix.c_str()))) out.Set(oid.get_printable(), v.type, v.value);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AbsnmpDevices,
    ::testing::Values(DeviceCase{"NoContactTable", [](auto& p) { p = Without(p, ab::kContactTable); },
                                 absnmp::kNoContactTable, false, true, DWORD{0}},
                      DeviceCase{"NoGroupTable", [](auto& p) { p = Without(p, ab::kGroupTable); },
                                 absnmp::kNoGroupTable, true, false, DWORD{0}},
                      DeviceCase{"FamilyNotRead",
                                 [](auto& p) { p.Set(ab::kSysObjectId, "oid", ab::kUnreadFamilyObjectId); },
                                 absnmp::kIncomplete, false, false, DWORD{1}},
                      DeviceCase{"UnknownDevice", [](auto& p) { p.Set(ab::kSysObjectId, "oid", "1.3.6.1.4.1.9999.1"); },
                                 absnmp::kIncomplete, false, false, std::nullopt},
                      DeviceCase{"NoSysObjectId", [](auto& p) { p = Without(p, ab::kSysObjectId); },
                                 absnmp::kIncomplete, false, false, std::nullopt},
                      DeviceCase{"CountOfWrongType", [](auto& p) { p.Set(ab::kContactCount, "string", "3"); },
                                 absnmp::kNoSession, false, false, std::nullopt},
                      DeviceCase{"NegativeCount", [](auto& p) { p.Set(ab::kGroupCount, "integer", "-1"); },
                                 absnmp::kNoSession, false, false, std::nullopt},
                      DeviceCase{"CountNoBookHolds", [](auto& p) { p.Set(ab::kContactCount, "integer", "2147483647"); },
                                 absnmp::kNoSession, false, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A count larger than the table: the rows past its end are written empty (the walk ends at
// the first missing cell) and never read past.
TEST_F(AbsnmpFetch, CountLargerThanTheTableGivesEmptyLinesForTheMissingRows) {
  mfpdevice::Profile p = FamilyProfile();
  p.Set(ab::kContactCount, "integer", "5");
  StartAgent(p);
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(std::optional<std::string>(std::string(kFamilyContacts) + EmptyContactLine() + EmptyContactLine()),
            Read(ContactFile()));
  EXPECT_EQ(0, agent_->CountRequests("get", ab::ContactCell(4, 4)));  // the walk ended at row 4's first cell
}

TEST_F(AbsnmpFetch, NoContactsGiveAnEmptyContactFile) {
  mfpdevice::Profile p = FamilyProfile();
  p.Set(ab::kContactCount, "integer", "0");
  StartAgent(p);
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(std::optional<std::string>(""), Read(ContactFile()));
  EXPECT_EQ(std::optional<std::string>(kFamilyGroups), Read(GroupFile()));
}

// A contact file that cannot be created ends the fetch before the group walk.
TEST_F(AbsnmpFetch, ContactFileThatCannotBeCreatedGivesFileFailed) {
  std::filesystem::create_directories(ContactFile());  // a folder in its place
  StartAgent(FamilyProfile());
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kFileFailed, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_FALSE(std::filesystem::exists(GroupFile()));
  EXPECT_EQ(0, agent_->CountRequests("get", ab::GroupCell(2, 1)));
}

// Values a device should not send: an over-long text, texts and numbers of the wrong syntax,
// odd UTF-16 and a NUL inside a text. Each is cut or left empty; the row goes on.
TEST_F(AbsnmpFetch, HostileCellsAreCutOrLeftEmpty) {
  mfpdevice::Profile p = FamilyProfile();
  p.Set(ab::ContactCell(3, 1), "hex", ab::Utf16Hex(std::u16string(200, u'x')));  // 400 bytes
  p.Set(ab::ContactCell(4, 1), "integer", "12");                                 // text column, number
  p.Set(ab::ContactCell(15, 1), "string", "7");                                  // number column, text
  p.Set(ab::ContactCell(10, 1), "hex", "53006d00690074");                        // odd length
  p.Set(ab::ContactCell(22, 1), "hex", "61006263");                              // NUL inside
  StartAgent(p);
  RecordingProgress progress;
  ASSERT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.5", progress));
  auto file = exchange::ReadContactFile(exchange::ExchangeFilePath(exchange::kSnmpContactFile));
  ASSERT_TRUE(file && file->errors.empty() && file->records.size() == 3);
  const auto& r = file->records[0];
  EXPECT_EQ(std::string(70, 'x'), r.display_name);
  EXPECT_EQ("", r.first_fax);
  EXPECT_EQ(0, r.oversea_calls);
  EXPECT_EQ("Smi", r.last_name);
  EXPECT_EQ("a", r.email);
  EXPECT_EQ("Alice", r.first_name);  // the row went on
}

// Line breaks, tabs and separators in the device's texts (the workstation's code page is 932):
// every contact still arrives as one whole line, the control characters as blanks.
TEST_F(AbsnmpFetch, TextsWithLineBreaksKeepEveryContactWhole) {
  mfpdevice::Profile p = FamilyProfile();
  p.Set(ab::ContactCell(31, 1), "hex", ab::Utf16Hex(u"line one\r\nline two"));
  p.Set(ab::ContactCell(29, 1), "hex", ab::Utf16Hex(u"A/*/B\tC"));
  p.Set(ab::ContactCell(30, 2), "hex", ab::Utf16Hex(u"\u65e5\u672c\n\u8a9e"));
  StartAgent(p);
  RecordingProgress progress;
  ASSERT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.5", progress));
  auto file = exchange::ReadContactFile(exchange::ExchangeFilePath(exchange::kSnmpContactFile));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->errors.empty());
  ASSERT_EQ(3u, file->records.size());
  EXPECT_EQ("line one  line two", file->records[0].notes);
  EXPECT_EQ("A/ */B C", file->records[0].company_name);
  EXPECT_EQ("Alice", file->records[0].first_name);
  EXPECT_EQ("\x93\xFA\x96\x7B \x8C\xEA", file->records[1].department_name);
  EXPECT_EQ("\x91\xbe\x98\x59", file->records[1].first_name);
}

// A cell that answers late is asked again after "RetryInterval", up to "Retry" times; each
// late answer is one logged time-out.
struct LateCase {
  int retry, late;
  bool stored;
};
class AbsnmpLateCell : public AbsnmpFetch, public ::testing::WithParamInterface<LateCase> {};

TEST_P(AbsnmpLateCell, IsRepeatedAsTheSettingsSay) {
  const LateCase& c = GetParam();
  SetValue(u"TimeOut", 10);
  SetValue(u"Retry", static_cast<DWORD>(c.retry));
  SetValue(u"RetryInterval", 20);
  mfpdevice::FaultOptions o;
  o.listen = {"127.0.0.9:161"};
  o.mode = "late-cell";
  o.delay_ms = 400;
  o.late_cell = ab::ContactCell(4, 2);
  o.late_count = c.late;
  o.dir = Host("peers/fault");
  mfpdevice::FaultResponder responder(FamilyProfile(), o);
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.9", progress));
  auto file = exchange::ReadContactFile(exchange::ExchangeFilePath(exchange::kSnmpContactFile));
  ASSERT_TRUE(file && file->records.size() == 3);
  EXPECT_EQ(c.stored ? "0311112222" : "", file->records[1].first_fax);
  EXPECT_EQ("\x91\xbe\x98\x59", file->records[1].first_name);  // the walk went on either way
  int asked = 0;
  for (const auto& r : responder.Requests()) asked += r == "get " + ab::ContactCell(4, 2);
  EXPECT_EQ(std::min(c.late, c.retry) + 1, asked);
  int timeouts = 0;
  for (const auto& line : LogLines())
    timeouts += line.find("\tsnmp.get \t" + ab::ContactCell(4, 2) + " \tError Code:-5 ") != std::string::npos;
  EXPECT_EQ(std::min(c.late, c.retry + 1), timeouts);
}

INSTANTIATE_TEST_SUITE_P(Retries, AbsnmpLateCell,
                         ::testing::Values(LateCase{5, 3, true}, LateCase{2, 3, false}, LateCase{0, 1, false}));

TEST_F(AbsnmpFetch, CancelDuringTheContactWalkWritesBothFilesWithTheUnreadRowsEmpty) {
  StartAgent(FamilyProfile());
  RecordingProgress progress;
  progress.cancel_at = [](const std::vector<std::int32_t>& positions) { return !positions.empty(); };
  EXPECT_EQ(absnmp::kIncomplete, absnmp::Fetch("127.0.0.5", progress));
  std::string first_line(kFamilyContacts, std::string_view(kFamilyContacts).find('\n') + 1);
  EXPECT_EQ(std::optional<std::string>(first_line + EmptyContactLine() + EmptyContactLine()), Read(ContactFile()));
  EXPECT_EQ(std::optional<std::string>(EmptyGroupLine() + EmptyGroupLine() + EmptyGroupLine()), Read(GroupFile()));
  EXPECT_EQ(0, agent_->CountRequests("get", ab::ContactCell(3, 2)));
}

TEST_F(AbsnmpFetch, DeviceThatDoesNotAnswerGivesCountTimeOut) {
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kCountTimedOut, absnmp::Fetch("127.0.0.7", progress));
  EXPECT_FALSE(std::filesystem::exists(ContactFile()));
}

TEST_F(AbsnmpFetch, IPv6AddressIsFetchedOverAnIPv6Session) {
  mfpdevice::AgentOptions o;
  o.listen = {"udp6:[::1]:161"};
  o.dir = Host("peers/agent6");
  mfpdevice::Agent agent(FamilyProfile(), o);
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("::1", progress));
  EXPECT_EQ(std::optional<std::string>(kFamilyContacts), Read(ContactFile()));
}

TEST_F(AbsnmpFetch, BadAddressTextsGiveBadAddress) {
  for (const char* text : {"", "123456789012345678901234567890", "not-an-ipx-address", "12345678:zzzzzzzzzzzz"}) {
    RecordingProgress progress;
    EXPECT_EQ(absnmp::kBadAddress, absnmp::Fetch(text, progress)) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(ContactFile()));
}

TEST_F(AbsnmpFetch, IpxAddressHasNoTransportHere) {
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kNoSession, absnmp::Fetch("0000000a:00c0a8010203", progress));
}

// Missing settings are written with their defaults; the key is made when missing.
TEST_F(AbsnmpFetch, MissingSettingsAreWrittenWithDefaults) {
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, absnmp::kSettingsKey));
  RecordingProgress progress;
  EXPECT_EQ(absnmp::kBadAddress, absnmp::Fetch("", progress));  // settings come after the address
  EXPECT_EQ(std::nullopt, Value(u"TimeOut"));
  SetValue(u"TimeOut", 300);  // 3 s in centiseconds: long enough for a loaded machine
  StartAgent(FamilyProfile());
  EXPECT_EQ(absnmp::kFamilyDevice, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(std::optional<DWORD>(300), Value(u"TimeOut"));
  EXPECT_EQ(std::optional<DWORD>(5), Value(u"Retry"));
  EXPECT_EQ(std::optional<DWORD>(500), Value(u"RetryInterval"));
}

// The log: one line per failed GET, "EnableLog" 0 writes none, and a log that cannot be
// opened is given up for as long as the library stays loaded.
TEST_F(AbsnmpFetch, LogLineFormatAndEnableLog) {
  SYSTEMTIME t{};
  t.wYear = 2026, t.wMonth = 3, t.wDay = 7, t.wHour = 9, t.wMinute = 5, t.wSecond = 4;
  plat::SetFixedClock(t);
  plat::SetMachineSetting("TimeZoneBias", u"0");
  StartAgent(Without(FamilyProfile(), ab::kGroupTable));
  RecordingProgress progress;
  SetValue(u"EnableLog", 0);
  EXPECT_EQ(absnmp::kNoGroupTable, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
  SetValue(u"EnableLog", 1);
  EXPECT_EQ(absnmp::kNoGroupTable, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ((std::vector<std::string>{
                "7-3-2026 \t9:5:4 \tsnmp.get \t" + std::string(ab::kControllerModel) + " \tError Code:2 \r",
                "7-3-2026 \t9:5:4 \tsnmp.get \t" + std::string(ab::kGroupCount) + " \tError Code:2 \r"}),
            LogLines());
  // Held by an open that does not share writing, the log cannot be opened: no line, and the
  // log stays given up after the holder is gone, until the engine starts afresh.
  HANDLE holder = CreateFileW(u"C:\\Users\\tester\\abviewer\\ABVFaxSNMPLog.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  EXPECT_EQ(absnmp::kNoGroupTable, absnmp::Fetch("127.0.0.5", progress));
  CloseHandle(holder);
  EXPECT_EQ(absnmp::kNoGroupTable, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(2u, LogLines().size());
  absnmp::ResetEngineState();
  EXPECT_EQ(absnmp::kNoGroupTable, absnmp::Fetch("127.0.0.5", progress));
  EXPECT_EQ(4u, LogLines().size());
}

}  // namespace

namespace {

// The fetch swept: each file, registry, thread, socket and allocation call fails in turn over
// files an earlier fetch left. Whatever failed, each exchange file is the earlier one or the new
// one whole (never a part), and a fetch that reports both lists read left both new files.
TEST_F(AbsnmpFetch, AFetchFailedAtAnyCallLeavesEachFileOldOrWhole) {
  StartAgent(FamilyProfile());
  const std::string old_contacts = "old contacts\r\n", old_groups = "old groups\r\n";
  const auto prepare = [&] {
    std::ofstream(ContactFile(), std::ios::binary) << old_contacts;
    std::ofstream(GroupFile(), std::ios::binary) << old_groups;
  };
  std::int32_t result = 0;
  mfptest::SweepOptions o;
  o.kinds = {plat::FaultCall::FileCreate,   plat::FaultCall::FileOpen,    plat::FaultCall::FileWrite,
             plat::FaultCall::FileFlush,    plat::FaultCall::FileMove,    plat::FaultCall::FileDelete,
             plat::FaultCall::RegistryOpen, plat::FaultCall::RegistrySet, plat::FaultCall::ThreadCreate,
             plat::FaultCall::SocketCreate, plat::FaultCall::GlobalAlloc, plat::FaultCall::HeapAlloc,
             plat::FaultCall::LocalAlloc,   plat::FaultCall::LibraryLoad};
  o.edge = 20;
  o.spread = 20;
  const auto report = mfptest::SweepCalls(
      "SNMP book fetch", prepare,
      [&] {
        RecordingProgress progress;
        result = absnmp::Fetch("127.0.0.5", progress);
        return result == absnmp::kFamilyDevice;
      },
      [&](const mfptest::SweptCall&, bool ok) {
        const auto contacts = Read(ContactFile()), groups = Read(GroupFile());
        EXPECT_TRUE(result == absnmp::kFamilyDevice || result < 0) << result;
        EXPECT_TRUE(!contacts || *contacts == old_contacts || *contacts == kFamilyContacts) << contacts->size();
        EXPECT_TRUE(!groups || *groups == old_groups || *groups == kFamilyGroups) << groups->size();
        if (ok) {
          EXPECT_EQ(std::optional<std::string>(kFamilyContacts), contacts);
          EXPECT_EQ(std::optional<std::string>(kFamilyGroups), groups);
        }
        EXPECT_TRUE(mfptest::StrayTemporaries(ContactFile().parent_path()).empty());
      },
      o);
  EXPECT_GT(report.road_failed, 0u);
}

}  // namespace
