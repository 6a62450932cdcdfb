// The window-free rules of the job-option dialogs and of the login datagram.
#include <gtest/gtest.h>

#include "query_fixture.h"

#include <cstring>
#include <string>

#include "mfpquery/login.h"
#include "mfpquery/options.h"

namespace {

using querytest::Moment;

// Calls the rules behind the dialogs directly with fixed inputs, so no window, device or network
// takes part. Table-driven cases cover the latest schedule date, the parsing of image shifts and
// the login reply; single expectations cover formats, conversions, request building and digit
// filters. The formatting and parsing rules belong together: a text that ImageShiftText writes has
// to be readable by ReadImageShift. The cases sit mostly on boundaries, such as month ends, range
// limits and buffer ends.
TEST(ScheduleRules, UpperBoundOfTheDatePicker) {
  struct Case {
    SYSTEMTIME now;
    int mode;
    int y, m, d;
  } cases[] = {
      {Moment(2023, 1, 31), 1, 2023, 2, 28},  {Moment(2024, 1, 31), 1, 2024, 2, 29},
      {Moment(2000, 1, 30), 1, 2000, 2, 29},  {Moment(1900 + 200, 1, 29), 1, 2100, 2, 28},
      {Moment(2024, 12, 15), 1, 2025, 1, 15}, {Moment(2024, 3, 31), 1, 2024, 4, 30},
      {Moment(2024, 5, 28), 1, 2024, 6, 28},  {Moment(2024, 5, 28), 2, 2038, 1, 17},
      {Moment(2024, 5, 28), 0, 2038, 1, 17},
  };
  for (const Case& c : cases) {
    // Mode 1 goes one calendar month ahead and limits the day to that month's length: 31 January
    // 2024 gives 29 February, and 15 December rolls into the next year. 2000 counts as a leap
    // year, 2100 does not. Modes 0 and 2 give a fixed last day whatever the current date is.
    const SYSTEMTIME u = mfpq::ScheduleUpperBound(c.now, c.mode);
    EXPECT_EQ(c.y, u.wYear);
    EXPECT_EQ(c.m, u.wMonth);
    EXPECT_EQ(c.d, u.wDay) << c.now.wYear << "-" << c.now.wMonth << "-" << c.now.wDay << " mode " << c.mode;
    EXPECT_EQ(c.now.wHour, u.wHour);
  }
}

TEST(ScheduleRules, PickerFormatAndAcceptance) {
  // The seconds go together with the separator before them, be it a colon or a dot.
  EXPECT_EQ("HH:mm", mfpq::PickerTimeFormat("HH:mm:ss"));
  EXPECT_EQ("h:mm tt", mfpq::PickerTimeFormat("h:mm:ss tt"));
  EXPECT_EQ("tt hh:mm tt", mfpq::PickerTimeFormat("tt hh:mm:ss"));
  EXPECT_EQ("H.mm", mfpq::PickerTimeFormat("H.mm.ss"));
  const SYSTEMTIME now = Moment(2024, 5, 28, 14, 5);
  EXPECT_TRUE(mfpq::ScheduleAccepted(Moment(2024, 5, 28), 14, 5, now));   // the current minute
  EXPECT_FALSE(mfpq::ScheduleAccepted(Moment(2024, 5, 28), 14, 4, now));  // one minute earlier
  // The date decides before the time: 00:00 tomorrow is accepted although it is an earlier time of
  // day than 14:05.
  EXPECT_TRUE(mfpq::ScheduleAccepted(Moment(2024, 5, 29), 0, 0, now));
  EXPECT_FALSE(mfpq::ScheduleAccepted(Moment(2024, 5, 27), 23, 59, now));
}

TEST(TabShiftRules, ImageShiftTextsInSinglePrecision) {
  EXPECT_EQ("13.000mm,13000.000", mfpq::ImageShiftText(13.0f, 0));
  // The inch figures fit 0.039 inch to a millimetre: 0.507 / 0.039 is 13.0, and the trailing .001
  // comes from single precision. 1.19 / 0.039 would be 30.513, so the result stops at 30000.000.
  EXPECT_EQ("0.507in,13000.001", mfpq::ImageShiftText(0.507f, 1));
  EXPECT_EQ("1.190in,30000.000", mfpq::ImageShiftText(1.19f, 1));
  EXPECT_EQ("13.500mm,13500.000", mfpq::ImageShiftText(13.5f, 0));
  struct Case {
    const char* text;
    double value;
    int unit;
  } cases[] = {{"12.5mm", 12.5, 0},
               {"0.6in", 0.6, 1},
               {"1.5in", 0.507, 1},
               {"", 13.0, 0},
               {"31mm", 13.0, 0},
               {"-1in", 0.507, 1},
               {"0.507in,13000.001", 0.507, 1},
               {"13.5mm,13500.000", 13.5, 0}};
  for (const Case& c : cases) {
    // Text after the comma does not matter here. A value outside 0 to 30 mm or 0 to 1.19 in falls
    // back to the default of its own unit, so "1.5in" gives 0.507 in and "31mm" gives 13.0 mm; an
    // empty text means 13.0 mm.
    const mfpq::ImageShift s = mfpq::ReadImageShift(c.text);
    EXPECT_DOUBLE_EQ(c.value, s.value) << c.text;
    EXPECT_EQ(c.unit, s.unit) << c.text;
  }
  EXPECT_EQ("( 0,0 - 30,0 mm )", mfpq::ShiftRangeText(0, ',', "inches"));
  // For inches the label is the first two letters of the given word, "in" or "Zo"; for millimetres
  // the word is ignored.
  EXPECT_EQ("( 0.0 - 1.19 in )", mfpq::ShiftRangeText(1, '.', "inches"));
  EXPECT_EQ("( 0,0 - 1,19 Zo )", mfpq::ShiftRangeText(1, ',', "Zoll"));
  EXPECT_DOUBLE_EQ(1.19, mfpq::MmToInches(30.0));
  EXPECT_DOUBLE_EQ(30.0, mfpq::InchesToMm(1.19));  // 30.513 limited
  EXPECT_EQ("12,500", mfpq::NumberText(12.5, ','));
  EXPECT_DOUBLE_EQ(12.5, mfpq::ReadNumber("12,5", ','));
}

TEST(LoginRules, RequestsEscapeAndStayWithinTheirSize) {
  EXPECT_EQ(
      "<Request>ValidateUserPriveledge</Request><UserName>ann</UserName><Password>p&amp;&lt;&gt;&quot;&apos;</"
      "Password>",
      mfpq::BuildLoginRequest(2, "ann", "p&<>\"'").value());
  EXPECT_EQ("<Request>ValidateUser</Request><UserName>a b</UserName><Password></Password>",
            mfpq::BuildLoginRequest(1, "a b", "").value());
  // The fixed tags of request 1 leave kLoginRequestMax - frame bytes for the name; that length
  // still fits, and one byte more gives no request.
  const std::size_t frame = std::strlen("<Request>ValidateUser</Request><UserName></UserName><Password></Password>");
  EXPECT_TRUE(mfpq::BuildLoginRequest(1, std::string(mfpq::kLoginRequestMax - frame, 'u'), ""));
  EXPECT_FALSE(mfpq::BuildLoginRequest(1, std::string(mfpq::kLoginRequestMax - frame + 1, 'u'), ""));
  // Each '&' grows to the five bytes of "&amp;", so 40 of them take 200 bytes: the limit applies
  // to the escaped text.
  EXPECT_FALSE(mfpq::BuildLoginRequest(1, "", std::string(40, '&')));  // escaping makes it too long
}

TEST(LoginRules, ReplyValueAndAddressParts) {
  struct Case {
    std::string reply;
    bool accepted;
  } cases[] = {
      {"<ReturnValue>1</ReturnValue>", true},
      {"<Reply><ReturnValue>1</ReturnValue></Reply>", true},
      {"<ReturnValue>0</ReturnValue>", false},
      {"<ReturnValue>11</ReturnValue>", false},
      {"<ReturnValue> 1</ReturnValue>", false},
      {"1", false},                                                   // no tags
      {"</ReturnValue><ReturnValue>1", false},                        // the closing tag first
      {"<ReturnValue>1</ReturnValue>" + std::string(72, 'x'), true},  // 100 bytes, no terminator
      {std::string(88, 'x') + "<ReturnValue>1", false},               // cut at the buffer's end
      {std::string("<ReturnValue>1\0</ReturnValue>", 29), false},
  };
  for (const Case& c : cases) {
    char buffer[mfpq::kLoginReplySize];
    std::memset(buffer, 0, sizeof buffer);
    // At most the buffer's size is copied, so a long reply leaves no terminator. 88 filler bytes
    // leave room for 12 more, which cuts the opening tag before its '>'.
    std::memcpy(buffer, c.reply.data(), std::min(c.reply.size(), sizeof buffer));
    EXPECT_EQ(c.accepted, mfpq::LoginReplyAccepts(buffer, sizeof buffer)) << c.reply;
  }
  mfpq::IpxNodeAddress a;
  ASSERT_TRUE(mfpq::SplitIpxAddress("0000ABCD-00A0C9123456", &a));
  EXPECT_EQ((std::array<std::uint8_t, 4>{0x00, 0x00, 0xAB, 0xCD}), a.network);
  EXPECT_EQ((std::array<std::uint8_t, 6>{0x00, 0xA0, 0xC9, 0x12, 0x34, 0x56}), a.node);
  // The socket is not part of the text, which holds eight hex digits of network and twelve of
  // node.
  EXPECT_EQ(0x1A0B, a.socket);
  EXPECT_FALSE(mfpq::SplitIpxAddress("0000ABCD:00A0C9123456", &a));  // no '-'
  EXPECT_FALSE(mfpq::SplitIpxAddress("0000AB-00A0C9123456", &a));
  EXPECT_FALSE(mfpq::SplitIpxAddress("0000ABCD-00A0C91234zz", &a));
}

TEST(FilterRules, CodeAndNumberEdits) {
  EXPECT_EQ(u"1245", mfpq::DigitsOnly(u"12a45"));
  EXPECT_EQ(u"12", mfpq::DigitsOnly(u"\u00b91\uff12x2"));  // only ASCII digits count
  // Unlike DigitsOnly, which joins the digits around a letter, this stops at the first character
  // that is no digit.
  EXPECT_EQ(u"12", mfpq::LeadingDigits(u"12a45"));
  EXPECT_EQ(u"", mfpq::LeadingDigits(u"a1"));
  // An empty password and a full five-character one may be confirmed, a partial one may not.
  EXPECT_TRUE(mfpq::BoxPasswordOkEnabled(0));
  EXPECT_FALSE(mfpq::BoxPasswordOkEnabled(3));
  EXPECT_TRUE(mfpq::BoxPasswordOkEnabled(5));
}

}  // namespace
