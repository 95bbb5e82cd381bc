// The random bytes of the image store: the scrambling key and the filler
// behind the end marker. Readers depend only on the key stored with the image,
// so any generator serves; a fixed seed makes tests repeatable.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace pellion {

class RandomFiller {
  public:
    RandomFiller();  // seeded from the system's entropy source
    explicit RandomFiller(std::uint64_t seed) : engine_(seed) {}

    void fill(std::span<std::uint8_t> bytes);

  private:
    std::mt19937_64 engine_;
};

}  // namespace pellion
