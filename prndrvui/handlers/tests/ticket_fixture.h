// Print tickets of the handler tests: the fixture files, tickets carrying a device-mode
// snapshot, and XPath reads under a given namespace list.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "plat/unicode.h"
#include "plat/xmldom.h"
#include "prndriver/devmode.h"
#include "prnhandlers/snapshot.h"

namespace tickettest {

// A fixture ticket of tests/data/tickets.
inline plat::xml::Document TicketFile(const char* name) {
  std::ifstream in(std::string(HANDLERS_TEST_DATA) + "/tickets/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  plat::xml::Document d = plat::xml::Document::Create(plat::xml::DomVersion::V6);
  EXPECT_EQ(S_OK, d.loadXML(plat::FromUtf8(s.str()))) << name;
  return d;
}

// A ticket declaring `declarations` that holds only the snapshot of `dm`.
inline plat::xml::Document SnapshotTicket(const std::u16string& declarations, const DevmodeBuffer& dm) {
  const std::string text = Base64Encode(dm.bytes.data(), kDevmodeSize);
  plat::xml::Document d = plat::xml::Document::Create(plat::xml::DomVersion::V6);
  EXPECT_EQ(S_OK, d.loadXML(u"<psf:PrintTicket " + declarations +
                            u"><psf:ParameterInit name='vrel:PageDevmodeSnapshot'><psf:Value>" +
                            std::u16string(text.begin(), text.end()) +
                            u"</psf:Value></psf:ParameterInit></psf:PrintTicket>"));
  return d;
}

// The text of the first node an expression selects ("<none>" without one), and the number of
// nodes it selects, with `declarations` as the selection namespaces.
inline std::u16string At(plat::xml::Document d, const std::u16string& declarations, std::u16string_view xpath) {
  d.setProperty(u"SelectionNamespaces", declarations);
  plat::xml::Node n;
  return d.selectSingleNode(xpath, &n) == S_OK ? n.text() : u"<none>";
}
inline int Count(plat::xml::Document d, const std::u16string& declarations, std::u16string_view xpath) {
  d.setProperty(u"SelectionNamespaces", declarations);
  plat::xml::NodeList list;
  return d.selectNodes(xpath, &list) == S_OK ? list.length() : 0;
}

}  // namespace tickettest
