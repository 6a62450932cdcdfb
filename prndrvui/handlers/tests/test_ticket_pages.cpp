// The Basic and Finishing tabs in print tickets and capabilities, on the handler model: what
// each device-mode setting writes, what each ticket reads back, and the capabilities' lists.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "handler_fixture.h"
#include "ticket_fixture.h"
#include "plat/unicode.h"
#include "prnhandlers/print_schema.h"
#include "prnhandlers/snapshot.h"
#include "prnhandlers/driver_defaults.h"

namespace {

using namespace hdltest;
using plat::xml::Document;
using plat::xml::Node;

// The same declarations go into each root element and into the SelectionNamespaces property, so a
// prefix such as psf means the same namespace in the XML and in the XPath queries.
const std::u16string kDeclarations = u"xmlns:psf='" + std::u16string(kFrameworkNamespace) + u"' xmlns:psk='" +
                                     kKeywordsNamespace + u"' xmlns:xsi='" + kSchemaInstanceNamespace +
                                     u"' xmlns:xsd='" + kSchemaNamespace +
                                     u"' xmlns:vrel='http://schemas.korvath.example/printing/seriesA/v.1.0'";

// The body is pasted in as it stands, so it must be well-formed and use only the prefixes declared
// above. A parse failure is reported, but the document is returned all the same.
Document Ticket(const std::u16string& body = u"") {
  Document d = Document::Create(plat::xml::DomVersion::V6);
  EXPECT_EQ(S_OK, d.loadXML(u"<psf:PrintTicket " + kDeclarations + u" version='1'>" + body + u"</psf:PrintTicket>"));
  d.setProperty(u"SelectionNamespaces", kDeclarations);
  return d;
}

using tickettest::TicketFile;

std::u16string At(Document d, std::u16string_view xpath) { return tickettest::At(d, kDeclarations, xpath); }
int Count(Document d, std::u16string_view xpath) { return tickettest::Count(d, kDeclarations, xpath); }

// Both tabs work on the fixture's one device mode and on the same document, each writing or
// reading its own part. The helpers run Basic before Finishing in both directions.
class TicketPages : public HandlerTest {
 protected:
  CInterfaceHandler* Basic() { return Handler(101); }
  CInterfaceHandler* Finishing() { return Handler(153); }
  // The ticket starts with a JobCopyCount of 9, a second way to give the copies. Writing has to
  // remove it, or the ticket would hold 9 beside the 3 in JobCopiesAllDocuments.
  Document Written() {
    Document t = Ticket(u"<psf:ParameterInit name='psk:JobCopyCount'><psf:Value>9</psf:Value></psf:ParameterInit>");
    EXPECT_TRUE(Basic()->DevmodeToPrintTicket(t));
    EXPECT_TRUE(Finishing()->DevmodeToPrintTicket(t));
    return t;
  }
  // Changes the device mode in place, so a test with several tickets has to restore dm_ before
  // each one.
  void Read(Document t) {
    EXPECT_TRUE(Basic()->PrintTicketToDevmode(t, nullptr));
    EXPECT_TRUE(Finishing()->PrintTicketToDevmode(t, nullptr));
  }
  // Stores the pedestal kind at offset 268, the place that page 109 saves it to. In the first test
  // kind 9 goes with paper source 260 to give the bin vrel:Pedestal.
  void SetPedestal(std::int32_t kind) { std::memcpy(context_->DeviceInfo->config.data() + 268, &kind, 4); }
};

TEST_F(TicketPages, BasicWritesTheDeviceModeSettings) {
  Start();
  Public()->dmCopies = 3;
  // Portrait together with the half turn is written as one option, ReversePortrait; neither field
  // alone says so.
  Public()->dmOrientation = 1;
  Private().Rotate180() = 1;
  // The mode decides how OutputPaperSize is read: in mode 2 it is a percentage, so 150 becomes the
  // scale of CustomSquare; in mode 1 it is a paper, such as 267 for the A4 tab stock.
  Private().OutputSizeMode() = 2;
  Private().OutputPaperSize() = 150;
  Private().MediaType() = 2;  // vrel:ThickFront
  Private().PaperSource() = 260;
  SetPedestal(9);
  Document t = Written();
  EXPECT_EQ(u"3", At(t, u"/psf:PrintTicket/psf:ParameterInit[@name='psk:JobCopiesAllDocuments']/psf:Value"));
  EXPECT_EQ(u"xsd:integer",
            At(t, u"/psf:PrintTicket/psf:ParameterInit[@name='psk:JobCopiesAllDocuments']/psf:Value/@xsi:type"));
  EXPECT_EQ(0, Count(t, u"//psf:ParameterInit[@name='psk:JobCopyCount']"));
  // A two-sided media type is offered without its side, which travels as a property.
  EXPECT_EQ(u"FrontFace", At(t,
                             u"//psf:Feature[@name='psk:PageMediaType']/psf:Option[@name='vrel:Thick']"
                             u"/psf:Property[@name='vrel:MediaTypeFace']/psf:Value"));
  EXPECT_EQ(u"Thick Front", At(t, u"//psf:Option[@name='vrel:Thick']/psf:Property[@name='psk:DisplayName']"));
  // The three scaling parameters come before the feature that refers to them.
  EXPECT_EQ(u"150", At(t, u"//psf:ParameterInit[@name='psk:PageScalingScale']/psf:Value"));
  // The path starts at the parameter and looks for the feature among its later siblings, so a
  // count of 1 proves the order as well as the presence.
  EXPECT_EQ(1, Count(t,
                     u"//psf:ParameterInit[@name='psk:PageScalingScale']"
                     u"/following-sibling::psf:Feature[@name='psk:PageScaling']"));
  EXPECT_EQ(u"psk:PageScalingOffsetHeight",
            At(t,
               u"//psf:Option[@name='psk:CustomSquare']/psf:ScoredProperty[@name='psk:OffsetHeight']"
               u"/psf:ParameterRef/@name"));
  // substr(4) drops the prefix and its colon, so only the local name is compared.
  EXPECT_EQ(u"ReversePortrait", At(t, u"//psf:Feature[@name='psk:PageOrientation']/psf:Option/@name").substr(4));
  EXPECT_EQ(u"vrel:Pedestal", At(t, u"//psf:Feature[@name='psk:PageInputBin']/psf:Option/@name"));
  EXPECT_EQ(u"8", At(t, u"//psf:Option[@name='psk:Grayscale']/psf:ScoredProperty[@name='psk:DriverBitsPerPixel']"));
  EXPECT_EQ(u"600", At(t,
                       u"//psf:Feature[@name='psk:PageResolution']/psf:Option[not(@name)]"
                       u"/psf:ScoredProperty[@name='psk:ResolutionY']"));
  EXPECT_EQ(u"AbsoluteColorimetric",
            At(t, u"//psf:Feature[@name='psk:PageICMRenderingIntent']/psf:Option/@name").substr(4));
  // The original paper (Letter of the factory default) with its size in microns.
  EXPECT_EQ(u"psk:NorthAmericaLetter", At(t, u"//psf:Feature[@name='psk:PageMediaSize']/psf:Option/@name"));
  // Letter is 11 inches high: 11 * 25400 = 279400.
  EXPECT_EQ(u"279400", At(t,
                          u"//psf:Feature[@name='psk:PageMediaSize']//psf:ScoredProperty"
                          u"[@name='psk:MediaSizeHeight']"));

  // Reading the same ticket finds the two-sided media type again.
  Private().MediaType() = 1;
  Read(t);
  EXPECT_EQ(2, Private().MediaType());
  EXPECT_EQ(1, Private().TicketFlag());
}

TEST_F(TicketPages, TabStockDistancesInMicrons) {
  Start();
  // Distances are stored in the set's own unit and written in microns: 0.5 inch * 25400 and 12.7
  // mm * 1000 both give 12700. Paper 267 uses set 1 and TabStockB, paper 266 set 0 and TabStockA.
  struct Case {
    int paper, unit;
    double shift;
    const char16_t* option;
  } cases[] = {{267, 2, 0.5, u"vrel:TabStockB"}, {267, 1, 12.7, u"vrel:TabStockB"}, {266, 1, 12.7, u"vrel:TabStockA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper * 10 + c.unit);
    Private().MediaType() = 13;
    Private().OutputSizeMode() = 1;
    Private().OutputPaperSize() = static_cast<std::int16_t>(c.paper);
    const int set = c.paper == 267 ? 1 : 0;
    context_->JobSettings->TabManufacturer[set] = static_cast<std::uint32_t>(set);
    context_->JobSettings->TabUnits[set] = static_cast<std::uint32_t>(c.unit);
    context_->JobSettings->TabImageShift[set] = c.shift;
    // 1e300 inches fits no integer, so the writer has to stop at 2147483647, the largest signed
    // 32-bit value. The other extension, 0.25 mm, is written as 250.
    context_->JobSettings->TabExtension[set] = c.unit == 2 ? 1e300 : 0.25;  // a wild value stays in range
    Document t = Ticket();
    ASSERT_TRUE(Basic()->DevmodeToPrintTicket(t));
    const std::u16string option =
        u"//psf:Feature[@name='psk:PageMediaType']/psf:Option[@name='" + std::u16string(c.option) + u"']";
    EXPECT_EQ(u"12700", At(t, option + u"/psf:ScoredProperty[@name='vrel:TabImageShift']"));
    EXPECT_EQ(c.unit == 2 ? u"2147483647" : u"250", At(t, option + u"/psf:ScoredProperty[@name='vrel:TabExtension']"));
  }
}

TEST_F(TicketPages, BasicReadsTickets) {
  Start();
  // Some results are not plain lookups. A tab stock paper forces media type 13 although the ticket
  // says psk:Plain, "12x" is read as 12 copies, and an unknown name gives 306 for the bin but type
  // 1 for the media. A scaling feature without a media size sets the public paper to 306.
  struct Case {
    const char* what;
    std::u16string body;
    int copies, orientation, paper, mode, print_paper, media, source;
  } cases[] = {
      // -1: unchanged from the factory default (copies 1, portrait, A4, mode 0, paper 257, plain, 265).
      {"nothing", u"", -1, -1, -1, -1, -1, -1, -1},
      {"custom square copies the public scale",
       u"<psf:Feature name='psk:PageScaling'><psf:Option name='psk:CustomSquare'/></psf:Feature>"
       u"<psf:Feature name='psk:PageMediaSize'><psf:Option name='psk:NorthAmericaLetter'/></psf:Feature>",
       -1, -1, 1, 2, 100, -1, -1},
      {"fit to a tab stock",
       u"<psf:Feature name='psk:PageScaling'><psf:Option name='psk:FitApplicationMediaSizeToPageMediaSize'/>"
       u"</psf:Feature><psf:Feature name='psk:PageMediaSize'><psf:Option name='vrel:A4Tab'/></psf:Feature>"
       u"<psf:Feature name='psk:PageMediaType'><psf:Option name='psk:Plain'/></psf:Feature>",
       -1, -1, -1, 1, 267, 13, -1},
      {"scaling without media size stores the no-match value",
       u"<psf:Feature name='psk:PageScaling'><psf:Option name='psk:None'/></psf:Feature>", -1, -1, 306, 0, -1, -1, -1},
      {"unknown names",
       u"<psf:Feature name='psk:PageOrientation'><psf:Option name='psk:ReversePortrait'/></psf:Feature>"
       u"<psf:Feature name='psk:PageInputBin'><psf:Option name='psk:Nowhere'/></psf:Feature>"
       u"<psf:Feature name='psk:PageMediaSize'><psf:Option name='psk:ISOA4'/></psf:Feature>"
       u"<psf:Feature name='psk:PageMediaType'><psf:Option name='psk:Nothing'/></psf:Feature>",
       -1, 2, -1, -1, -1, 1, 306},
      {"copies and a private bin",
       u"<psf:ParameterInit name='psk:JobCopiesAllDocuments'><psf:Value>12x</psf:Value></psf:ParameterInit>"
       u"<psf:Feature name='psk:PageInputBin'><psf:Option name='vrel:Pedestal'/></psf:Feature>",
       12, -1, -1, -1, -1, -1, 355},
  };
  const DevmodeBuffer start = dm_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dm_ = start;
    // 4 is neither 1, the result for an unknown media name, nor 13, the one for a tab stock, so an
    // unchanged media type can be told from one that was written.
    Private().MediaType() = 4;
    Read(Ticket(c.body));
    // A negative want stands for the starting value, which works because no expected result in the
    // table is negative.
    auto expect = [](int want, int start_value, int got) { EXPECT_EQ(want < 0 ? start_value : want, got); };
    expect(c.copies, start.Public()->dmCopies, Public()->dmCopies);
    expect(c.orientation, start.Public()->dmOrientation, Public()->dmOrientation);
    expect(c.paper, start.Public()->dmPaperSize, Public()->dmPaperSize);
    expect(c.mode, start.Private().OutputSizeMode(), Private().OutputSizeMode());
    expect(c.print_paper, start.Private().OutputPaperSize(), Private().OutputPaperSize());
    expect(c.media, 4, Private().MediaType());
    expect(c.source, start.Private().PaperSource(), Private().PaperSource());
  }
}

// Numbers from a ticket reach the device mode only within what the model offers: copies within
// the copies box's range, pages per sheet only as one of its list's values.
TEST_F(TicketPages, TicketNumbersStayWithinTheModel) {
  Start();
  const DevmodeBuffer start = dm_;
  // The two numbers are handled differently. Copies are moved to the nearer end of 1 to 999, so 0
  // becomes 1 and 70000 becomes 999, which also keeps them within the 16-bit dmCopies. Pages are
  // not moved: 3 is not in the list, so the old value stays, while 9 and 16 are taken.
  const struct {
    const char16_t* copies;
    const char16_t* pages;
    short want_copies;
    std::int32_t want_pages;  // -1: unchanged
  } cases[] = {
      {u"0", u"0", 1, -1},        {u"-3", u"-3", 1, -1},     {u"70000", u"70000", 999, -1},
      {u"1000", u"3", 999, -1},   {u"999", u"16", 999, 16},  {u"7", u"9", 7, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.copies) + " " + plat::ToUtf8(c.pages));
    dm_ = start;
    Read(Ticket(u"<psf:ParameterInit name='psk:JobCopiesAllDocuments'><psf:Value>" + std::u16string(c.copies) +
                u"</psf:Value></psf:ParameterInit><psf:Feature name='psk:JobNUpAllDocumentsContiguously'>"
                u"<psf:Option><psf:ScoredProperty name='psk:PagesPerSheet'><psf:Value xsi:type='xsd:integer'>" +
                c.pages + u"</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>"));
    EXPECT_EQ(c.want_copies, Public()->dmCopies);
    EXPECT_EQ(c.want_pages < 0 ? start.Private().PagesPerSheet() : c.want_pages, Private().PagesPerSheet());
  }
}

TEST_F(TicketPages, FinishingWritesCopyHandlingAndTwoSided) {
  Start();
  // Two flags make three kinds of copy handling: 1 and 1 give psk:True, 0 and 0 psk:False, 0 and 1
  // vrel:Grouped. Duplex 3 is the booklet, which counts as two-sided and so carries a DuplexMode.
  struct Case {
    std::uint32_t a, b, duplex;
    const char16_t* collate;
    const char16_t* two_sided;
    bool duplex_mode;
  } cases[] = {{1, 1, 0, u"psk:True", u"psk:OneSided", false},
               {0, 0, 2, u"psk:False", u"psk:TwoSidedShortEdge", true},
               {0, 1, 3, u"vrel:Grouped", u"vrel:Booklet", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duplex);
    Private().Collate() = c.a;
    Private().Alternation() = c.b;
    Private().DuplexMode() = c.duplex;
    // The ticket already holds two features that the writer has to replace with
    // JobCollateAllDocuments and JobDuplexAllDocumentsContiguously. Left in place, they would give
    // the ticket two answers to one question.
    Document t = Ticket(u"<psf:Feature name='psk:JobCollate'/><psf:Feature name='psk:JobDuplex'/>");
    ASSERT_TRUE(Finishing()->DevmodeToPrintTicket(t));
    EXPECT_EQ(0, Count(t, u"//psf:Feature[@name='psk:JobCollate' or @name='psk:JobDuplex']"));
    EXPECT_EQ(c.collate, At(t, u"//psf:Feature[@name='psk:JobCollateAllDocuments']/psf:Option/@name"));
    EXPECT_EQ(c.two_sided, At(t, u"//psf:Feature[@name='psk:JobDuplexAllDocumentsContiguously']/psf:Option/@name"));
    EXPECT_EQ(c.duplex_mode ? u"Automatic" : u"<none>",
              At(t,
                 u"//psf:Feature[@name='psk:JobDuplexAllDocumentsContiguously']//psf:ScoredProperty"
                 u"[@name='psk:DuplexMode']"));
  }
}

TEST_F(TicketPages, FinishingReadsTickets) {
  Start();
  const DevmodeBuffer start = dm_;
  // The units are part of the input: the same t5.xml gives a centre gutter of 236 dots with unit 2
  // and 238 with unit 1, while the margins come to 600 either way.
  struct Case {
    const char* file;
    int margin_unit, gutter_unit;
    int margin, centre_gutter, staple, booklet, order, pages, borders;
  } cases[] = {
      {"t5.xml", 2, 2, 600, 236, 6, 1, 1, 4, 1},
      {"t5.xml", 1, 1, 600, 238, 6, 1, 1, 4, 1},
      {"t9.xml", 1, 1, -1, -1, -1, -1, -1, -1, -1},  // three margins change none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.margin_unit));
    dm_ = start;
    // Both units have to be in the device mode before the read, because the dots that it stores
    // depend on them.
    Private().CustomMarginUnits() = static_cast<std::int16_t>(c.margin_unit);
    Private().BookletUnits() = static_cast<std::int16_t>(c.gutter_unit);
    ASSERT_TRUE(Finishing()->PrintTicketToDevmode(TicketFile(c.file), nullptr));
    auto expect = [](int want, int start_value, int got) { EXPECT_EQ(want < 0 ? start_value : want, got); };
    for (std::size_t i = 0; i < 4; ++i)
      expect(c.margin, start.Private().CustomMargins()[i], Private().CustomMargins()[i]);
    expect(c.centre_gutter, start.Private().BookletCenterGutter(), Private().BookletCenterGutter());
    // The outer gutter has no column in the table: it must be 0 in the cases where the centre
    // gutter is read.
    EXPECT_EQ(c.centre_gutter < 0 ? start.Private().BookletOuterGutter() : 0, Private().BookletOuterGutter());
    expect(c.staple, start.Private().StaplePosition(), Private().StaplePosition());
    expect(c.booklet, start.Private().BookletMode(), Private().BookletMode());
    expect(c.order, start.Private().BookletDirection(), Private().BookletDirection());
    expect(c.pages, start.Private().PagesPerSheet(), Private().PagesPerSheet());
    expect(c.borders, start.Private().DrawBorders(), Private().DrawBorders());
  }
  // Names the lists lack: 306, except for copy handling, which keeps its flags; huge margins
  // stay within their 16-bit fields.
  dm_ = start;
  Private().CustomMarginUnits() = 1;
  ASSERT_TRUE(Finishing()->PrintTicketToDevmode(TicketFile("t6.xml"), nullptr));
  EXPECT_EQ(306u, Private().DuplexMode());
  EXPECT_EQ(306, Private().PunchPosition());
  EXPECT_EQ(306, Private().StaplePosition());
  EXPECT_EQ(start.Private().Collate(), Private().Collate());
  std::u16string big;
  // All four sides are given, since a ticket with only three changes no margin and the limit would
  // never be reached.
  for (const char16_t* side : {u"Left", u"Right", u"Top", u"Bottom"})
    big += u"<psf:ParameterInit name='vrel:PageCustomMargin" + std::u16string(side) +
           u"'><psf:Value>2000000000</psf:Value></psf:ParameterInit>";
  ASSERT_TRUE(Finishing()->PrintTicketToDevmode(Ticket(big), nullptr));
  // 32767 is the largest value of the 16-bit margin field; 2000000000 microns would come to
  // millions of dots.
  EXPECT_EQ(32767, Private().CustomMargins()[0]);
}

// SelectionNamespaces is not set here: At and Count get the declarations as an argument, and a
// test that calls selectNodes itself sets the property first.
Document Capabilities() {
  Document d = Document::Create(plat::xml::DomVersion::V6);
  EXPECT_EQ(S_OK, d.loadXML(u"<psf:PrintCapabilities " + kDeclarations + u" version='1'/>"));
  return d;
}

TEST_F(TicketPages, CapabilitiesOfBothTabs) {
  CMediator& m = Start();
  Document c = Capabilities();
  ASSERT_TRUE(Basic()->WritePrintCapabilities(c, nullptr));
  ASSERT_TRUE(Finishing()->WritePrintCapabilities(c, nullptr));
  std::vector<std::u16string> features;
  c.setProperty(u"SelectionNamespaces", kDeclarations);
  plat::xml::NodeList list;
  ASSERT_EQ(S_OK, c.selectNodes(u"/psf:PrintCapabilities/psf:Feature/@name", &list));
  for (const Node& n : list) features.push_back(n.text());
  // XPath returns the names in document order, so this list fixes both the set and the sequence.
  // What Basic writes comes before what Finishing writes, so the two calls above must keep their
  // order.
  const std::vector<std::u16string> order = {u"psk:PageInputBin",        u"psk:PageResolution",
                                             u"psk:PageColorManagement", u"psk:PageICMRenderingIntent",
                                             u"psk:PageOrientation",     u"psk:PagePhotoPrintingIntent",
                                             u"psk:PageOutputColor",     u"psk:PageMediaType",
                                             u"psk:PageMediaSize",       u"psk:PageScaling",
                                             u"psk:DocumentDuplex",      u"psk:JobDuplexAllDocumentsContiguously",
                                             u"psk:DocumentCollate",     u"psk:JobCollateAllDocuments"};
  EXPECT_EQ(order, features);

  // The snapshot's default is the factory-default device mode.
  const DevmodeBuffer& defaults = DriverDefaults(&m)->devmode;
  const std::string encoded = Base64Encode(defaults.bytes.data(), kDevmodeSize);
  EXPECT_EQ(std::u16string(encoded.begin(), encoded.end()),
            At(c, u"//psf:ParameterDef[@name='vrel:PageDevmodeSnapshot']/psf:Property[@name='psf:DefaultValue']"));
  EXPECT_EQ(u"999", At(c, u"//psf:ParameterDef[@name='psk:PageCopies']/psf:Property[@name='psf:MaxValue']"));
  EXPECT_EQ(u"25", At(c, u"//psf:ParameterDef[@name='psk:PageScalingScale']/psf:Property[@name='psf:MinValue']"));
  // Media types end before "Tab", then the tab stocks; the transparency is no paper.
  std::vector<std::u16string> media;
  ASSERT_EQ(S_OK, c.selectNodes(u"//psf:Feature[@name='psk:PageMediaType']/psf:Option/@name", &list));
  for (const Node& n : list) media.push_back(n.text());
  // The list keeps duplicates: vrel:Thick stands twice, since a two-sided type is named without
  // its side.
  EXPECT_EQ((std::vector<std::u16string>{u"psk:AutoSelect", u"psk:Plain", u"vrel:Thick", u"vrel:Thick",
                                         u"psk:Transparency", u"vrel:TabStockA", u"vrel:TabStockB"}),
            media);
  EXPECT_EQ(u"Transparency", At(c, u"//psf:Option[@name='psk:Transparency']/psf:ScoredProperty[@name='psk:Material']"));
  EXPECT_EQ(u"12000", At(c, u"//psf:Option[@name='vrel:TabStockB']/psf:ScoredProperty[@name='vrel:TabExtension']"));
  // Media sizes skip the first item and the tab stocks that are not the print paper.
  EXPECT_EQ(2, Count(c, u"//psf:Feature[@name='psk:PageMediaSize']/psf:Option"));
  EXPECT_EQ(6, Count(c,
                     u"//psf:Feature[@name='psk:PageInputBin']/psf:Option/psf:ScoredProperty"
                     u"[@name='psk:MediaSheetCapacity' and psf:Value='500']"));
  // Booklet is no two-sided option; copy handling lists the model's names without display.
  EXPECT_EQ(3, Count(c, u"//psf:Feature[@name='psk:DocumentDuplex']/psf:Option"));
  EXPECT_EQ(0, Count(c, u"//psf:Option[@name='vrel:Booklet']"));
  // not(psf:Property) selects the options without any property, so a display name on one of them
  // would lower the count.
  EXPECT_EQ(3, Count(c, u"//psf:Feature[@name='psk:JobCollateAllDocuments']/psf:Option[not(psf:Property)]"));

  // Fitting to the A4 tab stock offers it, and the letter tab stock still not.
  Private().OutputSizeMode() = 1;
  Private().OutputPaperSize() = 267;
  Document c2 = Capabilities();
  ASSERT_TRUE(Basic()->WritePrintCapabilities(c2, nullptr));
  EXPECT_EQ(1, Count(c2, u"//psf:Feature[@name='psk:PageMediaSize']/psf:Option[@name='vrel:A4Tab']"));
  EXPECT_EQ(0, Count(c2, u"//psf:Feature[@name='psk:PageMediaSize']/psf:Option[@name='vrel:Lettertab']"));
}

TEST_F(TicketPages, ImageableArea) {
  Start();
  // The extent is the width less the origin on both sides: 215900 - 2 * 4191 = 207518 and 215900 -
  // 2 * 4210 = 207480. The same 100 dots give another origin in each unit, and in millimetres a
  // margin of 0 gives -20, so the extent grows by 40. In landscape the width is Letter's height,
  // 279400.
  struct Case {
    const char* what;
    int unit, margin;
    std::u16string ticket;
    const char16_t *width, *origin, *extent;
  } cases[] = {
      {"inches", 2, 100, u"", u"215900", u"4191", u"207518"},
      {"millimetres", 1, 100, u"", u"215900", u"4210", u"207480"},
      {"no margin", 1, 0, u"", u"215900", u"-20", u"215940"},
      {"custom size by parameter", 2, 0,
       u"<psf:Feature name='psk:PageMediaSize'><psf:Option name='psk:CustomMediaSize'/></psf:Feature>"
       u"<psf:ParameterInit name='psk:PageMediaSizeMediaSizeWidth'><psf:Value>150000</psf:Value></psf:ParameterInit>"
       u"<psf:Feature name='psk:PageOrientation'><psf:Option name='psk:Portrait'/></psf:Feature>",
       u"150000", u"0", u"150000"},
      {"landscape swaps the sizes", 2, 0,
       u"<psf:Feature name='psk:PageOrientation'><psf:Option name='psk:Landscape'/></psf:Feature>", u"279400", u"0",
       u"279400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Private().CustomMarginUnits() = static_cast<std::int16_t>(c.unit);
    for (std::size_t i = 0; i < 4; ++i) Private().CustomMargins()[i] = static_cast<std::int16_t>(c.margin);
    Document caps = Capabilities();
    Document ticket = Ticket(c.ticket);
    // An empty text means no ticket at all and is passed as null; the sizes then come from the
    // device mode. With a ticket they follow it: the custom width of 150000 replaces Letter's
    // 215900.
    ASSERT_TRUE(Basic()->WritePrintCapabilities(caps, c.ticket.empty() ? nullptr : &ticket));
    EXPECT_EQ(c.width, At(caps,
                          u"//psf:Property[@name='psk:PageImageableSize']"
                          u"/psf:Property[@name='psk:ImageableSizeWidth']"));
    EXPECT_EQ(c.origin, At(caps, u"//psf:Property[@name='psk:ImageableArea']/psf:Property[@name='psk:OriginWidth']"));
    EXPECT_EQ(c.extent, At(caps, u"//psf:Property[@name='psk:ImageableArea']/psf:Property[@name='psk:ExtentWidth']"));
  }
}

TEST_F(TicketPages, ControlOptionsStopAtTheMarkedItem) {
  CMediator& m = Start();
  Document c = Capabilities();
  CPCHandler w(c);
  Node f;
  // The feature is made apart from the root. WriteControlOptions puts it there when it succeeds,
  // as the 3 options found here and the 0 features after the failed call show.
  ASSERT_EQ(S_OK, w.CreateFeature(u"X", &f));
  EXPECT_EQ(1, Finishing()->WriteControlOptions(c, f, 1002));
  EXPECT_EQ(3, Count(c, u"/psf:PrintCapabilities/psf:Feature[@name='psk:X']/psf:Option"));
  // An item whose display text is string 5025 ends the writer without touching the root.
  m.GetDataLayer()->GetControlInfo(u"1002")->values[1].label = u"5025";
  Document c2 = Capabilities();
  CPCHandler w2(c2);
  ASSERT_EQ(S_OK, w2.CreateFeature(u"X", &f));
  EXPECT_EQ(0, Finishing()->WriteControlOptions(c2, f, 1002));
  EXPECT_EQ(0, Count(c2, u"/psf:PrintCapabilities/psf:Feature"));
  EXPECT_EQ(0, Finishing()->WriteControlOptions(c2, f, 4242));
}

}  // namespace

namespace {

// The monochrome model's capabilities carry its own factory device mode (another colour flag).
TEST_F(TicketPages, MonochromeSnapshotIsItsOwnFactoryDeviceMode) {
  // Another model gives other defaults, so a snapshot taken from a fixed device mode instead of
  // from this mediator would fail here.
  CMediator& m = Start("handlers-mono.model");
  Document c = Capabilities();
  ASSERT_TRUE(Basic()->WritePrintCapabilities(c, nullptr));
  const DevmodeBuffer& defaults = DriverDefaults(&m)->devmode;
  const std::vector<BYTE> carried = Base64Decode(plat::ToUtf8(
      At(c, u"//psf:ParameterDef[@name='vrel:PageDevmodeSnapshot']/psf:Property[@name='psf:DefaultValue']")));
  ASSERT_EQ(kDevmodeSize, carried.size());
  EXPECT_TRUE(std::equal(carried.begin(), carried.end(), defaults.bytes.begin()));
}

}  // namespace
