// Memory for large pixel buffers that are written whole before they are read (a decoded image,
// a copy of it): growing one leaves the new bytes as they come (no pass that sets them to 0
// first), and a buffer of many megabytes is asked for in transparent huge pages, so that
// filling it costs one page fault for each 2 MiB instead of one for each 4 KiB. Assigning a
// count of a value (assign(n, 0)) still sets every byte.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kq::host {

template <class T>
class PixelAllocator {
 public:
  using value_type = T;

  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor): as allocators convert

  T* allocate(std::size_t n) {
    T* p = std::allocator<T>{}.allocate(n);
    AskHugePages(p, n * sizeof(T));
    return p;
  }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>{}.deallocate(p, n); }

  // A new element without a value is left as it comes; one with a value gets it.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const PixelAllocator&, const PixelAllocator&) noexcept { return true; }

 private:
  // Only a block the allocator maps on its own (far above its threshold for that) gets the
  // advice, so that no part of the shared heap is touched. The advice is a wish: where the
  // system has huge pages off, or none free, the pages come as usual.
  static void AskHugePages(void* p, std::size_t bytes) {
    constexpr std::size_t kLeast = std::size_t{32} << 20;
    if (bytes < kLeast) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
};

// Bytes of pixels, in the allocator above.
using PixelBuffer = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

}  // namespace kq::host
