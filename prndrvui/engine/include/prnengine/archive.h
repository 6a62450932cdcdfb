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
#include <type_traits>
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
};

// Deleter of a model pointer. The objects an archive reads belong to its object store: a
// file may name one object from several places (and an object from inside itself), so the
// places that hold it only borrow it, and the store frees it once. Every other object is
// owned by the pointer that holds it, as with std::default_delete, from which it converts.
class ModelDelete {
 public:
  ModelDelete() noexcept = default;
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, CObject*>>>
  ModelDelete(const std::default_delete<U>&) noexcept {}  // implicit, as unique_ptr converts
  static ModelDelete Borrowing() noexcept {
    ModelDelete d;
    d.owns_ = false;
    return d;
  }
  bool Owns() const noexcept { return owns_; }
  // Never touches a borrowed object, so the store and its borrowers may go in any order.
  void operator()(CObject* object) const noexcept {
    if (owns_) delete object;
  }

 private:
  bool owns_ = true;
};

// An owned or borrowed pointer to a model object (see ModelDelete).
template <class T>
using ModelPtr = std::unique_ptr<T, ModelDelete>;

// Owns every object an archive makes, from its creation (before its data is read) until the
// store is cleared or destroyed.
class CObjectStore {
 public:
  CObjectStore() = default;
  CObjectStore(const CObjectStore&) = delete;
  CObjectStore& operator=(const CObjectStore&) = delete;
  CObject* Adopt(std::unique_ptr<CObject> object);
  void Clear() { objects_.clear(); }
  std::size_t Size() const { return objects_.size(); }

 private:
  std::vector<std::unique_ptr<CObject>> objects_;
};

#define ENGINE_DECLARE_SERIAL(cls)   \
 public:                             \
  static const CRuntimeClass kClass; \
  static CObject* CreateObject();    \
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

#define ENGINE_IMPLEMENT_SERIAL(cls)                            \
  const CRuntimeClass cls::kClass{#cls, 1, &cls::CreateObject}; \
  CObject* cls::CreateObject() { return new cls; }

// The classes an object record may name (exact, case-sensitive); null when unknown.
const CRuntimeClass* FindRegisteredClass(const std::string& name);

// Converts one-byte archive text with the thread's ANSI code page.
std::u16string AnsiToUtf16(const char* data, std::size_t size);

class CArchive {
 public:
  static constexpr int kMaxDepth = 200;  // nesting bound of object records

  // The objects read go into `store`, which must outlive every pointer to them; without a
  // store they belong to the archive and end with it.
  CArchive(const std::uint8_t* data, std::size_t size);
  CArchive(const std::uint8_t* data, std::size_t size, CObjectStore& store);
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

  // Reads one object record: a new object, or the very object that an earlier record (or a
  // record still being read) made; null for the null record. The store owns it. `accept`
  // tests the object's class; a class it refuses is a bad class.
  CObject* ReadObject(bool (*accept)(const CObject*));
  // The same, as a borrowing model pointer of class T.
  template <class T>
  ModelPtr<T> ReadShared() {
    CObject* o = ReadObject([](const CObject* p) { return dynamic_cast<const T*>(p) != nullptr; });
    return ModelPtr<T>(dynamic_cast<T*>(o), ModelDelete::Borrowing());
  }

  std::size_t Offset() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  [[noreturn]] void Fail(ArchiveCause cause) const;

 private:
  // One entry of the load table: the null object, a class, or an object (from the moment it
  // is created, so that its own data may refer to it).
  struct Entry {
    enum Kind { kNull, kClass, kObject } kind;
    const CRuntimeClass* cls;
    CObject* object;
  };
  void Need(std::size_t n) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<Entry> load_;
  std::unique_ptr<CObjectStore> own_store_;  // when no store was given
  CObjectStore* store_;
};
