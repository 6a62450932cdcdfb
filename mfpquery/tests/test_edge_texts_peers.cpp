// Every export of the loaded library that takes text, called with texts at the edges of the
// sizes it is given (0 to 65,536 bytes, double-byte text cut at every position, line breaks and
// a closing ','), under code page 932, in a private network with no device: each answers one
// of its results and writes nothing past the buffers it was handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <mfptest/edge_texts.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include "mfpdevice/netlab.h"
#include "mfpquery/resolver.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"

namespace ui = plat::automation;

namespace {

using mfptest::EdgeTexts;
using mfptest::GuardedBuffer;

class EdgeTextsPeers : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    library_ = std::make_unique<mfptest::LoadedLibrary>("mfpquery");
  }
  void TearDown() override {
    library_.reset();
    TestRoot::TearDown();
  }
  template <class F>
  F Fn(const char* name) {
    return library_->Fn<F>(name);
  }
  std::unique_ptr<mfptest::LoadedLibrary> library_;
};

using Handle = void*;

// One export: called with a text, it says the result it gave and checks its own buffers.
struct Export {
  const char* name;
  std::set<int> allowed;
  std::function<int(const std::string& text)> call;
};

TEST_F(EdgeTextsPeers, EveryTextExportAnswersWithinItsResultsAndItsBuffers) {
  auto abv = Fn<void (*)(const char*, const char*, char*, Handle)>("AbvPrinterCheck");
  auto box_password =
      Fn<int (*)(const char*, const char*, const char*, const char*, char*, Handle)>("CheckBoxPassword");
  auto box_info9x = Fn<int (*)(const char*, const char*, const char*, void*)>("GetBoxInfo9x");
  auto box_info = Fn<int (*)(const char*, int, void**, Handle)>("GetBoxInfo");
  auto box_status = Fn<int (*)(const char*, const char*, Handle)>("GetBoxStatus");
  auto fax_address = Fn<int (*)(int, char*, const char*, Handle)>("GetControllerAddressforFax");
  auto hsp = Fn<int (*)(const char*, const char*, Handle)>("GetHSPStatus");
  auto book_address = Fn<int (*)(const char*, char*)>("GetIPAddressForAddrBk");
  auto model = Fn<int (*)(const char*, const char*, Handle)>("GetMFPModel");
  auto black_free = Fn<int (*)(const char*, const char*, Handle)>("IsBlackFreeModeEnabled");
  auto dept_enforced = Fn<int (*)(const char*, const char*, Handle)>("IsDeptCodeEnforced");
  auto brackton = Fn<int (*)(const char*)>("IsBracktonPrinter");
  auto account = Fn<int (*)(const char*, const char*, Handle)>("IsUserAccountenforced");
  auto dept_valid = Fn<int (*)(const char*, const char*, char*, Handle)>("IsValidDeptCodeBrk");
  auto fax_discovery = Fn<int (*)(const char*, Handle)>("PnpFaxLocalDiscovery");
  auto short_path = Fn<int (*)(const char*, char*)>("_GetShortPathNameFromDll@8");
  auto tab = Fn<int (*)(int, char*, int*, int*, char*, const char*, char*)>("_TabPrinting@28");
  ASSERT_TRUE(abv && box_password && box_info9x && box_info && box_status && fax_address && hsp && book_address &&
              model && black_free && dept_enforced && brackton && account && dept_valid && fax_discovery &&
              short_path && tab);
  // Nothing can resolve a name here: the library's own resolver answers nothing at once.
  mfpq::SetHostResolver([](const std::string&) { return std::vector<std::string>{}; });

  const auto family = [](const std::string&) { return "0"; };
  const std::vector<Export> exports = {
      {"AbvPrinterCheck",
       {1},
       [&](const std::string& t) {
         GuardedBuffer out(5);
         abv(t.c_str(), family(t), out.data(), nullptr);
         EXPECT_FALSE(out.Overrun());
         const std::string answer = out.Text();
         EXPECT_TRUE(answer == "ftmt" || answer == "ftmf" || answer == "ffmt" || answer == "ffmf") << answer;
         return 1;
       }},
      {"AbvPrinterCheck (family)",
       {1},
       [&](const std::string& t) {
         GuardedBuffer out(5);
         abv("P", t.c_str(), out.data(), nullptr);
         EXPECT_FALSE(out.Overrun());
         return 1;
       }},
      {"CheckBoxPassword",
       {0, 1, -1},
       [&](const std::string& t) {
         GuardedBuffer out(6, 0);
         const int r = box_password(t.c_str(), family(t), t.c_str(), t.c_str(), out.data(), nullptr);
         EXPECT_FALSE(out.Overrun());
         return r;
       }},
      {"GetBoxInfo9x",
       {-1, 0},
       [&](const std::string& t) {
         return box_info9x(t.c_str(), family(t), ("C:\\Users\\tester\\" + t).c_str(), nullptr);
       }},
      {"GetBoxInfo",
       {-1, 0},
       [&](const std::string& t) {
         void* first = nullptr;
         const int r = box_info(t.c_str(), 0, &first, nullptr);
         EXPECT_EQ(nullptr, first);
         return r;
       }},
      {"GetBoxStatus", {0, 1}, [&](const std::string& t) { return box_status(t.c_str(), t.c_str(), nullptr); }},
      {"GetControllerAddressforFax",
       {0, 1},
       [&](const std::string& t) {
         GuardedBuffer out(260, 0);
         const int r = fax_address(0, out.data(), t.c_str(), nullptr);
         EXPECT_FALSE(out.Overrun());
         EXPECT_TRUE(out.Terminated());
         return r;
       }},
      {"GetHSPStatus", {0, 1}, [&](const std::string& t) { return hsp(t.c_str(), t.c_str(), nullptr); }},
      {"GetIPAddressForAddrBk",
       {1},
       [&](const std::string& t) {
         GuardedBuffer out(16, 0);
         const int r = book_address(t.c_str(), out.data());
         EXPECT_FALSE(out.Overrun());
         EXPECT_LE(out.Text().size(), 15u);
         return r;
       }},
      {"GetMFPModel", {0, 1}, [&](const std::string& t) { return model(t.c_str(), t.c_str(), nullptr); }},
      {"IsBlackFreeModeEnabled",
       {1, 0, -1},
       [&](const std::string& t) { return black_free(t.c_str(), t.c_str(), nullptr); }},
      {"IsDeptCodeEnforced",
       {1, 0, -1},
       [&](const std::string& t) { return dept_enforced(t.c_str(), t.c_str(), nullptr); }},
      {"IsBracktonPrinter", {1, 0, 2}, [&](const std::string& t) { return brackton(t.c_str()); }},
      {"IsUserAccountenforced",
       {1, 0, -5},
       [&](const std::string& t) { return account(t.c_str(), t.c_str(), nullptr); }},
      {"IsValidDeptCodeBrk",
       {1, 0, 2, -1},
       [&](const std::string& t) {
         // The drivers hand over 6 bytes; the code is the text's first five.
         GuardedBuffer code(6, 0);
         std::memcpy(code.data(), t.data(), std::min<std::size_t>(t.size(), 5));
         const int r = dept_valid(t.c_str(), family(t), code.data(), nullptr);
         EXPECT_FALSE(code.Overrun());
         return r;
       }},
      {"PnpFaxLocalDiscovery", {0, 1}, [&](const std::string& t) { return fax_discovery(t.c_str(), nullptr); }},
      {"GetShortPathNameFromDll",
       {},
       [&](const std::string& t) {
         GuardedBuffer out(260, 0);
         const int r = short_path(("C:\\Users\\tester\\" + t).c_str(), out.data());
         EXPECT_FALSE(out.Overrun());
         EXPECT_GE(r, 0);
         return r;
       }},
  };

  for (const auto& text : EdgeTexts()) {
    for (const Export& e : exports) {
      SCOPED_TRACE(std::string(e.name) + " with " + text.label);
      // The queries may tell the person that no device answered; nothing else is asked.
      ui::Session s([](const std::string&) {});
      const int r = e.call(text.bytes);
      if (!e.allowed.empty()) {
        EXPECT_TRUE(e.allowed.count(r)) << r;
      }
    }
  }
}

// The tab printing export with a printer name of every edge text: the printer's server is
// looked up from the name (a name ending in ',' names the server itself), the dialog opens
// without a device and the caller's page list and image shift stay within their 512 and 32
// bytes.
TEST_F(EdgeTextsPeers, TabPrintingWithEveryPrinterName) {
  auto tab = Fn<int (*)(int, char*, int*, int*, char*, const char*, char*)>("TabPrinting");
  ASSERT_NE(nullptr, tab);
  mfpq::SetHostResolver([](const std::string&) { return std::vector<std::string>{}; });
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    // The message that no device answered may come; the dialog must.
    ui::Session s([](const std::string& why) {
      if (why.find("message box") == std::string::npos) ADD_FAILURE() << why;
    });
    s.ExpectDialog(4038, [](ui::DialogDriver& d) { d.Ok(); });
    GuardedBuffer list(512, 0), shift(32, 0);
    std::string printer = text.bytes;  // the export takes a writable name
    int manufacturer = 0, source = 1;
    EXPECT_EQ(1, tab(0, list.data(), &manufacturer, &source, shift.data(), text.bytes.c_str(), printer.data()));
    EXPECT_FALSE(list.Overrun());
    EXPECT_FALSE(shift.Overrun());
    EXPECT_TRUE(shift.Terminated());
    EXPECT_EQ(text.bytes, printer) << "the name is read, never written";
  }
}

}  // namespace
