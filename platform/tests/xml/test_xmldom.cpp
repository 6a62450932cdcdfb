#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/unicode.h"
#include "plat/xmldom.h"

namespace {

using namespace plat::xml;
using plat::FromUtf8;
using plat::ToUtf8;

// Made-up namespaces of the same shape as the print-schema ones.
#define FW "http://example.com/schema/framework"
#define KW "http://example.com/schema/keywords"
#define XSI "http://www.w3.org/2001/XMLSchema-instance"
#define XSD "http://www.w3.org/2001/XMLSchema"
#define PRIV "http://example.com/printing/seriesA/v.1.0"
#define SNAP "http://example.com/snapshot"

// The URI macros are plain literals, so they join with a neighbouring u"" literal into UTF-16 text
// and can still be used alone in narrow strings. The list binds psf and psk where the ticket below
// uses p and k, so matches must come from the URI, not the prefix. It also holds version='1',
// which declares nothing and has to be tolerated by setProperty.
const std::u16string kSelectionNamespaces =
    u"xmlns:psf='" FW "' xmlns:xsi='" XSI "' xmlns:xsd='" XSD "' version='1' xmlns:vrel='" PRIV "' xmlns:psk='" KW "'";

// A print ticket as the print system hands it over: its own prefixes, a snapshot parameter
// under the generated prefix ns0000.
const char16_t kTicket[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<p:PrintTicket xmlns:p=\"" FW "\" xmlns:k=\"" KW "\" xmlns:xsi=\"" XSI "\" xmlns:xsd=\"" XSD
    "\""
    u" xmlns:ns0000=\"" SNAP
    "\" version=\"1\">\n"
    u"  <p:Feature name=\"k:PageMediaSize\">\n"
    u"    <p:Option name=\"k:ISOA4\">\n"
    u"      <p:ScoredProperty name=\"k:MediaSizeWidth\"><p:Value "
    u"xsi:type=\"xsd:integer\">210000</p:Value></p:ScoredProperty>\n"
    u"    </p:Option>\n"
    u"  </p:Feature>\n"
    u"  <p:Feature name=\"k:PageOrientation\"><p:Option name=\"k:Landscape\"/></p:Feature>\n"
    u"  <p:ParameterInit name=\"ns0000:PageDevmodeSnapshot\"><p:Value "
    u"xsi:type=\"xsd:string\">AAAA</p:Value></p:ParameterInit>\n"
    u"</p:PrintTicket>\n";

// Uses EXPECT because ASSERT macros need a function returning void. After a failed parse the
// caller still gets a document, only with the failure recorded.
Document Load(const std::u16string& text, DomVersion v = DomVersion::V6) {
  Document d = Document::Create(v);
  EXPECT_EQ(d.loadXML(text), S_OK) << ToUtf8(d.parseError().reason);
  return d;
}

// Each call parses the ticket anew, so a test may change its document without touching another's.
Document Ticket() {
  Document d = Load(kTicket);
  EXPECT_EQ(d.setProperty(u"SelectionLanguage", u"XPath"), S_OK);
  EXPECT_EQ(d.setProperty(u"SelectionNamespaces", kSelectionNamespaces), S_OK);
  return d;
}

// Host() turns a path relative to the test root into a host path. What the tests write as
// drive_c/x is what the DOM opens as C:\x.
class XmlDom : public mfptest::TestRoot {
 protected:
  void WriteFile(const std::string& rel, const std::string& content) {
    // An ofstream does not create folders, so the parents come first. The stream below is a
    // temporary: it is flushed and closed at the end of its statement, before a test loads the
    // file.
    std::filesystem::create_directories(Host(rel).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << content;
  }
  std::string ReadFile(const std::string& rel) {
    // A file that cannot be opened reads as an empty string, so the caller's comparison fails
    // instead of an exception being thrown.
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(XmlDom, XPathWithSelectionNamespacesFindsNodesWhateverPrefixTheDocumentUses) {
  Document d = Ticket();
  // The hr column is the result of selectSingleNode. Prefixes in element steps are resolved
  // through the registered list, but the quoted names are compared as plain text, which is why
  // they carry the document's own k: and ns0000: prefixes.
  struct Case {
    const char16_t* xpath;
    HRESULT hr;
    int count;
    const char16_t* first_name;  // "name" attribute of the first match
  } cases[] = {
      {u"psf:PrintTicket/psf:Feature[@name='k:PageMediaSize']/psf:Option", S_OK, 1, u"k:ISOA4"},
      {u"//psf:Feature", S_OK, 2, u"k:PageMediaSize"},
      {u"//psf:Feature[@name = \"k:PageOrientation\"]/psf:Option | //psf:ScoredProperty", S_OK, 2, u"k:MediaSizeWidth"},
      {u"psf:PrintTicket/psf:ParameterInit[@name='ns0000:PageDevmodeSnapshot']", S_OK, 1,
       u"ns0000:PageDevmodeSnapshot"},
      {u"//psf:Feature[@name='psk:Missing']", S_FALSE, 0, nullptr},
      {u"//vrel:Feature", S_FALSE, 0, nullptr},
      {u"//p:Feature", E_FAIL, 0, nullptr},  // the document's own prefix is not registered
      {u"//psf:Feature[", E_FAIL, 0, nullptr},
      {u"count(//psf:Feature)", E_FAIL, 0, nullptr},  // not a node set
      {u"", E_INVALIDARG, 0, nullptr},
  };
  // Results come in document order, not in the order of the expression. In the union row the
  // ScoredProperty sits inside the first Feature, so it precedes the Landscape option although the
  // query names it second.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.xpath));
    Node n;
    EXPECT_EQ(d.selectSingleNode(c.xpath, &n), c.hr);
    NodeList list;
    // The two calls differ when nothing matches: for //vrel:Feature selectSingleNode gives S_FALSE
    // and a null node, while selectNodes gives S_OK and a list of length 0. Errors are the same
    // from both.
    EXPECT_EQ(d.selectNodes(c.xpath, &list), c.hr == S_FALSE ? S_OK : c.hr);
    EXPECT_EQ(list.length(), c.count);
    if (c.first_name) {
      ASSERT_TRUE(n);
      EXPECT_EQ(n.getAttribute(u"name"), std::u16string(c.first_name));
      // Node equality means the same node in the tree, so this checks that both calls agree on the
      // first match.
      EXPECT_EQ(n, list.item(0));
    } else {
      EXPECT_FALSE(n);
    }
  }
  // Relative to a node, and the typed value of a Value is its text.
  Node feature;
  ASSERT_EQ(d.selectSingleNode(u"//psf:Feature", &feature), S_OK);
  Node value;
  ASSERT_EQ(feature.selectSingleNode(u"psf:Option/psf:ScoredProperty/psf:Value", &value), S_OK);
  EXPECT_EQ(value.nodeTypedValue(), u"210000");
  // The query said psf:Value, yet the node keeps the name it was written with.
  EXPECT_EQ(value.nodeName(), u"p:Value");
  EXPECT_EQ(value.baseName(), u"Value");
  EXPECT_EQ(value.prefix(), u"p");
  EXPECT_EQ(value.namespaceURI(), u"" FW);
  // A malformed namespace list is refused and the registered one stays.
  EXPECT_EQ(d.setProperty(u"SelectionNamespaces", u"xmlns:psf='unterminated"), E_FAIL);
  // Had the refused list cleared the table, psf would now be unknown and this query would give
  // E_FAIL.
  EXPECT_EQ(d.selectSingleNode(u"//psf:Feature", &feature), S_OK);
}

TEST_F(XmlDom, NamespaceDeclarationsAreAttributesFirstInOrder) {
  Document d = Ticket();
  Node root = d.documentElement();
  ASSERT_TRUE(root);
  NodeList attrs = root.attributes();
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"xmlns:p", u"" FW},    {u"xmlns:k", u"" KW},        {u"xmlns:xsi", u"" XSI},
      {u"xmlns:xsd", u"" XSD}, {u"xmlns:ns0000", u"" SNAP}, {u"version", u"1"}};
  // This must be an ASSERT: the loop below indexes expected by position and would run past its end
  // if the element had more attributes.
  ASSERT_EQ(attrs.length(), static_cast<LONG>(expected.size()));
  // The walk a prefix look-up makes: reset, then next until the value is the URI.
  attrs.reset();
  int i = 0;
  // nextNode returns a null node after the last item, which ends the loop.
  for (Node a = attrs.nextNode(); a; a = attrs.nextNode(), ++i) {
    EXPECT_EQ(a.nodeType(), NodeType::Attribute);
    EXPECT_EQ(a.nodeName(), expected[i].first);
    EXPECT_EQ(a.text(), expected[i].second);
    EXPECT_EQ(root.getAttribute(expected[i].first), expected[i].second);
  }
  // A declaration splits like any qualified name: xmlns is the prefix, the declared prefix p is
  // the base name, and the node lies in the reserved xmlns namespace.
  Node decl = attrs.item(0);
  EXPECT_EQ(decl.prefix(), u"xmlns");
  EXPECT_EQ(decl.baseName(), u"p");
  EXPECT_EQ(decl.namespaceURI(), u"http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(decl.xml(), u"xmlns:p=\"" FW "\"");
  EXPECT_EQ(attrs.getNamedItem(u"version").xml(), u"version=\"1\"");

  // Declaring through an attribute node made in no namespace, then setting it again by name:
  // one declaration, and the prefix then resolves in the document.
  Node vrel = d.createNode(NodeType::Attribute, u"xmlns:vrel", u"");
  ASSERT_TRUE(vrel);
  ASSERT_EQ(vrel.put_text(u"" PRIV), S_OK);
  ASSERT_EQ(root.setAttributeNode(vrel), S_OK);
  ASSERT_EQ(root.setAttribute(u"xmlns:vrel", u"" PRIV), S_OK);
  EXPECT_EQ(root.getAttribute(u"xmlns:vrel"), u"" PRIV);
  // Six attributes plus one: the setAttribute call found the declaration added by setAttributeNode
  // and replaced its value. The new declaration lands at index 5, ahead of version, so
  // declarations stay in front even when added late.
  EXPECT_EQ(root.attributes().length(), static_cast<LONG>(expected.size()) + 1);
  EXPECT_EQ(root.attributes().item(5).nodeName(), u"xmlns:vrel");
  Node el = d.createNode(NodeType::Element, u"vrel:Private", u"" PRIV);
  ASSERT_EQ(root.appendChild(el), S_OK);
  // The exact tag is searched for, so a repeated xmlns:vrel on the element would make this fail.
  // The root's declaration has to be enough.
  EXPECT_NE(d.xml().find(u"<vrel:Private/>"), std::u16string::npos) << ToUtf8(d.xml());
}

struct SnapshotCase {
  const char* name;
  std::u16string text;
  const char16_t* kept_xpath;  // still found after the removal
};

TEST_F(XmlDom, RemovingTheSnapshotDeclarationKeepsTheDocumentSerialisable) {
  const SnapshotCase cases[] = {
      {"prefix used only in attribute values", kTicket,
       u"psf:PrintTicket/psf:ParameterInit[@name='ns0000:PageDevmodeSnapshot']"},
      {"prefix used by an element name",
       u"<p:PrintTicket xmlns:p='" FW "' xmlns:ns0000='" SNAP "'><ns0000:Private a='1'/><p:Feature/></p:PrintTicket>",
       u"psf:PrintTicket/snap:Private"},
      {"no snapshot declaration", u"<p:PrintTicket xmlns:p='" FW "'><p:Feature/></p:PrintTicket>",
       u"psf:PrintTicket/psf:Feature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = Load(c.text);
    // snap is bound to the same URI as ns0000, so snap:Private finds the element by namespace
    // whatever prefix the output gives it. The leading blank separates the addition from the list
    // before it.
    ASSERT_EQ(d.setProperty(u"SelectionNamespaces", kSelectionNamespaces + u" xmlns:snap='" SNAP "'"), S_OK);
    Node root = d.documentElement();
    // Read before the removal, since it decides the expected result: S_OK when there was a
    // declaration to remove, S_FALSE when there was none.
    const bool declared = root.getAttribute(u"xmlns:ns0000").has_value();
    EXPECT_EQ(root.removeAttribute(u"xmlns:ns0000"), declared ? S_OK : S_FALSE);
    const std::u16string out = d.xml();
    // Parsing the output again proves that it stands on its own. An element still in the SNAP
    // namespace needs a declaration somewhere in the text, even after the one on the root was
    // removed.
    Document again = Document::Create(DomVersion::V6);
    ASSERT_EQ(again.loadXML(out), S_OK) << ToUtf8(out) << ToUtf8(again.parseError().reason);
    ASSERT_EQ(again.setProperty(u"SelectionNamespaces", kSelectionNamespaces + u" xmlns:snap='" SNAP "'"), S_OK);
    Node kept;
    EXPECT_EQ(again.selectSingleNode(c.kept_xpath, &kept), S_OK) << ToUtf8(out);
    EXPECT_EQ(d.selectSingleNode(c.kept_xpath, &kept), S_OK);
    // Here ns0000 occurs only inside name values, which are mere text, so no node needs the
    // declaration and it has to be gone from the output. The comparison goes through std::string
    // to compare characters, not pointers.
    if (std::string(c.name) == "prefix used only in attribute values") {
      EXPECT_FALSE(root.getAttribute(u"xmlns:ns0000"));
      EXPECT_EQ(out.find(u"xmlns:ns0000"), std::u16string::npos) << ToUtf8(out);
      EXPECT_EQ(root.attributes().getNamedItem(u"xmlns:ns0000"), Node());
    }
  }
}

TEST_F(XmlDom, OutsideEntitiesAreNeverLoaded) {
  // Both files carry the marker SECRET, so one search of the output detects either of them.
  WriteFile("drive_c/secret.txt", "SECRET-FILE-CONTENT");
  WriteFile("drive_c/ext.dtd", "<!ENTITY fromdtd 'SECRET-DTD-CONTENT'>");
  const std::string secret_url = "file://" + Host("drive_c/secret.txt").string();
  const std::string dtd_url = "file://" + Host("drive_c/ext.dtd").string();

  // A listener on loopback notices any attempt to fetch the http entity.
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lfd, 0);
  sockaddr_in addr{};
  // The port stays 0 from the initialiser, so the system picks a free one. getsockname then reads
  // it back for the URL, which is why the socket must be bound first.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(lfd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string http_url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/entity";

  // Four routes to the outside: a general entity on a file, one on http, an external DTD subset,
  // and a parameter entity. In each the element x follows, to show that the rest of the document
  // still parses.
  const std::string docs[] = {
      "<!DOCTYPE r [<!ENTITY e SYSTEM '" + secret_url + "'>]><r>&e;<x a='1'>t</x></r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM '" + http_url + "'>]><r>&e;<x a='1'>t</x></r>",
      "<!DOCTYPE r SYSTEM '" + dtd_url + "'><r><x a='1'>t</x></r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd_url + "'> %p;]><r><x a='1'>t</x></r>",
  };
  int n = 0;
  for (const std::string& text : docs) {
    SCOPED_TRACE(text);
    const std::string file = "drive_c/doc" + std::to_string(n++) + ".xml";
    WriteFile(file, text);
    for (bool from_file : {false, true}) {
      // Version 3 accepts a DTD by default, so the documents get past that check and the entity
      // handling itself is tested.
      Document d = Document::Create(DomVersion::V3);
      d.put_async(false);
      d.put_resolveExternals(true);  // asking for it changes nothing
      // substr(8) drops the leading "drive_c/", so drive_c/doc0.xml is loaded as C:\doc0.xml.
      HRESULT hr = from_file ? d.load(u"C:\\" + FromUtf8(file.substr(8))) : d.loadXML(FromUtf8(text));
      ASSERT_EQ(hr, S_OK) << ToUtf8(d.parseError().reason);
      // Markup and text are both searched, because an entity could be written as a reference in
      // one and expanded in the other.
      const std::string out = ToUtf8(d.xml()) + ToUtf8(d.documentElement().text());
      EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
      Node x;
      EXPECT_EQ(d.selectSingleNode(u"/r/x[@a='1']", &x), S_OK);
      EXPECT_EQ(x.text(), u"t");
    }
  }
  // The kernel completes a connection to a listening socket without accept, so an attempt by the
  // loads above would already be queued and make the socket readable. A timeout of 0 therefore
  // suffices.
  pollfd p{lfd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the http entity was fetched";
  ::close(lfd);

  // Version 6 refuses a DTD unless told otherwise.
  Document v6 = Document::Create(DomVersion::V6);
  // A refused document gives S_FALSE, which the SUCCEEDED macro counts as success. Callers have to
  // compare with S_OK.
  EXPECT_EQ(v6.loadXML(FromUtf8(docs[0])), S_FALSE);
  EXPECT_NE(v6.parseError().errorCode, 0);
  EXPECT_NE(v6.parseError().reason.find(u"DTD"), std::u16string::npos);
  // The property acts on the next load of the same object, and the earlier refusal does not stand
  // in its way.
  ASSERT_EQ(v6.setProperty(u"ProhibitDTD", false), S_OK);
  EXPECT_EQ(v6.loadXML(FromUtf8(docs[0])), S_OK);
}

TEST_F(XmlDom, AnEntityBombIsRefused) {
  std::string bomb = "<!DOCTYPE r [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  // Each level refers ten times to the one below: a1 is ten copies of a0, a2 a hundred, and a10
  // ten to the tenth power, from only a short source text.
  for (int i = 1; i <= 10; ++i) {
    bomb += "<!ENTITY a" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) bomb += "&a" + std::to_string(i - 1) + ";";
    bomb += "'>";
  }
  bomb += "]><r>&a10;</r>";
  // Version 3 again, so that the refusal comes from the expansion and not from the ban on DTDs.
  Document d = Document::Create(DomVersion::V3);
  EXPECT_EQ(d.loadXML(FromUtf8(bomb)), S_FALSE);
  EXPECT_NE(d.parseError().errorCode, 0);
  EXPECT_FALSE(d.documentElement());
}

TEST_F(XmlDom, DamagedDocumentsReportReasonLineAndPosition) {
  struct Case {
    const char16_t* text;
    LONG line;
    const char16_t* src;
  } cases[] = {
      {u"<a><b></a>", 1, u"<a><b></a>"},
      {u"<BoxNwLib>\n  <Header>\n    <Version>1</Versio>\n  </Header>\n</BoxNwLib>", 3, u"    <Version>1</Versio>"},
      {u"<a x='1' x='2'/>", 1, u"<a x='1' x='2'/>"},
      {u"<a>&undefined;</a>", 1, u"<a>&undefined;</a>"},
      {u"<a>\r\n<b>\r\n", 3, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    // A good document is loaded first, so that the empty tree checked at the end shows the failed
    // load discarded the old content.
    Document d = Load(u"<old/>", DomVersion::V3);
    EXPECT_EQ(d.loadXML(c.text), S_FALSE);
    const ParseError& e = d.parseError();
    EXPECT_NE(e.errorCode, 0);
    // Stops the test before the substr below, where a reason shorter than two characters would
    // wrap the unsigned offset and throw. More than two also means there is a message besides the
    // line break.
    ASSERT_GT(e.reason.size(), 2u);
    EXPECT_EQ(e.reason.substr(e.reason.size() - 2), u"\r\n");
    EXPECT_EQ(e.line, c.line) << ToUtf8(e.reason);
    EXPECT_GT(e.linepos, 0);
    EXPECT_EQ(e.srcText, c.src);
    // A failed load leaves the document empty.
    EXPECT_FALSE(d.documentElement());
  }
  Document d = Document::Create(DomVersion::V3);
  EXPECT_EQ(d.loadXML(u""), S_FALSE);
  EXPECT_EQ(d.load(u"C:\\missing\\none.xml"), S_FALSE);
  EXPECT_NE(d.parseError().errorCode, 0);
  EXPECT_EQ(d.parseError().url, u"C:\\missing\\none.xml");
  // A successful load resets the error left by the failed ones on the same object.
  EXPECT_EQ(d.loadXML(u"<ok/>"), S_OK);
  EXPECT_EQ(d.parseError().errorCode, 0);
}

TEST_F(XmlDom, BuildReplaceRemoveAndSerialiseRoundTrip) {
  Document d = Document::Create(DomVersion::V6);
  ASSERT_EQ(d.loadXML(u"<?xml version='1.0' encoding='UTF-8' ?> <psf:PrintCapabilities xmlns:psf='" FW
                      "' xmlns:xsi='" XSI "' xmlns:xsd='" XSD "' version='1' xmlns:psk='" KW "'/>"),
            S_OK);
  ASSERT_EQ(d.setProperty(u"SelectionNamespaces", kSelectionNamespaces), S_OK);
  Node root = d.documentElement();
  // Makes a detached element in the FW namespace. A non-null key becomes its name attribute, which
  // is in no namespace; psf:Value passes null and gets none.
  auto element = [&](const char16_t* name, const char16_t* key) {
    Node e = d.createNode(NodeType::Element, name, u"" FW);
    EXPECT_TRUE(e);
    if (key) {
      Node a = d.createNode(NodeType::Attribute, u"name", u"");
      EXPECT_EQ(a.put_text(key), S_OK);
      EXPECT_EQ(e.setAttributeNode(a), S_OK);
    }
    return e;
  };
  Node feature = element(u"psf:Feature", u"psk:PageMediaSize");
  Node option = element(u"psf:Option", u"psk:ISOA4");
  Node scored = element(u"psf:ScoredProperty", u"psk:MediaSizeWidth");
  Node value = element(u"psf:Value", nullptr);
  // Unlike name, this attribute is created with its namespace URI, which the @xsi:type test
  // further down relies on.
  Node type = d.createNode(NodeType::Attribute, u"xsi:type", u"" XSI);
  ASSERT_EQ(type.put_text(u"xsd:integer"), S_OK);
  ASSERT_EQ(value.setAttributeNode(type), S_OK);
  ASSERT_EQ(value.put_text(u"210000"), S_OK);
  // Built bottom-up outside the tree, then hung in.
  ASSERT_EQ(scored.appendChild(value), S_OK);
  ASSERT_EQ(option.appendChild(scored), S_OK);
  ASSERT_EQ(feature.appendChild(option), S_OK);
  Node out;
  ASSERT_EQ(root.appendChild(feature, &out), S_OK);
  EXPECT_EQ(out, feature);

  // Replace the option by a Letter option, insert a comment before the feature, remove it again.
  Node letter = element(u"psf:Option", u"psk:NorthAmericaLetter");
  Node replaced;
  // The new child comes first and the old one second; the old one is handed back through the last
  // argument, detached but with its subtree.
  ASSERT_EQ(feature.replaceChild(letter, option, &replaced), S_OK);
  EXPECT_EQ(replaced, option);
  EXPECT_FALSE(option.parentNode());
  Node note = d.createComment(u"note");
  ASSERT_EQ(root.insertBefore(note, feature), S_OK);
  EXPECT_EQ(root.firstChild(), note);
  ASSERT_EQ(root.removeChild(note), S_OK);
  // The replaced option moves under the letter option: it stays usable after its removal.
  ASSERT_EQ(letter.appendChild(option), S_OK);
  ASSERT_EQ(letter.removeChild(option), S_OK);

  // The source has version before xmlns:psk, but declarations are written first, so the two change
  // places. The encoding is left out of the declaration, and the document text ends with CRLF.
  const std::u16string expected =
      u"<?xml version=\"1.0\"?>\r\n"
      u"<psf:PrintCapabilities xmlns:psf=\"" FW "\" xmlns:xsi=\"" XSI "\" xmlns:xsd=\"" XSD "\" xmlns:psk=\"" KW
      "\" version=\"1\"><psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:NorthAmericaLetter\"/>"
      u"</psf:Feature></psf:PrintCapabilities>\r\n";
  EXPECT_EQ(ToUtf8(d.xml()), ToUtf8(expected));
  // Outside the tree no ancestor declares anything, so the node's own text declares what its names
  // use: psf and xsi. psk and xsd occur only in values and are not added.
  EXPECT_EQ(ToUtf8(option.xml()),
            "<psf:Option xmlns:psf=\"" FW "\" xmlns:xsi=\"" XSI
            "\" name=\"psk:ISOA4\"><psf:ScoredProperty name=\"psk:MediaSizeWidth\">"
            "<psf:Value xsi:type=\"xsd:integer\">210000</psf:Value></psf:ScoredProperty></psf:Option>");

  // Put the option back: its names bind to the declarations already in scope.
  ASSERT_EQ(feature.appendChild(option), S_OK);
  EXPECT_EQ(ToUtf8(option.xml()),
            "<psf:Option name=\"psk:ISOA4\"><psf:ScoredProperty name=\"psk:MediaSizeWidth\">"
            "<psf:Value xsi:type=\"xsd:integer\">210000</psf:Value></psf:ScoredProperty></psf:Option>");
  Node found;
  ASSERT_EQ(d.selectSingleNode(u"//psf:Option[@name='psk:ISOA4']//psf:Value[@xsi:type='xsd:integer']", &found), S_OK);
  // Being moved, removed and put back has not replaced the node: the first handle and the query
  // result are equal.
  EXPECT_EQ(found, value);

  // Copies: a deep one with its subtree, a shallow one with the attributes only.
  Node deep = feature.cloneNode(true), shallow = feature.cloneNode(false);
  ASSERT_TRUE(deep && shallow);
  EXPECT_FALSE(deep.parentNode());
  EXPECT_EQ(shallow.childNodes().length(), 0);
  ASSERT_EQ(root.appendChild(shallow), S_OK);
  ASSERT_EQ(shallow.appendChild(deep), S_OK);
  // The original option's text can stand for its copy here, because both sit under the root's
  // declarations and so write none of their own.
  EXPECT_EQ(ToUtf8(shallow.xml()),
            "<psf:Feature name=\"psk:PageMediaSize\"><psf:Feature name=\"psk:PageMediaSize\">"
            "<psf:Option name=\"psk:NorthAmericaLetter\"/>" +
                ToUtf8(option.xml()) + "</psf:Feature></psf:Feature>");
  ASSERT_EQ(root.removeChild(shallow), S_OK);

  // Text out, text back in, and through a file.
  Document again = Load(d.xml());
  EXPECT_EQ(again.xml(), d.xml());
  ASSERT_EQ(d.save(u"C:\\Users\\tester\\caps.xml"), S_OK);
  // The saved file names its encoding and breaks the line with LF, unlike xml(). Searching with
  // rfind from position 0 matches only at the very start of the file.
  EXPECT_EQ(ReadFile("drive_c/Users/tester/caps.xml").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  Document loaded = Document::Create(DomVersion::V6);
  // The letter case differs from the saved path on purpose: the look-up has to ignore it.
  ASSERT_EQ(loaded.load(u"c:\\users\\TESTER\\CAPS.XML"), S_OK);
  EXPECT_EQ(loaded.xml(), d.xml());
  // Saving does not create folders; the failure comes back as a Win32 code wrapped in an HRESULT.
  EXPECT_EQ(d.save(u"C:\\no\\such\\folder\\x.xml"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

TEST_F(XmlDom, InsertionsTheTreeCannotHoldAreRefused) {
  Document d = Load(u"<a><b><c/></b></a>");
  Document other = Load(u"<z/>");
  Node a = d.documentElement(), b = a.firstChild(), c = b.firstChild();
  EXPECT_EQ(c.appendChild(a), E_INVALIDARG);  // an ancestor under its descendant
  EXPECT_EQ(b.appendChild(b), E_INVALIDARG);
  EXPECT_EQ(a.appendChild(other.documentElement()), E_INVALIDARG);
  EXPECT_EQ(d.appendChild(d.createElement(u"second")), E_FAIL);  // one document element
  EXPECT_EQ(d.appendChild(d.createTextNode(u"t")), E_FAIL);
  // The element a has no attributes, so item(0) is past the end and a null node is what gets
  // passed.
  EXPECT_EQ(a.appendChild(a.attributes().item(0)), E_INVALIDARG);
  EXPECT_EQ(a.removeChild(c), E_INVALIDARG);  // not a child of a
  // The reference node must be a child of the node called on, and b is the parent of c.
  EXPECT_EQ(c.insertBefore(d.createElement(u"x"), b), E_INVALIDARG);
  // A name may not begin with a digit. Creation has no HRESULT to return, so a null node reports
  // the refusal.
  Node bad = d.createElement(u"1bad");
  EXPECT_FALSE(bad);
  EXPECT_EQ(a.setAttribute(u"bad name", u"v"), E_INVALIDARG);
  // Nothing changed.
  EXPECT_EQ(ToUtf8(a.xml()), "<a><b><c/></b></a>");
  // The xml of a document ends with CRLF, while that of a single element, as above, does not.
  EXPECT_EQ(ToUtf8(other.xml()), "<z/>\r\n");
}

TEST_F(XmlDom, NodesOutliveTheirDocumentHandleAndReloads) {
  Node removed, kept;
  {
    Document d = Load(u"<a><b>one</b><c>two</c></a>");
    kept = d.documentElement().lastChild();
    ASSERT_EQ(d.documentElement().removeChild(d.documentElement().firstChild(), &removed), S_OK);
    // A reload replaces the tree; handles to the old one still read it.
    ASSERT_EQ(d.loadXML(u"<new/>"), S_OK);
    EXPECT_EQ(ToUtf8(d.xml()), "<new/>\r\n");
    // kept belongs to the tree from before the reload, so the new tree refuses it although the
    // Document object is the same.
    EXPECT_EQ(d.documentElement().appendChild(kept), E_INVALIDARG);
  }
  EXPECT_EQ(removed.text(), u"one");
  EXPECT_EQ(kept.text(), u"two");
  EXPECT_EQ(kept.parentNode().nodeName(), u"a");
  // The handle d is gone by now, yet the old node still leads to its document, and that document
  // shows the reloaded tree rather than the node's own.
  EXPECT_EQ(ToUtf8(kept.ownerDocument().documentElement().nodeName()), "new");
  // A node whose children were replaced by a text keeps the old children alive.
  Document d = Load(u"<a><b>x</b></a>");
  Node b = d.documentElement().firstChild();
  ASSERT_EQ(d.documentElement().put_text(u"a<b&c"), S_OK);
  EXPECT_EQ(b.text(), u"x");
  // put_text takes plain characters and parses no markup. Escaping happens only on serialising, so
  // text() gives back the original string.
  EXPECT_EQ(ToUtf8(d.documentElement().xml()), "<a>a&lt;b&amp;c</a>");
  EXPECT_EQ(d.documentElement().text(), u"a<b&c");
}

TEST_F(XmlDom, WalksNamesTextAndWhiteSpace) {
  const char16_t text[] =
      u"<Settings>\n  <!-- options -->\n  <Group>\n    <Opt a='3' b='4'> 1<Sub>2</Sub></Opt>\n  </Group>\n"
      u"  <Opt/>\n  <Keep xml:space='preserve'>  </Keep>\n</Settings>";
  Document d = Document::Create(DomVersion::V3);
  ASSERT_EQ(d.loadXML(text), S_OK);
  Node root = d.documentElement();
  // White space only text is dropped, except under xml:space="preserve".
  std::vector<std::u16string> names;
  for (Node n = root.firstChild(); n; n = n.nextSibling()) names.push_back(n.nodeName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"#comment", u"Group", u"Opt", u"Keep"}));
  EXPECT_EQ(root.childNodes().item(0).nodeType(), NodeType::Comment);
  EXPECT_EQ(root.lastChild().text(), u"  ");
  EXPECT_EQ(root.lastChild().previousSibling().nodeName(), u"Opt");
  NodeList opts = root.getElementsByTagName(u"Opt");
  ASSERT_EQ(opts.length(), 2);
  // The blank before the 1 stays because that text is not white space alone: " 1" and the 2 from
  // Sub join to " 12".
  EXPECT_EQ(opts.item(0).text(), u" 12");  // the text of every descendant, comments left out
  EXPECT_EQ(opts.item(0).firstChild().nodeName(), u"#text");
  EXPECT_EQ(opts.item(0).attributes().length(), 2);
  EXPECT_EQ(d.getElementsByTagName(u"Settings").length(), 1);
  // Only descendants are searched. The document finds Settings below itself, while the root does
  // not count itself; its five under * are Group, Opt, Sub, Opt and Keep.
  EXPECT_EQ(root.getElementsByTagName(u"Settings").length(), 0);
  EXPECT_EQ(root.getElementsByTagName(u"*").length(), 5);
  EXPECT_EQ(root.parentNode(), static_cast<Node>(d));
  EXPECT_EQ(d.nodeType(), NodeType::Document);
  EXPECT_EQ(d.nodeName(), u"#document");
  EXPECT_FALSE(opts.item(1).hasChildNodes());
  // Item by index from all matches, as the box readers do.
  NodeList list;
  ASSERT_EQ(d.selectNodes(u"Settings/Group/Opt | Settings/Opt", &list), S_OK);
  EXPECT_EQ(list.length(), 2);
  EXPECT_FALSE(list.item(2));
  EXPECT_NE(static_cast<Node>(d), static_cast<Node>(Document::Create(DomVersion::V3)));
  EXPECT_NE(static_cast<Node>(d), Node());
  // A text keeps its characters whatever encoding its declaration names, and writes them as
  // they are.
  ASSERT_EQ(d.loadXML(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a t='\u00e9'>\u00e9\u65e5</a>"), S_OK);
  EXPECT_EQ(d.documentElement().text(), u"\u00e9\u65e5");
  EXPECT_EQ(d.xml(), u"<?xml version=\"1.0\"?>\r\n<a t=\"\u00e9\">\u00e9\u65e5</a>\r\n");
  // With preserveWhiteSpace the blanks stay.
  Document keep = Document::Create(DomVersion::V3);
  // Has to be set before loadXML, since it decides which text nodes the parse keeps.
  keep.put_preserveWhiteSpace(true);
  ASSERT_EQ(keep.loadXML(text), S_OK);
  EXPECT_EQ(keep.documentElement().firstChild().nodeName(), u"#text");
}

TEST_F(XmlDom, VersionsDifferInSelectionLanguageAndDtd) {
  // xsl_pattern is the result of switching to XSLPattern, which version 6 refuses. prohibit_dtd is
  // text because getProperty hands out strings, even for a property that can be set with a bool.
  struct Case {
    DomVersion v;
    const char16_t* language;
    HRESULT xsl_pattern;
    const char16_t* prohibit_dtd;
  } cases[] = {{DomVersion::V3, u"XSLPattern", S_OK, u"false"}, {DomVersion::V6, u"XPath", E_FAIL, u"true"}};
  for (const auto& c : cases) {
    Document d = Document::Create(c.v);
    std::u16string v;
    ASSERT_EQ(d.getProperty(u"SelectionLanguage", &v), S_OK);
    EXPECT_EQ(v, c.language);
    ASSERT_EQ(d.getProperty(u"ProhibitDTD", &v), S_OK);
    EXPECT_EQ(v, c.prohibit_dtd);
    EXPECT_EQ(d.setProperty(u"SelectionLanguage", u"XSLPattern"), c.xsl_pattern);
    // Both versions accept XPath, so the query at the end runs in the same language for each.
    EXPECT_EQ(d.setProperty(u"SelectionLanguage", u"XPath"), S_OK);
    // An unknown property name gives E_INVALIDARG, distinct from the E_FAIL for a known property
    // with a value the version does not support.
    EXPECT_EQ(d.setProperty(u"NoSuchProperty", u"1"), E_INVALIDARG);
    EXPECT_TRUE(d.async());
    // Loading is synchronous either way.
    EXPECT_EQ(d.loadXML(u"<BoxNwLib><Message><Result>0</Result></Message></BoxNwLib>"), S_OK);
    Node r;
    EXPECT_EQ(d.selectSingleNode(u"BoxNwLib/Message/Result", &r), S_OK);
    EXPECT_EQ(r.text(), u"0");
  }
}

}  // namespace
