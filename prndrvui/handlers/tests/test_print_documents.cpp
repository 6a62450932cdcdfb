// The print-schema writer's element shapes and prefix side effects, and the ticket reader on
// the fixture tickets (another framework prefix, parameter references, no xsi/xsd).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "plat/unicode.h"
#include "prnhandlers/print_schema.h"
#include "ticket_fixture.h"

namespace {

using plat::xml::Document;
using plat::xml::Node;

// Checks both directions of the ticket code. The writer, CPCHandler, is bound to an otherwise
// empty root and asked for single elements, whose text is compared in full; CPTHandler is then
// tried on making, replacing and removing elements and on reading values out of documents. One
// piece of state runs through the writer: the current name prefix, set by SetKp and read by Kp,
// which goes in front of the next name and which a call can leave changed. A caller that needs the
// private prefix for a second element may therefore have to set it again.
const std::u16string kFw = kFrameworkNamespace;

Document Load(const std::u16string& xml) {
  Document d = Document::Create(plat::xml::DomVersion::V6);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; the
  // document is returned even when parsing failed.
  EXPECT_EQ(S_OK, d.loadXML(xml));
  return d;
}

Document LoadTicket(const char* name) { return tickettest::TicketFile(name); }

// An empty root with framework, keywords, xsi and xsd declared. The private prefix is not
// declared, yet elements named with vrel: can be made, since that name is an attribute value and
// not a qualified name.
std::u16string Root(const std::u16string& root) {
  return u"<psf:" + root + u" xmlns:psf='" + kFw + u"' xmlns:psk='" + kKeywordsNamespace +
         u"' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:xsd='http://www.w3.org/2001/XMLSchema' "
         u"version='1'/>";
}

// The element as text, without the namespace declarations the serialiser adds to a detached
// element.
std::string Shape(const Node& n) {
  std::string s = plat::ToUtf8(n.xml());
  // Each pattern ends at the opening quote, so the search for the closing quote starts just past
  // it and the erase takes that quote too. The inner loop repeats until no copy is left, since
  // nested elements could declare a prefix again. A vrel declaration would stay visible.
  for (const char* d : {" xmlns:psf=\"", " xmlns:psk=\"", " xmlns:xsi=\"", " xmlns:xsd=\""})
    for (std::size_t at; (at = s.find(d)) != std::string::npos;) s.erase(at, s.find('"', at + std::strlen(d)) + 1 - at);
  return s;
}

TEST(PrintDocuments, WriterShapesAndPrefixAfterwards) {
  CPCHandler w(Load(Root(u"PrintCapabilities")));
  ASSERT_EQ(u"psf:", w.psf_prefix.value_or(u""));
  struct Case {
    const char* what;
    // The prefix in force before the call; kp_after is the one expected afterwards. A call that
    // writes a nested property ends on psk:, while an option without display name writes none and
    // keeps vrel:.
    const char16_t* kp_before;
    std::function<HRESULT(Node*)> make;
    const char* xml;
    const char16_t* kp_after;
  } cases[] = {
      {"pick-one feature", u"vrel:", [&](Node* n) { return w.CreatePickOneFeature(u"DPI", n); },
       "<psf:Feature name=\"vrel:DPI\"><psf:Property name=\"psf:SelectionType\"><psf:Value "
       "xsi:type=\"xsd:string\">psk:PickOne</psf:Value></psf:Property></psf:Feature>",
       u"psk:"},
      {"option with display name", u"vrel:", [&](Node* n) { return w.CreateOption(u"DPI600", u"600 dpi", n); },
       "<psf:Option name=\"vrel:DPI600\"><psf:Property name=\"psk:DisplayName\"><psf:Value "
       "xsi:type=\"xsd:string\">600 dpi</psf:Value></psf:Property></psf:Option>",
       u"psk:"},
      {"option without display name", u"vrel:", [&](Node* n) { return w.CreateOption(u"A", u"", n); },
       "<psf:Option name=\"vrel:A\"/>", u"vrel:"},
      {"integer scored property", u"psk:", [&](Node* n) { return w.CreateIntegerScoredProperty(u"Weight", -200, n); },
       "<psf:ScoredProperty name=\"psk:Weight\"><psf:Value xsi:type=\"xsd:integer\">-200</psf:Value>"
       "</psf:ScoredProperty>",
       u"psk:"},
      {"integer definition, multiple 0", u"psk:",
       [&](Node* n) { return w.CreateIntegerParameterDef(u"W", 210000, 100000, 305000, 0, u"microns", n); },
       "<psf:ParameterDef name=\"psk:W\"><psf:Property name=\"psf:DataType\"><psf:Value "
       "xsi:type=\"xsd:string\">xsd:integer</psf:Value></psf:Property><psf:Property name=\"psf:DefaultValue\">"
       "<psf:Value xsi:type=\"xsd:integer\">210000</psf:Value></psf:Property><psf:Property name=\"psf:MaxValue\">"
       "<psf:Value xsi:type=\"xsd:integer\">305000</psf:Value></psf:Property><psf:Property name=\"psf:MinValue\">"
       "<psf:Value xsi:type=\"xsd:integer\">100000</psf:Value></psf:Property><psf:Property name=\"psf:Mandatory\">"
       "<psf:Value xsi:type=\"xsd:string\">psk:Conditional</psf:Value></psf:Property><psf:Property "
       "name=\"psf:UnitType\"><psf:Value xsi:type=\"xsd:string\">microns</psf:Value></psf:Property>"
       "</psf:ParameterDef>",
       u"psk:"},
      {"private text definition", u"vrel:",
       [&](Node* n) { return w.CreateStringParameterDef(u"Snap", u"QQ==", 0, 99999, u"base64", n); },
       "<psf:ParameterDef name=\"vrel:Snap\"><psf:Property name=\"psf:DataType\"><psf:Value "
       "xsi:type=\"xsd:string\">xsd:string</psf:Value></psf:Property><psf:Property name=\"psf:DefaultValue\">"
       "<psf:Value xsi:type=\"xsd:string\">QQ==</psf:Value></psf:Property><psf:Property name=\"psf:MaxLength\">"
       "<psf:Value xsi:type=\"xsd:integer\">99999</psf:Value></psf:Property><psf:Property name=\"psf:MinLength\">"
       "<psf:Value xsi:type=\"xsd:integer\">0</psf:Value></psf:Property><psf:Property name=\"psf:Mandatory\">"
       "<psf:Value xsi:type=\"xsd:string\">psk:Conditional</psf:Value></psf:Property><psf:Property "
       "name=\"psf:UnitType\"><psf:Value xsi:type=\"xsd:string\">base64</psf:Value></psf:Property>"
       "</psf:ParameterDef>",
       u"psk:"},
      {"empty unit keeps only the name", u"vrel:",
       [&](Node* n) {
         // The refusal is the expected result here, so it is turned into S_OK for the loop below.
         // The element is already made and named when the empty unit is refused, which leaves a
         // ParameterDef without properties.
         const HRESULT hr = w.CreateUnconditionalIntegerParameterDef(u"C", 1, 1, 9, 1, u"", n);
         return hr == E_INVALIDARG ? S_OK : E_FAIL;
       },
       "<psf:ParameterDef name=\"vrel:C\"/>", u"psk:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One writer serves all cases, so the prefix left by the case before has to be replaced.
    w.SetKp(c.kp_before);
    Node n;
    ASSERT_EQ(S_OK, c.make(&n));
    EXPECT_EQ(c.xml, Shape(n));
    EXPECT_EQ(c.kp_after, w.Kp());
  }
  // Multiple comes last, only above 0.
  Node def;
  ASSERT_EQ(S_OK, w.CreateIntegerParameterDef(u"S", 100, 25, 400, 1, u"percent", &def));
  EXPECT_EQ(u"psf:Multiple", def.lastChild().getAttribute(u"name").value_or(u""));
  // Seven children: the six properties seen in the case with multiple 0, and then Multiple.
  EXPECT_EQ(7, def.childNodes().length());
  // Empty value texts are refused before anything is made or removed.
  Node untouched;
  EXPECT_EQ(E_INVALIDARG, w.CreatePropertyWithValue(u"X", u"string", u"", &untouched));
  EXPECT_FALSE(untouched);
}

TEST(PrintDocuments, ReplaceAndRemoveTakeTheFirstInDocumentOrder) {
  Document d = Load(u"<psf:PrintTicket xmlns:psf='" + kFw + u"' xmlns:psk='" + kKeywordsNamespace +
                    u"'><psf:Feature name='psk:A' n='1'/><psf:Feature name='psk:A' n='2'/>"
                    u"<psf:ParameterInit name='psk:P'/></psf:PrintTicket>");
  CPTHandler t(d);
  Node f;
  // The first psk:A is taken out, and the new element handed back hangs nowhere yet: the caller
  // has to append it. The one with n='2' stays, so a duplicate survives a replace.
  ASSERT_EQ(S_OK, t.ReplaceFeature(u"A", &f));
  EXPECT_FALSE(f.parentNode());
  Node left;
  ASSERT_EQ(S_OK, d.selectSingleNode(u"//psf:Feature", &left));
  EXPECT_EQ(u"2", left.getAttribute(u"n").value_or(u""));
  EXPECT_EQ(S_FALSE, t.RemoveExisting(u"Missing", true));
  // With false the ParameterInit named P is found. S_OK reports a removal and S_FALSE that nothing
  // matched, as on the second try.
  EXPECT_EQ(S_OK, t.RemoveExisting(u"P", false));
  EXPECT_EQ(S_FALSE, t.RemoveExisting(u"P", false));
}

TEST(PrintDocuments, ParameterInitPairs) {
  CPTHandler t(Load(Root(u"PrintTicket")));
  Node ref, init;
  // The prefix follows from the name: PageWatermarkSizeWidth is written with vrel:,
  // JobCopiesAllDocuments below with psk:. The reference carries the same name as its init, which
  // is what ties the two together.
  ASSERT_EQ(S_OK, t.CreateIntegerParameterInit(u"PageWatermarkSizeWidth", 12, &ref, &init));
  EXPECT_EQ("<psf:ParameterRef name=\"vrel:PageWatermarkSizeWidth\"/>", Shape(ref));
  EXPECT_EQ(
      "<psf:ParameterInit name=\"vrel:PageWatermarkSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">12</psf:Value>"
      "</psf:ParameterInit>",
      Shape(init));
  ASSERT_EQ(S_OK, t.CreateParameterInit(u"JobCopiesAllDocuments", u"integer", u"3", &ref, &init));
  EXPECT_EQ(u"psk:JobCopiesAllDocuments", init.getAttribute(u"name").value_or(u""));
  EXPECT_EQ(E_INVALIDARG, t.CreateParameterInit(u"X", u"integer", u"", &ref, &init));
  // ref still held the element from the call above, so the refused call has cleared it.
  EXPECT_FALSE(ref);

  // Without xsi and xsd declarations the Value's type attribute is the bare type name.
  CPTHandler bare(Load(u"<psf:PrintTicket xmlns:psf='" + kFw + u"'/>"));
  EXPECT_EQ(u"vrel:", bare.private_prefix.value_or(u""));
  ASSERT_EQ(S_OK, bare.CreateParameterInit(u"N", u"integer", u"1", &ref, &init));
  Node value = init.firstChild();
  // The type is the last attribute of the Value. It keeps its namespace even though the document
  // declares no xsi prefix, so a look-up by namespace can still find it.
  EXPECT_EQ(u"integer", value.attributes().item(value.attributes().length() - 1).text());
  EXPECT_EQ(u"http://www.w3.org/2001/XMLSchema-instance",
            value.attributes().item(value.attributes().length() - 1).namespaceURI());
}

TEST(PrintDocuments, ReaderOnTheFixtureTickets) {
  {
    SCOPED_TRACE("t2: framework under ns0001");
    CPTHandler t(LoadTicket("t2.xml"));
    EXPECT_EQ(u"ns0001:", t.psf_prefix.value_or(u""));
    EXPECT_EQ(u"k:", t.Kp());
    std::u16string text;
    ASSERT_EQ(S_OK, t.GetSelectedOption(u"PageOrientation", &text));
    EXPECT_EQ(u"k:Landscape", text);  // only psk: and vrel: are stripped
    ASSERT_EQ(S_OK, t.GetParameterInitValue(u"JobCopiesAllDocuments", &text));
    EXPECT_EQ(u"3", text);
    EXPECT_EQ(kElementNotFound, t.GetSelectedOption(u"PageInputBin", &text));
  }
  {
    SCOPED_TRACE("t4: values through references");
    CPTHandler t(LoadTicket("t4.xml"));
    // Starts at -1 so that a call that reports success without writing is noticed.
    std::int32_t n = -1;
    ASSERT_EQ(S_OK, t.GetScoredPropertyInt(u"PageScaling", u"Scale", &n));
    EXPECT_EQ(150, n);
    // Two failures are told apart: E_POINTER for OffsetWidth and kElementNotFound for
    // OffsetHeight, so a caller testing for one code misses the other.
    EXPECT_EQ(E_POINTER, t.GetScoredPropertyInt(u"PageScaling", u"OffsetWidth", &n));
    EXPECT_EQ(kElementNotFound, t.GetScoredPropertyInt(u"PageScaling", u"OffsetHeight", &n));
    std::u16string text;
    ASSERT_EQ(S_OK, t.GetSelectedOption(u"PageScaling", &text));
    EXPECT_EQ(u"CustomSquare", text);
  }
  {
    SCOPED_TRACE("t8: no xsi/xsd, option by psk:OptionName");
    CPTHandler t(LoadTicket("t8.xml"));
    EXPECT_FALSE(t.xsi_prefix.has_value());
    EXPECT_EQ(u"vrel:", t.private_prefix.value_or(u""));
    std::u16string text;
    ASSERT_EQ(S_OK, t.GetSelectedOption(u"PageMediaType", &text));
    EXPECT_EQ(u"Plain", text);
    ASSERT_EQ(S_OK, t.GetSelectedOption(u"PageOrientation", &text));
    EXPECT_EQ(u"ReversePortrait", text);
  }
  {
    SCOPED_TRACE("t5: sub-features, option properties, the private fallback");
    CPTHandler t(LoadTicket("t5.xml"));
    std::u16string text;
    ASSERT_EQ(S_OK, t.GetSelectedSubFeatureOption(u"JobNUpAllDocumentsContiguously", u"DrawBorders", &text));
    EXPECT_EQ(u"True", text);
    ASSERT_EQ(S_OK, t.GetOptionPropertyText(u"JobBindAllDocuments", u"JobBindAllDocuments", u"psk:", u"vrel:",
                                            u"PageOrder", &text));
    EXPECT_EQ(u"RightToLeft", text);
    std::int32_t n = 0;
    ASSERT_EQ(S_OK, t.GetScoredPropertyInt(u"JobNUpAllDocumentsContiguously", u"PagesPerSheet", &n));
    EXPECT_EQ(4, n);
  }
  // P is stored as vrel:P while the feature is psk:F. The look-up by the bare name P still
  // succeeds, so the private prefix is tried as well as the keywords one.
  CPTHandler t(Load(u"<psf:PrintTicket xmlns:psf='" + kFw + u"' xmlns:psk='" + kKeywordsNamespace +
                    u"'><psf:Feature name='psk:F'><psf:Property name='vrel:P'><psf:Value>v</psf:Value></psf:Property>"
                    u"</psf:Feature></psf:PrintTicket>"));
  std::u16string text;
  ASSERT_EQ(S_OK, t.GetFeaturePropertyText(u"F", u"P", &text));
  EXPECT_EQ(u"v", text);
}

TEST(PrintDocuments, StripKeywordPrefix) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"psk:ISOA4", u"ISOA4"},
               {u"vrel:TabExtension", u"TabExtension"},
               {u"Letter", u"Letter"},
               {u"vrel:psk:X", u"vrel:X"},
               {u"a psk:b", u"a b"}};
  // One prefix is removed wherever it stands, and psk: goes before vrel:, so vrel:psk:X loses psk:
  // and keeps vrel:, and "a psk:b" becomes "a b". Text that has neither comes back unchanged with
  // S_OK.
  for (Case& c : cases) {
    std::u16string t = c.in;
    EXPECT_EQ(S_OK, CPTHandler::StripKeywordPrefix(&t));
    EXPECT_EQ(c.out, t);
  }
  std::u16string empty;
  // Empty text is an invalid argument, not a name without a prefix.
  EXPECT_EQ(E_INVALIDARG, CPTHandler::StripKeywordPrefix(&empty));
  EXPECT_EQ(E_POINTER, CPTHandler::StripKeywordPrefix(nullptr));
}

}  // namespace
