/*
 * Loads an XML settings file through the DOM wrapper and turns the text of an element or attribute
 * into an integer. OpenXmlFile stores a path in g_path; GetXmlVal and GetXmlAttrVal then build a
 * CXml on that path, ask it for one number and destroy it, so no DOM state outlives a call. The
 * path is what the calls share, so OpenXmlFile has to come first. Inside CXml a lookup resets its
 * result member and overwrites it at each match, which is how the last match wins.
 */
#include "xmlvalue/xmlvalue.h"

#include <algorithm>
#include <cstring>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"

namespace xmlvalue {

namespace {

// The remembered path: 260 characters with the terminator, cleared before each copy.
char16_t g_path[260];

// Null is turned into an empty text here, before plat::FromAnsi could see it.
std::u16string FromAnsiText(const char* s) { return s ? plat::FromAnsi(s) : std::u16string(); }

}  // namespace

int32_t ParseInteger(std::u16string_view text) {
  std::size_t i = 0;
  auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < text.size() && space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // The cap is 2147483648, one above INT32_MAX, so that "-2147483648" survives the negation; the
    // clamp below brings a positive value down to 2147483647.
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;  // saturate, never overflow
  }
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

CXml::CXml(std::u16string_view path) {
  OutputDebugStringA("In CXml");
  document_ = plat::xml::Document::Create(plat::xml::DomVersion::V3);
  if (!document_) throw XML_Exception{};
  loaded_ = document_.load(path) == S_OK;
  if (loaded_) root_ = document_.documentElement();
  else OutputDebugStringA("Document Loaded UnSuccessFull");
  // Loaded() thus also promises a root element, from which both lookups start.
  if (!root_) loaded_ = false;
  OutputDebugStringA("before SysFreeString");
  OutputDebugStringA("after SysFreeString");
  OutputDebugStringA("Out of CXml");
}

CXml::~CXml() { Release(); }

void CXml::Release() {
  // With the flag cleared, lookups after a Release return 0; a second call, as from the
  // destructor, finds only empty handles.
  loaded_ = false;
  current_ = {};
  matches_ = {};
  root_ = {};
  document_ = {};
}

void CXml::Walk(const plat::xml::Node& node, std::u16string_view option) {
  // Iterative depth-first walk in document order, so that a deeply nested file cannot
  // exhaust the stack.
  std::vector<plat::xml::Node> stack{node};
  while (!stack.empty()) {
    plat::xml::Node n = stack.back();
    stack.pop_back();
    if (n.nodeName() == option) {
      value_ = ParseInteger(n.text());
      continue;
    }
    std::vector<plat::xml::Node> children;
    for (plat::xml::Node c = n.firstChild(); c; c = c.nextSibling()) children.push_back(c);
    // Pushed in reverse so that the first child is popped first: of the children A and B, A ends
    // on top, and a match in B later overwrites one in A.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

int32_t CXml::GetValue(std::u16string_view option) {
  if (!loaded_ || !root_) return 0;
  value_ = 0;
  Walk(root_, option);
  return value_;
}

int32_t CXml::GetAttrValue(std::u16string_view option) {
  if (!loaded_ || !root_) return 0;
  attr_value_ = 0;
  matches_ = root_.getElementsByTagName(option);
  for (const plat::xml::Node& element : matches_) {
    current_ = element;
    // An element without attributes skips this loop and leaves the number of an earlier one in
    // place.
    for (const plat::xml::Node& attribute : current_.attributes()) attr_value_ = ParseInteger(attribute.text());
  }
  return attr_value_;
}

int32_t OpenXmlFile(std::u16string_view path) {
  // The last element stays zero and ends the path even when 259 characters are copied. The new
  // path replaces the old one even if the load below fails.
  std::memset(g_path, 0, sizeof(g_path));
  std::size_t n = std::min<std::size_t>(path.size(), 259);
  std::copy_n(path.data(), n, g_path);
  try {
    CXml reader(g_path);
    return reader.Loaded() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t GetXmlVal(std::u16string_view option) {
  try {
    CXml reader(g_path);
    return reader.Loaded() ? reader.GetValue(option) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t GetXmlAttrVal(std::u16string_view option) {
  try {
    CXml reader(g_path);
    return reader.Loaded() ? reader.GetAttrValue(option) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t OpenXmlFileA(const char* path) { return OpenXmlFile(FromAnsiText(path)); }
int32_t GetXmlValA(const char* group, const char* option) { return GetXmlVal(FromAnsiText(option)); }
int32_t GetXmlAttrValA(const char* option) { return GetXmlAttrVal(FromAnsiText(option)); }

std::u16string RememberedXmlPath() { return std::u16string(plat::U16View(g_path)); }

}  // namespace xmlvalue
