// The loaded driver's entry points that take text or a caller's size, called with names at the
// edges (0 to 65,536 characters, ASCII and double-byte under code page 932) and with output
// buffers of exactly, or one byte less than, the size they are declared to have: each answers
// one of its results and writes nothing past the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drvbase/printer_info.h"
#include "mfptest/edge_texts.h"
#include "loaded_driver.h"
#include "mfptest/libraries.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/compstui.h"
#include "win/libloaderapi.h"
#include "win/winddiui.h"

namespace ui = plat::automation;

namespace {

using mfptest::EdgeWideTexts;
using mfptest::GuardedBuffer;
using namespace drvtest;

class EdgeTextsTest : public LoadedDriverTest {
 protected:
  void SetUp() override {
    LoadedDriverTest::SetUp();
    plat::SetMachineSetting("ACP", u"932");
  }
};

// The document sheet's INIT writes the device mode into the caller's cbOut bytes: declared one
// byte short of a whole device mode it refuses and writes nothing; whole, it fills it and no
// more, whatever the printer name in the header.
TEST_F(EdgeTextsTest, TheDocumentSheetsInitKeepsToCbOut) {
  std::u16string name = u"P1";
  for (DWORD size : {DWORD{0}, DWORD{1}, DWORD{kDevmodeSize - 1}}) {
    SCOPED_TRACE(size);
    GuardedBuffer out(size ? size : 1, '\x11');
    EXPECT_LE(InitDocumentSheet(name.data(), reinterpret_cast<DEVMODEW*>(out.data()), size), 0);
    EXPECT_FALSE(out.Overrun());
    EXPECT_EQ(std::string(out.size(), '\x11'), std::string(out.data(), out.size())) << "written though refused";
  }
  {
    GuardedBuffer out(kDevmodeSize, 0);
    EXPECT_GT(InitDocumentSheet(name.data(), reinterpret_cast<DEVMODEW*>(out.data()), kDevmodeSize), 0);
    EXPECT_FALSE(out.Overrun());
    EXPECT_EQ(kDevmodeSize, std::size_t(reinterpret_cast<DEVMODEW*>(out.data())->dmSize) +
                                reinterpret_cast<DEVMODEW*>(out.data())->dmDriverExtra);
  }
  for (const auto& text : EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    std::u16string printer = text.text;
    GuardedBuffer out(kDevmodeSize, 0);
    const LONG r = InitDocumentSheet(printer.data(), reinterpret_cast<DEVMODEW*>(out.data()), kDevmodeSize);
    EXPECT_TRUE(r > 0 || r == 0 || r == -1) << r;
    EXPECT_FALSE(out.Overrun());
  }
}

// The document properties without a sheet with every device name: the device mode's own
// 32-character name field takes what fits, nothing past the 4,088 bytes.
TEST_F(EdgeTextsTest, DocumentPropertiesWithEveryDeviceName) {
  auto properties = Fn<LONG (*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD)>("DrvDocumentProperties");
  ASSERT_NE(nullptr, properties);
  for (const auto& text : EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    std::u16string name = text.text;
    EXPECT_EQ(kDevmodeSize, properties(nullptr, printer_, name.data(), nullptr, nullptr, 0));
    GuardedBuffer out(kDevmodeSize, 0);
    const LONG r =
        properties(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr, DM_COPY);
    EXPECT_TRUE(r == IDOK || r < 0) << r;
    EXPECT_FALSE(out.Overrun());
    if (r == IDOK) {
      const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
      EXPECT_NE(nullptr, std::char_traits<char16_t>::find(dm->dmDeviceName, CCHDEVICENAME, u'\0'))
          << "the name field is terminated within its 32 characters";
    }
  }
}

// Every capability that lists names, asked for a device name of every length: the count first,
// then a buffer of exactly that many entries.
TEST_F(EdgeTextsTest, CapabilitiesFillExactlyTheEntriesTheyCounted) {
  auto caps = Fn<mfptest::DeviceCapabilitiesFn>("DrvDeviceCapabilities");
  ASSERT_NE(nullptr, caps);
  for (const auto& text : EdgeWideTexts()) {
    for (HANDLE printer : {printer_, static_cast<HANDLE>(nullptr)}) {
      SCOPED_TRACE(text.label + (printer ? "" : " without a handle"));
      mfptest::ExpectCapabilityListsFit(caps, printer, text.text);
    }
  }
}

// The device-mode conversion with every printer name, told one byte less than a whole device
// mode: it answers the size needed and writes nothing.
TEST_F(EdgeTextsTest, ConvertDevModeWithAShortOutputWritesNothing) {
  auto convert = Fn<BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD)>("DrvConvertDevMode");
  ASSERT_NE(nullptr, convert);
  std::vector<std::u16string> names = {u"P1"};
  for (const auto& text : EdgeWideTexts()) names.push_back(text.text);
  for (auto& name : names) {
    SCOPED_TRACE(name.size());
    GuardedBuffer out(kDevmodeSize - 1, '\x22');
    LONG size = kDevmodeSize - 1;
    SetLastError(0);
    EXPECT_FALSE(convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size, 0));
    EXPECT_FALSE(out.Overrun());
    EXPECT_EQ(std::string(out.size(), '\x22'), std::string(out.data(), out.size())) << "written though too small";
    GuardedBuffer whole(kDevmodeSize, 0);
    size = kDevmodeSize;
    convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(whole.data()), &size, 0);
    EXPECT_FALSE(whole.Overrun());
  }
}

// Printer events for printers of every name that does not exist: an answer, no crash.
TEST_F(EdgeTextsTest, PrinterEventsForEveryName) {
  auto event = Fn<BOOL (*)(LPWSTR, INT, DWORD, LPARAM)>("DrvPrinterEvent");
  ASSERT_NE(nullptr, event);
  for (const auto& text : EdgeWideTexts()) {
    SCOPED_TRACE(text.label);
    std::u16string name = text.text;
    ui::Session s([](const std::string&) {});
    for (INT e :
         {kPrinterEventInitialize, kPrinterEventAddConnection, kPrinterEventDeleteConnection, kPrinterEventDelete, 5})
      event(name.data(), e, 0, 0);
  }
  EXPECT_NE(nullptr, printer_) << "the installed printer is still there";
}

}  // namespace
