/*
 * Keeps fax and e-mail recipients in a linked list and carries that list to and from two files in
 * the user's fax folder. AppendRecipient adds entries and keeps running totals in the newest
 * record. Writing goes from the list through EncodeDestinationFile into the folder that
 * GetFaxUserFolder names; reading loads the bytes and rebuilds the list with
 * DecodeDestinationFile. The format stores no field lengths, so encoder and decoder must handle
 * the same fields in the same order and widths. Without a folder nothing is written or read.
 */
#include "destinations.h"

#include <algorithm>
#include <cstring>

#include "drvbase/job_text.h"
#include "plat/filestream.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/security.h"

namespace fax {

namespace {

// Appends a field's first N - 1 units (without the terminator) as little-endian bytes.
template <std::size_t N>
void PutText(std::vector<BYTE>& out, const char16_t (&field)[N]) {
  // The full width is written however short the text is, which keeps entries at a fixed size: a
  // field of 6 units gives 10 bytes.
  for (std::size_t i = 0; i + 1 < N; ++i) {
    out.push_back(static_cast<BYTE>(field[i] & 0xFF));
    out.push_back(static_cast<BYTE>(field[i] >> 8));
  }
}
void PutU32(std::vector<BYTE>& out, std::uint32_t v) {
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Writes one unit with a zero high byte, which is enough for the ASCII tags and is read back by
// Reader::Unit.
void PutTag(std::vector<BYTE>& out, char16_t tag) {
  out.push_back(static_cast<BYTE>(tag));
  out.push_back(0);
}

// Reads little-endian units and words from the bytes; a read cut short by the end fills
// what it can and leaves the rest as it was.
class Reader {
 public:
  // A null pointer must come with size 0, as DecodeDestinationFile ensures.
  Reader(const BYTE* data, std::size_t size) : p_(data), end_(data + size) {}
  bool AtEnd() const { return p_ >= end_; }
  bool Unit(char16_t* u) {
    // A single leftover byte is dropped by moving to the end, so later reads fail too instead of
    // picking up misaligned data.
    if (end_ - p_ < 2) {
      p_ = end_;
      return false;
    }
    *u = static_cast<char16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    return true;
  }
  template <std::size_t N>
  bool Text(char16_t (&field)[N]) {
    // The last unit of the field is never written. The text stays terminated because the decoder
    // reads into freshly zeroed entries.
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (!Unit(&field[i])) return false;
    return true;
  }
  bool U32(std::uint32_t* v) {
    if (end_ - p_ < 4) {
      p_ = end_;
      return false;
    }
    *v = p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<std::uint32_t>(p_[3]) << 24;
    p_ += 4;
    return true;
  }

 private:
  const BYTE* p_;
  const BYTE* end_;
};

// The order must match ReadNames. The names take 302 units, or 604 bytes; a fax entry adds 584
// bytes of texts, 2 of tag and 4 of flag, which makes 1,194.
void PutNames(std::vector<BYTE>& out, const RecipientNames& e) {
  PutText(out, e.prefix);
  PutText(out, e.first_name);
  PutText(out, e.last_name);
  PutText(out, e.suffix);
  PutText(out, e.display_name);
  PutText(out, e.company);
  PutText(out, e.department);
}
bool ReadNames(Reader& r, RecipientNames& e) {
  // The chain stops at the first field cut short, and the fields after it keep their zeros.
  return r.Text(e.prefix) && r.Text(e.first_name) && r.Text(e.last_name) && r.Text(e.suffix) &&
         r.Text(e.display_name) && r.Text(e.company) && r.Text(e.department);
}

template <std::size_t N>
void Copy(char16_t (&field)[N], std::u16string_view s) {
  // Leaves room for the terminator: a fax_number field of 129 units takes at most 128 characters.
  const std::size_t n = std::min(s.size(), N - 1);
  std::copy_n(s.data(), n, field);
  field[n] = 0;
}

// Walks the whole list, past nodes without a record, because the valid totals are in the last
// record. Null means the list has no recipients.
const RecipientNode* LastWithRecord(const RecipientNode& head) {
  const RecipientNode* last = nullptr;
  for (const RecipientNode* n = &head; n; n = n->next.get())
    if (n->record) last = n;
  return last;
}

bool WriteWhole(const std::u16string& path, const std::vector<BYTE>& bytes) {
  return plat::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The file's bytes (at most kMaxDestinationFileBytes); false when it cannot be opened.
bool ReadWhole(const std::u16string& path, std::vector<BYTE>* bytes) {
  // An empty path is how FaxUserFile reports that there is no folder.
  if (path.empty()) return false;
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  BYTE chunk[65536];
  DWORD got = 0;
  // A failed read ends the loop just as the end of the file does, and the bytes read so far are
  // kept. The insert is cut so that the total never passes the limit.
  while (bytes->size() < kMaxDestinationFileBytes && ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes->insert(bytes->end(), chunk, chunk + std::min<std::size_t>(got, kMaxDestinationFileBytes - bytes->size()));
  CloseHandle(f);
  return true;
}

bool WriteList(const RecipientNode& head, HANDLE printer, std::u16string_view name, bool job_mark) {
  const std::u16string folder = GetFaxUserFolder(printer);
  // The folder is created here because GetFaxUserFolder only composes its name. An empty name ends
  // the write before any file is touched.
  if (folder.empty() || !CreateFolderPath(folder)) return false;
  return WriteWhole(folder + std::u16string(name), EncodeDestinationFile(head, job_mark));
}

}  // namespace

// Each move assignment detaches the following node before it deletes the current one, so the
// destructor that runs for that node finds its next already empty.
RecipientNode::~RecipientNode() {
  // Unlinks the rest of the list node by node, so that a long list never recurses deeply.
  std::unique_ptr<RecipientNode> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

std::unique_ptr<FaxRecipientEntry> MakeFaxEntry(std::u16string_view display_name, std::u16string_view number,
                                                std::u16string_view sub_address, std::u16string_view sender_id,
                                                std::uint32_t device) {
  // Value initialisation zeroes the fields not set below. That matters because the encoder writes
  // every field at full width, including what follows a text's terminator.
  auto e = std::make_unique<FaxRecipientEntry>();
  Copy(e->display_name, display_name);
  Copy(e->fax_number, number);
  Copy(e->sub_address, sub_address);
  Copy(e->sender_id, sender_id);
  e->use_device_settings = device;
  return e;
}

std::unique_ptr<MailRecipientEntry> MakeMailEntry(std::u16string_view display_name, std::u16string_view address,
                                                  std::uint32_t device) {
  auto e = std::make_unique<MailRecipientEntry>();
  Copy(e->display_name, display_name);
  Copy(e->mail_address, address);
  e->use_device_settings = device;
  return e;
}

// Expects exactly one of the two entries; when both are given, the fax entry is kept and the other
// released.
void AppendRecipient(RecipientNode& head, std::unique_ptr<FaxRecipientEntry> fax,
                     std::unique_ptr<MailRecipientEntry> mail) {
  std::uint32_t faxes = 0, mails = 0;
  RecipientNode* last = &head;
  for (RecipientNode* n = &head; n; n = n->next.get()) {
    // Each record found overwrites the totals, so those of the last one remain. Earlier records
    // keep outdated counts, which are not used.
    if (n->record) {
      faxes = n->record->fax_count;
      mails = n->record->mail_count;
    }
    last = n;
  }
  RecipientNode* target = last;
  // A last node without a record, such as the empty head of a new list, is filled in place instead
  // of being followed by another.
  if (last->record) {
    last->next = std::make_unique<RecipientNode>();
    target = last->next.get();
  }
  target->record = std::make_unique<RecipientRecord>();
  // The counts are worked out before the entry is moved, since the move leaves fax null. After
  // totals of 2 faxes and 1 mail, another mail gives 2 and 2.
  target->record->fax_count = faxes + (fax ? 1 : 0);
  target->record->mail_count = mails + (fax ? 0 : 1);
  target->record->fax = std::move(fax);
  if (!target->record->fax) target->record->mail = std::move(mail);
}

std::vector<BYTE> EncodeDestinationFile(const RecipientNode& head, bool job_mark) {
  std::vector<BYTE> out;
  for (const RecipientNode* n = &head; n; n = n->next.get()) {
    // An empty head node is normal for a list without recipients and produces no bytes.
    if (!n->record) continue;
    if (const FaxRecipientEntry* f = n->record->fax.get()) {
      PutTag(out, u'0');
      PutNames(out, *f);
      PutText(out, f->fax_number);
      PutText(out, f->sub_address);
      PutText(out, f->sender_id);
      PutText(out, f->reserved1);
      PutText(out, f->reserved2);
      PutText(out, f->reserved3);
      PutText(out, f->reserved4);
      PutU32(out, f->use_device_settings);
    } else if (const MailRecipientEntry* m = n->record->mail.get()) {
      PutTag(out, u'1');
      PutNames(out, *m);
      PutText(out, m->mail_address);
      PutText(out, m->reserved1);
      PutText(out, m->reserved2);
      PutU32(out, m->use_device_settings);
    }
  }
  // The totals are taken from the last record, not counted again, so whoever builds a list must
  // set them there. One fax recipient gives 1,194 + 10 = 1,204 bytes, or 1,206 with the job mark.
  if (const RecipientNode* last = LastWithRecord(head)) {
    PutTag(out, u'#');
    PutU32(out, last->record->fax_count);
    PutU32(out, last->record->mail_count);
  }
  if (job_mark) PutTag(out, u'*');
  return out;
}

std::size_t DecodeDestinationFile(const BYTE* data, std::size_t size, RecipientNode& head, bool* job_mark_first) {
  Reader r(data, data ? size : 0);
  if (job_mark_first) *job_mark_first = false;
  RecipientNode* current = &head;
  RecipientNode* last_entry = nullptr;
  std::size_t entries = 0;
  char16_t tag = 0;
  bool first = true;
  while (r.Unit(&tag)) {
    // Only the very first tag counts. The mark is no entry tag, so reading ends below with no
    // entries.
    if (first && tag == u'*' && job_mark_first) *job_mark_first = true;
    first = false;
    if (tag == u'#') {
      // The totals belong in the last entry's record, so a trailer without entries before it has
      // nowhere to go and is ignored. Counts cut short stay 0.
      if (last_entry) {
        r.U32(&last_entry->record->fax_count);
        r.U32(&last_entry->record->mail_count);
      }
      break;
    }
    if (tag != u'0' && tag != u'1') break;
    // The first entry fills the empty head and later ones get a new node, so the list keeps the
    // order of the file.
    if (current->record) {
      current->next = std::make_unique<RecipientNode>();
      current = current->next.get();
    }
    current->record = std::make_unique<RecipientRecord>();
    bool whole;
    if (tag == u'0') {
      current->record->fax = std::make_unique<FaxRecipientEntry>();
      FaxRecipientEntry& f = *current->record->fax;
      whole = ReadNames(r, f) && r.Text(f.fax_number) && r.Text(f.sub_address) && r.Text(f.sender_id) &&
              r.Text(f.reserved1) && r.Text(f.reserved2) && r.Text(f.reserved3) && r.Text(f.reserved4) &&
              r.U32(&f.use_device_settings);
    } else {
      current->record->mail = std::make_unique<MailRecipientEntry>();
      MailRecipientEntry& m = *current->record->mail;
      whole = ReadNames(r, m) && r.Text(m.mail_address) && r.Text(m.reserved1) && r.Text(m.reserved2) &&
              r.U32(&m.use_device_settings);
    }
    last_entry = current;
    ++entries;
    // An entry cut short is already linked and counted at this point; reading then stops because
    // no data is left.
    if (!whole) break;
  }
  return entries;
}

std::u16string GetFaxUserFolder(HANDLE printer) {
  if (!printer) return {};
  // The library serves only as a test here: a printer without it has no fax folder.
  jobtext::DriverLibrary resources(printer, u"faxres.dll");
  if (!resources) return {};
  HANDLE token = nullptr;
  // This is the token of the process, so a thread that impersonates another user still gets the
  // folder of the process's user.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::u16string profile;
  // The function is looked up at run time. If the library, the export or the call fails, the
  // profile stays empty and the length test below rejects it.
  if (HMODULE userenv = LoadLibraryW(u"USERENV.DLL")) {
    using ProfileFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);
    if (auto get = reinterpret_cast<ProfileFn>(GetProcAddress(userenv, "GetUserProfileDirectoryW"))) {
      WCHAR buffer[260] = {};
      DWORD size = 260;
      if (get(token, buffer, &size)) profile = std::u16string(plat::U16View(buffer));
    }
    FreeLibrary(userenv);
  }
  CloseHandle(token);
  // The path is lowered first, so the system account's profile is recognised in any case.
  if (profile.size() < 3 || plat::ToLower(profile).find(u"system32\\config\\systemprofile") != std::u16string::npos)
    return {};
  std::u16string folder = profile + u"\\Korvath\\QTR5040\\Fax\\";
  // A folder that does not fit whole is no folder: its files would land elsewhere.
  return folder.size() < 260 ? folder : std::u16string();
}

int CreateFolderPath(std::u16string_view path) {
  // With the terminator, 259 characters fill the classic Windows path limit of 260.
  if (path.size() > 259) return 0;
  // Parents come before children: "C:\A\B\" tries "C:", "C:\A" and "C:\A\B" in turn. Results are
  // ignored because a folder that already exists also makes the call fail, so the return value 1
  // does not prove that the folder is there.
  for (std::size_t i = path.find(u'\\'); i != std::u16string_view::npos; i = path.find(u'\\', i + 1))
    CreateDirectoryW(std::u16string(path.substr(0, i)).c_str(), nullptr);
  CreateDirectoryW(std::u16string(path).c_str(), nullptr);
  return 1;
}

std::u16string FaxUserFile(HANDLE printer, std::u16string_view name) {
  const std::u16string folder = GetFaxUserFolder(printer);
  return folder.empty() ? std::u16string() : folder + std::u16string(name);
}

bool WriteSenderInfo(const RecipientNode& head, HANDLE printer) {
  return WriteList(head, printer, u"SenderInfo", false);
}

bool WriteSenderInfoAppl(const RecipientNode& head, HANDLE printer) {
  return WriteList(head, printer, u"SenderInfo_appl", true);
}

int ReadSenderInfo(RecipientNode& head, HANDLE printer) {
  std::vector<BYTE> bytes;
  if (!printer || !ReadWhole(FaxUserFile(printer, u"SenderInfo"), &bytes)) return 0;
  return DecodeDestinationFile(bytes.data(), bytes.size(), head, nullptr) ? 2 : 1;
}

int ReadJobRecipients(RecipientNode& head, HANDLE printer) {
  std::vector<BYTE> bytes;
  // Fewer than 2 bytes cannot hold even one tag.
  if (!printer || !ReadWhole(FaxUserFile(printer, u"SenderInfo_appl"), &bytes) || bytes.size() < 2) return 0;
  bool mark_first = false;
  const std::size_t entries = DecodeDestinationFile(bytes.data(), bytes.size(), head, &mark_first);
  // The condition covers both tests: a leading mark or no entries gives 1, anything else 2.
  return mark_first || entries == 0 ? 1 : 2;
}

void DeleteJobRecipients(HANDLE printer) {
  const std::u16string path = FaxUserFile(printer, u"SenderInfo_appl");
  // Without a folder the path is empty and there is nothing to delete.
  if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace fax
