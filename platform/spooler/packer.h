// What the spooler's wide and ANSI calls share: laying an answer out in the caller's buffer
// and turning failures into the thread's last error.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "win/winerror.h"
#include "win/winspool.h"

namespace plat::spool {

// Lays out one answer: `fixed` bytes of structures first, then the texts and blobs the
// structures point to. Without a base it only measures.
class Packer {
 public:
  Packer(BYTE* base, std::size_t fixed) : base_(base), used_(fixed) {}

  LPWSTR Str(std::u16string_view s) {
    Align(alignof(WCHAR));
    auto* at = Here<WCHAR>();
    Copy(s.data(), s.size() * sizeof(WCHAR));
    const WCHAR nul = 0;
    Copy(&nul, sizeof nul);
    return at;
  }

  // An ANSI text with its NUL.
  LPSTR Str(std::string_view s) {
    auto* at = Here<char>();
    Copy(s.data(), s.size());
    const char nul = 0;
    Copy(&nul, sizeof nul);
    return at;
  }

  // NUL-separated texts ended by an empty one.
  LPWSTR Multi(const std::vector<std::u16string>& items) {
    Align(alignof(WCHAR));
    auto* at = Here<WCHAR>();
    const WCHAR nul = 0;
    for (const auto& s : items) {
      Copy(s.data(), s.size() * sizeof(WCHAR));
      Copy(&nul, sizeof nul);
    }
    Copy(&nul, sizeof nul);
    return at;
  }

  LPSTR Multi(const std::vector<std::string>& items) {
    auto* at = Here<char>();
    for (const auto& s : items) Str(s);
    Str(std::string_view());
    return at;
  }

  BYTE* Blob(const std::vector<BYTE>& bytes) {
    Align(8);
    auto* at = Here<BYTE>();
    Copy(bytes.data(), bytes.size());
    return at;
  }

  template <class T>
  void Put(std::size_t index, const T& record) {
    if (base_) std::memcpy(base_ + index * sizeof(T), &record, sizeof(T));
  }

  std::size_t used() const { return used_; }

 private:
  void Align(std::size_t a) { used_ = (used_ + a - 1) / a * a; }
  template <class T>
  T* Here() {
    return base_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
  }
  void Copy(const void* p, std::size_t n) {
    if (base_ && n) std::memcpy(base_ + used_, p, n);
    used_ += n;
  }

  BYTE* base_;
  std::size_t used_;
};

// Measures, then fills the caller's buffer when it is large enough.
template <class Fill>
BOOL Emit(LPBYTE buf, DWORD cb, LPDWORD needed, std::size_t fixed, Fill&& fill) {
  Packer measure(nullptr, fixed);
  fill(measure);
  if (measure.used() > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *needed = static_cast<DWORD>(measure.used());
  if (!buf || cb < measure.used()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer out(buf, fixed);
  fill(out);
  return TRUE;
}

// Checks the pointers of an information call; false with the last error set.
inline bool CheckOutput(LPBYTE buf, DWORD cb, LPDWORD needed) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!buf && cb != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return false;
  }
  return true;
}

template <class F>
BOOL GuardBool(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_INTERNAL_ERROR);
  }
  return FALSE;
}

inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace plat::spool
