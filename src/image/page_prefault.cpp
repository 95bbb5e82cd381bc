#include "image/page_prefault.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pellion {

void PrefaultForWriting(std::span<std::uint8_t> bytes) {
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
    // Kernels before 5.14 answer EINVAL: the writes then fault in one by one.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

}  // namespace pellion
