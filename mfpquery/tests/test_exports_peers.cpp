// The deliverable's query exports against the real snmpd: loaded by name, with their dialogs
// and messages, the accounting checks on a worker thread as the printer driver's job start
// calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <mfptest/libraries.h>

#include "peer_fixture.h"
#include "plat/testing/automation.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"

namespace ui = plat::automation;
using namespace querytest;

namespace {

// The fixture installs and loads the library, and the tests cast its exports to typed function
// pointers and call them against device peers on loopback addresses. Expected dialogs and message
// boxes are queued on a ui::Session before the calls; their handlers then play the user while an
// export waits. Afterwards the tests compare return codes, the buffers the caller passed in and
// the requests the device counted. This constant is the prefix put in front of those request
// names.
constexpr const char* kP = "1.3.6.1.4.1.7261.2.3.50";

class ExportPeers : public PeerRoot {
 protected:
  void SetUp() override {
    PeerRoot::SetUp();
    mfptest::InstallLibrary("mfpquery", u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"mfpquery.dll");
    // A fatal failure here makes gtest skip the test body, yet TearDown still runs, which is why
    // it checks module_ for null.
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    PeerRoot::TearDown();
  }
  // The cast is unchecked, so F must repeat the export's parameter list and return type exactly.
  template <class F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }
  HMODULE module_ = nullptr;
};

using Check = int (*)(const char*, const char*, HANDLE);
using CodeCheck = int (*)(const char*, const char*, char*, HANDLE);

TEST_F(ExportPeers, AccountingOnAWorkerThreadWithTheCodeDialog) {
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  Silent("127.0.0.40", u"dead");
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<char16_t*>(u"g2"), &printer, nullptr));
  auto user = Fn<Check>("IsUserAccountenforced");
  auto dept = Fn<Check>("IsDeptCodeEnforced");
  auto valid = Fn<CodeCheck>("IsValidDeptCodeBrk");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  // The device refuses 99999; the user types 1234 (Continue stays off), then 12345.
  s.ExpectDialog(4003, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"99999", d.Text(4003));
    d.SetText(4003, u"1234");
    // Four digits are not enough to confirm; the fifth, set next, lets Ok() go through.
    EXPECT_FALSE(d.Enabled(IDOK));
    d.SetText(4003, u"12345");
    d.Ok();
  });
  // This second dialog answers the call with "55555": the calls run one after another, so the
  // queued expectations meet them in that order.
  s.ExpectDialog(4003, [](ui::DialogDriver& d) { d.Cancel(); });
  s.ExpectMessageBox(u"Could not connect to the MFP device", IDOK);
  int results[6] = {};
  // Each buffer holds five digits and the terminator, and the export writes an accepted code back
  // in place.
  char code[6] = "99999", refused[6] = "55555", unreachable[6] = "12345";
  std::thread job([&] {
    results[0] = user("", "7", printer);  // an empty name and the driver's handle
    results[1] = dept("g2", "7", nullptr);
    results[2] = valid("g2", "7", code, nullptr);
    results[3] = valid("g2", "7", refused, nullptr);
    results[4] = user("dead", "7", nullptr);
    results[5] = valid("dead", "7", unreachable, nullptr);
  });
  // Joining first makes the results and buffers readable without a race, and keeps the printer
  // handle open until the first call has used it.
  job.join();
  ClosePrinter(printer);
  EXPECT_EQ(1, results[0]);
  EXPECT_EQ(1, results[1]);
  EXPECT_EQ(1, results[2]);
  EXPECT_STREQ("12345", code);
  EXPECT_EQ(0, results[3]);
  EXPECT_STREQ("55555", refused);  // cancelled: the code the device refused stays
  EXPECT_EQ(-5, results[4]);       // no answer in time
  EXPECT_EQ(2, results[5]);
  EXPECT_EQ(1, g2.CountRequests("get", std::string(kP) + ".1.3.21.4.1.2.1.99999"));
  EXPECT_EQ(1, g2.CountRequests("get", std::string(kP) + ".1.3.21.4.1.2.1.12345"));
  const auto boxes = s.MessageBoxes();
  // Two calls go to the unreachable device, but just one box may appear.
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Error", boxes[0].caption);
}

TEST_F(ExportPeers, BoxesAndOptions) {
  Device("dev-g2", "127.0.0.15", u"g2");
  mfpq::BoxInfoNode* first = nullptr;
  // The 2 is a return code and no node count: the list walked below has three nodes.
  ASSERT_EQ(2, Fn<int (*)(const char*, int, mfpq::BoxInfoNode**, HANDLE)>("GetBoxInfo")("g2", 7, &first, nullptr));
  int nodes = 0;
  for (mfpq::BoxInfoNode* n = first; n;) {
    // The link is read before GlobalFree, since the node's memory is gone afterwards. The caller
    // frees the nodes one by one, as each is a global block of its own.
    mfpq::BoxInfoNode* next = n->next;
    EXPECT_EQ(sizeof(mfpq::BoxInfoNode), GlobalSize(n));
    GlobalFree(n);
    n = next;
    ++nodes;
  }
  EXPECT_EQ(3, nodes);
  auto password = Fn<int (*)(const char*, const char*, const char*, const char*, char*, HANDLE)>("CheckBoxPassword");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectDialog(4047, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"", d.Text(4116));
    d.SetText(4116, u"12345");
    d.Ok();
  });
  char output[6] = {};
  EXPECT_EQ(0, password("g2", "7", "9", "", output, nullptr));
  EXPECT_STREQ("12345", output);
  s.ExpectDialog(4047, [](ui::DialogDriver& d) { d.Cancel(); });
  char none[6] = {};
  // A password passed in does not keep the dialog away here; cancelling returns 1 and leaves the
  // output empty.
  EXPECT_EQ(1, password("g2", "7", "2", "12345", none, nullptr));
  EXPECT_STREQ("", none);
  char answer[5] = {};
  Fn<void (*)(const char*, const char*, char*, HANDLE)>("AbvPrinterCheck")("g2", "7", answer, nullptr);
  EXPECT_STREQ("ftmt", answer);
  EXPECT_EQ(1, Fn<Check>("GetMFPModel")("g2", "7", nullptr));
  EXPECT_EQ(1, Fn<int (*)(const char*)>("IsBracktonPrinter")("127.0.0.15"));
  char address[16] = {};
  EXPECT_EQ(1, Fn<int (*)(const char*, char*)>("GetIPAddressForAddrBk")("nowhere", address));
  // Even for an unknown name the text is filled: 15 characters and the terminator take up the 16
  // bytes exactly.
  EXPECT_STREQ("000.000.000.000", address);
}

TEST_F(ExportPeers, TabPrintingReadsTheStockTable) {
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  auto tab = Fn<int (*)(int, char*, int*, int*, char*, const char*, char*)>("TabPrinting");
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  s.ExpectDialog(4045, [](ui::DialogDriver& d) {
    ASSERT_EQ(3u, d.Items(1003).size());
    EXPECT_EQ((std::vector<int>{2}), d.Selection(1003));  // mode 2: the third stock
    EXPECT_EQ(u"13.000", d.Text(4110));                   // the caller's empty text: the default
    // Choosing another stock replaces the shift text, so the returned shift is 15.000 and not the
    // default 13.000.
    d.Choose(1003, 1);
    EXPECT_EQ(u"15.000", d.Text(4110));  // the stock's own shift, in millimetres
    d.Ok();
  });
  char list[512] = "kept", shift[32] = "", printer[16] = "g2";
  int manufacturer = 0, source = 0;
  EXPECT_EQ(1, tab(2, list, &manufacturer, &source, shift, nullptr, printer));
  EXPECT_EQ(1, manufacturer);
  EXPECT_STREQ("kept", list);
  // The second number is the same shift in thousandths of a millimetre: 15.000 * 1000.
  EXPECT_STREQ("15.000mm,15000.000", shift);
  // The count walk, then one walk per column: rows + 1 answers each.
  const std::string table = std::string(kP) + ".1.3.23.1.1.";
  EXPECT_EQ(2, g2.CountRequests("getnext", table + "2"));  // counted once, then read once
  for (const char* column : {"3", "5", "6", "7", "8", "9"})
    EXPECT_EQ(1, g2.CountRequests("getnext", table + column)) << column;
  EXPECT_EQ(0, g2.CountRequests("getnext", table + "4"));
}

}  // namespace
