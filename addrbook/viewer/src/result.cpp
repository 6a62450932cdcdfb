/*
 * Turns the chosen mail and fax destinations into the bytes of the result file and writes them.
 * Contact texts go through Put, which fits them into fixed UTF-16 fields, and group names are
 * first cut in PutGroup. MailRecordOf and FaxRecordOf fill one packed record each, and
 * ResultFileBytes sets these behind the two counts, mail before fax.
 */
#include "result.h"

#include <cstddef>
#include <cstring>

#include "codepage/mbcs.h"
#include "plat/filestream.h"
#include "win/fileapi.h"
#include "win/winnls.h"

namespace abviewer {
namespace {

// ANSI text of at most `in_size` bytes into a zero-filled UTF-16 field of N characters,
// cut to N - 1 characters (never inside a surrogate pair).
template <std::size_t N, std::size_t M>
void Put(char16_t (&field)[N], const char (&text)[M], unsigned code_page) {
  // The conversion is given a byte length, so it writes no terminator; the zeros set here end the
  // text and fill the field. They also stay when the text is empty or cannot be converted.
  std::memset(field, 0, sizeof field);
  const int length = static_cast<int>(strnlen(text, M));
  if (length == 0) return;
  char16_t wide[M] = {};
  int n = MultiByteToWideChar(code_page, 0, text, length, reinterpret_cast<LPWSTR>(wide), static_cast<int>(M));
  if (n <= 0) return;
  // With N = 65 and 70 converted characters, keep is 64; if wide[63] is a high surrogate, its
  // partner would be lost, so keep falls to 63. Text that fits whole is not shortened.
  std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), N - 1);
  if (keep > 0 && keep < static_cast<std::size_t>(n) && wide[keep - 1] >= 0xD800 && wide[keep - 1] < 0xDC00) --keep;
  std::memcpy(field, wide, keep * sizeof(char16_t));
}

// The section's group name can be longer than the field: it is cut to 64 bytes at a whole
// character, so that no half of a double-byte character is converted.
template <std::size_t N>
void PutGroup(char16_t (&field)[N], const std::string& group, unsigned code_page) {
  char text[65] = {};
  const std::string_view cut = codepage::CutToBytes(code_page, group, sizeof text - 1);
  std::memcpy(text, cut.data(), cut.size());
  Put(field, text, code_page);
}

// Works on both record types by member name, since furigana and use_device_settings stand at
// different offsets in them.
template <typename R>
void PutNames(R& r, const contactdb::ContactRecord& c, unsigned cp) {
  Put(r.names.prefix, c.prefix, cp);
  Put(r.names.first_name, c.first_name, cp);
  Put(r.names.last_name, c.last_name, cp);
  Put(r.names.suffix, c.suffix, cp);
  Put(r.names.display_name, c.display_name, cp);
  Put(r.names.company_name, c.company_name, cp);
  Put(r.names.department_name, c.department_name, cp);
  Put(r.furigana, c.furigana, cp);
  r.use_device_settings = c.use_device_settings;
}

// Copies the record's memory as it stands, so a changed field in the packed struct changes the
// file format.
template <typename R>
void Append(std::string& out, const R& r) {
  out.append(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace

DestinationMailRecord MailRecordOf(const Destination& d, unsigned code_page) {
  DestinationMailRecord r{};
  PutNames(r, d.contact, code_page);
  Put(r.email, d.contact.email, code_page);
  PutGroup(r.group_name, d.group_name, code_page);
  return r;
}

DestinationFaxRecord FaxRecordOf(const Destination& d, unsigned code_page) {
  DestinationFaxRecord r{};
  PutNames(r, d.contact, code_page);
  Put(r.fax_number, d.contact.first_fax, code_page);
  Put(r.sub_address, d.contact.sub_address, code_page);
  Put(r.sender_id, d.contact.sender_id, code_page);
  Put(r.sep, d.contact.sep, code_page);
  Put(r.password, d.contact.password, code_page);
  PutGroup(r.group_name, d.group_name, code_page);
  return r;
}

std::string ResultFileBytes(const std::vector<Destination>& mail, const std::vector<Destination>& fax,
                            unsigned code_page) {
  std::string out;
  // The capacity is exact: two mail and one fax destination give 8 + 2 * 1268 + 1308 = 3852 bytes.
  out.reserve(8 + mail.size() * sizeof(DestinationMailRecord) + fax.size() * sizeof(DestinationFaxRecord));
  const std::uint32_t counts[2] = {static_cast<std::uint32_t>(mail.size()), static_cast<std::uint32_t>(fax.size())};
  out.append(reinterpret_cast<const char*>(counts), sizeof counts);
  for (const Destination& d : mail) Append(out, MailRecordOf(d, code_page));
  for (const Destination& d : fax) Append(out, FaxRecordOf(d, code_page));
  return out;
}

bool WriteResultFile(const std::u16string& path, const std::string& bytes) {
  if (plat::ReplaceWholeFile(path, bytes)) return true;
  DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return false;
}

}  // namespace abviewer
