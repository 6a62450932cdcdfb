// The print-schema document base (binding, the four prefix look-ups, node operations) and the
// query builder, including its refusal of names that would break out of their quotes.
#include <gtest/gtest.h>

#include <string>

#include "prnhandlers/print_schema.h"

namespace {

using plat::xml::Document;
using plat::xml::Node;

// Covers how a print-schema document is bound and searched. A CPSHandler takes a document, learns
// from its root which prefixes stand for the known namespaces, and then selects, makes and removes
// nodes; a CPTQueryBuilder takes those prefixes and builds the XPath text that goes back into
// SelectSingleNode. Results are told apart by code: S_FALSE means a search or removal found
// nothing, while an error code means the call was refused.
const std::u16string kFw = kFrameworkNamespace;
const std::u16string kKw = kKeywordsNamespace;

Document Load(const std::u16string& xml) {
  Document d = Document::Create(plat::xml::DomVersion::V6);
  EXPECT_EQ(S_OK, d.loadXML(xml));
  return d;
}

std::u16string Ticket(const std::u16string& declarations, const std::u16string& body = u"",
                      const std::u16string& root_prefix = u"psf") {
  return u"<" + root_prefix + u":PrintTicket " + declarations + u" version=\"1\">" + body + u"</" + root_prefix +
         u":PrintTicket>";
}

TEST(PrintSchema, BindingLearnsTheDeclaredPrefixes) {
  const std::u16string decl =
      u"xmlns:p=\"" + kFw + u"\" xmlns:k=\"" + kKw + u"\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  // PrintCapabilities is asked for, but the document's root is PrintTicket, and root_name follows
  // the document.
  CPSHandler h(
      u"PrintCapabilities",
      Load(Ticket(decl, u"<p:Feature name=\"k:PageMediaSize\"><p:Option name=\"k:ISOA4\"/></p:Feature>", u"p")));
  EXPECT_EQ(u"PrintTicket", h.root_name);
  EXPECT_EQ(u"p:", h.psf_prefix.value_or(u"-"));
  EXPECT_EQ(u"k:", h.keyword_prefix.value_or(u"-"));
  EXPECT_EQ(u"xsi:", h.xsi_prefix.value_or(u"-"));
  // Neither the xsd nor the private namespace is declared: xsd stays empty, while the private
  // prefix falls back to vrel:.
  EXPECT_FALSE(h.xsd_prefix.has_value());
  EXPECT_EQ(u"vrel:", h.private_prefix.value_or(u"-"));

  CPTQueryBuilder q(h.psf_prefix);
  ASSERT_EQ(S_OK, q.AddFeature(h.keyword_prefix, u"PageMediaSize"));
  ASSERT_EQ(S_OK, q.AddSelectedOption(h.keyword_prefix));
  EXPECT_EQ(
      u"//p:Feature[@name = \"k:PageMediaSize\"]/p:Option | //p:Feature[@name = \"k:PageMediaSize\"]"
      u"/p:ScoredProperty[@name = \"k:OptionName\"]/p:Value",
      q.Query());
  Node option;
  ASSERT_EQ(S_OK, h.SelectSingleNode(q.Query(), &option));
  EXPECT_EQ(u"k:ISOA4", option.getAttribute(u"name").value_or(u""));

  // A name with a quote cannot widen the search.
  q.Reset();
  ASSERT_EQ(S_OK, q.AddFeature(h.keyword_prefix, u"x\"] | //*[\"1"));
  q.AddSelectedOption(h.keyword_prefix);
  EXPECT_EQ(S_FALSE, h.SelectSingleNode(q.Query(), &option));
}

TEST(PrintSchema, NamespacePrefixLookups) {
  struct Case {
    const char* what;
    std::u16string xml;
    HRESULT hr;
    std::u16string prefix;
  } cases[] = {
      {"declared", Ticket(u"xmlns:psf=\"" + kFw + u"\""), S_OK, u"psf:"},
      {"first of two",
       u"<psf:PrintTicket xmlns:psf=\"" + kFw + u"\" xmlns:z=\"" + kKw + u"\" xmlns:y=\"" + kKw + u"\"/>", S_OK, u"z:"},
      {"default declaration", u"<psf:PrintTicket xmlns:psf=\"" + kFw + u"\" xmlns=\"" + kKw + u"\"/>", E_FAIL, u"-"},
      {"case differs",
       u"<psf:PrintTicket xmlns:psf=\"" + kFw +
           u"\" xmlns:k=\"HTTP://schemas.microsoft.com/windows/"
           u"2003/08/printing/printschemakeywords\"/>",
       S_FALSE, u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPSHandler h(u"PrintTicket", Load(c.xml));
    std::optional<std::u16string> prefix;
    // The expected prefix also selects the namespace asked for: psf: means the framework, and the
    // other cases ask for the keywords.
    const std::u16string uri = c.prefix == u"psf:" ? kFw : kKw;
    // An unmatched URI is S_FALSE, and a difference in letter case counts as unmatched. A
    // namespace declared without a prefix is E_FAIL, as there is no prefix to return.
    EXPECT_EQ(c.hr, h.GetNamespacePrefix(uri, &prefix));
    EXPECT_EQ(c.prefix, prefix.value_or(u"-"));
  }
  // The framework is declared, but the root is no PrintTicket, so the look-up finds nothing.
  CPSHandler other(u"PrintTicket", Load(u"<Other xmlns:psf=\"" + kFw + u"\"/>"));
  std::optional<std::u16string> prefix;
  EXPECT_EQ(S_FALSE, other.GetNamespacePrefix(kFw, &prefix));
  EXPECT_EQ(E_POINTER, other.GetNamespacePrefix(kFw, nullptr));
  EXPECT_EQ(E_INVALIDARG, other.GetNamespacePrefix(u"", &prefix));
}

TEST(PrintSchema, NodeOperationsAndTheirErrors) {
  CPSHandler h(u"PrintTicket", Load(Ticket(u"xmlns:psf=\"" + kFw + u"\"", u"<psf:Feature name=\"a\"/>")));
  Node n;
  EXPECT_EQ(E_INVALIDARG, h.SelectSingleNode(u"", &n));
  EXPECT_FALSE(n);
  EXPECT_EQ(E_POINTER, h.SelectSingleNode(u"//psf:Feature", nullptr));
  Node e;
  ASSERT_EQ(S_OK, h.CreateElement(u"psf:Option", kFw, &e));
  EXPECT_EQ(S_FALSE, h.RemoveNode(e));  // not in the tree
  // The refused call leaves e holding the option made before, which the next steps go on using.
  EXPECT_EQ(E_INVALIDARG, h.CreateElement(u"psf:Option", u"", &e));
  ASSERT_EQ(S_OK, h.AddAttribute(e, u"name", u"", std::u16string_view(u"psk:ISOA4")));
  EXPECT_EQ(u"psk:ISOA4", e.getAttribute(u"name").value_or(u""));
  EXPECT_EQ(E_INVALIDARG, h.AddAttribute(e, u"name", u"", std::nullopt));
  ASSERT_EQ(S_OK, h.SelectSingleNode(u"//psf:Feature", &n));
  EXPECT_EQ(S_OK, h.RemoveNode(n));
  EXPECT_EQ(S_FALSE, h.SelectSingleNode(u"//psf:Feature", &n));

  CPSHandler none(u"PrintTicket", Document());
  // Without a document the call fails and leaves the out parameter alone, so the node passed in is
  // kept.
  Node untouched = e;
  EXPECT_EQ(static_cast<HRESULT>(0x8000000AL), none.SelectSingleNode(u"//x", &untouched));
  EXPECT_TRUE(untouched);

  CPTQueryBuilder empty(std::nullopt);
  // A builder without a framework prefix accepts a property but adds nothing to the query, while a
  // feature is an error.
  EXPECT_EQ(S_OK, empty.AddProperty(u"psk:", u"x"));
  EXPECT_EQ(E_FAIL, empty.AddFeature(u"psk:", u"x"));
  EXPECT_EQ(u"", empty.Query());
}

}  // namespace
