// Private heaps: zeroed blocks, freeing only one's own, everything back when the heap goes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel.h"

namespace {

TEST(Heap, BlocksAreZeroedAndBelongToTheirHeap) {
  HANDLE a = HeapCreate(0, 0, 0);
  HANDLE b = HeapCreate(0, 0, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* block = static_cast<unsigned char*>(HeapAlloc(a, 0, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  std::memset(block, 0x5A, 64);
  SetLastError(0);
  EXPECT_FALSE(HeapFree(b, 0, block));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(HeapFree(a, 0, block));
  EXPECT_FALSE(HeapFree(a, 0, block)) << "a block is freed once";
  EXPECT_TRUE(HeapFree(a, 0, nullptr));
  // Blocks still allocated go with their heap.
  EXPECT_NE(HeapAlloc(b, HEAP_ZERO_MEMORY, 16), nullptr);
  EXPECT_TRUE(HeapDestroy(a));
  EXPECT_TRUE(HeapDestroy(b));
  SetLastError(0);
  EXPECT_EQ(HeapAlloc(a, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
