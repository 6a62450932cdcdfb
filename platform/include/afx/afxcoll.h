// The class library's collection shapes over std containers: CArray, CStringArray,
// CPtrArray, CObArray, CMapStringToOb and CMapStringToPtr. Indexes out of range read a
// default value and write nothing; maps iterate in key order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "afx/afxobj.h"
#include "afx/afxstr.h"

// A position in a map: 1-based index of the next entry, null at the end.
struct AFX_POSITION_ {};
using POSITION = AFX_POSITION_*;

// Wraps a std::vector, with two ways to reach an element: GetAt and SetAt go through Valid and
// tolerate a bad index, while ElementAt and both subscript operators use the vector's checked
// at(). Calls that grow the array can move its storage, so pointers from GetData, references and
// iterators must be fetched again afterwards.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return v_.empty(); }
  // -1 when the array is empty, so a loop from 0 up to and including this bound runs zero times.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // nGrowBy is accepted for shape; growth is the vector's.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    // A negative size is clamped to 0 before the unsigned cast, which would otherwise turn it into
    // a huge request. Shrinking drops the tail; growing adds value-initialized elements.
    v_.resize(static_cast<std::size_t>(std::max<INT_PTR>(nNewSize, 0)));
  }
  void RemoveAll() { v_.clear(); }
  void FreeExtra() { v_.shrink_to_fit(); }
  TYPE GetAt(INT_PTR i) const { return Valid(i) ? v_[static_cast<std::size_t>(i)] : TYPE(); }
  void SetAt(INT_PTR i, ARG_TYPE e) {
    if (Valid(i)) v_[static_cast<std::size_t>(i)] = e;
  }
  // Grows the array to hold index i.
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i < 0) return;
    // With 2 elements and i = 5, the array becomes 6 long: 2 to 4 hold default values and 5
    // receives e.
    if (i >= GetSize()) v_.resize(static_cast<std::size_t>(i) + 1);
    v_[static_cast<std::size_t>(i)] = e;
  }
  // Throws std::out_of_range for a bad index; a negative one becomes a very large unsigned value
  // and fails the same check.
  TYPE& ElementAt(INT_PTR i) { return v_.at(static_cast<std::size_t>(i)); }
  const TYPE& operator[](INT_PTR i) const { return v_.at(static_cast<std::size_t>(i)); }
  TYPE& operator[](INT_PTR i) { return v_.at(static_cast<std::size_t>(i)); }
  TYPE* GetData() { return v_.data(); }
  const TYPE* GetData() const { return v_.data(); }
  INT_PTR Add(ARG_TYPE e) {
    v_.push_back(e);
    return GetSize() - 1;
  }
  INT_PTR Append(const CArray& src) {
    const INT_PTR at = GetSize();
    v_.insert(v_.end(), src.v_.begin(), src.v_.end());
    // The index where the first appended element landed, which is the size before the call.
    return at;
  }
  void Copy(const CArray& src) { v_ = src.v_; }
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR nCount = 1) {
    if (i < 0 || nCount <= 0) return;
    // Inserting past the end pads with defaults first: size 2, i = 5 and nCount = 1 give 6
    // elements, with e at index 5.
    if (i > GetSize()) v_.resize(static_cast<std::size_t>(i));
    v_.insert(v_.begin() + i, static_cast<std::size_t>(nCount), e);
  }
  void RemoveAt(INT_PTR i, INT_PTR nCount = 1) {
    if (!Valid(i) || nCount <= 0) return;
    // The end is capped at the size, so removing 10 elements from index 3 of 5 erases just 3 and
    // 4.
    v_.erase(v_.begin() + i, v_.begin() + std::min(i + nCount, GetSize()));
  }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }

 private:
  bool Valid(INT_PTR i) const { return i >= 0 && i < GetSize(); }
  std::vector<TYPE> v_;
};

class CStringArray : public CArray<CString, const CString&> {
  DECLARE_DYNAMIC(CStringArray)
};
class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
};
// Stores bare pointers: removing elements or destroying the array does not delete the objects.
class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_DYNAMIC(CObArray)
};
class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_DYNAMIC(CDWordArray)
};
class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_DYNAMIC(CUIntArray)
};

template <class VALUE>
class CMapStringTo_ : public CObject {
 public:
  // nBlockSize is accepted for shape.
  explicit CMapStringTo_(INT_PTR nBlockSize = 10) {}
  INT_PTR GetCount() const { return static_cast<INT_PTR>(m_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return m_.empty(); }
  // On a miss rValue keeps what the caller had in it, so test the result before using it.
  BOOL Lookup(const char16_t* key, VALUE& rValue) const {
    auto it = m_.find(CString(key));
    if (it == m_.end()) return FALSE;
    rValue = it->second;
    return TRUE;
  }
  // Inserts a value-initialized entry when the key is absent, so reading through it can change the
  // count; Lookup does not.
  VALUE& operator[](const char16_t* key) { return m_[CString(key)]; }
  void SetAt(const char16_t* key, VALUE value) { m_[CString(key)] = value; }
  BOOL RemoveKey(const char16_t* key) { return m_.erase(CString(key)) != 0; }
  void RemoveAll() { m_.clear(); }
  POSITION GetStartPosition() const { return m_.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1}); }
  void GetNextAssoc(POSITION& pos, CString& rKey, VALUE& rValue) const {
    // The position is a number carried in a pointer type and must not be dereferenced. Adding or
    // removing keys mid-walk shifts the numbering: after reading entry 1 of 3, removing it makes
    // position 2 name the former third entry.
    const std::size_t i = reinterpret_cast<std::uintptr_t>(pos);
    if (i == 0 || i > m_.size()) {
      pos = nullptr;
      return;
    }
    // Steps from the beginning on each call, so a full walk takes quadratic time in the number of
    // entries.
    auto it = std::next(m_.begin(), static_cast<std::ptrdiff_t>(i - 1));
    rKey = it->first;
    rValue = it->second;
    // With 3 entries the position runs 1, 2, 3, then null, which ends the caller's loop.
    pos = i < m_.size() ? reinterpret_cast<POSITION>(std::uintptr_t{i + 1}) : nullptr;
  }

 private:
  std::map<CString, VALUE> m_;
};

// The map holds bare pointers, so RemoveKey, RemoveAll and SetAt over an existing key leave the
// old object undeleted.
class CMapStringToOb : public CMapStringTo_<CObject*> {
  DECLARE_DYNAMIC(CMapStringToOb)
 public:
  using CMapStringTo_<CObject*>::CMapStringTo_;
};
class CMapStringToPtr : public CMapStringTo_<void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)
 public:
  using CMapStringTo_<void*>::CMapStringTo_;
};
class CMapStringToString : public CMapStringTo_<CString> {
  DECLARE_DYNAMIC(CMapStringToString)
 public:
  using CMapStringTo_<CString>::CMapStringTo_;
};
