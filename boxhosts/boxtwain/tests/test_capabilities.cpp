// The capability table as an application reads it, the choices it accepts, and the
// conversions of FIX32 values.
#include <cmath>
#include <limits>

#include "source_fixture.h"
#include "source_internal.h"

namespace {

using namespace twaintest;

// One reply, decoded; the container is freed here.
struct Reply {
  TW_UINT16 rc = 0;
  TW_UINT16 cap = 0;  // the id in the application's structure afterwards
  TW_UINT16 container = 0;
  TW_UINT16 type = 0;
  // Widening to double is exact for the 16-bit, 32-bit and FIX32 items read here, so one vector
  // serves replies of each type.
  std::vector<double> items;
  // Indices into items, not values. They are filled from an enumeration and stay 0 for the other
  // containers.
  TW_UINT32 current = 0, def = 0;
};

// Decodes one item at p by its declared type. A FIX32 is a signed whole part plus a fraction in
// 65536ths, so {15, 39322} gives about 15.600006. A type with no branch of its own, including type
// 0, is read as four unsigned bytes.
double Item(const BYTE* p, TW_UINT16 type) {
  if (type == TWTY_FIX32) {
    TW_FIX32 f;
    // Items start two bytes into the container, right after the type, so a 4-byte item may be
    // unaligned. Copying the bytes avoids a misaligned read.
    std::memcpy(&f, p, 4);
    return f.Whole + f.Frac / 65536.0;
  }
  if (type == TWTY_INT16) {
    // The signed read matters for the transfer count: the bytes 0xffff must come out as -1, not
    // 65535.
    TW_INT16 v;
    std::memcpy(&v, p, 2);
    return v;
  }
  if (type == TWTY_UINT16 || type == TWTY_BOOL) {
    TW_UINT16 v;
    std::memcpy(&v, p, 2);
    return v;
  }
  TW_UINT32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The width of an item inside an enumeration or array. It must agree with the widths Item reads,
// because Ask uses it both to step through the list and to check the size of the block.
std::size_t Size(TW_UINT16 type) { return type == TWTY_UINT16 || type == TWTY_BOOL || type == TWTY_INT16 ? 2 : 4; }

class TwainCapabilities : public SourceTest {
 protected:
  // Sends one request with no container attached, then decodes what the source attached. The id is
  // copied after the call because the source may answer under another one, as it does for the bit
  // depth.
  Reply Ask(TW_UINT16 msg, TW_UINT16 id) {
    TW_CAPABILITY cap{id, 0, nullptr};
    Reply r;
    r.rc = Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    r.cap = cap.Cap;
    // A refused request leaves no container, so container, type and items keep their zero and
    // empty defaults. The failure rows of the table expect exactly that.
    if (!cap.hContainer) return r;
    r.container = cap.ConType;
    const auto* p = static_cast<const BYTE*>(GlobalLock(cap.hContainer));
    TW_UINT16 type;
    std::memcpy(&type, p, 2);
    r.type = type;
    if (cap.ConType == TWON_ONEVALUE) {
      r.items.push_back(Item(p + 2, type));
    } else if (cap.ConType == TWON_RANGE) {
      // A range holds minimum, maximum, step, default and current in that order, four bytes each
      // whatever the item type. The threshold reads as 0, 255, 1, 128, 128.
      for (int i = 0; i < 5; ++i) r.items.push_back(Item(p + 2 + 4 * i, type));
    } else {
      TW_UINT32 n;
      std::memcpy(&n, p + 2, 4);
      // An enumeration's header is type 2, count 4, current index 4 and default index 4, together
      // 14 bytes. An array has only type and count, 6 bytes.
      const std::size_t head = cap.ConType == TWON_ENUMERATION ? 14 : 6;
      // The block must hold the header and the packed items and nothing more. Three UINT16
      // mechanisms make 14 + 3 * 2 = 20 bytes, six FIX32 resolutions 14 + 6 * 4 = 38.
      EXPECT_EQ(GlobalSize(cap.hContainer), head + n * Size(type));
      if (cap.ConType == TWON_ENUMERATION) {
        std::memcpy(&r.current, p + 6, 4);
        std::memcpy(&r.def, p + 10, 4);
      }
      for (TW_UINT32 i = 0; i < n; ++i) r.items.push_back(Item(p + head + i * Size(type), type));
    }
    GlobalUnlock(cap.hContainer);
    GlobalFree(cap.hContainer);
    return r;
  }
  // Offers a single value as the raw 32 bits of the item, so callers encode signed and FIX32
  // values themselves. The container belongs to the caller on a set and is freed here whether or
  // not the source accepted it.
  TW_UINT16 SetOne(TW_UINT16 id, TW_UINT16 type, TW_UINT32 item) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
    auto* v = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    v->ItemType = type;
    v->Item = item;
    GlobalUnlock(h);
    TW_CAPABILITY cap{id, TWON_ONEVALUE, h};
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(h);
    return rc;
  }
  TW_UINT16 SetFix(TW_UINT16 id, TW_INT16 whole, TW_UINT16 frac) {
    // The whole part goes into the low half and the fraction into the high half, so 128.5 becomes
    // 0x80000080. The cast to 16 unsigned bits comes first, because a negative whole part would
    // otherwise extend its sign over the fraction.
    return SetOne(id, TWTY_FIX32, static_cast<TW_UINT32>(static_cast<TW_UINT16>(whole)) | TW_UINT32{frac} << 16);
  }
  void SetUp() override {
    SourceTest::SetUp();
    ASSERT_TRUE(Start());
    Open();
  }
};

// One request with its complete expected answer. Rows that leave out the trailing indices get 0
// for them, and they are compared only when an enumeration is expected.
struct CapRow {
  const char* name;
  TW_UINT16 msg, cap;
  TW_UINT16 rc, condition, container, type;
  std::vector<double> items;
  TW_UINT32 current, def;  // enumeration indices
};

class TwainCapabilityTable : public TwainCapabilities, public ::testing::WithParamInterface<CapRow> {};

TEST_P(TwainCapabilityTable, Answers) {
  const CapRow& row = GetParam();
  const Reply r = Ask(row.msg, row.cap);
  EXPECT_EQ(r.rc, row.rc);
  // The condition is checked on success too, since a support query for an unknown capability
  // succeeds and still leaves a condition behind.
  EXPECT_EQ(Status(), row.condition);
  EXPECT_EQ(r.container, row.container);
  EXPECT_EQ(r.type, row.type);
  // This must stop the test on a mismatch, because the loop below indexes both lists by the length
  // of the reply.
  ASSERT_EQ(r.items.size(), row.items.size());
  for (std::size_t i = 0; i < r.items.size(); ++i) EXPECT_NEAR(r.items[i], row.items[i], 1e-4) << i;
  if (row.container == TWON_ENUMERATION) {
    EXPECT_EQ(r.current, row.current);
    EXPECT_EQ(r.def, row.def);
  }
}

// 15.6 as FIX32 can hold it: 0.6 * 65536 = 39321.6, rounded to 39322.
const double k156 = 15 + 39322 / 65536.0;

// Item order is part of the expectation, because the two trailing numbers index into it: index 2
// of the resolutions is 200. A support query answers with bits, 1 get, 2 set, 4 get default, 8 get
// current and 16 reset. So 31 means all five, and 3 means get and set only, which is why asking
// for the current custom data is refused. The row names become test names and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwainCapabilityTable,
    ::testing::Values(
        CapRow{"XferMech", MSG_GET, ICAP_XFERMECH, TWRC_SUCCESS, 0, TWON_ENUMERATION, TWTY_UINT16, {0, 2, 1}, 0, 0},
        CapRow{"XferMechCurrent", MSG_GETCURRENT, ICAP_XFERMECH, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_UINT16, {0}},
        CapRow{"PixelType", MSG_GET, ICAP_PIXELTYPE, TWRC_SUCCESS, 0, TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 2, 2},
        CapRow{"Threshold", MSG_GET, ICAP_THRESHOLD, TWRC_SUCCESS, 0, TWON_RANGE, TWTY_FIX32, {0, 255, 1, 128, 128}},
        CapRow{"ThresholdCurrent", MSG_GETCURRENT, ICAP_THRESHOLD, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_FIX32, {128}},
        CapRow{"PhysicalWidth", MSG_GET, ICAP_PHYSICALWIDTH, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_FIX32, {k156}},
        CapRow{"PhysicalHeight", MSG_GETDEFAULT, ICAP_PHYSICALHEIGHT, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_FIX32, {22}},
        CapRow{"XferCount", MSG_GET, CAP_XFERCOUNT, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_INT16, {-1}},
        CapRow{"DeviceOnline", MSG_GET, CAP_DEVICEONLINE, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_BOOL, {1}},
        CapRow{"FeederLoaded", MSG_GETCURRENT, CAP_FEEDERLOADED, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_BOOL, {0}},
        CapRow{"Units", MSG_GET, ICAP_UNITS, TWRC_SUCCESS, 0, TWON_ENUMERATION, TWTY_UINT16, {0, 5}, 0, 0},
        CapRow{"Highlight", MSG_GET, ICAP_HIGHLIGHT, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_FIX32, {255}},
        CapRow{"Scaling", MSG_GET, ICAP_YSCALING, TWRC_SUCCESS, 0, TWON_ENUMERATION, TWTY_FIX32, {100}, 0, 0},
        CapRow{"Sizes",
               MSG_GET,
               ICAP_SUPPORTEDSIZES,
               TWRC_SUCCESS,
               0,
               TWON_ENUMERATION,
               TWTY_UINT16,
               {3, 4, 9, 52, 6, 29, 7, 11, 1, 5, 13},
               0,
               0},
        CapRow{"Resolutions",
               MSG_GET,
               ICAP_XRESOLUTION,
               TWRC_SUCCESS,
               0,
               TWON_ENUMERATION,
               TWTY_FIX32,
               {100, 150, 200, 300, 400, 600},
               2,
               2},
        CapRow{"NativeResolution", MSG_GET, ICAP_YNATIVERESOLUTION, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_FIX32, {200}},
        CapRow{"FileFormat", MSG_GET, ICAP_IMAGEFILEFORMAT, TWRC_SUCCESS, 0, TWON_ENUMERATION, TWTY_UINT16, {2}, 0, 0},
        CapRow{"Indicators", MSG_GETDEFAULT, CAP_INDICATORS, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_BOOL, {1}},
        CapRow{"GreyDepth", MSG_GET, 0x9001, TWRC_SUCCESS, 0, TWON_ENUMERATION, TWTY_UINT16, {8}, 0, 0},
        CapRow{"QuerySupport", MSG_QUERYSUPPORT, CAP_CUSTOMDSDATA, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_UINT32, {3}},
        CapRow{"QuerySupportAll", MSG_QUERYSUPPORT, ICAP_XFERMECH, TWRC_SUCCESS, 0, TWON_ONEVALUE, TWTY_UINT32, {31}},
        CapRow{
            "QuerySupportUnknown", MSG_QUERYSUPPORT, 0x1234, TWRC_SUCCESS, TWCC_CAPUNSUPPORTED, TWON_ONEVALUE, 0, {0}},
        CapRow{"Unknown", MSG_GET, 0x1234, TWRC_FAILURE, TWCC_CAPUNSUPPORTED, 0, 0, {}},
        CapRow{"SetReadOnly", MSG_SET, CAP_DEVICEONLINE, TWRC_FAILURE, TWCC_CAPBADOPERATION, 0, 0, {}},
        CapRow{"CurrentOfCustomData", MSG_GETCURRENT, CAP_CUSTOMDSDATA, TWRC_FAILURE, TWCC_CAPBADOPERATION, 0, 0, {}},
        CapRow{"ResetOfGreyDepth", MSG_RESET, 0x9001, TWRC_FAILURE, TWCC_CAPBADOPERATION, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The comparison is exact, so adding, dropping or moving a capability means changing this list.
// The first id, 4101, is the list capability itself. Ids from 0x9000 up are absent, although the
// table test shows that 0x9001 answers.
TEST_F(TwainCapabilities, SupportedListInItsOrder) {
  const std::vector<double> ids = {4101, 4098, 259,  4383, 4384, 256,  4369, 4370, 4400, 4401, 258,  4111, 4103, 4099,
                                   4352, 4353, 4355, 4362, 4368, 4371, 4388, 4389, 257,  4395, 4396, 4380, 4387, 4378,
                                   4386, 4374, 4375, 4376, 4377, 1,    4364, 4397, 4107, 4110, 4116, 4117};
  // The list has no separate current or default form, so all three messages must give the same
  // array.
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
    const Reply r = Ask(msg, CAP_SUPPORTEDCAPS);
    EXPECT_EQ(r.rc, TWRC_SUCCESS);
    EXPECT_EQ(r.container, TWON_ARRAY);
    EXPECT_EQ(r.items, ids);
  }
  // Every listed capability answers GET.
  for (double id : ids) EXPECT_EQ(Ask(MSG_GET, static_cast<TW_UINT16>(id)).rc, TWRC_SUCCESS) << id;
}

// The answer depends on the current pixel type. It comes back as 0x9002 with 8 bits while type 2,
// the default, is current, and as 0x9000 with 1 bit once black and white is chosen. An application
// must therefore look at the id in its structure after the call.
TEST_F(TwainCapabilities, BitDepthAnswersThroughThePixelTypesRecord) {
  Reply r = Ask(MSG_GET, ICAP_BITDEPTH);
  EXPECT_EQ(r.rc, TWRC_SUCCESS);
  EXPECT_EQ(r.cap, 0x9002);
  EXPECT_EQ(r.items, std::vector<double>{8});
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
  r = Ask(MSG_GETCURRENT, ICAP_BITDEPTH);
  EXPECT_EQ(r.cap, 0x9000);
  EXPECT_EQ(r.items, std::vector<double>{1});
}

TEST_F(TwainCapabilities, ChoicesAcceptedAndRefused) {
  struct Case {
    TW_UINT16 cap, type;
    TW_UINT32 item;
    TW_UINT16 rc, condition;
  };
  // The cases run in order against one open source, so a later accepted value replaces an earlier
  // one. Items are raw 32-bit patterns: 0xffff as INT16 is -1. The threshold takes whole steps
  // from 0 to 255, so 128 passes while 128.5 and 256 do not. The physical width is refused even
  // with the value it already has, and with a different condition, because the operation itself is
  // not allowed.
  const Case cases[] = {
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY, TWRC_SUCCESS, 0},
      {ICAP_XFERMECH, TWTY_UINT16, 3, TWRC_FAILURE, TWCC_BADVALUE},
      {ICAP_XFERMECH, TWTY_UINT32, TWSX_FILE, TWRC_FAILURE, TWCC_BADVALUE},  // another item type
      {CAP_XFERCOUNT, TWTY_INT16, 5, TWRC_FAILURE, TWCC_BADVALUE},
      {CAP_XFERCOUNT, TWTY_INT16, 1, TWRC_SUCCESS, 0},
      {CAP_XFERCOUNT, TWTY_INT16, 0xffff, TWRC_SUCCESS, 0},
      {ICAP_THRESHOLD, TWTY_FIX32, 128, TWRC_SUCCESS, 0},
      {ICAP_THRESHOLD, TWTY_FIX32, 128 | 0x8000u << 16, TWRC_FAILURE, TWCC_BADVALUE},  // 128.5
      {ICAP_THRESHOLD, TWTY_FIX32, 256, TWRC_FAILURE, TWCC_BADVALUE},
      {ICAP_HIGHLIGHT, TWTY_FIX32, 0, TWRC_SUCCESS, 0},  // one of the two further entries
      {ICAP_SHADOW, TWTY_FIX32, 255, TWRC_SUCCESS, 0},
      {ICAP_PHYSICALWIDTH, TWTY_FIX32, 15 | 39322u << 16, TWRC_FAILURE, TWCC_CAPBADOPERATION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetOne(c.cap, c.type, c.item), c.rc) << c.cap << " " << c.item;
    EXPECT_EQ(Status(), c.condition) << c.cap << " " << c.item;
  }
  // Refused values must leave no trace: the mechanism is still memory, 2, after the two refusals
  // that followed it. The count shows -1, the later of its two accepted values, and the highlight
  // has moved from 255 to 0.
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_XFERMECH).items, std::vector<double>{2});
  EXPECT_EQ(Ask(MSG_GETCURRENT, CAP_XFERCOUNT).items, std::vector<double>{-1});
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_HIGHLIGHT).items, std::vector<double>{0});
}

TEST_F(TwainCapabilities, EnumerationSetChangesNothing) {
  // The two extra bytes leave room for the single UINT16 item. Zeroed memory also sets both
  // indices to 0, so they point at that item.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ENUMERATION) + 2);
  auto* e = static_cast<TW_ENUMERATION*>(GlobalLock(h));
  e->ItemType = TWTY_UINT16;
  e->NumItems = 1;
  TWItemList(e)[0] = TWSX_FILE;
  GlobalUnlock(h);
  TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ENUMERATION, h};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
  EXPECT_EQ(Status(), 0);
  GlobalFree(h);
  // The enumeration offered only file transfer, 1, and was answered with success, yet the current
  // mechanism is still native, 0.
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_XFERMECH).items, std::vector<double>{0});
  // A range or array container is refused.
  TW_CAPABILITY range{ICAP_XFERMECH, TWON_RANGE, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &range), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
}

// The X and Y resolutions are one setting seen through two ids. After X is set to 300, Y reports
// index 3 of {100, 150, 200, 300, 400, 600}, while its default stays at index 2, which is 200.
TEST_F(TwainCapabilities, PairsShareTheirValue) {
  ASSERT_EQ(SetFix(ICAP_XRESOLUTION, 300, 0), TWRC_SUCCESS);
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_YRESOLUTION).items, std::vector<double>{300});
  const Reply r = Ask(MSG_GET, ICAP_YRESOLUTION);
  EXPECT_EQ(r.current, 3u);
  EXPECT_EQ(r.def, 2u);
  ASSERT_EQ(SetFix(ICAP_YSCALING, 100, 0), TWRC_SUCCESS);
  // RESET of one answers with the default and resets both.
  const Reply reset = Ask(MSG_RESET, ICAP_YRESOLUTION);
  EXPECT_EQ(reset.rc, TWRC_SUCCESS);
  EXPECT_EQ(reset.items, std::vector<double>{200});
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_XRESOLUTION).items, std::vector<double>{200});
}

// Closing and reopening the source must not bring back the defaults: file transfer, 1, is still
// current although native is the default.
TEST_F(TwainCapabilities, CurrentValuesSurviveAClose) {
  ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
  EXPECT_EQ(Ask(MSG_GETCURRENT, ICAP_XFERMECH).items, std::vector<double>{1});
}

TEST_F(TwainCapabilities, FixedPointGoldens) {
  struct Golden {
    float value;
    TW_INT16 whole;
    TW_UINT16 frac;
  };
  // The fraction is rounded, not cut: 15.6 gives 39322, where cutting would give 39321. Values
  // beyond the range take the nearest end, 32767 + 65535/65536 or -32768, and NaN becomes 0.
  for (const Golden& g : {Golden{15.6f, 15, 39322}, Golden{1.0f, 1, 0}, Golden{0.5f, 0, 32768}, Golden{255.0f, 255, 0},
                          Golden{22.0f, 22, 0}, Golden{0.0f, 0, 0},
                          // Beyond the range (a damaged page header's resolution): its ends.
                          Golden{40000.0f, 32767, 65535}, Golden{-2.48555e12f, -32768, 0},
                          Golden{std::numeric_limits<float>::infinity(), 32767, 65535},
                          Golden{std::numeric_limits<float>::quiet_NaN(), 0, 0}}) {
    const TW_FIX32 f = boxtwain::ToFix32(g.value);
    // The unary plus hands the macro a promoted copy instead of a reference to the structure's
    // field.
    EXPECT_EQ(+f.Whole, g.whole) << g.value;
    EXPECT_EQ(+f.Frac, g.frac) << g.value;
  }
  // 39322/65536 is slightly more than 0.6, hence the tolerance. 128.5 is exact in both forms.
  EXPECT_NEAR(boxtwain::FromFix32({15, 39322}), 15.6f, 1e-4);
  EXPECT_FLOAT_EQ(boxtwain::FromFix32({128, 32768}), 128.5f);
}

// Derives from SourceTest directly, because the SetUp of TwainCapabilities would already have
// opened the source without the argument this test passes.
class TwainOldApplication : public SourceTest {};

// Repeats requests from the table test, where the conditions are TWCC_CAPUNSUPPORTED and
// TWCC_CAPBADOPERATION. Here both must arrive as the older TWCC_BADCAP, with the return codes
// unchanged.
TEST_F(TwainOldApplication, SeesBadCapabilityForUnsupported) {
  ASSERT_TRUE(Start());
  Open(5);
  TW_CAPABILITY cap{0x1234, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADCAP);
  cap = {CAP_DEVICEONLINE, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADCAP);
  cap = {0x1234, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, &cap), TWRC_SUCCESS);
  EXPECT_EQ(Status(), TWCC_BADCAP);
  // The support query succeeded even for an unknown id, so there is a container to free before the
  // structure is used again.
  GlobalFree(cap.hContainer);
  cap = {ICAP_XFERMECH, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);  // 12 and below stay
}

}  // namespace
