#include "image/srecord_line.h"

#include <algorithm>

namespace pellion {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeHexTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kNotHex;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return table;
}
constexpr auto kHexValue = MakeHexTable();

constexpr std::size_t kCountPos = 2;         // first digit of the byte count
constexpr std::size_t kAddressPos = 4;       // first of the eight address digits
constexpr std::size_t kFlashAddressPos = 6;  // the six digits of the low 24 bits
constexpr std::size_t kFlashAddressDigits = 6;
constexpr std::size_t kDataPos = 12;
constexpr std::size_t kAddressBytes = 4;
constexpr std::uint8_t kChecksumTotal = 0xFF;  // count + address + data + checksum, low byte

bool IsTrailingBlank(char c) {
    return c == '\r' || c == ' ' || c == '\t';
}

// Value of the two hex digits at `pos`, or -1 when either is not a hex digit.
int HexByte(std::string_view text, std::size_t pos) {
    const std::uint8_t high = kHexValue[static_cast<unsigned char>(text[pos])];
    const std::uint8_t low = kHexValue[static_cast<unsigned char>(text[pos + 1])];
    if (high == kNotHex || low == kNotHex) return -1;
    return high << 4 | low;
}

// Decodes `count` bytes from the hex digits at `digits` into `out` and adds
// them to `sum`. False when any digit is not a hex digit. Branch-free per
// digit: the whole file passes through here.
bool DecodeHexBytes(const char* digits, std::size_t count, std::uint8_t* out, unsigned& sum) {
    unsigned seen = 0;  // OR of all digit values: above 15 once a non-hex digit was met
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned high = kHexValue[static_cast<unsigned char>(digits[2 * i])];
        const unsigned low = kHexValue[static_cast<unsigned char>(digits[2 * i + 1])];
        seen |= high | low;
        const auto byte = static_cast<std::uint8_t>(high << 4 | low);
        out[i] = byte;
        sum += byte;
    }
    return seen <= 0x0F;
}

bool AllHex(std::string_view text) {
    for (const char c : text)
        if (kHexValue[static_cast<unsigned char>(c)] == kNotHex) return false;
    return true;
}

}  // namespace

RecordStatus ParseS3Record(std::string_view line, S3Record& record) {
    if (line.size() < 2 || line[0] != 'S' || line[1] != '3') return RecordStatus::NotData;

    std::size_t length = line.size();
    while (length > kCountPos && IsTrailingBlank(line[length - 1])) --length;
    const std::string_view text = line.substr(0, length);

    if (text.size() < kAddressPos) return RecordStatus::RunsPastLine;
    const int count = HexByte(text, kCountPos);
    if (count < 0) return RecordStatus::NonHexCharacter;
    if (static_cast<std::size_t>(count) < kMinRecordByteCount) return RecordStatus::CountTooSmall;

    const std::size_t recordEnd = kAddressPos + 2 * static_cast<std::size_t>(count);
    if (text.size() < recordEnd) {
        // Name a bad digit inside the record before the missing characters.
        return AllHex(text.substr(kAddressPos)) ? RecordStatus::RunsPastLine
                                                : RecordStatus::NonHexCharacter;
    }

    unsigned sum = static_cast<unsigned>(count);
    std::uint8_t addressBytes[kAddressBytes];
    std::uint8_t checksum;
    const std::size_t size = static_cast<std::size_t>(count) - kMinRecordByteCount;
    const bool hex = DecodeHexBytes(text.data() + kAddressPos, kAddressBytes, addressBytes, sum) &&
                     DecodeHexBytes(text.data() + kDataPos, size, record.bytes.data(), sum) &&
                     DecodeHexBytes(text.data() + recordEnd - 2, 1, &checksum, sum);
    if (!hex) return RecordStatus::NonHexCharacter;
    if (text.size() > recordEnd) return RecordStatus::TextAfterRecord;
    if ((sum & 0xFF) != kChecksumTotal) return RecordStatus::ChecksumMismatch;

    std::uint32_t address = 0;
    for (const std::uint8_t byte : addressBytes) address = address << 8 | byte;
    record.address = address & kFlashAddressMask;
    record.addressText = text.substr(kFlashAddressPos, kFlashAddressDigits);
    record.size = size;
    return RecordStatus::Ok;
}

}  // namespace pellion
