// Runs the S-record import once on a file, exactly as the option /f does, so
// that a whole-process timer (hyperfine) can set it beside other S-record
// readers. With --report it also prints how much the process took from the
// heap, which must not grow with the size of the file.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "image/image_store.h"
#include "image/srecord_import.h"

namespace {

std::atomic<std::size_t> allocationCount{0};
std::atomic<std::size_t> allocatedBytes{0};

}  // namespace

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--report")) {
        std::fprintf(stderr, "usage: %s FILE.mot [--report]\n", argv[0]);
        return 2;
    }
    const auto begin = std::chrono::steady_clock::now();
    const int read = pellion::ImportSRecords(argv[1]);
    const auto elapsed = std::chrono::steady_clock::now() - begin;

    const auto store = pellion::TheImageStore();
    if (read != 1 || pellion::ImageStoreEmpty(store)) {
        std::fprintf(stderr, "no image loaded from %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        std::printf("image bytes %u, import %.2f ms, heap %zu allocations / %zu bytes\n",
                    pellion::TotalByteCount(store),
                    std::chrono::duration<double, std::milli>(elapsed).count(),
                    allocationCount.load(), allocatedBytes.load());
    }
    return 0;
}
