// The launch values the entries hand to the window: flags count only when exactly 1, and the
// oldest entry leaves the flags of an earlier call as they were.
#include <gtest/gtest.h>
#include <mfptest/root.h>

#include <string>

#include "entry.h"

namespace {

using abviewer::EntryKind;
using abviewer::LaunchSettings;

// Open passes a callback that takes the window's place and copies LaunchSettings() while
// OpenViewer runs, so the tests compare the values as a window would find them at that moment.
class Launch : public mfptest::TestRoot {
 protected:
  // Opens with a window that only records the values it was given.
  std::int32_t Open(EntryKind kind, const char* printer, std::int32_t max, std::int32_t fax, std::int32_t mail) {
    // Cleared on each call, so a true value afterwards proves that this call reached the callback.
    // seen_ is not cleared and still holds the last copy if the callback is not reached.
    opened_ = false;
    return abviewer::OpenViewer({kind, printer, max, "C:\\Users\\tester\\FaxData", fax, mail, nullptr}, nullptr,
                                [&](HWND) {
                                  opened_ = true;
                                  seen_ = LaunchSettings();
                                });
  }
  bool opened_ = false;
  abviewer::ViewerLaunchSettings seen_{};
};

TEST_F(Launch, FlagsCountOnlyWhenExactlyOne) {
  // 2 and -1 would pass a plain non-zero test, and 257 has a low byte of 1, so it would pass if
  // the value were narrowed to the 8-bit flag before being compared.
  const struct {
    std::int32_t fax, mail;
    std::uint8_t fax_allowed, mail_allowed;
  } cases[] = {{1, 1, 1, 1}, {1, 0, 1, 0}, {2, 1, 0, 1}, {-1, 2, 0, 0}, {0, 257, 0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(1, Open(EntryKind::kWithFlags, "Office", 7, c.fax, c.mail));
    ASSERT_TRUE(opened_);
    EXPECT_EQ(c.fax_allowed, seen_.bFaxAllowed) << c.fax;
    EXPECT_EQ(c.mail_allowed, seen_.bMailAllowed) << c.mail;
    EXPECT_EQ(1, seen_.bLaunchFlagsGiven);
    EXPECT_EQ(7, seen_.nMaxDestinations);
    EXPECT_EQ(std::string("Office"), seen_.szPrinterName);
    EXPECT_EQ(std::string("C:\\Users\\tester\\FaxData"), seen_.szResultPath);
  }
}

TEST_F(Launch, OldestEntryLeavesTheFlagsAndAnyMaximumWithoutPrinter) {
  ASSERT_EQ(1, Open(EntryKind::kWithFlags, "Office", 7, 1, 0));
  // The flags passed here are the reverse of those in the first call, so finding fax 1 and mail 0
  // afterwards shows that they came from that call. The order of the two calls matters.
  ASSERT_EQ(1, Open(EntryKind::kPlain, "", 5000, 0, 1));
  ASSERT_TRUE(opened_);
  EXPECT_EQ(1, seen_.bLaunchFlagsGiven);
  EXPECT_EQ(1, seen_.bFaxAllowed);
  EXPECT_EQ(0, seen_.bMailAllowed);
  EXPECT_EQ(5000, seen_.nMaxDestinations) << "stored unchanged";
  EXPECT_EQ(std::string(), seen_.szPrinterName);
}

TEST_F(Launch, LongTextsAreCutToTheirFields) {
  const std::string printer(300, 'p');
  ASSERT_EQ(1,
            abviewer::OpenViewer({EntryKind::kPlain, printer.c_str(), 1, "C:\\Users\\tester\\FaxData", 0, 0, nullptr},
                                 nullptr, [&](HWND) { seen_ = LaunchSettings(); }));
  // Of the 300 characters 259 are kept, and the text still ends in a null, which this comparison
  // relies on.
  EXPECT_EQ(std::string(259, 'p'), seen_.szPrinterName);
}

}  // namespace
