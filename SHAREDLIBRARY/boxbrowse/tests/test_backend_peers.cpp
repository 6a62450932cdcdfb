// The box browser's back end and exports against the simulated device, checked in its
// request log; outcome records and their messages; texts, settings and bitmap files.
#include <afx/afxwin.h>
#include <mfptest/libraries.h>
#include <plat/imaging.h>

#include <win/libloaderapi.h>
#include <win/winreg.h>
#include <win/winresource.h>
#include <win/winuser.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "file_checks.h"
#include "boxbrowse/backend.h"
#include "boxbrowse/exports.h"

namespace {

// Shared base for the tests below: it adds a connected back end and a view of the request log to
// the browser fixture. Tests that must see the unconnected state call StartDevice themselves or
// leave the device out.
class BackEnd : public boxtest::BrowserTest {
 protected:
  // Starts the device with the given profile before opening, since the connection needs something
  // to answer it. The ASSERT ends this helper but not the calling test, so a failed open shows up
  // again in the checks that follow.
  void Connect(const std::string& profile = boxtest::SampleProfile()) {
    StartDevice(profile);
    CSHLIBException e;
    ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e)) << e.GetCode();
  }
  // Returns a fresh copy of the operation names in log order, so an index taken from
  // Requests().size() before a call marks where that call's own operations begin.
  std::vector<std::string> Operations() {
    std::vector<std::string> ops;
    for (auto& r : Requests()) ops.push_back(r.Operation());
    return ops;
  }
};

// Closing without a connection counts as success and sends nothing. After a disconnect answered
// with 503, the close fails, its error code is set, and IsConnected still reports true.
TEST_F(BackEnd, CloseBeforeOpenSendsNothingAndAFailedCloseStaysConnected) {
  StartDevice();
  CSHLIBException e;
  EXPECT_TRUE(backend_->CloseConnection(&e));
  EXPECT_TRUE(Requests().empty());
  ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e));
  EXPECT_EQ(backend_->Connection()->currentPort, static_cast<std::uint32_t>(service_->http_ports()[0]));
  service_->SetFaults(R"([{"match": "boxnwDisconnect", "action": "status", "value": 503, "times": 1}])");
  EXPECT_FALSE(backend_->CloseConnection(&e));
  EXPECT_NE(e.GetCode(), 0u);
  EXPECT_TRUE(backend_->IsConnected());
  // The library closed its record with the failed disconnect; the next close is tried
  // again and refused by the library without a request.
  size_t sent = Requests().size();
  // The count taken just before shows that code 87 comes from the local refusal and not from
  // another answer of the device.
  EXPECT_FALSE(backend_->CloseConnection(&e));
  EXPECT_EQ(e.GetCode(), 87u);
  EXPECT_EQ(Requests().size(), sent);
  EXPECT_STREQ(e.SourceFile(), "SHAREDLIBRARY/SHLIBBackEndData");
}

// Document number 0 yields a null list and code 87 with the log unchanged. Document 42 then goes
// through with the same arguments otherwise, which ties the refusal to the number.
TEST_F(BackEnd, DocumentZeroIsRefusedWithoutARequest) {
  Connect();
  size_t sent = Requests().size();
  CSHLIBException e;
  int count = 0;
  EXPECT_EQ(backend_->GetPagePropertyList(0, 0, 1, &e, &count), nullptr);
  EXPECT_EQ(e.GetCode(), 87u);
  EXPECT_EQ(Requests().size(), sent);
  HGLOBAL block = nullptr;
  // The same error record is used again on purpose: it still holds 87 from the refused call and
  // must read 0 after this successful one.
  PageProperty* pages = backend_->GetPagePropertyList(42, 0, 1, &e, &count, &block);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(e.GetCode(), 0u);
  // The list is released through the handle received in the last argument; the pages pointer is
  // not freed separately.
  GlobalFree(block);
}

// Boxes numbered 0, 3 and 0 come back as a complete list of three together with error 1379. A
// caller therefore can't take a valid handle to mean that there was no error, and has to free the
// list in this case too.
TEST_F(BackEnd, TwoBoxesNumberedZeroGive1379WithTheList) {
  Connect(R"({"version": "V1.0", "session_id": 5, "boxes": [
      {"no": 0, "name": "A"}, {"no": 3, "name": "B"}, {"no": 0, "name": "C"}]})");
  CSHLIBException e;
  int count = 0;
  BoxListEntry* list = nullptr;
  HGLOBAL h = backend_->GetBoxList(&count, &list, &e);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(e.GetCode(), 1379u);
  GlobalFree(h);
}

INT_PTR CancelDialog(HWND) { return IDCANCEL; }
INT_PTR RightPassword(HWND) {
  std::strcpy(g_szBoxPassword, "12345");
  return IDOK;
}
INT_PTR WrongPassword(HWND) {
  std::strcpy(g_szBoxPassword, "999");
  return IDOK;
}

// The state separates outcomes that the return value merges: 1 for an accepted password, 2 for a
// cancelled dialog and 3 for a refused password. Cancelling returns 1 just as acceptance does, so
// callers need the state to tell them apart.
TEST_F(BackEnd, AskBoxPasswordStates) {
  Connect();
  int count = 0;
  BoxListEntry* list = nullptr;
  CSHLIBException e;
  HGLOBAL h = backend_->GetBoxList(&count, &list, &e);
  ASSERT_NE(h, nullptr);
  // AskBoxPassword gets no list argument, so the box is chosen through these globals along with
  // the index and number set in the loop. The block behind them must stay allocated until the last
  // case has run.
  g_pBoxEntries = list;
  g_nBoxCount = count;
  struct Case {
    int index;
    BoxPasswordDialogFn dialog;
    int state;
    BOOL result;
    bool request;
    const char* password;  // sent
  } cases[] = {
      {0, CancelDialog, 1, 1, true, ""},  // unprotected: empty password, no dialog
      {1, CancelDialog, 2, 1, false, nullptr},
      {1, RightPassword, 1, 1, true, "12345"},
      {1, WrongPassword, 3, 0, true, "999"},
  };
  for (const auto& k : cases) {
    // Gives the rows distinct labels from index and state: the wrong password for box 1 shows as 1
    // * 10 + 3 = 13.
    SCOPED_TRACE(k.index * 10 + k.state);
    g_nBoxIndex = k.index;
    g_nBoxNumber = list[k.index].boxNumber;
    // Overwrites what the previous round's dialog left in the shared buffer, so that no row starts
    // with an earlier row's password.
    std::strcpy(g_szBoxPassword, "stale");
    g_pfnBoxPasswordDialog = k.dialog;
    size_t sent = Requests().size();
    int state = 0;
    BoxProperty property{};
    EXPECT_EQ(backend_->AskBoxPassword(1, &e, &state, &property), k.result);
    EXPECT_EQ(state, k.state);
    EXPECT_EQ(Requests().size() > sent, k.request);
    // The cancelled row has a null password, which must not reach the string concatenation; it
    // also sent nothing whose query could be examined.
    if (k.request) {
      EXPECT_NE(Last().query.find(std::string("PWD=") + k.password), std::string::npos) << Last().query;
    }
  }
  GlobalFree(h);
}

// For source kinds 0 and 1, an override of -1 leaves the decision to the option, 100 turns
// shrinking on even with the option off, and -100 or 7 turns it off even with the option on. Kinds
// 2 and 3 give 0 even with the option on, and for kind 2 an override of 100 does not change that.
TEST_F(BackEnd, ShrinkFlagFollowsSourceKindOverrideAndOption) {
  struct Case {
    std::uint32_t source;
    int override_value, option;
    DWORD flag;
  } cases[] = {{0, -1, 1, 1}, {1, -1, 0, 0},  {1, 100, 0, 1}, {0, -100, 1, 0},
               {0, 7, 1, 0},  {2, 100, 1, 0}, {2, -1, 1, 0},  {3, -1, 1, 0}};
  for (const auto& k : cases) {
    PageProperty page{};
    page.sourceKind = k.source;
    // Both inputs are set again for each row because they outlive the call; otherwise a row would
    // inherit the override or option of the one before.
    backend_->m_nShrinkOverride = k.override_value;
    g_bShrinkToHalf = k.option;
    EXPECT_EQ(backend_->ShrinkFlagFor(&page), k.flag) << k.source << " " << k.override_value << " " << k.option;
  }
  EXPECT_EQ(CSHLIBBackEndData::QualityOf(1), 100);
  EXPECT_EQ(CSHLIBBackEndData::QualityOf(2), 15);
  EXPECT_EQ(CSHLIBBackEndData::QualityOf(0), 50);
}

// DeletePagesChecked is given the document's properties as read beforehand, and brackets the
// deletion with a lock and an unlock. Taking the log size after that read keeps the property
// request out of the sequence being checked.
TEST_F(BackEnd, DeletePagesCheckedLocksDeletesAndUnlocks) {
  Connect();
  CSHLIBException e;
  BoxCollectionItem expected{};
  ASSERT_TRUE(backend_->GetDocumentProperty(&e, &expected));
  size_t first = Requests().size();
  const std::uint32_t pages[] = {2};
  EXPECT_TRUE(backend_->DeletePagesChecked(1, pages, &e, &expected, 0));
  auto ops = Operations();
  std::vector<std::string> tail(ops.begin() + static_cast<long>(first), ops.end());
  // Guards the access to the second last element below. The unlock must be the final request and
  // the deletion the one before it, while the lock may be followed by further requests.
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(tail.back(), "boxnwUnlockDoc");
  EXPECT_EQ(tail[tail.size() - 2], "boxnwDeletePages");
  EXPECT_EQ(Requests()[Requests().size() - 2].method, "POST");
  EXPECT_NE(std::find(tail.begin(), tail.end(), "boxnwLockDoc"), tail.end());
  EXPECT_NE(Last().query.find("SDF=1"), std::string::npos) << Last().query;
  // A failed unlock is a failure also without an error record.
  service_->SetFaults(R"([{"match": "boxnwUnlockDoc", "action": "status", "value": 503}])");
  // With a null error record the return value is the sole sign of failure. The pages are deleted
  // before the unlock, so false here does not mean that the document is unchanged.
  EXPECT_FALSE(backend_->DeletePagesChecked(1, pages, nullptr, &expected, 1));
  EXPECT_FALSE(backend_->UnlockDocument(42, 0, 0, nullptr));
}

TEST_F(BackEnd, ChosenPagesAreDeletedInOrderAndALostDeviceDeletesNothing) {
  Connect();
  // Each node goes in front of the previous head, so pushing 7, 5, 2 builds the list 2, 5, 7. The
  // request body checked below must follow that list order.
  for (std::uint32_t n : {7u, 5u, 2u}) {
    auto* node = new SelectedPageNode{0, 42, n, static_cast<PageProperty*>(std::calloc(1, sizeof(PageProperty))),
                                      g_pChosenPages};
    g_pChosenPages = node;
  }
  EXPECT_EQ(fnSHLIBDeleteDoc(), 1u);
  EXPECT_NE(Last().body.find("TNP=3&PNO=2,5,7"), std::string::npos) << Last().body;
  // A page fetch that finds the device gone (nothing listens any more).
  service_.reset();
  // A failed fetch reports in two ways: the null result for this page, and
  // g_bTransferConnectionLost, which changes how the later exports behave. The flag is asserted
  // because the rest of the test depends on it.
  EXPECT_EQ(fnSHLIBPageDownLoadingBmp(g_pChosenPages, nullptr, nullptr, nullptr), nullptr);
  ASSERT_EQ(g_bTransferConnectionLost.load(), 1);
  // Nothing is deleted; the unlock and the disconnect are still tried (each failure logged)
  // and count as done.
  ClearFailureLog();
  // With the flag set, the deletion returns 0 and logs no failure, which shows that it stopped
  // before trying the device. The log was emptied first so that the failed fetch can't blur this.
  EXPECT_EQ(fnSHLIBDeleteDoc(), 0u);
  EXPECT_EQ(FailureLog(), "");
  // The unlock returns 1 although the device is gone; its failure can be seen in the log alone. A
  // caller can't read success from this value while the flag is set.
  EXPECT_EQ(fnSHLIBUnLockDocument(0), 1u);
  EXPECT_NE(FailureLog().find("kvBoxUnlockDocument"), std::string::npos) << FailureLog();
  EXPECT_EQ(fnSHLIBCloseConnection(), 1u);
  EXPECT_NE(FailureLog().find("kvBoxCloseConnection"), std::string::npos) << FailureLog();
  // A new browser run clears the flag (its window closed at once: no language library where
  // the scanner source keeps it).
  ASSERT_TRUE(RegisterBrowserWindowClass(AfxGetInstanceHandle()));
  {
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    // The expected message box and dialog are registered before the export is called, because the
    // answers have to be ready when the browser opens them during that call.
    ui.ExpectMessageBox(u"Loading boxlang.dll is failed", IDOK);
    ui.ExpectDialog(4000, [](plat::automation::DialogDriver& d) { d.Click(4020); });
    EXPECT_EQ(fnExportSharedLibrary(1), 0u);
  }
  EXPECT_EQ(g_bTransferConnectionLost.load(), 0);
  // The same call returned 1 while the flag was set. With the flag cleared by the new run, the
  // failed close is reported as 0 again.
  EXPECT_EQ(fnSHLIBCloseConnection(), 0u);
  EXPECT_NE(FailureLog(), "");
}

// Covers what the exports hand over when no browser run has filled the selection: no page list,
// and names that are empty strings instead of null pointers.
TEST_F(BackEnd, HandOverBeforeAnyRun) {
  g_nChosenPageCount = -1;
  // The count of -1 comes out of the unsigned return type as 0xFFFFFFFF, so a caller has to test
  // for that value before using it as a number of pages.
  EXPECT_EQ(fnSHLIBGetTotalPages(), 0xFFFFFFFFu);
  EXPECT_EQ(fnSHLIBGetSelectedPages(), nullptr);
  char *document = nullptr, *folder = nullptr;
  ASSERT_EQ(fnSHLIBGetDocAndFolderName(&document, &folder), 1u);
  EXPECT_STREQ(document, "");
  EXPECT_STREQ(folder, "");
  // Even the empty names are allocated blocks from the process heap, and the caller has to release
  // both.
  HeapFree(GetProcessHeap(), 0, document);
  HeapFree(GetProcessHeap(), 0, folder);
  EXPECT_EQ(fnSHLIBGetLoadLibrary(), backend_->GetLanguageModule());
  EXPECT_NE(fnSHLIBGetLoadLibrary(), nullptr);
}

// Two flags are followed, one in the record and one for the module, first after SetError and then
// after BuildMessage. Building the message can change them: code 11 leaves both at 1 when set but
// drops both to 0 with the message, and 1216 ends with the record at 0 and the module flag back at
// 1.
TEST_F(BackEnd, OutcomeRecordsKeepTheConnectionFlags) {
  struct Case {
    DWORD code;
    int valid_after_set, module_after_set;
    int valid_after_message, module_after_message;
    int text_id;  // 0: empty message
  } cases[] = {
      {0, 1, 1, 1, 1, 0},     {1460, 0, 0, 0, 0, 319},  {11, 1, 1, 0, 0, 337}, {161, 1, 1, 1, 1, 423},
      {1216, 0, 0, 0, 1, 52}, {1605, 0, 0, 0, 0, 501},  {87, 0, 0, 0, 0, 337}, {1260, 0, 0, 0, 0, 0},
      {170, 1, 1, 1, 1, 318}, {12029, 0, 0, 0, 0, 451},
  };
  HMODULE language = backend_->GetLanguageModule();
  ASSERT_NE(language, nullptr);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    CSHLIBException e;
    // The module flag outlives the loop's records, so a row must also recover from the one before.
    // Code 1460 leaves it at 0, and the next row, 11, expects 1 once both errors are set.
    e.SetError(kBackEndSource, 1, 0);
    e.SetError(kBackEndSource, 2, k.code);
    EXPECT_EQ(e.IsConnectionValid(), k.valid_after_set);
    EXPECT_EQ(g_bDeviceConnectionValid.load(), k.module_after_set);
    std::string message = e.BuildMessage();
    EXPECT_EQ(e.IsConnectionValid(), k.valid_after_message);
    EXPECT_EQ(g_bDeviceConnectionValid.load(), k.module_after_message);
    // The message is compared with the language library's own text, so the check holds for
    // whatever wording is loaded. Codes 0 and 1260 have no text and give an empty message.
    EXPECT_EQ(message, k.text_id ? backend_->LoadText(static_cast<UINT>(k.text_id)) : "");
    EXPECT_TRUE(e.IsCode(k.code));
    CSHLIBException copy(e);
    EXPECT_EQ(copy.GetCode(), k.code);
    EXPECT_STREQ(copy.SourceFile(), kBackEndSource);
  }
}

// Removes the fixture's back end first, because it holds the language library loaded. The module
// lookup confirms that the library is really gone before the missing-text behaviour is checked.
TEST_F(BackEnd, WithoutTheLanguageLibraryThereIsNoMessageAndNoModule) {
  backend_.reset();
  g_pBackEnd = nullptr;
  ASSERT_EQ(GetModuleHandleW(u"boxlang.dll"), nullptr);
  CSHLIBException e;
  e.SetError(kBackEndSource, 1, 1460);
  // Set after SetError, since recording 1460 clears the flag. It must still be 1 after
  // BuildMessage, which shows that the message step leaves it alone when no text can be loaded.
  g_bDeviceConnectionValid = 1;
  EXPECT_EQ(e.BuildMessage(), "");
  EXPECT_EQ(g_bDeviceConnectionValid.load(), 1);
  CSHLIBBackEndData none(u"C:\\nowhere\\");
  EXPECT_EQ(none.GetLanguageModule(), nullptr);
  EXPECT_EQ(fnSHLIBGetLoadLibrary(), nullptr);
}

// These fixed texts are compared literally, while the other labels are compared with their own
// text numbers or just with one another. Unknown codes, such as paper 99 and source type 4, give
// empty strings.
TEST_F(BackEnd, TextsOfTheLanguageLibrary) {
  const std::pair<int, const char*> fixed[] = {{182, "Selected Device Name"},
                                               {186, "Last Selected View"},
                                               {310, "Last Selected Device IP Address"},
                                               {364, "Last Selected IP"},
                                               {365, "Last Selected Name"},
                                               {227, "pdf"},
                                               {228, "tif"},
                                               {304, "jpg"},
                                               {280, "."}};
  for (auto [id, text] : fixed) EXPECT_EQ(backend_->LoadText(static_cast<UINT>(id)), text) << id;
  EXPECT_NE(backend_->LoadText(187), backend_->LoadText(188));
  EXPECT_NE(backend_->LoadText(188), backend_->LoadText(256));
  EXPECT_NE(backend_->LoadText(187), backend_->LoadText(256));
  BoxCollectionItem item{};
  // The two sizes lie on either side of the change of unit: 10240000 bytes are 10000 * 1024 and
  // show as 10 of the larger unit, while 9999 * 1024 still shows as 9999 of the smaller one. A
  // null item counts as size 0.
  item.sizeBytes = 10240000;
  EXPECT_EQ(backend_->FormatDocumentSize(&item), "10 " + backend_->LoadText(518));
  item.sizeBytes = 9999 * 1024;
  EXPECT_EQ(backend_->FormatDocumentSize(&item), "9999 " + backend_->LoadText(272));
  EXPECT_EQ(backend_->FormatDocumentSize(nullptr), "0 " + backend_->LoadText(272));
  EXPECT_EQ(backend_->PaperSizeText(99), "");
  const std::pair<DWORD, int> papers[] = {{1, 189},  {4, 192},  {5, 288},  {12, 194}, {21, 195}, {26, 290},
                                          {33, 201}, {41, 202}, {51, 483}, {60, 484}, {66, 490}, {69, 495}};
  for (auto [code, id] : papers) EXPECT_EQ(backend_->PaperSizeText(code), backend_->LoadText(static_cast<UINT>(id)));
  EXPECT_EQ(backend_->SourceTypeText(10), backend_->LoadText(210));
  EXPECT_EQ(backend_->SourceTypeText(4), "");
  EXPECT_EQ(backend_->FormatPageLabel(3), backend_->LoadText(145) + "3");
}

// The conversions of a printf format, each with its length modifier ("s", "d", "ld", ...);
// a "*" width or precision counts as an "int" of its own.
std::vector<std::string> Conversions(const std::string& format) {
  // Walks the format once and collects the argument types it would consume, in order. For "%-5.*s"
  // it skips the flag and the width 5, records "int" for the star and then "s".
  std::vector<std::string> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // Moves past the percent sign; a doubled one prints a literal percent and takes no argument,
    // so nothing is recorded.
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0'", format[i])) ++i;
    // Runs at most twice, first for the width and then, if a dot follows, for the precision. The
    // flag stops a second dot from starting a third pass.
    for (bool precision = false;; precision = true) {
      if (i < format.size() && format[i] == '*') {
        found.push_back("int");
        ++i;
      }
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
      if (precision || i >= format.size() || format[i] != '.') break;
      ++i;
    }
    std::string spec;
    while (i < format.size() && std::strchr("hlLqjzt", format[i])) spec += format[i++];
    // A format that ends in the middle of a conversion still records an incomplete entry, so it
    // can't pass for one without that conversion. The outer loop's increment then steps past the
    // conversion character.
    if (i < format.size()) spec += format[i];
    found.push_back(spec);
  }
  return found;
}

TEST_F(BackEnd, TheDownloadLogFormatsTakeTheArgumentsTheirCallersPass) {
  // Checks the helper itself first, on flags, a star precision, a doubled percent, a length
  // modifier and a star width, since the checks below rely on it.
  EXPECT_EQ(Conversions("%-5.*s %% %ld %*d"), (std::vector<std::string>{"int", "s", "ld", "int", "d"}));
  const std::string failed = backend_->LoadText(502);
  ASSERT_FALSE(failed.empty());
  EXPECT_TRUE(Conversions(failed).empty()) << failed;  // it stands in an argument's place
  // A whole document: document, file, size text. A page as a file: document, page, file, size
  // text. Not saved: 502 in the size text's place.
  struct Case {
    UINT id;
    std::vector<std::string> conversions;
    std::string size;
  } cases[] = {{464, {"s", "s", "s"}, "12.50 KB"},
               {465, {"s", "d", "s", "s"}, "1.00 MB"},
               {464, {"s", "s", "s"}, failed},
               {465, {"s", "d", "s", "s"}, failed}};
  for (const Case& c : cases) {
    const std::string format = backend_->LoadText(c.id);
    SCOPED_TRACE(testing::Message() << c.id << ": " << format);
    // Has to be fatal: the format comes from the library at run time, and passing snprintf
    // arguments that don't match its conversions is undefined behaviour.
    ASSERT_EQ(Conversions(format), c.conversions);
    char line[780] = {};
    const std::string document = "C:\\AD\\Scans\\report", file = "C:\\AD\\Scans\\report-P3.tif";
    const int n =
        c.id == 464
            ? std::snprintf(line, sizeof line, format.c_str(), document.c_str(), file.c_str(), c.size.c_str())
            : std::snprintf(line, sizeof line, format.c_str(), document.c_str(), 3, file.c_str(), c.size.c_str());
    ASSERT_GT(n, 0);
    // Every argument in the line, in its order.
    const std::string text(line, static_cast<std::size_t>(n));
    // The search resumes behind the previous match, so a part can't be satisfied by earlier text;
    // this matters because the document path is also the beginning of the file path. For 464 the
    // page part is empty and matches without moving on.
    std::size_t at = 0;
    for (const std::string& part : {document, c.id == 465 ? std::string("3") : std::string(), file, c.size}) {
      at = text.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << " in " << text;
      at += part.size();
    }
  }
}

TEST_F(BackEnd, SettingsAreWrittenInOrderAndReadBack) {
  CSHLIBException e;
  // Writing with nothing queued still creates the key, which the open below confirms.
  EXPECT_TRUE(backend_->WriteSettings("Software\\BoxTest\\Empty", &e));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\BoxTest\\Empty", 0, KEY_READ, &key), 0);
  RegCloseKey(key);
  // A kind of 0 holds the number itself in value, a kind of 1 a pointer to text. Records and
  // strings are allocated separately because they are handed to the queue, and the test does not
  // free them afterwards.
  auto* number = new SettingValue{strdup("View"), 3, 0};
  auto* text = new SettingValue{strdup("Device"), reinterpret_cast<std::uintptr_t>(strdup("printer-7")), 1};
  backend_->QueueSetting(number);
  backend_->QueueSetting(text);
  ASSERT_TRUE(backend_->WriteSettings("Software\\BoxTest", &e));
  // A number read into a record that held a text.
  SettingValue read{strdup("View"), reinterpret_cast<std::uintptr_t>(strdup("old")), 1};
  ASSERT_TRUE(backend_->ReadSetting("Software\\BoxTest", &read, &e));
  EXPECT_EQ(read.kind, 0u);
  EXPECT_EQ(read.value, 3u);
  std::free(read.name);
  read.name = strdup("Device");
  ASSERT_TRUE(backend_->ReadSetting("Software\\BoxTest", &read, &e));
  // The kind must be confirmed before value is used as a pointer; for a number the cast below
  // would produce a meaningless address.
  ASSERT_EQ(read.kind, 1u);
  EXPECT_STREQ(reinterpret_cast<char*>(read.value), "printer-7");
  // Text that was read belongs to the caller, who frees it separately from the name.
  std::free(reinterpret_cast<char*>(read.value));
  std::free(read.name);
  SettingValue missing{strdup("None"), 0, 0};
  EXPECT_FALSE(backend_->ReadSetting("Software\\BoxTest", &missing, &e));
  EXPECT_NE(e.GetCode(), 0u);
  std::free(missing.name);
  EXPECT_TRUE(backend_->DeleteSettingsKey("Software\\BoxTest\\Empty", &e));
}

TEST_F(BackEnd, BitmapFilesHaveTheirPixelOffsets) {
  // The offset is the 14-byte file header, the 40-byte info header and 4 bytes for each palette
  // entry: 54 + 2 * 4 = 62 for 1 bit, 54 + 256 * 4 = 1078 for 8 bits, and 54 without a palette for
  // 24 bits.
  for (auto [bits, offset] : {std::pair{1, 62}, std::pair{24, 54}, std::pair{8, 1078}}) {
    HGLOBAL dib = plat::imaging::CreateDib(10, 3, bits);
    // Measured before saving, because after a successful save the test no longer touches or frees
    // the handle.
    size_t size = GlobalSize(dib);
    CSHLIBException e;
    backend_->SaveBitmapAsBmp(dib, "C:\\Users\\tester\\page.bmp", &e);
    EXPECT_EQ(e.GetCode(), 0u);
    std::string file = boxtest::Slurp(Host("drive_c/Users/tester/page.bmp"));
    ASSERT_EQ(file.size(), size + 14);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // Reads the low three bytes of a little-endian field, enough for values below 16777216 and so
    // for these small files. Bytes go through unsigned char so that those from 128 up aren't
    // sign-extended.
    auto u32 = [&](size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(file[at]) |
                                        static_cast<unsigned char>(file[at + 1]) << 8 |
                                        static_cast<unsigned char>(file[at + 2]) << 16);
    };
    EXPECT_EQ(u32(2), size + 14);
    EXPECT_EQ(u32(10), static_cast<std::uint32_t>(offset));
  }
  HGLOBAL dib = plat::imaging::CreateDib(4, 4, 24);
  CSHLIBException e;
  // The target folder does not exist, so the save fails with code 110. Ownership depends on the
  // outcome: after this failure the caller still has to free the bitmap.
  backend_->SaveBitmapAsBmp(dib, "C:\\no\\such\\folder\\x.bmp", &e);
  EXPECT_EQ(e.GetCode(), 110u);
  GlobalFree(dib);  // still the caller's
}

}  // namespace
