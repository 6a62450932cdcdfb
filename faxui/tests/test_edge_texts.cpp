// The fax driver's entry points that take a name or fill a caller's buffer, with names at the
// edges (0 to 65,536 characters, ASCII and U+3042) and buffers of exactly the size they are
// declared to have: each answers one of its results and writes nothing past the buffer.
#include <string>

#include "fax_fixture.h"
#include "mfptest/edge_texts.h"
#include "plat/testing/automation.h"
#include "win/winddiui.h"

namespace {

using mfptest::EdgeWideTexts;
using mfptest::GuardedBuffer;

constexpr std::size_t kSize = 4088;

using PropertiesFn = LONG (*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);
using EventFn = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);

class FaxEdgeTexts : public faxtest::FaxTest {
 protected:
  void SetUp() override {
    FaxTest::SetUp();
    Install();
  }
};

// Document properties and the device-mode conversion with every device name: the whole
// device mode or a refusal, never a byte past it; one byte short, nothing at all.
TEST_F(FaxEdgeTexts, DeviceModesWithEveryName) {
  auto properties = Fn<PropertiesFn>("DrvDocumentProperties");
  auto convert = Fn<ConvertFn>("DrvConvertDevMode");
  ASSERT_TRUE(properties && convert);
  for (const auto& text : EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    std::u16string name = text.text;
    GuardedBuffer out(kSize, 0);
    const LONG r =
        properties(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr, DM_COPY);
    EXPECT_TRUE(r == IDOK || r < 0) << r;
    EXPECT_FALSE(out.Overrun());
    GuardedBuffer short_out(kSize - 1, '\x22');
    LONG size = kSize - 1;
    EXPECT_FALSE(convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(short_out.data()), &size, 0));
    EXPECT_FALSE(short_out.Overrun());
    EXPECT_EQ(std::string(short_out.size(), '\x22'), std::string(short_out.data(), short_out.size()));
    GuardedBuffer whole(kSize, 0);
    size = kSize;
    convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(whole.data()), &size, 0);
    EXPECT_FALSE(whole.Overrun());
  }
}

// Every capability that fills a list: the count first, then exactly that many entries.
TEST_F(FaxEdgeTexts, CapabilitiesFillExactlyTheEntriesTheyCounted) {
  auto caps = Fn<mfptest::DeviceCapabilitiesFn>("DrvDeviceCapabilities");
  ASSERT_NE(nullptr, caps);
  for (const auto& text : EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    mfptest::ExpectCapabilityListsFit(caps, printer_, text.text);
  }
}

// Printer events for printers of every name that does not exist: an answer, no crash.
TEST_F(FaxEdgeTexts, PrinterEventsForEveryName) {
  auto event = Fn<EventFn>("DrvPrinterEvent");
  ASSERT_NE(nullptr, event);
  for (const auto& text : EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    std::u16string name = text.text;
    plat::automation::Session s([](const std::string&) {});
    for (INT e : {1, 2, 3, 4, 5}) event(name.data(), e, 0, 0);
  }
  EXPECT_NE(nullptr, printer_) << "the installed printer is still there";
}

}  // namespace
