// The pages' PostScript: media type, paper source, page size and duplex snippets for the
// pages next to covers and inserted sheets, and the blank pages they need.
#include <cstdio>
#include <cstring>
#include <string>

#include "drvbase/job_text.h"
#include "prndriver/job_lines.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "win/winnls.h"

namespace {

// Builds the PostScript device setup that goes ahead of one page of a job. ComposeSheet works out
// duplex and tumble from the private devmode, advances the page count and then takes one path: the
// document's media again, a front cover, an inserted page, the first page or an ordinary page. The
// helpers append to `out` and return the number of bytes added, so 0 means that nothing was
// written. PageCounter, ExtraSides, MediaChange and FirstPageDone in JobContext carry state from
// one call to the next, so the calls have to come in page order.
constexpr int kInsertEntries = 50;
constexpr std::size_t kTrayCombinationOffset = 268;  // of the device configuration record
constexpr std::size_t kTrayPaperOffset = 284;        // seven 32-bit tray paper codes
constexpr char kDuplexFalse[] = "\n<</Duplex false>> setpagedevice ";
constexpr char kSaveMark[] = "\n/GSpagesave save def\n";
// sizeof also counts the closing NUL, hence the - 1 here and in the length that
// WriteBlankBackSnippet returns.
static_assert(sizeof kDuplexFalse - 1 == 33);

ConstPrivateDevmode PrivateOf(const DEVMODEW* dm) {
  return ConstPrivateDevmode(reinterpret_cast<const BYTE*>(dm) + kPublicDevmodeSize);
}

// These layouts swap portrait and landscape on the sheet; ComposeSheet flips the orientation with
// it before it chooses the tumble.
bool TurnsSheet(int pages_per_sheet) { return pages_per_sheet == 2 || pages_per_sheet == 6 || pages_per_sheet == 8; }
bool IsEven(long long v) { return v % 2 == 0; }
// An entry names its page with either sign: 4 and -4 both match page 4. Page 0 matches nothing, so
// a zero entry is never taken for an insert.
bool Matches(int entry, int page) { return page != 0 && (entry == page || entry == -page); }

CPaperSizeHandler* Papers(CMediator* mediator) {
  CPalDataLayer* layer = mediator ? mediator->GetDataLayer() : nullptr;
  return layer ? layer->GetPaperSizeHandler(u"") : nullptr;
}

// "(" ")" and "\" of a name are escaped, so the name stays one PostScript string.
std::string PostScriptString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A media type without a name (0, or past the model's list) writes nothing.
std::size_t MediaTypeSnippet(std::string& out, CMediator* mediator, int media_type) {
  CPalDataLayer* layer = mediator ? mediator->GetDataLayer() : nullptr;
  if (!layer || media_type < 1) return 0;
  const CMediaTypeInfo& media = layer->GetMediaTypeInfo();
  if (static_cast<std::size_t>(media_type) > media.names.size()) return 0;
  // Media types count from 1 and names from 0, so type 1 reads name 0. The limit of 127 bytes
  // applies before the escaping, so added backslashes are not counted in it.
  const std::string name = jobtext::ToCodePage(media.GetName(media_type - 1), CP_OEMCP, 127);
  const std::string s = "<</MediaType (" + PostScriptString(PjlSafeText(name)) + ")>> setpagedevice ";
  out += s;
  return s.size();
}

// A source below 256 is no tray of the device: no position.
std::size_t PositionSnippet(std::string& out, int paper_source) {
  if (paper_source < 256) return 0;
  char b[64];
  // Sources count from 256: 256 gives position 0 and 260 gives 4. Even a ten-digit number makes
  // only 45 characters, so the text fits the buffer and n is its true length.
  const int n = std::snprintf(b, sizeof b, "\n<</MediaPosition %d>> setpagedevice ", paper_source - 256);
  out.append(b, static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

// A paper that the handler does not know writes nothing, which leaves the page size set before in
// force.
std::size_t PageSizeOf(std::string& out, CMediator* mediator, int paper_id) {
  CPaperSizeHandler* papers = Papers(mediator);
  CPaperDimensionInfo* paper = papers ? papers->FindPaper(paper_id) : nullptr;
  if (!paper) return 0;
  char b[128];
  // Tenths of a millimetre become whole points by truncation. A length of 2970 gives 842.04, so
  // 842; the exact divisor 254/72 would give 841.89 and truncate to 841. A width of 2100 gives
  // 595.
  const int n = std::snprintf(b, sizeof b, "\n<</PageSize [%d %d] /ImagingBBox null>> setpagedevice",
                              static_cast<int>(paper->width_tenth_mm / 3.52713),
                              static_cast<int>(paper->length_tenth_mm / 3.52713));
  out.append(b, static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

std::size_t DuplexSnippet(std::string& out, bool duplex, bool tumble) {
  const std::string s =
      duplex ? std::string("\n<</Duplex true /Tumble ") + (tumble ? "true" : "false") + "\n>> setpagedevice "
             : std::string(kDuplexFalse);
  out += s;
  return s.size();
}

// The duplex snippet of the sheet; "false" also counts a back side left empty.
std::size_t SheetDuplex(std::string& out, const SheetSettings& sheet, JobContext* job) {
  // The skipped back side keeps ExtraSides + PageCounter in step with the physical sides;
  // ComposeSheet reads the parity of that sum.
  if (!sheet.duplex) ++job->ExtraSides;
  return DuplexSnippet(out, sheet.duplex, sheet.tumble);
}

// The document's own media, page size and duplex (the media-change and first pages).
std::size_t DocumentMedia(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                          CMediator* mediator, const DEVMODEW* devmode, JobContext* job) {
  const std::size_t start = out.size();
  MediaTypeSnippet(out, mediator, sheet.media_type);
  PositionSnippet(out, sheet.paper_source);
  WritePageSizeSnippet(out, mediator, devmode);
  // Only one of the two writes the duplex setting. When the blank-back snippet has already
  // switched duplex off, writing the sheet's own setting after it would switch it on again.
  if (WriteBlankBackSnippet(out, sheet, insert, mediator, devmode, job) == 0) SheetDuplex(out, sheet, job);
  return out.size() - start;
}

// The document's media again after an insert printed on `kind` sides `back` pages ago.
std::size_t AfterInsert(std::string& out, const SheetSettings& sheet, CMediator* mediator, const DEVMODEW* devmode,
                        JobContext* job, int back, int kind) {
  if (sheet.page <= back) return 0;
  ConstPrivateDevmode pd = PrivateOf(devmode);
  bool found = false;
  // Page and kind have to match in the same entry. With sheet page 5, back 1 and kind 1, this
  // looks for a one-sided insert at 4 or -4.
  for (int i = 0; i < kInsertEntries && !found; ++i)
    found = Matches(pd.InsertPage()[i], sheet.page - back) && pd.InsertKind()[i] == kind;
  if (!found) return 0;
  const std::size_t start = out.size();
  MediaTypeSnippet(out, mediator, sheet.media_type);
  PositionSnippet(out, sheet.paper_source);
  WritePageSizeSnippet(out, mediator, devmode);
  SheetDuplex(out, sheet, job);
  // The save mark follows the device setup, so the state it saves already includes the document's
  // media.
  out += kSaveMark;
  out += " gsave \n";
  return out.size() - start;
}

}  // namespace

std::size_t WritePageSizeSnippet(std::string& out, CMediator* mediator, const DEVMODEW* devmode) {
  if (!devmode) return 0;
  ConstPrivateDevmode pd = PrivateOf(devmode);
  // In mode 2, or with output size 257, the page keeps the paper of the public devmode; otherwise
  // the output paper size wins.
  const int paper =
      pd.OutputSizeMode() == 2 || pd.OutputPaperSize() == 257 ? devmode->dmPaperSize : pd.OutputPaperSize();
  return PageSizeOf(out, mediator, paper);
}

std::size_t WriteTrayPageSizeSnippet(std::string& out, CMediator* mediator, int paper_source, const DEVMODEW* devmode,
                                     JobContext* job) {
  std::int32_t code = 0;
  if (job && job->Device) {
    const BYTE* config = job->Device->config.data();
    std::int32_t combination = 0;
    std::memcpy(&combination, config + kTrayCombinationOffset, sizeof combination);
    // Slot of the tray in the table of paper codes. Source 257 takes slot 2 and so reads four
    // bytes at 284 + 8 = 292. An unlisted source keeps -1, its code stays 0, and the document's
    // own page size is written below.
    int slot = -1;
    if (paper_source == 256) slot = 0;
    if (paper_source == 257) slot = 2;
    if (paper_source == 260) slot = combination == 5 || combination == 9 ? 5 : 3;
    if (paper_source == 261) slot = 4;
    if (slot >= 0) std::memcpy(&code, config + kTrayPaperOffset + 4 * slot, sizeof code);
  }
  if (code == 0) return WritePageSizeSnippet(out, mediator, devmode);
  static constexpr int kDevicePapers[] = {1, 9, 13, 264};  // device codes 270 to 273
  // Code 271 becomes paper 9 through the table; a code outside 270 to 273 is already a paper id.
  const int paper = code >= 270 && code <= 273 ? kDevicePapers[code - 270] : code;
  return PageSizeOf(out, mediator, paper);
}

// A two-sided insert has to start on a front side. If the next page is such an insert and would
// fall on a back, this switches duplex off for the current page and counts its empty back. The
// result is 0 when nothing is needed.
std::size_t WriteBlankBackSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings&, CMediator*,
                                  const DEVMODEW* devmode, JobContext* job) {
  ConstPrivateDevmode pd = PrivateOf(devmode);
  const int next = sheet.page + 1;
  int first_match = kInsertEntries;
  for (int j = 0; j < kInsertEntries; ++j)
    if (Matches(pd.InsertPage()[j], next)) {
      first_match = j;
      break;
    }
  // b counts the extra sides ahead of the insert. With b 0, an insert at page 4 would land on a
  // back, so page 3 goes out one-sided; an insert at page 5 needs nothing.
  long long b = 0;
  for (int i = first_match; i < kInsertEntries; ++i) {
    if (!Matches(pd.InsertPage()[i], next)) continue;
    // A cover printed on one side leaves its back empty, which is one extra side before anything
    // else.
    if (pd.CoverMode() == 2 && pd.CoverBothSides() == 0) b = 1;
    // Entries stored ahead of the match count as the earlier inserts; their page numbers are not
    // compared.
    for (int j = 0; j < first_match; ++j) {
      const long long page = pd.InsertPage()[j];
      const int kind = pd.InsertKind()[j];
      // A one-sided insert leaves its own back empty; if it would start on a back, that side stays
      // empty as well. With b 0, an insert at page 3 adds 1 and one at page 4 adds 2. A negative
      // entry has the same parity, so its sign does no harm.
      if (kind == 1) b += IsEven(page + b) ? 2 : 1;
      if (kind == 0 && IsEven(b) && IsEven(page)) b += 1;
    }
    if (pd.InsertKind()[i] == 2) {
      if (!IsEven(pd.InsertPage()[i] + b)) return 0;
      out += kDuplexFalse;
      ++job->ExtraSides;
      return sizeof kDuplexFalse - 1;
    }
  }
  return 0;
}

std::size_t WriteInsertPageSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                   CMediator* mediator, const DEVMODEW* devmode, JobContext* job) {
  const std::size_t start = out.size();
  MediaTypeSnippet(out, mediator, insert.media_type);
  PositionSnippet(out, insert.paper_source);
  // Only the blank insert (kind 0) takes the page size of its tray; kinds 1 and 2 write no page
  // size here.
  if (insert.kind == 0) WriteTrayPageSizeSnippet(out, mediator, insert.paper_source, devmode, job);
  if (sheet.duplex) {
    if (insert.kind == 0 || insert.kind == 1) DuplexSnippet(out, false, false);
    if (insert.kind == 1) ++job->ExtraSides;
    if (insert.kind == 2) DuplexSnippet(out, true, insert.tumble);
  }
  // Tells ComposeSheet to ask for a blank page first, and makes its next call restore the
  // document's media.
  if (insert.kind == 0) job->MediaChange = 1;
  if (insert.kind == 1 || insert.kind == 2) out += kSaveMark;
  return out.size() - start;
}

std::size_t WriteAfterOneSidedInsertSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings&,
                                            CMediator* mediator, const DEVMODEW* devmode, JobContext* job) {
  // The insert was the page before this one; a two-sided insert took two pages, so its counterpart
  // looks two pages back.
  return AfterInsert(out, sheet, mediator, devmode, job, 1, 1);
}

std::size_t WriteAfterTwoSidedInsertSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings&,
                                            CMediator* mediator, const DEVMODEW* devmode, JobContext* job) {
  return AfterInsert(out, sheet, mediator, devmode, job, 2, 2);
}

std::size_t WriteFirstOrInsertPageSnippet(std::string& out, const SheetSettings& sheet, const InsertSettings& insert,
                                          CMediator* mediator, const DEVMODEW* devmode, JobContext* job) {
  // An entry of -1 matches page 1 in ComposeSheet but is not equal to 1, so that page gets the
  // document's media.
  if (sheet.page == 1 && insert.page != 1) return DocumentMedia(out, sheet, insert, mediator, devmode, job);
  return WriteInsertPageSnippet(out, sheet, insert, mediator, devmode, job);
}

int ComposeSheet(std::string& out, DEVMODEW* devmode, JobContext* job, std::int16_t* duplex_back_side) {
  ConstPrivateDevmode pd = PrivateOf(devmode);
  CMediator* mediator = job->Mediator;
  const bool turns = TurnsSheet(pd.PagesPerSheet());
  const bool portrait = (devmode->dmOrientation == 1) != turns;
  SheetSettings sheet;
  sheet.media_type = pd.MediaType();
  sheet.paper_source = pd.PaperSource();
  const std::uint32_t duplex_mode = pd.DuplexMode();
  if (duplex_mode == 1 || duplex_mode == 2) {
    sheet.duplex = true;
    // Mode 2 on portrait tumbles and mode 1 does not; on landscape it is the other way round.
    // Portrait with 2 pages per sheet counts as landscape, so there mode 1 tumbles.
    sheet.tumble = (duplex_mode == 2) == portrait;
  }
  *duplex_back_side = duplex_mode != 0 && !IsEven(static_cast<long long>(job->ExtraSides) + job->PageCounter) ? 1 : 0;
  // The back-side flag above used the count before this step: one page done and no extra sides is
  // odd, so page 2 is on a back.
  const int n = ++job->PageCounter;
  sheet.page = n;

  auto first_entries_lack = [&](int count, int page) {
    for (int i = 0; i < count; ++i)
      if (pd.InsertPage()[i] == page) return false;
    return true;
  };
  // The document's media returns on page 2 after a one-sided printed cover and on page 3 after a
  // two-sided one, unless an early entry makes that very page an insert with its own media.
  const bool restore_cover = pd.CoverMode() == 2 && ((pd.CoverBothSides() == 0 && n == 2 && first_entries_lack(2, 2)) ||
                                                     (pd.CoverBothSides() == 1 && n == 3 && first_entries_lack(3, 3)));

  out.clear();
  if (!(pd.OutputFlags() & 0x10u) || !(pd.JobFlags() & 0x10000u)) return kJobOk;

  const InsertSettings none;
  // A blank cover or insert takes the page count back, so this call has the same page number
  // again. Returning here keeps the search below from finding the same insert a second time.
  if (job->MediaChange == 1 || restore_cover) {
    job->MediaChange = 0;
    DocumentMedia(out, sheet, none, mediator, devmode, job);
    return kJobOk;
  }
  if (duplex_mode != 0 && sheet.duplex && Matches(pd.InsertPage()[0], n + 1) &&
      !IsEven(static_cast<long long>(n) + job->ExtraSides))
    ++job->ExtraSides;

  // Covers are blank (1) or printed (2); the pages never make other values, which have no cover.
  const int cover = pd.CoverMode();
  if ((cover == 1 || cover == 2) && n == 1 && job->FirstPageDone == 0) {
    job->FirstPageDone = 1;
    int result = kJobOk;
    if (cover == 1) {
      // A blank cover whatever CoverBothSides says: an extra blank page on the cover's media.
      result = kJobBlankPageFirst;
      // The blank cover is no document page: the next call counts page 1 again.
      job->PageCounter = 0;
      DuplexSnippet(out, false, false);
      WriteTrayPageSizeSnippet(out, mediator, pd.FrontCoverSource(), devmode, job);
      job->MediaChange = 1;
    } else if (pd.CoverBothSides() == 1) {
      DuplexSnippet(out, true, sheet.tumble);
      WritePageSizeSnippet(out, mediator, devmode);
    } else {
      DuplexSnippet(out, false, false);
      // The cover's empty back: 1 page + 1 extra side is even, so page 2 starts on a front.
      ++job->ExtraSides;
      WritePageSizeSnippet(out, mediator, devmode);
    }
    std::uint16_t cover_media = 0;
    std::memcpy(&cover_media, pd.FrontCoverMedia().data(), sizeof cover_media);
    // The page size text ends without a blank and the media type text starts without one.
    out += "\n";
    MediaTypeSnippet(out, mediator, cover_media);
    PositionSnippet(out, pd.FrontCoverSource());
    return result;
  }

  job->FirstPageDone = 1;
  for (int i = 0; i < kInsertEntries; ++i) {
    if (!Matches(pd.InsertPage()[i], n)) continue;
    InsertSettings insert;
    insert.media_type = pd.InsertMedia()[i];
    // Source 355 is handled as tray 260, which gives position 4 instead of 99 and the paper code
    // of that tray.
    insert.paper_source = pd.InsertSource()[i] == 355 ? 260 : pd.InsertSource()[i];
    insert.kind = pd.InsertKind()[i];
    insert.both_sides = insert.kind == 2;
    insert.tumble = sheet.tumble;
    insert.page = pd.InsertPage()[i];
    WriteFirstOrInsertPageSnippet(out, sheet, insert, mediator, devmode, job);
    if (job->MediaChange == 1) {
      // The blank insert goes out first, then this page is composed again under the same number.
      --job->PageCounter;
      return kJobBlankPageFirst;
    }
    return kJobOk;
  }
  if (n == 1) {
    WriteFirstOrInsertPageSnippet(out, sheet, none, mediator, devmode, job);
    return kJobOk;
  }
  // The two-sided check runs only if the first wrote nothing, so the media is restored at most
  // once.
  if (WriteAfterOneSidedInsertSnippet(out, sheet, none, mediator, devmode, job) == 0)
    WriteAfterTwoSidedInsertSnippet(out, sheet, none, mediator, devmode, job);
  // Comes last, so that its Duplex false overrides a duplex setting written just above.
  WriteBlankBackSnippet(out, sheet, none, mediator, devmode, job);
  return kJobOk;
}
