#include "image/store_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pellion {
namespace {

// A huge page is as large as the store on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kStoreAlignment = kImageStoreSize;

#if defined(__linux__)
// The store's bytes on a 2 MiB boundary: twice the size is reserved and the
// ends outside the aligned part given back. Nothing when mmap fails.
std::uint8_t* MapAligned() {
    const std::size_t reserved = kImageStoreSize + kStoreAlignment;
    void* const raw =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (begin + kStoreAlignment - 1) & ~(kStoreAlignment - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const auto tail = aligned + kImageStoreSize;
    if (const auto end = begin + reserved; end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);

    auto* const bytes = reinterpret_cast<std::uint8_t*>(aligned);
    // Both are requests: without transparent huge pages the first is refused,
    // and kernels before 5.14 refuse the second; the pages then fault in as
    // the store is written.
    madvise(bytes, kImageStoreSize, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    madvise(bytes, kImageStoreSize, MADV_POPULATE_WRITE);
#endif
    return bytes;
}
#endif

}  // namespace

StoreBuffer::StoreBuffer() {
#if defined(__linux__)
    bytes_ = MapAligned();
    mapped_ = bytes_ != nullptr;
#endif
    if (bytes_ == nullptr) {
        bytes_ = static_cast<std::uint8_t*>(std::aligned_alloc(kStoreAlignment, kImageStoreSize));
        if (bytes_ == nullptr) throw std::bad_alloc();
    }
    std::fill_n(bytes_, kImageStoreSize, kEmptyByte);
}

StoreBuffer::~StoreBuffer() {
#if defined(__linux__)
    if (mapped_) {
        munmap(bytes_, kImageStoreSize);
        return;
    }
#endif
    std::free(bytes_);
}

}  // namespace pellion
