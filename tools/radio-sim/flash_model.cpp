/*
 * Keeps the flash as one byte vector plus the span of addresses programmed since the last erase.
 * Program clears bits and widens that span, Erase resets both, and WriteTo saves either the whole
 * vector or just the span through a temporary file.
 */
#include "flash_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pellion::sim {

namespace {

constexpr std::uint8_t kErased = 0xFF;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

FlashModel::FlashModel() : memory_(kFlashSize, kErased) {}

void FlashModel::Erase() {
    std::fill(memory_.begin(), memory_.end(), kErased);
    programmed_.reset();
}

FlashModel::ProgramResult FlashModel::Program(std::uint32_t address,
                                              std::span<const std::uint8_t> data) {
    // Compared with the room left, so address plus size cannot overflow: two bytes at 0xFFFFFF
    // find room for one and are refused.
    if (address >= kFlashSize || data.size() > kFlashSize - address) {
        return ProgramResult::OutOfRange;
    }
    // Must come before last is computed, where a size of 0 would give an address below the start.
    if (data.empty()) return ProgramResult::Ok;
    bool blank = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t& cell = memory_[address + i];
        // Tests for missing 1 bits, not for 0xFF: data 0x3C over 0xF0 stores 0x30 and reports
        // NotBlank, while 0x3C over 0x3C is Ok.
        if ((cell & data[i]) != data[i]) blank = false;
        cell &= data[i];
    }
    const auto last = static_cast<std::uint32_t>(address + data.size() - 1);
    if (programmed_) {
        // One range covers all writes, gaps included: 0x100 to 0x1FF and 0x400 to 0x4FF give 0x100
        // to 0x4FF.
        programmed_->first = std::min(programmed_->first, address);
        programmed_->last = std::max(programmed_->last, last);
    } else {
        programmed_ = AddressRange{address, last};
    }
    return blank ? ProgramResult::Ok : ProgramResult::NotBlank;
}

bool FlashModel::WriteTo(const std::string& path, bool programmedRangeOnly,
                         std::string& error) const {
    std::span<const std::uint8_t> bytes = memory_;
    if (programmedRangeOnly) {
        bytes = programmed_
                    ? bytes.subspan(programmed_->first, programmed_->last - programmed_->first + 1)
                    : std::span<const std::uint8_t>{};
    }
    // Written to a neighbour and renamed, so a reader never sees half a file.
    const std::string temporary = path + ".part";
    {
        // The inner block closes the file before the rename; fflush brings out buffered write
        // errors while the neighbour can still be dropped.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
        if (!file) {
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            return false;
        }
        // fwrite must not see the null pointer of an empty span.
        if ((!bytes.empty() &&
             std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) ||
            std::fflush(file.get()) != 0) {
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace pellion::sim
