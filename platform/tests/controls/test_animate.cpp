// The animation control and its clip reader: clips from a resource and from a file, frames
// on the fixed clock between two frames a number of times or until stopped, run-length
// frames drawn over the previous ones, and damaged clips refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "controls/parent_window.h"
#include "controls/pictures.h"
#include "mfptest/root.h"
#include "plat/avi.h"
#include "plat/testing/automation.h"
#include "plat/testing/clock.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

using Bytes = std::vector<BYTE>;

// Writes the value low byte first, the order RIFF files use: 0x7FFFFFF0 becomes F0 FF FF 7F.
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
// Copies exactly four characters and leaves out the terminator, so the tag must be at least four
// characters long.
void PutTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }
// The size field counts the body alone, without the eight header bytes or the pad byte. A body of
// odd length gets one zero after it, because RIFF chunks start at even offsets.
Bytes Chunk(const char* tag, const Bytes& body) {
  Bytes b;
  PutTag(b, tag);
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}
// A list is a chunk whose body opens with a four-letter type, so its size is four more than the
// length of its contents.
Bytes List(const char* type, const Bytes& body) {
  Bytes b;
  PutTag(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return Chunk("LIST", b);
}

// A clip of one video stream; 8-bit clips get a palette of black, red, green and blue.
struct ClipSpec {
  int width = 8, height = 6;
  WORD bits = 8;
  DWORD compression = BI_RGB;
  std::uint32_t us = 100'000;
  std::vector<Bytes> frames;
};

// Builds the clip from the inside out, since each header needs the finished length of its body.
// The nesting is RIFF "AVI " { LIST hdrl { avih, LIST strl { strh, strf } }, LIST movi { frames }
// }; no index chunk is written. The offsets used by the damage cases below depend on this layout.
Bytes MakeClip(const ClipSpec& s) {
  Bytes avih;
  // The 14 fields of the main AVI header in order, 56 bytes in all. Only the frame time, the frame
  // count, the stream count of 1 and the picture size are filled in.
  for (std::uint32_t v : {s.us, 0u, 0u, 0u, static_cast<std::uint32_t>(s.frames.size()), 0u, 1u, 0u,
                          static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height), 0u, 0u, 0u, 0u})
    Put32(avih, v);
  Bytes strh;
  PutTag(strh, "vids");
  PutTag(strh, "DIB ");
  Put32(strh, 0);
  Put32(strh, 0);
  Put32(strh, 0);
  // The frame rate is rate divided by scale: 1,000,000 / 100,000 gives 10 frames a second for the
  // default `us`.
  Put32(strh, s.us);       // scale
  Put32(strh, 1'000'000);  // rate
  Put32(strh, 0);
  Put32(strh, static_cast<std::uint32_t>(s.frames.size()));
  for (int i = 0; i < 3; ++i) Put32(strh, 0);
  for (int i = 0; i < 4; ++i) Put16(strh, 0);
  Bytes strf;
  // A BITMAPINFOHEADER of 40 bytes. The positive height means that the bottom row is stored first,
  // which the pixel checks further down rely on.
  Put32(strf, 40);
  Put32(strf, static_cast<std::uint32_t>(s.width));
  Put32(strf, static_cast<std::uint32_t>(s.height));
  Put16(strf, 1);
  Put16(strf, s.bits);
  Put32(strf, s.compression);
  for (int i = 0; i < 3; ++i) Put32(strf, 0);
  // The number of palette entries must agree with the four colours appended below for 8-bit clips.
  Put32(strf, s.bits == 8 ? 4 : 0);
  Put32(strf, 0);
  // Put32 turns 0x00FF0000 into the bytes 00 00 FF 00, that is blue 0, green 0, red 255, so index
  // 1 is red.
  if (s.bits == 8)
    for (std::uint32_t c : {0x00000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}) Put32(strf, c);  // BGRA order
  Bytes movi;
  for (const Bytes& f : s.frames) {
    // The tag names stream 0 and the kind of data: "db" for an uncompressed picture, "dc" for a
    // compressed one.
    const Bytes c = Chunk(s.compression == BI_RGB ? "00db" : "00dc", f);
    movi.insert(movi.end(), c.begin(), c.end());
  }
  Bytes body;
  PutTag(body, "AVI ");
  const Bytes hdrl = List("hdrl", [&] {
    Bytes h = Chunk("avih", avih);
    const Bytes strl = List("strl", [&] {
      Bytes l = Chunk("strh", strh);
      const Bytes f = Chunk("strf", strf);
      l.insert(l.end(), f.begin(), f.end());
      return l;
    }());
    h.insert(h.end(), strl.begin(), strl.end());
    return h;
  }());
  body.insert(body.end(), hdrl.begin(), hdrl.end());
  const Bytes m = List("movi", movi);
  body.insert(body.end(), m.begin(), m.end());
  return Chunk("RIFF", body);
}

// Three uncompressed 8-bit frames of one colour each (palette index 1, 2, 3).
ClipSpec ThreeColours() {
  ClipSpec s;
  // One byte a pixel; a row of 8 is already a multiple of four, so the 48 bytes need no row
  // padding.
  for (BYTE i = 1; i <= 3; ++i) s.frames.push_back(Bytes(8 * 6, i));
  return s;
}

// Run-length: frame 0 all red, frame 1 paints the bottom row's first two pixels green.
ClipSpec RunLength() {
  ClipSpec s;
  s.compression = BI_RLE8;
  Bytes f0;
  // Each row is a run of 8 pixels of index 1, then 0, 0 for the end of the line. With the closing
  // 0, 1 for the end of the picture, frame 0 takes 6 * 4 + 2 = 26 bytes.
  for (int y = 0; y < 6; ++y) f0.insert(f0.end(), {8, 1, 0, 0});
  f0.insert(f0.end(), {0, 1});
  // Frame 1 is a run of two pixels of index 2 and the end of the picture. Pixels it doesn't
  // mention keep what the previous frame left there.
  s.frames = {f0, Bytes{2, 2, 0, 1}};
  return s;
}

// Gives the offset of the first match at any byte position, not only at chunk starts. A missing
// tag records a test failure and returns 0.
std::size_t Find(const Bytes& b, const char* tag) {
  // Adding 4 to `i` rather than taking 4 from the size keeps the unsigned arithmetic from wrapping
  // on buffers shorter than a tag.
  for (std::size_t i = 0; i + 4 <= b.size(); ++i)
    if (std::memcmp(b.data() + i, tag, 4) == 0) return i;
  ADD_FAILURE() << tag;
  return 0;
}

struct Damage {
  const char* name;
  ClipSpec spec;
  // Changes the finished clip in place and may also shorten it.
  std::function<void(Bytes&)> harm;
};

class DamagedClip : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedClip, IsRefused) {
  Bytes b = MakeClip(GetParam().spec);
  // Parsing the intact clip first shows that the later refusal comes from the damage and not from
  // a mistake in MakeClip.
  ASSERT_TRUE(plat::ParseAvi(b)) << "the clip before the damage";
  GetParam().harm(b);
  EXPECT_FALSE(plat::ParseAvi(b));
}

// Overwrites four bytes that must already exist; it does not grow the buffer.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Offsets count from a chunk's tag: the size is at +4 and the body at +8. In "strf" that puts the
// width at +12, the height at +16, the bits per pixel at +22 and the palette count at +40. A cut
// at 40 bytes leaves 8 of the 56 bytes of "avih".
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedClip,
    ::testing::Values(
        Damage{"CutInTheHeader", ThreeColours(), [](Bytes& b) { b.resize(40); }},
        Damage{"CutInTheLastFrame", ThreeColours(), [](Bytes& b) { b.resize(b.size() - 10); }},
        Damage{"RiffLongerThanTheData", ThreeColours(), [](Bytes& b) { Set32(b, 4, 0x7FFFFFF0u); }},
        Damage{"ChunkLongerThanItsList", ThreeColours(), [](Bytes& b) { Set32(b, Find(b, "strf") + 4, 0x10000u); }},
        Damage{"NoVideoStream", ThreeColours(), [](Bytes& b) { std::memcpy(b.data() + Find(b, "vids"), "auds", 4); }},
        Damage{"NoFrames", ThreeColours(),
               [](Bytes& b) {
                 // Renames the frame chunks without changing a size, so the lists stay well formed
                 // and just the frames are gone.
                 for (std::size_t i = 0; i + 4 <= b.size(); ++i)
                   if (std::memcmp(b.data() + i, "00db", 4) == 0) std::memcpy(b.data() + i, "JUNK", 4);
               }},
        Damage{"ZeroWidth", ThreeColours(), [](Bytes& b) { Set32(b, Find(b, "strf") + 12, 0); }},
        Damage{"HugeHeight", ThreeColours(), [](Bytes& b) { Set32(b, Find(b, "strf") + 16, 100'000); }},
        Damage{"FourBitPixels", ThreeColours(), [](Bytes& b) { b[Find(b, "strf") + 22] = 4; }},
        Damage{"PaletteBeyondTheFormat", ThreeColours(), [](Bytes& b) { Set32(b, Find(b, "strf") + 40, 200); }},
        Damage{"FrameShorterThanAPicture", ThreeColours(),
               [](Bytes& b) {
                 // The first frame chunk says 47 bytes; the rest of the movie list follows on.
                 Set32(b, Find(b, "00db") + 4, 47);
               }},
        Damage{"RunPastTheRow", RunLength(), [](Bytes& b) { b[Find(b, "00dc") + 8] = 9; }},
        Damage{"LiteralRunPastTheData", RunLength(),
               [](Bytes& b) {
                 // Skips frame 0's chunk: 8 header bytes and a body of 26, which is even and so
                 // has no pad byte. The check on the next line stops the case if the run-length
                 // data ever changes length.
                 const std::size_t second = Find(b, "00dc") + 8 + 26;  // frame 1's chunk
                 ASSERT_EQ(0, std::memcmp(b.data() + second, "00dc", 4));
                 b[second + 8] = 0;
                 b[second + 9] = 40;  // 40 pixels as they are, but 2 bytes follow
               }},
        Damage{"JumpOutOfThePicture", RunLength(),
               [](Bytes& b) {
                 // The four bytes written here replace frame 1's whole body with one jump: 0, 2,
                 // then 0 columns and 40 rows, in a picture of six rows.
                 const std::size_t second = Find(b, "00dc") + 8 + 26;
                 b[second + 8] = 0;
                 b[second + 9] = 2;  // jump by (0, 1) then ...
                 b[second + 10] = 0;
                 b[second + 11] = 40;  // ... 40 rows down
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AviClip, ReadsSizeRateAndFramesAndDrawsRunLengthOverThePrevious) {
  auto clip = plat::ParseAvi(MakeClip(RunLength()));
  ASSERT_TRUE(clip);
  EXPECT_EQ(8, clip->width);
  EXPECT_EQ(6, clip->height);
  EXPECT_EQ(100'000u, clip->us_per_frame);
  ASSERT_EQ(2u, clip->frames.size());
  EXPECT_EQ(48u, clip->FrameBytes());
  std::vector<BYTE> canvas;
  ASSERT_TRUE(plat::DrawAviFrame(*clip, 0, canvas));
  EXPECT_EQ(Bytes(48, 1), canvas);
  // The canvas must still hold frame 0 here, because frame 1 stores just two pixels.
  ASSERT_TRUE(plat::DrawAviFrame(*clip, 1, canvas));
  Bytes expect(48, 1);
  expect[0] = expect[1] = 2;  // the bottom row comes first
  EXPECT_EQ(expect, canvas);
  // The clip has frames 0 and 1, so index 2 is the first one past the end.
  EXPECT_FALSE(plat::DrawAviFrame(*clip, 2, canvas));
}

// Global because a window procedure is a plain function with no test object at hand; SetUp empties
// it for each test.
std::vector<std::string> g_notes;

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && (HIWORD(w) == ACN_START || HIWORD(w) == ACN_STOP)) {
    g_notes.push_back(HIWORD(w) == ACN_START ? "start" : "stop");
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class AnimateTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The clock is fixed before the control exists, so playing depends on the test's own steps and
    // not on real time.
    plat::SetFixedClock(SYSTEMTIME{2024, 3, 0, 1, 9, 0, 0, 0});
    parent_window_.emplace(u"AnimParent", ParentProc, WS_POPUP | WS_VISIBLE, 100, 60);
    parent_ = parent_window_->hwnd();
    anim_ = CreateWindowExW(0, ANIMATE_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 4, 4, 50, 40, parent_,
                            reinterpret_cast<HMENU>(4225), nullptr, nullptr);
    g_notes.clear();
  }
  void TearDown() override {
    // Destroying the parent takes the animation control with it, and this happens while the clock
    // is still fixed.
    parent_window_.reset();
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
  // The colour in the middle of the control after the clock moves `ms` on.
  COLORREF ColourAfter(std::int64_t ms) {
    // Moving the clock comes first, and pumping then lets the control act on the new time before
    // its picture is taken.
    plat::AdvanceFixedClock(ms);
    ui::Pump();
    const plat::Image pic = ui::Picture(anim_);
    // (4, 3) is the middle of an 8 by 6 clip. CLR_INVALID matches none of the expected colours, so
    // a missing picture fails the comparison.
    return pic.pixels.empty() ? CLR_INVALID : pic.at(4, 3);
  }
  // Optional so that the window can be made in SetUp and destroyed in TearDown, inside the life of
  // the test root.
  std::optional<mfptest::ParentWindow> parent_window_;
  HWND parent_ = nullptr, anim_ = nullptr;
};

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

TEST_F(AnimateTest, AResourceClipPlaysItsFramesOnTheClockAndRepeats) {
  // With a module in WPARAM, LPARAM carries the resource id, here 500, instead of a file name.
  ASSERT_TRUE(SendMessageW(anim_, ACM_OPENW, reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 500));
  const RECT r = ui::ScreenRect(anim_);
  EXPECT_EQ(8, r.right - r.left);  // the control took the clip's size
  EXPECT_EQ(6, r.bottom - r.top);
  EXPECT_EQ(kRed, ColourAfter(0));  // frame 0 shows before playing
  EXPECT_FALSE(SendMessageW(anim_, ACM_ISPLAYING, 0, 0));

  // Frames 1 to 2, twice: green, blue, green, blue, then it stops on blue.
  ASSERT_TRUE(SendMessageW(anim_, ACM_PLAY, 2, MAKELONG(1, 2)));
  EXPECT_TRUE(SendMessageW(anim_, ACM_ISPLAYING, 0, 0));
  EXPECT_EQ(kGreen, ColourAfter(0));
  // A frame lasts 100 ms: after 99 ms green still shows, and the next millisecond brings blue.
  EXPECT_EQ(kGreen, ColourAfter(99));
  EXPECT_EQ(kBlue, ColourAfter(1));
  EXPECT_EQ(kGreen, ColourAfter(100));
  EXPECT_EQ(kBlue, ColourAfter(100));
  EXPECT_TRUE(SendMessageW(anim_, ACM_ISPLAYING, 0, 0));
  // Two rounds of two frames last 400 ms. The steps so far make 300, so the fourth frame has to
  // run its full time before playing ends.
  EXPECT_EQ(kBlue, ColourAfter(100));
  EXPECT_FALSE(SendMessageW(anim_, ACM_ISPLAYING, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"start", "stop"}), g_notes);

  // Without end (-1) to the last frame (-1) until stopped.
  ASSERT_TRUE(SendMessageW(anim_, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xFFFF)));
  const COLORREF cycle[] = {kRed, kGreen, kBlue};
  // The first look does not move the clock. The seventh has i = 6 and 6 % 3 = 0, so the clip is on
  // red when it is stopped.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cycle[i % 3], ColourAfter(i ? 100 : 0)) << i;
  EXPECT_TRUE(SendMessageW(anim_, ACM_STOP, 0, 0));
  EXPECT_EQ(kRed, ColourAfter(300));  // stays on the frame it stopped at
  EXPECT_EQ((std::vector<std::string>{"start", "stop", "start", "stop"}), g_notes);

  // Ranges it does not have are refused and change nothing.
  EXPECT_FALSE(SendMessageW(anim_, ACM_PLAY, 1, MAKELONG(3, 3)));
  EXPECT_FALSE(SendMessageW(anim_, ACM_PLAY, 1, MAKELONG(2, 1)));
  EXPECT_FALSE(SendMessageW(anim_, ACM_PLAY, 0, MAKELONG(0, 2)));
  EXPECT_FALSE(SendMessageW(anim_, ACM_ISPLAYING, 0, 0));
  // Closed: nothing to play.
  EXPECT_TRUE(SendMessageW(anim_, ACM_OPENW, 0, 0));
  EXPECT_FALSE(SendMessageW(anim_, ACM_PLAY, 1, MAKELONG(0, 0)));
}

TEST_F(AnimateTest, AFileClipPlaysRunLengthFramesAndADamagedOneIsRefused) {
  const Bytes good = MakeClip(RunLength());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the control opens it.
  std::ofstream(Host("drive_c/run.avi"), std::ios::binary)
      .write(reinterpret_cast<const char*>(good.data()), good.size());
  Bytes bad = good;
  // Frame 1's body is the last four bytes of the file, so losing three cuts into it.
  bad.resize(bad.size() - 3);
  std::ofstream(Host("drive_c/bad.avi"), std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());

  EXPECT_FALSE(SendMessageW(anim_, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"C:\\bad.avi")));
  EXPECT_FALSE(SendMessageW(anim_, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"C:\\missing.avi")));
  EXPECT_FALSE(SendMessageW(anim_, ACM_PLAY, 1, MAKELONG(0, 0)));

  ASSERT_TRUE(SendMessageW(anim_, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"C:\\run.avi")));
  ASSERT_TRUE(SendMessageW(anim_, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 1)));
  plat::Image pic = ui::Picture(anim_);
  // Row 5 is the bottom row on screen, the one that run-length data stores first.
  EXPECT_EQ(kRed, pic.at(0, 5));
  plat::AdvanceFixedClock(100);
  ui::Pump();
  pic = ui::Picture(anim_);
  EXPECT_EQ(kGreen, pic.at(0, 5));  // the bottom row's first pixels changed
  EXPECT_EQ(kRed, pic.at(4, 2));    // the rest kept frame 0
  // Back to frame 0: the run-length frames are drawn again from the start.
  plat::AdvanceFixedClock(100);
  ui::Pump();
  EXPECT_EQ(kRed, ui::Picture(anim_).at(0, 5));
  SendMessageW(anim_, ACM_STOP, 0, 0);
}

TEST_F(AnimateTest, CAnimateCtrlOpensByIdPlaysFromFrameZeroWithoutEndAndLeavesAPicture) {
  CAnimateCtrl* ctrl = static_cast<CAnimateCtrl*>(CWnd::FromHandle(anim_));
  ASSERT_TRUE(ctrl->Open(500u));
  ASSERT_TRUE(ctrl->Play(0, 0, static_cast<UINT>(-1)));  // frame 0 only, until stopped
  // Ten frame times pass, and a range of just frame 0 still shows red and still counts as playing.
  EXPECT_EQ(kRed, ColourAfter(1000));
  EXPECT_TRUE(ctrl->IsPlaying());
  ASSERT_TRUE(ctrl->Seek(2));
  EXPECT_EQ(kBlue, ColourAfter(0));
  EXPECT_TRUE(ctrl->Stop());
  EXPECT_FALSE(ctrl->IsPlaying());
  EXPECT_FALSE(ctrl->Open(501u));
  // Opens the clip again after the refused id, so the saved picture has a clip to show.
  EXPECT_TRUE(ctrl->Open(500u));
  EXPECT_TRUE(ui::SavePicture(parent_, mfptest::PlatformPicture("animation.png")));
  EXPECT_TRUE(ctrl->Close());
}

}  // namespace
