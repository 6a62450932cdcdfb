// The spooler: printers, drivers, ports and printer data, seen through the platform calls.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/testing/machine.h"
#include "plat/testing/spooladmin.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/winspool.h"

namespace {

namespace fs = std::filesystem;
using mfptest::FileContent;
using mfptest::PrinterBuilder;

// A mutable copy of a text for the calls that take LPWSTR; lives to the end of the expression.
struct Str {
  // The text is copied, so the platform call may write into it without touching a literal or the
  // caller's string.
  explicit Str(std::u16string_view v) : s(v) {}
  // data() of a std::u16string ends with a NUL, so even a view without a terminator arrives as a
  // proper C string. The pointer dies with the temporary and must not be kept after the call.
  operator LPWSTR() { return s.data(); }
  std::u16string s;
};

// A null pointer becomes the visible text "<null>", so a test can tell a field that is not set
// from one that is set but empty, and a failed comparison prints something readable.
std::u16string Text(const WCHAR* p) { return p ? std::u16string(p) : std::u16string(u"<null>"); }

// NUL-separated texts up to the empty one.
std::vector<std::u16string> MultiText(const WCHAR* p) {
  std::vector<std::u16string> out;
  // Each step skips one text and its NUL. For "a", NUL, "bc", NUL, NUL the pointer moves by 2 to
  // "bc", then by 3 to the empty text, which stops the loop. A null pointer gives an empty list.
  for (; p && *p; p += plat::U16Len(p) + 1) out.emplace_back(p);
  return out;
}

// Ends with a backslash so that a bare file name can be appended. The last directory, 3, goes with
// the driver version: GetPrinterDriverDirectoryW is expected to give the path without it.
const std::u16string kDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The printer most tests use: a network port, a driver with every file role and printer data.
PrinterBuilder DemoPrinter() {
  // Returns the builder before Install(), so a test can still add or override settings, such as a
  // device mode or a config file with real content. The values here are asserted in many tests:
  // Memory is 128, the location is "Lab 3", and the dependent files must come back in this order.
  return PrinterBuilder(u"Demo MFP")
      .Port(u"IP_127.0.0.1")
      .Driver(u"Demo MFP PS")
      .DriverFile(u"DEMOPS.DLL", FileContent::Text("render"))
      .DataFile(u"demo.xpi", FileContent::Bytes({1, 2, 3}))
      .ConfigFile(u"prndrvui.dll")
      .HelpFile(u"prndrv.hlp")
      .DependentFile(u"prnres.dll")
      .DependentFile(u"DEMOUM.DLL")
      .DependentFile(u"snmpbase6.dll")
      .Data(u"Memory", REG_DWORD, 128)
      .Data(u"Overlays", REG_SZ, u"C:\\Windows\\System32")
      .Location(u"Lab 3");
}

// Fewer than four bytes give 0 instead of a read past the end, so a test that expects 0 should
// check the size as well. The copy through memcpy needs no alignment of the byte buffer.
DWORD DwordOf(const std::vector<BYTE>& b) {
  DWORD v = 0;
  if (b.size() >= sizeof v) std::memcpy(&v, b.data(), sizeof v);
  return v;
}

// Reads a printer data value through a size query; the error when it fails.
DWORD ReadData(HANDLE h, std::u16string_view name, DWORD* type, std::vector<BYTE>* out) {
  DWORD needed = 0;
  DWORD rc = GetPrinterDataW(h, Str(name), type, nullptr, 0, &needed);
  // Both codes are good here: a value with bytes answers a null buffer with ERROR_MORE_DATA, while
  // an empty value succeeds at once with size 0. With another error the function returns before
  // touching `out`, which then keeps its old content.
  if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return rc;
  out->assign(needed, 0);
  // The second call decides the result. If the value was deleted or grew after the size query, its
  // error reaches the caller.
  return GetPrinterDataW(h, Str(name), type, out->data(), needed, &needed);
}

// Fixture for the tests below. Identity is a state of the thread: a test switches it with AsSystem
// or AsTester and it stays until the next switch. Handles from Open belong to `opened_` and are
// closed when the fixture is destroyed, which gtest does after TearDown.
class Spooler : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    // The impersonation is dropped first because it sits on the thread, not in the fixture; left
    // in place, it would carry over to the next test that runs on this thread.
    plat::SetThreadImpersonation(std::nullopt);
    mfptest::TestRoot::TearDown();
  }

  // Needed before opening with PRINTER_ALL_ACCESS or adding a driver, both of which are refused to
  // the plain test user. A handle opened for use does not gain rights from this; the printer has
  // to be opened again.
  static void AsSystem() { plat::SetThreadImpersonation(std::u16string(plat::kSystemUser)); }
  static void AsTester() { plat::SetThreadImpersonation(std::nullopt); }

  // Opens a printer; null (with the error recorded in `error_`) when it fails.
  HANDLE Open(std::u16string_view name, ACCESS_MASK access = PRINTER_ACCESS_USE) {
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    HANDLE h = nullptr;
    // The error is taken right after the failing call, before another platform call can replace
    // it. On success it is reset to ERROR_SUCCESS, so `error_` speaks of the latest Open only.
    error_ = OpenPrinterW(Str(name), &h, &d) ? ERROR_SUCCESS : GetLastError();
    // ClosePrinter is the deleter, so a test should not close these handles itself. Tests that are
    // about closing call OpenPrinterW directly instead.
    if (h) opened_.emplace_back(h, &ClosePrinter);
    return h;
  }

  // Runs the two-step protocol of the information calls, size query and then the real call, and
  // returns the filled block. T is the record that the caller will cast the block to. The checks
  // are EXPECT because gtest's ASSERT macros work only in functions returning void. The record's
  // pointers lead into the block itself, so the caller must keep the returned vector alive while
  // using them; returning it does not move its heap storage.
  template <class T>
  static std::vector<BYTE> Query(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call) {
    DWORD needed = 0;
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // At least one whole T is allocated, so that casting the start of the block to T stays inside
    // the buffer even if the reported size is smaller.
    std::vector<BYTE> buf(std::max<DWORD>(needed, sizeof(T)));
    EXPECT_TRUE(call(buf.data(), static_cast<DWORD>(buf.size()), &needed)) << GetLastError();
    return buf;
  }

  // Set by Open on success and on failure; worth streaming into an assertion on the handle.
  DWORD error_ = ERROR_SUCCESS;
  // Holds non-null handles only, since Open skips the failed ones. clear() closes them early.
  std::vector<std::unique_ptr<void, BOOL (*)(HANDLE)>> opened_;
};

// ------------------------------------------------------------------------- acceptance

MFPTEST_CHILD(printer_data_reader) {
  // Each failing step has its own exit code, 10 to 14, which is how the parent's assertion on the
  // exit code tells what went wrong.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(Str(u"Demo MFP"), &h, &d)) return 10;
  std::vector<BYTE> bytes;
  DWORD type = 0;
  // 4711 was written by the parent while it kept its own handle open; "Memory" below comes from
  // the installation. Together they show that this process sees both old and fresh values.
  if (ReadData(h, u"Written", &type, &bytes) != ERROR_SUCCESS || type != REG_DWORD || DwordOf(bytes) != 4711) return 11;
  if (ReadData(h, u"Memory", &type, &bytes) != ERROR_SUCCESS || DwordOf(bytes) != 128) return 12;
  ClosePrinter(h);
  // Then writes a value of its own, as the system account.
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  // The first handle was opened for use only, and such a handle may not write. So the printer is
  // opened again with full access after the switch to the system account.
  d.DesiredAccess = PRINTER_ALL_ACCESS;
  if (!OpenPrinterW(Str(u"Demo MFP"), &h, &d)) return 13;
  std::u16string text = u"from the child";
  // The size is in bytes and includes the terminator: 14 characters and the NUL make 15 * 2 = 30.
  // The parent reads the value as a C string and relies on that NUL being stored.
  if (SetPrinterDataW(h, Str(u"Child"), REG_SZ, reinterpret_cast<LPBYTE>(text.data()),
                      static_cast<DWORD>((text.size() + 1) * 2)) != ERROR_SUCCESS) {
    return 14;
  }
  ClosePrinter(h);
  return 0;
}

// Checks both directions between two processes: the child must find what was written here, and
// this process must find what the child wrote.
TEST_F(Spooler, SecondProcessSeesPrinterDataTheFirstWrote) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  AsSystem();
  HANDLE h = Open(u"Demo MFP", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(h) << error_;
  DWORD v = 4711;
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(h, Str(u"Written"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), sizeof v));

  const auto child = mfptest::RunChild("printer_data_reader");
  ASSERT_EQ(child.exit_code, 0) << child.output;

  std::vector<BYTE> bytes;
  DWORD type = 0;
  // Read through the handle that was opened before the child ran, so an open handle must not work
  // on a snapshot. The child stored the value as "Child"; the lower-case name here also shows that
  // names ignore case.
  ASSERT_EQ(ERROR_SUCCESS, ReadData(h, u"child", &type, &bytes));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Text(reinterpret_cast<const WCHAR*>(bytes.data())), u"from the child");
}

// One of several writers running at once. args[0] is the writer's number and becomes part of every
// name, so writers never overwrite each other and any value missing later was lost by the spooler.
MFPTEST_CHILD(printer_data_writer) {
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(Str(u"Demo MFP"), &h, &d)) return 10;
  for (DWORD i = 0; i < 25; ++i) {
    // Writer 2 at i = 7 stores the value 7 as "w2_7". The parent asks for "W2_7", which must find
    // the same value.
    const std::u16string name = plat::FromUtf8("w" + args.at(0) + "_" + std::to_string(i));
    if (SetPrinterDataW(h, Str(name), REG_DWORD, reinterpret_cast<LPBYTE>(&i), sizeof i) != ERROR_SUCCESS) return 11;
  }
  return ClosePrinter(h) ? 0 : 12;
}

// Four writers store 25 values each into one printer, and all 100 must be there afterwards with
// the right number.
TEST_F(Spooler, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  std::vector<std::unique_ptr<mfptest::Child>> children;
  for (int i = 0; i < 4; ++i) {
    // All children are started before the first Wait; waiting inside this loop would run them one
    // after another and nothing would compete.
    children.push_back(
        std::make_unique<mfptest::Child>("printer_data_writer", std::vector<std::string>{std::to_string(i)}));
  }
  for (auto& c : children) {
    const auto r = c->Wait();
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  // Access for use is enough here, as the parent only reads.
  HANDLE h = Open(u"Demo MFP");
  ASSERT_TRUE(h);
  for (int i = 0; i < 4; ++i) {
    for (DWORD j = 0; j < 25; ++j) {
      std::vector<BYTE> bytes;
      DWORD type = 0;
      const std::u16string name = plat::FromUtf8("W" + std::to_string(i) + "_" + std::to_string(j));
      ASSERT_EQ(ERROR_SUCCESS, ReadData(h, name, &type, &bytes)) << plat::ToUtf8(name);
      EXPECT_EQ(DwordOf(bytes), j);
    }
  }
}

// Waits for the parent's start mark, then adds args[1] ports named "IP_10.<args[0]>.0.<n>";
// the first of them makes the spooler's database when there is none yet.
MFPTEST_CHILD(port_adder) {
  // The mark holds every child back until all are started, so their first spooler calls fall close
  // together. args[2] is the path of the mark file; without it in time the child gives up with 10.
  if (!mfptest::WaitForFile(args.at(2), 30000)) return 10;
  const int count = std::stoi(args.at(1));
  for (int n = 0; n < count; ++n) {
    plat::PortInstall port;
    port.name = plat::FromUtf8("IP_10." + args.at(0) + ".0." + std::to_string(n));
    if (const DWORD rc = plat::AddPort(port); rc != ERROR_SUCCESS) {
      // Standard output is what the parent prints when the exit code is wrong, so the port and the
      // error code show up in the test's message.
      std::printf("port %d: %lu\n", n, static_cast<unsigned long>(rc));
      return 11;
    }
  }
  return 0;
}

// Prints the names of the machine's ports, one a line.
MFPTEST_CHILD(port_lister) {
  DWORD needed = 0, count = 0;
  // Only the size matters here, so the result is ignored; the second call decides whether the
  // child succeeds.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  if (!EnumPortsW(nullptr, 1, buf.data(), needed, &needed, &count)) return 10;
  const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buf.data());
  // The records form an array at the start of the block, and the names they point to lie in the
  // same block, so `buf` has to outlive the loop.
  for (DWORD i = 0; i < count; ++i) std::printf("%s\n", plat::ToUtf8(info[i].pName).c_str());
  return 0;
}

// Several rounds, each on a machine without a spooler database yet: every child's first call
// makes or opens it while the others do the same.
TEST_F(Spooler, ProcessesCreatingTheDatabaseAtOnceAllSucceedAndLoseNothing) {
  constexpr int kRounds = 5;
  constexpr int kChildren = 4;
  constexpr int kPorts = 10;
  const fs::path go = Host("go");
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The -wal and -shm files belong to the SQLite database beside them and have to go with it, or
    // the new database would meet the log of the old one. The mark goes too; left from the last
    // round, it would let the children start before all of them exist.
    for (const char* f : {"spooler.db", "spooler.db-wal", "spooler.db-shm", "go"}) fs::remove(Host(f));
    std::vector<std::unique_ptr<mfptest::Child>> children;
    for (int i = 0; i < kChildren; ++i) {
      children.push_back(std::make_unique<mfptest::Child>(
          "port_adder", std::vector<std::string>{std::to_string(i), std::to_string(kPorts), go.string()}));
    }
    // The temporary stream creates the file, writes one byte and closes it at the end of the
    // statement; that releases the waiting children.
    std::ofstream(go).put('1');
    for (auto& c : children) {
      const auto r = c->Wait(120000);
      // EXPECT and not ASSERT, so that the remaining children are still waited for and their
      // output is reported as well.
      EXPECT_EQ(r.exit_code, 0) << r.output;
    }
    // A new process does the listing, so the answer has to come from the database and not from
    // anything this process holds in memory.
    const auto listed = mfptest::RunChild("port_lister");
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    // A multiset keeps duplicates, so a port that was added twice is counted twice instead of
    // vanishing.
    std::multiset<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) names.insert(line);
    // 8 + 4 * 10 = 48. If two children had both filled a new database with the local ports, the
    // count would be higher.
    EXPECT_EQ(names.size(), 8u + kChildren * kPorts);  // the local ports, made once, and every child's
    for (int i = 0; i < kChildren; ++i) {
      for (int n = 0; n < kPorts; ++n) {
        const std::string name = "IP_10." + std::to_string(i) + ".0." + std::to_string(n);
        EXPECT_EQ(names.count(name), 1u) << name;
      }
    }
    // The checks above do not end the test by themselves; this stops at the first bad round,
    // before its database is removed.
    if (HasFailure()) break;
  }
}

// Follows one driver from the builder to level 3 of GetPrinterDriverW and to the files on disk,
// and checks the size protocol at its boundary on the way.
TEST_F(Spooler, DriverLevel3IsWhatTheBuilderInstalled) {
  const fs::path source = root() / "host-config.bin";
  { std::ofstream(source, std::ios::binary) << "config bytes"; }
  // The builder already has a config file of this name; the later call wins, and its content is
  // taken from the file on the host written above.
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().ConfigFile(u"prndrvui.dll", FileContent::FromHost(source)).Install());
  HANDLE h = Open(u"Demo MFP");
  ASSERT_TRUE(h) << error_;

  DWORD needed = 0;
  ASSERT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The texts lie behind the fixed record in the same block, so the size must exceed that of the
  // record alone.
  ASSERT_GT(needed, sizeof(DRIVER_INFO_3W));
  std::vector<BYTE> buf(needed);
  DWORD short_needed = 0;
  // One byte too few must fail and still report the full size, not the shortfall, so that a caller
  // can retry with the number it gets.
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, buf.data(), needed - 1, &short_needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(short_needed, needed);
  // The size was asked for with a null environment and is used here with "Windows x64". Both must
  // describe the same driver, since null stands for the machine's own environment.
  ASSERT_TRUE(GetPrinterDriverW(h, Str(u"Windows x64"), 3, buf.data(), needed, &needed)) << GetLastError();

  const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(di->cVersion, 3u);
  EXPECT_EQ(Text(di->pName), u"Demo MFP PS");
  EXPECT_EQ(Text(di->pEnvironment), u"Windows x64");
  EXPECT_EQ(Text(di->pDriverPath), kDir + u"DEMOPS.DLL");
  EXPECT_EQ(Text(di->pDataFile), kDir + u"demo.xpi");
  EXPECT_EQ(Text(di->pConfigFile), kDir + u"prndrvui.dll");
  EXPECT_EQ(Text(di->pHelpFile), kDir + u"prndrv.hlp");
  EXPECT_EQ(MultiText(di->pDependentFiles),
            (std::vector<std::u16string>{kDir + u"prnres.dll", kDir + u"DEMOUM.DLL", kDir + u"snmpbase6.dll"}));
  EXPECT_EQ(Text(di->pDefaultDataType), u"RAW");

  // The files are really there, with their content.
  auto host = [&](const char* name) {
    // A file that does not open leaves the stream failed and gives "<missing>". An empty file
    // gives an empty text: copying nothing marks the target stream `s` as failed, not `in`, so the
    // two cases stay apart.
    std::ifstream in(root() / "drive_c/Windows/System32/spool/drivers/x64/3" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string("<missing>");
  };
  EXPECT_EQ(host("DEMOPS.DLL"), "render");
  EXPECT_EQ(host("demo.xpi"), std::string("\x01\x02\x03"));
  EXPECT_EQ(host("prndrvui.dll"), "config bytes");
  // A file declared without content is created empty, which differs from not being there.
  EXPECT_EQ(host("snmpbase6.dll"), "");

  // Level 2 is the head of level 3.
  auto two = Query<DRIVER_INFO_2W>(
      [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, b, n, need); });
  // Both records start with the same fields, so level 2 must give the same full paths as level 3,
  // only without the help file, dependent files and what follows them.
  const auto* d2 = reinterpret_cast<const DRIVER_INFO_2W*>(two.data());
  EXPECT_EQ(Text(d2->pConfigFile), kDir + u"prndrvui.dll");
  EXPECT_EQ(Text(d2->pDriverPath), kDir + u"DEMOPS.DLL");
}

// The printer's driver as GetPrinterDriverW gives it: its name and its dependent files.
std::pair<std::u16string, std::vector<std::u16string>> DriverOf(HANDLE h) {
  // A fixed buffer saves the size query. An answer that does not fit, like any other failure,
  // comes back as a name such as "<error 122>", so the comparison in the test prints the cause.
  // The texts are copied before the buffer goes away.
  std::vector<BYTE> buf(4096);
  DWORD needed = 0;
  if (!GetPrinterDriverW(h, nullptr, 3, buf.data(), static_cast<DWORD>(buf.size()), &needed)) {
    return {u"<error " + plat::FromUtf8(std::to_string(GetLastError())) + u">", {}};
  }
  const auto* di = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  return {Text(di->pName), MultiText(di->pDependentFiles)};
}

// Points the printer at a driver (SetPrinterW), or gives the driver new dependent files
// (AddPrinterDriverW over the same name); the files are ones the driver directory has.
bool SwitchDriver(std::u16string_view printer, std::u16string driver) {
  // Opens a handle of its own, so the change does not come through the handle that the test reads
  // with. Needs the system account, as it asks for full access.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(Str(printer), &h, &d)) return false;
  // Only the driver name is filled in; the fields left null name nothing to change.
  PRINTER_INFO_2W info{};
  info.pDriverName = driver.data();
  const bool ok = SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0);
  ClosePrinter(h);
  return ok;
}
// The parameters are taken by value because the record wants writable buffers, and these copies
// live until the call returns. The bare file names stand for files already in the driver
// directory. The caller must be the system account.
bool RelistDependentFiles(std::u16string driver, std::u16string files) {
  std::u16string env = u"Windows x64", render = u"DEMOPS.DLL", data = u"demo.xpi", config = u"prndrvui.dll";
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = driver.data();
  info.pEnvironment = env.data();
  info.pDriverPath = render.data();
  info.pDataFile = data.data();
  info.pConfigFile = config.data();
  // This NUL and the string's own terminator make the double NUL that ends the list. It has to be
  // added before data() is taken, since growing the string may move its buffer.
  files.push_back(u'\0');  // the list ends with an empty text
  info.pDependentFiles = files.data();
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info));
}

MFPTEST_CHILD(driver_switcher) {
  // The child takes on the system account itself, as both actions need it. The arguments are
  // "switch" and a driver, or "relist", a driver and its new dependent file; exit code 10 or 11
  // says which action failed.
  plat::SetThreadImpersonation(std::u16string(plat::kSystemUser));
  if (args.at(0) == "switch") return SwitchDriver(u"Demo MFP", plat::FromUtf8(args.at(1))) ? 0 : 10;
  return RelistDependentFiles(plat::FromUtf8(args.at(1)), plat::FromUtf8(args.at(2))) ? 0 : 11;
}

// Driver reads are answered from the last one while the database is unchanged: every change,
// made in this process or another, is seen by the next read.
TEST_F(Spooler, DriverReadsFollowEveryChangeOfThePrinterOrItsDriver) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  // The second driver shares file names and contents with the first but lists one dependent file
  // only, so the two answers differ in both the name and the list.
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Second")
                               .Driver(u"Other PS")
                               .DriverFile(u"DEMOPS.DLL", FileContent::Text("render"))
                               .DataFile(u"demo.xpi", FileContent::Bytes({1, 2, 3}))
                               .ConfigFile(u"prndrvui.dll")
                               .DependentFile(u"DEMOUM.DLL")
                               .Install());
  // The same handle serves all reads below, so every new answer must come from the changed
  // database and not from opening the printer again.
  HANDLE h = Open(u"Demo MFP");
  ASSERT_TRUE(h) << error_;
  using Files = std::vector<std::u16string>;
  const Files demo_files{kDir + u"prnres.dll", kDir + u"DEMOUM.DLL", kDir + u"snmpbase6.dll"};
  EXPECT_EQ(DriverOf(h), std::make_pair(std::u16string(u"Demo MFP PS"), demo_files));
  // The same read a second time, with nothing changed in between, must give an equal answer.
  EXPECT_EQ(DriverOf(h), std::make_pair(std::u16string(u"Demo MFP PS"), demo_files));

  AsSystem();
  ASSERT_TRUE(SwitchDriver(u"Demo MFP", u"Other PS")) << GetLastError();
  EXPECT_EQ(DriverOf(h), std::make_pair(std::u16string(u"Other PS"), Files{kDir + u"DEMOUM.DLL"}));
  // This changes the driver and leaves the printer alone. An answer kept as long as the printer's
  // own settings stand still would be out of date here.
  ASSERT_TRUE(RelistDependentFiles(u"Other PS", u"prnres.dll")) << GetLastError();
  EXPECT_EQ(DriverOf(h), std::make_pair(std::u16string(u"Other PS"), Files{kDir + u"prnres.dll"}));
  AsTester();

  // The same two changes again, now from another process. Tracking only the changes made in this
  // process would miss them.
  auto child = mfptest::RunChild("driver_switcher", {"switch", "Demo MFP PS"});
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_EQ(DriverOf(h), std::make_pair(std::u16string(u"Demo MFP PS"), demo_files));
  child = mfptest::RunChild("driver_switcher", {"relist", "Demo MFP PS", "snmpbase6.dll"});
  ASSERT_EQ(child.exit_code, 0) << child.output;
  EXPECT_EQ(DriverOf(h), std::make_pair(std::u16string(u"Demo MFP PS"), Files{kDir + u"snmpbase6.dll"}));
}

// Every information call: a size query gives ERROR_INSUFFICIENT_BUFFER and the size; one byte
// less still fails; the size succeeds and writes nothing past it; every pointer of the answer
// points inside it.
TEST_F(Spooler, SizeQueryThenCallWithThatSizeSucceedsForEveryInformationCall) {
  // The 100 private bytes of the device mode put a part into the level 2 block that is not text;
  // the second printer makes the EnumPrintersW calls return more than one record.
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().DevMode(mfptest::MakeDevMode(u"Demo MFP", 100, 0x5A)).Install());
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Second").Install());
  HANDLE h = Open(u"Demo MFP");
  ASSERT_TRUE(h);
  // The enumeration calls demand a count, so the lambdas share this one; its value is not checked
  // in this test.
  DWORD count = 0;
  struct Case {
    const char* what;
    std::function<BOOL(LPBYTE, DWORD, LPDWORD)> call;
  };
  const Case cases[] = {
      {"GetPrinterW 1", [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 1, b, n, d); }},
      {"GetPrinterW 2", [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 2, b, n, d); }},
      {"GetPrinterW 4", [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 4, b, n, d); }},
      {"GetPrinterDriverW 1", [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterDriverW(h, nullptr, 1, b, n, d); }},
      {"GetPrinterDriverW 2", [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterDriverW(h, nullptr, 2, b, n, d); }},
      {"GetPrinterDriverW 3", [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterDriverW(h, nullptr, 3, b, n, d); }},
      {"GetPrinterDriverDirectoryW",
       [&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, n, d); }},
      {"EnumPrintersW 1",
       [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, b, n, d, &count); }},
      {"EnumPrintersW 2",
       [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, d, &count); }},
      {"EnumPrintersW 4",
       [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, n, d, &count); }},
      {"EnumPrinterDriversW 3",
       [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPrinterDriversW(nullptr, Str(u"all"), 3, b, n, d, &count); }},
      {"EnumPortsW 1", [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPortsW(nullptr, 1, b, n, d, &count); }},
      {"EnumPortsW 2", [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPortsW(nullptr, 2, b, n, d, &count); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD needed = 0;
    ASSERT_FALSE(c.call(nullptr, 0, &needed));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, 0u);
    // 64 guard bytes follow the block. Prefilled with 0xCD, they show a write past the reported
    // size, which would go unnoticed in a buffer of the exact size.
    std::vector<BYTE> buf(needed + 64, 0xCD);
    DWORD again = 0;
    // The buffer is really larger than the size given, so a call that ignores the limit is caught
    // by the checks and does not damage the heap.
    EXPECT_FALSE(c.call(buf.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    ASSERT_TRUE(c.call(buf.data(), needed, &again)) << GetLastError();
    EXPECT_EQ(again, needed);
    for (std::size_t i = needed; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCD) << "written past the block at " << i;
    // Every pointer-sized word that points into the block points before its end.
    const auto lo = reinterpret_cast<std::uintptr_t>(buf.data());
    for (std::size_t off = 0; off + sizeof(void*) <= needed; off += sizeof(void*)) {
      std::uintptr_t v = 0;
      std::memcpy(&v, buf.data() + off, sizeof v);
      // The range includes the guard bytes: with a block of 300 bytes, a word leading to offset
      // 310 counts as a pointer and fails the check below. Words outside the range are numbers,
      // text or null and are skipped.
      if (v >= lo && v < lo + buf.size()) {
        EXPECT_LT(v, lo + needed) << "pointer at " << off;
      }
    }
  }
}

// Runs each handle call on four bad handles: one closed before, one made up, null and
// INVALID_HANDLE_VALUE. Each must report ERROR_INVALID_HANDLE, through the last error or as the
// returned code.
TEST_F(Spooler, ClosedOrBogusPrinterHandleGivesInvalidHandle) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  HANDLE closed = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  // Opened directly and not with Open, because the fixture would close the handle a second time at
  // the end.
  ASSERT_TRUE(OpenPrinterW(Str(u"Demo MFP"), &closed, &d));
  ASSERT_TRUE(ClosePrinter(closed));
  const HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7ab5));

  // The cast gives null the type HANDLE; an initializer list needs one type for all its elements.
  for (HANDLE h : {closed, bogus, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
    BYTE buf[512];
    DWORD needed = 0, type = 0, n2 = 0;
    DWORD status = 0;
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetPrinterW(h, 2, buf, sizeof buf, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The status pointer is valid and the other arguments here are in order too, so the handle is
    // the one thing left to complain about.
    EXPECT_FALSE(SetPrinterW(h, 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, buf, sizeof buf, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeletePrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetPrinterDataW(h, Str(u"Memory"), &type, buf, sizeof buf, &needed),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetPrinterDataW(h, Str(u"Memory"), REG_DWORD, buf, 4), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DeletePrinterDataW(h, Str(u"Memory")), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // One buffer serves both outputs: the name may use bytes 0 to 63 and the data bytes 128 to
    // 191, so they do not overlap.
    EXPECT_EQ(EnumPrinterDataW(h, 0, reinterpret_cast<LPWSTR>(buf), 64, &needed, &type, buf + 128, 64, &n2),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // A printer handle closed through CloseHandle is gone for ClosePrinter too.
  HANDLE h2 = nullptr;
  ASSERT_TRUE(OpenPrinterW(Str(u"Demo MFP"), &h2, &d));
  // Printer handles are known to the general CloseHandle as well, and the two ways of closing must
  // agree on which handles are still open.
  EXPECT_TRUE(CloseHandle(h2));
  EXPECT_FALSE(ClosePrinter(h2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The first part opens the printer under several identities; the second shows that the access
// asked for at opening limits what the handle may do later.
TEST_F(Spooler, AccessIsGrantedByWhoTheCallerIs) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  struct Case {
    const char* who;
    // Puts the thread, and in the last case the machine's list of administrators, into the state
    // under test.
    std::function<void()> become;
    ACCESS_MASK access;
    DWORD expected;
  };
  const Case cases[] = {
      {"tester, all access", [] { AsTester(); }, PRINTER_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {"tester, administer", [] { AsTester(); }, PRINTER_ACCESS_ADMINISTER, ERROR_ACCESS_DENIED},
      {"tester, use", [] { AsTester(); }, PRINTER_ACCESS_USE, ERROR_SUCCESS},
      {"tester, read", [] { AsTester(); }, PRINTER_READ, ERROR_SUCCESS},
      {"tester, maximum allowed", [] { AsTester(); }, MAXIMUM_ALLOWED, ERROR_SUCCESS},
      {"system, all access", [] { AsSystem(); }, PRINTER_ALL_ACCESS, ERROR_SUCCESS},
      {"tester as administrator",
       [] {
         AsTester();
         plat::SetMachineSetting("Administrators", u"Administrator;TESTER");
       },
       PRINTER_ALL_ACCESS, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    // Resets the list before the case sets its own state. The order matters: the last case adds
    // TESTER to the list in become(), and a reset after it would undo that.
    plat::SetMachineSetting("Administrators", u"Administrator");
    c.become();
    HANDLE h = Open(u"Demo MFP", c.access);
    EXPECT_EQ(error_, c.expected);
    EXPECT_EQ(h != nullptr, c.expected == ERROR_SUCCESS);
  }
  // A handle for use reads but may not change the printer or its data.
  AsTester();
  // The last case left TESTER among the administrators; without this reset the refusals below
  // would not be tested for a plain user.
  plat::SetMachineSetting("Administrators", u"Administrator");
  HANDLE use = Open(u"Demo MFP", PRINTER_ACCESS_USE);
  ASSERT_TRUE(use);
  std::vector<BYTE> bytes;
  DWORD type = 0;
  EXPECT_EQ(ERROR_SUCCESS, ReadData(use, u"Memory", &type, &bytes));
  DWORD v = 1;
  EXPECT_EQ(SetPrinterDataW(use, Str(u"Memory"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(DeletePrinterDataW(use, Str(u"Memory")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetPrinterW(use, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeletePrinter(use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ERROR_SUCCESS, ReadData(use, u"Memory", &type, &bytes));
  // Still 128 and neither 1 nor missing: the refused calls must not have changed anything before
  // they returned the error.
  EXPECT_EQ(DwordOf(bytes), 128u);
}

// A table of wrong calls with the exact error each must give. Where a call offers several ways to
// fail, the rest of its arguments is kept valid so that the named mistake is the cause.
TEST_F(Spooler, BadInputGetsAClearErrorAndNeverCrashes) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  HANDLE h = Open(u"Demo MFP");
  ASSERT_TRUE(h);
  AsSystem();
  // The identity stays the system account for the whole table, so calls such as AddPrinterW are
  // judged by their arguments and not refused for lack of rights.
  HANDLE admin = Open(u"Demo MFP", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(admin);
  BYTE buf[1024];
  DWORD needed = 0, count = 0, type = 0;
  // A call that fails: FALSE/null with the last error, or the error returned.
  auto last = [](BOOL ok) { return ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(); };
  // Brings OpenPrinterW into the form of the table: a DWORD error, ERROR_SUCCESS when it works.
  auto open = [&](LPWSTR name, LPHANDLE out) {
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
    return last(OpenPrinterW(name, out, &d));
  };
  HANDLE ignored = nullptr;
  // All zero on purpose: level 1 must be refused as a level, and level 2 must be refused because
  // the record has no printer name.
  PRINTER_INFO_2W add{};
  struct Case {
    const char* what;
    // Some of these functions return BOOL or a handle and set the last error, others return the
    // error itself. The lambdas turn both into a DWORD, so a single comparison fits all cases.
    std::function<DWORD()> call;
    DWORD expected;
  };
  // Note the difference for buffers: null with size 0 is a size query, while null with a size
  // above 0 is ERROR_INVALID_USER_BUFFER. A known environment without this driver also differs
  // from an unknown environment. The last case names the driver in lower case and must still find
  // it in use.
  const Case cases[] = {
      {"unknown printer", [&] { return open(Str(u"No Such Printer"), &ignored); }, ERROR_INVALID_PRINTER_NAME},
      {"other computer", [&] { return open(Str(u"\\\\ELSEWHERE\\Demo MFP"), &ignored); }, ERROR_INVALID_PRINTER_NAME},
      {"server part only with slash", [&] { return open(Str(u"\\\\"), &ignored); }, ERROR_INVALID_PRINTER_NAME},
      {"name with a job suffix", [&] { return open(Str(u"Demo MFP,Job 3"), &ignored); }, ERROR_INVALID_PRINTER_NAME},
      {"null handle out", [&] { return open(Str(u"Demo MFP"), nullptr); }, ERROR_INVALID_PARAMETER},
      {"GetPrinterW level 3", [&] { return last(GetPrinterW(h, 3, buf, sizeof buf, &needed)); }, ERROR_INVALID_LEVEL},
      {"GetPrinterW level 99", [&] { return last(GetPrinterW(h, 99, buf, sizeof buf, &needed)); }, ERROR_INVALID_LEVEL},
      {"GetPrinterW null needed", [&] { return last(GetPrinterW(h, 2, buf, sizeof buf, nullptr)); },
       ERROR_INVALID_PARAMETER},
      {"GetPrinterW null buffer with size", [&] { return last(GetPrinterW(h, 2, nullptr, 100, &needed)); },
       ERROR_INVALID_USER_BUFFER},
      {"GetPrinterDriverW level 4", [&] { return last(GetPrinterDriverW(h, nullptr, 4, buf, sizeof buf, &needed)); },
       ERROR_INVALID_LEVEL},
      {"GetPrinterDriverW bogus environment",
       [&] { return last(GetPrinterDriverW(h, Str(u"Windows 99"), 3, buf, sizeof buf, &needed)); },
       ERROR_INVALID_ENVIRONMENT},
      {"GetPrinterDriverW environment without the driver",
       [&] { return last(GetPrinterDriverW(h, Str(u"Windows NT x86"), 3, buf, sizeof buf, &needed)); },
       ERROR_UNKNOWN_PRINTER_DRIVER},
      {"GetPrinterDriverDirectoryW level 2",
       [&] { return last(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, buf, sizeof buf, &needed)); },
       ERROR_INVALID_LEVEL},
      {"EnumPrintersW level 3",
       [&] { return last(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, buf, sizeof buf, &needed, &count)); },
       ERROR_INVALID_LEVEL},
      {"EnumPrintersW null count",
       [&] { return last(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf, sizeof buf, &needed, nullptr)); },
       ERROR_INVALID_PARAMETER},
      {"EnumPrintersW other server",
       [&] {
         return last(EnumPrintersW(PRINTER_ENUM_NAME, Str(u"\\\\ELSEWHERE"), 2, buf, sizeof buf, &needed, &count));
       },
       ERROR_INVALID_NAME},
      {"EnumPortsW level 3", [&] { return last(EnumPortsW(nullptr, 3, buf, sizeof buf, &needed, &count)); },
       ERROR_INVALID_LEVEL},
      {"EnumPrinterDriversW bogus environment",
       [&] { return last(EnumPrinterDriversW(nullptr, Str(u"Mars"), 3, buf, sizeof buf, &needed, &count)); },
       ERROR_INVALID_ENVIRONMENT},
      {"SetPrinterW level 1", [&] { return last(SetPrinterW(admin, 1, buf, 0)); }, ERROR_INVALID_LEVEL},
      {"SetPrinterW level 2 null", [&] { return last(SetPrinterW(admin, 2, nullptr, 0)); }, ERROR_INVALID_PARAMETER},
      {"SetPrinterW level 0 without command", [&] { return last(SetPrinterW(admin, 0, nullptr, 0)); },
       ERROR_INVALID_PRINTER_COMMAND},
      {"SetPrinterW unknown command", [&] { return last(SetPrinterW(admin, 0, nullptr, 77)); },
       ERROR_INVALID_PRINTER_COMMAND},
      {"SetPrinterW set status without status",
       [&] { return last(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_SET_STATUS)); }, ERROR_INVALID_PARAMETER},
      {"GetPrinterDataW null name", [&] { return GetPrinterDataW(h, nullptr, &type, buf, sizeof buf, &needed); },
       ERROR_INVALID_PARAMETER},
      {"GetPrinterDataW null needed",
       [&] { return GetPrinterDataW(h, Str(u"Memory"), &type, buf, sizeof buf, nullptr); }, ERROR_INVALID_PARAMETER},
      {"GetPrinterDataW null buffer with size",
       [&] { return GetPrinterDataW(h, Str(u"Memory"), &type, nullptr, 8, &needed); }, ERROR_INVALID_USER_BUFFER},
      {"GetPrinterDataExW null key",
       [&] { return GetPrinterDataExW(h, nullptr, u"Memory", &type, buf, sizeof buf, &needed); },
       ERROR_INVALID_PARAMETER},
      {"SetPrinterDataW null data with size", [&] { return SetPrinterDataW(admin, Str(u"X"), REG_BINARY, nullptr, 8); },
       ERROR_INVALID_PARAMETER},
      {"DeletePrinterDataW missing value", [&] { return DeletePrinterDataW(admin, Str(u"Nothing")); },
       ERROR_FILE_NOT_FOUND},
      {"EnumPrinterDataW null sizes",
       [&] { return EnumPrinterDataW(h, 0, nullptr, 0, nullptr, &type, nullptr, 0, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"AddPrinterW level 1", [&] { return last(AddPrinterW(nullptr, 1, reinterpret_cast<LPBYTE>(&add)) != nullptr); },
       ERROR_INVALID_LEVEL},
      {"AddPrinterW null record", [&] { return last(AddPrinterW(nullptr, 2, nullptr) != nullptr); },
       ERROR_INVALID_PARAMETER},
      {"AddPrinterW without name",
       [&] { return last(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&add)) != nullptr); },
       ERROR_INVALID_PRINTER_NAME},
      {"AddPrinterDriverW level 9", [&] { return last(AddPrinterDriverW(nullptr, 9, buf)); }, ERROR_INVALID_LEVEL},
      {"AddPrinterDriverW null record", [&] { return last(AddPrinterDriverW(nullptr, 3, nullptr)); },
       ERROR_INVALID_PARAMETER},
      {"DeletePrinterDriverW unknown", [&] { return last(DeletePrinterDriverW(nullptr, nullptr, Str(u"Nope"))); },
       ERROR_UNKNOWN_PRINTER_DRIVER},
      {"DeletePrinterDriverW in use", [&] { return last(DeletePrinterDriverW(nullptr, nullptr, Str(u"demo mfp ps"))); },
       ERROR_PRINTER_DRIVER_IN_USE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, so a call that fails without setting an error cannot
    // pass on an old one.
    SetLastError(0);
    EXPECT_EQ(c.call(), c.expected);
  }
}

// ------------------------------------------------------------------------- printers

TEST_F(Spooler, PrinterOpensByItsNameFormsAndGivesThemBack) {
  // Set before the printer is installed and opened, as the computer name is part of the long names
  // expected below.
  plat::SetMachineSetting("ComputerName", u"OFFICE7");
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  struct Case {
    std::u16string name;
    std::u16string server, printer;  // as level 2 gives them back
  };
  // The answer depends on how the printer was opened: a short name gives no server and the short
  // name back, a long one gives both with the server part. The spelling is the stored one, so
  // "\\office7\demo mfp" comes back as "\\OFFICE7\Demo MFP".
  const Case cases[] = {
      {u"Demo MFP", u"<null>", u"Demo MFP"},
      {u"DEMO mfp", u"<null>", u"Demo MFP"},
      {u"\\\\OFFICE7\\Demo MFP", u"\\\\OFFICE7", u"\\\\OFFICE7\\Demo MFP"},
      {u"\\\\office7\\demo mfp", u"\\\\OFFICE7", u"\\\\OFFICE7\\Demo MFP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.name));
    HANDLE h = Open(c.name);
    ASSERT_TRUE(h) << error_;
    auto buf = Query<PRINTER_INFO_2W>([&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 2, b, n, d); });
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    EXPECT_EQ(Text(pi->pServerName), c.server);
    EXPECT_EQ(Text(pi->pPrinterName), c.printer);
    EXPECT_EQ(Text(pi->pPortName), u"IP_127.0.0.1");
    EXPECT_EQ(Text(pi->pDriverName), u"Demo MFP PS");
    EXPECT_EQ(Text(pi->pLocation), u"Lab 3");
    // The demo printer is built without a device mode, and the field must then be null and not
    // point to an empty one.
    EXPECT_EQ(pi->pDevMode, nullptr);
    EXPECT_EQ(pi->Attributes, PRINTER_ATTRIBUTE_LOCAL);
  }
  // A null name, and the computer alone, open the local server, which has no printer information.
  for (const char16_t* server : {static_cast<const char16_t*>(nullptr), u"", u"\\\\OFFICE7"}) {
    HANDLE s = nullptr;
    std::u16string copy = server ? server : u"";
    // Null, empty text and the bare computer name take the same way here; `copy` only provides the
    // writable buffer.
    ASSERT_TRUE(OpenPrinterW(server ? copy.data() : nullptr, &s, nullptr)) << GetLastError();
    DWORD needed = 0;
    // The handle itself is good, as ClosePrinter shows below; it just stands for the server, and
    // GetPrinterW answers that with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetPrinterW(s, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(ClosePrinter(s));
  }
}

// Does what a program does that edits printer settings: read the record, change a field, hand the
// whole record back. Fields set to null must keep their stored values.
TEST_F(Spooler, SetPrinterReplacesTheDeviceModeAndKeepsWhatItDoesNotName) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().DevMode(mfptest::MakeDevMode(u"Demo MFP", 16, 0x11)).Install());
  AsSystem();
  // Opened by the long name: the record GetPrinterW gives back goes straight into SetPrinterW.
  HANDLE h = Open(u"\\\\MFPHOST\\Demo MFP", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(h) << error_;
  auto buf = Query<PRINTER_INFO_2W>([&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 2, b, n, d); });
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  ASSERT_NE(pi->pDevMode, nullptr);
  EXPECT_EQ(pi->pDevMode->dmDriverExtra, 16);
  // The last of the 16 private bytes, at 220 + 15 = 235, so the private part must have come back
  // to its end.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(pi->pDevMode)[sizeof(DEVMODEW) + 15], 0x11);

  // A 4,088-byte device mode: 220 public bytes and 3,868 private ones.
  std::vector<BYTE> dm = mfptest::MakeDevMode(u"Demo MFP", 3868);
  // The value depends on the position, starting with 220 * 7 = 1540, which is 4 as a byte. A
  // shifted or truncated copy would therefore differ, which a constant fill would hide.
  for (std::size_t i = sizeof(DEVMODEW); i < dm.size(); ++i) dm[i] = static_cast<BYTE>(i * 7);
  reinterpret_cast<DEVMODEW*>(dm.data())->dmPaperSize = DMPAPER_A4;
  // The record in `buf` now points into `dm` as well, so both vectors must stay alive and
  // unchanged in size until SetPrinterW returns.
  pi->pDevMode = reinterpret_cast<LPDEVMODEW>(dm.data());
  pi->pComment = nullptr;  // kept
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();

  auto after = Query<PRINTER_INFO_2W>([&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 2, b, n, d); });
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(after.data());
  ASSERT_NE(p2->pDevMode, nullptr);
  // Compares all 4,088 bytes, public and private, with what was sent; PrinterDevMode below checks
  // the stored copy without going through the handle.
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(p2->pDevMode),
                              reinterpret_cast<const BYTE*>(p2->pDevMode) + 4088),
            dm);
  EXPECT_EQ(Text(p2->pLocation), u"Lab 3");
  EXPECT_EQ(Text(p2->pPrinterName), u"\\\\MFPHOST\\Demo MFP");
  EXPECT_EQ(plat::PrinterDevMode(u"Demo MFP"), dm);

  // A port the machine does not have changes nothing.
  std::u16string bad_port = u"IP_10.9.9.9";
  auto* p3 = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
  // `p3` is the record just read, still valid apart from the port, so the unknown port is the
  // reason for the failure.
  p3->pPortName = bad_port.data();
  p3->pDevMode = nullptr;
  EXPECT_FALSE(SetPrinterW(h, 2, after.data(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  EXPECT_EQ(plat::PrinterDevMode(u"Demo MFP"), dm);
}

TEST_F(Spooler, PauseResumeAndStatus) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  AsSystem();
  HANDLE h = Open(u"Demo MFP", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(h);
  // Asks anew each time, so every check sees the state after the last change and not a kept copy.
  auto status = [&] {
    auto buf = Query<PRINTER_INFO_2W>([&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(h, 2, b, n, d); });
    return reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->Status;
  };
  EXPECT_EQ(status(), 0u);
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(status(), PRINTER_STATUS_PAUSED);
  DWORD s = PRINTER_STATUS_PAUSED | PRINTER_STATUS_PAPER_OUT;
  // Sets the status as a whole, taken from the DWORD that the buffer argument points to.
  ASSERT_TRUE(SetPrinterW(h, 0, reinterpret_cast<LPBYTE>(&s), PRINTER_CONTROL_SET_STATUS));
  EXPECT_EQ(status(), PRINTER_STATUS_PAUSED | PRINTER_STATUS_PAPER_OUT);
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME));
  // Resuming clears the paused bit and nothing else: 0x11 becomes 0x10, and the paper-out state
  // remains.
  EXPECT_EQ(status(), PRINTER_STATUS_PAPER_OUT);
  // The layer sets it as a port monitor would; the builder installs a paused printer.
  ASSERT_EQ(ERROR_SUCCESS, plat::SetPrinterStatus(u"Demo MFP", PRINTER_STATUS_OFFLINE));
  // Paper-out is gone too: SetPrinterStatus replaces the status and does not add to it.
  EXPECT_EQ(status(), PRINTER_STATUS_OFFLINE);
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Paused").Status(PRINTER_STATUS_PAUSED).Install());
  HANDLE p = Open(u"Paused");
  auto buf = Query<PRINTER_INFO_2W>([&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterW(p, 2, b, n, d); });
  EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->Status, PRINTER_STATUS_PAUSED);
}

TEST_F(Spooler, EnumPrintersListsTheLocalPrintersOnly) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  ASSERT_EQ(ERROR_SUCCESS,
            PrinterBuilder(u"Shared One").Attributes(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED).Install());
  // Query does not fit here: it expects the size query to fail, but an empty list needs no bytes
  // and succeeds. So the first result is ignored and the second call is the one checked.
  auto names = [](DWORD flags, LPWSTR server) {
    DWORD needed = 0, count = 0;
    EnumPrintersW(flags, server, 4, nullptr, 0, &needed, &count);
    // One byte extra, so that data() is a real pointer even when nothing is listed; the size
    // passed on is still `needed`.
    std::vector<BYTE> buf(needed + 1);
    EXPECT_TRUE(EnumPrintersW(flags, server, 4, buf.data(), needed, &needed, &count)) << GetLastError();
    std::vector<std::u16string> out;
    const auto* pi = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) out.push_back(Text(pi[i].pPrinterName));
    return out;
  };
  using V = std::vector<std::u16string>;
  EXPECT_EQ(names(PRINTER_ENUM_LOCAL, nullptr), (V{u"Demo MFP", u"Shared One"}));
  EXPECT_EQ(names(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr), (V{u"Demo MFP", u"Shared One"}));
  // The shared flag narrows the local list to the shared printers; it does not add to it.
  EXPECT_EQ(names(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr), (V{u"Shared One"}));
  // Asked by server name, the same printers come back with the server in front of their names.
  EXPECT_EQ(names(PRINTER_ENUM_NAME, Str(u"\\\\MFPHOST")), (V{u"\\\\MFPHOST\\Demo MFP", u"\\\\MFPHOST\\Shared One"}));
  // No connections and no network printers is an empty list with success, not an error.
  EXPECT_EQ(names(PRINTER_ENUM_CONNECTIONS, nullptr), V{});
  EXPECT_EQ(names(PRINTER_ENUM_NETWORK, nullptr), V{});
}

// Goes through the life of a driver and a printer in the order the spooler demands: files, driver,
// printer, and back with the printer deleted before the driver.
TEST_F(Spooler, AddAndDeleteThroughThePlatformCalls) {
  AsSystem();
  // The files first, as an installer copies them; then the driver, then the printer.
  for (const char16_t* f : {u"a.dll", u"a.dat", u"a-ui.dll", u"dep.dll"}) {
    ASSERT_EQ(ERROR_SUCCESS, plat::WriteDriverFile({f, std::nullopt, {}}));
  }
  // The explicit lengths keep the NULs inside the text: 7 + 1 for "dep.dll", 11 + 1 for
  // "missing.dll" and 1 for the end make 21. The driver path names a foreign directory on purpose;
  // only its file name is to count.
  std::u16string name = u"Added Driver", env = u"Windows x64", path = u"C:\\somewhere\\else\\a.dll", data = u"a.dat",
                 config = u"a-ui.dll", help = u"", deps = std::u16string(u"dep.dll\0missing.dll\0", 21);
  DRIVER_INFO_3W di{3,           name.data(), env.data(), path.data(), data.data(), config.data(),
                    help.data(), deps.data(), nullptr,    nullptr};
  // The list names missing.dll, which was never written to the driver directory, and a single
  // absent file is enough to refuse the driver.
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  deps = std::u16string(u"dep.dll\0", 9);
  // The assignment above may have moved the string's buffer, so the pointer in the record is taken
  // again.
  di.pDependentFiles = deps.data();
  AsTester();
  // The same record succeeds a few lines below as the system account, so the identity alone causes
  // this refusal.
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  AsSystem();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di))) << GetLastError();

  std::u16string pname = u"Added", port = u"FILE:";
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = pname.data();
  pi.pPortName = port.data();
  pi.pDriverName = name.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_TRUE(h) << GetLastError();
  // Unchanged record, same name: the second printer is refused and the first stays usable, as the
  // calls on `h` below show.
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
  // A comma is not allowed in a printer name.
  std::u16string bad_name = u"A,B";
  pi.pPrinterName = bad_name.data();
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));

  auto buf =
      Query<DRIVER_INFO_3W>([&](LPBYTE b, DWORD n, LPDWORD d) { return GetPrinterDriverW(h, nullptr, 3, b, n, d); });
  const auto* got = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(Text(got->pDriverPath), kDir + u"a.dll");  // by its file name
  EXPECT_EQ(MultiText(got->pDependentFiles), std::vector<std::u16string>{kDir + u"dep.dll"});

  // A second handle to the same printer, used below to see what deletion looks like to somebody
  // who still has it open.
  HANDLE other = Open(u"Added");
  ASSERT_TRUE(other);
  ASSERT_TRUE(DeletePrinter(h));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(other, 2, nullptr, 0, &needed));
  // The handle is still a known one, so the error says that its printer is gone, unlike the
  // invalid handle error for a closed one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
  EXPECT_FALSE(Open(u"Added"));
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // Deleting the printer does not close the handle. This one came from AddPrinterW and not from
  // Open, so the test has to close it.
  EXPECT_TRUE(ClosePrinter(h));
  // Works only now: as long as a printer uses the driver, the call gives
  // ERROR_PRINTER_DRIVER_IN_USE.
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, name.data())) << GetLastError();
}

TEST_F(Spooler, DriverDirectoryDriversAndPorts) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  WCHAR dir[MAX_PATH];
  DWORD needed = 0, count = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  EXPECT_EQ(Text(dir), u"C:\\Windows\\System32\\spool\\drivers\\x64");
  // The size is in bytes with the terminator: the path has 37 characters, so (37 + 1) * 2 = 76.
  EXPECT_EQ(needed, (Text(dir).size() + 1) * sizeof(WCHAR));

  // `count` is filled through the capture by the second call inside Query, so it is valid once
  // Query has returned.
  auto drivers = Query<DRIVER_INFO_2W>(
      [&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPrinterDriversW(nullptr, nullptr, 2, b, n, d, &count); });
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Text(reinterpret_cast<const DRIVER_INFO_2W*>(drivers.data())->pName), u"Demo MFP PS");

  auto ports =
      Query<PORT_INFO_2W>([&](LPBYTE b, DWORD n, LPDWORD d) { return EnumPortsW(nullptr, 2, b, n, d, &count); });
  // Looking up a port that is not listed gives an empty monitor name, so the comparison fails
  // cleanly; the order of the ports does not matter.
  std::map<std::u16string, std::u16string> monitors;
  for (DWORD i = 0; i < count; ++i) {
    const auto& p = reinterpret_cast<const PORT_INFO_2W*>(ports.data())[i];
    monitors[Text(p.pPortName)] = Text(p.pMonitorName);
  }
  EXPECT_EQ(monitors[u"IP_127.0.0.1"], u"Standard TCP/IP Port");
  EXPECT_EQ(monitors[u"LPT1:"], u"Local Port");
  EXPECT_EQ(monitors[u"FILE:"], u"Local Port");
}

// ------------------------------------------------------------------------- printer data

TEST_F(Spooler, PrinterDataReadWriteDeleteAndEnumerate) {
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"P").Data(u"First", REG_DWORD, 1).Install());
  AsSystem();
  HANDLE h = Open(u"P", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(h);
  std::u16string text = u"Application";
  // 24 bytes are the 11 characters of "Application" and the NUL, 12 * 2.
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(h, Str(u"Test123"), REG_SZ, reinterpret_cast<LPBYTE>(text.data()), 24));
  // A name full of SQL stays a name.
  const std::u16string sql = u"x'); DROP TABLE printer_data; --";
  BYTE blob[3] = {9, 8, 7};
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(h, Str(sql), REG_BINARY, blob, 3));

  // Size query: ERROR_MORE_DATA with the size and type; a short buffer the same.
  DWORD type = 0, needed = 0;
  BYTE buf[64] = {};
  EXPECT_EQ(GetPrinterDataW(h, Str(u"TEST123"), &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 24u);
  EXPECT_EQ(type, REG_SZ);
  // 23 is one byte short of the value.
  EXPECT_EQ(GetPrinterDataW(h, Str(u"Test123"), &type, buf, 23, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(buf[0], 0);  // nothing copied into a short buffer
  // The type may be null when the caller does not want it.
  ASSERT_EQ(GetPrinterDataW(h, Str(u"Test123"), nullptr, buf, sizeof buf, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Text(reinterpret_cast<const WCHAR*>(buf)), u"Application");
  std::vector<BYTE> got;
  ASSERT_EQ(ERROR_SUCCESS, ReadData(h, sql, &type, &got));
  EXPECT_EQ(got, (std::vector<BYTE>{9, 8, 7}));

  // A missing value: ERROR_FILE_NOT_FOUND and no size.
  needed = 99;
  EXPECT_EQ(GetPrinterDataW(h, Str(u"Missing"), &type, buf, sizeof buf, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The 99 put in before must be overwritten, so that a caller who ignores the error does not
  // allocate by an old number.
  EXPECT_EQ(needed, 0u);

  // Overwriting keeps one value, in its place; an empty value is a value.
  DWORD two = 2;
  // "FIRST" meets the existing "First". The enumeration below shows the outcome: still the first
  // entry, still spelled "First".
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(h, Str(u"FIRST"), REG_DWORD, reinterpret_cast<LPBYTE>(&two), 4));
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(h, Str(u"Empty"), REG_BINARY, nullptr, 0));
  // With no bytes to deliver, even a null buffer is large enough, so this is a success and not
  // ERROR_MORE_DATA. ReadData accepts both codes for this reason.
  EXPECT_EQ(GetPrinterDataW(h, Str(u"Empty"), &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 0u);

  // Another key of the same printer is separate.
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataExW(h, u"DsDriver", u"First", REG_DWORD, reinterpret_cast<LPBYTE>(&two), 4));

  // Enumeration: the largest sizes first, then each value in creation order.
  DWORD name_size = 0, data_size = 0;
  // With both sizes 0 the call reports the largest name and the largest data over all values, so
  // one pair of buffers fits every step of the loop.
  ASSERT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &name_size, &type, nullptr, 0, &data_size),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The longest name is the one with SQL in it: 32 characters and the NUL are 66 bytes. The
  // largest data is the 24 bytes of "Test123".
  EXPECT_EQ(name_size, (sql.size() + 1) * sizeof(WCHAR));
  EXPECT_EQ(data_size, 24u);
  std::vector<std::pair<std::u16string, DWORD>> seen;
  for (DWORD i = 0;; ++i) {
    // The name size is in bytes, so half of it is the number of characters; 66 bytes make 33.
    std::vector<WCHAR> name(name_size / 2);
    std::vector<BYTE> data(data_size);
    DWORD n = 0, d = 0;
    const DWORD rc = EnumPrinterDataW(h, i, name.data(), name_size, &n, &type, data.data(), data_size, &d);
    // The only regular way out of the loop. Any other error stops the test on the next line
    // instead of looping on.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
    seen.emplace_back(Text(name.data()), d);
  }
  // Four values: the "First" stored under DsDriver does not show up, because this call lists only
  // the key that the plain printer data calls use.
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::u16string, DWORD>>{{u"First", 4}, {u"Test123", 24}, {sql, 3}, {u"Empty", 0}}));
  WCHAR small[2];
  DWORD n = 0, d = 0;
  // Index 1 is "Test123", which needs (7 + 1) * 2 = 16 bytes, while `small` has 4. The needed size
  // is reported with the error.
  EXPECT_EQ(EnumPrinterDataW(h, 1, small, sizeof small, &n, &type, buf, sizeof buf, &d),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(n, 16u);

  ASSERT_EQ(ERROR_SUCCESS, DeletePrinterDataW(h, Str(u"test123")));
  EXPECT_EQ(GetPrinterDataW(h, Str(u"Test123"), &type, buf, sizeof buf, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  DWORD v = 0;
  // Key and value names ignore case here too, and the value under the other key is untouched by
  // the changes made since.
  EXPECT_EQ(GetPrinterDataExW(h, u"DSDRIVER", u"first", &type, reinterpret_cast<LPBYTE>(&v), 4, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(v, 2u);
  // PrinterDriverData is the key behind the calls without a key, so a value written by
  // SetPrinterDataW is found here.
  EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"First", &type, reinterpret_cast<LPBYTE>(&v), 4, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
}

// ------------------------------------------------------------------------- builder

TEST_F(Spooler, InstallingTwiceRefusesAndKeepsTheFirstUnlessReplacing) {
  ASSERT_EQ(ERROR_SUCCESS, DemoPrinter().Install());
  // Differs from the installed name only in case and so counts as the same printer. The refusal
  // must come before any data is written, which the 128 below confirms.
  EXPECT_EQ(static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS),
            PrinterBuilder(u"demo mfp").Data(u"Memory", REG_DWORD, 1).Install());
  HANDLE h = Open(u"Demo MFP");
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, ReadData(h, u"Memory", &type, &bytes));
  EXPECT_EQ(DwordOf(bytes), 128u);
  ASSERT_TRUE(ClosePrinter(h));
  // The fixture still holds an entry for the handle just closed. Dropping it here makes its own
  // ClosePrinter run now, before a new handle is opened.
  opened_.clear();
  // Replacing starts from nothing: "Memory" must be gone, not merged with the new data.
  ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Demo MFP").Data(u"Other", REG_DWORD, 1).Replace().Install());
  h = Open(u"Demo MFP");
  EXPECT_EQ(ReadData(h, u"Memory", &type, &bytes), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadData(h, u"Other", &type, &bytes), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(Spooler, BuilderRefusesFileNamesThatLeaveTheDriverDirectory) {
  // Parent directories with either slash, a subdirectory, a full path and a character not allowed
  // in names; all must give the same error.
  for (const char16_t* bad : {u"..\\evil.dll", u"../evil.dll", u"..", u"sub\\x.dll", u"C:\\Windows\\win.ini", u"a|b"}) {
    SCOPED_TRACE(plat::ToUtf8(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME),
              PrinterBuilder(u"P").DependentFile(bad, FileContent::Text("x")).Install());
  }
  // From the directory 3, "..\evil.dll" would end up here, one level higher.
  EXPECT_FALSE(fs::exists(root() / "drive_c/Windows/System32/spool/drivers/x64/evil.dll"));
  // A refused file must stop the whole installation, with no printer left behind.
  EXPECT_FALSE(plat::PrinterExists(u"P"));
  // A name in order, but nothing to copy from: the missing source is reported as such and not as a
  // bad name.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            PrinterBuilder(u"P").DriverFile(u"x.dll", FileContent::FromHost(root() / "no-such-file")).Install());
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), PrinterBuilder(u"a\\b").Install());
}

}  // namespace
