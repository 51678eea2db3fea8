// Private heaps: a set of blocks kept by handle, freed together when the heap goes.
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/kernel.h"

namespace {

// Every block handed out stays in the set until HeapFree removes it, so the destructor frees just
// what is left. It takes no lock because it runs once the last reference is gone.
struct Heap final : kq::kernel::Object {
  std::mutex lock;
  std::set<void*> blocks;
  ~Heap() override {
    for (void* b : blocks) std::free(b);
  }
};

std::shared_ptr<Heap> HeapOf(HANDLE heap) {
  auto heapObject = std::dynamic_pointer_cast<Heap>(kq::kernel::FindHandle(heap));
  if (!heapObject) SetLastError(ERROR_INVALID_HANDLE);
  return heapObject;
}

}  // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) { return kq::kernel::AddHandle(std::make_shared<Heap>()); }

BOOL HeapDestroy(HANDLE heap) {
  // Refuses a handle of another kind, such as a mutex, before CloseHandle would close it.
  if (!HeapOf(heap)) return FALSE;
  return CloseHandle(heap);
}

LPVOID HeapAlloc(HANDLE heap, DWORD, SIZE_T bytes) {
  auto h = HeapOf(heap);
  if (!h) return nullptr;
  // A request for 0 bytes gets a one-byte block, and memory is zeroed whatever the flags.
  void* block = std::calloc(1, bytes ? bytes : 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(h->lock);
  h->blocks.insert(block);
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  auto h = HeapOf(heap);
  if (!h) return FALSE;
  if (!block) return TRUE;
  std::lock_guard<std::mutex> guard(h->lock);
  // A pointer this heap does not hold fails here and never reaches free.
  if (h->blocks.erase(block) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::free(block);
  return TRUE;
}
