// The exports of every build that take text, with texts at the edges (0 to 65,536 bytes,
// double-byte text of code page 932 cut at every position, line breaks and separators), each
// held in a buffer of exactly its length and terminator: the fax export opens the dialog for a
// port name that fits the 260-byte field and refuses every longer one; the builds without the
// fax dialog refuse them all; the printer-address export answers its constant.
#include "dialog_fixture.h"

#include <cstring>
#include <string>

#include "mfptest/edge_texts.h"
#include "plat/testing/machine.h"

namespace disctest {
namespace {

constexpr WORD kDiscoveryDialog = 15010;

class DiscoveryEdgeTexts : public DiscoveryRoot {
 protected:
  void SetUp() override {
    DiscoveryRoot::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    lab_ = std::make_unique<mfpdevice::Lab>();
  }
  void TearDown() override {
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
};

// The text in a buffer of exactly its bytes and the terminator.
struct HeldText {
  explicit HeldText(const std::string& text) : buffer(text.size() + 1, 0) {
    std::memcpy(buffer.data(), text.data(), text.size());
  }
  mfptest::GuardedBuffer buffer;
};

TEST_F(DiscoveryEdgeTexts, PortNamesOfEveryLengthInEveryBuild) {
  for (const Build& b : kBuilds) {
    const std::string lib = b.library;
    SCOPED_TRACE(lib);
    // The fax dialog's flavours share one body; two of them walk the whole table.
    const bool fax_dialog = lib == "faxdisc" || lib == "prndisc" || lib == "prndisc6";
    const bool walked = lib == "faxdisc" || lib == "prndisc";
    for (const auto& text : mfptest::EdgeTexts()) {
      SCOPED_TRACE(text.label);
      ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
      const bool fits = text.bytes.size() < 260;
      HeldText port(text.bytes);
      if (walked || !fax_dialog) {
        bool shown = false;
        if (fax_dialog && fits) {
          session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
            shown = true;
            d.Cancel();
          });
        }
        EXPECT_EQ(fax_dialog && fits ? 1 : 0, DiscoverFax(lib, 95, port.buffer.data()));
        EXPECT_EQ(fax_dialog && fits, shown);
      }
      EXPECT_FALSE(port.buffer.Overrun());
      EXPECT_EQ(text.bytes, std::string(port.buffer.data(), text.bytes.size())) << "the caller's text is kept";

      auto address = Fn<GetPrinterAddressFn>(lib, "GetPrinterAddress");
      ASSERT_NE(address, nullptr);
      const DiscoveryPrinterAddress a = address(port.buffer.data());
      EXPECT_STREQ("", a.address);
      EXPECT_EQ(1, a.status);
    }
  }
  EXPECT_TRUE(Values("XQ-DocMon\\PrinterDiscovery").empty()) << "a cancelled dialog hands nothing over";
}

}  // namespace
}  // namespace disctest
