/*
 * Fills byte ranges from a 64-bit random engine, one draw per eight bytes; the last draw is cut to
 * fit, so 10 bytes take two draws.
 */
#include "image/random_filler.h"

#include <algorithm>
#include <cstring>

namespace pellion {

RandomFiller::RandomFiller() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    engine_.seed(seed);
}

void RandomFiller::fill(std::span<std::uint8_t> bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::uint64_t value = engine_();
        const std::size_t n = std::min(sizeof value, bytes.size() - pos);
        std::memcpy(bytes.data() + pos, &value, n);
        pos += n;
    }
}

}  // namespace pellion
