#include <windows.h>

#include <algorithm>
#include <new>

#include "image/store_buffer.h"

namespace pellion {

// One request for the whole store: committed pages of the system's own,
// apart from the heap, as the POSIX build maps them.
StoreBuffer::StoreBuffer() {
    void* const pages =
        ::VirtualAlloc(nullptr, kImageStoreSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) throw std::bad_alloc();
    bytes_ = static_cast<std::uint8_t*>(pages);
    mapped_ = true;
    std::fill_n(bytes_, kImageStoreSize, kEmptyByte);
}

StoreBuffer::~StoreBuffer() {
    ::VirtualFree(bytes_, 0, MEM_RELEASE);
}

}  // namespace pellion
