// The shim's Core Foundation: counted objects, strings at their edges, collections, UUIDs, the
// run loop's timers, bundles' property lists and strings tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <mactesting/controls.h>

namespace {

namespace fs = std::filesystem;

// Checks the shim's Core Foundation calls through the public headers, with mactest calls to read
// object counts and move the clock. Several tests take LiveObjects before their work and compare
// it at the end, so a missing or extra release shows up as a difference. The result of this helper
// is a counted object that the test must release, while CFSTR constants are neither counted nor
// released. The timer test depends on the order of its clock steps, and the bundle tests on files
// in a temporary folder.
CFStringRef Str(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }

TEST(MacStrings, FormatsTheDigitKeysAndPadsNumbers) {
  CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@%d"), CFSTR("DINDigit"), 5);
  EXPECT_EQ(mactest::Text(s), "DINDigit5");
  CFRelease(s);
  // 42 padded to five digits gives 00042, 255 in hex gives ff, and the doubled percent sign prints
  // one without taking an argument.
  s = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%05d|%s|%ld|%%|%x]"), 42, "ab", 7L, 255);
  EXPECT_EQ(mactest::Text(s), "[00042|ab|7|%|ff]");
  CFRelease(s);
}

TEST(MacStrings, LengthsAtTheEdgesAndCutCharacters) {
  for (std::size_t n : {255u, 256u, 259u, 260u, 1024u, 65536u}) {
    CFStringRef s = Str(std::string(n, '7'));
    EXPECT_EQ(CFStringGetLength(s), static_cast<CFIndex>(n));
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, static_cast<CFIndex>(n - 1)), u'7');
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, static_cast<CFIndex>(n)), 0) << "past the end";
    std::vector<char> buf(n + 1);
    EXPECT_TRUE(CFStringGetCString(s, buf.data(), static_cast<CFIndex>(n + 1), kCFStringEncodingUTF8));
    // The terminating zero needs a place too: 255 characters fit in 256 bytes and are refused with
    // 255.
    EXPECT_FALSE(CFStringGetCString(s, buf.data(), static_cast<CFIndex>(n), kCFStringEncodingUTF8))
        << "a buffer one byte short";
    CFRelease(s);
  }
  // A two-byte character cut after its first byte reads as one replacement character.
  CFStringRef cut = Str("ab\xC3");
  EXPECT_EQ(CFStringGetLength(cut), 3);
  EXPECT_EQ(CFStringGetCharacterAtIndex(cut, 2), 0xFFFD);
  CFRelease(cut);
  // Mac Roman bytes above 0x7F, as a length-prefixed text.
  const unsigned char pascal[] = "\x03" "a\x8E" "b";
  // The literal is written in pieces because a and b are hex digits: "\x03a" would be read as a
  // single escape. The length byte 3 covers a, 0x8E and b, and 0x8E is é in Mac Roman, U+00E9.
  CFStringRef mr = CFStringCreateWithPascalString(nullptr, pascal, kCFStringEncodingMacRoman);
  EXPECT_EQ(CFStringGetCharacterAtIndex(mr, 1), 0x00E9);
  CFRelease(mr);
}

TEST(MacStrings, CompareIsExactUnlessAskedOtherwise) {
  CFStringRef a = Str("Series PS"), b = Str("SERIES PS");
  EXPECT_NE(CFStringCompare(a, b, 0), kCFCompareEqualTo);
  EXPECT_EQ(CFStringCompare(a, b, kCFCompareCaseInsensitive), kCFCompareEqualTo);
  EXPECT_TRUE(CFEqual(a, CFSTR("Series PS")));
  CFRelease(a);
  CFRelease(b);
}

TEST(MacCollections, DictionariesAndArraysRetainWhatTheyHold) {
  const long before = mactest::LiveObjects();
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                       &kCFTypeDictionaryValueCallBacks);
  CFStringRef k = Str("key"), v = Str("value"), w = Str("other");
  CFDictionarySetValue(d, k, v);
  CFRelease(k);
  CFRelease(v);
  EXPECT_EQ(mactest::Text(static_cast<CFStringRef>(CFDictionaryGetValue(d, CFSTR("key")))), "value");
  CFDictionarySetValue(d, CFSTR("key"), w);  // replaces and lets the old value go
  CFRelease(w);
  EXPECT_EQ(CFDictionaryGetCount(d), 1);
  // The three are the dictionary, its key and "other". "value" went when it was replaced, and the
  // CFSTR key is not counted.
  EXPECT_EQ(mactest::LiveObjects(), before + 3);
  CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(a, d);
  CFRelease(d);
  EXPECT_EQ(CFArrayGetCount(a), 1);
  EXPECT_EQ(CFArrayGetValueAtIndex(a, 1), nullptr);
  // The array has the last reference to the dictionary, so this release frees the array, the
  // dictionary, the key and the value in turn.
  CFRelease(a);
  EXPECT_EQ(mactest::LiveObjects(), before);
}

TEST(MacUUIDs, TextBytesAndConstants) {
  // The text has a lower-case c, and the string made from the bytes further down has a capital C:
  // reading accepts both cases, writing gives capitals.
  CFUUIDRef u = CFUUIDCreateFromString(nullptr, CFSTR("00000000-0000-0000-c000-000000000046"));
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(CFEqual(u, IUnknownUUID));
  CFUUIDRef back = CFUUIDCreateFromUUIDBytes(nullptr, CFUUIDGetUUIDBytes(u));
  EXPECT_TRUE(CFEqual(back, u));
  CFStringRef t = CFUUIDCreateString(nullptr, back);
  EXPECT_EQ(mactest::Text(t), "00000000-0000-0000-C000-000000000046");
  for (CFTypeRef o : {static_cast<CFTypeRef>(u), static_cast<CFTypeRef>(back), static_cast<CFTypeRef>(t)}) CFRelease(o);
  // In order: empty, one digit short, one digit too many, a plus sign in place of a hyphen, and a
  // letter that is no hex digit.
  for (const char* bad : {"", "00000000-0000-0000-C000-00000000004", "00000000-0000-0000-C000-0000000000467",
                          "00000000+0000-0000-C000-000000000046", "0000000G-0000-0000-C000-000000000046"})
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, __CFStringMakeConstantString(bad)), nullptr) << bad;
  // Compares the pointers themselves, which is stricter than CFEqual.
  EXPECT_EQ(IUnknownUUID, IUnknownUUID) << "constants are uniqued";
}

struct Fired {
  int count = 0;
};

void Count(CFRunLoopTimerRef, void* info) { ++static_cast<Fired*>(info)->count; }

TEST(MacRunLoop, TimersFireOnlyWhenTheLoopTurnsAndNotOnceInvalidated) {
  mactest::SetClock(1000);
  Fired f;
  // No retain or release functions, so the timer does not own f; f has to outlive the timer's last
  // firing.
  CFRunLoopTimerContext ctx = {0, &f, nullptr, nullptr, nullptr};
  CFRunLoopTimerRef t = CFRunLoopTimerCreate(nullptr, 1010, 60, 0, 0, Count, &ctx);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, kCFRunLoopCommonModes);
  EXPECT_EQ(mactest::TurnRunLoop(), 0);
  mactest::AdvanceClock(10);
  EXPECT_EQ(mactest::TurnRunLoop(), 1);
  // The clock stands at 1010 after the advance; the old date 1010 plus the interval 60 gives 1070.
  EXPECT_EQ(CFRunLoopTimerGetNextFireDate(t), 1070);
  // Moves the date from 1070 back to the present 1010, so the next turn fires without the clock
  // moving.
  CFRunLoopTimerSetNextFireDate(t, CFAbsoluteTimeGetCurrent());
  EXPECT_EQ(mactest::TurnRunLoop(), 1);
  CFRunLoopTimerInvalidate(t);
  EXPECT_FALSE(CFRunLoopTimerIsValid(t));
  // The clock is now 2010, past the date a valid timer would have had, so the turn that follows
  // shows that invalidation and not an early clock keeps it silent.
  mactest::AdvanceClock(1000);
  EXPECT_EQ(mactest::TurnRunLoop(), 0);
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(mactest::TimersInRunLoop(), 0);
  CFRelease(t);
  mactest::FailNextTimerCreation();
  EXPECT_EQ(CFRunLoopTimerCreate(nullptr, 0, 0, 0, 0, Count, &ctx), nullptr);
  EXPECT_NE(t = CFRunLoopTimerCreate(nullptr, 0, 0, 0, 0, Count, &ctx), nullptr) << "only the next one fails";
  CFRelease(t);
}

class MacBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/macbundle-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array and not a pointer to a literal.
    root = mkdtemp(tmpl);
    fs::create_directories(root / "Contents" / "Resources");
  }
  void TearDown() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // Open reads it. An existing file is replaced, but the folder must already exist.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
  CFBundleRef Open() {
    const std::string p = root.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(p.data()),
                                                           static_cast<CFIndex>(p.size()), true);
    // Null when the bundle cannot be opened, and passed on as it is; otherwise the test owns the
    // reference.
    CFBundleRef b = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return b;
  }
  fs::path root;
};

TEST_F(MacBundle, FoundByIdentifierWithItsStringsTable) {
  Write("Contents/Info.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>org.test.one</string>"
        "<key>Numbers</key><array><string>1</string><integer>2</integer></array><key>Flag</key><true/></dict></plist>");
  Write("Contents/Resources/Localizable.strings",
        "/* a comment */\n\"A\" = \"first \\\"quoted\\\"\";\n// line comment\n\"B\"=\"x;y = z\";\n\"C\" = \"long");
  const long before = mactest::LiveObjects();
  CFBundleRef b = Open();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.test.one")), b);
  // A shortened identifier finds nothing: the whole text has to match.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.test.On")), nullptr);
  auto n = static_cast<CFArrayRef>(CFBundleGetValueForInfoDictionaryKey(b, CFSTR("Numbers")));
  EXPECT_EQ(CFArrayGetCount(n), 2);
  auto text = [&](CFStringRef key) {
    // "missing" is the fallback, so getting it back means the table has no entry for the key. The
    // string is a copy to release even then.
    CFStringRef s = CFBundleCopyLocalizedString(b, key, CFSTR("missing"), nullptr);
    std::string r = mactest::Text(s);
    CFRelease(s);
    return r;
  };
  EXPECT_EQ(text(CFSTR("A")), "first \"quoted\"");
  EXPECT_EQ(text(CFSTR("B")), "x;y = z");
  EXPECT_EQ(text(CFSTR("C")), "missing") << "an unterminated entry is no entry";
  EXPECT_EQ(text(CFSTR("D")), "missing");
  CFRelease(b);
  // The lookup does not keep a bundle alive: once the last reference is released, the identifier
  // is unknown again.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.test.one")), nullptr);
  EXPECT_EQ(mactest::LiveObjects(), before);
}

// Covers three cases in turn: no Info.plist, one cut off in the middle, and a well-formed one
// whose top element is an array instead of a dictionary.
TEST_F(MacBundle, ABundleWithoutAPropertyListDoesNotOpen) {
  EXPECT_EQ(Open(), nullptr);
  Write("Contents/Info.plist", "<plist><dict><key>x</key>");
  EXPECT_EQ(Open(), nullptr);
  Write("Contents/Info.plist", "<plist><array/></plist>");
  EXPECT_EQ(Open(), nullptr);
}

}  // namespace
