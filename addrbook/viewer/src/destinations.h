// The Destinations dialog: every chosen destination of the selection files as a row, Remove
// for the ones the user takes back, and OK writing the caller's result file.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "afx/afxwin.h"
#include "result.h"
#include "selection.h"

namespace abviewer {

inline constexpr UINT kDestinationsTemplate = 3033;

class CDestinationsDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CDestinationsDlg(CWnd* parent, SelectionCounters& counters, GroupSelectionFlags& flags);
  ~CDestinationsDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void OnRemove();  // RemoveChosenDestinations
  void OnHelp();    // ShowDestinationsHelp
  void OnClose();
  LRESULT OnHelpRequest(WPARAM, LPARAM);
  void OnRowsChanged(NMHDR* header, LRESULT* result);

 private:
  // One row: the destinations it stands for and its section of the contact selection file.
  struct Row {  // ChosenDestinationItem
    std::list<Destination>::iterator fax;
    std::list<Destination>::iterator mail;
    bool has_fax = false;
    bool has_mail = false;
    std::int32_t section = 0;
  };
  // Shows `text`, frees what was read and ends the dialog with 0.
  BOOL Fail(UINT text);
  void Message(UINT text);
  void FreeRows();
  void UpdateRemoveButton();
  bool FinishOk();  // steps after the file is written: the selection files go

  SelectionCounters& counters_;
  GroupSelectionFlags& flags_;
  std::list<Destination> fax_;  // DestinationList, ascending by section
  std::list<Destination> mail_;
  bool last_name_first_ = false;
  bool written_ = false;  // the result file is written; a further OK only removes the files
  BoxOpenFlag help_box_open_{0};
  HWND help_window_ = nullptr;
  HIMAGELIST images_ = nullptr;
};

}  // namespace abviewer
