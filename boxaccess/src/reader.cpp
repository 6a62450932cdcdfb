// Reading replies: texts, attributes, numbers and times out of a loaded document, and the
// box, folder, document and page records built from them.
#include <cstring>

#include <win/sysinfoapi.h>

#include <plat/unicode.h>

#include "internal.h"

namespace boxaccess {

namespace {

// Turns a loaded reply document into strings, numbers, times and the fixed records handed to
// callers. The lookups at the top pick an element by path, Item reads its children and attributes
// and raises 11 when one is absent, and the Fill functions convert those strings field by field.
// The Build functions catch BoxError, store its code as the last error and return FALSE or a null
// handle. The list builders check the announced count against the elements present before they
// allocate, and they free the block when a later record fails, so a caller gets a whole list or
// none.
std::optional<plat::xml::Node> First(const Doc& doc, const std::string& path) {
  plat::xml::Node node;
  if (doc.selectSingleNode(plat::FromUtf8(path), &node) != S_OK || !node) return std::nullopt;
  return node;
}

// The index counts from 0. A negative index, a failed query and an index past the end all give
// nullopt, so callers see one kind of absence. The path is queried anew on each call.
std::optional<plat::xml::Node> Nth(const Doc& doc, const std::string& path, int index) {
  plat::xml::NodeList list;
  if (index < 0 || doc.selectNodes(plat::FromUtf8(path), &list) != S_OK) return std::nullopt;
  if (index >= list.length()) return std::nullopt;
  plat::xml::Node node = list.item(index);
  if (!node) return std::nullopt;
  return node;
}

// A failed query counts as 0, which makes CountAttribute refuse any positive announced count.
LONG CountOf(const Doc& doc, const std::string& path) {
  plat::xml::NodeList list;
  if (doc.selectNodes(plat::FromUtf8(path), &list) != S_OK) return 0;
  return list.length();
}

// Walks the direct children only, so an element of the same name deeper down is not picked up. The
// first match wins, and nodes that are not elements are skipped.
std::optional<std::string> ChildText(const plat::xml::Node& element, const std::string& child) {
  for (plat::xml::Node n = element.firstChild(); n; n = n.nextSibling()) {
    if (n.nodeType() == plat::xml::NodeType::Element && plat::ToUtf8(n.nodeName()) == child)
      return plat::ToUtf8(n.text());
  }
  return std::nullopt;
}

std::optional<std::string> Attribute(const plat::xml::Node& element, const std::string& name) {
  auto v = element.getAttribute(plat::FromUtf8(name));
  if (!v) return std::nullopt;
  return plat::ToUtf8(*v);
}

// The fields of one element, read in order; a missing one raises 11.
class Item {
 public:
  explicit Item(plat::xml::Node node) : node_(std::move(node)) {}
  std::string Text(const std::string& child) const {
    auto v = ChildText(node_, child);
    if (!v) Raise(11);
    return *v;
  }
  std::string Attr(const std::string& name) const {
    auto v = Attribute(node_, name);
    if (!v) Raise(11);
    return *v;
  }
  // Number returns a signed 32-bit value and the cast restores the unsigned one: "4294967295"
  // comes back as -1 and ends as 4294967295. Text without leading digits reads as 0.
  std::uint32_t Num(const std::string& child) const { return static_cast<std::uint32_t>(Number(Text(child))); }
  // The id follows a one-character prefix, which is dropped before parsing, so "D0042" gives 42.
  // An empty value is passed on as it is, because substr(1) on an empty string would throw; it
  // reads as 0.
  std::uint32_t Id(const std::string& attribute) const {
    std::string v = Attr(attribute);
    return static_cast<std::uint32_t>(Number(v.empty() ? v : v.substr(1)));
  }
  // The text holds seconds since 1970, taken as unsigned, so times past January 2038 still
  // convert.
  void Time(const std::string& child, SYSTEMTIME* out) const {
    UnixTimeToSystemTime(static_cast<std::uint32_t>(Number(Text(child))), out);
  }

 private:
  plat::xml::Node node_;
};

// Raising here ends a builder's loop at the first record that cannot be found.
Item ItemAt(const Doc& doc, const std::string& path, int index) {
  auto n = Nth(doc, path, index);
  if (!n) Raise(11);
  return Item(*n);
}

Item Single(const Doc& doc, const std::string& path) {
  auto n = First(doc, path);
  if (!n) Raise(11);
  return Item(*n);
}

// Translates the reply's values 1, 2, 4 and 8 to the record's own numbering, which does not follow
// their order: 8 becomes 1 and 2 stays 2. Any other value gives 10 with *known false, and the
// caller decides whether that is an error.
std::uint32_t SourceKind(long v, bool* known) {
  *known = true;
  switch (v) {
    case 1: return 0;
    case 8: return 1;
    case 2: return 2;
    case 4: return 3;
  }
  *known = false;
  return 10;
}

// Follows the same scheme as SourceKind, except that 2 and 8 both become 1.
std::uint32_t ColourKind(long v, bool* known) {
  *known = true;
  switch (v) {
    case 4: return 0;
    case 2:
    case 8: return 1;
    case 1: return 2;
  }
  *known = false;
  return 10;
}

// Values 1 to 3 share kind 0, and kind 7 is not produced. For an unlisted value, such as 10, *kind
// is left untouched and the result is false.
bool FileFormatKind(long v, std::uint32_t* kind) {
  switch (v) {
    case 1:
    case 2:
    case 3: *kind = 0; return true;
    case 5: *kind = 1; return true;
    case 4: *kind = 2; return true;
    case 6: *kind = 3; return true;
    case 7: *kind = 4; return true;
    case 8: *kind = 5; return true;
    case 9: *kind = 6; return true;
    case 11: *kind = 8; return true;
    case 12: *kind = 9; return true;
  }
  return false;
}

// Sets only the fields a folder has. In a list the others are zero from the allocation; in a
// record supplied by the caller they keep what was there.
void FillFolder(const Item& f, BoxCollectionItem* out) {
  out->kind = 0;
  out->id = f.Id("FolderID");
  CopyField(out->name, f.Text("FolderName"));
  f.Time("CreateDate", &out->creationTime);
  f.Time("LastUpdateDate", &out->lastUpdate);
  out->status = 0;
  out->documentCount = f.Num("NumOfDocs");
}

// `strict`: the single document property, where a duplex value outside 1 to 3 fails with 13.
void FillDocument(const Item& d, BoxCollectionItem* out, bool strict) {
  // Fields are stored as they are read, so a missing child raises 11 with the earlier fields
  // already written.
  out->kind = 1;
  out->id = d.Id("DocID");
  CopyField(out->name, d.Text("DocName"));
  d.Time("CreateDate", &out->creationTime);
  d.Time("LastUpdateDate", &out->lastUpdate);
  // Only DocStatus 2 gives status 0; other numbers give 1.
  out->status = d.Num("DocStatus") == 2 ? 0 : 1;
  out->documentCount = 0;
  d.Time("LastAccessDate", &out->lastAccess);
  out->pageCount = d.Num("NumOfPages");
  // DocSize is multiplied by 1024 to get the byte count: 3 becomes 3072.
  out->sizeBytes = d.Num("DocSize") * 1024u;
  bool known;
  // The known flag is not looked at in this function: an unlisted source or colour is kept as 10
  // and does not fail the record, unlike in FillPage.
  out->sourceKind = SourceKind(Number(d.Text("SourceType")), &known);
  out->colourKind = ColourKind(Number(d.Text("ColorMonoMix")), &known);
  CopyField(out->thumbnailPath, d.Text("ThumbnailPath"));
  std::uint32_t m = d.Num("MResolution"), s = d.Num("SResolution");
  long rotation = Number(d.Text("ThumbnailRotation"));
  // Rotations 1 and 3 are quarter turns, so the two resolutions trade places: with m 600 and s
  // 300, rotation 1 stores 300 in resolution1 and 600 in resolution2.
  bool swap = rotation == 1 || rotation == 3;
  out->resolution1 = swap ? s : m;
  out->resolution2 = swap ? m : s;
  long duplex = Number(d.Text("ScanDuplex"));
  // The reply's 1 to 3 are stored as 0 to 2. Outside that range a list entry falls back to 0.
  if (duplex >= 1 && duplex <= 3) out->duplex = static_cast<std::uint32_t>(duplex - 1);
  else if (strict) Raise(ERROR_INVALID_DATA);
  else out->duplex = 0;
}

void FillPage(const Item& p, PageProperty* out) {
  // The page number is an attribute of the element, while the other fields are child elements.
  out->pageNumber = static_cast<std::uint32_t>(Number(p.Attr("Value")));
  // Cleared explicitly because BuildPageProperty passes in the caller's record, which no
  // allocation has zeroed.
  std::memset(out->reserved, 0, sizeof out->reserved);
  out->dataSize = p.Num("DataSize");
  CopyField(out->imageFilePath, p.Text("PageImageFilePath"));
  CopyField(out->thumbnailPath, p.Text("ThumbnailPath"));
  bool known;
  out->sourceKind = SourceKind(Number(p.Text("Sourcetype")), &known);
  // An unlisted source, colour or file format fails the page with 13, and in BuildPageList that
  // fails the whole list.
  if (!known) Raise(ERROR_INVALID_DATA);
  out->colourKind = ColourKind(Number(p.Text("ColorMonoMix")), &known);
  if (!known) Raise(ERROR_INVALID_DATA);
  if (!FileFormatKind(Number(p.Text("FileFormat")), &out->fileFormatKind)) Raise(ERROR_INVALID_DATA);
  out->inputLength = p.Num("InPgMLen");
  CopyField(out->decodePath, p.Text("AmbriskDecodePath"));
  std::uint32_t m = p.Num("MResolution"), s = p.Num("SResolution");
  std::uint32_t slen = p.Num("PgSLen"), mlen = p.Num("PgMLen");
  out->paperSize = MapPaperSize(Number(p.Text("PaperSize")));
  long code = Number(p.Text("ThumbnailRotation"));
  // A quarter turn swaps the lengths along with the resolutions. With PgMLen 210 and PgSLen 297,
  // code 0 gives width 210 and height 297, and code 1 gives width 297 and height 210.
  bool swap = code == 1 || code == 3;
  out->horizontalResolution = swap ? s : m;
  out->verticalResolution = swap ? m : s;
  out->height = swap ? mlen : slen;
  out->width = swap ? slen : mlen;
  std::uint32_t degrees = code == 1 ? 270 : code == 2 ? 180 : code == 3 ? 90 : 0;
  // Kinds 3 to 6, which come from FileFormat 6 to 9, report no rotation, though the swap above
  // still applies to them. fileFormatKind must already be set when this runs.
  if (out->fileFormatKind >= 3 && out->fileFormatKind <= 6) degrees = 0;
  out->rotation = degrees;
}

// A count attribute; negative counts and counts beyond the elements present fail before
// anything is allocated (the build would fail on the first missing element anyway).
int CountAttribute(const Doc& doc, const std::string& path, const std::string& attribute, const std::string& items) {
  std::string text;
  if (ReadReplyAttribute(doc, path, attribute, &text) != 0) Raise(11);
  long n = Number(text);
  if (n < 0) Raise(ERROR_INVALID_DATA);
  // Announcing 5 items with 4 present raises 11. Announcing fewer than are present is accepted,
  // and the surplus elements are not read. The check also bounds n by the list length before it is
  // narrowed to int.
  if (n > CountOf(doc, items)) Raise(11);
  return static_cast<int>(n);
}

// Runs a filler over the caller's record and turns a BoxError into FALSE plus the last error.
// Other exception types pass through. After FALSE the record may be partly filled.
template <class Fn>
BOOL Build(Fn fn) {
  try {
    fn();
    return TRUE;
  } catch (const BoxError& e) {
    SetLastError(e.code);
    return FALSE;
  }
}

}  // namespace

// Reports absence as a return code and does not raise; *out is written only on success.
DWORD ReadReplyText(const Doc& doc, const std::string& path, std::string* out) {
  auto n = First(doc, path);
  if (!n) return 11;
  *out = plat::ToUtf8(n->text());
  return 0;
}

// A missing element and a missing attribute both return 11, so the caller cannot tell them apart.
DWORD ReadReplyAttribute(const Doc& doc, const std::string& path, const std::string& attribute, std::string* out) {
  auto n = First(doc, path);
  if (!n) return 11;
  auto v = Attribute(*n, attribute);
  if (!v) return 11;
  *out = *v;
  return 0;
}

std::string ItemAttribute(const Doc& doc, const std::string& path, int index, const std::string& attribute) {
  return ItemAt(doc, path, index).Attr(attribute);
}

std::string ItemText(const Doc& doc, const std::string& path, int index, const std::string& child) {
  return ItemAt(doc, path, index).Text(child);
}

// The raising form of ReadReplyText. A path of more than 1023 characters raises 11 without being
// looked up.
std::string Text(const Doc& doc, const std::string& path) {
  std::string v;
  if (path.size() > 1023 || ReadReplyText(doc, path, &v) != 0) Raise(11);
  return v;
}

// The result is in UTC, since no time zone is applied. For 0 seconds the sum is the offset alone,
// which is 1 January 1970. The widening to 64 bits must come before the multiplication, or the
// product would wrap.
bool UnixTimeToSystemTime(std::uint32_t seconds, SYSTEMTIME* out) {
  // Through the file-time scale: hundreds of nanoseconds since 1601.
  std::uint64_t units = static_cast<std::uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(units >> 32);
  return FileTimeToSystemTime(&ft, out) != FALSE;
}

// Each row covers two neighbouring codes: 30 and 31 both give 4. A code between rows, such as 32,
// gives 99, so the lookup has no failure case.
std::uint32_t MapPaperSize(long code) {
  struct Row {
    long device;
    std::uint32_t paper;
  };
  static const Row kRows[] = {{30, 4},   {40, 3},   {50, 2},   {60, 1},   {80, 5},   {140, 12}, {150, 11}, {200, 22},
                              {210, 24}, {220, 23}, {230, 21}, {240, 31}, {250, 32}, {260, 26}, {270, 33}, {280, 25},
                              {300, 60}, {310, 61}, {320, 62}, {330, 63}, {340, 64}, {350, 65}, {360, 67}, {370, 66},
                              {380, 68}, {390, 69}, {400, 50}, {410, 51}, {500, 41}};
  for (const Row& r : kRows)
    if (code == r.device || code == r.device + 1) return r.paper;
  return 99;
}

// The returned block belongs to the caller. *count is written only on success, and with no boxes
// the result is a non-null handle and a count of 0.
HGLOBAL BuildBoxList(const Doc& doc, int* count) {
  HGLOBAL block = nullptr;
  try {
    const std::string items = "BoxNwLib/Message/Boxes/BoxProp";
    int n = CountAttribute(doc, "BoxNwLib/Message/Boxes", "NumOfBoxes", items);
    block = BlockAlloc(static_cast<size_t>(n) * sizeof(BoxListEntry));
    if (!block) Raise(8);
    auto* entries = reinterpret_cast<BoxListEntry*>(BlockData(block));
    for (int i = 0; i < n; ++i) {
      Item b = ItemAt(doc, items, i);
      entries[i].boxNumber = static_cast<std::uint32_t>(Number(b.Attr("BoxNo")));
      CopyField(entries[i].boxName, b.Text("BoxName"));
      b.Time("LastUpdateDate", &entries[i].lastUpdate);
      entries[i].reserved = 0;
      entries[i].isProtected = b.Num("Protected");
    }
    if (count) *count = n;
    return block;
  } catch (const BoxError& e) {
    if (block) BlockFree(block);
    SetLastError(e.code);
    return nullptr;
  }
}

BOOL BuildBoxProperty(const Doc& doc, BoxProperty* out) {
  return Build([&] {
    Item b = Single(doc, "BoxNwLib/Message/BoxProp");
    out->boxNumber = static_cast<std::uint32_t>(Number(b.Attr("BoxNo")));
    CopyField(out->boxName, b.Text("BoxName"));
    CopyField(out->owner, b.Text("BoxOwner"));
    b.Time("CreateDate", &out->creationTime);
    out->reserved = 0;
    out->isProtected = b.Num("Protected");
    out->documentCount = b.Num("NumOfDocs");
    out->folderCount = b.Num("NumOfFolders");
    b.Time("LastUpdateDate", &out->lastUpdate);
    out->usedDisk = b.Num("BoxUsedDisk");
    // PreservationPeriod is read only when its flag is non-zero, so a reply with the flag at 0 may
    // leave that element out.
    out->preservationPeriod = b.Num("PreservationPeriodFlag") != 0 ? b.Num("PreservationPeriod") : 0;
    CopyField(out->warningNotice, b.Text("WarningNotice"));
  });
}

// Builds one array with the folders first and the documents after them; the kind field tells them
// apart. A null since turns the date filter off, and folders are not filtered in either case.
HGLOBAL BuildCollection(const Doc& doc, int* count, const std::uint32_t* since) {
  HGLOBAL block = nullptr;
  try {
    const std::string folders = "BoxNwLib/Message/Folders/FolderProp";
    const std::string documents = "BoxNwLib/Message/Documents/DocProp";
    int nf = CountAttribute(doc, "BoxNwLib/Message/Folders", "NumOfFolders", folders);
    int nd = CountAttribute(doc, "BoxNwLib/Message/Documents", "NumOfDocs", documents);
    int sum = nf + nd;
    // Written early so that the empty case reports 0 too. A failure further down returns null with
    // *count already changed.
    if (count) *count = sum;
    // An empty collection still gets a small block, so a null handle keeps its meaning of failure.
    if (sum == 0) {
      block = BlockAlloc(4);
      if (!block) Raise(8);
      return block;
    }
    // Sized for all records before filtering. Documents left out by the filter leave unused zeroed
    // records at the end, and *count tells how many are filled.
    block = BlockAlloc(static_cast<size_t>(sum) * sizeof(BoxCollectionItem));
    if (!block) Raise(8);
    auto* items = reinterpret_cast<BoxCollectionItem*>(BlockData(block));
    int at = 0;
    for (int i = 0; i < nf; ++i) FillFolder(ItemAt(doc, folders, i), &items[at++]);
    int left_out = 0;
    for (int i = 0; i < nd; ++i) {
      Item d = ItemAt(doc, documents, i);
      if (since) {
        std::uint32_t updated = static_cast<std::uint32_t>(Number(d.Text("LastUpdateDate")));
        // A document updated exactly at *since is left out: with 1000, an update at 1000 is
        // skipped and one at 1001 is kept.
        if (*since >= updated) {
          ++left_out;
          continue;
        }
      }
      FillDocument(d, &items[at++], false);
    }
    // With 2 folders, 5 documents and 3 of those left out, this gives 4, which equals the final
    // value of at.
    if (count) *count = sum - left_out;
    return block;
  } catch (const BoxError& e) {
    if (block) BlockFree(block);
    SetLastError(e.code);
    return nullptr;
  }
}

BOOL BuildFolderProperty(const Doc& doc, BoxCollectionItem* out) {
  // Set before the read, so the record carries its kind even when the call returns FALSE.
  out->kind = 0;
  return Build([&] { FillFolder(Single(doc, "BoxNwLib/Message/FolderProp"), out); });
}

BOOL BuildDocumentProperty(const Doc& doc, BoxCollectionItem* out) {
  out->kind = 1;
  return Build([&] { FillDocument(Single(doc, "BoxNwLib/Message/DocProp"), out, true); });
}

HGLOBAL BuildPageList(const Doc& doc, int* count) {
  HGLOBAL block = nullptr;
  try {
    const std::string items = "BoxNwLib/Message/Pages/PageProp";
    int n = CountAttribute(doc, "BoxNwLib/Message/Pages", "NumOfPages", items);
    block = BlockAlloc(static_cast<size_t>(n) * sizeof(PageProperty));
    if (!block) Raise(8);
    auto* pages = reinterpret_cast<PageProperty*>(BlockData(block));
    for (int i = 0; i < n; ++i) FillPage(ItemAt(doc, items, i), &pages[i]);
    if (count) *count = n;
    return block;
  } catch (const BoxError& e) {
    if (block) BlockFree(block);
    SetLastError(e.code);
    return nullptr;
  }
}

BOOL BuildPageProperty(const Doc& doc, PageProperty* out) {
  return Build([&] { FillPage(Single(doc, "BoxNwLib/Message/PageProp"), out); });
}

}  // namespace boxaccess
