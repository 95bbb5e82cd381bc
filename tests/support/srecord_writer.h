// Motorola S-record text for tests: S3 records with correct checksums, as a
// firmware file would hold them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace pellion::test {

inline constexpr std::size_t kBytesPerS3Record = 32;
inline constexpr const char* kS0HeaderLine = "S00600004844521B\r\n";
inline constexpr const char* kS7EndLine = "S70500000000FA\r\n";

// One S3 record line (without line end) holding `data` at the 32-bit `address`.
inline std::string S3Line(std::uint32_t address, std::span<const std::uint8_t> data) {
    const auto count = static_cast<unsigned>(data.size() + 5);
    unsigned sum = count;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "S3%02X%08X", count, address);
    std::string line = buffer;
    for (int shift = 24; shift >= 0; shift -= 8) sum += (address >> shift) & 0xFF;
    for (const std::uint8_t byte : data) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        line += buffer;
        sum += byte;
    }
    std::snprintf(buffer, sizeof buffer, "%02X", ~sum & 0xFF);
    return line + buffer;
}
inline std::string S3Line(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return S3Line(address, std::span<const std::uint8_t>(data));
}

// `data` from `address` on as S3 records of up to `perRecord` bytes, each line
// ending in CR LF.
inline std::string S3Records(std::uint32_t address, std::span<const std::uint8_t> data,
                             std::size_t perRecord = kBytesPerS3Record) {
    std::string text;
    for (std::size_t at = 0; at < data.size(); at += perRecord) {
        text += S3Line(address + static_cast<std::uint32_t>(at),
                       data.subspan(at, std::min(perRecord, data.size() - at))) +
                "\r\n";
    }
    return text;
}

struct S3Block {
    std::uint32_t address;
    std::vector<std::uint8_t> data;
};

// A whole file: a header record, every block as S3 records, an end record.
inline std::string SRecordFile(const std::vector<S3Block>& blocks) {
    std::string text = kS0HeaderLine;
    for (const S3Block& block : blocks) text += S3Records(block.address, block.data);
    return text + kS7EndLine;
}

}  // namespace pellion::test
