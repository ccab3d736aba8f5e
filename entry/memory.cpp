// The allocation functions of the installer. The library's versions report a failed
// allocation by throwing, and with that comes the whole exception runtime and the
// threading library it locks with (about 40 KB). Nothing in the installer catches, so
// the throwing forms end the process as an uncaught exception would; the nothrow forms
// answer null as before. malloc/free and _aligned_malloc/_aligned_free are what the
// library's own versions use, so memory freed by a library routine stays compatible.
#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

void* Allocate(std::size_t size) { return std::malloc(size ? size : 1); }

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  return _aligned_malloc(size ? size : 1, static_cast<std::size_t>(alignment));
}

void* OrEnd(void* block) {
  if (!block) std::abort();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return OrEnd(Allocate(size)); }
void* operator new[](std::size_t size) { return OrEnd(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return OrEnd(AllocateAligned(size, alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return OrEnd(AllocateAligned(size, alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
