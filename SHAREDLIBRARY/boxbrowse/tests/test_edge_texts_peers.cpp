// The box browser's texts at the edges (0 to 65,536 bytes, double-byte text of code page 932
// cut at every position, line breaks and separators): the document and folder names it hands
// to its hosts, the settings it stores and reads back, and box passwords against the simulated
// device. The library's exports take no text of their own; the loaded library hands over
// empty names before any run.
#include <mfptest/edge_texts.h>
#include <mfptest/libraries.h>

#include <win/memoryapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_fixture.h"
#include "boxbrowse/backend.h"
#include "boxbrowse/exports.h"

namespace {

using mfptest::EdgeTexts;
using NamesFn = DWORD (*)(char**, char**);

class BrowserEdgeTexts : public boxtest::BrowserTest {
 protected:
  void TearDown() override {
    g_strDocumentName.clear();
    g_strFolderName.clear();
    BrowserTest::TearDown();
  }
};

TEST_F(BrowserEdgeTexts, HandedOverNamesAreWholeCopies) {
  {
    mfptest::LoadedLibrary lib("boxbrowse");
    auto names = lib.Fn<NamesFn>("fnSHLIBGetDocAndFolderName");
    ASSERT_NE(nullptr, names);
    char *document = nullptr, *folder = nullptr;
    ASSERT_EQ(1u, names(&document, &folder));
    EXPECT_STREQ("", document);
    EXPECT_STREQ("", folder);
    HeapFree(GetProcessHeap(), 0, document);
    HeapFree(GetProcessHeap(), 0, folder);
  }
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    g_strDocumentName = text.bytes;
    g_strFolderName = text.bytes + "F";
    char *document = nullptr, *folder = nullptr;
    ASSERT_EQ(1u, fnSHLIBGetDocAndFolderName(&document, &folder));
    EXPECT_EQ(text.bytes, std::string(document));
    EXPECT_EQ(text.bytes + "F", std::string(folder));
    HeapFree(GetProcessHeap(), 0, document);
    HeapFree(GetProcessHeap(), 0, folder);
  }
}

// Every text as the key, the value's name and the value: stored and read back as it was when
// the registry takes it, refused with a code otherwise.
TEST_F(BrowserEdgeTexts, SettingsOfEveryText) {
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    const bool ascii = text.label.rfind("ascii ", 0) == 0;
    const std::string key = "Software\\EdgeTest\\" + text.bytes;
    auto* v = new SettingValue;
    v->name = strdup(text.bytes.c_str());
    v->value = reinterpret_cast<std::uintptr_t>(strdup(text.bytes.c_str()));
    v->kind = 1;
    backend_->QueueSetting(v);
    CSHLIBException written;
    const BOOL stored = backend_->WriteSettings(key.c_str(), &written);
    EXPECT_EQ(stored != 0, written.GetCode() == 0) << written.GetCode();
    SettingValue back;
    back.name = strdup(text.bytes.c_str());
    CSHLIBException read;
    const BOOL got = backend_->ReadSetting(key.c_str(), &back, &read);
    EXPECT_EQ(got != 0, read.GetCode() == 0) << read.GetCode();
    if (stored && got) {
      EXPECT_EQ(1u, back.kind);
      if (ascii) {
        EXPECT_EQ(text.bytes, std::string(reinterpret_cast<const char*>(back.value)));
      }
    }
    if (ascii && text.bytes.size() < 255) {
      EXPECT_TRUE(stored && got) << "a short plain name is a key and a value name";
    }
    std::free(back.name);
    if (back.kind == 1) std::free(reinterpret_cast<char*>(back.value));
    CSHLIBException deleted;
    backend_->DeleteSettingsKey(key.c_str(), &deleted);
  }
}

// Box 2 opens with "12345" only.
TEST_F(BrowserEdgeTexts, BoxPasswordsOfEveryLength) {
  StartDevice();
  CSHLIBException e;
  ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e)) << e.GetCode();
  for (const auto& text : EdgeTexts()) {
    SCOPED_TRACE(text.label);
    CSHLIBException error;
    EXPECT_FALSE(backend_->CheckBoxAccess(2, text.bytes.c_str(), &error));
    EXPECT_NE(0u, error.GetCode());
  }
  CSHLIBException error;
  EXPECT_TRUE(backend_->CheckBoxAccess(2, "12345", &error)) << error.GetCode();
}

}  // namespace
