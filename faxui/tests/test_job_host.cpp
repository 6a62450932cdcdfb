// A fax job through the job host run as a child, as the rendering kit's plug-in runs it: the
// fax header in place of the device mode's GUISTARTJOB line, pages without per-sheet text.
#include <string>
#include <vector>

#include "destinations.h"
#include "fax_fixture.h"

namespace {

using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

class FaxJobHostTest : public faxtest::FaxTest {};

TEST_F(FaxJobHostTest, TheHostPutsTheFaxHeaderInPlaceOfItsLineAndPrintsThePages) {
  faxtest::FaxPieces pieces;
  pieces.port = u"LPT1:";
  mfptest::PrinterBuilder b = faxtest::FaxPrinter(pieces);
  b.DependentFile(u"ipquery.dll", faxtest::Built("ipquery"));
  Install(b);
  std::vector<BYTE> devmode(4088, 0);
  LONG size = 4088;
  ASSERT_TRUE(
      Fn<ConvertFn>("DrvConvertDevMode")(name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(devmode.data()), &size, 0));
  fax::RecipientNode list;
  fax::AppendRecipient(list, fax::MakeFaxEntry(u"", u"+49 (30) 1234,5"), nullptr);
  ASSERT_TRUE(fax::WriteSenderInfoAppl(list, printer_));
  const HostedJob job = RunJobHost(devmode, "--pages 2 --job-name Memo");
  ASSERT_EQ(0, job.exit_code) << job.errors;
  const std::string& s = job.stream;
  const std::string head =
      "@PJL JOB NAME=\"Memo\"\r\n@PJL COMMENT KOVD PRINT CERTIFIED=0\r\n@PJL COMMENT KOVD FAX "
      "PHONE=M49(30)1234-5;;;OFF\r\n";
  EXPECT_EQ(0u, s.find(head)) << s;
  EXPECT_EQ(std::string::npos, s.find("GUISTARTJOB"));
  EXPECT_NE(std::string::npos, s.find("(Page 2) show showpage"));
  EXPECT_EQ("@PJL EOJ\r\n", s.substr(s.size() - 10));
}

}  // namespace
