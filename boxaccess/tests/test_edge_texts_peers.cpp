// The loaded box access library's exports that take text, with texts at the edges (0 to 65,536
// bytes, double-byte text of code page 932 cut at every position, line breaks and separators)
// against the simulated device: passwords, page paths, output paths and the PDF creator. Each
// answers one of its results, writes nothing past the caller's record and makes no file whose
// path is MAX_PATH or longer.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <mfptest/edge_texts.h>
#include <mfptest/libraries.h>
#include <plat/imaging.h>

#include <boxservice/pages.h>

#include "box_fixture.h"
#include "file_checks.h"

namespace {

using mfptest::EdgeTexts;
using mfptest::GuardedBuffer;

using OpenFn = DWORD (*)(BoxConnection*);
using BoxPropertyFn = DWORD (*)(BoxConnection*, DWORD, const char*, BoxProperty*);
using CollectionFn = HGLOBAL (*)(BoxConnection*, DWORD, const char*, DWORD, int*, BoxCollectionItem**);
using EngineFn = DWORD (*)(BoxConnection*, const char*, BoxEngineInfo*);
using DocumentFn = DWORD (*)(BoxConnection*, DWORD, const char*, DWORD, DWORD, BoxCollectionItem*);
using PageRawFn = HGLOBAL (*)(BoxConnection*, PageProperty*, HANDLE, HANDLE, DWORD*);
using ThumbnailFn = HGLOBAL (*)(BoxConnection*, PageProperty*);
using CreateFn = DWORD (*)(const char*, int, OutputFile*);
using AddPdfFn = DWORD (*)(HGLOBAL, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, OutputFile*, int, const char*);
using AddTiffFn = DWORD (*)(HGLOBAL, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, OutputFile*, int);
using JpegFn = DWORD (*)(HGLOBAL, const char*, DWORD, int);
using DownloadFn = DWORD (*)(BoxConnection*, DownloadRequest*, HANDLE, HANDLE, DWORD*, const char*);

template <std::size_t N>
void Fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A record of type T at its exact size with a guard after it.
template <class T>
struct Guarded {
  GuardedBuffer buffer{sizeof(T), 0};
  T* get() { return reinterpret_cast<T*>(buffer.data()); }
  bool Overrun() const { return buffer.Overrun(); }
};

// A path in C:\o\ of the text's length ("C:\o\" and the rest of the text; a shorter text is
// the file's whole name); none for the empty text.
std::string PathOf(const std::string& text) {
  if (text.empty()) return text;
  return "C:\\o\\" + (text.size() > 5 ? text.substr(5) : text);
}

bool PlainAscii(const std::string& label) { return label.rfind("ascii ", 0) == 0; }

class BoxEdgeTexts : public boxtest::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    std::filesystem::create_directories(Host("drive_c/o"));
    lib_ = std::make_unique<mfptest::LoadedLibrary>("boxaccess");
  }
  void TearDown() override {
    lib_.reset();
    BoxTest::TearDown();
  }
  // The connection to the simulated device through the loaded library.
  void Connect(const std::string& profile = boxtest::SampleProfile()) {
    StartDevice(profile);
    std::memset(&c_, 0, sizeof c_);
    std::strcpy(c_.host, boxtest::kDevice);
    c_.currentPort = 8080;
    ASSERT_EQ(0u, lib_->Fn<OpenFn>("kvBoxOpenConnection")(&c_));
  }
  std::unique_ptr<mfptest::LoadedLibrary> lib_;
};

// Box 2's password is "12345": no edge text opens it, and none is written past its record.
TEST_F(BoxEdgeTexts, PasswordsOfEveryLength) {
  Connect();
  auto property = lib_->Fn<BoxPropertyFn>("kvBoxGetBoxProperty");
  auto collection = lib_->Fn<CollectionFn>("kvBoxGetCollection");
  auto engine = lib_->Fn<EngineFn>("kvBoxGetEngineInfo");
  auto document = lib_->Fn<DocumentFn>("kvBoxGetDocumentProperty");
  ASSERT_TRUE(property && collection && engine && document);
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    const char* password = text.bytes.c_str();
    Guarded<BoxProperty> box;
    EXPECT_NE(0u, property(&c_, 2, password, box.get()));
    EXPECT_FALSE(box.Overrun());
    int count = -1;
    BoxCollectionItem* items = nullptr;
    EXPECT_EQ(nullptr, collection(&c_, 2, password, 0, &count, &items));
    EXPECT_EQ(nullptr, items);
    // Box 1 is open: a password the library can send reads document 42, a longer one is refused.
    Guarded<BoxCollectionItem> item;
    const DWORD r = document(&c_, 1, password, 0, 42, item.get());
    EXPECT_EQ(text.bytes.size() > 20 ? 1327u : 0u, r);
    EXPECT_FALSE(item.Overrun());
    if (r == 0) {
      EXPECT_STREQ("Report", item.get()->name);
    }
    Guarded<BoxEngineInfo> info;
    const DWORD e = engine(&c_, password, info.get());
    EXPECT_FALSE(info.Overrun());
    if (e == 0) {
      EXPECT_TRUE(std::memchr(info.get()->engineVersion, 0, sizeof info.get()->engineVersion));
      EXPECT_TRUE(std::memchr(info.get()->macAddress, 0, sizeof info.get()->macAddress));
    }
  }
}

// The caller's page record names the page's files on the device: any text in its fields asks
// for a file the device does not have.
TEST_F(BoxEdgeTexts, PagePathsOfEveryLength) {
  Connect();
  auto raw = lib_->Fn<PageRawFn>("kvBoxGetPageRaw");
  auto thumbnail = lib_->Fn<ThumbnailFn>("kvBoxGetThumbnailBmp");
  ASSERT_TRUE(raw && thumbnail);
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    Guarded<PageProperty> page;
    page.get()->pageNumber = 1;
    page.get()->fileFormatKind = 6;
    page.get()->width = 64, page.get()->height = 48;
    Fill(page.get()->imageFilePath, text.bytes);
    Fill(page.get()->thumbnailPath, text.bytes);
    Fill(page.get()->decodePath, text.bytes);
    DWORD percent = 0;
    HGLOBAL h = raw(&c_, page.get(), nullptr, nullptr, &percent);
    if (h) GlobalFree(h);
    h = thumbnail(&c_, page.get());
    if (h) GlobalFree(h);
    EXPECT_FALSE(page.Overrun());
    EXPECT_LE(percent, 100u);
  }
}

// Output paths and creators of every length: a path of MAX_PATH or more is refused, a shorter
// one of plain letters is written whole, and the creator goes into the file as it may.
TEST_F(BoxEdgeTexts, WritersWithEveryPathAndCreator) {
  auto create_pdf = lib_->Fn<CreateFn>("kvCreatePDFFile");
  auto add_pdf = lib_->Fn<AddPdfFn>("kvAddPageToPDF");
  auto create_tiff = lib_->Fn<CreateFn>("kvCreateTiffFile");
  auto add_tiff = lib_->Fn<AddTiffFn>("kvAddPageToTiff");
  auto jpeg = lib_->Fn<JpegFn>("kvSaveBmpToJpeg");
  ASSERT_TRUE(create_pdf && add_pdf && create_tiff && add_tiff && jpeg);
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    const std::string path = PathOf(text.bytes);
    // Letters only in a path short enough are written; MAX_PATH or more never. The other texts
    // may or may not make a file name.
    const bool writable = PlainAscii(text.label) && !path.empty() && path.size() < MAX_PATH;
    const bool refused = path.empty() || path.size() >= MAX_PATH;
    const auto Expect = [&](DWORD r) {
      if (writable) {
        EXPECT_EQ(0u, r);
      }
      if (refused) {
        EXPECT_NE(0u, r);
      }
    };
    OutputFile out{};
    DWORD r = create_pdf(path.c_str(), 1, &out);
    Expect(r);
    if (r == 0) {
      EXPECT_EQ(0u,
                add_pdf(plat::imaging::CreateDib(64, 48, 1), 99, 200, 200, 48, 64, 50, &out, 1, text.bytes.c_str()));
      EXPECT_EQ(nullptr, out.file);
    }
    OutputFile tiff{};
    r = create_tiff(path.c_str(), 1, &tiff);
    Expect(r);
    if (r == 0) {
      EXPECT_EQ(0u, add_tiff(plat::imaging::CreateDib(64, 48, 1), 99, 200, 200, 48, 64, 50, &tiff, 1));
      EXPECT_EQ(nullptr, tiff.file);
    }
    HGLOBAL dib = plat::imaging::CreateDib(16, 16, 24);
    r = jpeg(dib, path.c_str(), 50, 1);
    Expect(r);
    GlobalFree(dib);
  }
  // A PDF with every creator, then the file is whole.
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    OutputFile out{};
    ASSERT_EQ(0u, create_pdf("C:\\o\\creator.pdf", 1, &out));
    const DWORD r = add_pdf(plat::imaging::CreateDib(64, 48, 1), 99, 200, 200, 48, 64, 50, &out, 1, text.bytes.c_str());
    if (text.bytes.empty()) {
      // No creator is refused and the file left open: the caller ends it with no page.
      EXPECT_EQ(DWORD{ERROR_INVALID_PARAMETER}, r);
      EXPECT_EQ(995u, add_pdf(nullptr, 99, 200, 200, 48, 64, 50, &out, 1, "tests"));
      continue;
    }
    EXPECT_EQ(0u, r);
    const auto check =
        boxtest::Tool({"qpdf", "--check", Host("drive_c/o/creator.pdf").string()}, Host("drive_c/o/creator.pdf"));
    EXPECT_EQ(0, check.exit_code) << check.out << check.err;
  }
}

// The download request's fixed fields filled to their ends (the password's 8 bytes without a
// terminator, the output path's 260) and every creator.
TEST_F(BoxEdgeTexts, DownloadRequestsFilledToTheirEnds) {
  // Box 1's document 50: one group 4 page.
  const std::string page = boxservice::G4Bars(64, 48);
  Connect(R"({"version": "V1.0", "session_id": 7, "boxes": [{"no": 1, "name": "Scans", "documents": [{"id": 50,
      "name": "Pages", "pages": [{"no": 1, "size": )" +
          std::to_string(page.size()) + R"(, "path": "/g4.raw", "format": 9, "color": 1, "source": 2,
      "mres": 2000, "sres": 2000, "mlen": 64, "slen": 48, "decode": "", "thumb": "/thumb.jpg"}]}]}]})");
  std::filesystem::create_directories(service_->dir() / "files");
  std::ofstream(service_->dir() / "files" / "g4.raw", std::ios::binary) << page;
  auto download = lib_->Fn<DownloadFn>("kvBoxDownloadDocument");
  ASSERT_TRUE(download);
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    Guarded<DownloadRequest> request;
    DownloadRequest* q = request.get();
    q->box = 1;
    q->document = 50;
    q->outputKind = 4;
    std::memset(q->password, 'p', sizeof q->password);
    std::memcpy(q->password, text.bytes.data(), std::min(text.bytes.size(), sizeof q->password));
    const std::string path = PathOf(text.bytes);
    std::memset(q->outputPath, 'o', sizeof q->outputPath);
    std::memcpy(q->outputPath, path.data(), std::min(path.size(), sizeof q->outputPath));
    if (path.size() < sizeof q->outputPath) q->outputPath[path.size()] = '\0';
    DWORD percent = 0;
    const DWORD r = download(&c_, q, nullptr, nullptr, &percent, text.bytes.c_str());
    EXPECT_FALSE(request.Overrun());
    EXPECT_LE(percent, 100u);
    // Box 1 has no password, so only the path decides.
    if (path.empty() || path.size() >= MAX_PATH) {
      EXPECT_NE(0u, r);
    } else if (PlainAscii(text.label)) {
      EXPECT_EQ(0u, r);
    }
  }
  // The document's own download still works after them.
  Guarded<DownloadRequest> request;
  request.get()->box = 1, request.get()->document = 50, request.get()->outputKind = 4;
  std::strcpy(request.get()->outputPath, "C:\\o\\whole.pdf");
  EXPECT_EQ(0u, download(&c_, request.get(), nullptr, nullptr, nullptr, "tests"));
  boxtest::CheckPdf(Host("drive_c/o/whole.pdf"));
}

}  // namespace
