// The Core Foundation calls the print-dialog extension makes, written for this build: counted
// objects, strings, arrays, dictionaries, data, UUIDs, time, the run loop's timers, bundles and
// the plug-in model. Types keep the sizes they have on the Mac (64-bit build).
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares, with C linkage, opaque references to counted objects and the calls that make, read and
// release them, for use from C or C++. Ownership follows the Core Foundation naming rule: what a
// Create or Copy call returns is the caller's to release, and what a Get call returns is borrowed
// from its holder. Timers are created, added to a run loop and fired when that loop is run. The
// plug-in path goes from a type UUID to its factories, from a factory to an instance, and from the
// instance's IUnknown table to the interface wanted.
typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef UInt16 UniChar;
// A length-prefixed string: byte 0 holds the count and up to 255 characters follow, with no
// terminating zero. The bytes 03 61 8E 62 are a text of three characters.
typedef unsigned char Str255[256];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStr255Param;
// Signed, so a code with the top bit set is negative: 0x80000004 becomes -2147483644, and a test
// for values below zero catches failures.
typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void* LPVOID;

static const OSStatus noErr = 0;
static const OSStatus paramErr = -50;

typedef signed long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
typedef UInt32 CFStringEncoding;
// A start and a count, not a start and an end: {2, 3} covers the indexes 2, 3 and 4.
typedef struct { CFIndex location; CFIndex length; } CFRange;
static inline CFRange CFRangeMake(CFIndex loc, CFIndex len) { CFRange r = {loc, len}; return r; }

// An object pointer converts to this without a cast, but C++ needs a cast to go back, and the
// compiler cannot check that the cast names the right kind of object.
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
// The immutable reference is the const pointer to the same struct as the mutable one, so a mutable
// string can be passed where this is expected, while the reverse does not compile without a cast.
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFUUID* CFUUIDRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFBundle* CFPlugInRef;
typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;

// Equality is 0, so a comparison used directly as a condition is true when the strings differ;
// compare the result with kCFCompareEqualTo.
typedef enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 } CFComparisonResult;
enum { kCFCompareCaseInsensitive = 1 };
// Mac Roman is 0, so a zero encoding argument selects it and is no neutral default. The byte 0x8E
// is U+00E9 in Mac Roman but no complete character in UTF-8.
enum { kCFStringEncodingMacRoman = 0, kCFStringEncodingASCII = 0x0600, kCFStringEncodingUTF8 = 0x08000100 };
enum { kCFLogLevelEmergency = 0, kCFLogLevelAlert = 1, kCFLogLevelCritical = 2, kCFLogLevelError = 3,
       kCFLogLevelWarning = 4, kCFLogLevelNotice = 5, kCFLogLevelInfo = 6, kCFLogLevelDebug = 7 };

extern const CFAllocatorRef kCFAllocatorDefault;

// Counted objects.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
// Compares content, not addresses: two strings made separately from the same text are equal. The
// print session finds its keys this way.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
CFTypeID CFStringGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFDataGetTypeID(void);

// Strings. CFSTR gives a constant string that lives as long as the process.
CFStringRef __CFStringMakeConstantString(const char* text);
// The empty literals on both sides make the compiler reject anything but a string literal. Code
// with a key in a char pointer calls __CFStringMakeConstantString itself, as pdehost does.
#define CFSTR(text) __CFStringMakeConstantString("" text "")
CFStringRef CFStringCreateWithCString(CFAllocatorRef a, const char* text, CFStringEncoding encoding);
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef a, ConstStr255Param text, CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef a, const UniChar* chars, CFIndex count);
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef a, CFStringRef s, CFRange range);
CFStringRef CFStringCreateWithFormat(CFAllocatorRef a, CFDictionaryRef options, CFStringRef format, ...);
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef a, CFDictionaryRef options, CFStringRef format,
                                                 va_list args);
CFStringRef CFStringCreateCopy(CFAllocatorRef a, CFStringRef s);
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef a, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef a, CFIndex maxLength, CFStringRef s);
void CFStringAppend(CFMutableStringRef s, CFStringRef appended);
void CFStringInsert(CFMutableStringRef s, CFIndex index, CFStringRef inserted);
// Counts UniChar units, not bytes, so text beyond ASCII may need a larger buffer in
// CFStringGetCString than this number plus one.
CFIndex CFStringGetLength(CFStringRef s);
UniChar CFStringGetCharacterAtIndex(CFStringRef s, CFIndex index);
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options);
// The size counts the terminating zero: 255 ASCII characters need a buffer of 256, and with 255
// the call answers false.
Boolean CFStringGetCString(CFStringRef s, char* buffer, CFIndex size, CFStringEncoding encoding);

// Arrays and dictionaries; both retain what they hold.
typedef struct { CFIndex version; const void* retain; const void* release; const void* copyDescription;
                 const void* equal; } CFArrayCallBacks;
typedef struct { CFIndex version; const void* retain; const void* release; const void* copyDescription;
                 const void* equal; const void* hash; } CFDictionaryKeyCallBacks;
typedef struct { CFIndex version; const void* retain; const void* release; const void* copyDescription;
                 const void* equal; } CFDictionaryValueCallBacks;
// Passed by address when a collection is made; with these tables values are retained and compared
// by content, so a key made at run time is found again through a CFSTR of the same text.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef a, CFIndex capacity, const CFArrayCallBacks* callbacks);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef a, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keys,
                                                 const CFDictionaryValueCallBacks* values);
// A key already present keeps one entry: its old value is released and the new one retained, so a
// borrowed pointer to the old value may be dead afterwards.
void CFDictionarySetValue(CFMutableDictionaryRef d, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef d, const void* key);
const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key);
Boolean CFDictionaryContainsKey(CFDictionaryRef d, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef d);
// The caller supplies arrays with room for CFDictionaryGetCount entries. keys[i] belongs to
// values[i], but the order of the pairs is not defined.
void CFDictionaryGetKeysAndValues(CFDictionaryRef d, const void** keys, const void** values);

// Data.
CFDataRef CFDataCreate(CFAllocatorRef a, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);

// UUIDs. A constant UUID lives as long as the process.
typedef struct { UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7, byte8, byte9, byte10, byte11,
                 byte12, byte13, byte14, byte15; } CFUUIDBytes;
// Answers null unless the text has the full 8-4-4-4-12 form with hyphens and hex digits; upper and
// lower case are both read.
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef a, CFStringRef text);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef a, CFUUIDBytes bytes);
// The same sixteen bytes give the same pointer again, and the caller does not release it.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef a, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4,
                                         UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10,
                                         UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14, UInt8 b15);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
CFStringRef CFUUIDCreateString(CFAllocatorRef a, CFUUIDRef uuid);

// Time, on the shim's own clock (seconds).
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

// The run loop of the calling thread; its timers fire only when the thread runs it.
typedef struct { CFIndex version; void* info; const void* (*retain)(const void*); void (*release)(const void*);
                 CFStringRef (*copyDescription)(const void*); } CFRunLoopTimerContext;
// info is the pointer from the timer's context. When the context has no retain function, whoever
// made the timer must keep that object alive for as long as the timer can fire.
typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);
extern const CFStringRef kCFRunLoopCommonModes;
extern const CFStringRef kCFRunLoopDefaultMode;
CFRunLoopRef CFRunLoopGetCurrent(void);
// fireDate is a point on the clock, interval a distance: a timer made with 1010 and 60 fires at
// 1010 and is next due at 1070. The result can be null.
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef a, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags flags, CFIndex order, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context);
void CFRunLoopAddTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFStringRef mode);
void CFRunLoopRemoveTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFStringRef mode);
void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
// Final: the timer also leaves its run loop and cannot be armed again, but the creator's reference
// still has to be released.
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
// Fires the timers that are due (once each) and answers how many fired.
SInt32 CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);

// URLs of files, bundles and their resources.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef a, const UInt8* path, CFIndex length,
                                                 Boolean isDirectory);
CFBundleRef CFBundleCreate(CFAllocatorRef a, CFURLRef bundleURL);
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
// Answers the value argument when the table has no entry for the key. The result is the caller's
// to release in both cases.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName);
// Hands the key over as the fallback too, so an untranslated text shows its key. The comment
// argument is dropped.
#define CFCopyLocalizedStringFromTableInBundle(key, table, bundle, comment) \
  CFBundleCopyLocalizedString((bundle), (key), (key), (table))

// The plug-in model.
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID);
void* CFPlugInInstanceCreate(CFAllocatorRef a, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);

// Interface identifiers travel by value as sixteen bytes, so a QueryInterface that compares with
// CFEqual first makes a CFUUIDRef from them and releases it afterwards.
typedef CFUUIDBytes REFIID;
#define S_OK ((HRESULT)0x00000000)
#define E_NOINTERFACE ((HRESULT)0x80000004)
// The opening fields of an interface table. They must come first and in this order, because a
// caller that knows only IUnknown finds the functions by their offsets. The last field has no
// semicolon; the user of the macro writes it.
#define IUNKNOWN_C_GUTS \
  void* _reserved; \
  HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv); \
  ULONG (*AddRef)(void* thisPointer); \
  ULONG (*Release)(void* thisPointer)
typedef struct IUnknownVTbl { IUNKNOWN_C_GUTS; } IUnknownVTbl;
#define IUnknownUUID \
  CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, \
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// The system log.
void CFLog(int32_t level, CFStringRef format, ...);

#ifdef __cplusplus
}

static_assert(sizeof(Boolean) == 1 && sizeof(UInt32) == 4 && sizeof(OSStatus) == 4 && sizeof(HRESULT) == 4 &&
              sizeof(OSType) == 4 && sizeof(UniChar) == 2 && sizeof(CFUUIDBytes) == 16 && sizeof(void*) == 8,
              "the Mac sizes of a 64-bit build");
#endif
