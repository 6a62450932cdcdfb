// The worker's fetch: address, sessions, settings, the two row counts, the model check, the
// column reads with their repetitions, the value conversions and the exchange files.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "absnmp/engine.h"
#include "codepage/convert.h"
#include "codepage/mbcs.h"
#include "exchange/exchange.h"
#include "internal.h"
#include "snmpbase/snmpbase.h"
#include "win/synchapi.h"

namespace absnmp {

namespace {

constexpr const char* kControllerModel = "1.3.6.1.4.1.7261.2.3.50.1.2.3.1.3.1";
constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2.0";
constexpr const char* kContactCount = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.2.1.1";
constexpr const char* kGroupCount = "1.3.6.1.4.1.7261.2.3.50.1.3.22.2.1.11.1.1";
constexpr const char* kContactTable = "1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1";
constexpr const char* kGroupTable = "1.3.6.1.4.1.7261.2.3.50.1.3.22.2.1";
constexpr std::size_t kAddressBytes = 44;  // 43 characters and the terminator
constexpr unsigned long kMaxCellBytes = 260;

// The process's engine state that outlives a fetch: the model check's family flag keeps
// its value when a device's identifier names no family.
int g_family_flag = 0;
// Held by the FetchGuard that found it false, and set back to false by that guard's destructor.
std::atomic<bool> g_busy{false};

using Contact = exchange::ContactExchangeRecord;
using Group = exchange::GroupExchangeRecord;

// Where a contact column goes. Text columns have a width; `utf16` marks the columns a
// family device sends as UTF-16.
struct ContactColumn {
  // The column's number within the table. The walks build each cell's identifier as table, column,
  // 1, row: column 3 of row 2 ends in ".3.1.2".
  int column;
  std::string Contact::*text;
  std::int32_t Contact::*number;
  // The most bytes the text may take after conversion to the ANSI code page; 0 in the numeric
  // rows, where it is not read.
  std::size_t width;
  bool utf16;
};
// ContactWalk requests the columns in this order within each row. The order matters when a device
// lacks a cell: the walk ends there, and only the columns listed before it are filled for that
// row. An entry with neither member pointer is stored as the one-touch text.
const ContactColumn kContactColumns[] = {
    {3, &Contact::display_name, nullptr, 70, true},
    {4, &Contact::first_fax, nullptr, 128, false},
    {6, &Contact::sub_address, nullptr, 20, false},
    {7, &Contact::sender_id, nullptr, 20, false},
    {5, nullptr, &Contact::error_correction_mode, 0, false},
    {10, &Contact::last_name, nullptr, 32, true},
    {11, &Contact::first_name, nullptr, 32, true},
    {9, &Contact::furigana, nullptr, 64, true},
    {29, &Contact::company_name, nullptr, 64, true},
    {30, &Contact::department_name, nullptr, 64, true},
    {12, &Contact::second_fax, nullptr, 128, false},
    {22, &Contact::email, nullptr, 192, false},
    {31, &Contact::notes, nullptr, 256, true},
    {13, &Contact::sep, nullptr, 20, false},
    {14, &Contact::password, nullptr, 20, false},
    {15, nullptr, &Contact::oversea_calls, 0, false},
    {18, nullptr, &Contact::print_transmission_report, 0, false},
    {20, nullptr, &Contact::attenuation, 0, false},
    {21, nullptr, &Contact::short_protocol, 0, false},
    {23, nullptr, &Contact::line_monitor, 0, false},
    {16, nullptr, &Contact::transmission_type, 0, false},
    {17, nullptr, &Contact::line_selection, 0, false},
    {27, nullptr, &Contact::fax_mode, 0, false},
    {24, nullptr, &Contact::resolution, 0, false},
    {25, nullptr, &Contact::compression, 0, false},
    {26, nullptr, &Contact::page_width, 0, false},
    {34, &Contact::device_text1, nullptr, 30, true},
    {35, &Contact::device_text2, nullptr, 30, false},
    {33, &Contact::device_text3, nullptr, 14, false},
    {8, nullptr, &Contact::member_number, 0, false},
    {37, nullptr, nullptr, 0, false},  // One Touch ID, as decimal text
};
// The controller model's five columns, read column by column.
const int kControllerColumns[] = {3, 4, 6, 7, 5};

// Each entry needs exactly one of text and number: GroupWalk writes through number whenever text
// is null, without a further check.
struct GroupColumn {
  int column;
  std::string Group::*text;
  std::int32_t Group::*number;
  std::size_t width;
  bool utf16;
};
const GroupColumn kGroupColumns[] = {
    {2, nullptr, &Group::field1, 0, false},        {3, &Group::name, nullptr, 20, true},
    {4, &Group::furigana, nullptr, 20, true},      {5, nullptr, &Group::field3, 0, false},
    {6, &Group::text4, nullptr, 192, false},       {7, &Group::text5, nullptr, 128, false},
    {8, nullptr, &Group::member_number, 0, false}, {9, nullptr, &Group::member_kind, 0, false},
    {10, nullptr, &Group::group_number, 0, false},
};

// Returns nullptr for a column not in the table. ControllerWalk dereferences the result directly,
// so every number in kControllerColumns must have an entry in kContactColumns.
const ContactColumn* FindContactColumn(int column) {
  for (const auto& c : kContactColumns)
    if (c.column == column) return &c;
  return nullptr;
}

// UTF-16 octets (little-endian) into the ANSI code page by the table-driven encoders; an odd
// last byte is no character. nullopt when the encoder fails.
std::optional<std::string> Utf16ToAnsi(const unsigned char* src, std::uint32_t n, unsigned cp) {
  // Clearing the lowest bit rounds the length down to whole 16-bit units: 7 octets become 6.
  n &= ~1u;
  // A full cell of 260 octets is 130 UTF-16 units, and a double-byte code page needs at most two
  // bytes for each, so 520 bytes leave ample room.
  unsigned char out[2 * kMaxCellBytes] = {};
  std::uint32_t written = 0;
  int ok = 0;
  switch (cp) {
    case 932: ok = codepage::EncodeShiftJis(n, src, sizeof out, &written, out); break;
    case 936: ok = codepage::EncodeGbk(n, src, sizeof out, &written, out); break;
    case 949: ok = codepage::EncodeHangul(n, src, sizeof out, &written, out); break;
    case 950: ok = codepage::EncodeBig5(n, src, sizeof out, &written, out); break;
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    // The encoder's index is the distance from 1250, so 1253 selects 3. Page 1252 and every page
    // not listed take the default branch with index 2.
    case 1257: ok = codepage::EncodeSingleByte(static_cast<int>(cp - 1250), n, src, sizeof out, &written, out); break;
    default: ok = codepage::EncodeSingleByte(2, n, src, sizeof out, &written, out); break;
  }
  if (!ok || written > sizeof out) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), written);
}

// A text cell as the node keeps it: converted or copied, ended at its first NUL, cut to its
// width on a character boundary. A value of another syntax leaves the field empty.
std::string TextValue(const Vb& vb, bool utf16, std::size_t width, unsigned cp) {
  unsigned char buffer[kMaxCellBytes] = {};
  unsigned long length = 0;
  if (vb.get_value(buffer, length, kMaxCellBytes) != SNMP_CLASS_SUCCESS) return {};
  std::string text;
  if (utf16) {
    // A failed conversion gives an empty field and not a partly converted one.
    auto converted = Utf16ToAnsi(buffer, static_cast<std::uint32_t>(length), cp);
    if (!converted) return {};
    text = std::move(*converted);
  } else {
    text.assign(reinterpret_cast<const char*>(buffer), length);
  }
  // The search for the NUL has to follow the conversion. In UTF-16 the letter A is the octets 41
  // 00, so a search in the raw value would end the text after its first letter.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return std::string(codepage::CutToBytes(cp, text, width));
}

// The state of one fetch. Fetch creates a new object for each call, so the cancel and
// missing-table flags start false; the family flag is outside the class and carries over.
class Fetcher {
 public:
  explicit Fetcher(Progress& progress) : progress_(progress) {}
  std::int32_t Run(std::string_view address);

 private:
  // One GET of one instance; every failure is logged.
  int Get(const std::string& oid, Vb& out);
  // A GET repeated after a pause while it times out, up to "Retry" times; `cancelled` is
  // set when the dialog's cancel flag stops the repetitions.
  int GetRepeated(const std::string& oid, Vb& out, bool& cancelled);
  // A row count: 0 and *count, or a missing table (SNMP_ERROR_NO_SUCH_NAME), or a failure
  // result of the fetch.
  std::int32_t ReadCount(const char* oid, std::int32_t limit, std::int32_t* count, bool* missing);
  int CheckDeviceModel();
  void StoreContact(Contact& c, const ContactColumn& col, const Vb& vb, bool convert);
  void ContactWalk(std::vector<Contact>& contacts);
  void ControllerWalk(std::vector<Contact>& contacts);
  void GroupWalk(std::vector<Group>& groups, std::int32_t first_position);
  // Once the progress object has reported a cancel, the answer stays true and the object is not
  // asked again. Run relies on this: the walks simply return, and Run looks at the flag afterwards
  // to choose the result.
  bool Cancelled() {
    if (!cancelled_ && progress_.Cancelled()) cancelled_ = true;
    return cancelled_;
  }

  Progress& progress_;
  // Points to one of two sessions that are local to Run, so Get may be called only while Run is
  // executing and after it has made the choice.
  Snmp* session_ = nullptr;
  CTarget target_;
  Settings settings_{};
  unsigned cp_ = 1252;
  bool cancelled_ = false;
  // Set when the count's object does not exist or the model is unknown. Run then skips the walk
  // and the exchange file for that table and picks the result from the two flags.
  bool contacts_missing_ = false;
  bool groups_missing_ = false;
};

int Fetcher::Get(const std::string& oid, Vb& out) {
  Pdu pdu;
  pdu += Vb(Oid(oid.c_str()));
  int status = session_->get(pdu, target_);
  // A successful reply without a first binding is turned into an error, so a caller that sees
  // success can rely on the value having been filled.
  if (status == SNMP_CLASS_SUCCESS && !pdu.get_vb(out, 0)) status = SNMP_CLASS_ERROR;
  if (status != SNMP_CLASS_SUCCESS) LogLine("snmp.get", oid, status);
  return status;
}

// Only a timeout is repeated; any other status goes back at once. With a retry setting of 3, a
// silent device gets up to four requests. The cancel flag is tested before each pause, and a
// cancel during the pause still lets the next request go out.
int Fetcher::GetRepeated(const std::string& oid, Vb& out, bool& cancelled) {
  int status = Get(oid, out);
  for (std::uint32_t i = 0; status == SNMP_CLASS_TIMEOUT && i < settings_.retry; ++i) {
    if (Cancelled()) {
      cancelled = true;
      break;
    }
    Sleep(settings_.retry_interval_ms);
    status = Get(oid, out);
  }
  return status;
}

// The count sizes the record vector in Run, so its range is checked here before anything is
// allocated. It is asked for once with Get, without the repetitions that the cells have.
std::int32_t Fetcher::ReadCount(const char* oid, std::int32_t limit, std::int32_t* count, bool* missing) {
  Vb vb;
  int status = Get(oid, vb);
  if (status == SNMP_CLASS_TIMEOUT) return kCountTimedOut;
  if (status == SNMP_ERROR_NO_SUCH_NAME) {
    *missing = true;
    *count = 0;
    // A missing table is no failure: with a count of 0 the fetch goes on and can still read the
    // other table.
    return 0;
  }
  int value = 0;
  // A count of another syntax, or one no book can hold, is no count.
  if (status != SNMP_CLASS_SUCCESS || vb.get_value(value) != SNMP_CLASS_SUCCESS || value < 0 || value > limit)
    return kNoSession;
  *count = value;
  return 0;
}

// Returns 0 for a controller model, 1 for a known family device and -1 for anything else. The
// controller object is asked for first because such a device may also report a family identifier;
// any failure of that request, a timeout included, leads on to the system identifier.
int Fetcher::CheckDeviceModel() {
  Vb vb;
  if (Get(kControllerModel, vb) == SNMP_CLASS_SUCCESS) {
    g_family_flag = 0;
    return 0;
  }
  if (Get(kSysObjectId, vb) != SNMP_CLASS_SUCCESS) return -1;
  return ModelFromObjectId(vb.get_printable_value(), &g_family_flag);
}

// Shared by both contact walks. ContactWalk passes convert as true; ControllerWalk passes false,
// because those devices send text already in code-page bytes, which are then copied unchanged even
// for columns marked utf16.
void Fetcher::StoreContact(Contact& c, const ContactColumn& col, const Vb& vb, bool convert) {
  if (col.text) {
    c.*col.text = TextValue(vb, convert && col.utf16, col.width, cp_);
    return;
  }
  int value = 0;
  if (vb.get_value(value) != SNMP_CLASS_SUCCESS) return;  // another syntax: stays empty
  if (col.number) c.*col.number = value;
  else c.one_touch_id = std::to_string(value);
}

// Reads row by row into records that already exist with default contents. A missing cell ends the
// whole walk and leaves the later rows empty, while any other failure, including a timeout after
// all repetitions, leaves just that cell empty and goes on.
void Fetcher::ContactWalk(std::vector<Contact>& contacts) {
  for (std::size_t r = 1; r <= contacts.size() && !Cancelled(); ++r) {
    for (const ContactColumn& col : kContactColumns) {
      // With the family flag set these three columns are not requested, so first name, furigana
      // and email stay empty.
      if (g_family_flag != 0 && (col.column == 11 || col.column == 9 || col.column == 22)) continue;
      if (Cancelled()) return;
      Vb vb;
      bool stopped = false;
      int status = GetRepeated(
          std::string(kContactTable) + "." + std::to_string(col.column) + ".1." + std::to_string(r), vb, stopped);
      if (stopped) return;
      if (status == SNMP_ERROR_NO_SUCH_NAME) return;
      if (status == SNMP_CLASS_SUCCESS) StoreContact(contacts[r - 1], col, vb, true);
    }
    progress_.SetPosition(static_cast<std::int32_t>(r));
  }
}

// Reads column by column with single requests. A failed cell ends only its column: if row 4 of
// column 6 fails, rows 1 to 3 keep their values and column 7 is read next. A cancel is noticed
// between columns.
void Fetcher::ControllerWalk(std::vector<Contact>& contacts) {
  const auto n = static_cast<std::int32_t>(contacts.size());
  std::int32_t position = 0;
  for (int column : kControllerColumns) {
    if (Cancelled()) return;
    const ContactColumn& col = *FindContactColumn(column);
    for (std::int32_t r = 1; r <= n; ++r) {
      Vb vb;
      if (Get(std::string(kContactTable) + "." + std::to_string(column) + ".1." + std::to_string(r), vb) !=
          SNMP_CLASS_SUCCESS)
        break;
      StoreContact(contacts[static_cast<std::size_t>(r - 1)], col, vb, false);
    }
    // Each of the five columns moves the bar by a fifth of the rows: 10 rows give 2, 4, 6, 8 and
    // 10.
    position += n / 5;
    progress_.SetPosition(position);
  }
}

// Differs from ContactWalk in how failures count: a cell that still times out after its
// repetitions ends the walk, while a missing cell is skipped. Positions continue after the
// contacts, so with 3 contacts the first group row reports 4.
void Fetcher::GroupWalk(std::vector<Group>& groups, std::int32_t first_position) {
  for (std::size_t r = 1; r <= groups.size() && !Cancelled(); ++r) {
    Group& g = groups[r - 1];
    for (const GroupColumn& col : kGroupColumns) {
      if (Cancelled()) return;
      Vb vb;
      bool stopped = false;
      int status = GetRepeated(std::string(kGroupTable) + "." + std::to_string(col.column) + ".1." + std::to_string(r),
                               vb, stopped);
      if (stopped || status == SNMP_CLASS_TIMEOUT) return;
      if (status != SNMP_CLASS_SUCCESS) continue;
      if (col.text) {
        g.*col.text = TextValue(vb, col.utf16, col.width, cp_);
      } else {
        int value = 0;
        if (vb.get_value(value) == SNMP_CLASS_SUCCESS) g.*col.number = value;
      }
    }
    progress_.SetPosition(first_position + static_cast<std::int32_t>(r));
  }
}

std::int32_t Fetcher::Run(std::string_view address_text) {
  // The parameter block's copy: at most 43 characters, up to the first NUL.
  char address[kAddressBytes] = {};
  // The buffer starts as zeros and at most 43 bytes are copied, so the last byte stays zero and
  // strlen finds an end. The empty case is kept away from memcpy because an empty view may hold a
  // null pointer.
  if (!address_text.empty())
    std::memcpy(address, address_text.data(), std::min(address_text.size(), kAddressBytes - 1));
  address_text = std::string_view(address, std::strlen(address));

  // Address and sessions.
  AddressKind kind = ClassifyAddress(address_text);
  std::string text(address_text);
  switch (kind) {
    case AddressKind::kIpv4:
    case AddressKind::kIpv6: target_.set_address(UdpAddress(text.c_str())); break;
    case AddressKind::kIpx: target_.set_address(IpxSockAddress(text.c_str())); break;
    case AddressKind::kNone: break;
  }
  Snmp::socket_startup();
  // Declared before the two sessions so that it is destroyed after them: locals go in reverse
  // order, and both sessions must be closed before the socket library is cleaned up, on every
  // return path.
  struct Sockets {
    ~Sockets() { Snmp::socket_cleanup(); }
  } sockets;
  int udp_status = SNMP_CLASS_TL_FAILED, ipx_status = SNMP_CLASS_TL_FAILED;
  Snmp udp(udp_status, 0, kind == AddressKind::kIpv6);
  Snmp ipx(ipx_status, IpxSockAddress());
  // One working session is enough to go on; the fetch stops here only if both failed.
  if (udp_status != SNMP_CLASS_SUCCESS && ipx_status != SNMP_CLASS_SUCCESS) {
    LogLine("snmp", " ", udp_status);
    return kNoSession;
  }
  if (!target_.valid() || std::string_view(target_.address().get_printable()).empty()) return kBadAddress;
  session_ = kind == AddressKind::kIpx ? &ipx : &udp;

  // Settings: each request is tried once; the repetitions are the engine's own.
  settings_ = ReadSettings();
  target_.set_timeout(settings_.timeout_cs);
  target_.set_retry(0);
  cp_ = codepage::AnsiCodePage();

  std::int32_t n = 0, m = 0;
  // The contact count comes before the model check, so a device that does not answer ends the
  // fetch before the model values in the registry are touched.
  if (std::int32_t r = ReadCount(kContactCount, kMaxContactRows, &n, &contacts_missing_); r != 0) return r;
  std::vector<Contact> contacts(static_cast<std::size_t>(n));

  int model = CheckDeviceModel();
  // An unknown model sets both flags, so no file is written and the result becomes kIncomplete.
  if (model == -1) contacts_missing_ = groups_missing_ = true;
  if (!WriteModelValues(model == 0 ? 1 : 0, static_cast<std::uint32_t>(g_family_flag))) return kNoResources;

  if (model == 1) {
    if (std::int32_t r = ReadCount(kGroupCount, kMaxGroupRows, &m, &groups_missing_); r != 0) return r;
    std::vector<Group> groups(static_cast<std::size_t>(m));
    // One range spans both walks: contacts take positions 1 to n and groups n + 1 to n + m.
    progress_.SetRange(n + m);
    if (!contacts_missing_) {
      ContactWalk(contacts);
      // The file is written after a cancelled walk too, with one record for each counted row; the
      // rows not reached keep their default contents.
      if (!exchange::WriteContactFile(exchange::ExchangeFilePath(exchange::kSnmpContactFile), contacts, cp_))
        return kFileFailed;
    }
    if (!groups_missing_) {
      GroupWalk(groups, n);
      if (!exchange::WriteGroupFile(exchange::ExchangeFilePath(exchange::kSnmpGroupFile), groups, cp_))
        return kFileFailed;
    }
  } else if (model == 0) {
    progress_.SetRange(n);
    if (!contacts_missing_) {
      ControllerWalk(contacts);
      if (!exchange::WriteContactFile(exchange::ExchangeFilePath(exchange::kSnmpContactFile), contacts, cp_))
        return kFileFailed;
    }
  }

  // Later lines override earlier ones, so their order is the precedence: a cancel wins over
  // missing tables, and two missing tables win over one.
  std::int32_t result = model == 0 ? kControllerDevice : kFamilyDevice;
  if (contacts_missing_) result = kNoContactTable;
  if (groups_missing_) result = kNoGroupTable;
  if (contacts_missing_ && groups_missing_) result = kIncomplete;
  if (cancelled_) result = kIncomplete;
  return result;
}

}  // namespace

AddressKind ClassifyAddress(std::string_view text) {
  std::size_t colons = 0;
  for (char c : text) colons += c == ':';
  if (colons >= 2) return AddressKind::kIpv6;
  if (text.size() <= 15) return AddressKind::kIpv4;
  if (text.size() <= 21) return AddressKind::kIpx;
  return AddressKind::kNone;
}

int ModelFromObjectId(std::string_view object_id, int* family_flag) {
  struct Family {
    const char* id;
    int result;
    int flag;  // -1: unchanged
  } const families[] = {
      {"1.3.6.1.4.1.7261.2.3.14", 1, 0},  {"1.3.6.1.4.1.7261.2.3.15", 1, 0},  {"1.3.6.1.4.1.7261.2.3.16", 1, 0},
      {"1.3.6.1.4.1.7261.2.3.17", -1, 0}, {"1.3.6.1.4.1.7261.2.3.18", 1, 0},  {"1.3.6.1.4.1.7261.2.3.19", 1, 0},
      {"1.3.6.1.4.1.7261.2.3.20", 1, 0},  {"1.3.6.1.4.1.7261.2.3.21", -1, 1}, {"1.3.6.1.4.1.7261.2.3.24", -1, 1},
      {"1.3.6.1.4.1.7261.2.3.22", -1, 0},
  };
  // Matches whole components only: an identifier ending in 3.14 is found in one that goes on with
  // ".1" but not in one ending in 3.140. After a rejected hit the search resumes one character
  // further on.
  auto contains = [&](std::string_view id) {
    for (std::size_t at = object_id.find(id); at != std::string_view::npos; at = object_id.find(id, at + 1)) {
      bool starts = at == 0 || object_id[at - 1] == '.';
      std::size_t end = at + id.size();
      bool ends = end == object_id.size() || object_id[end] == '.';
      if (starts && ends) return true;
    }
    return false;
  };
  // The flag is stored even for entries whose result is -1, so an unsupported family still changes
  // it. Without a match it keeps its former value.
  for (const Family& f : families) {
    if (!contains(f.id)) continue;
    if (f.flag >= 0) *family_flag = f.flag;
    return f.result;
  }
  return -1;
}

// Turns a failed allocation, such as one for the record vectors, into a result code; other
// exceptions pass through to the caller.
std::int32_t Fetch(std::string_view address, Progress& progress) {
  try {
    auto fetcher = std::make_unique<Fetcher>(progress);
    return fetcher->Run(address);
  } catch (const std::bad_alloc&) {
    return kNoResources;
  }
}

void ResetEngineState() {
  g_family_flag = 0;
  ResetLog();
}

// The exchange returns the former value in one atomic step, so of several guards created at once
// only one sees false and becomes the owner.
FetchGuard::FetchGuard() : owns_(!g_busy.exchange(true)) {}
FetchGuard::~FetchGuard() {
  // A guard that was refused must leave the flag alone, or it would release the claim of the fetch
  // still running.
  if (owns_) g_busy.store(false);
}

}  // namespace absnmp
