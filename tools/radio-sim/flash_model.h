// The radio's flash memory: 16 MiB that an erase sets to 0xFF and that a
// program operation can only turn from 1 bits to 0 bits, as real NOR flash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellion::sim {

inline constexpr std::size_t kFlashSize = 0x1000000;  // bytes, 16 MiB

struct AddressRange {
    std::uint32_t first;  // lowest programmed byte
    std::uint32_t last;   // highest programmed byte, inclusive
};

class FlashModel {
  public:
    enum class ProgramResult {
        Ok,
        OutOfRange,  // the data would run past the end of the flash; nothing stored
        NotBlank,    // some bytes had 0 bits where the data has 1 bits; stored as AND
    };

    FlashModel();

    // Everything back to 0xFF; forgets the programmed range.
    void Erase();
    ProgramResult Program(std::uint32_t address, std::span<const std::uint8_t> data);

    std::span<const std::uint8_t> Contents() const { return memory_; }
    // Programmed bytes since the last erase, if any.
    std::optional<AddressRange> ProgrammedRange() const { return programmed_; }

    // Writes the whole flash, or only the programmed range (an empty file when
    // nothing was programmed). Returns false with error set on failure.
    bool WriteTo(const std::string& path, bool programmedRangeOnly, std::string& error) const;

  private:
    std::vector<std::uint8_t> memory_;
    std::optional<AddressRange> programmed_;
};

}  // namespace pellion::sim
