// The Finishing tab's features in print tickets and print capabilities, and the handler
// base's writer of a control's options.
#include "page_common.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/print_schema.h"
#include "ticket_common.h"

using namespace ticket_detail;
using handler_detail::Block;
using handler_detail::HasDevmode;
using plat::xml::Node;

namespace {

// Translates the finishing settings between the private device mode and Print Schema documents.
// Capabilities are built from the control descriptions, and a ticket gets its collate and duplex
// features from the device mode. Reading a ticket covers more: punching, pages per sheet, margins,
// binding and stapling as well. GetItemText gives the option name for a control's value, and
// FindValueByName leads back from name to value. SetKp sets the prefix that later calls on the
// same ticket or capabilities handler work with, so it has to be set before them.
constexpr int kPagesPerSheet = 18689;
constexpr int kCopyHandling = 1002, kTwoSidedMode = 1003, kPageOrder = 18690, kStaple = 18691, kPunch = 18692;
constexpr int kBookletText = 4101, kStopText = 5025, kBookletStaple = 6;

// A custom margin in microns as 600-dpi dots: through thousandths of an inch (unit 2) or
// hundredths of a millimetre, kept within the 16-bit field.
std::int16_t MarginDots(std::int32_t microns, int unit) {
  // 25400 microns give 1000 thousandths of an inch, and (1000 * 600 + 500) / 1000 is 600 dots. The
  // added 500 is half the divisor and rounds a positive value to the nearest dot. The cast to
  // float absorbs tiny division errors that the truncation would otherwise turn into a lost unit.
  if (unit == 2) {
    const float m = static_cast<float>(microns / 25.4);
    return Clamped16((static_cast<long long>(std::trunc(m)) * 600 + 500) / 1000);
  }
  // The same 25400 microns are 2540 hundredths of a millimetre, and (2540 * 600 + 1270) / 2540 is
  // again 600 dots.
  const float m = static_cast<float>(microns / 10.0);
  return Clamped16((static_cast<long long>(std::trunc(m)) * 600 + 1270) / 2540);
}

// A booklet gutter (its ticket value taken to 16 bits) in dots; 0 stays 0.
std::int16_t GutterDots(std::int16_t g, int unit) {
  // Zero needs its own exit because the last formula adds 2 dots and would turn no gutter into 2.
  if (g == 0) return 0;
  if (unit == 2) return Clamped16((static_cast<long long>(std::trunc(g / 25.4)) * 600 + 500) / 1000);
  // A value of 5000 becomes 500, then 118 dots by integer division, and 120 with the added 2. In
  // unit 2 the same value gives 196 thousandths and 118 dots.
  return Clamped16((g / 10 * 600 + 1270) / 2540 + 2);
}

}  // namespace

// Fills the feature with one option per entry of the control's description and attaches it to the
// root once it is complete. A result of 0 means that it was not attached here.
int CInterfaceHandler::WriteControlOptions(plat::xml::Document capabilities, Node feature, int control_id) const {
  if (!capabilities) return 0;
  Node root = capabilities.documentElement();
  CPalControlInfo* info = ControlDescription(mediator, control_id);
  if (!info) return 0;
  CPCHandler w(capabilities);
  for (const CPalControlValues& item : info->values) {
    // An entry with this label ends the whole job. Options made so far stay in the feature, which
    // this method then leaves unattached.
    if (LeadingInteger(item.label) == kStopText) return 0;
    std::u16string name;
    GetItemText(control_id, LeadingInteger(item.value), nullptr, &name);
    w.SetKp(std::nullopt);
    Node o;
    if (SUCCEEDED(w.CreateOption(name, u"", &o))) Append(feature, o);
  }
  Append(root, feature);
  return 1;
}

BOOL CFinishingInterfaceHandler::WritePrintCapabilities(plat::xml::Document capabilities, plat::xml::Document*) {
  if (!capabilities) return 0;
  CPCHandler w(capabilities);
  Node root = capabilities.documentElement();
  w.SetKp(kPsk);
  CPalControlInfo* duplex = ControlDescription(mediator, kTwoSidedMode);
  // Tested before the first feature is made, so a failure here leaves the document without any of
  // them.
  if (!duplex) return 0;
  // The document and the job feature get the same set of options.
  for (const char16_t* name : {u"DocumentDuplex", u"JobDuplexAllDocumentsContiguously"}) {
    w.SetKp(kPsk);
    Node f, o, p;
    if (FAILED(w.CreatePickOneFeature(name, &f))) continue;
    w.SetKp(kPsk);
    // OneSided is written by hand, ahead of the options taken from the list.
    if (SUCCEEDED(w.CreateOption(u"OneSided", u"", &o))) Append(f, o);
    for (const CPalControlValues& item : duplex->values) {
      // Booklet is no two-sided option.
      if (LeadingInteger(item.label) == kBookletText) continue;
      std::u16string display, option;
      GetItemText(kTwoSidedMode, LeadingInteger(item.value), &display, &option);
      // Option names from GetItemText are created without a prefix, so the one set for the
      // schema's own names is taken off here and put back for the property.
      w.SetKp(std::nullopt);
      if (FAILED(w.CreateOption(option, u"", &o))) continue;
      if (display != u"OneSided") {
        w.SetKp(kPsk);
        if (SUCCEEDED(w.CreateScoredPropertyWithValue(u"DuplexMode", u"string", u"Automatic", &p))) Append(o, p);
      }
      Append(f, o);
    }
    Append(root, f);
  }
  for (const char16_t* name : {u"DocumentCollate", u"JobCollateAllDocuments"}) {
    w.SetKp(kPsk);
    Node f;
    if (FAILED(w.CreatePickOneFeature(name, &f))) continue;
    WriteControlOptions(capabilities, f, kCopyHandling);
    // Attaches the feature also when WriteControlOptions gave up before doing so.
    Append(root, f);
  }
  return 1;
}

BOOL CFinishingInterfaceHandler::DevmodeToPrintTicket(plat::xml::Document ticket) {
  if (!ticket || !HasDevmode(context)) return 0;
  CPTHandler t(ticket);
  Node root = ticket.documentElement();
  PrivateDevmode block = Block(context);
  Node f, o, p;

  t.SetKp(kPsk);
  // All three collate features are removed first, so that the ticket can't keep an older choice
  // beside the new one.
  for (const char16_t* name : {u"JobCollate", u"JobCollateAllDocuments", u"DocumentCollate"})
    t.RemoveExisting(name, true);
  t.SetKp(kPsk);
  if (SUCCEEDED(t.ReplaceFeature(u"JobCollateAllDocuments", &f))) {
    t.SetKp(std::nullopt);
    const std::uint32_t a = block.Collate(), b = block.Alternation();
    // The reverse of the flags table in PrintTicketToDevmode: 1, 1 gives 2 and 0, 0 gives 1. Any
    // other pair gives 0.
    const int copy_handling = a == 1 && b == 1 ? 2 : a == 0 && b == 0 ? 1 : 0;
    std::u16string name;
    GetItemText(kCopyHandling, copy_handling, nullptr, &name);
    if (SUCCEEDED(t.CreateOption(name, u"", &o))) Append(f, o);
    Append(root, f);
  }

  t.SetKp(kPsk);
  t.RemoveExisting(u"JobDuplex", true);
  t.RemoveExisting(u"JobDuplexAllDocumentsContiguously", true);
  t.SetKp(kPsk);
  if (SUCCEEDED(t.ReplaceFeature(u"JobDuplexAllDocumentsContiguously", &f))) {
    const int mode = static_cast<int>(block.DuplexMode());
    // Mode 0 has no name lookup; it is written directly as OneSided and without a DuplexMode
    // property.
    if (mode != 0) {
      std::u16string name;
      GetItemText(kTwoSidedMode, mode, nullptr, &name);
      t.SetKp(std::nullopt);
      if (SUCCEEDED(t.CreateOption(name, u"", &o))) {
        t.SetKp(kPsk);
        if (SUCCEEDED(t.CreateScoredPropertyWithValue(u"DuplexMode", u"string", u"Automatic", &p))) Append(o, p);
        Append(f, o);
      }
    } else {
      t.SetKp(kPsk);
      if (SUCCEEDED(t.CreateOption(u"OneSided", u"", &o))) Append(f, o);
    }
    Append(root, f);
  }
  return 1;
}

// Each feature is applied only when the ticket answers S_OK for it, so a partial ticket changes
// just the settings it names. Binding is read before stapling because stapling depends on it.
BOOL CFinishingInterfaceHandler::PrintTicketToDevmode(plat::xml::Document ticket, HANDLE) {
  if (!ticket || !HasDevmode(context)) return 0;
  CPTHandler t(ticket);
  PrivateDevmode pd(context->PrivateDevmode);
  PrivateDevmode block = Block(context);
  std::u16string name;

  if (t.GetSelectedOption(u"JobCollateAllDocuments", &name) == S_OK) {
    int value = 0;
    FindValueByName(kCopyHandling, &value, name);
    const std::pair<std::uint32_t, std::uint32_t> flags[] = {{1, 0}, {0, 0}, {1, 1}};
    // The value is used as an index into the three pairs, so it has to be checked first.
    if (value >= 0 && value <= 2) {
      block.Collate() = flags[value].first;
      block.Alternation() = flags[value].second;
    }
  }
  if (t.GetSelectedOption(u"JobDuplexAllDocumentsContiguously", &name) == S_OK) {
    int value = 0;
    if (name != u"OneSided") {
      // Starts from the current mode, which stands unless the lookup puts another value in its
      // place. Punching, page order and stapling do the same.
      value = static_cast<int>(block.DuplexMode());
      FindValueByName(kTwoSidedMode, &value, name);
    }
    block.DuplexMode() = static_cast<std::uint32_t>(value);
  }
  if (t.GetSelectedOption(u"JobHolePunch", &name) == S_OK) {
    int value = 0;
    if (name != u"None") {
      value = block.PunchPosition();
      FindValueByName(kPunch, &value, name);
    }
    block.PunchPosition() = value;
  }
  std::int32_t pages = 0;
  // Only a count the model's pages-per-sheet list offers; any other leaves the device mode's.
  if (t.GetScoredPropertyInt(u"JobNUpAllDocumentsContiguously", u"PagesPerSheet", &pages) == S_OK &&
      IsItemValueOf(mediator, kPagesPerSheet, pages))
    pd.PagesPerSheet() = pages;
  if (t.GetSelectedSubFeatureOption(u"JobNUpAllDocumentsContiguously", u"PresentationDirection", &name) == S_OK) {
    int value = pd.BookletDirection();
    FindValueByName(kPageOrder, &value, name);
    pd.BookletDirection() = static_cast<std::int16_t>(value);
  }
  if (t.GetSelectedSubFeatureOption(u"JobNUpAllDocumentsContiguously", u"DrawBorders", &name) == S_OK)
    pd.DrawBorders() = name == u"True" ? 1 : 0;

  // Custom margins only as a whole set of four.
  t.SetKp(kVrel);
  const char16_t* sides[] = {u"PageCustomMarginLeft", u"PageCustomMarginRight", u"PageCustomMarginTop",
                             u"PageCustomMarginBottom"};
  std::int32_t microns[4];
  bool all = true;
  for (int i = 0; i < 4 && all; ++i) {
    std::u16string text;
    // The loop ends at the first side that is missing. The later entries of microns are then
    // unset, which is why they are read only when all four were found.
    all = t.GetParameterInitValue(sides[i], &text) == S_OK;
    microns[i] = LeadingInteger(text);
  }
  if (all) {
    // The unit is the device mode's own setting and decides just the rounding path; the ticket's
    // values are microns either way.
    const int unit = pd.CustomMarginUnits();
    // Left, right, top, bottom into +1570, +1574, +1572, +1576.
    const std::size_t fields[] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) pd.CustomMargins()[fields[i]] = MarginDots(microns[i], unit);
  }

  t.SetKp(kPsk);
  if (t.GetSelectedOption(u"JobBindAllDocuments", &name) == S_OK) {
    if (name == u"Booklet") {
      pd.BookletMode() = 1;
      const int unit = block.BookletUnits();
      // With any other unit the stored gutters are kept.
      if (unit == 1 || unit == 2) {
        std::u16string centre, outer;
        // The centre gutter is looked up under a different prefix from the outer one, so the
        // prefix is switched between the two calls.
        t.SetKp(kVrel);
        t.GetParameterInitValue(u"JobBindAllDocumentsCenterGutter", &centre);
        t.SetKp(kPsk);
        t.GetParameterInitValue(u"JobBindAllDocumentsGutter", &outer);
        pd.BookletCenterGutter() = GutterDots(static_cast<std::int16_t>(LeadingInteger(centre)), unit);
        pd.BookletOuterGutter() = GutterDots(static_cast<std::int16_t>(LeadingInteger(outer)), unit);
      }
      t.SetKp(kPsk);
      std::u16string order;
      // This comes after the pages-per-sheet direction, so a page order given with the booklet
      // replaces the direction read there.
      if (t.GetOptionPropertyText(u"JobBindAllDocuments", u"JobBindAllDocuments", kPsk, kVrel, u"PageOrder", &order) ==
          S_OK)
        pd.BookletDirection() = order == u"RightToLeft" ? 1 : 0;
    } else {
      pd.BookletMode() = 0;
    }
  }

  t.SetKp(kPsk);
  if (t.GetSelectedOption(u"JobStapleAllDocuments", &name) == S_OK) {
    int value = 0;
    if (name != u"None") {
      value = kBookletStaple;
      // BookletMode was updated by the binding step above. In a booklet any option but None means
      // the booklet staple, 6; otherwise the name is looked up in the staple list.
      if (pd.BookletMode() != 1) {
        value = block.StaplePosition();
        FindValueByName(kStaple, &value, name);
      }
    }
    block.StaplePosition() = value;
  }
  return 1;
}
