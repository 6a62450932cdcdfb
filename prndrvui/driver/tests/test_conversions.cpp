// The mediator's conversions between device modes and print tickets on an installed test
// printer, with the driver's services and a Basic-page handler double.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "driver_fixture.h"
#include "plat/unicode.h"
#include "plat/xmldom.h"
#include "prndriver/uicontext.h"
#include "prnhandlers/print_schema.h"
#include "prnhandlers/snapshot.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/memoryapi.h"

namespace {

using namespace drvtest;
using plat::xml::Document;
using plat::xml::Node;

// Made-up namespaces of the print schema's shape.
#define PRIV u"http://example.com/printing/seriesA/v.1.0"
#define SNAP u"http://example.com/snapshot"
#define XSI u"http://www.w3.org/2001/XMLSchema-instance"
#define XSD u"http://www.w3.org/2001/XMLSchema"

// Tickets are in the print-schema framework namespace, the only one the ticket reader binds to.
const std::u16string kFramework = kFrameworkNamespace;
// XPath bindings for the queries on a ticket. The prefix ns0000 is not bound here, because the
// queries name it just as text inside an @name comparison and not as a real prefix.
const std::u16string kSelection =
    u"xmlns:psf='" + kFramework + u"' xmlns:xsi='" XSI "' xmlns:xsd='" XSD "' xmlns:vrel='" PRIV "'";

// What the Basic page's handler double saw of the context when the ticket slots ran.
struct Seen {
  // Describes the last PrintTicketToDevmode call, so a test must look at it before it converts
  // another ticket.
  bool zeros_after_100 = false;
  std::string snapshot;
  int ticket_reads = 0, ticket_writes = 0;
};

// Stands in for the page's handler in both directions. It changes neither the ticket nor the
// device mode and reports success, so what the tests see in the output is the mediator's own work.
class LookingHandler : public CInterfaceHandler {
 public:
  LookingHandler(CMediator* m, Seen* seen) : CInterfaceHandler(u"101", m), seen_(seen) {}
  BOOL PrintTicketToDevmode(Document, HANDLE) override {
    ++seen_->ticket_reads;
    const BYTE* dm = reinterpret_cast<const BYTE*>(context->PublicDevmode);
    bool zeros = true;
    // Covers the public bytes from 100 to the end and, in the next loop, the whole private part.
    // That is the area a 100-byte snapshot leaves unfilled.
    for (std::size_t i = 100; i < kPublicDevmodeSize; ++i) zeros = zeros && dm[i] == 0;
    for (std::size_t i = 0; i < kPrivateDevmodeSize; ++i) zeros = zeros && context->PrivateDevmode[i] == 0;
    seen_->zeros_after_100 = zeros;
    return TRUE;
  }
  BOOL DevmodeToPrintTicket(Document) override {
    ++seen_->ticket_writes;
    auto area = ConstPrivateDevmode(context->PrivateDevmode).ControlSnapshot();
    // strnlen stops at the area's size, so a snapshot text that fills the area without a
    // terminating zero is still read within bounds.
    seen_->snapshot.assign(reinterpret_cast<const char*>(area.data()),
                           strnlen(reinterpret_cast<const char*>(area.data()), area.size()));
    return TRUE;
  }

 private:
  Seen* seen_;
};

// Gives the mediator a handler for page 101 and a null pointer for other pages. The handler writes
// through a pointer into `seen`, so this object has to outlive the calls on it.
class TicketServices : public CDriverMediatorServices {
 public:
  Seen seen;
  CInterfaceHandler* CreateInterfaceHandler(int page, CMediator& m) override {
    return page == 101 ? new LookingHandler(&m, &seen) : nullptr;
  }
};

// Base64 text is plain ASCII, so widening it character by character gives correct UTF-16.
std::u16string Base64(const BYTE* bytes, std::size_t n) {
  const std::string t = Base64Encode(bytes, static_cast<std::uint32_t>(n));
  return std::u16string(t.begin(), t.end());
}

// A ticket as the print system hands it over, with the snapshot `parameter` (a whole
// ParameterInit element, or nothing).
Document Ticket(const std::u16string& parameter) {
  // The root declares xmlns:ns0000 whether or not `parameter` uses it, which lets tests check that
  // the conversion removes the declaration. SelectionNamespaces has to be set before
  // selectSingleNode or selectNodes can resolve psf.
  Document doc = Document::Create(plat::xml::DomVersion::V6);
  const std::u16string text = u"<?xml version=\"1.0\"?>\n<psf:PrintTicket xmlns:psf=\"" + kFramework +
                              u"\" xmlns:xsi=\"" XSI "\" xmlns:xsd=\"" XSD "\" xmlns:ns0000=\"" SNAP
                              "\" version=\"1\">"
                              "<psf:Feature name=\"psk:PageOrientation\"/>" +
                              parameter + u"</psf:PrintTicket>";
  EXPECT_EQ(doc.loadXML(text), S_OK);
  doc.setProperty(u"SelectionNamespaces", kSelection);
  return doc;
}

// The prefix lands inside an attribute value, which the XML parser does not resolve. A ticket with
// "vrel:" in a name therefore loads even when its root declares no xmlns:vrel.
std::u16string SnapshotParameter(const std::u16string& prefix, const std::u16string& value) {
  return u"<psf:ParameterInit name=\"" + prefix + u":PageDevmodeSnapshot\"><psf:Value xsi:type=\"xsd:string\">" +
         value + u"</psf:Value></psf:ParameterInit>";
}

// Holds the steps the tests share. Build() comes first, since Sample() and ToDevmode() work
// through mediator_, and Sample() copies the factory defaults that Build() sets.
class Conversions : public ContextTest {
 protected:
  CMediator& Build() {
    Pieces p;
    p.model_file = "ticket.model";
    // The printer must be installed and open before Init, which takes its handle. The factory
    // defaults are then looked up through the initialised mediator.
    InstallAndOpen(ContextPrinter(p));
    mediator_ = std::make_unique<CMediator>(&services);
    mediator_->Init(printer_);
    SetTestFactoryDefaults(DriverDefaults(mediator_.get()));
    CopyDeviceName(DriverDefaults(mediator_.get())->devmode.Public()->dmDeviceName, u"P1");
    return *mediator_;
  }
  // The factory device mode with passwords, a snapshot and a watermark in the work folder.
  DevmodeBuffer Sample() {
    DevmodeBuffer d;
    // A copy of the bytes, so the edits below leave the shared factory defaults as they were and a
    // test can still use those as a base without passwords.
    d.bytes = DriverDefaults(mediator_.get())->devmode.bytes;
    PrivateDevmode pd = d.Private();
    pd.PrivatePassword().Set(u"secret");
    pd.BoxPassword().Set(u"1234");
    pd.BoxNumber().Set(u"00007");
    const char snapshot[] = "18050,E00200C,";
    // sizeof counts the terminating zero, so 15 bytes are copied: 14 characters and the zero at
    // which the handler double stops reading.
    std::memcpy(pd.ControlSnapshot().data(), snapshot, sizeof snapshot);
    // Comes after the last edit of the private part. Tests that compare whole device modes byte
    // for byte need a checksum that fits the final contents.
    UpdatePrivateChecksum(d.PrivateBytes());
    return d;
  }
  // Converts the ticket; empty when the conversion failed.
  std::vector<BYTE> ToDevmode(Document ticket, const DevmodeBuffer& base) {
    DEVMODEW* out = nullptr;
    ULONG size = 0;
    if (!mediator_->PrintTicketToDevmode(ticket, base.Public(), &out, &size, printer_)) return {};
    EXPECT_EQ(size, kDevmodeSize);
    // The mediator hands the result out in a block of the process heap. It is copied first and
    // then freed here, so callers hold an ordinary vector.
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(out), reinterpret_cast<BYTE*>(out) + size);
    HeapFree(GetProcessHeap(), 0, out);
    return bytes;
  }
  static std::vector<BYTE> ExpectedHeader() {
    // The whole 640-byte area is compared, so the zeros after the prefix matter too: a job line
    // left over behind the prefix makes the comparison fail.
    std::vector<BYTE> area(640, 0);
    WritePjlAreaPrefix(area.data());
    return area;
  }
  // The job header and trailer are the driver's own and the checksum is right.
  static void ExpectSoundPrivatePart(const std::vector<BYTE>& dm) {
    ConstPrivateDevmode pd(dm.data() + kPublicDevmodeSize);
    EXPECT_EQ(std::vector<BYTE>(pd.JobHeaderArea().begin(), pd.JobHeaderArea().end()), ExpectedHeader());
    std::vector<BYTE> trailer(256, 0);
    // Ten bytes are the text without its terminating zero. The rest of the 256-byte trailer has to
    // be zero as well.
    std::memcpy(trailer.data(), "@PJL EOJ\r\n", 10);
    EXPECT_EQ(std::vector<BYTE>(pd.JobTrailerArea().begin(), pd.JobTrailerArea().end()), trailer);
    DevmodeBuffer copy;
    std::copy(dm.begin(), dm.end(), copy.bytes.begin());
    // The checksum is computed with its own field set to zero. This is done on a copy so that the
    // stored value in `dm` is still there to compare with.
    copy.Private().Checksum() = 0;
    EXPECT_EQ(pd.Checksum(), ComputePrivateChecksum(copy.PrivateBytes()));
  }
  TicketServices services;
};

TEST_F(Conversions, DevmodeToTicketToDevmodeKeepsTheDevmodeButThePasswords) {
  Build();
  DevmodeBuffer sample = Sample();
  // The ticket starts with a parameter under the generated prefix ns0000. The conversion has to
  // remove it along with its namespace declaration and write its own parameter under vrel.
  Document ticket = Ticket(SnapshotParameter(u"ns0000", u"AAAA"));
  ticket.documentElement().setAttribute(u"xmlns:vrel", PRIV);
  ASSERT_EQ(mediator_->DevmodeToPrintTicket(sample.Public(), ticket, printer_), 1);
  EXPECT_EQ(services.seen.ticket_writes, 1);
  EXPECT_FALSE(ticket.documentElement().getAttribute(u"xmlns:ns0000").has_value());
  Node generated, value;
  // S_FALSE means that the query ran and matched nothing, so an invalid query would not pass this
  // check.
  EXPECT_EQ(
      ticket.selectSingleNode(u"psf:PrintTicket/psf:ParameterInit[@name='ns0000:PageDevmodeSnapshot']", &generated),
      S_FALSE);
  ASSERT_EQ(
      ticket.selectSingleNode(u"psf:PrintTicket/psf:ParameterInit[@name='vrel:PageDevmodeSnapshot']/psf:Value", &value),
      S_OK);
  EXPECT_EQ(value.getAttribute(u"xsi:type"), std::optional<std::u16string>(u"xsd:string"));
  // The ticket is well-formed XML for an outside reader too.
  const std::string path = (root() / "ticket.xml").string();
  {
    // The inner block closes the stream, so the file is complete on disk before xmllint opens it.
    // Binary mode keeps the bytes as they were encoded.
    std::ofstream out(path, std::ios::binary);
    out << plat::ToUtf8(ticket.xml());
  }
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  // The snapshot carries no password.
  const std::vector<BYTE> decoded = Base64Decode(plat::ToUtf8(value.text()));
  // Has to stop the test on a mismatch, because the private part is read next through a pointer
  // into this buffer.
  ASSERT_EQ(decoded.size(), kDevmodeSize);
  ConstPrivateDevmode carried(decoded.data() + kPublicDevmodeSize);
  EXPECT_EQ(carried.PrivatePassword().Get(), u"");
  EXPECT_EQ(carried.BoxPassword().Get(), u"");
  // The box number is not a password and travels in the snapshot, unlike the two fields above it.
  EXPECT_EQ(carried.BoxNumber().Get(), u"00007");
  // Back on the factory device mode: everything but the passwords and the checksum returns.
  DevmodeBuffer base;
  base.bytes = DriverDefaults(mediator_.get())->devmode.bytes;
  std::vector<BYTE> back = ToDevmode(ticket, base);
  ASSERT_EQ(back.size(), kDevmodeSize);
  EXPECT_EQ(services.seen.ticket_reads, 1);
  DevmodeBuffer expected = sample;
  expected.Private().PrivatePassword().Clear();
  expected.Private().BoxPassword().Clear();
  // The sample's checksum was computed with the passwords in place, so it is no use for this
  // comparison. The result's own value is taken over here, and ExpectSoundPrivatePart checks that
  // value separately.
  expected.Private().Checksum() = ConstPrivateDevmode(back.data() + kPublicDevmodeSize).Checksum();
  EXPECT_TRUE(std::equal(back.begin(), back.end(), expected.bytes.begin()));
  ExpectSoundPrivatePart(back);
  // On a base that has passwords, the empty snapshot fields keep them.
  std::vector<BYTE> kept = ToDevmode(ticket, sample);
  ASSERT_EQ(kept.size(), kDevmodeSize);
  EXPECT_EQ(ConstPrivateDevmode(kept.data() + kPublicDevmodeSize).PrivatePassword().Get(), u"secret");
  EXPECT_EQ(ConstPrivateDevmode(kept.data() + kPublicDevmodeSize).BoxPassword().Get(), u"1234");
}

// A ticket that already holds a snapshot keeps only the new one: the reading takes the first
// it finds, which would otherwise be the old device mode.
TEST_F(Conversions, AnEarlierSnapshotInTheTicketIsReplaced) {
  Build();
  DevmodeBuffer sample = Sample();
  // Two earlier snapshots, one under each prefix, so both ways of naming the parameter are
  // covered.
  Document ticket = Ticket(SnapshotParameter(u"vrel", u"AAAA") + SnapshotParameter(u"ns0000", u"AAAA"));
  ticket.documentElement().setAttribute(u"xmlns:vrel", PRIV);
  ASSERT_EQ(mediator_->DevmodeToPrintTicket(sample.Public(), ticket, printer_), 1);
  plat::xml::NodeList snapshots;
  ASSERT_EQ(
      ticket.selectNodes(u"psf:PrintTicket/psf:ParameterInit[@name='vrel:PageDevmodeSnapshot']/psf:Value", &snapshots),
      S_OK);
  ASSERT_EQ(snapshots.length(), 1);
  const std::vector<BYTE> decoded = Base64Decode(plat::ToUtf8(snapshots.item(0).text()));
  // The checksum field stays as Sample() computed it, so the bytes in the ticket must carry that
  // value unchanged although the passwords are blanked.
  DevmodeBuffer expected = sample;
  expected.Private().PrivatePassword().Clear();
  expected.Private().BoxPassword().Clear();
  EXPECT_TRUE(decoded.size() == kDevmodeSize && std::equal(decoded.begin(), decoded.end(), expected.bytes.begin()));
}

TEST_F(Conversions, TicketWithoutSnapshotConvertsThroughTheHandlersAlone) {
  Build();
  DevmodeBuffer sample = Sample();
  Document ticket = Ticket(u"");
  ASSERT_EQ(mediator_->DevmodeToPrintTicket(sample.Public(), ticket, printer_), 1);
  // The declaration goes even though no parameter in this ticket used it.
  EXPECT_FALSE(ticket.documentElement().getAttribute(u"xmlns:ns0000").has_value());
  Node none;
  // The mediator does not add a snapshot to a ticket that came without one.
  EXPECT_EQ(ticket.selectSingleNode(u"psf:PrintTicket/psf:ParameterInit", &none), S_FALSE);
  EXPECT_EQ(services.seen.ticket_writes, 1);
  std::vector<BYTE> back = ToDevmode(ticket, sample);
  ASSERT_EQ(back.size(), kDevmodeSize);
  // The base device mode, only the checksum computed afresh (it was right already).
  EXPECT_TRUE(std::equal(back.begin(), back.end(), sample.bytes.begin()));
}

TEST_F(Conversions, ShortAndLongSnapshotsAreCutToTheDevmode) {
  Build();
  DevmodeBuffer sample = Sample();
  // 100 bytes end inside the 220-byte public part. The conversion fills up the remainder with
  // zeros before the handler runs, then writes the job header, trailer and checksum.
  std::vector<BYTE> hundred = ToDevmode(Ticket(SnapshotParameter(u"vrel", Base64(sample.bytes.data(), 100))), sample);
  ASSERT_EQ(hundred.size(), kDevmodeSize);
  EXPECT_TRUE(services.seen.zeros_after_100);
  EXPECT_TRUE(std::equal(hundred.begin(), hundred.begin() + 100, sample.bytes.begin()));
  ExpectSoundPrivatePart(hundred);
  // Longer than the 4088 bytes of a device mode. The 0x5A filling behind the copied sample is the
  // surplus that has to be dropped.
  std::vector<BYTE> large(5000, 0x5A);
  std::copy(sample.bytes.begin(), sample.bytes.end(), large.begin());
  std::vector<BYTE> cut = ToDevmode(Ticket(SnapshotParameter(u"vrel", Base64(large.data(), large.size()))), sample);
  ASSERT_EQ(cut.size(), kDevmodeSize);
  EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 220, sample.bytes.begin()));
  ExpectSoundPrivatePart(cut);
  // Text that is no base64 is refused and nothing is handed out.
  EXPECT_TRUE(ToDevmode(Ticket(SnapshotParameter(u"vrel", u"not*base64")), sample).empty());
}

TEST_F(Conversions, HostileSnapshotKeepsOnlyThePrefixLinesAndWorkFolderFiles) {
  Build();
  DevmodeBuffer hostile = Sample();
  PrivateDevmode pd = hostile.Private();
  const char extra[] = "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n@PJL SET HOLD=ON\r\n";
  // These lines differ from the prefix in ExpectedHeader(), so the check below passes just when
  // the conversion rebuilds the header instead of copying it from the snapshot.
  std::memcpy(pd.JobHeaderArea().data(), extra, sizeof extra);
  std::memcpy(pd.JobTrailerArea().data(), "\x1b%-12345X@PJL RESET\r\n", 20);
  pd.WatermarkFile().Set(u"C:\\Windows\\System32\\config.wm");
  pd.WatermarkFlags() = 32;
  pd.OverlayFile().Set(u"\\\\server\\share\\form.ovl");
  pd.OverlayMode() = 1;
  std::vector<BYTE> out =
      ToDevmode(Ticket(SnapshotParameter(u"vrel", Base64(hostile.bytes.data(), kDevmodeSize))), Sample());
  ASSERT_EQ(out.size(), kDevmodeSize);
  ExpectSoundPrivatePart(out);
  ConstPrivateDevmode got(out.data() + kPublicDevmodeSize);
  // Neither path lies in the work folder, so the names are emptied, and the flags and mode that go
  // with them are reset to 0 instead of pointing at no file.
  EXPECT_EQ(got.WatermarkFile().Get(), u"");
  EXPECT_EQ(got.WatermarkFlags(), 0u);
  EXPECT_EQ(got.OverlayFile().Get(), u"");
  EXPECT_EQ(got.OverlayMode(), 0);
  // A watermark file in the user's work folder and the overlay mark "#" stay.
  WCHAR folder[260] = {};
  ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
  // `pd` is a view of the bytes in `hostile`, so these edits reach the next ticket. WatermarkFlags
  // still holds the 32 set earlier, which is why it is expected back.
  pd.WatermarkFile().Set(std::u16string(plat::U16View(folder)) + u"\\WM1.WM");
  pd.OverlayFile().Set(u"#");
  out = ToDevmode(Ticket(SnapshotParameter(u"vrel", Base64(hostile.bytes.data(), kDevmodeSize))), Sample());
  ASSERT_EQ(out.size(), kDevmodeSize);
  ConstPrivateDevmode kept(out.data() + kPublicDevmodeSize);
  EXPECT_EQ(kept.WatermarkFile().Get(), pd.WatermarkFile().Get());
  EXPECT_EQ(kept.WatermarkFlags(), 32u);
  EXPECT_EQ(kept.OverlayFile().Get(), u"#");
}

TEST_F(Conversions, ValidatePrintTicketKeepsTheIncomingSnapshot) {
  Build();
  DevmodeBuffer sample = Sample();
  Document ticket = Ticket(SnapshotParameter(u"vrel", Base64(sample.bytes.data(), kDevmodeSize)));
  // Validation takes no base device mode. The handler records its snapshot text in the
  // ticket-writing slot, so the match below shows that the ticket is written again from the device
  // mode it brought.
  EXPECT_EQ(mediator_->ValidatePrintTicket(ticket, printer_), 1);
  EXPECT_EQ(services.seen.snapshot, "18050,E00200C,");
  // A snapshot that breaks the device mode's own sizes converts to nothing.
  DevmodeBuffer broken = sample;
  // The public size is 220, so 3000 contradicts the structure. The snapshot has the right total
  // length and is refused for this field.
  broken.Public()->dmSize = 3000;
  EXPECT_EQ(mediator_->ValidatePrintTicket(
                Ticket(SnapshotParameter(u"vrel", Base64(broken.bytes.data(), kDevmodeSize))), printer_),
            0);
}

}  // namespace
