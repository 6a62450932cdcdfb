// The caller codes of every build with the family switches each starts with and whether it reads
// the saved ranges, and the settings dialog's family list read back as letters.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "plat/testing/automation.h"

namespace disctest {

struct CodeRow {
  int code;
  const char* switches;  // K Kestrin, B Brackton, D Dravo, U Ustrel Mavo, V Varneth, 9/0/1/2 families 19 to 22
  bool ranges;
};

struct FlavourRows {
  const char* library;
  std::vector<CodeRow> rows;
};

inline const std::vector<CodeRow> kPrinterRows = {
    {0, "BK", true},  {6, "K", false},  {7, "B", false},  {8, "D", false},  {13, "D", false},
    {15, "U", false}, {24, "V", false}, {84, "9", false}, {85, "0", false}, {93, "9", false}};

inline const std::vector<FlavourRows> kCodeTable = {
    {"instdisc",
     {{4, "K", true},
      {5, "B", true},
      {12, "D", false},
      {19, "U", false},
      {21, "BKD", false},
      {23, "BKDU", false},
      {28, "V", false},
      {31, "BKDUV", false},
      {88, "K", false},
      {89, "0", false},
      {96, "2", false}}},
    {"twaindisc",
     {{1, "BK", true},
      {9, "BKD", false},
      {16, "BKDU", false},
      {25, "BKDUV", false},  // families 19 and 20 go at the settings dialog's first opening
      {82, "BKDV90", false},
      {91, "BKDV90", false},
      {104, "BKDUV9012", false}}},
    {"abdisc",
     {{2, "BK", true},
      {10, "BKD", false},
      {17, "BKDU", false},
      {26, "BKDUV", false},
      {83, "BKDV90", false},
      {92, "BKDV90", false}}},
    {"faxdisc", {{22, "BKDU", false}, {30, "BKDUV", false}, {87, "BKDV90", false}, {95, "BKDV90", false}}},
    {"prndisc", kPrinterRows},
    {"prndisc6", kPrinterRows},
};

inline constexpr int kFamilyList = 3017;

// The family an entry of the settings dialog's list names (its English text).
inline char LetterOf(const std::u16string& entry) {
  static const std::map<std::u16string, char> letters = {
      {u"Kestrin", 'K'},   {u"Brackton", 'B'},  {u"Dravo", 'D'},     {u"Ustrel Mavo", 'U'}, {u"Varneth", 'V'},
      {u"Family 19", '9'}, {u"Family 20", '0'}, {u"Family 21", '1'}, {u"Family 22", '2'},   {u"HV3310", 'H'}};
  const auto it = letters.find(entry);
  return it == letters.end() ? '?' : it->second;
}

// The entries of the family list, in list order.
inline std::string ListedFamilies(plat::automation::DialogDriver& s) {
  std::string out;
  for (const std::u16string& item : s.Items(kFamilyList)) out += LetterOf(item);
  return out;
}

// The families of the list whose entry is checked, in list order.
inline std::string ListedSwitches(plat::automation::DialogDriver& s) {
  std::string out;
  const std::vector<std::u16string> items = s.Items(kFamilyList);
  auto* list = static_cast<CCheckListBox*>(CWnd::FromHandlePermanent(s.Control(kFamilyList)));
  for (std::size_t i = 0; i < items.size(); ++i)
    if (list && list->GetCheck(static_cast<int>(i)) == 1) out += LetterOf(items[i]);
  return out;
}

// Only the families of `all` that `on` holds, in the order of `all`.
inline std::string Among(const std::string& all, const std::string& on) {
  std::string out;
  for (char c : all)
    if (on.find(c) != std::string::npos) out += c;
  return out;
}

}  // namespace disctest
