// The Basic tab's features in print tickets and print capabilities.
#include <array>

#include "page_common.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/print_schema.h"
#include "prnhandlers/snapshot.h"
#include "prnhandlers/driver_defaults.h"
#include "ticket_common.h"

using namespace ticket_detail;
using handler_detail::Block;
using handler_detail::FindPaper;
using handler_detail::HasDevmode;
using handler_detail::kPedestalKindOffset;
using plat::xml::Node;

namespace {

// The item-text lookups and control descriptions below take these control ids, so names in the
// ticket and the capabilities come from the same tables as the page's entries.
constexpr int kOriginalPaper = 18047, kScale = 18049, kPrintPaper = 18050, kPaperSource = 18051;
constexpr int kMediaType = 18052, kCopies = 18054, kTabMedia = 18271;
// Stored values, not control ids: a paper type, the two tab papers, and the bypass as shown and as
// stored.
constexpr int kTabStock = 13, kLetterTab = 266, kA4Tab = 267, kBypass = 355, kBypassStored = 260;

// A margin of 600-dpi dots in microns: through thousandths of an inch (unit 2) or hundredths
// of a millimetre.
std::int32_t MarginMicrons(std::int32_t dots, int unit) {
  const long long m = dots;
  if (unit == 2) return TruncatedInt(static_cast<double>((m * 1000 - 500) / 600) * 25.4);
  return Clamped32((m * 2540 - 1270) / 600 * 10);
}

// The seven media properties of a media-type or tab-stock option.
void AddMediaProperties(CPCHandler& w, Node option, bool transparency) {
  // Apart from the material, the values are constants and do not depend on the medium. A property
  // that cannot be created is left out and the others are still added.
  const std::pair<const char16_t*, const char16_t*> strings[] = {
      {u"BackCoating", u"None"}, {u"FrontCoating", u"None"}, {u"Material", transparency ? u"Transparency" : u"Paper"},
      {u"PrePrinted", u"None"},  {u"PrePunched", u"None"},   {u"Recycled", u"None"}};
  for (const auto& [name, value] : strings) {
    w.SetKp(kPsk);
    Node p;
    if (SUCCEEDED(w.CreateStringScoredProperty(name, value, &p))) Append(option, p);
  }
  w.SetKp(kPsk);
  Node weight;
  if (SUCCEEDED(w.CreateIntegerScoredProperty(u"Weight", 200, &weight))) Append(option, weight);
}

// A pick-one feature with its display name (none for an empty text).
Node PickOne(CPCHandler& w, std::u16string_view name, std::u16string_view display) {
  // An empty node tells the caller that the feature could not be created; the capabilities writer
  // tests for it and skips the feature. The caller also has to append the result, since nothing
  // here attaches it to a document.
  w.SetKp(kPsk);
  Node f;
  if (FAILED(w.CreatePickOneFeature(name, &f))) return {};
  if (!display.empty()) AddDisplayName(w, f, display);
  return f;
}

// Options named with "psk:" and no display name.
void AddPlainOptions(CPCHandler& w, Node feature, std::initializer_list<const char16_t*> names) {
  // SetKp changes state kept in the writer and is repeated for each option, so the result does not
  // depend on what the caller selected last.
  for (const char16_t* name : names) {
    w.SetKp(kPsk);
    Node o;
    if (SUCCEEDED(w.CreateOption(name, u"", &o))) Append(feature, o);
  }
}

}  // namespace

// ---- the ticket

BOOL CBasicInterfaceHandler::DevmodeToPrintTicket(plat::xml::Document ticket) {
  // Writes the device mode into the ticket one feature at a time. Old entries are removed or
  // replaced before new ones are added, so converting twice into the same ticket does not leave
  // two versions of a feature. The nodes f, o, p, ref and init are shared scratch variables that
  // each section refills.
  if (!ticket || !HasDevmode(context)) return FALSE;
  CPTHandler t(ticket);
  Node root = ticket.documentElement();
  DEVMODEW* dm = context->PublicDevmode;
  PrivateDevmode pd(context->PrivateDevmode);
  PrivateDevmode block = Block(context);
  Node f, o, p, ref, init;

  // Copies.
  t.SetKp(kPsk);
  // Both spellings of the copy count are removed though one is written back; a JobCopyCount left
  // behind could contradict the new value.
  t.RemoveExisting(u"JobCopyCount", false);
  t.RemoveExisting(u"JobCopiesAllDocuments", false);
  if (SUCCEEDED(t.CreateParameterInit(u"JobCopiesAllDocuments", u"integer", Dec(dm->dmCopies), &ref, &init)))
    Append(root, init);

  // Media type: a tab stock names the set's media, other media may carry their face.
  t.SetKp(kPsk);
  t.RemoveExisting(u"PageMediaType", true);
  const int media = block.MediaType();
  if (media == kTabStock) {
    // The tab settings hold two sets, index 1 for the A4 tab and 0 otherwise. PrintTicketToDevmode
    // stores the matching paper id in the same field.
    const int set = pd.OutputPaperSize() == kA4Tab ? 1 : 0;
    const JobSettings* js = context->JobSettings.get();
    std::u16string name;
    GetItemText(kTabMedia, js ? static_cast<int>(js->TabManufacturer[set]) : 0, nullptr, &name);
    if (SUCCEEDED(t.CreateFeatureOption(u"PageMediaType", name, kPsk, std::nullopt, &f, &o))) {
      // Unit 2 means inches, and other values are taken as millimetres. Both end in microns: 0.5
      // inch gives 500 x 25.4 = 12700, and 12.5 mm gives 12500. Without job settings the shift and
      // extension are 0.
      const bool inches = js && js->TabUnits[set] == 2;
      auto microns = [&](double v) { return TruncatedInt(inches ? v * 1000 * 25.4 : v * 1000); };
      t.SetKp(kVrel);
      if (SUCCEEDED(t.CreateScoredPropertyWithValue(u"TabImageShift", u"integer",
                                                    Dec(microns(js ? js->TabImageShift[set] : 0)), &p)))
        Append(o, p);
      if (SUCCEEDED(t.CreateScoredPropertyWithValue(u"TabExtension", u"integer",
                                                    Dec(microns(js ? js->TabExtension[set] : 0)), &p)))
        Append(o, p);
      Append(f, o);
    }
  } else {
    std::u16string display, name;
    GetItemText(kMediaType, media, &display, &name);
    if (SUCCEEDED(t.ReplaceFeature(u"PageMediaType", &f))) {
      // One table name can hold both the medium and its face. They are written apart, the face as
      // a property of the option, and PrintTicketToDevmode joins them again before its lookup.
      const MediaName split = SplitMediaFace(name);
      t.SetKp(std::nullopt);
      if (SUCCEEDED(t.CreateOption(split.option, display, &o))) {
        if (!split.face.empty()) {
          t.SetKp(kVrel);
          if (SUCCEEDED(t.CreatePropertyWithValue(u"MediaTypeFace", u"string", split.face, &p))) Append(o, p);
        }
        Append(f, o);
      }
    }
  }
  Append(root, f);

  // Scaling.
  const int mode = pd.OutputSizeMode();
  t.SetKp(kPsk);
  // Modes 0 and 1 are plain named options. Any other mode, so both 2 and 128, is written as
  // CustomSquare with its percentage.
  if (mode == 0 || mode == 1) {
    if (SUCCEEDED(t.CreateFeatureWithOption(u"PageScaling",
                                            mode == 0 ? u"None" : u"FitApplicationMediaSizeToPageMediaSize", &f, &o)))
      Append(root, f);
  } else {
    // The three arrays are read with the same index, so their order must agree: each scored
    // property refers to the parameter at its own position. The offsets are fixed at 0, and
    // OutputPaperSize holds the percentage in this branch.
    const char16_t* params[] = {u"PageScalingOffsetWidth", u"PageScalingOffsetHeight", u"PageScalingScale"};
    const char16_t* scored[] = {u"OffsetWidth", u"OffsetHeight", u"Scale"};
    const std::int32_t values[] = {0, 0, pd.OutputPaperSize()};
    std::array<Node, 3> refs;
    // Each call gives two nodes: the initialiser goes under the root at once, while the reference
    // waits in refs until the CustomSquare option exists to hold it.
    for (int i = 0; i < 3; ++i)
      if (SUCCEEDED(t.CreateIntegerParameterInit(params[i], values[i], &refs[static_cast<std::size_t>(i)], &init)))
        Append(root, init);
    if (SUCCEEDED(t.CreateFeatureOption(u"PageScaling", u"CustomSquare", kPsk, kPsk, &f, &o))) {
      for (int i = 0; i < 3; ++i)
        if (SUCCEEDED(t.CreateScoredProperty(scored[i], &p))) {
          Append(p, refs[static_cast<std::size_t>(i)]);
          Append(o, p);
        }
      Append(f, o);
      Append(root, f);
    }
  }

  // Media size: the print paper while fitting to it, else the original paper.
  t.SetKp(kPsk);
  t.RemoveExisting(u"PageMediaSize", true);
  // With an A4 original fitted to A3, the ticket names A3; in the other modes it names A4. The
  // name must be looked up in the combo the id belongs to, hence the same test on the next lookup.
  const int paper = mode == 1 ? pd.OutputPaperSize() : dm->dmPaperSize;
  std::u16string size_name;
  GetItemText(mode == 1 ? kPrintPaper : kOriginalPaper, paper, nullptr, &size_name);
  if (SUCCEEDED(t.CreateFeatureOption(u"PageMediaSize", size_name, kPsk, std::nullopt, &f, &o))) {
    const CPaperDimensionInfo* info = FindPaper(mediator, paper);
    t.SetKp(kPsk);
    // Tenths of a millimetre times 100 are microns, so 2100 becomes 210000. A paper missing from
    // the table is written with size 0.
    if (SUCCEEDED(t.CreateScoredPropertyWithValue(u"MediaSizeWidth", u"integer",
                                                  Dec(info ? info->width_tenth_mm * 100LL : 0), &p)))
      Append(o, p);
    if (SUCCEEDED(t.CreateScoredPropertyWithValue(u"MediaSizeHeight", u"integer",
                                                  Dec(info ? info->length_tenth_mm * 100LL : 0), &p)))
      Append(o, p);
    Append(f, o);
    Append(root, f);
  }

  // Fonts: left to the print system.
  t.RemoveExisting(u"PageTrueTypeFontMode", true);
  t.RemoveExisting(u"PageDeviceFontSubstitution", true);

  // Output colour: always grayscale.
  t.SetKp(kPsk);
  t.RemoveExisting(u"PageOutputColor", true);
  if (SUCCEEDED(t.CreateFeatureOption(u"PageOutputColor", u"Grayscale", kPsk, kPsk, &f, &o))) {
    t.SetKp(kPsk);
    for (const char16_t* name : {u"DeviceBitsPerPixel", u"DriverBitsPerPixel"})
      if (SUCCEEDED(t.CreateScoredPropertyWithValue(name, u"integer", u"8", &p))) Append(o, p);
    Append(f, o);
    Append(root, f);
  }

  // Orientation from the orientation and the 180-degree turn.
  t.SetKp(kPsk);
  t.RemoveExisting(u"PageOrientation", true);
  // Orientation 1 is portrait and 2 landscape. Without the turn they keep their plain names, 2
  // with the turn is ReverseLandscape, and what remains, such as 1 with the turn, falls to
  // ReversePortrait.
  const int orientation = dm->dmOrientation, turned = pd.Rotate180();
  const char16_t* orientation_name = orientation == 1 && turned == 0   ? u"Portrait"
                                     : orientation == 2 && turned == 0 ? u"Landscape"
                                     : orientation == 2 && turned == 1 ? u"ReverseLandscape"
                                                                       : u"ReversePortrait";
  if (SUCCEEDED(t.CreateFeatureWithOption(u"PageOrientation", orientation_name, &f, &o))) Append(root, f);

  // The fixed colour features.
  const std::pair<const char16_t*, const char16_t*> fixed[] = {{u"PagePhotoPrintingIntent", u"None"},
                                                               {u"PageColorManagement", u"None"},
                                                               {u"PageICMRenderingIntent", u"AbsoluteColorimetric"}};
  // These options do not depend on the device mode; whatever the ticket held for them is replaced.
  for (const auto& [feature, option] : fixed) {
    t.SetKp(kPsk);
    t.RemoveExisting(feature, true);
    if (SUCCEEDED(t.CreateFeatureWithOption(feature, option, &f, &o))) Append(root, f);
  }

  // Input bin; the device mode keeps the pedestal's bypass as 260.
  t.SetKp(kPsk);
  // The bin may be named for the job or for the page. Both are removed, so the page-level one
  // written below is the sole choice left.
  t.RemoveExisting(u"JobInputBin", true);
  t.RemoveExisting(u"PageInputBin", true);
  int source = block.PaperSource();
  const std::int32_t pedestal = ConfigValue(context, kPedestalKindOffset);
  // The same translation as in LoadFromDevmode: the bin's name is looked up under the value the
  // page shows, not the stored one.
  if (source == kBypassStored && (pedestal == 5 || pedestal == 9)) source = kBypass;
  std::u16string bin;
  GetItemText(kPaperSource, source, nullptr, &bin);
  if (SUCCEEDED(t.CreateFeatureOption(u"PageInputBin", bin, kPsk, std::nullopt, &f, &o))) {
    Append(f, o);
    Append(root, f);
  }

  // Resolution: one unnamed option.
  t.SetKp(kPsk);
  // The option is built as a bare element because it gets no name; its three scored properties
  // identify the resolution. If the ticket has no framework prefix, the element is called plain
  // "Option".
  if (SUCCEEDED(t.ReplaceFeature(u"PageResolution", &f)) &&
      SUCCEEDED(t.CreateElement(t.psf_prefix.value_or(u"") + u"Option", kFrameworkNamespace, &o))) {
    if (SUCCEEDED(t.CreateIntegerScoredProperty(u"ResolutionX", 600, &p))) Append(o, p);
    if (SUCCEEDED(t.CreateIntegerScoredProperty(u"ResolutionY", 600, &p))) Append(o, p);
    if (SUCCEEDED(t.CreateStringScoredProperty(u"QualitativeResolution", u"Other", &p))) Append(o, p);
    Append(f, o);
    Append(root, f);
  }
  return TRUE;
}

BOOL CBasicInterfaceHandler::PrintTicketToDevmode(plat::xml::Document ticket, HANDLE) {
  // Takes over what the ticket states and leaves the device mode's value where a feature is
  // absent. Apart from a missing ticket or device mode, it reports success even when little was
  // found.
  if (!ticket || !HasDevmode(context)) return FALSE;
  CPTHandler t(ticket);
  DEVMODEW* dm = context->PublicDevmode;
  PrivateDevmode pd(context->PrivateDevmode);
  PrivateDevmode block = Block(context);
  std::u16string text;

  // The count is limited to what the model's copies control allows, so a ticket cannot store an
  // arbitrary number.
  if (t.GetParameterInitValue(u"JobCopiesAllDocuments", &text) == S_OK)
    dm->dmCopies = CopiesWithinModel(mediator, kCopies, LeadingInteger(text));

  std::u16string scaling;
  if (t.GetSelectedOption(u"PageScaling", &scaling) == S_OK) {
    // A scaling option other than these three leaves the stored mode unchanged.
    if (scaling == u"None") {
      pd.OutputSizeMode() = 0;
    } else if (scaling == u"FitApplicationMediaSizeToPageMediaSize") {
      pd.OutputSizeMode() = 1;
    } else if (scaling == u"CustomSquare") {
      pd.OutputSizeMode() = 2;
      pd.OutputPaperSize() = dm->dmScale;
    }
  }

  // The media size is read only with a scaling; a missing size is looked up as "" (no match).
  t.SetKp(kPsk);
  if (t.GetSelectedOption(u"PageScaling", &scaling) == S_OK) {
    std::u16string size;
    t.GetSelectedOption(u"PageMediaSize", &size);
    if (scaling == u"FitApplicationMediaSizeToPageMediaSize") {
      // The variable starts with the current id, so the same id is written back if the lookup
      // leaves it alone. The bin and media type lookups below follow the same pattern.
      int value = pd.OutputPaperSize();
      FindValueByName(kPrintPaper, &value, size);
      pd.OutputPaperSize() = static_cast<std::int16_t>(value);
    } else {
      // Without fitting, the ticket's size is the original paper. This mirrors
      // DevmodeToPrintTicket, which names the print paper in mode 1 alone.
      int value = dm->dmPaperSize;
      FindValueByName(kOriginalPaper, &value, size);
      dm->dmPaperSize = static_cast<short>(value);
    }
  }

  if (t.GetSelectedOption(u"PageOrientation", &text) == S_OK) dm->dmOrientation = text == u"Portrait" ? 1 : 2;

  if (t.GetSelectedOption(u"PageInputBin", &text) == S_OK) {
    int value = block.PaperSource();
    FindValueByName(kPaperSource, &value, text);
    block.PaperSource() = static_cast<std::int16_t>(value);
  }

  t.SetKp(kPsk);
  t.GetSelectedOption(u"PageOutputColor", &text);
  // Set before the media section because that section can return early; the flag is then present
  // on each path past the first check.
  pd.TicketFlag() = 1;

  // Media type: the tab stocks come as media sizes; a two-sided type gets its face back.
  t.SetKp(kPsk);
  std::u16string size, type;
  // The rest needs both size and type, since the size can decide the type. If one is missing, the
  // media stays as it was, and the values already taken over remain.
  if (t.GetSelectedOption(u"PageMediaSize", &size) != S_OK || t.GetSelectedOption(u"PageMediaType", &type) != S_OK)
    return TRUE;
  // Must come after the scaling section, because it overwrites OutputPaperSize with the tab paper.
  // The media name is not looked up here; the size alone selects the tab stock.
  if (size == u"Lettertab" || size == u"A4Tab") {
    block.MediaType() = kTabStock;
    pd.OutputPaperSize() = size == u"A4Tab" ? kA4Tab : kLetterTab;
    return TRUE;
  }
  std::u16string face;
  // A ticket without the face property keeps the plain type name. With it, FrontFace adds "Front"
  // and any other text adds "Back", giving the full name the media table is searched for.
  if (t.GetOptionPropertyText(u"PageMediaType", type, kVrel, kVrel, u"MediaTypeFace", &face) == S_OK)
    type += face == u"FrontFace" ? u"Front" : u"Back";
  int value = block.MediaType();
  FindValueByName(kMediaType, &value, type);
  // Types above the tab stock become 1: 14 is stored as 1, while 13 stays 13. The capabilities
  // likewise stop their media list at the tab entry.
  block.MediaType() = static_cast<std::int16_t>(value > kTabStock ? 1 : value);
  return TRUE;
}

// ---- the capabilities

int CBasicInterfaceHandler::WriteInputBinOptions(plat::xml::Document capabilities, Node feature, int control_id) const {
  // Fills the feature with one option for each value of the control and then appends it to the
  // document itself. On a result of 0 the feature has not been attached.
  CPalControlInfo* info = ControlDescription(mediator, control_id);
  if (!info) return 0;
  CPCHandler w(capabilities);
  for (const CPalControlValues& item : info->values) {
    std::u16string display, name;
    GetItemText(control_id, LeadingInteger(item.value), &display, &name);
    w.SetKp(std::nullopt);
    Node o, p;
    // A bin whose option cannot be created is skipped; the remaining ones are still listed.
    if (FAILED(w.CreateOption(name, display, &o))) continue;
    w.SetKp(kPsk);
    // The same fixed characteristics are given for each bin. They are not read from the device, so
    // options differ in their names alone.
    const std::pair<const char16_t*, const char16_t*> scored[] = {{u"BinType", u"ContinuousFeed"},
                                                                  {u"FeedType", u"Automatic"},
                                                                  {u"MediaCapacity", u"Standard"},
                                                                  {u"MediaSizeAutoSense", u"None"},
                                                                  {u"MediaTypeAutoSense", u"None"}};
    for (const auto& [n, v] : scored)
      if (SUCCEEDED(w.CreateStringScoredProperty(n, v, &p))) Append(o, p);
    if (SUCCEEDED(w.CreateIntegerScoredProperty(u"MediaSheetCapacity", 500, &p))) Append(o, p);
    if (SUCCEEDED(w.CreateStringScoredProperty(u"MediaPath", u"Serpentine", &p))) Append(o, p);
    if (SUCCEEDED(w.CreatePropertyWithValue(u"FeedFace", u"string", u"FaceDown", &p))) Append(o, p);
    if (SUCCEEDED(w.CreatePropertyWithValue(u"FeedDirection", u"string", u"LongEdge", &p))) Append(o, p);
    Append(feature, o);
  }
  Append(capabilities.documentElement(), feature);
  return 1;
}

int CBasicInterfaceHandler::WriteMediaTypeOptions(plat::xml::Document capabilities, Node feature, int media_control,
                                                  int tab_control) const {
  // Lists the ordinary media first and then, if tab_control is not 0, the tab stocks, all in one
  // feature. The feature is appended at the very end, so either return of 0 leaves the document
  // without it, even if options were already added to it.
  CPalControlInfo* media = ControlDescription(mediator, media_control);
  if (!media) return 0;
  CPCHandler w(capabilities);
  for (const CPalControlValues& item : media->values) {
    std::u16string display, name;
    GetItemText(media_control, LeadingInteger(item.value), &display, &name);
    // The media after the tab stock are not offered.
    if (display == u"Tab") break;
    const MediaName split = SplitMediaFace(name);
    w.SetKp(std::nullopt);
    Node o, p;
    if (FAILED(w.CreateOption(split.option, display, &o))) continue;
    // The face is written as a separate property, in the same form PrintTicketToDevmode reads
    // back.
    if (!split.face.empty()) {
      w.SetKp(kVrel);
      if (SUCCEEDED(w.CreatePropertyWithValue(u"MediaTypeFace", u"string", split.face, &p))) Append(o, p);
    }
    AddMediaProperties(w, o, display == u"Transparency");
    Append(feature, o);
  }
  if (tab_control) {
    CPalControlInfo* tabs = ControlDescription(mediator, tab_control);
    if (!tabs) return 0;
    for (const CPalControlValues& item : tabs->values) {
      std::u16string display, name;
      GetItemText(tab_control, LeadingInteger(item.value), &display, &name);
      w.SetKp(std::nullopt);
      Node o, p;
      if (FAILED(w.CreateOption(name, display, &o))) continue;
      w.SetKp(kPsk);
      if (SUCCEEDED(w.CreatePropertyWithValue(u"SelectionType", u"string", u"PickOne", &p))) Append(o, p);
      AddMediaProperties(w, o, false);
      w.SetKp(kVrel);
      // Fixed values of 12 mm, in microns as in the ticket; the user's own shift and extension are
      // written by DevmodeToPrintTicket.
      if (SUCCEEDED(w.CreateIntegerScoredProperty(u"TabImageShift", 12000, &p))) Append(o, p);
      if (SUCCEEDED(w.CreateIntegerScoredProperty(u"TabExtension", 12000, &p))) Append(o, p);
      Append(feature, o);
    }
  }
  Append(capabilities.documentElement(), feature);
  return 1;
}

int CBasicInterfaceHandler::WriteMediaSizeOptions(plat::xml::Document capabilities, Node feature, int control_id,
                                                  int first_index) const {
  // Starts at first_index, so a caller can leave out leading entries of the combo; a negative
  // index counts as 0. An index past the end adds no options, but the feature is still appended.
  CPalControlInfo* info = ControlDescription(mediator, control_id);
  if (!info) return 0;
  CPCHandler w(capabilities);
  // A tab stock is offered only while it is the print paper of fit-to-paper scaling.
  int selected_tab = 0;
  // Without a device mode, or in a scaling mode other than 1, selected_tab stays 0, which matches
  // neither tab paper, and both are left out.
  if (HasDevmode(context)) {
    PrivateDevmode pd(context->PrivateDevmode);
    if (pd.OutputSizeMode() == 1) selected_tab = pd.OutputPaperSize();
  }
  for (std::size_t i = static_cast<std::size_t>(std::max(first_index, 0)); i < info->values.size(); ++i) {
    const int v = LeadingInteger(info->values[i].value);
    // If 267 is the fitted print paper, 267 is listed and 266 skipped; papers that are not tab
    // stocks pass in any case.
    if ((v == kLetterTab || v == kA4Tab) && v != selected_tab) continue;
    std::u16string display, name;
    GetItemText(control_id, v, &display, &name);
    w.SetKp(std::nullopt);
    Node o, p;
    if (FAILED(w.CreateOption(name, display, &o))) continue;
    const CPaperDimensionInfo* paper = FindPaper(mediator, v);
    w.SetKp(kPsk);
    // Microns again, from tenths of a millimetre. A paper without table data is still offered,
    // with size 0.
    if (SUCCEEDED(
            w.CreateIntegerScoredProperty(u"MediaSizeWidth", paper ? Clamped32(paper->width_tenth_mm * 100LL) : 0, &p)))
      Append(o, p);
    if (SUCCEEDED(w.CreateIntegerScoredProperty(u"MediaSizeHeight",
                                                paper ? Clamped32(paper->length_tenth_mm * 100LL) : 0, &p)))
      Append(o, p);
    Append(feature, o);
  }
  Append(capabilities.documentElement(), feature);
  return 1;
}

BOOL CBasicInterfaceHandler::WritePrintCapabilities(plat::xml::Document capabilities, plat::xml::Document* ticket) {
  // Describes what the driver can do, feature by feature, under the document's root. A feature
  // that cannot be created is left out without stopping the others, and the result is TRUE once
  // there is a document. The optional ticket affects the imageable area at the end.
  if (!capabilities) return FALSE;
  CPCHandler w(capabilities);
  std::optional<CPTHandler> reader;
  if (ticket && *ticket) reader.emplace(*ticket);
  Node root = capabilities.documentElement();
  Node f, o, p, def;

  // The factory-default device mode as the snapshot's default, without passwords.
  if (CDriverDefaultValues* defaults = DriverDefaults(mediator)) {
    // Works on a copy, so clearing the passwords does not touch the shared defaults. Both must be
    // cleared before encoding, since base64 hides nothing.
    DevmodeBuffer snapshot = defaults->devmode;
    snapshot.Private().PrivatePassword().Clear();
    snapshot.Private().BoxPassword().Clear();
    const std::string text = Base64Encode(snapshot.bytes.data(), kDevmodeSize);
    w.SetKp(kVrel);
    // Base64 text is plain ASCII, so widening each character gives valid UTF-16. The 5,452
    // characters stay well below the 99999 limit declared here.
    if (SUCCEEDED(w.CreateStringParameterDef(u"PageDevmodeSnapshot", std::u16string(text.begin(), text.end()), 0, 99999,
                                             u"base64", &def)))
      Append(root, def);
  }

  // The three copy parameters share the limits of the page's copies control, the one
  // PrintTicketToDevmode checks a ticket's count against.
  const Limits copies = LimitsOf(mediator, kCopies);
  for (const char16_t* name : {u"JobCopiesAllDocuments", u"DocumentCopiesAllPages", u"PageCopies"}) {
    w.SetKp(kPsk);
    if (SUCCEEDED(w.CreateUnconditionalIntegerParameterDef(name, copies.default_value, copies.minimum, copies.maximum,
                                                           1, u"copies", &def)))
      Append(root, def);
  }

  // This writer appends the feature itself, as do the media type and media size writers below.
  // Appending f here as well would attach it a second time; the features built in place need their
  // own Append.
  if ((f = PickOne(w, u"PageInputBin", u"source"))) WriteInputBinOptions(capabilities, f, kPaperSource);

  if ((f = PickOne(w, u"PageResolution", u"Resolution"))) {
    w.SetKp(kVrel);
    // The option is named with the kVrel prefix, but its scored properties carry the same values
    // as the unnamed option in the ticket.
    if (SUCCEEDED(w.CreateOption(u"DPI600", u"600 x 600 dots per inch", &o))) {
      if (SUCCEEDED(w.CreateIntegerScoredProperty(u"ResolutionX", 600, &p))) Append(o, p);
      if (SUCCEEDED(w.CreateIntegerScoredProperty(u"ResolutionY", 600, &p))) Append(o, p);
      if (SUCCEEDED(w.CreateStringScoredProperty(u"QualitativeResolution", u"Other", &p))) Append(o, p);
      Append(f, o);
    }
    Append(root, f);
  }

  if ((f = PickOne(w, u"PageColorManagement", u"Page Color Management"))) {
    AddPlainOptions(w, f, {u"None"});
    Append(root, f);
  }
  if ((f = PickOne(w, u"PageICMRenderingIntent", u"Page ICM Rendering Intent"))) {
    AddPlainOptions(w, f, {u"AbsoluteColorimetric"});
    Append(root, f);
  }
  if ((f = PickOne(w, u"PageOrientation", u"Orientation"))) {
    AddPlainOptions(w, f, {u"Landscape", u"Portrait", u"ReverseLandscape", u"ReversePortrait"});
    Append(root, f);
  }
  if ((f = PickOne(w, u"PagePhotoPrintingIntent", u"PagePhotoPrintingIntent"))) {
    AddPlainOptions(w, f, {u"None"});
    Append(root, f);
  }

  if ((f = PickOne(w, u"PageOutputColor", u"Color"))) {
    w.SetKp(kPsk);
    // The Color option is offered with a RenderMode of Grayscale, in keeping with the ticket,
    // which always asks for grayscale output.
    if (SUCCEEDED(w.CreateOption(u"Color", u"", &o))) {
      w.SetKp(kVrel);
      if (SUCCEEDED(w.CreatePropertyWithValue(u"RenderMode", u"string", u"Grayscale", &p))) Append(o, p);
      w.SetKp(kPsk);
      if (SUCCEEDED(w.CreateIntegerScoredProperty(u"DeviceBitsPerPixel", 8, &p))) Append(o, p);
      Append(f, o);
    }
    // The prefix is selected again because the block above may have ended with a different one,
    // depending on which calls succeeded.
    w.SetKp(kPsk);
    if (SUCCEEDED(w.CreateOption(u"Grayscale", u"", &o))) {
      if (SUCCEEDED(w.CreateIntegerScoredProperty(u"DeviceBitsPerPixel", 8, &p))) Append(o, p);
      Append(f, o);
    }
    Append(root, f);
  }

  if ((f = PickOne(w, u"PageMediaType", u"Paper Type"))) {
    w.SetKp(kPsk);
    // Added here because it comes from no control; it precedes the entries read from the media and
    // tab tables.
    if (SUCCEEDED(w.CreateOption(u"AutoSelect", u"Auto", &o))) Append(f, o);
    WriteMediaTypeOptions(capabilities, f, kMediaType, kTabMedia);
  }

  // Index 1 leaves out the first entry of the print paper combo.
  if ((f = PickOne(w, u"PageMediaSize", u"Paper Size"))) WriteMediaSizeOptions(capabilities, f, kPrintPaper, 1);
  w.SetKp(kPsk);
  // Default, minimum and maximum in microns: 210 mm within 100 to 305 mm here, and 297 mm within
  // 148 to 1200 mm for the height below. The default is A4.
  if (SUCCEEDED(
          w.CreateIntegerParameterDef(u"PageMediaSizeMediaSizeWidth", 210000, 100000, 305000, 1, u"microns", &def)))
    Append(root, def);
  if (SUCCEEDED(
          w.CreateIntegerParameterDef(u"PageMediaSizeMediaSizeHeight", 297000, 148000, 1200000, 1, u"microns", &def)))
    Append(root, def);

  if ((f = PickOne(w, u"PageScaling", u""))) {
    w.SetKp(kPsk);
    if (SUCCEEDED(w.CreateOption(u"CustomSquare", u"", &o))) {
      // Pairs each scored property with the parameter it refers to. The names must match those
      // defined in scaling_defs below, and those DevmodeToPrintTicket initialises, or the
      // references point at nothing.
      const std::pair<const char16_t*, const char16_t*> refs[] = {{u"OffsetWidth", u"PageScalingOffsetWidth"},
                                                                  {u"OffsetHeight", u"PageScalingOffsetHeight"},
                                                                  {u"Scale", u"PageScalingScale"}};
      for (const auto& [scored, parameter] : refs) {
        Node r;
        // The property is attached once its reference exists, so no empty scored property is
        // written.
        if (SUCCEEDED(w.CreateScoredProperty(scored, &p)) && SUCCEEDED(w.CreateParameterRef(parameter, &r))) {
          Append(p, r);
          Append(o, p);
        }
      }
      Append(f, o);
    }
    AddPlainOptions(
        w, f,
        {u"FitApplicationBleedSizeToPageImageableSize", u"FitApplicationContentSizeToPageImageableSize",
         u"FitApplicationMediaSizeToPageImageableSize", u"FitApplicationMediaSizeToPageMediaSize", u"None"});
    Node alignment;
    w.SetKp(kPsk);
    // A feature nested inside PageScaling, so it is appended to f and not to the root, and before
    // f itself is attached.
    if (SUCCEEDED(w.CreateFeature(u"ScaleOffsetAlignment", &alignment))) {
      AddPlainOptions(w, alignment,
                      {u"BottomCenter", u"BottomLeft", u"BottomRight", u"Center", u"LeftCenter", u"RightCenter",
                       u"TopCenter", u"TopLeft", u"TopRight"});
      Append(f, alignment);
    }
    Append(root, f);
  }
  // The percentage range is that of the scale edit, which SaveToDevmode also enforces; the offsets
  // have fixed ranges.
  const Limits scale = LimitsOf(mediator, kScale);
  const std::tuple<const char16_t*, Limits, const char16_t*> scaling_defs[] = {
      {u"PageScalingOffsetWidth", {0, 0, 100}, u"microns"},
      {u"PageScalingOffsetHeight", {0, 0, 100}, u"microns"},
      {u"PageScalingScale", scale, u"percent"}};
  for (const auto& [name, limits, unit] : scaling_defs) {
    w.SetKp(kPsk);
    if (SUCCEEDED(
            w.CreateIntegerParameterDef(name, limits.default_value, limits.minimum, limits.maximum, 1, unit, &def)))
      Append(root, def);
  }

  // The imageable area: the device mode's paper and margins unless the ticket names them.
  if (HasDevmode(context)) {
    const DEVMODEW* dm = context->PublicDevmode;
    PrivateDevmode pd(context->PrivateDevmode);
    const int unit = pd.CustomMarginUnits();
    // Sizes are held as text because the ticket supplies text too. These device-mode values stand
    // wherever the ticket gives nothing better.
    std::u16string width = Dec(dm->dmPaperWidth * 100LL), height = Dec(dm->dmPaperLength * 100LL);
    // Left, right, top, bottom.
    std::int32_t margins[4] = {MarginMicrons(pd.CustomMargins()[0], unit), MarginMicrons(pd.CustomMargins()[2], unit),
                               MarginMicrons(pd.CustomMargins()[1], unit), MarginMicrons(pd.CustomMargins()[3], unit)};
    if (reader) {
      std::u16string option;
      // A custom size has its dimensions in parameters, whereas a named size carries them as
      // scored properties of its option.
      if (reader->GetSelectedOption(u"PageMediaSize", &option) == S_OK && option == u"CustomMediaSize") {
        reader->GetParameterInitValue(u"PageMediaSizeMediaSizeHeight", &height);
        reader->GetParameterInitValue(u"PageMediaSizeMediaSizeWidth", &width);
      } else {
        reader->GetScoredPropertyText(u"PageMediaSize", u"MediaSizeWidth", &width);
        reader->GetScoredPropertyText(u"PageMediaSize", u"MediaSizeHeight", &height);
      }
      const std::pair<const char16_t*, const char16_t*> sides[] = {{u"MarginLeft", u"PageCustomMarginLeft"},
                                                                   {u"MarginRight", u"PageCustomMarginRight"},
                                                                   {u"MarginTop", u"PageCustomMarginTop"},
                                                                   {u"MarginBottom", u"PageCustomMarginBottom"}};
      for (int i = 0; i < 4; ++i) {
        std::int32_t v = 0;
        // A margin is replaced one side at a time, so a ticket naming just the left margin keeps
        // the device mode's other three.
        if (reader->GetScoredPropertyInt(sides[i].first, sides[i].second, &v) == S_OK) margins[i] = v;
      }
      // Done after both ways of reading the size, so it applies to whichever values are in place
      // by then.
      if (reader->GetSelectedOption(u"PageOrientation", &option) == S_OK && option != u"Portrait")
        std::swap(width, height);
    }
    const long long w_value = LeadingInteger(width), h_value = LeadingInteger(height);
    w.SetKp(kPsk);
    Node size, area;
    if (SUCCEEDED(w.CreateProperty(u"PageImageableSize", &size))) {
      // The sizes are written as the numbers they read as, so that a ticket's text never
      // reaches an integer value unchecked.
      if (SUCCEEDED(w.CreatePropertyWithValue(u"ImageableSizeWidth", u"integer", Dec(w_value), &p))) Append(size, p);
      if (SUCCEEDED(w.CreatePropertyWithValue(u"ImageableSizeHeight", u"integer", Dec(h_value), &p))) Append(size, p);
      if (SUCCEEDED(w.CreateProperty(u"ImageableArea", &area))) {
        // Origin first, then the extents left after both margins: a width of 210000 with 4191 on
        // each side leaves 201618. The subtraction is done in 64 bits and clamped when written,
        // and the order must match names.
        const long long values[] = {margins[0], margins[2], w_value - margins[1] - margins[0],
                                    h_value - margins[3] - margins[2]};
        const char16_t* names[] = {u"OriginWidth", u"OriginHeight", u"ExtentWidth", u"ExtentHeight"};
        for (int i = 0; i < 4; ++i)
          if (SUCCEEDED(w.CreatePropertyWithValue(names[i], u"integer", Dec(Clamped32(values[i])), &p)))
            Append(area, p);
        Append(size, area);
      }
      Append(root, size);
    }
  }
  return TRUE;
}
