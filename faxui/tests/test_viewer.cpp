// The send page with the shipped address-book viewer: "abviewer.dll" from the system directory
// with its language library and private database, its main window answered by the script the
// demo runs; the chosen destinations reach the page's list, the apply's destination file and
// the job's fax header through the job host.
#include <mfptest/viewer_script.h>

#include <filesystem>
#include <string>
#include <vector>

#include "destinations.h"
#include "sheet_fixture.h"

namespace {

using namespace faxtest;
namespace abv = mfptest::viewer;

class FaxViewerTest : public FaxSheetTest {
 protected:
  void SetUp() override {
    FaxSheetTest::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    for (const char* lib : {"abviewer", "ablang", "contactdb", "abmanager"})
      mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
  }
};

TEST_F(FaxViewerTest, DestinationsChosenInTheViewerBecomeRecipientsOfTheSheetAndTheJob) {
  mfptest::PrinterBuilder b = Printer(u"LPT1:");
  b.DependentFile(u"ipquery.dll", Built("ipquery"));
  Install(b);
  ASSERT_TRUE(abv::AddContacts("ZKConDB", {abv::Contact("Ann", "Berg", "+49 30 5550", "ann@example.com", "Ann Berg"),
                                           abv::Contact("Bob", "Cole", "5551111", "bob@example.com")}));
  std::vector<std::string> pictures;
  abv::ChooseDestinations(*session_, {{u"Ann Berg", true, false}, {u"Bob Cole", true, true}},
                          [&](HWND window, const char* name) {
                            pictures.push_back(name);
                            SavePicture(window, std::string("viewer-") + name + ".png");
                          });
  std::vector<std::u16string> items;
  ASSERT_EQ(CPSUI_OK, RunDocument([&](ui::SheetDriver& d, fax::FaxSheetContext*) {
              d.Page().Click(fax::ids::kAddressBook);
              items = d.Page().Items(fax::ids::kList);
              SavePicture(d.hwnd(), "page-send-viewer.png");
              d.Ok();
            }));
  EXPECT_EQ((std::vector<std::string>{"viewer", "destinations"}), pictures);
  EXPECT_EQ((std::vector<std::u16string>{u"Ann Berg (+49 30 5550) ", u"(5551111) ", u"<bob@example.com>"}), items)
      << "fax records before e-mail";
  EXPECT_FALSE(std::filesystem::exists(FaxFolder() / "FaxData")) << "read and deleted";
  EXPECT_EQ(3u, Block().RecipientCount().get());

  // The application's apply keeps them as the document's destination file.
  const std::vector<BYTE> file = FolderFile("SenderInfo_appl");
  fax::RecipientNode head;
  bool mark = false;
  ASSERT_EQ(3u, fax::DecodeDestinationFile(file.data(), file.size(), head, &mark));
  std::vector<std::u16string> kept;
  for (const fax::RecipientNode* n = &head; n; n = n->next.get()) {
    if (!n->record) continue;
    if (n->record->fax) kept.push_back(u"fax " + std::u16string(n->record->fax->fax_number));
    if (n->record->mail) kept.push_back(u"mail " + std::u16string(n->record->mail->mail_address));
  }
  EXPECT_EQ((std::vector<std::u16string>{u"fax +49 30 5550", u"fax 5551111", u"mail bob@example.com"}), kept);

  // The job carries them in its header, and takes the document's file with it.
  const HostedJob job = RunJobHost(out_, "--pages 1 --job-name Memo");
  ASSERT_EQ(0, job.exit_code) << job.errors;
  const std::string lines =
      "@PJL COMMENT KOVD FAX PHONE=M49305550;;;OFF\r\n@PJL COMMENT KOVD FAX PHONE=M5551111;;;OFF\r\n"
      "@PJL COMMENT KOVD IFAX ADR=<bob@example.com>;;;OFF\r\n@PJL COMMENT KOVD PRINT PRINTMODE=FAX&IFAX\r\n"
      "@PJL COMMENT KOVD FAX NUM=2\r\n@PJL COMMENT KOVD IFAX NUM=1\r\n";
  EXPECT_NE(std::string::npos, job.stream.find("@PJL COMMENT KOVD PRINT CERTIFIED=0\r\n" + lines)) << job.stream;
  EXPECT_FALSE(std::filesystem::exists(FaxFolder() / "SenderInfo_appl")) << "the job consumed it";
}

}  // namespace
