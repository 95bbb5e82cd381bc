/*
 * Gives the packaging tests a private directory that lasts as long as its ScratchDir object,
 * whole-file reads and writes in binary mode, and repeatable pseudo-random bytes.
 */
#include "pack/pack_test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "support/unique_temp_dir.h"

namespace pellion::test {

ScratchDir::ScratchDir() : path_(MakeUniqueTempDir("pack-test").string()) {}

ScratchDir::~ScratchDir() {
    // Passing an error_code picks the overload of remove_all that reports failure through it, so a
    // failed clean-up cannot throw out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view contents) {
    std::ofstream(path, std::ios::binary)
        .write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
    return bytes;
}

}  // namespace pellion::test
