/*
 * Decodes a byte buffer in the layout of MFC's CArchive into model objects. ReadObject reads a
 * tag, creates the class it names through the registry, hands the object to the store and calls
 * its Serialize, which reads its fields through the same archive and may come back to ReadObject
 * for children. One cursor, pos_, serves every read, so fields must be read in exactly the order
 * they were written. The store owns the objects and callers get borrowed pointers; malformed input
 * ends in a CArchiveException carrying the byte offset.
 */
#include "prnengine/archive.h"

#include <cstring>
#include <new>

#include "prnengine/dependency.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "prnengine/table.h"
#include "win/winnls.h"

std::u16string AnsiToUtf16(const char* data, std::size_t size) {
  if (size == 0) return {};
  // Seven-bit text is the same in every ANSI code page: no conversion call needed.
  bool ascii = true;
  for (std::size_t i = 0; i < size && ascii; ++i) ascii = static_cast<unsigned char>(data[i]) < 0x80;
  if (ascii) return std::u16string(data, data + size);
  // The conversion call takes its length as an int, so longer input goes straight to the fallback
  // below.
  if (size < 0x7FFFFFFF) {
    // The ANSI code page of the reading thread's locale, which SetThreadLocale may have set
    // apart from the machine's.
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, data, static_cast<int>(size), nullptr, 0);
    if (n > 0) {
      std::u16string out(static_cast<std::size_t>(n), u'\0');
      n = MultiByteToWideChar(CP_THREAD_ACP, 0, data, static_cast<int>(size), out.data(), n);
      if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        return out;
      }
    }
  }
  // Fallback when conversion fails: each byte becomes the code unit of the same number, so 0xE9
  // gives U+00E9 and the length is kept.
  std::u16string out(size, u'\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(data[i]);
  return out;
}

const char* ArchiveCauseName(ArchiveCause cause) {
  switch (cause) {
    case ArchiveCause::kEndOfFile: return "end of file";
    case ArchiveCause::kBadClass: return "bad class";
    case ArchiveCause::kBadSchema: return "bad schema";
    case ArchiveCause::kBadIndex: return "bad index";
    case ArchiveCause::kMemory: return "out of memory";
    case ArchiveCause::kTooDeep: return "objects nested too deeply";
  }
  return "unknown";
}

CArchiveException::CArchiveException(ArchiveCause cause, std::size_t offset) : cause_(cause), offset_(offset) {
  what_ = std::string("archive: ") + ArchiveCauseName(cause) + " at byte " + std::to_string(offset);
}

// Exact, case-sensitive lookup. A class missing from the table cannot be read: ReadObject then
// fails with kBadClass.
const CRuntimeClass* FindRegisteredClass(const std::string& name) {
  static const CRuntimeClass* const kRegistry[] = {
      &CComboState::kClass,
      &CListState::kClass,
      &CDynamicComboState::kClass,
      &CCheckState::kClass,
      &CRadioState::kClass,
      &CEditState::kClass,
      &CCalcEditState::kClass,
      &CCommandButtonState::kClass,
      &CScrollbarState::kClass,
      &CSliderBarState::kClass,
      &CStaticState::kClass,
      &CBitMapState::kClass,
      &CSpinControlState::kClass,
      &CControlIDGroupState::kClass,
      &CStapleAndHolePunchDependency::kClass,
      &CRow::kClass,
      &CTable::kClass,
      &CPalDataLayer::kClass,
      &CPalGUITabInfo::kClass,
      &CPalControlInfo::kClass,
      &CPalControlValues::kClass,
      &CPalDialogInfo::kClass,
      &CPalPrinterInfoData::kClass,
      &CPaperSizeHandler::kClass,
      &CPaperDimensionInfo::kClass,
      &CGeneralPrinterInfo::kClass,
      &CCapabilityInfo::kClass,
      &CPrinterFileInfo::kClass,
      &CMiscPrinterInfo::kClass,
      &CDefaultWatermarkInfo::kClass,
      &CStaplePJLInfo::kClass,
      &CMediaTypeInfo::kClass,
      &CPalTextPreviewInfo::kClass,
      &CTabTextPreviewInfo::kClass,
      &CControlTextPreviewInfo::kClass,
  };
  for (const CRuntimeClass* c : kRegistry)
    if (name == c->name) return c;
  return nullptr;
}

CObject* CObjectStore::Adopt(std::unique_ptr<CObject> object) {
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

// store_ is taken from own_store_, so own_store_ must be declared before it in the class.
CArchive::CArchive(const std::uint8_t* data, std::size_t size)
    : data_(data), size_(size), own_store_(std::make_unique<CObjectStore>()), store_(own_store_.get()) {
  // Index 0 stands for the null reference, so classes and objects are numbered from 1.
  load_.push_back({Entry::kNull, nullptr, nullptr});
}

CArchive::CArchive(const std::uint8_t* data, std::size_t size, CObjectStore& store)
    : data_(data), size_(size), store_(&store) {
  load_.push_back({Entry::kNull, nullptr, nullptr});
}

void CArchive::Fail(ArchiveCause cause) const { throw CArchiveException(cause, pos_); }

// Subtracting avoids the overflow that pos_ + n could have; it relies on pos_ never passing size_.
void CArchive::Need(std::size_t n) const {
  if (n > size_ - pos_) Fail(ArchiveCause::kEndOfFile);
}

std::uint8_t CArchive::ReadByte() {
  Need(1);
  return data_[pos_++];
}
std::uint16_t CArchive::ReadWord() {
  Need(2);
  std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}
std::uint32_t CArchive::ReadDword() {
  Need(4);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 4;
  return v;
}
std::uint64_t CArchive::ReadQword() {
  Need(8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 8;
  return v;
}
std::int32_t CArchive::ReadInt() { return static_cast<std::int32_t>(ReadDword()); }

// Small counts take two bytes; all ones escapes to the next width. 70000 is stored as FF FF 70 11
// 01 00.
std::uint64_t CArchive::ReadCount() {
  std::uint64_t n = ReadWord();
  if (n != 0xFFFF) return n;
  n = ReadDword();
  if (n != 0xFFFFFFFFu) return n;
  return ReadQword();
}

// Rejects a count the remaining bytes cannot hold before anything is allocated for it. With 10
// bytes left and 2 per element, 5 passes and 6 fails. Dividing avoids overflow in the product.
void CArchive::CheckCount(std::uint64_t count, std::size_t min_bytes) {
  if (min_bytes == 0) min_bytes = 1;
  if (count > Remaining() / min_bytes) Fail(ArchiveCause::kEndOfFile);
}

std::size_t CArchive::CheckIntCount(std::int32_t count, std::size_t min_bytes) {
  if (count < 0) Fail(ArchiveCause::kMemory);
  CheckCount(static_cast<std::uint64_t>(count), min_bytes);
  return static_cast<std::size_t>(count);
}

// The length grows from byte to word, dword and qword by all-ones escapes. The word 0xFFFE marks
// UTF-16 text and restarts the length at a byte: FF FE FF 03 announces three wide characters, six
// bytes.
std::u16string CArchive::ReadString() {
  bool wide = false;
  std::uint64_t len = ReadByte();
  if (len == 0xFF) {
    len = ReadWord();
    if (len == 0xFFFE) {
      wide = true;
      len = ReadByte();
      if (len == 0xFF) len = ReadWord();  // no 0xFFFE test this time
    }
    if (len == 0xFFFF) {
      len = ReadDword();
      if (len == 0xFFFFFFFFu) len = ReadQword();
    }
  }
  // The copying below does no bounds checks of its own and depends on this one.
  CheckCount(len, wide ? 2 : 1);
  std::size_t n = static_cast<std::size_t>(len);
  std::u16string out;
  if (wide) {
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | (data_[pos_ + 2 * i + 1] << 8));
    pos_ += 2 * n;
  } else {
    out = AnsiToUtf16(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
  }
  return out;
}

std::vector<std::u16string> CArchive::ReadStringArray() {
  std::uint64_t n = ReadCount();
  // Even an empty string takes one length byte, which bounds the reserve.
  CheckCount(n, 1);
  std::vector<std::u16string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(ReadString());
  return out;
}

CObject* CArchive::ReadObject(bool (*accept)(const CObject*)) {
  std::uint16_t tag = ReadWord();
  std::uint32_t v;
  // The short form moves bit 15 to bit 31: 0x8003 becomes 0x80000003, a new object of the class at
  // index 3, while 0x0005 refers to object 5.
  if (tag == 0x7FFF) v = ReadDword();
  else v = (static_cast<std::uint32_t>(tag & 0x8000) << 16) | (tag & 0x7FFFu);

  if ((v & 0x80000000u) == 0) {
    // A reference to an object made earlier, perhaps one whose data is still being read.
    if (v >= load_.size()) Fail(ArchiveCause::kBadIndex);
    const Entry& e = load_[v];
    if (e.kind == Entry::kNull) return nullptr;
    if (e.kind == Entry::kClass) Fail(ArchiveCause::kBadIndex);
    if (!accept(e.object)) Fail(ArchiveCause::kBadClass);
    return e.object;
  }

  const CRuntimeClass* cls = nullptr;
  if (tag == 0xFFFF) {
    std::uint16_t schema = ReadWord();
    std::uint16_t name_len = ReadWord();
    if (name_len >= 64) Fail(ArchiveCause::kBadClass);
    Need(name_len);
    std::string name(reinterpret_cast<const char*>(data_ + pos_), name_len);
    pos_ += name_len;
    cls = FindRegisteredClass(name);
    if (!cls) Fail(ArchiveCause::kBadClass);
    if (schema != cls->schema) Fail(ArchiveCause::kBadSchema);
    // The class takes its index before its object: in a fresh archive the first class is 1 and its
    // object 2.
    load_.push_back({Entry::kClass, cls, nullptr});
  } else {
    std::uint32_t index = v & 0x7FFFFFFFu;
    if (index == 0 || index >= load_.size() || load_[index].kind != Entry::kClass) Fail(ArchiveCause::kBadIndex);
    cls = load_[index].cls;
  }

  // Nested objects recurse on the call stack, so the depth is bounded.
  if (depth_ >= kMaxDepth) Fail(ArchiveCause::kTooDeep);
  CObject* obj = nullptr;
  try {
    obj = store_->Adopt(std::unique_ptr<CObject>(cls->create()));
    // Registered before Serialize so that children can refer back to this object and are numbered
    // after it.
    load_.push_back({Entry::kObject, cls, obj});
  } catch (const std::bad_alloc&) {
    Fail(ArchiveCause::kMemory);
  }
  if (!accept(obj)) Fail(ArchiveCause::kBadClass);
  ++depth_;
  try {
    obj->Serialize(*this);
  } catch (const std::bad_alloc&) {
    --depth_;
    Fail(ArchiveCause::kMemory);
  } catch (...) {
    // Nested archive errors pass through unchanged, keeping the offset of the innermost failure.
    --depth_;
    throw;
  }
  --depth_;
  return obj;
}
