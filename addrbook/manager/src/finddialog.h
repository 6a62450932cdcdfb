// The find dialog's state shared by the dialog (finddialog.cpp) and its search workers and
// hit operations (findworkers.cpp). The workers change the dialog only through the messages
// below, which the dialog's thread carries out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abmanager/find.h"
#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "find.h"
#include "rowlist.h"
#include "win/windef.h"
#include "win/winuser.h"

namespace abmanager {

namespace findui {
// The dialog and its pages.
inline constexpr int kSources = 1068, kSourcesLabel = 1069, kTab = 1070, kFind = 1071, kStop = 1072, kNew = 1073,
                     kAddToBook = 1074, kClose = 1075, kHits = 1076, kSelect = 1206, kHelp = 9;
inline constexpr int kName = 1084, kFax = 1086, kMail = 1088, kReading = 1212, kReadingLabel = 1003;
inline constexpr int kField = 1078, kKind = 1079, kValue = 1080, kLines = 1118, kAddLine = 1082, kRemoveLine = 1083;
// Worker to dialog: wParam a FindHit* to insert on top (the row owns it); sort the rows by the
// initial column and direction; enable Stop; the search ended (wParam 1: focus the hits).
inline constexpr UINT kInsertHit = WM_APP + 20, kSortHits = WM_APP + 21, kEnableStop = WM_APP + 22,
                      kSearchEnded = WM_APP + 23;
}  // namespace findui

// A line of the condition page.
struct ConditionLine {
  UINT label;              // the field's text number
  std::string label_text;  // its text
  std::string kind_text;
  std::string value;
  MatchKind kind;
};

// The kinds of source: 1 to 5 the private books, 6 a directory server.
inline constexpr int kDirectorySource = 6;

struct FindState {
  Language* language = nullptr;
  FindContactRequest request{};
  bool initial_ascending = true;
  int initial_column = 1;
  bool click_ascending = true;
  bool reading_mode = false, reading_label = false, hv3310 = false, model_flag = false;
  std::uint32_t data_source = 0;
  int last_kind = 0;
  bool last_directory = false;
  std::atomic<bool> private_running{false}, directory_running{false};
  bool add_failed = false;
  std::int32_t result = 0;
  HWND dialog = nullptr, name_page = nullptr, condition_page = nullptr, help = nullptr;
  HANDLE worker = nullptr;
  ListCom com;  // for the hit list's picture
  // The condition page.
  bool changed = false, busy = false;

  bool Searching() const { return private_running || directory_running; }
  HWND Hits() const { return GetDlgItem(dialog, findui::kHits); }
};

// Texts of a source kind: the contact-book file (148, 150, 152, 154, 157, 156) and the name
// written as "Address Book: " (59, 60, 61, 62, 66, 63).
UINT SourceBookText(int kind);
UINT SourceNameText(int kind);

// The workers: each takes its job and frees it.
struct DirectoryWorkerJob {
  FindState* state;
  LdapSearchJob job;
};
struct BookWorkerJob {
  FindState* state;
  std::string book;
  std::vector<contactdb::ContactSearchCriterion> criteria;  // linked in order
};
DWORD WINAPI LdapSearchThread(LPVOID job);
DWORD WINAPI BookSearchThread(LPVOID job);

// Buttons of chosen rows: Stop, Add to book, Select.
void StopSearch(FindState& s);
void AddToBook(FindState& s);
void SelectHits(FindState& s);
// Ends the dialog (nothing searching): lines, pages, rows, images.
void CloseFind(FindState& s);

// For its lifetime, the dialog's mnemonic letters and Tab cycle on the calling thread.
class FindKeys {
 public:
  explicit FindKeys(FindState& s);
  ~FindKeys();
  FindKeys(const FindKeys&) = delete;
  FindKeys& operator=(const FindKeys&) = delete;
};

// The rows' records, selected ones in list order.
FindHit* RowHit(HWND list, int index);
std::vector<int> SelectedRows(HWND list);

}  // namespace abmanager
