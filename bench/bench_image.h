// The firmware image the whole-update benchmarks send: random bytes from
// address 0 as S3 records of 32 bytes, the same bytes on every run.
#pragma once

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace pellion::bench {

// Writes `size` bytes as S3 records to `path`; returns the path.
inline std::string WriteImage(const std::string& path, std::size_t size) {
    std::mt19937 random(42);
    std::ofstream out(path);
    char text[16];
    for (std::size_t address = 0; address < size; address += 32) {
        unsigned sum = 37;
        std::snprintf(text, sizeof text, "S325%08X", static_cast<unsigned>(address));
        std::string line = text;
        for (int shift = 0; shift < 32; shift += 8) sum += (address >> shift) & 0xFF;
        for (int i = 0; i < 32; ++i) {
            const unsigned byte = random() & 0xFF;
            std::snprintf(text, sizeof text, "%02X", byte);
            line += text;
            sum += byte;
        }
        std::snprintf(text, sizeof text, "%02X\n", ~sum & 0xFF);
        out << line << text;
    }
    return path;
}

}  // namespace pellion::bench
