// A 2 MiB image store of its own, for an image imported at run time (/f).
//
// The program's built-in store is 2 MiB of its initialised data, and an import
// writes every byte of it: each of its 512 pages then costs a copy-on-write
// fault, and on a virtual machine a second, hidden fault the first time the
// process touches the fresh page, together more than the whole S-record
// parsing. This buffer instead sits on a 2 MiB boundary and asks for one huge
// page, mapped before the import starts. Where the system gives no huge page
// it is 512 ordinary pages, mapped in one request (on Windows always so);
// where it has no such calls at all, ordinary heap memory.
#pragma once

#include <cstdint>

#include "image/image_store.h"

namespace pellion {

class StoreBuffer {
  public:
    // Filled with 0xFF: an empty image. Throws std::bad_alloc when no memory
    // is to be had.
    StoreBuffer();
    ~StoreBuffer();
    StoreBuffer(const StoreBuffer&) = delete;
    StoreBuffer& operator=(const StoreBuffer&) = delete;

    ImageStoreSpan span() { return ImageStoreSpan(bytes_, kImageStoreSize); }

  private:
    std::uint8_t* bytes_ = nullptr;
    bool mapped_ = false;  // from mmap (else from the heap)
};

}  // namespace pellion
