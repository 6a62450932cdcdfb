/*
 * Answers, for a flavour and a caller code, which family switches start on and whether the saved
 * search ranges are read, from constant tables with one row per code. The three code functions all
 * look the row up through Find, so they agree on which codes a flavour knows. The tables are
 * constants, so calls need no set order.
 */
#include "flavour.h"

namespace disc {
namespace {

// Codes are unique within a table, and must stay so because Find returns the first match.
struct CodeRow {
  std::int32_t code;
  FamilySwitches on;
  bool ranges;
};

// An OR of these promotes to int; the braces below accept it only because the values are constants
// whose result fits 16 bits.
constexpr FamilySwitches B = kBrackton, K = kKestrin, D = kDravo, UM = kUstrelMavo, V = kVarneth, F19 = kFamily19,
                         F20 = kFamily20, F21 = kFamily21, F22 = kFamily22;

constexpr CodeRow kInstaller[] = {{4, K, true},           {5, B, true},
                                  {12, D, false},         {19, UM, false},
                                  {21, B | K | D, false}, {23, B | K | D | UM, false},
                                  {28, V, false},         {31, B | K | D | UM | V, false},
                                  {88, K, false},         {89, F20, false},
                                  {96, F22, false}};
constexpr CodeRow kTwain[] = {{1, B | K, true},
                              {9, B | K | D, false},
                              {16, B | K | D | UM, false},
                              {25, B | K | D | UM | V | F19 | F20, false},
                              {82, B | K | D | V | F19 | F20, false},
                              {91, B | K | D | V | F19 | F20, false},
                              {104, B | K | D | UM | V | F19 | F20 | F21 | F22, false}};
constexpr CodeRow kAddressBook[] = {{2, B | K, true},
                                    {10, B | K | D, false},
                                    {17, B | K | D | UM, false},
                                    {26, B | K | D | UM | V, false},
                                    {83, B | K | D | V | F19 | F20, false},
                                    {92, B | K | D | V | F19 | F20, false}};
constexpr CodeRow kFax[] = {{22, B | K | D | UM, false},
                            {30, B | K | D | UM | V, false},
                            {87, B | K | D | V | F19 | F20, false},
                            {95, B | K | D | V | F19 | F20, false}};
// Code 0 is a row of its own here, so zero cannot be used to mean that no code was given.
constexpr CodeRow kPrinter[] = {{0, B | K, true}, {6, K, false},  {7, B, false},    {8, D, false},    {13, D, false},
                                {15, UM, false},  {24, V, false}, {84, F19, false}, {85, F20, false}, {93, F19, false}};

struct Table {
  const CodeRow* rows;
  int count;
};

template <int N>
constexpr Table Of(const CodeRow (&rows)[N]) {
  return {rows, N};
}

Table TableOf(Flavour f) {
  switch (f) {
    case Flavour::Installer: return Of(kInstaller);
    case Flavour::Twain: return Of(kTwain);
    case Flavour::AddressBook: return Of(kAddressBook);
    case Flavour::Fax: return Of(kFax);
    case Flavour::Printer:
    case Flavour::Printer64: return Of(kPrinter);
  }
  // Reached only for a value outside the enumerators; the zero count then makes Find return null.
  return {nullptr, 0};
}

const CodeRow* Find(Flavour f, std::int32_t code) {
  const Table t = TableOf(f);
  for (int i = 0; i < t.count; ++i)
    if (t.rows[i].code == code) return &t.rows[i];
  return nullptr;
}

// InfoOf indexes this by the enumerator's value, so the rows must keep the order of Flavour: Fax
// is 3 and takes the fourth row.
constexpr FlavourInfo kInfos[] = {
    {"instdisc", "instdisclg.dll", nullptr, true, false, true, "Installer"},
    {"twaindisc", "twaindisclg.dll", "twaindisc.chm", false, false, false, "Twain"},
    {"abdisc", "abdisclg.dll", "abdisc.chm", false, false, false, "Address Book Viewer"},
    {"faxdisc", "faxdisclg.dll", "faxdisc.chm", false, true, false, "XQ-DocMon\\PrinterDiscovery"},
    {"prndisc", "prndisclg.dll", "prndisc.chm", false, true, false, "XQ-DocMon\\PrinterDiscovery"},
    {"prndisc6", "prndiscl6.dll", "prndisc.chm", false, true, false, "XQ-DocMon\\PrinterDiscovery"},
};

}  // namespace

const FlavourInfo& InfoOf(Flavour f) { return kInfos[static_cast<int>(f)]; }

bool AcceptsCode(Flavour f, std::int32_t code) { return Find(f, code) != nullptr; }

FamilySwitches StartSwitches(Flavour f, std::int32_t code, bool again) {
  const CodeRow* row = Find(f, code);
  if (!row) return B | K;
  // The row for 25 has bits 3 to 9 set, which is 1016; taking away 256 and 512 leaves 248, the
  // five families from Brackton to Varneth.
  if (again && f == Flavour::Twain && code == 25) return row->on & ~(F19 | F20);
  return row->on;
}

// A code without a row reads no ranges, although StartSwitches still gives it two families.
bool ReadsRanges(Flavour f, std::int32_t code) {
  const CodeRow* row = Find(f, code);
  return row && row->ranges;
}

}  // namespace disc
