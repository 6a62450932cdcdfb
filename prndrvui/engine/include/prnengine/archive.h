// Reader of the class library's archive format, written from its encoding rules: little-endian
// primitives, counts with escapes, length-prefixed texts (one-byte or UTF-16), and object
// records resolved through one load table per archive. Only reading is supported: the model
// data file is never written by the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "win/windef.h"

class CArchive;

// Why reading an archive stopped. The first four are the class library's archive causes; a
// count or length that the rest of the file cannot hold ends reading as end of file, a count
// that cannot be had in memory as the memory exception.
enum class ArchiveCause {
  kEndOfFile,
  kBadClass,
  kBadSchema,
  kBadIndex,
  kMemory,
  kTooDeep,  // objects nested deeper than CArchive::kMaxDepth
};
const char* ArchiveCauseName(ArchiveCause cause);

class CArchiveException : public std::exception {
 public:
  CArchiveException(ArchiveCause cause, std::size_t offset);
  ArchiveCause cause() const { return cause_; }
  std::size_t offset() const { return offset_; }  // byte offset where the fault was found
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  ArchiveCause cause_;
  std::size_t offset_;
  std::string what_;
};

class CObject;

// Runtime-class record: name, schema and dynamic creation.
struct CRuntimeClass {
  const char* name;
  WORD schema;
  CObject* (*create)();
};

// Root of every serialisable class.
class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const = 0;
  virtual void Serialize(CArchive& ar) = 0;
  // A deep copy, used when a file names one object from two owning places; null when the
  // class cannot be copied (such a second reference is a bad index).
  virtual CObject* Duplicate() const { return nullptr; }
};

#define ENGINE_DECLARE_SERIAL(cls)                                             \
 public:                                                                       \
  static const CRuntimeClass kClass;                                           \
  static CObject* CreateObject();                                              \
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

#define ENGINE_IMPLEMENT_SERIAL(cls)                                           \
  const CRuntimeClass cls::kClass{#cls, 1, &cls::CreateObject};                 \
  CObject* cls::CreateObject() { return new cls; }

// The classes an object record may name (exact, case-sensitive); null when unknown.
const CRuntimeClass* FindRegisteredClass(const std::string& name);

// Converts one-byte archive text with the thread's ANSI code page.
std::u16string AnsiToUtf16(const char* data, std::size_t size);

class CArchive {
 public:
  static constexpr int kMaxDepth = 200;  // nesting bound of object records

  CArchive(const std::uint8_t* data, std::size_t size);
  ~CArchive();  // deletes every object that no owner took
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  std::uint32_t ReadDword();
  std::uint64_t ReadQword();
  std::int32_t ReadInt();
  // A count: 16 bits, 0xFFFF -> 32 bits, 0xFFFFFFFF -> 64 bits.
  std::uint64_t ReadCount();
  std::u16string ReadString();
  std::vector<std::u16string> ReadStringArray();

  // Ends reading as end of file when `count` elements of at least `min_bytes` each cannot fit
  // in what is left; as the memory exception when the count is negative.
  void CheckCount(std::uint64_t count, std::size_t min_bytes);
  std::size_t CheckIntCount(std::int32_t count, std::size_t min_bytes);

  // Reads one object record. The caller owns the result (null for the null record). `accept`
  // tests the object's class; a class it refuses is a bad class.
  CObject* ReadObject(bool (*accept)(const CObject*));
  template <class T>
  std::unique_ptr<T> ReadOwned() {
    CObject* o = ReadObject([](const CObject* p) { return dynamic_cast<const T*>(p) != nullptr; });
    return std::unique_ptr<T>(dynamic_cast<T*>(o));
  }
  // Hands an object that an owner drops while reading to the archive, which deletes it at the
  // end, so that a later back reference to it still finds a live object.
  void Discard(CObject* object);

  std::size_t Offset() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  [[noreturn]] void Fail(ArchiveCause cause) const;

 private:
  struct Entry {
    enum Kind { kNull, kClass, kReading, kDone, kClaimed } kind;
    const CRuntimeClass* cls;
    CObject* object;
  };
  void Need(std::size_t n) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<Entry> load_;
  std::vector<CObject*> discarded_;
};
