// The source's capability table and the capability operations: containers of the protocol in
// movable global memory, values kept as the items' bytes (FIX32 as 32-bit floats).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <win/memoryapi.h>

#include "source_internal.h"

namespace boxtwain {
namespace {

// Answers what an application asks about the source's settings and stores what it changes.
// FillCapabilities builds g_table at start-up; CapabilityOperation finds a record by id, checks
// that the message is among its permitted operations, and then builds a reply container from the
// record's lists or lets Set check and store a new current value. Two records can share one set of
// values, so these operations go through Owner before they touch values, defaults or current. The
// outcome travels two ways: the return code to the caller, and the condition code into g_source,
// where a later status query reads it.
constexpr TW_UINT16 kBitDepthBase = 0x9000;

// get_container is the form of the MSG_GET reply; value_container is the form for current, default
// and reset replies. operations is a sum of TWQC_ bits. defaults and current hold one item each,
// except in the supported-capabilities record, where both are the full list, and in the closing
// record, where they are empty.
struct Record {
  TW_UINT16 id;
  TW_UINT16 type;
  TW_UINT16 get_container;
  TW_UINT16 value_container;
  TW_UINT32 operations;
  std::vector<std::uint32_t> values, defaults, current;
  int shares = -1;  // index of the record whose values this one uses
};

// Find and Owner hand out pointers and references into this vector, so they must not be kept
// across FillCapabilities or ClearCapabilities.
std::vector<Record> g_table;

// The bits an item of this type really has: a 2-byte item gives (1 << 16) - 1 = 0xffff. Sizes of 4
// and more are handled apart, because shifting a 32-bit value by 32 is undefined.
std::uint32_t Mask(TW_UINT16 type) {
  const std::size_t n = TWItemSize(type);
  return n >= 4 ? 0xffffffffu : (1u << (8 * n)) - 1;
}

std::uint32_t F(float v) { return std::bit_cast<std::uint32_t>(v); }

// Values are cut to the item's width here so that later comparisons work on the same bits: the
// transfer count's 0xffffffff is stored as 0xffff in its 16-bit record. The default also becomes
// the first current value.
Record Make(TW_UINT16 id, TW_UINT16 type, TW_UINT16 get, TW_UINT16 value, TW_UINT32 ops,
            std::vector<std::uint32_t> values, std::uint32_t def) {
  for (auto& v : values) v &= Mask(type);
  def &= Mask(type);
  return {id, type, get, value, ops, std::move(values), {def}, {def}, -1};
}
// Like Make for fractional values, which are stored as the bits of a float and become TW_FIX32
// only when an item is written. No mask is needed, as all 32 bits count.
Record Fix(TW_UINT16 id, TW_UINT16 get, TW_UINT32 ops, std::vector<float> values, float def) {
  std::vector<std::uint32_t> bits;
  for (float v : values) bits.push_back(F(v));
  return {id, TWTY_FIX32, get, TWON_ONEVALUE, ops, bits, {F(def)}, {F(def)}, -1};
}

// The supported-capabilities list, in the order applications see it.
const std::vector<std::uint32_t> kSupported = {4101, 4098, 259,  4383, 4384, 256,  4369, 4370, 4400, 4401,
                                               258,  4111, 4103, 4099, 4352, 4353, 4355, 4362, 4368, 4371,
                                               4388, 4389, 257,  4395, 4396, 4380, 4387, 4378, 4386, 4374,
                                               4375, 4376, 4377, 1,    4364, 4397, 4107, 4110, 4116, 4117};

// Ids are expected to be unique, since the first match wins. Null means the id is unknown or the
// table is not filled.
Record* Find(TW_UINT16 id) {
  for (auto& r : g_table)
    if (r.id == id) return &r;
  return nullptr;
}
// The record holding the values of `r` (itself, or the first of its pair).
Record& Owner(Record& r) { return r.shares >= 0 ? g_table[static_cast<std::size_t>(r.shares)] : r; }

// Writes only as many bytes as the item has, so neighbouring items in a packed list stay intact.
// The low bytes of the value are the ones copied, which relies on little-endian order.
void WriteItem(TW_UINT8* to, TW_UINT16 type, std::uint32_t value) {
  if (type == TWTY_FIX32) {
    const TW_FIX32 fix = ToFix32(std::bit_cast<float>(value));
    std::memcpy(to, &fix, 4);
  } else {
    std::memcpy(to, &value, std::min<std::size_t>(TWItemSize(type), 4));
  }
}

// The application's item as the table keeps it; for FIX32 also its own bits.
std::uint32_t ReadItem(const TW_UINT8* from, TW_UINT16 type) {
  std::uint32_t value = 0;
  std::memcpy(&value, from, std::min<std::size_t>(TWItemSize(type), 4));
  if (type == TWTY_FIX32) {
    TW_FIX32 fix;
    std::memcpy(&fix, from, 4);
    return F(FromFix32(fix));
  }
  return value & Mask(type);
}

// Values are equal when their items' bytes are (FIX32: after conversion to FIX32).
bool Same(TW_UINT16 type, std::uint32_t a, std::uint32_t b) {
  // The detour through FIX32 is needed because both sides were rounded differently. The table's
  // 15.6f and the float read back from an application's 15 + 39322/65536 are different floats, yet
  // both convert to Whole 15, Frac 39322.
  if (type != TWTY_FIX32) return (a & Mask(type)) == (b & Mask(type));
  const TW_FIX32 x = ToFix32(std::bit_cast<float>(a)), y = ToFix32(std::bit_cast<float>(b));
  return x.Whole == y.Whole && x.Frac == y.Frac;
}

// Returns the list's size when the value is absent; Accepts relies on that to tell a listed value
// from an unlisted one.
std::uint32_t IndexOf(const std::vector<std::uint32_t>& values, TW_UINT16 type, std::uint32_t v) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (Same(type, values[i], v)) return static_cast<std::uint32_t>(i);
  return static_cast<std::uint32_t>(values.size());
}

// On success the block is zeroed and still locked, so the caller has to unlock it through `out`. A
// null result can still leave a handle in `out`, when the allocation worked but the lock did not.
template <typename C>
C* NewContainer(std::size_t items, std::size_t item_size, HGLOBAL* out) {
  *out = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(C) + items * item_size);
  return *out ? static_cast<C*>(GlobalLock(*out)) : nullptr;
}

// A container of `kind` for `values` (current and default taken from `r`).
HGLOBAL BuildContainer(Record& r, TW_UINT16 kind, const std::vector<std::uint32_t>& values) {
  Record& o = Owner(r);
  const std::size_t size = TWItemSize(r.type);
  HGLOBAL h = nullptr;
  switch (kind) {
    case TWON_ONEVALUE: {
      auto* c = NewContainer<TW_ONEVALUE>(0, 0, &h);
      // A handle whose lock failed is freed here, so that the caller sees a plain null and Reply
      // can report the shortage.
      if (!c) return h ? GlobalFree(h), nullptr : nullptr;
      c->ItemType = r.type;
      // The item is assembled in a zeroed 32-bit word, so the unused upper bytes are 0: a 16-bit
      // -1 goes out as 0x0000ffff and is not sign-extended. An empty list gives 0.
      std::uint32_t item = 0;
      WriteItem(reinterpret_cast<TW_UINT8*>(&item), r.type, values.empty() ? 0 : values[0]);
      c->Item = item;
      break;
    }
    case TWON_ARRAY: {
      auto* c = NewContainer<TW_ARRAY>(values.size(), size, &h);
      if (!c) return h ? GlobalFree(h), nullptr : nullptr;
      c->ItemType = r.type;
      c->NumItems = static_cast<TW_UINT32>(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) WriteItem(TWItemList(c) + i * size, r.type, values[i]);
      break;
    }
    case TWON_ENUMERATION: {
      auto* c = NewContainer<TW_ENUMERATION>(values.size(), size, &h);
      if (!c) return h ? GlobalFree(h), nullptr : nullptr;
      c->ItemType = r.type;
      c->NumItems = static_cast<TW_UINT32>(values.size());
      // Current and default are sent as positions in the list, not as values. For a resolution
      // list of 100, 150, 200, 300, 400, 600 with 200 current, the index is 2.
      c->CurrentIndex = IndexOf(values, r.type, o.current[0]);
      c->DefaultIndex = IndexOf(values, r.type, o.defaults[0]);
      for (std::size_t i = 0; i < values.size(); ++i) WriteItem(TWItemList(c) + i * size, r.type, values[i]);
      break;
    }
    case TWON_RANGE: {
      auto* c = NewContainer<TW_RANGE>(0, 0, &h);
      if (!c) return h ? GlobalFree(h), nullptr : nullptr;
      c->ItemType = r.type;
      // A range needs at least three values: minimum, maximum and step, in this order. Further
      // entries in the list are not read here, because default and current come from the owner's
      // own fields.
      WriteItem(reinterpret_cast<TW_UINT8*>(&c->MinValue), r.type, values[0]);
      WriteItem(reinterpret_cast<TW_UINT8*>(&c->MaxValue), r.type, values[1]);
      WriteItem(reinterpret_cast<TW_UINT8*>(&c->StepSize), r.type, values[2]);
      WriteItem(reinterpret_cast<TW_UINT8*>(&c->DefaultValue), r.type, o.defaults[0]);
      WriteItem(reinterpret_cast<TW_UINT8*>(&c->CurrentValue), r.type, o.current[0]);
      break;
    }
    // Nothing has been allocated on this path, so there is nothing to unlock. Reply treats the
    // null like a failed allocation.
    default: return nullptr;
  }
  // The handle leaves unlocked, since the application locks it itself.
  GlobalUnlock(h);
  return h;
}

// Hands the container over: after success the handle belongs to the application, which frees it
// under the protocol. On failure the application's structure is left as it was.
TW_UINT16 Reply(TW_CAPABILITY* cap, TW_UINT16 kind, HGLOBAL h) {
  if (!h) {
    g_source.condition = TWCC_LOWMEMORY;
    return TWRC_FAILURE;
  }
  cap->ConType = kind;
  cap->hContainer = h;
  g_source.condition = TWCC_SUCCESS;
  return TWRC_SUCCESS;
}

// Whether `value` is one the record accepts: one of its values, or a step of its range.
bool Accepts(Record& r, std::uint32_t value) {
  Record& o = Owner(r);
  // For anything but a range, being in the owner's list is the whole test.
  if (r.get_container != TWON_RANGE) return IndexOf(o.values, r.type, value) < o.values.size();
  if (r.type != TWTY_FIX32) {
    const auto v = static_cast<std::int32_t>(value), lo = static_cast<std::int32_t>(o.values[0]),
               hi = static_cast<std::int32_t>(o.values[1]), step = static_cast<std::int32_t>(o.values[2]);
    // The step is tested before the remainder is taken, which rules out a division by zero.
    return step > 0 && v >= lo && v <= hi && (v - lo) % step == 0;
  }
  const float lo = std::bit_cast<float>(o.values[0]), hi = std::bit_cast<float>(o.values[1]),
              step = std::bit_cast<float>(o.values[2]);
  // Written as a negation so that a step that is not a number is refused together with zero and
  // negative ones.
  if (!(step > 0)) return false;
  // Each candidate is computed from the minimum instead of by repeated adding, so rounding errors
  // do not pile up. With 0 to 255 in steps of 1, 128.0 matches at k = 128, while 128.5 matches
  // nothing and the loop ends at 256. The bound on k stops a step too small to ever reach the
  // maximum.
  for (int k = 0; k <= 1 << 16; ++k) {
    const float v = lo + static_cast<float>(k) * step;
    if (v > hi) break;
    if (Same(TWTY_FIX32, F(v), value)) return true;
  }
  return false;
}

TW_UINT16 Set(Record& r, TW_CAPABILITY* cap) {
  // Set in advance, so that each early failure below reports a bad value without naming it again.
  g_source.condition = TWCC_BADVALUE;
  if (cap->ConType == TWON_ENUMERATION) {
    g_source.condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  // The size is checked before the lock so that a block shorter than the structure is not read
  // past its end.
  if (cap->ConType != TWON_ONEVALUE || !cap->hContainer || GlobalSize(cap->hContainer) < sizeof(TW_ONEVALUE))
    return TWRC_FAILURE;
  const auto* c = static_cast<const TW_ONEVALUE*>(GlobalLock(cap->hContainer));
  if (!c) return TWRC_FAILURE;
  const TW_UINT16 type = c->ItemType;
  // Type and item are copied out before the unlock, as the pointer must not be used after it. The
  // block itself is not freed: it remains the application's.
  TW_UINT32 item = c->Item;
  GlobalUnlock(cap->hContainer);
  // No conversion between types is attempted: the same number sent under another item type is
  // refused.
  if (type != r.type) return TWRC_FAILURE;
  const std::uint32_t value = ReadItem(reinterpret_cast<const TW_UINT8*>(&item), type);
  if (!Accepts(r, value)) return TWRC_FAILURE;
  // The table's own value is kept, so that it stays exactly as listed.
  Record& o = Owner(r);
  std::uint32_t kept = value;
  // A range has no list entry to take, so there the application's converted value is kept.
  if (r.get_container != TWON_RANGE) kept = o.values[IndexOf(o.values, r.type, value)];
  // This writes to the owner, so setting the vertical resolution changes the horizontal one as
  // well, and the other way round.
  o.current.assign(1, kept);
  g_source.condition = TWCC_SUCCESS;
  return TWRC_SUCCESS;
}

}  // namespace

TW_FIX32 ToFix32(float value) {
  // Values beyond the fixed-point range (a page header's resolution is the device's word) give its
  // largest or smallest value, not an out-of-range conversion; not-a-number gives 0.
  double scaled = std::floor(static_cast<double>(value) * 65536.0 + 0.5);
  // This has to come before the clamp, which would let not-a-number through to the integer
  // conversion, where it is undefined.
  if (!(scaled == scaled)) scaled = 0;
  scaled = std::clamp(scaled, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  const auto v = static_cast<std::int32_t>(scaled);
  const auto bits = static_cast<std::uint32_t>(v);
  // Whole is the signed upper half and Frac is an unsigned amount added to it, so -0.5 becomes
  // Whole -1 and Frac 32768. FromFix32 reverses this as -1 + 0.5.
  return {static_cast<TW_INT16>(bits >> 16), static_cast<TW_UINT16>(bits & 0xffff)};
}

float FromFix32(TW_FIX32 value) { return static_cast<float>(value.Whole) + static_cast<float>(value.Frac) / 65536.0f; }

void FillCapabilities() {
  using V = std::vector<std::uint32_t>;
  const TW_UINT16 one = TWON_ONEVALUE, en = TWON_ENUMERATION;
  // The whole table is replaced, which also returns every current value to its default. The number
  // after the containers is the sum of the permitted operations: 31 is all five, 15 all but reset,
  // 13 the three reading ones, and 3 get and set. The closing record has id 0 and permits none.
  g_table = {
      {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, TWON_ARRAY, 13, kSupported, kSupported, kSupported, -1},
      Make(CAP_FEEDERENABLED, TWTY_BOOL, one, one, 31, V{1, 0}, 0),
      Make(ICAP_PIXELFLAVOR, TWTY_UINT16, en, one, 31, V{0, 1}, 0),
      Make(ICAP_XFERMECH, TWTY_UINT16, en, one, 31, V{TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE}, TWSX_NATIVE),
      Make(ICAP_PLANARCHUNKY, TWTY_UINT16, en, one, 31, V{0}, 0),
      Make(ICAP_COMPRESSION, TWTY_UINT16, en, one, 31, V{0}, 0),
      Fix(ICAP_MINIMUMWIDTH, one, 13, {1.0f}, 1.0f),
      Fix(ICAP_MINIMUMHEIGHT, one, 13, {1.0f}, 1.0f),
      Fix(ICAP_PHYSICALWIDTH, one, 13, {15.6f}, 15.6f),
      Fix(ICAP_PHYSICALHEIGHT, one, 13, {22.0f}, 22.0f),
      Make(ICAP_UNITS, TWTY_UINT16, en, one, 31, V{TWUN_INCHES, TWUN_PIXELS}, TWUN_INCHES),
      Make(CAP_DEVICEONLINE, TWTY_BOOL, one, one, 13, V{1, 0}, 1),
      Make(CAP_AUTOFEED, TWTY_BOOL, one, one, 31, V{1, 0}, 0),
      Make(CAP_FEEDERLOADED, TWTY_BOOL, one, one, 13, V{0, 1}, 0),
      Make(ICAP_AUTOBRIGHT, TWTY_BOOL, one, one, 31, V{1, 0}, 0),
      Fix(ICAP_BRIGHTNESS, one, 31, {0.0f}, 0.0f),
      Fix(ICAP_CONTRAST, one, 31, {0.0f}, 0.0f),
      Fix(ICAP_HIGHLIGHT, one, 31, {255.0f, 0.0f, 0.0f}, 255.0f),
      Make(ICAP_ORIENTATION, TWTY_UINT16, en, one, 31, V{0}, 0),
      Fix(ICAP_SHADOW, one, 31, {0.0f, 255.0f, 1.0f}, 0.0f),
      Fix(ICAP_XSCALING, en, 31, {100.0f}, 100.0f),
      Fix(ICAP_YSCALING, en, 31, {100.0f}, 100.0f),
      Make(kBitDepthBase + TWPT_BW, TWTY_UINT16, en, one, 31, V{1}, 1),
      Make(kBitDepthBase + TWPT_GRAY, TWTY_UINT16, en, one, 15, V{8}, 8),
      Make(kBitDepthBase + TWPT_RGB, TWTY_UINT16, en, one, 31, V{8}, 8),
      Make(ICAP_PIXELTYPE, TWTY_UINT16, en, one, 31, V{TWPT_BW, TWPT_GRAY, TWPT_RGB}, TWPT_RGB),
      Make(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, en, one, 31, V{0}, 0),
      Make(ICAP_BITORDER, TWTY_UINT16, en, one, 31, V{1}, 1),
      Fix(ICAP_THRESHOLD, TWON_RANGE, 31, {0.0f, 255.0f, 1.0f, 128.0f, 128.0f}, 128.0f),
      Make(ICAP_MAXFRAMES, TWTY_UINT16, one, one, 31, V{1}, 1),
      Make(ICAP_SUPPORTEDSIZES, TWTY_UINT16, en, one, 31, V{3, 4, 9, 52, 6, 29, 7, 11, 1, 5, 13}, 3),
      Fix(ICAP_XNATIVERESOLUTION, one, 13, {200.0f}, 200.0f),
      Fix(ICAP_YNATIVERESOLUTION, one, 13, {200.0f}, 200.0f),
      Fix(ICAP_XRESOLUTION, en, 31, {100.0f, 150.0f, 200.0f, 300.0f, 400.0f, 600.0f}, 200.0f),
      Fix(ICAP_YRESOLUTION, en, 31, {100.0f, 150.0f, 200.0f, 300.0f, 400.0f, 600.0f}, 200.0f),
      Make(CAP_XFERCOUNT, TWTY_INT16, one, one, 31, V{0xffffffffu, 1}, 0xffffffffu),
      Make(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, en, one, 31, V{TWFF_BMP}, TWFF_BMP),
      Make(ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, one, one, 31, V{0, 1}, 0),
      Make(CAP_INDICATORS, TWTY_BOOL, one, one, 31, V{1, 0}, 1),
      Make(CAP_UICONTROLLABLE, TWTY_BOOL, one, one, 13, V{0, 1}, 1),
      Make(CAP_ENABLEDSUIONLY, TWTY_BOOL, one, one, 13, V{1, 0}, 1),
      Make(CAP_CUSTOMDSDATA, TWTY_BOOL, one, one, 3, V{1, 0}, 1),
      {0, 0, 0, 0, 0, {}, {}, {}, -1},
  };
  // The pairs share one value list, default and current value.
  auto index = [](TW_UINT16 id) {
    for (std::size_t i = 0; i < g_table.size(); ++i)
      if (g_table[i].id == id) return static_cast<int>(i);
    return -1;
  };
  // The links are set after the table is complete, because they are positions in it; moving a
  // record is harmless, while removing either id of a pair would turn -1 into an index far
  // outside. Owner follows a single link, so the target must not share in turn. The linked record
  // keeps its own type, containers and operations.
  g_table[static_cast<std::size_t>(index(ICAP_YSCALING))].shares = index(ICAP_XSCALING);
  g_table[static_cast<std::size_t>(index(ICAP_YRESOLUTION))].shares = index(ICAP_XRESOLUTION);
}

void ClearCapabilities() { g_table.clear(); }

// The cast to 16 bits restores the sign, so the stored 0xffff comes back as -1. The same -1 is
// returned when the table is empty.
int TransferCount() {
  const Record* r = Find(CAP_XFERCOUNT);
  return r ? static_cast<std::int16_t>(r->current[0] & 0xffff) : -1;
}

// Brings the table in line with an actual image: 1 bit selects black and white, 8 bits grey, and
// any other depth colour. The values are stored directly, without Set's checks, and the depth goes
// to the record of the pixel type just chosen.
void SetImageKind(int bit_count) {
  Record* type = Find(ICAP_PIXELTYPE);
  if (!type) return;
  const std::uint32_t pixel_type = bit_count == 1 ? TWPT_BW : bit_count == 8 ? TWPT_GRAY : TWPT_RGB;
  type->current.assign(1, pixel_type);
  if (Record* depth = Find(static_cast<TW_UINT16>(kBitDepthBase + pixel_type)))
    depth->current.assign(1, static_cast<std::uint32_t>(bit_count) & 0xffff);
}

TW_UINT16 CapabilityOperation(TW_UINT16 message, TW_CAPABILITY* cap) {
  Source& s = g_source;
  if (cap->Cap == ICAP_BITDEPTH) {
    const Record* type = Find(ICAP_PIXELTYPE);
    // One depth record exists per pixel type, under internal ids that start at kBitDepthBase. With
    // colour current (TWPT_RGB is 2) the request is redirected to 0x9002, so the answer follows
    // the current pixel type.
    cap->Cap = static_cast<TW_UINT16>(kBitDepthBase + (type ? type->current[0] : TWPT_RGB));
  }
  s.condition = TWCC_CAPUNSUPPORTED;
  TW_UINT16 rc = TWRC_FAILURE;
  // Id 0 is the closing record's, which has empty lists, so it is treated as unknown and not
  // looked up.
  Record* r = cap->Cap ? Find(cap->Cap) : nullptr;
  if (!r) {
    // A support query on an unknown capability is answered, not refused: the zeroed container says
    // that no operation is permitted.
    if (message == MSG_QUERYSUPPORT) {
      HGLOBAL h = nullptr;
      if (NewContainer<TW_ONEVALUE>(0, 0, &h)) {
        GlobalUnlock(h);
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = h;
        rc = TWRC_SUCCESS;  // the condition code stays "unsupported"
      } else {
        s.condition = TWCC_LOWMEMORY;
      }
    }
  } else {
    const TW_UINT32 bit = message == MSG_GET          ? TWQC_GET
                          : message == MSG_SET        ? TWQC_SET
                          : message == MSG_GETDEFAULT ? TWQC_GETDEFAULT
                          : message == MSG_GETCURRENT ? TWQC_GETCURRENT
                          : message == MSG_RESET      ? TWQC_RESET
                                                      : 0;
    // A message outside the five gives bit 0 and therefore fails here too. The support query is
    // exempt, so it works for each known record whatever its operations are.
    if (message != MSG_QUERYSUPPORT && !(r->operations & bit)) {
      s.condition = TWCC_CAPBADOPERATION;
    } else {
      Record& o = Owner(*r);
      switch (message) {
        case MSG_GET:
          // A one-value record answers with its current value; the other forms answer with
          // everything the record offers.
          rc = Reply(cap, r->get_container,
                     BuildContainer(*r, r->get_container, r->get_container == TWON_ONEVALUE ? o.current : o.values));
          break;
        case MSG_GETCURRENT:
          rc = Reply(cap, r->value_container, BuildContainer(*r, r->value_container, o.current));
          break;
        case MSG_GETDEFAULT:
          rc = Reply(cap, r->value_container, BuildContainer(*r, r->value_container, o.defaults));
          break;
        case MSG_RESET:
          // With a shared pair this resets both capabilities, since `o` is the owner. The reply
          // then carries the value just restored.
          o.current = o.defaults;
          rc = Reply(cap, r->value_container, BuildContainer(*r, r->value_container, o.defaults));
          break;
        case MSG_SET: rc = Set(*r, cap); break;
        case MSG_QUERYSUPPORT: {
          HGLOBAL h = nullptr;
          if (auto* c = NewContainer<TW_ONEVALUE>(0, 0, &h)) {
            c->ItemType = TWTY_UINT32;
            c->Item = r->operations;
            GlobalUnlock(h);
          }
          rc = Reply(cap, TWON_ONEVALUE, h);
          break;
        }
        default: break;
      }
    }
  }
  // Applications up to protocol 1.5 do not know the condition codes above 12, such as
  // TWCC_CAPUNSUPPORTED (13), and get the older general code instead. The return code is not
  // affected.
  if (s.application.ProtocolMajor <= 1 && s.application.ProtocolMinor <= 5 && s.condition > 12)
    s.condition = TWCC_BADCAP;
  return rc;
}

}  // namespace boxtwain
