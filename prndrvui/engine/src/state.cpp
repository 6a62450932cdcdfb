/*
 * Holds control states as short texts, with the rules for comparing and merging them. An item text
 * starts with a letter, E or D, followed by marks: 0 for an item that cannot be chosen, 1 for one
 * that can, 2 for the chosen one; X in a pattern accepts whatever stands there. Matches tests a
 * rule's pattern against a control's actual state, and Select carries the control's present choice
 * into a rule's result. Kinds differ in these two steps, so CreateStateForType picks the class
 * from the type code.
 */
#include "prnengine/state.h"

#include <algorithm>
#include <climits>

#include "prnengine/table.h"

namespace {

bool HasChar(std::u16string_view t, char16_t c) { return t.find(c) != std::u16string_view::npos; }

// Item rule of combo and list boxes.
bool ItemMatches(std::u16string_view p, std::u16string_view a) {
  if (p.size() == 1) return p[0] == u'X';
  if (p.size() != a.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char16_t pc = p[i], ac = a[i];
    if (pc == u'X' || ac == u'0') continue;
    // One shared selection settles the match, and the marks after it are not looked at.
    if (pc == u'2' && ac == u'2') return true;
    if (pc == ac || (pc == u'2' && ac == u'1')) continue;
    return false;
  }
  // No shared selection was found: "E211" against "E111" fails here, while "D211" against "D111"
  // passes.
  return !p.empty() && p[0] == u'D';
}

bool MarkPosition(char16_t pc, char16_t ac) {
  return pc == u'X' || pc == ac || (pc == u'2' && (ac == u'1' || ac == u'0'));
}

// A 2 at the first mark of a rule means that the control's own mark is kept: "E2" merged with "D1"
// gives "E1", the letter staying the rule's.
void MarkMerge(std::u16string& t, std::u16string_view ref) {
  if (t.size() >= 2 && (t[0] == u'E' || t[0] == u'D') && t[1] == u'2' && ref.size() >= 2) t[1] = ref[1];
}

// Prefix comparison of the run-time combo box over the first k characters.
bool DynPrefixMatches(std::u16string_view p, std::u16string_view a, std::size_t k, bool s_mode) {
  if (p.size() < k || a.size() < k) return false;
  bool found = false;
  for (std::size_t i = 0; i < k; ++i) {
    char16_t pc = p[i], ac = a[i];
    if (pc == u'X') continue;
    if (pc == u'2' && ac == u'2') return true;
    if (ac == u'0' || pc == ac || (pc == u'2' && ac == u'1')) {
      // With an S state one compatible character is enough if no position clashes, even the
      // leading letter; with a C state a shared 2 or a pattern starting with D is needed.
      if (s_mode) found = true;
      continue;
    }
    return false;
  }
  if (found) return true;
  return !p.empty() && p[0] == u'D';
}

bool EditMatches(std::u16string_view p, std::u16string_view a) {
  if (p.empty() || a.empty()) return false;
  if (p[0] != a[0] || (p[0] != u'E' && p[0] != u'D')) return false;
  std::u16string_view box = a.substr(1);
  if (box.empty() || p.size() < 2) return false;
  std::u16string_view rest = p.substr(2);
  int n = ParseDecimal(box);
  switch (p[1]) {
    case u'B': {
      std::vector<std::u16string> pieces;
      SplitString(rest, u";", pieces);
      if (pieces.size() != 2) return true;
      return ParseDecimal(pieces[0]) < n && n < ParseDecimal(pieces[1]);
    }
    case u'G': return n > ParseDecimal(rest);
    case u'L': return n < ParseDecimal(rest);
    case u'I': return box == rest;
    default: return p.substr(1) == box;
  }
}

}  // namespace

// Reads blanks, one sign and digits, then stops at the first other character: "-7x" gives -7, and
// a text without digits gives 0. Values beyond int are clamped to its limits.
int ParseDecimal(std::u16string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || (t[i] >= u'\t' && t[i] <= u'\r'))) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
  long long v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    if (v > 1LL << 32) v = 1LL << 32;  // saturate below
  }
  if (neg) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// ---- CState

CState::~CState() = default;

void CState::AppendClone(const CState& state) { children_.push_back(state.Clone()); }

// The first match in stored order wins, so the order of children matters. The pointer stays owned
// by this state.
CState* CState::FindMatchingChild(const CState& state) const {
  for (const auto& c : children_)
    if (c && c->Matches(state)) return c.get();
  return nullptr;
}

CState* CState::GetSingleChild() const { return children_.size() == 1 ? children_[0].get() : nullptr; }

void CState::DeleteChildren() { children_.clear(); }

// Children come from ReadShared and may lead back to a state being copied; the path and the depth
// bound keep the recursion through Clone finite.
void CState::CopyChildrenTo(CState& target) const {
  // The states being copied, outermost first, on this thread.
  thread_local std::vector<const CState*> path;
  if (path.size() >= static_cast<std::size_t>(CArchive::kMaxDepth)) return;
  path.push_back(this);
  // Pops on an exception from Clone too, or the thread's next copy would start with a stale path.
  struct Pop {
    ~Pop() { path.pop_back(); }
  } pop;
  for (const auto& c : children_) {
    bool cycle = c && std::find(path.begin(), path.end(), c.get()) != path.end();
    // A null takes the place of a looping child, so the others keep their positions.
    target.children_.push_back(c && !cycle ? c->Clone() : nullptr);
  }
}

CState& CState::CopyFrom(const CState& other) {
  value_ = other.value_;
  return *this;
}

// A pattern 2 accepts 1 as well, but not the reverse: "E21" matches "E11", while "E11" does not
// match "E21".
bool CState::BaseMatches(std::u16string_view p, std::u16string_view a) {
  if (p.size() != a.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!(p[i] == a[i] || (p[i] == u'2' && a[i] == u'1'))) return false;
  return true;
}

bool CState::Matches(std::u16string_view actual) const { return BaseMatches(value_, actual); }

// Moves the reference's first 2 into the text if the item can be chosen there: "E211" with "E121"
// becomes "E121". If that item is 0, the first 1 or 2 becomes the choice, so "E101" with "E121"
// becomes "E201". A reference without a 2, or with it past the end, changes nothing.
void CState::BaseSelect(std::u16string& t, std::u16string_view ref) {
  std::size_t i = ref.find(u'2');
  if (i == std::u16string_view::npos || i >= t.size()) return;
  if (t[i] == u'1') {
    for (std::size_t j = 0; j < t.size(); ++j)
      if (j != i && t[j] == u'2') t[j] = u'1';
    t[i] = u'2';
  } else if (t[i] == u'0') {
    for (std::size_t j = 0; j < t.size(); ++j)
      if (t[j] == u'1' || t[j] == u'2') {
        t[j] = u'2';
        break;
      }
  }
}

void CState::Select(std::u16string_view reference) { BaseSelect(value_, reference); }

void CState::SelectIfUnselected(std::u16string_view reference) {
  if (HasChar(value_, u'2')) return;
  Select(reference);
}

void CState::Serialize(CArchive& ar) {
  value_ = ar.ReadString();
  std::uint64_t n = ar.ReadCount();
  ar.CheckCount(n, 2);
  for (std::uint64_t i = 0; i < n; ++i) children_.push_back(ar.ReadShared<CState>());
}

// ---- kinds

#define ENGINE_STATE_IMPL(cls)                 \
  ENGINE_IMPLEMENT_SERIAL(cls)                 \
  std::unique_ptr<CState> cls::Clone() const { \
    auto s = std::make_unique<cls>();          \
    s->value_ = value_;                        \
    CopyChildrenTo(*s);                        \
    return s;                                  \
  }

// Clone creates the concrete kind, so a copy keeps that kind's Matches and Select.
ENGINE_STATE_IMPL(CComboState)
ENGINE_STATE_IMPL(CListState)
ENGINE_STATE_IMPL(CDynamicComboState)
ENGINE_STATE_IMPL(CCheckState)
ENGINE_STATE_IMPL(CRadioState)
ENGINE_STATE_IMPL(CEditState)
ENGINE_STATE_IMPL(CCalcEditState)
ENGINE_STATE_IMPL(CCommandButtonState)
ENGINE_STATE_IMPL(CScrollbarState)
ENGINE_STATE_IMPL(CSliderBarState)
ENGINE_STATE_IMPL(CSpinControlState)
ENGINE_STATE_IMPL(CStaticState)
ENGINE_STATE_IMPL(CBitMapState)

bool CComboState::Matches(std::u16string_view actual) const { return ItemMatches(value_, actual); }
void CComboState::Select(std::u16string_view reference) {
  // A leading * fixes the rule's text: the star is dropped and the reference ignored, so "*E211"
  // becomes "E211".
  if (!value_.empty() && value_[0] == u'*') {
    value_.erase(0, 1);
    return;
  }
  BaseSelect(value_, reference);
}
void CComboState::SelectIfUnselected(std::u16string_view reference) {
  if (HasChar(value_, u'2')) return;
  if (!value_.empty() && value_[0] == u'*') {
    value_.erase(0, 1);
    return;
  }
  BaseSelect(value_, reference);
}

bool CListState::Matches(std::u16string_view actual) const { return ItemMatches(value_, actual); }

bool CDynamicComboState::Matches(std::u16string_view a) const {
  std::u16string_view p = value_;
  if (p.size() == 1) return p[0] == u'X';
  bool s_mode = true;
  std::size_t k = a.find(u'S');
  if (k == std::u16string_view::npos) {
    s_mode = false;
    k = a.find(u'C');
    if (k == std::u16string_view::npos) return false;
  }
  if (p.size() <= k || p[k] != (s_mode ? u'S' : u'C')) return false;
  if (s_mode) {
    std::size_t ps = p.find(u'S');
    // A pattern ending in S accepts without a look at the marks before it: "E11S" matches "E00S5".
    if (ps + 1 == p.size()) return true;
    if (p.substr(ps + 1) != a.substr(k + 1)) return false;
  }
  return DynPrefixMatches(p, a, k, s_mode);
}

void CDynamicComboState::Select(std::u16string_view ref) {
  if (!value_.empty() && value_[0] == u'*') {
    value_.erase(0, 1);
    return;
  }
  std::size_t first = ref.find_first_of(u"2S");
  if (first != std::u16string_view::npos && ref[first] == u'2') {
    BaseSelect(value_, ref);
    return;
  }
  bool s_mode = true;
  std::size_t k = ref.find(u'S');
  if (k == std::u16string_view::npos) {
    s_mode = false;
    k = ref.find(u'C');
    if (k == std::u16string_view::npos) return;
  }
  // On a fit the whole reference is taken; otherwise the rule keeps its own marks and gets just
  // the S part: "E10C" with "E11S5" becomes "E10S5".
  if (DynPrefixMatches(value_, ref, k, s_mode)) {
    value_ = ref;
  } else if (s_mode && value_.size() >= k) {
    value_ = value_.substr(0, k) + std::u16string(ref.substr(k));
  }
}

void CDynamicComboState::SelectIfUnselected(std::u16string_view ref) {
  // An S counts as a choice already made, as a 2 does.
  if (HasChar(value_, u'2') || HasChar(value_, u'S')) return;
  Select(ref);
}

bool CCheckState::Matches(std::u16string_view a) const {
  std::u16string_view p = value_;
  if (p.size() == 1) return p[0] == u'X';
  if (p.size() != a.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!MarkPosition(p[i], a[i])) return false;
  return true;
}
// Both calls merge alike, as a 2 in the rule is here a request for the current mark, not a choice.
void CCheckState::Select(std::u16string_view r) { MarkMerge(value_, r); }
void CCheckState::SelectIfUnselected(std::u16string_view r) { MarkMerge(value_, r); }

bool CRadioState::Matches(std::u16string_view a) const {
  std::u16string_view p = value_;
  if (p == u"X") return true;
  // The pattern may be longer than the actual state; its extra marks are ignored.
  if (p.size() < a.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!MarkPosition(p[i], a[i])) return false;
  return true;
}
void CRadioState::Select(std::u16string_view r) { MarkMerge(value_, r); }
void CRadioState::SelectIfUnselected(std::u16string_view r) { MarkMerge(value_, r); }

bool CEditState::Matches(std::u16string_view a) const { return EditMatches(value_, a); }
bool CCalcEditState::Matches(std::u16string_view a) const { return EditMatches(value_, a); }

// ---- group node

ENGINE_IMPLEMENT_SERIAL(CControlIDGroupState)

CControlIDGroupState::CControlIDGroupState() : dependency_text_(kNoDepSetText) { value_ = kGroupStateText; }

std::unique_ptr<CState> CControlIDGroupState::Clone() const {
  auto s = std::make_unique<CControlIDGroupState>();
  s->value_ = value_;
  s->value_ids_ = value_ids_;
  s->dependency_text_ = dependency_text_;
  CopyChildrenTo(*s);
  return s;
}

void CControlIDGroupState::Serialize(CArchive& ar) {
  CState::Serialize(ar);
  dependency_text_ = ar.ReadString();
  value_ids_ = ar.ReadStringArray();
}

std::u16string CControlIDGroupState::LookupValue(std::u16string_view value) const {
  for (const auto& v : value_ids_)
    if (v == value) return v;
  return kNoDepSetText;
}

// An unknown code gives a CStaticState, so the result is never null.
std::unique_ptr<CState> CreateStateForType(std::u16string_view c) {
  if (c == u"CMB" || c == u"MCMB") return std::make_unique<CComboState>();
  if (c == u"LST") return std::make_unique<CListState>();
  if (c == u"CHK") return std::make_unique<CCheckState>();
  if (c == u"EDT") return std::make_unique<CEditState>();
  if (c == u"SCRBAR") return std::make_unique<CScrollbarState>();
  if (c == u"SLBAR") return std::make_unique<CSliderBarState>();
  if (c == u"RDB") return std::make_unique<CRadioState>();
  if (c == u"BUT" || c == u"MBUT") return std::make_unique<CCommandButtonState>();
  if (c == u"DCMB") return std::make_unique<CDynamicComboState>();
  if (c == u"CEDT") return std::make_unique<CCalcEditState>();
  return std::make_unique<CStaticState>();
}
