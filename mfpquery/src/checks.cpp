// The query exports' courses: accounting, boxes, model and options.
#include <strings.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "mfpquery/address.h"
#include "mfpquery/encoder.h"
#include "mfpquery/query.h"
#include "mfpquery/resolver.h"
#include "mfpquery/session.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "win/winnls.h"
#include "win/winuser.h"
#include "plat/codepage.h"
#include "plat/filestream.h"

namespace mfpq {
namespace {

// In hundredths of a second, the SNMP library's unit, so three seconds.
constexpr unsigned long kQueryTimeout = 300;
const std::string P = kPrivateMib;

// A failed read counts as "not three" here, the opposite of three_or_unread in AbvCheckOn.
bool IsThree(const Value& v) { return v.ok() && strcasecmp(v.Text().c_str(), "3") == 0; }

// A substring test, so an object ID that continues below the family number matches too.
bool HasFamily(const std::string& value, const char* n) {
  return Contains(value, std::string("1.3.6.1.4.1.7261.2.3.") + n);
}

// The opening of the text checks: -1 without an address, 0 after the connection message when
// neither session opens; nothing when the reads may go on.
std::optional<int> OpenTextCheck(DeviceQuery& q, QueryUi& ui) {
  if (!q.has_address()) return -1;
  if (!q.Open()) {
    ui.ShowConnectError();
    return 0;
  }
  // Set after Open, because Open builds the target that carries the timeout.
  q.SetTimeout(kQueryTimeout);
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- accounting

int IsUserAccountEnforced(const char* printer, const char* family, HANDLE handle, QueryUi& ui) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  // A missing address does not stop this one: it reads with the empty address, which fails.
  if (!q.Open()) ui.ShowConnectError();
  q.SetTimeout(kQueryTimeout);
  Value v = q.Get(P + ".1.3.21.7.1.2.1.1", Read::kSingle);
  if (IsThree(v)) return 1;
  // A timeout is passed on as its own status, so the caller can tell a silent device from an
  // answer of "not enforced"; other failures give 0.
  return v.status == SNMP_CLASS_TIMEOUT ? SNMP_CLASS_TIMEOUT : 0;
}

int IsDeptCodeEnforced(const char* printer, const char* family, HANDLE handle, QueryUi& ui) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  if (auto early = OpenTextCheck(q, ui)) return *early;
  // Both objects must read 3. The second is asked only when the first does, so a failed first read
  // already means 0.
  if (!IsThree(q.Get(P + ".1.3.21.3.1.10.1.1", Read::kSingle))) return 0;
  return IsThree(q.Get(P + ".1.3.21.3.1.9.1.1", Read::kFallback)) ? 1 : 0;
}

// Accepts zero to five digits: the empty text passes, null does not, and "123456" is refused at
// its sixth character.
bool IsDepartmentCodeText(const char* code) {
  if (!code) return false;
  std::size_t n = 0;
  for (; code[n]; ++n)
    if (n >= 5 || code[n] < '0' || code[n] > '9') return false;
  return true;
}

// Returns 1 for a code the device knows, 0 when the user gives up or there is no code buffer, 2
// when a read fails for a code passed in, and -1 without an address. The dialog writes the new
// code into the caller's buffer, which the next pass reads.
int IsValidDeptCodeBrk(const char* printer, const char* family, char* code, HANDLE handle, QueryUi& ui) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  if (!q.has_address()) return -1;
  if (!q.Open()) ui.ShowConnectError();
  q.SetTimeout(kQueryTimeout);
  // Taken once, from the code as passed in. With an empty one, failed reads lead to the dialog
  // instead of the connection message, even after the user has typed a code.
  const std::size_t noted = code ? std::strlen(code) : 0;
  for (;;) {
    int value = -1;
    // Only a code of at most five digits becomes an OID instance; any other text counts as
    // unknown, so the user is asked for a proper one.
    if (IsDepartmentCodeText(code)) {
      std::string oid = P + ".1.3.21.4.1.2.1";
      // An empty code adds no instance, so the read goes to the column itself instead of one row.
      if (code[0]) oid += std::string(".") + code;
      Value v = q.GetOver(q.channel() == Channel::kIpx, oid);
      // An IPX device gets a second try over the UDP session before the failure counts.
      if (!v.ok() && q.channel() == Channel::kIpx && noted != 0) v = q.GetOver(false, oid);
      if (!v.ok() && noted != 0) {
        ui.ShowConnectError();
        return 2;
      }
      value = v.Integer(-1);
    }
    if (value != -1) return 1;
    if (!code || !ui.AskDepartmentCode(code)) return 0;
  }
}

// ---------------------------------------------------------------- boxes

namespace {

// The nodes of a box list under construction; what is not handed out is freed.
template <class Alloc, class Free>
class NodeChain {
 public:
  NodeChain(Alloc alloc, Free free) : alloc_(alloc), free_(free) {}
  ~NodeChain() {
    for (BoxInfoNode* n = first_; n;) {
      BoxInfoNode* next = n->next;
      free_(n);
      n = next;
    }
  }
  BoxInfoNode* Add() {
    auto* n = static_cast<BoxInfoNode*>(alloc_());
    if (!n) return nullptr;
    // Clearing here, whatever the allocator did, leaves `next` null, so the list is ended after
    // each Add.
    std::memset(n, 0, sizeof *n);
    if (last_) last_->next = n;
    else first_ = n;
    last_ = n;
    return n;
  }
  BoxInfoNode* first() const { return first_; }
  // Hands out the list from the second node; the first is freed.
  BoxInfoNode* Release() {
    // Needs at least one node, which a successful WalkBoxTable guarantees. Resetting both pointers
    // keeps the destructor from freeing the nodes the caller now owns.
    BoxInfoNode* head = first_;
    BoxInfoNode* rest = head->next;
    free_(head);
    first_ = last_ = nullptr;
    return rest;
  }

 private:
  Alloc alloc_;
  Free free_;
  BoxInfoNode* first_ = nullptr;
  BoxInfoNode* last_ = nullptr;
};

// Both walks of the box table into `chain`; the number of rows, or -1.
template <class Chain>
int WalkBoxTable(DeviceQuery& q, Chain& chain) {
  const std::string numbers = P + ".1.3.23.1.1.2";
  const std::string names = P + ".1.3.23.1.1.3";
  // A node is added before its row is read and another after each row, so the chain ends in one
  // blank node: three rows make four nodes.
  BoxInfoNode* current = chain.Add();
  if (!current) return -1;
  int rows = 0;
  std::string oid = numbers;
  for (;;) {
    Value v = q.GetNext(oid);
    if (!v.ok()) return -1;
    oid = v.vb.get_printable_oid();
    // GET-NEXT runs on past the column's end, so the first object ID outside the column closes the
    // walk.
    if (!Contains(oid, numbers)) break;
    CopyText(current->number, 64, v.vb.get_printable_value());
    current = chain.Add();
    if (!current) return -1;
    ++rows;
  }
  if (rows == 0) return -1;
  const unsigned code_page = GetACP();
  // Names are matched to numbers by position, not by index: the i-th name goes to the i-th node,
  // so both columns must list their rows in the same order.
  BoxInfoNode* node = chain.first();
  oid = names;
  for (int i = 0; i < rows && node; ++i, node = node->next) {
    Value v = q.GetNext(oid);
    if (!v.ok()) return -1;
    oid = v.vb.get_printable_oid();
    if (!Contains(oid, names)) break;
    std::uint8_t wide[kAddressSize] = {};
    unsigned long length = 0;
    // Reading one byte less than the zeroed buffer holds keeps at least its last byte zero.
    v.vb.get_value(wide, length, kAddressSize - 1);
    std::uint8_t ansi[kAddressSize] = {};
    std::uint32_t written = 0;
    if (!EncodeForCodePage(code_page, kAddressSize, wide, kAddressSize, &written, ansi)) return -1;
    ansi[kAddressSize - 1] = 0;
    // Cut at a character's boundary: half a double-byte character would end the name.
    CopyText(node->name, 68, plat::CutAtCharacter(code_page, reinterpret_cast<const char*>(ansi), 67));
  }
  return rows;
}

}  // namespace

// Hands the caller the boxes after the first row. With three rows the chain has four nodes;
// Release frees the first, the list holds rows two and three plus the blank end node, and the
// result is 2. On failure `*first` is left alone and the chain frees its nodes.
int GetBoxInfo(const char* printer, int family, BoxInfoNode** first, HANDLE handle) {
  DeviceQuery q(printer, family, handle, HandleUse::kAsGiven);
  if (!q.has_address() || !q.Open()) return -1;
  q.SetTimeout(kQueryTimeout);
  NodeChain chain([] { return GlobalAlloc(GPTR, sizeof(BoxInfoNode)); }, [](BoxInfoNode* n) { GlobalFree(n); });
  const int rows = WalkBoxTable(q, chain);
  if (rows < 0 || !first) return -1;
  *first = chain.Release();
  return rows - 1;
}

int GetBoxInfo9x(const char* printer, const char* family, const char* path) {
  DeviceQuery q(printer, TextToInt(family), nullptr, HandleUse::kNone);
  if (!q.has_address() || !q.Open()) return -1;
  q.SetTimeout(kQueryTimeout);
  NodeChain chain([] { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(BoxInfoNode)); },
                  [](BoxInfoNode* n) { HeapFree(GetProcessHeap(), 0, n); });
  const int rows = WalkBoxTable(q, chain);
  if (rows < 0 || !path) return -1;
  std::string bytes;
  // 132 is the 64 bytes of the number plus the 68 of the name, so these fields must lead the
  // node's layout. The blank end node is written too: three rows give three records, the last one
  // empty.
  for (BoxInfoNode* n = chain.first()->next; n; n = n->next) bytes.append(reinterpret_cast<const char*>(n), 132);
  return plat::ReplaceWholeFile(plat::FromAnsi(path), bytes) ? rows - 1 : -1;
}

// The instance is the password plus one: 0 gives 1 and 1234 gives 1235, while a negative value,
// meaning no password, gives 100001. The sum is made in long long so that the largest int does not
// overflow.
std::string BuildBoxPasswordOid(int value) {
  return P + ".1.3.23.2.1.2.1." +
         (value < 0 ? std::string("100001") : std::to_string(static_cast<long long>(value) + 1));
}

// Box 0 is the top bit of the first byte. Box 10 is in byte 10 / 8 = 1, shifted right by 7 - 2 =
// 5. The range check matches the callers' 32-byte bitmaps.
int TestBoxBit(int box, const unsigned char* bitmap) {
  if (box < 0 || box > 255) return 0;
  return (bitmap[box / 8] >> (7 - box % 8)) & 1;
}

// Reads the bitmap for no password and tests box 0. Any failure gives 1, the same as a set bit.
int GetBoxStatus(const char* printer, const char* family, HANDLE handle) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  if (!q.has_address() || !q.Open()) return 1;
  Value v = q.Get(BuildBoxPasswordOid(-1), Read::kSingle);
  if (!v.ok()) return 1;
  unsigned char bitmap[32] = {};
  unsigned long length = 0;
  v.vb.get_value(bitmap, length, sizeof bitmap);
  return (bitmap[0] & 0x80) ? 1 : 0;
}

// Each pass reads the bitmap of boxes for the current password and tests this box's bit. Returns 0
// when it is set, 1 when the user cancels and -1 on a failed read. A null or empty password starts
// with the no-password instance.
int CheckBoxPassword(const char* printer, const char* family, const char* box, const char* password, char* output,
                     HANDLE handle, QueryUi& ui) {
  const int value = password && password[0] ? TextToInt(password) : -1;
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  if (!q.has_address() || !q.Open()) return -1;
  std::string oid = BuildBoxPasswordOid(value);
  std::string current = std::string(password ? password : "").substr(0, 5);
  const int box_number = TextToInt(box);
  for (;;) {
    Value v = q.Get(oid, Read::kSingle);
    if (!v.ok()) return -1;
    unsigned char bitmap[32] = {};
    unsigned long length = 0;
    v.vb.get_value(bitmap, length, sizeof bitmap);
    if (TestBoxBit(box_number, bitmap)) return 0;
    std::string entered;
    if (!ui.AskBoxPassword(current, &entered)) return 1;
    if (entered.empty()) {
      if (output) output[0] = '\0';
      oid = BuildBoxPasswordOid(-1);
    } else {
      entered = entered.substr(0, 5);
      if (output) {
        std::memcpy(output, entered.data(), entered.size());
        output[5] = '\0';  // the caller's buffer holds six bytes; the code is always ended
      }
      oid = BuildBoxPasswordOid(TextToInt(entered.c_str()));
    }
    current = output ? std::string(output, strnlen(output, 5)) : entered;
  }
}

// ---------------------------------------------------------------- model and options

void AbvPrinterCheck(const char* printer, const char* family, char* output, HANDLE handle) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  AbvCheckOn(q, output);
}

// Writes four characters and a terminator, such as "ftmt", so `output` needs five bytes. Both
// answers start as yes, and each early exit writes them that way: a device that cannot be asked
// restricts nothing.
void AbvCheckOn(DeviceQuery& q, char* output, std::optional<Channel> channel) {
  bool f = true, m = true;
  auto write = [&] {
    if (!output) return;
    output[0] = 'f';
    output[1] = f ? 't' : 'f';
    output[2] = 'm';
    output[3] = m ? 't' : 'f';
    output[4] = '\0';
  };
  if (!q.has_address()) return write();
  if (channel) q.Open(*channel);
  else q.Open();
  // Open also succeeds with the IPX session alone, so the UDP one is checked by itself.
  if (!q.udp_open()) return write();
  const std::string& a = q.address();
  // A caller that classified the address itself takes its IPv6 addresses as IP addresses.
  if ((channel && *channel == Channel::kUdp6) || a.size() <= 15) {
    q.SetTargetAddress(IpAddress(a.c_str()));
  } else if (a.size() <= 21) {
    q.SetTargetAddress(IpxAddress(a.c_str()));
  } else {
    // Too long for either kind: the target is emptied so that the validity test below ends the
    // check.
    q.ClearTargetAddress();
  }
  if (!q.target_valid()) return write();
  q.SetTimeout(kQueryTimeout);
  Value id = q.Get("1.3.6.1.2.1.1.2.0", Read::kFallback);
  if (!id.ok()) return write();
  const std::string value = id.Text();
  int group = 0;
  static const struct {
    const char* n;
    int group;
  } kOrder[] = {{"14", 1}, {"15", 2}, {"19", 2}, {"16", 2}, {"20", 2}, {"17", 3}, {"18", 1}, {"22", 1}};
  for (const auto& o : kOrder) {
    if (HasFamily(value, o.n)) {
      group = o.group;
      break;
    }
  }
  if (group == 0) return write();
  auto option = [&](const char* n) { return q.Get(P + ".1.2.4.1." + n + ".1.1", Read::kFallback); };
  // Only a value that was read and differs from 3 turns an answer to no.
  auto three_or_unread = [&](const char* n) {
    Value v = option(n);
    return !v.ok() || v.Integer(0) == 3;
  };
  if (group == 1) {
    f = three_or_unread("11");
    return write();
  }
  // The gate opens when option 30 reads 3, or else when option 33 is positive. In group 2 with 30
  // reading 1, 33 reading 2, 12 reading 3 and 11 reading 1, the result is "ffmt".
  bool gate = false;
  Value v30 = option("30");
  if (!v30.ok()) {
    // f and m stay yes.
  } else if (v30.Integer(0) == 3) {
    gate = true;
  } else {
    Value v33 = option("33");
    if (!v33.ok()) {
    } else if (v33.Integer(0) > 0) {
      gate = true;
    } else {
      f = m = false;
    }
  }
  // Group 3 works out m even with the gate shut, replacing a no set above; f is reconsidered only
  // with the gate open.
  if (group == 3 || gate) {
    if (three_or_unread("12")) {
      m = true;
    } else {
      Value v34 = option("34");
      m = !v34.ok() || v34.Integer(0) > 0;
    }
  }
  if (gate) f = three_or_unread("11");
  write();
}

int GetMFPModel(const char* printer, const char* family, HANDLE handle) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kAsGiven);
  if (!q.had_printer() || !q.has_address() || !q.Open()) return 0;
  q.SetTimeout(kQueryTimeout);
  Value v = q.Get("1.3.6.1.2.1.1.2.0", Read::kFallback);
  if (!v.ok()) return 0;
  const std::string value = v.Text();
  return HasFamily(value, "14") || HasFamily(value, "15") || HasFamily(value, "16") ? 1 : 0;
}

// Only an integer 0 that was really read gives 0; an unreachable device, a failed read or a value
// that is no integer gives 1.
int GetHSPStatus(const char* printer, const char* family, HANDLE handle) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  if (!q.has_address() || !q.Open()) return 1;
  Value v = q.Get(P + ".1.2.4.1.45.1.1", Read::kSingle);
  if (!v.ok()) return 1;
  return v.Integer(1) == 0 ? 0 : 1;
}

int IsBlackFreeModeEnabled(const char* printer, const char* family, HANDLE handle, QueryUi& ui) {
  DeviceQuery q(printer, TextToInt(family), handle, HandleUse::kDropOn9x);
  if (auto early = OpenTextCheck(q, ui)) return *early;
  return IsThree(q.Get(P + ".1.2.4.1.39.1.1", Read::kSingle)) ? 1 : 0;
}

// Returns 1 for a listed family, 0 for a device that answers with another one, and 2 when no
// usable answer comes.
int IsBracktonPrinter(const char* address) {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (!address) return 2;
  char numeric[kAddressSize] = {};
  ResolveHostNumeric(address, numeric);
  // IPv4 devices are asked too: the family comes from the device, whatever its address kind.
  DeviceQuery q{std::string(numeric)};
  if (!q.Open()) return 2;
  // Must follow Open, whose target it overrides with a plain IP address.
  q.SetTargetAddress(IpAddress(numeric));
  q.SetTimeout(kQueryTimeout);
  Value v = q.Get("1.3.6.1.2.1.1.2.0", Read::kFallback);
  // The reply must carry the object asked for; a value from another object counts as no answer.
  if (!v.ok() || !Contains(v.vb.get_printable_oid(), "1.3.6.1.2.1.1.2.0")) return 2;
  const std::string value = v.Text();
  for (const char* n : {"14", "15", "16", "17", "18", "19", "22", "20"})
    if (HasFamily(value, n)) return 1;
  return 0;
}

int GetControllerAddress(HANDLE handle, int family, char* address) {
  auto info = GetPrinterInfo2(nullptr, handle);
  if (!info || !address) return 0;
  return ResolveControllerAddress(&*info, address, family, handle) == kResolved ? 1 : 0;
}

int GetControllerAddressforFax(int family, char* address, const char* printer, HANDLE handle) {
  // Without the handle, the printer is looked up by its name alone.
  if (IsWindows9x()) handle = nullptr;
  auto info = GetPrinterInfo2(printer, handle);
  if (!info || !address) return 0;
  return ResolveControllerAddress(&*info, address, family, handle) == kResolved ? 1 : 0;
}

}  // namespace mfpq
