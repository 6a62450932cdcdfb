/*
 * Holds the family list's entries as tables and checks the settings form when OK is pressed. The
 * entry functions look up a row by build and caller code, and take either its folded family or its
 * unfolded ones. The two checks return the first message that applies, or nothing when the form
 * passes. CheckSettingsChoice only reads the form, while CheckSettingsRanges also rewrites its
 * IPv6 texts, so the caller must go on with the changed form.
 */
#include "settings_rules.h"

#include <cctype>

#include "address_text.h"

namespace disc {
namespace {

constexpr FamilySwitches B = kBrackton, K = kKestrin, D = kDravo, UM = kUstrelMavo, V = kVarneth, F19 = kFamily19,
                         F20 = kFamily20, F21 = kFamily21, F22 = kFamily22, HV = kHV3310;

// One caller code's entries: `folded` is the single entry of the closed list, `unfolded` the
// entries of the open one, in display order. For the installer's code 21 that is D when folded,
// and D, K, B when unfolded.
struct FoldRow {
  std::int32_t code;
  FamilySwitches folded;
  std::vector<FamilySwitches> unfolded;
};

// The tables are static, so the row pointers Find returns stay valid after the call. A build
// without a case of its own gets the printer table.
const std::vector<FoldRow>& RowsOf(Flavour f) {
  static const std::vector<FoldRow> installer = {
      {4, K, {K}},        {5, B, {B}},
      {12, D, {D}},       {19, UM, {UM}},
      {21, D, {D, K, B}}, {23, UM, {UM, D, K, B}},
      {28, V, {V}},       {31, V, {V, UM, D, K, B}},
      {88, F19, {F20}},   {89, F20, {F20}},
      {96, F22, {F20}},
  };
  static const std::vector<FoldRow> twain = {
      {1, K, {K, B}},
      {9, D, {D, K, B}},
      {16, UM, {UM, D, K, B}},
      {25, V, {V, UM, D, K, B}},
      {82, F20, {F20, F19, V, D, K, B}},
      {91, F20, {F20, F19, V, D, K, B}},
      {104, F22, {F22, F21, F20, F19, V, UM, D, K, B}},
  };
  static const std::vector<FoldRow> book = {
      {2, K, {K, B, HV}},
      {10, D, {D, K, B, HV}},
      {17, UM, {UM, D, K, B, HV}},
      {26, V, {V, UM, D, K, B, HV}},
      {83, F20, {F20, F19, V, D, K, B}},
      {92, F20, {F20, F19, V, D, K, B}},
  };
  static const std::vector<FoldRow> fax = {
      {22, UM, {UM, D, K, B}},
      {30, V, {V, UM, D, K, B}},
      {87, F20, {F20, F19, V, D, K, B}},
      {95, F20, {F20, F19, V, D, K, B}},
  };
  static const std::vector<FoldRow> printer = {
      {0, K, {K, B}}, {6, K, {K}},  {7, B, {B}},      {8, D, {D}},      {13, D, {D}},
      {15, UM, {UM}}, {24, V, {V}}, {84, F19, {F19}}, {85, F20, {F20}}, {93, F20, {F20}},
  };
  switch (f) {
    case Flavour::Installer: return installer;
    case Flavour::Twain: return twain;
    case Flavour::AddressBook: return book;
    case Flavour::Fax: return fax;
    default: return printer;
  }
}

// Null for a code the build's table lacks. FoldedEntry then falls back to K and UnfoldedEntries
// gives an empty list, as for code 99 in the printer build.
const FoldRow* Find(Flavour f, std::int32_t code) {
  for (const FoldRow& r : RowsOf(f))
    if (r.code == code) return &r;
  return nullptr;
}

bool AllZero(const std::string& text) { return text.find_first_of("123456789abcdefABCDEF") == std::string::npos; }

// A text without a full form is kept as it is and only put in lower case.
std::string LowerFull(const std::string& text) {
  std::string full = FullIPv6Form(text).value_or(text);
  for (char& c : full) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return full;
}

// Errors use caption 46 and fold the list only on request; warnings use caption 26 and always fold
// it.
SettingsMessage Error(int text, int focus, bool fold = false) { return {text, 46, MessageIcon::Error, focus, fold}; }
SettingsMessage Warning(int text, int focus) { return {text, 26, MessageIcon::Warning, focus, true}; }

}  // namespace

int FamilyEntryString(Family f) {
  switch (f) {
    case kKestrin: return 78;
    case kBrackton: return 55;
    case kDravo: return 94;
    case kUstrelMavo: return 110;
    case kVarneth: return 112;
    case kFamily19: return 118;
    case kFamily20: return 117;
    case kFamily21: return 129;
    case kFamily22: return 128;
    case kHV3310: return 56;
    default: return 0;
  }
}

Family FoldedEntry(Flavour f, std::int32_t code) {
  const FoldRow* r = Find(f, code);
  return static_cast<Family>(r ? r->folded : K);
}

std::vector<Family> UnfoldedEntries(Flavour f, std::int32_t code) {
  std::vector<Family> out;
  if (const FoldRow* r = Find(f, code))
    for (FamilySwitches s : r->unfolded) out.push_back(static_cast<Family>(s));
  return out;
}

bool UnfoldingGrowsList(Flavour f) { return f == Flavour::Twain || f == Flavour::AddressBook || f == Flavour::Fax; }

std::optional<SettingsMessage> CheckSettingsChoice(const SettingsForm& form) {
  const Workstation& w = form.offer;
  const SearchState& s = form.state;
  // When TCP/IP is offered, either search satisfies the check. When only IPX is offered, the IPX
  // search itself must be on. With neither offered, this check raises nothing.
  if ((!s.ip_search && !s.ipx_search && w.tcpip) || (!s.ipx_search && w.ipx && !w.tcpip))
    return Error(98, kIdcOk, true);
  if ((s.families & 0x0FFF) == 0) return Error(111, kIdcOk);
  if (s.ip_search && !s.ipv4_chosen && !s.ipv6_chosen) return Error(136, kIdcOk, true);
  return std::nullopt;
}

std::optional<SettingsMessage> CheckSettingsRanges(SettingsForm& form) {
  const Workstation& w = form.offer;
  SearchState& s = form.state;
  // IP search is left out of this condition on purpose of use: the all-zero and all-255 tests add
  // it, while the order test at the end runs without it.
  const bool v4_range = w.ipv4 && s.ipv4_chosen && form.range_mode;
  if (v4_range && s.ip_search) {
    if (s.ipv4_from == "0.0.0.0" && s.ipv4_to == "0.0.0.0") return Error(54, kIdcIpv4From, true);
    if (s.ipv4_from == "255.255.255.255" && s.ipv4_to == "255.255.255.255") return Error(24, kIdcIpv4From, true);
  }
  if (w.tcpip && w.ipv6 && s.ipv6_chosen && s.ip_search && form.range_mode) {
    // Validity is tested before the all-zero test, so a text that is no address gets the warning
    // and keeps its content, while a valid zero address is emptied and gets the error.
    if (!IsValidIPv6Text(s.ipv6_from.c_str())) return Warning(138, kIdcIpv6From);
    if (!IsValidIPv6Text(s.ipv6_to.c_str())) return Warning(138, kIdcIpv6To);
    if (AllZero(s.ipv6_from)) {
      s.ipv6_from.clear();
      return Error(137, kIdcIpv6From, true);
    }
    if (AllZero(s.ipv6_to)) {
      s.ipv6_to.clear();
      return Error(137, kIdcIpv6To, true);
    }
    // The form is changed before the order is tested, so the full lower-case texts remain in it
    // even when the next test refuses them.
    s.ipv6_from = LowerFull(s.ipv6_from);
    s.ipv6_to = LowerFull(s.ipv6_to);
    // Full lower-case texts compare in numeric order. Equal ends are accepted as a range of one
    // address.
    if (s.ipv6_to.compare(s.ipv6_from) < 0) return Warning(138, kIdcIpv6From);
  }
  if (v4_range) {
    const auto f = ParseIpv4(s.ipv4_from), t = ParseIpv4(s.ipv4_to);
    if (f && t) {
      const bool below =
          (*t)[0] < (*f)[0] || ((*t)[0] == (*f)[0] && ((*t)[1] < (*f)[1] || (*t)[2] < (*f)[2] || (*t)[3] < (*f)[3]));
      if (below) return Warning(24, kIdcIpv4From);
    }
  }
  return std::nullopt;
}

}  // namespace disc
