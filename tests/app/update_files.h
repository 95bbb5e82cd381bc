// The files of a whole update run: the S-record image handed to the program
// and the flash file the simulated radio writes, compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/srecord_writer.h"

namespace pellion::test {

// Random bytes from address 0 as S3 records of 32 bytes; returns the bytes.
inline std::vector<std::uint8_t> WriteImage(const std::string& path, std::size_t bytes) {
    std::mt19937 random(42);
    std::vector<std::uint8_t> image(bytes);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    std::ofstream(path, std::ios::binary) << S3Records(0, image) << kS7EndLine;
    return image;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The radio's flash file from address 0: the image, then at most the erased
// (0xFF) rest of its last chunk.
inline ::testing::AssertionResult FlashHoldsImage(const std::string& flashPath,
                                                  const std::vector<std::uint8_t>& image) {
    const std::vector<std::uint8_t> flash = ReadFile(flashPath);
    if (flash.size() < image.size())
        return ::testing::AssertionFailure()
               << "the flash holds " << flash.size() << " bytes, the image " << image.size();
    if (!std::equal(image.begin(), image.end(), flash.begin()))
        return ::testing::AssertionFailure() << "the flash differs from the image";
    if (!std::all_of(flash.begin() + static_cast<long>(image.size()), flash.end(),
                     [](std::uint8_t b) { return b == 0xFF; }))
        return ::testing::AssertionFailure() << "the flash holds more than the image";
    return ::testing::AssertionSuccess();
}

}  // namespace pellion::test
