// Global/local blocks and heaps over malloc, with one table of live blocks so that every
// handle and pointer handed back is checked before use.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/faults.h"
#include "win/memoryapi.h"

namespace {

// Carries no state: a heap is identified by its address alone, which serves as its HANDLE and as
// the owner mark in its blocks.
struct Heap {
  int unused = 0;
};

// Bookkeeping for one allocation, kept apart from the data so that a movable block can change
// address while its handle, the address of this record, stays the same.
struct Block {
  void* data = nullptr;
  // The size last asked for, which can be less than the memory behind data. It marks where zeroing
  // starts when the block grows.
  SIZE_T size = 0;
  const Heap* heap = nullptr;  // null: a global/local block
  bool movable = false;
  // Counted for movable blocks only; stays 0 for fixed and heap blocks.
  unsigned locks = 0;
};

// The mutex guards the maps and also the fields of each listed Block. Every live block is in
// by_data under its current data address; a movable one is in movable_handles as well.
struct Table {
  std::mutex mu;
  std::unordered_map<const void*, Block*> by_data;
  std::unordered_set<const void*> movable_handles;  // the Block* of each movable block
  std::unordered_set<const Heap*> heaps;
  Heap process_heap;
};

// The process heap is registered before the table is first returned, so CheckHeap accepts it like
// a created one.
Table& table() {
  static Table* t = [] {
    auto* n = new Table;  // never destroyed: blocks may be freed during exit
    n->heaps.insert(&n->process_heap);
    return n;
  }();
  return *t;
}

// A request for 0 bytes takes 1, so null means only failure and each empty block still has its own
// address to be the key in by_data.
void* Raw(SIZE_T bytes, bool zero) { return zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1); }

// The global/local block a handle (movable) or pointer (fixed) stands for. Lock held.
Block* FindGlobal(Table& t, const void* h) {
  if (!h) return nullptr;
  // Membership is tested before the cast, so an unknown pointer is compared but never read
  // through.
  if (t.movable_handles.count(h)) return static_cast<Block*>(const_cast<void*>(h));
  auto it = t.by_data.find(h);
  // Heap blocks are refused here, and so is the data address of a movable block: that one must
  // first go through HandleFromPointer.
  if (it == t.by_data.end() || it->second->heap || it->second->movable) return nullptr;
  return it->second;
}

HANDLE HandleOf(Block* b) { return b->movable ? static_cast<HANDLE>(b) : b->data; }

// Shared by GlobalAlloc and LocalAlloc, so a block from either family works with the calls of the
// other. Unknown flag bits fail before memory is taken.
HGLOBAL Alloc(UINT flags, SIZE_T bytes) {
  if (flags & ~(GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_SHARE |
                0x0800u /*GMEM_LOWER*/ | 0x4000u /*GMEM_NOTIFY*/)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* data = Raw(bytes, flags & GMEM_ZEROINIT);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new Block{data, bytes, nullptr, (flags & GMEM_MOVEABLE) != 0, 0};
  auto& t = table();
  std::lock_guard lock(t.mu);
  t.by_data.emplace(data, b);
  if (b->movable) t.movable_handles.insert(b);
  return HandleOf(b);
}

// Returns null on success and the handle itself on failure. The lock count is not consulted, so a
// locked block is freed too.
HGLOBAL Free(HGLOBAL h) {
  auto& t = table();
  Block* b = nullptr;
  {
    std::lock_guard lock(t.mu);
    b = FindGlobal(t, h);
    if (!b) {
      SetLastError(ERROR_INVALID_HANDLE);
      return h;
    }
    // The entries go before the memory does. Once freed, the address may be handed to another
    // thread at once, and its emplace would not replace an entry still standing under that key.
    t.by_data.erase(b->data);
    t.movable_handles.erase(b);
  }
  std::free(b->data);
  delete b;
  return nullptr;
}

LPVOID Lock(HGLOBAL h) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  Block* b = FindGlobal(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The count stops at GMEM_LOCKCOUNT rather than growing past what that mask can hold.
  if (b->movable && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL Unlock(HGLOBAL h) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  Block* b = FindGlobal(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->movable) return TRUE;
  // FALSE has two meanings, told apart by the last error. After two locks, the first unlock
  // returns TRUE, the second FALSE with NO_ERROR, and a third FALSE with ERROR_NOT_LOCKED.
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

// An empty block also gives 0, but without setting an error.
SIZE_T Size(HGLOBAL h) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  Block* b = FindGlobal(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

// Accepts a movable handle, or the exact start of a block's data; a pointer into the middle of a
// block is not found. For a movable block this turns the pointer from Lock back into the handle.
HGLOBAL HandleFromPointer(LPCVOID p) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  if (p && t.movable_handles.count(p)) return const_cast<void*>(p);
  auto it = p ? t.by_data.find(p) : t.by_data.end();
  if (it == t.by_data.end() || it->second->heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return HandleOf(it->second);
}

// Failure leaves the old block valid and unchanged. A fixed block stays fixed even when
// GMEM_MOVEABLE lets it move, so its handle may change; a movable block keeps its handle.
HGLOBAL ReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  Block* b = FindGlobal(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) return h;  // only the discardable flag would change
  // Shrinking keeps the memory and only lowers size. With GMEM_ZEROINIT, a block cut from 100 to
  // 10 bytes and then grown to 50 has bytes 10 to 49 cleared, so old contents do not reappear.
  if (bytes <= b->size || bytes <= ::malloc_usable_size(b->data)) {
    // Fits where it is.
    if ((flags & GMEM_ZEROINIT) && bytes > b->size)
      std::memset(static_cast<char*>(b->data) + b->size, 0, bytes - b->size);
    b->size = bytes;
    return h;
  }
  // A fixed block moves only when the caller allows it; a locked movable one does not move.
  if ((!b->movable && !(flags & GMEM_MOVEABLE)) || (b->movable && b->locks && !(flags & GMEM_MOVEABLE))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The lock is held from here until the new address is listed. realloc may release the old
  // address, and another thread that receives it must wait to list it until the old entry is gone.
  void* n = std::realloc(b->data, bytes);
  if (!n) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & GMEM_ZEROINIT) std::memset(static_cast<char*>(n) + b->size, 0, bytes - b->size);
  t.by_data.erase(b->data);
  b->data = n;
  b->size = bytes;
  t.by_data.emplace(n, b);
  return HandleOf(b);
}

// Heap blocks. Lock held.
Block* FindHeapBlock(Table& t, const Heap* heap, const void* p) {
  auto it = p ? t.by_data.find(p) : t.by_data.end();
  if (it == t.by_data.end() || it->second->heap != heap) return nullptr;
  return it->second;
}

// Looks the address up without reading through it. Null is never registered, which matters because
// a null owner marks global blocks in FindHeapBlock.
const Heap* CheckHeap(Table& t, HANDLE h) {
  const auto* heap = static_cast<const Heap*>(h);
  return t.heaps.count(heap) ? heap : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  return plat::FailCall(plat::FaultCall::GlobalAlloc) ? nullptr : Alloc(uFlags, dwBytes);
}
// Shares the fault switch of GlobalAlloc; a forced failure leaves the block untouched.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return plat::FailCall(plat::FaultCall::GlobalAlloc) ? nullptr : ReAlloc(hMem, dwBytes, uFlags);
}
LPVOID GlobalLock(HGLOBAL hMem) { return Lock(hMem); }
BOOL GlobalUnlock(HGLOBAL hMem) { return Unlock(hMem); }
SIZE_T GlobalSize(HGLOBAL hMem) { return Size(hMem); }
HGLOBAL GlobalHandle(LPCVOID pMem) { return HandleFromPointer(pMem); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return Free(hMem); }

// Reports the lock count alone, which is 0 for a fixed block.
UINT GlobalFlags(HGLOBAL hMem) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  Block* b = FindGlobal(t, hMem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  return b->locks;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  return plat::FailCall(plat::FaultCall::LocalAlloc) ? nullptr : Alloc(uFlags, uBytes);
}
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return plat::FailCall(plat::FaultCall::LocalAlloc) ? nullptr : ReAlloc(hMem, uBytes, uFlags);
}
LPVOID LocalLock(HLOCAL hMem) { return Lock(hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return Unlock(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return Size(hMem); }
HLOCAL LocalHandle(LPCVOID pMem) { return HandleFromPointer(pMem); }
HLOCAL LocalFree(HLOCAL hMem) { return Free(hMem); }

HANDLE GetProcessHeap() { return &table().process_heap; }

// The options and sizes have no effect: the heap starts empty and has no limit of its own.
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  auto* heap = new Heap;
  auto& t = table();
  std::lock_guard lock(t.mu);
  t.heaps.insert(heap);
  return heap;
}

BOOL HeapDestroy(HANDLE hHeap) {
  auto& t = table();
  std::unordered_set<Block*> victims;
  Heap* heap = nullptr;
  {
    std::lock_guard lock(t.mu);
    const Heap* h = CheckHeap(t, hHeap);
    // The process heap is a member of the table, not a separate allocation, so it must never reach
    // the delete below.
    if (!h || h == &t.process_heap) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    heap = const_cast<Heap*>(h);
    t.heaps.erase(h);
    // Blocks are found by scanning the whole table, so the cost grows with all live blocks, not
    // just those of this heap.
    for (auto it = t.by_data.begin(); it != t.by_data.end();) {
      if (it->second->heap == h) {
        victims.insert(it->second);
        it = t.by_data.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Block* b : victims) {
    std::free(b->data);
    delete b;
  }
  delete heap;
  return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (plat::FailCall(plat::FaultCall::HeapAlloc)) return nullptr;
  auto& t = table();
  {
    std::lock_guard lock(t.mu);
    if (!CheckHeap(t, hHeap)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  void* data = Raw(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new Block{data, dwBytes, static_cast<const Heap*>(hHeap), false, 0};
  std::lock_guard lock(t.mu);
  t.by_data.emplace(data, b);
  return data;
}

// A null lpMem is an error here, not a request for a new block. The last error tells a bad heap
// from a pointer that heap does not own.
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  if (plat::FailCall(plat::FaultCall::HeapAlloc)) return nullptr;
  auto& t = table();
  std::lock_guard lock(t.mu);
  const Heap* heap = CheckHeap(t, hHeap);
  Block* b = heap ? FindHeapBlock(t, heap, lpMem) : nullptr;
  if (!b) {
    SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool zero = dwFlags & HEAP_ZERO_MEMORY;
  if (dwBytes <= b->size || dwBytes <= ::malloc_usable_size(b->data)) {
    if (zero && dwBytes > b->size) std::memset(static_cast<char*>(b->data) + b->size, 0, dwBytes - b->size);
    b->size = dwBytes;
    return b->data;
  }
  // Reached only when the block cannot grow where it is, so in-place requests fail with the block
  // intact.
  if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* n = std::realloc(b->data, dwBytes);
  if (!n) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (zero) std::memset(static_cast<char*>(n) + b->size, 0, dwBytes - b->size);
  t.by_data.erase(b->data);
  b->data = n;
  b->size = dwBytes;
  t.by_data.emplace(n, b);
  return n;
}

// The block must belong to the heap given; one from another heap or from GlobalAlloc is refused
// and stays live.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
  if (!lpMem) return TRUE;  // freeing nothing succeeds, as on the platform
  auto& t = table();
  Block* b = nullptr;
  {
    std::lock_guard lock(t.mu);
    const Heap* heap = CheckHeap(t, hHeap);
    b = heap ? FindHeapBlock(t, heap, lpMem) : nullptr;
    if (!b) {
      SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
      return FALSE;
    }
    t.by_data.erase(b->data);
  }
  std::free(b->data);
  delete b;
  return TRUE;
}

// Failure is all bits set, since 0 is a valid size for an empty block.
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  const Heap* heap = CheckHeap(t, hHeap);
  Block* b = heap ? FindHeapBlock(t, heap, lpMem) : nullptr;
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return b->size;
}
