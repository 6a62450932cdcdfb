// The vCard components: the card reader over the versions and encodings other programs write,
// the writer's lines, and the stream and person objects of the built-in module, unregistered
// until its registration entry runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "com/vcard.h"
#include "mfptest/root.h"
#include "plat/codepage.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/cdosys.h"
#include "win/libloaderapi.h"
#include "win/objbase.h"

namespace {

using plat::com::vcard::PersonTexts;
using plat::com::vcard::ReadCard;
using plat::com::vcard::WriteCard;

// Checks the vCard reader and writer as plain functions, then the COM objects built on them. The
// reader turns card bytes and a fallback code page into a person's texts; the writer's output is
// checked for its line folding and order and is read back to the same texts. The object tests
// first run the module's registration entry, since the classes cannot be created without it. They
// then move cards between files, a stream and its person, where Flush is the step that carries the
// stream's bytes over to the person.
TEST(VCardReader, CardsOfEachVersionGiveThePersonsTexts) {
  const struct {
    const char* what;
    // The damaged card is built with an explicit length of 12 because it begins with a zero byte,
    // where a plain C string would end.
    std::string card;
    UINT cp;
    // The texts stand in the order first name, last name, company, work fax, home fax, email,
    // prefix, suffix, file-as. N puts the last name first, so N:Lee;Ann;Marie;Dr.;Jr. gives Ann,
    // Lee, Dr. and Jr., and the middle name is dropped.
    PersonTexts want;
  } cases[] = {
      {"3.0 with groups, TYPE lists and a folded line",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.N:Lee;Ann;Marie;Dr.;Jr.\r\nFN:Ann\r\n  Lee\r\nORG:Acme\\, Inc.;Sales\r\n"
       "TEL;TYPE=HOME,FAX:222\r\nitem2.TEL;TYPE=work;TYPE=fax:111\r\nTEL;TYPE=WORK,VOICE:999\r\n"
       "EMAIL;TYPE=INTERNET:a@x\r\nEMAIL;TYPE=INTERNET,PREF:b@x\r\nEND:VCARD\r\n",
       1252,
       {u"Ann", u"Lee", u"Acme, Inc.", u"111", u"222", u"b@x", u"Dr.", u"Jr.", u"Ann Lee"}},
      {"2.1 with bare types, QUOTED-PRINTABLE and CHARSET=SHIFT_JIS under 932",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;=91=BE=\n=98=59\n"
       "TEL;WORK;FAX:03-1234\nEMAIL;INTERNET:t@x\nEND:VCARD\n",
       932,
       {u"\u592a\u90ce", u"\u5c71\u7530", u"", u"03-1234", u"", u"t@x", u"", u"", u""}},
      {"4.0 with quoted types, PREF and a tel: URI",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ray;Bob;;;\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:+1-555\r\n"
       "EMAIL:c@x\r\nEMAIL;PREF=1:d@x\r\nEND:VCARD\r\n",
       1252,
       {u"Bob", u"Ray", u"", u"+1-555", u"", u"d@x", u"", u"", u""}},
      {"the first card only, escapes in texts, an agent's card inside",
       "BEGIN:VCARD\nVERSION:3.0\nN:A\\;B;C\\nD;;;\nFN:x\\\\y\nAGENT:\nBEGIN:VCARD\nN:Agent;;;;\nEND:VCARD\n"
       "BEGIN:VCARD\nN:Second;;;;\nEND:VCARD\n",
       1252,
       {u"C\r\nD", u"A;B", u"", u"", u"", u"", u"", u"", u"x\\y"}},
      {"no UTF-8: the ANSI code page",
       "BEGIN:VCARD\nN:M\xfcller;J\xf6rg\nEND:VCARD\n",
       1252,
       {u"J\u00f6rg", u"M\u00fcller", u"", u"", u"", u"", u"", u"", u""}},
      {"valid UTF-8 without CHARSET",
       "BEGIN:VCARD\nN:M\xc3\xbcller;\nEND:VCARD\n",
       1252,
       {u"", u"M\u00fcller", u"", u"", u"", u"", u"", u"", u""}},
      {"no card", "N:Lee;Ann\nEMAIL:a@x\n", 1252, {}},
      {"damaged bytes", std::string("\x00\xff\x1a:;;=\r\r\n \t", 12), 1252, {}},
  };
  // Some results rest on choices between lines. A preferred email wins over an earlier one, so b@x
  // beats a@x, and a work number of type VOICE is no fax. Unfolding removes the line break and one
  // space, so the second space in the first card survives and gives "Ann Lee". The byte FC is not
  // valid UTF-8 there, so that card falls back to code page 1252.
  for (const auto& c : cases) EXPECT_EQ(c.want, ReadCard(c.card, c.cp)) << c.what;
}

// Every line of the card: at most 75 octets, ended by CR LF, never inside a UTF-8 sequence.
void ExpectFoldedLines(const std::string& card) {
  std::size_t at = 0;
  while (at < card.size()) {
    const std::size_t end = card.find("\r\n", at);
    // A fatal failure leaves only this helper; the calling test goes on to its read-back.
    ASSERT_NE(std::string::npos, end) << "a line without CR LF";
    // The CR LF is not counted, but the space that opens a continuation line is, because at then
    // points to that space.
    EXPECT_LE(end - at, 75u);
    // True only when another line follows, so the byte after the CR LF exists.
    if (end < card.size() - 2) {
      const unsigned char next = static_cast<unsigned char>(card[end + 2]);
      if (next == ' ') {
        // A UTF-8 continuation byte has the top bits 10. U+5C71 is E5 B1 B1: a cut before B1 gives
        // B1 & C0 = 80 and fails, while a cut before E5 gives C0 and passes.
        EXPECT_NE(0x80u, static_cast<unsigned char>(card[end + 3]) & 0xC0u) << "cut in a character";
      }
    }
    at = end + 2;
  }
  EXPECT_TRUE(plat::DecodeCodePage(65001, card, true).has_value());
}

TEST(VCardWriter, TheCardReadsBackWholeAtEveryLength) {
  // 74, 75 and 76 lie around the folding limit, 0 gives an empty first name, and the large sizes
  // force many folds in one text.
  for (std::size_t n : {0, 1, 74, 75, 76, 255, 256, 259, 260, 1024, 65536}) {
    PersonTexts p;
    p.first_name = std::u16string(n, u'a');
    p.last_name = std::u16string(n / 2, u'\u5c71') + u"x";  // three octets each, every alignment
    // Separators, a backslash and a line break must all be escaped to come back as text. The tail
    // of zero to six two-octet characters moves the fold by different amounts.
    p.company = u"A;B,C\\D\r\nE:" + std::u16string(n % 7, u'\u00e9');
    p.work_fax = u"+1,234";
    p.home_fax = n ? u"5" : u"";
    p.email = u"a@x";
    p.name_prefix = u"Dr.";
    // The odd lengths add a character outside the basic plane: a surrogate pair in UTF-16 and four
    // octets in the card. Even lengths leave the text empty, and it must read back empty.
    p.file_as = n % 2 ? u"Lee, Ann; \U0001F600" : u"";
    const std::string card = WriteCard(p);
    ExpectFoldedLines(card);
    // 1252 is passed although the card is UTF-8, so the reader must recognize the encoding from
    // the bytes themselves.
    EXPECT_EQ(p, ReadCard(card, 1252)) << n;
  }
}

TEST(VCardWriter, LinesInTheirOrder) {
  PersonTexts p;
  p.first_name = u"Ann";
  p.last_name = u"Lee";
  p.work_fax = u"1";
  p.email = u"a@x";
  // Empty texts produce no FN, ORG or home fax line, while N keeps all five of its parts, empty or
  // not.
  EXPECT_EQ(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nTEL;TYPE=WORK,FAX:1\r\nEMAIL;TYPE=INTERNET:a@x\r\nEND:VCARD\r\n",
      WriteCard(p));
  // The same person gains three texts, which shows where each optional line goes among those
  // already there.
  p.file_as = u"A";
  p.company = u"C";
  p.home_fax = u"2";
  EXPECT_EQ(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nN:Lee;Ann;;;\r\nORG:C\r\nTEL;TYPE=WORK,FAX:1\r\nTEL;TYPE=HOME,FAX:2\r\n"
      "EMAIL;TYPE=INTERNET:a@x\r\nEND:VCARD\r\n",
      WriteCard(p));
}

class VCardObjects : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  void TearDown() override {
    CoUninitialize();
    TestRoot::TearDown();
  }
  // The module's registration entry, as regsvr32 calls it, by an administrator.
  static HRESULT Registration(const char* entry) {
    plat::SetMachineSetting("Administrators", u"tester");
    HMODULE m = LoadLibraryW(u"cdosys.dll");
    if (!m) return E_FAIL;
    // The two failures stay apart: a module that does not load gives E_FAIL, a missing entry
    // E_NOINTERFACE.
    auto f = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m, entry));
    const HRESULT hr = f ? f() : E_NOINTERFACE;
    // The entry has already run and its result is kept, so the module may go; what it registered
    // outlasts this load.
    FreeLibrary(m);
    return hr;
  }
  std::string ReadHost(const std::string& relative) {
    // Binary mode keeps CR LF as written, so the bytes can be compared exactly. A file that cannot
    // be opened reads as an empty string.
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(VCardObjects, TheClassesAreThereOnlyWhileRegistered) {
  IPerson* person = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_Person, nullptr, CLSCTX_INPROC_SERVER, IID_IPerson,
                                                  reinterpret_cast<void**>(&person)));
  ASSERT_EQ(S_OK, Registration("DllRegisterServer"));
  _Stream* stream = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_INPROC_SERVER, IID__Stream,
                                   reinterpret_cast<void**>(&stream)));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Person, nullptr, CLSCTX_INPROC_SERVER, IID_IPerson,
                                   reinterpret_cast<void**>(&person)));
  // Both objects are released before the classes are unregistered, so none is alive when the
  // module's entry runs.
  stream->Release();
  person->Release();
  ASSERT_EQ(S_OK, Registration("DllUnregisterServer"));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_INPROC_SERVER, IID__Stream,
                                                  reinterpret_cast<void**>(&stream)));
}

TEST_F(VCardObjects, APersonsStreamCarriesItsCardBothWays) {
  ASSERT_EQ(S_OK, Registration("DllRegisterServer"));
  IPerson* person = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Person, nullptr, CLSCTX_INPROC_SERVER, IID_IPerson,
                                   reinterpret_cast<void**>(&person)));
  BSTR first = SysAllocString(u"Ann");
  person->put_FirstName(first);
  // A null BSTR counts as an empty string, which is why the saved card has N:;Ann;;; with nothing
  // before the first semicolon.
  person->put_LastName(nullptr);
  _Stream* card = nullptr;
  ASSERT_EQ(S_OK, person->GetVCardStream(&card));
  BSTR out = SysAllocString(u"C:\\Users\\tester\\out.vcf");
  EXPECT_EQ(S_OK, card->SaveToFile(out, adSaveCreateNotExist));
  // The first save created the file, so the same option must now refuse it; only the overwrite
  // option replaces it.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), card->SaveToFile(out, adSaveCreateNotExist));
  EXPECT_EQ(S_OK, card->SaveToFile(out, adSaveCreateOverWrite));
  EXPECT_EQ("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Ann;;;\r\nEND:VCARD\r\n", ReadHost("drive_c/Users/tester/out.vcf"));

  // A file loaded and flushed sets the person; the stream's own bytes do not change the
  // person until then.
  std::ofstream(Host("drive_c/Users/tester/in.vcf"), std::ios::binary)
      << "BEGIN:VCARD\r\nN:Ray;Bob\r\nEMAIL:b@x\r\nEND:VCARD\r\n";
  BSTR in = SysAllocString(u"C:\\Users\\tester\\in.vcf");
  EXPECT_EQ(S_OK, card->LoadFromFile(in));
  BSTR text = nullptr;
  // Each getter hands out a new string that the test must free before text is used again.
  person->get_FirstName(&text);
  EXPECT_EQ(u"Ann", std::u16string(text));
  SysFreeString(text);
  EXPECT_EQ(S_OK, card->Flush());
  person->get_FirstName(&text);
  EXPECT_EQ(u"Bob", std::u16string(text));
  SysFreeString(text);
  person->get_Email(&text);
  EXPECT_EQ(u"b@x", std::u16string(text));
  SysFreeString(text);

  // Files over 1 MiB are refused and leave the stream as it was; a missing file too.
  std::ofstream(Host("drive_c/Users/tester/big.vcf"), std::ios::binary)
      << std::string(plat::com::vcard::kMaxCardFile + 1, 'x');
  BSTR big = SysAllocString(u"C:\\Users\\tester\\big.vcf");
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), card->LoadFromFile(big));
  BSTR missing = SysAllocString(u"C:\\Users\\tester\\none.vcf");
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), card->LoadFromFile(missing));
  // The failed loads must have kept the bytes of in.vcf. Had they emptied the stream, this flush
  // would no longer give the last name Ray.
  EXPECT_EQ(S_OK, card->Flush());
  person->get_LastName(&text);
  EXPECT_EQ(u"Ray", std::u16string(text));
  SysFreeString(text);
  EXPECT_EQ(S_OK, card->Close());
  // A closed stream refuses the load even though the file is there and loaded before.
  EXPECT_EQ(E_UNEXPECTED, card->LoadFromFile(in));
  for (BSTR b : {first, out, in, big, missing}) SysFreeString(b);
  card->Release();
  person->Release();
  // The module may unload only when none of its objects is left, so this also catches a leaked
  // reference between stream and person.
  EXPECT_EQ(S_OK, plat::com::vcard::CdoCanUnloadNow());
}

}  // namespace
