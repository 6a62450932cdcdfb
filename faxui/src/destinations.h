// The fax recipients: the per-user fax folder, the in-memory recipient list and the
// destination files "SenderInfo" (kept between sessions) and "SenderInfo_appl" (the
// recipients of the document an application is about to print).
//
// Destination file layout (little-endian, no header): per recipient a tagged entry, "0" a fax
// entry of 1,194 bytes or "1" an e-mail entry of 1,162 bytes, each text written without its
// last (terminating) unit; after the last entry the trailer "#", the fax count and the e-mail
// count (u32 each). "SenderInfo_appl" ends with one more unit "*", which alone marks an empty
// list; an empty "SenderInfo" is 0 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/windef.h"

namespace fax {

// Texts are UTF-16 with their terminator; capacities in characters include it.
// The name fields both kinds of entry begin with.
struct RecipientNames {
  char16_t prefix[6];
  char16_t first_name[33];
  char16_t last_name[33];
  char16_t suffix[6];
  char16_t display_name[101];
  char16_t company[65];
  char16_t department[65];
};

struct FaxRecipientEntry : RecipientNames {
  char16_t fax_number[129];
  char16_t sub_address[21];
  char16_t sender_id[21];
  char16_t reserved1[21];
  char16_t reserved2[21];
  char16_t reserved3[21];
  char16_t reserved4[65];
  std::uint32_t use_device_settings;  // 1 on
};

struct MailRecipientEntry : RecipientNames {
  char16_t mail_address[193];
  char16_t reserved1[21];
  char16_t reserved2[65];
  std::uint32_t use_device_settings;
};

// One recipient: exactly one of the two entries. The counts are the list's totals, kept in
// the last record only.
struct RecipientRecord {
  std::uint32_t fax_count = 0;
  std::unique_ptr<FaxRecipientEntry> fax;
  std::uint32_t mail_count = 0;
  std::unique_ptr<MailRecipientEntry> mail;
};

// A node of the singly linked recipient list, in the order the recipients were added. The
// first node of a list may be empty (no record). Releasing a node releases the rest of the
// list, one node after the other.
struct RecipientNode {
  std::unique_ptr<RecipientRecord> record;
  std::unique_ptr<RecipientNode> next;
  RecipientNode() = default;
  RecipientNode(const RecipientNode&) = delete;
  RecipientNode& operator=(const RecipientNode&) = delete;
  ~RecipientNode();
};

inline constexpr std::size_t kFaxEntryBytes = 1194;
inline constexpr std::size_t kMailEntryBytes = 1162;
inline constexpr std::size_t kTrailerBytes = 10;
// The longest destination file read (more than 13,000 entries); the rest is not read.
inline constexpr std::size_t kMaxDestinationFileBytes = 16u << 20;

// New zero-filled entries with the given texts (cut to their fields).
std::unique_ptr<FaxRecipientEntry> MakeFaxEntry(std::u16string_view display_name, std::u16string_view number,
                                                std::u16string_view sub_address = {},
                                                std::u16string_view sender_id = {}, std::uint32_t device = 0);
std::unique_ptr<MailRecipientEntry> MakeMailEntry(std::u16string_view display_name, std::u16string_view address,
                                                  std::uint32_t device = 0);
// Appends a record after the list's last node that holds one (into the empty first node when
// it is the only one) and sets the totals in the new last record.
void AppendRecipient(RecipientNode& head, std::unique_ptr<FaxRecipientEntry> fax,
                     std::unique_ptr<MailRecipientEntry> mail);

// The file's bytes for the list (`job_mark` adds the closing "*").
std::vector<BYTE> EncodeDestinationFile(const RecipientNode& head, bool job_mark);
// Reads the bytes into the list behind `head` (whose first node the caller made empty);
// the number of entries read. Reading stops at the trailer, at an unknown tag or at the end;
// an entry cut short keeps what was read. `*job_mark_first` tells a first tag "*".
std::size_t DecodeDestinationFile(const BYTE* data, std::size_t size, RecipientNode& head, bool* job_mark_first);

// The per-user fax folder ("<profile>\Korvath\QTR5040\Fax\"), or empty when there is none
// (no fax resource library, no profile, the system account's profile).
std::u16string GetFaxUserFolder(HANDLE printer);
// Creates every folder of the path; 0 when it is longer than 259 characters, else 1.
int CreateFolderPath(std::u16string_view path);
// The file's path in the user's fax folder; empty when there is no such folder (a file is then
// neither written nor read, never looked for at the drive's root).
std::u16string FaxUserFile(HANDLE printer, std::u16string_view name);

// Writes "SenderInfo" / "SenderInfo_appl"; false when nothing could be written.
bool WriteSenderInfo(const RecipientNode& head, HANDLE printer);
bool WriteSenderInfoAppl(const RecipientNode& head, HANDLE printer);
// Reads "SenderInfo": 0 no printer or file, 1 no entries, 2 entries read.
int ReadSenderInfo(RecipientNode& head, HANDLE printer);
// Reads "SenderInfo_appl" without deleting it: 0 no file (or nothing before its first tag),
// 1 a file without recipients, 2 recipients read.
int ReadJobRecipients(RecipientNode& head, HANDLE printer);
// Deletes "SenderInfo_appl" (once the job that read it has its header).
void DeleteJobRecipients(HANDLE printer);

}  // namespace fax
