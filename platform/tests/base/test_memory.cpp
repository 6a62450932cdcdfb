/*
 * Checks the Win32 memory calls: movable and fixed blocks from the Global and Local families, then
 * blocks from process and private heaps. Global and Local calls are expected to accept each
 * other's fixed blocks, whereas a heap block may be freed only through the heap that made it. The
 * failure cases look at the return value and, in many places, at the last error, because some
 * return values alone do not tell failure from success.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "win/memoryapi.h"

namespace {

bool AllZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// GHND asks for a movable, zeroed block, so the handle is not the address and the data is reached
// through GlobalLock.
TEST(Memory, MovableBlocksLockAndKeepTheirHandleWhenResized) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_TRUE(AllZero(p, 64));
  EXPECT_EQ(GlobalHandle(p), h);
  // Five bytes include the terminator, so the text can be compared as a string after the resize.
  std::memcpy(p, "data", 5);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  // The count goes from 2 to 1 and the call returns true. The next unlock reaches 0 and returns
  // false with NO_ERROR, which replaces the 1234 set before it; one more is a real failure.
  EXPECT_TRUE(GlobalUnlock(h));
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  // The block is unlocked here and may move while its handle stays the same. The old pointer must
  // not be used again, so it is fetched by a new lock.
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 1u << 20);
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_STREQ(p, "data");
  EXPECT_TRUE(AllZero(p + 64, (1 << 20) - 64));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, FixedBlocksAreTheirOwnHandleAndLocalAndGlobalMix) {
  void* p = GlobalAlloc(GPTR, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 16));
  EXPECT_EQ(GlobalLock(p), p);
  EXPECT_EQ(GlobalHandle(p), p);
  EXPECT_EQ(LocalSize(p), 16u);
  EXPECT_EQ(LocalFree(p), nullptr);  // a block one caller allocates another frees
  // A fixed block does not move unless the caller allows it.
  void* q = LocalAlloc(LPTR, 8);
  ASSERT_NE(q, nullptr);
  // The refused resize leaves q valid, since the next call resizes the same block.
  EXPECT_EQ(LocalReAlloc(q, 1 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  void* moved = LocalReAlloc(q, 1 << 20, LMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(LocalFree(moved), nullptr);
}

TEST(Memory, BogusAndFreedHandlesFailCleanlyAndAreReturned) {
  int on_stack = 0;
  void* const bogus[] = {&on_stack, reinterpret_cast<void*>(0x1234), nullptr};
  // GlobalFree returns null on success and the handle on failure. For the null entry both look
  // alike, so there the last error is what shows the failure.
  for (void* h : bogus) {
    SetLastError(0);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);  // a second free touches nothing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalAlloc(0x80000000u, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Memory, HeapBlocksBelongToTheirHeap) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 100));
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  p[99] = 7;
  // HEAP_ZERO_MEMORY applies to the added part: byte 99, the last old one, is kept and the 4900
  // new bytes are zero.
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[99], 7);
  EXPECT_TRUE(AllZero(p + 100, 4900));
  HANDLE mine = HeapCreate(0, 0, 0);
  ASSERT_NE(mine, nullptr);
  SetLastError(0);
  // The two refused frees must leave the block alone, because the free through its own heap has to
  // succeed afterwards.
  EXPECT_FALSE(HeapFree(mine, 0, p));  // not a block of that heap
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GlobalFree(p), p);  // nor a global block
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_FALSE(HeapFree(heap, 0, p));
  EXPECT_EQ(HeapSize(heap, 0, p), static_cast<SIZE_T>(-1));
  void* left = HeapAlloc(mine, 0, 32);  // freed with its heap
  ASSERT_NE(left, nullptr);
  EXPECT_TRUE(HeapDestroy(mine));
  // Destroying a heap ends its handle, so later allocations on it fail. The process heap, in
  // contrast, cannot be destroyed.
  EXPECT_EQ(HeapAlloc(mine, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapDestroy(heap));
}

}  // namespace
