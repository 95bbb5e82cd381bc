#include "image/page_prefault.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pellion {

void PrepareForOverwrite(std::span<std::uint8_t> bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes.empty() || pageSize == 0) return;
    // madvise wants page-aligned bounds: only the pages wholly inside the range
    // are asked for, so nothing outside it is touched; the two partial pages at
    // its ends fault in as usual.
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto end = begin + bytes.size();
    const auto first = (begin + pageSize - 1) & ~(pageSize - 1);
    const auto last = end & ~(pageSize - 1);
    if (last <= first) return;
    // The caller overwrites every byte, so the old contents need not be
    // copied in page by page: fresh zeroed pages, all mapped in one call, cost
    // a fraction of the copy-on-write faults of the program's data. If that
    // fails, fall back to populating the pages as they are (kernels before
    // 5.14 answer EINVAL there: the writes then fault in one by one).
    void* const fresh = mmap(reinterpret_cast<void*>(first), last - first, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_POPULATE, -1, 0);
    if (fresh == MAP_FAILED)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

}  // namespace pellion
